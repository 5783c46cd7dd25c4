// The check before a write on a 1,000,000-movement ledger: SQLite's quick check, its integrity
// check, and the remembered pass that a writing command looks up instead while the file is as it
// was when it last passed.
#include "Database.h"
#include "DbFileCheck.h"
#include "DemoLedger.h"
#include "LedgerCheck.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {
constexpr std::int64_t kMovements = 1000000;

struct BigLedger {
    QTemporaryDir dir;
    QTemporaryDir cache;
    QString path = dir.filePath("big.pvd");
    BigLedger()
    {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        MakeDemoLedger(path, kMovements);
        RememberIntegrityPass(path);
    }
};

BigLedger& Ledger()
{
    static BigLedger ledger;
    return ledger;
}

void CheckFile(benchmark::State& state, DbCheckDepth depth)
{
    const QString path = Ledger().path;
    for (auto _ : state) {
        const DbFileCheck r = CheckDatabaseFile(path, depth);
        if (!r.Passed())
            state.SkipWithError((QStringLiteral("the demo ledger did not pass: ") + r.failure + r.problems.join(QLatin1Char(' '))).toUtf8().constData());
        benchmark::DoNotOptimize(r.problems.size());
    }
}

void BM_QuickCheck(benchmark::State& state) { CheckFile(state, DbCheckDepth::Quick); }
void BM_IntegrityCheck(benchmark::State& state) { CheckFile(state, DbCheckDepth::Full); }

// What a writing command does when the file is as it last passed: its identity looked up.
void BM_RememberedPass(benchmark::State& state)
{
    const QString path = Ledger().path;
    for (auto _ : state) {
        const bool hit = IntegrityPassRemembered(path);
        if (!hit)
            state.SkipWithError("the pass was not remembered");
        benchmark::DoNotOptimize(hit);
    }
}

// A writing command's open with the remembered pass, for scale: the open and the lookup together.
void BM_OpenForWritingRemembered(benchmark::State& state)
{
    const QString path = Ledger().path;
    for (auto _ : state) {
        Connection conn(path, Connection::OpenMode::ReadWrite);
        benchmark::DoNotOptimize(IntegrityPassRemembered(path));
    }
}
}  // namespace

BENCHMARK(BM_QuickCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_IntegrityCheck)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RememberedPass)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenForWritingRemembered)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
