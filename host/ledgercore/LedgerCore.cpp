/*
 * Adds, reads, edits and deletes money movements, each kept in InOut as one leg or as a pair of
 * legs. LegsOf turns the caller's MovementInput into legs and CheckInput tests both; then,
 * normally inside InTransaction, AskOpenings settles the opening row of each chain (one account in
 * one currency) before PostLeg or the IOTableOper calls write the legs. ReadMovement goes the
 * other way: it finds a leg's partner and lets ViewOf rebuild the input. The two legs of a pair
 * are matched by position, so they must stay on the same date with consecutive serials, first leg
 * first. MovementBatch runs many adds while sharing one set of lookups and known opening dates.
 */
#include "LedgerCore.h"

#include "Database.h"
#include "IOTableOper.h"
#include "MoneyText.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <limits>
#include <utility>

namespace ledger {

namespace {
// Rows of these two types belong to a Loanbook or LNReturn row. When none points at them,
// EditMovement still refuses them, while DeleteMovement lets them go.
constexpr std::int16_t kLoanType = 5;
constexpr std::int16_t kRepayType = 102;

// LegFrom reads these columns by index, so the order here and there must change together. The
// trailing space lets a WHERE clause be appended directly.
const char kLegColumns[] = "SELECT nID, nDate, nSerial, nType, nAccountID, nCurrID, nInOut, nSurplus, nSubSortID, "
                           "sRemark FROM InOut ";

// Amounts are computed in 64 bits and tested here before being narrowed. Negating -2147483648, for
// example, gives 2147483648, which no 32-bit column value can hold.
bool FitsLong(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// The leg with the lower serial of a pair. Its partner has the next serial and this type plus
// kPairOffset.
bool IsFirstLeg(std::int16_t t)
{
    return t == kDepositType || t == kTransferOutType || t == kExchangeOutType;
}

bool IsSecondLeg(std::int16_t t)
{
    return t == kDepositType + kPairOffset || t == kTransferOutType + kPairOffset || t == kExchangeOutType + kPairOffset;
}

// Throws instead of returning a refusal: the entry points call this before their transaction
// starts, so a missing connection reaches the caller as DbError and not as a MoveResult.
Connection& Conn(IOTableOper& oper)
{
    if (!oper.m_pConnection)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库连接。"));
    return *oper.m_pConnection;
}

MoveResult Refused(QString text)
{
    MoveResult r;
    r.outcome = MoveOutcome::Refused;
    r.message = std::move(text);
    return r;
}

// Expects a statement built on kLegColumns whose Step has just returned true.
MovementLeg LegFrom(const Statement& st)
{
    MovementLeg l;
    l.nID = st.GetLong(0);
    l.nDate = st.GetLong(1);
    l.nSerial = st.GetLong(2);
    l.nType = st.GetShort(3);
    l.nAccountID = st.GetLong(4);
    l.nCurrID = st.GetLong(5);
    l.nInOut = st.GetLong(6);
    l.nSurplus = st.GetLong(7);
    l.nSubSortID = st.GetLong(8);
    l.sRemark = st.GetText(9, true);
    return l;
}

std::optional<MovementLeg> LegByID(Connection& conn, std::int32_t id)
{
    Statement st(conn, std::string(kLegColumns) + "WHERE nID=?1");
    st.Bind(id);
    if (!st.Step())
        return std::nullopt;
    return LegFrom(st);
}

// Finds a leg by its position, which is how the partner of a known leg is looked up. nullopt means
// that place holds no row of the wanted type.
std::optional<MovementLeg> LegAt(Connection& conn, std::int32_t date, std::int32_t serial, std::int32_t type)
{
    Statement st(conn, std::string(kLegColumns) + "WHERE nDate=?1 AND nSerial=?2 AND nType=?3");
    st.Bind(date, serial, type);
    if (!st.Step())
        return std::nullopt;
    return LegFrom(st);
}

// The statement must take one parameter and select an ID as its first column. -1 stands for no
// row, which is why callers test for >= 0.
std::int32_t FirstID(Connection& conn, const char* sql, std::int32_t id)
{
    Statement st(conn, sql);
    st.Bind(id);
    return st.Step() ? st.GetLong(0) : -1;
}

bool CountsAny(Connection& conn, const char* sql, std::int32_t id)
{
    Statement st(conn, sql);
    st.Bind(id);
    return st.Step() && st.GetInt64(0) > 0;
}

// The movement in the caller's terms, read from its legs.
MovementInput ViewOf(const std::vector<MovementLeg>& legs)
{
    // Needs at least one leg, and for a pair the first leg must come first, since the kind and the
    // main account are taken from it.
    const MovementLeg& a = legs.front();
    MovementInput in;
    in.nDate = a.nDate;
    in.nAccountID = a.nAccountID;
    in.nCurrID = a.nCurrID;
    in.nSubSortID = a.nSubSortID;
    in.nType = a.nType;
    in.sRemark = a.sRemark;
    // The fallback for legs that match no richer kind below: the raw type with the signed amount
    // as stored.
    in.kind = MoveKind::Single;
    in.nAmount = a.nInOut;
    // Widened before negating, because the negative of the lowest 32-bit value would overflow.
    const std::int64_t negated = -std::int64_t(a.nInOut);
    if (legs.size() == 2) {
        const MovementLeg& b = legs[1];
        // A pair carries no sub-category, so whatever the first leg stores there is dropped.
        in.nSubSortID = -1;
        if (!FitsLong(negated))
            return in;
        switch (a.nType) {
        case kDepositType:
            // Deposit and Withdraw share one type, and the sign on the account's leg tells them
            // apart: +500 reads as a Deposit of 500, -500 as a Withdraw of 500.
            in.kind = a.nInOut >= 0 ? MoveKind::Deposit : MoveKind::Withdraw;
            in.nAmount = std::int32_t(std::abs(std::int64_t(a.nInOut)));
            break;
        case kTransferOutType:
            in.kind = MoveKind::Transfer;
            // The outgoing leg is stored negative, so -300 becomes an amount of 300. A leg stored
            // with the opposite sign gives a negative amount, which CheckInput refuses if it is
            // submitted again.
            in.nAmount = std::int32_t(negated);
            in.nToAccountID = b.nAccountID;
            break;
        case kExchangeOutType:
            in.kind = MoveKind::Exchange;
            in.nAmount = std::int32_t(negated);
            in.nToAccountID = b.nAccountID;
            in.nToCurrID = b.nCurrID;
            in.nToAmount = b.nInOut;
            break;
        default:
            break;
        }
        return in;
    }
    // The one amount that cannot be negated in 32 bits stays a Single, keeping its sign.
    if (a.nType == kIncomeExpenseType && FitsLong(negated)) {
        in.kind = a.nInOut >= 0 ? MoveKind::Income : MoveKind::Expense;
        in.nAmount = a.nInOut >= 0 ? a.nInOut : std::int32_t(negated);
    } else if (a.nType == kSettlementType) {
        in.kind = MoveKind::Settle;
        // A settlement is stated as the balance it leaves, not as the change. A row that took the
        // balance from 100 to 130 has nInOut 30 and yields 130 here.
        in.nAmount = a.nSurplus;
    }
    return in;
}

// Call it when at least one of the two owner IDs is set. The loan is named first when both are.
QString OwnedRefusal(const StoredMovement& s, bool deleting)
{
    const QString verb = deleting ? QStringLiteral("删除") : QStringLiteral("修改");
    if (s.nLoanID >= 0)
        return QStringLiteral("该记录属于借贷管理（借贷 %1），请在借贷管理中%2。").arg(s.nLoanID).arg(verb);
    return QStringLiteral("该记录属于借贷管理（还款 %1），请在借贷管理中%2。").arg(s.nReturnID).arg(verb);
}

// What CheckInput reads besides the movement: whether an account, a currency and a sub-category
// exist, and an account's enabled flag. Kept once read: a batch writes only InOut, so what these
// tables say stays as read for as long as it runs.
class Lookups {
public:
    // Holds the connection by reference, so the connection must outlive this object.
    explicit Lookups(Connection& conn) : m_conn(conn) {}
    Connection& conn() const { return m_conn; }

    // An account a leg may be posted to: cash, or a row of Account; one the movement did not use
    // before must be enabled as well. Empty when it may.
    QString AccountRefusal(std::int32_t account, bool mustBeEnabled)
    {
        // Cash passes before any query, so it needs no row in Account and cannot be refused as
        // disabled.
        if (account == kCashAccount)
            return {};
        auto it = m_accounts.find(account);
        if (it == m_accounts.end()) {
            Statement st(m_conn, "SELECT bEnable FROM Account WHERE nID=?1");
            st.Bind(account);
            // A missing row is remembered as a state of its own, so asking again about an unknown
            // account costs no second query. mustBeEnabled is applied to the remembered state
            // afterwards, which lets one entry answer both questions.
            const int state = !st.Step() ? kNoRow : st.GetBool(0) ? kEnabled : kDisabled;
            it = m_accounts.emplace(account, state).first;
        }
        if (it->second == kNoRow)
            return QStringLiteral("没有 nID 为 %1 的帐户。").arg(account);
        if (mustBeEnabled && it->second == kDisabled)
            return QStringLiteral("帐户 %1 已停用，记录没有保存。").arg(account);
        return {};
    }

    bool CurrencyExists(std::int32_t curr)
    {
        auto it = m_currencies.find(curr);
        if (it == m_currencies.end())
            it = m_currencies.emplace(curr, CountsAny(m_conn, "SELECT count(*) FROM [Currency] WHERE nID=?1", curr)).first;
        return it->second;
    }

    // The type of the sub-category's category (0 income), nullopt when either is missing.
    std::optional<std::int64_t> CategoryType(std::int32_t subsort)
    {
        auto it = m_categoryTypes.find(subsort);
        if (it == m_categoryTypes.end()) {
            // The LEFT JOIN still returns a row when the parent category is gone, with a NULL
            // type. That case and a missing sub-category both end as nullopt, and the nullopt is
            // kept like a found type.
            Statement st(m_conn, "SELECT InExpSort.nType FROM InExpSubSort LEFT JOIN InExpSort "
                                 "ON InExpSubSort.nParentID = InExpSort.nID WHERE InExpSubSort.nID=?1");
            st.Bind(subsort);
            std::optional<std::int64_t> type;
            if (st.Step() && !st.IsNull(0))
                type = st.GetInt64(0);
            it = m_categoryTypes.emplace(subsort, type).first;
        }
        return it->second;
    }

    // A row of InExpSubSort, whatever its category.
    bool SubSortExists(std::int32_t subsort)
    {
        auto it = m_subsorts.find(subsort);
        if (it == m_subsorts.end())
            it = m_subsorts.emplace(subsort, CountsAny(m_conn, "SELECT count(*) FROM InExpSubSort WHERE nID=?1", subsort))
                     .first;
        return it->second;
    }

private:
    enum { kNoRow, kDisabled, kEnabled };
    Connection& m_conn;
    std::unordered_map<std::int32_t, int> m_accounts;
    std::unordered_map<std::int32_t, bool> m_currencies;
    std::unordered_map<std::int32_t, std::optional<std::int64_t>> m_categoryTypes;
    std::unordered_map<std::int32_t, bool> m_subsorts;
};

// Empty when in may be written in place of old (nullptr for an add); else why not.
QString CheckInput(Lookups& look, const MovementInput& in, const std::vector<MovementLeg>& legs,
                   const StoredMovement* old)
{
    const QDate date = DateIntToDate(in.nDate);
    // Two separate tests: a date value below 10000101 is refused even if it converts to a valid
    // QDate.
    if (!date.isValid() || in.nDate < 10000101)
        return QStringLiteral("日期无效，记录没有保存。");
    // A Single names its row type directly and carries a signed amount, so its type is checked
    // against a fixed list and its amount may be zero or negative.
    if (in.kind == MoveKind::Single) {
        static const std::int16_t known[] = {0, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103};
        if (std::find(std::begin(known), std::end(known), in.nType) == std::end(known))
            return QStringLiteral("记录类型 %1 无效，记录没有保存。").arg(in.nType);
        // Opening rows come into being through TestAndAddStartMoney while AskOpenings runs, so
        // they cannot be added as ordinary movements.
        if (!old && in.nType == kOpeningType)
            return QStringLiteral("开户记录由开户询问添加，记录没有保存。");
        // Keeps an edit through Single from collapsing a pair into one row or from turning one row
        // type into another.
        if (old && (old->legs.size() != 1 || old->legs.front().nType != in.nType))
            return QStringLiteral("修改记录不能改变它的类型。");
    } else {
        // For these kinds the amount is a magnitude and LegsOf supplies the sign. Settle is exempt
        // because the balance it states may be zero or negative.
        if (in.kind != MoveKind::Settle && in.nAmount <= 0)
            return in.kind == MoveKind::Transfer || in.kind == MoveKind::Exchange
                       ? QStringLiteral("金额必须大于 0（转出、兑出的一方记为负数，转入、兑入的一方记为正数），记录没有保存。")
                       : QStringLiteral("金额必须大于 0，记录没有保存。");
        if (in.kind == MoveKind::Exchange && in.nToAmount <= 0)
            return QStringLiteral("兑入的金额必须大于 0，记录没有保存。");
    }
    switch (in.kind) {
    case MoveKind::Expense:
    case MoveKind::Income: {
        if (in.nSubSortID == -1)
            return QStringLiteral("请选择收支类别，记录没有保存。");
        const std::optional<std::int64_t> type = look.CategoryType(in.nSubSortID);
        if (!type)
            return QStringLiteral("没有 nID 为 %1 的收支类别。").arg(in.nSubSortID);
        // Category type 0 is income and every other value counts as expense. The movement's
        // direction must agree with it.
        const bool incomeCategory = *type == 0;
        if (incomeCategory != (in.kind == MoveKind::Income))
            return incomeCategory ? QStringLiteral("类别 %1 是收入类别，不能记为支出，记录没有保存。").arg(in.nSubSortID)
                                  : QStringLiteral("类别 %1 是支出类别，不能记为收入，记录没有保存。").arg(in.nSubSortID);
        break;
    }
    case MoveKind::Transfer:
        if (in.nToAccountID == in.nAccountID)
            return QStringLiteral("转出和转入的帐户不能相同，记录没有保存。");
        break;
    case MoveKind::Deposit:
    case MoveKind::Withdraw:
        // LegsOf puts the second leg on cash, so cash as the chosen account would place both legs
        // on the same chain.
        if (in.nAccountID == kCashAccount)
            return QStringLiteral("存取是现金和一个帐户之间的往来：请选择现金以外的帐户，记录没有保存。");
        break;
    case MoveKind::Exchange:
        // An exchange may stay within one account, so differing currencies are what keep its two
        // legs on separate chains.
        if (in.nToCurrID == in.nCurrID)
            return QStringLiteral("兑换的两种币种不能相同，记录没有保存。");
        break;
    case MoveKind::Single:
        // -1 means no sub-category. A Single needs the row to exist, but its income or expense
        // side is not compared with the sign of the amount.
        if (in.nSubSortID != -1 && !look.SubSortExists(in.nSubSortID))
            return QStringLiteral("没有 nID 为 %1 的收支类别。").arg(in.nSubSortID);
        break;
    case MoveKind::Settle:
        break;
    }
    // Tests the legs and not the input's fields, so the account an exchange falls back to is
    // covered as well.
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const MovementLeg& l = legs[i];
        // A new choice of account must be one offered (enabled); a single row of a given type,
        // which no choice offered, only needs its account to exist.
        const bool kept = old && std::any_of(old->legs.begin(), old->legs.end(), [&](const MovementLeg& o) {
            return o.nAccountID == l.nAccountID;
        });
        const QString why = look.AccountRefusal(l.nAccountID, in.kind != MoveKind::Single && !kept);
        if (!why.isEmpty())
            return why;
        if (!look.CurrencyExists(l.nCurrID))
            return QStringLiteral("没有 nID 为 %1 的币种。").arg(l.nCurrID);
    }
    return {};
}

// The opening question for every chain the legs post to, before any leg: an opening row dated
// on the movement's day then comes before both legs. openingOf(leg) gives the chain's opening
// date, asking for one when it has none (-1 declined). false: r says why nothing is written.
template <class OpeningOf>
bool AskOpenings(const std::vector<MovementLeg>& legs, MoveResult& r, OpeningOf&& openingOf)
{
    for (std::size_t i = 0; i < legs.size(); ++i) {
        const MovementLeg& l = legs[i];
        // Both legs on one chain need one answer, so the second does not raise the question again.
        if (i > 0 && l.nAccountID == legs[0].nAccountID && l.nCurrID == legs[0].nCurrID)
            continue;
        const std::int32_t opening = openingOf(l);
        if (opening < 0) {
            r.outcome = MoveOutcome::Declined;
            r.message = QStringLiteral("帐户 %1 在币种 %2 下没有开户记录，记录未保存。").arg(l.nAccountID).arg(l.nCurrID);
            return false;
        }
        // A leg on the opening day itself is allowed. With an opening on 20240110, a leg dated
        // 20240110 passes and one dated 20240109 is refused.
        if (opening > l.nDate) {
            r.outcome = MoveOutcome::BeforeOpening;
            r.message = QStringLiteral("记录日期 %1 早于开户日期 %2，记录未保存。")
                            .arg(FormatDateInt(l.nDate), FormatDateInt(opening));
            return false;
        }
    }
    return true;
}

// TestAndAddStartMoney may write an opening row, so call this inside the transaction that posts
// the legs. A later refusal then removes that row too.
bool AskOpenings(IOTableOper& oper, const std::vector<MovementLeg>& legs, bool bOneCurrency, MoveResult& r)
{
    return AskOpenings(legs, r, [&](const MovementLeg& l) {
        return oper.TestAndAddStartMoney(l.nAccountID, l.nCurrID, l.nDate, bOneCurrency);
    });
}

// Posts one leg last on its date. A settlement's amount is what brings the chain's balance on
// that date to the stated one.
std::int32_t PostLeg(IOTableOper& oper, MovementLeg leg, const MovementInput& in)
{
    // The amount is worked out when the caller stated a balance. A Single of the settlement type
    // is posted with the amount it was given.
    if (leg.nType == kSettlementType && in.kind == MoveKind::Settle) {
        // The leg goes last on its date, so rows of that same date count towards the balance
        // before it. A chain with no row up to then starts from 0.
        Statement st(Conn(oper), "SELECT nSurplus FROM InOut WHERE nAccountID=?1 AND nCurrID=?2 AND nDate<=?3 "
                                 "ORDER BY nDate DESC, nSerial DESC LIMIT 1");
        st.Bind(leg.nAccountID, leg.nCurrID, leg.nDate);
        const std::int64_t before = st.Step() ? st.GetInt64(0) : 0;
        // With 250 before and a stated balance of 400 the leg becomes +150; with a stated balance
        // of 100 it becomes -150.
        const std::int64_t x = std::int64_t(in.nAmount) - before;
        // Thrown because rows may already have been written by now: the catch in InTransaction
        // rolls them back and turns the text into a Refused result.
        if (!FitsLong(x))
            throw LedgerRefusal(QStringLiteral("结算余额与此前的余额相差超出可记录的范围，记录没有保存。"));
        leg.nInOut = std::int32_t(x);
    }
    return oper.AddInOut(leg.nAccountID, leg.nCurrID, leg.nInOut, leg.nDate, leg.nSubSortID, leg.sRemark, leg.nType);
}

// Order matters: second must follow first directly. ReadMovement looks for a partner exactly one
// serial away, so a pair that fails this test would later be read as two lone rows.
bool Adjacent(Connection& conn, std::int32_t first, std::int32_t second)
{
    const auto a = LegByID(conn, first);
    const auto b = LegByID(conn, second);
    return a && b && a->nDate == b->nDate && b->nSerial == a->nSerial + 1;
}

// Runs body(r) in one transaction and commits it when body returns true. A refusal of the
// ledger's rolls everything back and comes back Refused; a database error is thrown after it.
template <class Body>
MoveResult InTransaction(Connection& conn, Body&& body)
{
    MoveResult r;
    try {
        Transaction tx(conn);
        // Returning without Commit abandons the writes, while r still carries the outcome and
        // message that body set.
        if (!body(r))
            return r;
        tx.Commit();
    } catch (const LedgerRefusal& e) {
        // Builds a new result, so IDs already collected in r for rows that were rolled back do not
        // reach the caller.
        return Refused(e.text());
    }
    return r;
}
}  // namespace

// Gives a pair with its first leg in front and the partner's type raised by kPairOffset.
// ReadMovement and ViewOf depend on that order, and callers post the legs in it so that the
// serials follow.
std::vector<MovementLeg> LegsOf(const MovementInput& in)
{
    auto leg = [&](std::int32_t account, std::int32_t curr, std::int64_t amount, std::int16_t type,
                   std::int32_t subsort = -1) {
        MovementLeg l;
        l.nDate = in.nDate;
        l.nAccountID = account;
        l.nCurrID = curr;
        // This runs before CheckInput, so it must cope with any amount. The 0 is not posted: an
        // amount whose negative does not fit is itself negative, and CheckInput refuses it for the
        // kinds that negate.
        l.nInOut = FitsLong(amount) ? std::int32_t(amount) : 0;
        l.nType = type;
        l.nSubSortID = subsort;
        l.sRemark = in.sRemark;
        return l;
    };
    const std::int64_t x = in.nAmount;
    switch (in.kind) {
    case MoveKind::Expense:
        return {leg(in.nAccountID, in.nCurrID, -x, kIncomeExpenseType, in.nSubSortID)};
    case MoveKind::Income:
        return {leg(in.nAccountID, in.nCurrID, x, kIncomeExpenseType, in.nSubSortID)};
    case MoveKind::Transfer:
        return {leg(in.nAccountID, in.nCurrID, -x, kTransferOutType),
                leg(in.nToAccountID, in.nCurrID, x, kTransferOutType + kPairOffset)};
    case MoveKind::Deposit:
        // The chosen account holds the first leg for both Deposit and Withdraw, and only the signs
        // differ. Withdrawing 200 gives -200 on the account and +200 on cash.
        return {leg(in.nAccountID, in.nCurrID, x, kDepositType),
                leg(kCashAccount, in.nCurrID, -x, kDepositType + kPairOffset)};
    case MoveKind::Withdraw:
        return {leg(in.nAccountID, in.nCurrID, -x, kDepositType),
                leg(kCashAccount, in.nCurrID, x, kDepositType + kPairOffset)};
    case MoveKind::Exchange:
        // A negative nToAccountID means the exchange stays within the same account.
        return {leg(in.nAccountID, in.nCurrID, -x, kExchangeOutType),
                leg(in.nToAccountID < 0 ? in.nAccountID : in.nToAccountID, in.nToCurrID, in.nToAmount,
                    kExchangeOutType + kPairOffset)};
    case MoveKind::Settle:
        // The 0 is a placeholder. PostLeg or EditMovement computes the amount once the balance
        // before the settlement is known.
        return {leg(in.nAccountID, in.nCurrID, 0, kSettlementType)};
    case MoveKind::Single:
        return {leg(in.nAccountID, in.nCurrID, x, in.nType, in.nSubSortID)};
    }
    return {};
}

// Either leg's ID yields the whole movement. given records the position in legs of the one that
// was asked for, which ApplyLegChange uses to apply a change to the right side.
std::optional<StoredMovement> ReadMovement(Connection& conn, std::int32_t nID)
{
    const std::optional<MovementLeg> leg = LegByID(conn, nID);
    if (!leg)
        return std::nullopt;
    StoredMovement s;
    if (IsFirstLeg(leg->nType)) {
        s.legs.push_back(*leg);
        // Without a partner the movement keeps one leg instead of failing, and ViewOf then
        // describes it as a lone row.
        if (const auto other = LegAt(conn, leg->nDate, leg->nSerial + 1, leg->nType + kPairOffset))
            s.legs.push_back(*other);
    } else if (IsSecondLeg(leg->nType)) {
        // For a second leg at serial 8 the partner is sought at serial 7 and pushed first, so the
        // leg asked for ends up at index 1.
        if (const auto other = LegAt(conn, leg->nDate, leg->nSerial - 1, leg->nType - kPairOffset)) {
            s.legs.push_back(*other);
            s.given = 1;
        }
        s.legs.push_back(*leg);
    } else {
        s.legs.push_back(*leg);
    }
    s.input = ViewOf(s.legs);
    // Either leg may be the one a loan or repayment row points at, so both are searched until each
    // kind of owner is found.
    for (const MovementLeg& l : s.legs) {
        if (s.nLoanID < 0)
            s.nLoanID = FirstID(conn, "SELECT nID FROM Loanbook WHERE nInOutID=?1 ORDER BY nID LIMIT 1", l.nID);
        if (s.nReturnID < 0)
            s.nReturnID = FirstID(conn, "SELECT nID FROM LNReturn WHERE nInOutID=?1 ORDER BY nID LIMIT 1", l.nID);
    }
    return s;
}

// The checks run before the transaction, so a refused input starts none. On success nIDs lists the
// new rows in leg order.
MoveResult AddMovement(IOTableOper& oper, const MovementInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    Lookups look(conn);
    const std::vector<MovementLeg> legs = LegsOf(in);
    const QString why = CheckInput(look, in, legs, nullptr);
    if (!why.isEmpty())
        return Refused(why);
    return InTransaction(conn, [&](MoveResult& r) {
        if (!AskOpenings(oper, legs, bOneCurrency, r))
            return false;
        for (const MovementLeg& l : legs)
            r.nIDs.push_back(PostLeg(oper, l, in));
        return true;
    });
}

// Lives as long as the batch, so repeated accounts, currencies and categories are read once, and a
// chain whose opening was declined is not asked about again.
struct MovementBatch::State {
    explicit State(Connection& conn) : look(conn) {}
    Lookups look;
    // Each chain's opening date as found or added, -1 when its question was declined.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> openings;
};

// Throws DbError when oper has no connection. The lookups keep a reference to that connection, so
// it must stay in place until the batch is destroyed.
MovementBatch::MovementBatch(IOTableOper& oper, bool bOneCurrency)
    : m_oper(oper), m_bOneCurrency(bOneCurrency), m_state(std::make_unique<State>(Conn(oper)))
{
}

// Defined here because destroying the unique_ptr needs the complete State.
MovementBatch::~MovementBatch() = default;

MoveResult MovementBatch::Add(const MovementInput& in)
{
    State& s = *m_state;
    const std::vector<MovementLeg> legs = LegsOf(in);
    const QString why = CheckInput(s.look, in, legs, nullptr);
    if (!why.isEmpty())
        return Refused(why);
    // Declined chains count as known too; their stored -1 makes AskOpenings answer Declined
    // without a new question.
    auto known = [&](const MovementLeg& l) { return s.openings.count({l.nAccountID, l.nCurrID}) != 0; };

    // With the opening date already known there is no question to ask and no opening row to add,
    // so the single leg is posted without the transaction used below.
    if (legs.size() == 1 && known(legs.front())) {
        MoveResult r;
        if (!AskOpenings(legs, r, [&](const MovementLeg& l) { return s.openings.at({l.nAccountID, l.nCurrID}); }))
            return r;
        try {
            r.nIDs.push_back(PostLeg(m_oper, legs.front(), in));
        } catch (const LedgerRefusal& e) {
            // There is no InTransaction on this path, so a ledger refusal has to be turned into a
            // result here.
            return Refused(e.text());
        }
        return r;
    }

    // An opening row added here is kept in mind only once the movement is written: a refusal
    // rolls it back with the rest.
    std::vector<std::pair<std::pair<std::int32_t, std::int32_t>, std::int32_t>> found;
    MoveResult r = InTransaction(Conn(m_oper), [&](MoveResult& res) {
        const bool asked = AskOpenings(legs, res, [&](const MovementLeg& l) {
            const std::pair<std::int32_t, std::int32_t> chain{l.nAccountID, l.nCurrID};
            if (const auto it = s.openings.find(chain); it != s.openings.end())
                return it->second;
            const std::int32_t opening = m_oper.TestAndAddStartMoney(l.nAccountID, l.nCurrID, l.nDate, m_bOneCurrency);
            if (opening < 0)
                s.openings.emplace(chain, opening);  // declined: nothing was written for it
            else
                found.emplace_back(chain, opening);
            return opening;
        });
        if (!asked)
            return false;
        for (const MovementLeg& l : legs)
            res.nIDs.push_back(PostLeg(m_oper, l, in));
        return true;
    });
    // If a transfer's first chain gains an opening row and its second is declined, the first is
    // rolled back and must not be remembered; the next movement on that chain asks again.
    if (r.Ok())
        s.openings.insert(found.begin(), found.end());
    return r;
}

// Checks the stored movement first, then the new input. Matching legs are then edited in place,
// while a different set is deleted and posted anew, so the IDs in the result may differ from the
// old ones.
MoveResult EditMovement(IOTableOper& oper, std::int32_t nID, const MovementInput& in, bool bOneCurrency)
{
    Connection& conn = Conn(oper);
    const std::optional<StoredMovement> stored = ReadMovement(conn, nID);
    if (!stored)
        return Refused(QStringLiteral("没有 nID 为 %1 的收支记录。").arg(nID));
    if (stored->nLoanID >= 0 || stored->nReturnID >= 0) {
        MoveResult r = Refused(OwnedRefusal(*stored, false));
        // The owner's ID goes back with the refusal, so the caller can lead the user to the loan
        // or repayment concerned.
        r.nLoanID = stored->nLoanID;
        r.nReturnID = stored->nReturnID;
        return r;
    }
    const MovementLeg& first = stored->legs.front();
    if (first.nType == kLoanType || first.nType == kRepayType)
        return Refused(QStringLiteral("nID %1 是%2类型的收支记录，却没有%2指向它：不能修改，只能删除。")
                           .arg(nID)
                           .arg(first.nType == kLoanType ? QStringLiteral("借贷") : QStringLiteral("还款")));
    // Every other row of the chain must come after its opening, so date, account, currency and
    // type are fixed. The amount, remark and sub-category may still change.
    if (first.nType == kOpeningType
        && (in.kind != MoveKind::Single || in.nType != kOpeningType || in.nDate != first.nDate
            || in.nAccountID != first.nAccountID || in.nCurrID != first.nCurrID))
        return Refused(QStringLiteral("开户记录必须留在它的记录链的最前面：只能修改它的金额、备注和类别。"));
    Lookups look(conn);
    const std::vector<MovementLeg> legs = LegsOf(in);
    const QString why = CheckInput(look, in, legs, &*stored);
    if (!why.isEmpty())
        return Refused(why);

    const std::vector<MovementLeg>& old = stored->legs;
    // Compares leg types position by position. Deposit and Withdraw share their types, as do
    // Income and Expense, so switching between them keeps the rows; going from Transfer to Expense
    // does not.
    bool sameShape = legs.size() == old.size();
    for (std::size_t i = 0; sameShape && i < legs.size(); ++i)
        sameShape = legs[i].nType == old[i].nType;

    return InTransaction(conn, [&](MoveResult& r) {
        // Needed for edits as well, since the new account, currency or date may lead to a chain
        // without an opening or to a day before it.
        if (!AskOpenings(oper, legs, bOneCurrency, r))
            return false;
        if (!sameShape) {
            // Another kind: the old legs go, the new ones are posted as an add would post them.
            for (const MovementLeg& o : old)
                oper.DeleteInOut(o.nID);
            for (const MovementLeg& l : legs)
                r.nIDs.push_back(PostLeg(oper, l, in));
            return true;
        }
        if (in.kind == MoveKind::Settle) {
            const MovementLeg& o = old.front();
            const MovementLeg& l = legs.front();
            // For a stored balance of 500 with an own amount of 50, the balance before is 450, so
            // a newly stated 480 gives an amount of 30.
            if (l.nDate == o.nDate && l.nAccountID == o.nAccountID && l.nCurrID == o.nCurrID) {
                // In place: the balance before it is the stored balance less its own amount.
                const std::int64_t x = std::int64_t(in.nAmount) - (std::int64_t(o.nSurplus) - o.nInOut);
                if (!FitsLong(x))
                    throw LedgerRefusal(QStringLiteral("结算余额与此前的余额相差超出可记录的范围，记录没有保存。"));
                r.nIDs.push_back(
                    oper.EditInOut(o.nID, l.nAccountID, l.nCurrID, std::int32_t(x), l.nDate, l.nSubSortID, l.sRemark));
            } else {
                // The old row must go before PostLeg runs, because PostLeg reads the previous
                // balance from the table and would otherwise count the settlement being replaced.
                oper.DeleteInOut(o.nID);
                r.nIDs.push_back(PostLeg(oper, l, in));
            }
            return true;
        }
        for (std::size_t i = 0; i < legs.size(); ++i) {
            const MovementLeg& l = legs[i];
            r.nIDs.push_back(
                oper.EditInOut(old[i].nID, l.nAccountID, l.nCurrID, l.nInOut, l.nDate, l.nSubSortID, l.sRemark));
        }
        // Uses the IDs EditInOut returned and reads both rows afresh, since an edit can change a
        // leg's serial.
        if (r.nIDs.size() == 2 && !Adjacent(conn, r.nIDs[0], r.nIDs[1])) {
            // The ledger placed one leg last on the date (a chain opened later that day): both go
            // last, side by side again.
            for (const std::int32_t id : r.nIDs)
                oper.DeleteInOut(id);
            // These IDs now belong to deleted rows, and the reposted legs supply new ones.
            r.nIDs.clear();
            for (const MovementLeg& l : legs)
                r.nIDs.push_back(PostLeg(oper, l, in));
        }
        return true;
    });
}

// Removes both legs of a pair whichever ID is given, so no half is left behind. nIDs reports the
// deleted rows.
MoveResult DeleteMovement(IOTableOper& oper, std::int32_t nID)
{
    Connection& conn = Conn(oper);
    const std::optional<StoredMovement> stored = ReadMovement(conn, nID);
    if (!stored)
        return Refused(QStringLiteral("没有 nID 为 %1 的收支记录。").arg(nID));
    if (stored->nLoanID >= 0 || stored->nReturnID >= 0) {
        MoveResult r = Refused(OwnedRefusal(*stored, true));
        r.nLoanID = stored->nLoanID;
        r.nReturnID = stored->nReturnID;
        return r;
    }
    const MovementLeg& first = stored->legs.front();
    if (first.nType == kOpeningType) {
        // An opening row may go when it is the only row of its chain. A count of 2 or more means
        // other rows still build on it.
        Statement st(conn, "SELECT count(*) FROM InOut WHERE nAccountID=?1 AND nCurrID=?2");
        st.Bind(first.nAccountID, first.nCurrID);
        if (st.Step() && st.GetInt64(0) > 1)
            return Refused(QStringLiteral("nID %1 是开户记录，它的记录链中还有其他记录，不能删除。").arg(nID));
    }
    return InTransaction(conn, [&](MoveResult& r) {
        for (const MovementLeg& l : stored->legs) {
            oper.DeleteInOut(l.nID);
            r.nIDs.push_back(l.nID);
        }
        return true;
    });
}

// Reads and writes no table: it returns the changed movement, or nullopt with the reason in
// refusal, which may be null. Accounts, currencies and dates are not looked up here.
std::optional<MovementInput> ApplyLegChange(const StoredMovement& stored, const LegChange& change, QString* refusal)
{
    auto refuse = [&](const QString& text) -> std::optional<MovementInput> {
        if (refusal)
            *refusal = text;
        return std::nullopt;
    };
    std::vector<MovementLeg> legs = stored.legs;
    MovementLeg& g = legs[std::size_t(stored.given)];
    // A lone row always comes back as Single with its type kept, even for an income or a
    // settlement. The amount is therefore the signed nInOut, not a magnitude or a stated balance.
    if (legs.size() == 1) {
        MovementInput in;
        in.kind = MoveKind::Single;
        in.nType = g.nType;
        in.nAccountID = change.account.value_or(g.nAccountID);
        in.nCurrID = change.currency.value_or(g.nCurrID);
        in.nAmount = change.amount.value_or(g.nInOut);
        in.nDate = change.date.value_or(g.nDate);
        in.nSubSortID = change.subsort.value_or(g.nSubSortID);
        in.sRemark = change.remark.value_or(g.sRemark);
        return in;
    }
    // given is 0 or 1 for a pair, so 1 - given is the partner's index.
    MovementLeg& o = legs[std::size_t(1 - stored.given)];
    // -1 is let through, because it asks for what a pair already has.
    if (change.subsort && *change.subsort != -1)
        return refuse(QStringLiteral("转账、存取和兑换记录没有收支类别，记录没有修改。"));
    const bool exchange = legs.front().nType == kExchangeOutType;
    if (change.account) {
        if (g.nType == kDepositType + kPairOffset && *change.account != kCashAccount)
            return refuse(QStringLiteral("存取记录的另一方是现金（帐户 0），不能改到别的帐户，记录没有修改。"));
        // The account changes on the chosen leg alone, whereas date and remark below go to both
        // legs, which must share a date to be found as a pair.
        g.nAccountID = *change.account;
    }
    if (change.date)
        g.nDate = o.nDate = *change.date;
    if (change.remark)
        g.sRemark = o.sRemark = *change.remark;
    // The amount takes the chosen leg's own sign. Setting +300 on the incoming leg of a transfer
    // makes the outgoing one -300, and ViewOf reports a Transfer of 300. On a deposit pair a
    // changed sign turns Deposit into Withdraw. An exchange keeps the other side's amount, as the
    // two are in different currencies.
    if (change.amount) {
        g.nInOut = *change.amount;
        if (!exchange) {
            const std::int64_t other = -std::int64_t(*change.amount);
            if (!FitsLong(other))
                return refuse(QStringLiteral("金额超出可记录的范围，记录没有修改。"));
            o.nInOut = std::int32_t(other);
        }
    }
    // Both legs of a transfer or deposit pair are in one currency and move together; in an
    // exchange each side has its own.
    if (change.currency) {
        g.nCurrID = *change.currency;
        if (!exchange)
            o.nCurrID = *change.currency;
    }
    // g and o refer into legs, so the order is still first leg first and the kind is worked out
    // again from the changed values.
    return ViewOf(legs);
}

}  // namespace ledger
