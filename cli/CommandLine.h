// pvledger's option tables: each argument and option of a command declared once, one line each.
// The parser, the usage line and `pvledger help` read the same table, so that what is shown is
// what is parsed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <span>

// How an entry is shown and read.
enum CliFlag : unsigned {
    kCliPositional = 1u,  // an argument such as PATH: shown in help only, never parsed as an option
    kCliRequired = 2u,    // shown without brackets in the usage line
    kCliOr = 4u,          // in the usage line, an alternative of the entry before: "[--a X | --b]"
    kCliHidden = 8u,      // read (to be refused with a reason of the command's own), never shown
};

struct CliOption {
    const char* name;     // "--account", or "PATH" for a positional argument
    const char* value;    // placeholder of its value ("ID"); nullptr for an option that takes none
    const char* help;     // for `pvledger help`; a "\n" continues under the same column
    unsigned flags = 0;   // CliFlag bits
    unsigned groups = 1;  // which "%N" of the usage line lists it (bit N-1), and which reads take it
    const char* missing = nullptr;  // what the refusal says is missing, "值" when null

    bool TakesValue() const { return value != nullptr; }
    QString Name() const { return QLatin1String(name); }
};
using CliOptions = std::span<const CliOption>;

// The wording of a command's refusals of its command line (all of them exit status 2).
struct CliStyle {
    const char* unknown = "未知的选项“%1”。";  // %1 the argument
    const char* missing = "选项 %1 缺少%2。";   // %1 the option, %2 what is missing
    bool dashValues = true;  // a value may begin with "--" ("--remark --x" gives the remark "--x")
};

// Reads the options in args from `from` on, taking those of the table in `groups`, and calls
// take(option, value) for each in the order given (value empty for an option without one).
// Refuses (BadArgument) an argument that none of them names, an option without its value and an
// option given twice. With `positional`, an argument not beginning with "--" is added to it
// instead, so options may stand between the positional arguments.
void ReadOptions(const QStringList& args, int from, CliOptions table, unsigned groups, const CliStyle& style,
                 const std::function<void(const CliOption& option, const QString& value)>& take,
                 QStringList* positional = nullptr);

// The text ReadOptions refuses an option without its value with, for a command that refuses a
// value the same way for a reason of its own.
QString MissingValueText(const CliStyle& style, const CliOption& option);

// The first option given twice on the whole command line, before anything else is read. The
// table says which options take a value (passed over whatever it looks like); any other
// argument beginning with "--" counts as an option without one.
QString RepeatedOption(const QStringList& args, CliOptions table);

// The usage template with each "%N" replaced by the options of group bit N-1:
// "--name VALUE" when required, else "[--name VALUE]", alternatives joined in one bracket.
QString UsageText(const char* usage, CliOptions table);

// The shown entries of the table, one per line (continuations under the help column), each line
// indented by two spaces; empty when there are none.
QStringList HelpLines(CliOptions table);
