// The shared recordset against a plain sqlite3_step loop over the same 1,000,000 ledger rows, both
// in the same run.
#include "BenchSupport.h"
#include "Database.h"
#include "Schema.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>

namespace {
const char* kSelect = "SELECT * FROM InOut";
constexpr int kRows = 1000000;

QString DatabasePath()
{
    static const QString path = [] {
        const QString p = QDir::tempPath() + "/pv_bench_recordset.pvd";
        QFile::remove(p);
        Connection c(p, Connection::OpenMode::Create);
        CreateSchema(c);
        AddStartingContent(c);
        Transaction tx(c);
        Statement st(c,
                     "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,fConversionInOut,"
                     "nSurplus) VALUES (?,?,?,?,?,?,?,?,?,?)");
        std::int64_t balance = 0;
        for (int i = 0; i < kRows; ++i) {
            const int amount = (i % 7 - 3) * 1234;
            balance += amount;
            st.Bind(std::int32_t(20000101 + (i / 300) % 28 + 100 * ((i / 8400) % 12) + 10000 * (i / 100800)),
                    std::int32_t(i % 300), std::int32_t(1), std::int32_t(amount), std::int32_t(i % 3), std::int32_t(1),
                    std::int32_t(3));
            if (i % 4)
                st.BindAt(8, "午餐 和同事一起");
            else
                st.BindAt(8, nullptr);
            st.BindAt(9, amount * 0.01);
            st.BindAt(10, std::int32_t(balance % 100000000));
            st.Run();
        }
        tx.Commit();
        return p;
    }();
    return path;
}

struct Sink {
    std::int64_t ints = 0;
    double reals = 0;
    qsizetype chars = 0;
};

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Opened, read to the end by name (every column), closed.
double TimeRecordset(Connection& conn, Recordset& rs, std::size_t* peak, double* openS = nullptr)
{
    Sink s;
    const auto t0 = Clock::now();
    const std::size_t before = peak ? mallinfo2().uordblks + mallinfo2().hblkhd : 0;
    rs.Open(kSelect, &conn);
    if (peak)
        *peak = std::max<std::size_t>(*peak, mallinfo2().uordblks + mallinfo2().hblkhd - before);
    if (openS)
        *openS = Seconds(Clock::now() - t0);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        s.ints += rs.GetLong("nID") + rs.GetLong("nDate") + rs.GetShort("nSerial") + rs.GetShort("nType")
            + rs.GetLong("nInOut") + rs.GetLong("nAccountID") + rs.GetLong("nCurrID") + rs.GetLong("nSubSortID")
            + rs.GetLong("nSurplus");
        s.chars += rs.GetText("sRemark", true).size();
        s.reals += rs.GetDouble("fConversionInOut");
    }
    rs.Close();
    benchmark::DoNotOptimize(s);
    return Seconds(Clock::now() - t0);
}

// The same columns read straight from sqlite3_step, the text made a QString as the recordset's is.
double TimeRawStep(sqlite3_stmt* st)
{
    Sink s;
    const auto t0 = Clock::now();
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c : {0, 1, 2, 3, 4, 5, 6, 7, 10})
            s.ints += std::int32_t(sqlite3_column_int(st, c));
        const unsigned char* t = sqlite3_column_text(st, 8);
        s.chars += t ? QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(st, 8)).size() : 0;
        s.reals += sqlite3_column_double(st, 9);
    }
    sqlite3_reset(st);
    benchmark::DoNotOptimize(s);
    return Seconds(Clock::now() - t0);
}

// Both sides in each round, taking turns going first; the counters give the median ratio with
// its min and max. Goal: at most 1.25.
void BM_RecordsetOverRawStep(benchmark::State& state)
{
    Connection conn(DatabasePath());
    Recordset rs;
    sqlite3* db = nullptr;
    sqlite3_open_v2(DatabasePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &st, nullptr);
    RoundFigures ratios, recordsetS, openS, rawS;
    for (auto _ : state) {
        double r = 0, raw = 0, open = 0;
        if (ratios.EvenRound()) {
            raw = TimeRawStep(st);
            r = TimeRecordset(conn, rs, nullptr, &open);
        } else {
            r = TimeRecordset(conn, rs, nullptr, &open);
            raw = TimeRawStep(st);
        }
        ratios.Add(r / raw);
        recordsetS.Add(r);
        openS.Add(open);
        rawS.Add(raw);
        state.SetIterationTime(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    // The heap in a run of its own (mallinfo2 walks the allocator), on a recordset that keeps
    // nothing from earlier reads.
    std::size_t peak = 0;
    {
        Recordset fresh;
        TimeRecordset(conn, fresh, &peak);
    }
    state.counters["rows"] = kRows;
    state.counters["recordset_ms"] = recordsetS.Median() * 1e3;
    state.counters["open_ms"] = openS.Median() * 1e3;  // of which the statement stepped and kept
    state.counters["raw_step_ms"] = rawS.Median() * 1e3;
    ratios.Report(state, "ratio");
    state.counters["bytes_per_row"] = double(peak) / kRows;
}
}  // namespace

BENCHMARK(BM_RecordsetOverRawStep)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);
BENCHMARK_MAIN();
