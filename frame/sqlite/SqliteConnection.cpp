// Connection on SQLite: opening and checking the file, running text, the counts SQLite keeps.
#include "Database.h"

#include "DbError.h"
#include "Localization.h"
#include "Statement.h"
#include "sqlite/SqliteEngine.h"
#include "sqlite/StatementCache.h"
#include "pg/PgEngine.h"
#include "pg/ServerEngine.h"

#include "MoneyText.h"

#include <QFile>
#include <cstdint>
#include <cstdio>
#include <new>
#include <QFileInfo>

namespace {
const char kBeyondLongText[] = "pv_long: value beyond 32 bits";

void Hundredths(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_int64(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0 : UnitsToHundredths(sqlite3_value_double(argv[0])));
}
// The value if it fits a 32-bit long, else the statement fails (and is undone) with the code
// IsBeyondLong knows: a set-based write checks every new value as it goes.
void CheckedLong(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const std::int64_t v = sqlite3_value_int64(argv[0]);
    if (sqlite3_value_type(argv[0]) == SQLITE_INTEGER && v >= INT32_MIN && v <= INT32_MAX) {
        sqlite3_result_int64(ctx, v);
        return;
    }
    sqlite3_result_error(ctx, kBeyondLongText, -1);
    sqlite3_result_error_code(ctx, SQLITE_CONSTRAINT_CHECK);
}

// pv_totals(counted, amount, conversion, currency): over the counted rows the sums of the
// non-negative amounts, of the negative ones, and of each one's conversion rounded by
// pv_hundredths; over all rows whether the currency differs. One call per row instead of a
// sum each: the text "income expense incomeConverted expenseConverted mixed".
struct TotalsState {
    std::int64_t sums[4];
    bool anyRow;
    bool mixed;
    int currType;
    std::int64_t currInt;
    QByteArray currBytes;  // a currency that is no integer, compared by its kind and bytes
};

void TotalsStep(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    auto* t = static_cast<TotalsState*>(sqlite3_aggregate_context(ctx, sizeof(TotalsState)));
    if (!t)
        return sqlite3_result_error_nomem(ctx);
    if (sqlite3_value_int(argv[0]) != 0) {
        const std::int64_t amount = sqlite3_value_int64(argv[1]);
        const int side = amount >= 0 ? 0 : 1;
        const std::int64_t converted =
            sqlite3_value_type(argv[2]) == SQLITE_NULL ? 0 : UnitsToHundredths(sqlite3_value_double(argv[2]));
        if (__builtin_add_overflow(t->sums[side], amount, &t->sums[side]) ||
            __builtin_add_overflow(t->sums[side + 2], converted, &t->sums[side + 2]))
            return sqlite3_result_error(ctx, "integer overflow", -1);
    }
    if (t->mixed)
        return;
    sqlite3_value* curr = argv[3];
    int type = sqlite3_value_type(curr);
    if (type == SQLITE_FLOAT && sqlite3_value_double(curr) == double(sqlite3_value_int64(curr)))
        type = SQLITE_INTEGER;  // 2.0 is the same currency as 2, as DISTINCT has it
    if (!t->anyRow) {
        t->anyRow = true;
        t->currType = type;
        if (type == SQLITE_INTEGER)
            t->currInt = sqlite3_value_int64(curr);
        else if (type != SQLITE_NULL)
            new (&t->currBytes) QByteArray(reinterpret_cast<const char*>(sqlite3_value_blob(curr)), sqlite3_value_bytes(curr));
        return;
    }
    if (type != t->currType)
        t->mixed = true;
    else if (type == SQLITE_INTEGER)
        t->mixed = sqlite3_value_int64(curr) != t->currInt;
    else if (type != SQLITE_NULL)
        t->mixed = QByteArray::fromRawData(reinterpret_cast<const char*>(sqlite3_value_blob(curr)),
                                           sqlite3_value_bytes(curr)) != t->currBytes;
}

void TotalsFinal(sqlite3_context* ctx)
{
    auto* t = static_cast<TotalsState*>(sqlite3_aggregate_context(ctx, 0));
    char text[128];
    if (!t) {
        sqlite3_result_text(ctx, "0 0 0 0 0", -1, SQLITE_STATIC);
        return;
    }
    const int n = std::snprintf(text, sizeof text, "%lld %lld %lld %lld %d", static_cast<long long>(t->sums[0]),
                                static_cast<long long>(t->sums[1]), static_cast<long long>(t->sums[2]),
                                static_cast<long long>(t->sums[3]), t->mixed ? 1 : 0);
    if (t->anyRow && t->currType != SQLITE_INTEGER && t->currType != SQLITE_NULL)
        t->currBytes.~QByteArray();
    sqlite3_result_text(ctx, text, n, SQLITE_TRANSIENT);
}
}  // namespace

bool IsBeyondLong(const DbError& e)
{
    return e.code() == SQLITE_CONSTRAINT_CHECK && e.description() == QLatin1String(kBeyondLongText);
}

int MaxDatabasePathBytes()
{
    const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
    return vfs ? vfs->mxPathname : 512;
}

Connection::Connection(const QString& path, OpenMode mode) : m_path(path)
{
    if (pgsql::IsServerName(path)) {
        ServerEngine::Open(*this, path, mode);
        return;
    }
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
    // The converted amount of a row in hundredths, rounded as the row-by-row totals round it, for
    // totals summed by one statement.
    sqlite3_create_function_v2(db, "pv_hundredths", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &Hundredths, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "pv_totals", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               nullptr, &TotalsStep, &TotalsFinal, nullptr);
    sqlite3_create_function_v2(db, "pv_long", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               &CheckedLong, nullptr, nullptr, nullptr);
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
    if (m_server)
        ServerEngine::Close(*this);
    m_cache.reset();
    if (Db(m_db)) {
        // Anything not committed is dropped with the connection.
        sqlite3_close_v2(Db(m_db));
    }
}

void Connection::Execute(const QString& sql)
{
    if (m_server)
        return ServerEngine::Execute(*this, sql);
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
            BeforeWrite();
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

std::int64_t Connection::LastInsertRowId() const
{
    if (m_server)
        return ServerEngine::LastInsertRowId(*this);
    return sqlite3_last_insert_rowid(Db(m_db));
}

std::size_t Connection::CachedStatementCount() const
{
    if (m_server)
        return ServerEngine::CachedStatementCount(*this);
    return m_cache->size();
}

int Connection::Changes() const
{
    if (m_server)
        return ServerEngine::Changes(*this);
    return sqlite3_changes(Db(m_db));
}
