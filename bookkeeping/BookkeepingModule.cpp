/*
 * Declares the module's toolbar, keys, grid menu, texts and view template, and exposes them to the
 * host through a few accessors. A namespace-scope registration object runs the fill function while
 * the library loads, so the resources exist before a view is created. The host then asks the
 * exported C function for the binding, which carries the view class and the check that tells
 * whether that registration succeeded.
 */
#include "BookkeepingModule.h"

#include "BookkeepingDlg_BK.h"
#include "PVVariant.h"
#include "ToolArt.h"

namespace {

using namespace bk;

// Alt+F, Alt+V and Alt+T stay the host's menus.
const std::initializer_list<StripButton> kStrip = {
    {IDC_BUTTON_ADD, "记一笔(&A)", ToolGlyph::Add, Qt::Key_A},
    {IDC_BUTTON_EDIT, "修改(&E)", ToolGlyph::Edit, Qt::Key_E},
    {IDC_BUTTON_DELETE, "删除(&D)", ToolGlyph::Delete, Qt::Key_D},
    {IDC_BUTTON_TRANSFER, "转账(&Z)", ToolGlyph::Refresh, Qt::Key_Z},
    {IDC_BUTTON_DEPOSIT, "存取(&C)", ToolGlyph::Account, Qt::Key_C},
    {IDC_BUTTON_EXCHANGE, "兑换(&X)", ToolGlyph::Currency, Qt::Key_X},
    {IDC_BUTTON_SETTLE, "结算(&S)", ToolGlyph::Settle, Qt::Key_S},
    {IDC_BUTTON_PRINT, "打印(&P)", ToolGlyph::Print, Qt::Key_P},
    {IDC_BUTTON_EXPORT, "导出(&Q)", ToolGlyph::Export, Qt::Key_Q},
    {IDC_BUTTON_IMPORT, "导入(&I)…", ToolGlyph::Open, Qt::Key_I},
};

void Fill(ModuleResources& r)
{
    // The strip's ten captions take 26000 to 26009 and its pictures start at 26200; the returned
    // keys seed the accelerator table.
    std::vector<AccelEntry> keys = AddStripButtons(r, kStrip, IDS_CAPTION_FIRST, IDB_FIRST);
    // The month and range commands are absent from the strip table, so their keys are added by
    // hand.
    keys.push_back(AltKey(Qt::Key_PageUp, IDC_PREV_MONTH));
    keys.push_back(AltKey(Qt::Key_PageDown, IDC_NEXT_MONTH));
    keys.push_back(AltKey(Qt::Key_R, IDC_RANGE));
    r.accelerators[IDR_ACCEL] = AcceleratorTable{keys};

    const char* const headers[] = {"日期", "类型", "分类", "细类／对方帐户", "金额", "余额", "备注"};
    // Header c belongs to grid column c + 1, so c = 6 gives id 26026 for column 7.
    for (int c = 0; c < 7; ++c)
        r.strings[IDS_HEADER_FIRST + c] = QString::fromUtf8(headers[c]);
    r.strings[IDS_ALL_ACCOUNTS] = QStringLiteral("【全部帐户】");
    r.strings[IDS_PRINT_TITLE] = QStringLiteral("收支明细");
    r.strings[IDS_DELETE_CONFIRM] =
        QStringLiteral("你是否确定要删除所选择的记录？\n\n数据删除之后将不可恢复。\n\n共选择了 %1 笔收支。");

    // Entries reuse the strip's command ids, so button, key and menu item all raise the same
    // command.
    r.menus[IDR_MENU_GRID] = MenuRes{{MenuItemRes{0, QStringLiteral("主菜单"), {
        {IDC_BUTTON_ADD, QStringLiteral("记一笔(&A)"), {}},
        {IDC_BUTTON_EDIT, QStringLiteral("修改(&E)"), {}},
        {IDC_BUTTON_DELETE, QStringLiteral("删除(&D)"), {}},
        {0, QString(), {}},
        {IDC_BUTTON_PRINT, QStringLiteral("打印(&P)"), {}},
        {IDC_BUTTON_EXPORT, QStringLiteral("导出(&Q)"), {}},
        {IDC_BUTTON_IMPORT, QStringLiteral("导入(&I)…"), {}},
    }}}};

    // The view's controls are placed by its layout.
    DlgTemplateRes view;
    view.id = IDD_BOOKKEEPING;
    view.rect = QRect(0, 0, 400, 250);
    r.dialogs[IDD_BOOKKEEPING] = view;
}

// Built on first call, so the registration below can use it during static initialization.
ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Bookkeeping"));
    return resources;
}

const ModuleRegistration g_registration(Resources(), [](ModuleResources& r) { Fill(r); });
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& BookkeepingResources() { return Resources(); }

CPVVariant& BookkeepingVariant() { return g_variant; }

bool BookkeepingModuleLoaded() { return g_registration.ok(); }

// The binding is built once and the same pointer is returned on each call.
extern "C" const ModuleBinding* PVModuleBinding()
{
    static const ModuleBinding binding = MakeModuleBinding<CBookkeepingDlg_BK>(&BookkeepingModuleLoaded);
    return &binding;
}
