// Connection, one part of the data layer that Database.h gathers in one include.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class StatementCache;
// The engine's own connection, opaque here: only frame/sqlite/ sees what it is.
struct DbEngineConnection;
namespace pgsql {
class Session;
}

// One open database. Nested transactions are savepoints inside one outer transaction.
class Connection {
public:
    // ReadOnly: the command writes nothing of its own; SQLite may still roll back a crash's journal.
    enum class OpenMode { ReadWrite, ReadOnly, Create };

    // Opens (or, with Create, creates; refusing an existing file) the database at path.
    // Throws DbError on any failure, a file that is not a database included.
    // A postgresql:// name opens that database on a server (Create: one without a ledger in it);
    // Path() is then the name without any password in it.
    PVFRAME_EXPORT explicit Connection(const QString& path, OpenMode mode = OpenMode::ReadWrite);
    PVFRAME_EXPORT ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Runs a statement (or several separated by ";"), dropping any result rows.
    PVFRAME_EXPORT void Execute(const QString& sql);
    PVFRAME_EXPORT void BeginTrans();
    PVFRAME_EXPORT void CommitTrans();
    PVFRAME_EXPORT void RollbackTrans();
    int TransactionDepth() const { return m_depth; }

    const QString& Path() const { return m_path; }
    PVFRAME_EXPORT std::int64_t LastInsertRowId() const;
    PVFRAME_EXPORT int Changes() const;
    PVFRAME_EXPORT std::size_t CachedStatementCount() const;

    // Runs before the connection starts to write: an outer BeginTrans, or a statement that can
    // change the file. It may throw to refuse the write; what it runs itself does not call it again.
    PVFRAME_EXPORT void SetBeforeWriteHook(std::function<void()> hook);

private:
    friend class Statement;
    friend class Recordset;
    friend struct EngineAccess;
    friend struct QueryGuardEngine;  // the read limits of the query guard
    friend struct ServerEngine;      // the same operations on a database server
    // Refuses a file shorter than the pages its header counts (a cut file).
    void CheckFileLength(const QString& path) const;
    void BeforeWrite();
    std::function<void()> m_beforeWrite;
    bool m_inBeforeWrite = false;
    DbEngineConnection* m_db = nullptr;
    pgsql::Session* m_server = nullptr;  // set when the database is on a server (m_db is then null)
    QString m_path;
    int m_depth = 0;
    std::unique_ptr<StatementCache> m_cache;
};

using ConnectionPtr = std::shared_ptr<Connection>;
