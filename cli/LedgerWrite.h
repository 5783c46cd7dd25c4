// The one way a pvledger command writes: one transaction, and its output printed only once
// committed; and what the writing commands share to read their arguments.
#pragma once

#include "IOTableOper.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

// A refusal by the command's own rules: its message and the exit status; nothing is written.
struct Refusal {
    QString text;
    int status = 1;
};

// A wrong command line: status 2, answered with the command's usage.
Refusal BadArgument(const QString& text);
// Runs command, saying why and returning the status when it throws a Refusal.
int Refusable(const std::function<int()>& command);
// An integer argument; `what` names it in the refusal.
std::int32_t ParseId(const QString& text, const QString& what);
// An amount option already read as a decimal number: its hundredths, or a refusal (status 1,
// naming the largest amount) when it does not fit the ledger; never a value cut to fit.
std::int32_t AmountInRange(const QString& text, const QString& what);

// The opening row's answer from --opening AMOUNT@YYYY-MM-DD, else 0 on the entry's date.
struct Opening {
    std::optional<std::int32_t> amount;
    std::optional<std::int32_t> date;
};

// What a writing command prints (new nIDs and the like, and notes for stderr), held back until
// the commit: a commit that fails (another program holding the file) leaves stdout empty, and a
// refused write says nothing of what it would have done.
class CommitOutput {
public:
    void Line(const QString& text) { m_lines << text; }
    void Note(const QString& text) { m_notes << text; }
    const QStringList& Lines() const { return m_lines; }
    const QStringList& Notes() const { return m_notes; }

private:
    QStringList m_lines;
    QStringList m_notes;
};

// The command line's answer for a missing opening row; the opening it made is told on stderr
// once committed (a note in `out`, set before the write).
class OptionAsker : public IOpeningAsker {
public:
    explicit OptionAsker(const Opening& o, CommitOutput* out = nullptr) : m_opening(o), m_out(out) {}
    void SetOutput(CommitOutput* out) { m_out = out; }
    bool AskOpening(std::int32_t nAccountID, std::int32_t nCurrID, std::int32_t nPresetDate, std::int32_t& nAmount,
                    std::int32_t& nDate) override;

private:
    Opening m_opening;
    CommitOutput* m_out;
};

using LedgerWriteBody = std::function<void(IOTableOper& oper, Connection& conn, CommitOutput& out)>;

// Opens path for writing into the shared state (so that a ledger failure, which ends the
// process, still closes it and drops the uncommitted work) and checks its schema; runs body in
// one transaction; commits, and only then prints body's notes and lines. A Refusal rolls back and
// says why; a database failure rolls back and is said naming the file. Returns the exit status.
int RunLedgerWrite(const QString& path, const LedgerWriteBody& body);
