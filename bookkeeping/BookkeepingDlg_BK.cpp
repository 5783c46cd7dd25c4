/*
 * Shows the ledger's movements as a register for one account or all of them, over a month or a
 * chosen range, and starts the commands that change it. The account, the two dates and the month
 * flag are the shared state: the pane, range buttons and dialogs set them, and UpdateGrid turns
 * them into a filter, fills the grid and sums the totals from the same rows. Each grid row carries
 * its record's ID, by which selection, editing and deleting find the record again after a reread.
 * Writes go through the ledger functions, after which pane and grid are read anew. OnInitDialog
 * must have built the children before any of this runs.
 */
#include "BookkeepingDlg_BK.h"

#include "BaseDataNotice.h"
#include "BookkeepingModule.h"
#include "DbError.h"
#include "EntryDlg_BK.h"
#include "ExportExcel.h"
#include "HostApp.h"
#include "ImportDlg_BK.h"
#include "LedgerCore.h"
#include "LedgerRegister.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "PrintDlg_Pr.h"
#include "Profile.h"
#include "QueryWait.h"
#include "UserPrompt.h"

#include <QCursor>
#include <QDate>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <algorithm>
#include <array>
#include <optional>

using namespace bk;

namespace {
constexpr int kRangeBarHeight = 26;
constexpr int kAmountColumn = 5;
// Also the column UpdateGrid folds to width 0 when more than one chain is shown.
constexpr int kBalanceColumn = 6;

// Splits a yyyymmdd number: 20240315 gives 2024, 3 and 15. A number that is no date gives an
// invalid QDate.
QDate DateOf(std::int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

// The pane's text of an account: its name and the balance of each of its chains.
QString AccountText(const ledger::AccountBalances& a)
{
    // The ideographic space put before each balance is also what TitleText cuts at to get the bare
    // name back, so the two must change together.
    QString text = a.sName;
    for (const ledger::ChainBalance& b : a.balances)
        text += QStringLiteral("　") + ledger::HundredthsText(b.nShowFormat, b.sSign, b.nSurplus);
    return text;
}
}  // namespace

// Grid column, settings key, default width and upper limit. PrepareGrid reads the widths by these
// keys and OnDestroy writes them back by the same table.
const GridColumnRes CBookkeepingDlg_BK::kColumns[7] = {
    {1, "GCW_Date", 80, 400},  {2, "GCW_Kind", 50, 400},    {3, "GCW_Sort", 90, 400},     {4, "GCW_Detail", 110, 400},
    {5, "GCW_Money", 100, 400}, {6, "GCW_Balance", 100, 400}, {7, "GCW_Remark", 200, 1500},
};

// Toolbar, context menu, range buttons, double-click and Enter all send these IDs, so a new
// command needs its row here as well as its button.
const CommandEntry<CBookkeepingDlg_BK> CBookkeepingDlg_BK::kCommands[13] = {
    {IDC_BUTTON_ADD, IDC_BUTTON_ADD, &CBookkeepingDlg_BK::OnButtonAdd},
    {IDC_BUTTON_EDIT, IDC_BUTTON_EDIT, &CBookkeepingDlg_BK::OnButtonEdit},
    {IDC_BUTTON_DELETE, IDC_BUTTON_DELETE, &CBookkeepingDlg_BK::OnButtonDelete},
    {IDC_BUTTON_TRANSFER, IDC_BUTTON_TRANSFER, &CBookkeepingDlg_BK::OnButtonTransfer},
    {IDC_BUTTON_DEPOSIT, IDC_BUTTON_DEPOSIT, &CBookkeepingDlg_BK::OnButtonDeposit},
    {IDC_BUTTON_EXCHANGE, IDC_BUTTON_EXCHANGE, &CBookkeepingDlg_BK::OnButtonExchange},
    {IDC_BUTTON_SETTLE, IDC_BUTTON_SETTLE, &CBookkeepingDlg_BK::OnButtonSettle},
    {IDC_BUTTON_PRINT, IDC_BUTTON_PRINT, &CBookkeepingDlg_BK::OnButtonPrint},
    {IDC_BUTTON_EXPORT, IDC_BUTTON_EXPORT, &CBookkeepingDlg_BK::OnButtonExport},
    {IDC_BUTTON_IMPORT, IDC_BUTTON_IMPORT, &CBookkeepingDlg_BK::OnButtonImport},
    {IDC_PREV_MONTH, IDC_PREV_MONTH, &CBookkeepingDlg_BK::OnPrevMonth},
    {IDC_NEXT_MONTH, IDC_NEXT_MONTH, &CBookkeepingDlg_BK::OnNextMonth},
    {IDC_RANGE, IDC_RANGE, &CBookkeepingDlg_BK::OnRange},
};

CBookkeepingDlg_BK::CBookkeepingDlg_BK(QWidget* pParent)
    : CModuleDlg(IDD_BOOKKEEPING, BookkeepingResources(), BookkeepingVariant(), pParent),
      m_wndStatus(this),
      m_lstAccount(this),
      m_grid(this, IDC_GRID),
      m_ioOper(*m_ppConnection, *m_ppRecordset)
{
    connect(&m_lstAccount, &KEditListBox::SelChange, this, [this] { OnSelchangeList(); });
    // Opens on the current month. The last day is found as the first of the next month less one
    // day, which takes care of month lengths: in February 2024 the range is 20240201 to 20240229.
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    m_nFrom = DateToDateInt(first);
    m_nTo = DateToDateInt(first.addMonths(1).addDays(-1));
}

// Has to happen in this destructor: by the time the base's runs, virtual calls no longer reach
// this class's OnDestroy.
CBookkeepingDlg_BK::~CBookkeepingDlg_BK()
{
    // A host that deletes without destroying first still gets the settings written.
    DestroyWindow();
}

void CBookkeepingDlg_BK::CreateDlg(QWidget* pParent) { Create(pParent); }

bool CBookkeepingDlg_BK::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), kToolBarMinLeft));
    m_menu.SetIcons(m_pMenuBitmap, 24);

    m_wndMoveBar.Create(this, QRect(), IDC_MOVEBAR);
    m_wndMoveBar.SetInterface(this);
    m_wndMoveBar.SetHorizontal(false);
    m_wndMoveBar.show();

    // The register's range: a month at a time, or one chosen.
    m_rangeBar = new QWidget(this);
    auto* row = new QHBoxLayout(m_rangeBar);
    row->setContentsMargins(2, 1, 2, 1);
    m_prev = new QPushButton(QStringLiteral("上月"), m_rangeBar);
    m_next = new QPushButton(QStringLiteral("下月"), m_rangeBar);
    m_range = new QPushButton(QStringLiteral("日期范围…"), m_rangeBar);
    m_rangeLabel = new QLabel(m_rangeBar);
    // A click on these leaves the keyboard focus where it was, so the arrow keys go on working in
    // the grid or the list.
    for (QPushButton* b : {m_prev, m_next, m_range})
        b->setFocusPolicy(Qt::NoFocus);
    row->addWidget(m_prev);
    row->addWidget(m_next);
    row->addWidget(m_range);
    row->addSpacing(8);
    row->addWidget(m_rangeLabel, 1);
    connect(m_prev, &QPushButton::clicked, this, [this] { OnCommand(IDC_PREV_MONTH); });
    connect(m_next, &QPushButton::clicked, this, [this] { OnCommand(IDC_NEXT_MONTH); });
    connect(m_range, &QPushButton::clicked, this, [this] { OnCommand(IDC_RANGE); });
    m_rangeBar->show();

    // Income, expense, balance, as the record query shows them.
    m_wndStatus.AddPane(150, QColor(0, 0, 255));
    // The order of adding gives the pane numbers: UpdateGrid and OnButtonPrint count on 0 for
    // income, 1 for expense and 2 for balance.
    m_wndStatus.AddPane(150, QColor(255, 0, 0));
    m_wndStatus.AddPane(150, QColor(0, 0, 0));
    m_wndStatus.show();

    // The grid's columns must stand before Refresh below fills them and before the layout places
    // the grid.
    PrepareGrid();
    CreateToolBar();

    // Brings back the splitter of the last session. The bar was created with an empty rectangle,
    // so this call also gives it its width and lays out the whole view for the first time.
    const int leftTop = GetProfileInt(QStringLiteral("LeftTop"), 200);
    OnMoveBarEndMove(IDC_MOVEBAR, leftTop, leftTop + kMoveBarWidth);

    m_lstAccount.show();
    Refresh();
    // Set up after the first Refresh, so a notice of changed base data finds the view complete.
    // The callback holds this, which is why OnDestroy drops the listener first.
    m_baseDataListener = std::make_unique<BaseDataListener>([this] { Refresh(); });
    return true;
}

void CBookkeepingDlg_BK::PrepareGrid()
{
    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    m_grid.SetRows(1);
    // Column 0 is the narrow fixed one for the row marker, columns 1 to 7 are those of kColumns.
    // Row 0 is the header, so records start at row 1.
    m_grid.SetCols(8);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (const GridColumnRes& c : kColumns)
        ReadGridColWidth(m_grid, c.col, QString::fromLatin1(c.key), c.defaultWidth, c.maximum);
    for (int col = 1; col <= 7; ++col) {
        m_grid.SetCellHorAlignment(0, col, 0);
        // The header strings have consecutive IDs in column order: column 3 takes IDS_HEADER_FIRST
        // + 2.
        m_grid.SetCellValue(0, col, m_res.String(IDS_HEADER_FIRST + col - 1));
    }
    m_grid.SetColAlignment(kAmountColumn, 2);
    m_grid.SetColAlignment(kBalanceColumn, 2);
    m_grid.SetColAlignment(7, 1);
    // Lets eventFilter see the grid's keys before the grid does.
    m_grid.installEventFilter(this);
    m_grid.show();
}

void CBookkeepingDlg_BK::CreateToolBar()
{
    // Divides the strip into groups of three, four and three buttons.
    const int separatorsAfter[] = {IDC_BUTTON_DELETE, IDC_BUTTON_SETTLE};
    // The position in this list picks the resources: button i takes caption IDS_CAPTION_FIRST + i
    // and the three bitmaps from IDB_FIRST + 3 * i. Transfer, at index 3, gets IDB_FIRST + 9 to +
    // 11. Moving or inserting a command means renumbering captions and bitmaps too.
    const int commands[] = {IDC_BUTTON_ADD,      IDC_BUTTON_EDIT,     IDC_BUTTON_DELETE,
                            IDC_BUTTON_TRANSFER, IDC_BUTTON_DEPOSIT,  IDC_BUTTON_EXCHANGE,
                            IDC_BUTTON_SETTLE,   IDC_BUTTON_PRINT,    IDC_BUTTON_EXPORT,
                            IDC_BUTTON_IMPORT};
    for (int i = 0; i < int(std::size(commands)); ++i) {
        const int first = IDB_FIRST + 3 * i;
        m_wndToolBar.AddButton(commands[i], m_res.String(IDS_CAPTION_FIRST + i), m_res.Bitmap(first),
                               m_res.Bitmap(first + 1), m_res.Bitmap(first + 2));
        if (std::find(std::begin(separatorsAfter), std::end(separatorsAfter), commands[i]) != std::end(separatorsAfter))
            m_wndToolBar.AddSeparator();
    }
}

bool CBookkeepingDlg_BK::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CBookkeepingDlg_BK::OnBtnToolBarBnClicked(int stripId, int buttonId) { RouteToolBarClick(buttonId); }

void CBookkeepingDlg_BK::OnDestroy()
{
    // Goes first, so that no notice can start a Refresh on a view that is being taken down.
    m_baseDataListener.reset();
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    WriteProfileInt(QStringLiteral("LeftTop"), m_nMoveBarLeft);
    WriteGridColWidths(m_grid, kColumns, std::size(kColumns));
    // A width of 0 means the column is folded at the moment, not that the user wants it so. The
    // remembered width is written over it, under the same key as in kColumns, or the column would
    // come back folded next time.
    if (m_grid.GetColWidth(kBalanceColumn) == 0)
        WriteProfileInt(QStringLiteral("GCW_Balance"), m_nBalanceWidth);
}

bool CBookkeepingDlg_BK::ShowDlg(bool show)
{
    // Taken before the base changes the visibility. Showing a view that is already visible
    // therefore reads nothing, while coming back to a hidden one picks up what was posted
    // meanwhile.
    const bool wasHidden = isHidden();
    CModuleDlg::ShowDlg(show);
    // The first showing follows the creation, which has just read everything.
    if (show && wasHidden && m_bShownOnce)
        Refresh();
    if (show)
        m_bShownOnce = true;
    return true;
}

// ---- Pane and register --------------------------------------------------------------------

std::int32_t CBookkeepingDlg_BK::Currency() const
{
    // A positive currency ID restricts pane and register to that currency, but only in
    // one-currency mode; -1 stands for no restriction.
    const CPVVariant& v = BookkeepingVariant();
    return v.m_bOneCurrency && v.m_nCurrID > 0 ? v.m_nCurrID : -1;
}

void CBookkeepingDlg_BK::Refresh()
{
    // The focused record is remembered by its ID, as row numbers shift when records come or go; 0
    // means no record had the focus.
    const int focus = m_grid.GetFocusRow();
    const std::int32_t keep =
        focus >= m_grid.GetFixRows() && focus < m_grid.GetRows() ? std::int32_t(m_grid.GetRowData(focus)) : 0;
    // The pane goes first: it may set m_nAccount back to -1, and the grid filters by that value.
    UpdateAccountList();
    UpdateGrid();
    // If the record has left the register, SelectRow changes nothing and the focus stays on the
    // last row, where UpdateGrid put it.
    if (keep != 0)
        SelectRow(keep);
}

void CBookkeepingDlg_BK::UpdateAccountList()
{
    if (!Conn())
        return;
    m_lstAccount.SetRedraw(false);
    m_lstAccount.ResetContent();
    const int all = m_lstAccount.AddString(m_res.String(IDS_ALL_ACCOUNTS));
    // The item data is the account's ID, with -1 for all accounts. OnSelchangeList copies it
    // straight into m_nAccount.
    m_lstAccount.SetItemData(all, -1);
    m_lstAccount.SetItemReadOnly(all, 1);
    // Stays on the first entry unless the current account turns up in the list below.
    int chosen = all;
    try {
        for (const ledger::AccountBalances& a : ledger::ReadAccountBalances(*Conn(), Currency())) {
            const int item = m_lstAccount.AddString(AccountText(a));
            m_lstAccount.SetItemData(item, a.nAccountID);
            m_lstAccount.SetItemReadOnly(item, 1);
            if (a.nAccountID == m_nAccount)
                chosen = item;
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    // An account no longer listed (disabled meanwhile) gives way to all accounts.
    if (chosen == all)
        m_nAccount = -1;
    m_lstAccount.SetCurSel(chosen);
    m_lstAccount.SetRedraw(true);
}

void CBookkeepingDlg_BK::UpdateGrid()
{
    m_rangeLabel->setText(RangeText());
    m_grid.SetRows(1);
    if (!Conn()) {
        m_grid.ReDraw();
        return;
    }
    // Account, currency and dates all come from the view's state, so whoever changes that state
    // has to call this method for the grid to follow.
    ledger::RegisterFilter filter;
    filter.nAccountID = m_nAccount;
    filter.nCurrID = Currency();
    filter.nFrom = m_nFrom;
    filter.nTo = m_nTo;
    const bool oneChain = filter.OneChain();
    // The running balance means something along one chain only; elsewhere its column is folded away.
    if (m_grid.GetColWidth(kBalanceColumn) > 0)
        m_nBalanceWidth = m_grid.GetColWidth(kBalanceColumn);
    // The width in use was noted just above, so folding loses nothing: with 120 set by the user,
    // switching to all accounts gives 0 and going back to a single chain gives 120 again.
    m_grid.SetColWidth(kBalanceColumn, std::int16_t(oneChain ? m_nBalanceWidth : 0));
    ledger::Totals totals;
    try {
        // The rows go into the grid while stepping; the grid grows in steps that double.
        int g = 1;
        // No real date is -1, so the first row always formats its date. Later rows of the same day
        // reuse the text, which QString shares instead of copying.
        std::int32_t lastDate = -1;
        QString dateText;  // shared by the rows of one day
        auto put = [&](int col, QString&& text) { m_grid.SetCellValue(g, col, std::move(text)); };
        // Bounded and interruptible: a register that cannot be read whole stays empty, the view goes on.
        const bool read = RunInterruptibleRead(*Conn(), this, [&] {
            ledger::ReadRegister(*Conn(), filter, [&](const ledger::RegisterRow& r) {
                // The number of rows isn't known beforehand. The first record takes the grid from
                // 1 row to 64, then it goes to 128, 256 and so on, so growing stays cheap in a
                // long register.
                if (g >= m_grid.GetRows())
                    m_grid.SetRows(std::max(64, 2 * m_grid.GetRows()));
                if (r.nDate != lastDate) {
                    lastDate = r.nDate;
                    dateText = FormatDateInt(r.nDate);
                }
                m_grid.SetCellValue(g, 1, dateText);
                m_grid.SetCellValue(g, 2, ledger::TypeLabel(r.nType, r.nInOut));
                m_grid.SetCellValue(g, 3, r.sSort);
                // One leg of a pair names the account on the other side; any other movement shows
                // its subcategory in the same column.
                m_grid.SetCellValue(g, 4, r.bPaired ? r.sOtherAccount : r.sSubSort);
                put(kAmountColumn, ledger::HundredthsText(r.nShowFormat, r.sSign, r.nInOut));
                // Without a single chain the cell is left unfilled, as its column is folded away
                // anyway.
                if (oneChain)
                    put(kBalanceColumn, ledger::HundredthsText(r.nShowFormat, r.sSign, r.nSurplus));
                m_grid.SetCellValue(g, 7, r.sRemark);
                m_grid.SetRowNoFixBackColor(g, ledger::RowColor(r.nType));
                // The link from a row to its record: SelectRow, SelectedIDs, editing and the saved
                // view state all read the ID back from here.
                m_grid.SetRowData(g, static_cast<unsigned long>(r.nID));
                // Adding up while reading keeps the panes to exactly the rows in the grid, without
                // a second query.
                totals.Add(r.nType, r.nInOut, r.fConversionInOut, r.nCurrID);
                ++g;
            });
        }, QStringLiteral("收支明细没有读完："));
        // Rows may already have been put in when the read broke off. Resetting both the count and
        // the sums keeps a partial register, or totals of part of it, from passing for the whole.
        if (!read) {
            g = 1;
            totals = ledger::Totals();
        }
        // Cuts off the spare rows of the last doubling: 100 records leave g at 101, and the grid
        // shrinks from 128 rows to 101.
        m_grid.SetRows(g);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    const ledger::TotalsText texts = totals.Texts();
    m_wndStatus.SetPaneText(0, texts.income, true);
    m_wndStatus.SetPaneText(1, texts.expense, true);
    m_wndStatus.SetPaneText(2, texts.balance, true);
    // The newest at the bottom, in sight.
    const int last = m_grid.GetRows() - 1;
    if (last >= 1) {
        m_grid.SetFocusRow(last);
        m_grid.SetRowSelect(last);
        // The sign in column 0 is the visible marker of the focused row; code that moves the focus
        // has to move it along.
        m_grid.SetCellSign(last, 0, 1);
    } else {
        // Only the header is left, so no row may hold the focus.
        m_grid.SetFocusRow(-1);
    }
    m_grid.ReDraw();
}

// Searches the rows for a record's ID and moves focus, selection and marker there. The result
// tells whether the record is in the register as shown, by which ShowWritten decides to change the
// month.
bool CBookkeepingDlg_BK::SelectRow(std::int32_t nID)
{
    for (int r = m_grid.GetFixRows(); r < m_grid.GetRows(); ++r) {
        if (m_grid.GetRowData(r) != static_cast<unsigned long>(nID))
            continue;
        const int previous = m_grid.GetFocusRow();
        // The old marker has to go first, or two rows would carry one.
        if (previous >= 0 && previous != r)
            m_grid.RemoveCellSign(previous, 0);
        m_grid.SetCellSign(r, 0, 1);
        m_grid.SetRowSelect(r);
        m_grid.SetFocusRow(r);
        m_grid.ReDraw();
        return true;
    }
    return false;
}

// Turns the selected cells into record IDs, one for each row, from top to bottom. Three cells in
// row 3 and one in row 5 give two IDs. With no record's cell selected, the focused row counts as
// the selection; if there is none either, the result is empty.
std::vector<std::int32_t> CBookkeepingDlg_BK::SelectedIDs()
{
    QList<QPoint> cells;
    m_grid.GetCellSelect(cells);
    std::vector<int> rows;
    for (const QPoint& p : cells) {
        if (p.y() >= m_grid.GetFixRows() && std::find(rows.begin(), rows.end(), p.y()) == rows.end())
            rows.push_back(p.y());
    }
    const int focus = m_grid.GetFocusRow();
    if (rows.empty() && focus >= m_grid.GetFixRows() && focus < m_grid.GetRows())
        rows.push_back(focus);
    std::sort(rows.begin(), rows.end());
    std::vector<std::int32_t> ids;
    for (int r : rows)
        ids.push_back(std::int32_t(m_grid.GetRowData(r)));
    return ids;
}

void CBookkeepingDlg_BK::ChooseAccount(std::int32_t nAccountID)
{
    m_nAccount = nAccountID;
    for (int i = 0; i < m_lstAccount.GetCount(); ++i) {
        if (m_lstAccount.GetItemData(i) == nAccountID) {
            m_lstAccount.SetCurSel(i);
            break;
        }
    }
    UpdateGrid();
}

void CBookkeepingDlg_BK::OnSelchangeList()
{
    const int item = m_lstAccount.GetCurSel();
    // No selection in the pane is treated like the entry for all accounts.
    m_nAccount = item < 0 ? -1 : std::int32_t(m_lstAccount.GetItemData(item));
    UpdateGrid();
}

void CBookkeepingDlg_BK::SetMonth(int year, int month)
{
    const QDate first(year, month, 1);
    // An impossible month leaves range and register as they were.
    if (!first.isValid())
        return;
    m_bMonth = true;
    m_nFrom = DateToDateInt(first);
    m_nTo = DateToDateInt(first.addMonths(1).addDays(-1));
    // The pane too: another computer may have posted since it was read.
    Refresh();
}

void CBookkeepingDlg_BK::SetRange(std::int32_t nFrom, std::int32_t nTo)
{
    // From here on RangeText names both dates, even if they happen to enclose a whole month.
    m_bMonth = false;
    // Accepts the dates in either order, so OnRange needn't check what was entered.
    m_nFrom = std::min(nFrom, nTo);
    m_nTo = std::max(nFrom, nTo);
    Refresh();
}

QString CBookkeepingDlg_BK::RangeText() const
{
    if (m_bMonth)
        return QStringLiteral("%1年%2月").arg(m_nFrom / 10000).arg(m_nFrom / 100 % 100);
    return QStringLiteral("%1 至 %2").arg(FormatDateInt(m_nFrom), FormatDateInt(m_nTo));
}

QString CBookkeepingDlg_BK::TitleText() const
{
    const int item = const_cast<KEditListBox&>(m_lstAccount).GetCurSel();
    QString account = m_res.String(IDS_ALL_ACCOUNTS);
    // Item 0 is the entry for all accounts, whose text is set above.
    if (item > 0) {
        // The entry's name without its balances.
        QString text;
        const_cast<KEditListBox&>(m_lstAccount).GetText(item, text);
        account = text.section(QStringLiteral("　"), 0, 0);
    }
    return QStringLiteral("%1　%2").arg(account, RangeText());
}

void CBookkeepingDlg_BK::OnPrevMonth()
{
    const QDate first = DateOf(m_nFrom);
    // From a chosen range, the month before its start: 20240315 to 20240620 leads to February
    // 2024, shown whole.
    const QDate prev = first.addMonths(-1);
    SetMonth(prev.year(), prev.month());
}

void CBookkeepingDlg_BK::OnNextMonth()
{
    // From a chosen range, the month after its start.
    const QDate next = DateOf(m_nFrom).addMonths(1);
    // Qt cuts a day that doesn't exist back to the month's end, so a range starting on January 31
    // leads to February and doesn't skip to March.
    SetMonth(next.year(), next.month());
}

void CBookkeepingDlg_BK::OnRange()
{
    QDialog dlg(this);
    dlg.setWindowTitle(QStringLiteral("日期范围"));
    auto* form = new QFormLayout(&dlg);
    auto* from = new QDateEdit(DateOf(m_nFrom), &dlg);
    auto* to = new QDateEdit(DateOf(m_nTo), &dlg);
    for (QDateEdit* e : {from, to}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    form->addRow(QStringLiteral("起始日期"), from);
    form->addRow(QStringLiteral("截止日期"), to);
    auto* buttons = new QDialogButtonBox(&dlg);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted)
        return;
    SetRange(DateToDateInt(from->date()), DateToDateInt(to->date()));
}

// Keeps the focused row as a record ID, with 0 for none, so that RestoreViewState can find it even
// if its row number has changed.
CBookkeepingDlg_BK::ViewState CBookkeepingDlg_BK::SaveViewState() const
{
    ViewState s;
    s.account = m_nAccount;
    s.from = m_nFrom;
    s.to = m_nTo;
    s.month = m_bMonth;
    const int focus = m_grid.GetFocusRow();
    if (focus >= m_grid.GetFixRows() && focus < m_grid.GetRows())
        s.rowID = std::int32_t(m_grid.GetRowData(focus));
    s.moveBarLeft = m_nMoveBarLeft;
    return s;
}

void CBookkeepingDlg_BK::RestoreViewState(const ViewState& s)
{
    // A negative position means none was saved, and the splitter stays where it is.
    if (s.moveBarLeft >= 0)
        OnMoveBarEndMove(IDC_MOVEBAR, s.moveBarLeft, s.moveBarLeft + m_wndMoveBar.width());
    // The fields are set directly, not through SetMonth or SetRange, as each of those would read
    // the ledger once more. They must be in place before the pane is read, which then selects the
    // account or falls back to all.
    m_nAccount = s.account;
    m_nFrom = s.from;
    m_nTo = s.to;
    m_bMonth = s.month;
    UpdateAccountList();
    UpdateGrid();
    if (s.rowID != 0)
        SelectRow(s.rowID);
}

// ---- Grid events --------------------------------------------------------------------------

void CBookkeepingDlg_BK::OnGridChangeSel(int gridId, int previousRow, int previousCol)
{
    MoveRowMarker(m_grid, previousRow);
}

void CBookkeepingDlg_BK::OnGridLButtonDblClk(int gridId, int row, int col)
{
    // A double-click on the header is no request to edit.
    if (row >= m_grid.GetFixRows())
        OnCommand(IDC_BUTTON_EDIT);
}

bool CBookkeepingDlg_BK::eventFilter(QObject* watched, QEvent* event)
{
    // Enter on a row opens it for a change.
    if (watched == &m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            OnCommand(IDC_BUTTON_EDIT);
            // The key is used up here and the grid doesn't get it.
            return true;
        }
    }
    return CModuleDlg::eventFilter(watched, event);
}

void CBookkeepingDlg_BK::OnGridRButtonUp(int gridId, unsigned int flags, QPoint point)
{
    const MenuRes* res = m_res.Menu(IDR_MENU_GRID);
    if (!res || res->items.empty())
        return;
    m_menu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    const QColor red(255, 0, 0);
    m_menu.SetItemIcon(IDC_BUTTON_ADD, 6, red);
    m_menu.SetItemIcon(IDC_BUTTON_EDIT, 7, red);
    m_menu.SetItemIcon(IDC_BUTTON_DELETE, 8, red);
    m_menu.SetItemIcon(IDC_BUTTON_PRINT, 9, red);
    m_menu.SetItemIcon(IDC_BUTTON_EXPORT, 16, red);
    const int id = m_menu.TrackPopupMenu(QCursor::pos(), this);
    // The menu is gone before its command runs, as that may open a dialog. An ID of 0 means it was
    // closed without a choice.
    m_menu.DestroyMenu();
    if (id != 0)
        OnCommand(id);
}

// ---- Layout -------------------------------------------------------------------------------

void CBookkeepingDlg_BK::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    // A resize can arrive before OnInitDialog has built the children; there is nothing to lay out
    // then.
    if (m_wndMoveBar.parentWidget() == this && m_rangeBar)
        UpdateSize(event->size().width(), event->size().height());
}

void CBookkeepingDlg_BK::UpdateSize(int cx, int cy)
{
    const QRect bar = m_wndMoveBar.geometry();
    // Only the place shown is fitted to the width. m_nMoveBarLeft keeps the position asked for,
    // and each resize works from it again.
    const int left = MoveBarLeftWithin(m_nMoveBarLeft, bar.width(), cx);
    const int right = left + bar.width();
    m_wndMoveBar.setGeometry(left, 1, bar.width(), cy - 1);
    m_lstAccount.setGeometry(1, 1, left - 1, cy - 1);
    m_rangeBar->setGeometry(right, 1, cx - right, kRangeBarHeight);
    // With a height of 600 the grid runs from 27 to 580 and the totals strip from 582 to 600,
    // which leaves a gap of two pixels.
    m_grid.setGeometry(right, 1 + kRangeBarHeight, cx - right, cy - 21 - kRangeBarHeight);
    m_wndStatus.setGeometry(right, cy - 18, cx - right, 18);
}

void CBookkeepingDlg_BK::OnMoveBarEndMove(int barId, int left, int right)
{
    const QRect bar = m_wndMoveBar.geometry();
    m_nMoveBarLeft = left;
    // The bar's width is set here because UpdateSize takes it from the bar's geometry. UpdateSize
    // then settles the final place.
    m_wndMoveBar.setGeometry(left, bar.top(), right - left, bar.height());
    if (m_rangeBar)
        UpdateSize(width(), height());
}

// ---- Commands -----------------------------------------------------------------------------

namespace {
// A database error ends the program after the core rolled back, as every command does.
template <class Write>
ledger::MoveResult RunMove(Write&& write)
{
    try {
        return write();
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
}
}  // namespace

// Rereads balances and register after a write and puts the focus on the written record. A chosen
// range is never left for it, and neither is the month when the caller passes 0 as the date.
void CBookkeepingDlg_BK::ShowWritten(std::int32_t nID, std::int32_t nDate)
{
    UpdateAccountList();
    UpdateGrid();
    if (SelectRow(nID))
        return;
    // Written outside the month shown: the month it is in.
    if (m_bMonth && nDate > 0) {
        SetMonth(nDate / 10000, nDate / 100 % 100);
        // May still find nothing, for example when the record belongs to another account than the
        // one shown; the focus then stays on the last row.
        SelectRow(nID);
    }
}

// The dialog does the writing itself through the function passed to it, and may do so more than
// once before it closes. The references captured there stay valid, because exec returns before
// this method does.
void CBookkeepingDlg_BK::OnNewEntry(ledger::MoveKind kind)
{
    if (!Conn())
        return;
    const CPVVariant& v = BookkeepingVariant();
    CEntryDlg_BK dlg(*Conn(), Currency(), [&](const ledger::MovementInput& in) {
        return RunMove([&] { return ledger::AddMovement(m_ioOper, in, v.m_bOneCurrency); });
    }, this);
    ledger::MovementInput in;
    in.kind = kind;
    // Offers the date the dialog was last left with, which helps when entering several receipts of
    // one day. Before the first entry it is today.
    in.nDate = m_nLastDate > 0 ? m_nLastDate : DateToDateInt(QDate::currentDate());
    // With all accounts shown there is no current one, so the cash account is proposed.
    in.nAccountID = m_nAccount >= 0 ? m_nAccount : ledger::kCashAccount;
    in.nCurrID = Currency();
    dlg.Start(in, false);
    dlg.exec();
    // Kept even if nothing was written.
    m_nLastDate = DateToDateInt(dlg.LastDate());
    if (dlg.Written() > 0 && !dlg.LastIDs().empty())
        ShowWritten(dlg.LastIDs().front(), m_nLastDate);
}

void CBookkeepingDlg_BK::OnButtonAdd() { OnNewEntry(ledger::MoveKind::Expense); }
void CBookkeepingDlg_BK::OnButtonTransfer() { OnNewEntry(ledger::MoveKind::Transfer); }
void CBookkeepingDlg_BK::OnButtonDeposit() { OnNewEntry(ledger::MoveKind::Deposit); }
void CBookkeepingDlg_BK::OnButtonExchange() { OnNewEntry(ledger::MoveKind::Exchange); }
void CBookkeepingDlg_BK::OnButtonSettle() { OnNewEntry(ledger::MoveKind::Settle); }

void CBookkeepingDlg_BK::OnButtonEdit()
{
    const int row = m_grid.GetFocusRow();
    if (row < m_grid.GetFixRows() || row >= m_grid.GetRows() || !Conn()) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要修改的记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    const auto nID = static_cast<std::int32_t>(m_grid.GetRowData(row));
    std::optional<ledger::StoredMovement> stored;
    try {
        // Reads the record afresh instead of trusting the grid's text, as it may have been changed
        // or deleted since the register was read.
        stored = ledger::ReadMovement(*Conn(), nID);
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    if (!stored) {
        PVMessageBox(this, QStringLiteral("这条记录已不在帐本中。"), MsgIcon::Information, MsgButtons::Ok);
        Refresh();
        return;
    }
    const CPVVariant& v = BookkeepingVariant();
    if (stored->nLoanID >= 0 || stored->nReturnID >= 0) {
        // A loan's or a repayment's movement: the core refuses it before writing anything and
        // names the loans module.
        const ledger::MoveResult r =
            RunMove([&] { return ledger::EditMovement(m_ioOper, nID, stored->input, v.m_bOneCurrency); });
        PVMessageBox(this, r.message, MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    if (stored->input.kind == ledger::MoveKind::Single) {
        // An opening row or a lone leg: no kind of the entry dialog describes it.
        PVMessageBox(this, QStringLiteral("开户金额和单独的一方记录不能在日常记账中修改。"), MsgIcon::Information,
                     MsgButtons::Ok);
        return;
    }
    CEntryDlg_BK dlg(*Conn(), Currency(), [&](const ledger::MovementInput& in) {
        return RunMove([&] { return ledger::EditMovement(m_ioOper, nID, in, v.m_bOneCurrency); });
    }, this);
    dlg.Start(stored->input, true);
    dlg.exec();
    // Goes by the ID and date the dialog reports, so a movement given a date in another month is
    // followed there.
    if (dlg.Written() > 0 && !dlg.LastIDs().empty())
        ShowWritten(dlg.LastIDs().front(), DateToDateInt(dlg.LastDate()));
}

void CBookkeepingDlg_BK::OnButtonDelete()
{
    // Noted now, because UpdateGrid will move the focus to the last row.
    const int focus = m_grid.GetFocusRow();
    const std::vector<std::int32_t> ids = SelectedIDs();
    if (ids.empty() || !Conn()) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要删除的记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // A pair's two legs are one movement: counted and deleted once.
    std::vector<std::int32_t> movements;
    // The first leg's ID identifies a movement. If rows 41 and 42 are the legs of one transfer,
    // both yield the same key, and the second is skipped.
    std::vector<std::int32_t> firstLegs;
    try {
        for (std::int32_t id : ids) {
            const std::optional<ledger::StoredMovement> s = ledger::ReadMovement(*Conn(), id);
            // Already gone from the ledger, so there is nothing to count or delete.
            if (!s)
                continue;
            const std::int32_t key = s->legs.front().nID;
            if (std::find(firstLegs.begin(), firstLegs.end(), key) != firstLegs.end())
                continue;
            firstLegs.push_back(key);
            movements.push_back(id);
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
    if (movements.empty())
        return;
    const QString question = m_res.String(IDS_DELETE_CONFIRM).arg(movements.size());
    if (PVMessageBox(this, question, MsgIcon::None, MsgButtons::YesNo, MsgDefault::Second) != IDYES)
        return;
    for (std::int32_t id : movements) {
        // Each movement is its own transaction: a refusal stops here and keeps the ones already deleted.
        const ledger::MoveResult r = RunMove([&] { return ledger::DeleteMovement(m_ioOper, id); });
        if (!r.Ok()) {
            PVMessageBox(this, r.message, MsgIcon::Information, MsgButtons::Ok);
            break;
        }
    }
    // Runs after a refusal as well, since earlier movements may have been deleted by then.
    UpdateAccountList();
    UpdateGrid();
    const int rows = m_grid.GetRows();
    if (rows > 1 && focus >= 1) {
        // Keeps the focus at its old place in the grid, on the row that moved up. If that place no
        // longer exists it takes the last row: focus 10 with 8 rows left becomes 7.
        const int r = std::min(focus, rows - 1);
        const int previous = m_grid.GetFocusRow();
        if (previous >= 0 && previous != r)
            m_grid.RemoveCellSign(previous, 0);
        m_grid.SetFocusRow(r);
        m_grid.SetRowSelect(r);
        m_grid.SetCellSign(r, 0, 1);
        m_grid.ReDraw();
    }
}

void CBookkeepingDlg_BK::OnButtonPrint()
{
    // Takes grid, title and totals as they stand on the screen, without reading the ledger again.
    CPrintDlg_Pr::PrintGrid(&m_grid, m_res.String(IDS_PRINT_TITLE), TitleText(), this,
                            {m_wndStatus.GetPaneText(0), m_wndStatus.GetPaneText(1), m_wndStatus.GetPaneText(2)});
}

void CBookkeepingDlg_BK::OnButtonExport()
{
    CExportExcel::ExportCommon(m_res.String(IDS_PRINT_TITLE), TitleText(), true, &m_grid, 0, m_grid.GetFixCols());
}

void CBookkeepingDlg_BK::OnButtonImport()
{
    if (!Conn())
        return;
    CImportDlg_BK dlg(*Conn(), m_ioOper, m_nAccount, Currency(), BookkeepingVariant().m_bOneCurrency, this);
    // The last record written gets the focus if the register shows it. The date 0 keeps
    // ShowWritten from leaving the current month.
    if (dlg.exec() == QDialog::Accepted && !dlg.WrittenIDs().empty())
        ShowWritten(dlg.WrittenIDs().back(), 0);
    else
        Refresh();
}
