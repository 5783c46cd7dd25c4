/*
 * Maps nested transactions onto one BEGIN and numbered savepoints, with m_depth holding the
 * current level. A server connection is handed to ServerEngine before any of this. The write hook
 * runs ahead of the outer BEGIN, so when it throws, no transaction is open and the depth is still
 * 0.
 */
#include "Connection.h"

#include "DbError.h"
#include "pg/ServerEngine.h"

void Connection::BeginTrans()
{
    if (m_server)
        return ServerEngine::Begin(*this);
    if (m_depth == 0) {
        BeforeWrite();
        Execute(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        Execute(QStringLiteral("SAVEPOINT pv%1").arg(m_depth));
    }
    ++m_depth;
}

void Connection::CommitTrans()
{
    if (m_server)
        return ServerEngine::Commit(*this);
    if (m_depth == 0)
        throw DbError(DB_E_MISUSE, QStringLiteral("没有正在进行的事务。"));
    // The level ends only once the database has taken the commit.
    if (m_depth == 1)
        Execute(QStringLiteral("COMMIT"));
    else
        Execute(QStringLiteral("RELEASE pv%1").arg(m_depth - 1));
    --m_depth;
}

void Connection::RollbackTrans()
{
    if (m_server)
        return ServerEngine::Rollback(*this);
    if (m_depth == 0)
        throw DbError(DB_E_MISUSE, QStringLiteral("没有正在进行的事务。"));
    // Lowered first, so the level counts as ended even if the statement fails. It also yields the
    // name: rolling back from depth 3 addresses pv2.
    --m_depth;
    if (m_depth == 0) {
        Execute(QStringLiteral("ROLLBACK"));
    } else {
        Execute(QStringLiteral("ROLLBACK TO pv%1").arg(m_depth));
        // ROLLBACK TO undoes the work but keeps the savepoint, so it must be released as well.
        Execute(QStringLiteral("RELEASE pv%1").arg(m_depth));
    }
}

void Connection::SetBeforeWriteHook(std::function<void()> hook)
{
    m_beforeWrite = std::move(hook);
}

void Connection::BeforeWrite()
{
    if (!m_beforeWrite || m_inBeforeWrite)
        return;
    m_inBeforeWrite = true;
    try {
        m_beforeWrite();
    } catch (...) {
        m_inBeforeWrite = false;
        throw;
    }
    m_inBeforeWrite = false;
}
