// QueryGuard on real database files: the caps, the time limit, 取消 and Ctrl+C end a hostile read
// in bounded time with a Chinese reason, the file unchanged and no temporary file on disk.
#include "Database.h"
#include "QueryGuard.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <random>

namespace {
// A condition that never ends and holds nothing: only a stop ends it. (A server keeps every row
// of a recursive WITH in its temporary files; there three small lists joined take a day.)
const char* Endless()
{
    return TestOnServer() ? "SELECT count(*) FROM generate_series(1, 10000) AS a(x), generate_series(1, 10000) AS b(y), "
                            "generate_series(1, 10000) AS c(z)"
                          : "SELECT count(*) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)";
}
// One that never ends and keeps every row it makes (the list of an IN).
const char* const kGrowing =
    "SELECT 1 WHERE 0 IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)";
// Rows without end, each of a hundred bytes and more, made as they are sent.
const char* const kManyRows =
    "SELECT repeat('x', 100) || a.x || '-' || b.y FROM generate_series(1, 100000) AS a(x), generate_series(1, 100000) AS b(y)";

class QueryGuardTest : public ::testing::Test {
protected:
    TestDir dir;
    QString path = dir.file("g.pvd");
    ConnectionPtr conn = MakeTestDatabase(path);

    void TearDown() override { QueryGuard::ClearInterrupt(); }

    QByteArray Bytes() const { return TestDatabaseBytes(path); }
    // The first value of sql, run to its end.
    std::int64_t Value(const char* sql)
    {
        Statement st(*conn, sql);
        EXPECT_TRUE(st.Step());
        const std::int64_t v = st.GetInt64(0);
        while (st.Step()) {
        }
        return v;
    }
    // Runs sql under guard and returns the error it ends with (code 0 when it ended by itself).
    DbError Fails(QueryGuard& guard, const char* sql)
    {
        try {
            guard.Run([&] { return Value(sql); });
        } catch (const DbError& e) {
            return e;
        }
        return DbError(0, QString());
    }
};

// The engine's temporary files open in this process (they are unlinked, so only /proc shows them).
int OpenTempFiles()
{
    int n = 0;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget().contains(QLatin1String("etilqs_")))
            ++n;
    }
    return n;
}
}  // namespace

// A file's engine bounds every value it makes; a server's values are bounded as they reach the
// program (the server's own cap on one value is a gigabyte).
TEST_F(QueryGuardTest, AValueBeyondTheCapFailsAtOnceAndTheCapEndsWithTheGuard)
{
    const QByteArray before = Bytes();
    const std::vector<const char*> cases = TestOnServer()
        ? std::vector<const char*>{
              "SELECT repeat('x', 20000000)",
              "SELECT repeat('ab', 9000000)",
              "SELECT 1, string_agg(repeat('y', 1000000), '') FROM generate_series(1, 40)",
              "SELECT x, repeat('z', 17000000) FROM generate_series(1, 3) AS g(x)",
          }
        : std::vector<const char*>{
              "SELECT length(randomblob(1e9))",
              "SELECT length(zeroblob(1000000000))",
              "SELECT length(zeroblob(9000000)||zeroblob(9000000))",
              "SELECT length(group_concat(zeroblob(1000000))) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r LIMIT 40) SELECT x FROM r)",
          };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        QueryGuard guard(*conn);
        QElapsedTimer t;
        t.start();
        const DbError e = Fails(guard, sql);
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_EQ(e.code(), DB_E_QUERYLIMIT);
        EXPECT_TRUE(IsQueryStop(e));
        EXPECT_EQ(e.description(), QStringLiteral("查询中的一个值超过了 16 MB 的上限，已停止。"));
    }
    // Outside a guard the connection is as it was.
    if (TestOnServer()) {
        Statement st(*conn, "SELECT repeat('x', 20000000)");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.GetText(0).size(), 20000000);
    } else {
        EXPECT_EQ(Value("SELECT length(zeroblob(20000000))"), 20000000);
    }
    conn.reset();
    EXPECT_EQ(Bytes(), before);
}

// On a server the cap is its temp_file_limit where the role may set it (the tests' role is the
// server's superuser); a time limit far past the stop keeps the server safe if it did not hold.
TEST_F(QueryGuardTest, TemporaryStorageIsCappedAndKeptOffTheDisk)
{
    QueryGuard::Limits limits;
    limits.maxTempBytes = 8 * 1024 * 1024;
    if (TestOnServer())
        limits.timeoutMs = 30000;
    QueryGuard guard(*conn, limits);
    int tempFiles = 0;
    guard.SetTick([&](std::int64_t) { tempFiles = std::max(tempFiles, OpenTempFiles()); });
    QElapsedTimer t;
    t.start();
    const DbError e = Fails(guard, kGrowing);
    EXPECT_LT(t.elapsed(), 60000);
    EXPECT_EQ(e.code(), DB_E_QUERYLIMIT);
    EXPECT_EQ(e.description(), QStringLiteral("查询需要的临时空间超过了 8 MB 的上限，已停止。"));
    EXPECT_EQ(guard.Stopped(), QueryGuard::Stop::TempFull);
    EXPECT_EQ(tempFiles, 0);
    EXPECT_EQ(OpenTempFiles(), 0);
}

// On a server a result larger than the cap is stopped while it comes, by what the program has
// received of it: also for a role that may not set the server's temp_file_limit.
TEST_F(QueryGuardTest, AResultBeyondTheTemporaryCapIsStoppedAsItComes)
{
    if (!TestOnServer())
        GTEST_SKIP() << "a file's engine keeps no result: its rows are read one by one";
    const auto stopped = [&](Connection& c, const char* sql) {
        QueryGuard::Limits limits;
        limits.maxTempBytes = 8 * 1024 * 1024;
        limits.timeoutMs = 60000;  // far past the stop: only there to end the test if it did not hold
        QueryGuard guard(c, limits);
        QElapsedTimer t;
        t.start();
        try {
            guard.Run([&] {
                Recordset rs;
                rs.Open(QString::fromUtf8(sql), &c);
                return rs.RecordCount();
            });
            ADD_FAILURE() << "read to its end";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DB_E_QUERYLIMIT);
            EXPECT_EQ(e.description(), QStringLiteral("查询需要的临时空间超过了 8 MB 的上限，已停止。"));
        }
        EXPECT_EQ(guard.Stopped(), QueryGuard::Stop::TempFull);
        EXPECT_LT(t.elapsed(), 30000);
    };
    stopped(*conn, kManyRows);
    // A role of the server's ordinary users: no right to set temp_file_limit.
    const QString admin = TestServerUri();
    const auto run = [](const QString& uri, const QString& sql) {
        PGconn* pg = PQconnectdb(uri.toUtf8().constData());
        PGresult* r = PQexec(pg, sql.toUtf8().constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        EXPECT_TRUE(ok) << sql.toStdString() << ": " << PQresultErrorMessage(r);
        PQclear(r);
        PQfinish(pg);
    };
    const QString role = QStringLiteral("pvt_plain_%1").arg(QCoreApplication::applicationPid());
    const QString password = QStringLiteral("pw%1").arg(std::random_device{}());
    run(admin, QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    run(admin, QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER PASSWORD '%2'").arg(role, password));
    const QString name = TestDatabaseName(path);
    const QString asPlain = name.left(name.indexOf(QLatin1String("://")) + 3) + role + QLatin1Char('@')
                            + name.section(QLatin1Char('@'), 1);
    {
        // The password reaches libpq as a user's would, from the environment, for this connection only.
        qputenv("PGPASSWORD", password.toUtf8());
        std::unique_ptr<Connection> plain;
        try {
            plain = std::make_unique<Connection>(asPlain, Connection::OpenMode::ReadOnly);
        } catch (const DbError& e) {
            ADD_FAILURE() << e.description().toStdString();
        }
        qunsetenv("PGPASSWORD");
        if (plain) {
            Statement may(*plain, "SELECT has_parameter_privilege('temp_file_limit', 'SET')");
            ASSERT_TRUE(may.Step());
            EXPECT_FALSE(may.GetBool(0));
            stopped(*plain, kManyRows);
            Statement after(*plain, "SELECT 2");
            ASSERT_TRUE(after.Step());
            EXPECT_EQ(after.GetLong(0), 2);
        }
    }
    run(admin, QStringLiteral("DROP ROLE %1").arg(role));
}

// A guard sets the server's temp_file_limit to its cap only while it lives.
TEST_F(QueryGuardTest, TheServersTemporaryLimitEndsWithTheGuard)
{
    if (!TestOnServer())
        GTEST_SKIP() << "the server's temp_file_limit";
    const auto limit = [&] {
        Statement st(*conn, "SELECT setting FROM pg_settings WHERE name = 'temp_file_limit'");
        EXPECT_TRUE(st.Step());
        return st.GetText(0);
    };
    EXPECT_EQ(limit(), QStringLiteral("-1"));
    {
        QueryGuard::Limits limits;
        limits.maxTempBytes = 8 * 1024 * 1024;
        QueryGuard outer(*conn, limits);
        EXPECT_EQ(limit(), QStringLiteral("8192"));
        {
            limits.maxTempBytes = 64 * 1024 * 1024;
            QueryGuard inner(*conn, limits);
            EXPECT_EQ(limit(), QStringLiteral("8192"));  // never above the guard around it
        }
        EXPECT_EQ(limit(), QStringLiteral("8192"));
    }
    EXPECT_EQ(limit(), QStringLiteral("-1"));
}

// The default cap follows the file: 64 MiB and four times its size (on a server, the database's).
TEST_F(QueryGuardTest, TheDefaultTemporaryCapFollowsTheFile)
{
    std::int64_t size = QFileInfo(path).size();
    if (TestOnServer()) {
        Statement st(*conn, "SELECT pg_database_size(current_database())");
        ASSERT_TRUE(st.Step());
        size = st.GetInt64(0);
    }
    const QueryGuard guard(*conn);
    EXPECT_EQ(guard.Effective().maxTempBytes, 64 * 1024 * 1024 + 4 * size);
    EXPECT_EQ(guard.Effective().timeoutMs, 0);
}

TEST_F(QueryGuardTest, TimeLimitCancelAndInterruptStopAnEndlessRead)
{
    const QByteArray before = Bytes();
    struct Case {
        const char* name;
        std::function<void(QueryGuard&)> arm;
        QueryGuard::Stop stop;
        QString text;
    };
    QueryGuard::Limits timed;
    timed.timeoutMs = 300;
    const Case cases[] = {
        {"time limit", nullptr, QueryGuard::Stop::TimedOut, QStringLiteral("查询超过了 0.3 秒的时限，已停止。")},
        {"cancel", [](QueryGuard& g) { g.SetTick([&g](std::int64_t ms) { if (ms >= 200) g.Cancel(); }); },
         QueryGuard::Stop::Cancelled, QStringLiteral("查询已取消。")},
        {"Ctrl+C", [](QueryGuard& g) { g.SetTick([](std::int64_t ms) { if (ms >= 200) QueryGuard::InterruptAll(); }); },
         QueryGuard::Stop::Interrupted, QStringLiteral("查询已中断（Ctrl+C）。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryGuard guard(*conn, c.arm ? QueryGuard::Limits{} : timed);
        if (c.arm)
            c.arm(guard);
        QElapsedTimer t;
        t.start();
        const DbError e = Fails(guard, Endless());
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_EQ(e.code(), DB_E_CANCELED);
        EXPECT_EQ(e.description(), c.text);
        EXPECT_EQ(guard.Stopped(), c.stop);
        QueryGuard::ClearInterrupt();
    }
    // The connection reads again under a new guard (which ends before the connection does).
    {
        QueryGuard fresh(*conn);
        EXPECT_EQ(Fails(fresh, "SELECT count(*) FROM Account").code(), 0u);
    }
    conn.reset();
    EXPECT_EQ(Bytes(), before);
}

// A guard inside another keeps the outer one's time limit and wait, and gives the outer one its
// handler back when it ends; with no guard left nothing stops a read.
TEST_F(QueryGuardTest, NestedGuardsShareTheStopAndUnwind)
{
    QueryGuard::Limits timed;
    timed.timeoutMs = 300;
    int ticks = 0;
    {
        QueryGuard outer(*conn, timed);
        outer.SetTick([&](std::int64_t) { ++ticks; });
        {
            QueryGuard inner(*conn);
            const DbError e = Fails(inner, Endless());
            EXPECT_EQ(e.code(), DB_E_CANCELED);
            EXPECT_EQ(inner.Stopped(), QueryGuard::Stop::TimedOut);
        }
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(outer.Stopped(), QueryGuard::Stop::TimedOut);
    }
    EXPECT_EQ(QueryGuard::ActiveCount(), 0);
    QueryGuard::InterruptAll();
    EXPECT_EQ(Value(TestOnServer() ? "SELECT count(*) FROM generate_series(1, 100000)"
                                   : "SELECT count(*) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r LIMIT 100000) SELECT x FROM r)"),
              100000);
}

// A condition that fails in the database: its reason in Chinese with the engine's detail after
// (a server names what it keeps folded to lower case).
TEST_F(QueryGuardTest, QueryErrorsReadInChinese)
{
    const struct {
        const char* sql;
        const char* text;
        const char* onServer;
    } cases[] = {
        {"SELECT nID FROM InOut, Account", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nID。",
         "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nid。"},
        {"SELECT nNoSuch FROM InOut", "没有这一列：nNoSuch。", "没有这一列：nnosuch。"},
        {"SELECT * FROM NoSuchTable", "没有这个表：NoSuchTable。", "没有这个表：nosuchtable。"},
        {"SELECT nosuchfn(1)", "没有这个函数：nosuchfn。",
         "没有这个函数，或函数的参数类型不对：nosuchfn(integer)。"},
        {"SELECT 1 WHERE", "条件不完整。", "条件不完整。"},
        {"SELECT 1 WHERE 1 ORDER nDate", "语法错误，出错处：nDate。", "语法错误，出错处：nDate。"},
        {"SELECT load_extension('x')", "不允许的操作（例如加载扩展）。",
         "没有这个函数，或函数的参数类型不对：load_extension(unknown)。"},
        {"SELECT 1 WHERE (SELECT 1, 2)", "子查询返回了多列，只能返回 1 列：2 列。", "子查询返回了多列，只能返回 1 列。"},
        {"SELECT nID FROM InOut WHERE nDate = 'gestern'", nullptr, "类型不符，不是有效的数值：gestern。"},
        {"SELECT 1 / (nID - nID) FROM Account", nullptr, "除数为零。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const char* expected = TestOnServer() ? c.onServer : c.text;
        if (!expected)
            continue;
        try {
            Statement st(*conn, c.sql);
            while (st.Step()) {
            }
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(QueryErrorText(e).toStdString(), expected);
        }
    }
    // An unknown phrase keeps the engine's words after a Chinese start.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("something new"))), QStringLiteral("数据库拒绝了这个条件：something new"));
    if (TestOnServer())
        return;  // the server takes a condition of ten thousand terms
    // A condition of ten thousand terms: too deep, said in one short line.
    QString deep = QStringLiteral("SELECT 1 WHERE 1");
    for (int i = 0; i < 10000; ++i)
        deep += QStringLiteral(" AND nDate>%1").arg(i);
    QueryGuard guard(*conn);
    try {
        guard.Run([&] { Statement st(*conn, deep); return st.Step(); });
        ADD_FAILURE() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(QueryErrorText(e).toStdString(), "查询条件嵌套太深：最多 1000 层。");
    }
    // The server's words for the same faults, read by their SQLSTATE.
    const struct {
        const char* state;
        const char* server;
        const char* text;
    } fromServer[] = {
        {"42703", "column \"nnosuch\" does not exist", "没有这一列：nnosuch。"},
        {"42702", "column reference \"nid\" is ambiguous", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nid。"},
        {"42883", "function randomblob(numeric) does not exist", "没有这个函数，或函数的参数类型不对：randomblob(numeric)。"},
        {"42601", "syntax error at or near \"ORDER\"", "语法错误，出错处：ORDER。"},
        {"42601", "syntax error at end of input", "条件不完整。"},
    };
    for (const auto& c : fromServer)
        EXPECT_EQ(QueryErrorText(DbError(1, QString::fromUtf8(c.server), QLatin1String(c.state))).toStdString(), c.text)
            << c.server;
    // An unknown phrase keeps the engine's words after a Chinese start.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("something new"))), QStringLiteral("数据库拒绝了这个条件：something new"));
}
