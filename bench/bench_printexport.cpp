// Print and export of a 200,000-row query result (every movement of a 200,000-movement demo
// ledger, in the grid as the query view shows it).
// Export to .xlsx against libxlsxwriter writing the same cells alone, the two alternating in one
// run: goal at most 1.3 × (median "ratio", with its min and max), and a peak heap that does not
// grow with the rows (counter "peak_200k_over_100k", goal about 1).
// Print preview: its first page shown within 1 s ("first_page_s"), and the process's peak memory
// while it is shown and paged through within 1.5 × the program before it ("peak_over_before").
#include "BenchSupport.h"
#include "Database.h"
#include "DemandGrid.h"
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "ExportExcel.h"
#include "KestrinGrid.h"
#include "PrintDlg_Pr.h"
#include "StatusStrip.h"

#include <QDate>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// glibc maps large blocks separately and counts them in hblkhd, not in uordblks; without the
// second term big buffers would be missed.
std::size_t HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

// The heap's highest point while it runs, sampled from a thread of its own.
class HeapPeak {
public:
    // The base is read before the thread starts, so whatever is already allocated, such as the
    // grid, drops out of the result. Stop() has to run before the object is destroyed, because
    // destroying a std::thread that is still joinable ends the program.
    HeapPeak() : m_base(HeapInUse()), m_peak(m_base)
    {
        m_thread = std::thread([this] {
            while (!m_stop) {
                const std::size_t now = HeapInUse();
                std::size_t seen = m_peak;
                // Raises the peak and never lowers it. A failed exchange reloads seen, so the loop
                // ends once now is stored or a value at least as high is already there.
                while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                }
                // A rise and fall shorter than this pause can slip between two samples.
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // Bytes above the heap at the start.
    std::size_t Stop()
    {
        // The thread is joined before the peak is read, so no sample is still on its way. Call it
        // once only: a second join would throw.
        m_stop = true;
        m_thread.join();
        // A last reading covers growth since the final sample. The peak starts at the base and
        // only rises, so the unsigned subtraction cannot wrap.
        return std::max(m_peak.load(), HeapInUse()) - m_base;
    }

private:
    std::size_t m_base;
    std::atomic<std::size_t> m_peak;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The key includes its colon and must start the line. For "VmRSS:   51200 kB", stoll skips the
// blanks, stops at the unit and yields 51200. A key that is not found gives 0.
long long ProcStatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(std::strlen(key)));
    return 0;
}

// Lets the process's peak resident size start again from its present size.
void ResetPeakRss()
{
    // Writing 5 sets VmHWM back to the current VmRSS. The temporary stream is flushed and closed
    // at the end of the statement, so the reset is done before the caller goes on.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The query view's grid: its columns, widths and alignments, filled by the query itself.
struct Result {
    QTemporaryDir dir;
    CKestrinGrid grid;
    CStatusStrip strip;
    explicit Result(std::int64_t movements)
    {
        const QString path = dir.filePath("demo.pvd");
        MakeDemoLedger(path, movements);
        grid.CreateData();
        grid.SetRows(1);
        grid.SetCols(8);
        grid.SetFixRows(1);
        grid.SetFixCols(1);
        grid.SetColWidth(0, 20);
        // Column 0 is the fixed one and has no entry here, hence the c - 1 when these arrays are
        // read.
        const int widths[] = {80, 70, 80, 80, 70, 70, 200};
        const char* heads[] = {"日期", "金额", "分类", "细类", "所属", "帐户", "备注"};
        for (int c = 1; c <= 7; ++c) {
            grid.SetColWidth(c, std::int16_t(widths[c - 1]));
            grid.SetCellValue(0, c, QString::fromUtf8(heads[c - 1]));
        }
        // Alignment codes are those WriteBare translates: 2 right, 1 left, 0 centre. Amounts go
        // right and remarks left, while the heading cells of both columns are set to centre on
        // their own.
        grid.SetColAlignment(2, 2);
        grid.SetCellHorAlignment(0, 2, 0);
        grid.SetColAlignment(7, 1);
        grid.SetCellHorAlignment(0, 7, 0);
        // The panes are added before the query runs, since it is handed the strip; Totals() reads
        // the same three afterwards.
        for (int i = 0; i < 3; ++i)
            strip.AddPane(120, Qt::black);
        // Lives only as long as the constructor; export and preview later work from the grid and
        // the strip.
        Connection conn(path, Connection::OpenMode::ReadOnly);
        demand::DemandIntoGrid(conn, "1", demand::DefaultOrderClause(), grid, &strip);
    }
    QStringList Totals() const { return {strip.GetPaneText(0), strip.GetPaneText(1), strip.GetPaneText(2)}; }
};

Result& Big()
{
    // Built on first use and shared by both benchmarks, which fetch it before their timed loops.
    static Result r(200'000);
    return r;
}

// The first `rows` data rows of a grid, for the same export at half the size.
std::unique_ptr<CKestrinGrid> FirstRows(CKestrinGrid& from, int rows)
{
    auto g = std::make_unique<CKestrinGrid>();
    g->CreateData();
    g->SetCols(from.GetCols());
    // One row more than asked for, to hold the heading: 100,000 data rows make 100,001. The caller
    // must not ask for more data rows than the source has.
    g->SetRows(rows + 1);
    g->SetFixRows(1);
    g->SetFixCols(1);
    for (int c = 0; c < from.GetCols(); ++c) {
        g->SetColWidth(c, std::int16_t(from.GetColWidth(c)));
        g->SetColAlignment(c, from.GetColAlignment(c));
    }
    for (int r = 0; r <= rows; ++r) {
        for (int c = 0; c < from.GetCols(); ++c) {
            g->SetCellValue(r, c, from.GetCellValue(r, c));
            // Data cells take their column's alignment; only the heading row was given alignments
            // cell by cell.
            if (r == 0)
                g->SetCellHorAlignment(r, c, from.GetCellHorAlignment(r, c));
        }
        // Row colours are copied as well, so the smaller export carries the same kind of
        // formatting and differs in row count.
        g->SetRowNoFixBackColor(r, from.GetRowNoFixBackColor(r));
    }
    return g;
}

// The cells as the export writes them, worked out beforehand: what libxlsxwriter alone costs.
struct Cell {
    // The kind tells which of number, date and text is filled; format is an index into
    // Sheet::formats.
    enum Kind { Blank, Text, Number, Date } kind = Blank;
    double number = 0;
    lxw_datetime date{};
    std::string text;
    int format = 0;
};
struct Sheet {
    std::vector<std::vector<Cell>> rows;
    std::vector<std::tuple<bool, std::uint8_t, QRgb, bool, std::string>> formats;  // header, align, back, hasBack, num
};

Sheet CellsOf(CKestrinGrid& grid)
{
    // Matches an optional sign, an optional minus and digits with exactly two decimals:
    // "¥-1,234.50" splits into "¥", "-" and "1,234.50", while "12.5" stays text. The sign may not
    // contain a quote, because it is placed between quotes in the number format.
    static const QRegularExpression amount(QStringLiteral("^([^\\d\\s,.\\-\"]*)(-?)([\\d,]+\\.\\d\\d)$"));
    static const QRegularExpression date(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    Sheet s;
    std::map<std::tuple<bool, std::uint8_t, QRgb, bool, std::string>, int> ids;
    // Gives equal looks one shared format. The number offered to emplace is the next free index;
    // it is kept only if the key is new, and the key is then appended at just that index, so the
    // map and the vector stay in step.
    auto formatOf = [&](bool header, std::uint8_t align, const QColor& back, const std::string& num) {
        const auto key = std::make_tuple(header, align, back.isValid() ? back.rgb() : 0u, back.isValid(), num);
        auto [it, added] = ids.emplace(key, int(s.formats.size()));
        if (added)
            s.formats.push_back(key);
        return it->second;
    };
    for (int r = 0; r < grid.GetRows(); ++r) {
        std::vector<Cell> row;
        const bool header = r < grid.GetFixRows();
        // Heading rows get an invalid colour here, which makes hasBack false; WriteBare gives them
        // its own grey.
        const QColor back = header ? QColor() : grid.GetRowNoFixBackColor(r);
        // Starts after the fixed columns, so the narrow column 0 is not part of the sheet.
        for (int c = grid.GetFixCols(); c < grid.GetCols(); ++c) {
            const QString text = CKestrinGrid::DisplayText(grid.GetCellValue(r, c));
            const std::uint8_t align = grid.GetCellHorAlignment(r, c);
            Cell cell;
            QRegularExpressionMatch m;
            if (!header && (m = amount.match(text)).hasMatch()) {
                cell.kind = Cell::Number;
                cell.number = QString(m.captured(3)).remove(QLatin1Char(',')).toDouble() * (m.captured(2).isEmpty() ? 1 : -1);
                const std::string sign = m.captured(1).toStdString();
                // The part after the semicolon is for negative numbers. It puts the minus behind
                // the sign, so -1234.5 with "¥" shows as ¥-1,234.50, as in the grid.
                cell.format = formatOf(header, align, back,
                                       sign.empty() ? "#,##0.00" : "\"" + sign + "\"#,##0.00;\"" + sign + "\"-#,##0.00");
            } else if (!header && (m = date.match(text)).hasMatch()) {
                cell.kind = Cell::Date;
                cell.date = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, 0, 0.0};
                cell.format = formatOf(header, align, back, "yyyy-mm-dd");
            } else {
                // An empty cell keeps its format, so its border and background are still written.
                cell.kind = text.isEmpty() ? Cell::Blank : Cell::Text;
                cell.text = text.toStdString();
                cell.format = formatOf(header, align, back, "");
            }
            row.push_back(std::move(cell));
        }
        s.rows.push_back(std::move(row));
    }
    return s;
}

// libxlsxwriter alone, in the same mode, with the same title row, widths and cells.
double WriteBare(const Sheet& s, const QString& path, const QString& title)
{
    // The clock starts before the workbook is created and stops after it is closed, because
    // closing is when the library assembles the file.
    const auto t0 = Clock::now();
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    // In this mode the library keeps only the current row and flushes it when a later one begins,
    // so rows have to be written from top to bottom, the title first.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(file.constData(), &options);
    lxw_worksheet* ws = workbook_add_worksheet(wb, title.toUtf8().constData());
    std::vector<lxw_format*> formats;
    for (const auto& [header, align, back, hasBack, num] : s.formats) {
        lxw_format* f = workbook_add_format(wb);
        format_set_align(f, align == 2 ? LXW_ALIGN_RIGHT : align == 1 ? LXW_ALIGN_LEFT : LXW_ALIGN_CENTER);
        // Horizontal and vertical alignment are separate properties, so this call does not undo
        // the one before it.
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_border_color(f, 0xb0b0b0);
        if (header)
            format_set_bold(f);
        if (header || hasBack) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            // A QRgb carries alpha in its top byte and the library wants plain RGB: 0xffe0f0ff
            // becomes 0xe0f0ff.
            format_set_bg_color(f, header ? 0xe8e8e8 : lxw_color_t(back & 0xffffff));
        }
        if (!num.empty())
            format_set_num_format(f, num.c_str());
        // Appended in the order of s.formats, so a cell's format index finds its object here.
        formats.push_back(f);
    }
    const int cols = s.rows.empty() ? 0 : int(s.rows[0].size());
    for (int c = 0; c < cols; ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), 10, nullptr);
    lxw_format* titleFormat = workbook_add_format(wb);
    format_set_bold(titleFormat);
    worksheet_merge_range(ws, 0, 0, 0, lxw_col_t(cols - 1), title.toUtf8().constData(), titleFormat);
    // Row 0 holds the merged title, so the sheet's cells begin one row below it.
    lxw_row_t r = 1;
    for (const auto& row : s.rows) {
        lxw_col_t c = 0;
        for (const Cell& cell : row) {
            lxw_format* f = formats[std::size_t(cell.format)];
            switch (cell.kind) {
            case Cell::Blank: worksheet_write_blank(ws, r, c, f); break;
            case Cell::Text: worksheet_write_string(ws, r, c, cell.text.c_str(), f); break;
            case Cell::Number: worksheet_write_number(ws, r, c, cell.number, f); break;
            case Cell::Date: worksheet_write_datetime(ws, r, c, const_cast<lxw_datetime*>(&cell.date), f); break;
            }
            ++c;
        }
        ++r;
    }
    // Writes the file and frees the workbook with its worksheets and formats; wb, ws and the
    // format pointers are dead after this.
    workbook_close(wb);
    return Seconds(Clock::now() - t0);
}

double WriteOurs(CKestrinGrid& grid, const QString& path, const QString& title)
{
    const auto t0 = Clock::now();
    QString error;
    // A failed export throws with the message it reported, so its time does not enter the ratios.
    if (!CExportExcel::ExportToFile(path, title, QString(), false, &grid, 0, grid.GetFixCols(), &error))
        throw std::runtime_error(error.toStdString());
    return Seconds(Clock::now() - t0);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    // An even count takes the mean of the two middle values: six runs average v[2] and v[3] of the
    // sorted copy. An empty list gives 0.
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void BM_ExportXlsx200k(benchmark::State& state)
{
    Result& big = Big();
    const QString title = QStringLiteral("记录查询列表");
    // Parsing the grid's text happens here, ahead of the loop, so the library's side is charged
    // for writing alone.
    const Sheet cells = CellsOf(big.grid);
    QTemporaryDir out;
    const QString ours = out.filePath("ours.xlsx"), bare = out.filePath("bare.xlsx");
    std::vector<double> ratios, oursS, bareS;
    // The side that goes first changes every round, three times each in six, so an advantage of
    // running second does not favour one side.
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = WriteOurs(big.grid, ours, title);
            b = WriteBare(cells, bare, title);
        } else {
            b = WriteBare(cells, bare, title);
            a = WriteOurs(big.grid, ours, title);
        }
        oursFirst = !oursFirst;
        oursS.push_back(a);
        bareS.push_back(b);
        ratios.push_back(a / b);
        // Only the program's own export counts as the iteration's time; the library's run shows in
        // the counters.
        state.SetIterationTime(a);
    }
    // The heap at its highest during the export, for half the rows and for all of them.
    std::unique_ptr<CKestrinGrid> half = FirstRows(big.grid, 100'000);
    auto peakOf = [&](CKestrinGrid& g) {
        HeapPeak peak;
        WriteOurs(g, ours, title);
        return peak.Stop();
    };
    // The full grid goes last on purpose: both exports write the same file, and file_MB below
    // reads the size of the last one.
    const double peak100 = double(peakOf(*half)), peak200 = double(peakOf(big.grid));
    state.counters["rows"] = big.grid.GetRows() - 1;
    state.counters["ours_s"] = Median(oursS);
    state.counters["bare_s"] = Median(bareS);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["peak_100k_MB"] = peak100 / 1e6;
    state.counters["peak_200k_MB"] = peak200 / 1e6;
    // A heap independent of the rows gives about 1, one that grows in step with them about 2. The
    // lower bound of 1.0 byte avoids dividing by zero.
    state.counters["peak_200k_over_100k"] = peak200 / std::max(1.0, peak100);
    state.counters["file_MB"] = double(QFile(ours).size()) / 1e6;
}

// The preview as PrintGrid opens it: laid out, shown, its first page painted; then paged through.
void BM_PreviewFirstPage200k(benchmark::State& state)
{
    Result& big = Big();
    std::vector<double> firsts;
    double before = 0, peak = 0, worst = 0;
    int pages = 0;
    long long painted = 0;
    for (auto _ : state) {
        // Read with the filled grid already in memory, so the ratio compares the whole process
        // with and without the preview.
        before = double(ProcStatusKb("VmRSS:"));
        ResetPeakRss();
        const auto t0 = Clock::now();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);  // the same layout as a printer's, with no queue here
        CPrintPreview_Pr preview(&printer, &big.grid, QStringLiteral("记录查询列表"), QString(), big.Totals());
        preview.Prepare();
        preview.resize(900, 700);
        preview.show();
        // Painting happens while events are processed, so they are pumped here until the first
        // page has been drawn; the time therefore includes printer set-up, layout and showing.
        while (preview.PagesPainted() == 0)
            QCoreApplication::processEvents();
        const double first = Seconds(Clock::now() - t0);
        state.SetIterationTime(first);
        firsts.push_back(first);
        pages = preview.PageCount();
        // Jumps between distant pages rather than neighbours. Events are processed after each jump
        // so that a page can be painted before the next request replaces it.
        for (int page : {pages / 4, pages / 2, pages, 1, pages - 10}) {
            preview.GoToPage(page);
            QCoreApplication::processEvents();
        }
        for (int i = 0; i < 200; ++i) {  // page by page through part of the list
            preview.GoToPage(preview.CurrentPage() + 1);
            QCoreApplication::processEvents();
        }
        painted = preview.PagesPainted();
        // Taken while the preview is still open; it covers everything since the reset at the top
        // of this round.
        peak = double(ProcStatusKb("VmHWM:"));
        worst = std::max(worst, peak / std::max(1.0, before));
        preview.close();
    }
    state.counters["pages"] = pages;
    state.counters["first_page_s"] = Median(firsts);
    state.counters["first_page_max_s"] = *std::max_element(firsts.begin(), firsts.end());
    // This and the next two counters hold the last round's figures, unlike the median and the
    // maxima, which span all rounds.
    state.counters["pages_painted"] = double(painted);
    // The kernel's figures are in units of 1024 bytes, so this gives binary megabytes; the heap
    // counters of the export divide bytes by 1e6.
    state.counters["rss_before_MB"] = before / 1024;
    state.counters["peak_MB"] = peak / 1024;
    state.counters["peak_over_before"] = worst;  // the highest of the rounds
}

}  // namespace

// Manual time means that each iteration must report its own through SetIterationTime, as both
// loops do.
BENCHMARK(BM_ExportXlsx200k)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewFirstPage200k)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
