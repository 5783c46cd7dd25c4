// Opening the host's ledger database: the default file, and clear reasons when a file cannot be used.
#pragma once

#include "Database.h"

#include <QString>

// The embedded default database: "Default.pvd" in the host's data folder.
QString DefaultDatabasePath();

// Creates the default database with the starting content when it does not exist yet.
// Returns an empty text, or why it could not be created.
QString EnsureDefaultDatabase();

// A database opened for the host, or why it cannot be used (missing, not a ledger, read-only, locked).
struct OpenedDatabase {
    ConnectionPtr connection;
    QString reason;
};

// Opens an existing ledger for reading and writing and checks its tables; never creates a file.
OpenedDatabase OpenLedgerDatabase(const QString& path);
