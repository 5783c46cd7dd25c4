// The server engine on a real PostgreSQL server (the private one scripts/pgserver.sh starts;
// PV_TEST_PG names it, PGPASSFILE its password file).
#include "DbError.h"
#include "TestSupport.h"
#include "pg/PgEngine.h"

#include <QString>
#include <arpa/inet.h>
#include <cstring>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

QString ServerUri()
{
    return TestServerUri();
}

// A database of its own for one test, dropped after it.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const char* name) : m_name(name)
    {
        Admin((QStringLiteral("DROP DATABASE IF EXISTS ") + m_name).toUtf8().constData());
        Admin((QStringLiteral("CREATE DATABASE ") + m_name).toUtf8().constData());
    }
    ~ScratchDatabase() { Admin((QStringLiteral("DROP DATABASE IF EXISTS ") + m_name + " WITH (FORCE)").toUtf8().constData()); }
    QString Uri() const
    {
        QString uri = ServerUri();
        return uri.left(uri.lastIndexOf(QLatin1Char('/')) + 1) + m_name;
    }

private:
    static void Admin(const char* sql)
    {
        PGconn* c = PQconnectdb(ServerUri().toUtf8().constData());
        PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
        PGresult* r = PQexec(c, sql);
        PQclear(r);
        PQfinish(c);
    }
    QString m_name;
};

class PgEngine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (ServerUri().isEmpty())
            GTEST_SKIP() << "PV_TEST_PG is not set (scripts/test.sh starts a server and sets it)";
    }
};

TEST_F(PgEngine, NamesTellServerFromFile)
{
    EXPECT_TRUE(pgsql::IsServerName(QStringLiteral("postgresql://u@h/db")));
    EXPECT_TRUE(pgsql::IsServerName(QStringLiteral("postgres://h/db")));
    EXPECT_FALSE(pgsql::IsServerName(QStringLiteral("/home/u/postgresql://x.pvd")));
    EXPECT_FALSE(pgsql::IsServerName(QStringLiteral("ledger.pvd")));
    // The password never reaches a message.
    EXPECT_EQ(pgsql::DisplayName(QStringLiteral("postgresql://anna:geheim@server.lan:5433/haushalt?sslmode=require")),
              QStringLiteral("anna@server.lan:5433/haushalt"));
}

TEST_F(PgEngine, RunsTheProgramsStatementsWithBoundValues)
{
    ScratchDatabase db("pvtest_engine_run");
    pgsql::Session s(db.Uri());
    s.ExecScript("CREATE TABLE [Currency] (nID INTEGER PRIMARY KEY AUTOINCREMENT, sName TEXT NOT NULL, "
                 "bMain INTEGER NOT NULL DEFAULT 0, fRate REAL NOT NULL DEFAULT 1.0);"
                 "CREATE TABLE Loanbook (nID INTEGER PRIMARY KEY AUTOINCREMENT, dateIntRe DATE)");

    auto& insert = s.Prepare("INSERT INTO [Currency] (sName, bMain, fRate) VALUES (?1, ?2, ?3)");
    const char* names[] = {"人民币", "美元", "it's; [x]"};
    for (int i = 0; i < 3; ++i) {
        pgsql::Execution e(s, insert);
        e.BindText(1, names[i]);
        e.BindInt(2, i == 0 ? 1 : 0);
        e.BindDouble(3, i == 0 ? 1.0 : 0.1 + i);
        EXPECT_EQ(e.Run(), 1);
        EXPECT_EQ(s.LastInsertId(), i + 1);
    }

    pgsql::Execution read(s, s.Prepare("SELECT nID, sName, fRate FROM [Currency] WHERE bMain=FALSE ORDER BY nID"));
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(read.Int(0), 2);
    EXPECT_EQ(read.KindOf(0), pgsql::Execution::Kind::Integer);
    EXPECT_EQ(QString::fromUtf8(read.Text(1)), QStringLiteral("美元"));
    EXPECT_DOUBLE_EQ(read.Real(2), 1.1);
    ASSERT_TRUE(read.Step());
    EXPECT_EQ(QString::fromUtf8(read.Text(1)), QStringLiteral("it's; [x]"));
    EXPECT_FALSE(read.Step());
    EXPECT_EQ(read.ColumnName(1), QStringLiteral("sname"));

    // Text bound to a date column is taken as a date; NULL stays NULL.
    pgsql::Execution loan(s, s.Prepare("INSERT INTO Loanbook (dateIntRe) VALUES (?1)"));
    loan.BindText(1, "2026-12-25");
    loan.Run();
    pgsql::Execution noDate(s, s.Prepare("INSERT INTO Loanbook (dateIntRe) VALUES (?1)"));
    noDate.BindNull(1);
    noDate.Run();
    pgsql::Execution dates(s, s.Prepare("SELECT dateIntRe FROM Loanbook ORDER BY nID"));
    ASSERT_TRUE(dates.Step());
    EXPECT_STREQ(dates.Text(0), "2026-12-25");
    ASSERT_TRUE(dates.Step());
    EXPECT_TRUE(dates.IsNull(0));

    // A unary minus on a parameter needs the parameter's type, which binding gives.
    pgsql::Execution minus(s, s.Prepare("SELECT CASE WHEN ?1 > 0 THEN ?2 ELSE -?2 END"));
    minus.BindInt(1, 0);
    minus.BindInt(2, 7);
    ASSERT_TRUE(minus.Step());
    EXPECT_EQ(minus.Int(0), -7);
}

TEST_F(PgEngine, FailuresNameTheServerAndNeverThePassword)
{
    struct Case {
        QString uri;
        const char* expected;
    };
    QString base = ServerUri();
    const QString port = base.mid(base.lastIndexOf(QLatin1Char(':')) + 1).section(QLatin1Char('/'), 0, 0);
    const Case cases[] = {
        {QStringLiteral("postgresql://pvtest:falsch-geheim@127.0.0.1:%1/postgres").arg(port), "用户名或密码不对"},
        {QStringLiteral("postgresql://pvtest@127.0.0.1:%1/keine_solche_db").arg(port), "服务器上没有数据库"},
        {QStringLiteral("postgresql://pvtest:geheim2@127.0.0.1:1/postgres"), "无法连接服务器数据库"},
    };
    for (const Case& c : cases) {
        try {
            pgsql::Session s(c.uri);
            ADD_FAILURE() << "connected: " << c.uri.toStdString();
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(QString::fromUtf8(c.expected))) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(QStringLiteral("127.0.0.1"))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(QStringLiteral("geheim"))) << e.description().toStdString();
            EXPECT_EQ(e.code(), DB_E_CANTOPEN);
        }
    }
}

// The refusal of a server older than the engine needs: one Chinese sentence naming the server
// by its display name and both versions; nothing for a new enough one.
TEST(ServerVersion, AnOldServerIsRefusedByName)
{
    const QString display = pgsql::DisplayName(QStringLiteral("postgresql://anna:Geheim-7@nas.lan:5433/haushalt"));
    const struct {
        int version;
        const char* shown;  // nullptr: accepted
    } cases[] = {
        {90624, "9.6.24"}, {100023, "10.23"}, {120004, "12.4"}, {140009, "14.9"},
        {150000, nullptr}, {150012, nullptr}, {170002, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QString text = pgsql::ServerTooOldText(display, c.version);
        if (!c.shown) {
            EXPECT_TRUE(text.isEmpty()) << text.toStdString();
            continue;
        }
        EXPECT_EQ(text, QStringLiteral("服务器数据库“anna@nas.lan:5433/haushalt”的版本太旧（PostgreSQL %1），需要 "
                                       "PostgreSQL 15 或更新的版本。").arg(QLatin1String(c.shown)));
    }
}

// A stand-in server that greets as PostgreSQL 14.9 would and takes no password: libpq's
// connection succeeds, and the engine's own check is all that refuses it.
TEST(ServerVersion, TheConnectionRefusesAServerBelowTheMinimum)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t length = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    const int port = ntohs(addr.sin_port);
    std::thread server([listener] {
        const int c = ::accept(listener, nullptr, nullptr);
        const auto readAll = [c](void* buffer, std::size_t n) {
            auto* p = static_cast<char*>(buffer);
            for (std::size_t got = 0; got < n;) {
                const ssize_t r = ::read(c, p + got, n - got);
                if (r <= 0)
                    return false;
                got += std::size_t(r);
            }
            return true;
        };
        std::string out;
        const auto message = [&out](char type, const std::string& body) {
            out += type;
            const std::uint32_t n = htonl(std::uint32_t(body.size() + 4));
            out.append(reinterpret_cast<const char*>(&n), 4);
            out += body;
        };
        while (c >= 0) {
            std::uint32_t n = 0, code = 0;
            if (!readAll(&n, 4) || !readAll(&code, 4))
                break;
            n = ntohl(n);
            code = ntohl(code);
            std::string rest(n - 8, '\0');
            if (!readAll(rest.data(), rest.size()))
                break;
            if (code == 80877103u || code == 80877104u) {  // TLS or GSS asked for: not here
                (void)!::write(c, "N", 1);
                continue;
            }
            const std::string zero(4, '\0');
            message('R', zero);  // no password asked
            message('S', std::string("server_version\0" "14.9\0", 20));
            message('S', std::string("client_encoding\0" "UTF8\0", 21));
            message('S', std::string("integer_datetimes\0" "on\0", 21));
            message('K', std::string(8, '\1'));
            message('Z', "I");
            (void)!::write(c, out.data(), out.size());
            // Whatever comes next (the goodbye, or a query the engine should not send) ends it.
            char next[256];
            (void)!::read(c, next, sizeof next);
            break;
        }
        if (c >= 0)
            ::close(c);
    });
    const QString name = QStringLiteral("postgresql://anna:Geheim-7@127.0.0.1:%1/haushalt?sslmode=disable").arg(port);
    try {
        pgsql::Session s(name);
        ADD_FAILURE() << "connected to a server of version 14";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DB_E_CANTOPEN);
        EXPECT_EQ(e.description(), QStringLiteral("服务器数据库“anna@127.0.0.1:%1/haushalt”的版本太旧（PostgreSQL 14.9），"
                                                  "需要 PostgreSQL 15 或更新的版本。").arg(port));
    }
    server.join();
    ::close(listener);
}

}  // namespace
