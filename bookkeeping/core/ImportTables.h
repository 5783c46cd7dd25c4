// The import's own tables in the ledger file: the movements already imported (never twice), the
// category rules and the generic CSV mappings. An older file gets them when it is first opened
// for writing, as it gets the indexes it lacks; a file opened only to read goes without, and reads
// as one that nothing was ever imported into.
#pragma once

#include "bookkeepingcore_export.h"
#include "StatementRow.h"

#include <QString>
#include <QStringList>
#include <optional>

class Connection;

namespace bill {

BOOKKEEPINGCORE_EXPORT bool HasImportTables(Connection& conn);
// Makes them when missing (inside the caller's transaction, if any); throws DbError when it cannot.
BOOKKEEPINGCORE_EXPORT void EnsureImportTables(Connection& conn);

// Generic CSV mappings, remembered by name in the ledger file: pvledger import --mapping NAME and
// the dialog find the same ones, and they travel with the file and its backups.
BOOKKEEPINGCORE_EXPORT QStringList MappingNames(Connection& conn);
BOOKKEEPINGCORE_EXPORT std::optional<CsvMapping> ReadMapping(Connection& conn, const QString& name);
// Stores the mapping under its sName, replacing one of that name.
BOOKKEEPINGCORE_EXPORT void WriteMapping(Connection& conn, const CsvMapping& mapping);

}  // namespace bill
