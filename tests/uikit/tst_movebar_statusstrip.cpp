// Move bar drags and reports without moving itself; status strip panes are boxed and cut.
#include "MoveBar.h"
#include "StatusStrip.h"

#include <QImage>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace {

// Drives a draggable divider and a status strip as real widgets and checks them through mouse
// events, getters and pixels of grabbed images. The move bar tests press, drag and release, then
// compare the reported positions with the drawn outline while the bar itself stays put; a table
// covers the clamping arithmetic separately. The strip tests add panes, grab the strip and look
// for border, face and text colours at fixed coordinates, then check placement and text cutting.
// Each test builds its own widgets, so no state passes between them.
struct EndMoveRecorder : IMoveBar {
    // Empty until the first report, so a missing callback can't be mistaken for a report of zeros.
    std::optional<std::tuple<int, int, int>> last;
    int calls = 0;
    void OnMoveBarEndMove(int id, int from, int to) override
    {
        last = std::make_tuple(id, from, to);
        ++calls;
    }
};

bool HasBlackIn(const QImage& img, const QRect& r)
{
    // QRect's right() and bottom() are the last pixels inside, hence the <=; an empty rectangle
    // runs no iteration and gives false.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) == qRgb(0, 0, 0))
                return true;
    return false;
}

}  // namespace

TEST(MoveBar, ReleaseReportsTheClampedOutlineAndLeavesTheBar)
{
    // The bar is 4 wide at x 100 in a 400 wide parent: an offset of 50 gives 150 to 154, while
    // 1000 is held at 400 - 4 = 396.
    struct Case {
        const char* name;
        QList<int> moves;  // successive mouse x offsets from the press point
        int from, to;
    } cases[] = {
        {"no move", {}, 100, 104},
        {"right", {30, 50}, 150, 154},
        {"back again", {50, 0}, 100, 104},
        {"past the left edge", {-500}, 0, 4},
        {"past the right edge", {1000}, 396, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget parent;
        parent.resize(400, 300);
        // HasBlackIn looks for pure black, so the ground must be another colour.
        parent.setStyleSheet(QStringLiteral("background: white"));
        EndMoveRecorder recorder;
        // Declared after the parent and the recorder, so it is destroyed first: the parent never
        // deletes a stack object and the callback outlives the bar.
        CMoveBar bar;
        const bool created = bar.Create(&parent, QRect(100, 0, 4, 300), 1000);
        EXPECT_TRUE(created);
        if (!created)
            continue;
        bar.SetInterface(&recorder);
        parent.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));

        const QPoint press(2, 50);
        QTest::mousePress(&bar, Qt::LeftButton, {}, press);
        for (int dx : c.moves)
            QTest::mouseMove(&bar, press + QPoint(dx, 0));
        const QRect outline = bar.OutlineRect();
        // The outline is in global coordinates; the grabbed image needs the parent's.
        const QRect local(parent.mapFromGlobal(outline.topLeft()), outline.size());
        EXPECT_EQ(local.left(), c.from) << c.name;
        // With a 300 high outline starting at 0, this leaves rows 10 to 19.
        EXPECT_TRUE(HasBlackIn(parent.grab().toImage(), local.adjusted(0, 10, 0, -280))) << c.name;
        // Released where the last move ended; last() must not be called on an empty list.
        QTest::mouseRelease(&bar, Qt::LeftButton, {}, press + QPoint(c.moves.isEmpty() ? 0 : c.moves.last(), 0));

        EXPECT_EQ(recorder.calls, 1) << c.name;
        // A failed EXPECT lets the test run on, so an empty optional must not be dereferenced.
        if (recorder.last) {
            EXPECT_EQ(*recorder.last, std::make_tuple(1000, c.from, c.to)) << c.name;
        }
        EXPECT_EQ(bar.geometry(), QRect(100, 0, 4, 300)) << c.name;
        EXPECT_FALSE(bar.IsDragging());
        // The outline is gone once the bar is dropped.
        EXPECT_FALSE(HasBlackIn(parent.grab().toImage(), QRect(0, 10, 400, 20))) << c.name;
    }
}

TEST(MoveBar, DividerStaysInsideTheView)
{
    // The limits imply a minimum pane of 40: 800 - 5 - 40 = 755. In a view of 60 two such panes
    // can't fit, so (60 - 5) / 2 = 27 is expected; a view of 0 still expects 1. The two int
    // extremes catch overflow in the arithmetic.
    struct Case {
        int left, bar, view, expected;
    } cases[] = {
        {160, 5, 800, 160},
        {-50, 5, 800, kMoveBarMinPane},
        {3000, 5, 800, 800 - 5 - kMoveBarMinPane},
        {755, 5, 800, 755},                        // right at the limit stays
        {-2147483647 - 1, 5, 800, kMoveBarMinPane},
        {2147483647, 5, 800, 755},
        {100, 5, 60, 27},                          // too narrow for both panes: the middle
        {100, 5, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoveBarLeftWithin(c.left, c.bar, c.view), c.expected) << c.left << " in " << c.view;
}

TEST(MoveBar, SizingCursorAndNoCallbackNeeded)
{
    QWidget parent;
    parent.resize(200, 100);
    CMoveBar bar;
    bar.Create(&parent, QRect(), 1000);
    EXPECT_TRUE(bar.isVisibleTo(&parent));
    EXPECT_EQ(bar.GetDlgCtrlID(), 1000);
    EXPECT_EQ(bar.cursor().shape(), Qt::SizeHorCursor);
    // Create got a null rectangle, so the bar needs a size before it is clicked. No interface is
    // set: the release must cope without one.
    bar.setGeometry(50, 0, 3, 100);
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_FALSE(bar.IsDragging());
}

namespace {

const QRgb kPen = qRgb(159, 159, 159);

// Horizontal extent of the pixels that look like the colour (text is anti-aliased).
std::pair<int, int> InkRange(const QImage& img, bool red)
{
    // Stays at -1 when nothing matches, which callers check first.
    int lo = -1, hi = -1;
    // Columns are the outer loop, so the first match is the leftmost and the last the rightmost.
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y) {
            const QRgb c = img.pixel(x, y);
            const bool match = red ? (qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90)
                                   : (qBlue(c) > 150 && qRed(c) < 90 && qGreen(c) < 90);
            if (match) {
                if (lo < 0)
                    lo = x;
                hi = x;
            }
        }
    return {lo, hi};
}

}  // namespace

TEST(StatusStrip, PanesAreBoxedAndCutAtTheRightEdge)
{
    CStatusStrip strip;
    strip.resize(200, 18);
    // Pane 0 covers 0 to 149, column 150 is a gap, and pane 1 starts at 151; its full end at 300
    // is cut to the strip's last column, 199.
    strip.AddPane(150, QColor(255, 0, 0));
    strip.AddPane(150, QColor(0, 0, 255));
    strip.SetPaneText(0, QStringLiteral("123.00"), true);
    strip.SetPaneText(1, QStringLiteral("456"), true);
    EXPECT_EQ(strip.GetPaneText(1), QStringLiteral("456"));

    const QImage img = strip.grab().toImage();
    const QRgb face = strip.palette().color(QPalette::Button).rgb();
    for (int x : {0, 149, 151, 199})
        EXPECT_EQ(img.pixel(x, 9), kPen) << x;
    EXPECT_EQ(img.pixel(150, 9), face);
    EXPECT_EQ(img.pixel(75, 0), kPen);
    EXPECT_EQ(img.pixel(75, 17), kPen);
    EXPECT_EQ(img.pixel(175, 17), kPen);
    EXPECT_EQ(img.pixel(75, 9), face);

    const auto [redLo, redHi] = InkRange(img, true);
    // Without ink redHi would be -1 and pass the upper bound below, so the test stops here.
    ASSERT_GE(redLo, 0);
    EXPECT_LE(redHi, 147);  // right-aligned inside the box, at most up to d - 2
    EXPECT_GE(redHi, 138);
    const auto [blueLo, blueHi] = InkRange(img, false);
    ASSERT_GE(blueLo, 0);
    EXPECT_GE(blueLo, 153);
    // Two short of the cut edge at 199, so the text aligns to the visible box and not to the
    // pane's full width.
    EXPECT_LE(blueHi, 197);
    EXPECT_GE(blueHi, 188);
}

TEST(StatusStrip, EmptyBoxAfterTheLastPane)
{
    CStatusStrip strip;
    strip.resize(400, 18);
    strip.AddPane(150, QColor(255, 0, 0));
    strip.AddPane(150, QColor(0, 0, 255));
    const QImage img = strip.grab().toImage();
    const QRgb face = strip.palette().color(QPalette::Button).rgb();
    EXPECT_EQ(img.pixel(300, 9), kPen);  // second pane: 151 to 151 + 149
    EXPECT_EQ(img.pixel(301, 9), face);
    // The rest of the strip, 302 to 399, forms a box without a pane.
    EXPECT_EQ(img.pixel(302, 9), kPen);
    EXPECT_EQ(img.pixel(399, 9), kPen);
    EXPECT_EQ(img.pixel(350, 0), kPen);
    EXPECT_EQ(img.pixel(350, 9), face);

    strip.SetPaneText(7, QStringLiteral("x"), true);  // no such pane: nothing happens
    EXPECT_EQ(strip.GetPaneText(7), QString());
}

TEST(StatusStrip, AttachTakesThePlaceholdersPlace)
{
    QWidget dialog;
    auto* placeholder = new QLabel(&dialog);
    placeholder->setGeometry(10, 200, 300, 18);
    // Attach makes the dialog its parent; declared later, the strip is destroyed before the dialog
    // would delete it.
    CStatusStrip strip;
    ASSERT_TRUE(strip.Attach(placeholder));
    EXPECT_EQ(strip.parentWidget(), &dialog);
    EXPECT_EQ(strip.geometry(), QRect(10, 200, 300, 18));
    // The dialog is never shown, so visibility is asked relative to it.
    EXPECT_FALSE(placeholder->isVisibleTo(&dialog));
    EXPECT_TRUE(strip.isVisibleTo(&dialog));
}

TEST(StatusStrip, WholeWidthShowsEveryPaneWhole)
{
    QWidget dialog;
    CStatusStrip strip(&dialog);
    strip.AddPane(40, QColor(0, 0, 0));   // grows to its text
    strip.AddPane(200, QColor(0, 0, 0));  // wider than its text
    strip.AddPane(30, QColor(0, 0, 0));   // empty: its own width
    strip.SetPaneText(0, QStringLiteral("收入：¥3,544,502.04"), false);
    strip.SetPaneText(1, QStringLiteral("¥1.00"), false);
    const int whole = strip.WholeWidth();
    // More than the sum of the given widths, because pane 0 must grow past 40 for its text.
    EXPECT_GT(whole, 200 + 30 + 40);
    strip.resize(whole, 18);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(strip.ShownPaneText(i), strip.GetPaneText(i)) << i;
    strip.SetPaneText(2, QStringLiteral("结算差额：¥-3,664.75"), false);
    EXPECT_NE(strip.ShownPaneText(2), strip.GetPaneText(2)) << "a longer text needs more room";
    // WholeWidth is asked again, as the new text raised it.
    strip.resize(strip.WholeWidth(), 18);
    EXPECT_EQ(strip.ShownPaneText(2), strip.GetPaneText(2));
    // The shortage falls on the last pane, whose text no longer fits.
    strip.resize(strip.WholeWidth() - 8, 18);
    EXPECT_NE(strip.ShownPaneText(2), strip.GetPaneText(2));
}
