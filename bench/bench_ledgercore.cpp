// One entry through the ledger core against the bare posting of the same movement, in a
// 100,000-movement demo ledger dated a year back: an expense against one AddInOut, a transfer
// against two. The sides alternate within each round; the counters give the median ratio of the
// rounds with their min and max.
#include "Database.h"
#include "DemoLedger.h"
#include "IOTableOper.h"
#include "LedgerCore.h"
#include "MoneyText.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {
// The expense touches kBank only; the transfer moves money from kBank to kWage, both in kCurr.
constexpr std::int32_t kBank = 1, kWage = 2, kCurr = 1;
// Each round sums this many timings per side before dividing, so one slow posting weighs little in
// a ratio. It is also a factor of the divisor for the millisecond counters.
constexpr int kPerRound = 20;

// Never asked on the demo's chains (each opens on its first day); declines if it is.
struct NoOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override { return false; }
};

struct DemoBook {
    // Declared first so that it is destroyed last: the directory with the ledger file goes only
    // after the members that use it.
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    std::unique_ptr<IOTableOper> oper;
    NoOpening opening;
    std::int32_t yearBack = 0;
    std::int32_t expenseSub = -1;

    explicit DemoBook(int movements)
    {
        const QString path = dir.filePath("bench.pvd");
        const DemoSummary sum = MakeDemoLedger(path, movements);
        conn = std::make_shared<Connection>(path);
        oper = std::make_unique<IOTableOper>(conn, rs);
        oper->SetOpeningAsker(&opening);
        // A year before the last movement, so an entry lands well inside its chain with later rows
        // behind it. Where that day does not exist, Qt takes the month's last: 29 February gives
        // 28 February.
        yearBack = DateToDateInt(DateIntToDate(sum.lastDate).addYears(-1));
        // Picks the lowest subsort ID whose parent has a nonzero nType. If no row comes back,
        // expenseSub keeps its -1.
        Statement st(*conn, "SELECT InExpSubSort.nID FROM InExpSubSort JOIN InExpSort ON nParentID = InExpSort.nID "
                            "WHERE InExpSort.nType <> 0 ORDER BY InExpSubSort.nID LIMIT 1");
        if (st.Step())
            expenseSub = st.GetLong(0);
    }
};

struct Ratios {
    std::vector<double> values;
    void Report(benchmark::State& state, const char* name) const
    {
        // Sorts a copy, so the values stay in round order. With no values no counter is set, since
        // front() and back() need at least one.
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        if (v.empty())
            return;
        // With nine rounds this is v[4], the true middle; an even count would give the upper of
        // the two middle values.
        state.counters[std::string(name) + "_median"] = v[v.size() / 2];
        state.counters[std::string(name) + "_min"] = v.front();
        state.counters[std::string(name) + "_max"] = v.back();
    }
};

void BM_CoreEntryAgainstAddInOut(benchmark::State& state)
{
    // Built on the first call, outside the timed loop, and kept for later calls, which then ignore
    // their own argument.
    static DemoBook b(int(state.range(0)));
    ledger::MovementInput expense;
    expense.kind = ledger::MoveKind::Expense;
    expense.nDate = b.yearBack;
    expense.nAccountID = kBank;
    expense.nCurrID = kCurr;
    // Given as a positive amount with the direction in kind; the bare postings below carry the
    // sign themselves, -3580 for money leaving kBank.
    expense.nAmount = 3580;
    expense.nSubSortID = b.expenseSub;
    expense.sRemark = QStringLiteral("午饭");
    ledger::MovementInput transfer = expense;
    transfer.kind = ledger::MoveKind::Transfer;
    transfer.nSubSortID = -1;
    transfer.nToAccountID = kWage;

    using Clock = std::chrono::steady_clock;
    Ratios single, pair;
    Clock::duration tCore{}, tBare{};
    for (auto _ : state) {
        Clock::duration core{}, bare{}, corePair{}, barePair{};
        for (int i = 0; i < kPerRound; ++i) {
            auto t0 = Clock::now();
            const ledger::MoveResult r = ledger::AddMovement(*b.oper, expense);
            auto t1 = Clock::now();
            if (!r.Ok()) {
                state.SkipWithError(r.message.toStdString().c_str());
                return;
            }
            core += t1 - t0;
            // Removed outside the timed span, so the bare posting meets the same ledger as the
            // core entry did.
            b.oper->DeleteInOut(r.nIDs[0]);

            t0 = Clock::now();
            const std::int32_t m = b.oper->AddInOut(kBank, kCurr, -expense.nAmount, expense.nDate, expense.nSubSortID,
                                                    expense.sRemark, 1);
            t1 = Clock::now();
            bare += t1 - t0;
            b.oper->DeleteInOut(m);

            t0 = Clock::now();
            const ledger::MoveResult p = ledger::AddMovement(*b.oper, transfer);
            t1 = Clock::now();
            corePair += t1 - t0;
            for (const std::int32_t id : p.nIDs)
                b.oper->DeleteInOut(id);

            t0 = Clock::now();
            // Both legs are timed as one, because a single transfer through the core posts the two
            // together.
            const std::int32_t a = b.oper->AddInOut(kBank, kCurr, -transfer.nAmount, transfer.nDate, -1, transfer.sRemark, 4);
            const std::int32_t c = b.oper->AddInOut(kWage, kCurr, transfer.nAmount, transfer.nDate, -1, transfer.sRemark, 101);
            t1 = Clock::now();
            barePair += t1 - t0;
            b.oper->DeleteInOut(c);
            b.oper->DeleteInOut(a);
        }
        // Divides the sums of the round, not single timings: 30 ms for twenty core entries against
        // 24 ms bare gives 1.25.
        single.values.push_back(double(core.count()) / double(bare.count()));
        pair.values.push_back(double(corePair.count()) / double(barePair.count()));
        tCore += core;
        tBare += bare;
    }
    // Nine rounds of twenty make 180 entries, so core_ms and addinout_ms are means per expense
    // entry.
    const double n = double(state.iterations()) * kPerRound;
    auto ms = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / n; };
    state.counters["core_ms"] = ms(tCore);
    state.counters["addinout_ms"] = ms(tBare);
    single.Report(state, "entry_ratio");
    pair.Report(state, "pair_ratio");
}
// The time the library prints per iteration also holds the deletes and both sides' postings, so
// the comparison is to be read from the counters.
BENCHMARK(BM_CoreEntryAgainstAddInOut)->Arg(100000)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
