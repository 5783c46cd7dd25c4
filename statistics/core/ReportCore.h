// The statistics module's figures, computed from the ledger: income and expense by period, by
// category and sub-category, account balances at each period's end, the top counterparties.
// Plain code (no widgets): the module's charts and tables, pvledger report and the tests share it.
//
// What counts: type 1 rows only are income (nInOut > 0) or expense (< 0). Transfers, deposits and
// withdrawals and exchanges between one's own accounts (3/4/6 and 100/101/103) are neither; loan
// and repayment movements (rows a Loanbook or LNReturn row points at) are kept apart as 借出 / 借入
// / 还款; settlements (type 2) apart as 结算差额; opening rows (type 0) are balances, not flows.
// Sums are in hundredths, 64-bit, and do not depend on row order. A balance is the sum of the
// chosen chains' movements up to the day (the running balance nSurplus wherever the ledger holds);
// converted, the sum of their conversions. Movements of one currency with nCurrID -1 are converted
// too, so every figure of a report is in one currency.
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
    // yyyymmdd, inclusive. An open end (0, 99991231) is taken in to the ledger's first or last movement
    // so that periods cover only days with data; any other bound must be a real date.
    std::int32_t nFrom = 0;
    std::int32_t nTo = 99991231;
    // Accounts: one (its nID), cash (0), or all (-1).
    std::int32_t nAccountID = -1;
    // One currency (its nID), or -1: every currency, converted to the main one through fConversionInOut.
    std::int32_t nCurrID = -1;
    Period period = Period::Month;
    bool bExpense = true;             // ByCategory / BySubCategory / TopCounterparties: expense or income
    std::int32_t nSortID = -1;        // BySubCategory: the category (InExpSort.nID) gone down into
    int nTop = 10;                    // TopCounterparties; 0 or less: every one
};

constexpr std::int32_t kOpenFrom = 0;
constexpr std::int32_t kOpenTo = 99991231;
// CategoryRow.nID of the movements whose sub-category or its category is gone (or was never set).
constexpr std::int32_t kNoCategory = -1;

// Flows apart from income and expense, kept so the totals can be checked against the ledger.
struct ApartSums {
    std::int64_t nLent = 0;       // 借出
    std::int64_t nBorrowed = 0;   // 借入
    std::int64_t nRepaid = 0;     // 还款 (both directions, signed)
    std::int64_t nSettled = 0;    // 结算差额
};

struct PeriodRow {
    std::int32_t nStart = 0;      // the period's first day (yyyymmdd), the range's first for the first period
    std::int32_t nEnd = 0;        // its last day, the range's last for the last period
    QString sLabel;               // 2026-03, 2026 第12周, 2026
    std::int64_t nIncome = 0;     // >= 0
    std::int64_t nExpense = 0;    // >= 0 (the expense as a positive figure)
    std::int64_t nBalance = 0;    // the chosen accounts' balance at the period's end
    int nIncomeCount = 0;
    int nExpenseCount = 0;
};

// Every category of the kind is listed (a category without movements with 0), and any other that has
// movements of the chosen sign; kNoCategory last when it has any. Largest amount first.
struct CategoryRow {
    std::int32_t nID = kNoCategory;  // InExpSort.nID (ByCategory) or InExpSubSort.nID (BySubCategory)
    QString sName;                   // "未分类" for kNoCategory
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

// Movements without a remark have no counterparty and are not listed.
struct CounterpartyRow {
    QString sText;                // the remark the movements carry (the counterparty, as typed or imported)
    std::int64_t nAmount = 0;     // >= 0
    int nCount = 0;
};

struct Report {
    Kind kind = Kind::ByPeriod;
    ReportChoice choice;
    std::int32_t nFrom = 0, nTo = 0;   // the range after taking in its open ends (nFrom > nTo: no days)
    std::int32_t nShownCurrID = -1;    // the currency the figures are in (the main one when converting)
    QString sCurrSign;                 // its sign and display format (MoneyText), for amounts shown
    std::int16_t nShowFormat = 1;
    std::vector<PeriodRow> periods;
    std::vector<CategoryRow> categories;
    // Balances: the accounts shown (nID; cash first, then in the accounts' order), every one that has
    // a movement up to the range's end in the chosen currency.
    std::vector<std::int32_t> accounts;
    std::vector<QString> accountNames;          // "现金" for 0; the code, else the id, for an unnamed one
    std::vector<BalanceRow> balances;
    std::vector<CounterpartyRow> counterparties;
    // Over the whole range, whatever the kind: income and expense (>= 0) and the flows kept apart.
    std::int64_t nIncome = 0;
    std::int64_t nExpense = 0;
    ApartSums apart;
};

// The yyyymmdd labels of the periods: "2026-03", "2026 第12周" (ISO weeks, Monday first), "2026".
STATISTICSCORE_EXPORT QString PeriodLabel(Period period, std::int32_t nStart);

// Computes the report of `kind` for `choice`. Runs under a QueryGuard (one around the call adds its
// cancel, time limit and wait): a stop throws DbError with IsQueryStop. A bound that is no date is
// refused the same way (DB_E_QUERYLIMIT, with the reason). Throws DbError on a database error.
STATISTICSCORE_EXPORT Report ComputeReport(Connection& conn, Kind kind, const ReportChoice& choice);

// The statements ComputeReport runs for kind and choice, in order, values written in: for the
// benchmark that runs them bare.
STATISTICSCORE_EXPORT std::vector<QString> ReportStatements(Connection& conn, Kind kind, const ReportChoice& choice);

// The record query's condition (the text after WHERE that Demand and RunDemand take) that selects
// exactly the movements behind one figure: a period's income or expense (ByPeriod, bExpense), a
// category's or a sub-category's (ByCategory, BySubCategory; r.choice.bExpense), a counterparty's
// (TopCounterparties). `row` indexes periods, categories or counterparties of `r`; empty for a row
// out of range and for Balances.
STATISTICSCORE_EXPORT QString ConditionFor(const Report& r, Kind kind, int row, bool bExpense);

}  // namespace report
