// The toolbar strip: item arithmetic, grip drag and slide, click routing, painting, its buttons.
#include "BtnToolBar.h"
#include "DBitmapButton.h"

#include <QEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// ButtonShowsImageOfItsState and the strip-height check in SizesItselfFromImagesAndCaption both
// count on the default size of 24 by 24.
QPixmap Solid(QColor color, int w = 24, int h = 24)
{
    QPixmap p(w, h);
    p.fill(color);
    return p;
}

// Keeps the pairs in order of arrival, duplicates included, so a comparison with seen checks the
// order and number of clicks as well as the ids.
struct Clicks : IBtnToolBar {
    std::vector<std::pair<int, int>> seen;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override { seen.emplace_back(stripId, buttonId); }
};

// Records every left edge the strip takes.
struct MoveLog : QObject {
    std::vector<int> lefts;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The Move event arrives after the widget has taken its new position, so x() already gives
        // the new left edge. The cast holds only while the filter is installed on widgets.
        if (e->type() == QEvent::Move)
            lefts.push_back(static_cast<QWidget*>(o)->x());
        // False lets the event travel on to the strip, so logging does not change its behaviour.
        return false;
    }
};

const QColor kRed(200, 0, 0), kGreen(0, 160, 0), kBlue(0, 0, 200), kYellow(230, 210, 0);

class ToolBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        // The width of 800 is the right-hand limit that GripDragIsClampedToParent calculates with.
        host->resize(800, 120);
        strip = std::make_unique<CBtnToolBar>();
        ASSERT_TRUE(strip->Create(host.get(), QRect(50, 0, 350, 51), 1000));
        strip->SetInterface(&clicks);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get()));
    }
    void TearDown() override
    {
        // The host is the strip's Qt parent and would delete it as a child; the unique_ptr would
        // then delete it a second time.
        strip.reset();  // the owner frees its strip before the host window goes
        host.reset();
    }
    // Each '|' adds a separator and any other character a button. Separators use up no id, so
    // "BB|B" gives buttons 20000, 20001 and 20002, the numbers the tests look up.
    void Build(const char* items)
    {
        int id = 20000;
        for (const char* c = items; *c; ++c) {
            if (*c == '|')
                strip->AddSeparator();
            else
                strip->AddButton(id++, QStringLiteral("增加(&A)"), Solid(kRed), Solid(kGreen), Solid(kBlue));
        }
        // Create leaves the strip hidden, and the host is already on screen by now, so the strip
        // has to be shown explicitly.
        strip->show();
    }
    // A user's drag: press on the grip at gripX, move the mouse by dx, release.
    void Drag(int gripX, int dx)
    {
        QTest::mousePress(strip.get(), Qt::LeftButton, {}, QPoint(gripX, 20));
        QTest::mouseMove(strip.get(), QPoint(gripX + dx, 20));
        // Positions are local to the strip. From left 50 with gripX 2 and dx 100, the press is at
        // host x 52 and the move at 152; the strip now stands at 150, so local 2 is the pointer's
        // place again.
        QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, QPoint(gripX, 20));
    }

    // Declared before the strip so that it is destroyed after it: the strip reports clicks to this
    // object once SetInterface has been called.
    Clicks clicks;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<CBtnToolBar> strip;
};

TEST_F(ToolBarTest, CreateMakesHiddenChildAtGivenPlace)
{
    EXPECT_EQ(strip->parentWidget(), host.get());
    EXPECT_TRUE(strip->isHidden());
    EXPECT_EQ(strip->geometry(), QRect(50, 0, 350, 51));
    EXPECT_EQ(strip->GetDlgCtrlID(), 1000);
    CBtnToolBar orphan;
    EXPECT_FALSE(orphan.Create(nullptr, QRect(50, 0, 350, 51), 1));
}

TEST_F(ToolBarTest, ItemsAdvanceNextXAndButtonsSetTheWidth)
{
    struct Case {
        const char* items;
    };
    // The expected layout is worked out again from the same string: start at 7, 4 for a separator,
    // its own width for a button. With buttons of width w, "BB|B|" ends with NextX at 7 + 3w + 8
    // but a strip width of 7 + 3w + 4, because the last separator does not widen the strip.
    for (const Case c : {Case{""}, Case{"||"}, Case{"B"}, Case{"|B"}, Case{"BB|B|"}, Case{"B||B"}}) {
        SCOPED_TRACE(c.items);
        // Replaces the strip of SetUp or of the previous case, so each string starts with no items
        // and the width of 350.
        strip = std::make_unique<CBtnToolBar>();
        strip->Create(host.get(), QRect(50, 0, 350, 51), 1000);
        Build(c.items);

        int x = 7;
        int widthAfterLastButton = 350;  // untouched until a button arrives
        int id = 20000;
        for (const char* p = c.items; *p; ++p) {
            if (*p == '|') {
                x += 4;
                continue;
            }
            SCOPED_TRACE(id);
            // The id advances even when the lookup fails, so one missing button does not shift the
            // ids expected for the rest.
            DBitmapButton* b = strip->Button(id++);
            EXPECT_NE(b, nullptr);
            if (!b)
                continue;
            EXPECT_EQ(b->geometry().topLeft(), QPoint(x, 0));
            EXPECT_EQ(b->size(), b->sizeHint());
            x += b->width();
            widthAfterLastButton = x;
        }
        EXPECT_EQ(strip->NextX(), x);
        EXPECT_EQ(strip->width(), widthAfterLastButton);
        EXPECT_EQ(strip->geometry().topLeft(), QPoint(50, 0));
        EXPECT_EQ(strip->height(), 51);
    }
}

TEST_F(ToolBarTest, GripDragIsClampedToParent)
{
    Build("BB|B");
    // Measured instead of written as a number, because the button widths depend on the font.
    const int w = strip->width();
    struct Case {
        int start, gripX, dx, left;
    };
    // Columns 1 to 4 count as the grip, 0 and 5 do not. Within the limits the new left edge is
    // start + dx, as in 300 - 120 = 180; 100 - 70 would give 30 and is held at 50.
    const Case cases[] = {
        {50, 2, 100, 150},             // plain drag right
        {300, 4, -120, 180},           // plain drag left
        {300, 1, 2000, 800 - w},       // right edge meets the parent's right edge
        {300, 3, -1000, 50},           // never left of 50
        {100, 2, -70, 50},             // not even a little
        {300, 0, 100, 300},            // just left of the grip: no drag
        {300, 5, 100, 300},            // just right of it: no drag
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gripX " << c.gripX << " dx " << c.dx);
        // Places the strip directly, so the outcome of one case does not become the start of the
        // next.
        strip->move(c.start, 0);
        Drag(c.gripX, c.dx);
        EXPECT_EQ(strip->x(), c.left);
        EXPECT_EQ(strip->y(), 0);
        // The drag has ended: the next move does not carry the strip along.
        QTest::mouseMove(strip.get(), QPoint(c.gripX + 40, 20));
        EXPECT_EQ(strip->x(), c.left);
    }
}

TEST_F(ToolBarTest, MultiStepDragFollowsTheMouse)
{
    Build("B");
    strip->move(100, 0);
    QTest::mousePress(strip.get(), Qt::LeftButton, {}, QPoint(3, 20));
    for (int step = 1; step <= 5; ++step) {
        // Positions are given relative to where the strip stands now.
        QTest::mouseMove(strip.get(), QPoint(3 + 20, 20));
        // Local x 23 is 20 to the right of the pressed point each time, since the strip has
        // followed the pointer. In host coordinates the pointer goes to 123, 143 and so on, and
        // the left edge to 120, 140, up to 200.
        EXPECT_EQ(strip->x(), 100 + 20 * step);
    }
    QTest::mouseRelease(strip.get(), Qt::LeftButton, {}, QPoint(3, 20));
    EXPECT_EQ(strip->x(), 200);
}

TEST_F(ToolBarTest, CursorIsSizingArrowOnlyOverGrip)
{
    Build("B");
    struct Case {
        int x;
        bool sizing;
    };
    // Positions on and off the grip alternate, so the cursor has to be given back after each visit
    // and not merely set once.
    for (const Case c : {Case{2, true}, Case{6, false}, Case{1, true}, Case{0, false}, Case{4, true}, Case{5, false}}) {
        SCOPED_TRACE(c.x);
        QTest::mouseMove(strip.get(), QPoint(c.x, 20));
        // Qt sets this attribute in setCursor and clears it in unsetCursor, so false means that
        // the strip has no cursor of its own.
        EXPECT_EQ(strip->testAttribute(Qt::WA_SetCursor), c.sizing);
        if (c.sizing) {
            EXPECT_EQ(strip->cursor().shape(), Qt::SizeHorCursor);
        }
    }
}

TEST_F(ToolBarTest, DoubleClickOnGripSlidesLeftInStepsOf30)
{
    Build("BB");
    struct Case {
        int start;
        std::vector<int> lefts;
    };
    // From 200 the steps of 30 land exactly on 50. From 65 a full step would reach 35, so the
    // single move is cut short at 50. A strip already at 50 makes no move at all.
    const Case cases[] = {
        {200, {170, 140, 110, 80, 50}},
        {65, {50}},
        {50, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        strip->move(c.start, 0);
        MoveLog log;
        // Installed after the strip has been placed, so the log holds only the moves of the slide.
        strip->installEventFilter(&log);
        QTest::mouseDClick(strip.get(), Qt::LeftButton, {}, QPoint(2, 20));
        EXPECT_TRUE(QTest::qWaitFor([&] { return strip->x() == 50; }, 2000));
        QTest::qWait(60);  // the timer has stopped: nothing more happens
        strip->removeEventFilter(&log);
        EXPECT_EQ(log.lefts, c.lefts);
        EXPECT_EQ(strip->x(), 50);
    }
}

TEST_F(ToolBarTest, DoubleClickOffGripDoesNotSlide)
{
    Build("B");
    // Well to the right of 50, so that an unwanted slide would have room to show.
    strip->move(200, 0);
    QTest::mouseDClick(strip.get(), Qt::LeftButton, {}, QPoint(6, 20));
    QTest::qWait(60);
    EXPECT_EQ(strip->x(), 200);
}

TEST_F(ToolBarTest, ButtonClicksReachCallbackWithStripAndButtonId)
{
    Build("BB|B");
    // Not the order of creation, and with one id repeated, so the callback must name the button
    // really clicked and report both clicks.
    const int ids[] = {20001, 20000, 20002, 20002};
    for (int id : ids)
        QTest::mouseClick(strip->Button(id), Qt::LeftButton);
    const std::vector<std::pair<int, int>> expected = {
        {1000, 20001}, {1000, 20000}, {1000, 20002}, {1000, 20002}};
    EXPECT_EQ(clicks.seen, expected);

    // A press released off the button is no click; a disabled button reports nothing.
    clicks.seen.clear();
    DBitmapButton* b = strip->Button(20000);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    // The release lies 30 pixels past the button's right edge, which cancels the click.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(b->width() + 30, 5));
    b->setEnabled(false);
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_TRUE(clicks.seen.empty());

    strip->SetInterface(nullptr);
    QTest::mouseClick(strip->Button(20001), Qt::LeftButton);  // no callback: nothing, no crash
    EXPECT_TRUE(clicks.seen.empty());
}

TEST_F(ToolBarTest, ButtonLookupByIdAndClicksDoNotTakeFocus)
{
    Build("BB");
    // An unknown id gives a null pointer, which ItemsAdvanceNextXAndButtonsSetTheWidth relies on
    // to notice a missing button.
    EXPECT_EQ(strip->Button(12345), nullptr);
    ASSERT_NE(strip->Button(20001), nullptr);
    EXPECT_EQ(strip->Button(20001)->GetDlgCtrlID(), 20001);
    EXPECT_EQ(strip->Button(20001)->text(), QStringLiteral("增加(&A)"));
    EXPECT_EQ(strip->Button(20001)->focusPolicy(), Qt::NoFocus);
}

TEST_F(ToolBarTest, PaintsGripAndSeparatorsOverTheHostsGround)
{
    const QColor ground(10, 90, 160);  // what the host paints under the strip
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, ground);
    host->setPalette(pal);
    pal.setColor(QPalette::Window, QColor(250, 0, 250));
    strip->setPalette(pal);  // would show if the strip filled its own ground
    Build("B|B");
    // Grabbing through the host paints its ground first and the strip over it. The image starts at
    // the strip's corner, so the coordinates below are local to the strip.
    const QImage img = host->grab(strip->geometry()).toImage();
    const int h = strip->height();
    const QColor white(255, 255, 255), grey(150, 150, 150), face(212, 208, 200);
    // A separator takes 4 columns but paints only the middle two, sep + 1 and sep + 2; the outer
    // two keep the host's ground.
    const int sep = 7 + strip->Button(20000)->width();  // separator x

    struct Px {
        int x, y;
        QColor color;
    };
    // At height 51 the painted grip spans columns 2 to 4 and rows 2 to 48. Column 1 stays ground
    // although it already reacts to the mouse.
    const Px pixels[] = {
        // grip
        {3, 2, white}, {2, 2, white}, {2, h - 4, white}, {2, h - 3, ground},
        {4, 2, grey}, {4, h - 4, grey}, {4, h - 3, grey}, {3, h - 3, grey},
        {3, 3, face}, {3, h - 4, face},
        {1, 20, ground}, {5, 20, ground}, {3, 1, ground}, {3, h - 2, ground},
        // separator: grey top and left, white bottom and right
        {sep + 1, 3, grey}, {sep + 1, h - 4, grey}, {sep + 2, 3, white}, {sep + 2, h - 3, white},
        {sep + 1, h - 3, white}, {sep + 1, 2, ground}, {sep, 20, ground}, {sep + 3, 20, ground},
    };
    for (const Px& p : pixels) {
        SCOPED_TRACE(testing::Message() << "(" << p.x << ", " << p.y << ")");
        EXPECT_EQ(img.pixelColor(p.x, p.y), p.color);
    }
}

// The strip hands its three images and its shared bitmap to each button; the button shows
// the one of its state.
TEST_F(ToolBarTest, ButtonShowsImageOfItsState)
{
    // Set before Build, so the bitmap is in place when the button is added. It is only 8 pixels
    // high, yet the check near the button's bottom edge expects its colour there too.
    strip->SetSharedBitmap(Solid(kYellow, 8, 8));
    Build("B");
    DBitmapButton* b = strip->Button(20000);
    const QPoint mid(b->width() / 2, 4 + 12);  // inside the 24-pixel image

    struct Case {
        const char* state;
        QColor image;
    };
    // The strip hands over three images, and the disabled state shows the third, the same as
    // pressed. Disabled comes last because the button is not enabled again.
    const Case cases[] = {{"normal", kRed}, {"hover", kGreen}, {"pressed", kBlue}, {"disabled", kBlue}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const QString state = QString::fromLatin1(c.state);
        if (state == "hover")
            QTest::mouseMove(b, QPoint(3, 3));
        if (state == "pressed")
            QTest::mousePress(b, Qt::LeftButton, {}, QPoint(3, 3));
        if (state == "disabled")
            b->setEnabled(false);
        const QImage img = b->grab().toImage();
        EXPECT_EQ(img.pixelColor(mid), c.image);
        if (state == "normal") {  // the shared bitmap is the ground under the face
            EXPECT_EQ(img.pixelColor(1, b->height() - 2), kYellow);
        }
        // Released only after the grab, since the pressed image has to be on show while the
        // picture is taken.
        if (state == "pressed")
            QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(3, 3));
        // Moves the pointer off the button, which starts at x 7, so that hovering ends before the
        // next state.
        if (state == "hover")
            QTest::mouseMove(strip.get(), QPoint(2, 45));
    }
}

TEST(BitmapButton, SizesItselfFromImagesAndCaption)
{
    QWidget parent;
    const QString caption = QStringLiteral("导出(&Q)");
    const QFontMetrics fm(parent.font());
    const QSize captionSize = fm.size(Qt::TextShowMnemonic, caption);

    struct Case {
        QSize image;
        QString text;
    };
    // Covers a caption wider or narrower than the image, an image with no caption, and a tall
    // image.
    const Case cases[] = {
        {{24, 24}, caption}, {{80, 32}, caption}, {{16, 16}, QString()}, {{24, 40}, QStringLiteral("还款(&R)")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.width());
        DBitmapButton b;
        // The empty rectangle gives no size, so the size checked below has to come from the image
        // and the caption.
        b.Create(c.text, QRect(), &parent, 1);
        b.SetBitmap(Solid(kRed, c.image.width(), c.image.height()), {}, {}, {}, {});
        EXPECT_GE(b.width(), c.image.width());
        const int textHeight = c.text.isEmpty() ? 0 : fm.height();
        EXPECT_GE(b.height(), c.image.height() + textHeight);
        // Allows up to 12 pixels for margins: a 16-pixel image without a caption must give a
        // height from 16 to 28.
        EXPECT_LE(b.height(), c.image.height() + textHeight + 12);
        if (!c.text.isEmpty()) {
            EXPECT_GE(b.width(), fm.size(Qt::TextShowMnemonic, c.text).width());
        }
    }
    // A 24-pixel image with its caption fits the strip's height.
    DBitmapButton b;
    b.Create(caption, QRect(), &parent, 1);
    b.SetBitmap(Solid(kRed), {}, {}, {}, {});
    EXPECT_LE(b.height(), 51);
    EXPECT_LT(captionSize.width(), fm.horizontalAdvance(caption));  // "&" takes no room
}

// The caption's mnemonic is only drawn: the module's own accelerator owns the key.
TEST(BitmapButton, MnemonicDoesNotGrabTheKey)
{
    QWidget window;
    DBitmapButton b;
    b.Create(QStringLiteral("增加(&A)"), QRect(), &window, 7);
    b.SetBitmap(Solid(kRed), {}, {}, {}, {});
    int commands = 0;
    // Only id 7 counts, so the final total of 1 confirms the id sent as well as the single click.
    QObject::connect(&b, &DBitmapButton::Command, [&](int id) { commands += (id == 7); });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    // Qt matches shortcuts only in the active window; without this wait, a count of zero after the
    // key press would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // QAbstractButton derives a shortcut from the "&A" in its text, so an empty one shows that the
    // button has dropped it.
    EXPECT_TRUE(b.shortcut().isEmpty());
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    QTest::qWait(250);  // a mnemonic would click after its brief press
    EXPECT_EQ(commands, 0);
    // Shows that the connection works, which gives the zero above its meaning.
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(commands, 1);
}

}  // namespace
