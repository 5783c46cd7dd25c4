/*
 * Classifies movements by type and signed amount, for their labels, colours and totals, and writes
 * amounts as text. CountsAs decides which rows enter the sums; Totals::Add follows it and gathers
 * the original and the converted amounts side by side, and Texts shows one of the two sets. The
 * sums stay integers until Texts turns them into units.
 */
#include "LedgerTotals.h"

#include "MoneyText.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace ledger {

namespace {
// The values index the array in TypeLabel, so both must keep the same order; kLabels, being last,
// is the array's size.
enum Label { kNone, kIncome, kExpense, kSettle, kDeposit, kWithdraw, kLoan, kRepay, kExchangeOut, kExchangeIn,
             kTransferOut, kTransferIn, kLabels };

Label LabelOf(std::int32_t nType, std::int32_t nInOut)
{
    switch (nType) {
    case 1: return nInOut >= 0 ? kIncome : kExpense;
    case 2: return kSettle;
    case 3: return nInOut >= 0 ? kDeposit : kWithdraw;
    // This is cash's side, so the sign reads the other way round: a withdrawal of 50.00 is -5000
    // on type 3 and +5000 on type 100, and both legs get the same label. A zero amount is a
    // deposit on either leg, hence > here and >= above.
    case 100: return nInOut > 0 ? kWithdraw : kDeposit;
    case 4: return kTransferOut;
    case 101: return kTransferIn;
    case 5: return kLoan;
    case 102: return kRepay;
    case 6: return kExchangeOut;
    case 103: return kExchangeIn;
    default: return kNone;
    }
}
}  // namespace

const QString& TypeLabel(std::int32_t nType, std::int32_t nInOut)
{
    // One QString per label: every cell that shows it shares it.
    static const std::array<QString, kLabels> labels = {
        QString(),           QStringLiteral("收入"), QStringLiteral("支出"), QStringLiteral("结算"),
        QStringLiteral("存入"), QStringLiteral("取出"), QStringLiteral("借贷"), QStringLiteral("还款"),
        QStringLiteral("兑出"), QStringLiteral("兑入"), QStringLiteral("转出"), QStringLiteral("转入")};
    return labels[LabelOf(nType, nInOut)];
}

Counts CountsAs(std::int32_t nType, std::int32_t nInOut)
{
    // Pairs, loans, repayments and opening rows stay out of the totals; a settlement counts by its
    // sign like an ordinary income or expense.
    if (nType != 1 && nType != 2)
        return Counts::None;
    return nInOut >= 0 ? Counts::Income : Counts::Expense;
}

QColor RowColor(std::int32_t nType)
{
    switch (nType) {
    case 0: return QColor(220, 255, 255);
    case 2: return QColor(255, 220, 255);
    case 3:
    case 100: return QColor(230, 230, 255);
    case 4:
    case 101: return QColor(210, 220, 235);
    case 5:
    case 102: return QColor(210, 250, 220);
    case 6:
    case 103: return QColor(220, 210, 235);
    default: return QColor(255, 255, 240);
    }
}

QString HundredthsText(std::int16_t showFormat, const QString& sign, std::int64_t hundredths)
{
    if (showFormat < 1 || showFormat > 6)
        return QString();
    // A value of two decimals survives FormatMoneyText's multiplication and "%.2f", so the digits
    // written from the integer are the same.
    const bool negative = hundredths < 0;
    // Negating as unsigned keeps the lowest 64-bit value from overflowing.
    std::uint64_t v = negative ? std::uint64_t(0) - std::uint64_t(hundredths) : std::uint64_t(hundredths);
    char buf[40];
    char* end = buf + sizeof buf;
    // The digits are written backwards from the end of the buffer: -1234567 gives 67, then the
    // point, then 12345 as "12,345". The longest 64-bit value needs 25 characters.
    char* p = end;
    const unsigned cents = unsigned(v % 100);
    v /= 100;
    *--p = char('0' + cents % 10);
    *--p = char('0' + cents / 10);
    *--p = '.';
    int digits = 0;
    // The loop runs at least once, so 5 becomes "0.05". A comma is written only when another digit
    // follows, so none can lead the number.
    do {
        if (digits && digits % 3 == 0)
            *--p = ',';
        *--p = char('0' + v % 10);
        v /= 10;
        ++digits;
    } while (v);
    const qsizetype digitsLength = end - p;
    const bool blank = showFormat == 2 || showFormat == 4 || showFormat == 6;
    // The string starts uninitialized, so this length must match exactly what the switch below
    // writes, including the blank of formats 2, 4 and 6.
    QString out(sign.size() + digitsLength + (negative ? 1 : 0) + (blank ? 1 : 0), Qt::Uninitialized);
    QChar* o = out.data();
    auto put = [&](char ch) { *o++ = QLatin1Char(ch); };
    auto putSign = [&] {
        for (QChar ch : sign)
            *o++ = ch;
    };
    auto putNumber = [&] {
        for (const char* q = p; q < end; ++q)
            put(*q);
    };
    switch (showFormat) {
    case 1: putSign(); if (negative) put('-'); putNumber(); break;
    case 2: putSign(); put(' '); if (negative) put('-'); putNumber(); break;
    case 3: if (negative) put('-'); putSign(); putNumber(); break;
    case 4: if (negative) put('-'); putSign(); put(' '); putNumber(); break;
    case 5: if (negative) put('-'); putNumber(); putSign(); break;
    case 6: if (negative) put('-'); putNumber(); put(' '); putSign(); break;
    }
    return out;
}

std::int64_t ConvertedHundredths(double units)
{
    // The same function the aggregate totals call inside the statement (pv_hundredths).
    return UnitsToHundredths(units);
}

void Totals::Add(std::int32_t nType, std::int32_t nInOut, double fConversionInOut, std::int64_t currKey)
{
    const Counts counts = CountsAs(nType, nInOut);
    if (counts != Counts::None) {
        // Rounding comes before summing: two rows of 1.006 add 101 each and give 202, not the 201
        // of their rounded sum.
        const std::int64_t converted = ConvertedHundredths(fConversionInOut);
        if (counts == Counts::Income) {
            incomeHundredths += nInOut;
            incomeConverted += converted;
        } else {
            expenseHundredths += nInOut;
            expenseConverted += converted;
        }
    }
    // Rows that do not count are compared too, so a transfer in a second currency is enough to
    // switch the totals to converted amounts. The separate flag is needed because a first key of 0
    // equals m_firstCurr's initial value.
    if (!m_anyRow) {
        m_firstCurr = currKey;
        m_anyRow = true;
    } else if (currKey != m_firstCurr) {
        mixedCurrencies = true;
    }
}

TotalsText Totals::Texts() const
{
    // Expense is held as a negative sum, so it is negated for display and added for the balance:
    // 50000 and -12000 stand for 500, 120 and 380 units.
    const std::int64_t income = ShownIncome(), expense = ShownExpense();
    return {QStringLiteral("收入：") + FormatGroupedAmount(double(income) * 0.01),
            QStringLiteral("支出：") + FormatGroupedAmount(double(-expense) * 0.01),
            QStringLiteral("节余：") + FormatGroupedAmount(double(income + expense) * 0.01)};
}

}  // namespace ledger
