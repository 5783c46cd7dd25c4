#include "BtnToolBar.h"

#include "DBitmapButton.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>
#include <cstdint>

namespace {
constexpr int kFirstX = 7;        // items start right of the grip
constexpr int kSeparatorWidth = 4;
constexpr int kMinLeft = 50;      // the host keeps the strip's left 50 pixels for itself
constexpr int kSlideStep = 30;
constexpr int kSlideInterval = 10;  // ms
constexpr int kGripNear = 1;      // grip: 1..4 pixels from the left edge
constexpr int kGripFar = 4;

const QColor kWhite(255, 255, 255);
const QColor kShadow(150, 150, 150);
const QColor kFace(212, 208, 200);
}  // namespace

CBtnToolBar::CBtnToolBar() : QWidget(nullptr)
{
    setMouseTracking(true);
    // No ground of its own: the host's band shows between grip, separators and buttons.
    setAutoFillBackground(false);
    m_slideTimer = new QTimer(this);
    m_slideTimer->setInterval(kSlideInterval);
    connect(m_slideTimer, &QTimer::timeout, this, &CBtnToolBar::OnSlideTick);
}

CBtnToolBar::~CBtnToolBar()
{
    m_slideTimer->stop();
    for (Item& item : m_items)
        delete item.button;
    m_items.clear();
}

void CBtnToolBar::SetSharedBitmap(const QPixmap& bitmap) { m_sharedBitmap = bitmap; }

bool CBtnToolBar::Create(QWidget* parent, const QRect& rect, int id)
{
    if (!parent)
        return false;
    setParent(parent);  // hides it: the module shows the strip with its dialog
    setGeometry(rect);
    m_id = id;
    hide();
    return true;
}

void CBtnToolBar::SetInterface(IBtnToolBar* callback) { m_callback = callback; }

int CBtnToolBar::GetDlgCtrlID() const { return m_id; }

void CBtnToolBar::AddButton(int id, const QString& caption, const QPixmap& first,
                            const QPixmap& second, const QPixmap& third)
{
    auto* button = new DBitmapButton(this);
    // A toolbar click must not pull the focus away from the module's grid.
    button->setFocusPolicy(Qt::NoFocus);
    button->Create(caption, QRect(m_nextX, 0, 0, 0), this, id);
    button->SetBitmap(first, third, second, third, m_sharedBitmap);
    connect(button, &DBitmapButton::Command, this, [this](int buttonId) { OnButtonClicked(buttonId); });
    m_items.push_back(Item{0, button, m_nextX});
    m_nextX += button->width();
    setGeometry(x(), y(), m_nextX, height());
}

void CBtnToolBar::AddSeparator()
{
    m_items.push_back(Item{1, nullptr, m_nextX});
    m_nextX += kSeparatorWidth;
}

int CBtnToolBar::NextX() const { return m_nextX; }

DBitmapButton* CBtnToolBar::Button(int id) const
{
    for (const Item& item : m_items)
        if (item.kind == 0 && item.button->GetDlgCtrlID() == id)
            return item.button;
    return nullptr;
}

void CBtnToolBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int h = height();

    // Grip: a raised double ridge; each run ends one pixel short, as a pen line does.
    p.fillRect(3, 2, 1, 1, kWhite);
    p.fillRect(2, 2, 1, h - 5, kWhite);
    p.fillRect(4, 2, 1, h - 5, kShadow);
    p.fillRect(3, h - 3, 2, 1, kShadow);
    p.fillRect(3, 3, 1, h - 6, kFace);

    // Separators: a sunken groove two pixels wide.
    for (const Item& item : m_items) {
        if (item.kind != 1)
            continue;
        const int left = item.x + 1;
        const int cy = h - 5;
        p.fillRect(left, 3, 1, 1, kShadow);
        p.fillRect(left, 3, 1, cy - 1, kShadow);
        p.fillRect(left + 1, 3, 1, cy, kWhite);
        p.fillRect(left, 3 + cy - 1, 2, 1, kWhite);
    }
}

bool CBtnToolBar::HitGrip(const QPointF& local)
{
    const int d = qFloor(local.x());
    m_onGrip = d >= kGripNear && d <= kGripFar;
    if (m_onGrip)
        m_gripOffset = d;
    return m_onGrip;
}

void CBtnToolBar::UpdateCursor()
{
    if (m_onGrip)
        setCursor(Qt::SizeHorCursor);
    else
        unsetCursor();
}

void CBtnToolBar::mousePressEvent(QMouseEvent* event)
{
    HitGrip(event->position());
    UpdateCursor();
    if (event->button() == Qt::LeftButton && m_onGrip)
        m_dragging = true;  // the press grabs the mouse until the release
    QWidget::mousePressEvent(event);
}

void CBtnToolBar::mouseMoveEvent(QMouseEvent* event)
{
    m_tracking = true;
    if (m_dragging && !(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a popup, a lost grab): the drag is over.
        m_dragging = false;
        m_onGrip = false;
    }
    if (m_dragging && m_onGrip && parentWidget()) {
        const int mouseX = parentWidget()->mapFromGlobal(event->globalPosition()).toPoint().x();
        const int dx = mouseX - (x() + m_gripOffset);
        if (dx != 0)
            MoveBy(dx);
    } else if (!m_dragging) {
        HitGrip(event->position());
        UpdateCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void CBtnToolBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_onGrip = false;
    }
    QWidget::mouseReleaseEvent(event);
}

void CBtnToolBar::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && HitGrip(event->position()))
        m_slideTimer->start();
    UpdateCursor();
    // Not passed on: the second click of a double click starts no drag.
}

void CBtnToolBar::leaveEvent(QEvent* event)
{
    m_tracking = false;
    m_onGrip = false;
    unsetCursor();
    QWidget::leaveEvent(event);
}

void CBtnToolBar::OnButtonClicked(int id)
{
    if (m_callback)
        m_callback->OnBtnToolBarBnClicked(m_id, id & 0xFFFF);
}

void CBtnToolBar::OnSlideTick()
{
    int left = x() - kSlideStep;
    if (left < kMinLeft) {
        m_slideTimer->stop();
        left = kMinLeft;
    }
    move(left, y());
}

void CBtnToolBar::MoveBy(int dx)
{
    if (m_moving || !parentWidget())
        return;
    m_moving = true;
    std::int64_t left = std::int64_t(x()) + dx;
    const int right = parentWidget()->width();
    if (left + width() > right)
        left = right - width();
    if (left < kMinLeft)
        left = kMinLeft;
    move(int(left), y());
    m_moving = false;
}
