// Connection, Statement, Transaction and the shared Recordset: the data-access layer every module query uses.
#pragma once

#include "pvframe_export.h"

#include "Connection.h"
#include "DbError.h"
#include "Recordset.h"
#include "Statement.h"
#include "Transaction.h"

#include <QString>

// Doubles every "'" so that text can stand inside a quoted SQL literal.
PVFRAME_EXPORT QString SqlQuote(const QString& text);

// The longest full path, in UTF-8 bytes, that SQLite opens; a longer one fails without a reason.
PVFRAME_EXPORT int MaxDatabasePathBytes();
