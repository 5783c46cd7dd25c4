#include "StatusStrip.h"

#include "UiPaint.h"

#include <QPainter>

#include <algorithm>

CStatusStrip::CStatusStrip(QWidget* parent) : QWidget(parent) {}

bool CStatusStrip::Attach(QWidget* placeholder)
{
    if (!placeholder || !placeholder->parentWidget())
        return false;
    const bool visible = placeholder->isVisibleTo(placeholder->parentWidget());
    setParent(placeholder->parentWidget());
    setGeometry(placeholder->geometry());
    stackUnder(placeholder);
    placeholder->hide();
    setVisible(visible);
    return true;
}

void CStatusStrip::AddPane(int width, const QColor& color)
{
    m_panes.push_back({width, QString(), color});
}

void CStatusStrip::SetPaneText(int pane, const QString& text, bool redraw)
{
    if (pane < 0 || pane >= int(m_panes.size()))
        return;
    m_panes[pane].text = text;
    if (redraw)
        update();
}

QString CStatusStrip::GetPaneText(int pane) const
{
    if (pane < 0 || pane >= int(m_panes.size()))
        return QString();
    return m_panes[pane].text;
}

void CStatusStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, palette().color(QPalette::Button));
    p.setBackgroundMode(Qt::TransparentMode);
    if (const QWidget* parent = parentWidget())
        p.setFont(parent->font());
    const QColor pen(159, 159, 159);

    const int top = client.top();
    const int bottom = client.top() + client.height();  // exclusive
    const int R = client.left() + client.width() - 1;
    int left = client.left();
    for (const Pane& pane : m_panes) {
        if (left >= R)
            break;
        const int d = std::min(left + pane.width - 1, R);
        uipaint::FrameInclusive(p, left, top, d, bottom - 1, pen);
        p.setPen(pane.color);
        const QRect textRect(QPoint(left + 2, top), QPoint(d - 2, bottom - 1));
        p.drawText(textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, pane.text);
        left = d + 2;
    }
    if (left < R)
        uipaint::FrameInclusive(p, left, top, R, bottom - 1, pen);
}
