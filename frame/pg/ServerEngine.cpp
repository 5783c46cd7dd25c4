// Connection, Statement and Recordset on a database server: the same operations as on a file,
// with the server's transactions, locks and types.
#include "pg/ServerEngine.h"

#include "DbEngine.h"
#include "DbError.h"
#include "Recordset.h"
#include "Statement.h"
#include "pg/PgEngine.h"

#include <charconv>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <strings.h>

namespace {

// One writer at a time in each database, as a file's write lock gives: every writing transaction
// takes this lock first, so two programs posting into one chain run one after the other and the
// second reads the chain as the first left it. Readers take nothing and see the last commit.
constexpr const char* kBeginWriter = "BEGIN ISOLATION LEVEL READ COMMITTED; SET LOCAL lock_timeout = '5s'; "
                                     "SELECT pg_advisory_xact_lock(7370171)";

pgsql::Session& Server(const Connection& c);

bool InTransaction(pgsql::Session& s)
{
    return PQtransactionStatus(s.Handle()) != PQTRANS_IDLE;
}

void RollbackQuietly(pgsql::Session& s)
{
    s.ForgetKeysGiven();
    if (InTransaction(s))
        PQclear(PQexec(s.Handle(), "ROLLBACK"));
}

void BeginWriter(pgsql::Session& s)
{
    try {
        s.ExecRaw(kBeginWriter);
    } catch (...) {
        RollbackQuietly(s);
        throw;
    }
}

void CommitWriter(pgsql::Session& s)
{
    // A statement that failed inside the transaction has undone all of it on the server; a
    // COMMIT would only say ROLLBACK, so the caller is told instead of being told it was saved.
    if (PQtransactionStatus(s.Handle()) == PQTRANS_INERROR) {
        RollbackQuietly(s);
        throw DbError(DB_E_ERROR, QStringLiteral("服务器数据库“%1”：事务中有一条语句失败了，整个事务已撤销，没有保存。")
                                      .arg(s.Display()));
    }
    s.CatchUpNumbering();
    s.ExecRaw("COMMIT");
}

// A result column's name as the program's text spells it (the server gives it folded).
std::string Spelled(const std::string& source, const std::string& folded)
{
    if (folded.empty())
        return folded;
    const std::size_t n = source.size(), m = folded.size();
    const auto nameChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; };
    for (std::size_t i = 0; i + m <= n; ++i) {
        if (strncasecmp(source.c_str() + i, folded.c_str(), m) != 0)
            continue;
        if ((i > 0 && nameChar(static_cast<unsigned char>(source[i - 1])))
            || (i + m < n && nameChar(static_cast<unsigned char>(source[i + m]))))
            continue;
        return source.substr(i, m);
    }
    return folded;
}

const std::vector<std::string>& ColumnNames(pgsql::Execution& e)
{
    pgsql::PreparedStatement& p = e.Prepared();
    if (p.columnNames.empty()) {
        for (const std::string& name : e.ColumnNames())
            p.columnNames.push_back(Spelled(p.source, name));
    }
    return p.columnNames;
}

// Runs the statement on the server: a query up to its first row (the rest streams), a write
// to its end. A write outside a transaction gets one of its own, with the writers' lock, as a
// file's write does. True when a row is ready.
bool RunOnServer(Statement& s, pgsql::Execution& e, bool readOnly)
{
    pgsql::Session& session = e.session();
    if (readOnly)
        return e.Step();
    bool row = false;
    if (InTransaction(session)) {
        // A write that fails is undone alone and the transaction goes on, as on a file: the
        // caller may still read (the names for its message) and roll back itself.
        session.ExecRaw("SAVEPOINT pv_statement");
        try {
            row = e.Step();
        } catch (...) {
            if (PQtransactionStatus(session.Handle()) == PQTRANS_INERROR)
                PQclear(PQexec(session.Handle(), "ROLLBACK TO pv_statement; RELEASE pv_statement"));
            throw;
        }
        session.ExecRaw("RELEASE pv_statement");
        return row;
    }
    BeginWriter(session);
    try {
        row = e.Step();
        CommitWriter(session);
    } catch (...) {
        RollbackQuietly(session);
        throw;
    }
    (void)s;
    return row;
}

enum class ColumnKind { Integer, Real, Numeric, Boolean, Text };

ColumnKind KindOfType(unsigned int oid)
{
    switch (oid) {
    case 20:
    case 21:
    case 23: return ColumnKind::Integer;
    case 16: return ColumnKind::Boolean;
    case 700:
    case 701: return ColumnKind::Real;
    case 1700: return ColumnKind::Numeric;
    default: return ColumnKind::Text;
    }
}

}  // namespace

namespace {
pgsql::Session& Server(const Connection& c)
{
    return *ServerEngine::SessionOf(c);
}
}  // namespace

// ---------------------------------------------------------------- connection

void ServerEngine::Open(Connection& c, const QString& name, Connection::OpenMode mode)
{
    c.m_path = pgsql::WithoutPassword(name);
    auto session = std::make_unique<pgsql::Session>(name);
    const auto one = [&](const char* sql) {
        PGresult* r = PQexec(session->Handle(), sql);
        if (PQresultStatus(r) != PGRES_TUPLES_OK)
            session->Fail(r);
        const bool yes = PQntuples(r) > 0 && std::strcmp(PQgetvalue(r, 0, 0), "t") == 0;
        PQclear(r);
        return yes;
    };
    if (mode == Connection::OpenMode::Create
        && one("SELECT EXISTS (SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
               "AND table_name = 'inout')"))
        throw DbError(DB_E_CANTOPEN, QStringLiteral("服务器数据库“%1”里已经有账本，不会覆盖。").arg(session->Display()));
    if (mode == Connection::OpenMode::ReadOnly)
        session->ExecRaw("SET default_transaction_read_only = on");
    else if (one("SELECT current_setting('transaction_read_only') = 'on'"))
        throw DbError(DB_E_READONLY, QStringLiteral("服务器数据库“%1”只允许读取，无法写入。").arg(session->Display()));
    c.m_server = session.release();
}

void ServerEngine::Close(Connection& c)
{
    delete c.m_server;  // the server rolls back whatever was not committed
    c.m_server = nullptr;
}

void ServerEngine::Execute(Connection& c, const QString& sql)
{
    const std::vector<std::string> pieces = pgsql::SplitStatements(sql.toStdString());
    if (pieces.size() == 1) {
        Statement(c, pieces.front()).Run();
        return;
    }
    // A script is one transaction: all of it or nothing.
    pgsql::Session& session = Server(c);
    const bool own = !InTransaction(session);
    if (own) {
        c.BeforeWrite();
        BeginWriter(session);
    }
    try {
        for (const std::string& piece : pieces)
            Statement(c, piece).Run();
        if (own)
            CommitWriter(session);
    } catch (...) {
        if (own)
            RollbackQuietly(session);
        throw;
    }
}

void ServerEngine::Begin(Connection& c)
{
    pgsql::Session& session = Server(c);
    if (c.m_depth == 0) {
        c.BeforeWrite();
        BeginWriter(session);
    } else {
        session.ExecRaw(QStringLiteral("SAVEPOINT pv%1").arg(c.m_depth).toUtf8().constData());
    }
    ++c.m_depth;
}

void ServerEngine::Commit(Connection& c)
{
    pgsql::Session& session = Server(c);
    if (c.m_depth == 0)
        throw DbError(DB_E_MISUSE, QStringLiteral("没有正在进行的事务。"));
    if (c.m_depth == 1) {
        try {
            CommitWriter(session);
        } catch (...) {
            // The server ended the transaction (undone): no level is left open.
            if (!InTransaction(session))
                c.m_depth = 0;
            throw;
        }
    } else
        session.ExecRaw(QStringLiteral("RELEASE pv%1").arg(c.m_depth - 1).toUtf8().constData());
    --c.m_depth;
}

void ServerEngine::Rollback(Connection& c)
{
    pgsql::Session& session = Server(c);
    if (c.m_depth == 0)
        throw DbError(DB_E_MISUSE, QStringLiteral("没有正在进行的事务。"));
    --c.m_depth;
    if (c.m_depth == 0) {
        session.ForgetKeysGiven();
        session.ExecRaw("ROLLBACK");
    } else {
        session.ExecRaw(QStringLiteral("ROLLBACK TO pv%1").arg(c.m_depth).toUtf8().constData());
        session.ExecRaw(QStringLiteral("RELEASE pv%1").arg(c.m_depth).toUtf8().constData());
    }
}

std::int64_t ServerEngine::LastInsertRowId(const Connection& c) { return Server(c).LastInsertId(); }
int ServerEngine::Changes(const Connection& c) { return Server(c).Changes(); }
std::size_t ServerEngine::CachedStatementCount(const Connection& c) { return Server(c).PreparedCount(); }

// ---------------------------------------------------------------- statement

void ServerEngine::Prepare(Statement& s, const std::string& sql)
{
    pgsql::Session& session = Server(s.m_conn);
    s.m_server = new pgsql::Execution(session, session.Prepare(sql));
    // A statement without values is prepared at once, so that a fault in its text is told here
    // as a file tells it. Not inside a transaction: a failed prepare there would undo all of it.
    const pgsql::PreparedStatement& p = s.m_server->Prepared();
    if (p.nParams == 0 && p.bPreparable && !InTransaction(session)) {
        try {
            s.m_server->PrepareOnServer();
        } catch (...) {
            delete s.m_server;
            s.m_server = nullptr;
            throw;
        }
    }
}

void ServerEngine::Finish(Statement& s)
{
    delete s.m_server;
    s.m_server = nullptr;
}

void ServerEngine::BindInt(Statement& s, int index, std::int64_t value) { s.m_server->BindInt(index, value); }
void ServerEngine::BindDouble(Statement& s, int index, double value) { s.m_server->BindDouble(index, value); }
void ServerEngine::BindText(Statement& s, int index, const char* utf8, std::size_t length)
{
    s.m_server->BindText(index, std::string(utf8, length));
}
void ServerEngine::BindNull(Statement& s, int index) { s.m_server->BindNull(index); }

bool ServerEngine::Step(Statement& s)
{
    pgsql::Execution& e = *s.m_server;
    if (!e.HasRun()) {
        const bool readOnly = e.Prepared().bReadOnly;
        if (s.m_conn.m_beforeWrite && !readOnly)
            s.m_conn.BeforeWrite();
        s.m_row = RunOnServer(s, e, readOnly);
        return s.m_row;
    }
    s.m_row = e.Step();
    return s.m_row;
}

int ServerEngine::Run(Statement& s)
{
    while (Step(s)) {
    }
    const int changed = Server(s.m_conn).Changes();
    Reset(s);
    return changed;
}

void ServerEngine::Reset(Statement& s)
{
    s.m_server->Reset();
    s.m_row = false;
}

bool ServerEngine::IsReadOnly(const Statement& s) { return s.m_server->Prepared().bReadOnly; }

int ServerEngine::ColumnCount(const Statement& s) { return s.m_server->ColumnCount(); }

QString ServerEngine::ColumnName(const Statement& s, int col)
{
    const auto& names = ColumnNames(*s.m_server);
    return col >= 0 && std::size_t(col) < names.size() ? QString::fromStdString(names[std::size_t(col)]) : QString();
}

int ServerEngine::ColumnIndex(const Statement& s, const char* name)
{
    const auto& names = ColumnNames(*s.m_server);
    for (std::size_t c = 0; c < names.size(); ++c)
        if (strcasecmp(names[c].c_str(), name) == 0)
            return int(c);
    throw DbError(ADO_E_ITEMNOTFOUND, QStringLiteral("记录集中没有字段“%1”。").arg(FieldText(name)));
}

ValueRef ServerEngine::Value(const Statement& s, int col)
{
    const pgsql::Execution& e = *s.m_server;
    ValueRef v{ValueRef::Null};
    switch (e.KindOf(col)) {
    case pgsql::Execution::Kind::Null: break;
    case pgsql::Execution::Kind::Integer: v.kind = ValueRef::Int; v.i = e.Int(col); break;
    case pgsql::Execution::Kind::Real: v.kind = ValueRef::Real; v.d = e.Real(col); break;
    case pgsql::Execution::Kind::Text:
        v.kind = ValueRef::Text;
        v.text = e.Text(col);
        v.len = std::strlen(v.text);
        break;
    }
    return v;
}

const char* ServerEngine::Name(const Statement& s, int col)
{
    const auto& names = ColumnNames(*s.m_server);
    return col >= 0 && std::size_t(col) < names.size() ? names[std::size_t(col)].c_str() : "";
}

// ---------------------------------------------------------------- recordset

void ServerEngine::Fetch(Recordset& rs, Statement& s)
{
    pgsql::Execution& e = *s.m_server;
    RunOnServer(s, e, e.Prepared().bReadOnly);
    e.ReadAll();  // a recordset holds all of it
    const std::vector<std::string>& names = ColumnNames(e);
    const int n = int(names.size());
    for (const std::string& name : names) {
        rs.m_names.push_back(name);
        std::string lower = name;
        for (auto& ch : lower)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        rs.m_lowerNames.push_back(std::move(lower));
    }
    std::vector<ColumnKind> kinds(std::size_t(n), ColumnKind::Text);
    for (int c = 0; c < n; ++c)
        kinds[std::size_t(c)] = KindOfType(e.TypeOf(c));
    const int rows = e.RowCount();
    rs.m_cells.grow(std::size_t(rows) * std::size_t(n));
    rs.m_kinds.grow(std::size_t(rows) * std::size_t(n));
    for (int r = 0; r < rows; ++r) {
        const std::size_t base = std::size_t(r) * std::size_t(n);
        for (int c = 0; c < n; ++c) {
            Recordset::Cell& cell = rs.m_cells[base + std::size_t(c)];
            Recordset::Kind& cellKind = rs.m_kinds[base + std::size_t(c)];
            cell.i = 0;
            int length = 0;
            const char* t = e.TextAt(r, c, length);
            if (!t) {
                cellKind = Recordset::KNull;
                continue;
            }
            ColumnKind kind = kinds[std::size_t(c)];
            if (kind == ColumnKind::Numeric)
                kind = std::memchr(t, '.', std::size_t(length)) ? ColumnKind::Real : ColumnKind::Integer;
            switch (kind) {
            case ColumnKind::Boolean:
                cell.i = *t == 't' ? 1 : 0;
                cellKind = Recordset::KInt;
                break;
            case ColumnKind::Integer:
            case ColumnKind::Numeric:
                std::from_chars(t, t + length, cell.i);
                cellKind = Recordset::KInt;
                break;
            case ColumnKind::Real:
                std::from_chars(t, t + length, cell.d);
                cellKind = Recordset::KReal;
                break;
            case ColumnKind::Text:
                cell.t.off = std::uint32_t(rs.m_arena.size());
                cell.t.len = std::uint32_t(length);
                rs.m_arena.append(t, std::size_t(length));
                cellKind = Recordset::KText;
                break;
            }
        }
    }
    rs.m_rowCount = std::size_t(rows);
    e.Reset();
}

void ServerEngine::BindCell(const Recordset& rs, Statement& s, int param, std::size_t idx)
{
    const Recordset::Cell& c = rs.m_cells[idx];
    switch (rs.m_kinds[idx]) {
    case Recordset::KInt: s.m_server->BindInt(param, c.i); break;
    case Recordset::KReal: s.m_server->BindDouble(param, c.d); break;
    case Recordset::KText: s.m_server->BindText(param, std::string(rs.m_arena.data() + c.t.off, c.t.len)); break;
    case Recordset::KNull: s.m_server->BindNull(param); break;
    }
}

// ---------------------------------------------------------------- what each engine keeps about itself

bool IsServerDatabaseName(const QString& name) { return pgsql::IsServerName(name); }

QString DatabaseDisplayName(const QString& name)
{
    return pgsql::IsServerName(name) ? pgsql::DisplayName(name) : name;
}

bool IsOnServer(const Connection& conn) { return ServerEngine::SessionOf(conn) != nullptr; }

QStringList TablesAndViews(Connection& conn)
{
    QStringList out;
    Statement st(conn, IsOnServer(conn)
                           ? "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema()"
                           : "SELECT name FROM sqlite_master WHERE type IN ('table','view')");
    while (st.Step())
        out << st.GetText(0);
    return out;
}

bool HasTable(Connection& conn, const QString& table)
{
    for (const QString& t : TablesAndViews(conn))
        if (t.compare(table, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList TableColumns(Connection& conn, const QString& table)
{
    QStringList out;
    Statement st(conn, IsOnServer(conn) ? "SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                          "current_schema() AND table_name = lower(?1) ORDER BY ordinal_position"
                                        : "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    st.Bind(table);
    while (st.Step())
        out << st.GetText(0);
    return out;
}

int TriggerCount(Connection& conn, const QString& table)
{
    Statement st(conn, IsOnServer(conn)
                           ? "SELECT count(*) FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid "
                             "WHERE NOT t.tgisinternal AND c.relname = lower(?1) AND c.relnamespace = "
                             "current_schema()::regnamespace"
                           : "SELECT count(*) FROM sqlite_master WHERE type='trigger' AND tbl_name LIKE ?1");
    st.Bind(table);
    return st.Step() ? st.GetLong(0) : 0;
}

std::vector<QStringList> UniqueIndexColumns(Connection& conn, const QString& table)
{
    std::vector<QStringList> out;
    QString last;
    Statement st(conn, IsOnServer(conn)
                           ? "SELECT ic.relname, lower(pg_catalog.pg_get_indexdef(x.indexrelid, k.n, 'f')) "
                             "FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class ic ON ic.oid = x.indexrelid "
                             "JOIN pg_catalog.pg_class t ON t.oid = x.indrelid "
                             "CROSS JOIN LATERAL generate_series(1, x.indnkeyatts) AS k(n) "
                             "WHERE x.indisunique AND t.relname = lower(?1) "
                             "AND t.relnamespace = current_schema()::regnamespace ORDER BY ic.relname, k.n"
                           : "SELECT l.name, lower(i.name) FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
                             "WHERE l.\"unique\" ORDER BY l.name, i.seqno");
    st.Bind(table);
    while (st.Step()) {
        const QString index = st.GetText(0);
        if (out.empty() || index != last)
            out.emplace_back();
        last = index;
        out.back() << st.GetText(1, true);
    }
    return out;
}

std::vector<SchemaObject> ViewsAndTriggers(Connection& conn)
{
    std::vector<SchemaObject> out;
    Statement st(conn, IsOnServer(conn)
                           ? "SELECT 'view', table_name, view_definition FROM information_schema.views "
                             "WHERE table_schema = current_schema() UNION ALL "
                             "SELECT 'trigger', t.tgname, pg_catalog.pg_get_triggerdef(t.oid) FROM pg_catalog.pg_trigger t "
                             "JOIN pg_catalog.pg_class c ON c.oid = t.tgrelid WHERE NOT t.tgisinternal "
                             "AND c.relnamespace = current_schema()::regnamespace ORDER BY 1, 2"
                           : "SELECT type, name, sql FROM sqlite_master WHERE type IN ('view', 'trigger') ORDER BY type, name");
    while (st.Step())
        out.push_back({st.GetText(0), st.GetText(1, true), st.GetText(2, true)});
    return out;
}

void SetServerStorage(Connection& conn)
{
    if (!IsOnServer(conn))
        return;
    // A back-dated post rewrites the balance of every later row of its chain. With half of each
    // page left free the server writes the new row versions beside the old ones and adds no
    // index entries for them (nSurplus is in no index): several times faster on a long chain,
    // for twice the table's size.
    Server(conn).ExecRaw("ALTER TABLE InOut SET (fillfactor = 50)");
}

void CreateServerFunctions(Connection& conn)
{
    if (!IsOnServer(conn))
        return;
    // Half away from zero on the product in double precision, as the row-by-row totals round
    // (llround): a cast to numeric would first round the double to 15 digits, and round() on a
    // double rounds half to even.
    Server(conn).ExecRaw(
        "CREATE OR REPLACE FUNCTION pv_hundredths(x double precision) RETURNS bigint LANGUAGE sql IMMUTABLE "
        "PARALLEL SAFE AS $$ SELECT CASE WHEN x IS NULL OR x = 'NaN' OR x = 'Infinity' OR x = '-Infinity' THEN 0 "
        "ELSE (SELECT (trunc(y) + CASE WHEN abs(y - trunc(y)) >= 0.5 THEN sign(y) ELSE 0 END)::bigint "
        "FROM (SELECT least(greatest(x * 100.0, -1e15), 1e15) AS y) AS p) END $$");
    // A new value that no 32-bit long holds stops the statement, which the server then undoes.
    // pv_long itself is plain SQL, which the server writes into the statement (a walk calls it for
    // every later row of the chain); only the refusal is a call. Both volatile: the refusal must
    // never be worked out ahead on a constant, and the body may only be inlined so.
    Server(conn).ExecRaw(
        "CREATE OR REPLACE FUNCTION pv_long_refused(x bigint) RETURNS bigint LANGUAGE plpgsql VOLATILE AS $$ "
        "BEGIN RAISE EXCEPTION 'pv_long: value beyond 32 bits' USING ERRCODE = '23514'; END $$");
    Server(conn).ExecRaw(
        "CREATE OR REPLACE FUNCTION pv_long(x bigint) RETURNS bigint LANGUAGE sql VOLATILE AS $$ "
        "SELECT CASE WHEN x >= -2147483648 AND x <= 2147483647 THEN x ELSE pv_long_refused(x) END $$");
    // The totals of a query in one pass, as the file's pv_totals gives them: over the counted rows
    // the sums of the non-negative amounts, of the negative ones (a missing amount counts as 0)
    // and of each one's conversion rounded by pv_hundredths; over all rows whether the currency
    // differs (a missing one is a currency of its own). State: the four sums, whether a row was
    // seen, whether the currency differs, the first row's currency.
    Server(conn).ExecRaw(
        "CREATE OR REPLACE FUNCTION pv_totals_step(s bigint[], counted boolean, amount bigint, "
        "conversion double precision, curr bigint) RETURNS bigint[] LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$ "
        "SELECT CASE WHEN counted THEN ARRAY["
        "s[1] + CASE WHEN coalesce(amount, 0) >= 0 THEN coalesce(amount, 0) ELSE 0 END, "
        "s[2] + CASE WHEN amount < 0 THEN amount ELSE 0 END, "
        "s[3] + CASE WHEN coalesce(amount, 0) >= 0 THEN pv_hundredths(conversion) ELSE 0 END, "
        "s[4] + CASE WHEN amount < 0 THEN pv_hundredths(conversion) ELSE 0 END] ELSE s[1:4] END || ARRAY["
        "1, CASE WHEN s[6] = 1 OR (s[5] = 1 AND curr IS DISTINCT FROM s[7]) THEN 1 ELSE 0 END, "
        "CASE WHEN s[5] = 1 THEN s[7] ELSE curr END] $$");
    Server(conn).ExecRaw(
        "CREATE OR REPLACE FUNCTION pv_totals_final(s bigint[]) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE "
        "AS $$ SELECT concat_ws(' ', s[1], s[2], s[3], s[4], s[6]) $$");
    // CREATE OR REPLACE AGGREGATE is new in 12; the state type and functions stay as they are.
    Server(conn).ExecRaw(
        "CREATE OR REPLACE AGGREGATE pv_totals(boolean, bigint, double precision, bigint) ("
        "SFUNC = pv_totals_step, STYPE = bigint[], FINALFUNC = pv_totals_final, INITCOND = '{0,0,0,0,0,0,NULL}')");
}
