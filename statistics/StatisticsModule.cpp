#include "StatisticsModule.h"

#include "PVVariant.h"
#include "StatisticsDlg_ST.h"
#include "ToolArt.h"

namespace {

using namespace st;

// The strip's buttons in their order: command, caption, picture, the Alt key.
struct StripButton {
    int command;
    const char* caption;
    ToolGlyph glyph;
    Qt::Key key;
};
// Alt+F, Alt+V and Alt+T stay the host's menus.
const StripButton kStrip[] = {
    {IDC_BUTTON_FLOW, "收支(&B)", ToolGlyph::Chart, Qt::Key_B},
    {IDC_BUTTON_CATEGORY, "分类(&G)", ToolGlyph::List, Qt::Key_G},
    {IDC_BUTTON_BALANCE, "余额(&Y)", ToolGlyph::Account, Qt::Key_Y},
    {IDC_BUTTON_UP, "上一级(&U)", ToolGlyph::Refresh, Qt::Key_U},
    {IDC_BUTTON_PRINT, "打印(&P)", ToolGlyph::Print, Qt::Key_P},
    {IDC_BUTTON_PRINT_CHART, "打印图表(&I)", ToolGlyph::Print, Qt::Key_I},
    {IDC_BUTTON_EXPORT, "导出(&Q)", ToolGlyph::Export, Qt::Key_Q},
    {IDC_BUTTON_SAVE_CHART, "保存图表(&S)", ToolGlyph::Save, Qt::Key_S},
};

void Fill(ModuleResources& r)
{
    int i = 0;
    std::vector<AccelEntry> keys;
    for (const StripButton& b : kStrip) {
        r.strings[IDS_CAPTION_FIRST + i] = QString::fromUtf8(b.caption);
        const int first = IDB_FIRST + 3 * i;
        AddToolBitmaps(r, {{first, b.glyph, GlyphTone::Normal},
                           {first + 1, b.glyph, GlyphTone::Hot},
                           {first + 2, b.glyph, GlyphTone::Pressed}});
        keys.push_back(AltKey(b.key, b.command));
        ++i;
    }
    // The range's four choices, as the pane lists them.
    keys.push_back(AltKey(Qt::Key_M, IDC_RANGE_MONTH));
    keys.push_back(AltKey(Qt::Key_N, IDC_RANGE_YEAR));
    keys.push_back(AltKey(Qt::Key_L, IDC_RANGE_12));
    keys.push_back(AltKey(Qt::Key_R, IDC_RANGE_CUSTOM));
    keys.push_back(AltKey(Qt::Key_Backspace, IDC_BUTTON_UP));
    r.accelerators[IDR_ACCEL] = AcceleratorTable{keys};

    r.strings[IDS_PRINT_TITLE] = QStringLiteral("收支统计");

    r.menus[IDR_MENU_GRID] = MenuRes{{MenuItemRes{0, QStringLiteral("主菜单"), {
        {IDC_SHOW_RECORDS, QStringLiteral("查看这些记录(&R)"), {}},
        {0, QString(), {}},
        {IDC_BUTTON_PRINT, QStringLiteral("打印(&P)"), {}},
        {IDC_BUTTON_EXPORT, QStringLiteral("导出(&Q)"), {}},
    }}}};

    // The view's controls are placed by its layout.
    DlgTemplateRes view;
    view.id = IDD_STATISTICS;
    view.rect = QRect(0, 0, 400, 250);
    r.dialogs[IDD_STATISTICS] = view;
}

ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Statistics"));
    return resources;
}

const ModuleRegistration g_registration(Resources(), [](ModuleResources& r) { Fill(r); });
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& StatisticsResources() { return Resources(); }

CPVVariant& StatisticsVariant() { return g_variant; }

bool StatisticsModuleLoaded() { return g_registration.ok(); }

extern "C" const ModuleBinding* PVModuleBinding()
{
    static const ModuleBinding binding = MakeModuleBinding<CStatisticsDlg_ST>(&StatisticsModuleLoaded);
    return &binding;
}
