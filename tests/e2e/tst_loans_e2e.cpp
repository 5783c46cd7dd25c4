// The loans module used as a user uses it: the real pvhost on a fresh database in a real X server,
// a loan typed into the editor, a repayment added and the loan settled from the repayment list's
// menu, all with keys; then the database read back with pvledger.
#include "XSession.h"

#include <QDate>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(LoansEndToEnd, LendRepayAndSettleWithTheKeys)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";
    const XDo xdo(x.Display());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath(QStringLiteral("Data/Default.pvd"));
    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(run.Started());
    QProcess& host = run.Process();

    const QString main = xdo.WaitFor(QStringLiteral("Default\\.pvd"));
    ASSERT_FALSE(main.isEmpty()) << "main window not found";

    // Alt+A opens the loan editor on the loans view; the loan date has the focus.
    QString editor;
    for (int attempt = 0; attempt < 3 && editor.isEmpty(); ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("alt+a")});
        editor = xdo.WaitFor(QStringLiteral("^借贷$"), 5000);
    }
    ASSERT_FALSE(editor.isEmpty()) << "the loan editor did not open";
    xdo.Focus(editor);
    // Date, the action (lent), the amount, the currency, the person, the repayment date, the account, the remark.
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("100"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("张三"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("e2e"));
    xdo.Keys({QStringLiteral("Return")});

    // The bank account has no opening row yet: the host asks for one.
    const QString opening = xdo.WaitFor(QStringLiteral("^开户金额$"));
    ASSERT_FALSE(opening.isEmpty()) << "no opening question";
    xdo.Focus(opening);
    xdo.Type(QStringLiteral("1000"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^借贷$")));
    ASSERT_TRUE(PollUntil([&] { return RunLedger({QStringLiteral("loans"), db}).out.contains(QStringLiteral("张三")); }));

    // The new loan is the focused row: Alt+R opens its repayment list, whose grid has the keys.
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("alt+r")});
    const QString list = xdo.WaitFor(QStringLiteral("^还款记录$"));
    ASSERT_FALSE(list.isEmpty()) << "the repayment list did not open";
    xdo.Focus(list);
    xdo.Keys({QStringLiteral("Menu"), QStringLiteral("a")});  // 还款(&A)
    const QString repay = xdo.WaitFor(QStringLiteral("^还款$"));
    ASSERT_FALSE(repay.isEmpty()) << "the repayment editor did not open";
    xdo.Focus(repay);
    xdo.Keys({QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("30"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("还一部分"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^还款$")));
    const QStringList repaymentsArgs = {QStringLiteral("repayments"), db, QStringLiteral("1")};
    ASSERT_TRUE(PollUntil([&] { return !RunLedger(repaymentsArgs).out.isEmpty(); }));

    xdo.Focus(list);
    xdo.Keys({QStringLiteral("Menu"), QStringLiteral("o")});  // 结清(&O)
    ASSERT_TRUE(PollUntil([&] { return RunLedger({QStringLiteral("loans"), db}).out.contains(QStringLiteral("√")); }));
    xdo.Focus(list);
    xdo.Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^还款记录$")));

    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitCode(), 0);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const Ledger loans = RunLedger({QStringLiteral("loans"), db});
    EXPECT_EQ(loans.rc, 0);
    const QStringList lines = loans.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3) << loans.out.toStdString();
    const QStringList cells = lines[0].split(QLatin1Char('\t'));
    ASSERT_EQ(cells.size(), 9) << lines[0].toStdString();
    EXPECT_EQ(cells[0], today);
    EXPECT_EQ(cells[1], QStringLiteral("借给别人"));
    EXPECT_EQ(cells[2], QStringLiteral("张三"));
    EXPECT_EQ(cells[3], QStringLiteral("¥100.00"));
    EXPECT_EQ(cells[5], QStringLiteral("¥30.00"));
    EXPECT_EQ(cells[6], QStringLiteral("√"));
    EXPECT_EQ(cells[7], QStringLiteral("银行储蓄卡"));
    EXPECT_EQ(cells[8], QStringLiteral("e2e"));
    EXPECT_EQ(lines[1], QStringLiteral("未收回：¥0.00"));  // settled: in neither total

    const Ledger repayments = RunLedger(repaymentsArgs);
    EXPECT_EQ(repayments.rc, 0);
    EXPECT_EQ(repayments.out, today + QStringLiteral("\t¥30.00\t银行储蓄卡\t还一部分"));

    const Ledger check = RunLedger({QStringLiteral("check"), db});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("3 条收支记录"))) << check.out.toStdString();  // opening, loan, repayment
}

}  // namespace
