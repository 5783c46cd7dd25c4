// The host database's tables, views and indexes, made by one piece of code for host, tools and tests.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Connection;

// Creates every table, view and index on an empty database, and the System 'ID' row.
void CreateSchema(Connection& conn);
// Starting content of a new household ledger: the main currency, one bank account, categories.
void AddStartingContent(Connection& conn);
// Creates path (refusing an existing file) with schema and starting content, and then whatever
// fill adds. The file appears at path only once it is complete and synced.
void CreateNewDatabase(const QString& path, const std::function<void(Connection&)>& fill = {});
// Throws DbError when a table or view the modules use, or a column of one, is missing.
void VerifySchema(Connection& conn);
// The tables and views the modules rely on.
QStringList RequiredTables();

// A database identifier made safe to be part of a file name: separators, "..", control
// characters and other path-changing characters are replaced.
QString SanitizeFileNamePart(const QString& id);
