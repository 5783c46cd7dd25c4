// The host's module table: the 视图 menu, the module strip, the views and Host/Module follow it;
// a module added by one line and its library (a test-only module, index 2); a module whose
// library is missing is left out with one message.
#include "DemandDlg_Dem.h"
#include "LoanbookDlg_LN.h"
#include "MainWindow.h"
#include "ModuleDlg.h"
#include "PVVariant.h"
#include "Profile.h"
#include "TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

namespace {

// Matches the settingsIndex of the line WithTestModule adds, so ShowModule, ModuleDialog and
// ModuleAction can be asked for the test module by it.
constexpr MainWindow::Module kTestModule = MainWindow::Module(2);
// The ini section that holds the Module key, used both to store a value before a start and to read
// back what a closing window wrote.
const QString kHost = QStringLiteral("Host");

// The host's first two lines, the modules it links: loans and the record query.
std::vector<ModuleEntry> LinkedModules()
{
    // Copies the first two entries, so the tests depend on loans and the record query standing
    // first in that order. The two iterators come from separate calls, so HostModuleTable must
    // hand back the same container each time.
    return std::vector<ModuleEntry>(HostModuleTable().begin(), HostModuleTable().begin() + 2);
}

// The two and one line more: the test module as index 2.
std::vector<ModuleEntry> WithTestModule(const QString& library = QStringLiteral(PV_TEST_MODULE_LIBRARY))
{
    std::vector<ModuleEntry> table = LinkedModules();
    // The 2 is the settings index, the number kept under Host/Module; being third in the table is
    // what gives the module Ctrl+3. No binding function is given here, unlike the "resources not
    // registered" case further down, so the module has to come from the library named.
    table.push_back({2, library, QStringLiteral("测试模块"), ToolGlyph::List});
    return table;
}

// A module the host links whose resources did not register.
const ModuleBinding* UnregisteredBinding()
{
    // Static, because the host receives a pointer that must stay valid after this function
    // returns. The first function answers false, which is what has the module left out; the second
    // would give a null dialog.
    static const ModuleBinding binding{
        [] { return false; },
        [](QWidget*, const QPixmap*, const QPixmap*) { return std::unique_ptr<CModuleDlg>(); },
        {},
        {},
    };
    return &binding;
}

// The defaulted comparison covers both caption and shortcut, so one EXPECT_EQ on two vectors
// checks the entries, their keys and their order.
struct Item {
    QString text;
    QKeySequence key;
    bool operator==(const Item&) const = default;
};
// GoogleTest picks this up to print the items of a failed comparison readably instead of as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Item& i)
{
    return os << i.text.toStdString() << " " << i.key.toString().toStdString();
}

std::vector<Item> ViewMenuItems(MainWindow& w)
{
    std::vector<Item> items;
    for (QAction* top : w.menuBar()->actions()) {
        // The menu is found by its exact text, mnemonic included. If it is absent the result stays
        // empty, so the caller's comparison fails rather than the helper crashing. A separator in
        // the menu would be returned too, as an item without text or key.
        if (top->text() == QStringLiteral("视图(&V)") && top->menu()) {
            for (QAction* a : top->menu()->actions())
                items.push_back({a->text(), a->shortcut()});
        }
    }
    return items;
}

// The host toolbar's items before its first separator: the module strip.
std::vector<QAction*> StripActions(MainWindow& w)
{
    std::vector<QAction*> actions;
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("hostToolBar"));
    // A missing toolbar counts as one without actions, so callers see a size mismatch instead of a
    // null pointer.
    for (QAction* a : bar ? bar->actions() : QList<QAction*>()) {
        if (a->isSeparator())
            break;
        actions.push_back(a);
    }
    return actions;
}

// MainWindow works on process-wide state behind PVGetVariant and on the settings file, so each
// test has to leave the shared state as it found it.
class ModuleTable : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the shared state lets go of
        // its connection before m_dir goes away with the ledger in it.
        PVGetVariant().m_pConnection.reset();
        PVGetVariant().m_bOneCurrency = false;
        PVGetVariant().m_nCurrID = -1;
    }
    QString Ledger()
    {
        const QString path = m_dir.file(QStringLiteral("a.pvd"));
        // The ledger is made on the first call only. Later calls return the same path, so several
        // windows in one test open the same file, and SwitchDatabase(Ledger()) switches to the
        // ledger already open.
        if (!QFile::exists(path))
            MakeTestDatabase(path);
        return path;
    }
    static void StoreModule(const QString& value)
    {
        // Has to run before the MainWindow is constructed, since the window has already settled
        // its module by the end of its constructor.
        ProfileWriteString(SettingsFilePath(), kHost, QStringLiteral("Module"), value);
    }
    // Takes the left 50 pixels of the band above the module views, as drawn, so that two modules'
    // glyphs can be compared as images.
    static QImage Badge(MainWindow& w) { return w.ClientArea()->grab(QRect(0, 0, 50, kToolBarBandHeight)).toImage(); }

    TestDir m_dir;
};

TEST_F(ModuleTable, TheMenuTheStripAndTheViewsFollowTheTable)
{
    struct Case {
        const char* name;
        std::vector<ModuleEntry> table;
        std::vector<Item> items;
    };
    const Item loans{QStringLiteral("借贷管理"), QKeySequence(Qt::CTRL | Qt::Key_1)};
    const Item query{QStringLiteral("记录查询"), QKeySequence(Qt::CTRL | Qt::Key_2)};
    const Item test{QStringLiteral("测试模块"), QKeySequence(Qt::CTRL | Qt::Key_3)};
    // Shares Ctrl+3 with the test module without a clash: the digit follows the position in the
    // table, and the two are third lines of different tables.
    const Item bookkeeping{QStringLiteral("日常记账"), QKeySequence(Qt::CTRL | Qt::Key_3)};
    const Item statistics{QStringLiteral("收支统计"), QKeySequence(Qt::CTRL | Qt::Key_4)};
    const Case cases[] = {
        {"the host's table", HostModuleTable(), {loans, query, bookkeeping, statistics}},
        {"the linked modules", LinkedModules(), {loans, query}},
        {"a third module", WithTestModule(), {loans, query, test}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingResponder r;
        MainWindow w(c.table);
        ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
        w.show();
        // Waits for activation, not just exposure, because window shortcuts such as Ctrl+1 fire
        // only in the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
        EXPECT_TRUE(r.questions().empty());
        EXPECT_EQ(ViewMenuItems(w), c.items);
        const std::vector<QAction*> strip = StripActions(w);
        // Fatal on a mismatch, because the loop below uses one index for the strip, c.items and
        // c.table alike.
        ASSERT_EQ(strip.size(), c.items.size());
        EXPECT_EQ(w.CurrentModule(), MainWindow::LoansModule);

        const QRect below(0, kToolBarBandHeight, w.ClientArea()->width(), w.ClientArea()->height() - kToolBarBandHeight);
        std::vector<QImage> badges;
        for (std::size_t i = 0; i < strip.size(); ++i) {
            const MainWindow::Module m = MainWindow::Module(c.table[i].settingsIndex);
            SCOPED_TRACE(c.table[i].caption.toStdString());
            EXPECT_EQ(strip[i], w.ModuleAction(m));
            EXPECT_EQ(strip[i]->text(), c.items[i].text);
            // Its strip button and then its Ctrl+digit each show the module, and only it.
            w.ShowModule(i == 0 ? MainWindow::QueryModule : MainWindow::LoansModule);
            // Clicks the real button, starting from a different module: the query when i is 0,
            // loans otherwise. A button that did nothing would therefore leave the wrong module
            // current and fail.
            QTest::mouseClick(w.findChild<QToolBar*>(QStringLiteral("hostToolBar"))->widgetForAction(strip[i]),
                              Qt::LeftButton);
            EXPECT_EQ(w.CurrentModule(), m);
            // Moves away again, or the key press would be checked on a module the click had
            // already shown.
            w.ShowModule(i == 0 ? MainWindow::QueryModule : MainWindow::LoansModule);
            // The digit is counted from the position: i = 2 gives Key_3. This holds for tables of
            // up to nine lines.
            QTest::keyClick(&w, Qt::Key(Qt::Key_1 + int(i)), Qt::ControlModifier);
            EXPECT_EQ(w.CurrentModule(), m);
            EXPECT_TRUE(strip[i]->isChecked());
            // Hidden modules are checked as well: each has a dialog already laid out below the
            // band. The tool bar is a child of the client area and not of the dialog, so hiding
            // the dialog does not hide it, and its visibility needs its own check.
            for (const PresentModule& other : w.Modules()) {
                CModuleDlg* dlg = w.ModuleDialog(MainWindow::Module(other.entry.settingsIndex));
                ASSERT_NE(dlg, nullptr);
                const bool shown = other.entry.settingsIndex == m;
                EXPECT_EQ(dlg->isVisible(), shown) << other.entry.caption.toStdString();
                EXPECT_EQ(dlg->ToolBar().isVisible(), shown);
                EXPECT_EQ(dlg->geometry(), below);
                EXPECT_EQ(dlg->ToolBar().parentWidget(), w.ClientArea());
            }
            badges.push_back(Badge(w));
            // Compares with every earlier badge, not just the previous one; the host's four
            // modules make 0 + 1 + 2 + 3 = 6 comparisons.
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(badges[i], badges[j]) << "the band shows the module's own glyph";
        }
    }
}

// The third module is a module like the two: its keys reach it only while it is shown, it is
// rebuilt on a currency change, it writes its settings when the window closes; and the record
// query's Demand is reached through its line.
TEST_F(ModuleTable, ATableLineAndItsLibraryMakeAModule)
{
    const QString ini = SettingsFilePath();
    {
        // Lives in an inner block so that closing and destruction are both over before the ini
        // file is read.
        MainWindow w(WithTestModule());
        ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        ASSERT_EQ(w.Modules().size(), 3u);
        CModuleDlg* dlg = w.ModuleDialog(kTestModule);
        ASSERT_NE(dlg, nullptr);
        // Compares addresses: the module draws with the window's own bitmap, not a copy.
        EXPECT_EQ(dlg->m_pToolBarBitmap, &w.ToolBarBitmap());
        QSignalSpy commands(dlg, &CModuleDlg::CommandDispatched);
        QTest::keyClick(&w, Qt::Key_K, Qt::AltModifier);  // loans shown: not the test module's
        EXPECT_EQ(commands.count(), 0);
        w.ShowModule(kTestModule);
        QTest::keyClick(&w, Qt::Key_K, Qt::AltModifier);
        ASSERT_EQ(commands.count(), 1);
        EXPECT_EQ(commands.at(0).at(0).toInt(), 29001);

        w.ChooseCurrency(1);
        // The dialog is fetched again because the currency change rebuilt it; dlg and the spy
        // attached to it belong to the old one and are not used from here on.
        ASSERT_NE(w.ModuleDialog(kTestModule), nullptr);
        EXPECT_TRUE(w.ModuleDialog(kTestModule)->isVisible());
        // The position 300 is what the closing window should write as ToolBarLeft and what the
        // second window should restore.
        w.ModuleDialog(kTestModule)->ToolBar().move(300, 0);

        const ModuleBinding* query = w.Modules()[1].binding;
        ASSERT_TRUE(query->demand);
        query->demand(*w.ModuleDialog(MainWindow::QueryModule), QStringLiteral("InOut.nType=1"));
        EXPECT_EQ(w.DemandView()->LastCondition(), QStringLiteral("InOut.nType=1"));
        EXPECT_FALSE(w.Modules()[0].binding->demand);

        // Another module reaches it through the host: the query is shown and runs the condition.
        CModuleDlg* other = w.ModuleDialog(kTestModule);
        ASSERT_TRUE(other->m_fnDemand);
        EXPECT_FALSE(w.ModuleDialog(MainWindow::QueryModule)->m_fnDemand) << "the query does not ask itself";
        other->m_fnDemand(QStringLiteral("InOut.nType=2"));
        EXPECT_EQ(w.CurrentModule(), MainWindow::QueryModule);
        EXPECT_EQ(w.DemandView()->LastCondition(), QStringLiteral("InOut.nType=2"));
        // The demand above left the query current. Going back to the test module makes the close
        // store 2 under Host/Module, which is checked below.
        w.ShowModule(kTestModule);
        w.close();
    }
    EXPECT_EQ(ProfileGetInt(ini, QStringLiteral("TestModule"), QStringLiteral("ToolBarLeft"), -1), 300);
    EXPECT_EQ(ProfileGetInt(ini, kHost, QStringLiteral("Module"), -1), 2);
    MainWindow again(WithTestModule());
    ASSERT_TRUE(again.OpenStartupDatabase(Ledger()));
    EXPECT_EQ(again.ModuleDialog(kTestModule)->ToolBar().x(), 300);
}

TEST_F(ModuleTable, AMissingLibraryIsLeftOutWithOneMessage)
{
    const ModuleEntry loans = HostModuleTable()[0];
    const ModuleEntry query = HostModuleTable()[1];
    struct Case {
        const char* name;
        std::vector<ModuleEntry> table;
        const char* stored;        // Host/Module before the start: the missing one
        QString said;              // in the message besides the caption and the file
        std::vector<int> present;  // the settings indexes in the menu
        MainWindow::Module shown;  // the first one there
    };
    // In each case the stored index names the very module that cannot be loaded, so the start must
    // fall back to the first one present. With loans missing and "0" stored, only index 1 remains
    // and the query is shown.
    const Case cases[] = {
        {"no such file", WithTestModule(QStringLiteral("libpvnosuchmodule.so")), "2",
         QStringLiteral("中没有这个文件"), {0, 1}, MainWindow::LoansModule},
        {"a library without the module entry", WithTestModule(QStringLiteral("libKTGrid.so")), "2",
         QStringLiteral("PVModuleBinding"), {0, 1}, MainWindow::LoansModule},
        {"the first module's library missing",
         {{0, QStringLiteral("libpvnosuchloans.so"), loans.caption, loans.glyph}, query}, "0",
         QStringLiteral("中没有这个文件"), {1}, MainWindow::QueryModule},
        {"resources not registered",
         {{0, loans.library, loans.caption, loans.glyph, &UnregisteredBinding}, query}, "0",
         QStringLiteral("资源未能注册"), {1}, MainWindow::QueryModule},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreModule(QString::fromLatin1(c.stored));
        RecordingResponder r;
        MainWindow w(c.table);
        ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        std::vector<int> present;
        for (const PresentModule& m : w.Modules())
            present.push_back(m.entry.settingsIndex);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(ViewMenuItems(w).size(), c.present.size());
        EXPECT_EQ(StripActions(w).size(), c.present.size());
        EXPECT_EQ(w.CurrentModule(), c.shown);
        ASSERT_NE(w.ModuleDialog(c.shown), nullptr);
        EXPECT_TRUE(w.ModuleDialog(c.shown)->isVisible());

        // A rebuild or another database says nothing more.
        w.ChooseCurrency(1);
        ASSERT_TRUE(w.SwitchDatabase(Ledger()));
        // The single question covers construction, opening, the currency rebuild and the database
        // switch together.
        ASSERT_EQ(r.questions().size(), 1u);
        const UserQuestion& q = r.questions().front();
        // The three-line tables lack their last module, the two-line tables their first.
        const ModuleEntry& missing = c.table[c.table.size() == 3 ? 2 : 0];
        EXPECT_TRUE(q.text.contains(missing.caption)) << q.text.toStdString();
        EXPECT_TRUE(q.text.contains(missing.library)) << q.text.toStdString();
        EXPECT_TRUE(q.text.contains(c.said)) << q.text.toStdString();
        EXPECT_EQ(q.icon, MsgIcon::Warning);
        EXPECT_EQ(q.buttons, MsgButtons::Ok);
        w.close();
        // Closing replaces the stored index of the missing module with that of the one shown, so a
        // stored "2" becomes the loans index.
        EXPECT_EQ(ProfileGetInt(SettingsFilePath(), kHost, QStringLiteral("Module"), -1), int(c.shown));
    }
}

TEST_F(ModuleTable, TheStoredModuleIsKeptAndRestored)
{
    for (MainWindow::Module m : {MainWindow::LoansModule, MainWindow::QueryModule, kTestModule}) {
        SCOPED_TRACE(m);
        {
            // This window is never shown: choosing a module and closing is enough to have the
            // choice stored.
            MainWindow w(WithTestModule());
            ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
            w.ShowModule(m);
            w.close();
        }
        EXPECT_EQ(ProfileGetInt(SettingsFilePath(), kHost, QStringLiteral("Module"), -1), int(m));
        MainWindow w(WithTestModule());
        ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        EXPECT_EQ(w.CurrentModule(), m);
        EXPECT_TRUE(w.ModuleDialog(m)->isVisible());
        EXPECT_TRUE(w.ModuleAction(m)->isChecked());
    }
    // Values no module of the table has give the first one.
    struct Case {
        const char* stored;
        std::vector<ModuleEntry> table;
    };
    // 7 and -1 match no line and "abc" is not a number, while 2 is a good value that merely has no
    // line in the shorter table.
    const Case unknown[] = {
        {"7", WithTestModule()}, {"-1", WithTestModule()}, {"abc", WithTestModule()},
        {"2", LinkedModules()},  // the module that was index 2 is gone
    };
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.stored);
        StoreModule(QString::fromLatin1(c.stored));
        MainWindow w(c.table);
        EXPECT_EQ(w.CurrentModule(), MainWindow::LoansModule);  // also before any database
        ASSERT_TRUE(w.OpenStartupDatabase(Ledger()));
        EXPECT_EQ(w.CurrentModule(), MainWindow::LoansModule);
        EXPECT_TRUE(w.ModuleAction(MainWindow::LoansModule)->isChecked());
        // Asks isHidden and not isVisible, because this window is never shown and a child of an
        // unshown window is never visible.
        EXPECT_FALSE(w.ModuleDialog(MainWindow::LoansModule)->isHidden());
    }
}

}  // namespace
