/*
 * Draws a scrolling table of cells with fixed header rows and columns, and turns mouse and key
 * input into focus, selection and column-width changes. Cell content sits in a GridStore, the rest
 * of the state in Impl. Size setters queue syncLayout, which sets the scroll bars; the vertical
 * bar counts rows, the horizontal one pixels, and painting and hit testing work from their values.
 * User moves end in moveFocus, which tells the callback, while SetFocusRow and SetRowSelect stay
 * silent. Setters for text, colour, alignment and marks do not repaint; ReDraw does.
 */
#include "KestrinGrid.h"

#include "GridStore.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDefaultColWidth = 64;
// Smallest width a drag or a double click leaves; SetColWidth itself goes down to 0, which hides
// the column.
constexpr int kMinDragWidth = 4;
constexpr int kSeparatorGrip = 3;  // pixels either side of a header separator
constexpr int kTextPadding = 2;

// 1 is left and 2 right; any other code, including the column default 0, is centred.
Qt::Alignment toQtAlignment(std::uint8_t a)
{
    switch (a) {
    case 1: return Qt::AlignLeft | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

// Opaque so that 0 stays free to mean "no colour set".
QRgb packColor(const QColor& c)
{
    return c.isValid() ? (c.rgb() | 0xff000000u) : 0u;
}

QColor unpackColor(QRgb rgb)
{
    return rgb ? QColor::fromRgb(rgb) : QColor();
}

// A normalised rectangle of cells; empty when top < 0.
struct CellRange {
    // Both edges are inclusive, so a single cell has top equal to bottom and left equal to right.
    int top = -1, left = -1, bottom = -1, right = -1;
    bool isEmpty() const { return top < 0; }
    bool contains(int r, int c) const { return top >= 0 && r >= top && r <= bottom && c >= left && c <= right; }
    bool containsRow(int r) const { return top >= 0 && r >= top && r <= bottom; }
    static CellRange span(int r0, int c0, int r1, int c1)
    {
        // The two corners may come in any order: (5, 3) and (2, 1) give rows 2 to 5 and columns 1
        // to 3.
        return {std::min(r0, r1), std::min(c0, c1), std::max(r0, r1), std::max(c0, c1)};
    }
};

}  // namespace

// State behind the widget. widths and colAlign hold one entry per column of the store, and colX
// must be rebuilt after each change to widths, since drawing and hit testing use both.
struct CKestrinGrid::Impl {
    explicit Impl(int gridId) : id(gridId) {}

    GridStore store;
    int id = 0;
    IKestrinGrid* callback = nullptr;
    bool allowAdjust = false;
    // The counts as asked for, which may exceed the grid's size; the geometry uses effFixRows and
    // effFixCols, which cap them.
    int fixRows = 1;
    int fixCols = 1;
    std::vector<int> widths;
    std::vector<std::uint8_t> colAlign;
    std::vector<int> colX;  // prefix sums of widths, cols + 1 entries
    int rowHeight = 20;

    // Row and column are either both -1 or both name a cell of the grid.
    int focusRow = -1, focusCol = -1;
    // The end of the selection that stays put while Shift or a drag moves the other.
    int anchorRow = -1, anchorCol = -1;
    CellRange selection;
    bool rowMode = false;  // the selection was made by whole rows (fixed column or SetRowSelect)

    // Mouse state.
    int resizeCol = -1;
    // Taken at the press; each move works out the width from these, so limits hit on the way do
    // not add up.
    int resizeStartX = 0;
    int resizeStartWidth = 0;
    bool selecting = false;
    // Kept for the autoScroll timer, which runs without a mouse event.
    QPoint lastMousePos;
    QTimer autoScroll;

    // True while a queued syncLayout is outstanding; until it runs the scroll bars may not match
    // the store.
    bool layoutPending = false;

    int effFixRows() const { return std::min(fixRows, store.rows()); }
    int effFixCols() const { return std::min(fixCols, store.cols()); }
    int fixedHeight() const { return effFixRows() * rowHeight; }
    // Needs rebuildColX to have run: even with no columns colX then holds one 0.
    int fixedWidth() const { return colX[std::size_t(effFixCols())]; }
    int scrollableWidth() const { return colX.back() - fixedWidth(); }
    bool validCell(int r, int c) const { return r >= 0 && r < store.rows() && c >= 0 && c < store.cols(); }

    void rebuildColX()
    {
        // Widths 64, 0 and 100 give 0, 64, 64, 164: entry c is the left edge of column c and the
        // last entry the total width.
        colX.assign(widths.size() + 1, 0);
        for (std::size_t c = 0; c < widths.size(); ++c)
            colX[c + 1] = colX[c] + widths[c];
    }

    void resetColumns(int cols)
    {
        widths.assign(std::size_t(cols), kDefaultColWidth);
        colAlign.assign(std::size_t(cols), 0);
        rebuildColX();
    }

    // After the sizes changed: anything pointing past the end goes.
    void clampState()
    {
        if (!validCell(focusRow, focusCol))
            focusRow = focusCol = -1;
        if (!validCell(anchorRow, anchorCol))
            anchorRow = anchorCol = -1;
        if (!selection.isEmpty()) {
            // A selection of rows 2 to 9 becomes 2 to 4 when five rows remain; one that starts
            // past the end is dropped, and row mode with it.
            if (selection.top >= store.rows() || selection.left >= store.cols()) {
                selection = CellRange{};
                rowMode = false;
            } else {
                selection.bottom = std::min(selection.bottom, store.rows() - 1);
                selection.right = std::min(selection.right, store.cols() - 1);
            }
        }
        if (resizeCol >= store.cols())
            resizeCol = -1;
    }

    // The column whose cells a drag or selection ends in a row (first data column).
    int firstDataCol() const { return effFixCols() < store.cols() ? effFixCols() : store.cols() - 1; }
};

CKestrinGrid::CKestrinGrid(QWidget* parent, int id)
    : QAbstractScrollArea(parent), d(std::make_unique<Impl>(id))
{
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button held too, for the resize cursor over header separators.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    d->autoScroll.setInterval(40);
    connect(&d->autoScroll, &QTimer::timeout, this, [this] {
        // Keep extending the selection while the button is held outside the cells.
        const QPoint p = d->lastMousePos;
        const QRect vp = viewport()->rect();
        const int efr = d->effFixRows();
        int r = d->focusRow, c = d->focusCol;
        // Moving focus one row past the edge makes ensureVisible scroll by one: with one fixed row
        // and rows 5 to 14 in view, the row becomes 15 and the view starts at 6.
        const int top = efr + verticalScrollBar()->value();
        const int visible = std::max(1, (vp.height() - d->fixedHeight()) / d->rowHeight);
        if (p.y() < d->fixedHeight())
            r = std::max(efr, top - 1);
        else if (p.y() >= vp.height())
            r = std::min(d->store.rows() - 1, top + visible);
        if (p.x() < d->fixedWidth() && horizontalScrollBar()->value() > 0)
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() - horizontalScrollBar()->singleStep());
        else if (p.x() >= vp.width())
            horizontalScrollBar()->setValue(horizontalScrollBar()->value() + horizontalScrollBar()->singleStep());
        if (r >= 0 && c >= 0)
            extendSelectionTo(r, c);
    });
    CreateData();
}

CKestrinGrid::~CKestrinGrid() = default;

// ---- Sizes and data ---------------------------------------------------------------------

void CKestrinGrid::CreateData()
{
    // Leaves one cell that is both fixed row and fixed column, so there is no data cell until
    // sizes are set. The callback and the adjust flag are kept.
    d->store.clear();
    d->store.setCols(1);
    d->store.setRows(1);
    d->fixRows = 1;
    d->fixCols = 1;
    d->resetColumns(1);
    d->focusRow = d->focusCol = d->anchorRow = d->anchorCol = -1;
    d->selection = CellRange{};
    d->rowMode = false;
    d->rowHeight = fontMetrics().height() + 6;
    scheduleLayout();
}

void CKestrinGrid::SetInterface(IKestrinGrid* callback) { d->callback = callback; }
void CKestrinGrid::SetAllowAdjustColWidth(bool allow) { d->allowAdjust = allow; }
int CKestrinGrid::GetGridId() const { return d->id; }

void CKestrinGrid::SetRows(int rows)
{
    rows = std::max(rows, 0);
    if (rows == d->store.rows())
        return;
    d->store.setRows(rows);
    d->clampState();
    scheduleLayout();
}

void CKestrinGrid::SetCols(int cols)
{
    cols = std::max(cols, 0);
    if (cols == d->store.cols())
        return;
    d->store.setCols(cols);
    // Columns that stay keep their width and alignment, new ones get the defaults. clampState
    // comes after the store and these vectors because it checks against the new size.
    d->widths.resize(std::size_t(cols), kDefaultColWidth);
    d->colAlign.resize(std::size_t(cols), 0);
    d->rebuildColX();
    d->clampState();
    scheduleLayout();
}

void CKestrinGrid::SetFixRows(int rows)
{
    // Stored uncapped, so a header count set before the rows exist takes effect as they are added.
    d->fixRows = std::max(rows, 0);
    scheduleLayout();
}

void CKestrinGrid::SetFixCols(int cols)
{
    d->fixCols = std::max(cols, 0);
    scheduleLayout();
}

int CKestrinGrid::GetRows() const { return d->store.rows(); }
int CKestrinGrid::GetCols() const { return d->store.cols(); }
int CKestrinGrid::GetFixRows() const { return d->fixRows; }
int CKestrinGrid::GetFixCols() const { return d->fixCols; }

void CKestrinGrid::SetColWidth(int col, std::int16_t width)
{
    if (col < 0 || col >= d->store.cols())
        return;
    // A width of 0 hides the column: it keeps its data, while painting and colAt pass over it.
    d->widths[std::size_t(col)] = std::max<int>(width, 0);
    d->rebuildColX();
    scheduleLayout();
}

int CKestrinGrid::GetColWidth(int col) const
{
    return col >= 0 && col < d->store.cols() ? d->widths[std::size_t(col)] : 0;
}

void CKestrinGrid::SetCellValue(int row, int col, const QString& text)
{
    if (d->validCell(row, col))
        d->store.setText(row, col, text);
}

void CKestrinGrid::SetCellValue(int row, int col, QString&& text)
{
    if (d->validCell(row, col))
        d->store.setText(row, col, std::move(text));
}

QString CKestrinGrid::GetCellValue(int row, int col) const
{
    return d->validCell(row, col) ? d->store.text(row, col) : QString();
}

void CKestrinGrid::SetColAlignment(int col, std::uint8_t alignment)
{
    if (col >= 0 && col < d->store.cols())
        d->colAlign[std::size_t(col)] = alignment;
}

std::uint8_t CKestrinGrid::GetColAlignment(int col) const
{
    return col >= 0 && col < d->store.cols() ? d->colAlign[std::size_t(col)] : 0;
}

void CKestrinGrid::SetCellHorAlignment(int row, int col, std::uint8_t alignment)
{
    if (d->validCell(row, col))
        d->store.setCellAlignment(row, col, alignment);
}

std::uint8_t CKestrinGrid::GetCellHorAlignment(int row, int col) const
{
    if (!d->validCell(row, col))
        return 0;
    // The cell's own alignment wins over the column's, even when it is 0. The check first spares a
    // hash lookup per painted cell in grids without any.
    if (d->store.hasCellAlignments()) {
        const std::uint8_t a = d->store.cellAlignment(row, col);
        if (a != GridStore::kNoAlignment)
            return a;
    }
    return d->colAlign[std::size_t(col)];
}

void CKestrinGrid::SetRowData(int row, unsigned long data)
{
    if (row >= 0 && row < d->store.rows())
        d->store.setRowData(row, data);
}

unsigned long CKestrinGrid::GetRowData(int row) const
{
    return row >= 0 && row < d->store.rows() ? d->store.rowData(row) : 0;
}

void CKestrinGrid::SetRowNoFixTextColor(int row, QColor color)
{
    if (row >= 0 && row < d->store.rows())
        d->store.setRowTextColor(row, packColor(color));
}

void CKestrinGrid::SetRowNoFixBackColor(int row, QColor color)
{
    if (row >= 0 && row < d->store.rows())
        d->store.setRowBackColor(row, packColor(color));
}

QColor CKestrinGrid::GetRowNoFixTextColor(int row) const
{
    return row >= 0 && row < d->store.rows() ? unpackColor(d->store.rowTextColor(row)) : QColor();
}

QColor CKestrinGrid::GetRowNoFixBackColor(int row) const
{
    return row >= 0 && row < d->store.rows() ? unpackColor(d->store.rowBackColor(row)) : QColor();
}

// ---- Focus and selection ----------------------------------------------------------------

int CKestrinGrid::GetFocusRow() const { return d->focusRow; }
int CKestrinGrid::GetFocusCol() const { return d->focusCol; }

void CKestrinGrid::SetFocusRow(int row)
{
    // A programmatic move: no notification, the caller knows what it did.
    if (row < 0 || row >= d->store.rows() || d->store.cols() == 0) {
        d->focusRow = d->focusCol = d->anchorRow = d->anchorCol = -1;
    } else {
        // The focus column stays if it is a data column. The anchor follows, so a later Shift move
        // starts here; the selection itself is left alone.
        int col = d->focusCol;
        if (col < d->effFixCols() || col >= d->store.cols())
            col = d->firstDataCol();
        d->focusRow = d->anchorRow = row;
        d->focusCol = d->anchorCol = col;
        ensureVisible(row, col);
    }
    viewport()->update();
}

void CKestrinGrid::SetRowSelect(int row)
{
    if (row < 0 || row >= d->store.rows() || d->store.cols() == 0) {
        d->selection = CellRange{};
        d->rowMode = false;
    } else {
        // Selects the row across the data columns without moving focus or anchor. Row mode makes a
        // following Shift move extend by whole rows.
        d->selection = CellRange{row, d->firstDataCol(), row, d->store.cols() - 1};
        d->rowMode = true;
    }
    viewport()->update();
}

void CKestrinGrid::GetCellSelect(QList<QPoint>& cells) const
{
    // Points hold the column in x and the row in y, listed row by row.
    cells.clear();
    const CellRange& s = d->selection;
    if (s.isEmpty())
        return;
    // Widened before multiplying, so a large selection does not overflow int here.
    cells.reserve(qsizetype(s.bottom - s.top + 1) * (s.right - s.left + 1));
    for (int r = s.top; r <= s.bottom; ++r)
        for (int c = s.left; c <= s.right; ++c)
            cells.append(QPoint(c, r));
}

void CKestrinGrid::SetCellSign(int row, int col, std::uint8_t kind)
{
    if (d->validCell(row, col))
        d->store.setSign(row, col, kind);
}

void CKestrinGrid::RemoveCellSign(int row, int col)
{
    if (d->validCell(row, col))
        d->store.setSign(row, col, 0);
}

std::uint8_t CKestrinGrid::GetCellSign(int row, int col) const
{
    return d->validCell(row, col) ? d->store.sign(row, col) : 0;
}

void CKestrinGrid::ReDraw()
{
    // Sizes set just before are applied now rather than from the event queue.
    syncLayout();
    viewport()->update();
}

int CKestrinGrid::RowHeight() const { return d->rowHeight; }

QString CKestrinGrid::DisplayText(const QString& text)
{
    // The Unicode private use area: what these characters show depends on the font. Each becomes
    // one ideographic space, so the length stays the same; the stored text is untouched.
    auto privateUse = [](QChar ch) { return ch.unicode() >= 0xE000 && ch.unicode() <= 0xF8FF; };
    if (std::none_of(text.begin(), text.end(), privateUse))
        return text;
    QString shown = text;
    for (QChar& ch : shown)
        if (privateUse(ch))
            ch = QChar(0x3000);
    return shown;
}

// ---- Geometry ---------------------------------------------------------------------------

void CKestrinGrid::scheduleLayout()
{
    // Lists grow one row at a time; the scroll bars follow once per batch, not per row.
    if (d->layoutPending)
        return;
    d->layoutPending = true;
    // Runs once control returns to the event loop. If syncLayout is called directly before that,
    // the queued call just works out the bars once more.
    QMetaObject::invokeMethod(this, [this] { syncLayout(); }, Qt::QueuedConnection);
}

void CKestrinGrid::syncLayout()
{
    d->layoutPending = false;
    const QSize vp = viewport()->size();
    // With 100 rows, one of them fixed, a row height of 20 and a viewport 400 high, 19 rows fit
    // and the bar runs from 0 to 80. A partly visible row at the bottom does not count.
    const int dataRows = std::max(0, d->store.rows() - d->effFixRows());
    const int visible = std::max(1, (vp.height() - d->fixedHeight()) / d->rowHeight);
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, dataRows - visible));
    v->setPageStep(visible);
    v->setSingleStep(1);
    QScrollBar* h = horizontalScrollBar();
    const int room = std::max(0, vp.width() - d->fixedWidth());
    h->setRange(0, std::max(0, d->scrollableWidth() - room));
    h->setPageStep(std::max(1, room));
    h->setSingleStep(20);
}

// Where the row's top edge lies in the viewport, without clipping: with one fixed row and the bar
// at 4, row 5 sits right below the header and row 4 behind it.
int CKestrinGrid::rowTop(int row) const
{
    const int efr = d->effFixRows();
    if (row < efr)
        return row * d->rowHeight;
    return d->fixedHeight() + (row - efr - verticalScrollBar()->value()) * d->rowHeight;
}

int CKestrinGrid::colLeft(int col) const
{
    // Fixed columns ignore the scroll bar. With 64 pixels of them and the bar at 30, the first
    // data column starts at 34, partly behind them; paintEvent clips that part.
    const int efc = d->effFixCols();
    if (col < efc)
        return d->colX[std::size_t(col)];
    return d->fixedWidth() + d->colX[std::size_t(col)] - d->colX[std::size_t(efc)] - horizontalScrollBar()->value();
}

QRect CKestrinGrid::CellRect(int row, int col) const
{
    if (!d->validCell(row, col))
        return QRect();
    // The scroll bar values must fit the current sizes before they enter the result; the cast is
    // there because CellRect is const.
    if (d->layoutPending)
        const_cast<CKestrinGrid*>(this)->syncLayout();
    return QRect(colLeft(col), rowTop(row), d->widths[std::size_t(col)], d->rowHeight);
}

QString CKestrinGrid::ShownText(int row, int col) const
{
    if (!d->validCell(row, col))
        return QString();
    const QString text = DisplayText(d->store.text(row, col));
    if (text.isEmpty())
        return text;
    // The same two steps as paintCell, so the result is what the cell shows, including hash marks
    // for right-aligned text that does not fit.
    const QRect inner = textRect(row, col, CellRect(row, col), true, nullptr);
    bool cut = false;
    return inner.width() > 0 ? shownText(row, col, text, inner.width(), fontMetrics(), &cut) : QString();
}

int CKestrinGrid::rowAt(int y) const
{
    if (y < 0)
        return -1;
    int r;
    if (y < d->fixedHeight())
        r = y / d->rowHeight;
    else
        r = d->effFixRows() + verticalScrollBar()->value() + (y - d->fixedHeight()) / d->rowHeight;
    return r < d->store.rows() ? r : -1;
}

int CKestrinGrid::colAt(int x) const
{
    if (x < 0)
        return -1;
    const int efc = d->effFixCols();
    int content;
    // content is x measured in colX terms, so the fixed and the scrolled part can share one
    // search.
    if (x < d->fixedWidth())
        content = x;
    else
        content = x - d->fixedWidth() + horizontalScrollBar()->value() + d->colX[std::size_t(efc)];
    const auto begin = d->colX.begin() + (x < d->fixedWidth() ? 0 : efc);
    // The first edge beyond content belongs to the next column. With edges 0, 64, 64, 164 and
    // content 64 this finds 164 and returns column 2, passing over the hidden column 1.
    const auto it = std::upper_bound(begin, d->colX.end(), content);
    if (it == d->colX.end())
        return -1;
    return int(it - d->colX.begin()) - 1;
}

int CKestrinGrid::separatorAt(QPoint pos) const
{
    // Separators can be gripped in the fixed rows alone, and when adjusting is allowed.
    if (!d->allowAdjust || pos.y() < 0 || pos.y() >= d->fixedHeight())
        return -1;
    // The last column whose right edge is in reach, so a column dragged to nothing can be
    // pulled back out.
    int found = -1;
    for (int c = 0; c < d->store.cols(); ++c) {
        const int right = colLeft(c) + d->widths[std::size_t(c)];
        if (c >= d->effFixCols() && right <= d->fixedWidth())
            continue;  // scrolled under the fixed columns
        if (std::abs(pos.x() - right) <= kSeparatorGrip)
            found = c;
    }
    return found;
}

void CKestrinGrid::ensureVisible(int row, int col)
{
    // Comes first because setValue is held to the bar's range: a row just appended may lie outside
    // the old one.
    syncLayout();
    const int efr = d->effFixRows(), efc = d->effFixCols();
    if (row >= efr) {
        QScrollBar* v = verticalScrollBar();
        const int visible = std::max(1, (viewport()->height() - d->fixedHeight()) / d->rowHeight);
        const int top = efr + v->value();
        if (row < top)
            v->setValue(row - efr);
        else if (row >= top + visible)
            v->setValue(row - efr - visible + 1);
    }
    if (col >= efc && col < d->store.cols()) {
        QScrollBar* h = horizontalScrollBar();
        const int left = d->colX[std::size_t(col)] - d->colX[std::size_t(efc)];
        const int right = left + d->widths[std::size_t(col)];
        const int room = viewport()->width() - d->fixedWidth();
        // A column from 300 to 400 in a room of 250 scrolls to 150, showing its right edge. One
        // wider than the room is aligned at its left edge by the min.
        if (left < h->value())
            h->setValue(left);
        else if (right > h->value() + room)
            h->setValue(std::min(left, right - room));
    }
}

// ---- User moves -------------------------------------------------------------------------

void CKestrinGrid::moveFocus(int row, int col)
{
    const int oldRow = d->focusRow, oldCol = d->focusCol;
    d->focusRow = row;
    d->focusCol = col;
    ensureVisible(row, col);
    viewport()->update();
    // Told last, so a callback that asks for focus or selection gets the new state; it is handed
    // the old cell. Moves onto the same cell stay silent.
    if ((row != oldRow || col != oldCol) && d->callback)
        d->callback->OnGridChangeSel(d->id, oldRow, oldCol);
}

void CKestrinGrid::selectCell(int row, int col, bool extend)
{
    // Without an anchor, as after CreateData, an extending move starts a new selection.
    if (extend && d->anchorRow >= 0) {
        d->rowMode = false;
        d->selection = CellRange::span(d->anchorRow, d->anchorCol, row, col);
    } else {
        d->rowMode = false;
        d->anchorRow = row;
        d->anchorCol = col;
        d->selection = CellRange{row, col, row, col};
    }
    moveFocus(row, col);
}

void CKestrinGrid::selectRows(int row, bool extend)
{
    const int first = d->firstDataCol(), last = d->store.cols() - 1;
    // Keeps the focus column so that picking rows does not jump sideways; a fixed or missing one
    // becomes the first data column.
    int col = d->focusCol >= first && d->focusCol <= last ? d->focusCol : first;
    if (!(extend && d->anchorRow >= 0)) {
        d->anchorRow = row;
        d->anchorCol = col;
    }
    d->rowMode = true;
    d->selection = CellRange{std::min(d->anchorRow, row), first, std::max(d->anchorRow, row), last};
    moveFocus(row, col);
}

void CKestrinGrid::extendSelectionTo(int row, int col)
{
    // Keeps header cells out of a dragged selection. std::clamp needs at least one data row to
    // exist.
    row = std::clamp(row, d->effFixRows(), d->store.rows() - 1);
    col = std::clamp(col, d->firstDataCol(), d->store.cols() - 1);
    if (d->rowMode)
        selectRows(row, true);
    else
        selectCell(row, col, true);
}

void CKestrinGrid::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d->lastMousePos = pos;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (event->button() == Qt::LeftButton) {
        // Tested before the cells: a press within 3 pixels of a separator starts a width drag and
        // leaves focus and selection alone.
        const int sep = separatorAt(pos);
        if (sep >= 0) {
            d->resizeCol = sep;
            d->resizeStartX = pos.x();
            d->resizeStartWidth = d->widths[std::size_t(sep)];
            return;
        }
    }
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    const int r = rowAt(pos.y()), c = colAt(pos.x());
    if (r < d->effFixRows() || c < 0 || d->store.cols() <= d->effFixCols())
        return;  // header row or outside the cells
    if (event->button() == Qt::RightButton) {
        // The context menu acts on the focus row: a right click outside the selection moves it.
        const int col = c < d->effFixCols() ? d->firstDataCol() : c;
        // Inside the selection nothing changes, so several selected rows survive the click. The
        // notification follows on release.
        if (!d->selection.contains(r, col)) {
            if (c < d->effFixCols())
                selectRows(r, false);
            else
                selectCell(r, c, false);
        }
        return;
    }
    if (c < d->effFixCols()) {
        selectRows(r, shift);
    } else {
        selectCell(r, c, shift);
    }
    d->selecting = true;
}

void CKestrinGrid::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    d->lastMousePos = pos;
    if (d->resizeCol >= 0) {
        // Pressed at x 200 on a column 64 wide, a move to 230 gives 94.
        const int w = std::max(kMinDragWidth, d->resizeStartWidth + pos.x() - d->resizeStartX);
        // SetColWidth takes 16 bits, so a larger value would not survive the cast.
        SetColWidth(d->resizeCol, std::int16_t(std::min(w, 32767)));
        syncLayout();
        viewport()->update();
        return;
    }
    if (d->selecting && (event->buttons() & Qt::LeftButton)) {
        // The area of the data cells. Beyond it the timer takes over, since a mouse held still
        // sends no more move events.
        const QRect cells(d->fixedWidth(), d->fixedHeight(), viewport()->width() - d->fixedWidth(),
                          viewport()->height() - d->fixedHeight());
        if (cells.contains(pos)) {
            d->autoScroll.stop();
            const int r = rowAt(pos.y()), c = colAt(pos.x());
            // Past the last row or column the missing index is -1; the last one stands in for it.
            if (r >= 0 && c >= 0)
                extendSelectionTo(r, c);
            else if (r >= 0)
                extendSelectionTo(r, d->store.cols() - 1);
            else if (c >= 0)
                extendSelectionTo(d->store.rows() - 1, c);
        } else if (!d->autoScroll.isActive()) {
            d->autoScroll.start();
        }
        return;
    }
    if (event->buttons() == Qt::NoButton)
        viewport()->setCursor(separatorAt(pos) >= 0 ? Qt::SplitHCursor : Qt::ArrowCursor);
}

void CKestrinGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        // A left release ends both kinds of drag, wherever it happens.
        d->resizeCol = -1;
        d->selecting = false;
        d->autoScroll.stop();
        return;
    }
    // Sent when the button goes up inside the viewport, after the press may have moved the focus;
    // the point is in the grid's own coordinates, not the viewport's.
    if (event->button() == Qt::RightButton && viewport()->rect().contains(pos) && d->callback)
        d->callback->OnGridRButtonUp(d->id, unsigned(event->modifiers().toInt()), viewport()->mapTo(this, pos));
}

void CKestrinGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    const int sep = separatorAt(pos);
    if (sep >= 0) {
        // Fit the column to what can be seen: the header and the rows on screen, never all rows.
        const QFontMetrics fm = fontMetrics();
        int w = 0;
        for (int r = 0; r < d->effFixRows(); ++r)
            w = std::max(w, fm.horizontalAdvance(d->store.text(r, sep)));
        const int first = d->effFixRows() + verticalScrollBar()->value();
        const int last = std::min(d->store.rows() - 1, first + viewport()->height() / d->rowHeight);
        for (int r = first; r <= last; ++r)
            w = std::max(w, fm.horizontalAdvance(d->store.text(r, sep)));
        // textRect takes 5 pixels off a cell without a mark: a text 50 wide gives a column of 56
        // and 51 of room, so it is not cut.
        SetColWidth(sep, std::int16_t(std::clamp(w + 2 * kTextPadding + 2, kMinDragWidth, 32767)));
        ReDraw();
        return;
    }
    // The second press of a double click arrives as this event: it selects like a press.
    mousePressEvent(event);
    // Header rows are not reported; a double click in a fixed column is, with that column's index.
    const int r = rowAt(pos.y()), c = colAt(pos.x());
    if (r >= d->effFixRows() && c >= 0 && d->callback)
        d->callback->OnGridLButtonDblClk(d->id, r, c);
}

void CKestrinGrid::keyPressEvent(QKeyEvent* event)
{
    const int efr = d->effFixRows();
    const int rows = d->store.rows(), cols = d->store.cols();
    // Without a data cell there is nowhere to move; the base class gets the key.
    if (rows <= efr || cols <= d->effFixCols()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int firstCol = d->firstDataCol();
    int r = d->focusRow, c = d->focusCol;
    // Without a focused data cell, an arrow key just lands on the first data cell instead of
    // stepping from it.
    const bool hadFocus = r >= efr && c >= firstCol;
    if (!hadFocus) {
        r = efr;
        c = firstCol;
    }
    const int page = std::max(1, (viewport()->height() - d->fixedHeight()) / d->rowHeight);
    switch (event->key()) {
    case Qt::Key_Up: if (hadFocus) --r; break;
    case Qt::Key_Down: if (hadFocus) ++r; break;
    case Qt::Key_Left: if (hadFocus) --c; break;
    case Qt::Key_Right: if (hadFocus) ++c; break;
    case Qt::Key_PageUp: r -= page; break;
    case Qt::Key_PageDown: r += page; break;
    // Home and End stay in the row; with Ctrl they also go to the first or last data row.
    case Qt::Key_Home:
        c = firstCol;
        if (ctrl)
            r = efr;
        break;
    case Qt::Key_End:
        c = cols - 1;
        if (ctrl)
            r = rows - 1;
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // The steps above may overshoot, such as Page Down near the end; the result is brought back to
    // a data cell.
    r = std::clamp(r, efr, rows - 1);
    c = std::clamp(c, firstCol, cols - 1);
    // Shift keeps whole rows selected if the selection was made by rows; selectRows takes no
    // column, so c is dropped. Without Shift, row mode ends.
    if (shift && d->rowMode)
        selectRows(r, true);
    else
        selectCell(r, c, shift);
    event->accept();
}

void CKestrinGrid::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse route is the right-button release; the menu key gets the same notification
    // at the focused cell. Taken either way, so no parent opens a second menu.
    event->accept();
    if (event->reason() != QContextMenuEvent::Keyboard || !d->callback)
        return;
    // Used when there is no focused cell, for which CellRect is invalid, or it is scrolled out of
    // view.
    QPoint at = viewport()->rect().center();
    const QRect cell = CellRect(d->focusRow, d->focusCol);
    if (cell.isValid() && viewport()->rect().intersects(cell))
        at = cell.center();
    d->callback->OnGridRButtonUp(d->id, 0, viewport()->mapTo(this, at));
}

void CKestrinGrid::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Selection and focus frame are drawn differently with and without keyboard focus.
    viewport()->update();
}

void CKestrinGrid::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

bool CKestrinGrid::viewportEvent(QEvent* event)
{
    // During a width drag the mouse may leave; the resize cursor stays.
    if (event->type() == QEvent::Leave && d->resizeCol < 0)
        viewport()->unsetCursor();
    if (event->type() == QEvent::ToolTip) {
        // A cell whose text is cut shows the whole text when the mouse rests on it.
        auto* help = static_cast<QHelpEvent*>(event);
        const int r = rowAt(help->pos().y()), c = colAt(help->pos().x());
        const QString text = d->validCell(r, c) ? DisplayText(d->store.text(r, c)) : QString();
        bool cut = false;
        if (!text.isEmpty()) {
            const QRect cell = CellRect(r, c);
            const QRect inner = textRect(r, c, cell, true, nullptr);
            shownText(r, c, text, inner.width(), fontMetrics(), &cut);
            cut = cut || inner.width() <= 0;
        }
        if (cut)
            QToolTip::showText(help->globalPos(), text, viewport(), CellRect(r, c));
        else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void CKestrinGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    syncLayout();
}

void CKestrinGrid::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    syncLayout();
}

void CKestrinGrid::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        d->rowHeight = fontMetrics().height() + 6;
        syncLayout();
        viewport()->update();
    }
}

void CKestrinGrid::scrollContentsBy(int, int)
{
    // A full repaint instead of shifting pixels: the fixed rows and columns must stay where they
    // are.
    viewport()->update();
}

// ---- Painting ---------------------------------------------------------------------------

void CKestrinGrid::paintCell(QPainter& p, int row, int col, const QRect& rect, bool fixed) const
{
    const QPalette& pal = palette();
    QColor text;
    if (fixed) {
        // Fixed cells of the selected rows and columns are shaded so the eye finds them.
        const bool echo = (row >= d->effFixRows() && d->selection.containsRow(row)) ||
                          (col >= d->effFixCols() && !d->selection.isEmpty() && col >= d->selection.left &&
                           col <= d->selection.right && row < d->effFixRows());
        const QColor face = pal.color(QPalette::Button);
        p.fillRect(rect, echo ? face.darker(112) : face);
        p.setPen(pal.color(QPalette::Light));
        p.drawLine(rect.topLeft(), rect.topRight() - QPoint(1, 0));
        p.drawLine(rect.topLeft(), rect.bottomLeft() - QPoint(0, 1));
        p.setPen(pal.color(QPalette::Mid));
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
        text = pal.color(QPalette::ButtonText);
    } else {
        // Selection colours replace the row's own, and come from the inactive palette when the
        // grid lacks focus.
        const bool selected = d->selection.contains(row, col);
        QColor back;
        if (selected) {
            back = pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
            text = pal.color(hasFocus() ? QPalette::Active : QPalette::Inactive, QPalette::HighlightedText);
        } else {
            const QRgb b = d->store.rowBackColor(row), t = d->store.rowTextColor(row);
            back = b ? QColor::fromRgb(b) : pal.color(QPalette::Base);
            text = t ? QColor::fromRgb(t) : pal.color(QPalette::Text);
        }
        p.fillRect(rect, back);
        p.setPen(QColor(0xd4, 0xd4, 0xd4));
        p.drawLine(rect.topRight(), rect.bottomRight());
        p.drawLine(rect.bottomLeft(), rect.bottomRight());
    }

    const std::uint8_t sign = d->store.hasSigns() ? d->store.sign(row, col) : 0;
    const QString s = DisplayText(d->store.text(row, col));
    QRect mark;
    // Places the mark too, and leaves mark untouched if the cell has none.
    const QRect inner = textRect(row, col, rect, !s.isEmpty(), &mark);
    if (sign)
        paintSign(p, sign, mark, fixed ? pal.color(QPalette::ButtonText) : text);
    if (!s.isEmpty() && inner.width() > 0) {
        bool cut = false;
        const QString shown = shownText(row, col, s, inner.width(), p.fontMetrics(), &cut);
        p.setPen(text);
        p.drawText(inner, int(toQtAlignment(GetCellHorAlignment(row, col))) | Qt::TextSingleLine, shown);
    }
}

QRect CKestrinGrid::textRect(int row, int col, const QRect& rect, bool hasText, QRect* signMark) const
{
    QRect inner = rect.adjusted(kTextPadding, 0, -kTextPadding - 1, -1);
    const std::uint8_t sign = d->store.hasSigns() ? d->store.sign(row, col) : 0;
    if (sign) {
        // In a cell 64 by 20 at x 0 with text, the mark is 9 wide and spans x 2 to 10, and the
        // text starts at 13.
        const int size = std::max(4, std::min(rect.height(), rect.width()) / 2 - 1);
        QRect mark(0, 0, size, size);
        if (!hasText)
            mark.moveCenter(rect.center());
        else {
            mark.moveCenter(QPoint(inner.left() + size / 2, rect.center().y()));
            inner.setLeft(mark.right() + 3);
        }
        if (signMark)
            *signMark = mark;
    }
    return inner;
}

QString CKestrinGrid::shownText(int row, int col, const QString& text, int room, const QFontMetrics& fm, bool* cut) const
{
    *cut = fm.horizontalAdvance(text) > room;
    if (!*cut)
        return text;
    // A cut amount would read as another amount ("¥16…" for ¥16,211.27): show marks instead,
    // as spreadsheets do.
    if (GetCellHorAlignment(row, col) == 2) {
        // The max guards the division; 50 pixels with a hash 8 wide give 6 of them, and a very
        // narrow cell still gets one.
        const int hash = std::max(1, fm.horizontalAdvance(QLatin1Char('#')));
        return QString(std::max(1, room / hash), QLatin1Char('#'));
    }
    return fm.elidedText(text, Qt::ElideRight, room);
}

void CKestrinGrid::paintSign(QPainter& p, std::uint8_t kind, const QRect& r, const QColor& color) const
{
    // Smoothing, pen and brush set here must not carry over to the lines and text of the cells.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (kind == 1) {
        // The current-record arrow, pointing at the row.
        QPainterPath tri;
        const int w = std::max(3, r.width() * 2 / 3);
        const int x0 = r.center().x() - w / 2;
        tri.moveTo(x0, r.top());
        tri.lineTo(x0 + w, r.center().y() + 0.5);
        tri.lineTo(x0, r.bottom() + 1);
        tri.closeSubpath();
        p.drawPath(tri);
    } else {
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
    p.restore();
}

void CKestrinGrid::paintEvent(QPaintEvent* event)
{
    // The queued layout may still be waiting; the scroll values below have to match the store's
    // size.
    if (d->layoutPending)
        syncLayout();
    QPainter p(viewport());
    p.setFont(font());
    const QRect vp = viewport()->rect();
    p.fillRect(event->rect(), palette().color(QPalette::Base));
    const int rows = d->store.rows(), cols = d->store.cols();
    if (rows == 0 || cols == 0)
        return;

    const int efr = d->effFixRows(), efc = d->effFixCols();
    const int fixH = d->fixedHeight(), fixW = d->fixedWidth();
    const int firstRow = efr + verticalScrollBar()->value();
    // The division drops a partly visible last row, which the + 1 brings back.
    const int lastRow = std::min(rows - 1, firstRow + std::max(0, vp.height() - fixH) / d->rowHeight + 1);
    int firstCol = efc;
    // Skips columns lying wholly behind the fixed ones; one partly behind is drawn and clipped.
    while (firstCol < cols && colLeft(firstCol) + d->widths[std::size_t(firstCol)] <= fixW)
        ++firstCol;
    int lastCol = firstCol - 1;
    while (lastCol + 1 < cols && colLeft(lastCol + 1) < vp.width())
        ++lastCol;

    auto paintBlock = [&](const QRect& clip, int r0, int r1, int c0, int c1, bool fixedRows) {
        if (clip.isEmpty() || r0 > r1 || c0 > c1)
            return;
        // Keeps a half-scrolled cell from drawing over the fixed area.
        p.setClipRect(clip);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c) {
                const QRect cell(colLeft(c), rowTop(r), d->widths[std::size_t(c)], d->rowHeight);
                if (cell.width() > 0)
                    paintCell(p, r, c, cell, fixedRows || c < efc);
            }
    };
    // Four areas with their own clip: data cells, fixed columns, fixed rows, corner. The header
    // rows pass true; for fixed columns the c < efc test does it.
    paintBlock(QRect(fixW, fixH, vp.width() - fixW, vp.height() - fixH), firstRow, lastRow, firstCol, lastCol, false);
    paintBlock(QRect(0, fixH, fixW, vp.height() - fixH), firstRow, lastRow, 0, efc - 1, false);
    paintBlock(QRect(fixW, 0, vp.width() - fixW, fixH), 0, efr - 1, firstCol, lastCol, true);
    paintBlock(QRect(0, 0, fixW, fixH), 0, efr - 1, 0, efc - 1, true);

    // Drawn after the cells, whose fill would cover it, and clipped to the data area so it does
    // not run over the headers.
    if (d->focusRow >= efr && d->focusCol >= efc && d->focusRow <= lastRow && d->focusRow >= firstRow) {
        p.setClipRect(QRect(fixW, fixH, vp.width() - fixW, vp.height() - fixH));
        const QRect cell = QRect(colLeft(d->focusCol), rowTop(d->focusRow), d->widths[std::size_t(d->focusCol)],
                                 d->rowHeight).adjusted(0, 0, -1, -1);
        QPen pen(palette().color(QPalette::Highlight).darker(hasFocus() ? 150 : 110));
        pen.setWidth(hasFocus() ? 2 : 1);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The two-pixel frame is moved in by one so that it stays inside the cell.
        p.drawRect(hasFocus() ? cell.adjusted(1, 1, 0, 0) : cell);
    }
}
