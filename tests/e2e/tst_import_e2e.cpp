// The import dialog used as a user uses it: the real pvhost in a real X server, 日常记账's 导入…
// opened with its key, the bank card chosen, an Alipay bill's path typed and read, 导入 pressed,
// the opening question of the card answered; then the ledger read back with pvledger register
// and check. The same bill read a second time offers nothing to import.
#include "XSession.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each step photographed into PV_E2E_SHOTS when set, for a look.
void Shot(const QString& display, const QString& window, const QString& name)
{
    if (!qEnvironmentVariableIsSet("PV_E2E_SHOTS") || QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return;
    Tool(display, QStringLiteral("import"),
         {QStringLiteral("-window"), window, QDir(qEnvironmentVariable("PV_E2E_SHOTS")).filePath(name + QStringLiteral(".png"))});
}

TEST(ImportEndToEnd, AnAlipayBillImportedThroughTheDialogWithTheKeys)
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
    const QString bill = dir.filePath(QStringLiteral("alipay.csv"));
    ASSERT_TRUE(QFile::copy(QDir(qEnvironmentVariable("PV_SOURCE_DIR")).filePath(QStringLiteral("tests/cli/import/alipay.csv")),
                            bill));

    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path()});
    ASSERT_TRUE(run.Started());
    QProcess& host = run.Process();
    const QString main = xdo.WaitFor(QStringLiteral("Default\\.pvd"));
    ASSERT_FALSE(main.isEmpty()) << "main window not found";
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("ctrl+3")});  // 日常记账

    auto importOnce = [&](bool opening) -> QString {
        QString dlg;
        for (int attempt = 0; attempt < 3 && dlg.isEmpty(); ++attempt) {
            xdo.Focus(main);
            xdo.Keys({QStringLiteral("alt+i")});
            dlg = xdo.WaitFor(QStringLiteral("^导入账单$"), 5000);
        }
        if (dlg.isEmpty())
            return QStringLiteral("the import dialog did not open");
        xdo.Focus(dlg);
        xdo.Keys({QStringLiteral("alt+a"), QStringLiteral("Down")});  // 现金 → 银行储蓄卡
        xdo.Keys({QStringLiteral("alt+f")});
        xdo.Type(bill);
        xdo.Keys({QStringLiteral("Return")});  // read
        // The preview is there once 导入 can be pressed; give the read its time.
        QThread::msleep(1500);
        Shot(x.Display(), dlg, opening ? QStringLiteral("1-preview") : QStringLiteral("3-preview-again"));
        xdo.Focus(dlg);
        if (!opening) {
            // Every row is 已导入 or left out: 导入 stays disabled, and Escape closes the dialog.
            xdo.Keys({QStringLiteral("alt+i")});
            if (!xdo.Find(QStringLiteral("^家庭账本$")).isEmpty())
                return QStringLiteral("a second import wrote something");
            xdo.Keys({QStringLiteral("Escape")});
            return xdo.WaitGone(QStringLiteral("^导入账单$")) ? QString() : QStringLiteral("the import dialog stayed open");
        }
        xdo.Keys({QStringLiteral("alt+i")});
        {
            const QString ask = xdo.WaitFor(QStringLiteral("^开户金额$"));
            Shot(x.Display(), ask.isEmpty() ? dlg : ask, QStringLiteral("2-opening"));
            if (ask.isEmpty())
                return QStringLiteral("no opening question");
            xdo.Focus(ask);
            xdo.Type(QStringLiteral("1000"));
            xdo.Keys({QStringLiteral("Return")});
            if (!xdo.WaitGone(QStringLiteral("^开户金额$")))
                return QStringLiteral("the opening question stayed");
        }
        const QString done = xdo.WaitFor(QStringLiteral("^家庭账本$"));
        if (done.isEmpty())
            return QStringLiteral("no summary shown");
        xdo.Focus(done);
        xdo.Keys({QStringLiteral("Return")});
        if (!xdo.WaitGone(QStringLiteral("^导入账单$")))
            return QStringLiteral("the import dialog stayed open");
        return {};
    };
    const QString first = importOnce(true);
    ASSERT_TRUE(first.isEmpty()) << first.toStdString();

    const Ledger card = RunLedger({QStringLiteral("register"), db, QStringLiteral("--account"), QStringLiteral("1"),
                                   QStringLiteral("--currency"), QStringLiteral("1")});
    EXPECT_EQ(card.rc, 0);
    const QStringList expected = {
        QStringLiteral("2024-03-01\t\t\t\t¥1,000.00\t¥1,000.00\t"),  // the opening row, on the first day imported
        QStringLiteral("2024-03-01\t支出\t工资收入\t基本工资\t¥-8.00\t¥992.00\t滴滴出行 快车"),
        QStringLiteral("2024-03-04\t收入\t工资收入\t基本工资\t¥12.00\t¥1,004.00\t美团外卖 退款-午餐套餐"),
        QStringLiteral("2024-03-05\t支出\t工资收入\t基本工资\t¥-23.50\t¥980.50\t美团外卖 午餐套餐"),
    };
    const QStringList lines = card.out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4) << card.out.toStdString();
    // Dates, amounts, balances and remarks as imported (the categories are the defaults of each direction).
    for (int i = 0; i < 4; ++i) {
        const QStringList got = lines[i].split(QLatin1Char('\t'));
        const QStringList want = expected[i].split(QLatin1Char('\t'));
        ASSERT_EQ(got.size(), 7) << lines[i].toStdString();
        for (int c : {0, 1, 4, 5, 6})
            EXPECT_EQ(got[c], want[c]) << lines[i].toStdString();
    }

    // The same bill again: nothing new.
    const QString second = importOnce(false);
    EXPECT_TRUE(second.isEmpty()) << second.toStdString();

    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    const Ledger again = RunLedger({QStringLiteral("register"), db, QStringLiteral("--account"), QStringLiteral("1"),
                                    QStringLiteral("--currency"), QStringLiteral("1")});
    EXPECT_EQ(again.out, card.out);
    const Ledger check = RunLedger({QStringLiteral("check"), db});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString();
}

}  // namespace
