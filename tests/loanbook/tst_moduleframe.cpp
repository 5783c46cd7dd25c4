// The module frame seen through the loans view: toolbar placement, column widths, ShowDlg,
// settings across destroy and recreate, command routes, Escape, resources.
#include "DBitmapButton.h"
#include "LoanDialogs.h"
#include "LoanEditDlg.h"
#include "LoanbookDlg_LN.h"
#include "LoanbookModule.h"
#include "ModuleDlg.h"
#include "PVVariant.h"
#include "Profile.h"
#include "TestSupport.h"
#include "ToolArt.h"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// Store and Stored both go through this section. It has to be the one the dialog reads at
// creation, or seeded values would be ignored and the tests would see defaults instead.
const QString kSection = QStringLiteral("Loanbook");

// Opens the protected operations the host never calls.
struct LoanbookProbe : CLoanbookDlg_LN {
    using CLoanbookDlg_LN::CLoanbookDlg_LN;
    using CModuleDlg::GetDlgItem;
    using CModuleDlg::PlaceToolBar;
};

// Each test gets its own database, host window and tool bar skin, then builds dialogs with Create.
// The dialogs are locals of the test bodies, so they are gone before TearDown drops the shared
// connection and before the host they are parented to is destroyed. Keep it so: a dialog held in
// the fixture would outlive that order.
class ModuleFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = MakeTestDatabase(m_dir.file(QStringLiteral("ledger.pvd")));
        // The connection has to be in the shared variant before any dialog is created. The fixture
        // keeps its own pointer as well, so TearDown clears only the shared one.
        PVGetVariant().m_pConnection = m_conn;
        // The width of 1000 is the base for the placement results: a strip 350 wide sits flush at
        // 650.
        m_host.resize(1000, 600);
        m_toolBarBitmap = PaintToolBarSkin(51);
    }
    void TearDown() override { PVGetVariant().m_pConnection.reset(); }

    // The caller owns the result although the host is its Qt parent. Deleting the child first is
    // fine, since a deleted widget takes itself off its parent's list.
    std::unique_ptr<LoanbookProbe> Create()
    {
        auto dlg = std::make_unique<LoanbookProbe>(&m_host);
        // Set before CreateDlg, which builds the window. The dialog only points at the fixture's
        // pixmap, so the pixmap must outlive it.
        dlg->m_pToolBarBitmap = &m_toolBarBitmap;
        dlg->CreateDlg(&m_host);
        return dlg;
    }
    void Store(const QString& key, const QString& value)
    {
        ProfileWriteString(SettingsFilePath(), kSection, key, value);
    }
    // The default of -9999 stands for "key not in the file"; no test stores that value, so it can
    // be told from a real one.
    int Stored(const QString& key) const { return ProfileGetInt(SettingsFilePath(), kSection, key, -9999); }

    // Declared first and therefore destroyed last, after the connection to the database file that
    // lies in this directory.
    TestDir m_dir;
    ConnectionPtr m_conn;
    QWidget m_host;
    QPixmap m_toolBarBitmap;
};

TEST(ToolBarPlacement, RuleTable)
{
    // The strip is first pulled left until x + width fits into right, then the minimum of 50 is
    // applied, and the minimum wins. So 701 with width 300 in 1000 gives 700, while 200 with width
    // 300 in 320 would give 20 and ends at 50. The last row spells the lowest int as a subtraction
    // because 2147483648 does not fit an int literal.
    struct Case {
        int x, width, right, expected;
    } cases[] = {
        {50, 300, 1000, 50},
        {120, 300, 1000, 120},
        {700, 300, 1000, 700},   // exactly flush stays
        {701, 300, 1000, 700},   // one past: pulled flush with the right edge
        {5000, 300, 1000, 700},
        {49, 300, 1000, 50},
        {-20, 300, 1000, 50},
        {200, 300, 350, 50},     // window just 50 + strip wide
        {200, 300, 320, 50},     // narrower than that
        {200, 300, 0, 50},
        // Stored values near the top of the int range: the sum must not wrap past the test.
        {2147483647, 300, 1000, 700},
        {2147483600, 300, 1000, 700},
        {-2147483647 - 1, 300, 1000, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToolBarLeftFor(c.x, c.width, c.right), c.expected) << c.x << " " << c.width << " " << c.right;
}

TEST_F(ModuleFrame, PlaceToolBarKeepsTheStripInsideTheHostWindow)
{
    auto dlg = Create();
    CBtnToolBar& strip = dlg->ToolBar();
    const int w = strip.width();
    // The buttons start at x = 7, so a strip no wider than that would have none and the checks
    // below would prove little.
    ASSERT_GT(w, 7);

    dlg->PlaceToolBar(5000);
    // QRect::right() is left + width - 1, hence the added 1.
    EXPECT_EQ(strip.geometry().right() + 1, m_host.width());  // flush with the right edge
    EXPECT_EQ(strip.y(), 0);
    EXPECT_EQ(strip.width(), w);
    dlg->PlaceToolBar(10);
    EXPECT_EQ(strip.x(), 50);
    dlg->PlaceToolBar(m_host.width() - w);
    EXPECT_EQ(strip.x(), m_host.width() - w);

    // Flush would now mean x = 20, which is below the minimum. The strip stays at 50 and sticks
    // out 30 pixels past the host's right edge.
    m_host.resize(w + 20, 600);
    dlg->PlaceToolBar(300);
    EXPECT_EQ(strip.x(), 50);
}

TEST_F(ModuleFrame, InitialisationPlacesTheStripFromToolBarLeft)
{
    // No real position is below 50, so -1 is free as a marker.
    constexpr int kFlush = -1;
    struct Case {
        const char* stored;  // nullptr: no settings file
        int expected;  // kFlush: flush with the host window's right edge (inside it)
    } cases[] = {{nullptr, 50}, {"130", 130}, {"7", 50}, {"-300", 50}, {"abc", 50}, {"2147483647", kFlush}};
    for (const Case& c : cases) {
        // Deleting a dialog writes its settings, so the previous round has left a file behind.
        // Without the removal the nullptr case would not be a first start.
        QFile::remove(SettingsFilePath());
        if (c.stored)
            Store(QStringLiteral("ToolBarLeft"), QString::fromLatin1(c.stored));
        auto dlg = Create();
        // Placed at its creation width of 350, before its buttons widen it.
        const int expected = c.expected == kFlush ? m_host.width() - 350 : c.expected;
        EXPECT_EQ(dlg->ToolBar().x(), expected) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(ModuleFrame, StripIsAHiddenChildOfTheHostWindowWithTheViewsButtons)
{
    auto dlg = Create();
    CBtnToolBar& strip = dlg->ToolBar();
    // The strip belongs to the host and not to the view, so hiding the view does not hide it; the
    // two have to be shown and hidden separately.
    EXPECT_EQ(strip.parentWidget(), &m_host);
    EXPECT_EQ(dlg->parentWidget(), &m_host);
    EXPECT_EQ(strip.GetDlgCtrlID(), 1000);
    EXPECT_EQ(strip.y(), 0);
    EXPECT_EQ(strip.height(), 51);
    // The host is never shown here, so isVisible() would be false in any case. isHidden() tests
    // the widget's own state.
    EXPECT_TRUE(strip.isHidden());
    EXPECT_TRUE(dlg->isHidden());

    const std::vector<std::pair<int, QString>> buttons = {
        {20000, QStringLiteral("增加(&A)")}, {20001, QStringLiteral("修改(&E)")}, {20003, QStringLiteral("删除(&D)")},
        {20012, QStringLiteral("还款(&R)")}, {20025, QStringLiteral("打印(&P)")}, {20026, QStringLiteral("导出(&Q)")},
    };
    // Follows the expected layout: buttons stand edge to edge from 7, with 4 extra pixels before
    // ids 20012 and 20025. The repay button is thus at 7 + the first three widths + 4, and the
    // strip ends exactly where the last button does.
    int x = 7;
    for (const auto& [id, caption] : buttons) {
        SCOPED_TRACE(id);
        DBitmapButton* b = strip.Button(id);
        EXPECT_NE(b, nullptr) << id;
        if (!b)
            continue;
        EXPECT_EQ(b->text(), caption);
        if (id == 20012 || id == 20025)
            x += 4;  // separator before it
        EXPECT_EQ(b->x(), x) << id;
        x += b->width();
    }
    EXPECT_EQ(strip.width(), x);
}

TEST_F(ModuleFrame, ToolBarPicturesExistInThreeStates)
{
    const ModuleResources& res = LoanbookResources();
    // The first id of a row is the normal picture and the third the pressed one. Two rows use the
    // normal picture again in the second place, so a check that all three differ would fail.
    const int sets[][3] = {{20006, 20002, 20003}, {20007, 20008, 20009}, {20004, 20005, 20001},
                           {20013, 20013, 20014}, {20017, 20018, 20019}, {20016, 20016, 20015}};
    for (const auto& set : sets) {
        for (int id : set) {
            SCOPED_TRACE(id);
            const QPixmap p = res.Bitmap(id);
            EXPECT_FALSE(p.isNull()) << id;
            EXPECT_EQ(p.size(), QSize(24, 24)) << id;
        }
        // The pressed picture differs from the normal one.
        EXPECT_NE(res.Bitmap(set[0]).toImage(), res.Bitmap(set[2]).toImage()) << set[0];
    }
}

TEST_F(ModuleFrame, ColumnWidthsFollowTheWidthRule)
{
    // A stored width is clamped to the limits of its column: Remark keeps 10 to 1500, OK at most
    // 100, LNDate at most 400. Text that is no number, such as x7, ends at the minimum for Remark
    // and not at its default width.
    struct Case {
        const char* key;
        int col;
        const char* stored;
        int expected;
    } cases[] = {
        {"GCW_Remark", 9, "0", 10},     {"GCW_Remark", 9, "9", 10},       {"GCW_Remark", 9, "-40", 10},
        {"GCW_Remark", 9, "10", 10},    {"GCW_Remark", 9, "1500", 1500},  {"GCW_Remark", 9, "1501", 1500},
        {"GCW_Remark", 9, "x7", 10},    {"GCW_OK", 7, "100", 100},        {"GCW_OK", 7, "101", 100},
        {"GCW_Person", 3, "250", 250},  {"GCW_LNDate", 1, "401", 400},
    };
    for (const Case& c : cases) {
        // Removes what the previous round's dialog wrote when it was deleted, so that only the one
        // seeded key is in the file.
        QFile::remove(SettingsFilePath());
        Store(QString::fromLatin1(c.key), QString::fromLatin1(c.stored));
        auto dlg = Create();
        EXPECT_EQ(dlg->Grid().GetColWidth(c.col), c.expected) << c.key << "=" << c.stored;
    }
}

TEST_F(ModuleFrame, FirstStartUsesTheDefaultWidths)
{
    auto dlg = Create();
    // The default widths, made for the grid's font (its digits are wider than 6 pixels).
    const int expected[] = {20, 75, 70, 100, 80, 80, 80, 30, 65, 200};
    // Column 0 keeps its 20 pixels whatever the font; the other nine go through WidthForFont.
    for (int col = 0; col < 10; ++col)
        EXPECT_EQ(dlg->Grid().GetColWidth(col), col == 0 ? 20 : WidthForFont(expected[col], dlg->Grid().font()))
            << col;
    EXPECT_EQ(dlg->Grid().GetCols(), 10);
    EXPECT_EQ(dlg->Grid().GetRows(), 1);
}

TEST_F(ModuleFrame, ShowDlgShowsTheDialogThenTheStripAndIsIdempotent)
{
    // Qt sends a child its Show event only when its parent is visible, so the host has to be shown
    // before the order can be recorded.
    m_host.show();
    auto dlg = Create();
    // One filter on both widgets gives a single list, which is what makes the order between them
    // testable. It returns false so that the events still reach their widgets.
    struct Log : QObject {
        std::vector<std::pair<QObject*, QEvent::Type>> seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Show || e->type() == QEvent::Hide)
                seen.emplace_back(o, e->type());
            return false;
        }
    } log;
    dlg->installEventFilter(&log);
    dlg->ToolBar().installEventFilter(&log);
    QObject* view = dlg.get();
    QObject* strip = &dlg->ToolBar();

    EXPECT_TRUE(dlg->ShowDlg(true));
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->ToolBar().isVisible());
    using Seen = std::vector<std::pair<QObject*, QEvent::Type>>;
    EXPECT_EQ(log.seen, (Seen{{view, QEvent::Show}, {strip, QEvent::Show}}));

    log.seen.clear();
    EXPECT_TRUE(dlg->ShowDlg(true));
    // A repeated call still returns true but must not send either widget another event.
    EXPECT_TRUE(log.seen.empty());

    EXPECT_TRUE(dlg->ShowDlg(false));
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(dlg->ToolBar().isVisible());
    EXPECT_EQ(log.seen, (Seen{{view, QEvent::Hide}, {strip, QEvent::Hide}}));

    log.seen.clear();
    EXPECT_TRUE(dlg->ShowDlg(false));
    EXPECT_TRUE(log.seen.empty());
    m_host.hide();
}

TEST_F(ModuleFrame, SettingsSurviveDestroyAndRecreate)
{
    {
        auto dlg = Create();
        dlg->Grid().SetColWidth(3, 140);
        dlg->Grid().SetColWidth(9, 333);
        dlg->Grid().SetColWidth(7, 150);  // above its maximum: written as the grid reports it
        dlg->ToolBar().move(210, 0);
        dlg->DestroyWindow();
        EXPECT_EQ(dlg->m_hAccel, nullptr);
    }
    // The upper limit is applied on reading, not on writing: 150 goes into the file and comes back
    // as 100 in the next dialog. The first dialog has been deleted by now, so this also shows that
    // its deletion after DestroyWindow left the values alone.
    EXPECT_EQ(Stored(QStringLiteral("GCW_OK")), 150);
    EXPECT_EQ(Stored(QStringLiteral("ToolBarLeft")), 210);
    EXPECT_EQ(Stored(QStringLiteral("LeftTop")), -9999);  // read, never written

    auto again = Create();
    EXPECT_EQ(again->Grid().GetColWidth(3), 140);
    EXPECT_EQ(again->Grid().GetColWidth(9), 333);
    EXPECT_EQ(again->Grid().GetColWidth(7), 100);
    EXPECT_EQ(again->ToolBar().x(), 210);
}

TEST_F(ModuleFrame, DestroyWritesToolBarLeftThenColumnsInOrder)
{
    Create()->DestroyWindow();
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList keys;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const int eq = line.indexOf('=');
        // Section headers and blank lines have no '=' and drop out, leaving the keys in file
        // order. There are nine width keys for ten columns, as column 0 is not stored.
        if (eq > 0)
            keys << QString::fromUtf8(line.left(eq)).trimmed();
    }
    EXPECT_EQ(keys, (QStringList{"ToolBarLeft", "GCW_LNDate", "GCW_Action", "GCW_Person", "GCW_Money",
                                 "GCW_IntReDate", "GCW_ReMoney", "GCW_OK", "GCW_Object", "GCW_Remark"}));
}

TEST_F(ModuleFrame, ASecondDialogWritesOverTheFirst)
{
    auto first = Create();
    auto second = Create();
    first->Grid().SetColWidth(3, 140);
    first->ToolBar().move(300, 0);
    second->Grid().SetColWidth(3, 90);
    first->DestroyWindow();
    EXPECT_EQ(Stored(QStringLiteral("GCW_Person")), 140);
    second.reset();  // deleting without an explicit destroy still writes
    EXPECT_EQ(Stored(QStringLiteral("GCW_Person")), 90);
    // The second dialog writes its whole state, not just what changed: its untouched strip
    // position of 50 replaces the 300 saved by the first.
    EXPECT_EQ(Stored(QStringLiteral("ToolBarLeft")), 50);
}

TEST_F(ModuleFrame, EveryCommandRouteReachesTheSameHandler)
{
    m_host.show();
    auto dlg = Create();
    dlg->ShowDlg(true);
    QSignalSpy spy(dlg.get(), &CModuleDlg::CommandDispatched);
    // Without a chosen loan change, delete and repay only tell the user; add opens the editor.
    RecordingResponder responder;
    // Answers the editor that add opens; a modal dialog left open would stop the test here.
    CancelEveryModal<CLoanEditDlg> editors;
    const int ids[] = {20000, 20001, 20003, 20012, 20025, 20026};

    for (int id : ids)
        QTest::mouseClick(dlg->ToolBar().Button(id), Qt::LeftButton);
    for (int id : ids) {
        SCOPED_TRACE(id);
        auto* hidden = qobject_cast<QPushButton*>(dlg->GetDlgItem(id));
        EXPECT_NE(hidden, nullptr) << id;
        if (!hidden)
            continue;
        EXPECT_TRUE(hidden->isHidden());
        hidden->click();
    }
    // The menu has its own ids, in the same order as the buttons. The signal carries the id as it
    // came in, so these appear as 32771 to 32776 in the expected list.
    for (int id : {32771, 32772, 32773, 32774, 32775, 32776})
        EXPECT_TRUE(dlg->OnCommand(id)) << id;
    // An unknown id is reported as not handled and must not be signalled either: 4242 is absent
    // from the expected list.
    EXPECT_FALSE(dlg->OnCommand(4242));

    std::vector<int> seen;
    for (const QList<QVariant>& call : spy)
        seen.push_back(call.at(0).toInt());
    const std::vector<int> expected = {20000, 20001, 20003, 20012, 20025, 20026, 20000, 20001, 20003,
                                       20012, 20025, 20026, 32771, 32772, 32773, 32774, 32775, 32776};
    EXPECT_EQ(seen, expected);
    // One add for each of the three routes.
    EXPECT_EQ(editors.count(), 3);
    // Change, delete and repay from the toolbar, the hidden button and the menu: each time without
    // a chosen loan. Print and export ask for their file (answered with none) and are counted apart.
    std::vector<UserQuestion> messages, files;
    for (const UserQuestion& q : responder.questions())
        (q.kind == QStringLiteral("message") ? messages : files).push_back(q);
    // Three commands without a chosen loan times three routes; print and export give 2 x 3 = 6
    // file questions.
    ASSERT_EQ(messages.size(), 9u);
    EXPECT_EQ(files.size(), 6u);
    const QString told[] = {QStringLiteral("请在表格中选择需要修改的记录。"), QStringLiteral("请在表格中选择需要删除的记录。"),
                            QStringLiteral("请在表格中选择需要进行还款操作的借贷记录。")};
    // Each route runs change, delete, repay in that order, so the texts repeat every three:
    // message 4 is the delete text of the second route. Reordering the ids above would break this.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(messages[i].text, told[i % 3]) << i;
        EXPECT_EQ(messages[i].icon, MsgIcon::Information);
    }
    m_host.hide();
}

TEST_F(ModuleFrame, EscapeAndEnterLeaveTheViewOpen)
{
    m_host.show();
    auto dlg = Create();
    dlg->ShowDlg(true);
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    // Sent to the grid as well, because Qt passes a key that a child leaves unhandled on to its
    // parent.
    QTest::keyClick(&dlg->Grid(), Qt::Key_Escape);
    QTest::keyClick(dlg.get(), Qt::Key_Return);
    qobject_cast<QPushButton*>(dlg->GetDlgItem(2))->click();  // the template's Cancel
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->ToolBar().isVisible());
    m_host.hide();
}

TEST_F(ModuleFrame, AcceleratorTableIsLoadedAtInit)
{
    auto dlg = Create();
    ASSERT_NE(dlg->m_hAccel, nullptr);
    // Command 0 means that no entry matches. Modifiers must match exactly, so an added Shift or
    // Ctrl in place of Alt finds nothing; only the keypad flag is ignored. The letters are those
    // marked with & in the button captions.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int command;
    } cases[] = {
        {Qt::Key_A, Qt::AltModifier, 20000}, {Qt::Key_E, Qt::AltModifier, 20001},
        {Qt::Key_D, Qt::AltModifier, 20003}, {Qt::Key_R, Qt::AltModifier, 20012},
        {Qt::Key_P, Qt::AltModifier, 20025}, {Qt::Key_Q, Qt::AltModifier, 20026},
        {Qt::Key_P, Qt::NoModifier, 0},      {Qt::Key_P, Qt::AltModifier | Qt::ShiftModifier, 0},
        {Qt::Key_P, Qt::ControlModifier, 0}, {Qt::Key_P, Qt::AltModifier | Qt::KeypadModifier, 20025},
        {Qt::Key_T, Qt::AltModifier, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dlg->m_hAccel->CommandFor(c.key, c.mods), c.command) << c.key << " " << int(c.mods);
}

TEST(ModuleResourcesRegistry, LoansModuleRegisteredWhileLoading)
{
    EXPECT_TRUE(LoanbookModuleLoaded());
    EXPECT_EQ(FindModuleResources(QStringLiteral("Loanbook")), &LoanbookResources());
    // A second library under the same name, or one with nothing to register, is refused.
    ModuleResources twin(QStringLiteral("Loanbook"));
    // Gives the twin some content, so that only its name can be the reason for the refusal. The
    // next one has an unused name and is refused for being empty.
    twin.strings[1] = QStringLiteral("x");
    EXPECT_FALSE(RegisterModuleResources(&twin));
    ModuleResources empty(QStringLiteral("Empty"));
    EXPECT_FALSE(RegisterModuleResources(&empty));

    // A private-use character with no standard glyph, so it is built from its code. The stored
    // string has to keep it unchanged.
    const QChar blank(0xE5E5);
    // Strings have their own id space: 20001 is also the id of the change button and of a picture.
    // This lookup names no module, while String() below asks one module and gives an empty string
    // for an unknown id.
    EXPECT_EQ(FindResourceString(20001), QStringLiteral("行") + blank + QStringLiteral("为"));
    EXPECT_EQ(FindResourceString(20008), QStringLiteral("备 注 说 明"));
    EXPECT_EQ(LoanbookResources().String(20503), QStringLiteral("借贷列表"));
    EXPECT_EQ(LoanbookResources().String(99999), QString());
    const MenuRes* menu = LoanbookResources().Menu(20021);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->items.size(), 1u);
    EXPECT_EQ(menu->items[0].text, QStringLiteral("主菜单"));
    EXPECT_EQ(menu->items[0].popup.size(), 8u);
}

}  // namespace
