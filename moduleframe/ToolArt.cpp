/*
 * Draws toolbar and menu pictures with QPainter instead of loading them from image files. Every
 * glyph has a small function that paints on a 24 by 24 grid through a Pen, which tints the shared
 * palette for the wanted tone. PaintToolGlyph scales that grid to the requested size and picks the
 * function from kPainters by the glyph's enum value, so table and enum must keep the same order.
 * PaintKeyedGlyph turns the normal picture into one without partial transparency, for menus that
 * cut out a key colour. AddToolBitmaps and AddStripButtons register pictures, captions and Alt
 * keys with a module's resources; the pictures are painted only when asked for.
 */
#include "ToolArt.h"

#include "ModuleResources.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>
#include <cstddef>
#include <iterator>

namespace {

// One palette for every picture; no pure red or pure black, which the menus use as key colours.
const QColor kInk(52, 58, 70);
const QColor kPaper(250, 250, 246);
const QColor kGreen(46, 160, 67);
const QColor kBlue(40, 110, 200);
const QColor kRedish(214, 58, 48);
const QColor kGold(232, 176, 40);
const QColor kGrey(140, 146, 156);
const QColor kTeal(24, 150, 150);
const QColor kViolet(128, 84, 190);

// Lighter and darker scale the brightness by 1.18 either way: kGreen, whose largest channel is
// 160, goes to about 188 when hot and about 135 when pressed. Near-white paper has little room
// above it, so a hot glyph shows mostly in its coloured parts.
QColor Tone(QColor c, GlyphTone tone)
{
    switch (tone) {
    case GlyphTone::Hot: return c.lighter(118);
    case GlyphTone::Pressed: return c.darker(118);
    case GlyphTone::Normal: break;
    }
    return c;
}

// Holds the painter by reference, so it must not outlive it. Brush and pen set here stay on the
// painter until replaced; a glyph function that wants an unfilled shape therefore has to set
// Qt::NoBrush itself.
struct Pen {
    QPainter& p;
    GlyphTone tone;
    void fill(const QColor& c) const { p.setBrush(Tone(c, tone)); }
    void ink(qreal w = 1.4) const { p.setPen(QPen(Tone(kInk, tone), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }
    void line(const QColor& c, qreal w) const { p.setPen(QPen(Tone(c, tone), w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin)); }
};

// Leaves the ink pen and the paper brush set for whatever is drawn next. The outline skips the top
// right corner and the two extra lines draw the folded flap: for the 13 by 17 sheet at (3.5, 2.5)
// the cut runs from (11.5, 2.5) to (16.5, 7.5).
void Sheet(const Pen& pen, QRectF r)
{
    pen.ink();
    pen.fill(kPaper);
    QPainterPath path;
    const qreal fold = 5;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    pen.p.drawPath(path);
    pen.p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    pen.p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// The colour stays as the brush afterwards, which Coin relies on for its inner ring.
void Badge(const Pen& pen, QPointF c, qreal radius, const QColor& color)
{
    pen.ink(1.2);
    pen.fill(color);
    pen.p.drawEllipse(c, radius, radius);
}

// The head is two strokes of 4.2 units going back from the tip, 0.6 radians (about 34 degrees) to
// either side of the shaft. For the upward arrow in DrawSort, from (7.5, 20) to (7.5, 4), they end
// near (9.9, 7.5) and (5.1, 7.5). Only the pen is changed, so the caller's brush survives.
void Arrow(const Pen& pen, QPointF from, QPointF to, const QColor& color, qreal w = 2.2)
{
    pen.line(color, w);
    pen.p.drawLine(from, to);
    const qreal a = std::atan2(to.y() - from.y(), to.x() - from.x());
    const qreal head = 4.2;
    pen.p.drawLine(to, to - QPointF(head * std::cos(a - 0.6), head * std::sin(a - 0.6)));
    pen.p.drawLine(to, to - QPointF(head * std::cos(a + 0.6), head * std::sin(a + 0.6)));
}

// The ring lies 2.5 units inside the rim, so r has to be larger than that; the callers pass 7 and
// 9.5.
void Coin(const Pen& pen, QPointF c, qreal r)
{
    Badge(pen, c, r, kGold);
    pen.line(kInk, 1.2);
    pen.p.drawEllipse(c, r - 2.5, r - 2.5);
}

void DrawAdd(const Pen& pen)
{
    QPainter& p = pen.p;
    Sheet(pen, QRectF(3.5, 2.5, 13, 17));
    Badge(pen, QPointF(16.5, 16.5), 5.5, kGreen);
    pen.line(kPaper, 2);
    p.drawLine(QPointF(16.5, 13.5), QPointF(16.5, 19.5));
    p.drawLine(QPointF(13.5, 16.5), QPointF(19.5, 16.5));
}

void DrawEdit(const Pen& pen)
{
    QPainter& p = pen.p;
    Sheet(pen, QRectF(3.5, 2.5, 13, 17));
    QPainterPath pencil;
    pencil.moveTo(20.5, 7.5);
    pencil.lineTo(22.5, 9.5);
    pencil.lineTo(12.5, 19.5);
    pencil.lineTo(9.5, 20.5);
    pencil.lineTo(10.5, 17.5);
    pencil.closeSubpath();
    pen.ink(1.2);
    pen.fill(kGold);
    p.drawPath(pencil);
}

void DrawDelete(const Pen& pen)
{
    QPainter& p = pen.p;
    Sheet(pen, QRectF(3.5, 2.5, 13, 17));
    Badge(pen, QPointF(16.5, 16.5), 5.5, kRedish);
    pen.line(kPaper, 2);
    p.drawLine(QPointF(14.2, 14.2), QPointF(18.8, 18.8));
    p.drawLine(QPointF(18.8, 14.2), QPointF(14.2, 18.8));
}

// The arrow's shaft and the short stroke down from its start meet at (21, 5), making one bent
// arrow that turns back over the coin.
void DrawRepay(const Pen& pen)
{
    QPainter& p = pen.p;
    Coin(pen, QPointF(9.5, 13.5), 7);
    Arrow(pen, QPointF(21, 5), QPointF(14, 5), kBlue);
    pen.line(kBlue, 2.2);
    p.drawLine(QPointF(21, 5), QPointF(21, 11));
}

void DrawSettle(const Pen& pen)
{
    QPainter& p = pen.p;
    Badge(pen, QPointF(12, 12), 9, kGreen);
    pen.line(kPaper, 2.6);
    p.drawPolyline(QPolygonF({QPointF(7.5, 12.5), QPointF(10.8, 15.8), QPointF(16.8, 8.5)}));
}

// The order makes the depth: the blank sheet goes behind the body, which covers its lower edge
// from 8.5 to 9.5, and the printed sheet is painted last, over the body's front.
void DrawPrint(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kPaper);
    p.drawRect(QRectF(7.5, 2.5, 9, 7));
    pen.fill(kGrey);
    p.drawRoundedRect(QRectF(2.5, 8.5, 19, 9), 2, 2);
    pen.fill(kPaper);
    p.drawRect(QRectF(6.5, 14.5, 11, 7));
    pen.line(kGrey, 1);
    p.drawLine(QPointF(8.5, 17.5), QPointF(15.5, 17.5));
    p.drawLine(QPointF(8.5, 19.5), QPointF(13.5, 19.5));
}

void DrawExport(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kPaper);
    p.drawRect(QRectF(2.5, 3.5, 14, 17));
    pen.line(kGreen, 1.2);
    for (qreal y : {8.5, 12.5, 16.5})
        p.drawLine(QPointF(4.5, y), QPointF(14.5, y));
    p.drawLine(QPointF(8.5, 5.5), QPointF(8.5, 18.5));
    Arrow(pen, QPointF(12, 12), QPointF(22, 12), kBlue);
}

void DrawMode(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kPaper);
    p.drawRect(QRectF(2.5, 3.5, 19, 17));
    pen.fill(kTeal);
    p.drawRect(QRectF(2.5, 3.5, 7, 17));
    pen.line(kGrey, 1.2);
    for (qreal y : {8.5, 12.5, 16.5})
        p.drawLine(QPointF(12, y), QPointF(19.5, y));
}

void DrawSort(const Pen& pen)
{
    Arrow(pen, QPointF(7.5, 20), QPointF(7.5, 4), kBlue);
    Arrow(pen, QPointF(16.5, 4), QPointF(16.5, 20), kTeal);
}

// Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one runs
// from 40 to 320 degrees and leaves the gap on the right.
void DrawRefresh(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.line(kGreen, 2.4);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(4, 4, 16, 16), 40 * 16, 280 * 16);
    const qreal a = qDegreesToRadians(40.0);
    // The y term is subtracted because painter coordinates grow downwards while arc angles grow
    // upwards. The tip comes out near (18.1, 6.9), exactly where the arc begins, and the two
    // strokes from it form the arrow head.
    const QPointF tip(12 + 8 * std::cos(a), 12 - 8 * std::sin(a));
    p.drawLine(tip, tip + QPointF(-5, -1));
    p.drawLine(tip, tip + QPointF(1, -5));
}

void DrawOpen(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kGold);
    QPainterPath folder;
    folder.moveTo(2.5, 5.5);
    folder.lineTo(9.5, 5.5);
    folder.lineTo(11.5, 7.5);
    folder.lineTo(20.5, 7.5);
    folder.lineTo(20.5, 19.5);
    folder.lineTo(2.5, 19.5);
    folder.closeSubpath();
    p.drawPath(folder);
    // The front flap shares the folder's two bottom corners but leans right at the top, so the
    // darker back stays visible above and to the left of it.
    pen.fill(kGold.lighter(125));
    p.drawPolygon(QPolygonF({QPointF(5.5, 11.5), QPointF(22.5, 11.5), QPointF(20.5, 19.5), QPointF(2.5, 19.5)}));
}

void DrawSave(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kBlue);
    p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
    pen.fill(kPaper);
    p.drawRect(QRectF(6.5, 3.5, 11, 6));
    p.drawRect(QRectF(6.5, 13.5, 11, 7));
}

void DrawFind(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink(1.4);
    pen.fill(kPaper);
    p.drawEllipse(QPointF(10, 10), 6.5, 6.5);
    pen.line(kInk, 3);
    p.drawLine(QPointF(15, 15), QPointF(21, 21));
}

void DrawAccount(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kGrey.lighter(130));
    p.drawPolygon(QPolygonF({QPointF(2.5, 8.5), QPointF(12, 2.5), QPointF(21.5, 8.5)}));
    for (qreal x : {5.0, 10.5, 16.0})
        p.drawRect(QRectF(x, 10, 3, 7.5));
    pen.fill(kGrey);
    p.drawRect(QRectF(2.5, 18.5, 19, 3));
}

void DrawCurrency(const Pen& pen)
{
    QPainter& p = pen.p;
    Coin(pen, QPointF(12, 12), 9.5);
    pen.line(kInk, 1.6);
    p.drawLine(QPointF(8.5, 7.5), QPointF(12, 12));
    p.drawLine(QPointF(15.5, 7.5), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(12, 17.5));
    p.drawLine(QPointF(9, 12.5), QPointF(15, 12.5));
    p.drawLine(QPointF(9, 15), QPointF(15, 15));
}

void DrawPerson(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kBlue.lighter(150));
    p.drawEllipse(QPointF(12, 8), 4.5, 4.5);
    // The half-ellipse box reaches down to 27.5, below the 24 unit grid, but only its upper half
    // is drawn: the shoulders end on the flat chord at 20.5.
    p.drawChord(QRectF(4, 13.5, 16, 14), 0, 180 * 16);
}

void DrawCalendar(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kPaper);
    p.drawRect(QRectF(3.5, 4.5, 17, 16));
    pen.fill(kRedish);
    p.drawRect(QRectF(3.5, 4.5, 17, 4));
    pen.line(kGrey, 1.4);
    // A point drawn with a round cap is a dot as wide as the pen, so the pen width of 1.4 sets the
    // size of the day marks.
    for (qreal y : {12.0, 16.0})
        for (qreal x : {7.0, 11.0, 15.0})
            p.drawPoint(QPointF(x, y));
}

void DrawChart(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kGreen);
    p.drawRect(QRectF(4.5, 12.5, 4, 8));
    pen.fill(kBlue);
    p.drawRect(QRectF(10.5, 6.5, 4, 14));
    pen.fill(kGold);
    p.drawRect(QRectF(16.5, 9.5, 4, 11));
}

void DrawSettings(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.ink();
    pen.fill(kGrey);
    QPainterPath gear;
    // Sixteen corners 22.5 degrees apart, with the radius alternating between 9.5 and 7, give
    // eight teeth. The first corner is (21.5, 12).
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * M_PI / 8;
        const qreal r = (i % 2) ? 7.0 : 9.5;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        i == 0 ? gear.moveTo(pt) : gear.lineTo(pt);
    }
    gear.closeSubpath();
    p.drawPath(gear);
    pen.fill(kPaper);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void DrawHelp(const Pen& pen)
{
    QPainter& p = pen.p;
    Badge(pen, QPointF(12, 12), 9.5, kBlue);
    pen.line(kPaper, 2.2);
    p.setBrush(Qt::NoBrush);
    // From 60 degrees below three o'clock the arc goes counter-clockwise over the top to nine
    // o'clock, which is the bow of the question mark; the stem and the dot follow below it.
    p.drawArc(QRectF(8.5, 6, 7, 7), -60 * 16, 240 * 16);
    p.drawLine(QPointF(12, 13), QPointF(12, 14.5));
    p.drawPoint(QPointF(12, 18));
}

void DrawList(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.line(kTeal, 2.2);
    for (qreal y : {6.0, 12.0, 18.0}) {
        p.drawPoint(QPointF(4.5, y));
        p.drawLine(QPointF(8.5, y), QPointF(20.5, y));
    }
}

void DrawInfo(const Pen& pen)
{
    QPainter& p = pen.p;
    Badge(pen, QPointF(12, 12), 9.5, kTeal);
    pen.line(kPaper, 2.4);
    p.drawPoint(QPointF(12, 7.5));
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
}

// The shackle is drawn first, so that the body, which starts at 10.5, covers the ends of its legs
// at 11.
void DrawLock(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.line(kInk, 2);
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(7, 3.5, 10, 12), 0, 180 * 16);
    p.drawLine(QPointF(7, 9.5), QPointF(7, 11));
    p.drawLine(QPointF(17, 9.5), QPointF(17, 11));
    pen.ink();
    pen.fill(kGold);
    p.drawRoundedRect(QRectF(4.5, 10.5, 15, 10), 2, 2);
}

void DrawExit(const Pen& pen)
{
    QPainter& p = pen.p;
    pen.line(kViolet, 2.4);
    p.setBrush(Qt::NoBrush);
    // Starts at 120 degrees and spans 300, so it ends at 60: the 60 degree gap at the top is where
    // the vertical stroke passes through.
    p.drawArc(QRectF(4, 5, 16, 16), 120 * 16, 300 * 16);
    p.drawLine(QPointF(12, 2.5), QPointF(12, 11));
}

// One painter per glyph, in the order of ToolGlyph (checked below).
struct GlyphPainter {
    ToolGlyph glyph;
    void (*paint)(const Pen&);
};
// Draw indexes this table by enum value, so a new glyph needs its entry at the same position as in
// ToolGlyph. A misplaced entry stops the build at the static_assert instead of showing a wrong
// picture.
constexpr GlyphPainter kPainters[] = {
    {ToolGlyph::Add, DrawAdd},
    {ToolGlyph::Edit, DrawEdit},
    {ToolGlyph::Delete, DrawDelete},
    {ToolGlyph::Repay, DrawRepay},
    {ToolGlyph::Settle, DrawSettle},
    {ToolGlyph::Print, DrawPrint},
    {ToolGlyph::Export, DrawExport},
    {ToolGlyph::Mode, DrawMode},
    {ToolGlyph::Sort, DrawSort},
    {ToolGlyph::Refresh, DrawRefresh},
    {ToolGlyph::Open, DrawOpen},
    {ToolGlyph::Save, DrawSave},
    {ToolGlyph::Find, DrawFind},
    {ToolGlyph::Account, DrawAccount},
    {ToolGlyph::Currency, DrawCurrency},
    {ToolGlyph::Person, DrawPerson},
    {ToolGlyph::Calendar, DrawCalendar},
    {ToolGlyph::Chart, DrawChart},
    {ToolGlyph::Settings, DrawSettings},
    {ToolGlyph::Help, DrawHelp},
    {ToolGlyph::List, DrawList},
    {ToolGlyph::Info, DrawInfo},
    {ToolGlyph::Lock, DrawLock},
    {ToolGlyph::Exit, DrawExit},
};

constexpr bool InGlyphOrder()
{
    for (std::size_t i = 0; i < std::size(kPainters); ++i)
        if (static_cast<std::size_t>(kPainters[i].glyph) != i)
            return false;
    // The expected count is taken from Exit, which therefore has to stay the last enumerator; put
    // new glyphs before it.
    return std::size(kPainters) == static_cast<std::size_t>(ToolGlyph::Exit) + 1;
}
static_assert(InGlyphOrder(), "kPainters must list every ToolGlyph once, in its order");

void Draw(ToolGlyph glyph, const Pen& pen)
{
    const auto i = static_cast<std::size_t>(glyph);
    // A value outside the enum paints nothing, so the caller gets a fully transparent picture.
    if (i < std::size(kPainters))
        kPainters[i].paint(pen);
}

}  // namespace

// The glyph functions know only the 24 unit grid; the scale set here maps it to size pixels. At
// 48, a pen of 1.4 units becomes 2.8 pixels wide.
QPixmap PaintToolGlyph(ToolGlyph glyph, GlyphTone tone, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    // The shift comes after the scale, so it counts in grid units: 0.6 pixel at size 24 and 1.2 at
    // size 48. It makes the glyph look pushed in.
    if (tone == GlyphTone::Pressed)
        p.translate(0.6, 0.6);
    Draw(glyph, Pen{p, tone});
    return pixmap;
}

// Pixels with an alpha below 110 become the key colour and the rest become opaque, so antialiased
// edges turn into hard ones. A channel of 52 at alpha 200 gives (52 * 200 + 255 * 55) / 255 = 95.
QImage PaintKeyedGlyph(ToolGlyph glyph, int size, QColor key)
{
    // Format_ARGB32 keeps the channels unmultiplied by alpha, which the blend below needs;
    // premultiplied ones would be weighted by alpha twice.
    QImage art = PaintToolGlyph(glyph, GlyphTone::Normal, size).toImage().convertToFormat(QImage::Format_ARGB32);
    QImage out(size, size, QImage::Format_RGB32);
    const QRgb keyRgb = key.rgb();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb px = art.pixel(x, y);
            const int a = qAlpha(px);
            QRgb value = keyRgb;
            if (a >= 110) {
                // Solid pixel, blended towards white rather than the key so no key-coloured fringe remains.
                const auto mix = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
                value = qRgb(mix(qRed(px)), mix(qGreen(px)), mix(qBlue(px)));
                // A drawn pixel that happens to equal the key would be cut out as a hole. Flipping
                // the lowest bit of red moves it one step away, invisible to the eye.
                if (value == keyRgb)
                    value = qRgb(qRed(value) ^ 1, qGreen(value), qBlue(value));
            }
            out.setPixel(x, y, value);
        }
    }
    return out;
}

// Eight pixels of width are enough for a tile, as the gradient changes only from top to bottom.
QPixmap PaintToolBarSkin(int height)
{
    QPixmap skin(8, height);
    QPainter p(&skin);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0.0, QColor(250, 251, 253));
    g.setColorAt(0.55, QColor(232, 236, 242));
    g.setColorAt(1.0, QColor(214, 220, 230));
    p.fillRect(skin.rect(), g);
    return skin;
}

// The lambda copies its ToolArt because the initializer list is gone when the picture is finally
// asked for. An entry under an id already in use is replaced.
void AddToolBitmaps(ModuleResources& resources, std::initializer_list<ToolArt> art)
{
    for (const ToolArt& a : art)
        resources.bitmaps[a.id] = [a] { return PaintToolGlyph(a.glyph, a.tone); };
}

// Numbers are handed out by position: button i gets the caption id firstCaption + i and the bitmap
// ids from firstBitmap + 3 * i on. With firstBitmap 100, the third button owns 106, 107 and 108.
// The order of the buttons is thus part of the contract with code that looks them up, such as
// CStatisticsDlg_ST::CreateToolBar, which steps through its ids the same way.
std::vector<AccelEntry> AddStripButtons(ModuleResources& resources, std::initializer_list<StripButton> buttons,
                                        int firstCaption, int firstBitmap)
{
    std::vector<AccelEntry> keys;
    int i = 0;
    for (const StripButton& b : buttons) {
        resources.strings[firstCaption + i] = QString::fromUtf8(b.caption);
        const int first = firstBitmap + 3 * i;
        AddToolBitmaps(resources, {{first, b.glyph, GlyphTone::Normal},
                                   {first + 1, b.glyph, GlyphTone::Hot},
                                   {first + 2, b.glyph, GlyphTone::Pressed}});
        keys.push_back(AltKey(b.key, b.command));
        ++i;
    }
    return keys;
}
