// Private to the data layer: the program's statements, written for SQLite, as the server engine
// takes them. One place for every difference, so no caller writes a statement twice.
#pragma once

#include "pvframe_export.h"

#include <string>
#include <string_view>

namespace pgsql {

struct Translated {
    std::string sql;
    int nParams = 0;          // the highest $N the text uses
    bool bInsert = false;     // an INSERT: the engine reads back the new key
    std::string sInsertTable; // the table an INSERT writes, folded to lower case
    bool bExplicitKey = false;// the INSERT names the key column itself (a copy keeps the keys)
};

// Brackets, backquotes and double quotes around names go (the schema is made with plain names,
// which the server folds to lower case, so nID and nid are one name); ?N and ? become $N;
// TRUE/FALSE become 1/0 (the flag columns are integers); instr() becomes strpos(); group_concat()
// string_agg(); SELECT TOP n … becomes … LIMIT n; rowid the key nID; in CREATE TABLE the key
// INTEGER PRIMARY KEY AUTOINCREMENT becomes an identity column and REAL double precision; an
// INSERT naming the key column keeps its keys (OVERRIDING SYSTEM VALUE).
// Text in quotes and comments is kept as written.
PVFRAME_EXPORT Translated ToPostgres(std::string_view sqlite);

}  // namespace pgsql
