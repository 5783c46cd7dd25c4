// Ledger posting: a change at the front of a long chain against the set-based INSERT (DELETE) and
// UPDATE of the same change, and the cost with a settlement row close ahead of the change at two
// chain lengths.
#include "BenchSupport.h"
#include "Database.h"
#include "IOTableOper.h"
#include "Schema.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <map>
#include <memory>

namespace {
constexpr std::int32_t kAccount = 1, kCurr = 1;
constexpr std::int32_t kOpeningDate = 19990101;
constexpr std::int32_t kChangeDate = 19990102;  // after the opening row, before every movement

// One chain: the opening row, then `rows` movements from 2000-01-01 on, 50 a day; with
// settleAt > 0 the settleAt-th movement is a settlement row.
struct ChainLedger {
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    std::unique_ptr<IOTableOper> oper;

    ChainLedger(int rows, int settleAt)
    {
        const QString path = dir.filePath("bench.pvd");
        CreateNewDatabase(path);
        conn = std::make_shared<Connection>(path);
        Transaction tx(*conn);
        Statement st(*conn,
                     "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,fConversionInOut,"
                     "nSurplus) VALUES (?1,?2,?3,?4,?5,?6,-1,'超市',?7,?8)");
        std::int64_t balance = 100000000;
        auto insert = [&](std::int32_t date, int serial, int type, std::int64_t amount) {
            balance += amount;
            st.Bind(date, std::int32_t(serial), std::int32_t(type), amount, kAccount, kCurr, double(amount) / 100.0, balance)
                .Run();
        };
        insert(kOpeningDate, 0, 0, balance);
        balance = 100000000;
        const QDate start(2000, 1, 1);
        for (int i = 0; i < rows; ++i) {
            const std::int32_t date = DateInt(start.addDays(i / 50));
            insert(date, i % 50, i + 1 == settleAt ? 2 : 1, (i % 7) * 100 - 300);
        }
        tx.Commit();
        oper = std::make_unique<IOTableOper>(conn, rs);
    }

    static std::int32_t DateInt(const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

    // Adding before every movement and deleting it again: two walks over the chain.
    void AddAndDelete()
    {
        const std::int32_t id = oper->AddInOut(kAccount, kCurr, -500, kChangeDate, -1, QString(), 1);
        oper->DeleteInOut(id);
    }

    // The same rows changed by one UPDATE each way, each in a transaction of its own.
    void SetBasedUpdates()
    {
        for (const int delta : {-500, 500}) {
            Transaction tx(*conn);
            Statement(*conn, "UPDATE InOut SET nSurplus = nSurplus + ?1 WHERE nAccountID=?2 AND nCurrID=?3 AND nDate>?4")
                .Bind(std::int32_t(delta), kAccount, kCurr, kChangeDate)
                .Run();
            tx.Commit();
        }
    }

    // The same change set-based: the row inserted and the later rows moved by one UPDATE, then
    // the UPDATE back and the row deleted, each pair in a transaction of its own.
    void SetBasedChange()
    {
        std::int64_t id = 0;
        {
            Transaction tx(*conn);
            Statement(*conn,
                      "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                      "fConversionInOut,nSurplus) VALUES (?1,0,1,-500,?2,?3,-1,'',-5.0,?4)")
                .Bind(kChangeDate, kAccount, kCurr, std::int32_t(100000000 - 500))
                .Run();
            id = conn->LastInsertRowId();
            Statement(*conn, "UPDATE InOut SET nSurplus = nSurplus + ?1 WHERE nAccountID=?2 AND nCurrID=?3 AND nDate>?4")
                .Bind(std::int32_t(-500), kAccount, kCurr, kChangeDate)
                .Run();
            tx.Commit();
        }
        Transaction tx(*conn);
        Statement(*conn, "UPDATE InOut SET nSurplus = nSurplus + ?1 WHERE nAccountID=?2 AND nCurrID=?3 AND nDate>?4")
            .Bind(std::int32_t(500), kAccount, kCurr, kChangeDate)
            .Run();
        Statement(*conn, "DELETE FROM InOut WHERE nID=?1").Bind(id).Run();
        tx.Commit();
    }
};

// Runs body (two operations) per iteration and reports the wall time of one operation.
template <class Body>
void Timed(benchmark::State& state, Body body)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        body();
        total += Clock::now() - t0;
    }
    state.counters["ms_per_op"] =
        std::chrono::duration<double, std::milli>(total).count() / (2.0 * double(state.iterations()));
}

ChainLedger& Ledger(int rows, int settleAt)
{
    static std::map<std::pair<int, int>, std::unique_ptr<ChainLedger>> ledgers;
    auto& l = ledgers[{rows, settleAt}];
    if (!l)
        l = std::make_unique<ChainLedger>(rows, settleAt);
    return *l;
}

// Per iteration: AddInOut + DeleteInOut (two operations) over a chain with no settlement row.
void BM_LedgerAddDeleteBeforeAll(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 0);
    Timed(state, [&] { l.AddAndDelete(); });
}
BENCHMARK(BM_LedgerAddDeleteBeforeAll)->Arg(100000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Per iteration: two set-based UPDATEs of the same rows (the reference).
void BM_LedgerSetBasedUpdate(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 0);
    Timed(state, [&] { l.SetBasedUpdates(); });
}
BENCHMARK(BM_LedgerSetBasedUpdate)->Arg(100000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The back-dated post and its removal against the set-based change, taking turns going first in
// each round of ten of each; the counters give the median ratio with its min and max. Goal: at most 1.3.
void BM_LedgerWalkToSetRatio(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 0);
    using Clock = std::chrono::steady_clock;
    RoundFigures ratios;
    Clock::duration walkAll{}, setAll{};
    for (auto _ : state) {
        Clock::duration walk{}, set{};
        const auto walkSide = [&] {
            const auto t0 = Clock::now();
            l.AddAndDelete();
            walk += Clock::now() - t0;
        };
        const auto setSide = [&] {
            const auto t0 = Clock::now();
            l.SetBasedChange();
            set += Clock::now() - t0;
        };
        for (int i = 0; i < 10; ++i) {
            if ((ratios.values.size() + std::size_t(i)) % 2 == 0) {
                walkSide();
                setSide();
            } else {
                setSide();
                walkSide();
            }
        }
        ratios.Add(double(walk.count()) / double(set.count()));
        walkAll += walk;
        setAll += set;
    }
    const double ops = 2.0 * 10.0 * double(state.iterations());
    state.counters["walk_ms_per_op"] = std::chrono::duration<double, std::milli>(walkAll).count() / ops;
    state.counters["set_ms_per_op"] = std::chrono::duration<double, std::milli>(setAll).count() / ops;
    ratios.Report(state, "ratio");
}
BENCHMARK(BM_LedgerWalkToSetRatio)->Arg(100000)->Iterations(9)->UseRealTime()->Unit(benchmark::kMillisecond);

// A settlement row 100 movements after the change: the cost must not grow with the chain.
void BM_LedgerAddDeleteSettlementAhead(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 100);
    Timed(state, [&] { l.AddAndDelete(); });
}
BENCHMARK(BM_LedgerAddDeleteSettlementAhead)->Arg(1000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
