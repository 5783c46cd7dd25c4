// One account over a date range in every currency, on 10,000- and 1,000,000-movement demo ledgers
// with the same number of rows matched: the filter pane's query (所有记录, the account, 全部币种,
// to the totals) and the bookkeeping register of that account. With the (nAccountID, nDate) index
// the cost follows the rows matched, so the 1M/10k ratio stays near 1 (goal: at most 1.2); the
// 1M file without the index is timed beside them for the figure before. The three sides alternate
// in each round; the counters give the median ratio with its min and max.
#include "Database.h"
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "FilterCondition.h"
#include "LedgerRegister.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kMatched = 1000;

struct Ledger {
    std::unique_ptr<Connection> conn;
    ledger::RegisterFilter filter;  // the account, every currency, the range of its newest kMatched rows
    QString condition;              // the filter pane's condition for the same
};

QDate DateOf(std::int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

Ledger Open(const QString& path)
{
    Ledger l;
    l.conn = std::make_unique<Connection>(path, Connection::OpenMode::ReadOnly);
    Statement most(*l.conn, "SELECT nAccountID, count(*) AS n FROM InOut GROUP BY nAccountID ORDER BY n DESC LIMIT 1");
    most.Step();
    l.filter.nAccountID = most.GetLong(0);
    Statement from(*l.conn, "SELECT nDate FROM InOut WHERE nAccountID = ?1 ORDER BY nDate DESC LIMIT 1 OFFSET ?2");
    from.Bind(l.filter.nAccountID, kMatched - 1);
    from.Step();
    l.filter.nFrom = from.GetLong(0);
    Statement to(*l.conn, "SELECT max(nDate) FROM InOut");
    to.Step();
    l.filter.nTo = to.GetLong(0);
    demand::FilterChoice choice;
    choice.accountData = l.filter.nAccountID;
    l.condition = demand::FilterQueryCondition(
        demand::BuildCondition(DateOf(l.filter.nFrom), DateOf(l.filter.nTo), {0, demand::kFilterAll}), choice);
    return l;
}

struct Ledgers {
    QTemporaryDir dir;
    Ledger small, large, largeWithout;
    Ledgers()
    {
        MakeDemoLedger(dir.filePath("10k.pvd"), 10000);
        MakeDemoLedger(dir.filePath("1m.pvd"), 1000000);
        QFile::copy(dir.filePath("1m.pvd"), dir.filePath("1m-old.pvd"));
        Connection(dir.filePath("1m-old.pvd")).Execute("DROP INDEX idx_InOut_AccountDate");
        small = Open(dir.filePath("10k.pvd"));
        large = Open(dir.filePath("1m.pvd"));
        largeWithout = Open(dir.filePath("1m-old.pvd"));
    }
};

Ledgers& TheLedgers()
{
    static Ledgers l;
    return l;
}

class CountingSink : public demand::IDemandSink {
public:
    int rows = 0;
    void SetRow(int, demand::DemandRow&) override { ++rows; }
};

double TimeFilterPane(Ledger& l, int* rows)
{
    CountingSink sink;
    const auto t0 = Clock::now();
    demand::RunDemand(*l.conn, l.condition, demand::DefaultOrderClause(), sink);
    const double s = Seconds(Clock::now() - t0);
    *rows = sink.rows;
    return s;
}

double TimeRegister(Ledger& l, int* rows)
{
    int n = 0;
    const auto t0 = Clock::now();
    ledger::ReadRegister(*l.conn, l.filter, [&](const ledger::RegisterRow& r) { n += r.nInOut != 0 || true; });
    const double s = Seconds(Clock::now() - t0);
    *rows = n;
    return s;
}

void Run(benchmark::State& state, double (*side)(Ledger&, int*))
{
    Ledgers& ls = TheLedgers();
    std::vector<double> ratios, before;
    double smallS = 0, largeS = 0, withoutS = 0;
    int smallRows = 0, largeRows = 0, withoutRows = 0;
    for (auto _ : state) {
        // Each round starts with a different side.
        const int first = int(ratios.size() % 3);
        for (int k = 0; k < 3; ++k) {
            switch ((first + k) % 3) {
            case 0: smallS = side(ls.small, &smallRows); break;
            case 1: largeS = side(ls.large, &largeRows); break;
            case 2: withoutS = side(ls.largeWithout, &withoutRows); break;
            }
        }
        ratios.push_back(largeS / smallS);
        before.push_back(withoutS / smallS);
        state.SetIterationTime(largeS);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(before.begin(), before.end());
    state.counters["rows_10k"] = smallRows;
    state.counters["rows_1m"] = largeRows;
    state.counters["10k_s"] = smallS;
    state.counters["1m_s"] = largeS;
    state.counters["1m_no_index_s"] = withoutS;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    state.counters["no_index_ratio_median"] = before[before.size() / 2];
}

void BM_FilterPaneAccountRange(benchmark::State& state) { Run(state, &TimeFilterPane); }
void BM_RegisterAccountRange(benchmark::State& state) { Run(state, &TimeRegister); }
}  // namespace

BENCHMARK(BM_FilterPaneAccountRange)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterAccountRange)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
