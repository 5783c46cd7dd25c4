// The statistics core's monthly report over ten years of a 1,000,000-movement demo ledger (all
// accounts, every currency converted, and one account in one currency) against its own aggregate
// statements run bare: prepared, stepped to the end, each column read. The sides alternate in each
// round; the counters give the median ratio with its min and max. Goal: at most 1.3.
#include "Database.h"
#include "DemoLedger.h"
#include "ReportCore.h"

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

report::ReportChoice Choice(int which)
{
    report::ReportChoice c;
    c.nFrom = 20150101;
    c.nTo = 20241231;
    c.period = report::Period::Month;
    if (which == 1) {
        c.nAccountID = 1;
        c.nCurrID = 1;
    }
    return c;
}

void BM_MonthlyReportAgainstBareStatements(benchmark::State& state)
{
    Ledger& l = TheLedger();
    const report::ReportChoice choice = Choice(int(state.range(0)));
    const std::vector<QString> statements = report::ReportStatements(*l.conn, report::Kind::ByPeriod, choice);
    std::vector<double> ratios;
    double coreS = 0, bareS = 0;
    std::int64_t sink = 0;
    for (auto _ : state) {
        const auto timeCore = [&] {
            const auto t0 = Clock::now();
            const report::Report r = report::ComputeReport(*l.conn, report::Kind::ByPeriod, choice);
            sink += r.nIncome + std::int64_t(r.periods.size());
            coreS = Seconds(Clock::now() - t0);
        };
        const auto timeBare = [&] {
            const auto t0 = Clock::now();
            for (const QString& sql : statements) {
                Statement st(*l.conn, sql);
                const int n = st.ColumnCount();
                while (st.Step())
                    for (int i = 0; i < n; ++i)
                        sink += st.IsNull(i) ? 0 : st.GetInt64(i);
            }
            bareS = Seconds(Clock::now() - t0);
        };
        if (ratios.size() % 2 == 0) {
            timeBare();
            timeCore();
        } else {
            timeCore();
            timeBare();
        }
        ratios.push_back(coreS / bareS);
        state.SetIterationTime(coreS);
    }
    benchmark::DoNotOptimize(sink);
    std::sort(ratios.begin(), ratios.end());
    state.SetLabel(state.range(0) == 0 ? "all accounts, converted" : "account 1, currency 1");
    state.counters["core_s"] = coreS;
    state.counters["bare_s"] = bareS;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
}  // namespace

BENCHMARK(BM_MonthlyReportAgainstBareStatements)->DenseRange(0, 1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
