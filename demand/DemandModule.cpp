#include "DemandModule.h"

#include "PVVariant.h"
#include "ToolArt.h"

namespace {

using namespace dem;

void AddStrings(ModuleResources& r)
{
    r.strings = {
        {23000, QStringLiteral("模式(&O)")},
        {23001, QStringLiteral("打印(&P)")},
        {23002, QStringLiteral("导出(&Q)")},
        {23003, QStringLiteral("排序(&T)")},
        {23004, QStringLiteral("刷新(&R)")},
        {23010, QStringLiteral("日期")},
        {23011, QStringLiteral("金额")},
        {23012, QStringLiteral("分类")},
        {23013, QStringLiteral("细类")},
        {23014, QStringLiteral("所属")},
        {23015, QStringLiteral("帐户")},
        {23016, QStringLiteral("备注")},
        {23030, QStringLiteral("收入：")},
        {23031, QStringLiteral("支出：")},
        {23032, QStringLiteral("节余：")},
        {23040, QStringLiteral("升序")},
        {23041, QStringLiteral("降序")},
        {23050, QStringLiteral("按日期排序")},
        {23051, QStringLiteral("按金额排序")},
        {23052, QStringLiteral("按分类和细类排序")},
        {23053, QStringLiteral("按帐户排序")},
        {23054, QStringLiteral("按币种排序")},
        {23500, QStringLiteral("现金")},
        {23501, QStringLiteral("记录查询列表")},
        {23502, QStringLiteral("账号：")},
        {23503, QStringLiteral("<数据丢失>")},
        {23504, QStringLiteral("【现金、全部银行帐户】")},
        {23505, QStringLiteral("【全部币种】")},
        {23701, QStringLiteral("是否清空查询条件？")},
        {23702, QStringLiteral("选入查询方案时发生如下错误：")},
        {23703, QStringLiteral("是否移除选择的查询方案？")},
        {23704, QStringLiteral("请选择帐户。")},
    };
}

void AddMenus(ModuleResources& r)
{
    r.menus[IDR_MENU_MODE] = MenuRes{{MenuItemRes{0, QStringLiteral("模式"), {
        {ID_MODE_PARTICULAR, QStringLiteral("详细模式(&P)") + QChar(0xE5E5), {}},
        {ID_MODE_SORT, QStringLiteral("分类模式(&T)"), {}},
    }}}};
}

void AddAccelerators(ModuleResources& r)
{
    r.accelerators[IDR_ACCEL] = AcceleratorTable{{
        AltKey(Qt::Key_O, IDC_BUTTON_MODE),
        AltKey(Qt::Key_P, IDC_BUTTON_PRINT),
        AltKey(Qt::Key_Q, IDC_BUTTON_EXPORT),
        AltKey(Qt::Key_R, IDC_BUTTON_REFRESH),
        AltKey(Qt::Key_T, IDC_BUTTON_TAXIS),
    }};
}

void AddBitmaps(ModuleResources& r)
{
    // Each toolbar button takes three: normal, under the mouse, pressed (also shown disabled).
    AddToolBitmaps(r, {
        {23004, ToolGlyph::Mode, GlyphTone::Normal},    {23005, ToolGlyph::Mode, GlyphTone::Hot},
        {23006, ToolGlyph::Mode, GlyphTone::Pressed},   {23011, ToolGlyph::Print, GlyphTone::Normal},
        {23014, ToolGlyph::Print, GlyphTone::Hot},      {23015, ToolGlyph::Print, GlyphTone::Pressed},
        {23013, ToolGlyph::Export, GlyphTone::Normal},  {23012, ToolGlyph::Export, GlyphTone::Pressed},
        {23022, ToolGlyph::Sort, GlyphTone::Normal},    {23023, ToolGlyph::Sort, GlyphTone::Hot},
        {23024, ToolGlyph::Sort, GlyphTone::Pressed},   {23031, ToolGlyph::Refresh, GlyphTone::Normal},
        {23030, ToolGlyph::Refresh, GlyphTone::Hot},    {23029, ToolGlyph::Refresh, GlyphTone::Pressed},
    });
}

void AddDialogs(ModuleResources& r)
{
    // Every visible control is placed by the view's layout.
    DlgTemplateRes view;
    view.id = IDD_DEMAND;
    view.rect = QRect(0, 0, 400, 250);
    view.items = {
        {IDC_GRID, DlgItemKind::Custom, QString(), QRect(140, 5, 250, 220), DS_VISIBLE},
        {IDC_STATUS, DlgItemKind::Custom, QString(), QRect(140, 230, 250, 12), DS_VISIBLE},
        {1, DlgItemKind::DefPushButton, QStringLiteral("OK"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {2, DlgItemKind::PushButton, QStringLiteral("Cancel"), QRect(0, 0, 50, 14), DS_TABSTOP},
    };
    r.dialogs[IDD_DEMAND] = view;
}

ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Demand"));
    return resources;
}

const ModuleRegistration g_registration(Resources(), [](ModuleResources& r) {
    AddStrings(r);
    AddMenus(r);
    AddAccelerators(r);
    AddBitmaps(r);
    AddDialogs(r);
});
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& DemandResources() { return Resources(); }

CPVVariant& DemandVariant() { return g_variant; }

extern "C" bool DemandModuleLoaded() { return g_registration.ok(); }
