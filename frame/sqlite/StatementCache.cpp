/*
 * Keeps prepared statements by SQL text and owns them until eviction or destruction finalizes
 * them. borrow stamps an entry from a use counter and hands out a pointer to its borrowed flag;
 * Evict runs before a new entry goes in.
 */
#include "sqlite/StatementCache.h"

#include "sqlite/SqliteEngine.h"

StatementCache::~StatementCache()
{
    for (auto& [text, entry] : m_map)
        sqlite3_finalize(entry.stmt);
}

sqlite3_stmt* StatementCache::borrow(const std::string& sql, bool** flag)
{
    ++m_clock;
    auto it = m_map.find(sql);
    if (it != m_map.end()) {
        Entry& e = it->second;
        if (e.borrowed)
            return nullptr;
        e.lastUse = m_clock;
        e.borrowed = true;
        *flag = &e.borrowed;
        return e.stmt;  // reset and cleared when its last borrower let it go
    }
    sqlite3_stmt* stmt = PrepareOne(m_db, sql, SQLITE_PREPARE_PERSISTENT);
    // A soft limit: when no entry qualifies for eviction, the map grows past it.
    if (m_map.size() >= kLimit)
        Evict();
    Entry& e = m_map.emplace(sql, Entry{stmt, m_clock, true}).first->second;
    *flag = &e.borrowed;
    return stmt;
}

void StatementCache::Evict()
{
    for (auto it = m_map.begin(); it != m_map.end();) {
        // At clock 600 a lastUse of 535 can go, 536 stays.
        if (it->second.lastUse + kKeepRecent < m_clock && !it->second.borrowed
            && !sqlite3_stmt_busy(it->second.stmt)) {
            sqlite3_finalize(it->second.stmt);
            it = m_map.erase(it);
        } else {
            ++it;
        }
    }
}
