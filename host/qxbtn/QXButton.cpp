/*
 * Draws a push button from ready-made pixmaps, one for each face. Until CreateBmp() is called the
 * button paints like a plain QPushButton. After that, paintEvent() rebuilds the pixmaps if
 * something they were drawn from has changed, then copies the one CurrentFace() picks. Hovering
 * only sets a flag and asks for a repaint.
 */
#include "QXButton.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace {
struct Skin {
    QColor top;
    QColor bottom;
    QColor border;
    QColor text;
    int borderWidth;
    // Pixels the caption moves both right and down; 1 on the pressed face makes it seem to sink.
    int textShift;
};

// One skin for every dialog of the suite: cool grey faces, a blue accent for the live states.
Skin SkinOf(CQXButton::Face face)
{
    switch (face) {
    case CQXButton::FaceHover:
        return {QColor(255, 255, 255), QColor(214, 232, 250), QColor(60, 127, 177), QColor(20, 20, 20), 1, 0};
    case CQXButton::FacePressed:
        return {QColor(190, 214, 239), QColor(220, 234, 248), QColor(44, 95, 138), QColor(20, 20, 20), 1, 1};
    case CQXButton::FaceDisabled:
        return {QColor(242, 242, 242), QColor(242, 242, 242), QColor(180, 184, 188), QColor(154, 154, 154), 1, 0};
    case CQXButton::FaceDefault:
        return {QColor(252, 252, 252), QColor(225, 229, 234), QColor(60, 127, 177), QColor(20, 20, 20), 2, 0};
    case CQXButton::FaceNormal:
    // Not a face but the number of them; listed so that the switch names each enumerator, it
    // shares the normal skin.
    case CQXButton::FaceCount:
        break;
    }
    return {QColor(252, 252, 252), QColor(225, 229, 234), QColor(140, 151, 164), QColor(20, 20, 20), 1, 0};
}

constexpr qreal kRadius = 3.0;
}  // namespace

CQXButton::CQXButton(QWidget* parent) : QPushButton(parent) {}

CQXButton::CQXButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

CQXButton::~CQXButton() = default;

void CQXButton::CreateBmp()
{
    m_skinned = true;
    BuildFaces();
    update();
}

CQXButton::Face CQXButton::CurrentFace() const
{
    // The order is the precedence: disabled wins over pressed, pressed over hover, hover over
    // default. A checked button keeps the pressed look.
    if (!isEnabled())
        return FaceDisabled;
    if (isDown() || isChecked())
        return FacePressed;
    if (m_hovered)
        return FaceHover;
    if (isDefault())
        return FaceDefault;
    return FaceNormal;
}

bool CQXButton::FacesStale() const
{
    // Must cover whatever BuildFaces() draws from; an input left out here would leave old pixmaps
    // on the screen.
    return m_builtSize != size() || m_builtText != text() || m_builtFont != font().key()
        || m_builtRatio != devicePixelRatioF();
}

void CQXButton::BuildFaces()
{
    // Noted before the early return, so that an empty button doesn't count as stale at each paint.
    m_builtSize = size();
    m_builtText = text();
    m_builtFont = font().key();
    m_builtRatio = devicePixelRatioF();
    if (size().isEmpty()) {
        m_faces.fill(QPixmap());
        return;
    }

    for (int i = 0; i < FaceCount; ++i) {
        const Skin skin = SkinOf(static_cast<Face>(i));
        // Device pixels: 80 x 24 at a ratio of 1.5 gives 120 x 36, while the drawing below stays
        // in logical units.
        QPixmap face(size() * m_builtRatio);
        face.setDevicePixelRatio(m_builtRatio);
        face.fill(Qt::transparent);

        QPainter p(&face);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen is centred on its path, so half its width is taken in: a border of 2 with an inset
        // of 1 covers 0 to 2 and isn't cut off.
        const qreal inset = skin.borderWidth / 2.0;
        const QRectF frame = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        QLinearGradient gradient(frame.topLeft(), frame.bottomLeft());
        gradient.setColorAt(0.0, skin.top);
        gradient.setColorAt(1.0, skin.bottom);
        p.setPen(QPen(skin.border, skin.borderWidth));
        p.setBrush(gradient);
        p.drawRoundedRect(frame, kRadius, kRadius);

        // A light inner rim makes the unpressed faces read as raised.
        if (i != FacePressed && i != FaceDisabled && width() > 6 && height() > 6) {
            p.setPen(QPen(QColor(255, 255, 255, 170), 1));
            p.setBrush(Qt::NoBrush);
            // Puts the rim right inside the border: for a border of 1 it is centred at 1.5 and
            // covers 1 to 2.
            const qreal rim = skin.borderWidth + 0.5;
            p.drawRoundedRect(QRectF(rect()).adjusted(rim, rim, -rim, -rim), kRadius - 1, kRadius - 1);
        }

        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(font());
        p.setPen(skin.text);
        const QRect textRect = rect().translated(skin.textShift, skin.textShift);
        p.drawText(textRect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text());
        p.end();
        m_faces[i] = face;
    }
}

void CQXButton::paintEvent(QPaintEvent* event)
{
    if (!m_skinned) {
        QPushButton::paintEvent(event);
        return;
    }
    if (FacesStale())
        BuildFaces();

    QPainter p(this);
    p.drawPixmap(0, 0, m_faces[CurrentFace()]);
    // Drawn over the pixmap and not into it, so a change of focus needs no new faces.
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(4, 4, -4, -4);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void CQXButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void CQXButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}
