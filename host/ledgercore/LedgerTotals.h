// How the ledger's movements read and count wherever they are listed: the label of a movement,
// how it counts in the totals, its row colour, its amount text, and the three totals (收入, 支出,
// 节余). The record query, the bookkeeping module and pvledger share them, so their lists agree.
#pragma once

#include "ledgercore_export.h"

#include <QColor>
#include <QString>
#include <cstdint>

namespace ledger {

// How a movement counts in the totals.
enum class Counts { None, Income, Expense };

// The label of a movement type and amount ("收入", "转出", …); "" when the type has none.
LEDGERCORE_EXPORT const QString& TypeLabel(std::int32_t nType, std::int32_t nInOut);
LEDGERCORE_EXPORT Counts CountsAs(std::int32_t nType, std::int32_t nInOut);
// Background of a listed row by its movement type.
LEDGERCORE_EXPORT QColor RowColor(std::int32_t nType);

// FormatMoneyText of hundredths × 0.01 (the same text), written from the integer without a
// printf per row; "" for a format outside 1..6.
LEDGERCORE_EXPORT QString HundredthsText(std::int16_t showFormat, const QString& sign, std::int64_t hundredths);

// A converted amount (whole units of the main currency) in hundredths, rounded half away from zero.
LEDGERCORE_EXPORT std::int64_t ConvertedHundredths(double units);

// The three status texts: "收入：…", "支出：…", "节余：…".
struct TotalsText {
    QString income;
    QString expense;
    QString balance;
};

// Sums of the counted rows in 64-bit hundredths: of the amounts, and of the amounts converted to
// the main currency (each row's fConversionInOut rounded to the hundredth once), which a list
// that mixes currencies shows. Integer sums give the same totals in every order.
struct LEDGERCORE_EXPORT Totals {
    std::int64_t incomeHundredths = 0;
    std::int64_t expenseHundredths = 0;  // 0 or negative
    std::int64_t incomeConverted = 0;
    std::int64_t expenseConverted = 0;   // 0 or negative
    bool mixedCurrencies = false;

    // Counts one listed row (its type, amount in hundredths, conversion, currency id; a NULL
    // currency as a key of its own).
    void Add(std::int32_t nType, std::int32_t nInOut, double fConversionInOut, std::int64_t currKey);

    // The sums the status texts show: converted ones when currencies mix.
    std::int64_t ShownIncome() const { return mixedCurrencies ? incomeConverted : incomeHundredths; }
    std::int64_t ShownExpense() const { return mixedCurrencies ? expenseConverted : expenseHundredths; }
    TotalsText Texts() const;

private:
    bool m_anyRow = false;
    std::int64_t m_firstCurr = 0;
};

}  // namespace ledger
