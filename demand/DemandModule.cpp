#include "DemandModule.h"

#include "PVVariant.h"
#include "ToolArt.h"

#include <QImage>
#include <QPainter>
#include <iterator>
#include <utility>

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

// The scheme pane (detail mode): its template, the condition and scheme menus, the menu icons,
// the properties dialog. Strings the view may also add are only filled in when missing.
void AddSchemeResources(ModuleResources& r)
{
    for (auto [id, text] : {std::pair{IDS_CURRENCY, "币种"}, {IDS_INCOME, "收入"}, {IDS_EXPENSE, "支出"}})
        r.strings.emplace(id, QString::fromUtf8(text));

    r.menus[IDR_MENU_CONDITION] = MenuRes{{MenuItemRes{0, QStringLiteral("查询控件"), {
        {IDC_SCHEME_REFRESH, QStringLiteral("查询刷新(&U)"), {}},
        {0, QString(), {}},
        {ID_COND_ADD, QStringLiteral("增加(&A)"), {}},
        {ID_COND_INSERT, QStringLiteral("插入(&I)"), {}},
        {ID_COND_DELETE, QStringLiteral("删除(&D)"), {}},
        {ID_COND_CLEAR, QStringLiteral("清空(&N)"), {}},
        {0, QString(), {}},
        {ID_COND_LEFT, QStringLiteral("左移减小等级(&L)"), {}},
        {ID_COND_RIGHT, QStringLiteral("右移增大等级(&R)"), {}},
        {0, QString(), {}},
        {ID_SCHEME_SAVE, QStringLiteral("保存方案(&S)"), {}},
        {ID_SCHEME_SAVEAS, QStringLiteral("另存为方案(&V)..."), {}},
    }}}};
    r.menus[IDR_MENU_SCHEME] = MenuRes{{MenuItemRes{0, QStringLiteral("查询方案"), {
        {ID_SCHEME_SELECT, QStringLiteral("选入查询方案(&S)"), {}},
        {0, QString(), {}},
        {ID_SCHEME_NEW, QStringLiteral("新的查询方案(&N)"), {}},
        {ID_SCHEME_READ, QStringLiteral("读入查询方案(&L)..."), {}},
        {ID_SCHEME_REMOVE, QStringLiteral("移除查询方案(&D)"), {}},
        {0, QString(), {}},
        {ID_SCHEME_UP, QStringLiteral("上移(&U)"), {}},
        {ID_SCHEME_DOWN, QStringLiteral("下移(&D)"), {}},
        {0, QString(), {}},
        {ID_SCHEME_ATTR, QStringLiteral("方案属性(&A)..."), {}},
    }}}};

    // Strip of 24-pixel icons; each on the key colour its menu item names (red for 清空, else black).
    r.bitmaps[IDB_MENU_ICONS] = [] {
        const ToolGlyph glyphs[] = {ToolGlyph::Add,  ToolGlyph::Delete, ToolGlyph::Exit,
                                    ToolGlyph::List, ToolGlyph::List,   ToolGlyph::Find,
                                    ToolGlyph::Open, ToolGlyph::Edit,   ToolGlyph::Save};
        QImage strip(24 * int(std::size(glyphs)), 24, QImage::Format_RGB32);
        QPainter p(&strip);
        for (int i = 0; i < int(std::size(glyphs)); ++i)
            p.drawImage(24 * i, 0, PaintKeyedGlyph(glyphs[i], 24, i == 2 ? QColor(255, 0, 0) : QColor(0, 0, 0)));
        p.end();
        return QPixmap::fromImage(strip);
    };

    DlgTemplateRes pane;
    pane.id = IDD_SCHEME;
    pane.rect = QRect(0, 0, 135, 280);
    pane.items = {
        {IDC_DEMAND_CTRL, DlgItemKind::Custom, QString(), QRect(7, 24, 121, 123), DS_VISIBLE | DS_TABSTOP},
        {IDC_SCHEME_SAVE, DlgItemKind::Custom, QStringLiteral("保存方案"), QRect(7, 151, 50, 14), DS_VISIBLE | DS_TABSTOP},
        {IDC_SCHEME_REFRESH, DlgItemKind::Custom, QStringLiteral("刷新(&U)"), QRect(78, 151, 50, 14), DS_VISIBLE | DS_TABSTOP},
        {IDC_SCHEME_LINE, DlgItemKind::Static, QString(), QRect(7, 170, 121, 1), DS_VISIBLE},
        {-1, DlgItemKind::Static, QStringLiteral("查询方案："), QRect(7, 174, 60, 8), DS_VISIBLE},
        {IDC_SCHEME_LIST, DlgItemKind::Custom, QString(), QRect(7, 185, 121, 88), DS_VISIBLE | DS_TABSTOP},
        {IDC_SCHEME_NEW, DlgItemKind::PushButton, QStringLiteral("新建"), QRect(7, 5, 40, 14), 0},
        {IDC_SCHEME_READ, DlgItemKind::PushButton, QStringLiteral("读入方案"), QRect(50, 5, 40, 14), 0},
        {1, DlgItemKind::DefPushButton, QStringLiteral("OK"), QRect(0, 0, 40, 14), 0},
        {2, DlgItemKind::PushButton, QStringLiteral("Cancel"), QRect(0, 0, 40, 14), 0},
        {IDC_SCHEME_STATIC, DlgItemKind::Static, QString(), QRect(95, 5, 30, 8), 0},
    };
    r.dialogs[IDD_SCHEME] = pane;

    DlgTemplateRes attr;
    attr.id = IDD_SCHEME_ATTR;
    attr.caption = QStringLiteral("查询方案属性");
    attr.rect = QRect(0, 0, 260, 70);
    attr.items = {
        {-1, DlgItemKind::Static, QStringLiteral("名称："), QRect(7, 9, 30, 8), DS_VISIBLE},
        {IDC_ATTR_NAME, DlgItemKind::Edit, QString(), QRect(40, 7, 213, 13), DS_VISIBLE | DS_TABSTOP},
        {-1, DlgItemKind::Static, QStringLiteral("位置："), QRect(7, 28, 30, 8), DS_VISIBLE},
        {IDC_ATTR_PATH, DlgItemKind::Edit, QString(), QRect(40, 26, 213, 13), DS_VISIBLE | DS_TABSTOP},
        {1, DlgItemKind::DefPushButton, QStringLiteral("保存"), QRect(146, 48, 50, 14), DS_VISIBLE | DS_TABSTOP},
        {2, DlgItemKind::PushButton, QStringLiteral("退出"), QRect(203, 48, 50, 14), DS_VISIBLE | DS_TABSTOP},
    };
    r.dialogs[IDD_SCHEME_ATTR] = attr;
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
    AddSchemeResources(r);
});
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& DemandResources() { return Resources(); }

CPVVariant& DemandVariant() { return g_variant; }

extern "C" bool DemandModuleLoaded() { return g_registration.ok(); }
