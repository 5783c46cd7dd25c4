// The record query's grid and status strip as its view sets them up, for the benchmarks that
// fill them the way the window does.
#pragma once

#include "KestrinGrid.h"
#include "StatusStrip.h"

#include <QString>

struct View {
    CKestrinGrid grid;
    CStatusStrip strip;
    View()
    {
        grid.CreateData();
        grid.SetRows(1);
        grid.SetCols(8);
        grid.SetFixRows(1);
        grid.SetFixCols(1);
        for (int c = 1; c <= 7; ++c)
            grid.SetCellValue(0, c, QString::number(c));
        for (int i = 0; i < 3; ++i)
            strip.AddPane(120, Qt::black);
    }
};
