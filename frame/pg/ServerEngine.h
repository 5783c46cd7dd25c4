// Private to the data layer: Connection, Statement and Recordset on a database server. The
// public classes hand their work here when they were opened by a server name.
#pragma once

#include "Connection.h"
#include "ValueConversion.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

class Recordset;
class Statement;

struct ServerEngine {
    static pgsql::Session* SessionOf(const Connection& c) { return c.m_server; }
    static void Open(Connection& c, const QString& name, Connection::OpenMode mode);
    static void Close(Connection& c);
    static void Execute(Connection& c, const QString& sql);
    static void Begin(Connection& c);
    static void Commit(Connection& c);
    static void Rollback(Connection& c);
    static std::int64_t LastInsertRowId(const Connection& c);
    static int Changes(const Connection& c);
    static std::size_t CachedStatementCount(const Connection& c);

    static void Prepare(Statement& s, const std::string& sql);
    static void Finish(Statement& s);
    static void BindInt(Statement& s, int index, std::int64_t value);
    static void BindDouble(Statement& s, int index, double value);
    static void BindText(Statement& s, int index, const char* utf8, std::size_t length);
    static void BindNull(Statement& s, int index);
    static bool Step(Statement& s);
    static int Run(Statement& s);
    static void Reset(Statement& s);
    static bool IsReadOnly(const Statement& s);
    static int ColumnCount(const Statement& s);
    static QString ColumnName(const Statement& s, int col);
    static int ColumnIndex(const Statement& s, const char* name);
    static ValueRef Value(const Statement& s, int col);
    // The column's name for a conversion's message, kept with the statement (no copy per value).
    static const char* Name(const Statement& s, int col);

    static void Fetch(Recordset& rs, Statement& s);
    static void BindCell(const Recordset& rs, Statement& s, int param, std::size_t idx);
};
