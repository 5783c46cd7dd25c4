// The bookkeeping module used as a user uses it: the real pvhost in a real X server on a ledger
// with a second currency, the module chosen with its Ctrl+digit, an expense with a sub-category,
// a transfer, an exchange and a settlement typed with keys, the exchange changed and the
// settlement deleted; then the database read back with pvledger register and check. Each dialog
// is photographed (into PV_E2E_SHOTS when set) for a look.
#include "Database.h"
#include "XSession.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Shots {
public:
    Shots(QString display, QString dir) : m_display(std::move(display)), m_dir(std::move(dir)) {}
    void Take(const QString& window, const QString& name) const
    {
        if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
            return;
        Tool(m_display, QStringLiteral("import"),
             {QStringLiteral("-window"), window, QDir(m_dir).filePath(name + QStringLiteral(".png"))});
    }

private:
    QString m_display, m_dir;
};

TEST(BookkeepingEndToEnd, EveryKindTypedChangedAndDeletedWithTheKeys)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";
    const XDo xdo(x.Display());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Data")));
    const QString db = dir.filePath(QStringLiteral("Data/Default.pvd"));
    ASSERT_EQ(RunLedger({QStringLiteral("create"), db}).rc, 0);
    {
        Connection conn(db);
        conn.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                    "VALUES ('美元', '$', 1, 0, 2, 7.25)"));
    }
    const QString shotDir = qEnvironmentVariableIsSet("PV_E2E_SHOTS") ? qEnvironmentVariable("PV_E2E_SHOTS") : dir.path();
    const Shots shots(x.Display(), shotDir);

    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(run.Started());
    QProcess& host = run.Process();

    const QString main = xdo.WaitFor(QStringLiteral("Default\\.pvd"));
    ASSERT_FALSE(main.isEmpty()) << "main window not found";
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("ctrl+3")});  // 日常记账

    // Opens a dialog with a key of the view; its window.
    auto open = [&](const QString& key, const QString& title) {
        QString window;
        for (int attempt = 0; attempt < 3 && window.isEmpty(); ++attempt) {
            xdo.Focus(main);
            xdo.Keys({key});
            window = xdo.WaitFor(title, 5000);
        }
        if (!window.isEmpty())
            xdo.Focus(window);
        return window;
    };
    // The opening question of a new chain, answered with amount.
    auto answerOpening = [&](const QString& amount, const QString& shot) {
        const QString opening = xdo.WaitFor(QStringLiteral("^开户金额$"));
        if (opening.isEmpty())
            return false;
        xdo.Focus(opening);
        if (!shot.isEmpty())
            shots.Take(opening, shot);
        xdo.Type(amount);
        xdo.Keys({QStringLiteral("Return")});
        return xdo.WaitGone(QStringLiteral("^开户金额$"));
    };
    auto movements = [&] {
        return int(RunLedger({QStringLiteral("register"), db}).out.split(QLatin1Char('\n')).size()) - 3;
    };

    // An expense: the amount has the focus; the currency, 餐饮, then 午餐, from cash.
    QString entry = open(QStringLiteral("alt+a"), QStringLiteral("^记一笔$"));
    ASSERT_FALSE(entry.isEmpty()) << "the entry dialog did not open";
    xdo.Type(QStringLiteral("12.5"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("lunch"));
    shots.Take(entry, QStringLiteral("1-expense"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(answerOpening(QStringLiteral("1000"), QStringLiteral("2-opening")));
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^记一笔$")));
    ASSERT_TRUE(PollUntil([&] { return movements() == 2; }));  // the opening and the expense

    // A transfer from the bank card to cash.
    entry = open(QStringLiteral("alt+z"), QStringLiteral("^记一笔$"));
    ASSERT_FALSE(entry.isEmpty());
    xdo.Type(QStringLiteral("100"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});  // 转出: 银行储蓄卡
    shots.Take(entry, QStringLiteral("3-transfer"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(answerOpening(QStringLiteral("5000"), QString()));
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^记一笔$")));
    ASSERT_TRUE(PollUntil([&] { return movements() == 5; }));

    // An exchange of 72.50 yuan in cash for 10 dollars in cash.
    entry = open(QStringLiteral("alt+x"), QStringLiteral("^记一笔$"));
    ASSERT_FALSE(entry.isEmpty());
    xdo.Type(QStringLiteral("72.5"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("10"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Down")});  // 美元
    shots.Take(entry, QStringLiteral("4-exchange"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(answerOpening(QStringLiteral("0"), QString()));
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^记一笔$")));
    ASSERT_TRUE(PollUntil([&] { return movements() == 8; }));

    // A settlement: cash holds 800 yuan.
    entry = open(QStringLiteral("alt+s"), QStringLiteral("^记一笔$"));
    ASSERT_FALSE(entry.isEmpty());
    xdo.Type(QStringLiteral("800"));
    shots.Take(entry, QStringLiteral("5-settle"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^记一笔$")));
    ASSERT_TRUE(PollUntil([&] { return movements() == 9; }));

    // The settlement has the focus: deleted, asked once, 是 chosen.
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("alt+d")});
    const QString question = xdo.WaitFor(QStringLiteral("^家庭账本$"));
    ASSERT_FALSE(question.isEmpty()) << "no question before the delete";
    xdo.Focus(question);
    shots.Take(question, QStringLiteral("6-delete"));
    xdo.Keys({QStringLiteral("shift+Tab"), QStringLiteral("space")});
    ASSERT_TRUE(PollUntil([&] { return movements() == 8; }));

    // The focus is now on the exchange's second leg: the change shows the pair; 72.50 becomes 70.
    entry = open(QStringLiteral("alt+e"), QStringLiteral("^修改$"));
    ASSERT_FALSE(entry.isEmpty()) << "the change did not open";
    xdo.Keys({QStringLiteral("ctrl+a")});
    xdo.Type(QStringLiteral("70"));
    shots.Take(entry, QStringLiteral("7-edit"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^修改$")));
    shots.Take(main, QStringLiteral("8-view"));

    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitCode(), 0);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const Ledger cash = RunLedger({QStringLiteral("register"), db, QStringLiteral("--account"), QStringLiteral("0"),
                                   QStringLiteral("--currency"), QStringLiteral("1")});
    EXPECT_EQ(cash.rc, 0);
    const QStringList expected = {
        today + QStringLiteral("\t\t\t\t¥1,000.00\t¥1,000.00\t"),  // the opening row
        today + QStringLiteral("\t支出\t餐饮\t午餐\t¥-12.50\t¥987.50\tlunch"),
        today + QStringLiteral("\t转入\t\t银行储蓄卡\t¥100.00\t¥1,087.50\t"),
        today + QStringLiteral("\t兑出\t\t现金\t¥-70.00\t¥1,017.50\t"),
        QStringLiteral("收入：0.00"),
        QStringLiteral("支出：12.50"),
        QStringLiteral("节余：-12.50"),
    };
    EXPECT_EQ(cash.out.split(QLatin1Char('\n')), expected) << cash.out.toStdString();
    const Ledger dollars = RunLedger({QStringLiteral("register"), db, QStringLiteral("--account"), QStringLiteral("0"),
                                      QStringLiteral("--currency"), QStringLiteral("2")});
    EXPECT_TRUE(dollars.out.contains(QStringLiteral("\t兑入\t\t现金\t$10.00\t$10.00\t"))) << dollars.out.toStdString();

    const Ledger check = RunLedger({QStringLiteral("check"), db});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString();
}

}  // namespace
