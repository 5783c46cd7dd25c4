/*
 * Draws a fixed grid of keys and turns left clicks on them into signals, holding no amount of its
 * own. LayoutKeys must run before the keypad is used: the constructor leaves the keys with empty
 * rectangles, so until then nothing can be hit. A press marks the key under the pointer, and the
 * release acts on it only if the pointer is still there. Key rectangles and hit tests use client
 * coordinates, which begin one pixel inside the widget's border.
 */
#include "CalcPopup.h"

#include "UiPaint.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {

struct KeyDef {
    const char16_t* caption;
    int left, top, right, bottom;
    int code;
};

// Rectangles as left, top, right, bottom (right and bottom exclusive).
const KeyDef kKeyDefs[CCalcPopup::kKeyCount] = {
    {u"7", 6, 6, 31, 26, '7'},    {u"8", 35, 6, 60, 26, '8'},   {u"9", 64, 6, 89, 26, '9'},
    {u"4", 6, 30, 31, 50, '4'},   {u"5", 35, 30, 60, 50, '5'},  {u"6", 64, 30, 89, 50, '6'},
    {u"1", 6, 54, 31, 74, '1'},   {u"2", 35, 54, 60, 74, '2'},  {u"3", 64, 54, 89, 74, '3'},
    {u"0", 6, 78, 31, 98, '0'},   {u".", 35, 78, 60, 98, '.'},  {u"Enter", 64, 78, 118, 98, 10},
    {u"C", 93, 6, 118, 26, 'c'},  {u"\u2190", 93, 30, 118, 50, 8}, {u"+/-", 93, 54, 118, 74, '+'},
};

}  // namespace

CCalcPopup::CCalcPopup(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
                         | Qt::X11BypassWindowManagerHint),
      m_font(QApplication::font())
{
    // The edit keeps the focus while the keypad is open: its keys still type there.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    resize(kWidth, kHeight);
    hide();
}

void CCalcPopup::LayoutKeys()
{
    for (int i = 0; i < kKeyCount; ++i) {
        const KeyDef& k = kKeyDefs[i];
        Key& key = m_keys[i];
        // QRect counts both corner points as inside, so one comes off right and bottom: "7" with
        // 6, 6, 31, 26 covers x 6 to 30 and y 6 to 25, which is 25 by 20 pixels.
        key.rect = QRect(QPoint(k.left, k.top), QPoint(k.right - 1, k.bottom - 1));
        key.code = k.code;
        key.caption = QString::fromUtf16(k.caption);
        key.pressed = false;
        key.color = k.code == 'c' ? QColor(255, 0, 0) : QColor(0, 0, 0);
        key.visible = true;
    }
}

QRect CCalcPopup::ClientRect() const
{
    // The border takes one pixel on each side, so a 127 by 105 widget has client points 0 to 124
    // across and 0 to 102 down.
    return QRect(QPoint(0, 0), size() - QSize(2, 2));
}

void CCalcPopup::Close()
{
    if (QWidget::mouseGrabber() == this)
        releaseMouse();
    hide();
}

int CCalcPopup::KeyAt(const QPoint& client) const
{
    for (int i = 0; i < kKeyCount; ++i)
        if (m_keys[i].visible && m_keys[i].rect.contains(client))
            return i;
    return -1;
}

void CCalcPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Button));
    // The thin window border.
    uipaint::FrameInclusive(p, 0, 0, width() - 1, height() - 1, pal.color(QPalette::Shadow));
    p.translate(ClientOrigin());
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(m_font);
    for (const Key& key : m_keys) {
        if (!key.visible)
            continue;
        if (key.pressed)
            uipaint::Draw3dRect(p, key.rect, pal.color(QPalette::Dark), pal.color(QPalette::Light));
        else
            uipaint::Draw3dRect(p, key.rect, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        p.setPen(key.color);
        p.drawText(key.rect, Qt::AlignCenter | Qt::TextSingleLine, key.caption);
    }
}

void CCalcPopup::Press(const QPoint& client)
{
    // Presses outside the widget can arrive here while it holds the mouse grab. They dismiss the
    // keypad, and so does a press on the border, where a client coordinate is -1 or one past the
    // end.
    if (!ClientRect().contains(client)) {
        Close();
        return;
    }
    const int i = KeyAt(client);
    if (i < 0)
        return;
    m_keys[i].pressed = true;
    update();
}

void CCalcPopup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint() - ClientOrigin());
}

// Quick clicks on one key are separate presses, not a double click.
void CCalcPopup::mouseDoubleClickEvent(QMouseEvent* event)
{
    mousePressEvent(event);
}

void CCalcPopup::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    emit released();
    const int i = KeyAt(event->position().toPoint() - ClientOrigin());
    // Pressing "7" and letting go over "8" does nothing, because only the press sets the flag. The
    // flags of all keys are cleared afterwards, since the pressed one may not be under the
    // pointer.
    if (i >= 0 && m_keys[i].pressed)
        Act(m_keys[i]);
    for (Key& key : m_keys)
        key.pressed = false;
    update();
}

void CCalcPopup::Act(const Key& key)
{
    switch (key.code) {
    case 10:
        Close();
        break;
    case 'c':
        emit cleared();
        break;
    case '+':
        emit signToggled();
        break;
    // Digits and the point go out as their own character. The arrow key comes through here too, as
    // character 8 (backspace).
    default:
        emit typed(QChar(key.code));
        break;
    }
}
