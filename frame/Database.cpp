#include "Database.h"

#include "EngineAccessForTests.h"
#include "Localization.h"
#include "ValueConversion.h"
#include "sqlite/SqliteEngine.h"
#include "sqlite/StatementCache.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstring>
#include <sqlite3.h>
#include <strings.h>

int MaxDatabasePathBytes()
{
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 512;
}

QString SqlQuote(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QLatin1String("''"));
    return out;
}

// ---------------------------------------------------------------- connection

Connection::Connection(const QString& path, OpenMode mode) : m_path(path)
{
    const QString where = QStringLiteral("“%1”：").arg(path);
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    // Read-write even for a reader: a hot journal left by a crash can only be rolled back by a
    // connection that may write. query_only below keeps the reader's own statements from writing.
    case OpenMode::ReadOnly:
    case OpenMode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case OpenMode::Create:
        if (QFileInfo::exists(path))
            throw DbError(SQLITE_CANTOPEN, where + QStringLiteral("文件已存在，不会覆盖。"));
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    if (mode != OpenMode::Create && !QFileInfo(path).isFile())
        throw DbError(SQLITE_CANTOPEN, where + QStringLiteral("文件不存在。"));

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbError e(std::uint32_t(db ? sqlite3_extended_errcode(db) : rc),
                  where + QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
        sqlite3_close(db);
        throw e;
    }
    m_db = reinterpret_cast<DbEngineConnection*>(db);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 3000);
    m_cache = std::make_unique<StatementCache>(db);
    try {
        // Reading the schema makes a file that is not a database (or is locked) fail here, before any
        // write; it also rolls back a hot journal. The file is then measured inside the same read
        // transaction, so no writer can change it in between.
        Execute(QStringLiteral("BEGIN"));
        try {
            try {
                Execute(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            } catch (const DbError& e) {
                // A file cut short often fails here already; its length says more than "malformed".
                if ((e.code() & 0xFF) == SQLITE_CORRUPT)
                    CheckFileLength(path);
                throw;
            }
            CheckFileLength(path);
            Execute(QStringLiteral("COMMIT"));
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (mode == OpenMode::ReadWrite && sqlite3_db_readonly(db, "main") == 1)
            throw DbError(SQLITE_READONLY, where + QStringLiteral("文件是只读的，无法写入。"));
        Execute(QStringLiteral("PRAGMA foreign_keys=OFF"));
        if (mode == OpenMode::ReadOnly) {
            Execute(QStringLiteral("PRAGMA query_only=1"));
        } else {
            // A rollback journal with full syncs: a crash or power loss keeps the last commit.
            Execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
            Execute(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } catch (const DbError& e) {
        QString description = e.description().startsWith(where) ? e.description().mid(where.size()) : e.description();
        if ((e.code() & 0xFF) == SQLITE_CORRUPT && !LocalizeSystemPhrases(description).contains(QStringLiteral("已损坏")))
            description = QStringLiteral("数据库文件已损坏：") + description;
        DbError withPath(e.code(), where + description);
        m_cache.reset();
        sqlite3_close(db);
        m_db = nullptr;
        throw withPath;
    }
}

void Connection::CheckFileLength(const QString& path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;  // SQLite has just read it; a file that vanished in between is SQLite's to report
    const qint64 size = file.size();
    if (size == 0)
        return;  // an empty file is an empty database
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        throw DbError(SQLITE_CORRUPT, QStringLiteral("“%1”：数据库文件已损坏：文件只有 %2 字节，不足一个文件头。")
                                          .arg(path)
                                          .arg(size));
    const auto be = [&](int at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | std::uint8_t(header[at + i]);
        return v;
    };
    std::uint32_t pageSize = be(16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    const std::uint32_t pages = be(28, 4);
    // The page count in the header is valid only when the writer also stamped it with the change counter.
    if (pages == 0 || be(24, 4) != be(92, 4))
        return;
    const qint64 expected = qint64(pages) * qint64(pageSize);
    if (size < expected)
        throw DbError(SQLITE_CORRUPT,
                      QStringLiteral("“%1”：数据库文件已损坏（被截短）：文件头记录 %2 页、共 %3 字节，文件只有 %4 字节。")
                          .arg(path)
                          .arg(pages)
                          .arg(expected)
                          .arg(size));
}

Connection::~Connection()
{
    m_cache.reset();
    if (Db(m_db)) {
        // Anything not committed is dropped with the connection.
        sqlite3_close_v2(Db(m_db));
    }
}

void Connection::Execute(const QString& sql)
{
    const std::string text = sql.toStdString();
    const char* tail = nullptr;
    // Only single statements are cached; a script runs statement by statement.
    if (!m_cache->contains(text)) {
        sqlite3_stmt* probe = nullptr;
        int rc = sqlite3_prepare_v2(Db(m_db), text.c_str(), int(text.size()) + 1, &probe, &tail);
        if (rc != SQLITE_OK)
            ThrowDb(Db(m_db));
        const bool single = OnlyBlanks(tail);
        sqlite3_finalize(probe);
        if (!single) {
            char* err = nullptr;
            rc = sqlite3_exec(Db(m_db), text.c_str(), nullptr, nullptr, &err);
            if (rc != SQLITE_OK) {
                QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(Db(m_db)));
                sqlite3_free(err);
                throw DbError(std::uint32_t(sqlite3_extended_errcode(Db(m_db))), msg);
            }
            return;
        }
    }
    Statement(*this, text).Run();
}

void Connection::BeginTrans()
{
    if (m_depth == 0)
        Execute(QStringLiteral("BEGIN IMMEDIATE"));
    else
        Execute(QStringLiteral("SAVEPOINT pv%1").arg(m_depth));
    ++m_depth;
}

void Connection::CommitTrans()
{
    if (m_depth == 0)
        throw DbError(SQLITE_MISUSE, QStringLiteral("没有正在进行的事务。"));
    // The level ends only once the database has taken the commit.
    if (m_depth == 1)
        Execute(QStringLiteral("COMMIT"));
    else
        Execute(QStringLiteral("RELEASE pv%1").arg(m_depth - 1));
    --m_depth;
}

void Connection::RollbackTrans()
{
    if (m_depth == 0)
        throw DbError(SQLITE_MISUSE, QStringLiteral("没有正在进行的事务。"));
    --m_depth;
    if (m_depth == 0) {
        Execute(QStringLiteral("ROLLBACK"));
    } else {
        Execute(QStringLiteral("ROLLBACK TO pv%1").arg(m_depth));
        Execute(QStringLiteral("RELEASE pv%1").arg(m_depth));
    }
}

std::int64_t Connection::LastInsertRowId() const
{
    return sqlite3_last_insert_rowid(Db(m_db));
}

std::size_t Connection::CachedStatementCount() const
{
    return m_cache->size();
}

int Connection::Changes() const
{
    return sqlite3_changes(Db(m_db));
}

// ---------------------------------------------------------------- recordset

namespace {
// The first FROM outside parentheses names the table that writes go to.
QString TableOfStatement(const QString& sql)
{
    int depth = 0;
    bool quote = false;
    const int n = sql.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = sql[i];
        if (quote) {
            if (c == QLatin1Char('\''))
                quote = false;
            continue;
        }
        if (c == QLatin1Char('\'')) { quote = true; continue; }
        if (c == QLatin1Char('(')) { ++depth; continue; }
        if (c == QLatin1Char(')')) { --depth; continue; }
        if (depth == 0 && i + 4 <= n && sql.mid(i, 4).compare(QLatin1String("FROM"), Qt::CaseInsensitive) == 0
            && (i == 0 || !sql[i - 1].isLetterOrNumber()) && (i + 4 == n || !sql[i + 4].isLetterOrNumber())) {
            int j = i + 4;
            while (j < n && (sql[j].isSpace() || sql[j] == QLatin1Char('(')))
                ++j;
            bool bracket = j < n && sql[j] == QLatin1Char('[');
            if (bracket)
                ++j;
            int k = j;
            while (k < n && (sql[k].isLetterOrNumber() || sql[k] == QLatin1Char('_')))
                ++k;
            return sql.mid(j, k - j);
        }
    }
    return QString();
}

QString QuoteIdent(const QString& id)
{
    QString s = id;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}
}  // namespace

// ---------------------------------------------------------------- statement

Statement::Statement(Connection& connection, const std::string& utf8sql) : m_conn(connection)
{
    sqlite3_stmt* stmt = connection.m_cache->borrow(utf8sql, &m_borrowFlag);
    if (!stmt) {
        // The cached one is in use further up the stack: this borrower gets a copy of its own.
        stmt = PrepareOne(Db(connection.m_db), utf8sql, 0);
    }
    m_stmt = Handle(stmt);
}

Statement::Statement(Connection& connection, const QString& sql) : Statement(connection, sql.toStdString()) {}
Statement::Statement(Connection& connection, const char* utf8sql) : Statement(connection, std::string(utf8sql)) {}

Statement::~Statement()
{
    if (m_borrowFlag) {
        sqlite3_reset(St(m_stmt));
        sqlite3_clear_bindings(St(m_stmt));
        *m_borrowFlag = false;
    } else {
        sqlite3_finalize(St(m_stmt));
    }
}

namespace {
void CheckBind(sqlite3_stmt* st, int rc)
{
    if (rc != SQLITE_OK)
        throw DbError(std::uint32_t(rc), QString::fromUtf8(sqlite3_errstr(rc)));
}
}  // namespace

void Statement::BindAt(int index, std::int32_t value) { CheckBind(St(m_stmt), sqlite3_bind_int(St(m_stmt), index, value)); }
void Statement::BindAt(int index, std::int64_t value) { CheckBind(St(m_stmt), sqlite3_bind_int64(St(m_stmt), index, value)); }
void Statement::BindAt(int index, double value) { CheckBind(St(m_stmt), sqlite3_bind_double(St(m_stmt), index, value)); }
void Statement::BindAt(int index, std::nullptr_t) { CheckBind(St(m_stmt), sqlite3_bind_null(St(m_stmt), index)); }

void Statement::BindAt(int index, const QString& value)
{
    const QByteArray b = value.toUtf8();
    CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, b.constData(), int(b.size()), SQLITE_TRANSIENT));
}

void Statement::BindAt(int index, const char* utf8)
{
    if (!utf8)
        BindAt(index, nullptr);
    else
        CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, utf8, -1, SQLITE_TRANSIENT));
}

void Statement::BindAt(int index, const std::string& utf8)
{
    CheckBind(St(m_stmt), sqlite3_bind_text(St(m_stmt), index, utf8.data(), int(utf8.size()), SQLITE_TRANSIENT));
}

void Statement::BindAt(int index, const QVariant& value)
{
    if (value.isNull()) {
        BindAt(index, nullptr);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        BindAt(index, std::int64_t(value.toLongLong()));
        break;
    case QMetaType::Bool:
        BindAt(index, value.toBool());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        BindAt(index, value.toDouble());
        break;
    default:
        BindAt(index, value.toString());
    }
}

bool Statement::Step()
{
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
    sqlite3_reset(St(m_stmt));
    throw e;
}

int Statement::Run()
{
    while (Step()) {
    }
    const int changed = sqlite3_changes(Db(m_conn.m_db));
    sqlite3_reset(St(m_stmt));
    return changed;
}

void Statement::Reset()
{
    sqlite3_reset(St(m_stmt));
    m_row = false;
}

bool Statement::IsReadOnly() const { return sqlite3_stmt_readonly(St(m_stmt)) != 0; }

int Statement::ColumnCount() const { return sqlite3_column_count(St(m_stmt)); }

QString Statement::ColumnName(int col) const { return QString::fromUtf8(sqlite3_column_name(St(m_stmt), col)); }

int Statement::ColumnIndex(const char* name) const
{
    const int n = sqlite3_column_count(St(m_stmt));
    for (int c = 0; c < n; ++c)
        if (strcasecmp(sqlite3_column_name(St(m_stmt), c), name) == 0)
            return c;
    throw DbError(ADO_E_ITEMNOTFOUND, QStringLiteral("记录集中没有字段“%1”。").arg(FieldText(name)));
}

void Statement::RequireRow() const
{
    if (!m_row)
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("没有当前记录。"));
}

namespace {
// One column call per read; the value accessors skip the per-call API bookkeeping. The value is
// unprotected, which is safe: a connection is used by one thread only.
ValueRef ColumnValue(sqlite3_stmt* st, int col)
{
    sqlite3_value* val = sqlite3_column_value(st, col);
    ValueRef v{ValueRef::Null};
    switch (sqlite3_value_type(val)) {
    case SQLITE_INTEGER: v.kind = ValueRef::Int; v.i = sqlite3_value_int64(val); break;
    case SQLITE_FLOAT: v.kind = ValueRef::Real; v.d = sqlite3_value_double(val); break;
    case SQLITE_NULL: break;
    default:
        v.kind = ValueRef::Text;
        v.text = reinterpret_cast<const char*>(sqlite3_value_text(val));
        v.len = std::size_t(sqlite3_value_bytes(val));
        if (!v.text)
            v.text = "";
    }
    return v;
}
}  // namespace

Statement::Kind Statement::KindOf(int col) const
{
    RequireRow();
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
    return sqlite3_column_type(St(m_stmt), col) == SQLITE_NULL;
}

std::int32_t Statement::GetLong(int col) const
{
    RequireRow();
    // The common case, an integer that fits, without building the general value.
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    if (sqlite3_value_type(val) == SQLITE_INTEGER) {
        const std::int64_t v = sqlite3_value_int64(val);
        if (v >= INT32_MIN && v <= INT32_MAX)
            return std::int32_t(v);
    }
    return std::int32_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT32_MIN, INT32_MAX, "长整数"));
}

std::int64_t Statement::GetInt64(int col) const
{
    RequireRow();
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    if (sqlite3_value_type(val) == SQLITE_INTEGER)
        return sqlite3_value_int64(val);
    return ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT64_MIN, INT64_MAX, "64 位整数");
}

std::int16_t Statement::GetShort(int col) const
{
    RequireRow();
    return std::int16_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), INT16_MIN, INT16_MAX, "短整数"));
}

std::uint8_t Statement::GetByte(int col) const
{
    RequireRow();
    return std::uint8_t(ConvertInteger(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), 0, 255, "字节"));
}

double Statement::GetDouble(int col) const
{
    RequireRow();
    sqlite3_value* val = sqlite3_column_value(St(m_stmt), col);
    if (sqlite3_value_type(val) == SQLITE_FLOAT)
        return sqlite3_value_double(val);
    return ConvertDouble(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

bool Statement::GetBool(int col) const
{
    RequireRow();
    return ConvertBool(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

QString Statement::GetText(int col, bool mayBeNull) const
{
    RequireRow();
    return ConvertText(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col), mayBeNull);
}

QDateTime Statement::GetDateTime(int col) const
{
    RequireRow();
    return ConvertDateTime(ColumnValue(St(m_stmt), col), sqlite3_column_name(St(m_stmt), col));
}

QVariant Statement::GetValue(int col) const
{
    RequireRow();
    return ConvertVariant(ColumnValue(St(m_stmt), col));
}

// ---------------------------------------------------------------- transaction

Transaction::Transaction(Connection& connection) : m_conn(connection), m_level(connection.TransactionDepth())
{
    m_conn.BeginTrans();
}

Transaction::~Transaction()
{
    if (!m_active)
        return;
    try {
        // Levels opened inside this one and left open go with it.
        while (m_conn.TransactionDepth() > m_level)
            m_conn.RollbackTrans();
    } catch (...) {
        // A destructor cannot report; the outer transaction or the connection's close drops the rest.
    }
}

void Transaction::Commit()
{
    if (!m_active)
        throw DbError(SQLITE_MISUSE, QStringLiteral("事务已经结束。"));
    m_conn.CommitTrans();
    m_active = false;
}

void Transaction::Rollback()
{
    if (!m_active)
        throw DbError(SQLITE_MISUSE, QStringLiteral("事务已经结束。"));
    m_active = false;
    while (m_conn.TransactionDepth() > m_level)
        m_conn.RollbackTrans();
}

// ---------------------------------------------------------------- recordset

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Open(const QString& sql, Connection* connection)
{
    if (m_open)
        throw DbError(ADO_E_OBJECTOPEN, QStringLiteral("对象打开时，不允许操作。"));
    if (!connection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    Statement statement(*connection, sql);
    sqlite3_stmt* stmt = St(statement.m_stmt);
    const int n = sqlite3_column_count(stmt);
    m_names.clear();
    m_lowerNames.clear();
    for (int c = 0; c < n; ++c) {
        std::string name = sqlite3_column_name(stmt, c);
        m_names.push_back(name);
        for (auto& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        m_lowerNames.push_back(std::move(name));
    }
    m_cells.clear();
    m_kinds.clear();
    m_arena.clear();
    m_deleted.clear();
    m_dirty.clear();
    m_rowCount = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::size_t base = m_cells.size();
        m_cells.resize(base + std::size_t(n));
        m_kinds.resize(base + std::size_t(n));
        Cell* cells = m_cells.data() + base;
        Kind* kinds = m_kinds.data() + base;
        for (int c = 0; c < n; ++c) {
            Cell& cell = cells[c];
            cell.i = 0;
            // One column call per cell; the value accessors skip the per-call API bookkeeping.
            // The value is unprotected, which is safe here: the connection is used by one thread only.
            sqlite3_value* v = sqlite3_column_value(stmt, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                cell.i = sqlite3_value_int64(v);
                kinds[c] = KInt;
                break;
            case SQLITE_FLOAT:
                cell.d = sqlite3_value_double(v);
                kinds[c] = KReal;
                break;
            case SQLITE_NULL:
                kinds[c] = KNull;
                break;
            default: {  // text; a blob is kept as its bytes
                const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int len = sqlite3_value_bytes(v);
                cell.t.off = std::uint32_t(m_arena.size());
                cell.t.len = std::uint32_t(len);
                m_arena.append(t ? t : "", std::size_t(len));
                kinds[c] = KText;
            }
            }
        }
        ++m_rowCount;
    }
    if (rc != SQLITE_DONE) {
        m_cells.clear();
        m_kinds.clear();
        m_arena.clear();
        m_rowCount = 0;
        sqlite3* db = Db(connection->m_db);
        // Read before the reset, which would report only the generic code.
        const DbError e(rc == SQLITE_OK ? std::uint32_t(SQLITE_ERROR) : std::uint32_t(sqlite3_extended_errcode(db)),
                        QString::fromUtf8(sqlite3_errmsg(db)));
        throw e;
    }
    m_conn = connection;
    m_table = TableOfStatement(sql);
    m_pos = 0;
    m_adding = false;
    m_open = true;
    for (auto& n0 : m_lastName)
        n0 = nullptr;  // indexes belong to the previous statement's columns
}

void Recordset::Close()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    m_open = false;
    m_conn = nullptr;
    m_cells.clear();
    m_cells.shrink_to_fit();
    m_kinds.clear();
    m_kinds.shrink_to_fit();
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_deleted.clear();
    m_dirty.clear();
    m_rowCount = 0;
    m_pos = 0;
    m_adding = false;
}

bool Recordset::IsEOF() const
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    return m_pos >= m_rowCount;
}

bool Recordset::IsBOF() const
{
    return m_rowCount == 0;
}

void Recordset::MoveNext()
{
    if (IsEOF())
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("已到记录集末尾。"));
    m_dirty.clear();
    m_adding = false;
    do {
        ++m_pos;
    } while (m_pos < m_rowCount && !m_deleted.empty() && m_deleted[m_pos]);
}

void Recordset::MoveFirst()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    m_dirty.clear();
    m_adding = false;
    m_pos = 0;
    while (m_pos < m_rowCount && !m_deleted.empty() && m_deleted[m_pos])
        ++m_pos;
}

QString Recordset::FieldName(int index) const
{
    return QString::fromStdString(m_names.at(std::size_t(index)));
}

int Recordset::FieldIndex(const char* name) const
{
    const int slot = int((reinterpret_cast<std::uintptr_t>(name) >> 3) % kNameSlots);
    // The pointer may have been reused for another text: a hit is confirmed by comparing.
    if (m_lastName[slot] == name && strcasecmp(m_lowerNames[std::size_t(m_lastIndex[slot])].c_str(), name) == 0)
        return m_lastIndex[slot];
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c) {
        if (strcasecmp(m_lowerNames[c].c_str(), name) == 0) {
            m_lastName[slot] = name;
            m_lastIndex[slot] = int(c);
            return int(c);
        }
    }
    throw DbError(ADO_E_ITEMNOTFOUND, QStringLiteral("记录集中没有字段“%1”。").arg(FieldText(name)));
}

void Recordset::RequireCurrent() const
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    if (m_pos >= m_rowCount || (!m_deleted.empty() && m_deleted[m_pos]))
        throw DbError(ADO_E_NOCURRENTRECORD, QStringLiteral("没有当前记录。"));
}

const Recordset::Cell& Recordset::CellAt(int col, Kind& kind) const
{
    const std::size_t idx = m_pos * m_names.size() + std::size_t(col);
    kind = m_kinds[idx];
    return m_cells[idx];
}

QString Recordset::TextOf(const Cell& c) const
{
    return QString::fromUtf8(m_arena.data() + c.t.off, qsizetype(c.t.len));
}

// Reads a cell of the current row as a value for the shared conversions.
struct RecordsetAccess {
    static ValueRef Value(const Recordset& rs, const char* name)
    {
        rs.RequireCurrent();
        Recordset::Kind k;
        const Recordset::Cell& c = rs.CellAt(rs.FieldIndex(name), k);
        ValueRef v{ValueRef::Null};
        switch (k) {
        case Recordset::KInt: v.kind = ValueRef::Int; v.i = c.i; break;
        case Recordset::KReal: v.kind = ValueRef::Real; v.d = c.d; break;
        case Recordset::KText:
            v.kind = ValueRef::Text;
            v.text = rs.m_arena.data() + c.t.off;
            v.len = c.t.len;
            break;
        case Recordset::KNull: break;
        }
        return v;
    }
};

#define PV_VALUE(name) RecordsetAccess::Value(*this, name)

std::int64_t Recordset::ToInteger(const char* name, std::int64_t lo, std::int64_t hi, const char* what) const
{
    return ConvertInteger(PV_VALUE(name), name, lo, hi, what);
}

std::int32_t Recordset::GetLong(const char* name) const
{
    return std::int32_t(ToInteger(name, INT32_MIN, INT32_MAX, "长整数"));
}

std::int16_t Recordset::GetShort(const char* name) const
{
    return std::int16_t(ToInteger(name, INT16_MIN, INT16_MAX, "短整数"));
}

std::uint8_t Recordset::GetByte(const char* name) const
{
    return std::uint8_t(ToInteger(name, 0, 255, "字节"));
}

double Recordset::GetDouble(const char* name) const
{
    return ConvertDouble(PV_VALUE(name), name);
}

bool Recordset::GetBool(const char* name) const
{
    return ConvertBool(PV_VALUE(name), name);
}

QString Recordset::GetText(const char* name, bool mayBeNull) const
{
    return ConvertText(PV_VALUE(name), name, mayBeNull);
}

QDateTime Recordset::GetDateTime(const char* name) const
{
    return ConvertDateTime(PV_VALUE(name), name);
}

bool Recordset::IsNull(const char* name) const
{
    RequireCurrent();
    Kind k;
    CellAt(FieldIndex(name), k);
    return k == KNull;
}

QVariant Recordset::GetValue(const char* name) const
{
    return ConvertVariant(PV_VALUE(name));
}

#undef PV_VALUE

void Recordset::SetCell(int col, Kind kind, const Cell& cell, const QString* text)
{
    RequireCurrent();
    const std::size_t idx = m_pos * m_names.size() + std::size_t(col);
    Cell c = cell;
    if (kind == KText) {
        const QByteArray b = text->toUtf8();
        c.t.off = std::uint32_t(m_arena.size());
        c.t.len = std::uint32_t(b.size());
        m_arena.append(b.constData(), std::size_t(b.size()));
    }
    m_cells[idx] = c;
    m_kinds[idx] = kind;
    for (int d : m_dirty)
        if (d == col)
            return;
    m_dirty.push_back(col);
}

void Recordset::PutCollect(const char* name, std::int32_t value)
{
    Cell c;
    c.i = value;
    SetCell(FieldIndex(name), KInt, c, nullptr);
}

void Recordset::PutCollect(const char* name, std::int16_t value)
{
    PutCollect(name, std::int32_t(value));
}

void Recordset::PutCollect(const char* name, std::uint8_t value)
{
    PutCollect(name, std::int32_t(value));
}

void Recordset::PutCollect(const char* name, double value)
{
    Cell c;
    c.d = value;
    SetCell(FieldIndex(name), KReal, c, nullptr);
}

void Recordset::PutCollect(const char* name, const QString& value)
{
    Cell c;
    c.i = 0;
    SetCell(FieldIndex(name), KText, c, &value);
}

void Recordset::PutNull(const char* name)
{
    Cell c;
    c.i = 0;
    SetCell(FieldIndex(name), KNull, c, nullptr);
}

void Recordset::AddNew()
{
    if (!m_open)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("记录集没有打开。"));
    Cell empty;
    empty.i = 0;
    for (std::size_t c = 0; c < m_names.size(); ++c) {
        m_cells.push_back(empty);
        m_kinds.push_back(KNull);
    }
    if (!m_deleted.empty())
        m_deleted.push_back(false);
    m_pos = m_rowCount++;
    m_dirty.clear();
    m_adding = true;
}

void Recordset::Update()
{
    RequireCurrent();
    if (m_table.isEmpty())
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("这个查询不能写回数据库。"));
    const std::size_t base = m_pos * m_names.size();
    auto bind = [&](sqlite3_stmt* stmt, int param, int col) {
        const std::size_t idx = base + std::size_t(col);
        const Cell& c = m_cells[idx];
        switch (m_kinds[idx]) {
        case KInt: sqlite3_bind_int64(stmt, param, c.i); break;
        case KReal: sqlite3_bind_double(stmt, param, c.d); break;
        case KText: sqlite3_bind_text(stmt, param, m_arena.data() + c.t.off, int(c.t.len), SQLITE_STATIC); break;
        case KNull: sqlite3_bind_null(stmt, param); break;
        }
    };
    if (m_adding) {
        QString cols, params;
        for (std::size_t i = 0; i < m_dirty.size(); ++i) {
            if (i) {
                cols += QLatin1Char(',');
                params += QLatin1Char(',');
            }
            cols += QuoteIdent(QString::fromStdString(m_names[std::size_t(m_dirty[i])]));
            params += QLatin1Char('?');
        }
        const QString sql = m_dirty.empty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteIdent(m_table))
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(QuoteIdent(m_table), cols, params);
        Statement statement(*m_conn, sql);
        for (std::size_t i = 0; i < m_dirty.size(); ++i)
            bind(St(statement.m_stmt), int(i) + 1, m_dirty[i]);
        statement.Run();
        const std::int64_t id = m_conn->LastInsertRowId();
        for (std::size_t c = 0; c < m_lowerNames.size(); ++c) {
            if (m_lowerNames[c] == "nid") {
                m_cells[base + c].i = id;
                m_kinds[base + c] = KInt;
            }
        }
        m_adding = false;
        m_dirty.clear();
        return;
    }
    if (m_dirty.empty())
        return;
    int idCol = -1;
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c)
        if (m_lowerNames[c] == "nid")
            idCol = int(c);
    if (idCol < 0 || m_kinds[base + std::size_t(idCol)] != KInt)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有 nID 字段，不能写回这一行。"));
    QString sets;
    for (std::size_t i = 0; i < m_dirty.size(); ++i) {
        if (i)
            sets += QLatin1Char(',');
        sets += QuoteIdent(QString::fromStdString(m_names[std::size_t(m_dirty[i])])) + QLatin1String("=?");
    }
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE nID=?").arg(QuoteIdent(m_table), sets);
    Statement statement(*m_conn, sql);
    for (std::size_t i = 0; i < m_dirty.size(); ++i)
        bind(St(statement.m_stmt), int(i) + 1, m_dirty[i]);
    statement.BindAt(int(m_dirty.size()) + 1, m_cells[base + std::size_t(idCol)].i);
    if (statement.Run() == 0)
        throw DbError(E_FAIL, QStringLiteral("要更新的行已不存在。"));
    m_dirty.clear();
}

void Recordset::Delete()
{
    RequireCurrent();
    if (m_table.isEmpty())
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("这个查询不能写回数据库。"));
    const std::size_t base = m_pos * m_names.size();
    int idCol = -1;
    for (std::size_t c = 0; c < m_lowerNames.size(); ++c)
        if (m_lowerNames[c] == "nid")
            idCol = int(c);
    if (idCol < 0 || m_kinds[base + std::size_t(idCol)] != KInt)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有 nID 字段，不能删除这一行。"));
    Statement statement(*m_conn, QStringLiteral("DELETE FROM %1 WHERE nID=?").arg(QuoteIdent(m_table)));
    statement.BindAt(1, m_cells[base + std::size_t(idCol)].i);
    statement.Run();
    if (m_deleted.empty())
        m_deleted.assign(m_rowCount, false);
    m_deleted[m_pos] = true;
    m_dirty.clear();
}

// ---------------------------------------------------------------- tests' access

sqlite3* EngineAccess::Handle(Connection& connection)
{
    return Db(connection.m_db);
}

sqlite3_stmt* EngineAccess::Raw(Statement& statement)
{
    return St(statement.m_stmt);
}
