/*
 * Shows the loans of the person selected in the list on the left in a grid, with two totals below,
 * and runs the commands on them. A selection becomes m_strPersonFilter in OnSelchangeList, and
 * UpdateGrid runs the loan query with it and stores each loan's nID as row data, which the
 * commands read back. After a write the person list is rebuilt first, then the grid, then the loan
 * is selected again. KEditListBox sends no SelChange for selections made by code, so each rebuild
 * of the list must be followed by OnSelchangeList. Database errors end the program.
 */
#include "LoanbookDlg_LN.h"

#include "BaseDataNotice.h"
#include "DbError.h"
#include "ExportExcel.h"
#include "HostApp.h"
#include "LoanData.h"
#include "LoanEditDlg.h"
#include "LoanWrites.h"
#include "LoanbookModule.h"
#include "PVVariant.h"
#include "PersonData.h"
#include "PrintDlg_Pr.h"
#include "Profile.h"
#include "QueryWait.h"
#include "ReturnListDlg.h"
#include "UserPrompt.h"

#include <QCursor>
#include <QResizeEvent>
#include <algorithm>
#include <vector>

using namespace ln;

namespace {
// Must agree with the person column in kColumns and in LoanRow::cells, since a rename finds its
// cells through it.
constexpr int kPersonColumn = 3;
}  // namespace

// Grid column, settings key, default width and maximum width. Code looks entries up as
// kColumns[col - 1], so they must stay in column order without gaps.
const GridColumnRes CLoanbookDlg_LN::kColumns[9] = {
    {1, "GCW_LNDate", 75, 400},   {2, "GCW_Action", 70, 400}, {3, "GCW_Person", 100, 400},
    {4, "GCW_Money", 80, 400},    {5, "GCW_IntReDate", 80, 400}, {6, "GCW_ReMoney", 80, 400},
    {7, "GCW_OK", 30, 100},       {8, "GCW_Object", 65, 400}, {9, "GCW_Remark", 200, 1500},
};

const CommandEntry<CLoanbookDlg_LN> CLoanbookDlg_LN::kCommands[12] = {
    {IDC_BUTTON_ADD, IDC_BUTTON_ADD, &CLoanbookDlg_LN::OnButtonAdd},
    {IDC_BUTTON_EDIT, IDC_BUTTON_EDIT, &CLoanbookDlg_LN::OnButtonEdit},
    {IDC_BUTTON_DELETE, IDC_BUTTON_DELETE, &CLoanbookDlg_LN::OnButtonDelete},
    {IDC_BUTTON_RETURN, IDC_BUTTON_RETURN, &CLoanbookDlg_LN::OnButtonReturn},
    {IDC_BUTTON_PRINT, IDC_BUTTON_PRINT, &CLoanbookDlg_LN::OnButtonPrint},
    {IDC_BUTTON_EXPORT, IDC_BUTTON_EXPORT, &CLoanbookDlg_LN::OnButtonExport},
    {ID_MENU_ADD, ID_MENU_ADD, &CLoanbookDlg_LN::OnMenuAdd},
    {ID_MENU_EDIT, ID_MENU_EDIT, &CLoanbookDlg_LN::OnMenuEdit},
    {ID_MENU_DELETE, ID_MENU_DELETE, &CLoanbookDlg_LN::OnMenuDelete},
    {ID_MENU_RETURN, ID_MENU_RETURN, &CLoanbookDlg_LN::OnMenuReturn},
    {ID_MENU_PRINT, ID_MENU_PRINT, &CLoanbookDlg_LN::OnMenuPrint},
    {ID_MENU_EXPORT, ID_MENU_EXPORT, &CLoanbookDlg_LN::OnMenuExport},
};

// m_ioOper dereferences m_ppConnection and m_ppRecordset here, so both must already be set when
// the members are initialised.
CLoanbookDlg_LN::CLoanbookDlg_LN(QWidget* pParent)
    : CModuleDlg(IDD_LOANBOOK, LoanbookResources(), LoanbookVariant(), pParent),
      m_wndStatus(this),
      m_lstPerson(this),
      m_grid(this, IDC_GRID),
      m_ioOper(*m_ppConnection, *m_ppRecordset)
{
    // Fires for mouse and keyboard changes; code that selects an entry calls OnSelchangeList
    // itself.
    connect(&m_lstPerson, &KEditListBox::SelChange, this, [this] { OnSelchangeList(); });
}

CLoanbookDlg_LN::~CLoanbookDlg_LN()
{
    // A host that deletes without destroying first still gets the settings written.
    DestroyWindow();
}

void CLoanbookDlg_LN::CreateDlg(QWidget* pParent) { Create(pParent); }

bool CLoanbookDlg_LN::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), kToolBarMinLeft));
    m_menu.SetIcons(m_pMenuBitmap, 24);

    m_wndMoveBar.Create(this, QRect(), IDC_MOVEBAR);
    m_wndMoveBar.SetInterface(this);
    m_wndMoveBar.SetHorizontal(false);
    m_wndMoveBar.show();

    // Pane 0, red, takes the uncollected total and pane 1, blue, the owed one; UpdateGrid
    // addresses them by these numbers.
    m_wndStatus.AddPane(150, QColor(255, 0, 0));
    m_wndStatus.AddPane(150, QColor(0, 0, 255));
    m_wndStatus.show();

    PrepareGrid();
    // Lets eventFilter see the grid's keys before the grid does, so that the row-open key can
    // start the editor.
    m_grid.installEventFilter(this);
    CreateToolBar();

    // The divider's start comes from the host's directory text, not the module's own; never written back.
    const int leftTop = ProfileGetInt(HostAppDirectory() + QStringLiteral("PVSet.ini"), m_strSection,
                                      QStringLiteral("LeftTop"), 160);
    // Called as if the user had dropped the divider. The bar was created with an empty rectangle,
    // so this also gives it its width: a start of 160 makes it reach from 160 to 160 +
    // kMoveBarWidth.
    OnMoveBarEndMove(IDC_MOVEBAR, leftTop, leftTop + kMoveBarWidth);

    m_lstPerson.SetInterface(this);
    m_lstPerson.show();
    UpdatePersonListCtrl(1, QString());
    OnSelchangeList();
    // Created last, so that a notice finds the list and the grid already filled.
    m_baseDataListener = std::make_unique<BaseDataListener>([this] { OnBaseDataChanged(); });
    return true;
}

void CLoanbookDlg_LN::OnBaseDataChanged()
{
    // Rebuilding loses the selected person and the focused loan, so both are saved first and
    // looked up again afterwards. The first rebuild uses mode 1; RestoreViewState rebuilds once
    // more if a single person or the unnamed entry was selected.
    ViewState state = SaveViewState();
    state.moveBarLeft = -1;  // the divider stays where it is
    UpdatePersonListCtrl(1, QString());
    OnSelchangeList();
    RestoreViewState(state);
}

void CLoanbookDlg_LN::PrepareGrid()
{
    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    // Starts with the header row alone; the ten columns are the fixed marker column and the nine
    // of kColumns.
    m_grid.SetRows(1);
    m_grid.SetCols(10);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (int col : {1, 2, 3, 4, 5, 8, 7, 6, 9}) {
        const GridColumnRes& c = kColumns[col - 1];
        GetAndSetGridColWidth(c.col, QString::fromLatin1(c.key), c.defaultWidth, c.maximum);
    }
    // A cell's own alignment wins over its column's, so the headers stay centred when the columns
    // below are set to left or right.
    for (int col = 1; col <= 9; ++col)
        m_grid.SetCellHorAlignment(0, col, 0);
    // Texts (3 and 9) are left-aligned and amounts (4 and 6) right-aligned; the other columns keep
    // the centred default.
    m_grid.SetColAlignment(3, 1);
    m_grid.SetColAlignment(4, 2);
    m_grid.SetColAlignment(6, 2);
    m_grid.SetColAlignment(9, 1);
    // The header texts have consecutive string ids: column 9 takes IDS_HEADER_FIRST + 8.
    for (int col = 1; col <= 9; ++col)
        m_grid.SetCellValue(0, col, m_res.String(IDS_HEADER_FIRST + col - 1));
    m_grid.show();
}

void CLoanbookDlg_LN::GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum)
{
    ReadGridColWidth(m_grid, col, key, defaultWidth, maximum);
}

void CLoanbookDlg_LN::CreateToolBar()
{
    AddToolBarButtons({
        {IDC_BUTTON_ADD, IDS_CAPTION_ADD, IDB_ADD, IDB_ADD_HOT, IDB_ADD_PRESSED},
        {IDC_BUTTON_EDIT, IDS_CAPTION_EDIT, IDB_EDIT, IDB_EDIT_HOT, IDB_EDIT_PRESSED},
        {IDC_BUTTON_DELETE, IDS_CAPTION_DELETE, IDB_DELETE, IDB_DELETE_HOT, IDB_DELETE_PRESSED, true},
        {IDC_BUTTON_RETURN, IDS_CAPTION_RETURN, IDB_RETURN, IDB_RETURN, IDB_RETURN_PRESSED, true},
        {IDC_BUTTON_PRINT, IDS_CAPTION_PRINT, IDB_PRINT, IDB_PRINT_HOT, IDB_PRINT_PRESSED},
        {IDC_BUTTON_EXPORT, IDS_CAPTION_EXPORT, IDB_EXPORT, IDB_EXPORT, IDB_EXPORT_PRESSED},
    });
}

bool CLoanbookDlg_LN::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CLoanbookDlg_LN::OnBtnToolBarBnClicked(int stripId, int buttonId) { RouteToolBarClick(buttonId); }

void CLoanbookDlg_LN::OnDestroy()
{
    // Goes first, so that no notice can start a refresh while the window is being taken down.
    m_baseDataListener.reset();
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    // The grid is a member and outlives the window's destruction, so its widths can still be read
    // here.
    WriteGridColWidths(m_grid, kColumns, std::size(kColumns));
}

// ---- Grid ---------------------------------------------------------------------------------

void CLoanbookDlg_LN::UpdateGrid(bool bRedraw)
{
    const CPVVariant& v = LoanbookVariant();
    // Drops the old rows but keeps the header; the new ones are appended from row 1.
    m_grid.SetRows(1);
    try {
        int r = 1;
        // The same walk as the command-line loan list: rows in order, then the totals.
        loans::TotalsText totals;
        // Bounded and interruptible: a list that cannot be read whole stays empty, the view goes on.
        const bool read = RunInterruptibleRead(*Conn(), this, [&] {
            totals = loans::RunLoanList(
                Rs(), Conn(), v.m_bOneCurrency, v.m_nCurrID, m_strPersonFilter, [&](const loans::LoanRow& row) {
                    // Row r needs r + 1 rows because of the header: the first loan makes the count
                    // 2.
                    m_grid.SetRows(r + 1);
                    UpdateGridRow(r, row);
                    // The loan's nID, by which the commands and SelectGridRow find the loan again.
                    m_grid.SetRowData(r, static_cast<unsigned long>(row.id));
                    ++r;
                });
        }, QStringLiteral("借贷列表没有读完："));
        // A read that was broken off may leave the shared recordset open and some rows in the
        // grid; both are cleared so that later queries can use the recordset and no partial list
        // is shown.
        if (!read) {
            if (Rs().IsOpen())
                Rs().Close();
            m_grid.SetRows(1);
        }
        // Callers pass false when they repaint later themselves. A failed read repaints anyway,
        // because rows have just been removed.
        if (bRedraw || !read)
            m_grid.ReDraw();
        m_wndStatus.SetPaneText(0, totals.uncollected, true);
        m_wndStatus.SetPaneText(1, totals.owed, true);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
}

void CLoanbookDlg_LN::UpdateGridRow(int nRow, const loans::LoanRow& row)
{
    // Cells are indexed by grid column, so index 0, the marker column, is not copied.
    for (int col : {1, 2, 3, 5, 4, 8, 9, 6, 7})
        m_grid.SetCellValue(nRow, col, row.cells[std::size_t(col)]);
    m_grid.SetRowNoFixBackColor(nRow, row.back);
    m_grid.SetRowNoFixTextColor(nRow, row.text);
}

void CLoanbookDlg_LN::SelectGridRow(std::int32_t nID)
{
    // If the loan is not listed, for instance because the filter excludes it, the loop ends
    // without touching focus, selection or marker.
    for (int r = m_grid.GetFixRows(); r < m_grid.GetRows(); ++r) {
        if (m_grid.GetRowData(r) != static_cast<unsigned long>(nID))
            continue;
        // One marker only, also when the grid was not rebuilt since the last one.
        const int previous = m_grid.GetFocusRow();
        if (previous >= 0 && previous != r)
            m_grid.RemoveCellSign(previous, 0);
        // The sign in column 0 marks the current row, in addition to focus and selection.
        m_grid.SetCellSign(r, 0, 1);
        m_grid.SetRowSelect(r);
        m_grid.SetFocusRow(r);
        m_grid.ReDraw();
        return;
    }
}

void CLoanbookDlg_LN::OnGridChangeSel(int gridId, int previousRow, int previousCol)
{
    MoveRowMarker(m_grid, previousRow);
}

void CLoanbookDlg_LN::OnGridLButtonDblClk(int gridId, int row, int col)
{
    // A double click on the header row must not open the editor for the focused loan.
    if (row >= m_grid.GetFixRows())
        OnButtonEdit();
}

bool CLoanbookDlg_LN::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key from the grid as well. Without a focused loan row the key takes
    // its normal way through the base class.
    if (watched == &m_grid && IsRowOpenKey(event) && m_grid.GetFocusRow() >= m_grid.GetFixRows()) {
        OnButtonEdit();
        return true;
    }
    return CModuleDlg::eventFilter(watched, event);
}

void CLoanbookDlg_LN::OnGridRButtonUp(int gridId, unsigned int flags, QPoint point)
{
    const MenuRes* res = m_res.Menu(IDR_MENU_GRID);
    if (!res || res->items.empty())
        return;
    // The menu is loaded for each click and destroyed after use, so the icons have to be set again
    // each time.
    m_menu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    const QColor red(255, 0, 0);
    m_menu.SetItemIcon(ID_MENU_ADD, 6, red);
    m_menu.SetItemIcon(ID_MENU_EDIT, 7, red);
    m_menu.SetItemIcon(ID_MENU_DELETE, 8, red);
    m_menu.SetItemIcon(ID_MENU_PRINT, 9, red);
    m_menu.SetItemIcon(ID_MENU_EXPORT, 16, red);
    m_menu.SetItemIcon(ID_MENU_RETURN, 19, QColor(0, 0, 0));
    // Uses the cursor's screen position, since point is in grid coordinates. An id of 0 means that
    // nothing was chosen.
    const int id = m_menu.TrackPopupMenu(QCursor::pos(), this);
    m_menu.DestroyMenu();
    // The chosen command reaches the dialog once the menu is gone, as from any other source.
    if (id != 0)
        OnCommand(id);
}

// ---- Layout -------------------------------------------------------------------------------

void CLoanbookDlg_LN::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    if (m_wndMoveBar.parentWidget() == this)  // the children exist once the window is created
        UpdateSize(event->size().width(), event->size().height());
}

void CLoanbookDlg_LN::UpdateSize(int cx, int cy)
{
    // The limited position is used for the layout but not stored: m_nMoveBarLeft keeps the wanted
    // value, so a divider pushed in by a narrow window returns when the window grows.
    const QRect bar = m_wndMoveBar.geometry();
    // A stored LeftTop of -50 or 3000 must not put the list or the grid out of sight.
    const int left = MoveBarLeftWithin(m_nMoveBarLeft, bar.width(), cx);
    const int right = left + bar.width();
    // With cx 800, cy 600, left 160 and a bar 5 wide, right is 165: the list is 159 wide, the grid
    // 635 by 579 and ends at y = 580, and the status strip fills y 582 to 600.
    m_wndMoveBar.setGeometry(left, 1, bar.width(), cy - 1);
    m_lstPerson.setGeometry(1, 1, left - 1, cy - 1);
    m_grid.setGeometry(right, 1, cx - right, cy - 21);
    m_wndStatus.setGeometry(right, cy - 18, cx - right, 18);
}

void CLoanbookDlg_LN::OnMoveBarEndMove(int barId, int left, int right)
{
    const QRect bar = m_wndMoveBar.geometry();
    // The position is stored before UpdateSize, which computes the layout from it and brings it
    // within the window. The bar's width comes from right - left and is read back there.
    m_nMoveBarLeft = left;
    m_wndMoveBar.setGeometry(left, bar.top(), right - left, bar.height());
    UpdateSize(width(), height());
}

// ---- Person list --------------------------------------------------------------------------

void CLoanbookDlg_LN::UpdatePersonListCtrl(int nMode, const QString& strName)
{
    const CPVVariant& v = LoanbookVariant();
    // Refills the list and restores a selection, but leaves filter and grid alone. Callers pass
    // mode 0 with a name to select that person, an empty name standing for the unnamed entry, and
    // mode 1 when no particular person is meant.
    m_lstPerson.SetRedraw(false);
    m_lstPerson.ResetContent();
    try {
        const std::vector<loans::PersonEntry> entries =
            loans::ReadPersonEntries(Rs(), Conn(), v.m_bOneCurrency, v.m_nCurrID);
        for (const loans::PersonEntry& e : entries) {
            const int item = m_lstPerson.AddString(e.text);
            // The data tells what kind of entry it is (kAllPersons, kOnePerson or
            // kUnnamedPersons), so code never has to judge by the shown text.
            m_lstPerson.SetItemData(item, e.data);
            m_lstPerson.SetItemReadOnly(item, e.readOnly ? 1 : 0);
        }
        // A name that is gone leaves the list without selection.
        m_lstPerson.SetCurSel(loans::PersonSelection(entries, nMode, strName));
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_lstPerson.SetRedraw(true);
}

void CLoanbookDlg_LN::OnSelchangeList()
{
    const int item = m_lstPerson.GetCurSel();
    // Without a selection only the header row remains and no query is run.
    if (item < 0) {
        m_grid.SetRows(m_grid.GetFixRows());
        m_grid.ReDraw();
        return;
    }
    QString text;
    m_lstPerson.GetText(item, text);
    // Kept as a member, so that UpdateGrid can later repeat the query without asking the list.
    m_strPersonFilter = loans::PersonCondition(m_lstPerson.GetItemData(item), text);
    UpdateGrid(true);
}

CLoanbookDlg_LN::ViewState CLoanbookDlg_LN::SaveViewState() const
{
    ViewState state;
    auto& self = const_cast<CLoanbookDlg_LN&>(*this);  // the list's and grid's getters are not const
    const int item = self.m_lstPerson.GetCurSel();
    if (item >= 0) {
        state.personData = self.m_lstPerson.GetItemData(item);
        self.m_lstPerson.GetText(item, state.personName);
    } else {
        // No selection is saved like the entry for all persons, so restoring does not search for a
        // name.
        state.personData = loans::kAllPersons;
    }
    // A loan is remembered only if the focus is on a loan row; the header has no nID.
    const int focus = self.m_grid.GetFocusRow();
    if (focus >= self.m_grid.GetFixRows() && focus < self.m_grid.GetRows())
        state.loanID = static_cast<std::int32_t>(self.m_grid.GetRowData(focus));
    state.moveBarLeft = m_nMoveBarLeft;
    return state;
}

void CLoanbookDlg_LN::RestoreViewState(const ViewState& state)
{
    // A negative position leaves the divider where it is, as OnBaseDataChanged asks.
    if (state.moveBarLeft >= 0)
        OnMoveBarEndMove(IDC_MOVEBAR, state.moveBarLeft, state.moveBarLeft + m_wndMoveBar.width());
    // The entry for all persons needs no work here. For the others the list is rebuilt with the
    // saved name, and the grid must follow before the loan can be looked up.
    if (state.personData == loans::kOnePerson || state.personData == loans::kUnnamedPersons) {
        UpdatePersonListCtrl(0, state.personData == loans::kOnePerson ? state.personName : QString());
        // The person may have gone in the meantime; mode 1 then gives the list a selection again.
        if (m_lstPerson.GetCurSel() < 0)
            UpdatePersonListCtrl(1, QString());
        OnSelchangeList();
    }
    if (state.loanID != 0)
        SelectGridRow(state.loanID);
}

void CLoanbookDlg_LN::On_EditListBox_EndItemEdit(KEditListBox* list, int item, const QString& text)
{
    // The entries for all and for unnamed persons are not names and cannot be renamed.
    if (list->GetItemData(item) != loans::kOnePerson)
        return;
    QString oldText;
    // The list leaves the entry's text as it was after an edit, so the old name can still be read
    // here.
    list->GetText(item, oldText);
    QString newName;
    loans::RenameResult result = loans::RenameResult::Unchanged;
    try {
        // The database is changed first; list and grid follow only after success, so a refused or
        // duplicate name leaves the view as it was.
        result = loans::RenamePerson(Rs(), Conn(), oldText, text, &newName);
    } catch (const LedgerRefusal& r) {
        // A database the host opened read-only: the name stays as it was.
        PVMessageBox(this, r.text(), MsgIcon::Warning, MsgButtons::Ok);
        return;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    if (result == loans::RenameResult::Unchanged)
        return;
    if (result == loans::RenameResult::Duplicate) {
        PVMessageBox(this, loans::DuplicatePersonMessage(newName), MsgIcon::None, MsgButtons::Ok);
        return;
    }
    // Shows the name RenamePerson returned in newName, not the text as typed.
    list->SetItemText(item, newName);
    // Only the renamed person's cells: the grid may list more persons than the edited one.
    for (int r = m_grid.GetFixRows(); r < m_grid.GetRows(); ++r) {
        if (m_grid.GetCellValue(r, kPersonColumn) == oldText)
            m_grid.SetCellValue(r, kPersonColumn, newName);
    }
    m_grid.ReDraw();
    // The next refresh must still list the selected person's loans under the new name.
    if (list->GetCurSel() == item)
        m_strPersonFilter = loans::PersonCondition(loans::kOnePerson, newName);
}

// ---- Commands -----------------------------------------------------------------------------

void CLoanbookDlg_LN::OnButtonAdd()
{
    const CPVVariant& v = LoanbookVariant();
    CLoanEditDlg dlg(v.m_bOneCurrency);
    dlg.m_pRecordset = *m_ppRecordset;
    dlg.m_pConnection = *m_ppConnection;
    // Presets the host's currency. Otherwise m_nCurrID stays -1 and the editor picks the main
    // currency.
    if (v.m_bOneCurrency)
        dlg.m_nCurrID = v.m_nCurrID;
    if (dlg.DoModal() != IDOK)
        return;
    const loans::WriteResult result =
        RunWrite([&] { return loans::AddLoan(m_ioOper, dlg.Input(), v.m_bOneCurrency); });
    if (!ReportWriteResult(this, result))
        return;
    // Spaces around the name are removed before it is looked up, so " Ann " selects the entry
    // "Ann".
    RefreshAfterWrite(dlg.Input().sPerson.trimmed(), result.nID);
}

void CLoanbookDlg_LN::OnButtonEdit()
{
    const int row = m_grid.GetFocusRow();
    // Covers both the header row and a grid without focus.
    if (row < 1) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要修改的记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    const CPVVariant& v = LoanbookVariant();
    // Read before the dialog opens, so the loan stays the right one even if a base data notice
    // rebuilds the rows meanwhile.
    const auto nLoanID = static_cast<std::int32_t>(m_grid.GetRowData(row));
    CLoanEditDlg dlg(v.m_bOneCurrency);
    dlg.m_pRecordset = *m_ppRecordset;
    dlg.m_pConnection = *m_ppConnection;
    dlg.m_nID = nLoanID;
    if (dlg.DoModal() != IDOK)
        return;
    const loans::WriteResult result =
        RunWrite([&] { return loans::EditLoan(m_ioOper, nLoanID, dlg.Input(), v.m_bOneCurrency); });
    if (!ReportWriteResult(this, result))
        return;
    RefreshAfterWrite(dlg.Input().sPerson.trimmed(), nLoanID);
}

void CLoanbookDlg_LN::RefreshAfterWrite(const QString& strPerson, std::int32_t nLoanID)
{
    const int item = m_lstPerson.GetCurSel();
    // The view for all persons stays as it is; otherwise the list moves to the person of the
    // written loan, who may have been changed in the editor, so that the loan is among the rows.
    if (item >= 0 && m_lstPerson.GetItemData(item) == loans::kAllPersons)
        UpdatePersonListCtrl(1, QString());
    else
        UpdatePersonListCtrl(0, strPerson);
    OnSelchangeList();
    // Needs the rows OnSelchangeList has just built, since it searches their row data.
    SelectGridRow(nLoanID);
}

void CLoanbookDlg_LN::OnButtonDelete()
{
    const int f = m_grid.GetFocusRow();
    if (f < 1) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要删除的记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    QList<QPoint> cells;
    m_grid.GetCellSelect(cells);
    // The grid reports selected cells, not rows: row 4 selected over nine columns gives nine
    // points with y = 4 but one entry here.
    std::vector<int> rows;
    for (const QPoint& p : cells) {
        if (std::find(rows.begin(), rows.end(), p.y()) == rows.end())
            rows.push_back(p.y());
    }
    const QString question =
        m_res.String(IDS_DELETE_CONFIRM).replace(QStringLiteral("%d"), QString::number(rows.size()));
    // The second button is the default, so a hasty Enter deletes nothing.
    if (PVMessageBox(this, question, MsgIcon::None, MsgButtons::YesNo, MsgDefault::Second) != IDYES)
        return;
    for (int row : rows) {
        // The grid is not refilled inside the loop, so the collected row numbers still lead to
        // their loans after earlier deletions.
        const auto nLoanID = static_cast<std::int32_t>(m_grid.GetRowData(row));
        // Each loan is its own transaction: a refusal stops here and keeps the ones already deleted.
        if (!ReportWriteResult(this, RunWrite([&] { return loans::DeleteLoan(m_ioOper, nLoanID); })))
            break;
    }

    // The person kept is the entry's own text; the unnamed entry keeps an empty name.
    const int item = m_lstPerson.GetCurSel();
    // Runs after a refusal too, because some loans may already be gone.
    if (item >= 0 && m_lstPerson.GetItemData(item) == loans::kAllPersons) {
        UpdatePersonListCtrl(1, QString());
    } else {
        QString name;
        if (item >= 0 && m_lstPerson.GetItemData(item) == loans::kOnePerson)
            m_lstPerson.GetText(item, name);
        UpdatePersonListCtrl(0, name);
    }
    OnSelchangeList();
    const int rowCount = m_grid.GetRows();
    if (rowCount > 1) {
        // Keeps the focus near the deleted row: with f = 7 and 5 rows left, header included, it
        // goes to row 4, the last one.
        const int r = std::min(f, rowCount - 1);
        m_grid.SetFocusRow(r);
        m_grid.SetRowSelect(r);
        m_grid.SetCellSign(r, 0, 1);
    }
    m_grid.ReDraw();
}

void CLoanbookDlg_LN::OnButtonReturn()
{
    const int focus = m_grid.GetFocusRow();
    if (focus <= 0) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要进行还款操作的借贷记录。"), MsgIcon::Information,
                     MsgButtons::Ok);
        return;
    }
    const auto nLoanID = static_cast<std::int32_t>(m_grid.GetRowData(focus));
    CReturnListDlg dlg;
    dlg.m_pMenuBitmap = m_pMenuBitmap;
    dlg.m_nLoanID = nLoanID;
    dlg.m_pIOOper = &m_ioOper;
    dlg.DoModal();
    // Refreshed however the dialog was closed, since returns may have been changed in it. No
    // repaint yet: SelectGridRow does it once the loan is marked again.
    UpdateGrid(false);
    SelectGridRow(nLoanID);
}

void CLoanbookDlg_LN::OnButtonPrint()
{
    // Prints the grid as it stands, under the current person filter; the totals are taken from the
    // status strip and so match the screen.
    CPrintDlg_Pr::PrintGrid(&m_grid, m_res.String(IDS_PRINT_TITLE), QString(), this,
                            {m_wndStatus.GetPaneText(0), m_wndStatus.GetPaneText(1)});
}

void CLoanbookDlg_LN::OnButtonExport()
{
    // The source is the grid itself, so the rows follow the current filter and no new query is run
    // here.
    CExportExcel::ExportCommon(m_res.String(IDS_PRINT_TITLE), QString(), false, &m_grid, 0, m_grid.GetFixCols());
}
