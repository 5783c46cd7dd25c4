// The host on a ledger named by a server database: the connect dialog building the name, a
// password in a name refused without being shown, a server that fails named with the offer of
// another database, and a ledger on the test server opened with neither file check nor backup.
#include "DatabaseSession.h"
#include "LoanbookDlg_LN.h"
#include "MainWindow.h"
#include "PVVariant.h"
#include "Schema.h"
#include "ServerConnectDialog.h"
#include "ServerDatabase.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {
// A distinctive text that goes into the ledger names, so that finding it in a message or title
// means the password was shown.
const char kSecret[] = "s3cret-Pw";

class HostServer : public ::testing::Test {
protected:
    // The host's connection outlives the window, so it is dropped here, before the temporary
    // folder goes and before the next test starts.
    void TearDown() override { PVGetVariant().m_pConnection.reset(); }
    TestDir m_dir;
};

// Finds the button by its standard role, so the test does not depend on its translated label.
QPushButton* ConnectButton(ServerConnectDialog& dlg)
{
    return dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
}
}  // namespace

TEST(ServerConnectDialog, TheFieldsBuildTheName)
{
    struct Case {
        const char* host;
        int port;
        const char* database;
        const char* user;
        int sslIndex;  // 默认, require, verify-full
        const char* name;
    };
    // Empty fields leave no trace in the name: port 0 gives no colon and number, an empty user no
    // @, and combo index 0 no sslmode. With host and user both empty, three slashes remain. A
    // Chinese database name is percent-encoded from its UTF-8 bytes, 家 becoming %E5%AE%B6.
    const Case cases[] = {
        {"nas.local", 5433, "jiating", "jia", 0, "postgresql://jia@nas.local:5433/jiating"},
        {"", 0, "jiating", "", 1, "postgresql:///jiating?sslmode=require"},
        {"db.example.org", 0, "家庭账本", "jia", 2, "postgresql://jia@db.example.org/%E5%AE%B6%E5%BA%AD%E8%B4%A6%E6%9C%AC?sslmode=verify-full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerConnectDialog dlg(ServerNameParts{});
        QTest::keyClicks(dlg.HostEdit(), QString::fromUtf8(c.host));
        dlg.PortBox()->setValue(c.port);
        // Set directly and not typed, because QTest maps characters to keys through ASCII codes
        // and the third name is Chinese.
        dlg.DatabaseEdit()->setText(QString::fromUtf8(c.database));
        QTest::keyClicks(dlg.UserEdit(), QString::fromUtf8(c.user));
        dlg.SslModeCombo()->setCurrentIndex(c.sslIndex);
        QTest::mouseClick(ConnectButton(dlg), Qt::LeftButton);
        // The dialog is never run with exec(); accepting it still sets the result, so the click
        // can be checked without a modal loop.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.Name(), QString::fromUtf8(c.name));
        // The open name fills the dialog again as it was typed.
        ServerConnectDialog again(ServerNamePartsOf(dlg.Name()));
        EXPECT_EQ(again.Name(), dlg.Name());
    }
    EXPECT_EQ(ServerConnectDialog(ServerNameParts{}).SslModeCombo()->itemText(0), QStringLiteral("默认"));
}

TEST(ServerConnectDialog, HasNoPasswordFieldAndSaysWhereThePasswordComesFrom)
{
    RecordingResponder responder;
    ServerConnectDialog dlg(ServerNameParts{});
    // findChildren also reaches the line edits inside spin boxes. A masked field would have an
    // echo mode other than Normal and fail here.
    for (const QLineEdit* edit : dlg.findChildren<QLineEdit*>())
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal) << edit->objectName().toStdString();
    const QLabel* note = dlg.findChild<QLabel*>(QStringLiteral("passwordNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->text().contains(QStringLiteral("~/.pgpass")));
    EXPECT_TRUE(note->text().contains(QStringLiteral("PGPASSWORD")));
    // Without a database there is nothing to connect to: said, and the dialog stays.
    dlg.HostEdit()->setText(QStringLiteral("nas"));
    QTest::mouseClick(ConnectButton(dlg), Qt::LeftButton);
    // The click on the OK button with an empty database field must not accept the dialog, and the
    // message recorded by the responder has to mention the database.
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("数据库"))) << responder.lastText().toStdString();
}

TEST_F(HostServer, APasswordInTheNameIsRefusedWithoutBeingShown)
{
    // A PostgreSQL URI can carry a password in two places, before the @ or as a query parameter,
    // and each form is tried.
    for (const QString& name : {QStringLiteral("postgresql://jia:%1@127.0.0.1:1/ledger").arg(QLatin1String(kSecret)),
                                QStringLiteral("postgresql://127.0.0.1:1/ledger?password=%1").arg(QLatin1String(kSecret))}) {
        RecordingResponder responder;
        // The queued answer declines the question that follows the refusal, so the startup ends
        // with false and without a database.
        responder.push(IDNO);
        MainWindow w;
        EXPECT_FALSE(w.OpenStartupDatabase(name));
        ASSERT_EQ(responder.questions().size(), 1u);
        const QString text = responder.questions().front().text;
        EXPECT_TRUE(text.contains(QStringLiteral("本程序不接受写在名字里的密码"))) << text.toStdString();
        // The message still shows the address, so the user can tell which name was refused, while
        // the password is left out.
        EXPECT_TRUE(text.contains(QStringLiteral("127.0.0.1:1/ledger"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String(kSecret))) << text.toStdString();
        EXPECT_FALSE(w.windowTitle().contains(QLatin1String(kSecret)));
        EXPECT_EQ(PVGetVariant().m_pConnection, nullptr);
    }
}

TEST_F(HostServer, AServerThatFailsIsNamedAndAnotherDatabaseOffered)
{
    const QString good = m_dir.file(QStringLiteral("good.pvd"));
    MakeTestDatabase(good);
    RecordingResponder responder;
    // 文件 › 连接服务器数据库…: a server where nothing answers; then 是, and a file instead.
    responder.push(UserAnswer{IDOK,
                              {{QStringLiteral("host"), QStringLiteral("127.0.0.1")},
                               {QStringLiteral("port"), 1},
                               {QStringLiteral("database"), QStringLiteral("ledger")},
                               {QStringLiteral("user"), QStringLiteral("jia")},
                               {QStringLiteral("sslmode"), QString()}}});
    responder.push(IDYES);
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), good}}});
    MainWindow w;
    QAction* connect = w.findChild<QAction*>(QStringLiteral("connectServer"));
    ASSERT_NE(connect, nullptr);
    EXPECT_EQ(connect->text(), QStringLiteral("连接服务器数据库…"));
    connect->trigger();
    // The indexing below needs three recorded questions; a missing or extra one also means that
    // the queued answers no longer fit.
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("connectserver"));
    const QString text = responder.questions()[1].text;
    EXPECT_TRUE(text.contains(QStringLiteral("jia@127.0.0.1:1/ledger"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("是否选择另一个数据库文件？"))) << text.toStdString();
    EXPECT_EQ(responder.questions()[2].kind, QStringLiteral("openfile"));
    EXPECT_EQ(w.DatabasePath(), good);
}

TEST_F(HostServer, ALedgerOnTheServerOpensWithoutFileCheckOrBackup)
{
    // Where no test server is available the test is skipped and does not count as a failure.
    SKIP_WITHOUT_SERVER();
    ServerDatabase server("host");
    ASSERT_TRUE(server.Made());
    {
        // The ledger is set up over a separate connection that closes with this scope, before the
        // host opens the same database.
        Connection conn(server.Name());
        CreateSchema(conn);
        AddStartingContent(conn);
    }
    RecordingResponder responder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(server.Name())) << responder.lastText().toStdString();
    EXPECT_EQ(w.DatabasePath(), server.Name());
    const QString shown = QStringLiteral("pvtest@127.0.0.1:%1/%2")
                              .arg(QUrl(server.Name()).port())
                              .arg(server.DatabaseName());
    EXPECT_EQ(w.windowTitle(), shown);
    EXPECT_NE(w.Loanbook(), nullptr);
    ASSERT_NE(w.Session(), nullptr);
    // Passed is expected at once, without WaitForCheck, since a server ledger has no background
    // file check to wait for.
    EXPECT_EQ(w.Session()->CheckState(), DatabaseSession::State::Passed);
    EXPECT_EQ(w.CurrencyCombo()->count(), 2);

    // A write: the server keeps its own backups, none is made in the data folder.
    Connection& conn = *PVGetVariant().m_pConnection;
    {
        // The commit has to come before the count below: PostgreSQL shows other connections only
        // committed rows.
        Transaction tx(conn);
        conn.Execute(QStringLiteral("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('钱包', '', 1, 1, 2)"));
        tx.Commit();
    }
    // PostgreSQL folds unquoted identifiers to lower case, so account and sname reach the table
    // and column that the insert spells Account and sName.
    EXPECT_EQ(server.Query("SELECT count(*) FROM account WHERE sname = '钱包'"), QStringLiteral("1"));
    EXPECT_TRUE(ListBackups().empty());
    // Not even an empty backup folder may have been created by the write.
    EXPECT_FALSE(QDir(BackupDirectory()).exists());
    EXPECT_TRUE(responder.questions().empty()) << responder.lastText().toStdString();
}
