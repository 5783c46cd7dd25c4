// The pages of a printed grid: column widths measured once for the paper, page breaks from the
// page size, and any one page painted on demand.
#pragma once

#include "PrintDlg_Pr.h"

#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CKestrinGrid;
class QPainter;
class QPrinter;
class WorkProgress;

namespace papyr {

class GridPages {
public:
    GridPages(CKestrinGrid* grid, const QString& title, const QString& subTitle, const QStringList& totals,
              PrintLeadPainter lead = {});

    // The printed width of every column at the printer's resolution; false when progress was
    // cancelled. Runs again only when the resolution changed.
    bool Measure(QPrinter& printer, WorkProgress* progress);
    // The page breaks for the printer's page; cheap.
    void Paginate(QPrinter& printer);

    int Pages() const { return m_pages; }
    // Printer pixels per unit of the layout (the grid's screen pixels, shrunk to fit the page).
    double Scale() const { return m_scale; }
    QString Title() const { return m_title; }
    // Paints page `page` (from 1) in layout units, origin at the page's top-left corner.
    void PaintPage(QPainter& p, int page) const;

private:
    struct Column {
        int col;
        double x;
        double width;
    };
    void paintRow(QPainter& p, int row, double y, bool header) const;
    // The rows of the table's own page tablePage (from 1); the totals under them on the last.
    void paintTable(QPainter& p, int tablePage, bool last) const;
    void paintCell(QPainter& p, const QRectF& rect, const QString& text, int align, const QColor& back,
                   const QColor& fore) const;

    CKestrinGrid* m_grid;
    PrintLeadPainter m_lead;  // the page before the table, when there is one
    QString m_title, m_subTitle;
    QStringList m_totals;
    int m_measuredDpi = 0;
    std::vector<Column> m_columns;
    double m_tableWidth = 0, m_left = 0;
    double m_pageWidth = 0, m_pageHeight = 0;
    double m_rowHeight = 0;
    double m_titleHeight = 0, m_subTitleHeight = 0, m_headTop = 0, m_footerHeight = 0, m_totalsHeight = 0;
    int m_headerRows = 0, m_dataRows = 0, m_rowsPerPage = 1, m_pages = 1;
    double m_scale = 1;
    QFont m_body, m_titleFont, m_small;
    std::unique_ptr<QFontMetricsF> m_paper;  // the body font on paper: what fits is decided by it
    QString m_printed;
};

}  // namespace papyr
