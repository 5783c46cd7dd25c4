// Printing laid-out pages with progress and 取消: to a PDF file that appears whole or not at
// all, or to a printer that receives the job only once every page is painted.
#pragma once

#include <QString>

class QPrinter;
class QWidget;
class WorkProgress;

namespace papyr {

class GridPages;

enum class JobResult { Done, Cancelled, Failed };

// Paints the printer's page range (all pages when none) and returns the pages painted; 0 when
// the printer could not be opened or progress was cancelled.
int RenderPages(QPrinter& printer, const GridPages& pages, WorkProgress* progress);

// A PDF file at path, written beside it under a temporary name and renamed when complete.
JobResult PrintToPdf(QPrinter& settings, const QString& path, const GridPages& pages, QWidget* parent,
                     QString* error);

// The printer as the print dialog left it: a file when it names one, else the print queue.
JobResult PrintJob(QPrinter& printer, const GridPages& pages, QWidget* parent, QString* error);

}  // namespace papyr
