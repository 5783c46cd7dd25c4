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

// Only reads. Checks: unique (nDate, nSerial) and a valid date and serial per row; per chain an
// opening row first with nothing before it, every running balance, every settlement row; loans
// and repayments pointing at movements of types 5 and 102 (and repayments at existing loans), and
// every movement of those types pointed at by a loan or repayment; the unique (nDate, nSerial)
// index; a currency and a main currency; no view or trigger but the program's own.
LedgerCheckResult CheckLedger(Connection& conn);

// "InOut nID 12：…", or "Schema：…" for a fault of no one row
QString FormatViolation(const LedgerViolation& v);
