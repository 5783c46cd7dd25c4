/*
 * Shows one loan with a grid of its repayments and runs the commands on them. OnInitDialog sets up
 * the grid, fills the loan's fields and loads the rows; buttons and menu choices then go through
 * OnCommand to the handlers. A handler that changes repayments writes through the loans functions,
 * reloads the grid with FillReturnGrid and puts the focus back on a row. Whether the loan is
 * settled is held only in the buttons, which ShowSettled sets and the menu, double click and Enter
 * key consult. Column widths are stored when the dialog ends.
 */
#include "ReturnListDlg.h"

#include "DbError.h"
#include "ExportExcel.h"
#include "IOTableOper.h"
#include "LoanEditDlg.h"
#include "LoanWrites.h"
#include "LoanbookModule.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "PrintDlg_Pr.h"
#include "Profile.h"
#include "ReturnEditDlg.h"
#include "UserPrompt.h"

#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <climits>
#include <algorithm>
#include <vector>

using namespace ln;

namespace {
// Zero-based positions in the popup's action list, where Qt counts separators too. They must
// follow the menu resource whenever its items are added, removed or moved.
constexpr int kMenuPositionSettle = 4;
constexpr int kMenuPositionUnsettle = 5;
constexpr int kMenuItemsBeforePrint = 7;

// The grid rows of the selected cells, each once, in order of first appearance.
std::vector<int> SelectedRows(const CKestrinGrid& grid)
{
    // Each point holds a cell, with the row in y. Three cells selected in row 2 and one in row 5
    // give {2, 5}, so a row is not handled once per cell.
    QList<QPoint> cells;
    grid.GetCellSelect(cells);
    std::vector<int> rows;
    for (const QPoint& p : cells) {
        if (std::find(rows.begin(), rows.end(), p.y()) == rows.end())
            rows.push_back(p.y());
    }
    return rows;
}
}  // namespace

const GridColumnRes CReturnListDlg::kColumns[4] = {
    {1, "ReGCW_Date", 70, 200},
    {2, "ReGCW_Money", 80, 200},
    {3, "ReGCW_Object", 70, 200},
    {4, "ReGCW_Remark", 200, 1000},
};

CReturnListDlg::CReturnListDlg(QWidget* pParent) : CTemplateDlg(IDD_RETURNLIST, pParent), m_grid(this, IDC_GRID) {}

CReturnListDlg::~CReturnListDlg() = default;

QWidget* CReturnListDlg::MakeCustomItem(const DlgItemRes& item)
{
    CQXButton* b = nullptr;
    switch (item.id) {
    case IDC_GRID: return &m_grid;
    case IDC_BUTTON_ADD: b = &m_btnReturn; break;
    case IDC_BUTTON_EDIT: b = &m_btnEdit; break;
    case IDC_BUTTON_DELETE: b = &m_btnDelete; break;
    case IDC_BUTTON_SETTLE: b = &m_btnSettle; break;
    case IDC_BUTTON_MORE: b = &m_btnMore; break;
    case IDC_CANCEL: b = &m_btnExit; break;
    default: return nullptr;
    }
    // The buttons are members built without a parent, so they are attached here; the grid got its
    // parent in the constructor. As members they are destroyed before the QWidget base, which
    // therefore does not delete them again.
    b->setParent(this);
    b->setText(item.text);
    return b;
}

void CReturnListDlg::OnItemsCreated()
{
    // These fields only display the loan; changes made here concern its repayments and its settled
    // state.
    for (int id : {IDC_LOAN_DATE, IDC_LOAN_ACTION, IDC_PERSON, IDC_AMOUNT}) {
        if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
            edit->setReadOnly(true);
    }
}

bool CReturnListDlg::OnCommand(int id)
{
    switch (id) {
    case IDC_BUTTON_ADD:
    case ID_MENU_ADD: OnReturnAdd(); return true;
    case IDC_BUTTON_EDIT:
    case ID_MENU_EDIT: OnReturnEdit(); return true;
    case IDC_BUTTON_DELETE:
    case ID_MENU_DELETE: OnReturnDelete(); return true;
    case IDC_BUTTON_SETTLE:
    case ID_MENU_SETTLE: OnReturnSettle(); return true;
    case IDC_BUTTON_MORE: OnButtonMore(); return true;
    case IDC_BUTTON_PRINT:
    case ID_MENU_PRINT: OnReturnPrint(); return true;
    case IDC_BUTTON_EXPORT:
    case ID_MENU_EXPORT: OnReturnExport(); return true;
    case IDC_OK: accept(); return true;
    case IDC_CANCEL: reject(); return true;
    default: return false;
    }
}

bool CReturnListDlg::OnInitDialog()
{
    for (CQXButton* b : {&m_btnReturn, &m_btnEdit, &m_btnDelete, &m_btnSettle, &m_btnExit, &m_btnMore})
        b->CreateBmp();

    m_grid.CreateData();
    m_grid.SetInterface(this);
    // Lets eventFilter see the grid's key presses before the grid handles them.
    m_grid.installEventFilter(this);
    m_grid.SetAllowAdjustColWidth(true);
    // Row 0 holds the headings and the narrow column 0 the row marker, so repayments start at row
    // 1 and their texts at column 1.
    m_grid.SetRows(1);
    m_grid.SetCols(5);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (const GridColumnRes& c : kColumns) {
        const int width = ReadColumnWidth(SettingsFilePath(), LoanbookResources().Name(), QString::fromLatin1(c.key),
                                          c.defaultWidth, c.maximum, m_grid.font());
        m_grid.SetColWidth(c.col, static_cast<std::int16_t>(width));
    }
    // Heading strings have consecutive ids: column 1 takes 20050 and column 4 takes 20053.
    for (int col = 1; col <= 4; ++col)
        m_grid.SetCellValue(0, col, LoanbookResources().String(IDS_RETURN_HEADER_FIRST + col - 1));
    m_grid.SetCellHorAlignment(0, 2, 0);
    m_grid.SetCellHorAlignment(0, 4, 0);
    m_grid.SetColAlignment(2, 2);
    m_grid.SetColAlignment(4, 1);
    // Runs after the widths and headings are set, since it measures both.
    FitRemarkColumn();

    m_menu.SetInitMenuPopup([this](QMenu* popup) { OnInitMenuPopup(popup); });

    const ModuleResources& res = LoanbookResources();
    try {
        loans::StoredLoan loan;
        // When the loan is not found its fields are left as they are, and the repayment rows are
        // still requested.
        if (loans::ReadLoan(*m_pIOOper, m_nLoanID, loan)) {
            auto setText = [this](int id, const QString& text) {
                if (auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id)))
                    edit->setText(text);
            };
            setText(IDC_LOAN_DATE, FormatDateInt(DateToDateInt(loan.input.dtDate)));
            setText(IDC_LOAN_ACTION, res.String(loan.input.nAction != 0 ? IDS_BORROWED : IDS_LENT));
            setText(IDC_AMOUNT, FormatGroupedAmount(loan.input.nInOut * 0.01));
            setText(IDC_PERSON, loan.input.sPerson);
            if (loan.bSettled)
                ShowSettled(true);
        }
        FillReturnGrid();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_grid.setFocus(Qt::TabFocusReason);
    return true;
}

void CReturnListDlg::FitRemarkColumn()
{
    // The default columns are wider than the template's grid: the remark, last, takes what the
    // others leave (a vertical scroll bar's width kept free), so the list never scrolls sideways.
    // A width the user stored stays as stored.
    const GridColumnRes& remark = kColumns[3];
    // A value no stored width will have, so a missing entry can be told from a stored one.
    constexpr int kNotStored = INT_MIN;
    if (ProfileGetInt(SettingsFilePath(), LoanbookResources().Name(), QString::fromLatin1(remark.key), kNotStored)
        != kNotStored)
        return;
    int others = 0;
    for (int col = 0; col < remark.col; ++col)
        others += m_grid.GetColWidth(col);
    // With a grid 400 wide, a frame of 1, a scroll bar of 17 and 240 taken by the other columns,
    // the room is 400 - 2 - 17 - 240 = 141.
    const int room = m_grid.width() - 2 * m_grid.frameWidth()
        - m_grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &m_grid) - others;
    // The column keeps at least its heading's width plus 16 pixels, even if the list must then
    // scroll sideways.
    const int least = m_grid.fontMetrics().horizontalAdvance(m_grid.GetCellValue(0, remark.col)) + 16;
    // The column is only ever narrowed here; spare room does not widen it.
    if (room < m_grid.GetColWidth(remark.col))
        m_grid.SetColWidth(remark.col, static_cast<std::int16_t>(std::max(room, least)));
}

void CReturnListDlg::OnDestroy()
{
    // The widths are written once, however often this is called. After that FitRemarkColumn finds
    // a stored remark width and leaves the column alone.
    if (m_destroyed)
        return;
    m_destroyed = true;
    for (const GridColumnRes& c : kColumns)
        ProfileWriteInt(SettingsFilePath(), LoanbookResources().Name(), QString::fromLatin1(c.key),
                        m_grid.GetColWidth(c.col));
}

void CReturnListDlg::FillReturnGrid()
{
    // Dropping back to the heading row discards the old rows, and with them their ids, before the
    // new ones are read.
    m_grid.SetRows(1);
    try {
        const std::vector<loans::RepaymentRow> rows = loans::ReadRepaymentRows(*m_pIOOper, m_nLoanID);
        // The sum that ends a print of the list, in the money text of its rows.
        std::int64_t repaid = 0;
        // The sum stays in whole hundredths and is converted once at the end, so no rounding
        // builds up: 1050 and 250 give 1300, shown as 13.00.
        for (const loans::RepaymentRow& row : rows)
            repaid += row.nAmount;
        // The first row's format and sign serve for the whole sum; an empty list gives a zero
        // amount with no sign.
        m_strRepaidTotal = QStringLiteral("已还金额：")
            + (rows.empty() ? FormatMoneyText(1, QString(), 0.0)
                            : FormatMoneyText(rows.front().nShowFormat, rows.front().sSign, double(repaid) * 0.01));
        int r = 1;
        for (const loans::RepaymentRow& row : rows) {
            m_grid.SetRows(r + 1);
            // The row carries its repayment's id. Edit, delete and FocusRepayment find the
            // repayment by it, so row numbers may change with each reload.
            m_grid.SetRowData(r, static_cast<unsigned long>(row.nID));
            // The cells array is indexed by grid column, so its texts start at 1.
            for (int col = 1; col <= 4; ++col)
                m_grid.SetCellValue(r, col, row.cells[col]);
            ++r;
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    m_grid.ReDraw();
}

void CReturnListDlg::FocusRow(int r)
{
    // One marker only, whatever the grid kept from before the reload.
    for (int row = 0; row < m_grid.GetRows(); ++row) {
        if (row != r && m_grid.GetCellSign(row, 0) != 0)
            m_grid.RemoveCellSign(row, 0);
    }
    m_grid.SetCellSign(r, 0, 1);
    m_grid.SetRowSelect(r);
    m_grid.SetFocusRow(r);
    m_grid.ReDraw();
}

void CReturnListDlg::FocusRepayment(std::int32_t id)
{
    for (int r = m_grid.GetFixRows(); r < m_grid.GetRows(); ++r) {
        // The id is cast just as FillReturnGrid cast it when storing, so the two values compare
        // equal.
        if (m_grid.GetRowData(r) == static_cast<unsigned long>(id)) {
            FocusRow(r);
            return;
        }
    }
}

void CReturnListDlg::ShowSettled(bool settled)
{
    // The enabled state set here also decides whether the menu items, a double click and the Enter
    // key may change a repayment. The settle button stays enabled so that a settled loan can be
    // reopened.
    for (CQXButton* b : {&m_btnReturn, &m_btnEdit, &m_btnDelete})
        b->setEnabled(!settled);
    m_btnSettle.setText(LoanbookResources().String(settled ? IDS_UNSETTLE : IDS_SETTLE));
}

// ---- Commands -----------------------------------------------------------------------------

void CReturnListDlg::OnReturnAdd()
{
    // The editor's m_nID keeps its default of -1, which makes it start a new repayment.
    CReturnEditDlg dlg;
    dlg.m_pIOOper = m_pIOOper;
    dlg.m_nLoanID = m_nLoanID;
    if (dlg.DoModal() != IDOK)
        return;
    loans::RepayInput in = dlg.Input();
    // The editor does not fill in the loan, so it is set before the write.
    in.nLoanID = m_nLoanID;
    const loans::WriteResult result =
        RunWrite([&] { return loans::AddRepayment(*m_pIOOper, in, LoanbookVariant().m_bOneCurrency); });
    // A write that did not succeed leaves the grid and its focus as they were.
    if (!ReportWriteResult(this, result))
        return;
    FillReturnGrid();
    // The new repayment's own row: listed by date, it need not be the last one.
    FocusRepayment(result.nID);
}

void CReturnListDlg::OnReturnEdit()
{
    // Row 0 is the heading, so a focus below 1 means there is no repayment to change.
    const int row = m_grid.GetFocusRow();
    if (row < 1)
        return;
    const auto id = static_cast<std::int32_t>(m_grid.GetRowData(row));
    CReturnEditDlg dlg;
    dlg.m_pIOOper = m_pIOOper;
    // Only the repayment's id is handed over; the editor reads the account from the stored
    // repayment and needs no loan id.
    dlg.m_nID = id;
    if (dlg.DoModal() != IDOK)
        return;
    const loans::WriteResult result =
        RunWrite([&] { return loans::EditRepayment(*m_pIOOper, id, dlg.Input(), LoanbookVariant().m_bOneCurrency); });
    if (!ReportWriteResult(this, result))
        return;
    FillReturnGrid();
    FocusRepayment(id);
}

void CReturnListDlg::OnReturnDelete()
{
    const int f = m_grid.GetFocusRow();
    if (f < 1)
        return;
    // The focused row only allows the command and later gives the place to return to; the rows
    // deleted are the selected ones.
    const std::vector<int> rows = SelectedRows(m_grid);
    const QString question =
        LoanbookResources().String(IDS_DELETE_CONFIRM).replace(QStringLiteral("%d"), QString::number(rows.size()));
    if (PVMessageBox(this, question, MsgIcon::None, MsgButtons::YesNo, MsgDefault::Second) != IDYES)
        return;
    // The grid is not reloaded until the loop ends, so the collected row numbers still lead to the
    // right ids.
    for (int row : rows) {
        const auto id = static_cast<std::int32_t>(m_grid.GetRowData(row));
        // A refusal stops here: the repayments before it stay deleted, each in its own transaction.
        if (!ReportWriteResult(this, RunWrite([&] { return loans::DeleteRepayment(*m_pIOOper, id); })))
            break;
    }
    FillReturnGrid();
    // The focus stays at the same place or moves up to the last row: deleting row 5 of five
    // repayments leaves 5 grid rows, and min(5, 4) focuses row 4. An emptied list gets no focus.
    if (m_grid.GetRows() > 1)
        FocusRow(std::min(f, m_grid.GetRows() - 1));
}

void CReturnListDlg::OnReturnSettle()
{
    const loans::WriteResult result = RunWrite([&] { return loans::ToggleSettled(*m_pIOOper, m_nLoanID); });
    if (!ReportWriteResult(this, result))
        return;
    // The buttons follow the state the write returned, not the opposite of what they showed
    // before.
    ShowSettled(result.bSettled);
}

void CReturnListDlg::OnGridRButtonUp(int gridId, unsigned int flags, QPoint point)
{
    // The point is in the grid's own coordinates, while the menu is placed in screen coordinates.
    TrackMenu(m_grid.mapToGlobal(point), false);
}

void CReturnListDlg::OnButtonMore()
{
    TrackMenu(m_btnMore.mapToGlobal(QPoint(-20, m_btnMore.height())), true);
}

void CReturnListDlg::TrackMenu(const QPoint& at, bool printAndExportOnly)
{
    const MenuRes* res = LoanbookResources().Menu(IDR_MENU_RETURN);
    if (!res || res->items.empty())
        return;
    // The menu is loaded anew each time it opens, so items removed for one opening are back for
    // the next.
    m_menu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    m_menu.SetIcons(m_pMenuBitmap, 24);
    if (printAndExportOnly) {
        QMenu* popup = m_menu.GetSubMenu();
        // Takes the front item off seven times, leaving those from print onward; the emptiness
        // test keeps front() from being called on a shorter menu that has run out.
        for (int i = 0; i < kMenuItemsBeforePrint && !popup->actions().isEmpty(); ++i)
            popup->removeAction(popup->actions().front());
    }
    const int id = m_menu.TrackPopupMenu(at, this);
    m_menu.DestroyMenu();
    // The chosen command reaches the dialog once the menu is gone.
    if (id != 0)
        OnCommand(id);
}

void CReturnListDlg::OnInitMenuPopup(QMenu* popup)
{
    // Acts only on the top popup of the menu now loaded.
    if (!m_menu.HasMenu() || popup != m_menu.GetSubMenu())
        return;
    m_menu.EnableMenuItem(ID_MENU_ADD, m_btnReturn.isEnabled());
    m_menu.EnableMenuItem(ID_MENU_EDIT, m_btnEdit.isEnabled());
    m_menu.EnableMenuItem(ID_MENU_DELETE, m_btnDelete.isEnabled());
    const QList<QAction*> actions = popup->actions();
    // Removing by position needs positions 4 and 5 to exist. A menu cut down to print and export
    // is too short and is left as it is.
    if (actions.size() < 6)
        return;
    // The button's caption tells the state. For a loan that opens unsettled the caption is still
    // the template's, so that text must match IDS_SETTLE.
    const bool open = m_btnSettle.text() == LoanbookResources().String(IDS_SETTLE);
    // Only the item that applies remains: an open loan loses the one at position 5, a settled loan
    // the one at position 4.
    popup->removeAction(actions[open ? kMenuPositionUnsettle : kMenuPositionSettle]);
}

void CReturnListDlg::OnGridChangeSel(int gridId, int previousRow, int previousCol)
{
    MoveRowMarker(m_grid, previousRow);
}

void CReturnListDlg::OnGridLButtonDblClk(int gridId, int row, int col)
{
    // A settled loan's repayments cannot change (the button is disabled then).
    if (row >= m_grid.GetFixRows() && m_btnEdit.isEnabled())
        OnReturnEdit();
}

bool CReturnListDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_grid && IsRowOpenKey(event) && m_grid.GetFocusRow() >= m_grid.GetFixRows()) {
        if (m_btnEdit.isEnabled())
            OnReturnEdit();
        // The key is consumed even when editing is disabled, so the grid does not act on it. With
        // the focus on the heading it goes on to the base class.
        return true;
    }
    return CTemplateDlg::eventFilter(watched, event);
}

void CReturnListDlg::OnReturnPrint()
{
    // The total was built by the last FillReturnGrid, so it matches the rows being printed.
    CPrintDlg_Pr::PrintGrid(&m_grid, LoanbookResources().String(IDS_RETURN_PRINT_TITLE), QString(), this,
                            {m_strRepaidTotal});
}

QString CReturnListDlg::ExportTitle(const QString& dateText, int nAction, const QString& person,
                                    const QString& amountText)
{
    // For date text D, person P and amount 1,200.00, action 0 gives "于D借给<P> 1,200.00元" and any
    // other action "于D向<P>借款 1,200.00元". Without a person, "别人" stands in place of the bracketed
    // name.
    QString t = QStringLiteral("于") + dateText;
    if (nAction == 0)
        t += person.isEmpty() ? QStringLiteral("借给别人 ") : QStringLiteral("借给<") + person + QStringLiteral("> ");
    else
        t += person.isEmpty() ? QStringLiteral("向别人借款 ") : QStringLiteral("向<") + person + QStringLiteral(">借款 ");
    return t + amountText + QStringLiteral("元");
}

void CReturnListDlg::OnReturnExport()
{
    // The action is read again from the loan because its field holds only display text, while
    // ExportTitle needs the number. If the loan is not found, 0 remains and the title uses the
    // lent wording.
    int nAction = 0;
    try {
        loans::StoredLoan loan;
        if (loans::ReadLoan(*m_pIOOper, m_nLoanID, loan))
            nAction = loan.input.nAction;
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    auto textOf = [this](int id) {
        auto* edit = qobject_cast<QLineEdit*>(GetDlgItem(id));
        return edit ? edit->text() : QString();
    };
    const QString title = ExportTitle(textOf(IDC_LOAN_DATE), nAction, textOf(IDC_PERSON), textOf(IDC_AMOUNT));
    CExportExcel::ExportCommon(LoanbookResources().String(IDS_RETURN_PRINT_TITLE), title, true, &m_grid, 0,
                               m_grid.GetFixCols());
}
