// What differs between a database file and a database on a server, for the few callers that
// must know: names, and what each engine keeps about its own tables.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <QStringList>
#include <vector>

class Connection;

// True when the name is a server database (postgresql://…), not a file.
PVFRAME_EXPORT bool IsServerDatabaseName(const QString& name);
// The name as messages show it: a file's path, or user@host:port/dbname without any password.
PVFRAME_EXPORT QString DatabaseDisplayName(const QString& name);
PVFRAME_EXPORT bool IsOnServer(const Connection& conn);

// The tables and views of the database, as the engine spells them.
PVFRAME_EXPORT QStringList TablesAndViews(Connection& conn);
PVFRAME_EXPORT bool HasTable(Connection& conn, const QString& table);
// The columns of a table in their order (empty when there is no such table).
PVFRAME_EXPORT QStringList TableColumns(Connection& conn, const QString& table);
// Triggers someone added on a table (the program makes none).
PVFRAME_EXPORT int TriggerCount(Connection& conn, const QString& table);
// The columns (lower case, in order) of every unique index on a table.
PVFRAME_EXPORT std::vector<QStringList> UniqueIndexColumns(Connection& conn, const QString& table);
// The views and triggers of the database: type ("view" or "trigger"), name and definition (a
// file keeps the text it was made with; a server its own rendering of it).
struct SchemaObject {
    QString type, name, sql;
};
PVFRAME_EXPORT std::vector<SchemaObject> ViewsAndTriggers(Connection& conn);
// The functions the program's statements call, made in a server database (a file's connection
// has them built in); nothing on a file.
PVFRAME_EXPORT void CreateServerFunctions(Connection& conn);
// How a new server database keeps its tables (made once, with the schema); nothing on a file.
PVFRAME_EXPORT void SetServerStorage(Connection& conn);
