// Runs the record query into the view's grid and status strip: the grid sized once, redrawn once.
#pragma once

#include "DemandQuery.h"
#include "demand_export.h"

class CKestrinGrid;
class CStatusStrip;

namespace demand {

// Fills a grid of 8 columns (0 the fixed one) with header row 0 kept.
class DEMAND_EXPORT GridDemandSink : public IDemandSink {
public:
    // strip may be null; it needs three panes.
    GridDemandSink(CKestrinGrid& grid, CStatusStrip* strip);
    void BeginQuery() override;
    // The grid is filled in the one pass over the statement, growing as the rows come.
    bool TakesRowsWhileStepping() const override { return true; }
    void SetRowCount(int rows) override;
    void SetRow(int index, DemandRow& row) override;
    // After a query that did not end: the grid keeps its header row only.
    void DropRows();
    // Status texts (pane 0 unpainted, panes 1 and 2 repainted), then the grid's one redraw.
    void EndQuery(const DemandStatus& status) override;

private:
    CKestrinGrid& m_grid;
    CStatusStrip* m_strip;
};

// The application's wait cursor while it lives (nothing without a GUI application), also when a query throws.
class DEMAND_EXPORT WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_set = false;
};

// One query into grid and strip with the wait cursor (the grid is redrawn by EndQuery).
// Throws DbError as RunDemand. The view's Demand is DemandRunner with a GridDemandSink.
DEMAND_EXPORT DemandStatus DemandIntoGrid(Connection& conn, const QString& condition, const QString& orderClause,
                                              CKestrinGrid& grid, CStatusStrip* strip);

}  // namespace demand
