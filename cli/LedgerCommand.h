// Registration of pvledger's commands: each cmd_*.cpp adds one with PV_LEDGER_COMMAND.
#pragma once

#include <QStringList>

class DbError;

struct LedgerCommand {
    const char* name;
    const char* usage;  // one line, without the program name
    int (*run)(const QStringList& args);  // args after the command name; returns the exit status
    // For `pvledger help NAME`: one line per option ("  --opt VALUE  what it does"), and a
    // complete command line (or a few, one a line) that works on a database made by create.
    const char* options = nullptr;
    const char* example = nullptr;
};

bool RegisterLedgerCommand(const LedgerCommand& command);

// PV_LEDGER_COMMAND(var, name, usage, fn [, options, example]): the help texts are optional,
// so a command registers with four arguments first and gains its help later.
#define PV_LEDGER_COMMAND(var, name, usage, fn, ...) \
    static const bool var = RegisterLedgerCommand(LedgerCommand{name, usage, fn, __VA_ARGS__})

// Prints to stderr in UTF-8; the commands' one way to say what went wrong.
void LedgerError(const QString& text);
void LedgerOut(const QString& text);
// A database failure as a console shows it: the system text, a blank line, the description.
void LedgerDbError(const DbError& e);
