// Private to the data layer: a connection's prepared statements, kept by their SQL text so that a
// walk over many rows does not prepare again per row.
#pragma once

#include <sqlite3.h>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

class StatementCache {
public:
    explicit StatementCache(sqlite3* db) : m_db(db) {}
    ~StatementCache();
    // A statement for a Statement object: kept from eviction until its flag is cleared. nullptr
    // when the cached one is already borrowed, so that the caller prepares a copy of its own.
    // The flag stays valid while borrowed: a borrowed entry is never erased, and map nodes do not move.
    sqlite3_stmt* borrow(const std::string& sql, bool** flag);
    // The cached statement itself, for tests that check the caching; not borrowed.
    sqlite3_stmt* peek(const std::string& sql) const
    {
        auto it = m_map.find(sql);
        return it == m_map.end() ? nullptr : it->second.stmt;
    }
    std::size_t size() const { return m_map.size(); }
    bool contains(const std::string& sql) const { return m_map.count(sql) != 0; }

private:
    // Statements carry ids in their text, so a long session makes ever new ones: the least
    // recently used go. A borrowed one stays whatever its age.
    static constexpr std::size_t kLimit = 512;
    static constexpr std::uint64_t kKeepRecent = 64;
    void Evict();
    struct Entry {
        sqlite3_stmt* stmt;
        std::uint64_t lastUse;
        bool borrowed;
    };
    sqlite3* m_db;
    std::uint64_t m_clock = 0;
    std::unordered_map<std::string, Entry> m_map;
};
