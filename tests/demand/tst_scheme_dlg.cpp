// The scheme pane on a real database: fields and lists, line commands and keys, both menus, refresh, and the scheme list.
#include "ConditionControl.h"
#include "DemandDlg_Dem.h"
#include "DemandModule.h"
#include "KTDemandCtrl.h"
#include "PVVariant.h"
#include "Profile.h"
#include "SchemeAttrDlg_Dem.h"
#include "SchemeDlg_Dem.h"
#include "SchemeFile.h"
#include "TestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMenu>
#include <QTableView>
#include <QImage>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <tuple>

using namespace ktdemand;

namespace {

// Drives the scheme pane by command ids, keys and popup menus on a test database, and checks the
// condition model, the scheme list, the files written and the questions asked. The fixture owns
// the database and the host window; a pane built by Make reports each condition it wants run into
// m_demanded. A test pushes its answers to a RecordingResponder before the command that asks, then
// reads the recorded questions back. Two tests run the whole view instead, which takes its
// connection from the global variant, and the properties dialog is tested without the fixture.
const QString kIdent = QStringLiteral("KestrinDemandData");

// Database rows must be in place before Make is called, because the value lists are already filled
// when it returns.
class SchemePane : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = MakeTestDatabase(m_dir.file(QStringLiteral("ledger.pvd")));
        // An account without a name, which the account list must offer under its number.
        Statement(*m_conn, "INSERT INTO Account (sName, sCode, bEnable, nSerial) VALUES (NULL, '6222', 1, 5)").Run();
        // A disabled account, which must not be offered.
        Statement(*m_conn, "INSERT INTO Account (sName, sCode, bEnable, nSerial) VALUES ('停用卡', '', 0, 6)").Run();
        // Its parent 999 matches no category, so there is no place for it in the tree.
        Statement(*m_conn, "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (999, '孤儿', 9)").Run();
        // A serial of 0 marks a sub-category as hidden, although its parent exists.
        Statement(*m_conn, "INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (3, '隐藏', 0)").Run();
        m_host.resize(300, 600);
    }
    // Builds a visible pane inside m_host. The caller owns it and must let it go before the
    // fixture ends, since it holds pointers to m_conn and m_rs and a callback into the fixture.
    std::unique_ptr<CSchemeDlg_Dem> Make()
    {
        auto pane = std::make_unique<CSchemeDlg_Dem>(m_dir.path() + QLatin1Char('/'));
        // The host data goes in before Create, so that the pane has a connection while it is being
        // built.
        pane->SetHost(&m_conn, &m_rs, [this](const QString& c) { m_demanded.push_back(c); });
        EXPECT_TRUE(pane->Create(&m_host));
        pane->setGeometry(0, 0, 260, 560);
        pane->show();
        // A child widget counts as visible only while its parent is shown, so the host has to be
        // shown too.
        m_host.show();
        return pane;
    }
    ConditionModel& Model(CSchemeDlg_Dem& p) { return p.DemandCtrl().Control()->Model(); }
    // A scheme file with one complete line, saved by a control of its own.
    QString SchemeFile(CSchemeDlg_Dem& p, const QString& name, int date)
    {
        const QString path = m_dir.file(name);
        ConditionModel& m = Model(p);
        // The pane's own model is borrowed to write the file: its lines are kept here and put back
        // after saving, so the caller sees no change.
        std::vector<ConditionLine> saved = m.Lines();
        m.Clear();
        const int i = m.AddItem();
        m.SetField(i, 0);
        m.Line(i).number[0] = date;
        m.Line(i).numberSet[0] = true;
        EXPECT_TRUE(SaveSchemeFile(m, path, kIdent, 1));
        m.SetLines(saved);
        // The lines were changed directly in the model, so the table model must be reset or the
        // view could go on showing stale rows.
        p.DemandCtrl().Control()->TableModel().Reset();
        return path;
    }
    UserAnswer FileAnswer(const QString& path) { return UserAnswer{IDOK, {{QStringLiteral("path"), path}}}; }
    // Three listed schemes a.dem, b.dem, c.dem (dates 1, 2, 3 of January 2024).
    void ListThree(CSchemeDlg_Dem& p, RecordingResponder& r)
    {
        for (const char* n : {"a.dem", "b.dem", "c.dem"}) {
            // The letter gives the day: 'a' - 'a' is 0, hence 20240101, and "c.dem" gets 20240103.
            // The answer is pushed first because the read command asks for a file at once.
            r.push(FileAnswer(SchemeFile(p, QString::fromLatin1(n), 20240101 + int(n[0] - 'a'))));
            p.OnCommand(dem::ID_SCHEME_READ);
        }
    }
    // What the popup that the action opens showed: where, and the enabled state of each command.
    // A key given is typed into it (a mnemonic chooses), else it is closed.
    struct Popup {
        // Stays false when the action opened no popup, so a test can tell that from a menu with no
        // commands.
        bool shown = false;
        QPoint at;
        std::map<int, bool> states;
    };
    // Opens a popup, records it and closes it again. The popup is expected to hold open() in its
    // own event loop, so the inspection is queued beforehand as a zero timer and runs inside that
    // loop.
    Popup OpenMenu(const std::function<void()>& open, Qt::Key key = Qt::Key_unknown)
    {
        Popup seen;
        QTimer::singleShot(0, [&] {
            QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            // Place and states are read before the key is sent, because the key may run a command
            // and close the popup.
            seen.shown = true;
            seen.at = popup->geometry().topLeft();
            // Separators are left out, so the size of the map is the number of commands in the
            // menu.
            for (QAction* a : popup->actions())
                if (!a->isSeparator())
                    seen.states[CIconMenu::CommandId(a)] = a->isEnabled();
            if (key != Qt::Key_unknown)
                QTest::keyClick(popup, key);
            else
                popup->close();
        });
        open();
        // The offscreen platform gives the activation back to no window when a popup closes.
        if (m_host.isVisible())
            QApplication::setActiveWindow(&m_host);
        return seen;
    }
    std::map<int, bool> MenuStates(const std::function<void()>& open) { return OpenMenu(open).states; }
    // The pane's window active, so that the keys go to the focused widget.
    void Activate()
    {
        // The ASSERT below returns from this function only; the calling test goes on after a
        // failure.
        QApplication::setActiveWindow(&m_host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_host));
    }
    // The two keys that open a menu where the focus is: the menu key as the window delivers it
    // (a menu event to the focused widget) and Shift+F10 as a key press.
    struct MenuRoute {
        // Named so that a failure inside the loop over both routes tells which key it was.
        const char* name;
        void (*press)();
    };
    static void MenuKey()
    {
        QWidget* fw = QApplication::focusWidget();
        ASSERT_NE(fw, nullptr);
        // The event carries the focused widget's top-left corner. A menu that opens at a line or
        // an entry further down has therefore taken its place from the focus and not from the
        // event.
        QContextMenuEvent e(QContextMenuEvent::Keyboard, QPoint(), fw->mapToGlobal(QPoint()));
        QApplication::sendEvent(fw, &e);
    }
    static void ShiftF10()
    {
        QWidget* fw = QApplication::focusWidget();
        ASSERT_NE(fw, nullptr);
        QTest::keyClick(fw, Qt::Key_F10, Qt::ShiftModifier);
    }
    // Plain function pointers, so they can be passed straight to OpenMenu as the action that opens
    // the menu.
    static constexpr MenuRoute kMenuRoutes[] = {{"menu key", &MenuKey}, {"Shift+F10", &ShiftF10}};
    // A widget's rectangle on the screen.
    static QRect OnScreen(const QWidget* w, const QRect& r) { return QRect(w->mapToGlobal(r.topLeft()), r.size()); }
    // Whether row i of the list is drawn in the current scheme's colour.
    bool DrawnAsCurrent(CSchemeDlg_Dem& p, int row)
    {
        QListWidget& list = p.SchemeList();
        const QRect r = list.visualItemRect(list.item(row));
        // Grabs just the row's rectangle, so the colour of a neighbouring row cannot count.
        const QImage img = list.viewport()->grab(r).toImage();
        // One pixel of exactly this colour is enough. Smoothed glyph edges are blends with the
        // background, so counting pixels would depend on the font.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (QColor(img.pixel(x, y)) == QColor(128, 0, 0))
                    return true;
        return false;
    }
    TestDir m_dir;
    // Shared with the pane by address; the view tests hand the same connection to the global
    // variant.
    ConnectionPtr m_conn;
    RecordsetPtr m_rs = std::make_shared<Recordset>();
    QWidget m_host;
    // One entry for each query the pane asked for; empty means that a refresh was refused.
    std::vector<QString> m_demanded;
};

TEST_F(SchemePane, DeclaresTheSevenFieldsAndTheValueLists)
{
    auto p = Make();
    // The database's own ID names its scheme list file, so each database keeps a separate list
    // under Data.
    Statement id(*m_conn, "SELECT sValue FROM System WHERE sKey='ID'");
    ASSERT_TRUE(id.Step());
    EXPECT_EQ(p->DatabaseId(), id.GetText(0));
    EXPECT_EQ(p->SchemeListPath(), m_dir.path() + QStringLiteral("/Data/") + id.GetText(0) + QStringLiteral(".dpr"));

    ConditionModel& m = Model(*p);
    // The order matters as well as the names: the tests choose a field by its index, 0 being the
    // date and 6 the remark.
    const char* names[] = {"nDate", "nInOut", "InExpSort.nID", "InExpSubSort.nID", "nAccountID", "nCurrID", "InOut.sRemark"};
    const int kinds[] = {101, 102, 6, 6, 5, 5, 1};
    const char* captions[] = {"日期", "金额", "分类", "细类", "帐户", "币种", "备注"};
    ASSERT_EQ(m.Fields().size(), 7u);
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Fields()[std::size_t(i)].name, QString::fromLatin1(names[i]));
        EXPECT_EQ(m.Fields()[std::size_t(i)].kind, kinds[i]);
        EXPECT_EQ(m.Fields()[std::size_t(i)].caption, QString::fromUtf8(captions[i]));
    }
    // An income category sits under 收入 in both trees; the orphan and the hidden sub-category are not offered.
    auto parentText = [&](int list, const char* text) {
        // Finds the first node with this text and names its parent. A parent is an index into the
        // same list, negative at the top; in list 3, "午餐" leads to "餐饮".
        for (const ValueNode& n : m.List(list))
            if (n.text == QString::fromUtf8(text))
                return n.parent < 0 ? QStringLiteral("(top)") : m.List(list)[std::size_t(n.parent)].text;
        return QStringLiteral("(absent)");
    };
    EXPECT_EQ(parentText(2, "工资收入"), QStringLiteral("收入"));
    EXPECT_EQ(parentText(2, "餐饮"), QStringLiteral("支出"));
    // List 3 goes one level deeper than list 2: direction, category, sub-category. The same
    // category must hang under the same direction in both.
    EXPECT_EQ(parentText(3, "工资收入"), QStringLiteral("收入"));
    EXPECT_EQ(parentText(3, "午餐"), QStringLiteral("餐饮"));
    EXPECT_EQ(parentText(3, "孤儿"), QStringLiteral("(absent)"));
    EXPECT_EQ(parentText(3, "隐藏"), QStringLiteral("(absent)"));
    QStringList accounts;
    for (const ValueNode& n : m.List(4))
        accounts << n.text;
    // Comparing the whole list also proves that the disabled account is missing and that the
    // unnamed one shows its number.
    EXPECT_EQ(accounts, (QStringList{QStringLiteral("银行储蓄卡"), QStringLiteral("账号：6222")}));
    ASSERT_EQ(m.List(5).size(), 1u);
    EXPECT_EQ(m.List(5)[0].text, QStringLiteral("人民币"));
}

// Rows of one serial are offered in the order they were added, as a file lists them, however the
// server keeps them (a changed row moves behind its twin there).
TEST_F(SchemePane, EqualSerialsAreOfferedInTheOrderTheyWereAdded)
{
    // Each pair shares one serial, so the serial alone cannot order it; 甲 is added before 乙 each
    // time.
    m_conn->Execute("INSERT INTO Account (sName, sCode, bEnable, nSerial) VALUES ('甲卡', '', 1, 7);"
                    "INSERT INTO Account (sName, sCode, bEnable, nSerial) VALUES ('乙卡', '', 1, 7);"
                    "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial) VALUES ('甲币', 'A', 1, 0, 7);"
                    "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial) VALUES ('乙币', 'B', 1, 0, 7);"
                    "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('甲类', 1, 70);"
                    "INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('乙类', 1, 70);");
    // Runs after the categories exist, because it looks up the parent's nID by name. Both
    // sub-categories get the same parent, so they are compared as siblings.
    m_conn->Execute("INSERT INTO InExpSubSort (nParentID, sName, nSerial) SELECT nID, '甲细类', 70 FROM InExpSort WHERE sName='甲类';"
                    "INSERT INTO InExpSubSort (nParentID, sName, nSerial) SELECT nID, '乙细类', 70 FROM InExpSort WHERE sName='甲类';");
    // Changes the first row of each pair only. Setting sName to itself rewrites the row and leaves
    // its content as it was.
    m_conn->Execute("UPDATE Account SET sCode = 'x' WHERE sName = '甲卡';"
                    "UPDATE [Currency] SET sSign = 'a' WHERE sName = '甲币';"
                    "UPDATE InExpSort SET sName = sName WHERE sName = '甲类';"
                    "UPDATE InExpSubSort SET sName = sName WHERE sName = '甲细类';");
    auto p = Make();
    ConditionModel& m = Model(*p);
    // Categories appear in lists 2 and 3, so that pair is checked in both.
    for (auto [list, first, second] : {std::tuple{2, "甲类", "乙类"}, std::tuple{3, "甲类", "乙类"},
                                       std::tuple{3, "甲细类", "乙细类"}, std::tuple{4, "甲卡", "乙卡"},
                                       std::tuple{5, "甲币", "乙币"}}) {
        SCOPED_TRACE(std::string(first) + " in list " + std::to_string(list));
        QStringList texts;
        for (const ValueNode& n : m.List(list))
            texts << n.text;
        // Checked first because indexOf gives -1 for a missing text, and -1 would pass the
        // comparison below.
        ASSERT_TRUE(texts.contains(QString::fromUtf8(first)) && texts.contains(QString::fromUtf8(second)));
        EXPECT_LT(texts.indexOf(QString::fromUtf8(first)), texts.indexOf(QString::fromUtf8(second)));
    }
}

// InExpSort.nType as the filter pane reads it: 0 is income, any other value (one that no short
// holds, a negative one, text) is expense.
TEST_F(SchemePane, CategoryTypesOutsideAShortAreExpense)
{
    // The large values are multiples of a power of two: 65536 and -65536 cut to 16 bits give 0,
    // and 4294967296 cut to 32 bits does too. A narrowing read would therefore turn these expenses
    // into income.
    const struct {
        const char* name;
        const char* type;
        const char* parent;
        bool fileOnly;  // a file's integer column holds it, a server's refuses it
    } cases[] = {
        {"类型65536", "65536", "支出", false}, {"类型-65536", "-65536", "支出", false},
        {"类型大数", "4294967296", "支出", true}, {"类型零", "0", "收入", false},
        {"类型负一", "-1", "支出", false},      {"类型文字", "'x'", "支出", true},
    };
    // The type goes into the statement unquoted, so the numbers arrive as numbers and the text
    // case brings its own quotes.
    for (const auto& c : cases)
        if (!(c.fileOnly && TestOnServer()))
            m_conn->Execute(QStringLiteral("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('%1', %2, 50)")
                                .arg(QString::fromUtf8(c.name), QString::fromLatin1(c.type)));
    auto p = Make();
    ConditionModel& m = Model(*p);
    for (int list : {2, 3}) {
        for (const auto& c : cases) {
            if (c.fileOnly && TestOnServer())
                continue;
            SCOPED_TRACE(std::string(c.name) + " in list " + std::to_string(list));
            // A category that is missing from the list fails with this word instead of an empty
            // text.
            QString parent = QStringLiteral("(absent)");
            for (const ValueNode& n : m.List(list))
                if (n.text == QString::fromUtf8(c.name))
                    parent = n.parent < 0 ? QStringLiteral("(top)") : m.List(list)[std::size_t(n.parent)].text;
            EXPECT_EQ(parent, QString::fromUtf8(c.parent));
        }
    }
}

TEST_F(SchemePane, LineCommandsAndTheDeleteKey)
{
    auto p = Make();
    CKTDemandCtrl& c = p->DemandCtrl();
    QTableView* view = c.Control()->View();
    p->OnCommand(dem::ID_COND_INSERT);  // nothing selected: appended, not selected
    EXPECT_EQ(c.GetItemCount(), 1);
    EXPECT_EQ(c.GetCurSel(), -1);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);  // no selection: nothing
    EXPECT_EQ(c.GetItemCount(), 1);
    p->OnCommand(dem::ID_COND_ADD);
    // Unlike the insert above, adding selects the new line, which the level commands below then
    // act on.
    EXPECT_EQ(c.GetCurSel(), 1);
    p->OnCommand(dem::ID_COND_RIGHT);
    EXPECT_EQ(Model(*p).Line(1).level, 1);
    p->OnCommand(dem::ID_COND_LEFT);
    EXPECT_EQ(Model(*p).Line(1).level, 0);
    p->OnCommand(dem::ID_COND_INSERT);
    // A line is selected now, so the two deletes that follow bring the count from 3 to 2 to 1. The
    // second one works only if a line is still selected after the first.
    EXPECT_EQ(c.GetItemCount(), 3);
    QTest::keyClick(view, Qt::Key_Delete);  // the table itself, not a cell editor
    EXPECT_EQ(c.GetItemCount(), 2);
    p->OnCommand(dem::ID_COND_DELETE);
    EXPECT_EQ(c.GetItemCount(), 1);

    RecordingResponder r;
    // The refusal comes first and must leave the line in place; the same command with IDYES then
    // empties the control.
    r.push(IDNO);
    p->OnCommand(dem::ID_COND_CLEAR);
    EXPECT_EQ(c.GetItemCount(), 1);
    ASSERT_EQ(r.questions().size(), 1u);
    EXPECT_EQ(r.lastText(), QStringLiteral("是否清空查询条件？"));
    EXPECT_EQ(r.questions()[0].icon, MsgIcon::Question);
    EXPECT_EQ(r.questions()[0].defaultButton, MsgDefault::Second);  // 否: a stray Enter clears nothing
    r.push(IDYES);
    p->OnCommand(dem::ID_COND_CLEAR);
    EXPECT_EQ(c.GetItemCount(), 0);
}

TEST_F(SchemePane, ConditionMenuGreysWhatCannotApply)
{
    auto p = Make();
    QWidget* viewport = p->DemandCtrl().Control()->View()->viewport();
    // A real right click on the table, which has no line under it yet.
    auto open = [&] { QTest::mouseClick(viewport, Qt::RightButton, {}, QPoint(20, 40)); };
    std::map<int, bool> s = MenuStates(open);
    // Nine is the six greyed and three enabled commands checked below, so a command added to the
    // menu fails here until it gets a check.
    ASSERT_EQ(s.size(), 9u);
    for (int id : {dem::ID_COND_DELETE, dem::ID_COND_LEFT, dem::ID_COND_RIGHT, dem::ID_COND_INSERT, dem::ID_COND_CLEAR,
                   dem::IDC_SCHEME_REFRESH})
        EXPECT_FALSE(s[id]) << id;
    for (int id : {dem::ID_COND_ADD, dem::ID_SCHEME_SAVE, dem::ID_SCHEME_SAVEAS})
        EXPECT_TRUE(s[id]) << id;

    // A line exists but none is selected: clearing and refreshing become possible, while deleting
    // still has nothing to act on.
    p->DemandCtrl().AddItem(1);
    s = MenuStates(open);
    EXPECT_TRUE(s[dem::ID_COND_CLEAR]);
    EXPECT_TRUE(s[dem::IDC_SCHEME_REFRESH]);
    EXPECT_FALSE(s[dem::ID_COND_DELETE]);
    p->DemandCtrl().SetCurSel(0);
    // Opened by a direct call, so that no mouse event touches the selection just made.
    s = MenuStates([&] { p->ShowConditionMenu(QPoint(30, 30)); });
    for (int id : {dem::ID_COND_DELETE, dem::ID_COND_LEFT, dem::ID_COND_RIGHT, dem::ID_COND_INSERT})
        EXPECT_TRUE(s[id]) << id;
}

// Without a mouse: the menu key or Shift+F10 on the table opens the condition menu, at its
// top-left while there is no line and at the focused line after, greyed as the right button's.
TEST_F(SchemePane, KeysOpenTheConditionMenuAtTheFocusedLine)
{
    for (const MenuRoute& route : kMenuRoutes) {
        SCOPED_TRACE(route.name);
        // A new pane for each key, so the second route starts from an empty control as well.
        auto p = Make();
        Activate();
        CKTDemandCtrl& c = p->DemandCtrl();
        QTableView* view = c.Control()->View();
        view->setFocus();
        // The typed mnemonic both closes the popup and runs the command, which the line count
        // below confirms.
        const Popup empty = OpenMenu(route.press, Qt::Key_A);  // 增加(&A)
        EXPECT_TRUE(empty.shown);
        // With no line to point at, the menu falls back to the control's own corner.
        EXPECT_EQ(empty.at, c.mapToGlobal(QPoint(0, 0)));
        EXPECT_TRUE(empty.states.count(dem::ID_COND_ADD) && empty.states.at(dem::ID_COND_ADD));
        for (int id : {dem::ID_COND_DELETE, dem::ID_COND_RIGHT, dem::ID_COND_CLEAR})
            EXPECT_TRUE(empty.states.count(id) && !empty.states.at(id)) << id;
        EXPECT_EQ(c.GetItemCount(), 1);
        EXPECT_EQ(c.GetCurSel(), 0);

        // The new line's field editor has the focus now; it passes the key on.
        const QRect line = OnScreen(view->viewport(), view->visualRect(view->currentIndex()));
        // The line's rectangle was taken before this call, because the A typed here adds a second
        // line and moves the current index to it.
        const Popup one = OpenMenu(route.press, Qt::Key_A);
        EXPECT_TRUE(one.shown);
        EXPECT_TRUE(line.contains(one.at)) << one.at.x() << "," << one.at.y();
        for (int id : {dem::ID_COND_DELETE, dem::ID_COND_RIGHT, dem::ID_COND_CLEAR})
            EXPECT_TRUE(one.states.count(id) && one.states.at(id)) << id;
        EXPECT_EQ(c.GetItemCount(), 2);
        EXPECT_TRUE(OpenMenu(route.press, Qt::Key_R).shown);  // 右移增大等级(&R) on the second line
        // The count is tested first, so a line that was not added shows up as -1 instead of an
        // index past the end.
        EXPECT_EQ(c.GetItemCount() > 1 ? Model(*p).Line(1).level : -1, 1);
    }
}

// The same keys on the scheme list open the scheme menu at the focused entry, or at the list's
// top-left when no entry has the focus, greyed as the right button's; its commands then work.
TEST_F(SchemePane, KeysOpenTheSchemeMenuAtTheFocusedEntry)
{
    for (const MenuRoute& route : kMenuRoutes) {
        SCOPED_TRACE(route.name);
        auto p = Make();
        Activate();
        RecordingResponder r;
        ListThree(*p, r);
        QListWidget& list = p->SchemeList();
        list.setFocus();
        // Row 1 is b.dem. Being in the middle, it can move both up and down, so both commands must
        // be enabled.
        list.setCurrentRow(1);
        const Popup at = OpenMenu(route.press, Qt::Key_S);  // 选入查询方案(&S)
        EXPECT_TRUE(at.shown);
        EXPECT_TRUE(OnScreen(list.viewport(), list.visualItemRect(list.item(1))).contains(at.at))
            << at.at.x() << "," << at.at.y();
        for (int id : {dem::ID_SCHEME_SELECT, dem::ID_SCHEME_UP, dem::ID_SCHEME_DOWN})
            EXPECT_TRUE(at.states.count(id) && at.states.at(id)) << id;
        // The command for a new scheme is grey here because listing files makes none of them
        // current. After S has chosen b.dem it must be enabled, as checked below.
        EXPECT_TRUE(at.states.count(dem::ID_SCHEME_NEW) && !at.states.at(dem::ID_SCHEME_NEW));
        EXPECT_EQ(p->CurrentScheme(), p->ItemAt(1));
        // 20240102 is the date stored in b.dem, so the file itself was loaded and not just marked.
        EXPECT_EQ(Model(*p).Count() > 0 ? Model(*p).Line(0).number[0] : 0, 20240102);

        // The current item and the selection are separate in a list widget; both have to go for
        // the list to have no focused entry.
        list.setCurrentItem(nullptr);
        list.clearSelection();
        const Popup none = OpenMenu(route.press);
        EXPECT_TRUE(none.shown);
        EXPECT_EQ(none.at, list.mapToGlobal(QPoint(0, 0)));
        for (int id : {dem::ID_SCHEME_SELECT, dem::ID_SCHEME_REMOVE, dem::ID_SCHEME_UP})
            EXPECT_TRUE(none.states.count(id) && !none.states.at(id)) << id;
        EXPECT_TRUE(none.states.count(dem::ID_SCHEME_NEW) && none.states.at(dem::ID_SCHEME_NEW));
    }
}

TEST_F(SchemePane, RefreshHandsTheConditionToDemandOrExplains)
{
    auto p = Make();
    RecordingResponder r;
    p->OnCommand(dem::IDC_SCHEME_REFRESH);  // empty: no query, and the user is told how to add a line
    EXPECT_TRUE(m_demanded.empty());
    ASSERT_EQ(r.questions().size(), 1u);
    EXPECT_EQ(r.lastText(), QStringLiteral("还没有查询条件：右键单击或按菜单键添加条件。"));
    EXPECT_EQ(r.questions()[0].icon, MsgIcon::Information);

    // A line without a field cannot become a condition; the message must name the line by its
    // number, counted from 1.
    p->OnCommand(dem::ID_COND_ADD);
    p->OnCommand(dem::IDC_SCHEME_REFRESH);
    EXPECT_TRUE(m_demanded.empty());
    ASSERT_EQ(r.questions().size(), 2u);
    EXPECT_EQ(r.lastText(), QStringLiteral("第1行：请选择字段。"));
    EXPECT_EQ(r.questions()[1].icon, MsgIcon::Stop);

    ConditionModel& m = Model(*p);
    m.SetField(0, 6);
    m.SetOperator(0, Op::Contains);
    m.Line(0).text = QStringLiteral("it's");
    p->OnCommand(dem::IDC_SCHEME_REFRESH);
    // Exactly one entry, so the two refused refreshes before it ran no query.
    ASSERT_EQ(m_demanded.size(), 1u);
    // The quote in the text is doubled for the SQL literal: it's becomes 'it''s'.
    EXPECT_EQ(m_demanded[0], QStringLiteral("instr(InOut.sRemark,'it''s')>0"));
}

// The scheme saved under a new name becomes the current one: the next 保存方案 writes its file
// without asking again.
TEST_F(SchemePane, SaveWithoutCurrentSchemeAsksOnceAndMakesItCurrent)
{
    auto p = Make();
    RecordingResponder r;
    p->OnCommand(dem::ID_COND_ADD);
    // The line has a field but no date. Saving accepts that, as completeness matters only for a
    // refresh.
    Model(*p).SetField(0, 0);
    const QString path = m_dir.file(QStringLiteral("月度.dem"));
    // The answer has no extension, and the file must still end up as 月度.dem, with the caption
    // taken from the name without it.
    r.push(FileAnswer(m_dir.file(QStringLiteral("月度"))));  // no extension typed
    p->OnCommand(dem::IDC_SCHEME_SAVE);
    ASSERT_EQ(r.questions().size(), 1u);
    EXPECT_EQ(r.questions()[0].kind, QStringLiteral("savefile"));
    EXPECT_EQ(r.questions()[0].fields.value(QStringLiteral("filter")).toString(),
              QStringLiteral("查询文件(*.dem)|*.dem|所有文件(*.*)|*.*|"));
    EXPECT_EQ(r.questions()[0].fields.value(QStringLiteral("defaultExt")).toString(), QStringLiteral("dem"));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_EQ(p->SchemeList().count(), 1);
    EXPECT_EQ(p->ItemAt(0)->sCaption, QStringLiteral("月度"));
    EXPECT_EQ(p->ItemAt(0)->sPath, path);
    EXPECT_EQ(p->CurrentScheme(), p->ItemAt(0));
    EXPECT_TRUE(DrawnAsCurrent(*p, 0));
    // Read from disk while the pane is still open, so the list is stored with the change and not
    // on closing.
    EXPECT_EQ(ReadSchemeList(p->SchemeListPath(), QString()).size(), 1u);

    // Saving again writes the current scheme's file without asking.
    Model(*p).Line(0).number[0] = 20240505;
    Model(*p).Line(0).numberSet[0] = true;
    // The menu's command this time, where the button's was used above; both must reach the same
    // file.
    p->OnCommand(dem::ID_SCHEME_SAVE);
    EXPECT_EQ(r.questions().size(), 1u);
    EXPECT_EQ(p->SchemeList().count(), 1);
    // A separate model with just the date field reads the file back, so the check does not depend
    // on the pane's state.
    ConditionModel check;
    check.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate);
    ASSERT_TRUE(LoadSchemeFile(check, path, kIdent, 1));
    EXPECT_EQ(check.Line(0).number[0], 20240505);

    // A new scheme has none current: 保存方案 asks again, and Cancel changes nothing.
    p->OnCommand(dem::ID_SCHEME_NEW);
    r.push(IDCANCEL);
    p->OnCommand(dem::IDC_SCHEME_SAVE);
    EXPECT_EQ(r.questions().size(), 2u);
    EXPECT_EQ(r.questions()[1].kind, QStringLiteral("savefile"));
    EXPECT_EQ(p->SchemeList().count(), 1);
    // Cancelling must leave no current scheme, or the next save would write to a file that nobody
    // chose.
    EXPECT_EQ(p->CurrentScheme(), nullptr);
}

// Saving to a file that is already listed, under its own path or through a link, keeps one entry
// (with its caption) and makes it current.
TEST_F(SchemePane, SaveAsToAListedFileReusesItsEntry)
{
    auto p = Make();
    RecordingResponder r;
    ListThree(*p, r);
    ASSERT_EQ(p->SchemeList().count(), 3);
    const QString second = p->ItemAt(1)->sPath;
    const QString link = m_dir.file(QStringLiteral("link.dem"));
    // The link has another path text but leads to the same file, so comparing the texts alone
    // would add a fourth entry.
    ASSERT_TRUE(QFile::link(second, link));
    for (const QString& target : {second, link}) {
        SCOPED_TRACE(target.toStdString());
        // Starting a new scheme leaves none current, so the check below shows that saving itself
        // made the entry current.
        p->OnCommand(dem::ID_SCHEME_NEW);
        p->OnCommand(dem::ID_COND_ADD);
        Model(*p).SetField(0, 0);
        r.push(FileAnswer(target));
        p->OnCommand(dem::ID_SCHEME_SAVEAS);
        EXPECT_EQ(p->SchemeList().count(), 3);
        EXPECT_EQ(ReadSchemeList(p->SchemeListPath(), QString()).size(), 3u);
        EXPECT_EQ(p->CurrentScheme(), p->ItemAt(1));
        // The entry keeps its caption "b" even when the chosen path was link.dem.
        EXPECT_EQ(p->ItemAt(1)->sCaption, QStringLiteral("b"));
    }
}

TEST_F(SchemePane, ReadInTakesExistingFilesOnly)
{
    auto p = Make();
    RecordingResponder r;
    // The path of a file that does not exist, so the pane must refuse it after the dialog was
    // answered.
    r.push(FileAnswer(m_dir.file(QStringLiteral("nowhere.dem"))));
    p->OnCommand(dem::ID_SCHEME_READ);
    // The file dialog is recorded first and the explanation follows it, which is why the text is
    // taken from the last question.
    ASSERT_GE(r.questions().size(), 1u);
    EXPECT_EQ(r.questions()[0].kind, QStringLiteral("openfile"));
    EXPECT_EQ(p->SchemeList().count(), 0);
    EXPECT_TRUE(r.lastText().contains(QStringLiteral("不存在")));
    ListThree(*p, r);
    EXPECT_EQ(p->SchemeList().count(), 3);
    EXPECT_EQ(p->ItemAt(2)->sCaption, QStringLiteral("c"));
    // Reading schemes in only lists them; one becomes current when it is selected.
    EXPECT_EQ(p->CurrentScheme(), nullptr);
}

TEST_F(SchemePane, SelectLoadsTheSchemeAndABadFileIsExplained)
{
    auto p = Make();
    RecordingResponder r;
    ListThree(*p, r);
    const QPoint at = p->SchemeList().visualItemRect(p->SchemeList().item(1)).center();
    // A press comes before the double click, as it does with a real mouse.
    QTest::mousePress(p->SchemeList().viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(p->SchemeList().viewport(), Qt::LeftButton, {}, at);
    ASSERT_EQ(p->CurrentScheme(), p->ItemAt(1));
    EXPECT_EQ(Model(*p).Line(0).number[0], 20240102);
    EXPECT_TRUE(DrawnAsCurrent(*p, 1));
    EXPECT_FALSE(DrawnAsCurrent(*p, 0));

    QFile f(p->ItemAt(2)->sPath);
    // Spoils c.dem while b.dem is the current scheme, so the failed load below has something to
    // lose.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("not a scheme");
    f.close();
    const std::size_t before = r.questions().size();
    p->SchemeList().setCurrentRow(2);
    p->OnCommand(dem::ID_SCHEME_SELECT);
    // One explanation and no more; a second message for the same file would fail here.
    ASSERT_EQ(r.questions().size(), before + 1);
    EXPECT_TRUE(r.lastText().startsWith(QStringLiteral("选入查询方案时发生如下错误：\r\n\r\n")));
    EXPECT_TRUE(r.lastText().contains(QStringLiteral("不是查询方案文件")));
    EXPECT_EQ(p->DemandCtrl().GetItemCount(), 0);  // cleared
    // No scheme is current any more, so 保存方案 asks for a file instead of emptying b.dem.
    EXPECT_EQ(p->CurrentScheme(), nullptr);
    r.push(IDCANCEL);
    p->OnCommand(dem::IDC_SCHEME_SAVE);
    EXPECT_EQ(r.questions().back().kind, QStringLiteral("savefile"));
    ConditionModel b;
    b.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate);
    ASSERT_TRUE(LoadSchemeFile(b, p->ItemAt(1)->sPath, kIdent, 1));
    EXPECT_EQ(b.Count(), 1);
}

// Enter and the keypad's Enter on an entry select its scheme, as a double click does: reached
// with the arrow keys, or focused without being selected.
TEST_F(SchemePane, EnterSelectsTheFocusedScheme)
{
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter};
    for (Qt::Key key : keys) {
        SCOPED_TRACE(key);
        auto p = Make();
        Activate();
        RecordingResponder r;
        ListThree(*p, r);
        QListWidget& list = p->SchemeList();
        list.setFocus();
        list.setCurrentRow(0);
        // Two steps down from row 0 reach row 2, so c.dem with 20240103 is expected.
        QTest::keyClick(&list, Qt::Key_Down);
        QTest::keyClick(&list, Qt::Key_Down);
        // Qt reports the keypad's Enter with the keypad modifier, so the test sends it that way
        // too.
        QTest::keyClick(&list, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(p->CurrentScheme(), p->ItemAt(2));
        EXPECT_EQ(Model(*p).Count() > 0 ? Model(*p).Line(0).number[0] : 0, 20240103);
        EXPECT_TRUE(DrawnAsCurrent(*p, 2));

        // NoUpdate moves the focus to row 1 without selecting it. Enter must then act on the
        // focused entry and select it as well.
        list.setCurrentItem(list.item(1), QItemSelectionModel::NoUpdate);
        list.clearSelection();
        QTest::keyClick(&list, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(p->CurrentScheme(), p->ItemAt(1));
        EXPECT_EQ(Model(*p).Count() > 0 ? Model(*p).Line(0).number[0] : 0, 20240102);
        EXPECT_TRUE(list.item(1)->isSelected());
    }
}

TEST_F(SchemePane, RemoveMovesSelectionAndClearsOnlyForTheCurrentScheme)
{
    auto p = Make();
    RecordingResponder r;
    ListThree(*p, r);
    QListWidget& list = p->SchemeList();
    list.setCurrentRow(0);
    // a.dem becomes current, so that removing another entry can be told from removing the current
    // one.
    p->OnCommand(dem::ID_SCHEME_SELECT);
    const SchemeItem* current = p->CurrentScheme();
    ASSERT_NE(current, nullptr);

    // The refusal is tried first: all three entries must stay.
    r.push(IDNO);
    list.setCurrentRow(2);
    p->OnCommand(dem::ID_SCHEME_REMOVE);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(r.lastText(), QStringLiteral("是否移除选择的查询方案？"));
    EXPECT_EQ(r.questions().back().defaultButton, MsgDefault::Second);  // 否: a stray Enter removes nothing

    r.push(IDYES);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Delete);  // the last of three
    EXPECT_EQ(list.count(), 2);
    // With the last row gone the selection moves up to the new last one, row 1.
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_EQ(p->DemandCtrl().GetItemCount(), 1);  // another entry: the control keeps its lines
    // The stored list shrinks at once, although the scheme file itself is left on disk.
    EXPECT_EQ(ReadSchemeList(p->SchemeListPath(), QString()).size(), 2u);
    EXPECT_TRUE(QFile::exists(m_dir.file(QStringLiteral("c.dem"))));  // the file stays

    r.push(IDYES);
    list.setCurrentRow(0);
    p->OnCommand(dem::ID_SCHEME_REMOVE);  // the current one
    EXPECT_EQ(p->CurrentScheme(), nullptr);
    EXPECT_EQ(p->DemandCtrl().GetItemCount(), 0);
    // The entry that moved up into row 0 is selected, so the next removal needs no new choice.
    EXPECT_EQ(list.currentRow(), 0);
    r.push(IDYES);
    p->OnCommand(dem::ID_SCHEME_REMOVE);  // the only one
    EXPECT_EQ(list.count(), 0);
    // An empty list must not keep a selection that points at a removed entry.
    EXPECT_TRUE(list.selectedItems().isEmpty());
    EXPECT_TRUE(ReadSchemeList(p->SchemeListPath(), QString()).empty());
}

TEST_F(SchemePane, MovesKeepTheCurrentSchemeBoldAndTheFileInOrder)
{
    auto p = Make();
    RecordingResponder r;
    ListThree(*p, r);
    QListWidget& list = p->SchemeList();
    list.setCurrentRow(1);
    p->OnCommand(dem::ID_SCHEME_SELECT);
    // Kept as a pointer: a move must carry the same item along, because the current scheme is
    // compared by identity.
    const SchemeItem* b = p->ItemAt(1);
    p->OnCommand(dem::ID_SCHEME_UP);
    EXPECT_EQ(p->ItemAt(0), b);
    EXPECT_EQ(list.currentRow(), 0);
    EXPECT_EQ(p->CurrentScheme(), b);
    EXPECT_TRUE(DrawnAsCurrent(*p, 0));
    EXPECT_FALSE(DrawnAsCurrent(*p, 1));
    // At the edge the command does nothing; it must not wrap round to the other end.
    p->OnCommand(dem::ID_SCHEME_UP);  // already first
    EXPECT_EQ(p->ItemAt(0), b);
    list.setCurrentRow(0);
    // Two steps take b from the first row to the last: b, a, c becomes a, b, c and then a, c, b.
    p->OnCommand(dem::ID_SCHEME_DOWN);
    p->OnCommand(dem::ID_SCHEME_DOWN);
    EXPECT_EQ(p->ItemAt(2), b);
    EXPECT_EQ(list.currentRow(), 2);
    p->OnCommand(dem::ID_SCHEME_DOWN);  // already last
    EXPECT_TRUE(DrawnAsCurrent(*p, 2));
    QStringList captions;
    // Reads the stored list again, so the order on disk is checked and not just the one on screen.
    for (const SchemeItem& i : ReadSchemeList(p->SchemeListPath(), QString()))
        captions << i.sCaption;
    EXPECT_EQ(captions, (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
}

TEST_F(SchemePane, SchemeMenuGreysBySelectionAndCurrentScheme)
{
    auto p = Make();
    RecordingResponder r;
    ListThree(*p, r);
    QListWidget& list = p->SchemeList();
    list.clearSelection();
    auto open = [&] { p->ShowSchemeMenu(QPoint(20, 20)); };
    std::map<int, bool> s = MenuStates(open);
    // Seven is the six greyed commands below plus reading in, which needs neither a selection nor
    // a current scheme.
    ASSERT_EQ(s.size(), 7u);
    for (int id : {dem::ID_SCHEME_SELECT, dem::ID_SCHEME_REMOVE, dem::ID_SCHEME_UP, dem::ID_SCHEME_DOWN, dem::ID_SCHEME_ATTR,
                   dem::ID_SCHEME_NEW})
        EXPECT_FALSE(s[id]) << id;
    EXPECT_TRUE(s[dem::ID_SCHEME_READ]);
    list.setCurrentRow(0);
    // The click lands on row 0, already current, so moving up is grey while moving down is not.
    s = MenuStates([&] { QTest::mouseClick(list.viewport(), Qt::RightButton, {}, QPoint(10, 5)); });
    EXPECT_FALSE(s[dem::ID_SCHEME_UP]);
    EXPECT_TRUE(s[dem::ID_SCHEME_DOWN]);
    EXPECT_TRUE(s[dem::ID_SCHEME_SELECT]);
    list.setCurrentRow(2);
    // Selecting the last entry also makes it current, which enables the command for a new scheme.
    p->OnCommand(dem::ID_SCHEME_SELECT);
    s = MenuStates(open);
    EXPECT_TRUE(s[dem::ID_SCHEME_UP]);
    EXPECT_FALSE(s[dem::ID_SCHEME_DOWN]);
    EXPECT_TRUE(s[dem::ID_SCHEME_NEW]);
    p->OnCommand(dem::ID_SCHEME_NEW);
    EXPECT_EQ(p->CurrentScheme(), nullptr);
    EXPECT_EQ(p->DemandCtrl().GetItemCount(), 0);
    // A new scheme empties the control and leaves the listed entries alone.
    EXPECT_EQ(list.count(), 3);
}

TEST_F(SchemePane, PropertiesRenameAndTheListReadsBackNextTime)
{
    // Declared outside the block, so it serves the first pane for its whole life and is still
    // there for the second.
    RecordingResponder r;
    {
        auto p = Make();
        ListThree(*p, r);
        p->SchemeList().setCurrentRow(1);
        // A cancelled dialog still hands back a name, which must not reach the entry.
        r.push(UserAnswer{IDCANCEL, {{QStringLiteral("name"), QStringLiteral("ignored")}}});
        p->OnCommand(dem::ID_SCHEME_ATTR);
        EXPECT_EQ(r.questions().back().kind, QStringLiteral("schemeattr"));
        EXPECT_EQ(r.questions().back().fields.value(QStringLiteral("path")).toString(), m_dir.file(QStringLiteral("b.dem")));
        EXPECT_EQ(p->ItemAt(1)->sCaption, QStringLiteral("b"));
        // A name that starts with an equals sign and holds a line break must come back from the
        // list file unchanged.
        r.push(UserAnswer{IDOK, {{QStringLiteral("name"), QStringLiteral("=两行\n方案")}}});
        p->OnCommand(dem::ID_SCHEME_ATTR);
        EXPECT_EQ(p->ItemAt(1)->sCaption, QStringLiteral("=两行\n方案"));
    }
    // The first pane is gone by now, so what this one shows was read from the file named by the
    // database's ID.
    auto again = Make();  // the same database opened again
    ASSERT_EQ(again->SchemeList().count(), 3);
    EXPECT_EQ(again->ItemAt(1)->sCaption, QStringLiteral("=两行\n方案"));
    EXPECT_EQ(again->ItemAt(1)->sPath, m_dir.file(QStringLiteral("b.dem")));
}

TEST_F(SchemePane, AListThatCannotBeWrittenIsReported)
{
    auto p = Make();
    // The list is stored in the folder Data. With a plain file of that name in its place the
    // folder cannot be made, so writing the list has to fail.
    QFile blocker(m_dir.file(QStringLiteral("Data")));  // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    RecordingResponder r;
    r.push(FileAnswer(SchemeFile(*p, QStringLiteral("a.dem"), 20240101)));
    p->OnCommand(dem::ID_SCHEME_READ);
    EXPECT_TRUE(r.lastText().contains(QStringLiteral("无法保存查询方案列表"))) << r.lastText().toStdString();
    EXPECT_EQ(r.questions().back().icon, MsgIcon::Warning);
}

TEST_F(SchemePane, EscapeDoesNothingAndButtonsFollowTheWidth)
{
    auto p = Make();
    // The pane is part of a larger view, so Escape must not close it as it would a dialog.
    QTest::keyClick(p.get(), Qt::Key_Escape);
    EXPECT_TRUE(p->isVisible());
    QWidget* refresh = p->GetDlgItem(dem::IDC_SCHEME_REFRESH);
    QWidget* save = p->GetDlgItem(dem::IDC_SCHEME_SAVE);
    // QRect::right() is the last column inside the rectangle, so width() - 1 means flush with the
    // edge.
    EXPECT_EQ(refresh->geometry().right(), p->width() - 1);
    EXPECT_TRUE(save->isVisible());
    EXPECT_EQ(p->DemandCtrl().geometry().topLeft(), QPoint(6, 6));
    // Leaves room for one button only: the save button has to hide and the refresh button stays.
    p->resize(refresh->width() + 20, p->height());
    EXPECT_FALSE(save->isVisible());
    EXPECT_TRUE(refresh->isVisible());
    // The bottom row is counted inclusively, so height() - 7 leaves six free pixels, the same
    // margin as at the top left.
    EXPECT_EQ(p->SchemeList().geometry().bottom(), p->height() - 7);
}

TEST_F(SchemePane, DetailModeOfTheViewRunsTheSchemeCondition)
{
    // The remarks differ in the quote and in the percent sign. instr takes both as plain
    // characters, so only the first row may match.
    Statement(*m_conn, "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, nSurplus)"
                       " VALUES (20240105, 1, 1, -2550, 1, 1, 6, 'it''s 50%', 0), (20240106, 2, 1, -100, 1, 1, 6, 'its 50x', 0)")
        .Run();
    // Set before the view is built, as the view is given no connection in any other way here.
    PVGetVariant().m_pConnection = m_conn;
    PVGetVariant().m_pRecordset = m_rs;
    {
        CDemandDlg_Dem view(&m_host);
        view.CreateDlg(&m_host);
        view.resize(800, 500);
        view.ShowDlg(true);
        CSchemeDlg_Dem& pane = view.SchemePane();
        EXPECT_FALSE(pane.isHidden());  // detail mode at first start
        EXPECT_TRUE(view.FilterPane().isHidden());
        ASSERT_EQ(Model(pane).Fields().size(), 7u);
        pane.OnCommand(dem::ID_COND_ADD);
        Model(pane).SetField(0, 6);
        Model(pane).SetOperator(0, Op::Contains);
        Model(pane).Line(0).text = QStringLiteral("it's 50%");
        view.OnCommand(dem::IDC_BUTTON_REFRESH);  // 刷新 of the view: the visible pane's refresh
        EXPECT_EQ(view.LastCondition(), QStringLiteral("instr(InOut.sRemark,'it''s 50%')>0"));
        // The match is in row 1 of two, so row 0 holds no record and the second remark was left
        // out.
        ASSERT_EQ(view.Grid().GetRows(), 2);
        EXPECT_EQ(view.Grid().GetCellValue(1, 7), QStringLiteral("it's 50%"));
        view.DestroyWindow();
    }
    // Reset after the view is destroyed, so that nothing uses the connection any more and no later
    // test finds it here.
    PVGetVariant().m_pConnection.reset();
    PVGetVariant().m_pRecordset.reset();
}

// In detail mode the empty condition control says how a line is added, painted in its middle;
// the first line takes its place. 刷新 of the view (button or Alt+R) with no line says so too.
// An unset field of the line reads "请选择" whole in the pane's font and width.
TEST_F(SchemePane, TheEmptyControlSaysHowToAddALine)
{
    PVGetVariant().m_pConnection = m_conn;
    PVGetVariant().m_pRecordset = m_rs;
    {
        CDemandDlg_Dem view(&m_host);
        view.CreateDlg(&m_host);
        view.resize(800, 500);
        view.ShowDlg(true);
        m_host.show();
        // The drawing is measured in pixels below, so the window has to be on screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
        CSchemeDlg_Dem& pane = view.SchemePane();
        ASSERT_FALSE(pane.isHidden());
        ConditionControl* ctrl = pane.DemandCtrl().Control();
        EXPECT_EQ(ctrl->PlaceholderText(), QStringLiteral("右键单击或按菜单键添加条件"));
        QWidget* viewport = ctrl->View()->viewport();
        // Ink in the middle band of the viewport: the hint, or nothing once a line is there.
        auto inked = [&] {
            // Counts pixels that differ from the base colour in the middle third; of 300 rows
            // these are rows 100 to 199.
            const QImage shot = viewport->grab().toImage();
            const QColor base = viewport->palette().color(QPalette::Base);
            int n = 0;
            for (int y = shot.height() / 3; y < shot.height() * 2 / 3; ++y)
                for (int x = 0; x < shot.width(); ++x)
                    n += shot.pixelColor(x, y) != base;
            return n;
        };
        // A small threshold: any readable text passes it, while a few stray pixels do not.
        EXPECT_GT(inked(), 20);
        RecordingResponder r;
        view.OnCommand(dem::IDC_BUTTON_REFRESH);
        ASSERT_EQ(r.questions().size(), 1u);
        EXPECT_EQ(r.lastText(), QStringLiteral("还没有查询条件：右键单击或按菜单键添加条件。"));
        // The empty condition must stop before the query, or the view would have recorded one.
        EXPECT_EQ(view.LastCondition(), QString());

        pane.OnCommand(dem::ID_COND_ADD);
        // The first line sits at the top, above the measured band, so zero means that the hint is
        // gone.
        EXPECT_EQ(inked(), 0);
        QTableView* table = ctrl->View();
        const QModelIndex field = table->model()->index(0, ConditionTableModel::ColField);
        EXPECT_EQ(field.data().toString(), QStringLiteral("请选择"));
        // An item view keeps this margin on both sides of a cell's text, the style's focus margin
        // plus one. The column must hold the text in what remains.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        EXPECT_GE(table->visualRect(field).width() - 2 * margin,
                  table->fontMetrics().horizontalAdvance(QStringLiteral("请选择")))
            << table->font().family().toStdString();
        view.DestroyWindow();
    }
    PVGetVariant().m_pConnection.reset();
    PVGetVariant().m_pRecordset.reset();
}

TEST(SchemeAttrDlg, ShowsNameAndReadOnlyPathAndTakesTheEditedName)
{
    CSchemeAttrDlg_Dem dlg;
    // The members are set first because InitDialog copies them into the edit boxes.
    dlg.m_strName = QStringLiteral("月度");
    dlg.m_strPath = QStringLiteral("/home/u/月度.dem");
    ASSERT_TRUE(dlg.InitDialog());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("查询方案属性"));
    EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("月度"));
    EXPECT_EQ(dlg.PathEdit()->text(), QStringLiteral("/home/u/月度.dem"));
    EXPECT_TRUE(dlg.PathEdit()->isReadOnly());
    QStringList buttons;
    // The children are compared in the order in which they were added to the dialog, so the order
    // is pinned as well as the texts.
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        buttons << b->text();
    EXPECT_EQ(buttons, (QStringList{QStringLiteral("保存"), QStringLiteral("退出")}));
    QStringList labels;
    for (QLabel* l : dlg.findChildren<QLabel*>())
        labels << l->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("名称："), QStringLiteral("位置：")}));
    dlg.NameEdit()->setText(QString());  // an empty name is accepted
    // OnOK copies the edited name back into the member; the path must come through unchanged.
    dlg.OnOK();
    EXPECT_EQ(dlg.m_strName, QString());
    EXPECT_EQ(dlg.m_strPath, QStringLiteral("/home/u/月度.dem"));
}

}  // namespace
