// The one way a pvledger command writes: one transaction, and its output printed only once committed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class Connection;
class DbError;
class IOTableOper;

// A refusal by the command's own rules: its message and the exit status; nothing is written.
struct Refusal {
    QString text;
    int status = 1;
};

// What a writing command prints (new nIDs and the like), held back until the commit: a commit
// that fails (another program holding the file) leaves stdout empty.
class CommitOutput {
public:
    void Line(const QString& text) { m_lines << text; }
    const QStringList& Lines() const { return m_lines; }

private:
    QStringList m_lines;
};

using LedgerWriteBody = std::function<void(IOTableOper& oper, Connection& conn, CommitOutput& out)>;

// Opens path for writing into the shared state (so that a ledger failure, which ends the
// process, still closes it and drops the uncommitted work) and checks its schema; runs body in
// one transaction; commits, and only then prints body's lines. A Refusal rolls back and says why.
// Returns the exit status.
int RunLedgerWrite(const QString& path, const LedgerWriteBody& body);

// A database failure of a command on path; a file held by another program is said so, naming it.
void LedgerFileError(const DbError& e, const QString& path);
