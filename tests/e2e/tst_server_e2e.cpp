// The host on a ledger kept on a PostgreSQL server, used as a user uses it: the ledger made with
// pvledger create postgresql://…, pvhost opened on it under a real X server, an expense typed in
// the bookkeeping module with the keys, then read back from the server with pvledger register.
#include "ServerDatabase.h"
#include "TestSupport.h"
#include "XSession.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A ledger on the server, an expense typed into the host with the keys, read back with pvledger.
TEST(ServerEndToEnd, AnExpenseTypedInTheHostLandsOnTheServer)
{
    SKIP_WITHOUT_SERVER();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    XServer x;
    if (!x.Start())
        GTEST_SKIP() << "no Xvfb";
    const XDo xdo(x.Display());

    ServerDatabase server("e2e");
    ASSERT_TRUE(server.Made());
    const QString name = server.Name();
    const Ledger created = RunLedger({QStringLiteral("create"), name});
    ASSERT_EQ(created.rc, 0) << created.out.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    RunningHost run(x.Display(), QStringLiteral(PVHOST_PATH), {QStringLiteral("--settings-dir"), dir.path(), name});
    ASSERT_TRUE(run.Started());
    QProcess& host = run.Process();

    // The title names the server database.
    const QString main = xdo.WaitFor(server.DatabaseName());  // unique; the title's Chinese part is not matched by xdotool here
    ASSERT_FALSE(main.isEmpty()) << "main window not found; windows: "
                                  << Tool(x.Display(), QStringLiteral("sh"),
                                          {QStringLiteral("-c"), QStringLiteral("xdotool search --name . getwindowname %@")})
                                         .toStdString()
                                  << "; host output: " << host.readAll().toStdString();
    xdo.Focus(main);
    xdo.Keys({QStringLiteral("ctrl+3")});  // 日常记账

    QString entry;
    for (int attempt = 0; attempt < 3 && entry.isEmpty(); ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("alt+a")});
        entry = xdo.WaitFor(QStringLiteral("^记一笔$"), 5000);
    }
    ASSERT_FALSE(entry.isEmpty()) << "the entry dialog did not open";
    xdo.Focus(entry);
    // The amount has the focus; the currency, 餐饮, then 午餐, from cash.
    xdo.Type(QStringLiteral("12.5"));
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Down")});
    xdo.Keys({QStringLiteral("Tab"), QStringLiteral("Tab")});
    xdo.Type(QStringLiteral("lunch"));
    xdo.Keys({QStringLiteral("Return")});
    const QString opening = xdo.WaitFor(QStringLiteral("^开户金额$"));
    ASSERT_FALSE(opening.isEmpty()) << "no opening question";
    xdo.Focus(opening);
    xdo.Type(QStringLiteral("1000"));
    xdo.Keys({QStringLiteral("Return")});
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^开户金额$")));
    ASSERT_TRUE(xdo.WaitGone(QStringLiteral("^记一笔$")));
    ASSERT_TRUE(PollUntil([&] { return server.Query("SELECT count(*) FROM inout") == QLatin1String("2"); }));

    for (int attempt = 0; attempt < 3 && host.state() == QProcess::Running; ++attempt) {
        xdo.Focus(main);
        xdo.Keys({QStringLiteral("ctrl+q")});
        host.waitForFinished(5000);
    }
    ASSERT_EQ(host.state(), QProcess::NotRunning) << "pvhost did not quit on Ctrl+Q";
    EXPECT_EQ(host.exitCode(), 0);

    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const Ledger cash = RunLedger({QStringLiteral("register"), name, QStringLiteral("--account"), QStringLiteral("0"),
                                   QStringLiteral("--currency"), QStringLiteral("1")});
    EXPECT_EQ(cash.rc, 0);
    const QStringList expected = {
        today + QStringLiteral("\t\t\t\t¥1,000.00\t¥1,000.00\t"),
        today + QStringLiteral("\t支出\t餐饮\t午餐\t¥-12.50\t¥987.50\tlunch"),
        QStringLiteral("收入：0.00"),
        QStringLiteral("支出：12.50"),
        QStringLiteral("节余：-12.50"),
    };
    EXPECT_EQ(cash.out.split(QLatin1Char('\n')), expected) << cash.out.toStdString();
    const Ledger check = RunLedger({QStringLiteral("check"), name});
    EXPECT_EQ(check.rc, 0) << check.out.toStdString();
}

}  // namespace
