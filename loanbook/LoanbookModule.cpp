/*
 * Fills the loan module's resource tables and builds its dialogs from them. A static registration
 * object takes the shared table and a filler that adds texts, menus, keys, toolbar pictures and
 * dialog templates, each found later by its numeric id. BuildModuleDialog looks a template up in
 * that table, lets the shared builder make the standard controls, then adds the custom ones, the
 * frames and the tab order itself. Ids tie it all together: a button's id is both its key in the
 * returned map and the value passed to the command callback.
 */
#include "LoanbookModule.h"

#include "ModuleDlg.h"
#include "PVVariant.h"
#include "ToolArt.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QFrame>

namespace {

using namespace ln;

// A private-use code point, not a space: QString::trimmed and QChar::isSpace leave it alone, and
// how it looks depends on the font.
const QChar kWideBlank(0xE5E5);  // the blank between the two characters of some headers

// Both arguments must end in a null, as u"" literals do, because fromUtf16 is given no length.
// Spaced(u"行", u"为") gives three characters, so the result never equals the plain two-character
// "行为" used in the dialog labels.
QString Spaced(const char16_t* first, const char16_t* second)
{
    return QString::fromUtf16(first) + kWideBlank + QString::fromUtf16(second);
}

void AddStrings(ModuleResources& r)
{
    // The assignment replaces the whole table, so a string added to r.strings earlier would be
    // lost. An & marks the letter that follows as the shortcut, and the %d in 20701 is the place
    // for the number of selected records; keep both when changing a text.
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

// The outer entry of each menu has id 0 and carries the real commands as its children. Inside,
// entries with id 0 and no text stand between the groups.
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
    // Add, edit and delete reuse the ids of the grid menu, so what they act on depends on the
    // window that handles the command. Settle and cancel settlement share ID_MENU_SETTLE: the id
    // alone does not tell which of the two was chosen.
    r.menus[IDR_MENU_RETURN] = MenuRes{{MenuItemRes{0, QStringLiteral("还款"), {
        {ID_MENU_ADD, QStringLiteral("还款(&A)"), {}},
        {ID_MENU_EDIT, QStringLiteral("修改(&E)"), {}},
        {ID_MENU_DELETE, QStringLiteral("删除(&D)"), {}},
        {0, QString(), {}},
        {ID_MENU_SETTLE, QStringLiteral("结清(&O)  "), {}},
        {ID_MENU_SETTLE, QStringLiteral("取消结清(&O)"), {}},
        {0, QString(), {}},
        {ID_MENU_PRINT, QStringLiteral("打印(&P)"), {}},
        {ID_MENU_EXPORT, QStringLiteral("导出(&Q)"), {}},
    }}}};
}

void AddAccelerators(ModuleResources& r)
{
    // The keys send the button ids, not the menu ids, so Alt+A arrives as IDC_BUTTON_ADD and not
    // as ID_MENU_ADD. The letters match those shown in the grid menu; change them together.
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
        {IDB_ADD, ToolGlyph::Add, GlyphTone::Normal},
        {IDB_ADD_HOT, ToolGlyph::Add, GlyphTone::Hot},
        {IDB_ADD_PRESSED, ToolGlyph::Add, GlyphTone::Pressed},
        {IDB_EDIT, ToolGlyph::Edit, GlyphTone::Normal},
        {IDB_EDIT_HOT, ToolGlyph::Edit, GlyphTone::Hot},
        {IDB_EDIT_PRESSED, ToolGlyph::Edit, GlyphTone::Pressed},
        {IDB_DELETE, ToolGlyph::Delete, GlyphTone::Normal},
        {IDB_DELETE_HOT, ToolGlyph::Delete, GlyphTone::Hot},
        {IDB_DELETE_PRESSED, ToolGlyph::Delete, GlyphTone::Pressed},
        {IDB_RETURN, ToolGlyph::Repay, GlyphTone::Normal},
        {IDB_RETURN_PRESSED, ToolGlyph::Repay, GlyphTone::Pressed},
        {IDB_PRINT, ToolGlyph::Print, GlyphTone::Normal},
        {IDB_PRINT_HOT, ToolGlyph::Print, GlyphTone::Hot},
        {IDB_PRINT_PRESSED, ToolGlyph::Print, GlyphTone::Pressed},
        {IDB_EXPORT, ToolGlyph::Export, GlyphTone::Normal},
        {IDB_EXPORT_PRESSED, ToolGlyph::Export, GlyphTone::Pressed},
    });
}

void AddDialogs(ModuleResources& r)
{
    // The view's visible controls are placed by its layout; the coordinates here do not matter.
    DlgTemplateRes view;
    view.id = IDD_LOANBOOK;
    view.rect = QRect(0, 0, 400, 250);
    // The push buttons lack DS_VISIBLE: they are in the template for their ids and captions, not
    // to be seen. Only the grid, the person list and the status strip are marked visible.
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

    // The loan editor: one template per currency mode, differing in the amount and currency fields.
    using K = DlgItemKind;
    // The lambda below can use this without capturing it because it is constexpr and only its
    // value is read.
    constexpr unsigned kTab = DS_VISIBLE | DS_TABSTOP;
    // With one currency the amount is 128 units wide, from 74 to 202, and the currency list loses
    // DS_VISIBLE, since it would lie over the amount. Otherwise the amount is 87 wide and ends at
    // 161, and the list runs from 163 to 202, level with the right edge of the fields below. The
    // list exists in both templates, so code can look up IDC_CURRENCY either way.
    auto loanEdit = [](int id, bool oneCurrency) {
        DlgTemplateRes t;
        t.id = id;
        t.caption = QStringLiteral("借贷");
        t.rect = QRect(0, 0, 226, 169);
        // The Custom items with IDC_STATIC are the frames round the radio buttons and round all
        // fields. Apart from them and the labels, the order of the entries is the order in which
        // Tab moves.
        t.items = {
            {IDC_STATIC, K::Static, QStringLiteral("借贷日期"), QRect(36, 18, 33, 8)},
            {IDC_DATE, K::Custom, QString(), QRect(74, 16, 128, 15), kTab},
            {IDC_STATIC, K::Static, QStringLiteral("行为"), QRect(52, 38, 17, 8)},
            {IDC_STATIC, K::Custom, QString(), QRect(74, 34, 128, 15)},
            {IDC_RADIO_LENT, K::RadioButton, QStringLiteral("借给别人"), QRect(77, 37, 48, 10), kTab},
            {IDC_RADIO_BORROWED, K::RadioButton, QStringLiteral("向别人借"), QRect(135, 37, 48, 10), kTab},
            {IDC_STATIC, K::Static, QStringLiteral("借贷金额"), QRect(36, 55, 33, 8)},
            {IDC_AMOUNT, K::Edit, QString(), QRect(74, 52, oneCurrency ? 128 : 87, 14), kTab},
            {IDC_CURRENCY, K::ComboBox, QString(), oneCurrency ? QRect(180, 52, 39, 90) : QRect(163, 52, 39, 90),
             oneCurrency ? unsigned(DS_TABSTOP) : kTab},
            {IDC_STATIC, K::Static, QStringLiteral("人员"), QRect(52, 71, 17, 8)},
            {IDC_PERSON, K::Edit, QString(), QRect(74, 68, 128, 14), kTab},
            {IDC_STATIC, K::Static, QStringLiteral("预计还款日期"), QRect(20, 88, 49, 8)},
            {IDC_INTRE_DATE, K::Custom, QString(), QRect(74, 84, 128, 15), kTab},
            {IDC_STATIC, K::Static, QStringLiteral("操作账户"), QRect(36, 105, 33, 8)},
            {IDC_ACCOUNT, K::ComboBox, QString(), QRect(74, 101, 128, 68), kTab},
            {IDC_STATIC, K::Static, QStringLiteral("备注"), QRect(52, 120, 17, 8)},
            {IDC_REMARK, K::Edit, QString(), QRect(74, 117, 128, 14), kTab},
            {IDC_STATIC, K::Custom, QString(), QRect(7, 7, 212, 132)},
            {IDC_OK, K::Custom, QStringLiteral("确定"), QRect(54, 146, 50, 16), kTab},
            {IDC_CANCEL, K::Custom, QStringLiteral("取消"), QRect(124, 146, 50, 16), kTab},
        };
        return t;
    };
    // The key in r.dialogs and the id inside the template must be the same value.
    r.dialogs[IDD_LOANEDIT_ONE] = loanEdit(IDD_LOANEDIT_ONE, true);
    r.dialogs[IDD_LOANEDIT] = loanEdit(IDD_LOANEDIT, false);

    // The repayment list. Its four loan fields only show; the keys start in the grid.
    DlgTemplateRes list;
    list.id = IDD_RETURNLIST;
    list.caption = QStringLiteral("还款记录");
    list.rect = QRect(0, 0, 291, 211);
    // The loan fields have no DS_TABSTOP, which makes the grid the first tab stop. The default OK
    // button is both hidden and disabled, so it cannot be clicked; the visible way out is
    // IDC_CANCEL. Print and export are hidden too and serve through their ids.
    list.items = {
        {IDC_STATIC, K::Static, QStringLiteral("借贷日期"), QRect(14, 16, 33, 8)},
        {IDC_LOAN_DATE, K::Edit, QString(), QRect(51, 12, 92, 14)},
        {IDC_STATIC, K::Static, QStringLiteral("行为"), QRect(155, 15, 17, 8)},
        {IDC_LOAN_ACTION, K::Edit, QString(), QRect(176, 12, 91, 14)},
        {IDC_STATIC, K::Static, QStringLiteral("人员"), QRect(30, 30, 17, 8)},
        {IDC_PERSON, K::Edit, QString(), QRect(51, 28, 92, 14)},
        {IDC_STATIC, K::Static, QStringLiteral("金额"), QRect(155, 32, 17, 8)},
        {IDC_AMOUNT, K::Edit, QString(), QRect(176, 28, 91, 14)},
        {IDC_STATIC, K::Custom, QString(), QRect(7, 7, 277, 39)},
        {IDC_STATIC, K::Static, QStringLiteral("还款记录"), QRect(7, 53, 33, 8)},
        {IDC_GRID, K::Custom, QString(), QRect(7, 63, 277, 117), kTab},
        {IDC_BUTTON_ADD, K::Custom, QStringLiteral("还款"), QRect(6, 188, 50, 16), kTab},
        {IDC_BUTTON_EDIT, K::Custom, QStringLiteral("修改"), QRect(56, 188, 50, 16), kTab},
        {IDC_BUTTON_DELETE, K::Custom, QStringLiteral("删除"), QRect(106, 188, 50, 16), kTab},
        {IDC_BUTTON_SETTLE, K::Custom, QStringLiteral("结清"), QRect(157, 188, 50, 16), kTab},
        {IDC_BUTTON_MORE, K::Custom, QStringLiteral(">>"), QRect(208, 188, 20, 16), kTab},
        {IDC_CANCEL, K::Custom, QStringLiteral("退出"), QRect(234, 188, 50, 16), kTab},
        {IDC_OK, K::DefPushButton, QStringLiteral("OK"), QRect(127, 140, 50, 14), DS_DISABLED | DS_TABSTOP},
        {IDC_BUTTON_PRINT, K::PushButton, QStringLiteral("打印"), QRect(113, 47, 50, 14), DS_TABSTOP},
        {IDC_BUTTON_EXPORT, K::PushButton, QStringLiteral("导出"), QRect(182, 48, 50, 14), DS_TABSTOP},
    };
    r.dialogs[IDD_RETURNLIST] = list;

    DlgTemplateRes edit;
    edit.id = IDD_RETURNEDIT;
    edit.caption = QStringLiteral("还款");
    edit.rect = QRect(0, 0, 196, 123);
    // IDC_AMOUNT, IDC_ACCOUNT and IDC_REMARK also occur in the loan editor. That does no harm,
    // because each dialog gets its own map of items; within one template an id other than
    // IDC_STATIC must be unique.
    edit.items = {
        {IDC_STATIC, K::Static, QStringLiteral("还款日期"), QRect(15, 20, 33, 8)},
        {IDC_RETURN_DATE, K::Custom, QString(), QRect(51, 18, 126, 15), kTab},
        {IDC_STATIC, K::Static, QStringLiteral("金额"), QRect(31, 41, 17, 8)},
        {IDC_AMOUNT, K::Edit, QString(), QRect(51, 38, 126, 14), kTab},
        {IDC_STATIC, K::Static, QStringLiteral("相关帐户"), QRect(16, 58, 33, 8)},
        {IDC_ACCOUNT, K::ComboBox, QString(), QRect(51, 55, 125, 69), kTab},
        {IDC_STATIC, K::Static, QStringLiteral("备注"), QRect(31, 74, 17, 8)},
        {IDC_REMARK, K::Edit, QString(), QRect(51, 72, 126, 14), kTab},
        {IDC_STATIC, K::Custom, QString(), QRect(7, 7, 182, 87)},
        {IDC_OK, K::Custom, QStringLiteral("确定"), QRect(40, 100, 50, 16), kTab},
        {IDC_CANCEL, K::Custom, QStringLiteral("放弃"), QRect(105, 100, 50, 16), kTab},
    };
    r.dialogs[IDD_RETURNEDIT] = edit;
}

// A local static is built on first call, so the table exists whenever the registration below asks
// for it, whatever the order of static initialisation. Being finished before g_registration, it is
// also destroyed after it.
ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Loanbook"));
    return resources;
}

// The order of the five calls is free, since no one of them reads what another has added.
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

// Gives the rest of the module read access only; the table is changed just by the filler above.
const ModuleResources& LoanbookResources() { return Resources(); }

// Returns the controls by id, without the frames that carry IDC_STATIC. An unknown templateId
// gives an empty map and leaves the dialog untouched. Both callbacks may be empty: without
// makeCustom every custom item becomes a frame, and without onCommand no custom button is
// connected.
std::map<int, QWidget*> BuildModuleDialog(QDialog* dialog, int templateId,
                                          const std::function<QWidget*(const DlgItemRes&)>& makeCustom,
                                          const std::function<void(int)>& onCommand)
{
    const DlgTemplateRes* tmpl = Resources().Dialog(templateId);
    if (!tmpl)
        return {};
    // Must come before the template's font is set and measured, or the sizes would be worked out
    // from a different font.
    InstallDialogFontSubstitutes();
    dialog->setWindowTitle(tmpl->caption);
    dialog->setFont(QFont(tmpl->fontFamily, tmpl->pointSize));
    // Dialog units are converted with this font, so it is read back after setFont and used for
    // each custom item and for the dialog's own size. Mixing fonts would shift the items against
    // each other.
    const QFont font = dialog->font();
    std::map<int, QWidget*> items = BuildDialogItems(dialog, *tmpl, onCommand);

    std::vector<QWidget*> order;  // every item, in template order
    for (const DlgItemRes& item : tmpl->items) {
        QWidget* w = nullptr;
        if (item.kind != DlgItemKind::Custom) {
            auto it = items.find(item.id);
            // Labels share one id; the builder keeps the first only, and they take no focus anyway.
            if (item.id != IDC_STATIC && it != items.end())
                w = it->second;
        } else {
            // A null result means the factory does not know the item. The frames rely on this, so
            // the factory must return null for IDC_STATIC; a real control it declines also ends up
            // as an empty frame under its id.
            w = makeCustom ? makeCustom(item) : nullptr;
            if (!w) {
                auto* frame = new QFrame(dialog);
                frame->setFrameStyle(QFrame::Box | QFrame::Sunken);  // etched
                // Drawn under the controls it surrounds and never in the way of their mouse input.
                frame->setAttribute(Qt::WA_TransparentForMouseEvents);
                w = frame;
            }
            // setParent hides the widget, so it has to run before setVisible below. The dialog
            // owns the widget from here on.
            if (w->parentWidget() != dialog)
                w->setParent(dialog);
            w->setGeometry(DialogUnitsToPixels(item.rect, font));
            w->setEnabled(!(item.style & DS_DISABLED));
            // With DS_TABSTOP the widget keeps its own focus policy. A custom control must
            // therefore accept tab focus itself to get into the tab order below.
            if (!(item.style & DS_TABSTOP))
                w->setFocusPolicy(Qt::NoFocus);
            w->setVisible(item.style & DS_VISIBLE);
            // The cast also accepts classes derived from QFrame, so the meta-object test narrows
            // it to plain frames. A custom control derived from QFrame needs Q_OBJECT, or it
            // passes for a plain frame and goes to the bottom. As each frame is lowered in turn,
            // the one listed last lies lowest, which puts the outer frame under the inner one.
            if (qobject_cast<QFrame*>(w) && w->metaObject() == &QFrame::staticMetaObject)
                w->lower();
            if (auto* button = qobject_cast<QAbstractButton*>(w); button && onCommand) {
                // The id is copied because the handler outlives this loop. With the dialog as
                // context object, the connection ends when the dialog is destroyed.
                const int id = item.id;
                QObject::connect(button, &QAbstractButton::clicked, dialog, [onCommand, id] { onCommand(id); });
            }
            // Frames stay out of the map so that they do not overwrite the label kept under the
            // shared id.
            if (item.id != IDC_STATIC)
                items[item.id] = w;
        }
        // A drop-down list's rectangle includes its open list; closed it is one line high.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->resize(combo->width(), combo->sizeHint().height());
        if (w)
            order.push_back(w);
    }
    // Links each tab stop to the one before it. For a field, a frame and a button the frame is
    // skipped and the field leads straight to the button. All widgets must already be in the
    // dialog, as Qt links only widgets of the same window.
    QWidget* previous = nullptr;
    for (QWidget* w : order) {
        if (!(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (previous)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // Only the size of the template's rectangle counts; its position is dropped, and the user
    // cannot resize the dialog.
    dialog->setFixedSize(DialogUnitsToPixels(tmpl->rect, font).size());
    return items;
}

// The reference is bound while this library's statics are initialised, so do not call this from a
// static initialiser in another source file.
CPVVariant& LoanbookVariant() { return g_variant; }

// C linkage keeps the name unmangled, so it can be looked up as plain text. The answer is the
// registration's own result, with the same limit on early calls as above.
extern "C" bool LoanbookModuleLoaded() { return g_registration.ok(); }
