/*
 * Turns SQL text into exactly one prepared statement and SQLite's failures into DbError.
 * PrepareOne compiles the first statement and lets OnlyBlanks judge the text left behind it, while
 * ThrowDb builds the exception from the connection's last error. A handle that comes back is
 * therefore non-null, and the caller must finalize it.
 */
#include "sqlite/SqliteEngine.h"

#include "Connection.h"
#include "DbError.h"
#include "EngineAccessForTests.h"
#include "Statement.h"

// The data layer's own refusals carry SQLite's codes.
static_assert(DB_E_ERROR == SQLITE_ERROR && DB_E_CANTOPEN == SQLITE_CANTOPEN && DB_E_MISUSE == SQLITE_MISUSE
              && DB_E_READONLY == SQLITE_READONLY);

bool OnlyBlanks(const char* p)
{
    if (!p)
        return true;
    // Comments are not skipped: after "SELECT 1; -- x" the scan stops at the dash and the answer
    // is false.
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';')
        ++p;
    return *p == 0;
}

void ThrowDb(sqlite3* db, const QString& context)
{
    QString msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    if (!context.isEmpty())
        msg = context + msg;
    throw DbError(std::uint32_t(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM), msg);
}

sqlite3_stmt* PrepareOne(sqlite3* db, const std::string& sql, unsigned int flags)
{
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(db, sql.c_str(), int(sql.size()) + 1, flags, &stmt, &tail) != SQLITE_OK)
        ThrowDb(db);
    if (!stmt)  // only blanks or a comment
        throw DbError(SQLITE_MISUSE, QStringLiteral("语句为空。"));
    if (!OnlyBlanks(tail)) {
        // Finalized before the throw, as no caller holds the handle yet.
        sqlite3_finalize(stmt);
        throw DbError(SQLITE_MISUSE, QStringLiteral("一个 Statement 只能有一条语句。"));
    }
    return stmt;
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
