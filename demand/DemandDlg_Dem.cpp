#include "DemandDlg_Dem.h"

#include "DemandModule.h"
#include "MoveBar.h"

#include <QResizeEvent>

using namespace dem;

namespace {
constexpr int kMoveBarId = 1000;
constexpr int kMoveBarWidth = 5;
}  // namespace

const GridColumnRes CDemandDlg_Dem::kColumns[7] = {
    {1, "GCW_Date", 80, 400},    {2, "GCW_Money", 70, 400},  {3, "GCW_Sort", 80, 400},
    {4, "GCW_SubSort", 80, 400}, {5, "GCW_Type", 70, 400},   {6, "GCW_Object", 70, 400},
    {7, "GCW_Remark", 200, 2000},
};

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

CDemandDlg_Dem::CDemandDlg_Dem(QWidget* pParent)
    : CModuleDlg(IDD_DEMAND, DemandResources(), DemandVariant(), pParent), m_grid(this, IDC_GRID)
{
    m_rowColors = {
        {0, QColor(220, 255, 255)},   {1, QColor(255, 255, 240)},   {2, QColor(255, 220, 255)},
        {3, QColor(230, 230, 255)},   {100, QColor(230, 230, 255)}, {4, QColor(210, 220, 235)},
        {101, QColor(210, 220, 235)}, {5, QColor(210, 250, 220)},   {102, QColor(210, 250, 220)},
        {6, QColor(220, 210, 235)},   {103, QColor(220, 210, 235)},
    };
}

CDemandDlg_Dem::~CDemandDlg_Dem()
{
    // A host that deletes without destroying first still gets the settings written.
    DestroyWindow();
}

void CDemandDlg_Dem::CreateDlg(QWidget* pParent) { Create(pParent); }

QColor CDemandDlg_Dem::RowColor(int nType) const
{
    auto it = m_rowColors.find(nType);
    return it == m_rowColors.end() ? m_rowColors.at(1) : it->second;
}

bool CDemandDlg_Dem::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), 50));
    const int moveBar = GetProfileInt(QStringLiteral("MoveBar"), 200);
    m_rcMoveBar = QRect(moveBar, 0, kMoveBarWidth, height());
    PrepareGrid();
    CreateToolBar();
    m_strOrder = QStringLiteral("nDate, InOut.nSerial");
    return true;
}

void CDemandDlg_Dem::PrepareGrid()
{
    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    m_grid.SetRows(1);
    m_grid.SetCols(8);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (const GridColumnRes& c : kColumns)
        GetAndSetGridColWidth(c.col, QString::fromLatin1(c.key), c.defaultWidth, c.maximum);
    for (int col = 1; col <= 7; ++col)
        m_grid.SetCellValue(0, col, m_res.String(IDS_HEADER_FIRST + col - 1));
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
        {IDC_BUTTON_MODE, IDS_CAPTION_MODE, 23004, 23005, 23006, true},
        {IDC_BUTTON_PRINT, IDS_CAPTION_PRINT, 23011, 23014, 23015},
        {IDC_BUTTON_EXPORT, IDS_CAPTION_EXPORT, 23013, 23013, 23012, true},
        {IDC_BUTTON_TAXIS, IDS_CAPTION_TAXIS, 23022, 23023, 23024},
        {IDC_BUTTON_REFRESH, IDS_CAPTION_REFRESH, 23031, 23030, 23029},
    });
}

bool CDemandDlg_Dem::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CDemandDlg_Dem::OnBtnToolBarBnClicked(int stripId, int buttonId) { RouteToolBarClick(buttonId); }

void CDemandDlg_Dem::OnDestroy()
{
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("MoveBar"), m_rcMoveBar.left());
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    WriteGridColWidths(m_grid, kColumns, std::size(kColumns));
}

void CDemandDlg_Dem::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    const int cx = event->size().width();
    const int cy = event->size().height();
    // Kept inside the view, so that a stored MoveBar far off either edge is not written back.
    m_rcMoveBar.moveLeft(MoveBarLeftWithin(m_rcMoveBar.left(), m_rcMoveBar.width(), cx));
    const int right = m_rcMoveBar.right() + 1;
    m_rcMoveBar.setHeight(cy - m_rcMoveBar.top());
    m_grid.setGeometry(right + 1, 1, cx - right - 1, cy - 21);
}

void CDemandDlg_Dem::OnMoveBarEndMove(int barId, int left, int right)
{
    if (barId != kMoveBarId)
        return;
    const int w = right - left;
    m_rcMoveBar = QRect(MoveBarLeftWithin(left, w, width()), 0, w, height());
    right = m_rcMoveBar.right() + 1;
    m_grid.setGeometry(right + 1, 1, width() - right - 1, height() - 21);
    update();
}

void CDemandDlg_Dem::Demand(const QString& strCondition) { m_strCondition = strCondition; }

void CDemandDlg_Dem::OnButtonModeDem() {}

void CDemandDlg_Dem::OnModeParticular() {}

void CDemandDlg_Dem::OnModeSort() {}

void CDemandDlg_Dem::OnButtonPrint() {}

void CDemandDlg_Dem::OnButtonExport() {}

void CDemandDlg_Dem::OnButtonTaxis() {}

void CDemandDlg_Dem::OnMenuTaxis(int id) {}

void CDemandDlg_Dem::OnButtonRefresh() {}
