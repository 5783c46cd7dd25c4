// Private to the data layer: a database on a PostgreSQL server, through libpq. The program's
// statements arrive in SQLite's dialect and are translated once each (SqlDialect); values are
// bound as parameters, never spliced into the text.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pgsql {

// True when the text names a server database (postgresql://… or postgres://…) rather than a file.
PVFRAME_EXPORT bool IsServerName(const QString& name);
// The server database a name points at, for messages: user@host:port/dbname, without a password.
PVFRAME_EXPORT QString DisplayName(const QString& name);
// The name with any password taken out, so that it may be kept, shown and used to connect again
// (the password then comes from ~/.pgpass or PGPASSWORD, as libpq reads them).
PVFRAME_EXPORT QString WithoutPassword(const QString& name);
// A script cut into its statements at the semicolons outside quotes and comments.
PVFRAME_EXPORT std::vector<std::string> SplitStatements(const std::string& text);

// A statement translated once; prepared on the server per set of parameter types it is run with.
struct PreparedStatement {
    std::string source;      // the program's text, for the names of the result's columns
    std::vector<std::string> columnNames;  // as the program spells them; filled on first use
    std::string sql;         // as the server takes it (with RETURNING nID for an insert into a keyed table)
    int nParams = 0;
    bool bReturnsKey = false;  // the rows the server sends back are the new keys, not a result
    bool bPreparable = true;   // a query or a change of rows; anything else runs as plain text
    bool bReadOnly = false;    // a query: it changes nothing
    std::unordered_map<std::string, std::string> serverNames;  // parameter types -> prepared name
};

class PVFRAME_EXPORT Session {
public:
    // Connects; a failure (server down, wrong password, no such database) throws DbError whose
    // text names the server and never the password.
    explicit Session(const QString& name);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QString& Display() const { return m_display; }
    pg_conn* Handle() const { return m_conn; }

    // The statement prepared on the server for this SQLite text (prepared once, then reused).
    PreparedStatement& Prepare(const std::string& sqliteSql);
    // Runs text without parameters (several statements allowed), translated statement by statement.
    void ExecScript(const std::string& sqliteText);
    // Runs one statement text as it is (transaction control, locks).
    void ExecRaw(const char* sql);
    // The server's name of the statement prepared for these parameter types (prepared on first use).
    const std::string& ServerName(PreparedStatement& statement, const std::vector<unsigned int>& types);

    std::int64_t LastInsertId() const { return m_lastInsertId; }
    int Changes() const { return m_changes; }
    void NoteWrite(int changes, std::optional<std::int64_t> insertId);

    // Called about every 50 ms while the server works; true stops the work (a query guard's check).
    void SetInterruptCheck(std::function<bool()> check) { m_check = std::move(check); }
    bool HasInterruptCheck() const { return bool(m_check); }
    // The longest value (and statement text) a result may hold; 0: no limit.
    void SetMaxValueBytes(std::int64_t bytes) { m_maxValueBytes = bytes; }
    std::int64_t MaxValueBytes() const { return m_maxValueBytes; }
    std::size_t PreparedCount() const { return m_prepared.size(); }
    // Sends work and waits for its result, stopping the server's work when the check asks for it.
    // Without a check it simply blocks. The result is the last one, or the first failed one.
    pg_result* Await(bool sent);

    // The DbError of a failed result (or of the connection when result is null), naming the server.
    [[noreturn]] void Fail(pg_result* result, const QString& context = QString()) const;

private:
    pg_conn* m_conn = nullptr;
    QString m_display;
    bool HasKeyColumn(const std::string& table);
    std::unordered_map<std::string, PreparedStatement> m_prepared;
    std::unordered_map<std::string, bool> m_keyed;
    std::function<bool()> m_check;
    std::int64_t m_maxValueBytes = 0;
    int m_nextName = 0;
    std::int64_t m_lastInsertId = 0;
    int m_changes = 0;
};

// One run of a prepared statement: the values bound, then the whole result read at once.
class PVFRAME_EXPORT Execution {
public:
    Execution(Session& session, PreparedStatement& statement);
    ~Execution();
    Execution(const Execution&) = delete;
    Execution& operator=(const Execution&) = delete;
    PreparedStatement& Prepared() const { return m_statement; }
    Session& session() const { return m_session; }
    bool HasRun() const { return m_result != nullptr; }
    int RowCount() const { return m_rows; }
    // The value's text in row (not the current one), for reading a whole result at once.
    const char* TextAt(int row, int col, int& length) const;
    unsigned int TypeOf(int col) const;

    void BindInt(int index, std::int64_t value);
    void BindDouble(int index, double value);
    void BindText(int index, std::string utf8);
    void BindNull(int index);
    void ClearBindings();

    // Steps: runs the statement on the first call; true while a row is ready.
    bool Step();
    void Reset();  // back to before the first step; bindings stay
    int Run();     // to the end; the rows changed

    enum class Kind { Null, Integer, Real, Text };
    int ColumnCount();
    QString ColumnName(int col) const;
    Kind KindOf(int col) const;
    bool IsNull(int col) const;
    const char* Text(int col) const;  // the value's text as the server sent it (UTF-8)
    std::int64_t Int(int col) const;
    double Real(int col) const;

private:
    void Execute();
    Session& m_session;
    PreparedStatement& m_statement;
    std::vector<std::optional<std::string>> m_values;
    std::vector<unsigned int> m_types;
    pg_result* m_result = nullptr;
    int m_row = -1;
    int m_rows = 0;
};

}  // namespace pgsql
