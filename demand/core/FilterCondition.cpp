/*
 * Turns the choices of a filter into the text that follows WHERE in the record query.
 * BuildCondition joins a date range and the fragment of the chosen node; FilterQueryCondition then
 * narrows that result by account and currency. The fixed nodes come from a constant table.
 */
#include "FilterCondition.h"

namespace demand {

namespace {
// The third value is the position of the parent row in this table, -1 for the root: 借贷 and 还款 hold
// 7, the row of 借贷、还款. Moving a row means renumbering them.
const FixedFilterNode kFixed[kFixedFilterNodeCount] = {
    {23060, "所有记录", -1, 0, kFilterAll},
    {23061, "收支", 0, 1, kFilterInOut},
    {23062, "收入", 1, 2, kFilterIncome},
    {23063, "支出", 1, 3, kFilterExpense},
    {23064, "结算", 0, 4, kFilterSettle},
    {23065, "存取款、转帐", 0, 5, kFilterTransfer},
    {23072, "兑换", 0, 11, kFilterExchange},
    {23069, "借贷、还款", 0, 8, kFilterLoanRepay},
    {23070, "借贷", 7, 8, kFilterLoan},
    {23071, "还款", 7, 9, kFilterRepay},
};
}  // namespace

const FixedFilterNode* FixedFilterNodes() { return kFixed; }

QString FilterFragment(const FilterNode& node)
{
    switch (node.nKind) {
    case kFilterInOut: return QString::asprintf("AND InOut.nType=%d", 1);
    // A zero amount falls on the income side, so the two kinds never overlap.
    case kFilterIncome: return QString::asprintf("AND InOut.nType=%d AND nInOut>=0", 1);
    case kFilterExpense: return QString::asprintf("AND InOut.nType=%d AND nInOut<0", 1);
    case kFilterSettle: return QString::asprintf("AND InOut.nType=%d", 2);
    case kFilterTransfer: return QString::asprintf("AND(InOut.nType=%d OR InOut.nType=%d)", 4, 101);
    case kFilterExchange: return QString::asprintf("AND(InOut.nType=%d OR InOut.nType=%d)", 6, 103);
    case kFilterLoanRepay: return QString::asprintf("AND(InOut.nType=%d OR InOut.nType=%d)", 5, 102);
    case kFilterLoan: return QString::asprintf("AND InOut.nType=%d", 5);
    case kFilterRepay: return QString::asprintf("AND InOut.nType=%d", 102);
    case kFilterCategory: return QString::asprintf("AND InOut.nType=%d AND InExpSort.nID=%d", 1, int(node.nID));
    case kFilterSubCategory:
        return QString::asprintf("AND InOut.nType=%d AND InExpSubSort.nID=%d", 1, int(node.nID));
    default: return QString();  // 所有记录, and kinds without a fragment
    }
}

QString BuildCondition(const QDate& start, const QDate& end, const FilterNode& node)
{
    const auto ymd = [](const QDate& d) { return QString::asprintf("%04d%02d%02d", d.year(), d.month(), d.day()); };
    // Both days are included. The fragment starts with AND and no blank, so the closing bracket
    // must come right before it: (nDate>=20240301 AND nDate<=20240331)AND InOut.nType=2.
    return QStringLiteral("(nDate>=") + ymd(start) + QStringLiteral(" AND nDate<=") + ymd(end) + QLatin1Char(')')
        + FilterFragment(node);
}

QString FilterQueryCondition(const QString& built, const FilterChoice& choice)
{
    QString account, currency;
    // Account 0 is a real choice, the cash account, while currency 0 below means no restriction.
    if (choice.hasAccount && choice.accountData >= 0)
        account = QString::asprintf("nAccountID=%lld", static_cast<long long>(choice.accountData));
    if (choice.hasCurrency && choice.currencyData > 0)
        currency = QString::asprintf("nCurrID=%lld", static_cast<long long>(choice.currencyData));
    if (account.isEmpty() && currency.isEmpty())
        return built;
    // The brackets keep an OR inside the built text from escaping the added AND terms.
    QString text = QLatin1Char('(') + built + QLatin1Char(')');
    if (!account.isEmpty())
        text += QStringLiteral(" AND ") + account;
    if (!currency.isEmpty())
        text += QStringLiteral(" AND ") + currency;
    return text;
}

// 31 March gives 1 March.
QDate DefaultStartDate(const QDate& today) { return today.addDays(-30); }

}  // namespace demand
