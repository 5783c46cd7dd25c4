#include "Transaction.h"

#include "Connection.h"
#include "DbError.h"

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
        throw DbError(DB_E_MISUSE, QStringLiteral("事务已经结束。"));
    m_conn.CommitTrans();
    m_active = false;
}

void Transaction::Rollback()
{
    if (!m_active)
        throw DbError(DB_E_MISUSE, QStringLiteral("事务已经结束。"));
    m_active = false;
    while (m_conn.TransactionDepth() > m_level)
        m_conn.RollbackTrans();
}
