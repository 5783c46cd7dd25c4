// Owner-drawn menus: item painting checked pixel by pixel, records, and real popups.
#include "IconMenu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

const QRgb kItemFace = qRgb(249, 248, 247);
const QRgb kColumn = qRgb(219, 216, 209);
const QRgb kHighlight = qRgb(177, 185, 207);
const QRgb kHighlightFrame = qRgb(10, 36, 106);
const QRgb kShadow = qRgb(127, 137, 157);
// The same red is passed to SetItemIcon as the key colour; icon pixels of this value let the
// item's background through.
const QRgb kKey = qRgb(255, 0, 0);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kOrange = qRgb(200, 100, 30);

constexpr int kWidth = 150;
constexpr int kHeight = 26;  // a 24-pixel strip plus 2

// Two 24-pixel icons on the red key colour: icon 0 has a blue 4x4 block at (5..8, 5..8)
// and one orange pixel at (15, 5); icon 1 has a green block at (12..15, 12..15).
QPixmap MakeStrip()
{
    // RGB32 carries no alpha, so the key colour is the only source of transparency. The icons lie
    // side by side: icon 1 starts at column 24, which puts its block at image columns 36 to 39.
    QImage img(48, 24, QImage::Format_RGB32);
    img.fill(kKey);
    for (int y = 5; y <= 8; ++y)
        for (int x = 5; x <= 8; ++x)
            img.setPixel(x, y, kBlue);
    img.setPixel(15, 5, kOrange);
    for (int y = 12; y <= 15; ++y)
        for (int x = 36; x <= 39; ++x)
            img.setPixel(x, y, qRgb(0, 200, 0));
    return QPixmap::fromImage(img);
}

struct MenuFixture : ::testing::Test {
    // Declared before the menu and so destroyed after it, because SetIcons is given this pixmap's
    // address.
    QPixmap strip = MakeStrip();
    CIconMenu menu;

    // Paints one item onto a fresh image, as the menu would at (0, 0).
    QImage Draw(const IconMenuItem& item, std::uint32_t state, int width = kWidth, int height = kHeight)
    {
        QImage img(width, height, QImage::Format_RGB32);
        // Magenta is not among the expected colours, so a pixel that DrawItem leaves unpainted
        // fails its check.
        img.fill(Qt::magenta);
        QPainter p(&img);
        DrawItemStruct dis;
        dis.dc = &p;
        dis.rcItem = QRect(0, 0, width, height);
        dis.itemState = state;
        // The struct only points at the item and the painter; both have to live until DrawItem
        // returns.
        dis.itemData = &item;
        menu.DrawItem(dis);
        // Painting has to end before the image is handed back.
        p.end();
        return img;
    }
};

int Grey(QRgb c)
{
    // The integer average is scaled and then truncated, not rounded. For kBlue the average is 85
    // and the sum falls just short of 145, so the result is 144.
    const int g = (qRed(c) + qGreen(c) + qBlue(c)) / 3;
    return int(90 + g * 0.6470588);
}

// Darkest pixel of a region, as the sum of its channels.
int Darkest(const QImage& img, const QRect& r)
{
    // Starts at the sum for white, 765, which is also the answer for an empty region.
    int best = 3 * 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb c = img.pixel(x, y);
            best = std::min(best, qRed(c) + qGreen(c) + qBlue(c));
        }
    return best;
}

int LeftmostInk(const QImage& img, const QRect& r, QRgb background)
{
    // Goes column by column, so the first hit is the leftmost one whatever its row. The result is
    // in image coordinates, and -1 means that nothing but background was found.
    for (int x = r.left(); x <= r.right(); ++x)
        for (int y = r.top(); y <= r.bottom(); ++y)
            if (img.pixel(x, y) != background)
                return x;
    return -1;
}

}  // namespace

TEST_F(MenuFixture, ItemAreaAndIconColumnColours)
{
    // No icons have been set on this menu, yet columns 0 to 23 are reserved for them.
    const QImage img = Draw({QStringLiteral("Add"), 10}, 0);
    EXPECT_EQ(img.pixel(0, 0), kColumn);
    EXPECT_EQ(img.pixel(23, kHeight - 1), kColumn);
    EXPECT_EQ(img.pixel(24, 0), kItemFace);
    EXPECT_EQ(img.pixel(kWidth - 1, kHeight - 1), kItemFace);
}

TEST_F(MenuFixture, SelectedItemIsFramedAndFilled)
{
    const QImage img = Draw({QStringLiteral("Add"), 10}, ODS_SELECTED);
    for (const QPoint pt : {QPoint(0, 0), QPoint(kWidth - 1, 0), QPoint(0, kHeight - 1), QPoint(kWidth - 1, kHeight - 1),
                            QPoint(70, 0), QPoint(70, kHeight - 1), QPoint(0, 13), QPoint(kWidth - 1, 13)})
        EXPECT_EQ(img.pixel(pt), kHighlightFrame) << pt.x() << "," << pt.y();
    // (10, 13) lies inside the icon column, so the highlight must replace the column colour as
    // well. The points keep clear of the caption.
    for (const QPoint pt : {QPoint(1, 1), QPoint(10, 13), QPoint(kWidth - 2, kHeight - 2), QPoint(kWidth - 20, 2)})
        EXPECT_EQ(img.pixel(pt), kHighlight) << pt.x() << "," << pt.y();
}

TEST_F(MenuFixture, SeparatorLineLeavesOutItsEnds)
{
    // Empty text with id 0 is a separator record. In a height of 10 the line is on row 5 and runs
    // from x 28 to 146, leaving 4 pixels free after the column and 3 at the right edge.
    const QImage img = Draw({QString(), 0}, 0, kWidth, 10);
    const int m = 5;
    EXPECT_EQ(img.pixel(24 + 3, m), kItemFace);
    EXPECT_EQ(img.pixel(24 + 4, m), qRgb(160, 160, 160));
    EXPECT_EQ(img.pixel(kWidth - 4, m), qRgb(160, 160, 160));
    EXPECT_EQ(img.pixel(kWidth - 3, m), kItemFace);
    EXPECT_EQ(img.pixel(50, m - 1), kItemFace);
    EXPECT_EQ(img.pixel(10, m), kColumn);
}

// The icon is copied to (1, 1); icon pixel (x, y) lands on (1 + x, 1 + y) unless raised.
TEST_F(MenuFixture, IconRecolouringByState)
{
    menu.SetIcons(&strip, 24);
    menu.SetItemIcon(10, 0, QColor(255, 0, 0));
    const IconMenuItem item{QStringLiteral("Add"), 10};
    const QRgb greyBlue = qRgb(Grey(kBlue), Grey(kBlue), Grey(kBlue));
    const QRgb greyOrange = qRgb(Grey(kOrange), Grey(kOrange), Grey(kOrange));
    ASSERT_EQ(Grey(kOrange), 161);  // 110 * 0.6470588 + 90, truncated

    struct Case {
        const char* name;
        std::uint32_t state;
        QRgb keyPixel, blockPixel, orangePixel;
    } cases[] = {
        {"enabled", 0, kColumn, kBlue, kOrange},
        {"disabled", ODS_GRAYED, kColumn, greyBlue, greyOrange},
        {"selected disabled", ODS_SELECTED | ODS_GRAYED, kHighlight, greyBlue, greyOrange},
    };
    // The sampling points are the same for all three states: a disabled icon stays in place even
    // when selected, and only an enabled one is raised.
    for (const Case& c : cases) {
        const QImage img = Draw(item, c.state);
        EXPECT_EQ(img.pixel(1 + 0, 1 + 0), c.keyPixel) << c.name;
        EXPECT_EQ(img.pixel(1 + 22, 1 + 20), c.keyPixel) << c.name;
        EXPECT_EQ(img.pixel(1 + 5, 1 + 5), c.blockPixel) << c.name;
        EXPECT_EQ(img.pixel(1 + 8, 1 + 8), c.blockPixel) << c.name;
        EXPECT_EQ(img.pixel(1 + 15, 1 + 5), c.orangePixel) << c.name;
    }
}

TEST_F(MenuFixture, SelectedEnabledIconIsRaisedWithShadow)
{
    menu.SetIcons(&strip, 24);
    menu.SetItemIcon(10, 0, QColor(255, 0, 0));
    const QImage img = Draw({QStringLiteral("Add"), 10}, ODS_SELECTED);
    // Block 5..8 moves to 4..7 in the work image, its shadow covers 6..9.
    EXPECT_EQ(img.pixel(1 + 4, 1 + 4), kBlue);
    // Icon and shadow overlap at 6 and 7. Blue here means that the icon is painted over its
    // shadow, which shows only at 8 and 9.
    EXPECT_EQ(img.pixel(1 + 7, 1 + 7), kBlue);
    EXPECT_EQ(img.pixel(1 + 8, 1 + 8), kShadow);
    EXPECT_EQ(img.pixel(1 + 9, 1 + 9), kShadow);
    EXPECT_EQ(img.pixel(1 + 10, 1 + 10), kHighlight);
    EXPECT_EQ(img.pixel(1 + 3, 1 + 3), kHighlight);
    // The single orange pixel from (15, 5) now sits at (14, 4) and its shadow at (16, 6). Its old
    // place between them shows the highlight.
    EXPECT_EQ(img.pixel(1 + 14, 1 + 4), kOrange);
    EXPECT_EQ(img.pixel(1 + 16, 1 + 6), kShadow);
    EXPECT_EQ(img.pixel(1 + 15, 1 + 5), kHighlight);
}

TEST_F(MenuFixture, IconAssignmentIsReplacedAndOnlyForItsCommand)
{
    menu.SetIcons(&strip, 24);
    menu.SetItemIcon(10, 0, QColor(255, 0, 0));
    // The second assignment for command 10 must win: the blue block of icon 0 is gone and the
    // green block of icon 1 appears.
    menu.SetItemIcon(10, 1, QColor(255, 0, 0));
    const QImage img = Draw({QStringLiteral("Add"), 10}, 0);
    EXPECT_EQ(img.pixel(1 + 5, 1 + 5), kColumn);
    EXPECT_EQ(img.pixel(1 + 12, 1 + 12), qRgb(0, 200, 0));

    // No assignment: an empty column, the text where the others have it.
    const QImage plain = Draw({QStringLiteral("Add"), 11}, 0);
    // Every pixel is checked; the first that differs is named.
    QPoint firstOther(-1, -1);
    // Counts all differing pixels, while the && stores a position only for the first one met, in
    // row order.
    int others = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 24; ++x)
            if (plain.pixel(x, y) != kColumn && others++ == 0)
                firstOther = QPoint(x, y);
    EXPECT_EQ(others, 0) << "first at " << firstOther.x() << "," << firstOther.y();
    const QRect textArea(24, 0, 100, kHeight);
    const int inkIcon = LeftmostInk(img, textArea, kItemFace);
    EXPECT_GE(inkIcon, 24 + 5);
    // The caption starts at the same x with or without an icon, so items with and without icons
    // line up.
    EXPECT_EQ(LeftmostInk(plain, textArea, kItemFace), inkIcon);
}

TEST_F(MenuFixture, DisabledTextIsGrey)
{
    // Starts 5 pixels after the icon column and skips the top and bottom rows, so only caption and
    // background are measured.
    const QRect textArea(29, 1, 60, kHeight - 2);
    EXPECT_LT(Darkest(Draw({QStringLiteral("Add"), 10}, 0), textArea), 200);
    const int disabled = Darkest(Draw({QStringLiteral("Add"), 10}, ODS_GRAYED), textArea);
    EXPECT_GE(disabled, 3 * 152);
    // The upper limit proves that text was drawn at all: the bare item face sums to 744, which is
    // above 720.
    EXPECT_LT(disabled, 3 * 240);
}

TEST_F(MenuFixture, CheckMarkPixels)
{
    // The mark is 9 rows high and centred. With a height of 26, integer division gives c = 8, so
    // it covers rows 8 to 16; its columns are counted back from the right edge.
    const int R = kWidth, c = (kHeight - 9) / 2;
    struct Case {
        const char* name;
        std::uint32_t state;
        // The pen colour is for the strokes and the other two for the smoothed pixels beside them.
        // On a selected item there is no blending: soft equals the pen and softer equals the
        // highlight.
        QRgb pen, soft, softer;  // softer 0: left as the background
    } cases[] = {
        {"enabled", ODS_CHECKED, qRgb(73, 175, 23), qRgb(144, 206, 114), qRgb(213, 237, 202)},
        {"disabled", ODS_CHECKED | ODS_GRAYED, qRgb(152, 152, 152), qRgb(192, 192, 192), qRgb(223, 223, 223)},
        {"selected", ODS_CHECKED | ODS_SELECTED, qRgb(73, 175, 23), qRgb(73, 175, 23), kHighlight},
    };
    for (const Case& k : cases) {
        const QImage img = Draw({QStringLiteral("Ascending"), 1025}, k.state);
        for (const QPoint pt : {QPoint(R - 16, c + 4), QPoint(R - 15, c + 3), QPoint(R - 14, c + 2),
                                QPoint(R - 13, c + 3), QPoint(R - 12, c + 5), QPoint(R - 12, c + 8)})
            EXPECT_EQ(img.pixel(pt), k.soft) << k.name << " soft " << pt.x() - R << "," << pt.y() - c;
        EXPECT_EQ(img.pixel(R - 13, c + 4), k.pen) << k.name;
        EXPECT_EQ(img.pixel(R - 12, c + 4), k.softer) << k.name;
        // The strokes, without their end points.
        for (const QPoint pt : {QPoint(R - 3, c), QPoint(R - 10, c + 7), QPoint(R - 4, c), QPoint(R - 11, c + 7),
                                QPoint(R - 11, c + 8), QPoint(R - 15, c + 4), QPoint(R - 12, c + 6),
                                QPoint(R - 13, c + 5), QPoint(R - 14, c + 4), QPoint(R - 14, c + 3)})
            EXPECT_EQ(img.pixel(pt), k.pen) << k.name << " stroke " << pt.x() - R << "," << pt.y() - c;
        const QRgb background = (k.state & ODS_SELECTED) ? kHighlight : kItemFace;
        // These two points lie just outside the mark and catch one drawn too wide or shifted.
        EXPECT_EQ(img.pixel(R - 2, c), background) << k.name;
        EXPECT_EQ(img.pixel(R - 16, c + 3), background) << k.name;
    }
    // The same pixel without ODS_CHECKED, to show that the mark depends on the state bit.
    EXPECT_EQ(Draw({QStringLiteral("Ascending"), 1025}, 0).pixel(R - 13, c + 4), kItemFace);
}

TEST_F(MenuFixture, IconColumnFollowsIconSize)
{
    CIconMenu noStrip;
    QImage img(kWidth, kHeight, QImage::Format_RGB32);
    const IconMenuItem item{QStringLiteral("Add"), 10};
    // Refills the image on each call, so nothing from the previous drawing can pass a check. The
    // local painter is destroyed on return, before the pixels are read.
    auto draw = [&] {
        img.fill(Qt::magenta);
        QPainter p(&img);
        noStrip.DrawItem({&p, QRect(0, 0, kWidth, kHeight), 0, &item});
    };
    draw();
    EXPECT_EQ(img.pixel(23, 5), kColumn);
    EXPECT_EQ(img.pixel(24, 5), kItemFace);
    // A null strip sets the icon size to 0 whatever size is passed, and the column disappears.
    // This differs from a menu on which SetIcons was not called, which keeps 24 columns.
    noStrip.SetIcons(nullptr, 24);
    EXPECT_EQ(noStrip.IconSize(), 0);
    draw();
    EXPECT_EQ(img.pixel(0, 5), kItemFace);
}

TEST_F(MenuFixture, MeasureIgnoresMnemonicAndFitsTheStrip)
{
    const QFontMetrics fm(menu.Font());
    IconMenuItem sep{QString(), 0}, item{QStringLiteral("&Print"), 5};
    MeasureItemStruct m{&sep};
    menu.MeasureItem(m);
    EXPECT_EQ(m.itemHeight, 10);

    // Assigning a new struct clears the measured sizes, so a value left from the separator cannot
    // be mistaken for a result.
    m = {&item};
    menu.MeasureItem(m);
    // The 24 for the icon column is added even though no strip is set yet. The "&" adds no width,
    // and 4 pixels of space follow the text.
    EXPECT_EQ(m.itemWidth, 24 + fm.horizontalAdvance(QStringLiteral("Print")) + 4);
    EXPECT_EQ(m.itemHeight, fm.height() + 2);

    menu.SetIcons(&strip, 24);
    m = {&item};
    menu.MeasureItem(m);
    // The taller of font and icon decides. A font height of 16 would give 18 without the strip and
    // 26 with it.
    EXPECT_EQ(m.itemHeight, std::max(fm.height(), 24) + 2);
}

TEST(IconMenu, PreparingTwiceReplacesTheRecords)
{
    CIconMenu menu;
    // The empty braces make a separator. It gets a record like the other items, hence the count of
    // 4.
    menu.LoadMenu({{QStringLiteral("增加(&A)"), 32771}, {QStringLiteral("修改(&E)"), 32772}, {}, {QStringLiteral("打印(&P)"), 32775}});
    QMenu* popup = menu.GetSubMenu();
    ASSERT_TRUE(popup);
    menu.PrepareMenu(popup);
    ASSERT_EQ(menu.ItemRecordCount(), 4);
    const IconMenuItem* first = menu.ItemRecord(popup->actions().at(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, QStringLiteral("增加(&A)"));
    EXPECT_EQ(first->id, 32771);
    EXPECT_EQ(menu.ItemRecord(popup->actions().at(2))->id, 0);

    menu.PrepareMenu(popup);
    // Records that piled up instead of being replaced would make this 8.
    EXPECT_EQ(menu.ItemRecordCount(), 4);
    EXPECT_EQ(menu.ItemRecord(popup->actions().at(3))->id, 32775);

    // A submenu item is drawn as an item, not as a separator.
    menu.LoadMenu({{QStringLiteral("&Sort"), 0, {{QStringLiteral("Date"), 1, {}}}}, {}});
    menu.PrepareMenu(menu.GetSubMenu());
    // Only the two top-level items count: the four records of the previous menu are gone, and the
    // item inside the submenu has none here.
    ASSERT_EQ(menu.ItemRecordCount(), 2);
    // The submenu was loaded with id 0, but 0 in a record marks a separator, so PrepareMenu has to
    // store another value.
    EXPECT_NE(menu.ItemRecord(menu.GetSubMenu()->actions().at(0))->id, 0);
    EXPECT_EQ(menu.ItemRecord(menu.GetSubMenu()->actions().at(1))->id, 0);
    // The lookup by command also reaches items inside submenus.
    EXPECT_TRUE(menu.FindItem(1));

    menu.DestroyMenu();
    EXPECT_EQ(menu.ItemRecordCount(), 0);
    EXPECT_FALSE(menu.HasMenu());
}

// The real popup: sizes come from MeasureItem, painting from DrawItem, under the menu's frame.
TEST_F(MenuFixture, RealPopupIsOwnerDrawn)
{
    menu.LoadMenu({{QStringLiteral("Add"), 32771}, {QStringLiteral("Edit"), 32772}, {}, {QStringLiteral("Print"), 32775}});
    menu.SetIcons(&strip, 24);
    menu.SetItemIcon(32771, 0, QColor(255, 0, 0));
    QMenu* popup = menu.GetSubMenu();
    // The popup is opened directly here and not through TrackPopupMenu, so the test prepares it
    // itself.
    menu.PrepareMenu(popup);
    menu.CheckMenuItem(32772, true);
    menu.EnableMenuItem(32775, false);
    popup->popup(QPoint(50, 50));
    QAction* edit = menu.FindItem(32772);
    popup->setActiveAction(edit);

    // The 26 comes from the 24-pixel strip plus 2 and holds as long as the menu font is no taller
    // than 24.
    EXPECT_EQ(popup->actionGeometry(popup->actions().at(0)).height(), 26);
    EXPECT_EQ(popup->actionGeometry(popup->actions().at(2)).height(), 10);

    // Taken while the popup is open and the Edit item is active, so that item is painted as
    // selected.
    const QImage img = popup->grab().toImage();
    popup->close();
    const QRect add = popup->actionGeometry(popup->actions().at(0));
    const QRect sel = popup->actionGeometry(edit);
    EXPECT_EQ(add.left(), 1);  // inside the one-pixel menu frame
    EXPECT_EQ(img.pixel(add.left() + 1 + 5, add.top() + 1 + 5), kBlue);
    // This is icon pixel (9, 19), which has the key colour, so the column shows through.
    EXPECT_EQ(img.pixel(add.left() + 10, add.top() + 20), kColumn);
    EXPECT_EQ(img.pixel(add.right(), add.top()), kItemFace);
    EXPECT_EQ(img.pixel(sel.left(), sel.top()), kHighlightFrame);
    EXPECT_EQ(img.pixel(sel.right(), sel.bottom()), kHighlightFrame);
    EXPECT_EQ(img.pixel(sel.left() + 1, sel.top() + 1), kHighlight);
    const int c = sel.top() + (sel.height() - 9) / 2;
    // The same centre pixel as in CheckMarkPixels. The edge is left() + width() because
    // QRect::right() is one less than that.
    EXPECT_EQ(img.pixel(sel.left() + sel.width() - 13, c + 4), qRgb(73, 175, 23));
    EXPECT_EQ(img.pixel(0, 0), qRgb(102, 102, 102));
}

TEST(IconMenu, TrackPopupMenuReturnsTheChosenCommand)
{
    QWidget owner;
    CIconMenu menu;
    menu.LoadMenu({{QStringLiteral("Ascending"), 1025}, {QStringLiteral("Descending"), 1026}});
    // The value -1 differs from any record count, so a callback that does not run is noticed.
    int prepared = -1;
    menu.SetInitMenuPopup([&](QMenu* popup) {
        // The count is read inside the callback to show that the records already exist when it
        // runs.
        prepared = menu.ItemRecordCount();
        menu.EnableMenuItem(1025, false);
    });

    struct Case {
        // Keys are sent in order to the open popup. A greyed item still takes a Down key, so 1026
        // needs two. Return on the greyed item leaves the popup open, which is why that case needs
        // Escape to finish with 0.
        QList<int> keys;
        int expected;
    } cases[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, 1026},
        {{Qt::Key_Down, Qt::Key_Return, Qt::Key_Escape}, 0},  // the greyed item is not chosen
        {{Qt::Key_Escape}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        QTimer::singleShot(0, [&] {
            // TrackPopupMenu does not return until the popup closes, so the input comes from a
            // zero timer that fires inside its event loop.
            QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            EXPECT_TRUE(popup);
            if (!popup)
                return;
            // Prepared on showing, and laid out with the prepared sizes.
            EXPECT_EQ(popup->actionGeometry(popup->actions().at(0)).height(), QFontMetrics(menu.Font()).height() + 2);
            for (int key : c.keys)
                QTest::keyClick(popup, Qt::Key(key));
        });
        EXPECT_EQ(menu.TrackPopupMenu(QPoint(20, 20), &owner), c.expected);
        // Remains 2 on each showing, so the records are replaced and do not grow.
        EXPECT_EQ(prepared, 2);
    }
    // Right-button release on an item chooses it too.
    QTimer::singleShot(0, [&] {
        QMenu* popup = menu.GetSubMenu();
        const QRect r = popup->actionGeometry(menu.FindItem(1026));
        // Hovering first makes the item active, as it would be for a user, before the right button
        // is pressed and released on it.
        QTest::mouseMove(popup, r.center());
        QTest::mouseClick(popup, Qt::RightButton, {}, r.center());
    });
    EXPECT_EQ(menu.TrackPopupMenu(QPoint(20, 20), &owner), 1026);
}
