// Statement, one part of the data layer that Database.h gathers in one include.
#pragma once

#include "pvframe_export.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <cstddef>
#include <cstdint>
#include <string>

class Connection;
// The engine's own statement, opaque here: only frame/sqlite/ sees what it is.
struct DbEngineStatement;
namespace pgsql {
class Execution;
}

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
    friend struct ServerEngine;
    void RequireRow() const;
    Connection& m_conn;
    DbEngineStatement* m_stmt = nullptr;
    pgsql::Execution* m_server = nullptr;  // set on a server connection (m_stmt is then null)
    bool* m_borrowFlag = nullptr;  // null: a copy of its own (the cached one was busy), finalized here
    bool m_row = false;
};
