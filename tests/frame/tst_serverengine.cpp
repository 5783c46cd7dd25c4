// The data layer on the test server: every statement the programs send, the server's rounding
// beside the program's, writers one at a time, failures named and rolled back, the query guard.
#include "Database.h"
#include "DbEngine.h"
#include "EngineAccessForTests.h"
#include "MoneyText.h"
#include "QueryGuard.h"
#include "Schema.h"
#include "TestSupport.h"
#include "pg/SqlDialect.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <random>
#include <sqlite3.h>
#include <thread>

namespace {

class ServerEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (TestServerUri().isEmpty())
            GTEST_SKIP() << "no test server (scripts/test.sh or CTest's pgserver fixture starts one)";
    }
    // A new database on the server with the program's schema and starting content.
    QString MakeLedger()
    {
        const QString name = MakeServerDatabase();
        Connection c(name, Connection::OpenMode::Create);
        CreateSchema(c);
        AddStartingContent(c);
        return name;
    }
    static std::int64_t Count(Connection& c, const char* sql)
    {
        Statement st(c, sql);
        return st.Step() ? st.GetInt64(0) : -1;
    }
};

// Every statement of the corpus, one of each form the programs send.
std::vector<std::string> CorpusStatements()
{
    QFile f(qEnvironmentVariable("PV_SOURCE_DIR") + QStringLiteral("/tests/frame/data/statements.sql"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    std::vector<std::string> out;
    std::string current;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.trimmed() == ";;") {
            if (!current.empty())
                out.push_back(current);
            current.clear();
        } else if (!line.startsWith("--") || !current.empty()) {
            current += line.toStdString() + "\n";
        }
    }
    return out;
}

// The engine's own catalogue is read by each engine's own statements, not translated.
bool IsIntrospection(const std::string& sql)
{
    return sql.find("sqlite_") != std::string::npos || sql.find("pragma_") != std::string::npos
        || sql.rfind("PRAGMA", 0) == 0;
}

TEST_F(ServerEngine, EveryStatementTheProgramsSendPreparesOnBothEngines)
{
    const std::vector<std::string> statements = CorpusStatements();
    ASSERT_GT(statements.size(), 150u);

    TestDir dir;
    ConnectionPtr file = MakeTestDatabase(dir.file("corpus.pvd"));
    sqlite3* lite = TestOnServer() ? nullptr : EngineAccess::Handle(*file);
    // The schema the program makes on the server, read by a plain client.
    const QString name = MakeLedger();
    PGconn* pg = PQconnectdb(name.toUtf8().constData());
    ASSERT_EQ(PQstatus(pg), CONNECTION_OK);
    int n = 0, skipped = 0;
    for (const std::string& sql : statements) {
        SCOPED_TRACE(sql);
        if (IsIntrospection(sql)) {
            ++skipped;
            continue;
        }
        if (lite) {
            sqlite3_stmt* st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(lite, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
            sqlite3_finalize(st);
        }
        const pgsql::Translated t = pgsql::ToPostgres(sql);
        const std::string& translated = t.sql;
        PGresult* r = PQprepare(pg, ("s" + std::to_string(++n)).c_str(), translated.c_str(), 0, nullptr);
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        if (state && (std::string(state) == "42P18" || std::string(state) == "42725")) {
            // A parameter whose type only its value gives (-?2): the engine binds numbers as int8.
            PQclear(r);
            const std::vector<Oid> types(std::size_t(t.nParams), Oid(20));
            r = PQprepare(pg, ("s" + std::to_string(++n)).c_str(), translated.c_str(), t.nParams, types.data());
        }
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << translated << "\n" << PQresultErrorMessage(r);
        PQclear(r);
    }
    PQfinish(pg);
    EXPECT_LT(skipped, 20);
}

TEST_F(ServerEngine, HundredthsRoundAsTheProgramRounds)
{
    Connection c(MakeLedger());
    std::vector<double> values = {0.0,     0.005,   -0.005,  0.015,   0.285,     1.005,    2.675,   -2.675,
                                  0.125,   -0.125,  12.34,   19.99,   -19.99,    0.994999, 1e13,    -1e13,
                                  1e20,    -1e20,   123456.785, 0.49999999999999994 / 100, 7.25 * 3.3, 1.0 / 3.0};
    std::mt19937_64 random(26);
    std::uniform_int_distribution<int> thousandths(-5000000, 5000000);
    for (int i = 0; i < 2000; ++i)
        values.push_back(thousandths(random) / 1000.0 * (i % 3 == 0 ? 7.25 : i % 3 == 1 ? 0.137 : 1.0));
    for (double v : values) {
        Statement st(c, "SELECT pv_hundredths(?1)");
        st.Bind(v);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.GetInt64(0), UnitsToHundredths(v)) << std::hexfloat << v;
    }
    Statement null(c, "SELECT pv_hundredths(NULL)");
    ASSERT_TRUE(null.Step());
    EXPECT_EQ(null.GetInt64(0), 0);
}

// pv_long passes what a 32-bit long holds, bound or written as a constant, and stops the
// statement at anything else (NULL too) with the file's error; the statement is then undone.
TEST_F(ServerEngine, LongStopsWhatNoLongHoldsAsOnAFile)
{
    Connection c(MakeLedger());
    for (const std::int64_t v : {std::int64_t(0), std::int64_t(-1), std::int64_t(2147483647), std::int64_t(-2147483648)}) {
        Statement st(c, "SELECT pv_long(?1)");
        st.Bind(v);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.GetInt64(0), v);
    }
    EXPECT_EQ(Count(c, "SELECT pv_long(5)"), 5);
    EXPECT_EQ(Count(c, "SELECT pv_long(-2147483648) + pv_long(2147483647)"), -1);
    const auto stopped = [&](const char* sql, const std::function<void(Statement&)>& bind) {
        try {
            Statement st(c, sql);
            bind(st);
            st.Run();
        } catch (const DbError& e) {
            return IsBeyondLong(e);
        }
        return false;
    };
    EXPECT_TRUE(stopped("SELECT pv_long(?1)", [](Statement& st) { st.Bind(std::int64_t(2147483648)); }));
    EXPECT_TRUE(stopped("SELECT pv_long(?1)", [](Statement& st) { st.Bind(std::int64_t(-2147483649)); }));
    EXPECT_TRUE(stopped("SELECT pv_long(NULL)", [](Statement&) {}));
    EXPECT_TRUE(stopped("SELECT pv_long(2147483648)", [](Statement&) {}));

    Statement insert(c, "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                        "fConversionInOut,nSurplus) VALUES (?1,?2,1,0,1,1,-1,'',0,?3)");
    insert.Bind(std::int32_t(20240101), std::int32_t(0), std::int32_t(100)).Run();
    insert.Bind(std::int32_t(20240102), std::int32_t(0), std::int32_t(2147483000)).Run();
    EXPECT_TRUE(stopped("UPDATE InOut SET nSurplus = pv_long(nSurplus + ?1)", [](Statement& st) { st.Bind(std::int64_t(1000)); }));
    EXPECT_EQ(Count(c, "SELECT sum(nSurplus) FROM InOut"), 2147483100);
}

TEST_F(ServerEngine, KeysNamesAndTypesReadBackAsOnAFile)
{
    Connection c(MakeLedger());
    c.Execute("INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) VALUES ('美元', '$', 1, FALSE, 2, 7.25)");
    const std::int64_t usd = c.LastInsertRowId();
    EXPECT_EQ(usd, 2);
    Recordset rs;
    rs.Open(QStringLiteral("SELECT nID, sName, fRate, bMain, sum(nShowFormat) AS nTotal FROM [Currency] WHERE nID=%1 GROUP BY nID, sName, fRate, bMain").arg(usd), &c);
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.FieldName(0), QStringLiteral("nID"));  // as the statement spells it
    EXPECT_EQ(rs.GetLong("nid"), usd);
    EXPECT_EQ(rs.GetText("sName"), QStringLiteral("美元"));
    EXPECT_DOUBLE_EQ(rs.GetDouble("fRate"), 7.25);
    EXPECT_FALSE(rs.GetBool("bMain"));
    EXPECT_EQ(rs.GetValue("nTotal").typeId(), QMetaType::LongLong);  // a sum of integers stays one
    rs.PutCollect("sName", QStringLiteral("美金"));
    rs.Update();
    rs.Close();
    rs.Open(QStringLiteral("SELECT * FROM [Currency] ORDER BY nID"), &c);
    rs.AddNew();
    rs.PutCollect("sName", QStringLiteral("欧元"));
    rs.PutCollect("fRate", 7.9);
    rs.Update();
    EXPECT_EQ(rs.GetLong("nID"), 3);
    rs.Close();
    EXPECT_EQ(Count(c, "SELECT count(*) FROM [Currency] WHERE sName IN ('美金', '欧元')"), 2);
}

// Rows inserted with their keys (a copy keeps every nID) leave the numbering past them: the next
// key the server gives follows the highest, inside the same transaction, after its commit, and
// after a row given its key outside any transaction; a rolled-back insert leaves no harm.
TEST_F(ServerEngine, KeysGivenByTheProgramMoveTheNumberingPastThem)
{
    Connection c(MakeLedger());
    const auto add = [&c](const char* name) {
        c.Execute(QStringLiteral("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('%1', 1, 9)").arg(QLatin1String(name)));
        return c.LastInsertRowId();
    };
    c.BeginTrans();
    c.Execute("INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (40, '旅行', 1, 9)");
    c.Execute("INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (45, '装修', 1, 9)");
    EXPECT_EQ(add("a"), 46);
    c.Execute("INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (60, '教育', 1, 9)");
    c.CommitTrans();
    EXPECT_EQ(add("b"), 61);
    c.Execute("INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (70, '医疗', 1, 9)");
    EXPECT_EQ(add("c"), 71);
    c.BeginTrans();
    c.Execute("INSERT INTO InExpSort (nID, sName, nType, nSerial) VALUES (90, '撤销', 1, 9)");
    c.RollbackTrans();
    EXPECT_GT(add("d"), 71);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE nID = 90"), 0);
}

// Texts in a statement read as on a file whatever the server's defaults: a backslash stays one
// character, and the session speaks UTF-8 even when the name asks for another encoding.
TEST_F(ServerEngine, TextsReadAsOnAFileWhateverTheServersDefaults)
{
    const QString name = MakeLedger();
    {
        Connection c(name);
        c.Execute(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off")
                      .arg(name.section(QLatin1Char('/'), -1)));
    }
    Connection c(name + QStringLiteral("?client_encoding=LATIN1"));
    c.Execute("UPDATE Account SET sName = 'C:\\账户\\n' WHERE nID = 1");
    Statement st(c, "SELECT sName, length(sName) FROM Account WHERE nID = 1");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetText(0), QStringLiteral("C:\\账户\\n"));
    EXPECT_EQ(st.GetInt64(1), 7);
}

TEST_F(ServerEngine, OneWriterAtATimeAndAWaitEndsAsBusy)
{
    const QString name = MakeLedger();
    Connection a(name), b(name), reader(name);
    a.BeginTrans();
    a.Execute("UPDATE Account SET sName='改名' WHERE nID=1");
    // Readers are not held up and see the last commit.
    Statement read(reader, "SELECT sName FROM Account WHERE nID=1");
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.GetText(0), QStringLiteral("银行储蓄卡"));
    read.Reset();
    // A second writer waits a bounded time and is told to try again.
    const auto start = std::chrono::steady_clock::now();
    try {
        b.BeginTrans();
        ADD_FAILURE() << "a second writer began";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsBusy()) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("稍后重试"))) << e.description().toStdString();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(b.TransactionDepth(), 0);
    // An autocommitted write waits for the lock as well.
    try {
        b.Execute("UPDATE Account SET sCode='x' WHERE nID=1");
        ADD_FAILURE() << "a write outside a transaction went past the writer";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.IsBusy()) << e.description().toStdString();
    }
    a.CommitTrans();
    b.BeginTrans();
    b.Execute("UPDATE Account SET sCode='y' WHERE nID=1");
    b.CommitTrans();
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.GetText(0), QStringLiteral("改名"));
}

TEST_F(ServerEngine, TwoWritersCountingAtOnceLoseNothing)
{
    // A read-then-write under the writers' lock: with two programs at once no increment is lost.
    const QString name = MakeLedger();
    { Connection c(name); c.Execute("INSERT INTO System (sKey, sValue) VALUES ('counter', '0')"); }
    constexpr int kEach = 60;
    std::atomic<int> busy{0};
    auto work = [&] {
        Connection c(name);
        for (int i = 0; i < kEach;) {
            try {
                Transaction tx(c);
                Statement get(c, "SELECT sValue FROM System WHERE sKey='counter'");
                get.Step();
                const int value = get.GetText(0).toInt();
                get.Reset();
                Statement(c, "UPDATE System SET sValue=?1 WHERE sKey='counter'").Bind(QString::number(value + 1)).Run();
                tx.Commit();
                ++i;
            } catch (const DbError& e) {
                if (!e.IsBusy())
                    throw;
                ++busy;
            }
        }
    };
    std::thread one(work), two(work);
    one.join();
    two.join();
    Connection c(name);
    Statement st(c, "SELECT sValue FROM System WHERE sKey='counter'");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetText(0).toInt(), 2 * kEach) << busy.load() << " busy";
}

// The test server's admin connection, for killing another connection's backend.
void Admin(const QString& sql)
{
    PGconn* c = PQconnectdb(TestServerUri().toUtf8().constData());
    PQclear(PQexec(c, sql.toUtf8().constData()));
    PQfinish(c);
}

TEST_F(ServerEngine, AConnectionKilledMidWriteLeavesTheDatabaseAsBefore)
{
    const QString name = MakeLedger();
    Connection watcher(name);
    const std::int64_t before = Count(watcher, "SELECT count(*) FROM InExpSort");
    // Killed between the statements of a transaction, and killed while a statement runs.
    for (const bool duringStatement : {false, true}) {
        SCOPED_TRACE(duringStatement ? "during a statement" : "between statements");
        Connection c(name);
        const std::int64_t pid = Count(c, "SELECT pg_backend_pid()");
        try {
            Transaction tx(c);
            c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('半截', 1, 9)");
            if (duringStatement) {
                std::thread killer([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    Admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                });
                try {
                    c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) SELECT 'x', 1, 1 FROM (SELECT pg_sleep(20)) AS s");
                } catch (...) {
                    killer.join();
                    throw;
                }
                killer.join();
            } else {
                Admin(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
                c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('后半', 1, 10)");
            }
            tx.Commit();
            ADD_FAILURE() << "the write went on after its connection was killed";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("连接中断"))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(DatabaseDisplayName(name)))
                << e.description().toStdString();
        }
        EXPECT_EQ(c.TransactionDepth(), 0);
        EXPECT_EQ(Count(watcher, "SELECT count(*) FROM InExpSort"), before);
    }
}

TEST_F(ServerEngine, FailuresNameTheServerAndNeverThePassword)
{
    const QString name = MakeLedger();
    const QString hostPort = name.section(QLatin1Char('@'), 1).section(QLatin1Char('/'), 0, 0);
    const QString db = name.section(QLatin1Char('/'), -1);
    const struct {
        QString uri;
        const char* words;
    } cases[] = {
        {QStringLiteral("postgresql://pvtest:Geheim-42@%1/%2").arg(hostPort, db), "用户名或密码不对"},
        {QStringLiteral("postgresql://pvtest:Geheim-42@127.0.0.1:1/%1").arg(db), "无法连接服务器数据库"},
        {QStringLiteral("postgresql://pvtest@%1/pv_no_such_db").arg(hostPort), "服务器上没有数据库"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        try {
            Connection conn(c.uri);
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.words))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("pvtest@"))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("Geheim"))) << e.description().toStdString();
        }
    }
    // A name with a password keeps it out of Path(), which messages show.
    {
        Connection conn(name);
        EXPECT_FALSE(conn.Path().contains(QLatin1Char(':') + QStringLiteral("Geheim")));
    }
    // A database without the ledger's tables is refused by name.
    const QString empty = MakeServerDatabase();
    Connection bare(empty);
    try {
        VerifySchema(bare);
        ADD_FAILURE() << "an empty database passed";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("不是家庭账本数据库"))) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(DatabaseDisplayName(empty))) << e.description().toStdString();
    }
    // A statement on a ledger table of a database without one says the ledger is missing; a table
    // that is no ledger's (a user's condition naming one) is named as the server names it.
    const auto failure = [](Connection& c, const char* sql) {
        try {
            Statement st(c, sql);
            st.Step();
        } catch (const DbError& e) {
            return e.description();
        }
        return QStringLiteral("no failure");
    };
    EXPECT_TRUE(failure(bare, "SELECT nID FROM InOut").contains(QStringLiteral("缺少账本的表")));
    {
        Connection ledger(name);
        const QString other = failure(ledger, "SELECT * FROM NoSuchTable");
        EXPECT_FALSE(other.contains(QStringLiteral("缺少账本的表"))) << other.toStdString();
        EXPECT_TRUE(other.contains(QStringLiteral("nosuchtable"))) << other.toStdString();
    }
    // Creating refuses a database that already holds a ledger.
    EXPECT_THROW(Connection(name, Connection::OpenMode::Create), DbError);
}

TEST_F(ServerEngine, AReaderCannotWriteAndAFailedStatementUndoesItsTransaction)
{
    const QString name = MakeLedger();
    Connection ro(name, Connection::OpenMode::ReadOnly);
    EXPECT_EQ(Count(ro, "SELECT count(*) FROM Account"), 1);
    try {
        ro.Execute("UPDATE Account SET sName='x'");
        ADD_FAILURE() << "a reader wrote";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DB_E_READONLY) << e.description().toStdString();
    }
    // A write that fails inside a transaction is undone alone, as on a file: the rest goes on.
    Connection c(name);
    c.BeginTrans();
    c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('一', 1, 9)");
    EXPECT_THROW(c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES (NULL, 1, 10)"), DbError);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE sName='一'"), 1);
    c.CommitTrans();
    EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE nSerial IN (9, 10)"), 1);
    // A read that fails has undone the whole transaction on the server: the commit says so
    // rather than report as saved what was not.
    c.BeginTrans();
    c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('二', 1, 11)");
    EXPECT_THROW(Count(c, "SELECT count(*) FROM NoSuchTable"), DbError);
    EXPECT_THROW(c.CommitTrans(), DbError);
    EXPECT_EQ(c.TransactionDepth(), 0);
    EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE sName='二'"), 0);
}

TEST_F(ServerEngine, TheQueryGuardStopsTheServersWork)
{
    Connection c(MakeLedger());
    const char* slow = "SELECT count(*) FROM generate_series(1, 2000000000) AS g(x) WHERE x % 7 = 3";
    {
        QueryGuard::Limits limits;
        limits.timeoutMs = 300;
        QueryGuard guard(c, limits);
        const auto start = std::chrono::steady_clock::now();
        try {
            guard.Run([&] { return Statement(c, slow).Step(); });
            ADD_FAILURE() << "ran to its end";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DB_E_CANCELED);
            EXPECT_TRUE(e.description().contains(QStringLiteral("时限"))) << e.description().toStdString();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    }
    {
        QueryGuard guard(c);
        int ticks = 0;
        guard.SetTick([&](std::int64_t) {
            if (++ticks == 3)
                guard.Cancel();
        });
        try {
            guard.Run([&] { return Statement(c, slow).Step(); });
            ADD_FAILURE() << "ran to its end";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DB_E_CANCELED);
            EXPECT_EQ(e.description(), QStringLiteral("查询已取消。"));
        }
        EXPECT_GE(ticks, 3);
    }
    // The connection goes on as before, with no time limit left behind.
    EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
    Statement timeout(c, "SELECT current_setting('statement_timeout')");
    ASSERT_TRUE(timeout.Step());
    EXPECT_EQ(timeout.GetText(0), QStringLiteral("0"));
}

// A query's rows stream: the session reads the rest of a result still coming before it sends
// anything else, so statements run while another's result is half read all give their rows.
TEST_F(ServerEngine, AStatementRunWhileAnothersResultIsHalfReadGivesEveryRow)
{
    Connection c(MakeLedger());
    Statement outer(c, "SELECT x, repeat('v', 40) || x FROM generate_series(1, 200000) AS g(x)");
    std::int64_t expect = 1;
    const auto readOuter = [&](std::int64_t upTo) {
        while (expect <= upTo) {
            ASSERT_TRUE(outer.Step()) << expect;
            ASSERT_EQ(outer.GetInt64(0), expect);
            ASSERT_EQ(outer.GetText(1), QStringLiteral("v").repeated(40) + QString::number(expect));
            ++expect;
        }
    };
    readOuter(1000);
    const QString atRow = outer.GetText(1);
    {
        // A second query, itself half read when a third runs.
        Statement inner(c, "SELECT x FROM generate_series(1, 50000) AS g(x)");
        for (std::int64_t i = 1; i <= 50000; ++i) {
            ASSERT_TRUE(inner.Step());
            ASSERT_EQ(inner.GetInt64(0), i);
            if (i == 20000)
                EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
        }
        EXPECT_FALSE(inner.Step());
    }
    // The row the caller stands at is still the one it read, also after writes and a transaction.
    EXPECT_EQ(outer.GetText(1), atRow);
    c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('流', 1, 21)");
    c.BeginTrans();
    c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('流', 1, 22)");
    c.CommitTrans();
    Recordset rs;
    rs.Open(QStringLiteral("SELECT nSerial FROM InExpSort WHERE sName = '流' ORDER BY nSerial"), &c);
    EXPECT_EQ(rs.RecordCount(), 2);
    EXPECT_EQ(outer.GetInt64(0), 1000);
    readOuter(200000);
    EXPECT_FALSE(outer.Step());
    EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE sName = '流'"), 2);
}

// A query left half read, by a reset or by its end, leaves the session as it was: outside a
// transaction the server is told to stop, inside one the rest is read so the transaction lives.
TEST_F(ServerEngine, AQueryLeftHalfReadLeavesTheSessionWorking)
{
    Connection c(MakeLedger());
    const char* many = "SELECT x FROM generate_series(1, 500000) AS g(x)";
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
        if (inTransaction) {
            c.BeginTrans();
            c.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('半', 1, 31)");
        }
        {
            Statement st(c, many);
            for (int i = 1; i <= 3000; ++i)
                ASSERT_TRUE(st.Step());
            st.Reset();  // from the start again
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.GetInt64(0), 1);
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.GetInt64(0), 2);
        }  // and gone half way
        EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
        if (inTransaction) {
            c.CommitTrans();
            EXPECT_EQ(Count(c, "SELECT count(*) FROM InExpSort WHERE sName = '半'"), 1);
        }
    }
}

// A failure the server meets after it has sent rows comes with the step that reaches it, also
// when another statement ran in between and read the rest of the result.
TEST_F(ServerEngine, AnErrorAfterSomeRowsIsThrownFromTheStepThatReachesIt)
{
    Connection c(MakeLedger());
    // In the select list the series is not stored first: the rows leave as they are made.
    const char* failing = "SELECT 100000 / (50000 - generate_series(1, 100000))";
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "a statement in between" : "read alone");
        Statement st(c, failing);
        int rows = 0;
        try {
            while (st.Step()) {
                ++rows;
                if (nested && rows == 10)
                    EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
            }
            ADD_FAILURE() << "read to its end";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(QStringLiteral("division by zero"))) << e.description().toStdString();
        }
        // Every row before the failing one, as a file gives them.
        EXPECT_EQ(rows, 49999);
        EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
    }
}

// The query guard stops a result that streams: a cancel or the time limit half way through
// its rows stops the server's work and the session goes on.
TEST_F(ServerEngine, TheQueryGuardStopsAStreamingReadHalfWay)
{
    Connection c(MakeLedger());
    const char* endless = "SELECT generate_series(1, 2000000000)";
    for (const bool byTime : {false, true}) {
        SCOPED_TRACE(byTime ? "time limit" : "cancel");
        QueryGuard::Limits limits;
        if (byTime)
            limits.timeoutMs = 500;
        QueryGuard guard(c, limits);
        std::int64_t rows = 0;
        const auto start = std::chrono::steady_clock::now();
        try {
            guard.Run([&] {
                Statement st(c, endless);
                while (st.Step()) {
                    EXPECT_EQ(st.GetInt64(0), ++rows);
                    if (!byTime && rows == 100000)
                        guard.Cancel();
                }
                return rows;
            });
            ADD_FAILURE() << "read to its end";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DB_E_CANCELED) << e.description().toStdString();
        }
        EXPECT_GE(rows, byTime ? 1 : 100000);
        EXPECT_LT(rows, 2000000000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    EXPECT_EQ(Count(c, "SELECT count(*) FROM Account"), 1);
}

}  // namespace
