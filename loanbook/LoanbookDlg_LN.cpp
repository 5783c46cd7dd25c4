#include "LoanbookDlg_LN.h"

#include "LoanbookModule.h"
#include "PVVariant.h"
#include "Profile.h"
#include "UserPrompt.h"
#include "HostApp.h"

#include <QResizeEvent>
#include <algorithm>

using namespace ln;

namespace {
constexpr int kMoveBarId = 1000;
constexpr int kMoveBarWidth = 5;
}  // namespace

const CLoanbookDlg_LN::GridColumn CLoanbookDlg_LN::kColumns[9] = {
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

CLoanbookDlg_LN::CLoanbookDlg_LN(QWidget* pParent)
    : CModuleDlg(IDD_LOANBOOK, LoanbookResources(), LoanbookVariant(), pParent),
      m_grid(this, IDC_GRID),
      m_ioOper(*m_ppConnection, *m_ppRecordset)
{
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
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), 50));
    PrepareGrid();
    CreateToolBar();
    // The divider's start comes from the host's directory text, not the module's own.
    const int leftTop = ProfileGetInt(HostAppDirectory() + QStringLiteral("PVSet.ini"), m_strSection,
                                      QStringLiteral("LeftTop"), 160);
    OnMoveBarEndMove(kMoveBarId, leftTop, leftTop + kMoveBarWidth);
    return true;
}

void CLoanbookDlg_LN::PrepareGrid()
{
    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    m_grid.SetRows(1);
    m_grid.SetCols(10);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    for (int col : {1, 2, 3, 4, 5, 8, 7, 6, 9}) {
        const GridColumn& c = kColumns[col - 1];
        GetAndSetGridColWidth(c.col, QString::fromLatin1(c.key), c.defaultWidth, c.maximum);
    }
    for (int col = 1; col <= 9; ++col)
        m_grid.SetCellHorAlignment(0, col, 0);
    m_grid.SetColAlignment(3, 1);
    m_grid.SetColAlignment(4, 2);
    m_grid.SetColAlignment(6, 2);
    m_grid.SetColAlignment(9, 1);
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
    auto bmp = [this](int id) { return m_res.Bitmap(id); };
    m_wndToolBar.AddButton(IDC_BUTTON_ADD, m_res.String(IDS_CAPTION_ADD), bmp(20006), bmp(20002), bmp(20003));
    m_wndToolBar.AddButton(IDC_BUTTON_EDIT, m_res.String(IDS_CAPTION_EDIT), bmp(20007), bmp(20008), bmp(20009));
    m_wndToolBar.AddButton(IDC_BUTTON_DELETE, m_res.String(IDS_CAPTION_DELETE), bmp(20004), bmp(20005), bmp(20001));
    m_wndToolBar.AddSeparator();
    m_wndToolBar.AddButton(IDC_BUTTON_RETURN, m_res.String(IDS_CAPTION_RETURN), bmp(20013), bmp(20013), bmp(20014));
    m_wndToolBar.AddSeparator();
    m_wndToolBar.AddButton(IDC_BUTTON_PRINT, m_res.String(IDS_CAPTION_PRINT), bmp(20017), bmp(20018), bmp(20019));
    m_wndToolBar.AddButton(IDC_BUTTON_EXPORT, m_res.String(IDS_CAPTION_EXPORT), bmp(20016), bmp(20016), bmp(20015));
}

bool CLoanbookDlg_LN::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CLoanbookDlg_LN::OnBtnToolBarBnClicked(int stripId, int buttonId)
{
    switch (buttonId) {
    case IDC_BUTTON_ADD:
    case IDC_BUTTON_EDIT:
    case IDC_BUTTON_DELETE:
    case IDC_BUTTON_RETURN:
    case IDC_BUTTON_PRINT:
    case IDC_BUTTON_EXPORT:
        OnCommand(buttonId);
        break;
    default:
        break;
    }
}

void CLoanbookDlg_LN::OnDestroy()
{
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    for (const GridColumn& c : kColumns)
        WriteProfileInt(QString::fromLatin1(c.key), m_grid.GetColWidth(c.col));
}

void CLoanbookDlg_LN::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    UpdateSize(event->size().width(), event->size().height());
}

void CLoanbookDlg_LN::UpdateSize(int cx, int cy)
{
    const int right = m_rcMoveBar.right() + 1;
    m_grid.setGeometry(right, 1, cx - right, cy - 21);
}

void CLoanbookDlg_LN::OnMoveBarEndMove(int barId, int left, int right)
{
    if (barId != kMoveBarId)
        return;
    m_rcMoveBar = QRect(left, 1, right - left, std::max(0, height() - 1));
    UpdateSize(width(), height());
}

void CLoanbookDlg_LN::OnButtonAdd() {}

void CLoanbookDlg_LN::OnButtonEdit() {}

void CLoanbookDlg_LN::OnButtonDelete() {}

void CLoanbookDlg_LN::OnButtonReturn()
{
    if (m_grid.GetFocusRow() <= 0) {
        PVMessageBox(this, QStringLiteral("请在表格中选择需要进行还款操作的借贷记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
}

void CLoanbookDlg_LN::OnButtonPrint() {}

void CLoanbookDlg_LN::OnButtonExport() {}
