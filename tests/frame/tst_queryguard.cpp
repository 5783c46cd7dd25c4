// QueryGuard on real database files: the caps, the time limit, 取消 and Ctrl+C end a hostile read
// in bounded time with a Chinese reason, the file unchanged and no temporary file on disk.
#include "Database.h"
#include "QueryGuard.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {
// A condition that never ends and holds nothing: only a stop ends it.
const char* const kEndless = "SELECT count(*) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)";
// One that never ends and keeps every row it makes (the list of an IN).
const char* const kGrowing =
    "SELECT 1 WHERE 0 IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)";

class QueryGuardTest : public ::testing::Test {
protected:
    TestDir dir;
    QString path = dir.file("g.pvd");
    ConnectionPtr conn = MakeTestDatabase(path);

    void TearDown() override { QueryGuard::ClearInterrupt(); }

    QByteArray Bytes() const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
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

TEST_F(QueryGuardTest, AValueBeyondTheCapFailsAtOnceAndTheCapEndsWithTheGuard)
{
    const QByteArray before = Bytes();
    const char* cases[] = {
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
    EXPECT_EQ(Value("SELECT length(zeroblob(20000000))"), 20000000);
    conn.reset();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(QueryGuardTest, TemporaryStorageIsCappedAndKeptOffTheDisk)
{
    QueryGuard::Limits limits;
    limits.maxTempBytes = 8 * 1024 * 1024;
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

// The default cap follows the file: 64 MiB and four times its size.
TEST_F(QueryGuardTest, TheDefaultTemporaryCapFollowsTheFile)
{
    const QueryGuard guard(*conn);
    EXPECT_EQ(guard.Effective().maxTempBytes, 64 * 1024 * 1024 + 4 * QFileInfo(path).size());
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
        const DbError e = Fails(guard, kEndless);
        EXPECT_LT(t.elapsed(), 30000);
        EXPECT_EQ(e.code(), DB_E_CANCELED);
        EXPECT_EQ(e.description(), c.text);
        EXPECT_EQ(guard.Stopped(), c.stop);
        QueryGuard::ClearInterrupt();
    }
    // The connection reads again under a new guard.
    QueryGuard fresh(*conn);
    EXPECT_EQ(Fails(fresh, "SELECT count(*) FROM Account").code(), 0u);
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
            const DbError e = Fails(inner, kEndless);
            EXPECT_EQ(e.code(), DB_E_CANCELED);
            EXPECT_EQ(inner.Stopped(), QueryGuard::Stop::TimedOut);
        }
        EXPECT_GT(ticks, 0);
        EXPECT_EQ(outer.Stopped(), QueryGuard::Stop::TimedOut);
    }
    EXPECT_EQ(QueryGuard::ActiveCount(), 0);
    QueryGuard::InterruptAll();
    EXPECT_EQ(Value("SELECT count(*) FROM (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r LIMIT 100000) SELECT x FROM r)"),
              100000);
}

// A condition that fails in the database: its reason in Chinese with the engine's detail after.
TEST_F(QueryGuardTest, QueryErrorsReadInChinese)
{
    const struct {
        const char* sql;
        const char* text;
    } cases[] = {
        {"SELECT nID FROM InOut, Account", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nID。"},
        {"SELECT nNoSuch FROM InOut", "没有这一列：nNoSuch。"},
        {"SELECT * FROM NoSuchTable", "没有这个表：NoSuchTable。"},
        {"SELECT nosuchfn(1)", "没有这个函数：nosuchfn。"},
        {"SELECT 1 WHERE", "条件不完整。"},
        {"SELECT 1 WHERE 1 ORDER nDate", "语法错误，出错处：nDate。"},
        {"SELECT load_extension('x')", "不允许的操作（例如加载扩展）。"},
        {"SELECT 1 WHERE (SELECT 1, 2)", "子查询返回了多列，只能返回 1 列：2 列。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        try {
            Statement st(*conn, c.sql);
            while (st.Step()) {
            }
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(QueryErrorText(e).toStdString(), c.text);
        }
    }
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
    // The server's phrases for the same faults.
    const struct {
        const char* server;
        const char* text;
    } fromServer[] = {
        {"column \"nnosuch\" does not exist", "没有这一列：nnosuch。"},
        {"column reference \"nid\" is ambiguous", "列名不明确，几个表都有这一列（请在列名前写上表名，如 InOut.）：nid。"},
        {"function randomblob(numeric) does not exist", "没有这个函数：randomblob(numeric)。"},
        {"syntax error at or near \"ORDER\"", "语法错误，出错处：ORDER。"},
        {"syntax error at end of input", "条件不完整。"},
    };
    for (const auto& c : fromServer)
        EXPECT_EQ(QueryErrorText(DbError(1, QString::fromUtf8(c.server))).toStdString(), c.text) << c.server;
    // An unknown phrase keeps the engine's words after a Chinese start.
    EXPECT_EQ(QueryErrorText(DbError(1, QStringLiteral("something new"))), QStringLiteral("数据库拒绝了这个条件：something new"));
}
