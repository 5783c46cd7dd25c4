#include "DemandModule.h"

#include "PVVariant.h"
#include "ToolArt.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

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

// The filter tree's twelve pictures side by side, 17 x 16 each, on black (the mask colour).
// Index: 0 all records, 1 income and expense, 2 income, 3 expense, 4 settlement, 5 transfers,
// 6 deposit, 7 withdrawal, 8 loans, 9 repayments, 10 a category, 11 exchange.
QPixmap PaintFilterTreeImages()
{
    constexpr int w = 17, h = 16, count = 12;
    QImage img(w * count, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    // No antialiasing: a blended edge would leave dark fringes once black is cut out.
    const QColor ink(52, 58, 70), paper(250, 250, 246), green(46, 160, 67), red(214, 58, 48),
        blue(40, 110, 200), gold(232, 176, 40), teal(24, 150, 150), violet(128, 84, 190), grey(140, 146, 156);
    auto at = [&](int i) {
        p.resetTransform();
        p.translate(i * w, 0);
    };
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
    p.setPen(QPen(gold.darker(130), 2));
    p.drawLine(4, 8, 7, 11);
    p.drawLine(7, 11, 12, 4);
    at(5);
    sideArrow(true, 5, blue);
    sideArrow(false, 11, teal);
    at(6);
    arrow(false, 8, blue);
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
    sideArrow(false, 8, violet);
    at(10);  // a tag
    p.setPen(ink);
    p.setBrush(gold);
    p.drawPolygon(QPolygonF({QPointF(1, 8), QPointF(6, 3), QPointF(14, 3), QPointF(14, 13), QPointF(6, 13)}));
    p.setBrush(paper);
    p.drawEllipse(5, 7, 2, 2);
    at(11);  // two coins crossing
    p.setPen(ink);
    p.setBrush(green);
    p.drawEllipse(1, 1, 9, 9);
    p.setBrush(grey.lighter(130));
    p.drawEllipse(6, 6, 9, 9);
    p.end();
    return QPixmap::fromImage(img);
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

    // Filter pane: its layout places every visible control; the button keeps its size here.
    DlgTemplateRes filter;
    filter.id = IDD_FILTER;
    filter.rect = QRect(0, 0, 120, 250);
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
    date.items = {
        {IDC_DATE_FRAME, DlgItemKind::GroupBox, QString(), QRect(0, 0, 120, 52), DS_VISIBLE},
        {IDC_DATE_FROM_LABEL, DlgItemKind::Static, QStringLiteral("从："), QRect(7, 9, 13, 8), DS_VISIBLE},
        {IDC_DATE_START, DlgItemKind::Custom, QString(), QRect(22, 7, 90, 13), DS_VISIBLE | DS_TABSTOP},
        {IDC_DATE_TO_LABEL, DlgItemKind::Static, QStringLiteral("到："), QRect(7, 29, 13, 8), DS_VISIBLE},
        {IDC_DATE_END, DlgItemKind::Custom, QString(), QRect(22, 27, 90, 13), DS_VISIBLE | DS_TABSTOP},
    };
    r.dialogs[IDD_DATE] = date;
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
    r.bitmaps[IDB_FILTER_TREE] = PaintFilterTreeImages;
    AddDialogs(r);
});
// Taken once at load; its fields are read afresh at every use.
CPVVariant& g_variant = PVGetVariant();

}  // namespace

const ModuleResources& DemandResources() { return Resources(); }

CPVVariant& DemandVariant() { return g_variant; }

extern "C" bool DemandModuleLoaded() { return g_registration.ok(); }
