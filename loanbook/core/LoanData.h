// The loan list, the repaid sums and the two totals of the loans view, without a window.
#pragma once

#include "loanbookcore_export.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class Connection;
class Recordset;

namespace loans {

// Item data of the person list's entries.
constexpr std::intptr_t kAllPersons = -1;
constexpr std::intptr_t kOnePerson = 0;
constexpr std::intptr_t kUnnamedPersons = -2;

// The condition on sPerson for a person-list entry (every "'" of the name doubled).
LOANBOOKCORE_EXPORT QString PersonCondition(std::intptr_t itemData, const QString& name);

LOANBOOKCORE_EXPORT QString LoanListCondition(bool oneCurrency, std::int32_t currId, const QString& personFilter);
LOANBOOKCORE_EXPORT QString LoanListSql(bool oneCurrency, std::int32_t currId, const QString& personFilter);
LOANBOOKCORE_EXPORT QString RepaymentCondition(bool oneCurrency, std::int32_t currId, const QString& personFilter);
LOANBOOKCORE_EXPORT QString RepaymentSql(bool oneCurrency, std::int32_t currId, const QString& personFilter);
LOANBOOKCORE_EXPORT QString DisplayCurrencySql(std::int32_t currId);

// One grid row of the loan list: cells 1..9 (0 is the marker column), colours, the loan's id.
struct LoanRow {
    std::array<QString, 10> cells;
    QColor back;
    QColor text;
    std::int32_t id = 0;
};

// Reads the current row of the open loan list in the grid's fill order.
LOANBOOKCORE_EXPORT LoanRow ReadLoanRow(const Recordset& rs);

// Sums of the open loans; 64-bit so that a long history of large loans cannot overflow.
struct LOANBOOKCORE_EXPORT LoanTotals {
    std::int64_t lentHundredths = 0;
    std::int64_t owedHundredths = 0;
    double lentUnits = 0.0;
    double owedUnits = 0.0;

    // Adds the current row of the loan list (open loans only) or of the repayment list.
    void AddLoan(const Recordset& rs, bool oneCurrency);
    void AddRepayment(const Recordset& rs, bool oneCurrency);
};

struct TotalsText {
    QString uncollected;  // "未收回：%s"
    QString owed;         // "欠别人：%s"
};

// Runs the repayment statement and the currency choice on rs, then formats both totals.
LOANBOOKCORE_EXPORT TotalsText FinishTotals(Recordset& rs, Connection* conn, LoanTotals& totals, bool oneCurrency,
                        std::int32_t currId, const QString& personFilter);

// The whole refresh: the loan list (each row handed to onRow in order), then the totals.
LOANBOOKCORE_EXPORT TotalsText RunLoanList(Recordset& rs, Connection* conn, bool oneCurrency, std::int32_t currId,
                       const QString& personFilter, const std::function<void(const LoanRow&)>& onRow);

}  // namespace loans
