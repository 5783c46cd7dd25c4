#include "GridPages.h"

#include "KestrinGrid.h"
#include "WorkProgress.h"

#include <QDate>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace papyr {

namespace {

// The grid's own padding, so that a column as wide as on screen holds as much text on paper.
constexpr double kPadding = 2.0;
constexpr int kScreenPadding = 2;

Qt::Alignment toQtAlignment(int a)
{
    switch (a) {
    case 1: return Qt::AlignLeft | Qt::AlignVCenter;
    case 2: return Qt::AlignRight | Qt::AlignVCenter;
    default: return Qt::AlignHCenter | Qt::AlignVCenter;
    }
}

QFont pixelFont(const QFont& base, double pixels, bool bold = false)
{
    QFont f = base;
    f.setPixelSize(std::max(1, int(std::lround(pixels))));
    f.setBold(bold);
    return f;
}

double screenDpi(const CKestrinGrid* grid) { return grid->logicalDpiX() > 0 ? grid->logicalDpiX() : 96.0; }

double fontPixels(const CKestrinGrid* grid)
{
    const QFont f = grid->font();
    return f.pointSizeF() > 0 ? f.pointSizeF() * screenDpi(grid) / 72.0 : f.pixelSize();
}

// A text's width as the sum of its characters' advances, each measured once: a list of 200,000
// rows is measured in a fraction of a second. Kerning can make the true width differ a little, so
// the caller measures exactly whenever a decision lies within Slack() of the estimate.
class AdvanceTable {
public:
    explicit AdvanceTable(const QFontMetricsF& fm) : m_fm(fm), m_advance(0x10000, -1.0f) {}
    // -1 for a text with characters beyond the basic plane.
    double Estimate(const QString& text)
    {
        double sum = 0;
        for (const QChar ch : text) {
            if (ch.isSurrogate())
                return -1;
            float& a = m_advance[ch.unicode()];
            if (a < 0)
                a = float(m_fm.horizontalAdvance(ch));
            sum += a;
        }
        return sum;
    }
    static double Slack(double estimate) { return 1.0 + estimate * 0.03; }

private:
    const QFontMetricsF& m_fm;
    std::vector<float> m_advance;
};

}  // namespace

GridPages::GridPages(CKestrinGrid* grid, const QString& title, const QString& subTitle, const QStringList& totals,
                     PrintLeadPainter lead)
    : m_grid(grid), m_lead(std::move(lead)), m_title(title), m_subTitle(subTitle)
{
    for (const QString& t : totals)
        if (!t.trimmed().isEmpty())
            m_totals << t;
    const double px = fontPixels(grid);
    m_body = pixelFont(grid->font(), px);
    m_titleFont = pixelFont(grid->font(), px * 1.6, true);
    m_small = pixelFont(grid->font(), px * 0.9);
    m_printed = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// Paper metrics differ from the screen's, so a column is widened where a text that the screen
// shows whole (and every amount, which must never be cut) would not fit on paper.
bool GridPages::Measure(QPrinter& printer, WorkProgress* progress)
{
    if (m_measuredDpi == printer.resolution() && m_paper)
        return true;
    m_paper = std::make_unique<QFontMetricsF>(m_body, &printer);
    const QFontMetrics screen(m_grid->font(), m_grid);
    const QFontMetricsF screenF(m_grid->font(), m_grid);
    AdvanceTable onScreen(screenF), onPaper(*m_paper);
    const int rows = m_grid->GetRows(), cols = m_grid->GetCols();
    struct Measured {
        int col, width, room;
        double needed = 0;
        double widestEstimate = -1;
    };
    std::vector<Measured> measured;
    for (int c = std::min(m_grid->GetFixCols(), cols); c < cols; ++c) {
        const int w = m_grid->GetColWidth(c);
        if (w <= 0)
            continue;  // a column dragged shut is not shown, so it is not printed
        measured.push_back({c, w, w - 2 * kScreenPadding - 1});
    }
    if (progress)
        progress->SetStage(QStringLiteral("正在排版……"), rows);
    for (int r = 0; r < rows; ++r) {
        if (progress && !progress->Step(r))
            return false;
        for (Measured& m : measured) {
            const QString text = CKestrinGrid::DisplayText(m_grid->GetCellValue(r, m.col));
            if (text.isEmpty())
                continue;
            const bool amount = m_grid->GetCellHorAlignment(r, m.col) == 2;
            if (!amount) {
                const double e = onScreen.Estimate(text);
                const double slack = AdvanceTable::Slack(e);
                const bool whole = e >= 0 && e + slack < m.room   ? true
                                   : e >= 0 && e - slack > m.room ? false
                                                                  : screen.horizontalAdvance(text) <= m.room;
                if (!whole)
                    continue;
            }
            // Only a text that may be the widest yet is measured exactly.
            const double e = onPaper.Estimate(text);
            if (e < 0 || e > m.widestEstimate) {
                m.needed = std::max(m.needed, m_paper->horizontalAdvance(text));
                m.widestEstimate = std::max(m.widestEstimate, e);
            }
        }
    }
    m_columns.clear();
    m_tableWidth = 0;
    for (const Measured& m : measured) {
        // Half a pixel more for a text estimated as wide as the widest but kerned wider.
        const double width = std::max(double(m.width), std::ceil(m.needed + 2 * kPadding + 1.5));
        m_columns.push_back({m.col, m_tableWidth, width});
        m_tableWidth += width;
    }
    m_measuredDpi = printer.resolution();
    return true;
}

// Everything is laid out in the grid's screen pixels; the painter scales them onto paper, so a
// printed list looks like the list on screen, shrunk only when it is wider than the page.
void GridPages::Paginate(QPrinter& printer)
{
    const int rows = m_grid->GetRows();
    m_headerRows = std::min(m_grid->GetFixRows(), rows);
    m_dataRows = rows - m_headerRows;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    m_scale = printer.resolution() / screenDpi(m_grid);
    if (m_tableWidth * m_scale > page.width() && m_tableWidth > 0)
        m_scale = page.width() / m_tableWidth;
    m_pageWidth = page.width() / m_scale;
    m_pageHeight = page.height() / m_scale;
    m_left = std::max(0.0, (m_pageWidth - m_tableWidth) / 2);
    m_rowHeight = m_grid->RowHeight();
    m_titleHeight = QFontMetricsF(m_titleFont).height() * 2.0;
    m_subTitleHeight = m_subTitle.isEmpty() ? 0 : QFontMetricsF(m_body).height() * 1.6;
    m_headTop = m_titleHeight + m_subTitleHeight + m_rowHeight * 0.5;
    m_footerHeight = QFontMetricsF(m_small).height() * 2.0;
    m_totalsHeight = m_totals.isEmpty() ? 0 : m_rowHeight * 2;
    const double room = m_pageHeight - m_headTop - m_headerRows * m_rowHeight - m_footerHeight;
    m_rowsPerPage = std::max(1, int(room / m_rowHeight));
    m_pages = std::max(1, (m_dataRows + m_rowsPerPage - 1) / m_rowsPerPage);
    // The totals follow the last row; a last page without room for them gets one more page.
    const int onLast = m_dataRows - (m_pages - 1) * m_rowsPerPage;
    if (!m_totals.isEmpty() && m_dataRows > 0 && onLast * m_rowHeight + m_totalsHeight > room + 0.5)
        ++m_pages;
    if (m_lead)
        ++m_pages;
}

void GridPages::paintCell(QPainter& p, const QRectF& rect, const QString& text, int align, const QColor& back,
                          const QColor& fore) const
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
    const QString shown = m_paper->horizontalAdvance(text) <= inner.width()
        ? text : m_paper->elidedText(text, Qt::ElideRight, inner.width());
    p.setPen(fore);
    p.drawText(inner, int(toQtAlignment(align)) | Qt::TextSingleLine, shown);
}

void GridPages::paintRow(QPainter& p, int row, double y, bool header) const
{
    const QColor back = header ? QColor(0xe8, 0xe8, 0xe8) : m_grid->GetRowNoFixBackColor(row);
    QColor fore = header ? QColor(Qt::black) : m_grid->GetRowNoFixTextColor(row);
    if (!fore.isValid())
        fore = Qt::black;
    for (const Column& c : m_columns)
        paintCell(p, QRectF(m_left + c.x, y, c.width, m_rowHeight),
                  CKestrinGrid::DisplayText(m_grid->GetCellValue(row, c.col)), m_grid->GetCellHorAlignment(row, c.col),
                  back, fore);
}

void GridPages::paintTable(QPainter& p, int tablePage, bool last) const
{
    double y = m_headTop;
    for (int r = 0; r < m_headerRows; ++r, y += m_rowHeight)
        paintRow(p, r, y, true);
    const int first = m_headerRows + (tablePage - 1) * m_rowsPerPage;
    const int end = std::min(m_headerRows + m_dataRows, first + m_rowsPerPage);
    for (int r = first; r < end; ++r, y += m_rowHeight)
        paintRow(p, r, y, false);

    if (last && !m_totals.isEmpty()) {
        p.setFont(m_body);
        p.setPen(Qt::black);
        const double width = std::max(m_tableWidth, 1.0);
        p.drawText(QRectF(m_left, y + m_rowHeight * 0.5, width, m_totalsHeight - m_rowHeight * 0.5),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, m_totals.join(QStringLiteral("    ")));
    }
}

void GridPages::PaintPage(QPainter& p, int page) const
{
    if (!m_paper || page < 1 || page > m_pages)
        return;
    p.setFont(m_titleFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, m_pageWidth, m_titleHeight), Qt::AlignCenter | Qt::TextSingleLine, m_title);
    p.setFont(m_body);
    if (!m_subTitle.isEmpty())
        p.drawText(QRectF(0, m_titleHeight, m_pageWidth, m_subTitleHeight), Qt::AlignCenter | Qt::TextSingleLine,
                   m_subTitle);

    if (m_lead && page == 1) {
        p.save();
        const double top = m_titleHeight + m_subTitleHeight;
        m_lead(p, QRectF(0, top, m_pageWidth, m_pageHeight - top - m_footerHeight));
        p.restore();
    } else {
        paintTable(p, m_lead ? page - 1 : page, page == m_pages);
    }

    p.setFont(m_small);
    p.setPen(Qt::black);
    const QRectF foot(m_left, m_pageHeight - m_footerHeight, std::max(m_tableWidth, m_pageWidth - 2 * m_left),
                      m_footerHeight);
    p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, m_printed);
    p.drawText(foot, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
               QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(m_pages));
}

}  // namespace papyr
