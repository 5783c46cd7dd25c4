// pvledger query --totals on a 1,000,000-movement demo ledger: the aggregate statement of the
// three totals (per-currency sums, each conversion rounded once) against the bare
// "SELECT sum(nInOut) FROM InOut WHERE condition" of the same condition. The sides alternate in
// each round; the counters give the median ratio with its min and max. Goal: at most 1.2.
// The bare SUM decodes one column where the totals decode four; the ratio to a bare statement
// summing those four (to_columns) is given beside it.
#include "Database.h"
#include "DemandQuery.h"
#include "DemoLedger.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Ledger {
    QTemporaryDir dir;
    std::unique_ptr<Connection> conn;
    Ledger()
    {
        MakeDemoLedger(dir.filePath("1m.pvd"), 1000000);
        conn = std::make_unique<Connection>(dir.filePath("1m.pvd"), Connection::OpenMode::ReadOnly);
    }
};

Ledger& TheLedger()
{
    static Ledger l;
    return l;
}

const char* const kConditions[] = {"1", "nDate>=20100101 AND nInOut<0", "nAccountID=0 OR nCurrID=2"};

void BM_TotalsAgainstBareSum(benchmark::State& state)
{
    Ledger& l = TheLedger();
    const QString condition = QString::fromLatin1(kConditions[state.range(0)]);
    std::vector<double> ratios, columnRatios;
    double totalsS = 0, sumS = 0, columnsS = 0;
    std::int64_t sink = 0;
    for (auto _ : state) {
        const auto timeTotals = [&] {
            const auto t0 = Clock::now();
            sink += demand::RunDemandTotals(*l.conn, condition).incomeConverted;
            totalsS = Seconds(Clock::now() - t0);
        };
        // The bare statement that decodes the four columns the totals read, summing each.
        const auto timeColumns = [&] {
            const auto t0 = Clock::now();
            Statement st(*l.conn, QStringLiteral("SELECT sum(nType), sum(nInOut), sum(fConversionInOut), sum(nCurrID) "
                                                 "FROM InOut WHERE ") +
                                      condition);
            st.Step();
            sink += st.GetInt64(0);
            columnsS = Seconds(Clock::now() - t0);
        };
        const auto timeSum = [&] {
            const auto t0 = Clock::now();
            Statement st(*l.conn, QStringLiteral("SELECT sum(nInOut) FROM InOut WHERE ") + condition);
            st.Step();
            sink += st.GetInt64(0);
            sumS = Seconds(Clock::now() - t0);
        };
        if (ratios.size() % 2 == 0) {
            timeSum();
            timeColumns();
            timeTotals();
        } else {
            timeTotals();
            timeColumns();
            timeSum();
        }
        ratios.push_back(totalsS / sumS);
        columnRatios.push_back(totalsS / columnsS);
        state.SetIterationTime(totalsS);
    }
    benchmark::DoNotOptimize(sink);
    std::sort(ratios.begin(), ratios.end());
    state.SetLabel(kConditions[state.range(0)]);
    state.counters["totals_s"] = totalsS;
    state.counters["sum_s"] = sumS;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
    std::sort(columnRatios.begin(), columnRatios.end());
    state.counters["columns_s"] = columnsS;
    state.counters["to_columns_median"] = columnRatios[columnRatios.size() / 2];
    state.counters["to_columns_min"] = columnRatios.front();
    state.counters["to_columns_max"] = columnRatios.back();
}
}  // namespace

BENCHMARK(BM_TotalsAgainstBareSum)->DenseRange(0, 2)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
