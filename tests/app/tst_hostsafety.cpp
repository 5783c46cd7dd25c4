// The host on damaged and sound files: the check in the background, read-only after damage with
// every write refused and the program running, the backup before a session's first write, and
// 文件 › 恢复备份….
#include "DatabaseSession.h"
#include "DemoLedger.h"
#include "LoanWrites.h"
#include "LoanbookDlg_LN.h"
#include "MainWindow.h"
#include "LoanData.h"
#include "PVVariant.h"
#include "Profile.h"
#include "RestoreBackupDialog.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Answers the opening-balance question with a zero opening on 2020-01-01.
struct ZeroOpening : IOpeningAsker {
    // The three identifying arguments stay unnamed because the answer does not depend on them.
    // Both results go back through references, the date packed as yyyymmdd in one integer, so
    // 20200101 is the first of January 2020.
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t& amount, std::int32_t& date) override
    {
        amount = 0;
        date = 20200101;
        return true;
    }
};

// Fixture for tests that run the real MainWindow on ledgers in a temporary folder. The helpers
// build or damage a file, write through the connection the window has opened, and read results
// back over separate read-only connections.
class HostSafety : public ::testing::Test {
protected:
    // The connection and the currency choice live in the object PVGetVariant() returns, not in the
    // fixture, so they would carry over into the next test of the same process. The reset also
    // runs before m_dir is destroyed, since gtest calls TearDown ahead of the fixture's
    // destructor.
    void TearDown() override
    {
        PVGetVariant().m_pConnection.reset();
        PVGetVariant().m_bOneCurrency = false;
        PVGetVariant().m_nCurrID = -1;
    }

    // The local reference to the connection goes on return, so callers get a path to open for
    // themselves.
    QString Ledger(const QString& name)
    {
        const QString path = m_dir.file(name);
        ConnectionPtr conn = MakeTestDatabase(path);
        FillDemoLedger(*conn, 600);
        return path;
    }
    // EXPECT is used because ASSERT macros return without a value and do not compile in a function
    // that returns one. The path therefore comes back even when the flip failed, with the failure
    // recorded.
    QString DamagedLedger(const QString& name)
    {
        const QString path = Ledger(name);
        EXPECT_TRUE(FlipBitInIndex(path, QStringLiteral("idx_InOut_Day")));
        return path;
    }
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens a connection of its own, so it can count while a window has the file open, and
    // read-only, so counting cannot change the bytes that tests compare. The table name goes into
    // the SQL text because SQLite binds values, not identifiers.
    static std::int64_t Count(const QString& path, const QString& table)
    {
        Connection c(path, Connection::OpenMode::ReadOnly);
        Statement st(c, QStringLiteral("SELECT count(*) FROM %1").arg(table));
        st.Step();
        return st.GetInt64(0);
    }
    // A loan added the way the loan editor adds it, on the host's connection.
    static loans::WriteResult AddLoan()
    {
        CPVVariant& v = PVGetVariant();
        IOTableOper oper(v.m_pConnection, v.m_pRecordset);
        ZeroOpening opening;
        // The asker is passed by address, so it has to stay alive until AddLoan below has
        // returned.
        oper.SetOpeningAsker(&opening);
        // The input is the same on each call, and tests rely on repeated calls adding further
        // rows: two calls raise the Loanbook count by two.
        loans::LoanInput in;
        in.sPerson = QStringLiteral("李四");
        in.nInOut = 1000;
        in.dtDate = QDate(2021, 5, 6);
        in.dtIntRe = QDate(2021, 12, 31);
        in.nAccountID = 1;
        in.nCurrID = 1;
        return loans::AddLoan(oper, in, false);
    }
    // Counts questions, not occurrences: a text that holds the words twice still adds one. The
    // words come in as UTF-8 and are converted before the search.
    static int Warnings(const RecordingResponder& r, const char* words)
    {
        int n = 0;
        for (const UserQuestion& q : r.questions())
            n += q.text.contains(QString::fromUtf8(words)) ? 1 : 0;
        return n;
    }
    // One host session: open path, add a loan, close.
    void Session(const QString& path)
    {
        // The window is a local, so it is destroyed before the next session starts. A failing
        // ASSERT leaves this helper only, not the test that called it. The shared connection is
        // not reset here; callers or TearDown do that.
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(path));
        EXPECT_TRUE(AddLoan().Ok());
        w.close();
    }
    // Writes to the settings file, so the value stays in force for later sessions until it is
    // written again.
    void SetBackupCount(int n)
    {
        ProfileWriteInt(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("BackupCount"), n);
    }

    // Outlives TearDown, so the files are still there while the connection is being dropped.
    TestDir m_dir;
};

}  // namespace

TEST_F(HostSafety, ADamagedFileOpensReadOnlyAndEveryWriteIsRefused)
{
    const QString path = DamagedLedger(QStringLiteral("damaged.pvd"));
    // Taken after the damage was done, so the comparison at the end measures what the host did to
    // the file and not what the helper did.
    const QByteArray before = Bytes(path);
    // Declared before the window so that messages raised while the file opens are recorded too,
    // and so that it is destroyed after the window.
    RecordingResponder responder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_NE(w.Session(), nullptr);

    // The first write waits for the check, which is still running, and is then refused.
    const loans::WriteResult r = AddLoan();
    EXPECT_EQ(r.outcome, loans::WriteOutcome::Refused);
    EXPECT_EQ(r.message, DatabaseSession::ReadOnlyRefusalText());
    EXPECT_EQ(w.Session()->CheckState(), DatabaseSession::State::Damaged);
    // The problems are a list of strings; joining them lets the phrase stand in whichever entry
    // reports it.
    EXPECT_TRUE(w.Session()->Problems().join(' ').contains(QStringLiteral("missing from index idx_InOut_Day")));
    // Each phrase is counted over everything said so far. One match each means the user is told
    // that the check failed, which command repairs the file and which menu entry restores a
    // backup, without repetition.
    EXPECT_EQ(Warnings(responder, "没有通过完整性检查"), 1);
    EXPECT_EQ(Warnings(responder, "pvledger repair"), 1);
    EXPECT_EQ(Warnings(responder, "恢复备份"), 1);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("只读"))) << w.windowTitle().toStdString();

    // Renaming a person in the loans view: refused with the message, the name kept.
    CLoanbookDlg_LN* view = w.Loanbook();
    ASSERT_NE(view, nullptr);
    KEditListBox& list = view->PersonList();
    int item = -1;
    // Rows are told apart by their item data, not by their text. The loop stops at the first row
    // marked kOnePerson; item stays -1 when there is none, which the assertion below catches.
    for (int i = 0; i < list.GetCount() && item < 0; ++i)
        if (list.GetItemData(i) == loans::kOnePerson)
            item = i;
    ASSERT_GE(item, 0);
    QString name;
    list.GetText(item, name);
    ASSERT_TRUE(list.EditItem(item));
    list.Editor()->setText(QStringLiteral("改过的名字"));
    // Return commits the in-place edit as a user would, so the refusal is reached through the
    // view's own handling and not by a direct call.
    QTest::keyClick(list.Editor(), Qt::Key_Return);
    QString after;
    list.GetText(item, after);
    EXPECT_EQ(after, name);
    EXPECT_EQ(responder.lastText(), DatabaseSession::ReadOnlyRefusalText());

    // Any write on the connection, however it starts, is refused the same way.
    EXPECT_THROW(PVGetVariant().m_pConnection->BeginTrans(), LedgerRefusal);
    // On the connection itself a refusal is a thrown LedgerRefusal, with or without a transaction,
    // whereas loans::AddLoan reports it as a Refused outcome with a message.
    EXPECT_THROW(PVGetVariant().m_pConnection->Execute(QStringLiteral("DELETE FROM Loanbook")), LedgerRefusal);
    EXPECT_EQ(AddLoan().outcome, loans::WriteOutcome::Refused);
    EXPECT_EQ(Warnings(responder, "没有通过完整性检查"), 1);  // the damage is said once
    // The window is closed and the connection dropped before the bytes are read, so anything
    // written on the way out would show up in the comparison.
    w.close();
    PVGetVariant().m_pConnection.reset();
    EXPECT_EQ(Bytes(path), before);
    EXPECT_FALSE(QFileInfo::exists(BackupDirectory()));  // nothing was written, so nothing backed up
}

TEST_F(HostSafety, ASoundFileIsCheckedInTheBackgroundAndStaysWritable)
{
    const QString path = Ledger(QStringLiteral("sound.pvd"));
    RecordingResponder responder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    ASSERT_NE(w.Session(), nullptr);
    // The check runs in the background, so its state depends on timing until this wait returns.
    // Asserting Passed without it could catch the check half way.
    w.Session()->WaitForCheck();
    EXPECT_EQ(w.Session()->CheckState(), DatabaseSession::State::Passed);
    EXPECT_FALSE(w.windowTitle().contains(QStringLiteral("只读")));
    EXPECT_TRUE(AddLoan().Ok());
    // Covers the whole run: neither the check, nor the write, nor the backup that precedes it may
    // put a message in front of the user.
    EXPECT_TRUE(responder.questions().empty()) << responder.lastText().toStdString();
}

namespace {
// An aggregate query without GROUP BY yields one row even when nothing matches, so a missing index
// shows as a count of 0 and not as a failed Step.
bool HasAccountDateIndex(const QString& path)
{
    Connection c(path, Connection::OpenMode::ReadOnly);
    Statement st(c, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='idx_InOut_AccountDate'");
    return st.Step() && st.GetInt64(0) == 1;
}

// The temporary connection is destroyed at the end of the statement, which leaves the file closed
// for the next step. DROP INDEX without IF EXISTS fails on a missing index, so the test schema has
// to contain it.
void DropAccountDateIndex(const QString& path)
{
    Connection(path).Execute(QStringLiteral("DROP INDEX idx_InOut_AccountDate"));
}
}  // namespace

// An older file gets the (nAccountID, nDate) index once the check has found it sound; a damaged
// one is left exactly as it was.
TEST_F(HostSafety, TheAccountDateIndexIsAddedOnlyToAFileFoundSound)
{
    const QString sound = Ledger(QStringLiteral("older.pvd"));
    DropAccountDateIndex(sound);
    {
        // The inner scope ends the window's life before the file is examined, so the index is
        // looked for in what the session left on disk.
        RecordingResponder responder;
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(sound));
        w.Session()->WaitForCheck();
        EXPECT_EQ(w.Session()->CheckState(), DatabaseSession::State::Passed);
        w.close();
        PVGetVariant().m_pConnection.reset();
    }
    EXPECT_TRUE(HasAccountDateIndex(sound));
    EXPECT_FALSE(QFileInfo::exists(BackupDirectory()));  // an index is no change of the user's

    const QString path = m_dir.file(QStringLiteral("older-damaged.pvd"));
    MakeTestDatabase(path);
    {
        ConnectionPtr conn = std::make_shared<Connection>(path);
        FillDemoLedger(*conn, 600);
    }
    // The order matters: the index is dropped while the file is still sound, then the bit is
    // flipped, and the bytes are recorded last. Any later difference can then come only from the
    // host session.
    DropAccountDateIndex(path);
    ASSERT_TRUE(FlipBitInIndex(path, QStringLiteral("idx_InOut_Day")));
    const QByteArray before = Bytes(path);
    {
        RecordingResponder responder;
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(path));
        w.Session()->WaitForCheck();
        EXPECT_EQ(w.Session()->CheckState(), DatabaseSession::State::Damaged);
        w.close();
        PVGetVariant().m_pConnection.reset();
    }
    EXPECT_EQ(Bytes(path), before);
}

TEST_F(HostSafety, TheFirstWriteOfASessionMakesExactlyOneBackup)
{
    const QString path = Ledger(QStringLiteral("家庭.pvd"));
    // Taken before the session, this count identifies the backup's content: the copy must still
    // have this many loans while the live file has two more.
    const std::int64_t loansBefore = Count(path, QStringLiteral("Loanbook"));
    {
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(path));
        EXPECT_TRUE(ListBackups(path).empty());  // opening alone copies nothing
        EXPECT_TRUE(AddLoan().Ok());
        EXPECT_TRUE(AddLoan().Ok());
    }
    PVGetVariant().m_pConnection.reset();
    const std::vector<BackupEntry> backups = ListBackups(path);
    // An ASSERT, because the lines below index the first entry.
    ASSERT_EQ(backups.size(), 1u);
    // The name is the ledger's base name, the day and a further part, joined by hyphens: on 6 May
    // 2021 it would begin with 家庭-20210506-.
    EXPECT_TRUE(QFileInfo(backups[0].path).fileName().startsWith(QStringLiteral("家庭-") + QDate::currentDate().toString("yyyyMMdd") + "-"))
        << backups[0].path.toStdString();
    // absolutePath() returns a folder without a trailing slash, so one is added before comparing.
    EXPECT_EQ(QFileInfo(backups[0].path).absolutePath() + "/", DataDirectory() + "Backup/");
    // The copy is the file as it was before the session wrote.
    EXPECT_EQ(Count(backups[0].path, QStringLiteral("Loanbook")), loansBefore);
    EXPECT_EQ(Count(path, QStringLiteral("Loanbook")), loansBefore + 2);
    EXPECT_EQ(QDir(BackupDirectory()).entryList(QDir::Files).size(), 1);  // no partial or journal file left
}

TEST_F(HostSafety, BackupsBeyondTheCountAreDeletedOldestFirst)
{
    struct Case {
        int setting;  // -1: not set
        int sessions;
        int kept;
    };
    // Eleven sessions without a setting leave 10 backups, five with a count of 3 leave 3, and a
    // count of 0 makes none. The unset case has to come first, because a count once written to the
    // settings file would still apply to it.
    const Case cases[] = {{-1, 11, 10}, {3, 5, 3}, {0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        // Starts each case with no backups, so those of the previous ledger cannot influence which
        // ones are deleted.
        QDir(BackupDirectory()).removeRecursively();
        if (c.setting >= 0)
            SetBackupCount(c.setting);
        // Adding 1 turns the settings -1, 3 and 0 into count0, count4 and count1, so each case has
        // a ledger of its own and no minus sign gets into a name.
        const QString path = Ledger(QStringLiteral("count%1.pvd").arg(c.setting + 1));
        QString first;
        for (int s = 0; s < c.sessions; ++s) {
            Session(path);
            // After the first session the list holds at most one entry, which is the oldest backup
            // of the case. With a count of 0 the list is empty and the path stays empty.
            if (s == 0 && !ListBackups(path).empty())
                first = ListBackups(path).front().path;
        }
        PVGetVariant().m_pConnection.reset();
        const std::vector<BackupEntry> backups = ListBackups(path);
        EXPECT_EQ(int(backups.size()), c.kept);
        // Only where sessions outnumber the kept backups, as with 11 against 10 or 5 against 3,
        // must the first one be gone. With a count of 0 there is no first path to look for.
        if (c.kept > 0 && c.kept < c.sessions) {
            EXPECT_FALSE(QFileInfo::exists(first)) << first.toStdString();
        }
        // The list runs from newest to oldest. Equal times are accepted, and starting at 1 skips
        // lists with fewer than two entries.
        for (std::size_t i = 1; i < backups.size(); ++i)
            EXPECT_GE(backups[i - 1].made, backups[i].made);
    }
}

TEST_F(HostSafety, AFailedBackupIsSaidOnceAndTheWriteGoesOn)
{
    const QString path = Ledger(QStringLiteral("nobackup.pvd"));
    // A file where the backup folder would be: no folder can be made there.
    QDir().mkpath(DataDirectory());
    {
        // cleanPath removes a trailing separator, so the folder's path can name a plain file. The
        // data directory has to exist first, because QFile does not create parent folders.
        QFile blocker(QDir::cleanPath(BackupDirectory()));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    RecordingResponder responder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    const std::int64_t before = Count(path, QStringLiteral("Loanbook"));
    EXPECT_TRUE(AddLoan().Ok());
    EXPECT_TRUE(AddLoan().Ok());
    // Two writes were made and both went through, yet the failure was reported with a single
    // message.
    EXPECT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(Warnings(responder, "没有能备份数据库"), 1) << responder.lastText().toStdString();
    EXPECT_EQ(Count(path, QStringLiteral("Loanbook")), before + 2);
}

TEST_F(HostSafety, RestoreListsTheBackupsAndOpensOneAsACopy)
{
    const QString path = Ledger(QStringLiteral("live.pvd"));
    const std::int64_t original = Count(path, QStringLiteral("Loanbook"));
    Session(path);  // backup of the original
    Session(path);  // backup after one more loan
    const std::vector<BackupEntry> backups = ListBackups(path);
    ASSERT_EQ(backups.size(), 2u);
    // The list is newest first, so index 1 is the backup made by the first session, before either
    // added loan was written.
    const QString older = backups[1].path;
    const QByteArray olderBytes = Bytes(older);

    RecordingResponder responder;
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    // Read once the window has the file open, so the later comparison covers just the restore.
    const QByteArray liveBytes = Bytes(path);
    QAction* restore = w.findChild<QAction*>(QStringLiteral("restoreBackup"));
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->text(), QStringLiteral("恢复备份…"));
    bool seen = false;
    // trigger() does not return while the modal dialog is open, so the code that drives the dialog
    // has to be queued beforehand. The zero timer fires once the dialog's event loop runs. A
    // failing ASSERT leaves the lambda only, and seen tells the test whether the dialog was
    // reached.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<RestoreBackupDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        seen = true;
        QTreeWidget* list = dlg->List();
        ASSERT_EQ(list->topLevelItemCount(), 2);
        // The dialog's rows follow the order of ListBackups, which is why one index serves both.
        for (int i = 0; i < 2; ++i) {
            const QTreeWidgetItem* item = list->topLevelItem(i);
            EXPECT_EQ(item->text(0), QStringLiteral("live"));
            EXPECT_EQ(item->text(1), backups[std::size_t(i)].made.toString("yyyy-MM-dd HH:mm:ss"));
            EXPECT_TRUE(item->text(2).endsWith(QStringLiteral("KB"))) << item->text(2).toStdString();
        }
        list->setCurrentItem(list->topLevelItem(1));
        QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("openCopy")), Qt::LeftButton);
    });
    restore->trigger();
    EXPECT_TRUE(seen);
    const QString opened = w.DatabasePath();
    EXPECT_NE(opened, path);
    EXPECT_NE(opened, older);
    EXPECT_TRUE(QFileInfo(opened).fileName().contains(QStringLiteral("-恢复"))) << opened.toStdString();
    // The copy has the original number of loans, which proves that the selected older backup was
    // opened and not the newer one, which has one loan more.
    EXPECT_EQ(Count(opened, QStringLiteral("Loanbook")), original);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("没有改动"))) << responder.lastText().toStdString();
    // Opening a copy changes neither the backup nor the live file.
    EXPECT_EQ(Bytes(older), olderBytes);
    EXPECT_EQ(Bytes(path), liveBytes);
    // A second copy of the same backup gets a name of its own.
    EXPECT_NE(RestoredCopyPath(older, path), opened);
}
