// The record query (Demand) for every movement of a 1,000,000-movement demo ledger, into the grid
// with totals, against its two unavoidable parts measured alone in the same run: the bare
// statement stepped through SQLite with every column read, and the grid filled with the same
// 1,000,000 x 7 texts. The sides take turns going first in each round. Goal: Demand at most 1.3 x
// their sum (counters ratio_median, ratio_min, ratio_max), with the peak heap per row. And a date
// range matching about 1,000 movements on ledgers of 1,000,000 and 10,000 movements: the cost must
// follow the rows matched (goal: "ratio" at most 2).
#include "Database.h"
#include "DemandGrid.h"
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "EngineAccessForTests.h"
#include "KestrinGrid.h"
#include "QueryView.h"
#include "StatusStrip.h"

#include <QTemporaryDir>
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::size_t HeapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

struct Ledger {
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<Connection> conn;
    std::int64_t movements;
    QString rangeCondition;  // about 1,000 movements from the middle of the ledger
    explicit Ledger(std::int64_t n) : movements(n)
    {
        path = dir.filePath("demo.pvd");
        MakeDemoLedger(path, n);
        conn = std::make_unique<Connection>(path, Connection::OpenMode::ReadOnly);
        auto dateAt = [&](std::int64_t offset) {
            Statement st(*conn, "SELECT nDate FROM InOut ORDER BY nDate, nSerial LIMIT 1 OFFSET ?1");
            st.Bind(offset);
            st.Step();
            return st.GetLong(0);
        };
        const std::int32_t from = dateAt(n / 2), to = dateAt(n / 2 + 999);
        rangeCondition = QString::asprintf("(nDate>=%d AND nDate<=%d)", from, to);
    }
};

Ledger& Big()
{
    static Ledger ledger(1'000'000);
    return ledger;
}

Ledger& Small()
{
    static Ledger ledger(10'000);
    return ledger;
}

// The grid sink, sampling the heap where it can peak: all rows formatted, and while they move into the grid.
class MeasuringSink : public demand::GridDemandSink {
public:
    MeasuringSink(View& v, std::size_t base) : GridDemandSink(v.grid, &v.strip), m_base(base) {}
    void SetRowCount(int rows) override
    {
        Sample();
        GridDemandSink::SetRowCount(rows);
    }
    void SetRow(int index, demand::DemandRow& row) override
    {
        GridDemandSink::SetRow(index, row);
        if ((index & 0xffff) == 0)
            Sample();
    }
    void EndQuery(const demand::DemandStatus& status) override
    {
        GridDemandSink::EndQuery(status);
        Sample();
    }
    std::size_t peak = 0;

private:
    void Sample() { peak = std::max(peak, HeapInUse() - m_base); }
    std::size_t m_base;
};

struct Run {
    double seconds = 0;
    std::size_t peakBytes = 0;
    std::size_t keptBytes = 0;
    int rows = 0;
};

// The heap is sampled in a run of its own: mallinfo2 walks the allocator and would show in the time.
Run TimeDemand(Connection& conn, const QString& condition, bool measureHeap)
{
    const std::size_t before = measureHeap ? HeapInUse() : 0;
    const auto t0 = Clock::now();
    auto view = std::make_unique<View>();
    std::unique_ptr<demand::GridDemandSink> sink;
    MeasuringSink* measuring = nullptr;
    if (measureHeap)
        sink.reset(measuring = new MeasuringSink(*view, before));
    else
        sink = std::make_unique<demand::GridDemandSink>(view->grid, &view->strip);
    {
        demand::WaitCursor wait;
        demand::RunDemand(conn, condition, demand::DefaultOrderClause(), *sink);
    }
    Run r;
    r.seconds = Seconds(Clock::now() - t0);
    if (measureHeap) {
        r.keptBytes = HeapInUse() - before;
        r.peakBytes = std::max(measuring->peak, r.keptBytes);
    }
    r.rows = view->grid.GetRows() - 1;
    benchmark::DoNotOptimize(view->strip.GetPaneText(2));
    return r;
}

// The statement alone: prepared, stepped to the end, every column of every row read.
double TimeBareStatement(Connection& conn, const QString& condition)
{
    const QByteArray sql = demand::DemandSql(condition, demand::DefaultOrderClause()).toUtf8();
    const auto t0 = Clock::now();
    sqlite3* db = EngineAccess::Handle(conn);
    const auto fail = [db] {
        throw DbError(std::uint32_t(sqlite3_extended_errcode(db)), QString::fromUtf8(sqlite3_errmsg(db)));
    };
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        fail();
    const int n = sqlite3_column_count(st);
    std::int64_t sink = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER: sink += sqlite3_column_int64(st, c); break;
            case SQLITE_FLOAT: sink += std::int64_t(sqlite3_column_double(st, c)); break;
            case SQLITE_NULL: break;
            default:
                sink += sqlite3_column_bytes(st, c);
                sink += reinterpret_cast<std::intptr_t>(sqlite3_column_text(st, c)) & 1;
            }
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        fail();
    benchmark::DoNotOptimize(sink);
    return Seconds(Clock::now() - t0);
}

// The rows of a query kept as they are, for the grid-only fill.
class KeepingSink : public demand::IDemandSink {
public:
    std::vector<demand::DemandRow> rows;
    void SetRowCount(int n) override { rows.reserve(std::size_t(n)); }
    void SetRow(int, demand::DemandRow& row) override { rows.push_back(row); }
};

// The grid alone: sized once, the same texts and colours, one redraw.
double TimeGridFill(const std::vector<demand::DemandRow>& rows)
{
    const auto t0 = Clock::now();
    auto view = std::make_unique<View>();
    CKestrinGrid& g = view->grid;
    g.SetRows(int(rows.size()) + 1);
    int r = 1;
    for (const demand::DemandRow& row : rows) {
        for (int c = 0; c < 7; ++c)
            g.SetCellValue(r, c + 1, row.cells[std::size_t(c)]);
        g.SetRowNoFixBackColor(r, row.back);
        ++r;
    }
    g.ReDraw();
    const double s = Seconds(Clock::now() - t0);
    view.reset();
    return s;
}

void BM_DemandAllMovements(benchmark::State& state)
{
    Ledger& ledger = Big();
    Connection& conn = *ledger.conn;
    std::vector<demand::DemandRow> texts;
    {
        KeepingSink keep;
        demand::RunDemand(conn, "1", demand::DefaultOrderClause(), keep);
        texts = std::move(keep.rows);
    }
    Run demand;
    double statement = 0, grid = 0;
    RoundFigures ratios;
    for (auto _ : state) {
        // The sides take turns going first.
        if (ratios.EvenRound()) {
            statement = TimeBareStatement(conn, "1");
            grid = TimeGridFill(texts);
            demand = TimeDemand(conn, "1", false);
        } else {
            demand = TimeDemand(conn, "1", false);
            statement = TimeBareStatement(conn, "1");
            grid = TimeGridFill(texts);
        }
        ratios.Add(demand.seconds / (statement + grid));
        state.SetIterationTime(demand.seconds);
    }
    const Run heap = TimeDemand(conn, "1", true);
    state.counters["rows"] = demand.rows;
    state.counters["demand_s"] = demand.seconds;
    state.counters["statement_s"] = statement;
    state.counters["grid_s"] = grid;
    ratios.Report(state, "ratio");
    state.counters["peak_B_per_row"] = double(heap.peakBytes) / heap.rows;
    state.counters["kept_B_per_row"] = double(heap.keptBytes) / heap.rows;
}

// A date range of about 1,000 movements, the same query on both ledgers, alternating.
void BM_DemandDateRange(benchmark::State& state)
{
    Ledger& big = Big();
    Ledger& small = Small();
    View view;
    auto once = [&](Ledger& l) {
        const auto t0 = Clock::now();
        demand::DemandIntoGrid(*l.conn, l.rangeCondition, demand::DefaultOrderClause(), view.grid, &view.strip);
        return Seconds(Clock::now() - t0);
    };
    std::vector<double> onBig, onSmall;
    int bigRows = 0, smallRows = 0;
    for (auto _ : state) {
        onBig.push_back(once(big));
        bigRows = view.grid.GetRows() - 1;
        onSmall.push_back(once(small));
        smallRows = view.grid.GetRows() - 1;
        state.SetIterationTime(onBig.back() + onSmall.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["rows_1M"] = bigRows;
    state.counters["rows_10k"] = smallRows;
    state.counters["ms_1M"] = median(onBig) * 1e3;
    state.counters["ms_10k"] = median(onSmall) * 1e3;
    state.counters["ratio"] = median(onBig) / median(onSmall);
}

}  // namespace

BENCHMARK(BM_DemandAllMovements)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DemandDateRange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
