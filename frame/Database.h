// Connection, Statement, Transaction and the shared Recordset: the data-access layer every module query uses.
#pragma once

#include "pvframe_export.h"

#include "DbError.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class StatementCache;
class Statement;
// The engine's own connection and statement, opaque here: only Database.cpp sees what they are,
// so a second engine would change that file and no header.
struct DbEngineConnection;
struct DbEngineStatement;

// Doubles every "'" so that text can stand inside a quoted SQL literal.
PVFRAME_EXPORT QString SqlQuote(const QString& text);

// The longest full path, in UTF-8 bytes, that SQLite opens; a longer one fails without a reason.
PVFRAME_EXPORT int MaxDatabasePathBytes();

// One open database. Nested transactions are savepoints inside one outer transaction.
class Connection {
public:
    // ReadOnly: the command writes nothing of its own; SQLite may still roll back a crash's journal.
    enum class OpenMode { ReadWrite, ReadOnly, Create };

    // Opens (or, with Create, creates; refusing an existing file) the database at path.
    // Throws DbError on any failure, a file that is not a database included.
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
    friend struct QueryGuardEngine;  // the read limits of QueryGuard.cpp
    // Refuses a file shorter than the pages its header counts (a cut file).
    void CheckFileLength(const QString& path) const;
    void BeforeWrite();
    std::function<void()> m_beforeWrite;
    bool m_inBeforeWrite = false;
    DbEngineConnection* m_db = nullptr;
    QString m_path;
    int m_depth = 0;
    std::unique_ptr<StatementCache> m_cache;
};

// A prepared statement borrowed from its connection's cache: bind, step, read columns.
// The cache keeps it while it is borrowed; the destructor resets it and clears its bindings.
// Column reads follow the conversion rules and errors of Recordset.
class Statement {
public:
    PVFRAME_EXPORT Statement(Connection& connection, const QString& sql);
    PVFRAME_EXPORT Statement(Connection& connection, const std::string& utf8sql);
    PVFRAME_EXPORT Statement(Connection& connection, const char* utf8sql);
    PVFRAME_EXPORT ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds the arguments to ?1, ?2, ... in order.
    template <class... Args>
    Statement& Bind(const Args&... args)
    {
        int index = 1;
        (BindAt(index++, args), ...);
        return *this;
    }
    PVFRAME_EXPORT void BindAt(int index, std::int32_t value);
    PVFRAME_EXPORT void BindAt(int index, std::int64_t value);
    void BindAt(int index, int16_t value) { BindAt(index, std::int32_t(value)); }
    void BindAt(int index, std::uint8_t value) { BindAt(index, std::int32_t(value)); }
    void BindAt(int index, bool value) { BindAt(index, std::int32_t(value ? 1 : 0)); }
    PVFRAME_EXPORT void BindAt(int index, double value);
    PVFRAME_EXPORT void BindAt(int index, const QString& value);
    PVFRAME_EXPORT void BindAt(int index, const char* utf8);
    PVFRAME_EXPORT void BindAt(int index, const std::string& utf8);
    PVFRAME_EXPORT void BindAt(int index, std::nullptr_t);
    // A null QVariant binds NULL; numbers and text bind as themselves.
    PVFRAME_EXPORT void BindAt(int index, const QVariant& value);

    // Steps once: true when a row is ready to read, false when the statement is done.
    PVFRAME_EXPORT bool Step();
    // Steps to the end, dropping any rows; returns the rows changed by it.
    PVFRAME_EXPORT int Run();
    // Back to before the first step; the bindings stay.
    PVFRAME_EXPORT void Reset();
    // True when the database says running it cannot change the database file.
    PVFRAME_EXPORT bool IsReadOnly() const;

    enum class Kind { Null, Integer, Real, Text };
    // The stored type of a column of the current row, before any conversion.
    PVFRAME_EXPORT Kind KindOf(int col) const;
    PVFRAME_EXPORT int ColumnCount() const;
    PVFRAME_EXPORT QString ColumnName(int col) const;
    PVFRAME_EXPORT int ColumnIndex(const char* name) const;  // case-insensitive; throws when missing
    PVFRAME_EXPORT bool IsNull(int col) const;
    PVFRAME_EXPORT std::int32_t GetLong(int col) const;
    PVFRAME_EXPORT std::int64_t GetInt64(int col) const;
    PVFRAME_EXPORT std::int16_t GetShort(int col) const;
    PVFRAME_EXPORT std::uint8_t GetByte(int col) const;
    PVFRAME_EXPORT double GetDouble(int col) const;
    PVFRAME_EXPORT bool GetBool(int col) const;
    PVFRAME_EXPORT QString GetText(int col, bool mayBeNull = false) const;
    PVFRAME_EXPORT QVariant GetValue(int col) const;
    // A date as Recordset::GetDateTime reads it: text in the usual forms, or a day count.
    PVFRAME_EXPORT QDateTime GetDateTime(int col) const;
    QDate GetDate(int col) const { return GetDateTime(col).date(); }
    std::int32_t GetLong(const char* name) const { return GetLong(ColumnIndex(name)); }
    std::int64_t GetInt64(const char* name) const { return GetInt64(ColumnIndex(name)); }
    double GetDouble(const char* name) const { return GetDouble(ColumnIndex(name)); }
    QString GetText(const char* name, bool mayBeNull = false) const { return GetText(ColumnIndex(name), mayBeNull); }
    bool IsNull(const char* name) const { return IsNull(ColumnIndex(name)); }

    Connection& connection() const { return m_conn; }

private:
    friend class Recordset;
    friend struct EngineAccess;
    void RequireRow() const;
    Connection& m_conn;
    DbEngineStatement* m_stmt = nullptr;
    bool* m_borrowFlag = nullptr;  // null: a copy of its own (the cached one was busy), finalized here
    bool m_row = false;
};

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

// A static cursor: Open runs the statement to its end and keeps the rows, so writes made
// afterwards (through this object or any other) do not change what it shows.
class Recordset {
public:
    PVFRAME_EXPORT Recordset();
    PVFRAME_EXPORT ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    PVFRAME_EXPORT void Open(const QString& sql, Connection* connection);
    bool IsOpen() const { return m_open; }
    PVFRAME_EXPORT void Close();

    PVFRAME_EXPORT bool IsEOF() const;
    PVFRAME_EXPORT bool IsBOF() const;
    PVFRAME_EXPORT void MoveNext();
    PVFRAME_EXPORT void MoveFirst();
    int RecordCount() const { return int(m_rowCount); }
    int FieldCount() const { return int(m_names.size()); }
    PVFRAME_EXPORT QString FieldName(int index) const;

    // Typed reads by field name (case-insensitive). Values of another type are converted by
    // the variant rules; NULL, a value that does not convert and a value out of range throw.
    PVFRAME_EXPORT std::int32_t GetLong(const char* name) const;
    PVFRAME_EXPORT std::int16_t GetShort(const char* name) const;
    PVFRAME_EXPORT std::uint8_t GetByte(const char* name) const;
    PVFRAME_EXPORT double GetDouble(const char* name) const;
    PVFRAME_EXPORT bool GetBool(const char* name) const;
    // A NULL reads as "" only when mayBeNull says the field may be NULL; otherwise it throws.
    PVFRAME_EXPORT QString GetText(const char* name, bool mayBeNull = false) const;
    PVFRAME_EXPORT QDateTime GetDateTime(const char* name) const;
    QDate GetDate(const char* name) const { return GetDateTime(name).date(); }
    PVFRAME_EXPORT bool IsNull(const char* name) const;
    PVFRAME_EXPORT QVariant GetValue(const char* name) const;

    // Writes to the current row; Update sends the changed fields to the statement's table by nID.
    PVFRAME_EXPORT void PutCollect(const char* name, std::int32_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, std::int16_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, std::uint8_t value);
    PVFRAME_EXPORT void PutCollect(const char* name, double value);
    PVFRAME_EXPORT void PutCollect(const char* name, const QString& value);
    void PutCollect(const char* name, const char* value) { PutCollect(name, QString::fromUtf8(value)); }
    PVFRAME_EXPORT void PutNull(const char* name);
    // Starts a new row at the end; Update inserts it and nID becomes readable.
    PVFRAME_EXPORT void AddNew();
    PVFRAME_EXPORT void Update();
    // Deletes the current row from the table by nID.
    PVFRAME_EXPORT void Delete();

private:
    friend struct RecordsetAccess;
    enum Kind : std::uint8_t { KNull, KInt, KReal, KText };
    struct Cell {
        union {
            std::int64_t i;
            double d;
            struct {
                std::uint32_t off;
                std::uint32_t len;
            } t;
        };
    };
    int FieldIndex(const char* name) const;
    void RequireCurrent() const;
    const Cell& CellAt(int col, Kind& kind) const;
    void SetCell(int col, Kind kind, const Cell& cell, const QString* text);
    QString TextOf(const Cell& c) const;
    std::int64_t ToInteger(const char* name, std::int64_t lo, std::int64_t hi, const char* what) const;

    Connection* m_conn = nullptr;
    bool m_open = false;
    QString m_table;  // the one table named after FROM, for writes
    std::vector<std::string> m_names;
    std::vector<std::string> m_lowerNames;
    std::vector<Cell> m_cells;   // row-major
    std::vector<Kind> m_kinds;   // row-major
    std::string m_arena;         // UTF-8 text of every text cell
    std::size_t m_rowCount = 0;
    std::size_t m_pos = 0;
    std::vector<bool> m_deleted;
    std::vector<int> m_dirty;    // columns changed on the current row since the last Update
    bool m_adding = false;
    // Names looked up, hashed by pointer: field names are literals, so this is nearly always a hit.
    static constexpr int kNameSlots = 64;
    mutable const char* m_lastName[kNameSlots] = {};
    mutable int m_lastIndex[kNameSlots] = {};
};

using ConnectionPtr = std::shared_ptr<Connection>;
using RecordsetPtr = std::shared_ptr<Recordset>;
