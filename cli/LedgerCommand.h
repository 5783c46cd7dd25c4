// Registration of pvledger's commands: each cmd_*.cpp adds one with PV_LEDGER_COMMAND.
#pragma once

#include "CommandLine.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

class Connection;
class DbError;
class QJsonObject;

struct LedgerCommand {
    const char* name;
    // Without the program name; each "%N" stands for the options of group N of the table, listed
    // from it (UsageText). Further forms go on lines of their own, "  pvledger NAME ...".
    const char* usage;
    int (*run)(const QStringList& args);  // args after the command name; returns the exit status
    // The command's arguments and options, one entry each (CommandLine.h): read by the command,
    // and by main for the repeated-option check, the usage line and `pvledger help NAME`.
    CliOptions options = {};
    // For `pvledger help NAME`: a line after the options, and a complete command line (or a
    // few, one a line) that works on a database made by create.
    const char* note = nullptr;
    const char* example = nullptr;
};

bool RegisterLedgerCommand(const LedgerCommand& command);

// PV_LEDGER_COMMAND(var, name, usage, fn [, options [, note [, example]]]).
#define PV_LEDGER_COMMAND(var, name, usage, fn, ...) \
    static const bool var = RegisterLedgerCommand(LedgerCommand{name, usage, fn, __VA_ARGS__})

// Prints to stderr in UTF-8; the commands' one way to say what went wrong.
void LedgerError(const QString& text);
void LedgerOut(const QString& text);
// Stored text as a console shows it: each control character (U+0000 to U+001F, U+007F to U+009F)
// as \t, \n, \r or \xNN, so that no remark or name moves the cursor, changes the terminal or
// breaks the tab-separated columns. Other text, a backslash included, stays as it is.
QString VisibleText(const QString& text);
// One JSON document on stdout (UTF-8, indented).
void LedgerJsonOut(const QJsonObject& document);

// The same document as LedgerJsonOut, byte for byte, with one array of it written an element at
// a time: memory stays flat however many rows there are. head is the document with the array
// empty and every key that sorts before the array's (JSON objects list their keys in order)
// already final; End gives the whole document, again with the array empty. Nothing is written
// before the first row (or End), so a read that fails before its rows prints no half document.
class LedgerJsonStream {
public:
    LedgerJsonStream(const QJsonObject& head, const QString& arrayKey);
    void Row(const QJsonObject& element);
    // An element already written as the document would write it (JsonElement, started at
    // ElementIndent()).
    void RowText(const QByteArray& element);
    int ElementIndent() const { return int(m_indent.size()); }
    void End(const QJsonObject& document);

private:
    void Start();
    QByteArray m_prefix;  // up to the array's "[" and its line break
    QByteArray m_key;
    QByteArray m_indent;  // of the elements
    bool m_started = false;
    bool m_any = false;
};

// One object of a streamed array written straight to text, as QJsonDocument's indented form
// writes it: members in the order added, which must be the sorted order of their keys (ASCII).
// For rows of many thousands, where building a QJsonObject for each would cost most of the time.
class JsonElement {
public:
    explicit JsonElement(int indent);
    JsonElement& Text(const char* key, const QString& value);
    // Text that needs no escaping (ASCII letters, digits, '#', '-').
    JsonElement& Ascii(const char* key, const char* text, int length);
    JsonElement& Int(const char* key, qint64 value);
    JsonElement& Null(const char* key);
    JsonElement& Texts(const char* key, const QString* first, const QString* last);
    // The text, ready for RowText; the element starts afresh.
    const QByteArray& Finish();

private:
    void Key(const char* key);
    int m_indent;
    QByteArray m_text;
    bool m_any = false;
};

// A wrong command line: the line saying what is wrong, then the usage of the command being
// run. Returns 2, the exit status for it.
int LedgerUsageError(const QString& text);
// The usage line(s) of the command being run: "用法：pvledger NAME USAGE".
QString CurrentUsage();

// How a database failure on path reads on a console: one Chinese line naming the file and
// what is wrong with it (SQLite's English phrases put in Chinese, no code numbers).
QString DescribeFileError(const DbError& e, const QString& path, bool writing = false);
// Prints DescribeFileError.
void LedgerFileError(const DbError& e, const QString& path, bool writing = false);
// Opens path for a command, saying first in Chinese what SQLite would refuse without a reason:
// a missing file, a folder, a path too long, no permission, and for a writer a file or folder
// in which nothing can be written. Throws DbError.
std::shared_ptr<Connection> OpenLedger(const QString& path, bool writing);
// The same for a database about to be made at path: a file already there is refused too.
void CheckNewLedgerPath(const QString& path);
// Makes a new ledger with the schema and the starting content, then whatever fill adds: a new
// file at name (appearing only once complete), or the same in an empty server database in one
// transaction, refusing a database that already holds any of the ledger's tables. Throws DbError.
void CreateLedger(const QString& name, const std::function<void(Connection& conn)>& fill = {});
// The tables a whole ledger consists of (the import's included), as the schema spells them.
QStringList LedgerTables();
// Those of LedgerTables() that the database at name (open as conn) holds.
QStringList LedgerTablesIn(Connection& conn, const QString& name);

// A reading command's run: opens path (OpenLedger, not writing), checks its schema unless the
// caller checks something else first, and runs body. A database failure is said as
// LedgerFileError and gives 1; otherwise body's status.
int RunLedgerRead(const QString& path, const std::function<int(Connection& conn)>& body, bool verifySchema = true);
// For --currency ID: false, after saying so, when the database at path has no such currency.
bool RequireCurrency(Connection& conn, const QString& path, std::int32_t id);
