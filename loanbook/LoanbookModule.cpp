#include "LoanbookModule.h"

#include "PVVariant.h"
#include "ToolArt.h"

namespace {

using namespace ln;

const QChar kWideBlank(0xE5E5);  // the blank between the two characters of some headers

QString Spaced(const char16_t* first, const char16_t* second)
{
    return QString::fromUtf16(first) + kWideBlank + QString::fromUtf16(second);
}

void AddStrings(ModuleResources& r)
{
    r.strings = {
        {20000, QStringLiteral("借贷日期")},
        {20001, Spaced(u"行", u"为")},
        {20002, Spaced(u"人", u"员")},
        {20003, Spaced(u"金", u"额")},
        {20004, QStringLiteral("预计归还日期")},
        {20005, QStringLiteral("已还金额")},
        {20006, QStringLiteral("结清")},
        {20007, Spaced(u"账", u"户")},
        {20008, QStringLiteral("备 注 说 明")},
        {20020, QStringLiteral("增加(&A)")},
        {20021, QStringLiteral("修改(&E)")},
        {20022, QStringLiteral("删除(&D)")},
        {20023, QStringLiteral("还款(&R)")},
        {20024, QStringLiteral("打印(&P)")},
        {20025, QStringLiteral("导出(&Q)")},
        {20040, QStringLiteral("借给别人")},
        {20041, QStringLiteral("向别人借")},
        {20050, QStringLiteral("还款日期")},
        {20051, QStringLiteral("还款金额")},
        {20052, QStringLiteral("对象")},
        {20053, QStringLiteral("备注")},
        {20060, QStringLiteral("结清")},
        {20061, QStringLiteral("取消结清")},
        {20500, QStringLiteral("现金")},
        {20501, QStringLiteral("√")},
        {20502, QStringLiteral("发生异常错误：")},
        {20503, QStringLiteral("借贷列表")},
        {20504, QStringLiteral("还款列表")},
        {20700, QStringLiteral("已成功添加帐户开户金额。\n\n但添加借贷记录失败，记录日期早于开户日期。")},
        {20701, QStringLiteral("你是否确定要删除所选择的记录？\n\n数据删除之后将不可恢复。\n\n共选择了 %d 条记录。")},
        {20703, QStringLiteral("请选择操作对象。")},
        {20704, QStringLiteral("已成功添加帐户开户金额。\n\n但添加还款记录失败，记录日期早于开户日期。")},
    };
}

void AddMenus(ModuleResources& r)
{
    r.menus[IDR_MENU_GRID] = MenuRes{{MenuItemRes{0, QStringLiteral("主菜单"), {
        {ID_MENU_ADD, QStringLiteral("增加(&A)"), {}},
        {ID_MENU_EDIT, QStringLiteral("修改(&E)"), {}},
        {ID_MENU_DELETE, QStringLiteral("删除(&D)"), {}},
        {0, QString(), {}},
        {ID_MENU_RETURN, QStringLiteral("还款∕结清(&R)"), {}},
        {0, QString(), {}},
        {ID_MENU_PRINT, QStringLiteral("打印(&P)"), {}},
        {ID_MENU_EXPORT, QStringLiteral("导出(&Q)"), {}},
    }}}};
    r.menus[IDR_MENU_RETURN] = MenuRes{{MenuItemRes{0, QStringLiteral("还款"), {
        {32771, QStringLiteral("还款(&A)"), {}},
        {32772, QStringLiteral("修改(&E)"), {}},
        {32773, QStringLiteral("删除(&D)"), {}},
        {0, QString(), {}},
        {ID_MENU_SETTLE, QStringLiteral("结清(&O)  "), {}},
        {ID_MENU_SETTLE, QStringLiteral("取消结清(&O)"), {}},
        {0, QString(), {}},
        {32775, QStringLiteral("打印(&P)"), {}},
        {32776, QStringLiteral("导出(&Q)"), {}},
    }}}};
}

void AddAccelerators(ModuleResources& r)
{
    r.accelerators[IDR_ACCEL] = AcceleratorTable{{
        AltKey(Qt::Key_A, IDC_BUTTON_ADD),
        AltKey(Qt::Key_E, IDC_BUTTON_EDIT),
        AltKey(Qt::Key_D, IDC_BUTTON_DELETE),
        AltKey(Qt::Key_R, IDC_BUTTON_RETURN),
        AltKey(Qt::Key_P, IDC_BUTTON_PRINT),
        AltKey(Qt::Key_Q, IDC_BUTTON_EXPORT),
    }};
}

void AddBitmaps(ModuleResources& r)
{
    // Each toolbar button takes three: normal, under the mouse, pressed (also shown disabled).
    AddToolBitmaps(r, {
        {20006, ToolGlyph::Add, GlyphTone::Normal},    {20002, ToolGlyph::Add, GlyphTone::Hot},
        {20003, ToolGlyph::Add, GlyphTone::Pressed},   {20007, ToolGlyph::Edit, GlyphTone::Normal},
        {20008, ToolGlyph::Edit, GlyphTone::Hot},      {20009, ToolGlyph::Edit, GlyphTone::Pressed},
        {20004, ToolGlyph::Delete, GlyphTone::Normal}, {20005, ToolGlyph::Delete, GlyphTone::Hot},
        {20001, ToolGlyph::Delete, GlyphTone::Pressed}, {20013, ToolGlyph::Repay, GlyphTone::Normal},
        {20014, ToolGlyph::Repay, GlyphTone::Pressed}, {20017, ToolGlyph::Print, GlyphTone::Normal},
        {20018, ToolGlyph::Print, GlyphTone::Hot},     {20019, ToolGlyph::Print, GlyphTone::Pressed},
        {20016, ToolGlyph::Export, GlyphTone::Normal}, {20015, ToolGlyph::Export, GlyphTone::Pressed},
    });
}

void AddDialogs(ModuleResources& r)
{
    // The view's visible controls are placed by its layout; the coordinates here do not matter.
    DlgTemplateRes view;
    view.id = IDD_LOANBOOK;
    view.rect = QRect(0, 0, 400, 250);
    view.items = {
        {IDC_GRID, DlgItemKind::Custom, QString(), QRect(120, 5, 270, 220), DS_VISIBLE},
        {IDC_LIST_PERSON, DlgItemKind::Custom, QString(), QRect(5, 5, 100, 240), DS_VISIBLE | DS_TABSTOP},
        {IDC_STATUS, DlgItemKind::Custom, QString(), QRect(120, 230, 270, 12), DS_VISIBLE},
        {1, DlgItemKind::DefPushButton, QStringLiteral("OK"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {2, DlgItemKind::PushButton, QStringLiteral("Cancel"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_ADD, DlgItemKind::PushButton, QStringLiteral("增加&A"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_EDIT, DlgItemKind::PushButton, QStringLiteral("修改&E"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_DELETE, DlgItemKind::PushButton, QStringLiteral("删除&D"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_RETURN, DlgItemKind::PushButton, QStringLiteral("还款(&R)"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_PRINT, DlgItemKind::PushButton, QStringLiteral("打印(&P)"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_EXPORT, DlgItemKind::PushButton, QStringLiteral("导出(&Q)"), QRect(0, 0, 50, 14), DS_TABSTOP},
    };
    r.dialogs[IDD_LOANBOOK] = view;
}

ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Loanbook"));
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

const ModuleResources& LoanbookResources() { return Resources(); }

CPVVariant& LoanbookVariant() { return g_variant; }

extern "C" bool LoanbookModuleLoaded() { return g_registration.ok(); }
