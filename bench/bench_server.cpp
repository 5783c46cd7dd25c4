// The server engine against the file in the same run, on ledgers copied to the server with
// `pvledger copy`:
// - the record query of every movement of a 1,000,000-movement demo ledger with its totals,
//   through the query core into a sink that takes the rows (arg grid=0) or into the view's grid
//   (grid=1); goal: the server at most 2 x the file (counters ratio_median, ratio_min, ratio_max);
//   with grid=0 also the query's statement alone on both (bare_ratio), to see where the time goes;
// - a back-dated expense through the ledger core into a 100,000-row chain (every balance after
//   it moves); goal: the server at most 3 x the file;
// - two clients (threads with connections of their own) posting into one chain at once against
//   one client alone, movements per second, on the server and on one file; at the chain's end
//   (back=0) and back-dated into it (back=1).
// The sides take turns going first in each round.
//
// The server is the one PV_BENCH_PG names (a postgresql:// URI; the password as libpq reads it,
// PGPASSFILE for instance), else a private one started through scripts/pgserver.sh and reached
// over its Unix socket (PV_BENCH_PG_TCP=1: over 127.0.0.1) on PV_BENCH_PG_PORT or the first free
// port after 55460, and stopped at the end. Without one the benchmarks are skipped with a message.
#include "BenchSupport.h"
#include "Database.h"
#include "DemandGrid.h"
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "IOTableOper.h"
#include "KestrinGrid.h"
#include "QueryView.h"
#include "LedgerCore.h"
#include "MoneyText.h"
#include "Schema.h"
#include "StatusStrip.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The machine is shared: each benchmark reports the load it ran under.
void ReportLoad(benchmark::State& state)
{
    double load[3] = {};
    if (::getloadavg(load, 3) == 3) {
        state.counters["load1"] = load[0];
        state.counters["load5"] = load[1];
    }
}

// ---------------------------------------------------------------- the server

class BenchServer {
public:
    // The server of the run, started on first use; Uri() empty with Why() saying why.
    static BenchServer& Get()
    {
        static BenchServer s;
        return s;
    }
    const QString& Why() const { return m_why; }
    bool Ready() const { return !m_uri.isEmpty(); }

    // The name of a new empty database on the server (dropped at the end of the run).
    QString NewDatabase(const char* tag)
    {
        const QString db = QStringLiteral("pvbench_%1_%2").arg(QLatin1String(tag)).arg(QCoreApplication::applicationPid());
        QString error = Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
        if (error.isEmpty())
            error = Admin(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(db));
        if (!error.isEmpty())
            throw std::runtime_error(error.toStdString());
        m_made << db;
        return WithDatabase(db);
    }

    // Drops the databases made and stops a server started here.
    void Stop()
    {
        for (const QString& db : m_made)
            Admin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
        m_made.clear();
        if (!m_dir.isEmpty()) {
            QProcess::execute(QStringLiteral("bash"), {Script(), QStringLiteral("stop"), m_dir});
            m_dir.clear();
        }
        m_uri.clear();
    }

private:
    BenchServer()
    {
        if (const QByteArray given = qgetenv("PV_BENCH_PG"); !given.isEmpty()) {
            m_uri = QString::fromUtf8(given);
        } else {
            StartPrivate();
            if (m_uri.isEmpty())
                return;
        }
        PGconn* c = PQconnectdb(m_uri.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK) {
            m_why = QStringLiteral("the server %1 refused the connection: %2")
                        .arg(m_uri, QString::fromUtf8(PQerrorMessage(c)).trimmed());
            m_uri.clear();
        }
        PQfinish(c);
    }

    static QString Script() { return QStringLiteral(PV_SOURCE_DIR "/scripts/pgserver.sh"); }

    void StartPrivate()
    {
        if (QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty()) {
            m_why = QStringLiteral("PostgreSQL is not installed (package postgresql-15) and PV_BENCH_PG names no server");
            return;
        }
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pvbench-pg.XXXXXX"));
        dir.setAutoRemove(false);  // the script's stop removes it
        const QByteArray port = qgetenv("PV_BENCH_PG_PORT");
        QProcess p;
        p.start(QStringLiteral("bash"),
                {Script(), QStringLiteral("start"), dir.path(), port.isEmpty() ? QStringLiteral("55460") : QString::fromLatin1(port)});
        p.waitForFinished(120000);
        const QString tcp = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        if (p.exitCode() != 0 || tcp.isEmpty()) {
            m_why = QStringLiteral("the private server did not start: ") + QString::fromUtf8(p.readAllStandardError()).trimmed();
            QProcess::execute(QStringLiteral("bash"), {Script(), QStringLiteral("stop"), dir.path()});
            return;
        }
        m_dir = dir.path();
        // postgresql://pvtest@127.0.0.1:PORT/postgres; the socket is in the server's folder.
        const QString portUsed = tcp.section(QLatin1Char(':'), -1).section(QLatin1Char('/'), 0, 0);
        if (qEnvironmentVariableIntValue("PV_BENCH_PG_TCP") == 1) {
            m_uri = tcp;
            qputenv("PGPASSFILE", (m_dir + QStringLiteral("/pgpass")).toUtf8());
        } else {
            m_uri = QStringLiteral("postgresql://pvtest@/postgres?host=%1&port=%2").arg(m_dir, portUsed);
        }
    }

    // The run's URI naming database db instead.
    QString WithDatabase(const QString& db) const
    {
        const int query = m_uri.indexOf(QLatin1Char('?'));
        const QString head = query < 0 ? m_uri : m_uri.left(query);
        const QString tail = query < 0 ? QString() : m_uri.mid(query);
        const int slash = head.indexOf(QLatin1Char('/'), head.indexOf(QLatin1String("://")) + 3);
        return (slash < 0 ? head + QLatin1Char('/') : head.left(slash + 1)) + db + tail;
    }

    // Runs sql on the run's own database; the server's message, empty when it worked.
    QString Admin(const QString& sql) const
    {
        PGconn* c = PQconnectdb(m_uri.toUtf8().constData());
        QString error;
        if (PQstatus(c) != CONNECTION_OK) {
            error = QString::fromUtf8(PQerrorMessage(c));
        } else {
            PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
            PGresult* r = PQexec(c, sql.toUtf8().constData());
            if (PQresultStatus(r) != PGRES_COMMAND_OK)
                error = QString::fromUtf8(PQresultErrorMessage(r));
            PQclear(r);
        }
        PQfinish(c);
        return error.trimmed();
    }

    QString m_uri, m_dir, m_why;
    QStringList m_made;
};

// pvledger beside this program.
QString Pvledger()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pvledger");
}

// `pvledger copy from to`; its time in seconds. Throws with its message when it fails.
double CopyLedger(const QString& from, const QString& to)
{
    const auto t0 = Clock::now();
    QProcess p;
    p.start(Pvledger(), {QStringLiteral("copy"), from, to});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("pvledger copy failed: " + p.readAllStandardError()).toStdString());
    return Seconds(Clock::now() - t0);
}

// One ledger as a file and as its copy on the server, open on both.
struct TwinLedger {
    QTemporaryDir dir;
    QString file, server;
    ConnectionPtr fileConn, serverConn;
    double copySeconds = 0;

    // Without a server only the file is opened.
    void Copy(const char* tag, Connection::OpenMode mode)
    {
        fileConn = std::make_shared<Connection>(file, mode);
        if (!BenchServer::Get().Ready())
            return;
        server = BenchServer::Get().NewDatabase(tag);
        copySeconds = CopyLedger(file, server);
        serverConn = std::make_shared<Connection>(server, mode);
    }
    ConnectionPtr& Conn(bool onServer) { return onServer ? serverConn : fileConn; }
    const QString& Name(bool onServer) const { return onServer ? server : file; }
};

// ---------------------------------------------------------------- the record query

// Made on first use, dropped by main before the server stops.
std::unique_ptr<TwinLedger> gQueryLedger, gChainLedger;

// The twin of a 1,000,000-movement demo ledger, opened read-only as the query view opens it.
TwinLedger& QueryLedger()
{
    if (!gQueryLedger) {
        auto t = std::make_unique<TwinLedger>();
        t->file = t->dir.filePath(QStringLiteral("1m.pvd"));
        MakeDemoLedger(t->file, 1'000'000);
        t->Copy("query", Connection::OpenMode::ReadOnly);
        gQueryLedger = std::move(t);
    }
    return *gQueryLedger;
}

// The rows as the grid sink takes them, while the statement steps, each row's texts read.
class TakingSink : public demand::IDemandSink {
public:
    bool TakesRowsWhileStepping() const override { return true; }
    void SetRow(int, demand::DemandRow& row) override
    {
        ++rows;
        for (const QString& cell : row.cells)
            chars += cell.size();
    }
    std::int64_t rows = 0, chars = 0;
};

struct QueryRun {
    double seconds = 0;
    std::int64_t rows = 0;
    demand::DemandTotals totals;
    QString status;
};

QueryRun TimeQuery(Connection& conn, bool intoGrid)
{
    QueryRun r;
    const auto t0 = Clock::now();
    if (intoGrid) {
        auto view = std::make_unique<View>();
        demand::GridDemandSink sink(view->grid, &view->strip);
        r.status = demand::RunDemand(conn, QStringLiteral("1"), demand::DefaultOrderClause(), sink, &r.totals).balance;
        r.rows = view->grid.GetRows() - 1;
        r.seconds = Seconds(Clock::now() - t0);
    } else {
        TakingSink sink;
        r.status = demand::RunDemand(conn, QStringLiteral("1"), demand::DefaultOrderClause(), sink, &r.totals).balance;
        r.seconds = Seconds(Clock::now() - t0);
        r.rows = sink.rows;
    }
    return r;
}

// The query's statement alone through the engine: stepped to the end, every column of every row
// read as the query reads it (numbers as numbers, texts as texts).
double TimeBareStatement(Connection& conn)
{
    const auto t0 = Clock::now();
    Statement st(conn, demand::DemandSql(QStringLiteral("1"), demand::DefaultOrderClause()));
    const int n = st.ColumnCount();
    std::int64_t sink = 0;
    while (st.Step()) {
        for (int c = 0; c < n; ++c) {
            switch (st.KindOf(c)) {
            case Statement::Kind::Integer: sink += st.GetInt64(c); break;
            case Statement::Kind::Real: sink += std::int64_t(st.GetDouble(c)); break;
            case Statement::Kind::Text: sink += st.GetText(c).size(); break;
            case Statement::Kind::Null: break;
            }
        }
    }
    benchmark::DoNotOptimize(sink);
    return Seconds(Clock::now() - t0);
}

// The twin ledger a benchmark runs on, or null with the benchmark skipped and the reason given
// (no server, or the ledger could not be made).
TwinLedger* TwinFor(benchmark::State& state, TwinLedger& (*make)(), bool needsServer = true)
{
    if (needsServer && !BenchServer::Get().Ready()) {
        state.SkipWithError(BenchServer::Get().Why().toUtf8().constData());
        return nullptr;
    }
    try {
        return &make();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

void BM_QueryAllServerToFile(benchmark::State& state)
{
    TwinLedger* ledger = TwinFor(state, QueryLedger);
    if (!ledger)
        return;
    TwinLedger& l = *ledger;
    const bool intoGrid = state.range(0) != 0;
    RoundFigures ratios, fileS, serverS, fileBare, serverBare, bareRatios;
    QueryRun onFile, onServer;
    for (auto _ : state) {
        if (ratios.EvenRound()) {
            onFile = TimeQuery(*l.fileConn, intoGrid);
            onServer = TimeQuery(*l.serverConn, intoGrid);
        } else {
            onServer = TimeQuery(*l.serverConn, intoGrid);
            onFile = TimeQuery(*l.fileConn, intoGrid);
        }
        if (onFile.rows != onServer.rows || onFile.status != onServer.status) {
            state.SkipWithError("the server's rows or totals differ from the file's");
            return;
        }
        ratios.Add(onServer.seconds / onFile.seconds);
        fileS.Add(onFile.seconds);
        serverS.Add(onServer.seconds);
        if (!intoGrid) {
            // Where the server's time goes: the statement alone on both engines.
            const bool serverFirst = !bareRatios.EvenRound();
            const double a = serverFirst ? TimeBareStatement(*l.serverConn) : TimeBareStatement(*l.fileConn);
            const double b = serverFirst ? TimeBareStatement(*l.fileConn) : TimeBareStatement(*l.serverConn);
            const double bareServer = serverFirst ? a : b, bareFile = serverFirst ? b : a;
            fileBare.Add(bareFile);
            serverBare.Add(bareServer);
            bareRatios.Add(bareServer / bareFile);
        }
        state.SetIterationTime(onServer.seconds);
    }
    state.counters["rows"] = double(onFile.rows);
    state.counters["copy_s"] = l.copySeconds;
    ratios.Report(state, "ratio");
    fileS.Report(state, "file_s");
    serverS.Report(state, "server_s");
    fileBare.Report(state, "file_bare_s");
    serverBare.Report(state, "server_bare_s");
    bareRatios.Report(state, "bare_ratio");
    ReportLoad(state);
}
BENCHMARK(BM_QueryAllServerToFile)->ArgName("grid")->Arg(0)->Arg(1)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- posting

constexpr std::int32_t kAccount = 1, kCurr = 1;
constexpr std::int32_t kOpeningDate = 19990101;
constexpr std::int32_t kBackDate = 19990102;  // after the opening row, before every movement
constexpr std::int32_t kEndDate = 20300101;   // after every movement
constexpr int kChainRows = 100'000;

// One chain as bench_ledger makes it: the opening row, then 100,000 movements from 2000-01-01
// on, 50 a day.
TwinLedger& ChainTwin()
{
    if (!gChainLedger) {
        auto t = std::make_unique<TwinLedger>();
        t->file = t->dir.filePath(QStringLiteral("chain.pvd"));
        CreateNewDatabase(t->file);
        {
            Connection conn(t->file);
            Transaction tx(conn);
            Statement st(conn,
                         "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                         "fConversionInOut,nSurplus) VALUES (?1,?2,?3,?4,?5,?6,-1,'超市',?7,?8)");
            std::int64_t balance = 100000000;
            auto insert = [&](std::int32_t date, int serial, int type, std::int64_t amount) {
                balance += amount;
                st.Bind(date, std::int32_t(serial), std::int32_t(type), amount, kAccount, kCurr, double(amount) / 100.0,
                        balance)
                    .Run();
            };
            insert(kOpeningDate, 0, 0, balance);
            balance = 100000000;
            const QDate start(2000, 1, 1);
            for (int i = 0; i < kChainRows; ++i)
                insert(DateToDateInt(start.addDays(i / 50)), i % 50, 1, (i % 7) * 100 - 300);
            tx.Commit();
        }
        t->Copy("chain", Connection::OpenMode::ReadWrite);
        gChainLedger = std::move(t);
    }
    return *gChainLedger;
}

// Never asked on this chain (it opens before every post); declines if it is.
struct NoOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override { return false; }
};

// A writer on the chain: a connection of its own (or the twin's), the ledger core's posting.
struct Poster {
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    std::unique_ptr<IOTableOper> oper;
    NoOpening opening;
    ledger::MovementInput expense;
    int busy = 0;  // told to retry and retried

    explicit Poster(ConnectionPtr c) : conn(std::move(c))
    {
        oper = std::make_unique<IOTableOper>(conn, rs);
        oper->SetOpeningAsker(&opening);
        oper->SetDatabaseErrorsThrow(true);
        expense.kind = ledger::MoveKind::Expense;
        expense.nAccountID = kAccount;
        expense.nCurrID = kCurr;
        expense.nAmount = 500;
        expense.sRemark = QStringLiteral("午饭");
        Statement st(*conn, "SELECT InExpSubSort.nID FROM InExpSubSort JOIN InExpSort ON nParentID = InExpSort.nID "
                            "WHERE InExpSort.nType <> 0 ORDER BY InExpSubSort.nID LIMIT 1");
        if (st.Step())
            expense.nSubSortID = st.GetLong(0);
    }

    // One expense on date; its nID. A writer told to retry tries again.
    std::int32_t Post(std::int32_t date)
    {
        expense.nDate = date;
        for (;;) {
            try {
                const ledger::MoveResult r = ledger::AddMovement(*oper, expense);
                if (!r.Ok())
                    throw std::runtime_error("refused: " + r.message.toStdString());
                return r.nIDs.front();
            } catch (const DbError& e) {
                if (!e.IsBusy())
                    throw std::runtime_error(e.description().toStdString());
                ++busy;
            }
        }
    }
    void Delete(std::int32_t id) { oper->DeleteInOut(id); }
};

constexpr int kPostsPerRound = 10;

void BM_BackDatedPostServerToFile(benchmark::State& state)
{
    TwinLedger* ledger = TwinFor(state, ChainTwin);
    if (!ledger)
        return;
    TwinLedger& l = *ledger;
    Poster onFile(l.fileConn), onServer(l.serverConn);
    RoundFigures postRatio, deleteRatio, fileMs, serverMs;
    try {
        for (auto _ : state) {
            Clock::duration post[2]{}, del[2]{};
            const auto once = [&](Poster& p, int side) {
                auto t0 = Clock::now();
                const std::int32_t id = p.Post(kBackDate);
                auto t1 = Clock::now();
                post[side] += t1 - t0;
                p.Delete(id);
                del[side] += Clock::now() - t1;
            };
            for (int i = 0; i < kPostsPerRound; ++i) {
                if ((postRatio.values.size() + std::size_t(i)) % 2 == 0) {
                    once(onFile, 0);
                    once(onServer, 1);
                } else {
                    once(onServer, 1);
                    once(onFile, 0);
                }
            }
            postRatio.Add(double(post[1].count()) / double(post[0].count()));
            deleteRatio.Add(double(del[1].count()) / double(del[0].count()));
            fileMs.Add(Seconds(post[0]) * 1e3 / kPostsPerRound);
            serverMs.Add(Seconds(post[1]) * 1e3 / kPostsPerRound);
            state.SetIterationTime(Seconds(post[1]) / kPostsPerRound);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["copy_s"] = l.copySeconds;
    postRatio.Report(state, "ratio");
    deleteRatio.Report(state, "delete_ratio");
    fileMs.Report(state, "file_ms");
    serverMs.Report(state, "server_ms");
    ReportLoad(state);
}
BENCHMARK(BM_BackDatedPostServerToFile)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// clients writers, each posting `posts` expenses on date into the twin's chain at once; the
// movements per second over the whole (from all ready to all done). The rows are deleted after.
double PostAtOnce(TwinLedger& l, bool onServer, int clients, int posts, std::int32_t date, int* busy)
{
    std::vector<std::unique_ptr<Poster>> writers;
    for (int c = 0; c < clients; ++c)
        writers.push_back(std::make_unique<Poster>(std::make_shared<Connection>(l.Name(onServer))));
    std::vector<std::vector<std::int32_t>> ids(static_cast<std::size_t>(clients));
    std::vector<std::string> failures(static_cast<std::size_t>(clients));
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            ++ready;
            while (!go.load()) {
            }
            try {
                for (int i = 0; i < posts; ++i)
                    ids[std::size_t(c)].push_back(writers[std::size_t(c)]->Post(date));
            } catch (const std::exception& e) {
                failures[std::size_t(c)] = e.what();
            }
        });
    while (ready.load() < clients) {
    }
    const auto t0 = Clock::now();
    go = true;
    for (std::thread& t : threads)
        t.join();
    const double s = Seconds(Clock::now() - t0);
    for (const std::string& f : failures)
        if (!f.empty())
            throw std::runtime_error(f);
    // Newest first: each removal then moves no later row of its own posting.
    Poster& cleaner = *writers.front();
    std::vector<std::int32_t> all;
    for (const auto& v : ids)
        all.insert(all.end(), v.begin(), v.end());
    std::sort(all.rbegin(), all.rend());
    for (const std::int32_t id : all)
        cleaner.Delete(id);
    for (const auto& w : writers)
        *busy += w->busy;
    return double(clients) * posts / s;
}

void BM_TwoClientsPosting(benchmark::State& state)
{
    const bool onServer = state.range(0) != 0, back = state.range(1) != 0;
    TwinLedger* ledger = TwinFor(state, ChainTwin, onServer);
    if (!ledger)
        return;
    TwinLedger& l = *ledger;
    const int posts = back ? 20 : 200;
    const std::int32_t date = back ? kBackDate : kEndDate;
    RoundFigures one, two, scaling;
    int busy = 0;
    try {
        for (auto _ : state) {
            double a = 0, b = 0;
            if (one.EvenRound()) {
                a = PostAtOnce(l, onServer, 1, posts, date, &busy);
                b = PostAtOnce(l, onServer, 2, posts, date, &busy);
            } else {
                b = PostAtOnce(l, onServer, 2, posts, date, &busy);
                a = PostAtOnce(l, onServer, 1, posts, date, &busy);
            }
            one.Add(a);
            two.Add(b);
            scaling.Add(b / a);
            state.SetIterationTime(2.0 * posts / b);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    one.Report(state, "one_per_s");
    two.Report(state, "two_per_s");
    scaling.Report(state, "two_to_one");
    state.counters["retried"] = busy;
    ReportLoad(state);
}
BENCHMARK(BM_TwoClientsPosting)
    ->ArgNames({"server", "back"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!BenchServer::Get().Ready())
        std::fprintf(stderr, "bench_server: no server, the server's figures are skipped: %s\n",
                     BenchServer::Get().Why().toUtf8().constData());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gQueryLedger.reset();
    gChainLedger.reset();
    BenchServer::Get().Stop();
    return 0;
}
