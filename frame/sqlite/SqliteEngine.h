// Private to the data layer: what the SQLite files of this folder share (the engine's objects
// behind the opaque types of the public headers, its errors, its prepare).
#pragma once

#include <QString>
#include <sqlite3.h>
#include <string>

struct DbEngineConnection;
struct DbEngineStatement;

// The public headers name the engine's objects only as opaque types.
inline sqlite3* Db(DbEngineConnection* c) { return reinterpret_cast<sqlite3*>(c); }
inline sqlite3_stmt* St(DbEngineStatement* s) { return reinterpret_cast<sqlite3_stmt*>(s); }
inline DbEngineStatement* Handle(sqlite3_stmt* s) { return reinterpret_cast<DbEngineStatement*>(s); }

// True when nothing but blanks and ";" follow a statement's text.
bool OnlyBlanks(const char* p);

// The connection's last error as DbError.
[[noreturn]] void ThrowDb(sqlite3* db, const QString& context = QString());

// Prepares the one statement of sql; empty text or a second statement is refused.
sqlite3_stmt* PrepareOne(sqlite3* db, const std::string& sql, unsigned int flags);
