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
#include <QFileInfo>

namespace {
void Hundredths(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    sqlite3_result_int64(ctx, sqlite3_value_type(argv[0]) == SQLITE_NULL ? 0 : UnitsToHundredths(sqlite3_value_double(argv[0])));
}
}  // namespace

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
