// The loans view on small real ledgers: person list and rename, grid rows and totals, row marker,
// layout after a move-bar drag, context menu, print and export through every route.
#include "DBitmapButton.h"
#include "GuiSupport.h"
#include "HostApp.h"
#include "BaseDataNotice.h"
#include "LoanPosting.h"
#include "LoanWrites.h"
#include "LoanbookDlg_LN.h"
#include "ModuleViewSupport.h"
#include "PVVariant.h"
#include "Profile.h"
#include "TestSupport.h"
#include "ToolArt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Opens the protected parts the host never calls.
struct LoansProbe : CLoanbookDlg_LN {
    using CLoanbookDlg_LN::CLoanbookDlg_LN;
    using CModuleDlg::GetDlgItem;
    // Upcasts inside the class and hands out the list's callback interface, so a test can deliver
    // a finished edit through On_EditListBox_EndItemEdit without opening an editor, even for
    // entries the list marks read-only.
    IKEditListBox* ListCallback() { return this; }
};

// A loans view reading through a connection of its own, as a second computer's host would: the
// shared host state stays the first computer's. It only reads (its own writer is the host's).
struct OtherComputerView : CLoanbookDlg_LN {
    // The base is built first with the host's pointers; the body then redirects both to this
    // object's own members, which exist by that point. This has to happen before CreateDlg,
    // because the view reads its ledger while it is being created.
    OtherComputerView(QWidget* parent, ConnectionPtr connection) : CLoanbookDlg_LN(parent), own(std::move(connection))
    {
        m_ppConnection = &own;
        m_ppRecordset = &ownRs;
    }
    ConnectionPtr own;
    RecordsetPtr ownRs = std::make_shared<Recordset>();
};

// Gives each icon index a colour of its own through the red channel: index 6 is red 80, index 19
// is red 210. Indexes above 23 would push red past 255 and give an invalid colour.
QColor IconColour(int index) { return QColor(20 + index * 10, 180, 60); }

// Holds one ledger, one host window and at most one probe view. A test fills the ledger first,
// shows the host if it needs real mouse or key input, and then calls Create, which reads the
// ledger at once. Rows written later appear after an explicit refresh.
class LoansView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The views read through the shared host state, so it must point at this fixture's
        // connection and recordset before a view is created.
        PointHostStateAt(conn, rs);
        // Adds the second currency, at 7.0 to the main one. The loans refer to it as currency 2,
        // and the mixed totals count on the rate: ten dollars add 70.00.
        conn->Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',1,0,2,7.0)");
        host.resize(900, 500);
        toolBarBitmap = PaintToolBarSkin(51);
        // One strip of twenty 24-pixel cells, each filled with a single flat colour, so that one
        // sampled pixel of a menu item tells which icon was drawn there.
        menuBitmap = QPixmap(24 * 20, 24);
        QPainter p(&menuBitmap);
        for (int i = 0; i < 20; ++i)
            p.fillRect(i * 24, 0, 24, 24, IconColour(i));
    }
    // The order matters: the view goes first, then the remaining windows are checked, and the host
    // state is reset last, when the fixture's view can no longer read through it.
    void TearDown() override
    {
        dlg.reset();
        // With the view gone, the host should be the one top-level widget left. A popup or message
        // window left behind by a test fails here and is named by its class.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(w, &host) << w->metaObject()->className();
        ResetHostState();
    }

    // The condition is pasted into the SQL as it stands, so a quote in a name must be doubled by
    // the caller, as in 'O''Neil'. The shared recordset is closed again before returning, which
    // keeps the later IsOpen checks meaningful.
    int Count(const QString& where)
    {
        rs->Open("SELECT count(*) AS n FROM Loanbook WHERE " + where, conn.get());
        const int n = rs->GetLong("n");
        rs->Close();
        return n;
    }

    // A household with every kind of person entry; ids of the loans by name.
    struct Household {
        std::int32_t zhang, li, oneil, nullName, emptyName, wang;
    };
    // Amounts are in hundredths and the first argument is 0 for lent, 1 for borrowed. In the main
    // currency 30 + 10 + 3 = 43.00 is still lent and 30 + 2 = 32.00 still borrowed. The dates rise
    // by one day per loan, so the newest-first grid shows them in reverse: row 1 is wang, 2
    // emptyName, 3 nullName, 4 oneil, 5 li, 6 zhang. Many tests rely on these row numbers.
    Household MakeHousehold()
    {
        Household h{};
        h.zhang = poster.Loan(0, "张三", 5000, 20240301, 1, 0);  // lent 50 from cash, 20 back
        poster.Repay(h.zhang, 2000, 20240310);
        h.li = poster.Loan(1, "李四", 5000, 20240302);  // borrowed 50, 20 paid back
        poster.Repay(h.li, 2000, 20240311);
        h.oneil = poster.Loan(0, "O'Neil", 1000, 20240303);
        h.nullName = poster.Loan(0, "", 300, 20240304);
        // The loan is posted with an empty name and turned into NULL afterwards, so the ledger
        // holds both forms of a missing name.
        conn->Execute(QString("UPDATE Loanbook SET sPerson=NULL WHERE nID=%1").arg(h.nullName));
        h.emptyName = poster.Loan(1, "", 200, 20240305);
        h.wang = poster.Loan(0, "王五", 1000, 20240306, 2);  // ten dollars, only in the other currency
        return h;
    }

    // Builds a fresh view and drops the one from an earlier call, so a reference kept from that
    // call is dead afterwards. Settings such as the chosen currency or the stored divider must be
    // in place before this runs.
    LoansProbe& Create()
    {
        dlg = std::make_unique<LoansProbe>(&host);
        // The view gets plain pointers to the fixture's pixmaps. They are declared before dlg and
        // therefore outlive it.
        dlg->m_pToolBarBitmap = &toolBarBitmap;
        dlg->m_pMenuBitmap = &menuBitmap;
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 800, 400);  // as the host places it below its strip band
        dlg->ShowDlg(true);
        return *dlg;
    }
    // Needed before simulated clicks and visibility checks, since a child widget is not visible
    // while its host is hidden. A failed ASSERT in here leaves this helper but not the calling
    // test.
    void ShowHost()
    {
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }

    // Reads the texts as the list shows them, the two special entries included, so positions in
    // the result are list positions.
    QStringList Entries() const
    {
        QStringList texts;
        for (int i = 0; i < dlg->PersonList().GetCount(); ++i) {
            QString t;
            dlg->PersonList().GetText(i, t);
            texts << t;
        }
        return texts;
    }
    // Gives -1 for a text that is not listed. That is also what GetCurSel reports with nothing
    // selected, so comparing the two proves something only when the entry exists.
    int EntryOf(const QString& text) const { return int(Entries().indexOf(text)); }
    // Starts at row 1 because row 0 is the header; an empty ledger gives an empty list.
    QStringList GridColumn(int col)
    {
        QStringList cells;
        for (int r = 1; r < dlg->Grid().GetRows(); ++r)
            cells << dlg->Grid().GetCellValue(r, col);
        return cells;
    }
    // Sends a real click to the viewport at the centre of the entry, so selection and grid refresh
    // run through the list's own event handling instead of being called directly. The entry must
    // exist and be in view.
    void ClickEntry(int item)
    {
        KEditListBox& list = dlg->PersonList();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(item)).center());
    }
    // Clicks in the person column, well away from the marker column 0. With the right button the
    // same click opens the context menu.
    void ClickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        CKestrinGrid& g = dlg->Grid();
        QTest::mouseClick(g.viewport(), button, {}, g.CellRect(row, 3).center());
    }
    // Includes the header row in the scan, so a marker that strayed into row 0 would show up in
    // the result as well.
    std::vector<int> MarkedRows()
    {
        std::vector<int> rows;
        for (int r = 0; r < dlg->Grid().GetRows(); ++r)
            if (dlg->Grid().GetCellSign(r, 0) != 0)
                rows.push_back(r);
        return rows;
    }
    // Runs the grid's context menu at a row and hands its popup to choose.
    void WithContextMenu(int row, const std::function<void(QMenu*)>& choose)
    {
        EXPECT_TRUE(WithPopup([&] { ClickRow(row, Qt::RightButton); }, choose));
    }

    // The declaration order carries the setup: the database file needs the directory, and the
    // poster needs the connection and the recordset.
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("loans.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    LoanPoster poster{conn, rs};
    QWidget host;
    QPixmap toolBarBitmap, menuBitmap;
    // Declared last, so it is destroyed before the host. The view is built with the host as its
    // parent, and a parent destroyed first would delete a child this pointer still owns.
    std::unique_ptr<LoansProbe> dlg;
};

// The first list entry, which stands for no filter at all.
const QString kAll = QStringLiteral("【全部借款人员】");
// One entry that gathers the loans with a NULL name and those with an empty one.
const QString kUnnamed = QStringLiteral("[无名称的人员]");

TEST_F(LoansView, EmptyLedgerShowsOnlyTheAllPersonsEntryAndZeroTotals)
{
    LoansProbe& v = Create();
    EXPECT_EQ(Entries(), QStringList{kAll});
    EXPECT_EQ(v.PersonList().GetCurSel(), 0);
    EXPECT_TRUE(v.PersonList().IsItemReadOnly(0));
    // The header row alone: GetRows counts it, so the number of loans is one less throughout these
    // tests.
    EXPECT_EQ(v.Grid().GetRows(), 1);
    EXPECT_EQ(v.StatusStrip().GetPaneText(0), QStringLiteral("未收回：¥0.00"));
    EXPECT_EQ(v.StatusStrip().GetPaneText(1), QStringLiteral("欠别人：¥0.00"));
    // The view reads through the shared recordset and must leave it closed, ready for the next
    // user of the host state.
    EXPECT_FALSE(rs->IsOpen());
}

TEST_F(LoansView, PersonEntriesFilterTheGridWhenClicked)
{
    const Household h = MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    // The names come in code point order, O'Neil before the Chinese ones, with the all-persons
    // entry fixed at the top and the unnamed entry at the bottom.
    EXPECT_EQ(Entries(), (QStringList{kAll, "O'Neil", "张三", "李四", "王五", kUnnamed}));
    // Item data tells the kinds of entry apart: 0 for a named person, -2 for the unnamed entry.
    // The unnamed entry is also read-only, as it has no single name to edit.
    EXPECT_EQ(v.PersonList().GetItemData(1), 0);
    EXPECT_EQ(v.PersonList().GetItemData(5), -2);
    EXPECT_TRUE(v.PersonList().IsItemReadOnly(5));
    EXPECT_FALSE(v.PersonList().IsItemReadOnly(1));
    EXPECT_EQ(v.Grid().GetRows(), 7);  // every loan, newest first
    // Each row carries its loan's id as unsigned row data, hence the cast of the signed id here
    // and the cast back further down.
    EXPECT_EQ(v.Grid().GetRowData(1), unsigned(h.wang));

    const struct {
        QString entry;
        QStringList persons;
        std::vector<std::int32_t> ids;
    } cases[] = {
        {"O'Neil", {"O'Neil"}, {h.oneil}},
        {kUnnamed, {"", ""}, {h.emptyName, h.nullName}},  // NULL and empty names together
        {"李四", {"李四"}, {h.li}},
        {kAll, {"王五", "", "", "O'Neil", "李四", "张三"}, {h.wang, h.emptyName, h.nullName, h.oneil, h.li, h.zhang}},
    };
    // The cases run on one view, each starting from the filter the previous one left, and the last
    // returns to all persons. O'Neil also shows that a quote in a name survives the filter.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        ClickEntry(EntryOf(c.entry));
        EXPECT_EQ(v.PersonList().GetCurSel(), EntryOf(c.entry));
        EXPECT_EQ(GridColumn(3), c.persons);
        std::vector<std::int32_t> ids;
        for (int r = 1; r < v.Grid().GetRows(); ++r)
            ids.push_back(std::int32_t(v.Grid().GetRowData(r)));
        EXPECT_EQ(ids, c.ids);
        EXPECT_FALSE(rs->IsOpen());
    }
}

// A click (or a right click) on the empty space below the last entry keeps the person chosen:
// the grid and the totals stay as they were.
TEST_F(LoansView, AClickBelowTheEntriesKeepsThePerson)
{
    MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    ClickEntry(EntryOf("李四"));
    ASSERT_EQ(GridColumn(3), QStringList{"李四"});
    // Kept from before the clicks, so the comparison does not depend on how the totals are worded.
    const QStringList totals = {v.StatusStrip().GetPaneText(0), v.StatusStrip().GetPaneText(1)};
    KEditListBox& list = v.PersonList();
    const QRect last = list.visualItemRect(list.item(list.GetCount() - 1));
    // Twenty pixels under the last entry. The two asserts below make sure the point is still
    // inside the viewport and on no entry; otherwise the test would click something else and prove
    // nothing.
    const QPoint below(last.center().x(), last.bottom() + 20);
    ASSERT_LT(below.y(), list.viewport()->height());
    ASSERT_FALSE(list.indexAt(below).isValid());
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        SCOPED_TRACE(int(button));
        QTest::mouseClick(list.viewport(), button, {}, below);
        // A double click is tried too, since on an entry it opens the name editor.
        QTest::mouseDClick(list.viewport(), button, {}, below);
        EXPECT_EQ(list.GetCurSel(), EntryOf("李四"));
        EXPECT_EQ(GridColumn(3), QStringList{"李四"});
        EXPECT_EQ(v.StatusStrip().GetPaneText(0), totals[0]);
        EXPECT_EQ(v.StatusStrip().GetPaneText(1), totals[1]);
    }
}

TEST_F(LoansView, OneCurrencyListsOnlyThePersonsWithLoansInIt)
{
    MakeHousehold();
    // Currency 1 leaves out the dollar loan: 30 + 10 + 3 = 43.00 lent and 30 + 2 = 32.00 borrowed,
    // over five rows. Currency 2 keeps just 王五, and his ten dollars appear under their own sign,
    // unconverted.
    const struct {
        int curr;
        QStringList entries;
        int rows;
        const char* uncollected;
        const char* owed;
    } cases[] = {
        {1, {kAll, "O'Neil", "张三", "李四", kUnnamed}, 5, "未收回：¥43.00", "欠别人：¥32.00"},
        {2, {kAll, "王五"}, 1, "未收回：$10.00", "欠别人：$0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curr);
        // Set before Create, because the view takes its list, rows and totals from this choice
        // while it is being created.
        PVGetVariant().m_bOneCurrency = true;
        PVGetVariant().m_nCurrID = c.curr;
        LoansProbe& v = Create();
        EXPECT_EQ(Entries(), c.entries);
        EXPECT_EQ(v.Grid().GetRows(), 1 + c.rows);
        EXPECT_EQ(v.StatusStrip().GetPaneText(0), QString(c.uncollected));
        EXPECT_EQ(v.StatusStrip().GetPaneText(1), QString(c.owed));
    }
    // Read afresh at every refill: the same view follows the host's choice.
    PVGetVariant().m_bOneCurrency = false;
    PVGetVariant().m_nCurrID = -1;
    // With 1 and an empty name the refill selects the all-persons entry; with 0 an empty name
    // means the unnamed one. Refilling does not reload the grid by itself in these tests, so
    // OnSelchangeList follows.
    dlg->UpdatePersonListCtrl(1, QString());
    dlg->OnSelchangeList();
    EXPECT_EQ(Entries().size(), 6);
    EXPECT_EQ(dlg->Grid().GetRows(), 7);
    EXPECT_EQ(dlg->StatusStrip().GetPaneText(0), QStringLiteral("未收回：¥113.00"));  // 43 + 10 dollars at 7
}

TEST_F(LoansView, RenameInPlaceChangesEveryLoanOfThePersonAcrossCurrencies)
{
    MakeHousehold();
    // A second loan for the same person in the other currency, so the rename has to reach beyond
    // one currency. Two loans plus the header make the three rows asserted below.
    poster.Loan(1, "O'Neil", 700, 20240307, 2);
    ShowHost();
    LoansProbe& v = Create();
    ClickEntry(EntryOf("O'Neil"));
    ASSERT_EQ(v.Grid().GetRows(), 3);

    KEditListBox& list = v.PersonList();
    const int item = EntryOf("O'Neil");
    // The first click chose the person; the double click on the same entry opens the editor in
    // place.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(item)).center());
    ASSERT_TRUE(list.IsEditing());
    // The typed text replaces the old name, and the blanks around it must be trimmed before it is
    // stored. The quote has to survive the update statement.
    QTest::keyClicks(list.Editor(), QStringLiteral("  O'Brien "));
    QTest::keyClick(list.Editor(), Qt::Key_Return);

    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(Count("sPerson='O''Brien'"), 2);  // the dollar loan too
    EXPECT_EQ(Count("sPerson='O''Neil'"), 0);
    EXPECT_EQ(Count("sPerson='张三'"), 1);
    // The entry is renamed where it stands, without sorting the list again, so the old index still
    // finds it.
    EXPECT_EQ(Entries()[item], QStringLiteral("O'Brien"));
    EXPECT_EQ(GridColumn(3), (QStringList{"O'Brien", "O'Brien"}));
    // No transaction may stay open after the rename, or later writes on this connection would fall
    // into it.
    EXPECT_EQ(conn->TransactionDepth(), 0);

    // The entry stays selected and the next refresh still lists the person's loans.
    EXPECT_EQ(list.GetCurSel(), item);
    // Reads the grid again with the current filter. Had the filter kept the old name, no loan
    // would match now and the column would be empty.
    v.UpdateGrid(false);
    EXPECT_EQ(GridColumn(3), (QStringList{"O'Brien", "O'Brien"}));
    // The refill sorts the list afresh, so the entry is looked up by its new name instead of by
    // the old index.
    v.UpdatePersonListCtrl(0, QStringLiteral("O'Brien"));
    v.OnSelchangeList();
    EXPECT_EQ(list.GetCurSel(), EntryOf("O'Brien"));
    EXPECT_EQ(v.Grid().GetRows(), 3);
}

TEST_F(LoansView, RenameRefusesNamesInUseAndIgnoresNoChange)
{
    MakeHousehold();
    LoansProbe& v = Create();
    RecordingResponder responder;
    const int zhang = EntryOf("张三");
    // The host is not shown here, so the choice is made in code: SetCurSel moves the selection,
    // and the handler is called by hand to load the grid.
    v.PersonList().SetCurSel(zhang);
    v.OnSelchangeList();

    // Names are trimmed before they are compared: "  李四 " collides with 李四 and the message quotes
    // the trimmed form, while 张三 with blanks around it counts as no change. A blank name is
    // dropped silently, and so are edits of the two special entries.
    const struct {
        int item;
        QString text;
        QString message;  // empty: nothing asked
    } cases[] = {
        {zhang, "  李四 ", "人员名称“李四”已存在。"},
        {zhang, "O'Neil", "人员名称“O'Neil”已存在。"},
        {zhang, "\t张三  ", ""},  // the same name once trimmed
        {zhang, "   ", ""},
        {0, "新名字", ""},  // the all-persons entry
        {EntryOf(kUnnamed), "新名字", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The responder keeps every question asked so far, so each case compares against the count
        // from just before its own call.
        const std::size_t asked = responder.questions().size();
        // Calling the handler directly goes past the list's read-only check, so the handler itself
        // has to turn down the all-persons and unnamed entries.
        v.ListCallback()->On_EditListBox_EndItemEdit(&v.PersonList(), c.item, c.text);
        if (c.message.isEmpty()) {
            EXPECT_EQ(responder.questions().size(), asked);
        } else {
            EXPECT_EQ(responder.questions().size(), asked + 1);
            // EXPECT does not stop the test, so this guard keeps back() from being called on an
            // empty list when no question was asked.
            if (responder.questions().size() == asked + 1) {
                EXPECT_EQ(responder.lastText(), c.message);
                EXPECT_EQ(responder.questions().back().icon, MsgIcon::None);
                EXPECT_EQ(responder.questions().back().buttons, MsgButtons::Ok);
            }
        }
        EXPECT_EQ(Entries(), (QStringList{kAll, "O'Neil", "张三", "李四", "王五", kUnnamed}));
        EXPECT_EQ(Count("sPerson='张三'"), 1);
        EXPECT_EQ(Count("sPerson='新名字'"), 0);
        // The refused rename leaves both the selected person's filter and the row it shows
        // untouched.
        EXPECT_EQ(GridColumn(3), QStringList{"张三"});
        EXPECT_FALSE(rs->IsOpen());
    }
}

TEST_F(LoansView, RenameOfAnEntryTheGridDoesNotListOnlyTouchesItsCells)
{
    const Household h = MakeHousehold();
    LoansProbe& v = Create();  // all persons listed
    // The all-persons entry is selected while another entry is renamed, so the edited item and the
    // current filter differ.
    v.ListCallback()->On_EditListBox_EndItemEdit(&v.PersonList(), EntryOf("李四"), QStringLiteral("李四四"));
    EXPECT_EQ(Count("sPerson='李四四'"), 1);
    EXPECT_EQ(GridColumn(3), (QStringList{"王五", "", "", "O'Neil", "李四四", "张三"}));
    // An empty filter stands for all persons. Had the rename taken over the new name as filter,
    // the next refresh would narrow the grid to one person.
    EXPECT_TRUE(v.PersonFilter().isEmpty());
    // The row still carries the same loan id after its cell changed: 李四 has the second oldest
    // loan, which is row 5 of 6.
    v.SelectGridRow(h.li);
    EXPECT_EQ(v.Grid().GetFocusRow(), 5);
}

TEST_F(LoansView, RemovingThePersonsLastLoanLeavesNoSelection)
{
    const Household h = MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    ClickEntry(EntryOf("李四"));
    ASSERT_EQ(v.Grid().GetRows(), 2);
    const QString filter = v.PersonFilter();

    // The repayment goes before its loan, so no repayment row is left pointing at a loan that is
    // gone.
    conn->Execute(QString("DELETE FROM LNReturn WHERE nLNID=%1").arg(h.li));
    conn->Execute(QString("DELETE FROM Loanbook WHERE nID=%1").arg(h.li));
    // Asking for a name that is no longer listed selects nothing, and the handler then empties the
    // grid down to its header.
    v.UpdatePersonListCtrl(0, QStringLiteral("李四"));
    v.OnSelchangeList();
    EXPECT_EQ(v.PersonList().GetCurSel(), -1);
    EXPECT_EQ(v.Grid().GetRows(), 1);
    EXPECT_EQ(v.PersonFilter(), filter);  // left as it was
    EXPECT_FALSE(Entries().contains("李四"));

    v.UpdatePersonListCtrl(0, QString());  // an empty name selects the unnamed entry
    EXPECT_EQ(v.PersonList().GetCurSel(), EntryOf(kUnnamed));
}

TEST_F(LoansView, GridRowsShowLentAndBorrowedLoansWithTheSameAmounts)
{
    const Household h = MakeHousehold();
    // Marks the loan settled although 30.00 of it was not paid back, which shows that the totals
    // go by this flag and not by the amounts.
    conn->Execute(QString("UPDATE Loanbook SET nOK=1 WHERE nID=%1").arg(h.li));
    // The remark shown in the grid is stored in the linked InOut row. Set to NULL, it must come
    // out as an empty cell.
    conn->Execute(QString("UPDATE InOut SET sRemark=NULL WHERE nID=(SELECT nInOutID FROM Loanbook WHERE nID=%1)").arg(h.li));
    ShowHost();
    LoansProbe& v = Create();
    CKestrinGrid& g = v.Grid();
    // A private-use character that the grid's header texts hold inside some words. In the exported
    // header line the same places hold a full-width space.
    const QChar blank(0xE5E5);
    const QStringList headers = {"借贷日期", QStringLiteral("行") + blank + "为", QStringLiteral("人") + blank + "员",
                                 QStringLiteral("金") + blank + "额", "预计归还日期", "已还金额", "结清",
                                 QStringLiteral("账") + blank + "户", "备 注 说 明"};
    for (int c = 1; c <= 9; ++c) {
        EXPECT_EQ(g.GetCellValue(0, c), headers[c - 1]);
        EXPECT_EQ(g.GetCellHorAlignment(0, c), 0) << c;
    }
    // The first value is padding for the marker column, so that align[c] matches column c. The two
    // amount columns, 4 and 6, share one setting, and the person and remark columns, 3 and 9,
    // another.
    const int align[] = {0, 0, 0, 1, 2, 0, 2, 0, 0, 1};
    for (int c = 1; c <= 9; ++c)
        EXPECT_EQ(g.GetColAlignment(c), align[c]) << c;

    const int lent = 6, borrowed = 5;  // 张三 and 李四, oldest last
    ASSERT_EQ(g.GetRowData(lent), unsigned(h.zhang));
    ASSERT_EQ(g.GetRowData(borrowed), unsigned(h.li));
    // Lent and borrowed loans show the same positive amounts; what sets them apart is the action
    // text, the row colour and the text colour. Row 2, the borrowed loan with the empty name, is
    // not in this table.
    const struct {
        int row;
        QStringList cells;
        QColor back, text;
    } cases[] = {
        {lent, {"2024-03-01", "借给别人", "张三", "¥50.00", "2030-01-01", "¥20.00", "", "现金", "备注"},
         QColor(255, 240, 255), QColor(0, 0, 0)},
        {borrowed, {"2024-03-02", "向别人借", "李四", "¥50.00", "2030-01-01", "¥20.00", "√", "银行储蓄卡", ""},
         QColor(240, 250, 255), QColor(0, 0, 120)},
        {4, {"2024-03-03", "借给别人", "O'Neil", "¥10.00", "2030-01-01", "", "", "银行储蓄卡", "备注"},
         QColor(255, 240, 255), QColor(0, 0, 0)},
        {3, {"2024-03-04", "借给别人", "", "¥3.00", "2030-01-01", "", "", "银行储蓄卡", "备注"},  // NULL name
         QColor(255, 240, 255), QColor(0, 0, 0)},
        {1, {"2024-03-06", "借给别人", "王五", "$10.00", "2030-01-01", "", "", "银行储蓄卡", "备注"},
         QColor(255, 240, 255), QColor(0, 0, 0)},
    };
    // Taken once for all cases. It is a picture of the viewport, so the rectangles from CellRect
    // can be used in it directly.
    const QImage shot = g.viewport()->grab().toImage();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        for (int col = 1; col <= 9; ++col)
            EXPECT_EQ(g.GetCellValue(c.row, col), c.cells[col - 1]) << col;
        EXPECT_EQ(g.GetRowNoFixBackColor(c.row), c.back);
        EXPECT_EQ(g.GetRowNoFixTextColor(c.row), c.text);
        // The row is painted in its colour: a corner of the settled cell, away from its mark.
        const QRect cell = g.CellRect(c.row, 7);
        EXPECT_EQ(shot.pixelColor(cell.left() + 2, cell.top() + 2), c.back);
    }
    // Settled: listed, in neither total. Open: 50-20 + 10 + 3 lent; 2 borrowed; ten dollars at 7.
    EXPECT_EQ(v.StatusStrip().GetPaneText(0), QStringLiteral("未收回：¥113.00"));
    // Just the 2.00 of the unnamed borrowed loan: 李四's remaining 30.00 is left out because that
    // loan is settled.
    EXPECT_EQ(v.StatusStrip().GetPaneText(1), QStringLiteral("欠别人：¥2.00"));
}

TEST_F(LoansView, StatusPanesArePaintedRedAndBlue)
{
    MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    CStatusStrip& s = v.StatusStrip();
    ASSERT_EQ(s.GetPaneCount(), 2);
    const QImage img = s.grab().toImage();
    // Counts the pixels from column from up to, but not including, to that are clearly red or
    // clearly blue. The thresholds skip the background and the pale edges of smoothed letters.
    auto ink = [&](int from, int to, bool red) {
        int n = 0;
        for (int x = from; x < to && x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y) {
                const QColor c = img.pixelColor(x, y);
                n += red ? (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                         : (c.blue() > 150 && c.red() < 90 && c.green() < 90);
            }
        return n;
    };
    // Each pane must hold its own colour and none of the other's, so swapped colours fail as
    // surely as missing ones. Column 150, between the two ranges, is not looked at.
    EXPECT_GT(ink(0, 150, true), 10);
    EXPECT_EQ(ink(0, 150, false), 0);
    EXPECT_GT(ink(151, 301, false), 10);
    EXPECT_EQ(ink(151, 301, true), 0);
}

TEST_F(LoansView, OneMarkerFollowsTheClickedRow)
{
    MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    EXPECT_EQ(v.Grid().GetFocusRow(), -1);
    EXPECT_TRUE(MarkedRows().empty());
    // The clicks build on each other within one view, so every case also proves that the marker of
    // the previous case was cleared. Clicking a marked row again must keep it marked.
    const struct {
        std::vector<int> clicks;
        int marked;
    } cases[] = {
        {{2, 2}, 2},
        {{3}, 3},
        {{1, 4, 4, 1}, 1},
    };
    for (const auto& c : cases) {
        for (int row : c.clicks)
            ClickRow(row);
        EXPECT_EQ(MarkedRows(), std::vector<int>{c.marked});
        EXPECT_EQ(v.Grid().GetFocusRow(), c.marked);
    }
    // A refresh drops the marker; choosing a loan puts it back on that loan alone.
    const auto id = std::int32_t(v.Grid().GetRowData(4));
    v.UpdateGrid(false);
    EXPECT_TRUE(MarkedRows().empty());
    v.SelectGridRow(id);
    EXPECT_EQ(MarkedRows(), std::vector<int>{4});
    v.SelectGridRow(std::int32_t(v.Grid().GetRowData(2)));
    EXPECT_EQ(MarkedRows(), std::vector<int>{2});
    // An id that is not in the grid changes nothing: the focus stays on the row chosen before.
    v.SelectGridRow(99999);
    EXPECT_EQ(v.Grid().GetFocusRow(), 2);
}

TEST_F(LoansView, DraggingTheMoveBarLaysOutListGridAndStatus)
{
    // Without a stored value the divider starts at 160 and the drag takes it to 220; from a stored
    // 230 the drag to the left ends at 140.
    const struct {
        const char* leftTop;  // nullptr: not stored
        int start;
        int drag;
    } cases[] = {{nullptr, 160, 60}, {"230", 230, -90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        QFile::remove(SettingsFilePath());
        if (c.leftTop)
            ProfileWriteString(HostAppDirectory() + "PVSet.ini", "Loanbook", "LeftTop", c.leftTop);
        ShowHost();
        LoansProbe& v = Create();
        const int cx = v.width(), cy = v.height();
        // For left 160 in an 800 by 400 view: the bar at 160 is 5 wide, the list takes 159 pixels
        // beside it, the grid runs from 165 with a width of 635 and a height of 379, and the strip
        // fills the last 18 pixels. Grid and strip are two pixels apart.
        auto expectLayout = [&](int left) {
            EXPECT_EQ(v.MoveBar().geometry(), QRect(left, 1, 5, cy - 1));
            EXPECT_EQ(v.PersonList().geometry(), QRect(1, 1, left - 1, cy - 1));
            EXPECT_EQ(v.Grid().geometry(), QRect(left + 5, 1, cx - left - 5, cy - 21));
            EXPECT_EQ(v.StatusStrip().geometry(), QRect(left + 5, cy - 18, cx - left - 5, 18));
        };
        expectLayout(c.start);

        // In the bar's own coordinates, as are the positions of the moves and the release.
        const QPoint press(2, 100);
        QTest::mousePress(&v.MoveBar(), Qt::LeftButton, {}, press);
        QTest::mouseMove(&v.MoveBar(), press + QPoint(c.drag / 2, 0));
        QTest::mouseMove(&v.MoveBar(), press + QPoint(c.drag, 0));
        QTest::mouseRelease(&v.MoveBar(), Qt::LeftButton, {}, press + QPoint(c.drag, 0));
        expectLayout(c.start + c.drag);

        v.resize(700, 300);  // the host resizes: the divider stays
        // After the first drag the divider is at 220, so the grid starts at 225 and is 475 wide;
        // its height is 300 - 21 = 279.
        EXPECT_EQ(v.Grid().geometry(), QRect(c.start + c.drag + 5, 1, 700 - c.start - c.drag - 5, 279));

        dlg->DestroyWindow();
        EXPECT_EQ(ProfileGetInt(HostAppDirectory() + "PVSet.ini", "Loanbook", "LeftTop", -1),
                  c.leftTop ? c.start : -1);  // never written
        // As the drag was not stored, a new view starts again from the setting or the default, not
        // from where the bar was left.
        LoansProbe& again = Create();
        EXPECT_EQ(again.MoveBar().x(), c.start);
    }
}

// The divider must leave at least kMoveBarMinPane on both sides, whatever number is stored. The
// last case uses the largest int, where adding the bar's width before limiting the value would
// overflow.
TEST_F(LoansView, StoredDividerOffEitherEdgeStaysInsideTheView)
{
    const struct {
        const char* leftTop;
        int at800, at1000;  // the divider in an 800 and then a 1000 pixel wide view
    } cases[] = {{"-50", kMoveBarMinPane, kMoveBarMinPane},
                 {"3000", 800 - 5 - kMoveBarMinPane, 1000 - 5 - kMoveBarMinPane},
                 {"2147483647", 755, 955}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leftTop);
        ProfileWriteString(HostAppDirectory() + "PVSet.ini", "Loanbook", "LeftTop", c.leftTop);
        ShowHost();
        LoansProbe& v = Create();
        // The far limit is the view's width less the bar and the smallest pane: 800 - 5 - 40 =
        // 755.
        EXPECT_EQ(v.MoveBar().x(), c.at800);
        // The list starts one pixel in from the edge, so it is one pixel narrower than the pane it
        // sits in.
        EXPECT_GE(v.PersonList().width(), kMoveBarMinPane - 1);
        EXPECT_GE(v.Grid().width(), kMoveBarMinPane);
        // QRect::right() gives the last pixel inside the rectangle, so one is added to compare it
        // with a width.
        EXPECT_EQ(v.Grid().geometry().right() + 1, v.width());
        v.resize(1000, 400);
        // The limit is worked out anew from the stored value when the view grows: 3000 gives 755
        // at first and 955 now. Keeping the first limited position would leave the bar at 755.
        EXPECT_EQ(v.MoveBar().x(), c.at1000);
        EXPECT_EQ(v.Grid().geometry().right() + 1, 1000);
        dlg->DestroyWindow();
        EXPECT_EQ(ProfileGetString(HostAppDirectory() + "PVSet.ini", "Loanbook", "LeftTop", ""),
                  QString::fromLatin1(c.leftTop));  // never written
    }
}

TEST_F(LoansView, ContextMenuShowsItsIconsAndPrintsAndExports)
{
    MakeHousehold();
    ShowHost();
    Create();
    RecordingResponder responder;
    const QString pdf = dir.file("menu.pdf"), csv = dir.file("menu.csv");
    // Answers are used in the order they are queued: the first path serves the print, the second
    // the export.
    responder.push(UserAnswer{IDOK, {{"path", pdf}}});
    responder.push(UserAnswer{IDOK, {{"path", csv}}});

    WithContextMenu(2, [&](QMenu* popup) {
        QStringList texts;
        // Separators become empty strings, so the comparison checks their places along with the
        // item texts.
        for (QAction* a : popup->actions())
            texts << (a->isSeparator() ? QString() : a->text());
        EXPECT_EQ(texts, (QStringList{"增加(&A)", "修改(&E)", "删除(&D)", "", "还款∕结清(&R)", "", "打印(&P)", "导出(&Q)"}));
        const QImage img = popup->grab().toImage();
        // Pairs each command id with its cell in the menu strip. Command 32775, for example, must
        // show cell 9, whose colour is (110, 180, 60).
        const struct {
            int id, icon;
        } icons[] = {{32771, 6}, {32772, 7}, {32773, 8}, {32774, 19}, {32775, 9}, {32776, 16}};
        for (const auto& i : icons) {
            // The sampled point lies six pixels in from the item's corner, inside its icon.
            const QRect r = popup->actionGeometry(ActionOf(popup, i.id));
            EXPECT_EQ(img.pixelColor(r.left() + 6, r.top() + 6), IconColour(i.icon)) << i.id;
        }
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(ActionOf(popup, 32775)).center());
    });
    // The right click chose the row it was on.
    EXPECT_EQ(MarkedRows(), std::vector<int>{2});
    // The export is chosen from a second menu, since the first one closed with its command.
    WithContextMenu(3, [&](QMenu* popup) {
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(ActionOf(popup, 32776)).center());
    });

    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[0].text, QStringLiteral("借贷列表"));
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("savefile"));
    const QString text = PdfText(pdf);
    EXPECT_TRUE(text.contains("借贷列表"));
    EXPECT_TRUE(text.contains("O'Neil"));
    EXPECT_TRUE(text.contains("¥50.00"));
    // The print ends with the strip's totals, after the last row; the export holds the rows alone.
    for (int pane = 0; pane < 2; ++pane) {
        const QString total = dlg->StatusStrip().GetPaneText(pane);
        ASSERT_TRUE(text.contains(total)) << total.toStdString();
        // Every loan is dated in March 2024 and falls due in 2030, so a "2024-03" found after the
        // total would have to come from a loan row.
        EXPECT_FALSE(text.mid(text.indexOf(total)).contains("2024-03")) << "no row after the totals";
    }

    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Drops the byte order mark, which would otherwise stick to the title, and the empty piece
    // after the final line break.
    const QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xFEFF)).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 1 + 6);  // title, header, six loans, no totals
    EXPECT_EQ(lines[0], QStringLiteral("借贷列表"));
    EXPECT_EQ(lines[1], QStringLiteral("借贷日期,行　为,人　员,金　额,预计归还日期,已还金额,结清,账　户,备 注 说 明"));
    EXPECT_EQ(lines[7], QStringLiteral("2024-03-01,借给别人,张三,¥50.00,2030-01-01,¥20.00,,现金,备注"));
    EXPECT_FALSE(rs->IsOpen());
}

TEST_F(LoansView, EveryPrintRouteReachesThePrintHandler)
{
    MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    AccelFilter accel;
    accel.dlg = &v;
    // Installed on the application, so it sees key presses sent to the grid as well as those sent
    // to the person list.
    qApp->installEventFilter(&accel);
    RecordingResponder responder;
    // Four ways to the same command: the visible toolbar button, the dialog item with the same id,
    // the keyboard shortcut and the menu command.
    const std::vector<std::pair<const char*, std::function<void()>>> routes = {
        {"toolbar", [&] { QTest::mouseClick(v.ToolBar().Button(20025), Qt::LeftButton); }},
        {"hidden", [&] { qobject_cast<QPushButton*>(v.GetDlgItem(20025))->click(); }},
        {"alt-p", [&] { QTest::keyClick(&v.Grid(), Qt::Key_P, Qt::AltModifier); }},
        {"menu", [&] { v.OnCommand(32775); }},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        // Each route writes a PDF of its own, so output left by one route cannot make the next one
        // pass.
        const QString pdf = dir.file(QString("%1.pdf").arg(name));
        responder.push(UserAnswer{IDOK, {{"path", pdf}}});
        const std::size_t asked = responder.questions().size();
        route();
        EXPECT_EQ(responder.questions().size(), asked + 1);
        if (responder.questions().size() == asked + 1) {
            EXPECT_EQ(responder.questions().back().kind, QStringLiteral("print"));
        }
        EXPECT_TRUE(PdfText(pdf).contains("张三"));
    }
    // Alt+Q exports the same way.
    responder.push(UserAnswer{IDOK, {{"path", dir.file("keys.csv")}}});
    // Sent to the person list this time, to show that the shortcut does not depend on the grid
    // having the key press.
    QTest::keyClick(&v.PersonList(), Qt::Key_Q, Qt::AltModifier);
    EXPECT_TRUE(QFile::exists(dir.file("keys.csv")));
    qApp->removeEventFilter(&accel);
}

TEST_F(LoansView, EscapeLeavesTheViewOpenAndOnlyCancelsAnEdit)
{
    MakeHousehold();
    ShowHost();
    LoansProbe& v = Create();
    KEditListBox& list = v.PersonList();
    const int item = EntryOf("张三");
    ClickEntry(item);
    QTest::keyClick(&list, Qt::Key_F2);
    ASSERT_TRUE(list.IsEditing());
    QTest::keyClicks(list.Editor(), "xyz");
    // The editor gets the first Escape, which drops the typed text and ends the edit. The other
    // three reach the list, the grid and the view with no edit open and must not close anything.
    // All four pointers are collected before the first key is sent.
    for (QWidget* w : {static_cast<QWidget*>(list.Editor()), static_cast<QWidget*>(&list),
                       static_cast<QWidget*>(&v.Grid()), static_cast<QWidget*>(&v)})
        QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(Entries()[item], QStringLiteral("张三"));
    EXPECT_EQ(Count("sPerson='张三'"), 1);
    EXPECT_TRUE(v.isVisible());
    EXPECT_TRUE(v.ToolBar().isVisible());
}

// The host's currency without its row used to end the program in the totals: now they show the
// plain grouped amount and the view stays.
TEST_F(LoansView, HostCurrencyWithoutItsRowShowsPlainTotals)
{
    MakeHousehold();
    RecordingResponder responder;
    PVGetVariant().m_bOneCurrency = true;
    // No currency row has this id and no loan uses it, so the totals are zero and there is no sign
    // to put before them.
    PVGetVariant().m_nCurrID = 99;
    LoansProbe& v = Create();
    EXPECT_EQ(v.StatusStrip().GetPaneText(0), QStringLiteral("未收回：0.00"));
    EXPECT_TRUE(responder.questions().empty());
}

// Two computers on one server ledger: a loan one adds shows in the other's view when that view
// refreshes, a change still in flight on the first does not, and waiting for it never blocks the read.
TEST_F(LoansView, TheOtherComputersLoanShowsWhenTheViewRefreshes)
{
    if (!TestOnServer())
        GTEST_SKIP() << "two computers share a ledger only on a server database";
    const Household h = MakeHousehold();
    ShowHost();
    LoansProbe& first = Create();
    // A second connection to the same database, so it sees what the first one has committed and
    // nothing that is still pending there.
    OtherComputerView second(&host, std::make_shared<Connection>(TestDatabaseName(dir.file("loans.pvd"))));
    second.CreateDlg(&host);
    second.setGeometry(0, 60, 800, 400);
    second.ShowDlg(true);
    // Takes the base class so that it works for both views; the fixture's own helpers read dlg
    // alone.
    const auto rowIds = [](CLoanbookDlg_LN& v) {
        std::vector<std::int32_t> ids;
        for (int r = 1; r < v.Grid().GetRows(); ++r)
            ids.push_back(std::int32_t(v.Grid().GetRowData(r)));
        return ids;
    };
    const auto entries = [](CLoanbookDlg_LN& v) {
        QStringList texts;
        for (int i = 0; i < v.PersonList().GetCount(); ++i) {
            QString t;
            v.PersonList().GetText(i, t);
            texts << t;
        }
        return texts;
    };
    const std::vector<std::int32_t> before = rowIds(second);
    ASSERT_EQ(before, rowIds(first));
    ASSERT_EQ(before.size(), 6u);
    KEditListBox& list = second.PersonList();
    const auto click = [&](const QString& entry) {
        const int item = int(entries(second).indexOf(entry));
        // This ASSERT leaves the lambda and not the test, but it does keep a missing entry from
        // being clicked.
        ASSERT_GE(item, 0) << entry.toStdString();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(item)).center());
    };
    click(QStringLiteral("李四"));
    ASSERT_EQ(rowIds(second), std::vector<std::int32_t>{h.li});

    // The first computer adds a loan through the loans core on its own connection.
    IOTableOper oper(conn, rs);
    FixedOpening opening;
    oper.SetOpeningAsker(&opening);
    // A loan of 12.34 dated the day after the last household loan, which is why it is expected in
    // the first row.
    loans::LoanInput in;
    in.nAction = loans::kActionLent;
    in.sPerson = QStringLiteral("赵六");
    in.nInOut = 1234;
    in.dtDate = QDate(2024, 3, 7);
    in.dtIntRe = QDate(2024, 12, 31);
    in.nAccountID = 1;
    in.nCurrID = 1;
    const loans::WriteResult added = loans::AddLoan(oper, in, false);
    ASSERT_TRUE(added.Ok()) << added.message.toStdString();
    EXPECT_EQ(rowIds(second), std::vector<std::int32_t>{h.li}) << "no refresh yet, nothing read";

    // Another person chosen: the grid is read again.
    click(QStringLiteral("【全部借款人员】"));
    std::vector<std::int32_t> expected = before;
    expected.insert(expected.begin(), added.nID);  // newest first
    EXPECT_EQ(rowIds(second), expected);
    EXPECT_FALSE(entries(second).contains(QStringLiteral("赵六"))) << "the list is read again only on its refresh";

    // A change in flight on the first computer: the other's refresh shows what is committed, at once.
    conn->BeginTrans();
    // The new name stays uncommitted until the rollback below, so the other connection must go on
    // showing 张三.
    conn->Execute(QString("UPDATE Loanbook SET sPerson='未提交' WHERE nID=%1").arg(h.zhang));
    QElapsedTimer t;
    t.start();
    PVNotifyBaseDataChanged();  // the host's notice: each view reads its person list and grid again
    // The notice refreshes the views before it returns, so a read waiting for the open transaction
    // would show up in this time.
    EXPECT_LT(t.elapsed(), 4000) << "the reader waited for the writer";
    EXPECT_TRUE(entries(second).contains(QStringLiteral("赵六")));
    EXPECT_TRUE(entries(second).contains(QStringLiteral("张三")));
    EXPECT_FALSE(entries(second).contains(QStringLiteral("未提交")));
    // The pending change touches a name and no row, so the ids are the same as before.
    EXPECT_EQ(rowIds(second), expected);
    conn->RollbackTrans();
    // The first view reads on the connection that made the change, so it is refreshed once more
    // after the rollback before the two views are compared.
    PVNotifyBaseDataChanged();
    EXPECT_EQ(rowIds(first), expected);
    EXPECT_EQ(entries(first), entries(second));
    second.DestroyWindow();
}

TEST_F(LoansView, DatabaseFailuresEndTheProgram)
{
    // Each EXPECT_EXIT below runs its block in a child process. The parent then checks for exit
    // code 1 and looks for the error text in the child's error output.
    MakeHousehold();
    // The loan list cannot be read: its error text (the engine's words) is shown before the program ends.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            conn->Execute("DROP VIEW v_Loanbook");
            Create();
        },
        ::testing::ExitedWithCode(1),
        TestOnServer() ? "缺少账本的表.*relation \"v_loanbook\" does not exist" : "no such table: v_Loanbook");
    // The trigger refuses updates of Loanbook but not reads, so the view is created normally and
    // the failure comes from the rename's write.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            AddTestTrigger(*conn, "no_rename", "BEFORE UPDATE", "Loanbook", {}, {}, "只读");
            LoansProbe& v = Create();
            v.ListCallback()->On_EditListBox_EndItemEdit(&v.PersonList(), EntryOf("张三"), QStringLiteral("张三丰"));
        },
        ::testing::ExitedWithCode(1), "只读");
}

}  // namespace
