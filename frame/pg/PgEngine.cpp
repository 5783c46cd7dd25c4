#include "pg/PgEngine.h"

#include "DbError.h"
#include "QueryGuard.h"
#include "Schema.h"
#include "pg/SqlDialect.h"

#include <QByteArray>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <poll.h>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>

namespace pgsql {

namespace {

constexpr unsigned int kInt8Oid = 20;
constexpr unsigned int kFloat8Oid = 701;
constexpr unsigned int kBoolOid = 16;

// SQLite's codes for what the callers tell apart (busy, read-only, constraint, cannot open).
constexpr std::uint32_t kBusy = 5;
constexpr std::uint32_t kConstraint = 19;

struct Parsed {
    QString user, host, port, dbname;
};

Parsed Parse(const QString& name)
{
    Parsed p;
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(name.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error);
    if (!options)
        return p;
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (!std::strcmp(o->keyword, "user"))
            p.user = value;
        else if (!std::strcmp(o->keyword, "host") || (!std::strcmp(o->keyword, "hostaddr") && p.host.isEmpty()))
            p.host = value;
        else if (!std::strcmp(o->keyword, "port"))
            p.port = value;
        else if (!std::strcmp(o->keyword, "dbname"))
            p.dbname = value;
    }
    PQconninfoFree(options);
    return p;
}

}  // namespace

bool IsServerName(const QString& name)
{
    return name.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
           || name.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

QString DisplayName(const QString& name)
{
    const Parsed p = Parse(name);
    QString text;
    if (!p.user.isEmpty())
        text += p.user + QLatin1Char('@');
    text += p.host.isEmpty() ? QStringLiteral("localhost") : p.host;
    if (!p.port.isEmpty())
        text += QLatin1Char(':') + p.port;
    text += QLatin1Char('/') + p.dbname;
    return text;
}

QString WithoutPassword(const QString& name)
{
    QUrl url(name);
    if (!url.isValid() || url.password().isEmpty())
        return name;
    url.setPassword(QString());
    return url.toString();
}

std::vector<std::string> SplitStatements(const std::string& text)
{
    std::vector<std::string> out;
    std::string piece;
    char quote = 0;
    const std::size_t n = text.size();
    auto flush = [&] {
        if (piece.find_first_not_of(" \t\r\n") != std::string::npos)
            out.push_back(piece);
        piece.clear();
    };
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote || (quote == '[' && c == ']'))
                quote = 0;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            const std::size_t end = text.find('\n', i);
            const std::size_t stop = end == std::string::npos ? n : end;
            piece.append(text, i, stop - i);
            i = stop - 1;
            continue;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            const std::size_t stop = end == std::string::npos ? n : end + 2;
            piece.append(text, i, stop - i);
            i = stop - 1;
            continue;
        } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
            quote = c;
        } else if (c == ';') {
            flush();
            continue;
        }
        piece += c;
    }
    flush();
    return out;
}

QString ServerTooOldText(const QString& display, int version)
{
    if (version >= kMinimumServerVersion)
        return QString();
    // From 10 on the version is major * 10000 + minor; before it major * 10000 + minor * 100 + patch.
    const QString number = version >= 100000 ? QStringLiteral("%1.%2").arg(version / 10000).arg(version % 10000)
                                             : QStringLiteral("%1.%2.%3").arg(version / 10000).arg(version / 100 % 100).arg(version % 100);
    return QStringLiteral("服务器数据库“%1”的版本太旧（PostgreSQL %2），需要 PostgreSQL %3 或更新的版本。")
        .arg(display, number)
        .arg(kMinimumServerVersion / 10000);
}

namespace {
// The first word of a statement, upper-cased, past blanks, comments and parentheses.
std::string FirstWord(const std::string& sql)
{
    std::size_t i = 0;
    const std::size_t n = sql.size();
    while (i < n) {
        const unsigned char c = sql[i];
        if (std::isspace(c) || c == '(') {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            i = sql.find('\n', i);
            if (i == std::string::npos)
                return {};
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            i = sql.find("*/", i + 2);
            if (i == std::string::npos)
                return {};
            i += 2;
        } else {
            break;
        }
    }
    std::string word;
    while (i < n && std::isalpha(static_cast<unsigned char>(sql[i])))
        word += char(std::toupper(static_cast<unsigned char>(sql[i++])));
    return word;
}
}  // namespace

Session::Session(const QString& name) : m_display(DisplayName(name))
{
    const QByteArray uri = name.toUtf8();
    // The name is expanded as a connection string; the defaults before it apply where it sets none.
    // The program's texts are UTF-8 whatever the name asks.
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding", nullptr};
    const char* values[] = {"10", "pvledger", uri.constData(), "UTF8", nullptr};
    m_conn = PQconnectdbParams(keywords, values, 1);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        QString reason = QString::fromUtf8(m_conn ? PQerrorMessage(m_conn) : "out of memory").trimmed();
        QString text;
        if (reason.contains(QLatin1String("password authentication failed"))
            || reason.contains(QLatin1String("no password supplied")))
            text = QStringLiteral("登录服务器数据库“%1”被拒绝：用户名或密码不对（密码从 ~/.pgpass 或 PGPASSWORD 读取）。").arg(m_display);
        else if (reason.contains(QLatin1String("does not exist")) && reason.contains(QLatin1String("database")))
            text = QStringLiteral("服务器上没有数据库“%1”。").arg(m_display);
        else
            text = QStringLiteral("无法连接服务器数据库“%1”：服务器没有应答或拒绝了连接。").arg(m_display);
        PQfinish(m_conn);
        m_conn = nullptr;
        // The server's own words come last, for whoever keeps the server; they carry no password.
        throw DbError(DB_E_CANTOPEN, text + QStringLiteral("\n") + reason);
    }
    if (const QString old = ServerTooOldText(m_display, PQserverVersion(m_conn)); !old.isEmpty()) {
        PQfinish(m_conn);
        m_conn = nullptr;
        throw DbError(DB_E_CANTOPEN, old);
    }
    // The server's notices (an IF EXISTS that found nothing) are no message for the user.
    PQsetNoticeProcessor(m_conn, [](void*, const char*) {}, nullptr);
    // A backslash in a quoted text is a backslash, as on a file, whatever the server's default.
    ExecRaw("SET datestyle = ISO, YMD; SET standard_conforming_strings = on");
}

Session::~Session()
{
    if (m_inFlight)
        m_inFlight->m_streaming = false;  // its rows go with the connection
    if (m_conn)
        PQfinish(m_conn);  // the server rolls back whatever was not committed
}

namespace {
// "relation "inout" does not exist" for one of the ledger's own tables or views: the database
// holds no ledger (yet), rather than a condition naming a table that is not there.
bool NamesALedgerTable(const QString& reason)
{
    const int open = reason.indexOf(QLatin1Char('"')), close = reason.indexOf(QLatin1Char('"'), open + 1);
    if (open < 0 || close <= open)
        return false;
    const QString name = reason.mid(open + 1, close - open - 1);
    for (const QString& table : RequiredTables())
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
}  // namespace

void Session::Fail(pg_result* result, const QString& context) const
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString sqlstate = QString::fromLatin1(state ? state : "");
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString reason = QString::fromUtf8(primary ? primary : result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn)).trimmed();
    if (reason.isEmpty())
        reason = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
    if (result)
        PQclear(result);
    std::uint32_t code = DB_E_ERROR;
    QString text;
    if (sqlstate == QLatin1String("23514") && reason == QLatin1String("pv_long: value beyond 32 bits"))
        throw DbError(275 /* SQLITE_CONSTRAINT_CHECK */, reason);  // as the file's pv_long reports it
    if (PQstatus(m_conn) == CONNECTION_BAD || sqlstate.startsWith(QLatin1String("08"))
        || sqlstate == QLatin1String("57P01")) {
        code = DB_E_CANTOPEN;
        text = QStringLiteral("与服务器数据库“%1”的连接中断了，这次的操作没有保存。").arg(m_display);
    } else if (sqlstate == QLatin1String("40001") || sqlstate == QLatin1String("40P01")
               || sqlstate == QLatin1String("55P03")) {
        code = kBusy;
        text = QStringLiteral("服务器数据库“%1”正被另一台电脑修改，请稍后重试。").arg(m_display);
    } else if (sqlstate.startsWith(QLatin1String("23"))) {
        code = kConstraint;
        text = QStringLiteral("服务器数据库“%1”拒绝了这次修改：").arg(m_display);
    } else if (sqlstate == QLatin1String("53400")) {
        // temp_file_limit: a query guard names its cap instead.
        code = kTempFileLimit;
        text = QStringLiteral("服务器数据库“%1”停止了这次查询：它需要的临时空间超过了服务器的上限。").arg(m_display);
    } else if (sqlstate == QLatin1String("57014")) {
        // Stopped as a file's engine stops on an interrupt: the query guard says why.
        throw DbError(9 /* SQLITE_INTERRUPT */, QStringLiteral("查询被中断。"));
    } else if (sqlstate == QLatin1String("25006")) {
        code = DB_E_READONLY;
        text = QStringLiteral("服务器数据库“%1”只允许读取。").arg(m_display);
    } else if (sqlstate == QLatin1String("42P01") && NamesALedgerTable(reason)) {
        text = QStringLiteral("服务器数据库“%1”中缺少账本的表（还没有建立账本？）：").arg(m_display);
    } else {
        // The server's own words, as a file's engine gives its message (a trigger's refusal, say).
        throw DbError(code, context + reason, sqlstate);
    }
    if (!context.isEmpty())
        text = context + text;
    throw DbError(code, text + QStringLiteral("\n") + reason, sqlstate);
}

void Session::ExecRaw(const char* sql)
{
    Settle();
    PGresult* r = m_check ? Await(PQsendQuery(m_conn, sql) == 1) : PQexec(m_conn, sql);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        Fail(r);
    PQclear(r);
}

void Session::CatchUpNumbering(const std::string* table)
{
    if (m_keysGiven.empty() || (table && !m_keysGiven.count(*table)))
        return;
    const std::vector<std::string> tables = table ? std::vector<std::string>{*table}
                                                  : std::vector<std::string>(m_keysGiven.begin(), m_keysGiven.end());
    for (const std::string& t : tables) {
        const std::string sql =
            "SELECT setval(pg_get_serial_sequence('" + t + "', 'nid'), (SELECT max(nid) FROM " + t + "))";
        ExecRaw(sql.c_str());
        m_keysGiven.erase(t);
    }
}

void Session::ExecScript(const std::string& sqliteText)
{
    // Each statement is translated on its own.
    for (const std::string& piece : SplitStatements(sqliteText))
        ExecRaw(ToPostgres(piece).sql.c_str());
}

bool Session::HasKeyColumn(const std::string& table)
{
    const auto found = m_keyed.find(table);
    if (found != m_keyed.end())
        return found->second;
    const char* values[] = {table.c_str()};
    PGresult* r = PQexecParams(Handle(),
                               "SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                               "AND table_name = $1 AND column_name = 'nid'",
                               1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        Fail(r);
    const bool keyed = PQntuples(r) > 0;
    PQclear(r);
    m_keyed.emplace(table, keyed);
    return keyed;
}

PreparedStatement& Session::Prepare(const std::string& sqliteSql)
{
    const auto found = m_prepared.find(sqliteSql);
    if (found != m_prepared.end()) {
        found->second.lastUse = ++m_clock;
        return found->second;
    }
    if (m_prepared.size() >= kPreparedLimit)
        DropOldPrepared();
    PreparedStatement& made = Translate(sqliteSql);
    made.lastUse = ++m_clock;
    return made;
}

PreparedStatement& Session::Translate(const std::string& sqliteSql)
{
    if (FirstWord(sqliteSql) == "PRAGMA") {
        // The file engine's settings are not the server's; only a reader's promise to write
        // nothing has a counterpart there.
        PreparedStatement p;
        p.source = sqliteSql;
        std::string flat;
        for (char c : sqliteSql)
            if (!std::isspace(static_cast<unsigned char>(c)))
                flat += char(std::tolower(static_cast<unsigned char>(c)));
        const bool readOnly = flat.rfind("pragmaquery_only=1", 0) == 0 || flat.rfind("pragmaquery_only=on", 0) == 0
                              || flat.rfind("pragmaquery_only=true", 0) == 0;
        p.sql = readOnly ? "SET default_transaction_read_only = on" : "SELECT 1 WHERE false";
        p.bPreparable = !readOnly;
        p.bReadOnly = true;
        return m_prepared.emplace(sqliteSql, std::move(p)).first->second;
    }
    const Translated t = ToPostgres(sqliteSql);
    PreparedStatement p;
    p.source = sqliteSql;
    p.sql = t.sql;
    p.nParams = t.nParams;
    const std::string word = FirstWord(t.sql);
    p.bPreparable = word == "SELECT" || word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "WITH"
                    || word == "VALUES";
    p.bReadOnly = (word == "SELECT" || word == "VALUES" || word == "WITH") && !t.bInsert
                  && t.sql.find("INSERT ") == std::string::npos && t.sql.find("UPDATE ") == std::string::npos
                  && t.sql.find("DELETE ") == std::string::npos && t.sql.find(" FOR UPDATE") == std::string::npos;
    if (t.bInsert && !t.sInsertTable.empty() && HasKeyColumn(t.sInsertTable)
        && t.sql.find("RETURNING") == std::string::npos) {
        const std::size_t end = p.sql.find_last_not_of(" \t\r\n;");
        p.sql.resize(end == std::string::npos ? 0 : end + 1);
        p.sql += " RETURNING nID";
        p.bReturnsKey = true;
    }
    if (t.bInsert && t.bExplicitKey && !t.sInsertTable.empty() && t.sql.find("OVERRIDING SYSTEM VALUE") != std::string::npos)
        p.keyedTable = t.sInsertTable;  // its key counter is moved past the kept keys afterwards
    else if (p.bReturnsKey)
        p.numberedTable = t.sInsertTable;
    return m_prepared.emplace(sqliteSql, std::move(p)).first->second;
}

const std::string& Session::ServerName(PreparedStatement& statement, const std::vector<unsigned int>& types)
{
    std::string key(reinterpret_cast<const char*>(types.data()), types.size() * sizeof(unsigned int));
    const auto found = statement.serverNames.find(key);
    if (found != statement.serverNames.end())
        return found->second;
    if (m_serverPrepared >= kPreparedLimit)
        DropOldPrepared();
    DeallocatePending();
    const std::string name = "pv" + std::to_string(++m_nextName);
    PGresult* r = PQprepare(Handle(), name.c_str(), statement.sql.c_str(), int(types.size()), types.data());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        Fail(r);
    PQclear(r);
    ++m_serverPrepared;
    return statement.serverNames.emplace(std::move(key), name).first->second;
}

// Texts with values written into them keep coming in a long session: the least recently used
// quarter of the statements goes, here and on the server; one a run holds stays.
void Session::DropOldPrepared()
{
    std::vector<std::pair<std::uint64_t, const std::string*>> idle;
    for (const auto& [text, p] : m_prepared)
        if (p.users == 0)
            idle.emplace_back(p.lastUse, &text);
    std::sort(idle.begin(), idle.end());
    const std::size_t keep = kPreparedLimit - kPreparedLimit / 4;
    std::size_t entries = m_prepared.size();
    for (const auto& [use, text] : idle) {
        if (entries <= keep && m_serverPrepared <= keep)
            break;
        const auto it = m_prepared.find(*text);
        for (auto& [types, name] : it->second.serverNames)
            m_deallocate.push_back(std::move(name));
        m_serverPrepared -= it->second.serverNames.size();
        m_prepared.erase(it);
        --entries;
    }
}

void Session::DeallocatePending()
{
    // A failed transaction takes nothing more until its rollback; they go after it.
    if (m_deallocate.empty() || PQtransactionStatus(Handle()) == PQTRANS_INERROR)
        return;
    std::string sql;
    for (const std::string& name : m_deallocate)
        sql += "DEALLOCATE " + name + ";";
    m_deallocate.clear();
    PGresult* r = PQexec(m_conn, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        Fail(r);
    PQclear(r);
}

Session::TempStorage Session::ReadTempStorage()
{
    PGresult* r = PQexec(Handle(), "SELECT pg_database_size(current_database()), setting::bigint, "
                                 "has_parameter_privilege('temp_file_limit', 'SET') FROM pg_settings "
                                 "WHERE name = 'temp_file_limit'");
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1)
        Fail(r);
    TempStorage t;
    t.databaseBytes = std::atoll(PQgetvalue(r, 0, 0));
    t.tempFileLimitKb = std::atoll(PQgetvalue(r, 0, 1));
    t.maySetTempFileLimit = PQgetvalue(r, 0, 2)[0] == 't';
    PQclear(r);
    return t;
}

void Session::SetTempFileLimit(std::int64_t kb)
{
    ExecRaw(("SET temp_file_limit = " + std::to_string(kb)).c_str());
}

std::size_t Session::ServerPreparedCount()
{
    PGresult* r = PQexec(Handle(), "SELECT count(*) FROM pg_prepared_statements");
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        Fail(r);
    const std::size_t n = std::size_t(std::atoll(PQgetvalue(r, 0, 0)));
    PQclear(r);
    return n;
}

namespace {
bool Failed(const PGresult* r)
{
    const ExecStatusType st = PQresultStatus(r);
    return st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY && st != PGRES_SINGLE_TUPLE;
}
}  // namespace

void Session::Settle()
{
    if (Execution* e = m_inFlight) {
        m_inFlight = nullptr;
        e->Drain();
    }
}

pg_result* Session::Await(bool sent, const RowSink* rows)
{
    m_resultBytes = 0;
    m_stoppedByCheck = false;
    if (!sent)
        return nullptr;
    StartRead(rows);
    pg_result* end = nullptr;
    ContinueRead(false, end);
    return end;
}

void Session::StartRead(const RowSink* rows)
{
    m_read = Reading{};
    m_read.rows = rows;
    if (rows)
        PQsetSingleRowMode(m_conn);
}

void Session::CancelRead()
{
    if (m_read.cancelled)
        return;
    // The server stops the statement and answers with its error; the read takes it.
    if (PGcancel* c = PQgetCancel(m_conn)) {
        char error[256];
        PQcancel(c, error, sizeof error);
        PQfreeCancel(c);
    }
    m_read.cancelled = true;
}

bool Session::ContinueRead(bool untilRows, pg_result*& end)
{
    Reading& rd = m_read;
    rd.consumed = false;
    while (true) {
        // Without a check the next result is simply waited for (unless only rows that have come
        // are wanted); with one, only what has come.
        while ((!m_check && !untilRows) || !PQisBusy(m_conn)) {
            PGresult* r = PQgetResult(m_conn);
            if (!r) {
                m_stoppedByCheck = rd.cancelled && !rd.rowsRefused;
                end = rd.kept;
                rd.kept = nullptr;
                return true;
            }
            if (rd.kept && Failed(rd.kept)) {
                PQclear(r);  // the first failure is the one to report
                continue;
            }
            if (rd.rows && !Failed(r) && PQntuples(r) > 0) {
                if (!rd.rowsRefused && !rd.cancelled) {
                    for (int col = 0, n = PQnfields(r); col < n; ++col)
                        for (int row = 0, m = PQntuples(r); row < m; ++row)
                            m_resultBytes += PQgetlength(r, row, col) + 16;
                    rd.consumed = true;
                    if (!(*rd.rows)(r)) {
                        rd.rowsRefused = true;
                        CancelRead();
                    }
                }
                if (PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
                    PQclear(r);
                    continue;
                }
            }
            if (rd.kept)
                PQclear(rd.kept);
            rd.kept = r;
        }
        if (untilRows && rd.consumed)
            return false;
        if (m_check && !rd.cancelled && m_check()) {
            CancelRead();
            continue;
        }
        pollfd fd{PQsocket(m_conn), POLLIN, 0};
        ::poll(&fd, 1, m_check ? 50 : -1);
        if (PQconsumeInput(m_conn) != 1) {
            // The connection is gone: what libpq still holds is its error.
            PGresult*& kept = rd.kept;
            while (PGresult* r = PQgetResult(m_conn)) {
                if (!kept || !Failed(kept)) {
                    if (kept)
                        PQclear(kept);
                    kept = r;
                } else {
                    PQclear(r);
                }
            }
            if (!kept || !Failed(kept)) {
                if (kept)
                    PQclear(kept);
                kept = nullptr;  // Fail then reads the connection's error
            }
            end = kept;
            kept = nullptr;
            return true;
        }
    }
}

void Session::NoteWrite(int changes, std::optional<std::int64_t> insertId)
{
    m_changes = changes;
    if (insertId)
        m_lastInsertId = *insertId;
}

// ---------------------------------------------------------------- one run

Execution::Execution(Session& session, PreparedStatement& statement)
    : m_session(session), m_statement(statement), m_values(std::size_t(statement.nParams)),
      m_types(std::size_t(statement.nParams), 0u)
{
    m_sink = [this](pg_result* rows) { return TakeRows(rows); };
    ++m_statement.users;
}

Execution::~Execution()
{
    Abandon();
    if (m_result)
        PQclear(m_result);
    if (m_end)
        PQclear(m_end);
    --m_statement.users;
}

bool Execution::TakeRows(pg_result* r)
{
    const int cols = PQnfields(r), rows = PQntuples(r);
    m_columns = cols;
    if (!m_result)  // the columns' names and types, for the caller from the first row on
        m_result = PQcopyResult(r, PG_COPYRES_ATTRS);
    std::string& arena = m_target ? m_target->arena : m_arena;
    std::vector<std::int64_t>& offsets = m_target ? m_target->offsets : m_offsets;
    std::vector<int>& lengths = m_target ? m_target->lengths : m_lengths;
    int& count = m_target ? m_target->rows : m_rows;
    const std::int64_t cap = m_session.MaxValueBytes();
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (PQgetisnull(r, row, col)) {
                offsets.push_back(-1);
                lengths.push_back(0);
                continue;
            }
            const int length = PQgetlength(r, row, col);
            if (cap > 0 && length > cap) {
                m_valueTooLong = true;
                return false;
            }
            offsets.push_back(std::int64_t(arena.size()));
            lengths.push_back(length);
            arena.append(PQgetvalue(r, row, col), std::size_t(length));
            arena.push_back('\0');
        }
        ++count;
    }
    return true;
}

void Execution::ClearRows()
{
    m_arena.clear();
    m_offsets.clear();
    m_lengths.clear();
    m_rows = 0;
    m_valueTooLong = false;
    m_later = Rows{};
}

void Execution::Drain()
{
    // The caller may still be reading the current row: the rest goes beside it.
    m_streaming = false;
    m_target = &m_later;
    m_session.m_read.rows = &m_sink;
    pg_result* end = nullptr;
    m_session.ContinueRead(false, end);
    m_target = nullptr;
    m_end = end;
    m_endStopped = m_session.StoppedByCheck();
    m_ended = true;
}

void Execution::Abandon() noexcept
{
    if (!m_streaming)
        return;
    m_streaming = false;
    m_session.m_inFlight = nullptr;
    Session& s = m_session;
    pg_conn* conn = s.m_conn;
    // What libpq holds already goes, and the rest is read and dropped: the server is never told
    // to stop here. A cancel reaches the server late and may stop the next statement instead (or,
    // inside a transaction, undo all of it); reading to the end costs no more than reading the
    // whole result at once did.
    while (!PQisBusy(conn)) {
        PGresult* r = PQgetResult(conn);
        if (!r)
            return;
        PQclear(r);
    }
    s.m_read.rowsRefused = true;  // no more rows for the sink
    pg_result* end = nullptr;
    s.ContinueRead(false, end);
    if (end)
        PQclear(end);
}

namespace {
void CheckIndex(int index, std::size_t count)
{
    if (index < 1 || std::size_t(index) > count)
        throw DbError(25 /* SQLITE_RANGE */, QStringLiteral("column index out of range"));
}
}  // namespace

void Execution::BindInt(int index, std::int64_t value)
{
    CheckIndex(index, m_values.size());
    m_values[std::size_t(index - 1)] = std::to_string(value);
    m_types[std::size_t(index - 1)] = kInt8Oid;
}

void Execution::BindDouble(int index, double value)
{
    CheckIndex(index, m_values.size());
    // Shortest text that reads back as the same double, whatever the C locale's decimal point.
    char buffer[40];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    m_values[std::size_t(index - 1)] = std::string(buffer, end);
    m_types[std::size_t(index - 1)] = kFloat8Oid;
}

void Execution::BindText(int index, std::string utf8)
{
    CheckIndex(index, m_values.size());
    // Unknown type: the server takes the text as the column or expression it stands for needs
    // (a date column, a number compared with text) as SQLite's loose typing would.
    m_values[std::size_t(index - 1)] = std::move(utf8);
    m_types[std::size_t(index - 1)] = 0;
}

void Execution::BindNull(int index)
{
    CheckIndex(index, m_values.size());
    m_values[std::size_t(index - 1)].reset();
    m_types[std::size_t(index - 1)] = 0;
}

void Execution::ClearBindings()
{
    for (auto& v : m_values)
        v.reset();
    std::fill(m_types.begin(), m_types.end(), 0u);
}

void Execution::Execute()
{
    if (const std::int64_t cap = m_session.MaxValueBytes(); cap > 0 && std::int64_t(m_statement.sql.size()) > cap)
        throw DbError(DB_E_QUERYLIMIT, QStringLiteral("查询条件太长：一条查询最多 %1 MB。")
                                          .arg(QString::number(double(cap) / 1048576.0, 'f', cap % 1048576 ? 1 : 0)));
    std::vector<const char*> values(m_values.size());
    for (std::size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_values[i] ? m_values[i]->c_str() : nullptr;
    pg_conn* conn = m_session.Handle();
    if (!m_statement.numberedTable.empty())
        m_session.CatchUpNumbering(&m_statement.numberedTable);
    ClearRows();
    if (m_end) {
        PQclear(m_end);
        m_end = nullptr;
    }
    m_ended = false;
    // The rows come one by one and are kept here as they come: the value cap and the query
    // guard's bound on the result are checked while they arrive, not after all of them.
    // Definitions and settings cannot be prepared; they take no values.
    const std::string* name = m_statement.bPreparable ? &m_session.ServerName(m_statement, m_types) : nullptr;
    // A query streams: its rows are taken as the caller steps to them.
    const bool stream = m_statement.bReadOnly && !m_statement.bReturnsKey && m_statement.keyedTable.empty();
    const bool sent = !name ? PQsendQuery(conn, m_statement.sql.c_str()) == 1
                            : PQsendQueryPrepared(conn, name->c_str(), int(values.size()), values.data(), nullptr,
                                                  nullptr, 0) == 1;
    PGresult* r = nullptr;
    if (!stream) {
        r = m_session.Await(sent, &m_sink);
    } else {
        m_session.m_resultBytes = 0;
        m_session.m_stoppedByCheck = false;
        if (sent) {
            m_session.StartRead(&m_sink);
            if (!m_session.ContinueRead(true, r)) {
                // Rows have come and more are on their way.
                m_streaming = true;
                m_session.m_inFlight = this;
                return;
            }
        }
    }
    Finish(r, m_session.StoppedByCheck());
}

void Execution::Finish(pg_result* r, bool stoppedByCheck)
{
    pg_conn* conn = m_session.m_conn;
    if (m_result) {
        PQclear(m_result);  // the columns' description kept from the first row
        m_result = nullptr;
    }
    const ExecStatusType status = PQresultStatus(r);
    if (m_valueTooLong) {
        if (r)
            PQclear(r);
        ClearRows();
        const std::int64_t cap = m_session.MaxValueBytes();
        throw DbError(DB_E_QUERYLIMIT, QStringLiteral("查询中的一个值超过了 %1 MB 的上限，已停止。")
                                          .arg(QString::number(double(cap) / 1048576.0, 'f', cap % 1048576 ? 1 : 0)));
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        ClearRows();
        m_session.Fail(r);
    }
    if (stoppedByCheck) {
        // Stopped by the guard after the server had sent it all: still a stop, as the guard says.
        PQclear(r);
        ClearRows();
        throw DbError(9 /* SQLITE_INTERRUPT */, QStringLiteral("查询被中断。"));
    }
    if (m_rows == 0)
        m_columns = PQnfields(r);
    if (!m_statement.keyedTable.empty()) {
        // The next key the server gives comes after the highest one kept: now, or once before
        // the next numbered insert or the commit when a transaction is open.
        if (PQtransactionStatus(conn) == PQTRANS_INTRANS) {
            m_session.NoteKeysGiven(m_statement.keyedTable);
        } else {
            try {
                m_session.NoteKeysGiven(m_statement.keyedTable);
                m_session.CatchUpNumbering(&m_statement.keyedTable);
            } catch (...) {
                PQclear(r);
                throw;
            }
        }
    }
    const char* tuples = PQcmdTuples(r);
    const int changes = tuples && *tuples ? std::atoi(tuples) : 0;
    if (m_statement.bReturnsKey) {
        const std::int64_t last = m_rows > 0 ? m_offsets[std::size_t(m_rows - 1) * std::size_t(m_columns)] : -1;
        m_session.NoteWrite(changes, last >= 0 ? std::optional<std::int64_t>(std::atoll(m_arena.c_str() + last))
                                               : std::nullopt);
        ClearRows();  // the keys are the engine's, not rows for the caller
    } else if (status == PGRES_COMMAND_OK) {
        m_session.NoteWrite(changes, std::nullopt);
    }
    m_result = r;
}

bool Execution::Step()
{
    if (!m_result) {
        Execute();
        m_row = -1;
    }
    if (m_row + 1 < m_rows) {
        ++m_row;
        return true;
    }
    if (m_streaming || m_ended) {
        // Past the rows held: the storage is used again for the next ones.
        m_arena.clear();
        m_offsets.clear();
        m_lengths.clear();
        m_rows = 0;
        m_row = -1;
        if (m_later.rows > 0) {
            std::swap(m_arena, m_later.arena);
            std::swap(m_offsets, m_later.offsets);
            std::swap(m_lengths, m_later.lengths);
            std::swap(m_rows, m_later.rows);
            m_later = Rows{};
            m_row = 0;
            return true;
        }
        if (m_streaming) {
            m_session.m_resultBytes = 0;
            pg_result* end = nullptr;
            if (!m_session.ContinueRead(true, end)) {
                m_row = 0;
                return true;
            }
            m_streaming = false;
            m_session.m_inFlight = nullptr;
            if (m_rows > 0) {
                // Rows came with the end: they are the caller's before the end is (a failure
                // after them is told at the step past them, as a file tells it).
                m_end = end;
                m_endStopped = m_session.StoppedByCheck();
                m_ended = true;
                m_row = 0;
                return true;
            }
            Finish(end, m_session.StoppedByCheck());
        } else {
            m_ended = false;
            pg_result* end = m_end;
            m_end = nullptr;
            Finish(end, m_endStopped);
        }
        if (m_rows > 0) {  // rows that came with the end
            m_row = 0;
            return true;
        }
        m_row = 0;
        return false;
    }
    m_row = m_rows;
    return false;
}

void Execution::ReadAll()
{
    if (m_streaming) {
        m_session.m_inFlight = nullptr;
        Drain();
    }
    if (!m_ended)
        return;
    // The rows drained go after the ones held; nobody reads them one by one here.
    m_arena += m_later.arena;
    const std::int64_t base = std::int64_t(m_arena.size() - m_later.arena.size());
    for (std::int64_t o : m_later.offsets)
        m_offsets.push_back(o < 0 ? o : o + base);
    m_lengths.insert(m_lengths.end(), m_later.lengths.begin(), m_later.lengths.end());
    m_rows += m_later.rows;
    m_later = Rows{};
    m_ended = false;
    pg_result* end = m_end;
    m_end = nullptr;
    Finish(end, m_endStopped);
}

void Execution::Reset()
{
    Abandon();
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    if (m_end)
        PQclear(m_end);
    m_end = nullptr;
    m_ended = false;
    m_row = -1;
    ClearRows();
}

int Execution::Run()
{
    while (Step()) {
    }
    return m_session.Changes();
}

std::vector<std::string> Execution::ColumnNames()
{
    std::vector<std::string> names;
    PGresult* d = m_result;
    if (!d && m_statement.bPreparable) {
        d = PQdescribePrepared(m_session.Handle(), m_session.ServerName(m_statement, m_types).c_str());
        if (PQresultStatus(d) != PGRES_COMMAND_OK)
            m_session.Fail(d);
    }
    if (!d)
        return names;
    for (int c = 0; c < PQnfields(d); ++c)
        names.emplace_back(PQfname(d, c));
    if (d != m_result)
        PQclear(d);
    return names;
}

int Execution::ColumnCount()
{
    if (m_result)
        return PQnfields(m_result);
    if (!m_statement.bPreparable)
        return 0;
    // Not run yet: the server describes the prepared statement.
    PGresult* d = PQdescribePrepared(m_session.Handle(), m_session.ServerName(m_statement, m_types).c_str());
    if (PQresultStatus(d) != PGRES_COMMAND_OK)
        m_session.Fail(d);
    const int n = PQnfields(d);
    PQclear(d);
    return n;
}

const char* Execution::TextAt(int row, int col, int& length) const
{
    const std::size_t cell = std::size_t(row) * std::size_t(m_columns) + std::size_t(col);
    if (m_offsets[cell] < 0)
        return nullptr;
    length = m_lengths[cell];
    return m_arena.data() + m_offsets[cell];
}

unsigned int Execution::TypeOf(int col) const
{
    return m_result ? PQftype(m_result, col) : 0u;
}

QString Execution::ColumnName(int col) const
{
    return m_result ? QString::fromUtf8(PQfname(m_result, col)) : QString();
}

Execution::Kind Execution::KindOf(int col) const
{
    if (IsNull(col))
        return Kind::Null;
    switch (PQftype(m_result, col)) {
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
    case kBoolOid: return Kind::Integer;
    case 700:  // float4
    case kFloat8Oid: return Kind::Real;
    case 1700:  // numeric: a sum of integers is one, and stays an integer as in SQLite
        return std::strchr(Text(col), '.') ? Kind::Real : Kind::Integer;
    default: return Kind::Text;
    }
}

bool Execution::IsNull(int col) const
{
    return !m_result || m_row < 0 || m_row >= m_rows || col < 0 || col >= m_columns
           || m_offsets[std::size_t(m_row) * std::size_t(m_columns) + std::size_t(col)] < 0;
}

const char* Execution::Text(int col) const
{
    if (IsNull(col))
        return nullptr;
    return m_arena.data() + m_offsets[std::size_t(m_row) * std::size_t(m_columns) + std::size_t(col)];
}

std::int64_t Execution::Int(int col) const
{
    const char* t = Text(col);
    if (!t)
        return 0;
    if (PQftype(m_result, col) == kBoolOid)
        return *t == 't' ? 1 : 0;
    return std::strtoll(t, nullptr, 10);
}

double Execution::Real(int col) const
{
    const char* t = Text(col);
    if (!t)
        return 0.0;
    double value = 0.0;
    std::from_chars(t, t + std::strlen(t), value);
    return value;
}

}  // namespace pgsql
