// Finding damage in a database file, and copying one page by page, each on a connection of its own.
#pragma once

#include "pvframe_export.h"

#include <QString>
#include <QStringList>
#include <atomic>

class Connection;

// Quick: SQLite's quick check (the structure of every page, not whether the indexes match their
// tables). Full: its integrity check, which also finds a row missing from an index.
enum class DbCheckDepth { Quick, Full };

struct DbFileCheck {
    bool finished = false;  // false when interrupted or when the file could not be read at all
    QStringList problems;   // SQLite's lines; empty when the file passed
    QString failure;        // why the check could not run, in Chinese
    bool Passed() const { return finished && problems.isEmpty() && failure.isEmpty(); }
};

// Checks the file at path on a read-only connection of its own, so a worker thread may run it while
// another connection uses the file. cancel, when given, is polled; setting it ends the check soon.
PVFRAME_EXPORT DbFileCheck CheckDatabaseFile(const QString& path, DbCheckDepth depth = DbCheckDepth::Full,
                                             const std::atomic<bool>* cancel = nullptr, int maxProblems = 20);
// The same check on an open connection, inside whatever transaction it holds. Throws DbError.
PVFRAME_EXPORT QStringList DatabaseProblems(Connection& conn, DbCheckDepth depth = DbCheckDepth::Full,
                                            int maxProblems = 20);

// Copies the database at source into a new file dest with SQLite's online backup: a consistent
// copy even while others use the file, read on a read-only connection that never changes source.
// dest appears only once complete; an existing dest is never replaced. Throws DbError.
PVFRAME_EXPORT void BackupDatabaseFile(const QString& source, const QString& dest);
