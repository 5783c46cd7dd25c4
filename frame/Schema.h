// The host database's tables, views and indexes, made by one piece of code for host, tools and tests.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// Creates every table, view and index on an empty database, and the System 'ID' row.
PVFRAME_EXPORT void CreateSchema(Connection& conn);
// Makes the indexes of the current schema that an older file lacks, in one transaction. Returns
// false (nothing changed) when the file cannot take them now: locked, full, read-only.
PVFRAME_EXPORT bool AddMissingIndexes(Connection& conn);
// Starting content of a new household ledger: the main currency, one bank account, categories.
PVFRAME_EXPORT void AddStartingContent(Connection& conn);
// Creates path (refusing an existing file) with schema and starting content, and then whatever
// fill adds. The file appears at path only once it is complete and synced.
PVFRAME_EXPORT void CreateNewDatabase(const QString& path, const std::function<void(Connection&)>& fill = {});
// Throws DbError when a table or view the modules use, or a column of one, is missing.
PVFRAME_EXPORT void VerifySchema(Connection& conn);
// The tables and views the modules rely on.
PVFRAME_EXPORT QStringList RequiredTables();

// A database identifier made safe to be part of a file name: separators, "..", control
// characters and other path-changing characters are replaced.
PVFRAME_EXPORT QString SanitizeFileNamePart(const QString& id);
