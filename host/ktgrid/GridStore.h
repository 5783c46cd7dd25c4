// GridStore: the cell texts and row attributes of a grid, without any window.
#pragma once

#include <QColor>
#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// Rows live in blocks of kBlockRows, each block allocated on its first write, so a million
// rows cost little more than their texts, growing by one row never moves existing cells and
// setting a large row count allocates nothing until the rows are filled.
class GridStore {
public:
    static constexpr int kBlockShift = 10;
    static constexpr int kBlockRows = 1 << kBlockShift;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    void setRows(int rows);
    void setCols(int cols);
    void clear();

    // Callers check the bounds; these only index.
    const QString& text(int row, int col) const;
    void setText(int row, int col, const QString& text);
    void setText(int row, int col, QString&& text);

    unsigned long rowData(int row) const;
    void setRowData(int row, unsigned long data);
    // Colours are kept as opaque QRgb; 0 (alpha 0) means "not set".
    QRgb rowTextColor(int row) const;
    QRgb rowBackColor(int row) const;
    void setRowTextColor(int row, QRgb rgb);
    void setRowBackColor(int row, QRgb rgb);

    // Per-cell alignment and marks are rare (header cells, one current-row mark): sparse.
    static constexpr std::uint8_t kNoAlignment = 0xff;
    std::uint8_t cellAlignment(int row, int col) const;
    void setCellAlignment(int row, int col, std::uint8_t alignment);
    bool hasCellAlignments() const { return !m_align.isEmpty(); }
    std::uint8_t sign(int row, int col) const;
    void setSign(int row, int col, std::uint8_t kind);
    bool hasSigns() const { return !m_signs.isEmpty(); }

private:
    struct RowAttr {
        unsigned long data = 0;
        QRgb text = 0;
        QRgb back = 0;
    };
    struct Block {
        std::unique_ptr<QString[]> cells;  // kBlockRows × cols, row-major
        RowAttr attrs[kBlockRows];
    };

    static quint64 key(int row, int col) { return (quint64(quint32(row)) << 32) | quint32(col); }
    const Block* block(int row) const { return m_blocks[std::size_t(row) >> kBlockShift].get(); }
    Block& writableBlock(int row);
    QString& writableCell(int row, int col);
    void clearRows(int from, int to);
    void dropSparse(int rows, int cols);

    int m_rows = 0;
    int m_cols = 0;
    std::vector<std::unique_ptr<Block>> m_blocks;
    QHash<quint64, std::uint8_t> m_align;
    QHash<quint64, std::uint8_t> m_signs;
};
