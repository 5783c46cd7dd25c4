/*
 * Composes the SQL of the loans view and turns its rows into grid cells and two lines of totals.
 * RunLoanList is the whole path: it reads a list row, hands it to the callback, adds it to a
 * LoanTotals, and lets FinishTotals reuse the same recordset for the repayments and the display
 * currency. Amounts are stored with the sign of the account movement, so reading turns them
 * positive and summing nets repayments against loans. The personFilter passed along is SQL text as
 * PersonCondition makes it, not a bare name.
 */
#include "LoanData.h"

#include "Database.h"
#include "MoneyText.h"

namespace loans {

namespace {
const QString kLent = QStringLiteral("借给别人");
const QString kBorrowed = QStringLiteral("向别人借");
const QString kCash = QStringLiteral("现金");
const QString kSettled = QStringLiteral("√");
// Show format 1: the grouped amount after the sign.
constexpr std::int16_t kPlainFormat = 1;
}  // namespace

QString PersonCondition(std::intptr_t itemData, const QString& name)
{
    // Both spellings are needed: comparing with '' does not match a NULL name.
    if (itemData == kUnnamedPersons)
        return QStringLiteral("sPerson IS NULL OR sPerson = ''");
    if (itemData == kOnePerson)
        return QStringLiteral("sPerson = '%1'").arg(SqlQuote(name));
    // An empty condition means no filter on the person; the statements below then leave that part
    // out.
    return QString();
}

QString LoanListCondition(bool oneCurrency, std::int32_t currId, const QString& personFilter)
{
    // The parentheses matter because the unnamed filter contains OR, which binds more loosely than
    // AND; without them unnamed loans of other currencies would be listed too. The trailing space
    // keeps the number apart from the ORDER BY that LoanListSql appends.
    if (oneCurrency)
        return personFilter.isEmpty() ? QString::asprintf("v_Loanbook.nCurrID=%d ", currId)
                                      : QString::asprintf("v_Loanbook.nCurrID=%d AND (", currId) + personFilter
                + QLatin1Char(')');
    return personFilter;
}

QString LoanListSql(bool oneCurrency, std::int32_t currId, const QString& personFilter)
{
    const QString condition = LoanListCondition(oneCurrency, currId, personFilter);
    const QString where = condition.isEmpty() ? QString() : QStringLiteral("WHERE ") + condition;
    // The LEFT JOINs keep loans whose account or currency row is missing, and ReadLoanRow tests
    // for those NULLs. The sum over no repayments is NULL as well, not 0. The nID in the order
    // settles loans of the same date.
    return QStringLiteral(
               "SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) "
               "FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN "
               "[Account] ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON "
               "v_Loanbook.nCurrID=[Currency].nID ")
        + where + QStringLiteral("ORDER BY nDate DESC, v_Loanbook.nID DESC");
}

QString RepaymentCondition(bool oneCurrency, std::int32_t currId, const QString& personFilter)
{
    // The column goes without the v_Loanbook prefix, since RepaymentSql has no such table.
    if (oneCurrency)
        return personFilter.isEmpty() ? QString::asprintf("nCurrID=%d ", currId)
                                      : QString::asprintf("nCurrID=%d AND (", currId) + personFilter + QLatin1Char(')');
    return personFilter;
}

QString RepaymentSql(bool oneCurrency, std::int32_t currId, const QString& personFilter)
{
    QString sql = QStringLiteral(
        "SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut ON "
        "v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID WHERE nOK=0");
    const QString condition = RepaymentCondition(oneCurrency, currId, personFilter);
    // Wrapped so that an OR in the condition cannot get round nOK=0 and bring in repayments of
    // settled loans.
    if (!condition.isEmpty())
        sql += QStringLiteral(" AND (") + condition + QLatin1Char(')');
    return sql;
}

QString DisplayCurrencySql(std::int32_t currId)
{
    // An id below 1 stands for no single currency, so the totals take the main currency's sign and
    // format.
    if (currId < 1)
        return QStringLiteral("SELECT * FROM [Currency] WHERE bMain=true");
    return QString::asprintf("SELECT * FROM [Currency] WHERE nID=%d", currId);
}

LoanRow ReadLoanRow(const Recordset& rs)
{
    LoanRow row;
    auto& c = row.cells;
    c[1] = FormatDateInt(rs.GetLong("nDate"));
    const std::uint8_t action = rs.GetByte("nAction");
    c[2] = action == 0 ? kLent : kBorrowed;
    // A NULL name (a database written elsewhere) shows as an empty cell, like an empty name.
    c[3] = rs.GetText("sPerson", true);
    c[5] = FormatDateText(rs.GetDate("dateIntRe"));
    // A loan whose currency row is gone shows the plain grouped amount (layout 1, no sign).
    const bool noCurrency = rs.IsNull("nShowFormat");
    const std::int16_t format = noCurrency ? kPlainFormat : rs.GetShort("nShowFormat");
    const QString sign = noCurrency ? QString() : rs.GetText("sSign", true);
    // A loan lent out is stored negative: 100.00 lent is -10000, negated to 10000 and shown as
    // 100.00. The 64-bit copy lets the lowest 32-bit value be negated too.
    std::int64_t amount = rs.GetLong("nInOut");
    if (action == 0)
        amount = -amount;
    c[4] = FormatMoneyText(format, sign, double(amount) * 0.01);
    c[8] = rs.IsNull("sAccountName") ? kCash : rs.GetText("sAccountName");
    c[9] = rs.GetText("sRemark", true);
    // Repayments move the other way, so here the borrowed loans are the ones negated. Without
    // repayments the cell stays empty instead of showing a zero.
    if (!rs.IsNull("nReMoney")) {
        std::int64_t repaid = rs.GetLong("nReMoney");
        if (action != 0)
            repaid = -repaid;
        c[6] = FormatMoneyText(format, sign, double(repaid) * 0.01);
    }
    const bool settled = rs.GetByte("nOK") != 0;
    c[7] = settled ? kSettled : QString();
    row.back = action == 0 ? QColor(255, 240, 255) : QColor(240, 250, 255);
    row.text = settled ? QColor(0, 0, 120) : QColor(0, 0, 0);
    row.id = rs.GetLong("nID");
    return row;
}

void LoanTotals::AddLoan(const Recordset& rs, bool oneCurrency)
{
    if (rs.GetByte("nOK") != 0)
        return;  // settled loans count in neither total
    AddRepayment(rs, oneCurrency);
}

// The stored signs do the netting, so loans and repayments share this code. Lending 100.00 is
// stored as -10000 and raises lentHundredths to 10000; a repayment of 30.00 is stored as 3000 and
// lowers it to 7000, the part still out.
void LoanTotals::AddRepayment(const Recordset& rs, bool oneCurrency)
{
    const std::uint8_t action = rs.GetByte("nAction");
    if (oneCurrency) {
        const std::int32_t v = rs.GetLong("nInOut");
        if (action == 0)
            lentHundredths -= v;
        else
            owedHundredths += v;
    } else {
        // This value is summed in currency units, so FinishTotals does not scale it by 0.01 as it
        // does the hundredths.
        const double v = rs.GetDouble("fConversionInOut");
        if (action == 0)
            lentUnits -= v;
        else
            owedUnits += v;
    }
}

TotalsText FinishTotals(Recordset& rs, Connection* conn, LoanTotals& totals, bool oneCurrency,
                        std::int32_t currId, const QString& personFilter)
{
    // The totals must already hold the open loans; this pass takes their repayments off.
    rs.Open(RepaymentSql(oneCurrency, currId, personFilter), conn);
    for (; !rs.IsEOF(); rs.MoveNext())
        totals.AddRepayment(rs, oneCurrency);
    rs.Close();

    rs.Open(DisplayCurrencySql(currId), conn);
    // No main currency, or a current currency without its row: the totals show the plain
    // grouped amount, as a loan without its currency row does.
    const bool noCurrency = rs.IsEOF() || rs.IsNull("nShowFormat");
    const QString sign = noCurrency ? QString() : rs.GetText("sSign", true);
    const std::int16_t format = noCurrency ? kPlainFormat : rs.GetShort("nShowFormat");
    rs.Close();

    // The pair shown is picked by currId, while oneCurrency picked the pair that was summed, so a
    // currId of 1 or more goes with oneCurrency true.
    const double lent = currId >= 1 ? double(totals.lentHundredths) * 0.01 : totals.lentUnits;
    const double owed = currId >= 1 ? double(totals.owedHundredths) * 0.01 : totals.owedUnits;
    return {QStringLiteral("未收回：%1").arg(FormatMoneyText(format, sign, lent)),
            QStringLiteral("欠别人：%1").arg(FormatMoneyText(format, sign, owed))};
}

TotalsText RunLoanList(Recordset& rs, Connection* conn, bool oneCurrency, std::int32_t currId,
                       const QString& personFilter, const std::function<void(const LoanRow&)>& onRow)
{
    LoanTotals totals;
    rs.Open(LoanListSql(oneCurrency, currId, personFilter), conn);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const LoanRow row = ReadLoanRow(rs);
        // An empty callback is allowed for a caller that wants just the totals.
        if (onRow)
            onRow(row);
        totals.AddLoan(rs, oneCurrency);
    }
    rs.Close();
    return FinishTotals(rs, conn, totals, oneCurrency, currId, personFilter);
}

}  // namespace loans
