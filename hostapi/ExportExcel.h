// CExportExcel: writes a grid to a spreadsheet file (.xlsx) or a UTF-8 CSV file.
// Implemented in host/tabwrite/ExportExcel.cpp.
#pragma once

#include "tabwrite_export.h"

#include <QString>
#include <cstdint>

class CKestrinGrid;
class WorkProgress;

class TABWRITE_EXPORT CExportExcel {
public:
    // Asks for the file (through the user responder, question kind "savefile" answered with
    // fields {"path": file}, when one is installed) and writes it with its progress and 取消
    // shown; the format follows the extension. A file that cannot be written is reported;
    // false then and when cancelled (at the question or during the writing, which then leaves
    // no file and any older one as it was).
    // firstRow is the first grid row written: rows below GetFixRows() from there on are the
    // header, so 0 includes the header row. firstCol is the first grid column written: passing
    // GetFixCols() leaves out the fixed mark column.
    static bool ExportCommon(const QString& title, const QString& subTitle, bool hasSubTitle, CKestrinGrid* grid,
                             std::int32_t firstRow, std::int32_t firstCol);

    // Writes without asking: CSV for a ".csv" path, .xlsx otherwise; the file appears whole or
    // not at all. On failure false, with the reason in *error when given; stopped by progress
    // (given rows done, from 0) it is false with no reason.
    static bool ExportToFile(const QString& path, const QString& title, const QString& subTitle, bool hasSubTitle,
                             CKestrinGrid* grid, std::int32_t firstRow, std::int32_t firstCol,
                             QString* error = nullptr, WorkProgress* progress = nullptr);
};
