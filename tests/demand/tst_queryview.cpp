// The record-query view on a small real ledger: no query at start, the mode menu and the sort
// popup with their checks, the refresh from the visible pane, layout after a move-bar drag,
// print and export of the listed rows, settings kept from one view to the next.
#include "DBitmapButton.h"
#include "DemandDlg_Dem.h"
#include "DemandQuery.h"
#include "GuiSupport.h"
#include "KTDemandCtrl.h"
#include "ModuleViewSupport.h"
#include "PVVariant.h"
#include "Profile.h"
#include "QueryGuard.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Create writes DemandMode under this section and Stored reads from it, so it must match the
// section the view itself uses.
const QString kSection = QStringLiteral("Demand");

// The ids come from each action's data and keep the menu's order, so a comparison also pins the
// order: 降序 and 按日期排序 checked give {1026, 1027}.
std::vector<int> CheckedIds(QMenu* popup)
{
    std::vector<int> ids;
    for (QAction* a : popup->actions())
        if (a->isChecked())
            ids.push_back(a->data().toInt());
    return ids;
}

// Every test gets its own database file, connection and host window. The view under test is held
// in dlg, and the helpers that read the grid or click the toolbar go through dlg, so Create must
// run before them.
class QueryView : public ::testing::Test {
protected:
    void SetUp() override
    {
        PointHostStateAt(conn, rs);
        // This account gets nID 2, which Add refers to by number. Its nSerial 0 places it before
        // 银行储蓄卡 with 1, so an order by account differs from an order by nID.
        conn->Execute("INSERT INTO Account (sName, sCode, nType, bEnable, nSerial) VALUES ('工资卡', '', 1, 1, 0)");
        host.resize(1000, 600);
        host.show();
        // A failed ASSERT in SetUp skips the test body, so no click is sent to a window that is
        // not on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    void TearDown() override
    {
        // The view goes before the check, so any visible top-level window found afterwards, other
        // than the host, was left open by the test.
        dlg.reset();
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_TRUE(w == &host || !w->isVisible()) << w->metaObject()->className();
        ResetHostState();
    }

    // One movement of the ledger; dates as yyyymmdd.
    void Add(int date, int type, int amount, int account, const char* remark, int sub = -1)
    {
        // The values are bound rather than pasted into the text, so a remark such as O'Neil's,
        // with its quote, needs no escaping.
        Statement st(*conn,
                     "INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSubSortID, sRemark, "
                     "fConversionInOut, nSurplus) VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, 0)");
        // The serial grows by one with each call, so movements of the same date list in the order
        // they were added. The amount goes in twice: -50025 as the whole number in nInOut and
        // -500.25 in fConversionInOut.
        st.Bind(date, ++serial, type, amount, account, sub, QString::fromUtf8(remark), amount / 100.0);
        st.Run();
    }
    // Written as one number, 5 January 2024 is 20240105, so dates compare and sort as plain
    // integers.
    static int Today() { return QDate::currentDate().toString("yyyyMMdd").toInt(); }

    // Without a mode the settings file is left as it is, so a second view in the same test starts
    // from what the first one wrote.
    CDemandDlg_Dem& Create(const char* mode = nullptr)
    {
        if (mode)
            ProfileWriteString(SettingsFilePath(), kSection, "DemandMode", mode);
        // The new view is built before the assignment destroys the one dlg still holds. A test
        // that makes several views therefore resets dlg first, so that the old one has written its
        // settings before the new one reads them.
        dlg = std::make_unique<CDemandDlg_Dem>(&host);
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 900, 500);  // as the host places it below its strip band
        dlg->ShowDlg(true);
        return *dlg;
    }
    // Returns the whole file, so two calls can show that nothing at all was written in between. A
    // file that is missing gives an empty array.
    QByteArray Settings() const
    {
        QFile f(SettingsFilePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The default -9999 marks a key that is absent, which keeps it apart from a stored 0.
    int Stored(const char* key) const { return ProfileGetInt(SettingsFilePath(), kSection, key, -9999); }

    // Row 0 is the header, so the cells start at row 1 and a grid without results gives an empty
    // list.
    QStringList GridColumn(int col) const
    {
        QStringList cells;
        for (int r = 1; r < dlg->Grid().GetRows(); ++r)
            cells << dlg->Grid().GetCellValue(r, col);
        return cells;
    }

    static void Choose(QMenu* popup, int id)
    {
        // The item is found by its id and clicked at its centre, in the popup's own coordinates.
        // If it is missing, the ASSERT leaves only this helper, not the calling test.
        QAction* a = ActionOf(popup, id);
        ASSERT_NE(a, nullptr) << id;
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(a).center());
    }
    void ClickToolBar(int id) { QTest::mouseClick(dlg->ToolBar().Button(id), Qt::LeftButton); }
    void ChooseFromToolBar(int button, int id)
    {
        // The first callable opens the menu with a real click, the second receives the open popup
        // and picks the item from it.
        EXPECT_TRUE(WithPopup([&] { ClickToolBar(button); }, [&](QMenu* p) { Choose(p, id); }));
    }
    // Selects a filter tree node by a click on it.
    void ClickNode(const QString& text)
    {
        QTreeWidget& tree = dlg->FilterPane().Tree();
        // The search covers all levels of the tree, and the first match is the one clicked when
        // several nodes carry the same text.
        const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        // Scrolling comes first because visualItemRect gives viewport coordinates: for a node out
        // of sight the click would land outside the viewport.
        tree.scrollToItem(found.front());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(found.front()).center());
    }

    // Members are built in this order and destroyed in reverse: conn opens a file inside dir, so
    // dir must come before it and outlive it.
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("query.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    QWidget host;
    // Declared after host, so that even without the reset in TearDown the view is destroyed before
    // the widget it was built on.
    std::unique_ptr<CDemandDlg_Dem> dlg;
    int serial = 0;
};

// The ledger holds one movement of today, so a query run at start would show up as a second grid
// row.
TEST_F(QueryView, NoQueryRunsAtStartInEitherMode)
{
    Add(Today(), 1, 150000, 1, "工资");
    // Without a setting, or with 0, the scheme pane shows. The filter pane shows for 1 and also
    // for 7, so a value outside the two known modes counts as filter mode.
    const struct {
        const char* mode;  // nullptr: no setting yet
        bool filterShown;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"7", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode ? c.mode : "none");
        // The view of the previous round may have written settings. Without this removal the first
        // case would not be a start without a setting if the order of cases changed.
        QFile::remove(SettingsFilePath());
        CDemandDlg_Dem& v = Create(c.mode);
        // One row is the header alone.
        EXPECT_EQ(v.Grid().GetRows(), 1);
        EXPECT_TRUE(v.LastCondition().isEmpty());
        EXPECT_EQ(v.OrderClause(), QStringLiteral("nDate, InOut.nSerial"));
        EXPECT_EQ(v.SortKey(), 1027);
        EXPECT_TRUE(v.SortAscending());
        EXPECT_EQ(v.StatusStrip().GetPaneCount(), 3);
        for (int pane = 0; pane < 3; ++pane)
            EXPECT_TRUE(v.StatusStrip().GetPaneText(pane).isEmpty()) << pane;
        EXPECT_EQ(v.FilterPane().isVisible(), c.filterShown);
        EXPECT_EQ(v.SchemePane().isVisible(), !c.filterShown);
        // Detail mode's pane starts with no condition lines.
        EXPECT_EQ(v.SchemePane().DemandCtrl().GetItemCount(), 0);
        dlg.reset();
    }
}

// Two cases switch the mode and two choose the mode already shown. The second pair must leave the
// settings file as it was, byte for byte.
TEST_F(QueryView, ModeMenuChecksTheShownPaneAndTheSwitchWritesDemandMode)
{
    Add(Today(), 1, 150000, 1, "工资");
    const struct {
        const char* start;
        int choose;
        int checked;       // the item checked when the menu opens
        bool filterShown;  // after the choice
        int stored;        // DemandMode afterwards
        bool writes;
    } cases[] = {
        {"0", 32772, 32771, true, 1, true},
        {"1", 32771, 32772, false, 0, true},
        {"0", 32771, 32771, false, 0, false},
        {"1", 32772, 32772, true, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.choose);
        CDemandDlg_Dem& v = Create(c.start);
        // A query before the switch gives the view results to lose: the header and one movement
        // make the two rows checked after the choice.
        v.Demand(QStringLiteral("1=1"));
        // Taken after the view is created and the query has run, so only the menu choice can make
        // a difference.
        const QByteArray before = Settings();
        DBitmapButton* button = v.ToolBar().Button(23006);
        EXPECT_TRUE(WithPopup([&] { ClickToolBar(23006); },
                              [&](QMenu* popup) {
                                  QStringList texts;
                                  for (QAction* a : popup->actions())
                                      texts << a->text();
                                  // The resource's private-use blank is shown as a wide blank.
                                  EXPECT_EQ(texts, (QStringList{QStringLiteral("详细模式(&P)") + QChar(0x3000),
                                                                QStringLiteral("分类模式(&T)")}));
                                  EXPECT_EQ(CheckedIds(popup), std::vector<int>{c.checked});
                                  // The menu opens with its top left corner at the button's bottom
                                  // left corner, in screen coordinates.
                                  EXPECT_EQ(popup->pos(), button->mapToGlobal(QPoint(0, button->height())));
                                  Choose(popup, c.choose);
                              }));
        EXPECT_EQ(v.FilterPane().isVisible(), c.filterShown);
        EXPECT_EQ(v.SchemePane().isVisible(), !c.filterShown);
        EXPECT_EQ(Stored("DemandMode"), c.stored);
        if (!c.writes) {
            EXPECT_EQ(Settings(), before);
        }
        // The switch keeps the last results.
        EXPECT_EQ(v.Grid().GetRows(), 2);
        EXPECT_EQ(v.LastCondition(), QStringLiteral("1=1"));
        // The window is destroyed and the view deleted before the next one is created, so that one
        // reads DemandMode from the file. Create gets no mode here, as writing one would hide a
        // setting that was not kept.
        dlg->DestroyWindow();
        dlg.reset();
        EXPECT_EQ(Create().FilterPane().isVisible(), c.filterShown);  // the mode is kept for the next view
        dlg.reset();
    }
}

// The direction (1025, 1026) and the key (1027 to 1032) are two independent checks, and a choice
// moves only the check of its own group.
TEST_F(QueryView, SortPopupIsBuiltEachTimeWithItsChecks)
{
    CDemandDlg_Dem& v = Create();
    // The steps build on each other, so their order matters: checkedBefore is the state the
    // previous steps left. After 1026 and then 1031 the popup opens with {1026, 1031}. With 降序
    // each term of the clause gets its own DESC. The amount key 1028 stands alone, while the other
    // keys end with nDate and InOut.nSerial to settle ties.
    const struct {
        int choose;
        std::vector<int> checkedBefore;
        const char* clause;  // after the choice
    } steps[] = {
        {1026, {1025, 1027}, "nDate DESC, InOut.nSerial DESC"},
        {1031, {1026, 1027}, "[Account].nSerial DESC,nDate DESC,InOut.nSerial DESC"},
        {1025, {1026, 1031}, "[Account].nSerial,nDate,InOut.nSerial"},
        {1028, {1025, 1031}, "nInOut"},
        {1029, {1025, 1028}, "InExpSort.nSerial, InExpSubSort.nSerial,nDate,InOut.nSerial"},
        {1032, {1025, 1029}, "[Currency].nSerial,nDate,InOut.nSerial"},
        {1027, {1025, 1032}, "nDate, InOut.nSerial"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.choose);
        EXPECT_TRUE(WithPopup([&] { ClickToolBar(23025); },
                              [&](QMenu* popup) {
                                  QStringList texts;
                                  std::vector<int> ids;
                                  for (QAction* a : popup->actions()) {
                                      // A separator carries no command, so it is entered as an
                                      // empty text and id 0. That pins its place between the
                                      // directions and the keys.
                                      texts << (a->isSeparator() ? QString() : a->text());
                                      ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
                                  }
                                  EXPECT_EQ(texts, (QStringList{"升序", "降序", "", "按日期排序", "按金额排序",
                                                                "按分类和细类排序", "按帐户排序", "按币种排序"}));
                                  EXPECT_EQ(ids, (std::vector<int>{1025, 1026, 0, 1027, 1028, 1029, 1031, 1032}));
                                  EXPECT_EQ(CheckedIds(popup), s.checkedBefore);
                                  Choose(popup, s.choose);
                              }));
        EXPECT_EQ(v.OrderClause(), QString::fromUtf8(s.clause));
        // No query yet: a sort choice only changes the clause.
        EXPECT_EQ(v.Grid().GetRows(), 1);
        EXPECT_TRUE(v.LastCondition().isEmpty());
    }
    // Closing the popup without a choice changes nothing.
    EXPECT_TRUE(WithPopup([&] { ClickToolBar(23025); }, [](QMenu* popup) { popup->close(); }));
    // The last step chose 1027 while ascending, which brought back the starting clause, so the
    // closed popup must leave exactly that.
    EXPECT_EQ(v.OrderClause(), QStringLiteral("nDate, InOut.nSerial"));
}

// The three movements have different dates, amounts and accounts, so the keys give orders that can
// be told apart.
TEST_F(QueryView, SortChoiceRepeatsTheLastQuery)
{
    // Accounts by nSerial: cash (no row), 工资卡 (0), 银行储蓄卡 (1).
    Add(20090105, 1, -2000, 1, "午饭");
    // Inserted out of date order, so a list sorted by date cannot come from the order of
    // insertion.
    Add(20090103, 1, 150000, 2, "工资");
    Add(20090104, 1, -500, 0, "车费");
    CDemandDlg_Dem& v = Create("1");
    // A sort chosen before any query applies to the first one.
    v.OnCommand(1028);
    v.Demand(QStringLiteral("InOut.nType=1"));
    // Ascending by amount: -2000, -500, 150000. The choice made before the query is already in
    // effect.
    EXPECT_EQ(GridColumn(7), (QStringList{"午饭", "车费", "工资"}));
    // No step calls Demand: the new order must come from the sort choice alone. By account the
    // cash movement comes first, then 工资卡 (0) and 银行储蓄卡 (1), and 1026 turns that round. 1027 keeps
    // the descending direction, so the dates run 5, 4, 3 January until 1025 reverses them.
    const struct {
        int command;
        QStringList remarks;
    } steps[] = {
        {1031, {"车费", "工资", "午饭"}},
        {1026, {"午饭", "工资", "车费"}},
        {1027, {"午饭", "车费", "工资"}},
        {1025, {"工资", "车费", "午饭"}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.command);
        ChooseFromToolBar(23025, s.command);
        EXPECT_EQ(GridColumn(7), s.remarks);
        EXPECT_EQ(v.LastCondition(), QStringLiteral("InOut.nType=1"));
    }
    // Still in the order of the last step, by date ascending: accounts 2, 0 and 1.
    EXPECT_EQ(GridColumn(6), (QStringList{"工资卡", "现金", "银行储蓄卡"}));
    // Amounts are in hundredths: 150000 gives 1,500.00, then 2000 and 500 together give 25.00,
    // which leaves 1,475.00.
    EXPECT_EQ(v.StatusStrip().GetPaneText(0), QStringLiteral("收入：1,500.00"));
    EXPECT_EQ(v.StatusStrip().GetPaneText(1), QStringLiteral("支出：25.00"));
    EXPECT_EQ(v.StatusStrip().GetPaneText(2), QStringLiteral("节余：1,475.00"));
    // The recordset given to the host state in SetUp must be closed again once the queries are
    // done.
    EXPECT_FALSE(rs->IsOpen());
}

TEST_F(QueryView, RefreshRunsTheVisiblePanesQueryByEveryRoute)
{
    Add(Today(), 1, 150000, 1, "工资");
    CDemandDlg_Dem& v = Create("1");
    // The filter sits on the application, so that Alt+R typed in the grid can reach the view's
    // accelerators. The toolbar and command routes do not depend on it.
    AccelFilter accel;
    accel.dlg = &v;
    qApp->installEventFilter(&accel);
    // The click on the node runs its query at once; no refresh is needed for the first result.
    ClickNode(QStringLiteral("所有记录"));
    EXPECT_EQ(v.Grid().GetRows(), 2);
    const QString condition = v.LastCondition();
    EXPECT_TRUE(condition.startsWith("(nDate>="));

    // Each route is a callable, so the same three can be tried in both modes. They capture the
    // view and the fixture by reference and must not outlive this test.
    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"toolbar", [&] { ClickToolBar(23026); }},
        {"alt-r", [&] { QTest::keyClick(&v.Grid(), Qt::Key_R, Qt::AltModifier); }},
        {"command", [&] { v.OnCommand(23026); }},
    };
    int rows = 2;
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        // A new movement before each route makes the repeated query visible: the grid grows to 3,
        // 4 and 5 rows. It is dated today to fall within the same condition as the first one.
        Add(Today(), 1, -100, 1, name);
        route();
        EXPECT_EQ(v.Grid().GetRows(), ++rows);
        EXPECT_EQ(v.LastCondition(), condition);
    }

    // Detail mode: its pane has no condition yet, so the refresh leaves the results alone.
    v.OnCommand(32771);
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        Add(Today(), 1, -100, 1, name);
        route();
        // Three more movements are in the ledger by the end, but the count must stay at 5, as a
        // query run by mistake would list them.
        EXPECT_EQ(v.Grid().GetRows(), rows);
        EXPECT_EQ(v.LastCondition(), condition);
    }
    qApp->removeEventFilter(&accel);
}

TEST_F(QueryView, MoveBarDragAndResizeLayOutPanesGridAndStatus)
{
    CDemandDlg_Dem& v = Create("1");
    // Both panes fill the space left of the bar, and the grid starts one pixel after it. In a 900
    // by 500 view with the bar from 200 to 205, the grid is at (206, 1) with 694 by 479 pixels and
    // the status strip at (206, 482), 18 high.
    auto expectLayout = [&](int left, int right) {
        const int cx = v.width(), cy = v.height();
        EXPECT_EQ(v.MoveBar().geometry(), QRect(left, 0, right - left, cy));
        EXPECT_EQ(v.FilterPane().geometry(), QRect(0, 0, left, cy));
        EXPECT_EQ(v.SchemePane().geometry(), QRect(0, 0, left, cy));
        EXPECT_EQ(v.Grid().geometry(), QRect(right + 1, 1, cx - right - 1, cy - 21));
        EXPECT_EQ(v.StatusStrip().geometry(), QRect(right + 1, cy - 18, cx - right - 1, 18));
    };
    expectLayout(200, 205);
    // The end of a drag is reported through the IMoveBar base, so the test can send positions and
    // bar ids of its own choosing.
    IMoveBar& bar = v;
    // The arguments are the bar's id and its new left and right edges. Only id 1000 is acted on.
    bar.OnMoveBarEndMove(1000, 120, 125);
    expectLayout(120, 125);
    EXPECT_EQ(v.Grid().x(), 126);
    bar.OnMoveBarEndMove(999, 300, 305);  // another bar's drag is not this view's
    expectLayout(120, 125);

    // The same move by real mouse events: the press is in the bar's own coordinates, and 80 pixels
    // to the right take it from 120 back to 200.
    const QPoint press(2, 100);
    QTest::mousePress(&v.MoveBar(), Qt::LeftButton, {}, press);
    QTest::mouseMove(&v.MoveBar(), press + QPoint(40, 0));
    QTest::mouseMove(&v.MoveBar(), press + QPoint(80, 0));
    QTest::mouseRelease(&v.MoveBar(), Qt::LeftButton, {}, press + QPoint(80, 0));
    expectLayout(200, 205);

    v.resize(700, 300);  // the host resizes: the divider stays
    expectLayout(200, 205);
    v.OnCommand(32771);
    expectLayout(200, 205);

    dlg->DestroyWindow();
    EXPECT_EQ(Stored("MoveBar"), 200);
    // A drag reported after DestroyWindow would change the stored value to 150 if deleting the
    // view wrote the settings a second time.
    bar.OnMoveBarEndMove(1000, 150, 155);
    dlg.reset();
    EXPECT_EQ(Stored("MoveBar"), 200);  // written once, when the window went
}

TEST_F(QueryView, SettingsComeBackInTheNextView)
{
    {
        CDemandDlg_Dem& v = Create();
        IMoveBar& bar = v;
        bar.OnMoveBarEndMove(1000, 240, 245);
        // Widths 31 to 37 differ from column to column, so two columns stored under each other's
        // key would be noticed.
        for (int col = 1; col <= 7; ++col)
            v.Grid().SetColWidth(col, std::int16_t(30 + col));
        v.ToolBar().move(170, 0);
        // Switches to the filter pane, which a start without settings does not show, so its return
        // below proves that the mode was read back.
        v.OnCommand(32772);
        dlg->DestroyWindow();
        dlg.reset();
    }
    CDemandDlg_Dem& v = Create();
    EXPECT_EQ(v.MoveBar().x(), 240);
    // The bar's right edge 245 and the one pixel gap.
    EXPECT_EQ(v.Grid().x(), 246);
    EXPECT_EQ(v.ToolBar().x(), 170);
    EXPECT_TRUE(v.FilterPane().isVisible());
    for (int col = 1; col <= 7; ++col)
        EXPECT_EQ(v.Grid().GetColWidth(col), 30 + col) << col;
    // The sort choice is not kept.
    EXPECT_EQ(v.OrderClause(), QStringLiteral("nDate, InOut.nSerial"));
}

// The third movement has type 5 and the query asks for type 1, so 借出 must not appear in the output
// although it is in the ledger.
TEST_F(QueryView, PrintsAndExportsTheListedRows)
{
    Add(20090103, 1, 150000, 2, "工资", 1);
    Add(20090104, 1, -50025, 0, "O'Neil 的午饭", 6);
    Add(20090105, 5, -1000, 1, "借出");
    CDemandDlg_Dem& v = Create();
    AccelFilter accel;
    accel.dlg = &v;
    qApp->installEventFilter(&accel);
    v.Demand(QStringLiteral("InOut.nType=1"));
    RecordingResponder responder;
    const QString pdf = dir.file("list.pdf"), csv = dir.file("list.csv"), xlsx = dir.file("list.xlsx");
    // The answers are used in the order they were pushed: the print first, then the two exports.
    // The file name's ending is what differs between the exports.
    responder.push(UserAnswer{IDOK, {{"path", pdf}}});
    responder.push(UserAnswer{IDOK, {{"path", csv}}});
    responder.push(UserAnswer{IDOK, {{"path", xlsx}}});
    ClickToolBar(23015);
    ClickToolBar(23016);
    // The accelerator is the second way to the export, so it takes the third answer.
    QTest::keyClick(&v.Grid(), Qt::Key_Q, Qt::AltModifier);
    qApp->removeEventFilter(&accel);

    // An ASSERT, since the lines below index into the questions.
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[0].fields.value("title").toString(), QStringLiteral("记录查询列表"));
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("savefile"));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("记录查询列表"));
    EXPECT_TRUE(text.contains("O'Neil 的午饭"));
    EXPECT_FALSE(text.contains("借出"));
    // The print ends with the strip's three totals, after the last row; the export keeps the rows alone.
    for (int pane = 0; pane < 3; ++pane) {
        const QString total = v.StatusStrip().GetPaneText(pane);
        // An empty total would be found in any text at position 0, which would make the next two
        // checks meaningless.
        ASSERT_FALSE(total.isEmpty());
        ASSERT_TRUE(text.contains(total)) << total.toStdString();
        // Everything from the total onwards is searched for the start of a date, as each listed
        // row carries one from January 2009.
        EXPECT_FALSE(text.mid(text.indexOf(total)).contains("2009-01")) << "no row after the totals";
    }

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The byte order mark is removed so that the title compares equal, and the lines end in CR LF.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 1 + 2);  // title, header, the two listed rows
    EXPECT_EQ(lines[0], QStringLiteral("记录查询列表"));
    EXPECT_EQ(lines[1], QStringLiteral("日期,金额,分类,细类,所属,帐户,备注"));
    // The amount is quoted because its thousands separator is also the field separator. The amount
    // in the next line has no comma and stays bare.
    EXPECT_EQ(lines[2], QStringLiteral("2009-01-03,\"¥1,500.00\",工资收入,基本工资,收入,工资卡,工资"));
    EXPECT_EQ(lines[3], QStringLiteral("2009-01-04,¥-500.25,餐饮,午餐,支出,现金,O'Neil 的午饭"));

    QFile x(xlsx);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    EXPECT_EQ(x.read(2), QByteArray("PK"));  // a zip container, as every .xlsx is
}

TEST_F(QueryView, EscapeInTheViewOrAPaneChangesNothing)
{
    CDemandDlg_Dem& v = Create("1");
    // Runs a query first, so that there is a condition the key could disturb.
    ClickNode(QStringLiteral("收支"));
    const QString condition = v.LastCondition();
    // The key goes to the tree, the pane, a date picker, the grid and the view in turn, as each
    // may handle it or pass it to its parent. The casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(&v.FilterPane().Tree()), static_cast<QWidget*>(&v.FilterPane()),
                       static_cast<QWidget*>(&v.FilterPane().DatePane().StartPicker()),
                       static_cast<QWidget*>(&v.Grid()), static_cast<QWidget*>(&v)})
        QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(v.FilterPane().isVisible());
    EXPECT_EQ(v.LastCondition(), condition);
}

// A query that runs on shows the wait dialog after about half a second; 取消 in it (a real click)
// stops the query: the program goes on, the grid keeps only its header, the totals read zero,
// no message follows, and the next query runs as usual.
TEST_F(QueryView, TheWaitDialogsCancelStopsALongQuery)
{
    Add(20240101, 1, 100, 1, "工资");
    Add(20240102, 1, -50, 1, "午饭");
    CDemandDlg_Dem& v = Create();
    // The condition 1 is true for each movement, so this lists both and fills the grid before the
    // long query.
    v.Demand(QStringLiteral("1"));
    ASSERT_EQ(v.Grid().GetRows(), 3);
    // The file's contents are compared after the stop, to show that the cancelled query left no
    // change in the ledger.
    const QByteArray before = TestDatabaseBytes(dir.file("query.pvd"));

    // Clicks 取消 once the dialog is on screen, as a user would.
    struct Clicker : QObject {
        bool clicked = false;
        QWidget* parentSeen = nullptr;
        // Installed on the application, so it sees the events of all objects and picks out the
        // wait dialog by its object name. It returns false throughout, and events go on to their
        // receivers.
        bool eventFilter(QObject* o, QEvent* e) override
        {
            auto* dialog = qobject_cast<QDialog*>(o);
            if (e->type() == QEvent::Show && dialog && dialog->objectName() == QLatin1String("QueryWaitDialog")) {
                parentSeen = dialog->parentWidget();
                // The Show event arrives while the dialog is still being shown, so the click is
                // queued and runs once the event loop is reached again.
                QMetaObject::invokeMethod(
                    dialog,
                    [this, dialog] {
                        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("QueryWaitCancel"));
                        // A failure here leaves only the lambda. clicked then stays false, which
                        // the test checks after the query.
                        ASSERT_NE(cancel, nullptr);
                        EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
                        QTest::mouseClick(cancel, Qt::LeftButton);
                        clicked = true;
                    },
                    Qt::QueuedConnection);
            }
            return false;
        }
    } clicker;
    qApp->installEventFilter(&clicker);
    RecordingResponder responder;
    QElapsedTimer t;
    t.start();
    // The recursion has no end condition, so the count never finishes and the query can end only
    // by being stopped.
    v.Demand(QStringLiteral("(WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r)>0"));
    qApp->removeEventFilter(&clicker);
    EXPECT_TRUE(clicker.clicked);
    EXPECT_EQ(clicker.parentSeen, v.window());
    // The lower bound leaves some slack below the half second after which the dialog appears, and
    // the upper one only tells a stop from a hang.
    EXPECT_GE(t.elapsed(), 400);
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_TRUE(responder.questions().empty()) << responder.lastText().toStdString();
    // The rows of the earlier query are gone too: the stop does not bring back the previous list.
    EXPECT_EQ(v.Grid().GetRows(), 1);
    EXPECT_EQ(v.StatusStrip().GetPaneText(0), QStringLiteral("收入：0.00"));
    EXPECT_EQ(v.StatusStrip().GetPaneText(1), QStringLiteral("支出：0.00"));
    EXPECT_EQ(v.StatusStrip().GetPaneText(2), QStringLiteral("节余：0.00"));
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->objectName() == QLatin1String("QueryWaitDialog") && w->isVisible());
    EXPECT_EQ(TestDatabaseBytes(dir.file("query.pvd")), before);

    // Only the -50 movement matches, so one remark is listed and the connection is usable again.
    v.Demand(QStringLiteral("nInOut<0"));
    EXPECT_EQ(GridColumn(7), QStringList{QStringLiteral("午饭")});
}

// A condition that a cap refuses is explained and leaves the program running with an empty grid;
// a quick query shows no wait dialog. The caps are the engine's: a file's 16 MB and 1000 levels,
// the server's own limits and its time limit.
TEST_F(QueryView, ACappedConditionIsExplainedAndTheViewGoesOn)
{
    Add(20240101, 1, 100, 1, "工资");
    CDemandDlg_Dem& v = Create();
    RecordingResponder responder;
    // A condition of ten thousand terms (a scheme of as many lines), one nested as deep.
    QString terms = QStringLiteral("nInOut>0");
    // Each term compares nDate with a number below 10000, so all are true for 20240101. Where the
    // engine accepts the length, the movement is listed. SQLite parses the AND chain as a tree as
    // deep as its number of terms, which exceeds the 1000 levels.
    for (int i = 0; i < 10000; ++i)
        terms += QStringLiteral(" AND nDate>%1").arg(i);
    const QString nested = QString(20000, QLatin1Char('(')) + QStringLiteral("nInOut>0") + QString(20000, QLatin1Char(')'));
    const QString endless = QStringLiteral("(WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r)>0");
    struct Case {
        QString condition;
        QString text;  // empty: the query runs and lists the movement
    };
    // The endless query is tried only on the server, where a time limit can be set to end it. The
    // long chain of terms runs there, while a file refuses it.
    const std::vector<Case> cases = TestOnServer()
        ? std::vector<Case>{
              {QStringLiteral("length(repeat('x', 1100000000))>0"),
               QStringLiteral("查询超出了服务器的限制（例如一个值太大），已停止：requested length too large。")},
              {terms, QString()},
              {nested, QStringLiteral("查询条件嵌套太深，服务器无法执行。")},
              {endless, QStringLiteral("查询被服务器停止了：超过了服务器的时限，或被管理员取消。")},
          }
        : std::vector<Case>{
              {QStringLiteral("length(randomblob(1e9))>0"), QStringLiteral("查询中的一个值超过了 16 MB 的上限，已停止。")},
              {terms, QStringLiteral("查询条件嵌套太深：最多 1000 层。")},
              {nested, QStringLiteral("查询条件嵌套太深。")},
          };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition.left(60).toStdString());
        // The responder is shared by all cases, so each one counts from the number of questions
        // asked so far.
        const std::size_t asked = responder.questions().size();
        // The server's own time limit, as its administrator may set it; the guard sets none here.
        if (c.condition == endless)
            conn->Execute("SET statement_timeout = 300");
        v.Demand(c.condition);
        if (c.condition == endless)
            conn->Execute("SET statement_timeout = 0");
        if (c.text.isEmpty()) {
            EXPECT_EQ(responder.questions().size(), asked) << responder.lastText().toStdString();
            EXPECT_EQ(v.Grid().GetRows(), 2);
        } else {
            // One message per refused query, made of a fixed opening and the reason.
            ASSERT_EQ(responder.questions().size(), asked + 1);
            EXPECT_EQ(responder.lastText(), QStringLiteral("这个查询没有完成：") + c.text);
            EXPECT_EQ(v.Grid().GetRows(), 1);
        }
        // Each refusal is followed by a simple query on the same connection. It must list the
        // movement and add no further message.
        v.Demand(QStringLiteral("1"));
        EXPECT_EQ(v.Grid().GetRows(), 2);
        EXPECT_EQ(responder.questions().size(), asked + (c.text.isEmpty() ? 0 : 1));
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_NE(w->objectName(), QLatin1String("QueryWaitDialog"));
}

// A condition the database refuses reads in Chinese, by the engine's code on the server; what a
// file lets pass and the server refuses (a type mismatch, a division by zero) is named there.
TEST_F(QueryView, AFailedConditionIsNamedInChineseOnEitherEngine)
{
    Add(20240101, 1, 100, 1, "工资");
    // The server folds unquoted names to lower case, so nNoSuch comes back as nnosuch. The
    // unfinished comparison fails at ORDER because the sort clause follows the condition directly.
    // The rows with null for the file are expressions SQLite evaluates without an error: for
    // instance, it makes a division by zero NULL and computes 100*2147483647 in 64 bits, where the
    // server's integer overflows.
    const struct {
        const char* condition;
        const char* file;    // null: the query runs
        const char* server;  // null: the query runs
    } cases[] = {
        {"nNoSuch>0", "没有这一列：nNoSuch。", "没有这一列：nnosuch。"},
        {"Foo.nID>0", "没有这一列：Foo.nID。", "没有这个表：foo。"},
        {"nID>0", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nID。",
         "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nid。"},
        {"nInOut>", "语法错误，出错处：ORDER。", "语法错误，出错处：ORDER。"},
        {"nosuchfn(nInOut)>0", "没有这个函数：nosuchfn。", "没有这个函数，或函数的参数类型不对：nosuchfn(integer)。"},
        {"sum(nInOut)>0", "合计函数不能用在查询条件中：sum()。",
         "合计函数不能用在查询条件中：aggregate functions are not allowed in WHERE。"},
        {"sRemark>0", nullptr, "类型不符，不能这样比较或运算：text > integer。"},
        {"nInOut/0>1", nullptr, "除数为零。"},
        {"nInOut=CAST('abc' AS INTEGER)", nullptr, "类型不符，不是有效的数值：abc。"},
        {"(SELECT nID FROM Account)>0", nullptr, "子查询返回了多行，只能返回 1 行。"},
        {"nInOut*2147483647>0", nullptr, "数值超出范围：integer out of range。"},
    };
    // Discards the rows, since only the error matters here. Calling RunDemand directly lets the
    // test catch the DbError, which the view would handle itself.
    struct NoRows : demand::IDemandSink {
        void SetRow(int, demand::DemandRow&) override {}
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        const char* expected = TestOnServer() ? c.server : c.file;
        NoRows sink;
        try {
            demand::RunDemand(*conn, QString::fromUtf8(c.condition), demand::DefaultOrderClause(), sink);
            // Reached only when the query ran, which is right only where no message is expected.
            EXPECT_EQ(expected, nullptr) << "ran";
        } catch (const DbError& e) {
            ASSERT_NE(expected, nullptr) << e.description().toStdString();
            // A refused condition must not count as a stopped query, which is reported
            // differently.
            EXPECT_FALSE(IsQueryStop(e));
            EXPECT_EQ(QueryErrorText(e).toStdString(), expected);
        }
    }
    // A server set to another language: its class in Chinese, then its whole message.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("Spalte »nnosuch« existiert nicht"), QStringLiteral("42703"))),
              QStringLiteral("没有这一列：Spalte »nnosuch« existiert nicht。"));
    // The texts are chosen by the SQLSTATE code, not by the message. 22012 has nothing to name, so
    // the server's words are dropped, while 42703 above keeps them after the colon.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("Division durch Null"), QStringLiteral("22012"))),
              QStringLiteral("除数为零。"));
    // A code without a text of its own gets the general sentence, with the server's message in
    // full so that the reason is not lost.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("etwas Neues"), QStringLiteral("XX000"))),
              QStringLiteral("数据库拒绝了这个条件：etwas Neues"));
}

TEST_F(QueryView, AFailedQueryEndsTheProgram)
{
    CDemandDlg_Dem& v = Create();
    // EXPECT_EXIT runs the block in a child process, so the exit with code 1 ends only the child
    // and the view here stays usable for the second check.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            v.Demand(QString());
        },
        ::testing::ExitedWithCode(1), "");
    // A second statement after the condition must end the program in the same way.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            v.Demand(QStringLiteral("1=1; DELETE FROM InOut"));
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace
