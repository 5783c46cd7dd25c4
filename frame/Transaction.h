// Transaction, one part of the data layer that Database.h gathers in one include.
#pragma once

#include "pvframe_export.h"

class Connection;

// Begins a transaction (a savepoint inside an open one) and rolls it back when it goes out of
// scope without Commit, so an exception cannot leave it open.
class Transaction {
public:
    PVFRAME_EXPORT explicit Transaction(Connection& connection);
    PVFRAME_EXPORT ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    PVFRAME_EXPORT void Commit();
    PVFRAME_EXPORT void Rollback();
    bool IsActive() const { return m_active; }

private:
    Connection& m_conn;
    int m_level;
    bool m_active = true;
};
