// The person list's entries and the rename of a person in every loan, without a window.
#pragma once

#include "loanbookcore_export.h"

#include <QString>
#include <cstdint>
#include <vector>

class Connection;
class Recordset;

namespace loans {

struct PersonEntry {
    QString text;
    std::intptr_t data;  // kAllPersons, kOnePerson or kUnnamedPersons
    bool readOnly;
};

LOANBOOKCORE_EXPORT QString PersonListSql(bool oneCurrency, std::int32_t currId);
// "【全部借款人员】", each named person in the statement's order, "[无名称的人员]" when some loan has none.
LOANBOOKCORE_EXPORT std::vector<PersonEntry> ReadPersonEntries(Recordset& rs, Connection* conn, bool oneCurrency, std::int32_t currId);
// The entry to select: mode 1 the all-persons entry; mode 0 the entry named name, or the unnamed
// entry when name is empty. -1 when there is none.
LOANBOOKCORE_EXPORT int PersonSelection(const std::vector<PersonEntry>& entries, int mode, const QString& name);

enum class RenameResult { Unchanged, Duplicate, Renamed };
// Renames the entry text oldText to newText (trimmed) in every loan, in one transaction; refuses a
// name in use, and an empty one or one equal to oldText once both are trimmed.
LOANBOOKCORE_EXPORT RenameResult RenamePerson(Recordset& rs, Connection* conn, const QString& oldText, const QString& newText,
                          QString* newName);
LOANBOOKCORE_EXPORT QString DuplicatePersonMessage(const QString& name);

}  // namespace loans
