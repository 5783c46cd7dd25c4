/*
 * Paints a push button whose image follows its state, with the caption below, and reports clicks
 * together with the button's id. Missing state images are filled in when the bitmaps are set, so
 * painting just picks one. The size hint and the painting use the same margins and largest image
 * size, and have to change together. Setting the bitmaps also resizes the button, so it belongs
 * after creation, whose rectangle then decides only the position.
 */
#include "DBitmapButton.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFocusRect>
#include <algorithm>

namespace {
// Margins around image and caption; a 24-pixel image with one caption line fits a 51-pixel strip.
constexpr int kPadX = 6;
constexpr int kPadTop = 4;
constexpr int kGap = 2;
constexpr int kPadBottom = 4;
constexpr int kMinWidth = 36;

// Works in device-independent pixels, the unit of widget geometry: 48 × 48 at ratio 2 counts as 24
// × 24.
QSize LogicalSize(const QPixmap& pixmap)
{
    return pixmap.isNull() ? QSize(0, 0) : pixmap.deviceIndependentSize().toSize();
}
}  // namespace

DBitmapButton::DBitmapButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    // The id is read at the moment of the click, so a later SetDlgCtrlID takes effect without
    // reconnecting.
    connect(this, &QAbstractButton::clicked, this, [this] { emit Command(m_id); });
}

DBitmapButton::~DBitmapButton() = default;

bool DBitmapButton::Create(const QString& caption, const QRect& rect, QWidget* parent, int id)
{
    if (parent != parentWidget())
        setParent(parent);
    m_id = id;
    SetCaption(caption);
    setGeometry(rect);
    show();
    return parent != nullptr;
}

int DBitmapButton::GetDlgCtrlID() const { return m_id; }

void DBitmapButton::SetDlgCtrlID(int id) { m_id = id; }

void DBitmapButton::SetCaption(const QString& caption)
{
    setText(caption);
    // setText derives a shortcut from the "&" letter, so the clearing has to come after it.
    setShortcut(QKeySequence());
    updateGeometry();
    update();
}

void DBitmapButton::SetBitmap(const QPixmap& normal, const QPixmap& pressed, const QPixmap& hover,
                              const QPixmap& disabled, const QPixmap& skin)
{
    m_normal = normal;
    m_pressed = pressed.isNull() ? normal : pressed;
    m_hover = hover.isNull() ? normal : hover;
    m_disabled = disabled;
    // With no normal image either, the disabled one stays null and paintEvent draws no image.
    if (m_disabled.isNull() && !m_normal.isNull()) {
        QStyleOption opt;
        opt.initFrom(this);
        m_disabled = style()->generatedIconPixmap(QIcon::Disabled, m_normal, &opt);
    }
    m_skin = skin;
    updateGeometry();
    resize(sizeHint());
    update();
}

QSize DBitmapButton::ImageSize() const
{
    // States may come in different sizes; the button makes room for the largest.
    QSize size = LogicalSize(m_normal);
    for (const QPixmap* p : {&m_pressed, &m_hover, &m_disabled})
        size = size.expandedTo(LogicalSize(*p));
    return size;
}

QSize DBitmapButton::sizeHint() const
{
    const QSize image = ImageSize();
    const QSize caption = text().isEmpty()
        ? QSize(0, 0)
        : fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text());
    const int gap = (image.height() > 0 && caption.height() > 0) ? kGap : 0;
    // kMinWidth counts the whole button, so the margins come off before the comparison and go back
    // on after: image 24 and caption 40 give 40 + 12 = 52, while no content gives 36.
    const int w = std::max({image.width(), caption.width(), kMinWidth - 2 * kPadX}) + 2 * kPadX;
    const int h = kPadTop + image.height() + gap + caption.height() + kPadBottom;
    return {w, h};
}

QSize DBitmapButton::minimumSizeHint() const { return sizeHint(); }

const QPixmap& DBitmapButton::CurrentImage() const
{
    // The order sets the priority: disabled beats pressed, and pressed beats hover, since the
    // pointer is normally still over a button being held down.
    if (!isEnabled())
        return m_disabled;
    if (isDown() || isChecked())
        return m_pressed;
    if (m_hovered)
        return m_hover;
    return m_normal;
}

void DBitmapButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();

    if (!m_skin.isNull()) {
        const QSize skin = LogicalSize(m_skin);
        // Starts the tile where a pattern laid from the parent's origin would be: at x = 70 with a
        // skin 32 wide, 70 % 32 = 6, so column 6 comes first. The lower bound of 1 avoids dividing
        // by zero if a size rounds to 0.
        const QPoint origin(pos().x() % std::max(1, skin.width()),
                            pos().y() % std::max(1, skin.height()));
        p.drawTiledPixmap(r, m_skin, origin);
    }

    const bool down = isEnabled() && (isDown() || isChecked());
    const bool hot = isEnabled() && m_hovered;
    if (down || hot) {
        QColor accent = palette().color(QPalette::Active, QPalette::Highlight);
        QColor fill = accent;
        fill.setAlpha(down ? 80 : 36);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(down ? accent.darker(130) : accent, 1));
        p.setBrush(fill);
        // Half a pixel inwards puts the 1-pixel antialiased pen on pixel centres, so the straight
        // edges stay sharp.
        p.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.restore();
    }

    // Pressed content sinks by one pixel, as a flat toolbar button does.
    const int shift = down ? 1 : 0;
    const QSize image = ImageSize();
    const QPixmap& pixmap = CurrentImage();
    if (!pixmap.isNull()) {
        const QSize own = LogicalSize(pixmap);
        const int x = (r.width() - own.width()) / 2 + shift;
        // Centred in the height of the tallest state image: 16 pixels in a 24-pixel row start at 4
        // + 4 = 8. The caption below uses that same row height, so it keeps its line when the
        // image changes size.
        const int y = kPadTop + (image.height() - own.height()) / 2 + shift;
        p.drawPixmap(x, y, pixmap);
    }

    if (!text().isEmpty()) {
        const int top = kPadTop + image.height() + (image.height() > 0 ? kGap : 0);
        const QRect textRect(shift, top + shift, r.width(), r.height() - top);
        style()->drawItemText(&p, textRect,
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextShowMnemonic
                                  | Qt::TextSingleLine,
                              palette(), isEnabled(), text(), QPalette::ButtonText);
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = r.adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void DBitmapButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QPushButton::enterEvent(event);
}

void DBitmapButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QPushButton::leaveEvent(event);
}

void DBitmapButton::changeEvent(QEvent* event)
{
    // Either can change the caption's measured size and with it sizeHint; enabling or disabling
    // changes only the look, so a repaint is enough.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateGeometry();
    if (event->type() == QEvent::EnabledChange)
        update();
    QPushButton::changeEvent(event);
}
