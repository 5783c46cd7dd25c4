// Statement on SQLite: borrowing from the cache, binding, stepping and reading columns.
#include "Statement.h"

#include "Connection.h"
#include "DbError.h"
#include "ValueConversion.h"
#include "sqlite/SqliteEngine.h"
#include "sqlite/StatementCache.h"
#include "pg/ServerEngine.h"

#include <cstring>
#include <strings.h>

// Borrows the cached statement for this text or, when that one is lent out, prepares a private
// copy, so two live Statements with the same text keep separate bindings and positions.
// m_borrowFlag remembers which case applies: set, the destructor hands the statement back; null,
// it finalizes it.
Statement::Statement(Connection& connection, const std::string& utf8sql) : m_conn(connection)
{
    if (connection.m_server) {
        ServerEngine::Prepare(*this, utf8sql);
        return;
    }
    sqlite3_stmt* stmt = connection.m_cache->borrow(utf8sql, &m_borrowFlag);
    if (!stmt) {
        // The cached one is in use further up the stack: this borrower gets a copy of its own.
        stmt = PrepareOne(Db(connection.m_db), utf8sql, 0);
    }
    m_stmt = Handle(stmt);
}

Statement::~Statement()
{
    if (m_server) {
        ServerEngine::Finish(*this);
    } else if (m_borrowFlag) {
        // The prepared statement outlives this object in the cache, so it goes back rewound and
        // without bindings. A reset alone would leave the old parameter values for the next
        // borrower, and without it a half-read SELECT would keep its read transaction open. The
        // flag is cleared last, once the statement is ready to be lent again.
        sqlite3_reset(St(m_stmt));
        sqlite3_clear_bindings(St(m_stmt));
        *m_borrowFlag = false;
    } else {
        sqlite3_finalize(St(m_stmt));
    }
}

namespace {
// The text comes from the returned code, not from the connection. An index outside the statement's
// parameters gives SQLITE_RANGE; binding after a Step without a Reset in between gives
// SQLITE_MISUSE.
void CheckBind(sqlite3_stmt* st, int rc)
{
    if (rc != SQLITE_OK)
        throw DbError(std::uint32_t(rc), QString::fromUtf8(sqlite3_errstr(rc)));
}
}  // namespace

// Parameter indexes start at 1, unlike the column indexes of the getters, which start at 0. A
// binding stays through Reset until it is replaced or the statement is given back.
void Statement::BindAt(int index, std::int32_t value)
{
    if (m_server)
        return ServerEngine::BindInt(*this, index, value);
    CheckBind(St(m_stmt), sqlite3_bind_int(St(m_stmt), index, value));
}
void Statement::BindAt(int index, std::int64_t value)
{
    if (m_server)
        return ServerEngine::BindInt(*this, index, value);
    CheckBind(St(m_stmt), sqlite3_bind_int64(St(m_stmt), index, value));
}
void Statement::BindAt(int index, double value)
{
    if (m_server)
        return ServerEngine::BindDouble(*this, index, value);
    CheckBind(St(m_stmt), sqlite3_bind_double(St(m_stmt), index, value));
}
void Statement::BindAt(int index, std::nullptr_t)
{
    if (m_server)
        return ServerEngine::BindNull(*this, index);
    CheckBind(St(m_stmt), sqlite3_bind_null(St(m_stmt), index));
}

void Statement::BindAt(int index, const QString& value)
{
    const QByteArray b = value.toUtf8();
    if (m_server)
        return ServerEngine::BindText(*this, index, b.constData(), std::size_t(b.size()));
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once; b is destroyed on return, long before
    // the statement is stepped.
    CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, b.constData(), int(b.size()), SQLITE_TRANSIENT));
}

void Statement::BindAt(int index, const char* utf8)
{
    // A null pointer becomes SQL NULL, not empty text. The nullptr overload picks the engine
    // itself, so this test can come before the server check.
    if (!utf8)
        BindAt(index, nullptr);
    else if (m_server)
        ServerEngine::BindText(*this, index, utf8, std::strlen(utf8));
    else
        CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, utf8, -1, SQLITE_TRANSIENT));
}

void Statement::BindAt(int index, const std::string& utf8)
{
    if (m_server)
        return ServerEngine::BindText(*this, index, utf8.data(), utf8.size());
    // The explicit length keeps zero bytes inside the string, where the const char* overload stops
    // at the first one.
    CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT));
}

// Returns true with a row ready to read and false at the end. The end does not reset the
// statement: call Reset before binding new values.
bool Statement::Step()
{
    if (m_server)
        return ServerEngine::Step(*this);
    // BeforeWrite has to run ahead of the first step of a statement that may write. From then
    // until it finishes or is reset the statement is busy, so an INSERT with RETURNING that yields
    // three rows calls it once, not at each row.
    if (m_conn.m_beforeWrite && !sqlite3_stmt_busy(St(m_stmt)) && !sqlite3_stmt_readonly(St(m_stmt)))
        m_conn.BeforeWrite();
    const int rc = sqlite3_step(St(m_stmt));
    if (rc == SQLITE_ROW) {
        m_row = true;
        return true;
    }
    m_row = false;
    if (rc == SQLITE_DONE)
        return false;
    // The error is read before the reset, which would report only the generic code.
    const DbError e(std::uint32_t(sqlite3_extended_errcode(Db(m_conn.m_db))), QString::fromUtf8(sqlite3_errmsg(Db(m_conn.m_db))));
    // After this reset the statement can be bound and stepped again despite the failure.
    sqlite3_reset(St(m_stmt));
    throw e;
}

// Steps to the end, discarding any rows, and leaves the statement rewound with its bindings kept,
// so a loop can bind and run it again. If a step fails, Step has already reset it before the
// exception passes through here.
int Statement::Run()
{
    if (m_server)
        return ServerEngine::Run(*this);
    while (Step()) {
    }
    // SQLite keeps this count per connection and changes it just for INSERT, UPDATE and DELETE.
    // After a SELECT or CREATE TABLE it is still the count of the earlier write.
    const int changed = sqlite3_changes(Db(m_conn.m_db));
    sqlite3_reset(St(m_stmt));
    return changed;
}

void Statement::Reset()
{
    if (m_server)
        return ServerEngine::Reset(*this);
    // The result is ignored because sqlite3_reset merely repeats the error of the last step, which
    // Step has already thrown.
    sqlite3_reset(St(m_stmt));
    m_row = false;
}

bool Statement::IsReadOnly() const { return m_server ? ServerEngine::IsReadOnly(*this) : sqlite3_stmt_readonly(St(m_stmt)) != 0; }

// Known from the compiled statement, so it can be asked before the first Step; it is 0 for a
// statement that returns no rows.
int Statement::ColumnCount() const { return m_server ? ServerEngine::ColumnCount(*this) : sqlite3_column_count(St(m_stmt)); }

QString Statement::ColumnName(int col) const { return m_server ? ServerEngine::ColumnName(*this, col) : QString::fromUtf8(sqlite3_column_name(St(m_stmt), col)); }

// Compares without regard to case and takes the first match: with columns "id, name, ID", "Id"
// gives 0. Needs no current row. Each call scans the names again, so a long row loop does better
// to keep the index.
int Statement::ColumnIndex(const char* name) const
{
    if (m_server)
        return ServerEngine::ColumnIndex(*this, name);
    const int n = sqlite3_column_count(St(m_stmt));
    for (int c = 0; c < n; ++c)
        if (strcasecmp(sqlite3_column_name(St(m_stmt), c), name) == 0)
            return c;
    throw DbError(ADO_E_ITEMNOTFOUND, QStringLiteral("记录集中没有字段“%1”。").arg(FieldText(name)));
}

namespace {
// One column call per read; the value accessors skip the per-call API bookkeeping. The value is
// unprotected, which is safe: a connection is used by one thread only.
ValueRef ColumnValue(sqlite3_stmt* st, int col)
{
    // For text the result points into SQLite's own memory, valid until the statement is next
    // stepped, reset or finalized; convert or copy it before then.
    sqlite3_value* val = sqlite3_column_value(st, col);
    ValueRef v{ValueRef::Null};
    switch (sqlite3_value_type(val)) {
    case SQLITE_INTEGER: v.kind = ValueRef::Int; v.i = sqlite3_value_int64(val); break;
    case SQLITE_FLOAT: v.kind = ValueRef::Real; v.d = sqlite3_value_double(val); break;
    case SQLITE_NULL: break;
    default:
        v.kind = ValueRef::Text;
        // The text is fetched before its length because fetching may convert the value, and the
        // byte count must describe the converted form. Blobs take this path too.
        v.text = reinterpret_cast<const char*>(sqlite3_value_text(val));
        v.len = std::size_t(sqlite3_value_bytes(val));
        // SQL NULL was sorted out by type above, so a null pointer here still counts as text and
        // gets a pointer that can be read.
        if (!v.text)
            v.text = "";
    }
    return v;
}
}  // namespace

// Tells how the value in the current row is stored, not how the column was declared, so the answer
// can differ from row to row. Blobs report as Text on SQLite.
Statement::Kind Statement::KindOf(int col) const
{
    RequireRow();
    if (m_server) {
        switch (ServerEngine::Value(*this, col).kind) {
        case ValueRef::Int: return Kind::Integer;
        case ValueRef::Real: return Kind::Real;
        case ValueRef::Null: return Kind::Null;
        default: return Kind::Text;
        }
    }
    switch (sqlite3_column_type(St(m_stmt), col)) {
    case SQLITE_INTEGER: return Kind::Integer;
    case SQLITE_FLOAT: return Kind::Real;
    case SQLITE_NULL: return Kind::Null;
    default: return Kind::Text;
    }
}

bool Statement::IsNull(int col) const
{
    RequireRow();
    if (m_server)
        return ServerEngine::Value(*this, col).kind == ValueRef::Null;
    return sqlite3_column_type(St(m_stmt), col) == SQLITE_NULL;
}

std::int32_t Statement::GetLong(int col) const
{
    RequireRow();
    if (m_server)
        return std::int32_t(ConvertInteger(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col), INT32_MIN, INT32_MAX, "长整数"));
    // The common case, an integer that fits, without building the general value.
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    if (sqlite3_value_type(val) == SQLITE_INTEGER) {
        const std::int64_t v = sqlite3_value_int64(val);
        // 3000000000 is an integer but exceeds 2147483647, so it falls through to ConvertInteger
        // with the limits and the column name, as do text, reals and NULL.
        if (v >= INT32_MIN && v <= INT32_MAX)
            return std::int32_t(v);
    }
    return std::int32_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT32_MIN, INT32_MAX, "长整数"));
}

std::int64_t Statement::GetInt64(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertInteger(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col), INT64_MIN, INT64_MAX, "64 位整数");
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    // A stored SQLite integer has at most 64 bits, so no range test is needed here.
    if (sqlite3_value_type(val) == SQLITE_INTEGER)
        return sqlite3_value_int64(val);
    return ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT64_MIN, INT64_MAX, "64 位整数");
}

std::int16_t Statement::GetShort(int col) const
{
    RequireRow();
    if (m_server)
        return std::int16_t(ConvertInteger(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col), INT16_MIN, INT16_MAX, "短整数"));
    // No shortcut here: even a plain integer goes through ConvertInteger, which is handed the
    // range -32768 to 32767.
    return std::int16_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT16_MIN, INT16_MAX, "短整数"));
}

std::uint8_t Statement::GetByte(int col) const
{
    RequireRow();
    if (m_server)
        return std::uint8_t(ConvertInteger(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col), 0, 255, "字节"));
    // The range is unsigned: 255 is the last value inside it, while -1 and 256 lie outside.
    return std::uint8_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), 0, 255, "字节"));
}

double Statement::GetDouble(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertDouble(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col));
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    // Just a stored real returns directly; an integer such as 5 goes through ConvertDouble.
    if (sqlite3_value_type(val) == SQLITE_FLOAT)
        return sqlite3_value_double(val);
    return ConvertDouble(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

bool Statement::GetBool(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertBool(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col));
    return ConvertBool(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

// A NULL reaches ConvertText as ValueRef::Null and empty text as Text with length 0, so the two
// remain distinct there; mayBeNull is handed on unchanged.
QString Statement::GetText(int col, bool mayBeNull) const
{
    RequireRow();
    if (m_server)
        return ConvertText(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col), mayBeNull);
    return ConvertText(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), mayBeNull);
}

// SQLite has no date type, so the value arrives as an integer, real or text and ConvertDateTime
// has to interpret it.
QDateTime Statement::GetDateTime(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertDateTime(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col));
    return ConvertDateTime(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

QDate Statement::GetDate(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertDate(ServerEngine::Value(*this, col), ServerEngine::Name(*this, col));
    return ConvertDate(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

// The stored kind alone guides the conversion; unlike the typed getters, this one passes no column
// name.
QVariant Statement::GetValue(int col) const
{
    RequireRow();
    if (m_server)
        return ConvertVariant(ServerEngine::Value(*this, col));
    return ConvertVariant(ColumnValue(St(m_stmt), col));
}
