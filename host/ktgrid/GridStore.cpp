/*
 * Holds the texts, row attributes and sparse per-cell marks of a grid in blocks of 1024 rows.
 * Reads from a block not yet written give empty text or 0, while writes go through writableBlock
 * and writableCell, which allocate on demand. Resizing keeps one rule: whatever falls outside the
 * new size is wiped, so it reads as empty when the grid grows again. Row and column arguments are
 * not checked here.
 */
#include "GridStore.h"

#include <algorithm>

namespace {
std::size_t blocksFor(int rows)
{
    // Rounds up: 1024 rows need one block, 1025 need two.
    return (std::size_t(rows) + GridStore::kBlockRows - 1) >> GridStore::kBlockShift;
}
}  // namespace

void GridStore::clear()
{
    m_blocks.clear();
    m_align.clear();
    m_signs.clear();
    m_rows = 0;
    m_cols = 0;
}

void GridStore::setRows(int rows)
{
    rows = std::max(rows, 0);
    if (rows < m_rows) {
        // From 3000 rows to 1500, three blocks become two and rows 1500 to 2047 are wiped; the
        // limit keeps clearRows inside the blocks still there.
        m_blocks.resize(blocksFor(rows));
        // The kept part of the last block must read as empty when the grid grows again.
        clearRows(rows, std::min<int>(m_rows, int(m_blocks.size()) * kBlockRows));
        dropSparse(rows, m_cols);
    } else {
        m_blocks.resize(blocksFor(rows));
    }
    m_rows = rows;
}

void GridStore::setCols(int cols)
{
    cols = std::max(cols, 0);
    if (cols == m_cols)
        return;
    const int keep = std::min(cols, m_cols);
    for (auto& b : m_blocks) {
        if (!b || !b->cells)
            continue;
        if (cols == 0) {
            b->cells.reset();
            continue;
        }
        // The column count is the stride, so cells change index: with 3 columns going to 5, row 2
        // column 1 moves from 7 to 11. m_cols must keep the old value until all blocks are done.
        auto cells = std::make_unique<QString[]>(std::size_t(kBlockRows) * cols);
        for (int r = 0; r < kBlockRows; ++r)
            for (int c = 0; c < keep; ++c)
                cells[std::size_t(r) * cols + c] = std::move(b->cells[std::size_t(r) * m_cols + c]);
        b->cells = std::move(cells);
    }
    const bool shrunk = cols < m_cols;
    m_cols = cols;
    if (shrunk)
        dropSparse(m_rows, cols);
}

void GridStore::clearRows(int from, int to)
{
    for (int r = from; r < to; ++r) {
        auto& b = m_blocks[std::size_t(r) >> kBlockShift];
        if (!b)
            continue;
        const int i = r & (kBlockRows - 1);
        b->attrs[i] = RowAttr{};
        if (b->cells)
            for (int c = 0; c < m_cols; ++c)
                b->cells[std::size_t(i) * m_cols + c] = QString();
    }
}

void GridStore::dropSparse(int rows, int cols)
{
    // Undoes key(): the row is in the upper 32 bits, the column in the lower.
    auto outside = [rows, cols](quint64 k) {
        return int(k >> 32) >= rows || int(k & 0xffffffffu) >= cols;
    };
    for (auto* h : {&m_align, &m_signs})
        for (auto it = h->begin(); it != h->end();)
            it = outside(it.key()) ? h->erase(it) : std::next(it);
}

GridStore::Block& GridStore::writableBlock(int row)
{
    auto& b = m_blocks[std::size_t(row) >> kBlockShift];
    if (!b)
        b = std::make_unique<Block>();
    return *b;
}

QString& GridStore::writableCell(int row, int col)
{
    Block& b = writableBlock(row);
    // The array is sized by the current column count; setCols rebuilds it when that changes.
    if (!b.cells)
        b.cells = std::make_unique<QString[]>(std::size_t(kBlockRows) * m_cols);
    return b.cells[std::size_t(row & (kBlockRows - 1)) * m_cols + col];
}

// The reference points into the store: do not keep it across a write to the cell or a resize.
const QString& GridStore::text(int row, int col) const
{
    static const QString empty;
    const Block* b = block(row);
    if (!b || !b->cells)
        return empty;
    return b->cells[std::size_t(row & (kBlockRows - 1)) * m_cols + col];
}

void GridStore::setText(int row, int col, const QString& text)
{
    writableCell(row, col) = text;
}

void GridStore::setText(int row, int col, QString&& text)
{
    writableCell(row, col) = std::move(text);
}

unsigned long GridStore::rowData(int row) const
{
    const Block* b = block(row);
    return b ? b->attrs[row & (kBlockRows - 1)].data : 0;
}

void GridStore::setRowData(int row, unsigned long data)
{
    writableBlock(row).attrs[row & (kBlockRows - 1)].data = data;
}

QRgb GridStore::rowTextColor(int row) const
{
    const Block* b = block(row);
    return b ? b->attrs[row & (kBlockRows - 1)].text : 0;
}

QRgb GridStore::rowBackColor(int row) const
{
    const Block* b = block(row);
    return b ? b->attrs[row & (kBlockRows - 1)].back : 0;
}

void GridStore::setRowTextColor(int row, QRgb rgb)
{
    writableBlock(row).attrs[row & (kBlockRows - 1)].text = rgb;
}

void GridStore::setRowBackColor(int row, QRgb rgb)
{
    writableBlock(row).attrs[row & (kBlockRows - 1)].back = rgb;
}

std::uint8_t GridStore::cellAlignment(int row, int col) const
{
    return m_align.value(key(row, col), kNoAlignment);
}

void GridStore::setCellAlignment(int row, int col, std::uint8_t alignment)
{
    m_align.insert(key(row, col), alignment);
}

std::uint8_t GridStore::sign(int row, int col) const
{
    return m_signs.value(key(row, col), 0);
}

void GridStore::setSign(int row, int col, std::uint8_t kind)
{
    // Kind 0 removes the entry, so hasSigns turns false again once the last mark is gone.
    if (kind == 0)
        m_signs.remove(key(row, col));
    else
        m_signs.insert(key(row, col), kind);
}
