// Ledger posting: a change at the front of a long chain against one set-based UPDATE of the same
// rows, and the cost with a settlement row close ahead of the change at two chain lengths.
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

// Both in one loop, alternating, so that the ratio comes from one run on one database.
void BM_LedgerWalkToSetRatio(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 0);
    using Clock = std::chrono::steady_clock;
    Clock::duration walk{}, set{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        l.AddAndDelete();
        const auto t1 = Clock::now();
        l.SetBasedUpdates();
        walk += t1 - t0;
        set += Clock::now() - t1;
    }
    state.counters["ratio"] = double(walk.count()) / double(set.count());
}
BENCHMARK(BM_LedgerWalkToSetRatio)->Arg(100000)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// A settlement row 100 movements after the change: the cost must not grow with the chain.
void BM_LedgerAddDeleteSettlementAhead(benchmark::State& state)
{
    ChainLedger& l = Ledger(int(state.range(0)), 100);
    Timed(state, [&] { l.AddAndDelete(); });
}
BENCHMARK(BM_LedgerAddDeleteSettlementAhead)->Arg(1000)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
