// CKestrinGrid: the host's text grid (one fixed header row, one fixed column) and its callbacks.
// Implemented in host/ktgrid/KestrinGrid.cpp.
#pragma once

#include "ktgrid_export.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <memory>

class CKestrinGrid;
class QPainter;

// Notifications of the grid; all empty by default.
class KTGRID_EXPORT IKestrinGrid {
public:
    virtual ~IKestrinGrid() = default;
    // Right button released over the grid (grid id, key flags, point in grid coordinates).
    virtual void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) {}
    // The focused cell moved; sent after the move with the previously focused row second.
    virtual void OnGridChangeSel(int gridId, int previousRow, int previousCol) {}
    virtual void OnGridLButtonDblClk(int gridId, int row, int col) {}
};

class KTGRID_EXPORT CKestrinGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CKestrinGrid(QWidget* parent = nullptr, int id = 0);
    ~CKestrinGrid() override;

    void CreateData();
    void SetInterface(IKestrinGrid* callback);
    void SetAllowAdjustColWidth(bool allow);
    int GetGridId() const;

    void SetRows(int rows);
    void SetCols(int cols);
    void SetFixRows(int rows);
    void SetFixCols(int cols);
    int GetRows() const;
    int GetCols() const;
    int GetFixRows() const;
    int GetFixCols() const;

    void SetColWidth(int col, std::int16_t width);
    int GetColWidth(int col) const;
    void SetCellValue(int row, int col, const QString& text);
    void SetCellValue(int row, int col, QString&& text);
    QString GetCellValue(int row, int col) const;
    // 0 centred (default), 1 left, 2 right.
    void SetColAlignment(int col, std::uint8_t alignment);
    std::uint8_t GetColAlignment(int col) const;
    void SetCellHorAlignment(int row, int col, std::uint8_t alignment);
    // The cell's own alignment when set, else its column's.
    std::uint8_t GetCellHorAlignment(int row, int col) const;
    void SetRowData(int row, unsigned long data);
    unsigned long GetRowData(int row) const;
    void SetRowNoFixTextColor(int row, QColor color);
    void SetRowNoFixBackColor(int row, QColor color);
    QColor GetRowNoFixTextColor(int row) const;
    QColor GetRowNoFixBackColor(int row) const;
    int GetFocusRow() const;
    int GetFocusCol() const;
    void SetFocusRow(int row);
    void SetRowSelect(int row);
    // x = column, y = row of every selected cell.
    void GetCellSelect(QList<QPoint>& cells) const;
    void SetCellSign(int row, int col, std::uint8_t kind);
    void RemoveCellSign(int row, int col);
    std::uint8_t GetCellSign(int row, int col) const;
    void ReDraw();

    // Geometry of a cell in viewport coordinates (for tests and printing).
    QRect CellRect(int row, int col) const;
    // The text the cell shows at its present width: whole, elided, or "###" for a cut amount.
    QString ShownText(int row, int col) const;
    // Height of every row in pixels, from the grid's font.
    int RowHeight() const;
    // A cell text as painted, printed and exported: private-use characters, which the
    // modules put in headers as a wide blank, become an ideographic space.
    static QString DisplayText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void scheduleLayout();
    void syncLayout();
    int rowTop(int row) const;
    int colLeft(int col) const;
    int rowAt(int y) const;
    int colAt(int x) const;
    int separatorAt(QPoint pos) const;
    void ensureVisible(int row, int col);
    void moveFocus(int row, int col);
    void selectCell(int row, int col, bool extend);
    void selectRows(int row, bool extend);
    void extendSelectionTo(int row, int col);
    void paintCell(QPainter& p, int row, int col, const QRect& rect, bool fixed) const;
    void paintSign(QPainter& p, std::uint8_t kind, const QRect& rect, const QColor& color) const;
    // Where a cell's text goes (after its sign mark, if any); signMark receives the mark's place.
    QRect textRect(int row, int col, const QRect& rect, bool hasText, QRect* signMark) const;
    // The text a cell shows in `room`: whole, elided, or "###" for a right-aligned amount that
    // does not fit. cut tells whether it is not whole.
    QString shownText(int row, int col, const QString& text, int room, const QFontMetrics& fm, bool* cut) const;

    struct Impl;
    std::unique_ptr<Impl> d;
};
