#include "MoveBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Stands in for the inverted outline on the display: a halftone bar over the parent
// that neither takes the mouse nor changes what lies below once it is gone.
class MoveBarOutline : public QWidget {
public:
    explicit MoveBarOutline(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QBrush(QColor(0, 0, 0), Qt::Dense4Pattern));
    }
};

// Start of a span of `length` moved to `start`, kept inside [lo, lo + extent): not before lo,
// and pulled back when its end would pass lo + extent.
int ClampInto(int start, int length, int lo, int extent)
{
    start = std::max(start, lo);
    if (start + length > lo + extent)
        start = lo + extent - length;
    return start;
}

}  // namespace

CMoveBar::CMoveBar() : QWidget(nullptr)
{
    setCursor(Qt::SizeHorCursor);
}

CMoveBar::~CMoveBar()
{
    delete m_overlay.data();
}

bool CMoveBar::Create(QWidget* parent, const QRect& rect, int id)
{
    if (!parent)
        return false;
    setParent(parent);
    setGeometry(rect);
    m_id = id;
    show();
    return true;
}

void CMoveBar::SetHorizontal(bool horizontal)
{
    m_horizontal = horizontal;
    setCursor(horizontal ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

QRect CMoveBar::ParentScreenRect() const
{
    const QWidget* parent = parentWidget();
    if (!parent)
        return QRect();
    return QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
}

void CMoveBar::ShowOutline()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    if (!m_overlay)
        m_overlay = new MoveBarOutline(parent);
    m_overlay->setGeometry(QRect(parent->mapFromGlobal(m_outline.topLeft()), m_outline.size()));
    m_overlay->raise();
    m_overlay->show();
}

void CMoveBar::HideOutline()
{
    if (m_overlay)
        m_overlay->hide();
}

void CMoveBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Qt keeps the mouse with the pressed widget until release: that is the capture.
    const QPoint pos = event->globalPosition().toPoint();
    m_dragging = true;
    m_outline = QRect(mapToGlobal(QPoint(0, 0)), size());
    m_offset = m_horizontal ? m_outline.top() - pos.y() : m_outline.left() - pos.x();
    m_lastPos = pos;
    ShowOutline();
}

void CMoveBar::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->globalPosition().toPoint();
    if (!m_dragging)
        return;
    const QRect parent = ParentScreenRect();
    if (!m_horizontal) {
        if (pos.x() == m_lastPos.x())
            return;
        m_outline.moveLeft(ClampInto(pos.x() + m_offset, m_outline.width(), parent.left(), parent.width()));
    } else {
        if (pos.y() == m_lastPos.y())
            return;
        m_outline.moveTop(ClampInto(pos.y() + m_offset, m_outline.height(), parent.top(), parent.height()));
    }
    ShowOutline();
    m_lastPos = pos;
}

void CMoveBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    HideOutline();
    m_dragging = false;
    const QWidget* parent = parentWidget();
    const QPoint origin = parent ? parent->mapFromGlobal(m_outline.topLeft()) : m_outline.topLeft();
    // The bar stays where it is; the owner moves it and lays out its panes anew.
    if (m_callback) {
        if (m_horizontal)
            m_callback->OnMoveBarEndMove(m_id, origin.y(), origin.y() + m_outline.height());
        else
            m_callback->OnMoveBarEndMove(m_id, origin.x(), origin.x() + m_outline.width());
    }
}

int MoveBarLeftWithin(int left, int barWidth, int viewWidth)
{
    const int room = viewWidth - std::max(0, barWidth);
    const int lower = kMoveBarMinPane;
    const int upper = room - kMoveBarMinPane;
    if (upper < lower)
        return std::max(1, room / 2);
    return std::clamp(left, lower, upper);
}
