// Reads a ledger database and lists every broken invariant of InOut, Loanbook and LNReturn.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class Connection;

struct LedgerViolation {
    QString table;       // "InOut", "Loanbook", "LNReturn", "Currency", or "Schema" for the file's structure
    std::int64_t nID;    // the row at fault; -1 when the fault is no one row's
    QString text;
};

struct LedgerCheckResult {
    std::vector<LedgerViolation> violations;
    std::int64_t movements = 0;  // InOut rows read
    std::int64_t chains = 0;
};

// Only reads. The ledger's own invariants: unique (nDate, nSerial) and a valid date and serial per
// row; per chain an opening row first with nothing before it, every running balance, every
// settlement row; loans and repayments pointing at movements of types 5 and 102 (and repayments at
// existing loans).
LedgerCheckResult CheckLedger(Connection& conn);
// CheckLedger and what a household's file can lose without SQLite seeing damage: every movement of
// types 5 and 102 pointed at by a loan or repayment; the unique (nDate, nSerial) index; a currency
// and a main currency; no view or trigger but the program's own.
LedgerCheckResult CheckLedgerFile(Connection& conn);

// "InOut nID 12：…", or "Schema：…" for a fault of no one row
QString FormatViolation(const LedgerViolation& v);

// A pass of the integrity check remembered by the file's identity (device, inode, size,
// modification time to the nanosecond, SQLite's change counter) in the user's cache folder, so a
// large ledger is not checked in full before every write: anything that changes the file other
// than a commit made after a pass changes its identity, and the next write checks in full again.
bool IntegrityPassRemembered(const QString& path);
// Remembers the file as it is now; a failure to remember costs only the next check.
void RememberIntegrityPass(const QString& path);
