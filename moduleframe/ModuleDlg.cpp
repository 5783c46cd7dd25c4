#include "ModuleDlg.h"

#include "HostApp.h"
#include "KestrinGrid.h"
#include "PVVariant.h"
#include "Profile.h"

#include <QFont>
#include <QFontMetrics>
#include <QKeyEvent>
#include <algorithm>
#include <cstdint>
#include <optional>

namespace {
// The strip's creation rectangle: left 50, top 0, right 400, bottom 51.
const QRect kToolBarRect(kToolBarMinLeft, 0, 350, 51);
// The digit width of the 9-point font the default widths were made for.
constexpr int kDefaultsDigitWidth = 6;
}  // namespace

void MoveRowMarker(CKestrinGrid& grid, int previousRow)
{
    const int focus = grid.GetFocusRow();
    if (focus == previousRow)
        return;
    if (previousRow >= 0)
        grid.RemoveCellSign(previousRow, 0);
    if (focus >= 0)
        grid.SetCellSign(focus, 0, 1);
    grid.ReDraw();
}

std::vector<MenuEntry> ResourceMenuEntries(const std::vector<MenuItemRes>& items)
{
    std::vector<MenuEntry> entries;
    entries.reserve(items.size());
    for (const MenuItemRes& item : items)
        entries.emplace_back(item.text, item.id, ResourceMenuEntries(item.popup));
    return entries;
}

int WidthForFont(int width, const QFont& font)
{
    const QFontMetrics fm(font);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    if (digit <= kDefaultsDigitWidth)
        return width;
    // Rounded up: a pixel short cuts the widest figure.
    return int((std::int64_t(width) * digit + kDefaultsDigitWidth - 1) / kDefaultsDigitWidth);
}

int ReadColumnWidth(const QString& settingsFile, const QString& section, const QString& key, int defaultWidth,
                    int maximum, const QFont& font)
{
    if (const std::optional<int> stored = ProfileFindInt(settingsFile, section, key))
        return ClampColumnWidth(*stored, maximum);
    return ClampColumnWidth(WidthForFont(defaultWidth, font), maximum);
}

// The templates ask for "宋体"; here that is the CJK font the setup installs. Its digits are
// wider than the original's, so default widths are made for it (WidthForFont).
void InstallDialogFontSubstitutes()
{
    static const bool done = [] {
        for (const char* family : {"宋体", "SimSun", "新宋体"})
            QFont::insertSubstitutions(QString::fromUtf8(family),
                                       {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
        return true;
    }();
    (void)done;
}

int ToolBarLeftFor(int x, int stripWidth, int hostClientRight)
{
    // In 64 bits: a stored left near INT_MAX must not wrap past the right-edge test.
    std::int64_t left = x;
    if (left + stripWidth > hostClientRight)
        left = std::int64_t(hostClientRight) - stripWidth;
    if (left < kToolBarMinLeft)
        left = kToolBarMinLeft;
    return int(left);
}

CModuleDlg::CModuleDlg(int templateId, const ModuleResources& resources, CPVVariant& variant, QWidget* parent)
    : QWidget(parent),
      m_ppRecordset(&variant.m_pRecordset),
      m_ppConnection(&variant.m_pConnection),
      m_res(resources),
      m_strSection(resources.Name()),
      m_strProgramDir(HostAppDirectory()),
      m_strSetFile(m_strProgramDir + QStringLiteral("PVSet.ini")),
      m_strDataDir(HostDataDirectory()),
      m_templateId(templateId)
{
    hide();  // no window until CreateDlg; then hidden until the host shows it
}

CModuleDlg::~CModuleDlg() = default;

bool CModuleDlg::Create(QWidget* parent)
{
    const DlgTemplateRes* tmpl = m_res.Dialog(m_templateId);
    if (!tmpl || !parent || m_created)
        return false;
    setParent(parent);
    InstallDialogFontSubstitutes();
    setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    m_items = BuildDialogItems(this, *tmpl, [this](int id) { OnCommand(id); });
    m_created = true;
    hide();
    return OnInitDialog();
}

bool CModuleDlg::OnInitDialog()
{
    if (m_pToolBarBitmap)
        m_wndToolBar.SetSharedBitmap(*m_pToolBarBitmap);
    m_wndToolBar.Create(parentWidget(), kToolBarRect, IDC_MODULE_TOOLBAR);
    m_wndToolBar.SetInterface(this);
    return true;
}

bool CModuleDlg::ShowDlg(bool show)
{
    // The dialog's own visible flag: the host may show a module before its own window appears.
    const bool visible = !isHidden();
    if (show && !visible) {
        this->show();
        m_wndToolBar.show();
    } else if (!show && visible) {
        hide();
        m_wndToolBar.hide();
    }
    return true;
}

void CModuleDlg::DestroyWindow()
{
    if (!m_created || m_destroyed)
        return;
    m_destroyed = true;
    OnDestroy();
    hide();
    m_wndToolBar.hide();
}

bool CModuleDlg::OnCommand(int id)
{
    bool handled = OnModuleCommand(id);
    if (!handled && id == IDC_CANCEL) {
        OnCancel();
        handled = true;
    } else if (!handled && id == IDC_OK) {
        handled = true;  // Enter must not end an embedded view either
    }
    if (handled)
        emit CommandDispatched(id);
    return handled;
}

void CModuleDlg::PlaceToolBar(int x)
{
    const QWidget* host = m_wndToolBar.parentWidget();
    if (!host)
        return;
    const int left = ToolBarLeftFor(x, m_wndToolBar.width(), host->rect().right() + 1);
    m_wndToolBar.move(left, m_wndToolBar.y());
    m_wndToolBar.update();
}

void CModuleDlg::AddToolBarButtons(std::initializer_list<ToolBarButtonRes> buttons)
{
    for (const ToolBarButtonRes& b : buttons) {
        m_wndToolBar.AddButton(b.id, m_res.String(b.caption), m_res.Bitmap(b.first), m_res.Bitmap(b.second),
                               m_res.Bitmap(b.third));
        if (b.separatorAfter)
            m_wndToolBar.AddSeparator();
    }
}

void CModuleDlg::RouteToolBarClick(int buttonId)
{
    if (m_wndToolBar.Button(buttonId))
        OnCommand(buttonId);
}

void CModuleDlg::WriteGridColWidths(const CKestrinGrid& grid, const GridColumnRes* columns, std::size_t count) const
{
    for (std::size_t i = 0; i < count; ++i)
        WriteProfileInt(QString::fromLatin1(columns[i].key), grid.GetColWidth(columns[i].col));
}

int CModuleDlg::ToolBarLeft() const
{
    // The strip is a direct child of the host window, so its position is already in those coordinates.
    return m_wndToolBar.geometry().left();
}

void CModuleDlg::ReadGridColWidth(CKestrinGrid& grid, int col, const QString& key, int defaultWidth, int maximum)
{
    const int width = ReadColumnWidth(m_strSetFile, m_strSection, key, defaultWidth, maximum, grid.font());
    grid.SetColWidth(col, static_cast<std::int16_t>(width));
}

int CModuleDlg::GetProfileInt(const QString& key, int defaultValue) const
{
    return ProfileGetInt(m_strSetFile, m_strSection, key, defaultValue);
}

void CModuleDlg::WriteProfileInt(const QString& key, int value) const
{
    ProfileWriteInt(m_strSetFile, m_strSection, key, value);  // a failed write is ignored
}

QWidget* CModuleDlg::GetDlgItem(int id) const
{
    auto it = m_items.find(id);
    return it == m_items.end() ? nullptr : it->second;
}

void CModuleDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        OnCommand(IDC_CANCEL);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
