/*
 * Moves query results into the grid and the status strip. Rows can arrive before their number is
 * known, so SetRow grows the grid and SetRowCount trims it afterwards. EndQuery then writes the
 * totals and redraws once, while a failed query is cut back to the header row.
 */
#include "DemandGrid.h"

#include "KestrinGrid.h"
#include "StatusStrip.h"

#include <QCursor>
#include <algorithm>
#include <QGuiApplication>

namespace demand {

GridDemandSink::GridDemandSink(CKestrinGrid& grid, CStatusStrip* strip) : m_grid(grid), m_strip(strip) {}

void GridDemandSink::BeginQuery() { m_grid.SetRows(1); }

void GridDemandSink::SetRowCount(int rows) { m_grid.SetRows(rows + 1); }

void GridDemandSink::DropRows() { m_grid.SetRows(1); }

void GridDemandSink::SetRow(int index, DemandRow& row)
{
    // Record 0 lands in row 1, below the header. With 4 grid rows, index 3 gives row 4 and grows
    // the grid to 8.
    const int r = index + 1;
    // Room ahead in doubling steps; SetRowCount cuts the grid to the rows there are.
    if (r >= m_grid.GetRows())
        m_grid.SetRows(std::max(r + 1, 2 * m_grid.GetRows()));
    for (int c = 0; c < 7; ++c)
        m_grid.SetCellValue(r, c + 1, std::move(row.cells[std::size_t(c)]));
    m_grid.SetRowNoFixBackColor(r, row.back);
}

void GridDemandSink::EndQuery(const DemandStatus& status)
{
    if (m_strip) {
        m_strip->SetPaneText(0, status.income, false);
        m_strip->SetPaneText(1, status.expense, true);
        m_strip->SetPaneText(2, status.balance, true);
    }
    m_grid.ReDraw();
}

WaitCursor::WaitCursor()
{
    // Without a GUI application no cursor is pushed; m_set keeps the destructor's pop paired with
    // this push.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_set = true;
    }
}

WaitCursor::~WaitCursor()
{
    if (m_set)
        QGuiApplication::restoreOverrideCursor();
}

DemandStatus DemandIntoGrid(Connection& conn, const QString& condition, const QString& orderClause, CKestrinGrid& grid,
                            CStatusStrip* strip)
{
    WaitCursor wait;
    GridDemandSink sink(grid, strip);
    try {
        return RunDemand(conn, condition, orderClause, sink);
    } catch (...) {
        sink.DropRows();  // the rows handed over before it failed
        throw;
    }
}

}  // namespace demand
