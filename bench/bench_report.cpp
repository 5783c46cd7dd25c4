// The statistics core over ten years of a 1,000,000-movement demo ledger against its own statements
// run bare: prepared, stepped to the end, each column read. The goal is the monthly report (all
// accounts, every currency converted; and one account in one currency) at most 1.3 times the bare
// statements; the other kinds are measured the same way beside it. The sides alternate in each
// round; the counters give the median of the ratio and of the core's time, with their min and max.
// PV_STAT_LEDGER names a demo ledger made beforehand (pvledger demo PATH 1000000); without it one is
// made in a temporary folder first.
#include "Database.h"
#include "DemoLedger.h"
#include "ReportCore.h"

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

struct Ledger {
    QTemporaryDir dir;
    std::unique_ptr<Connection> conn;
    std::int32_t expenseCategory = -1;  // the first expense category, for the sub-categories
    Ledger()
    {
        QString path = qEnvironmentVariable("PV_STAT_LEDGER");
        if (path.isEmpty() || !QFile::exists(path)) {
            path = dir.filePath("1m.pvd");
            MakeDemoLedger(path, 1000000);
        }
        conn = std::make_unique<Connection>(path, Connection::OpenMode::ReadOnly);
        Statement st(*conn, "SELECT nID FROM InExpSort WHERE nType<>0 ORDER BY nSerial, nID LIMIT 1");
        if (st.Step())
            expenseCategory = st.GetLong(0);
    }
};

Ledger& TheLedger()
{
    static Ledger l;
    return l;
}

struct Case {
    const char* label;
    report::Kind kind;
    bool oneChain;  // account 1 in currency 1, else all accounts converted
};

const Case kCases[] = {
    {"monthly, all accounts, converted", report::Kind::ByPeriod, false},
    {"monthly, account 1, currency 1", report::Kind::ByPeriod, true},
    {"categories, all accounts, converted", report::Kind::ByCategory, false},
    {"sub-categories, all accounts, converted", report::Kind::BySubCategory, false},
    {"balances by month, all accounts, converted", report::Kind::Balances, false},
    {"balances by month, account 1, currency 1", report::Kind::Balances, true},
    {"top counterparties, all accounts, converted", report::Kind::TopCounterparties, false},
};

report::ReportChoice Choice(const Case& c, const Ledger& l)
{
    report::ReportChoice choice;
    choice.nFrom = 20150101;
    choice.nTo = 20241231;
    choice.period = report::Period::Month;
    choice.nSortID = l.expenseCategory;
    if (c.oneChain) {
        choice.nAccountID = 1;
        choice.nCurrID = 1;
    }
    return choice;
}

void BM_ReportAgainstBareStatements(benchmark::State& state)
{
    Ledger& l = TheLedger();
    const Case& c = kCases[state.range(0)];
    const report::ReportChoice choice = Choice(c, l);
    const std::vector<QString> statements = report::ReportStatements(*l.conn, c.kind, choice);
    std::vector<double> ratios, cores, bares;
    std::int64_t sink = 0;
    for (auto _ : state) {
        double coreS = 0, bareS = 0;
        const auto timeCore = [&] {
            const auto t0 = Clock::now();
            const report::Report r = report::ComputeReport(*l.conn, c.kind, choice);
            sink += r.nIncome + std::int64_t(r.periods.size() + r.categories.size() + r.balances.size());
            coreS = Seconds(Clock::now() - t0);
        };
        const auto timeBare = [&] {
            const auto t0 = Clock::now();
            for (const QString& sql : statements) {
                Statement st(*l.conn, sql);
                const int n = st.ColumnCount();
                // Each column read once a row, as the core reads it: numbers as numbers, the rest as text.
                std::vector<bool> text;
                while (st.Step()) {
                    if (text.empty())
                        for (int i = 0; i < n; ++i)
                            text.push_back(st.KindOf(i) != Statement::Kind::Integer);
                    for (int i = 0; i < n; ++i)
                        sink += text[std::size_t(i)] ? (st.IsNull(i) ? 0 : st.GetText(i).size()) : st.GetInt64(i);
                }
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
        cores.push_back(coreS);
        bares.push_back(bareS);
        state.SetIterationTime(coreS);
    }
    benchmark::DoNotOptimize(sink);
    for (std::vector<double>* v : {&ratios, &cores, &bares})
        std::sort(v->begin(), v->end());
    state.SetLabel(c.label);
    state.counters["core_ms_median"] = 1000 * cores[cores.size() / 2];
    state.counters["core_ms_min"] = 1000 * cores.front();
    state.counters["core_ms_max"] = 1000 * cores.back();
    state.counters["bare_ms_median"] = 1000 * bares[bares.size() / 2];
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
}  // namespace

BENCHMARK(BM_ReportAgainstBareStatements)
    ->DenseRange(0, int(std::size(kCases)) - 1)
    ->Iterations(7)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
