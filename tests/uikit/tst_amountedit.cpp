// Amount edit: the key rules through real key events, tidying, SetValue, the drop button and keypad.
#include "AmountEdit.h"
#include "CalcPopup.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

constexpr char kDel = '\x7f';

// Character positions from 0, with end exclusive: the whole of "-12.50" is {0, 6}. Equal values
// mean a bare cursor.
struct Selection {
    int start, end;
    bool operator==(const Selection&) const = default;
};

// gtest prints through this, so a failed comparison shows "1..3" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Selection& s) { return os << s.start << ".." << s.end; }

Selection SelectionOf(const QLineEdit& e)
{
    // selectionStart() is -1 without a selection, so the cursor position serves for both ends.
    // Which end of a selection the cursor is on is not reported.
    if (e.hasSelectedText())
        return {e.selectionStart(), e.selectionEnd()};
    return {e.cursorPosition(), e.cursorPosition()};
}

void Select(QLineEdit& e, Selection s)
{
    if (s.start == s.end)
        e.setCursorPosition(s.start);
    else
        e.setSelection(s.start, s.end - s.start);
}

// Types a string the way a user does: Backspace for '\b', Delete for 0x7f, Enter for '\n'.
void Type(QWidget* w, const QString& keys)
{
    for (QChar ch : keys) {
        if (ch == u'\b')
            QTest::keyClick(w, Qt::Key_Backspace);
        else if (ch == QChar(kDel))
            QTest::keyClick(w, Qt::Key_Delete);
        else if (ch == u'\n')
            QTest::keyClick(w, Qt::Key_Return);
        else
            QTest::keyClick(w, ch.toLatin1());
    }
}

// A window with the amount edit and a second field to move the focus to.
struct EditFixture : ::testing::Test {
    // Parent of both edits, which are therefore deleted with it. gtest builds a new fixture for
    // each test, so no text or sign state passes from one test to another.
    QWidget window;
    CAmountEdit* edit = new CAmountEdit(&window);
    QLineEdit* other = new QLineEdit(&window);

    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.move(200, 150);
        window.show();
        window.activateWindow();
        // A widget has the focus only while its window is active, so this wait must come before
        // setFocus. A fatal failure in SetUp keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }

    // Start text: a leading "-" comes from SetValue, so the edit is in its negative state.
    void Start(const QString& text)
    {
        // SetValue writes two decimals, so a negative start text needs them too: "-5" would come
        // out as "-5.00" and fail the check below. A positive text goes in by setText, so the
        // caller first clears the sign state with SetValue(1).
        if (text.startsWith(u'-'))
            edit->SetValue(text.toDouble());
        else
            edit->setText(text);
        // A fatal failure here leaves Start but not the calling test, which runs on.
        ASSERT_EQ(edit->text(), text);
    }
};

}  // namespace

TEST_F(EditFixture, KeyRules)
{
    const QString del(kDel);
    // Each case puts the start text and selection in place, types the keys and compares text,
    // selection and sign. Digits typed before the minus land behind it: "-12.50" at 0 with "3"
    // gives "-312.50" and cursor 2. A second point is accepted if the selection covers the first:
    // {1, 4} in "12.50" selects "2.5", leaving "1" + "." + "0".
    struct Case {
        const char* name;
        QString start;
        Selection sel;
        QString keys;
        QString text;
        Selection after;
        // Checked apart from the text because the edit keeps the sign as a state of its own: the
        // minus survives Backspace and Delete, and "+" or "=" takes it away.
        bool negative;
    } cases[] = {
        {"minus goes in front", "12.50", {5, 5}, "-", "-12.50", {6, 6}, true},
        {"plus takes it away", "12.50", {5, 5}, "-+", "12.50", {5, 5}, false},
        {"digit goes behind the minus", "-12.50", {0, 0}, "3", "-312.50", {2, 2}, true},
        {"digits typed", "", {0, 0}, "12.5", "12.5", {4, 4}, false},
        {"second point refused", "12.50", {5, 5}, ".", "12.50", {5, 5}, false},
        {"point over the first one", "12.50", {1, 4}, ".", "1.0", {2, 2}, false},
        {"other characters dropped", "12", {2, 2}, "a x,e", "12", {2, 2}, false},
        {"underscore is minus", "5", {1, 1}, "_", "-5", {2, 2}, true},
        {"equals is plus", "-12.50", {3, 3}, "=", "12.50", {2, 2}, false},
        {"plus at the start stays at 0", "-12.50", {0, 0}, "+", "12.50", {0, 0}, false},
        {"minus twice", "-12.50", {3, 3}, "-", "-12.50", {3, 3}, true},
        {"minus shifts the selection", "12.50", {1, 3}, "-", "-12.50", {2, 4}, true},
        {"digit over the whole text keeps the minus", "-12.50", {0, 6}, "7", "-7", {2, 2}, true},
        {"point at the start when negative", "-12.50", {0, 0}, ".", "-12.50", {1, 1}, true},
        {"point over the whole negative text", "-12.50", {0, 6}, ".", "-.", {2, 2}, true},
        {"backspace behind the minus", "-12.50", {1, 1}, "\b", "-12.50", {1, 1}, true},
        {"backspace on the selected minus", "-12.50", {0, 1}, "\b", "-12.50", {0, 1}, true},
        {"backspace over minus and digits", "-12.50", {0, 3}, "\b", "-.50", {1, 1}, true},
        {"backspace at the start", "-12.50", {0, 0}, "\b", "-12.50", {0, 0}, true},
        {"backspace inside", "-12.50", {3, 3}, "\b", "-1.50", {2, 2}, true},
        {"backspace positive", "12.50", {1, 1}, "\b", "2.50", {0, 0}, false},
        {"delete at the start steps over the minus", "-12.50", {0, 0}, del, "-12.50", {1, 1}, true},
        {"delete twice", "-12.50", {0, 0}, del + del, "-2.50", {1, 1}, true},
        {"delete over minus and digits", "-12.50", {0, 3}, del, "-.50", {1, 1}, true},
        {"delete on the selected minus", "-12.50", {0, 1}, del, "-12.50", {0, 1}, true},
        {"delete positive", "12.50", {0, 0}, del, "2.50", {0, 0}, false},
    };
    for (const Case& c : cases) {
        // The cases share one edit, so a negative one would otherwise carry over to the next.
        edit->SetValue(1);  // clears the sign state
        Start(c.start);
        Select(*edit, c.sel);
        Type(edit, c.keys);
        EXPECT_EQ(edit->text(), c.text) << c.name;
        EXPECT_EQ(SelectionOf(*edit), c.after) << c.name;
        EXPECT_EQ(edit->IsNegative(), c.negative) << c.name;
    }
}

TEST_F(EditFixture, ModifiedKeysTypeNothing)
{
    // Not an amount, so Ctrl+V must leave the text alone whether it is handled as a paste or as
    // the letter v.
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    Start(QStringLiteral("12.50"));
    QTest::keyClick(edit, 'v', Qt::ControlModifier);
    QTest::keyClick(edit, '5', Qt::AltModifier);
    // A plain minus would turn the sign, so the sign state is checked below as well as the text.
    QTest::keyClick(edit, '-', Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("12.50"));
    EXPECT_FALSE(edit->IsNegative());
}

// Ctrl+A selects the whole text, the minus included, as in every edit; what is typed then
// replaces it by the edit's rules.
TEST_F(EditFixture, CtrlASelectsEverything)
{
    for (const char* start : {"12.50", "-12.50", ""}) {
        SCOPED_TRACE(start);
        edit->SetValue(1);  // clears the sign state
        Start(QString::fromUtf8(start));
        // Starts from a bare cursor, so the selection found below must come from Ctrl+A. With the
        // empty text the cursor stays at 0 and {0, 0} is expected.
        edit->setCursorPosition(1);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(SelectionOf(*edit), (Selection{0, int(edit->text().size())}));
        EXPECT_EQ(edit->text(), QString::fromUtf8(start));
        Type(edit, "7");
        // The expected text follows the edit's sign: "-12.50" becomes "-7" because the minus
        // outlives the replacement, while "12.50" and "" become "7".
        EXPECT_EQ(edit->text(), edit->IsNegative() ? QStringLiteral("-7") : QStringLiteral("7"));
    }
}

TEST_F(EditFixture, PasteKeepsOnlyAmounts)
{
    // Separators, currency signs and spaces are stripped, so "1,234.50" arrives as "1234.50". What
    // remains must fit at the selection: "-7" over the whole text puts its minus in front, but
    // "-5" at position 2 of "12" would put it inside. A refused paste changes nothing.
    const struct {
        const char* start;
        Selection sel;
        const char* clipboard;
        const char* result;
    } cases[] = {
        {"", {0, 0}, "1,234.50", "1234.50"},
        {"", {0, 0}, "¥ 88.10", "88.10"},
        {"12", {2, 2}, "34", "1234"},
        {"12.50", {0, 5}, "-7", "-7"},
        {"12.50", {5, 5}, "abc", "12.50"},   // refused
        {"12.50", {5, 5}, ".5", "12.50"},    // a second point: refused
        {"12", {2, 2}, "-5", "12"},          // a minus inside: refused
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clipboard);
        edit->SetValue(1);  // a positive value clears the sign state
        edit->setText(QString::fromUtf8(c.start));
        Select(*edit, c.sel);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.clipboard));
        // Shift+Insert pastes by a key event, so the edit's own handling runs, which a direct
        // setText would bypass.
        QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.result));
        // The sign state must agree with the text both ways, after accepted and refused pastes
        // alike.
        EXPECT_EQ(edit->IsNegative(), edit->text().startsWith('-'));
    }
}

TEST_F(EditFixture, LosingTheFocusTidiesTheText)
{
    // Tidying drops leading zeros, supplies a missing 0 before the point and leaves exactly two
    // decimals: "007.5" becomes "7.50" and ".5" becomes "0.50". An empty text counts as zero. The
    // sign outlasts a zero amount, so a lone "-" becomes "-0.00".
    struct Case {
        QString typed, shown;
    } cases[] = {
        {"007.5", "7.50"}, {"-.5", "-0.50"}, {"1.2345", "1.23"}, {"", "0.00"}, {"0", "0.00"},
        {"5.", "5.00"},    {"12", "12.00"},  {"-", "-0.00"},     {".5", "0.50"}, {"-0012", "-12.00"},
    };
    for (const Case& c : cases) {
        edit->SetValue(1);
        edit->setText(QString());
        // The previous case left the focus on the other field; without this the edit would have no
        // focus to lose.
        edit->setFocus();
        Type(edit, c.typed);
        other->setFocus();
        EXPECT_EQ(edit->text(), c.shown) << c.typed.toStdString();
    }
}

// Another window taking the focus (a message box about the amount) leaves the text as typed;
// the focus comes back to it.
TEST_F(EditFixture, AnotherWindowLeavesTheTextAsTyped)
{
    // Texts that a focus change inside the window would rewrite, "0" to "0.00" for instance, so
    // tidying at the wrong time would show.
    for (const char* typed : {"", "0", "007.5"}) {
        SCOPED_TRACE(typed);
        edit->SetValue(1);
        edit->setText(QString::fromUtf8(typed));
        // The reason is what tells this case from a move to another field. The event is sent by
        // hand, so no second window is needed and the edit does not really lose the focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(edit, &out);
        EXPECT_EQ(edit->text(), QString::fromUtf8(typed));
    }
}

TEST_F(EditFixture, SetValue)
{
    struct Case {
        // Set one after another, with the text checked after the last, to show what an earlier
        // value leaves behind: -3 then 0 gives "-0.00", but -3 then 4 gives "4.00".
        QList<double> values;
        QString shown;
    } cases[] = {
        {{12.5}, "12.50"},
        {{-12.345}, "-12.34"},  // cut, not rounded
        {{0.999}, "0.99"},
        {{7}, "7.00"},
        {{0.29}, "0.29"},
        {{1234567.891}, "1234567.89"},
        {{-3, 0}, "-0.00"},  // zero keeps the sign state
        {{-3, 4}, "4.00"},
        {{0}, "0.00"},
    };
    for (const Case& c : cases) {
        edit->SetValue(1);
        for (double v : c.values)
            edit->SetValue(v);
        EXPECT_EQ(edit->text(), c.shown) << c.values.last();
    }
}

namespace {

struct KeypadFixture : EditFixture {
    CCalcPopup* keypad = nullptr;

    void SetUp() override
    {
        // The base class must run first, since it shows the window and gives the edit the focus. A
        // fatal failure inside it returns from that call alone, and the lines below still run.
        EditFixture::SetUp();
        edit->CreateCalculator();
        keypad = edit->GetKeypad();
        ASSERT_TRUE(keypad);
        ASSERT_FALSE(keypad->isVisible());
    }

    void Open()
    {
        // Presses the drop button as a user would. The release that follows lies outside the
        // keypad and hits no key; unlike a press out there, it does not close the keypad.
        QTest::mousePress(edit, Qt::LeftButton, {}, edit->ButtonRect().center());
        ASSERT_TRUE(keypad->isVisible());
        // The release arrives at the keypad, which holds the mouse.
        QTest::mouseRelease(keypad, Qt::LeftButton, {}, QPoint(-20, -20));
    }

    // The key's rectangle in the keypad widget's coordinates.
    QRect KeyRect(const QString& caption) const
    {
        // Key rectangles count from the keypad's client area, while mouse events and grabbed
        // images count from the widget's corner, hence the shift by ClientOrigin().
        for (int i = 0; i < CCalcPopup::kKeyCount; ++i)
            if (keypad->GetKey(i).caption == caption)
                return keypad->GetKey(i).rect.translated(CCalcPopup::ClientOrigin());
        // ASSERT macros need a function that returns void, so this records the failure and an
        // empty rectangle is returned.
        ADD_FAILURE() << "no key " << caption.toStdString();
        return {};
    }
    QPoint KeyPoint(const QString& caption) const { return KeyRect(caption).center(); }

    void Click(const QString& caption) { QTest::mouseClick(keypad, Qt::LeftButton, {}, KeyPoint(caption)); }
};

}  // namespace

TEST_F(KeypadFixture, OpensBelowTheEditRightAligned)
{
    edit->setText(QStringLiteral("12.50"));
    // Takes the focus away so that the press has to bring it back. The text is already tidy and
    // stays "12.50".
    other->setFocus();
    EXPECT_EQ(edit->ButtonRect().width(), edit->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, edit));
    // QRect::right() is the last column inside, so in an edit 100 wide the button ends at 97 and
    // columns 98 and 99 are left for the frame.
    EXPECT_EQ(edit->ButtonRect().right(), edit->width() - 3);

    QTest::mousePress(edit, Qt::LeftButton, {}, edit->ButtonRect().center());
    ASSERT_TRUE(keypad->isVisible());
    // One pixel past the edit's bottom right corner. With the corner at x 500, the keypad covers
    // 373 to 499, flush with the edit's right edge, and starts directly under it.
    const QPoint corner = edit->mapToGlobal(QPoint(edit->width(), edit->height()));
    EXPECT_EQ(keypad->geometry(), QRect(corner.x() - 127, corner.y(), 127, 105));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12.50"));
    EXPECT_TRUE(edit->IsButtonPressed());
    EXPECT_EQ(QWidget::mouseGrabber(), keypad);

    // Letting go ends the pressed look of the button but leaves the keypad open.
    QTest::mouseRelease(keypad, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_FALSE(edit->IsButtonPressed());
    EXPECT_TRUE(keypad->isVisible());
}

TEST_F(KeypadFixture, KeysTypeThroughTheEditRules)
{
    // Keypad keys obey the typing rules: the second point in "1..5" is refused, giving "1.5". C
    // removes the digits but not the sign, so "9", "+/-", "C" leaves "-" and a following 7 makes
    // "-7". "0863" keeps its zero because tidying waits for the focus to leave.
    struct Case {
        QStringList keys;
        QString text;
        Selection after;
    } cases[] = {
        {{"1", "2", ".", "5"}, "12.5", {4, 4}},
        {{"1", ".", ".", "5"}, "1.5", {3, 3}},
        {{"9", "+/-"}, "-9", {2, 2}},
        {{"9", "+/-", "+/-"}, "9", {1, 1}},
        {{"9", "+/-", "C"}, "-", {1, 1}},
        {{"9", "+/-", "C", "7"}, "-7", {2, 2}},
        {{"1", "2", "\u2190"}, "1", {1, 1}},
        {{"4", "C"}, "", {0, 0}},
        {{"0", "8", "6", "3"}, "0863", {4, 4}},
    };
    for (const Case& c : cases) {
        edit->SetValue(1);
        edit->setText(QString());
        Open();
        for (const QString& k : c.keys)
            Click(k);
        EXPECT_EQ(edit->text(), c.text) << c.keys.join(' ').toStdString();
        EXPECT_EQ(SelectionOf(*edit), c.after) << c.keys.join(' ').toStdString();
        EXPECT_TRUE(keypad->isVisible());
        // The clicks must not take the focus from the edit, since that would tidy the half-typed
        // amount and close the keypad.
        EXPECT_TRUE(edit->hasFocus());
    }
}

TEST_F(KeypadFixture, ReleaseOnAnotherKeyDoesNothingAndKeysShowPressed)
{
    // Starting from an empty text, either key would show if it typed anything.
    edit->setText(QString());
    Open();
    const QPoint five = KeyPoint("5");
    QTest::mousePress(keypad, Qt::LeftButton, {}, five);
    const QPoint corner = KeyRect("5").topLeft();
    const QPalette& pal = keypad->palette();
    // The key's top left pixel belongs to its edge: Dark while held down, Light when raised.
    EXPECT_EQ(keypad->grab().toImage().pixel(corner), pal.color(QPalette::Dark).rgb());
    // A key acts when press and release both fall on it, so going from 5 to 6 types neither digit.
    QTest::mouseRelease(keypad, Qt::LeftButton, {}, KeyPoint("6"));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(keypad->grab().toImage().pixel(corner), pal.color(QPalette::Light).rgb());
}

TEST_F(KeypadFixture, ClearKeyCaptionIsRed)
{
    Open();
    const QImage img = keypad->grab().toImage();
    const QRect c = keypad->GetKey(12).rect.translated(CCalcPopup::ClientOrigin());
    // Confirms that index 12 is the C key before its pixels are judged.
    ASSERT_EQ(keypad->GetKey(12).caption, QStringLiteral("C"));
    int red = 0;
    // The loops stay inside the key's edges, so just the face and caption are counted.
    for (int y = c.top() + 1; y < c.bottom(); ++y)
        for (int x = c.left() + 1; x < c.right(); ++x) {
            const QRgb px = img.pixel(x, y);
            // Adds 1 for each clearly red pixel. The limits are loose and the count needed is
            // small because fonts and anti-aliasing vary between systems.
            red += qRed(px) > 180 && qGreen(px) < 80 && qBlue(px) < 80;
        }
    EXPECT_GT(red, 3);
}

TEST_F(KeypadFixture, ClosedByEnterKeyClickOutsideAndFocusLoss)
{
    Open();
    Click("Enter");
    EXPECT_FALSE(keypad->isVisible());
    // A hidden keypad that still held the mouse would swallow later clicks meant for other
    // widgets.
    EXPECT_NE(QWidget::mouseGrabber(), keypad);

    Open();
    // Left of the keypad but level with its keys. It is sent to the keypad because that holds the
    // mouse while open.
    QTest::mousePress(keypad, Qt::LeftButton, {}, QPoint(-5, 40));
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_NE(QWidget::mouseGrabber(), keypad);

    edit->setText(QStringLiteral("3"));
    Open();
    other->setFocus();
    EXPECT_FALSE(keypad->isVisible());
    // Losing the focus does two things here: it closes the keypad and tidies "3" to "3.00".
    EXPECT_EQ(edit->text(), QStringLiteral("3.00"));
}

TEST(AmountEdit, EnterClosesTheKeypadBeforeItReachesTheDialog)
{
    QDialog dialog;
    auto* edit = new CAmountEdit(&dialog);
    auto* ok = new QPushButton(QStringLiteral("OK"), &dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(ok);
    // Return pressed in a field clicks the dialog's default button, which accepts the dialog. That
    // makes it visible whether the edit kept the key or passed it on.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    edit->CreateCalculator();
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    edit->setFocus();

    QTest::mousePress(edit, Qt::LeftButton, {}, edit->ButtonRect().center());
    ASSERT_TRUE(edit->GetKeypad()->isVisible());
    // The first Return is used up by closing the keypad, so the dialog must still be open. The
    // second finds no keypad and goes through to the OK button.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->GetKeypad()->isVisible());
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(KeypadFixture, DropButtonLooksPressedWhileHeld)
{
    const QRect b = edit->ButtonRect();
    const QPalette& pal = edit->palette();
    // Three looks are told apart by corner pixels: raised has Midlight at the top left and Shadow
    // at the bottom right, while pressed has Dark at both.
    EXPECT_EQ(edit->grab().toImage().pixel(b.topLeft()), pal.color(QPalette::Midlight).rgb());
    QTest::mousePress(edit, Qt::LeftButton, {}, b.center());
    const QImage pressed = edit->grab().toImage();
    EXPECT_EQ(pressed.pixel(b.topLeft()), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(pressed.pixel(b.bottomRight()), pal.color(QPalette::Dark).rgb());
    // The press also opened the keypad, which now holds the mouse, so the release goes there and
    // not to the edit.
    QTest::mouseRelease(keypad, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(edit->grab().toImage().pixel(b.bottomRight()), pal.color(QPalette::Shadow).rgb());
    // A click on the frame, outside the text and the button, opens nothing.
    keypad->Close();
    // The edit's last column, two pixels right of the button's edge. The keypad was closed just
    // before, so a visible one would come from this press.
    QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(edit->width() - 1, edit->height() / 2));
    EXPECT_FALSE(keypad->isVisible());
}

// The keypad on its own, with no edit: each key says what it is and nothing more.
TEST(Keypad, KeysEmitWhatTheyAre)
{
    QWidget owner;
    CCalcPopup pad(&owner);
    // The rectangles read from GetKey below must be laid out before a click can be aimed at them.
    pad.LayoutKeys();
    QString typed;
    int cleared = 0, toggled = 0, released = 0;
    QObject::connect(&pad, &CCalcPopup::typed, [&](QChar ch) { typed += ch; });
    QObject::connect(&pad, &CCalcPopup::cleared, [&] { ++cleared; });
    QObject::connect(&pad, &CCalcPopup::signToggled, [&] { ++toggled; });
    QObject::connect(&pad, &CCalcPopup::released, [&] { ++released; });
    pad.show();
    const QString order[] = {"7", "8", "9", "4", "5", "6", "1", "2", "3", "0", ".", "C", "+/-", "C"};
    for (const QString& caption : order) {
        SCOPED_TRACE(caption.toStdString());
        int index = -1;
        for (int i = 0; i < CCalcPopup::kKeyCount; ++i)
            if (pad.GetKey(i).caption == caption)
                index = i;
        // Not fatal, so one caption that is not found does not stop the other keys; the check
        // below keeps -1 from being used as an index.
        EXPECT_GE(index, 0);
        if (index >= 0)
            QTest::mouseClick(&pad, Qt::LeftButton, {},
                              pad.GetKey(index).rect.translated(CCalcPopup::ClientOrigin()).center());
    }
    EXPECT_EQ(typed, QString("7894561230."));
    EXPECT_EQ(cleared, 2);
    EXPECT_EQ(toggled, 1);
    // One for each click, whatever the key does: 11 digits and points, two C and one "+/-" make
    // 14.
    EXPECT_EQ(released, 14);
}
