/*
 * Draws a row of framed text panes from left to right and closes it with an empty frame over any
 * width left. Box widths are worked out afresh from the texts and the parent's font at each
 * layout, so a changed text needs only a repaint. Painting and the query for the visible text
 * share that layout, which keeps them in agreement about where the strip's right edge cuts a pane.
 */
#include "StatusStrip.h"

#include "UiPaint.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

CStatusStrip::CStatusStrip(QWidget* parent) : QWidget(parent) {}

bool CStatusStrip::Attach(QWidget* placeholder)
{
    if (!placeholder || !placeholder->parentWidget())
        return false;
    // Read before the placeholder is hidden, and relative to its parent, so the answer holds even
    // while the dialog itself is not yet on screen.
    const bool visible = placeholder->isVisibleTo(placeholder->parentWidget());
    // The parent comes first because stackUnder works only between siblings; setParent also hides
    // the strip, so visibility is applied last.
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

// Without redraw the text is stored but no repaint is requested, so several panes can be filled
// and painted once. An index out of range is ignored.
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

// Under a parent, the strip's own font plays no part in measuring or painting.
QFont CStatusStrip::PaneFont() const
{
    const QWidget* parent = parentWidget();
    return parent ? parent->font() : font();
}

int CStatusStrip::PaneWidth(const Pane& pane, const QFontMetrics& fm)
{
    // The text goes from left + 2 to the box's right edge less 2, with a pixel to spare:
    // a label cut on the left ("入：" for "收入：") reads as another figure.
    return pane.text.isEmpty() ? pane.width : std::max(pane.width, fm.horizontalAdvance(pane.text) + 6);
}

int CStatusStrip::WholeWidth() const
{
    const QFontMetrics fm(PaneFont());
    int width = 0;
    // Pane widths 50 and 30 give 51 + 31 = 82: boxes at 0 to 49 and 51 to 80, with no room left
    // for the closing frame.
    for (const Pane& pane : m_panes)
        width += PaneWidth(pane, fm) + 1;  // each box and the pixel after it
    return width;
}

std::vector<CStatusStrip::PaneBox> CStatusStrip::Layout() const
{
    const QFontMetrics fm(PaneFont());
    const QRect client = rect();
    const int top = client.top();
    const int bottom = client.top() + client.height();  // exclusive
    const int R = client.left() + client.width() - 1;
    std::vector<PaneBox> boxes;
    int left = client.left();
    for (const Pane& pane : m_panes) {
        if (left >= R)
            break;
        const int width = PaneWidth(pane, fm);
        const int d = std::min(left + width - 1, R);
        boxes.push_back({left, d, QRect(QPoint(left + 2, top), QPoint(d - 2, bottom - 1))});
        left = d + 2;
    }
    return boxes;
}

QString CStatusStrip::ShownPaneText(int pane) const
{
    const std::vector<PaneBox> boxes = Layout();
    if (pane < 0 || pane >= int(boxes.size()))
        return QString();
    const QString& text = m_panes[std::size_t(pane)].text;
    const QFontMetrics fm(PaneFont());
    const int room = boxes[std::size_t(pane)].textRect.width();
    // Right-aligned: what a narrow box cuts is the start of the text.
    int from = 0;
    while (from < text.size() && fm.horizontalAdvance(text.mid(from)) > room)
        ++from;
    return text.mid(from);
}

void CStatusStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    p.fillRect(client, palette().color(QPalette::Button));
    p.setBackgroundMode(Qt::TransparentMode);
    p.setFont(PaneFont());
    const QColor pen(159, 159, 159);

    const int top = client.top();
    const int bottom = client.top() + client.height();  // exclusive
    const int R = client.left() + client.width() - 1;
    const std::vector<PaneBox> boxes = Layout();
    // Layout may stop early but skips no pane, so box i belongs to pane i.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const PaneBox& box = boxes[i];
        uipaint::FrameInclusive(p, box.left, top, box.right, bottom - 1, pen);
        p.setPen(m_panes[i].color);
        p.drawText(box.textRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, m_panes[i].text);
    }
    const int left = boxes.empty() ? client.left() : boxes.back().right + 2;
    if (left < R)
        uipaint::FrameInclusive(p, left, top, R, bottom - 1, pen);
}
