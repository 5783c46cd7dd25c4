#include "PrintDlg_Pr.h"

#include "KestrinGrid.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The grid's own padding, so that a column as wide as on screen holds as much text on paper.
constexpr double kPadding = 2.0;
constexpr int kScreenPadding = 2;

Qt::Alignment toQtAlignment(std::uint8_t a)
{
    switch (a) {
    case 1: return Qt::AlignLeft | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

struct PrintColumn {
    int col;
    double x;
    double width;
};

// Everything is laid out in the grid's screen pixels; the painter scales them onto paper, so a
// printed list looks like the list on screen, shrunk only when it is wider than the page.
struct Layout {
    std::vector<PrintColumn> columns;
    double tableWidth = 0;
    double left = 0;
    double pageWidth = 0, pageHeight = 0;
    double rowHeight = 0;
    double titleHeight = 0, subTitleHeight = 0, headTop = 0;
    double footerHeight = 0;
    int headerRows = 0;
    int dataRows = 0;
    int rowsPerPage = 1;
    int pages = 1;
    QFont body, title, small;
};

void paintCell(QPainter& p, const QRectF& rect, const QString& text, Qt::Alignment align, const QColor& back,
               const QColor& fore)
{
    if (back.isValid())
        p.fillRect(rect, back);
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 0.5));
    p.drawRect(rect);
    if (text.isEmpty())
        return;
    const QRectF inner = rect.adjusted(kPadding, 0, -kPadding, 0);
    if (inner.width() <= 0)
        return;
    const QString shown = QFontMetricsF(p.font(), p.device()).horizontalAdvance(text) <= inner.width()
        ? text : p.fontMetrics().elidedText(text, Qt::ElideRight, int(inner.width()));
    p.setPen(fore);
    p.drawText(inner, int(align) | Qt::TextSingleLine, shown);
}

void paintRow(QPainter& p, const Layout& L, CKestrinGrid* grid, int row, double y, bool header)
{
    QColor back = header ? QColor(0xe8, 0xe8, 0xe8) : grid->GetRowNoFixBackColor(row);
    QColor fore = header ? QColor(Qt::black) : grid->GetRowNoFixTextColor(row);
    if (!fore.isValid())
        fore = Qt::black;
    for (const PrintColumn& c : L.columns)
        paintCell(p, QRectF(L.left + c.x, y, c.width, L.rowHeight),
                  CKestrinGrid::DisplayText(grid->GetCellValue(row, c.col)),
                  toQtAlignment(grid->GetCellHorAlignment(row, c.col)), back, fore);
}

QFont pixelFont(const QFont& base, double pixels, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

// Paper metrics differ from the screen's, so a column is widened where a text that the screen
// shows whole (and every amount, which must never be cut) would not fit on paper.
double printedWidth(CKestrinGrid* grid, int col, int width, const QFontMetrics& screen, const QFontMetricsF& paper)
{
    const int rows = grid->GetRows();
    const int room = width - 2 * kScreenPadding - 1;
    double needed = 0;
    for (int r = 0; r < rows; ++r) {
        const QString text = CKestrinGrid::DisplayText(grid->GetCellValue(r, col));
        if (text.isEmpty())
            continue;
        const bool amount = grid->GetCellHorAlignment(r, col) == 2;
        if (amount || screen.horizontalAdvance(text) <= room)
            needed = std::max(needed, paper.horizontalAdvance(text));
    }
    return std::max(double(width), std::ceil(needed + 2 * kPadding + 1));
}

}  // namespace

int CPrintDlg_Pr::RenderGrid(QPrinter* printer, CKestrinGrid* grid, const QString& title, const QString& subTitle)
{
    if (!printer || !grid)
        return 0;
    QPainter p;
    if (!p.begin(printer))
        return 0;

    Layout L;
    const int rows = grid->GetRows(), cols = grid->GetCols();
    L.headerRows = std::min(grid->GetFixRows(), rows);
    L.dataRows = rows - L.headerRows;
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    const double screenDpi = grid->logicalDpiX() > 0 ? grid->logicalDpiX() : 96.0;
    const QFont gridFont = grid->font();
    const double px = gridFont.pointSizeF() > 0 ? gridFont.pointSizeF() * screenDpi / 72.0 : gridFont.pixelSize();
    L.body = pixelFont(gridFont, px);

    const QFontMetrics screenMetrics(gridFont, grid);
    const QFontMetricsF paperMetrics(L.body, printer);
    for (int c = std::min(grid->GetFixCols(), cols); c < cols; ++c) {
        const int w = grid->GetColWidth(c);
        if (w <= 0)
            continue;  // a column dragged shut is not shown, so it is not printed
        const double width = printedWidth(grid, c, w, screenMetrics, paperMetrics);
        L.columns.push_back({c, L.tableWidth, width});
        L.tableWidth += width;
    }

    // The table is shrunk to the page when wider, all columns alike, so nothing is cut.
    double scale = printer->resolution() / screenDpi;
    if (L.tableWidth * scale > page.width())
        scale = page.width() / L.tableWidth;
    p.scale(scale, scale);
    L.pageWidth = page.width() / scale;
    L.pageHeight = page.height() / scale;
    L.left = std::max(0.0, (L.pageWidth - L.tableWidth) / 2);
    L.rowHeight = grid->RowHeight();

    L.title = pixelFont(gridFont, px * 1.6, true);
    L.small = pixelFont(gridFont, px * 0.9);
    L.titleHeight = QFontMetricsF(L.title).height() * 2.0;
    L.subTitleHeight = subTitle.isEmpty() ? 0 : QFontMetricsF(L.body).height() * 1.6;
    L.headTop = L.titleHeight + L.subTitleHeight + L.rowHeight * 0.5;
    L.footerHeight = QFontMetricsF(L.small).height() * 2.0;
    const double room = L.pageHeight - L.headTop - L.headerRows * L.rowHeight - L.footerHeight;
    L.rowsPerPage = std::max(1, int(room / L.rowHeight));
    L.pages = std::max(1, (L.dataRows + L.rowsPerPage - 1) / L.rowsPerPage);

    int from = 1, to = L.pages;
    if (printer->printRange() == QPrinter::PageRange && printer->fromPage() > 0) {
        from = printer->fromPage();
        to = std::min(L.pages, printer->toPage() > 0 ? printer->toPage() : L.pages);
    }

    const QString printed = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    int painted = 0;
    for (int page = from; page <= to; ++page) {
        if (painted > 0 && !printer->newPage())
            break;
        p.setFont(L.title);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, L.pageWidth, L.titleHeight), Qt::AlignCenter | Qt::TextSingleLine, title);
        p.setFont(L.body);
        if (!subTitle.isEmpty())
            p.drawText(QRectF(0, L.titleHeight, L.pageWidth, L.subTitleHeight), Qt::AlignCenter | Qt::TextSingleLine,
                       subTitle);

        double y = L.headTop;
        for (int r = 0; r < L.headerRows; ++r, y += L.rowHeight)
            paintRow(p, L, grid, r, y, true);
        const int first = L.headerRows + (page - 1) * L.rowsPerPage;
        const int last = std::min(rows, first + L.rowsPerPage);
        for (int r = first; r < last; ++r, y += L.rowHeight)
            paintRow(p, L, grid, r, y, false);

        p.setFont(L.small);
        p.setPen(Qt::black);
        const QRectF foot(L.left, L.pageHeight - L.footerHeight, std::max(L.tableWidth, L.pageWidth - 2 * L.left),
                          L.footerHeight);
        p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, printed);
        p.drawText(foot, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                   QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(L.pages));
        ++painted;
    }
    p.end();
    return painted;
}

void CPrintDlg_Pr::PrintGrid(CKestrinGrid* grid, const QString& title, const QString& subTitle, QWidget* parent)
{
    if (!grid)
        return;

    UserQuestion q;
    q.kind = QStringLiteral("print");
    q.text = title;
    q.caption = QStringLiteral("打印");
    q.fields = {{QStringLiteral("title"), title}, {QStringLiteral("subTitle"), subTitle}};
    UserAnswer answer;
    if (AskResponder(q, answer)) {
        const QString path = answer.fields.value(QStringLiteral("path")).toString();
        if (answer.result != IDOK || path.isEmpty())
            return;
        // Checked first because the PDF engine only says "failed", never why.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            PVMessageBox(parent, QStringLiteral("无法打印到文件“%1”：\n%2").arg(path, probe.errorString()), MsgIcon::Stop);
            return;
        }
        probe.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setDocName(title);
        if (RenderGrid(&printer, grid, title, subTitle) == 0)
            PVMessageBox(parent, QStringLiteral("无法打印到文件“%1”。").arg(path), MsgIcon::Stop);
        return;
    }

    if (!CanShowWindows())
        return;  // no screen and nobody to answer: there is no one to print for
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintPreviewDialog preview(&printer, parent);
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
                     [&](QPrinter* target) {
                         QApplication::setOverrideCursor(Qt::WaitCursor);
                         RenderGrid(target, grid, title, subTitle);
                         QApplication::restoreOverrideCursor();
                     });
    preview.resize(900, 700);
    preview.exec();
}
