/*
 * Runs ledger queries from one of two panes, a scheme pane and a filter pane, and shows the rows
 * in a grid with totals in a status bar. A condition string goes through Demand and RunGuarded to
 * m_runner, which delivers rows through m_sink. OnInitDialog builds the children in a fixed order
 * and OnDestroy stores their positions and widths. The sort choice lives in the runner, while
 * m_bFilterQuery remembers which pane's kind of query was last run. SaveViewState and
 * RestoreViewState carry these choices over to a rebuilt view.
 */
#include "DemandDlg_Dem.h"

#include "ConditionControl.h"
#include "DBitmapButton.h"
#include "DbError.h"
#include "DemandGrid.h"
#include "DemandModule.h"
#include "ExportExcel.h"
#include "KTDemandCtrl.h"
#include "BaseDataNotice.h"
#include "MoveBar.h"
#include "PrintDlg_Pr.h"
#include "QueryGuard.h"
#include "QueryWait.h"
#include "UserPrompt.h"

#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <optional>
#include <vector>

using namespace dem;

namespace {

// The menu resource's private-use blank shows as the wide blank it stands for, as in the grid's headers.
std::vector<MenuEntry> MenuEntries(const std::vector<MenuItemRes>& items)
{
    // Calls itself for each item's popup, so nested menus of any depth are converted; an item
    // without a popup ends the descent.
    std::vector<MenuEntry> entries;
    entries.reserve(items.size());
    for (const MenuItemRes& item : items)
        entries.emplace_back(CKestrinGrid::DisplayText(item.text), item.id, MenuEntries(item.popup));
    return entries;
}

// The sort popup: command and string of each item; 0 is the separator.
const std::pair<int, int> kTaxisItems[] = {
    {ID_TAXIS_ASCENDING, IDS_TAXIS_ASCENDING}, {ID_TAXIS_DESCENDING, IDS_TAXIS_DESCENDING}, {0, 0},
    {ID_TAXIS_DATE, IDS_TAXIS_DATE},           {ID_TAXIS_MONEY, IDS_TAXIS_MONEY},
    {ID_TAXIS_SORT, IDS_TAXIS_SORT},           {ID_TAXIS_ACCOUNT, IDS_TAXIS_ACCOUNT},
    {ID_TAXIS_CURRENCY, IDS_TAXIS_CURRENCY},
};
}  // namespace

// Grid column, settings key, default width and largest width. PrepareGrid reads the widths through
// this table and OnDestroy writes them through it, so both use the same keys. Column 0 is the
// fixed one and is not stored.
const GridColumnRes CDemandDlg_Dem::kColumns[7] = {
    {1, "GCW_Date", 80, 400},    {2, "GCW_Money", 70, 400},  {3, "GCW_Sort", 80, 400},
    {4, "GCW_SubSort", 80, 400}, {5, "GCW_Type", 70, 400},   {6, "GCW_Object", 70, 400},
    {7, "GCW_Remark", 200, 2000},
};

// Each entry covers the ids from its first to its second number. The sort commands share one entry
// and one handler that receives the id; the others have a handler without arguments.
const CommandEntry<CDemandDlg_Dem> CDemandDlg_Dem::kCommands[8] = {
    {IDC_BUTTON_MODE, IDC_BUTTON_MODE, &CDemandDlg_Dem::OnButtonModeDem},
    {ID_MODE_PARTICULAR, ID_MODE_PARTICULAR, &CDemandDlg_Dem::OnModeParticular},
    {ID_MODE_SORT, ID_MODE_SORT, &CDemandDlg_Dem::OnModeSort},
    {IDC_BUTTON_PRINT, IDC_BUTTON_PRINT, &CDemandDlg_Dem::OnButtonPrint},
    {IDC_BUTTON_EXPORT, IDC_BUTTON_EXPORT, &CDemandDlg_Dem::OnButtonExport},
    {IDC_BUTTON_TAXIS, IDC_BUTTON_TAXIS, &CDemandDlg_Dem::OnButtonTaxis},
    {ID_TAXIS_ASCENDING, ID_TAXIS_LAST, nullptr, &CDemandDlg_Dem::OnMenuTaxis},
    {IDC_BUTTON_REFRESH, IDC_BUTTON_REFRESH, &CDemandDlg_Dem::OnButtonRefresh},
};

// The runner starts without a connection; RunGuarded gives it the current one before each query.
CDemandDlg_Dem::CDemandDlg_Dem(QWidget* pParent)
    : CModuleDlg(IDD_DEMAND, DemandResources(), DemandVariant(), pParent),
      m_wndStatus(this),
      m_grid(this, IDC_GRID),
      m_wndScheme(m_strProgramDir, this),
      m_sink(m_grid, &m_wndStatus),
      m_runner(nullptr, m_sink)
{
    // The sort choice starts at date, ascending, with each new view.
    m_wndScheme.hide();
    // Both menus report to one handler, which finds out by the popup which of them is opening.
    const auto init = [this](QMenu* popup) { OnInitMenuPopup(popup); };
    m_menuMode.SetInitMenuPopup(init);
    m_menuTaxis.SetInitMenuPopup(init);
}

CDemandDlg_Dem::~CDemandDlg_Dem()
{
    // A host that deletes without destroying first still gets the settings written.
    DestroyWindow();
}

void CDemandDlg_Dem::CreateDlg(QWidget* pParent) { Create(pParent); }

bool CDemandDlg_Dem::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), kToolBarMinLeft));

    // The panes get their connection, recordset and host before they are created further down.
    m_dlgFilter.m_ppConnection = m_ppConnection;
    m_dlgFilter.m_ppRecordset = m_ppRecordset;
    m_dlgFilter.m_pDemandDlg = this;
    // Scheme queries come back through Demand, so they get the same error and interruption
    // handling as filter queries and clear the filter mark.
    m_wndScheme.SetHost(m_ppConnection, m_ppRecordset, [this](const QString& condition) { Demand(condition); });

    m_wndMoveBar.SetInterface(this);
    const int moveBar = GetProfileInt(QStringLiteral("MoveBar"), 200);
    m_wndMoveBar.Create(this, QRect(moveBar, 0, kMoveBarWidth, height()), IDC_MOVEBAR);
    m_wndMoveBar.SetHorizontal(false);

    PrepareGrid();

    m_wndScheme.Create(this);
    m_wndScheme.setGeometry(0, 0, moveBar, height());
    m_dlgFilter.Create(this);

    // 0, also the default, stands for the scheme pane; any other value shows the filter pane.
    // OnModeParticular and OnModeSort store this value.
    if (GetProfileInt(QStringLiteral("DemandMode"), 0) == 0)
        m_wndScheme.show();
    else
        m_dlgFilter.show();

    CreateToolBar();

    m_wndStatus.AddPane(120, QColor(0, 0, 255));
    m_wndStatus.AddPane(120, QColor(255, 0, 0));
    m_wndStatus.AddPane(120, QColor(0, 0, 0));
    m_wndStatus.show();

    // Keeps the position as stored, even when LayoutPanes has to bring the bar inside a still
    // small window; later resizes start from this value again.
    m_nMoveBarLeft = moveBar;
    LayoutPanes(moveBar, moveBar + kMoveBarWidth, width(), height());
    // Created last, so a change notice finds both panes and the grid in place.
    m_baseDataListener = std::make_unique<BaseDataListener>([this] { OnBaseDataChanged(); });
    return true;
}

void CDemandDlg_Dem::OnBaseDataChanged()
{
    m_dlgFilter.RefillLists();
    // A grid with only its fixed row has no result to bring up to date, so a query that found
    // nothing is not repeated.
    m_wndScheme.RefreshFieldLists();
    // The rows name accounts and categories: the last query again, when one is shown.
    if (m_grid.GetRows() > m_grid.GetFixRows()) {
        // Demand clears the mark, although the repeated query may have come from the filter pane;
        // saving and restoring it keeps the origin.
        const bool fromFilter = m_bFilterQuery;
        Demand(LastCondition());
        m_bFilterQuery = fromFilter;
    }
}

void CDemandDlg_Dem::PrepareGrid()
{
    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    m_grid.SetRows(1);
    // One fixed column plus the seven described in kColumns.
    m_grid.SetCols(8);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (const GridColumnRes& c : kColumns)
        GetAndSetGridColWidth(c.col, QString::fromLatin1(c.key), c.defaultWidth, c.maximum);
    // The header strings have consecutive ids: column 3 takes IDS_HEADER_FIRST + 2. Their order in
    // the resources must follow the grid's columns.
    for (int col = 1; col <= 7; ++col)
        m_grid.SetCellValue(0, col, m_res.String(IDS_HEADER_FIRST + col - 1));
    // The column's alignment is set first and the header cell's after it, so the header of columns
    // 2 and 7 keeps a value of its own.
    m_grid.SetColAlignment(2, 2);
    m_grid.SetCellHorAlignment(0, 2, 0);
    m_grid.SetColAlignment(7, 1);
    m_grid.SetCellHorAlignment(0, 7, 0);
    m_grid.show();
}

void CDemandDlg_Dem::GetAndSetGridColWidth(int col, const QString& key, int defaultWidth, int maximum)
{
    ReadGridColWidth(m_grid, col, key, defaultWidth, maximum);
}

void CDemandDlg_Dem::CreateToolBar()
{
    AddToolBarButtons({
        {IDC_BUTTON_MODE, IDS_CAPTION_MODE, IDB_MODE, IDB_MODE_HOT, IDB_MODE_PRESSED, true},
        {IDC_BUTTON_PRINT, IDS_CAPTION_PRINT, IDB_PRINT, IDB_PRINT_HOT, IDB_PRINT_PRESSED},
        {IDC_BUTTON_EXPORT, IDS_CAPTION_EXPORT, IDB_EXPORT, IDB_EXPORT, IDB_EXPORT_PRESSED, true},
        {IDC_BUTTON_TAXIS, IDS_CAPTION_TAXIS, IDB_TAXIS, IDB_TAXIS_HOT, IDB_TAXIS_PRESSED},
        {IDC_BUTTON_REFRESH, IDS_CAPTION_REFRESH, IDB_REFRESH, IDB_REFRESH_HOT, IDB_REFRESH_PRESSED},
    });
}

bool CDemandDlg_Dem::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CDemandDlg_Dem::OnBtnToolBarBnClicked(int stripId, int buttonId) { RouteToolBarClick(buttonId); }

void CDemandDlg_Dem::OnDestroy()
{
    // Goes first, so no base data notice can reach panes that are about to be destroyed.
    m_baseDataListener.reset();
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    // Where it is shown once the view has been on screen; a view never shown keeps what was stored.
    WriteProfileInt(QStringLiteral("MoveBar"), m_bMoveBarShown ? m_wndMoveBar.x() : m_nMoveBarLeft);
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    // Must come before the grid is gone, as the widths are read from it.
    WriteGridColWidths(m_grid, kColumns, std::size(kColumns));
    // The children go after their parent.
    m_dlgFilter.DestroyWindow();
    m_wndScheme.DestroyWindow();
}

// ---- Layout -------------------------------------------------------------------------------

CDemandDlg_Dem::ViewState CDemandDlg_Dem::SaveViewState() const
{
    ViewState state;
    // The bar's real position counts once the view has been on screen; before that, the position
    // asked for does, as in OnDestroy.
    state.moveBarLeft = m_bMoveBarShown ? m_wndMoveBar.x() : m_nMoveBarLeft;
    state.detailMode = SchemePaneShown();
    if (m_wndScheme.DemandCtrl().GetItemCount() > 0)
        state.conditionLines = m_wndScheme.DemandCtrl().Control()->LinesText();
    state.currentScheme = m_wndScheme.CurrentSchemeIndex();
    if (const SchemeItem* current = m_wndScheme.CurrentScheme())
        state.currentSchemePath = current->sPath;
    // Read from the pickers rather than from the pane's date members, which follow only when
    // UpdateData(true) is called.
    state.filterFrom = m_dlgFilter.DatePane().StartPicker().date();
    state.filterTo = m_dlgFilter.DatePane().EndPicker().date();
    state.filterAccount = m_dlgFilter.AccountList().currentIndex();
    state.filterTree = m_dlgFilter.SaveTreeState();
    state.sortKey = SortKey();
    state.sortAscending = SortAscending();
    state.lastCondition = LastCondition();
    state.lastFromFilter = m_bFilterQuery;
    return state;
}

void CDemandDlg_Dem::RestoreViewState(const ViewState& state)
{
    // Goes through the mode handlers, which show one pane, hide the other and store the mode; if
    // the right pane is already up they return at once.
    if (state.detailMode)
        OnModeParticular();
    else
        OnModeSort();
    if (state.moveBarLeft >= 0)
        OnMoveBarEndMove(IDC_MOVEBAR, state.moveBarLeft, state.moveBarLeft + m_wndMoveBar.width());
    if (!state.conditionLines.isEmpty())
        m_wndScheme.DemandCtrl().Control()->SetLinesText(state.conditionLines);
    // Current again, so that 保存方案 writes its file rather than asking for a new one.
    m_wndScheme.SetCurrentScheme(state.currentScheme, state.currentSchemePath);
    // Put back without running a query: the rebuilt view starts without one.
    if (state.filterFrom.isValid() && state.filterTo.isValid()) {
        m_dlgFilter.DatePane().StartPicker().setDate(state.filterFrom);
        m_dlgFilter.DatePane().EndPicker().setDate(state.filterTo);
        // Setting the pickers alone would leave the pane's own dates at their former values.
        m_dlgFilter.DatePane().UpdateData(true);
    }
    QComboBox& accounts = m_dlgFilter.AccountList();
    // The account list may have become shorter since the state was saved; an index outside it is
    // ignored.
    if (state.filterAccount >= 0 && state.filterAccount < accounts.count()) {
        // Keeps the combo box from announcing the change, so whatever is connected to it does not
        // act during the restore.
        const QSignalBlocker quiet(accounts);
        accounts.setCurrentIndex(state.filterAccount);
    }
    m_dlgFilter.RestoreTreeState(state.filterTree);
    // The sort choice alone: the rebuilt view has no query to repeat yet.
    m_runner.OnMenuTaxis(state.sortKey);
    // The runner is called directly, past this class's OnMenuTaxis with its guard. Key and
    // direction are separate choices, so each needs a call, and both come before the query below
    // so that it runs in the restored order.
    m_runner.OnMenuTaxis(state.sortAscending ? ID_TAXIS_ASCENDING : ID_TAXIS_DESCENDING);
    // The query shown, run again: a filter query from the pane's choices, whose currency now
    // follows the host's; any other with its own condition.
    if (state.lastCondition.isEmpty())
        return;
    // Without a selected tree item the filter pane has no choice to build a query from, so the
    // saved condition is used as it stands.
    if (state.lastFromFilter && state.filterTree.selected != -1)
        m_dlgFilter.RunFilterQuery();
    else
        Demand(state.lastCondition);
}

void CDemandDlg_Dem::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    if (m_wndMoveBar.parentWidget() != this)  // the children exist once the window is created
        return;
    // From the position asked for, so that an early small size does not move a stored divider.
    const int w = m_wndMoveBar.width();
    // Once set it stays set: from the first resize while the view is not hidden, the bar's real
    // position is the one to save.
    m_bMoveBarShown = m_bMoveBarShown || !isHidden();
    LayoutPanes(m_nMoveBarLeft, m_nMoveBarLeft + w, event->size().width(), event->size().height());
}

void CDemandDlg_Dem::OnMoveBarEndMove(int barId, int left, int right)
{
    if (barId != IDC_MOVEBAR)
        return;
    // Unlike a resize, a drag replaces the position asked for, already limited to the view's
    // width.
    m_nMoveBarLeft = MoveBarLeftWithin(left, right - left, width());
    LayoutPanes(left, right, width(), height());
    update();
}

QSize CDemandDlg_Dem::minimumSizeHint() const
{
    // Leaves room for three rows of the scheme list. With the list at y 30, a font 16 high and a
    // frame of 1, that is 30 + 3 * 20 + 2 + 6 = 98; the filter pane's own minimum wins when it is
    // larger. The width is left free.
    constexpr int kRows = 3;
    int height = 0;
    // The list is missing until the pane has been created; the scheme pane then adds nothing to
    // the minimum.
    if (const QWidget* list = m_wndScheme.GetDlgItem(IDC_SCHEME_LIST)) {
        const int row = QFontMetrics(m_wndScheme.font()).height() + 4;
        height = list->y() + kRows * row + 2 * list->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 6;
    }
    return {0, std::max(height, m_dlgFilter.minimumSizeHint().height())};
}

// left, right: the move bar's edges (right exclusive); cx, cy: the view's client size.
void CDemandDlg_Dem::LayoutPanes(int left, int right, int cx, int cy)
{
    // Kept inside the view, so that a stored MoveBar far off either edge is not written back.
    const int w = right - left;
    // Only the local edges are corrected, not m_nMoveBarLeft, so a temporary small size does not
    // lose the position asked for.
    left = MoveBarLeftWithin(left, w, cx);
    right = left + w;
    m_wndMoveBar.setGeometry(left, 0, right - left, cy);
    m_wndScheme.setGeometry(0, 0, left, cy);
    m_dlgFilter.setGeometry(0, 0, left, cy);
    // With a bar from 200 to 204 in a view of 800 by 600, the grid starts at 205, 1 and measures
    // 595 by 579; the status bar below it starts at y 582 and takes the last 18 pixels.
    m_grid.setGeometry(right + 1, 1, cx - right - 1, cy - 21);
    m_wndStatus.setGeometry(right + 1, cy - 18, cx - right - 1, 18);
}

// ---- Query --------------------------------------------------------------------------------

void CDemandDlg_Dem::Demand(QString strCondition)
{
    // Cleared for every query; FilterDemand sets it again afterwards. The condition is a copy, so
    // callers can pass LastCondition() even though the query replaces it.
    m_bFilterQuery = false;
    RunGuarded([&] {
        demand::WaitCursor wait;
        m_runner.Demand(strCondition);
    });
}

void CDemandDlg_Dem::FilterDemand(QString strCondition)
{
    Demand(std::move(strCondition));
    // Has to follow the call, because Demand clears the mark.
    m_bFilterQuery = true;
}

void CDemandDlg_Dem::OnMenuTaxis(int id)
{
    RunGuarded([&] {
        // The cursor waits only when the sort change repeats a query.
        std::optional<demand::WaitCursor> wait;
        // With no earlier condition the choice is only noted for the next query. The cursor is
        // restored when the optional goes out of scope.
        if (!m_runner.LastCondition().isEmpty())
            wait.emplace();
        m_runner.OnMenuTaxis(id);
    });
}

void CDemandDlg_Dem::RunGuarded(const std::function<void()>& query)
{
    try {
        // Fetched anew for each query, so the runner does not go on using a connection the host
        // has since replaced or closed.
        Connection* conn = Conn();
        m_runner.SetConnection(conn);
        if (!conn) {
            query();  // refused: no database
            return;
        }
        // A stop or cap: the grid keeps only its header and the totals say nothing was found.
        if (!RunInterruptibleRead(*conn, this, query, QStringLiteral("这个查询没有完成："))) {
            // Rows delivered before the stop would look like a complete result, so they are
            // dropped and the totals are those of an empty DemandTotals.
            m_sink.DropRows();  // the rows handed over before the stop
            m_sink.EndQuery(demand::DemandTotals().Texts());
        }
    } catch (const DbError& e) {
        ReportErrorAndExit(e);
    }
}

void CDemandDlg_Dem::OnButtonRefresh()
{
    // Builds the query from what the visible pane holds now, whereas OnBaseDataChanged repeats the
    // last condition.
    if (SchemePaneShown())
        RunSchemeQuery();
    else
        m_dlgFilter.RunFilterQuery();
}

// ---- Menus --------------------------------------------------------------------------------

QPoint CDemandDlg_Dem::BelowToolBarButton(int id) const
{
    const QWidget* button = m_wndToolBar.Button(id);
    // Without such a button the menu opens at the mouse pointer.
    return button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos();
}

void CDemandDlg_Dem::OnButtonModeDem()
{
    const MenuRes* res = m_res.Menu(IDR_MENU_MODE);
    if (!res || res->items.empty())
        return;
    m_menuMode.LoadMenu(MenuEntries(res->items.front().popup));
    m_menuMode.SetIcons(nullptr, 0);
    // Waits for the choice and gives 0 when the menu is closed without one. OnInitMenuPopup sets
    // the check marks while it opens.
    const int id = m_menuMode.TrackPopupMenu(BelowToolBarButton(IDC_BUTTON_MODE), this);
    m_menuMode.DestroyMenu();
    // The choice reaches the view once the menu is gone, as any other command does.
    if (id != 0)
        OnCommand(id);
}

void CDemandDlg_Dem::OnButtonTaxis()
{
    m_menuTaxis.CreatePopupMenu();
    m_menuTaxis.SetIcons(nullptr, 0);
    // The entry with id 0 gets an empty text and becomes the separator between the two directions
    // and the sort keys.
    for (const auto& [id, text] : kTaxisItems)
        m_menuTaxis.AppendMenu(id, id ? m_res.String(text) : QString());
    const int id = m_menuTaxis.TrackPopupMenu(BelowToolBarButton(IDC_BUTTON_TAXIS), this);
    m_menuTaxis.DestroyMenu();
    if (id != 0)
        OnCommand(id);
}

void CDemandDlg_Dem::OnInitMenuPopup(QMenu* popup)
{
    // The menus exist only while they are being tracked, so HasMenu is asked before the popup is
    // compared.
    if (m_menuMode.HasMenu() && popup == m_menuMode.GetSubMenu()) {
        m_menuMode.CheckMenuItem(SchemePaneShown() ? ID_MODE_PARTICULAR : ID_MODE_SORT, true);
    } else if (m_menuTaxis.HasMenu() && popup == m_menuTaxis.GetSubMenu()) {
        // Two marks are set, since direction and key are chosen independently, for example
        // descending by money.
        m_menuTaxis.CheckMenuItem(SortAscending() ? ID_TAXIS_ASCENDING : ID_TAXIS_DESCENDING, true);
        m_menuTaxis.CheckMenuItem(SortKey(), true);
    }
}

void CDemandDlg_Dem::OnModeParticular()
{
    // The mode is written only on a real change, so choosing the mode already shown touches no
    // setting.
    if (SchemePaneShown())
        return;
    WriteProfileInt(QStringLiteral("DemandMode"), 0);
    m_wndScheme.show();
    m_dlgFilter.hide();
}

void CDemandDlg_Dem::OnModeSort()
{
    if (FilterPaneShown())
        return;
    WriteProfileInt(QStringLiteral("DemandMode"), 1);
    m_wndScheme.hide();
    m_dlgFilter.show();
}

// ---- Print and export ---------------------------------------------------------------------

void CDemandDlg_Dem::OnButtonPrint()
{
    // The three status texts are passed as they stand at this moment, so the printout carries the
    // same totals as the screen.
    CPrintDlg_Pr::PrintGrid(&m_grid, m_res.String(IDS_PRINT_TITLE), QString(), this,
                            {m_wndStatus.GetPaneText(0), m_wndStatus.GetPaneText(1), m_wndStatus.GetPaneText(2)});
}

void CDemandDlg_Dem::OnButtonExport()
{
    CExportExcel::ExportCommon(m_res.String(IDS_PRINT_TITLE), QString(), false, &m_grid, 0, m_grid.GetFixCols());
}
