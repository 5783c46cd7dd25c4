// Reads a ledger database and lists every broken invariant of InOut, Loanbook and LNReturn.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

class Connection;

struct LedgerViolation {
    QString table;       // "InOut", "Loanbook" or "LNReturn"
    std::int64_t nID;    // the row at fault
    QString text;
};

struct LedgerCheckResult {
    std::vector<LedgerViolation> violations;
    std::int64_t movements = 0;  // InOut rows read
    std::int64_t chains = 0;
};

// Only reads. Checks: unique (nDate, nSerial) and a valid date and serial per row; per chain an
// opening row first with nothing before it, every running balance, every settlement row; loans
// and repayments pointing at movements of types 5 and 102 (and repayments at existing loans).
LedgerCheckResult CheckLedger(Connection& conn);

// "InOut nID 12：…"
QString FormatViolation(const LedgerViolation& v);
