/*
 * Gives tests their databases, as SQLite files or on a PostgreSQL server, and reads or alters them
 * from outside the program's own connection. The environment picks the engine; on the server a
 * path is just a key that MakeTestDatabase maps to a generated database name and TestDatabaseName
 * looks up again. One mutex guards that map and the list of databases made, which an exit handler
 * drops. The server helpers here open a short-lived libpq connection per call. TestDir and
 * RecordingResponder change program-wide settings for as long as they live.
 */
#include "TestSupport.h"

#include "DbEngine.h"
#include "Profile.h"
#include "Schema.h"
#include "pg/SqlDialect.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

TestDir::TestDir()
{
    // QTemporaryDir::path() has no trailing slash, so one is added.
    SetProgramDirectoryOverride(m_dir.path() + QLatin1Char('/'));
}

TestDir::~TestDir()
{
    // Sets an empty override, not an earlier value, so two TestDir lifetimes must not overlap.
    // This body runs before m_dir is destroyed, so the override is gone before the folder is.
    SetProgramDirectoryOverride(QString());
}

QString TestServerUri()
{
    // The lambda runs once, on the first call; later changes to PV_TEST_PG or PV_TEST_PG_ENV have
    // no effect.
    static const QString uri = [] {
        QString found = qEnvironmentVariable("PV_TEST_PG");
        if (!found.isEmpty())
            return found;
        QFile env(qEnvironmentVariable("PV_TEST_PG_ENV"));
        if (!env.open(QIODevice::ReadOnly))
            return found;
        // The first line is the URI, the optional second one the path of a libpq password file.
        const QList<QByteArray> lines = env.readAll().split('\n');
        if (!lines.isEmpty())
            found = QString::fromUtf8(lines[0]).trimmed();
        // A PGPASSFILE already set wins. libpq reads it when connecting, so it is set before the
        // URI is handed out.
        if (lines.size() > 1 && !lines[1].trimmed().isEmpty() && qEnvironmentVariableIsEmpty("PGPASSFILE"))
            qputenv("PGPASSFILE", lines[1].trimmed());
        // Programs the tests start (pvledger) find the server the same way.
        qputenv("PV_TEST_PG", found.toUtf8());
        return found;
    }();
    return uri;
}

bool TestOnServer()
{
    return qEnvironmentVariable("PV_TEST_ENGINE") == QLatin1String("pg");
}

namespace {
// Not recursive: MakeServerDatabase locks it, so a caller must not hold it.
QMutex g_serverMutex;
QHash<QString, QString>& ServerNames()
{
    static QHash<QString, QString> names;
    return names;
}
// Its size also numbers the next database, so entries stay in the list. It is first used before
// std::atexit is called and is therefore destroyed after the exit handler has run.
QStringList& MadeDatabases()
{
    static QStringList made;
    return made;
}

// True just for a command that returns no rows. A failed connection needs no check of its own, as
// the status is then not PGRES_COMMAND_OK.
bool AdminRun(const QString& sql)
{
    PGconn* c = PQconnectdb(TestServerUri().toUtf8().constData());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(c);
    return ok;
}

void DropMadeDatabases()
{
    // FORCE ends sessions still open on the database, which would otherwise block the drop.
    for (const QString& db : MadeDatabases())
        AdminRun(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
}
}  // namespace

QString MakeServerDatabase()
{
    const QString base = TestServerUri();
    if (base.isEmpty())
        throw std::runtime_error("PV_TEST_ENGINE=pg needs the test server (PV_TEST_PG or PV_TEST_PG_ENV)");
    const QMutexLocker lock(&g_serverMutex);
    // The process id keeps parallel test programs apart and the count separates databases within
    // one: process 4711 makes pvt_4711_1, then pvt_4711_2.
    const QString db = QStringLiteral("pvt_%1_%2").arg(::getpid()).arg(MadeDatabases().size() + 1);
    // Process ids come round again, so a run that ended without its exit handler may have left
    // this name behind.
    AdminRun(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(db));
    if (!AdminRun(QStringLiteral("CREATE DATABASE %1").arg(db)))
        throw std::runtime_error("the test server did not make a database");
    // Registered after the first connection: the TLS library's own clean-up, registered by
    // it, then runs after this one.
    if (MadeDatabases().isEmpty())
        std::atexit(DropMadeDatabases);
    MadeDatabases() << db;
    // Replaces what follows the last slash: ".../postgres" becomes ".../pvt_4711_1".
    return base.left(base.lastIndexOf(QLatin1Char('/')) + 1) + db;
}

QString TestLedgerName(const QString& path)
{
    // The new database is not entered in ServerNames, so TestDatabaseName(path) does not find it;
    // the test must keep the returned name.
    return TestOnServer() ? MakeServerDatabase() : path;
}

namespace {
// Runs sql on the server database conn is open on, through a connection of the test's own.
void RunBeside(Connection& conn, const QString& sql)
{
    PGconn* c = PQconnectdb(conn.Path().toUtf8().constData());
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    // Statements sent in one string run as one transaction, so a trigger and its function are made
    // or dropped together.
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    // Copied because PQclear frees the message.
    const std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok)
        throw std::runtime_error("the test server refused: " + why);
}
}  // namespace

void AddTestTrigger(Connection& conn, const QString& name, const QString& on, const QString& table,
                    const QString& when, const QString& statement, const QString& refusal)
{
    if (!IsOnServer(conn)) {
        // The refusal goes into a quoted literal as it is, so it must not contain a single quote;
        // in the server's RAISE a percent sign would also be read as a placeholder.
        const QString body = refusal.isEmpty() ? statement : QStringLiteral("SELECT RAISE(ABORT, '%1')").arg(refusal);
        conn.Execute(QStringLiteral("CREATE TRIGGER %1 %2 ON %3 %4 BEGIN %5; END")
                         .arg(name, on, table, when.isEmpty() ? QString() : QStringLiteral("WHEN ") + when, body));
        return;
    }
    const QString body = refusal.isEmpty()
        ? QString::fromStdString(pgsql::ToPostgres(statement.toStdString()).sql)
        : QStringLiteral("RAISE EXCEPTION '%1'").arg(refusal);
    // A BEFORE row trigger that returns NULL cancels the write, so it must return the row: OLD for
    // DELETE, where there is no NEW, otherwise NEW. The result of an AFTER row trigger is ignored,
    // hence NULL.
    const bool before = on.startsWith(QLatin1String("BEFORE"), Qt::CaseInsensitive);
    const QString back = !before ? QStringLiteral("NULL")
                                 : on.contains(QLatin1String("DELETE"), Qt::CaseInsensitive) ? QStringLiteral("OLD")
                                                                                              : QStringLiteral("NEW");
    RunBeside(conn, QStringLiteral("CREATE FUNCTION \"%1_fn\"() RETURNS trigger LANGUAGE plpgsql AS $pv$ BEGIN %2; "
                                   "RETURN %3; END $pv$; CREATE TRIGGER \"%1\" %4 ON %5 FOR EACH ROW %6 EXECUTE FUNCTION \"%1_fn\"()")
                        .arg(name, body, back, on, table, when.isEmpty() ? QString() : QStringLiteral("WHEN (%1)").arg(when)));
}

void DropTestTrigger(Connection& conn, const QString& name, const QString& table)
{
    if (!IsOnServer(conn)) {
        conn.Execute(QStringLiteral("DROP TRIGGER %1").arg(name));
        return;
    }
    // The trigger goes first because it depends on the function.
    RunBeside(conn, QStringLiteral("DROP TRIGGER \"%1\" ON %2; DROP FUNCTION \"%1_fn\"()").arg(name, table));
}

QByteArray TestDatabaseBytes(const QString& path)
{
    const QString name = TestDatabaseName(path);
    if (!IsServerDatabaseName(name)) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray out;
    PGconn* c = PQconnectdb(name.toUtf8().constData());
    // Tables are sorted by name and rows by first column, to keep dumps comparable. A table t with
    // the row (1, null) gives "== t", then "1|NULL|".
    PGresult* tables = PQexec(c, "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                                 "AND table_type = 'BASE TABLE' ORDER BY table_name");
    for (int t = 0; t < PQntuples(tables); ++t) {
        const QByteArray table = PQgetvalue(tables, t, 0);
        out += "== " + table + "\n";
        PGresult* rows = PQexec(c, "SELECT * FROM " + table + " ORDER BY 1");
        for (int r = 0; r < PQntuples(rows); ++r) {
            for (int col = 0; col < PQnfields(rows); ++col)
                out += (PQgetisnull(rows, r, col) ? QByteArray("NULL") : QByteArray(PQgetvalue(rows, r, col))) + "|";
            out += "\n";
        }
        PQclear(rows);
    }
    PQclear(tables);
    PQfinish(c);
    return out;
}

QString TestDatabaseName(const QString& path)
{
    const QMutexLocker lock(&g_serverMutex);
    // A path with no entry comes back unchanged, which covers database files.
    return ServerNames().value(path, path);
}

ConnectionPtr MakeTestDatabase(const QString& path, bool withContent)
{
    QString name = path;
    if (TestOnServer()) {
        name = MakeServerDatabase();
        // Locked after MakeServerDatabase returns, since that takes the same mutex. Reusing a path
        // points it to the newest database.
        const QMutexLocker lock(&g_serverMutex);
        ServerNames().insert(path, name);
    }
    auto conn = std::make_shared<Connection>(name, Connection::OpenMode::Create);
    CreateSchema(*conn);
    if (withContent)
        AddStartingContent(*conn);
    return conn;
}

QByteArray MakeManyPagesDatabase(const QString& path, int rows)
{
    {
        // The inner block releases the connection before the file is read below.
        ConnectionPtr c = MakeTestDatabase(path);
        for (int i = 0; i < rows; ++i)
            c->Execute(QStringLiteral("INSERT INTO InOut (nDate, nSerial, nType, nInOut, nAccountID, nCurrID, nSurplus, "
                                      "sRemark) VALUES (20080101, %1, 1, 1, 1, 1, 1, '一条足够长的备注，让文件多占几页')")
                           .arg(i));
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

namespace {
// SQLite's variable-length integer at p: its value, and how many bytes it took.
std::uint64_t Varint(const unsigned char* p, int& length)
{
    // Seven bits a byte, high bit meaning more follow, except that a ninth byte gives all eight.
    // 0x81 0x00 yields 1, then 1 * 128 + 0 = 128, with length 2.
    std::uint64_t v = 0;
    for (length = 1; length <= 9; ++length) {
        const unsigned char b = p[length - 1];
        if (length == 9)
            return (v << 8) | b;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return v;
    }
    return v;
}
}  // namespace

bool FlipBitInIndex(const QString& path, const QString& index)
{
    int root = 0, pageSize = 0;
    {
        sqlite3* h = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master WHERE name=?1",
                           -1, &st, nullptr);
        const QByteArray name = index.toUtf8();
        sqlite3_bind_text(st, 1, name.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            root = sqlite3_column_int(st, 0);
            pageSize = sqlite3_column_int(st, 1);
        }
        sqlite3_finalize(st);
        sqlite3_close(h);
    }
    QFile f(path);
    if (root <= 0 || pageSize <= 0 || !f.open(QIODevice::ReadWrite))
        return false;
    // Pages count from 1: with 4096-byte pages, page 3 starts at 8192. A short read is caught by
    // the size checks below.
    const auto pageAt = [&](int n) {
        f.seek(qint64(n - 1) * pageSize);
        return f.read(pageSize);
    };
    const auto be = [](const QByteArray& b, int at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | std::uint8_t(b[at + i]);
        return v;
    };
    // Down the first child of each interior page (type 2) to a leaf (type 10).
    int number = root;
    QByteArray page = pageAt(number);
    const int hdr = number == 1 ? 100 : 0;
    // An interior page's header is 12 bytes, followed by two-byte cell offsets; the cell starts
    // with its child's four-byte page number. The depth limit ends the walk if damaged pages form
    // a loop.
    for (int depth = 0; depth < 10 && page.size() == pageSize && std::uint8_t(page[hdr]) == 2; ++depth) {
        number = int(be(page, be(page, hdr + 12, 2), 4));
        page = pageAt(number);
    }
    if (page.size() != pageSize || std::uint8_t(page[0]) != 10 || be(page, 3, 2) < 2)
        return false;
    // The second entry: its payload ends with the row id, small enough to sit in one byte or more.
    const int cell = int(be(page, 8 + 2, 2));
    int length = 0;
    const std::uint64_t payload = Varint(reinterpret_cast<const unsigned char*>(page.constData()) + cell, length);
    // Page 3 of 4096 bytes, cell 4000, a one-byte length and payload 10 give 8192 + 4000 + 1 + 10
    // - 1 = 12202.
    const qint64 last = qint64(number - 1) * pageSize + cell + length + qint64(payload) - 1;
    if (cell + length + qint64(payload) > pageSize)
        return false;  // spills onto an overflow page
    f.seek(last);
    char byte = 0;
    f.getChar(&byte);
    byte ^= 1;
    // getChar moved the position on by one, so it is set back before writing.
    f.seek(last);
    return f.putChar(byte);
}

RecordingResponder::RecordingResponder()
{
    // The lambda holds this, so the object must stay at its address until the destructor puts the
    // previous responder back. Nested responders must end in reverse order.
    m_previous = SetUserResponder([this](const UserQuestion& q) {
        m_questions.push_back(q);
        if (m_answers.empty())
            return UserAnswer{q.buttons == MsgButtons::YesNo || q.buttons == MsgButtons::YesNoCancel ? IDYES : IDOK, {}};
        UserAnswer a = m_answers.front();
        m_answers.pop_front();
        return a;
    });
}

RecordingResponder::~RecordingResponder()
{
    SetUserResponder(m_previous);
}
