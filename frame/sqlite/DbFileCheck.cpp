#include "DbFileCheck.h"

#include "Database.h"
#include "DbError.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
const char* PragmaOf(DbCheckDepth depth) { return depth == DbCheckDepth::Quick ? "quick_check" : "integrity_check"; }

QString CheckSql(DbCheckDepth depth, int maxProblems)
{
    return QStringLiteral("PRAGMA %1(%2)").arg(QLatin1String(PragmaOf(depth))).arg(qMax(1, maxProblems));
}

// One raw handle, closed on every path.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

// Call this before the handle is closed, because code and message are read from it. A failed open
// can leave no handle at all, and then rc alone supplies both.
DbError ErrorOf(sqlite3* db, const QString& where, int rc)
{
    return DbError(std::uint32_t(db ? sqlite3_extended_errcode(db) : rc),
                   where + QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

// A nonzero return makes the running step end with SQLITE_INTERRUPT.
int PollCancel(void* flag)
{
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}
}  // namespace

DbFileCheck CheckDatabaseFile(const QString& path, DbCheckDepth depth, const std::atomic<bool>* cancel, int maxProblems)
{
    DbFileCheck result;
    Handle h;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &h.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        result.failure = QStringLiteral("无法打开文件：%1").arg(QString::fromUtf8(h.db ? sqlite3_errmsg(h.db) : sqlite3_errstr(rc)));
        return result;
    }
    sqlite3_extended_result_codes(h.db, 1);
    sqlite3_busy_timeout(h.db, 3000);
    // Without a flag the check runs to its end. SQLite keeps the bare pointer, so the flag must
    // outlive this call.
    if (cancel)
        sqlite3_progress_handler(h.db, 20000, PollCancel, const_cast<std::atomic<bool>*>(cancel));
    sqlite3_stmt* st = nullptr;
    const QByteArray sql = CheckSql(depth, maxProblems).toUtf8();
    rc = sqlite3_prepare_v2(h.db, sql.constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* line = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            result.problems << QString::fromUtf8(line ? line : "");
        }
    }
    // Finalizing null does nothing, so a failed prepare passes through here with its error still
    // on the handle.
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE) {
        if (result.problems == QStringList{QStringLiteral("ok")})
            result.problems.clear();
        result.finished = true;
        return result;
    }
    // Rows gathered before the error are an incomplete answer and are dropped. A cancelled check
    // then returns with neither finished nor failure set, which tells it from a real error.
    result.problems.clear();
    if ((rc & 0xFF) == SQLITE_INTERRUPT)
        return result;
    // A file too damaged for the check to walk it is damaged all the same.
    const int primary = sqlite3_extended_errcode(h.db) & 0xFF;
    // The mask strips the extended part: 267 (SQLITE_CORRUPT_VTAB) & 0xFF is 11, SQLITE_CORRUPT.
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
        result.finished = true;
        result.problems << QString::fromUtf8(sqlite3_errmsg(h.db));
        return result;
    }
    result.failure = QString::fromUtf8(sqlite3_errmsg(h.db));
    return result;
}

QStringList DatabaseProblems(Connection& conn, DbCheckDepth depth, int maxProblems)
{
    QStringList problems;
    Statement st(conn, CheckSql(depth, maxProblems));
    while (st.Step())
        problems << st.GetText(0, true);
    if (problems == QStringList{QStringLiteral("ok")})
        problems.clear();
    return problems;
}

void BackupDatabaseFile(const QString& source, const QString& dest)
{
    const QString where = QStringLiteral("“%1”：").arg(dest);
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (QFileInfo::exists(dest) || QFileInfo(dest).isSymLink())
        throw DbError(DB_E_CANTOPEN, where + QStringLiteral("文件已存在，不会覆盖。"));
    // Written under a name of its own and renamed when whole: a failed copy leaves no half file.
    const QString part = dest + QStringLiteral(".part");
    QFile::remove(part);
    {
        // This scope ends before the rename, since Windows won't rename a file that is still open.
        Handle src, dst;
        int rc = sqlite3_open_v2(source.toUtf8().constData(), &src.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK)
            throw ErrorOf(src.db, QStringLiteral("“%1”：").arg(source), rc);
        sqlite3_busy_timeout(src.db, 3000);
        rc = sqlite3_open_v2(part.toUtf8().constData(), &dst.db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // The order matters: take the error while the handle lives, close it so the file can
            // be deleted, and null it so the destructor doesn't close it twice.
            const DbError e = ErrorOf(dst.db, where, rc);
            sqlite3_close_v2(dst.db);
            dst.db = nullptr;
            QFile::remove(part);
            throw e;
        }
        sqlite3_extended_result_codes(dst.db, 1);
        sqlite3_backup* backup = sqlite3_backup_init(dst.db, "main", src.db, "main");
        if (!backup) {
            const DbError e = ErrorOf(dst.db, where, SQLITE_ERROR);
            sqlite3_close_v2(dst.db);
            dst.db = nullptr;
            QFile::remove(part);
            throw e;
        }
        // -1 copies all pages in one step, so any result but SQLITE_DONE means the copy is
        // incomplete.
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (rc != SQLITE_DONE) {
            // The source's error when reading it failed, else the copy's.
            const DbError e = sqlite3_errcode(src.db) != SQLITE_OK ? ErrorOf(src.db, QStringLiteral("“%1”：").arg(source), rc)
                                                                   : DbError(std::uint32_t(rc), where + QString::fromUtf8(sqlite3_errstr(rc)));
            sqlite3_close_v2(dst.db);
            dst.db = nullptr;
            QFile::remove(part);
            throw e;
        }
    }
    // QFile::rename refuses an existing target, so a file that appeared at dest during the copy is
    // kept.
    if (!QFile::rename(part, dest)) {
        QFile::remove(part);
        throw DbError(DB_E_CANTOPEN, where + QStringLiteral("无法把副本改成这个名字。"));
    }
}
