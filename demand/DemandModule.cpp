/*
 * Builds the view's texts, menus, shortcut keys, pictures and dialog templates in code and
 * registers them when the module loads. The registration object at the end receives the one shared
 * table and a callback that runs the Add functions on it in a fixed order. Pictures are painted
 * with QPainter instead of being read from image files. Other code reaches the result through the
 * small accessors at the bottom, which give the table out as read-only.
 */
#include "DemandModule.h"

#include "PVVariant.h"
#include "ToolArt.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <iterator>
#include <utility>

namespace {

using namespace dem;

// Assigns the whole string table, so anything added earlier would be lost; this has to run before
// code that adds single entries. Equal texts under different ids, such as 收入 at 23020 and 23062,
// are separate entries, and changing one leaves the other as it was. The letters after & in 23000
// to 23004 are the keys AddAccelerators binds, so change both together.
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
        {23020, QStringLiteral("收入")},
        {23021, QStringLiteral("支出")},
        {23022, QStringLiteral("结算")},
        {23023, QStringLiteral("存入")},
        {23024, QStringLiteral("取出")},
        {23025, QStringLiteral("借贷")},
        {23026, QStringLiteral("还款")},
        {23027, QStringLiteral("兑出")},
        {23028, QStringLiteral("兑入")},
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
        {23060, QStringLiteral("所有记录")},
        {23061, QStringLiteral("收支")},
        {23062, QStringLiteral("收入")},
        {23063, QStringLiteral("支出")},
        {23064, QStringLiteral("结算")},
        {23065, QStringLiteral("存取款、转帐")},
        {23069, QStringLiteral("借贷、还款")},
        {23070, QStringLiteral("借贷")},
        {23071, QStringLiteral("还款")},
        {23072, QStringLiteral("兑换")},
        {23080, QStringLiteral("转出")},
        {23081, QStringLiteral("转入")},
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

// The outer item, with id 0, is only the popup's title; the two mode commands are its children,
// and their empty braces mean that they open no submenu.
void AddMenus(ModuleResources& r)
{
    r.menus[IDR_MENU_MODE] = MenuRes{{MenuItemRes{0, QStringLiteral("模式"), {
        {ID_MODE_PARTICULAR, QStringLiteral("详细模式(&P)") + QChar(0xE5E5), {}},
        {ID_MODE_SORT, QStringLiteral("分类模式(&T)"), {}},
    }}}};
}

// Each Alt key carries the id of a toolbar button, not of a command of its own. Alt+T, for
// example, gives IDC_BUTTON_TAXIS, matching the text 排序(&T).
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

// Each row binds a bitmap id to a glyph and a tone, so a button's states are one drawing in
// different tones and keep the same shape.
void AddBitmaps(ModuleResources& r)
{
    // Each toolbar button takes three: normal, under the mouse, pressed (also shown disabled).
    AddToolBitmaps(r, {
        {IDB_MODE, ToolGlyph::Mode, GlyphTone::Normal},
        {IDB_MODE_HOT, ToolGlyph::Mode, GlyphTone::Hot},
        {IDB_MODE_PRESSED, ToolGlyph::Mode, GlyphTone::Pressed},
        {IDB_PRINT, ToolGlyph::Print, GlyphTone::Normal},
        {IDB_PRINT_HOT, ToolGlyph::Print, GlyphTone::Hot},
        {IDB_PRINT_PRESSED, ToolGlyph::Print, GlyphTone::Pressed},
        {IDB_EXPORT, ToolGlyph::Export, GlyphTone::Normal},
        {IDB_EXPORT_PRESSED, ToolGlyph::Export, GlyphTone::Pressed},
        {IDB_TAXIS, ToolGlyph::Sort, GlyphTone::Normal},
        {IDB_TAXIS_HOT, ToolGlyph::Sort, GlyphTone::Hot},
        {IDB_TAXIS_PRESSED, ToolGlyph::Sort, GlyphTone::Pressed},
        {IDB_REFRESH, ToolGlyph::Refresh, GlyphTone::Normal},
        {IDB_REFRESH_HOT, ToolGlyph::Refresh, GlyphTone::Hot},
        {IDB_REFRESH_PRESSED, ToolGlyph::Refresh, GlyphTone::Pressed},
    });
}

// The filter tree's twelve pictures side by side, 17 x 16 each, on black (the mask colour).
// Index: 0 all records, 1 income and expense, 2 income, 3 expense, 4 settlement, 5 transfers,
// 6 deposit, 7 withdrawal, 8 loans, 9 repayments, 10 a category, 11 exchange.
QPixmap PaintFilterTreeImages()
{
    // The strip is 204 pixels wide: picture i starts at x = 17 * i, so the last one, 11, starts at
    // 187. A new picture needs a higher count and belongs at the end, since an insertion would
    // shift the indexes after it.
    constexpr int w = 17, h = 16, count = 12;
    QImage img(w * count, h, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, and this format has no alpha, so the background must be
    // painted in the mask colour. For the same reason the outline colour below is a dark grey:
    // pure black would be cut out with the background.
    img.fill(Qt::black);
    QPainter p(&img);
    // No antialiasing: a blended edge would leave dark fringes once black is cut out.
    const QColor ink(52, 58, 70), paper(250, 250, 246), green(46, 160, 67), red(214, 58, 48),
        blue(40, 110, 200), gold(232, 176, 40), teal(24, 150, 150), violet(128, 84, 190), grey(140, 146, 156);
    // Moves the origin to picture i. The reset is needed because translations add up: without it,
    // at(2) after at(1) would start at 17 + 34 = 51 instead of 34. Pen and brush carry over from
    // the previous picture, and nothing clips the drawing, so shapes must keep to their own 17 x
    // 16 cell.
    auto at = [&](int i) {
        p.resetTransform();
        p.translate(i * w, 0);
    };
    // x is the arrow's axis, and the head reaches 5 pixels to either side. Axes 5 and 11 therefore
    // span 0 to 10 and 6 to 16, which just fits a pair into one cell. The pen is left off
    // afterwards, so callers that draw lines next must set it again.
    auto arrow = [&](bool up, int x, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        if (up)
            p.drawPolygon(QPolygonF({QPointF(x, 2), QPointF(x + 5, 8), QPointF(x + 2, 8), QPointF(x + 2, 14),
                                     QPointF(x - 2, 14), QPointF(x - 2, 8), QPointF(x - 5, 8)}));
        else
            p.drawPolygon(QPolygonF({QPointF(x, 14), QPointF(x + 5, 8), QPointF(x + 2, 8), QPointF(x + 2, 2),
                                     QPointF(x - 2, 2), QPointF(x - 2, 8), QPointF(x - 5, 8)}));
    };
    // a is the tip, m the base of the head and b the tail. The left arrow mirrors the right one
    // about x = 8: tip 15 becomes 1, and base 10 becomes 6. The head reaches 4 pixels above and
    // below y, so y = 5 and y = 11 overlap only in the rows of the heads, not in the shafts.
    auto sideArrow = [&](bool right, int y, const QColor& c) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        const int a = right ? 15 : 1, b = right ? 1 : 15, m = right ? 10 : 6;
        p.drawPolygon(QPolygonF({QPointF(a, y), QPointF(m, y - 4), QPointF(m, y - 2), QPointF(b, y - 2),
                                 QPointF(b, y + 2), QPointF(m, y + 2), QPointF(m, y + 4)}));
    };
    auto coin = [&](const QColor& c) {
        p.setPen(ink);
        p.setBrush(c);
        p.drawEllipse(2, 2, 12, 12);
    };

    at(0);  // a stack of sheets
    p.setPen(ink);
    // Drawn from back to front, at (1, 5), (3, 3) and (5, 1), each sheet covering part of the one
    // before. Only the last is paper-coloured, and the two text lines that follow lie on it.
    for (int k = 0; k < 3; ++k) {
        p.setBrush(k == 2 ? paper : QColor(200, 214, 236));
        p.drawRect(1 + k * 2, 5 - k * 2, 10, 10);
    }
    p.drawLine(7, 5, 12, 5);
    p.drawLine(7, 8, 12, 8);
    at(1);
    arrow(true, 5, green);
    arrow(false, 11, red);
    at(2);
    arrow(true, 8, green);
    at(3);
    arrow(false, 8, red);
    at(4);  // a sheet with a tick
    p.setPen(ink);
    p.setBrush(paper);
    p.drawRect(2, 1, 11, 14);
    // The tick is two pixels wide and darker than the plain gold, so that it stands out on the
    // pale sheet.
    p.setPen(QPen(gold.darker(130), 2));
    p.drawLine(4, 8, 7, 11);
    p.drawLine(7, 11, 12, 4);
    at(5);
    sideArrow(true, 5, blue);
    sideArrow(false, 11, teal);
    at(6);
    arrow(false, 8, blue);
    // The arrow switched the pen off, and without this the line would not appear. The line takes
    // row 15, the cell's last, just below the arrow, which ends at 14.
    p.setPen(ink);
    p.drawLine(2, 15, 14, 15);
    at(7);
    arrow(true, 8, blue);
    p.setPen(ink);
    p.drawLine(2, 15, 14, 15);
    at(8);  // a coin
    coin(gold);
    p.setPen(ink);
    p.drawLine(8, 4, 8, 12);
    p.drawLine(5, 7, 11, 7);
    p.drawLine(5, 9, 11, 9);
    at(9);  // a coin going back
    coin(QColor(150, 214, 200));
    // Painted after the coin so that the arrow lies over it; the reverse order would hide most of
    // it.
    sideArrow(false, 8, violet);
    at(10);  // a tag
    p.setPen(ink);
    p.setBrush(gold);
    // The point at the left and the small paper-coloured hole drawn next make the tag's shape.
    p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(6, 3), QPointF(14, 3), QPointF(14, 13), QPointF(6, 13)}));
    p.setBrush(paper);
    p.drawEllipse(5, 7, 2, 2);
    at(11);  // two coins crossing
    p.setPen(ink);
    p.setBrush(green);
    p.drawEllipse(1, 1, 9, 9);
    // The second coin is drawn later and so covers the lower right of the first; both span 9
    // pixels, from 1 and from 6.
    p.setBrush(grey.lighter(130));
    p.drawEllipse(6, 6, 9, 9);
    // Painting has to be finished before the image is converted, as the painter still holds it
    // until then.
    p.end();
    return QPixmap::fromImage(img);
}

// Registers three templates: the view, the filter pane and the date range. The date range is a
// template of its own, not a set of items in the filter pane, though both are 120 wide.
void AddDialogs(ModuleResources& r)
{
    // Every visible control is placed by the view's layout.
    DlgTemplateRes view;
    view.id = IDD_DEMAND;
    view.rect = QRect(0, 0, 400, 250);
    // Items 1 and 2, the standard OK and Cancel ids, lack DS_VISIBLE and so exist without being
    // shown. The grid and the strip lack DS_TABSTOP, so the template does not make them tab stops.
    view.items = {
        {IDC_GRID, DlgItemKind::Custom, QString(), QRect(140, 5, 250, 220), DS_VISIBLE},
        {IDC_STATUS, DlgItemKind::Custom, QString(), QRect(140, 230, 250, 12), DS_VISIBLE},
        {1, DlgItemKind::DefPushButton, QStringLiteral("OK"), QRect(0, 0, 50, 14), DS_TABSTOP},
        {2, DlgItemKind::PushButton, QStringLiteral("Cancel"), QRect(0, 0, 50, 14), DS_TABSTOP},
    };
    r.dialogs[IDD_DEMAND] = view;

    // Filter pane: its layout places every visible control; the button keeps its size here.
    DlgTemplateRes filter;
    filter.id = IDD_FILTER;
    filter.rect = QRect(0, 0, 120, 250);
    // A style of 0 means neither visible nor a tab stop; the second tree and the OK and Cancel
    // buttons are kept that way.
    filter.items = {
        {IDC_FILTER_ACCOUNT, DlgItemKind::ComboBox, QString(), QRect(1, 1, 118, 100), DS_VISIBLE | DS_TABSTOP},
        {IDC_FILTER_CURRENCY, DlgItemKind::ComboBox, QString(), QRect(1, 17, 118, 100), DS_VISIBLE | DS_TABSTOP},
        {IDC_FILTER_TREE, DlgItemKind::Custom, QString(), QRect(1, 34, 118, 130), DS_VISIBLE | DS_TABSTOP},
        {IDC_FILTER_TREE_UNUSED, DlgItemKind::Custom, QString(), QRect(1, 34, 118, 130), 0},
        {IDC_FILTER_REFRESH, DlgItemKind::Custom, QStringLiteral("刷新(&U)"), QRect(66, 230, 50, 15),
         DS_VISIBLE | DS_TABSTOP},
        {1, DlgItemKind::DefPushButton, QStringLiteral("OK"), QRect(0, 0, 50, 14), 0},
        {2, DlgItemKind::PushButton, QStringLiteral("Cancel"), QRect(0, 0, 50, 14), 0},
    };
    r.dialogs[IDD_FILTER] = filter;

    DlgTemplateRes date;
    date.id = IDD_DATE;
    date.rect = QRect(0, 0, 120, 52);
    // Two rows 20 units apart: each label starts 2 units below its field's top, which roughly
    // centres its 8 units of height on the field's 13.
    date.items = {
        {IDC_DATE_FRAME, DlgItemKind::GroupBox, QString(), QRect(0, 0, 120, 52), DS_VISIBLE},
        {IDC_DATE_FROM_LABEL, DlgItemKind::Static, QStringLiteral("从："), QRect(7, 9, 13, 8), DS_VISIBLE},
        {IDC_DATE_START, DlgItemKind::Custom, QString(), QRect(22, 7, 90, 13), DS_VISIBLE | DS_TABSTOP},
        {IDC_DATE_TO_LABEL, DlgItemKind::Static, QStringLiteral("到："), QRect(7, 29, 13, 8), DS_VISIBLE},
        {IDC_DATE_END, DlgItemKind::Custom, QString(), QRect(22, 27, 90, 13), DS_VISIBLE | DS_TABSTOP},
    };
    r.dialogs[IDD_DATE] = date;
}

// The scheme pane (detail mode): its template, the condition and scheme menus, the menu icons,
// the properties dialog. Strings the view may also add are only filled in when missing.
void AddSchemeResources(ModuleResources& r)
{
    // emplace leaves an existing id alone, so texts set by AddStrings win. The literals are plain
    // char strings, hence the explicit conversion from UTF-8.
    for (auto [id, text] : {std::pair{IDS_CURRENCY, "币种"}, {IDS_INCOME, "收入"}, {IDS_EXPENSE, "支出"}})
        r.strings.emplace(id, QString::fromUtf8(text));

    // Inner entries with id 0 and no text separate the groups. The first entry uses
    // IDC_SCHEME_REFRESH, the id of the pane's refresh button, so the menu item and the button
    // share one id.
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
        // The position here is the icon's index in the strip: Find is 5 and starts at x = 120.
        // Append new glyphs, because an insertion would renumber the later icons. The width
        // follows the array, now 9 * 24 = 216.
        const ToolGlyph glyphs[] = {ToolGlyph::Add,  ToolGlyph::Delete, ToolGlyph::Exit,
                                    ToolGlyph::List, ToolGlyph::List,   ToolGlyph::Find,
                                    ToolGlyph::Open, ToolGlyph::Edit,   ToolGlyph::Save};
        QImage strip(24 * int(std::size(glyphs)), 24, QImage::Format_RGB32);
        QPainter p(&strip);
        // The strip is not filled beforehand, so each glyph image has to cover its whole 24-pixel
        // tile. Index 2 gets the red key; changing a key here also means changing it where the
        // menu item names it.
        for (int i = 0; i < int(std::size(glyphs)); ++i)
            p.drawImage(24 * i, 0, PaintKeyedGlyph(glyphs[i], 24, i == 2 ? QColor(255, 0, 0) : QColor(0, 0, 0)));
        p.end();
        return QPixmap::fromImage(strip);
    };

    DlgTemplateRes pane;
    pane.id = IDD_SCHEME;
    pane.rect = QRect(0, 0, 135, 280);
    // Visible controls keep a margin of 7: the list ends at 185 + 88 = 273 of 280, and the refresh
    // button at 78 + 50 = 128 of 135. Controls with style 0 stay hidden, which leaves the top 24
    // units empty. The caption has id -1, as for a static text that need not be looked up.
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
    // Here ids 1 and 2 are visible, labelled 保存 and 退出, so saving is the default button's action.
    // Fields and buttons share the right edge at 253.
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

// The table is built on the first call, so the registration below can use it during static
// initialization without depending on the order in which globals are constructed.
ModuleResources& Resources()
{
    static ModuleResources resources(QStringLiteral("Demand"));
    return resources;
}

// Constructed at load. AddStrings must stay ahead of AddSchemeResources, because it replaces the
// string table that the latter adds to. The filter tree's entry stores the painting function
// itself, so nothing is painted by this assignment.
const ModuleRegistration g_registration(Resources(), [](ModuleResources& r) {
    AddStrings(r);
    AddMenus(r);
    AddAccelerators(r);
    AddBitmaps(r);
    r.bitmaps[IDB_FILTER_TREE] = PaintFilterTreeImages;
    AddDialogs(r);
    AddSchemeResources(r);
});
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& DemandResources() { return Resources(); }

// Hands out a modifiable reference, so a change made through it is seen by every other user of the
// same object.
CPVVariant& DemandVariant() { return g_variant; }

// C linkage gives the function an unmangled name; the result is whatever the registration object
// reports.
extern "C" bool DemandModuleLoaded() { return g_registration.ok(); }
