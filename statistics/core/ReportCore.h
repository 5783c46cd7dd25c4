// The statistics module's figures, computed from the ledger: income and expense by period, by
// category and sub-category, account balances at each period's end, the top counterparties.
// Plain code (no widgets): the module's charts and tables, pvledger report and the tests share it.
//
// What counts: type 1 rows only are income (nInOut > 0) or expense (< 0). Transfers, deposits and
// withdrawals and exchanges between one's own accounts (3/4/6 and 100/101/103) are neither; loan
// and repayment movements (rows a Loanbook or LNReturn row points at) are kept apart as 借出 / 借入
// / 还款; settlements (type 2) apart as 结算差额; opening rows (type 0) are balances, not flows.
// Sums are in hundredths, 64-bit, and do not depend on row order.
#pragma once

#include "statisticscore_export.h"

#include <QString>
#include <cstdint>
#include <vector>

class Connection;

namespace report {

enum class Period { Week, Month, Year };
enum class Kind { ByPeriod, ByCategory, BySubCategory, Balances, TopCounterparties };

struct ReportChoice {
    std::int32_t nFrom = 0;           // yyyymmdd, inclusive
    std::int32_t nTo = 99991231;      // inclusive
    // Accounts: one (its nID), cash (0), or all (-1).
    std::int32_t nAccountID = -1;
    // One currency (its nID), or -1: every currency, converted to the main one through fConversionInOut.
    std::int32_t nCurrID = -1;
    Period period = Period::Month;
    bool bExpense = true;             // ByCategory / BySubCategory / TopCounterparties: expense or income
    std::int32_t nSortID = -1;        // BySubCategory: the category (InExpSort.nID) gone down into
    int nTop = 10;                    // TopCounterparties
};

// Flows apart from income and expense, kept so the totals can be checked against the ledger.
struct ApartSums {
    std::int64_t nLent = 0;       // 借出
    std::int64_t nBorrowed = 0;   // 借入
    std::int64_t nRepaid = 0;     // 还款 (both directions, signed)
    std::int64_t nSettled = 0;    // 结算差额
};

struct PeriodRow {
    std::int32_t nStart = 0;      // the period's first day (yyyymmdd)
    std::int32_t nEnd = 0;        // its last day
    QString sLabel;               // 2026-03, 2026 第12周, 2026
    std::int64_t nIncome = 0;     // >= 0
    std::int64_t nExpense = 0;    // >= 0 (the expense as a positive figure)
    std::int64_t nBalance = 0;    // the chosen accounts' balance at the period's end
};

struct CategoryRow {
    std::int32_t nID = -1;        // InExpSort.nID (ByCategory) or InExpSubSort.nID (BySubCategory)
    QString sName;
    std::int64_t nAmount = 0;     // >= 0
    double fShare = 0;            // of the kind's total, 0..1
    int nCount = 0;
};

struct BalanceRow {
    std::int32_t nDate = 0;       // a period's last day
    QString sLabel;
    std::vector<std::int64_t> balances;  // one per account of Report::accounts, same order
    std::int64_t nTotal = 0;
};

struct CounterpartyRow {
    QString sText;                // the remark the movements carry (the counterparty, as typed or imported)
    std::int64_t nAmount = 0;     // >= 0
    int nCount = 0;
};

struct Report {
    ReportChoice choice;
    std::int32_t nShownCurrID = -1;    // the currency the figures are in (the main one when converting)
    std::vector<PeriodRow> periods;
    std::vector<CategoryRow> categories;
    std::vector<std::int32_t> accounts;       // Balances: the accounts shown (nID)
    std::vector<QString> accountNames;
    std::vector<BalanceRow> balances;
    std::vector<CounterpartyRow> counterparties;
    std::int64_t nIncome = 0;          // over the whole range
    std::int64_t nExpense = 0;
    ApartSums apart;
};

// Computes the report of `kind` for `choice`. Throws DbError on a database error; an interrupted
// query (the guard's cancel) comes through as the DbError it raises.
STATISTICSCORE_EXPORT Report ComputeReport(Connection& conn, Kind kind, const ReportChoice& choice);

// The record query's condition (its condition-text language, as DemandCondition writes it) that
// selects exactly the movements behind one figure: a period's income or expense, a category or a
// sub-category. `row` indexes periods or categories of `r`.
STATISTICSCORE_EXPORT QString ConditionFor(const Report& r, Kind kind, int row, bool bExpense);

}  // namespace report
