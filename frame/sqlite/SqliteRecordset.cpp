// Recordset on SQLite: reading a statement's rows into the cursor, binding a cell to write it back.
#include "Recordset.h"

#include "Connection.h"
#include "DbError.h"
#include "Statement.h"
#include "sqlite/SqliteEngine.h"
#include "pg/ServerEngine.h"

#include <cctype>

void Recordset::Fetch(Statement& statement)
{
    if (statement.m_server)
        return ServerEngine::Fetch(*this, statement);
    sqlite3_stmt* stmt = St(statement.m_stmt);
    const int n = sqlite3_column_count(stmt);
    for (int c = 0; c < n; ++c) {
        std::string name = sqlite3_column_name(stmt, c);
        m_names.push_back(name);
        for (auto& ch : name)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        m_lowerNames.push_back(std::move(name));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const std::size_t base = m_cells.size();
        m_cells.resize(base + std::size_t(n));
        m_kinds.resize(base + std::size_t(n));
        Cell* cells = m_cells.data() + base;
        Kind* kinds = m_kinds.data() + base;
        for (int c = 0; c < n; ++c) {
            Cell& cell = cells[c];
            cell.i = 0;
            // One column call per cell; the value accessors skip the per-call API bookkeeping.
            // The value is unprotected, which is safe here: the connection is used by one thread only.
            sqlite3_value* v = sqlite3_column_value(stmt, c);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                cell.i = sqlite3_value_int64(v);
                kinds[c] = KInt;
                break;
            case SQLITE_FLOAT:
                cell.d = sqlite3_value_double(v);
                kinds[c] = KReal;
                break;
            case SQLITE_NULL:
                kinds[c] = KNull;
                break;
            default: {  // text; a blob is kept as its bytes
                const char* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
                const int len = sqlite3_value_bytes(v);
                cell.t.off = std::uint32_t(m_arena.size());
                cell.t.len = std::uint32_t(len);
                m_arena.append(t ? t : "", std::size_t(len));
                kinds[c] = KText;
            }
            }
        }
        ++m_rowCount;
    }
    if (rc != SQLITE_DONE) {
        m_cells.clear();
        m_kinds.clear();
        m_arena.clear();
        m_rowCount = 0;
        sqlite3* db = Db(statement.m_conn.m_db);
        // Read before the reset, which would report only the generic code.
        const DbError e(rc == SQLITE_OK ? std::uint32_t(SQLITE_ERROR) : std::uint32_t(sqlite3_extended_errcode(db)),
                        QString::fromUtf8(sqlite3_errmsg(db)));
        throw e;
    }
}

void Recordset::BindCell(Statement& statement, int param, std::size_t idx) const
{
    if (statement.m_server)
        return ServerEngine::BindCell(*this, statement, param, idx);
    sqlite3_stmt* stmt = St(statement.m_stmt);
    const Cell& c = m_cells[idx];
    switch (m_kinds[idx]) {
    case KInt: sqlite3_bind_int64(stmt, param, c.i); break;
    case KReal: sqlite3_bind_double(stmt, param, c.d); break;
    case KText: sqlite3_bind_text(stmt, param, m_arena.data() + c.t.off, int(c.t.len), SQLITE_STATIC); break;
    case KNull: sqlite3_bind_null(stmt, param); break;
    }
}
