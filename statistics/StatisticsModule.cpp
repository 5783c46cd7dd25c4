/*
 * Registers the module's toolbar, keys, menu, print title and dialog template while the library
 * loads, then hands the host a binding for the dialog class. Namespace-scope objects initialize
 * top to bottom: the button list must precede the registration, whose callback runs Fill over it.
 * The accessors at the end expose that state to the rest of the module.
 */
#include "StatisticsModule.h"

#include "PVVariant.h"
#include "StatisticsDlg_ST.h"
#include "ToolArt.h"

namespace {

using namespace st;

// Alt+F, Alt+V and Alt+T stay the host's menus.
const std::initializer_list<StripButton> kStrip = {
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
    // Captions and pictures are numbered by position in kStrip: the fourth button, Up, has caption
    // 27003 and pictures from 27209. Reordering the list shifts both.
    std::vector<AccelEntry> keys = AddStripButtons(r, kStrip, IDS_CAPTION_FIRST, IDB_FIRST);
    // The range's four choices, as the pane lists them.
    keys.push_back(AltKey(Qt::Key_M, IDC_RANGE_MONTH));
    keys.push_back(AltKey(Qt::Key_N, IDC_RANGE_YEAR));
    keys.push_back(AltKey(Qt::Key_L, IDC_RANGE_12));
    keys.push_back(AltKey(Qt::Key_R, IDC_RANGE_CUSTOM));
    // A second key for Up, beside the strip's Alt+U.
    keys.push_back(AltKey(Qt::Key_Backspace, IDC_BUTTON_UP));
    // The table takes a copy of the keys, so a key added below this line would be lost.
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
    // Built on first call, so it exists when g_registration's initializer asks for it.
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
    // Passes the function itself, not its result, so the load state can be asked for later. Being
    // static, the binding outlives the call that returns its address.
    static const ModuleBinding binding = MakeModuleBinding<CStatisticsDlg_ST>(&StatisticsModuleLoaded);
    return &binding;
}
