// The host window: opening databases (and refusing bad ones clearly), embedding and switching the
// modules, translating their keys, the currency choice, and writing settings on exit.
#include "../loanbook/LoanPosting.h"
#include "ConditionControl.h"
#include "CrashVfs.h"
#include "DBitmapButton.h"
#include "DemandDlg_Dem.h"
#include "SchemeFile.h"
#include "DemandModule.h"
#include "HostDatabase.h"
#include "KTDemandCtrl.h"
#include "SchemeDlg_Dem.h"
#include "DateDlg_Dem.h"
#include "FilterDlg_Dem.h"
#include "LoanbookDlg_LN.h"
#include "MainWindow.h"
#include "PVVariant.h"
#include "QXButton.h"
#include "Profile.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTableView>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QToolBar>
#include <QTreeWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <unistd.h>

namespace {

// The tests share one process-wide PVGetVariant() and one temporary folder per test. Windows,
// responders and recordsets are locals of the test body, so they are gone before TearDown drops
// the shared connection. A test that starts a second host on the same file closes the first one in
// an inner block, or resets the connection itself.
class HostApp : public ::testing::Test {
protected:
    // Puts the shared state back to "no database, all currencies": a false m_bOneCurrency goes
    // with a currency ID of -1. Without this the next test would begin with the currency chosen
    // here, and a check that a refused file leaves m_pConnection null could fail because of an
    // earlier test.
    void TearDown() override
    {
        PVGetVariant().m_pConnection.reset();
        PVGetVariant().m_bOneCurrency = false;
        PVGetVariant().m_nCurrID = -1;
    }
    // A closed ledger file made by the schema code; returns its path.
    QString Ledger(const QString& name, const std::function<void(Connection&)>& extra = {})
    {
        const QString path = m_dir.file(name);
        ConnectionPtr conn = MakeTestDatabase(path);
        // An empty std::function converts to false, so the default {} skips the call. The extra
        // statements run on the connection that made the tables, before any host opens the file;
        // whatever they insert is what the host finds at its start.
        if (extra)
            extra(*conn);
        return path;
    }
    // The names in the test folder, hidden ones and subfolders included but not their contents.
    // Sorting by name makes two lists comparable with ==, so a journal or any other file that
    // appears between two calls shows up as a difference.
    QStringList Files() const
    {
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // A path that cannot be opened for reading, such as a missing file or a folder, gives an empty
    // array. Comparing before and after therefore also works for the cases that have no readable
    // file.
    static QByteArray FileContent(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The first argument of each recorded signal, in the order of emission. Comparing the result
    // with a vector checks the order and the number of commands as well as their IDs, so a key
    // that is dispatched twice fails too.
    static std::vector<int> Commands(const QSignalSpy& spy)
    {
        std::vector<int> ids;
        for (const QList<QVariant>& call : spy)
            ids.push_back(call.at(0).toInt());
        return ids;
    }

    // The database files of a test lie here, and so does the default database, as
    // DefaultDatabasePath() shows below. A fixture member is destroyed after TearDown, so the
    // shared connection has been released by the time the folder goes.
    TestDir m_dir;
};

TEST_F(HostApp, EmbedsBothModulesBelowTheStripBand)
{
    const QString path = Ledger(QStringLiteral("a.pvd"));
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.DatabasePath(), path);
    EXPECT_TRUE(w.windowTitle().contains(QStringLiteral("a.pvd")));

    CLoanbookDlg_LN* loans = w.Loanbook();
    CDemandDlg_Dem* query = w.DemandView();
    ASSERT_TRUE(loans && query);
    EXPECT_EQ(loans->m_pMenuBitmap, &w.MenuBitmap());
    EXPECT_EQ(query->m_pToolBarBitmap, &w.ToolBarBitmap());
    QWidget* client = w.ClientArea();
    // The strips take the top kToolBarBandHeight pixels of the client area and the shown view gets
    // the rest. Strip and view are siblings under the client area, so both are measured in its
    // coordinates.
    const QRect below(0, kToolBarBandHeight, client->width(), client->height() - kToolBarBandHeight);
    for (CModuleDlg* dlg : {static_cast<CModuleDlg*>(loans), static_cast<CModuleDlg*>(query)}) {
        EXPECT_EQ(dlg->parentWidget(), client);
        EXPECT_EQ(dlg->ToolBar().parentWidget(), client);
        EXPECT_EQ(dlg->geometry(), below);
        EXPECT_EQ(dlg->ToolBar().y(), 0);
    }
    EXPECT_TRUE(loans->isVisible() && loans->ToolBar().isVisible());
    // The negated "or" requires both parts to be hidden: a view and its strip are separate
    // widgets, and switching has to hide the pair together. Otherwise the strip of one module
    // would stay in the band above the other one's view.
    EXPECT_FALSE(query->isVisible() || query->ToolBar().isVisible());

    w.ShowModule(MainWindow::QueryModule);
    EXPECT_FALSE(loans->isVisible() || loans->ToolBar().isVisible());
    EXPECT_TRUE(query->isVisible() && query->ToolBar().isVisible());

    // Resized while the query is shown, so the new geometry has to reach the view switched to
    // last. qWait(0) lets the pending events run before the geometry is read.
    w.resize(w.width() + 120, w.height() + 40);
    QTest::qWait(0);
    EXPECT_EQ(query->geometry(), QRect(0, kToolBarBandHeight, client->width(), client->height() - kToolBarBandHeight));
}

TEST_F(HostApp, KeysGoThroughTheShownModulesAcceleratorTable)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger(QStringLiteral("a.pvd"))));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Both modules are watched during the whole test, so that a key answered by the hidden module
    // is noticed as well as one the shown module misses. The spies hold pointers to the views,
    // which is why nothing here may rebuild the modules.
    QSignalSpy loans(w.Loanbook(), &CModuleDlg::CommandDispatched);
    QSignalSpy query(w.DemandView(), &CModuleDlg::CommandDispatched);

    QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
    // This key goes to the grid inside the view instead of to the window. It must end in the same
    // table: a child that has the focus may not swallow the module's shortcuts.
    QTest::keyClick(&w.Loanbook()->Grid(), Qt::Key_Q, Qt::AltModifier);
    QTest::keyClick(&w, Qt::Key_P);  // without Alt: no command
    EXPECT_EQ(Commands(loans), (std::vector<int>{20025, 20026}));
    EXPECT_TRUE(Commands(query).empty());

    w.ShowModule(MainWindow::QueryModule);
    // A spy keeps what it has recorded, so the two commands from above have to be cleared before
    // the check that the loans view hears nothing while it is hidden.
    loans.clear();
    QTest::keyClick(&w, Qt::Key_P, Qt::AltModifier);
    // Alt+T opens the sort popup; it closes without a choice.
    QTimer::singleShot(0, [] {
        // Queued before the key press, so that it fires in whatever event loop the open popup
        // runs. Closing it without a choice keeps the expected list at two commands; a chosen sort
        // key would be a third.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    QTest::keyClick(&w, Qt::Key_T, Qt::AltModifier);
    QTest::keyClick(&w, Qt::Key_A, Qt::AltModifier);  // the loans view's key, not this one's
    EXPECT_EQ(Commands(query), (std::vector<int>{23015, 23025}));
    EXPECT_TRUE(Commands(loans).empty());
}

TEST_F(HostApp, CurrencyChoiceSetsTheSharedStateAndSurvivesARestart)
{
    const QString path = Ledger(QStringLiteral("a.pvd"), [](Connection& c) {
        c.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                 "VALUES ('美元', '$', 1, 0, 2, 7.0)"));
    });
    // Declared outside the two blocks because the second window is compared with the ID the first
    // one found. The ID is read from the combo's item data and not assumed from the order of
    // insertion.
    std::int32_t dollar = 0;
    {
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(path));
        QComboBox* combo = w.CurrencyCombo();
        // Two currencies give three entries, since the first row stands for all of them. Two
        // presses of Down from that row pass 人民币 and end on 美元, and each step is a choice of its
        // own.
        ASSERT_EQ(combo->count(), 3);
        EXPECT_EQ(combo->itemText(0), QStringLiteral("全部币种"));
        EXPECT_EQ(combo->itemText(1), QStringLiteral("人民币"));
        EXPECT_EQ(combo->itemText(2), QStringLiteral("美元"));
        EXPECT_FALSE(PVGetVariant().m_bOneCurrency);
        EXPECT_EQ(PVGetVariant().m_nCurrID, -1);

        // Down twice, as the user steps through the list.
        QTest::keyClick(combo, Qt::Key_Down);
        QTest::keyClick(combo, Qt::Key_Down);
        dollar = combo->itemData(2).toInt();
        EXPECT_TRUE(PVGetVariant().m_bOneCurrency);
        EXPECT_EQ(PVGetVariant().m_nCurrID, dollar);
        ASSERT_NE(w.Loanbook(), nullptr);  // rebuilt for the new choice
        // Closing and then leaving the block ends the first host completely before the second one
        // starts on the same file and settings. What the second window shows can then come from
        // the stored choice alone.
        w.close();
    }
    {
        MainWindow w;
        ASSERT_TRUE(w.OpenStartupDatabase(path));
        EXPECT_EQ(w.CurrencyCombo()->currentText(), QStringLiteral("美元"));
        EXPECT_TRUE(PVGetVariant().m_bOneCurrency);
        EXPECT_EQ(PVGetVariant().m_nCurrID, dollar);
        w.ChooseCurrency(-1);
        EXPECT_FALSE(PVGetVariant().m_bOneCurrency);
        EXPECT_EQ(PVGetVariant().m_nCurrID, -1);
    }
    // The fallback is 0 and not -1, so a key that was never written fails here instead of looking
    // like the stored "all currencies".
    EXPECT_EQ(ProfileGetInt(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("CurrID"), 0), -1);
}

// Each case makes one bad file, records the folder and the file's bytes, starts a host on it and
// then compares. The refusal must be a single question naming the path and the reason, and it must
// leave folder, file and shared connection as they were.
TEST_F(HostApp, UnusableDatabasesAreNamedWithTheirReason)
{
    struct Case {
        const char* name;
        std::function<QString(const QString&)> make;  // creates the file; returns the expected reason text
    };
    ConnectionPtr holder;  // keeps the locked file locked
    const Case cases[] = {
        {"missing.pvd", [](const QString&) { return QStringLiteral("文件不存在"); }},
        {"notes.pvd",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             // 4096 bytes of x lack the header string every SQLite database begins with, so the
             // file has a plausible size but is no database at all.
             f.write(QByteArray(4096, 'x'));
             return QStringLiteral("不是数据库");
         }},
        {"other.pvd",
         [](const QString& p) {
             // A sound SQLite file with a table of its own: it opens without error, and the
             // refusal has to come from looking for the ledger's tables.
             Connection c(p, Connection::OpenMode::Create);
             c.Execute(QStringLiteral("CREATE TABLE Notes (nID INTEGER PRIMARY KEY)"));
             return QStringLiteral("缺少表");
         }},
        {"folder.pvd",
         [](const QString& p) {
             QDir().mkpath(p);
             return QStringLiteral("不是一个文件");
         }},
        // Cut inside its last page: refused before anything is written.
        {"cut.pvd",
         [](const QString& p) {
             MakeManyPagesDatabase(p, 300);
             QFile f(p);
             // A SQLite file is a whole number of pages, and a page size is a power of two of at
             // least 512. Taking 1000 bytes off therefore leaves a partial page at the end
             // whatever the page size is.
             f.resize(f.size() - 1000);
             return QStringLiteral("损坏");
         }},
        // Only its first pages: SQLite itself finds the damage.
        {"head.pvd",
         [](const QString& p) {
             MakeManyPagesDatabase(p, 300);
             QFile f(p);
             // The header lies within the first 100 bytes and survives, so the file still passes
             // for a database at first sight while the later pages it counts on are gone.
             f.resize(20000);
             return QStringLiteral("损坏");
         }},
        // A column the program reads is gone: the table and the column are named.
        {"nocolumn.pvd",
         [](const QString& p) {
             ConnectionPtr c = MakeTestDatabase(p);
             // SQLite checks the schema's views when a column is dropped, so the two views go
             // first. They are made again afterwards so that the complaint is about the column and
             // not about a missing view.
             c->Execute(QStringLiteral("DROP VIEW v_Loanbook; DROP VIEW v_LNReturn; "
                                       "ALTER TABLE InOut DROP COLUMN sRemark; "
                                       "CREATE VIEW v_Loanbook AS SELECT * FROM Loanbook; "
                                       "CREATE VIEW v_LNReturn AS SELECT * FROM LNReturn"));
             return QStringLiteral("表“InOut”缺少列“sRemark”");
         }},
        {"locked.pvd",
         [this, &holder](const QString& p) {
             // Stored in the variable outside the lambda because the lock lives as long as this
             // connection. A local one would close on return, and the host would open the file
             // without trouble.
             holder = MakeTestDatabase(p);
             holder->Execute(QStringLiteral("BEGIN EXCLUSIVE"));
             return QStringLiteral("已锁定");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.file(QString::fromLatin1(c.name));
        const QString reason = c.make(path);
        // Taken after the case has made its file and before the host exists, so a difference later
        // on is the host's doing.
        const QStringList before = Files();
        const QByteArray content = FileContent(path);
        RecordingResponder responder;
        // "No" to the offer of another file ends the startup after one question. With IDYES the
        // host would go on to a file dialog, as AfterAFailureTheUserPicksAnotherFile shows.
        responder.push(IDNO);
        {
            MainWindow w;
            EXPECT_FALSE(w.OpenStartupDatabase(path)) << c.name;
            EXPECT_EQ(w.Loanbook(), nullptr);
        }
        EXPECT_EQ(responder.questions().size(), 1u) << c.name;
        if (!responder.questions().empty()) {
            const UserQuestion& q = responder.questions().front();
            EXPECT_TRUE(q.text.contains(QDir::toNativeSeparators(path))) << c.name;
            EXPECT_TRUE(q.text.contains(reason)) << c.name << ": " << q.text.toStdString();
            EXPECT_EQ(q.text.count(reason), 1) << "said once: " << q.text.toStdString();
            EXPECT_EQ(q.buttons, MsgButtons::YesNo);
            EXPECT_EQ(q.icon, MsgIcon::Warning);
        }
        EXPECT_EQ(Files(), before) << c.name;  // nothing created, not even a journal
        EXPECT_EQ(FileContent(path), content) << c.name;  // and nothing written
        // A refused file may not remain half open in the shared state, where the modules take
        // their connection from.
        EXPECT_EQ(PVGetVariant().m_pConnection, nullptr);
    }
    if (holder)
        holder->Execute(QStringLiteral("ROLLBACK"));
}

TEST(HostWindowSize, StoredSizeIsKeptWithinTheAvailableArea)
{
    const QRect screen(0, 0, 1920, 1040);
    // Width and height are limited independently: 40000 x 40000 becomes 1920 x 1040, and 10 x 10
    // becomes 640 x 480. The third case mixes the largest int with the smallest and gives 1920 x
    // 480, so the calculation must not overflow at either end. The smallest int is written as a
    // subtraction because 2147483648 does not fit an int literal.
    struct Case {
        int width, height;
        QSize expected;
    } cases[] = {
        {1000, 680, {1000, 680}},
        {40000, 40000, {1920, 1040}},
        {2147483647, -2147483647 - 1, {1920, 480}},
        {10, 10, {640, 480}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredWindowSize(c.width, c.height, screen), c.expected) << c.width << "x" << c.height;
    // A screen smaller than the least window: the least window.
    EXPECT_EQ(StoredWindowSize(5000, 5000, QRect(0, 0, 600, 400)), QSize(640, 480));
}

TEST_F(HostApp, HugeStoredWindowSizeOpensOnTheScreen)
{
    // Written before the window is constructed, because the size is checked without opening a
    // database: the constructor alone has to read it and limit it.
    ProfileWriteString(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("Width"), QStringLiteral("40000"));
    ProfileWriteString(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("Height"), QStringLiteral("40000"));
    MainWindow w;
    const QRect avail = w.screen()->availableGeometry();
    // On a display smaller than 640 x 480 the least window size wins over the available area,
    // hence the max. The test can then run on a screen of any size.
    EXPECT_LE(w.width(), std::max(640, avail.width()));
    EXPECT_LE(w.height(), std::max(480, avail.height()));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.close();
    // Closing stores the limited size, so the oversized value does not come back at the next
    // start.
    EXPECT_LE(ProfileGetInt(SettingsFilePath(), QStringLiteral("Host"), QStringLiteral("Width"), 0),
              std::max(640, avail.width()));
}

// Killed at any write or sync while it makes the default database on a first run, the host
// leaves no file (not one without tables, refused ever after); the next start makes it whole.
TEST_F(HostApp, AKilledFirstRunLeavesNoDefaultDatabase)
{
    const QString path = DefaultDatabasePath();
    // EnsureDefaultDatabase returns an error text, empty on success. The exception keeps a run
    // that reported an error from passing for a complete one, which would give a wrong count for
    // the loop below.
    const auto firstRun = [] {
        if (!EnsureDefaultDatabase().isEmpty())
            throw std::runtime_error("not created");
    };
    // Operation 0 means no crash: this run goes to the end and counts the writes and syncs. The
    // count bounds the loop, and each operation is then hit twice, once just before and once just
    // after it. A count of 5 would mean ten killed runs.
    const crashvfs::ChildResult full = crashvfs::RunInChild(0, firstRun);
    ASSERT_EQ(full.status, 0);
    ASSERT_TRUE(QFile::exists(path));
    for (crashvfs::When when : {crashvfs::When::Before, crashvfs::When::After}) {
        for (std::int64_t n = 1; n <= full.count; ++n) {
            SCOPED_TRACE(testing::Message() << (when == crashvfs::When::Before ? "before" : "after") << " operation " << n);
            // An existing default database is kept as it is, so the file of the complete run has
            // to go first. With it in place the child would have nothing to create and would not
            // reach operation n.
            QFile::remove(path);
            EXPECT_EQ(crashvfs::RunInChild(n, when, firstRun).status, crashvfs::kCrashExit);
            // This holds even after the last counted operation, so the database gets its final
            // name only when everything has been written and synced. A change that writes straight
            // to the final path would fail here from the first operations on.
            EXPECT_FALSE(QFile::exists(path));
        }
    }
    // Now in this process, after all the killed runs: whatever they left in the folder must not
    // hinder a normal creation, and the result has to pass the same opening check as any ledger.
    EXPECT_EQ(EnsureDefaultDatabase(), QString());
    const OpenedDatabase opened = OpenLedgerDatabase(path);
    EXPECT_NE(opened.connection, nullptr) << opened.reason.toStdString();
}

TEST_F(HostApp, ReadOnlyDatabaseIsRefused)
{
    // Permission bits do not hold root back, so as root the file would open normally and the test
    // would fail without saying anything about the host.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes to read-only files";
    const QString path = Ledger(QStringLiteral("ro.pvd"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup);
    RecordingResponder responder;
    responder.push(IDNO);
    MainWindow w;
    EXPECT_FALSE(w.OpenStartupDatabase(path));
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("只读")));
}

TEST_F(HostApp, ADatabaseInAReadOnlyFolderIsRefused)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    const QString folder = m_dir.file(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/ro.pvd");
    MakeTestDatabase(path);
    // The folder keeps read and execute, so the file can still be found and opened, and the file
    // itself stays writable. What is missing is the right to create files beside it, which SQLite
    // needs for its journal.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    RecordingResponder responder;
    responder.push(IDNO);
    MainWindow w;
    const bool opened = w.OpenStartupDatabase(path);
    // Restored before the checks, so that the folder is writable again when the fixture removes
    // it, whatever the result was.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(opened);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("只读"))) << responder.lastText().toStdString();
    EXPECT_TRUE(responder.lastText().contains(QDir::toNativeSeparators(folder))) << responder.lastText().toStdString();
}

TEST_F(HostApp, AfterAFailureTheUserPicksAnotherFile)
{
    const QString good = Ledger(QStringLiteral("good.pvd"));
    RecordingResponder responder;
    // The answers are used in the order they are pushed: "yes" to the warning about the missing
    // file, then the path the file dialog returns. The two recorded questions further down are
    // these two.
    responder.push(IDYES);
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), good}}});
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(m_dir.file(QStringLiteral("gone.pvd"))));
    EXPECT_EQ(w.DatabasePath(), good);
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("openfile"));
    EXPECT_NE(w.Loanbook(), nullptr);
    // SQLite creates a missing file when it is opened in a mode that allows it, so the failed
    // attempt is checked for not having left an empty gone.pvd behind.
    EXPECT_FALSE(QFile::exists(m_dir.file(QStringLiteral("gone.pvd"))));

    // Switching to a bad file later keeps the open one.
    RecordingResponder later;
    EXPECT_FALSE(w.SwitchDatabase(m_dir.file(QStringLiteral("gone.pvd"))));
    EXPECT_EQ(w.DatabasePath(), good);
    EXPECT_EQ(later.questions().size(), 1u);
    EXPECT_NE(w.Loanbook(), nullptr);
}

TEST_F(HostApp, DefaultDatabaseIsMadeOnFirstRunAndKeptAfterwards)
{
    const QString expected = m_dir.path() + QStringLiteral("/Data/Default.pvd");
    EXPECT_EQ(DefaultDatabasePath(), expected);
    {
        MainWindow w;
        // An empty path stands for "no file given" and leads to the default database. Its folder
        // Data does not exist yet, so it has to be made as well.
        ASSERT_TRUE(w.OpenStartupDatabase(QString()));
        EXPECT_EQ(w.DatabasePath(), expected);
        EXPECT_EQ(w.CurrencyCombo()->count(), 2);  // all currencies + the starting main currency
        // The row marks this very file. If the second start made the database anew, the query at
        // the end would find no row.
        PVGetVariant().m_pConnection->Execute(
            QStringLiteral("INSERT INTO [System] (sKey, sValue) VALUES ('Marker', 'kept')"));
    }
    PVGetVariant().m_pConnection.reset();
    MainWindow again;
    ASSERT_TRUE(again.OpenStartupDatabase(QString()));
    Recordset rs;
    rs.Open(QStringLiteral("SELECT sValue FROM [System] WHERE sKey='Marker'"), PVGetVariant().m_pConnection.get());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetText("sValue"), QStringLiteral("kept"));
}

TEST_F(HostApp, ClosingDestroysTheModulesSoTheirSettingsAreWritten)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger(QStringLiteral("a.pvd"))));
    w.show();
    // The strip is moved directly, without a mouse drag. Its position is written when the module
    // is destroyed, so after this line nothing but the close can bring the 220 into the settings.
    w.Loanbook()->ToolBar().move(220, 0);
    w.ShowModule(MainWindow::QueryModule);
    w.close();
    EXPECT_EQ(w.Loanbook(), nullptr);
    EXPECT_EQ(w.DemandView(), nullptr);
    const QString ini = SettingsFilePath();
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Loanbook"), QStringLiteral("ToolBarLeft"), -1), 220);
    // The query's strip was not moved, so its starting position is what gets written. The fallback
    // of -1 tells a missing key from a stored value, here and in the lines around it.
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Demand"), QStringLiteral("ToolBarLeft"), -1), 50);
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("Host"), QStringLiteral("Module"), -1), 1);

    // The next start shows the module that was shown last.
    MainWindow next;
    // A different ledger on purpose of the check: the module shown last is kept in the settings
    // file, not in the database.
    ASSERT_TRUE(next.OpenStartupDatabase(Ledger(QStringLiteral("b.pvd"))));
    EXPECT_EQ(next.CurrentModule(), MainWindow::QueryModule);
}

// The person-list entry with this text; -1 when the list does not have it.
int PersonItem(CLoanbookDlg_LN& v, const QString& text)
{
    for (int i = 0; i < v.PersonList().GetCount(); ++i) {
        QString t;
        v.PersonList().GetText(i, t);
        if (t == text)
            return i;
    }
    return -1;
}

// The loan ID is stored as the data of its grid row. A focus row above the first data row means
// that no loan is selected and gives 0, which the tests compare with when they expect no
// selection.
std::int32_t SelectedLoan(CLoanbookDlg_LN& v)
{
    const int row = v.Grid().GetFocusRow();
    return row >= v.Grid().GetFixRows() ? std::int32_t(v.Grid().GetRowData(row)) : 0;
}

// Changing the currency rebuilds both views; what the user set up in them comes back: the
// person (while it has loans in the new currency), the selected loan, both dividers, the mode.
TEST_F(HostApp, ACurrencyChangeKeepsWhatTheUserSetUp)
{
    std::int32_t zhangRmb = 0, zhangUsd = 0;
    std::int32_t dollar = 0;
    const QString path = Ledger(QStringLiteral("a.pvd"), [&](Connection& c) {
        c.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                 "VALUES ('美元', '$', 1, 0, 2, 7.0)"));
        dollar = std::int32_t(c.LastInsertRowId());
    });
    {
        // A connection of its own in an inner block, so the loans are in the file and the
        // connection is closed before the host opens it.
        ConnectionPtr conn = std::make_shared<Connection>(path);
        RecordsetPtr rs = std::make_shared<Recordset>();
        LoanPoster post(conn, rs);
        post.Loan(0, QStringLiteral("张三"), 10000, 20240301);
        zhangRmb = post.Loan(1, QStringLiteral("张三"), 20000, 20240401);
        zhangUsd = post.Loan(0, QStringLiteral("张三"), 3000, 20240501, dollar);
        // 李四 has a yuan loan and no dollar loan, which the last step needs: that person is missing
        // from the list once dollars are chosen.
        post.Loan(0, QStringLiteral("李四"), 5000, 20240601);
    }
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ChooseCurrency(1);

    struct Step {
        const char* name;
        const char* person;   // chosen before the change
        std::int32_t* loan;   // selected before the change
        int currency;         // chosen then
        const char* keeps;    // the person list's entry afterwards
        std::int32_t* kept;   // the loan selected afterwards (null: none)
    };
    // The steps build on each other, each starting in the currency the one before it chose. 张三 has
    // loans in both currencies and so stays chosen throughout, but the yuan loan is not in the
    // dollar list and the dollar loan not in the yuan list, so the selection falls away. 李四 has no
    // dollar loan, and the list falls back to 全部.
    const Step steps[] = {
        {"to all currencies", "张三", &zhangRmb, -1, "张三", &zhangRmb},
        {"to dollars, a loan not in them", "张三", &zhangRmb, 0, "张三", nullptr},
        {"back to yuan", "张三", &zhangUsd, 1, "张三", nullptr},
        {"to dollars, a person without dollar loans", "李四", nullptr, 0, "全部", nullptr},
    };
    // Changed in every step, so that a rebuilt view with default or outdated values fails. The
    // loans divider is dragged to 225, 240, 255 and 270, the query's to 240, 220, 200 and 180, and
    // the mode alternates, beginning with the filter pane.
    int loansDivider = 210, queryDivider = 260;
    bool detail = true;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CLoanbookDlg_LN* loans = w.Loanbook();
        ASSERT_NE(loans, nullptr);
        w.ShowModule(MainWindow::LoansModule);
        const int item = PersonItem(*loans, QString::fromUtf8(step.person));
        ASSERT_GE(item, 0);
        loans->PersonList().SetCurSel(item);
        loans->OnSelchangeList();
        if (step.loan)
            loans->SelectGridRow(*step.loan);
        // The user drags the divider, switches the query's mode and drags its divider too.
        loansDivider += 15;
        const QPoint press(2, 100);
        QTest::mousePress(&loans->MoveBar(), Qt::LeftButton, {}, press);
        // Mouse positions are relative to the bar, so the distance still to go is the target minus
        // the bar's present x. The release computes it again: if the bar has followed the move,
        // the distance is 0 and the release falls on the press point; if not, it is the same
        // distance as before.
        QTest::mouseMove(&loans->MoveBar(), press + QPoint(loansDivider - loans->MoveBar().x(), 0));
        QTest::mouseRelease(&loans->MoveBar(), Qt::LeftButton, {}, press + QPoint(loansDivider - loans->MoveBar().x(), 0));
        ASSERT_EQ(loans->MoveBar().x(), loansDivider);
        w.ShowModule(MainWindow::QueryModule);
        CDemandDlg_Dem* query = w.DemandView();
        detail = !detail;
        query->OnCommand(detail ? dem::ID_MODE_PARTICULAR : dem::ID_MODE_SORT);
        queryDivider -= 20;
        QTest::mousePress(&query->MoveBar(), Qt::LeftButton, {}, press);
        QTest::mouseMove(&query->MoveBar(), press + QPoint(queryDivider - query->MoveBar().x(), 0));
        QTest::mouseRelease(&query->MoveBar(), Qt::LeftButton, {}, press + QPoint(queryDivider - query->MoveBar().x(), 0));
        ASSERT_EQ(query->MoveBar().x(), queryDivider);
        w.ShowModule(MainWindow::LoansModule);

        w.ChooseCurrency(step.currency == 0 ? dollar : step.currency);
        loans = w.Loanbook();  // rebuilt, perhaps at the same address
        query = w.DemandView();
        ASSERT_TRUE(loans && query);
        QString chosen;
        ASSERT_GE(loans->PersonList().GetCurSel(), 0);
        loans->PersonList().GetText(loans->PersonList().GetCurSel(), chosen);
        EXPECT_TRUE(chosen.contains(QString::fromUtf8(step.keeps))) << chosen.toStdString();
        EXPECT_EQ(SelectedLoan(*loans), step.kept ? *step.kept : 0);
        EXPECT_EQ(loans->MoveBar().x(), loansDivider);
        // The person list ends one pixel before the divider: with the divider at 225 it is 224
        // wide. This shows that the restored position was also used for the layout and not just
        // for the bar.
        EXPECT_EQ(loans->PersonList().width(), loansDivider - 1);
        w.ShowModule(MainWindow::QueryModule);
        EXPECT_EQ(query->MoveBar().x(), queryDivider);
        EXPECT_EQ(query->SchemePane().isVisible(), detail);
        EXPECT_EQ(query->FilterPane().isVisible(), !detail);
    }
}

// The condition lines the user composed in the record query, one still open in its cell, and
// the filter pane's dates and account are still there after a currency change rebuilds the view.
TEST_F(HostApp, ACurrencyChangeKeepsTheQueryChoices)
{
    const QString path = Ledger(QStringLiteral("a.pvd"), [&](Connection& c) {
        c.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                 "VALUES ('美元', '$', 1, 0, 2, 7.0)"));
    });
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ShowModule(MainWindow::QueryModule);
    // Looks the control up anew at each call, because the currency change destroys the view with
    // everything in it. The references lines, view, text and filter belong to the old view and may
    // not be used after ChooseCurrency.
    auto ctrl = [&]() -> CKTDemandCtrl& { return w.DemandView()->SchemePane().DemandCtrl(); };
    ktdemand::ConditionModel& lines = ctrl().Control()->Model();
    ASSERT_EQ(ctrl().AddItem(1), 0);
    lines.SetField(0, lines.FieldIndex(QStringLiteral("nInOut")));
    lines.SetOperator(0, ktdemand::Op::Less);
    lines.Line(0).number[0] = 0;
    // The flag tells an entered 0 from a value not yet given; the number alone could not, since 0
    // is a valid limit here.
    lines.Line(0).numberSet[0] = true;
    ASSERT_EQ(ctrl().AddItem(1), 1);
    lines.Line(1).connector = ktdemand::Connector::Or;
    lines.SetField(1, lines.FieldIndex(QStringLiteral("InOut.sRemark")));
    lines.SetOperator(1, ktdemand::Op::Contains);
    QTableView* view = ctrl().Control()->View();
    view->setFocus();
    // Making the value cell current opens its editor, which takes the focus. That is how the line
    // edit is found through focusWidget() on the next line.
    view->setCurrentIndex(view->model()->index(1, ktdemand::ConditionTableModel::ColValue));
    auto* text = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(text, nullptr);
    QTest::keyClicks(text, QStringLiteral("it's"));  // still open when the currency changes

    // And in the filter pane, a date range and an account.
    CFilterDlg_Dem& filter = w.DemandView()->FilterPane();
    filter.DatePane().StartPicker().setDate(QDate(2016, 1, 20));
    filter.DatePane().EndPicker().setDate(QDate(2016, 12, 24));
    ASSERT_GE(filter.AccountList().count(), 2);
    filter.AccountList().setCurrentIndex(0);

    w.ChooseCurrency(2);
    CFilterDlg_Dem& rebuilt = w.DemandView()->FilterPane();
    EXPECT_EQ(rebuilt.DatePane().StartPicker().date(), QDate(2016, 1, 20));
    EXPECT_EQ(rebuilt.DatePane().EndPicker().date(), QDate(2016, 12, 24));
    EXPECT_EQ(rebuilt.AccountList().currentIndex(), 0);
    // Dates are compared as yyyymmdd numbers, 20 January 2016 being 20160120, so their numeric
    // order is the order in time. The condition is merely built here and not run.
    EXPECT_EQ(rebuilt.BuildCondition(), QStringLiteral("(nDate>=20160120 AND nDate<=20161224)"));
    EXPECT_EQ(w.DemandView()->LastCondition(), QString());  // no query ran
    ASSERT_EQ(ctrl().GetItemCount(), 2);
    ASSERT_TRUE(ctrl().CheckCondition()) << ctrl().GetErrorText().toStdString();
    // The first line gives nInOut<0 and the second is joined to it by its own connector, Or. The
    // text typed into the open editor has arrived complete, and its apostrophe is doubled: it's
    // becomes 'it''s', without which the SQL string would end too early.
    EXPECT_EQ(ctrl().GetCondition(), QStringLiteral("nInOut<0 OR instr(InOut.sRemark,'it''s')>0"));
    EXPECT_EQ(ctrl().Control()->Model().Line(1).connector, ktdemand::Connector::Or);
}

// The scheme the user selected in the record query is still the current one after a currency
// change rebuilds the view: 保存方案 writes its file again instead of asking for a new one.
TEST_F(HostApp, ACurrencyChangeKeepsTheCurrentScheme)
{
    const QString path = Ledger(QStringLiteral("a.pvd"), [&](Connection& c) {
        c.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                 "VALUES ('美元', '$', 1, 0, 2, 7.0)"));
    });
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.ShowModule(MainWindow::QueryModule);
    // Both lambdas go through the window at each call, so the same names serve before and after
    // the rebuild without holding on to a destroyed pane.
    auto pane = [&]() -> CSchemeDlg_Dem& { return w.DemandView()->SchemePane(); };
    auto lines = [&]() -> ktdemand::ConditionModel& { return pane().DemandCtrl().Control()->Model(); };
    ASSERT_EQ(pane().DemandCtrl().AddItem(1), 0);
    lines().SetField(0, lines().FieldIndex(QStringLiteral("nDate")));
    lines().Line(0).number[0] = 20240101;
    lines().Line(0).numberSet[0] = true;
    RecordingResponder r;
    const QString a = m_dir.file(QStringLiteral("a.dem")), b = m_dir.file(QStringLiteral("b.dem"));
    for (const QString& file : {a, b}) {
        // Each save takes one answer, pushed just before it. Both files hold the same condition at
        // first, 20240101, so a later difference between them shows which one was written.
        r.push(UserAnswer{IDOK, {{QStringLiteral("path"), file}}});
        pane().OnCommand(dem::ID_SCHEME_SAVEAS);
    }
    QListWidget& list = pane().SchemeList();
    ASSERT_EQ(list.count(), 2);
    list.setFocus();
    list.setCurrentRow(0);
    // From row 0 the Down key lands on row 1, and Return chooses that scheme, which belongs to
    // b.dem. The choice is made with the keyboard, as a user would make it, and not set in the
    // pane.
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Return);
    ASSERT_EQ(pane().CurrentScheme(), pane().ItemAt(1));

    w.ChooseCurrency(2);
    ASSERT_EQ(pane().SchemeList().count(), 2);
    EXPECT_EQ(pane().CurrentScheme(), pane().ItemAt(1));
    lines().Line(0).number[0] = 20240505;
    const std::size_t asked = r.questions().size();
    QTest::mouseClick(pane().GetDlgItem(dem::IDC_SCHEME_SAVE), Qt::LeftButton);
    EXPECT_EQ(r.questions().size(), asked);  // no file dialog
    // A fresh model reads the files back independently of the pane. It is given just the one field
    // these schemes use. b.dem must hold the new date and a.dem the old one, so the save went to
    // the current scheme and not to the first or to both.
    ktdemand::ConditionModel saved;
    saved.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), ktdemand::KindDate);
    ASSERT_TRUE(ktdemand::LoadSchemeFile(saved, b, QStringLiteral("KestrinDemandData"), 1));
    EXPECT_EQ(saved.Line(0).number[0], 20240505);
    ASSERT_TRUE(ktdemand::LoadSchemeFile(saved, a, QStringLiteral("KestrinDemandData"), 1));
    EXPECT_EQ(saved.Line(0).number[0], 20240101);
}

// The amounts of the query's grid, in its order, as numbers.
std::vector<double> GridAmounts(CDemandDlg_Dem& query)
{
    std::vector<double> amounts;
    // Row 0 is the heading. Column 2 is shown as money, so the currency sign and the thousands
    // separators are removed before the conversion: ¥1,000.00 becomes 1000.00. The minus sign and
    // the decimal point stay.
    for (int r = 1; r < query.Grid().GetRows(); ++r) {
        QString text = query.Grid().GetCellValue(r, 2);
        text.remove(QRegularExpression(QStringLiteral("[^0-9.-]")));
        amounts.push_back(text.toDouble());
    }
    return amounts;
}

// A currency change rebuilds the record query with the query it showed: the tree node, the
// sort key and direction, and the same query run again in the new currency, after which 刷新
// and Alt+R go on working. A query of the condition lines runs again with its own condition.
TEST_F(HostApp, ACurrencyChangeRunsTheShownQueryAgainInTheNewCurrency)
{
    std::int32_t dollar = 0;
    const QString path = Ledger(QStringLiteral("a.pvd"), [&](Connection& c) {
        c.Execute(QStringLiteral("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                                 "VALUES ('美元', '$', 1, 0, 2, 7.0)"));
        dollar = std::int32_t(c.LastInsertRowId());
    });
    {
        ConnectionPtr conn = std::make_shared<Connection>(path);
        RecordsetPtr rs = std::make_shared<Recordset>();
        LoanPoster post(conn, rs);
        // Amounts are given in hundredths, and the first argument decides the sign in the grid: 0
        // gives a negative amount and 1 a positive one. The four loans thus read -100, 300, -20
        // and 70, the last two of them in dollars.
        post.Loan(0, QStringLiteral("张三"), 10000, 20240301);
        post.Loan(1, QStringLiteral("李四"), 30000, 20240302);
        post.Loan(0, QStringLiteral("王五"), 2000, 20240303, dollar);
        post.Loan(1, QStringLiteral("赵六"), 7000, 20240304, dollar);
    }
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(path));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.ChooseCurrency(-1);
    w.ShowModule(MainWindow::QueryModule);
    CDemandDlg_Dem* query = w.DemandView();
    query->OnCommand(dem::ID_MODE_SORT);
    // The range is set to the whole of 2024 because the filter's query includes the dates, and all
    // the loans of this test must fall inside it.
    query->FilterPane().DatePane().StartPicker().setDate(QDate(2024, 1, 1));
    query->FilterPane().DatePane().EndPicker().setDate(QDate(2024, 12, 31));
    const QList<QTreeWidgetItem*> loans =
        query->FilterPane().Tree().findItems(QStringLiteral("借贷"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(loans.size(), 1);
    query->FilterPane().Tree().setCurrentItem(loans.front());  // the user's click runs the query
    query->OnCommand(demand::ID_TAXIS_MONEY);
    query->OnCommand(demand::ID_TAXIS_DESCENDING);
    ASSERT_EQ(GridAmounts(*query), (std::vector<double>{300, 70, -20, -100}));

    struct Step {
        const char* name;
        int currency;  // 0: dollars
        std::vector<double> shown;
        bool currencyTerm;
    };
    // With one currency the filter's condition ends in " AND nCurrID=" and the ID; with -1 that
    // term is absent. From the full list 300, 70, -20, -100 the dollar step keeps 70 and -20, and
    // the yuan step 300 and -100, still in descending order.
    const Step steps[] = {
        {"to dollars", 0, {70, -20}, true},
        {"to yuan", 1, {300, -100}, true},
        {"to all currencies", -1, {300, 70, -20, -100}, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int id = step.currency == 0 ? dollar : step.currency;
        w.ChooseCurrency(id);
        query = w.DemandView();
        ASSERT_NE(query, nullptr);
        QTreeWidgetItem* node = query->FilterPane().Tree().currentItem();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(0), QStringLiteral("借贷"));
        // Current and selected are separate states of a tree item in Qt. A restored node that is
        // merely current would not be highlighted, so both are checked.
        EXPECT_TRUE(node->isSelected());
        EXPECT_EQ(query->SortKey(), demand::ID_TAXIS_MONEY);
        EXPECT_FALSE(query->SortAscending());
        EXPECT_EQ(query->OrderClause(), QStringLiteral("nInOut DESC"));
        EXPECT_EQ(query->LastCondition().endsWith(QStringLiteral(" AND nCurrID=%1").arg(id)), step.currencyTerm)
            << query->LastCondition().toStdString();
        EXPECT_EQ(GridAmounts(*query), step.shown);
    }

    // 刷新 and Alt+R run the query again: a loan added meanwhile shows.
    {
        // Posted through the host's own connection and recordset, behind the view's back: the grid
        // does not change until the query is run again. The 500 hundredths of kind 0 show as -5
        // and sort between 70 and -20.
        LoanPoster post(PVGetVariant().m_pConnection, PVGetVariant().m_pRecordset);
        post.Loan(0, QStringLiteral("孙七"), 500, 20240305, dollar);
    }
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(GridAmounts(*query), (std::vector<double>{300, 70, -5, -20, -100}));
    {
        LoanPoster post(PVGetVariant().m_pConnection, PVGetVariant().m_pRecordset);
        post.Loan(1, QStringLiteral("周八"), 100000, 20240306);
    }
    QTest::mouseClick(query->ToolBar().Button(dem::IDC_BUTTON_REFRESH), Qt::LeftButton);
    EXPECT_EQ(GridAmounts(*query), (std::vector<double>{1000, 300, 70, -5, -20, -100}));

    // Detail mode: the lines' condition, as it was, in the order chosen.
    query->OnCommand(dem::ID_MODE_PARTICULAR);
    query->OnCommand(demand::ID_TAXIS_ASCENDING);
    CKTDemandCtrl& ctrl = query->SchemePane().DemandCtrl();
    ktdemand::ConditionModel& lines = ctrl.Control()->Model();
    ASSERT_EQ(ctrl.AddItem(1), 0);
    lines.SetField(0, lines.FieldIndex(QStringLiteral("nInOut")));
    lines.SetOperator(0, ktdemand::Op::Less);
    lines.Line(0).number[0] = 0;
    lines.Line(0).numberSet[0] = true;
    QTest::keyClick(&w, Qt::Key_R, Qt::AltModifier);
    const QString condition = query->LastCondition();
    EXPECT_EQ(condition, QStringLiteral("nInOut<0"));
    ASSERT_EQ(GridAmounts(*query), (std::vector<double>{-100, -20, -5}));
    // The amount -100 is a yuan loan and still appears after the change to dollars. A condition
    // composed in the lines is run again exactly as it was, without a currency term, unlike the
    // filter pane's query above.
    w.ChooseCurrency(dollar);
    query = w.DemandView();
    EXPECT_TRUE(query->SchemePane().isVisible());
    EXPECT_EQ(query->LastCondition(), condition);
    EXPECT_EQ(GridAmounts(*query), (std::vector<double>{-100, -20, -5}));
    EXPECT_EQ(query->OrderClause(), QStringLiteral("nInOut"));
}

// At its minimum size the window still shows every button of its toolbar and of both modules'
// strips, also a strip the user had dragged to the far right.
TEST_F(HostApp, AtItsMinimumSizeEveryToolbarButtonIsReachable)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger(QStringLiteral("a.pvd"))));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QSize least = w.minimumSize();
    EXPECT_GT(least.width(), 0);
    EXPECT_LE(least.width(), 640);
    EXPECT_LE(least.height(), 600);
    // Moved to the right edge of the window while it is still wide. After shrinking, that position
    // would lie outside, so the strip has to be brought back for its buttons to be reachable.
    w.Loanbook()->ToolBar().move(w.ClientArea()->width() - w.Loanbook()->ToolBar().width(), 0);
    w.resize(100, 100);  // below the minimum: Qt keeps the minimum
    QTest::qWait(0);
    EXPECT_EQ(w.size(), least);

    // A button counts as reachable when its whole rectangle, mapped to the window, lies inside the
    // window and it is visible. Position alone would also accept a button on the strip of the
    // hidden module.
    auto inside = [&](QWidget* widget) {
        const QRect r(widget->mapTo(&w, QPoint(0, 0)), widget->size());
        return w.rect().contains(r) && widget->isVisible();
    };
    QToolBar* bar = w.findChild<QToolBar*>(QStringLiteral("hostToolBar"));
    ASSERT_NE(bar, nullptr);
    for (QAction* a : bar->actions()) {
        if (a->isSeparator())
            continue;
        SCOPED_TRACE(a->text().toStdString());
        QWidget* button = bar->widgetForAction(a);
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(inside(button));
    }
    for (MainWindow::Module m : {MainWindow::LoansModule, MainWindow::QueryModule}) {
        w.ShowModule(m);
        CModuleDlg* dlg = w.ModuleDialog(m);
        // Direct children only, so that parts inside a button are not counted. The lower bound of
        // 5 keeps the loop from passing because it found nothing to check.
        const QList<QWidget*> buttons = dlg->ToolBar().findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        EXPECT_GE(buttons.size(), 5);
        for (QWidget* b : buttons) {
            SCOPED_TRACE(m);
            EXPECT_TRUE(inside(b)) << QRect(b->mapTo(&w, QPoint(0, 0)), b->size()).x();
        }
        EXPECT_GE(dlg->height(), kMinimumViewHeight);
    }
}

// At its minimum size the record query still shows every control of both its panes: in detail
// mode the condition control, "保存方案", "刷新" and a few rows of the scheme list; in the
// filter mode the two lists, a few rows of the tree, the dates and the refresh.
TEST_F(HostApp, AtItsMinimumSizeBothQueryPanesShowEveryControl)
{
    MainWindow w;
    ASSERT_TRUE(w.OpenStartupDatabase(Ledger(QStringLiteral("a.pvd"))));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.resize(100, 100);  // Qt keeps the minimum
    w.ShowModule(MainWindow::QueryModule);
    QTest::qWait(0);
    CDemandDlg_Dem* query = w.DemandView();
    ASSERT_NE(query, nullptr);

    // The ASSERT leaves just this lambda, so a missing control is reported and the remaining ones
    // are still checked. The least height catches a list that is inside the window but squeezed to
    // nothing.
    auto check = [&](QWidget* widget, int leastHeight) {
        ASSERT_NE(widget, nullptr);
        const QRect r(widget->mapTo(&w, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(w.rect().contains(r)) << r.y() << "+" << r.height() << " in " << w.height();
        EXPECT_TRUE(widget->isVisible());
        EXPECT_GE(widget->height(), leastHeight);
    };
    const int row = QFontMetrics(query->font()).height();
    struct Pane {
        const char* name;
        int mode;
        std::vector<std::pair<QWidget*, int>> controls;  // each with the least height it must keep
    };
    CSchemeDlg_Dem& scheme = query->SchemePane();
    CFilterDlg_Dem& filter = query->FilterPane();
    // The controls are looked up once, before any mode is set: both panes exist all the time, and
    // the mode decides which of them is visible. Lists and tree must keep three text lines of the
    // view's font; for the others a height of one pixel is enough.
    const Pane panes[] = {
        {"detail", dem::ID_MODE_PARTICULAR,
         {{scheme.GetDlgItem(dem::IDC_SCHEME_SAVE), 1},
          {scheme.GetDlgItem(dem::IDC_SCHEME_REFRESH), 1},
          {scheme.GetDlgItem(dem::IDC_SCHEME_LIST), 3 * row}}},
        {"filter", dem::ID_MODE_SORT,
         {{&filter.AccountList(), 1},
          {&filter.CurrencyList(), 1},
          {&filter.Tree(), 3 * row},
          {&filter.DatePane(), 1},
          {&filter.RefreshButton(), 1}}},
    };
    for (const Pane& pane : panes) {
        SCOPED_TRACE(pane.name);
        query->OnCommand(pane.mode);
        // Lets the layout that follows the mode switch settle before positions are read.
        QTest::qWait(0);
        for (const auto& [control, least] : pane.controls) {
            SCOPED_TRACE(control ? control->metaObject()->className() : "missing");
            check(control, least);
        }
    }
}

TEST(HostBitmaps, MenuIconStripHasKeyedIcons)
{
    const QImage strip = PaintMenuIconStrip().toImage();
    ASSERT_EQ(strip.height(), 24);
    // At least 20 icons, because the loop treats icon 19 specially and must reach it. Each icon is
    // a square of 24 pixels, so the width divided by 24 is their number.
    ASSERT_GE(strip.width() / 24, 20);
    for (int i = 0; i < strip.width() / 24; ++i) {
        // The top left pixel of each icon has to be its key colour, red except for icon 19, which
        // uses black. The strip's painting and the code that makes the key transparent must agree
        // on this exception.
        const QColor key = i == 19 ? QColor(0, 0, 0) : QColor(255, 0, 0);
        EXPECT_EQ(strip.pixelColor(i * 24, 0), key) << i;
        int drawn = 0;
        // Counts the pixels that differ from the key among the 576 of the square. More than 40 are
        // required, so an icon left blank or reduced to a few dots fails.
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                drawn += strip.pixelColor(i * 24 + x, y) != key;
        EXPECT_GT(drawn, 40) << i;
    }
}

}  // namespace
