// Tests and benchmarks only: the SQLite objects under a Connection and a Statement, for the few
// checks that must reach past the data layer on purpose (the cache's identity, raw stepping).
// Production code uses Statement and Transaction and never includes this header.
#pragma once

#include "pvframe_export.h"

class Connection;
class Statement;
struct sqlite3;
struct sqlite3_stmt;

struct PVFRAME_EXPORT EngineAccess {
    static sqlite3* Handle(Connection& connection);
    // The statement a Statement holds: the cached one, or its own copy when that was busy.
    static sqlite3_stmt* Raw(Statement& statement);
};
