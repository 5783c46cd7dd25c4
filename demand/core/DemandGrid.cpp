/*
 * Shows a record query in the grid and, if there is one, the status strip. DemandIntoGrid wraps
 * both in a sink that RunDemand drives from emptying the grid to writing the totals, then redraws
 * the grid once.
 */
#include "DemandGrid.h"

#include "KestrinGrid.h"
#include "StatusStrip.h"

#include <QApplication>
#include <QGuiApplication>

namespace demand {

namespace {
// The wait cursor for the whole query, also when it throws.
class WaitCursor {
public:
    WaitCursor()
    {
        // Without a GUI application no cursor is set, and m_set then keeps the destructor from
        // popping an override pushed elsewhere.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor), m_set = true;
    }
    ~WaitCursor()
    {
        if (m_set)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};
}  // namespace

GridDemandSink::GridDemandSink(CKestrinGrid& grid, CStatusStrip* strip) : m_grid(grid), m_strip(strip) {}

// Leaves only row 0, which holds no record: record 0 goes to grid row 1.
void GridDemandSink::BeginQuery() { m_grid.SetRows(1); }

void GridDemandSink::SetRowCount(int rows) { m_grid.SetRows(rows + 1); }

void GridDemandSink::SetRow(int index, DemandRow& row)
{
    const int r = index + 1;
    // RunDemand refills all seven cells before each call, so their texts can be moved out.
    for (int c = 0; c < 7; ++c)
        m_grid.SetCellValue(r, c + 1, std::move(row.cells[std::size_t(c)]));
    m_grid.SetRowNoFixBackColor(r, row.back);
}

void GridDemandSink::EndQuery(const DemandStatus& status)
{
    if (!m_strip)
        return;
    m_strip->SetPaneText(0, status.income, false);
    m_strip->SetPaneText(1, status.expense, true);
    m_strip->SetPaneText(2, status.balance, true);
}

DemandStatus DemandIntoGrid(Connection& conn, const QString& condition, const QString& orderClause, CKestrinGrid& grid,
                            CStatusStrip* strip)
{
    WaitCursor wait;
    GridDemandSink sink(grid, strip);
    const DemandStatus status = RunDemand(conn, condition, orderClause, sink);
    grid.ReDraw();
    return status;
}

}  // namespace demand
