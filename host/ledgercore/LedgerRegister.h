// The register of the ledger: the movements of one account (or all) in one currency (or all)
// between two dates, in the day order, each with the other leg's account for a pair. Plain rows;
// the callers make the texts (labels, money, totals).
#pragma once

#include "ledgercore_export.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class Connection;

namespace ledger {

struct RegisterFilter {
    std::int32_t nAccountID = -1;  // -1: every account (cash included)
    std::int32_t nCurrID = -1;     // -1: every currency
    std::int32_t nFrom = 0;        // yyyymmdd, 0: from the first
    std::int32_t nTo = 0;          // yyyymmdd, 0: to the last
    // The running balance means something only along one chain.
    bool OneChain() const { return nAccountID >= 0 && nCurrID >= 0; }
};

struct RegisterRow {
    std::int32_t nID = 0;
    std::int32_t nDate = 0;
    std::int16_t nType = 0;
    std::int32_t nAccountID = 0;
    std::int32_t nCurrID = 0;
    std::int32_t nInOut = 0;
    std::int32_t nSurplus = 0;
    double fConversionInOut = 0;
    QString sRemark;
    QString sAccount;      // "现金" for account 0, else the name (may be empty)
    QString sSort;         // category, for an income or expense
    QString sSubSort;      // sub-category
    QString sOtherAccount; // the other leg's account for a pair; empty otherwise
    bool bPaired = false;
    std::int16_t nShowFormat = 1;  // the currency's format; 1 without a currency row
    QString sSign;
};

// Runs the register's statement (values bound, never spliced) and hands each row to onRow.
LEDGERCORE_EXPORT void ReadRegister(Connection& conn, const RegisterFilter& filter,
                                    const std::function<void(const RegisterRow&)>& onRow);

// The current balance of one chain: the nSurplus of its last row in the day order.
struct ChainBalance {
    std::int32_t nCurrID = 0;
    std::int32_t nSurplus = 0;
    std::int16_t nShowFormat = 1;  // the currency's format; 1 without a currency row
    QString sSign;
};

// An account as the bookkeeping pane lists it, with the balance of each chain it has.
struct AccountBalances {
    std::int32_t nAccountID = 0;  // 0: cash
    QString sName;                // "现金" for cash
    std::vector<ChainBalance> balances;  // in the currencies' order
};

// Cash, then every enabled account in its order, each with its chains' balances (only those in
// nCurrID when it is 0 or more).
LEDGERCORE_EXPORT std::vector<AccountBalances> ReadAccountBalances(Connection& conn, std::int32_t nCurrID = -1);

}  // namespace ledger
