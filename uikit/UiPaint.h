// Pixel-exact drawing helpers shared by the kit's owner-drawn widgets.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <cstdlib>

namespace uipaint {

// Solid rectangle of w × h pixels at (x, y); negative sizes count leftwards/upwards.
inline void FillSolid(QPainter& p, int x, int y, int w, int h, const QColor& c)
{
    if (w < 0) { x += w; w = -w; }
    if (h < 0) { y += h; h = -h; }
    if (w > 0 && h > 0)
        p.fillRect(QRect(x, y, w, h), c);
}

inline void SetPixel(QPainter& p, int x, int y, const QColor& c) { p.fillRect(QRect(x, y, 1, 1), c); }

// A line that, like the classic line call, leaves out its end point. Our lines are all
// horizontal, vertical or at 45 degrees, so stepping both axes at once is exact.
inline void Line(QPainter& p, int x0, int y0, int x1, int y1, const QColor& c)
{
    const int dx = (x1 > x0) - (x1 < x0);
    const int dy = (y1 > y0) - (y1 < y0);
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int i = 0; i < n; ++i)
        SetPixel(p, x0 + i * dx, y0 + i * dy, c);
}

// Top and left sides in one colour, right and bottom (the full length) in the other.
inline void Draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight)
{
    const int x = r.x(), y = r.y(), cx = r.width(), cy = r.height();
    FillSolid(p, x, y, cx - 1, 1, topLeft);
    FillSolid(p, x, y, 1, cy - 1, topLeft);
    FillSolid(p, x + cx, y, -1, cy, bottomRight);
    FillSolid(p, x, y + cy, cx, -1, bottomRight);
}

// Box outline whose corners (left, top) and (right, bottom) are both drawn.
inline void FrameInclusive(QPainter& p, int left, int top, int right, int bottom, const QColor& c)
{
    if (right < left || bottom < top)
        return;
    FillSolid(p, left, top, right - left + 1, 1, c);
    FillSolid(p, left, bottom, right - left + 1, 1, c);
    FillSolid(p, left, top, 1, bottom - top + 1, c);
    FillSolid(p, right, top, 1, bottom - top + 1, c);
}

}  // namespace uipaint
