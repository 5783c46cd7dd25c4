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
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace pgsql {

class Execution;

// True when the text names a server database (postgresql://… or postgres://…) rather than a file.
PVFRAME_EXPORT bool IsServerName(const QString& name);
// The server database a name points at, for messages: user@host:port/dbname, without a password.
PVFRAME_EXPORT QString DisplayName(const QString& name);
// The name with any password taken out, so that it may be kept, shown and used to connect again
// (the password then comes from ~/.pgpass or PGPASSWORD, as libpq reads them).
PVFRAME_EXPORT QString WithoutPassword(const QString& name);
// A script cut into its statements at the semicolons outside quotes and comments.
PVFRAME_EXPORT std::vector<std::string> SplitStatements(const std::string& text);
// The oldest server the engine works with (PQserverVersion's form) and, for an older one, the
// refusal naming the server (its display name, never a password); empty when version will do.
constexpr int kMinimumServerVersion = 150000;
// The code of a statement the server stopped at its temp_file_limit (a file's SQLITE_FULL).
constexpr std::uint32_t kTempFileLimit = 13;
PVFRAME_EXPORT QString ServerTooOldText(const QString& display, int version);

// A statement translated once; prepared on the server per set of parameter types it is run with.
struct PreparedStatement {
    std::string source;      // the program's text, for the names of the result's columns
    std::vector<std::string> columnNames;  // as the program spells them; filled on first use
    std::string sql;         // as the server takes it (with RETURNING nID for an insert into a keyed table)
    int nParams = 0;
    bool bReturnsKey = false;  // the rows the server sends back are the new keys, not a result
    bool bPreparable = true;   // a query or a change of rows; anything else runs as plain text
    bool bReadOnly = false;    // a query: it changes nothing
    std::string keyedTable;    // an insert that gives the keys itself: its table's numbering follows
    std::string numberedTable; // an insert that takes its key from the table's numbering
    std::unordered_map<std::string, std::string> serverNames;  // parameter types -> prepared name
    std::uint64_t lastUse = 0;  // for the bound on the session's prepared statements
    int users = 0;              // runs holding it: never dropped while one does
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
    // The connection, for a command of its own: a result still streaming is first read to its
    // end (the session runs one command at a time).
    pg_conn* Handle()
    {
        Settle();
        return m_conn;
    }
    // The execution whose result is still coming reads all of it now, into its own rows.
    void Settle();

    // The statement prepared on the server for this SQLite text (prepared once, then reused).
    PreparedStatement& Prepare(const std::string& sqliteSql);
    // Runs text without parameters (several statements allowed), translated statement by statement.
    void ExecScript(const std::string& sqliteText);
    // Runs one statement text as it is (transaction control, locks).
    void ExecRaw(const char* sql);
    // The server's name of the statement prepared for these parameter types (prepared on first use).
    const std::string& ServerName(PreparedStatement& statement, const std::vector<unsigned int>& types);
    // Statements prepared on the server for this session now (read from the server).
    std::size_t ServerPreparedCount();

    // Inserts that gave their keys themselves leave the table's numbering behind them; it is moved
    // past the highest key once, before the next insert that takes a number from it or before the
    // commit (a copy of a whole ledger would otherwise pay a second statement for every row).
    void NoteKeysGiven(const std::string& table) { m_keysGiven.insert(table); }
    void CatchUpNumbering(const std::string* table = nullptr);
    void ForgetKeysGiven() { m_keysGiven.clear(); }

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
    // The statements the session keeps prepared on the server at most (past it the least
    // recently used are dropped there); a statement in use stays whatever its age. As many as
    // a file's connection keeps: every form the programs send fits, texts with values in them churn.
    static constexpr std::size_t kPreparedLimit = 512;
    // Bytes the client holds of the result under way: every value's length plus 16 bytes a value
    // for its place, of the rows received and not yet stepped past (a streaming read gives back
    // what it has stepped past; a whole result read at once counts all of it).
    std::int64_t ResultBytes() const { return m_resultBytes; }
    // Called for the rows of a result as they arrive; false stops the statement (a value too long).
    using RowSink = std::function<bool(pg_result*)>;
    // What the query guard needs to know of the server: the database's size, the temp_file_limit
    // in force (kB, -1: none) and whether this role may change it (a superuser, or one granted
    // SET on it); SetTempFileLimit changes it for the session.
    struct TempStorage {
        std::int64_t databaseBytes = 0;
        std::int64_t tempFileLimitKb = -1;
        bool maySetTempFileLimit = false;
    };
    TempStorage ReadTempStorage();
    void SetTempFileLimit(std::int64_t kb);
    // True when the last Await was stopped by the interrupt check (its result is then not the
    // statement's whole answer).
    bool StoppedByCheck() const { return m_stoppedByCheck; }
    // Sends work and waits for its result, stopping the server's work when the check asks for it.
    // Without a check it simply blocks. The result is the last one, or the first failed one.
    // With rows, the statement's rows come one by one (single-row mode) and go to rows.
    pg_result* Await(bool sent, const RowSink* rows = nullptr);

    // The DbError of a failed result (or of the connection when result is null), naming the server.
    [[noreturn]] void Fail(pg_result* result, const QString& context = QString()) const;

private:
    friend class Execution;
    // One read of a result, kept across calls while it streams.
    struct Reading {
        const RowSink* rows = nullptr;
        pg_result* kept = nullptr;  // the last result, or the first failed one
        bool cancelled = false;
        bool rowsRefused = false;
        bool consumed = false;  // rows went to the sink since the last call
    };
    void StartRead(const RowSink* rows);
    // Reads on; true at the end, with the result in end. With untilRows it returns false once
    // rows have come and libpq holds no more of them (the rest is read by later calls).
    bool ContinueRead(bool untilRows, pg_result*& end);
    void CancelRead();
    pg_conn* m_conn = nullptr;
    QString m_display;
    Reading m_read;
    Execution* m_inFlight = nullptr;  // the execution whose result is still coming
    bool HasKeyColumn(const std::string& table);
    PreparedStatement& Translate(const std::string& sqliteSql);
    void DropOldPrepared();
    void DeallocatePending();
    std::unordered_map<std::string, PreparedStatement> m_prepared;
    std::vector<std::string> m_deallocate;  // server names dropped here, to drop there too
    std::uint64_t m_clock = 0;
    std::size_t m_serverPrepared = 0;  // statements prepared on the server now
    std::unordered_map<std::string, bool> m_keyed;
    std::set<std::string> m_keysGiven;  // tables whose numbering is behind their keys
    std::function<bool()> m_check;
    std::int64_t m_maxValueBytes = 0;
    int m_nextName = 0;
    std::int64_t m_lastInsertId = 0;
    int m_changes = 0;
    std::int64_t m_resultBytes = 0;
    bool m_stoppedByCheck = false;
};

// One run of a prepared statement. A change reads its whole result at once; a query streams:
// its first step reads up to the first row, later steps take the rows as they come, reusing
// the same storage. Anything else sent on the session first reads the rest of it (Settle).
class PVFRAME_EXPORT Execution {
public:
    Execution(Session& session, PreparedStatement& statement);
    ~Execution();
    Execution(const Execution&) = delete;
    Execution& operator=(const Execution&) = delete;
    PreparedStatement& Prepared() const { return m_statement; }
    // Prepares the statement on the server now for the types bound so far, so that a fault in
    // its text is told before it runs.
    void PrepareOnServer() { m_session.ServerName(m_statement, m_types); }
    Session& session() const { return m_session; }
    bool HasRun() const { return m_result != nullptr; }
    // Reads what is still coming of the result (the rows stay for RowCount and TextAt); throws
    // as Step would for an error at its end.
    void ReadAll();
    int RowCount() const { return m_rows; }
    // The value's text in row (not the current one), for reading a whole result at once.
    const char* TextAt(int row, int col, int& length) const;
    unsigned int TypeOf(int col) const;
    // The result's column names as the server gives them, before or after the run.
    std::vector<std::string> ColumnNames();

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
    friend class Session;
    // Rows taken from the result and not yet stepped to.
    struct Rows {
        std::string arena;
        std::vector<std::int64_t> offsets;
        std::vector<int> lengths;
        int rows = 0;
    };
    void Execute();
    bool TakeRows(pg_result* r);
    void ClearRows();
    // The end of the result has been read: rows are done; throws for a failure or a stop.
    void Finish(pg_result* end, bool stoppedByCheck);
    // The session needs the connection: the rest of the result goes to m_later.
    void Drain();
    // Stops the stream without its rows (Reset, destruction): cancelled on the server outside
    // a transaction, else read to the end.
    void Abandon() noexcept;
    bool m_streaming = false;   // the session's execution in flight
    bool m_ended = false;       // drained: m_end holds the end, to be told after the rows
    pg_result* m_end = nullptr;
    bool m_endStopped = false;
    Rows m_later;               // rows drained while the caller was still at a row of the arena
    Rows* m_target = nullptr;   // where TakeRows puts rows; null: the arena's
    Session::RowSink m_sink;    // TakeRows
    Session& m_session;
    PreparedStatement& m_statement;
    std::vector<std::optional<std::string>> m_values;
    std::vector<unsigned int> m_types;
    pg_result* m_result = nullptr;  // the end of the result: its columns and counts, no rows
    // The rows as they came: every value's text followed by a NUL, and per cell its place
    // (-1 for NULL) and length.
    std::string m_arena;
    std::vector<std::int64_t> m_offsets;
    std::vector<int> m_lengths;
    int m_columns = 0;
    bool m_valueTooLong = false;
    int m_row = -1;
    int m_rows = 0;
};

}  // namespace pgsql
