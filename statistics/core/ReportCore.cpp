#include "ReportCore.h"

#include "Database.h"
#include "MoneyText.h"
#include "QueryGuard.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <unordered_map>

namespace report {

namespace {

// Where a movement's amount goes. A loan's or a repayment's movement is known by the Loanbook or
// LNReturn row that points at it; one that none points at goes by its type.
enum class Bucket { None, Income, Expense, Lent, Borrowed, Repaid, Settled };

Bucket ByType(std::int32_t type, std::int64_t amount)
{
    switch (type) {
    case 1: return amount >= 0 ? Bucket::Income : Bucket::Expense;
    case 2: return Bucket::Settled;
    case 5: return amount < 0 ? Bucket::Lent : Bucket::Borrowed;
    case 102: return Bucket::Repaid;
    default: return Bucket::None;
    }
}

Bucket Pointed(bool byLoan, std::int64_t amount)
{
    if (byLoan)
        return amount < 0 ? Bucket::Lent : Bucket::Borrowed;
    return Bucket::Repaid;
}

void AddApart(ApartSums& a, Bucket b, std::int64_t v)
{
    switch (b) {
    case Bucket::Lent: a.nLent -= v; break;
    case Bucket::Borrowed: a.nBorrowed += v; break;
    case Bucket::Repaid: a.nRepaid += v; break;
    case Bucket::Settled: a.nSettled += v; break;
    default: break;
    }
}

QString Ymd(std::int32_t d) { return QString::number(d); }

// The choice as statement text: all values are numbers of the choice, written in.
struct Terms {
    std::int32_t from, to;
    std::int32_t account, curr;
    bool converted;

    // The amount a figure sums: the movement's own, or its conversion rounded once to the hundredth.
    QString Value(const QString& q) const
    {
        return converted ? QStringLiteral("pv_hundredths(%1fConversionInOut)").arg(q) : q + QStringLiteral("nInOut");
    }
    // Account and currency, with a leading " AND " each.
    QString Chains(const QString& q) const
    {
        QString s;
        if (account >= 0)
            s += QStringLiteral(" AND %1nAccountID=%2").arg(q).arg(account);
        if (curr >= 0)
            s += QStringLiteral(" AND %1nCurrID=%2").arg(q).arg(curr);
        return s;
    }
    QString Range(const QString& q) const
    {
        return QStringLiteral("%1nDate>=%2 AND %1nDate<=%3").arg(q, Ymd(from), Ymd(to));
    }

    // The ledger's first and last day (first > last: no movement).
    std::int32_t first = 0, last = -1;
    // True when the days from `since` (0: the start) to the range's end are most of the ledger's.
    // Only a choice between two ways of reading: the figures are the same either way.
    bool MostOfLedger(std::int32_t since) const
    {
        if (first > last)
            return false;
        // Days counted roughly (31 a month, 372 a year): dates that are no real day count too.
        const auto day = [](std::int32_t d) { return std::int64_t(d / 10000) * 372 + (d / 100 % 100) * 31 + d % 100; };
        const std::int64_t span = day(last) - day(first) + 1;
        const std::int64_t covered = day(std::min(to, last)) - day(std::max(since, first)) + 1;
        return covered * 10 >= span * 7;
    }
};

const char* const kPointedIDs =
    "SELECT Loanbook.nInOutID FROM Loanbook WHERE Loanbook.nInOutID IS NOT NULL UNION ALL "
    "SELECT LNReturn.nInOutID FROM LNReturn WHERE LNReturn.nInOutID IS NOT NULL";
const char* const kByLoan = "EXISTS (SELECT 1 FROM Loanbook WHERE Loanbook.nInOutID=o.nID)";

// The movements in range that a Loanbook or LNReturn row points at and that their type would put
// elsewhere (a loan row of another type, a repayment pointed at as a loan): few or none, read one
// by one, so that the grouped sums need no look-up per row.
QString MisplacedSql(const Terms& t)
{
    return QStringLiteral("SELECT o.nDate, o.nType, o.nInOut, %1, o.nSubSortID, o.sRemark, %2 FROM InOut AS o "
                          "WHERE o.nID IN (%3) AND %4%5 AND (CASE WHEN %2 THEN o.nType<>5 ELSE o.nType<>102 END)")
        .arg(t.Value(QStringLiteral("o.")), QString::fromLatin1(kByLoan), QString::fromLatin1(kPointedIDs),
             t.Range(QStringLiteral("o.")), t.Chains(QStringLiteral("o.")));
}

// The balance before the range.
QString OpeningSql(const Terms& t)
{
    return QStringLiteral("SELECT coalesce(sum(%1),0) FROM InOut WHERE nDate<%2%3")
        .arg(t.Value(QString()), Ymd(t.from), t.Chains(QString()));
}

// The columns a pass over the movements reads, in this order; kNone for one it does not read.
struct Columns {
    static constexpr int kNone = -1;
    int value = 2;            // the amount summed: nInOut itself, or its conversion rounded once
    int account = kNone;      // nAccountID
    int subsort = kNone;      // nSubSortID
    int remark = kNone;       // sRemark
};

enum Extra { kAccount = 1, kSubSort = 2, kRemark = 4 };

// One pass over the chosen movements from `from` (0: the ledger's start) to the range's end, each row
// read once and summed in code: one statement and one rounding per row, where sums by case in the
// statement would evaluate every case on every row. Columns 0-2 are nDate, nType, nInOut.
QString RowsSql(const Terms& t, std::int32_t from, int extras, Columns* cols = nullptr)
{
    Columns c;
    QString s = QStringLiteral("SELECT nDate, nType, nInOut");
    int n = 3;
    if (t.converted) {
        s += QStringLiteral(", ") + t.Value(QString());
        c.value = n++;
    }
    const auto add = [&](int extra, const char* name, int& col) {
        if (extras & extra) {
            s += QStringLiteral(", ") + QLatin1String(name);
            col = n++;
        }
    };
    add(kAccount, "nAccountID", c.account);
    add(kSubSort, "nSubSortID", c.subsort);
    add(kRemark, "sRemark", c.remark);
    s += QStringLiteral(" FROM InOut");
    // Over most of the ledger, the table read in its own order costs less than the date index
    // followed row by row; an account's movements have an index of their own.
    if (t.account < 0 && t.MostOfLedger(from))
        s += QStringLiteral(" NOT INDEXED");
    s += from > 0 ? QStringLiteral(" WHERE nDate>=%1 AND nDate<=%2").arg(Ymd(from), Ymd(t.to))
                  : QStringLiteral(" WHERE nDate<=%1").arg(Ymd(t.to));
    s += t.Chains(QString());
    if (cols)
        *cols = c;
    return s;
}

[[noreturn]] void Refuse(const QString& why) { throw DbError(DB_E_QUERYLIMIT, why); }

QDate PeriodEnd(Period p, const QDate& d)
{
    switch (p) {
    case Period::Week: return d.addDays(7 - d.dayOfWeek());
    case Period::Month: return QDate(d.year(), d.month(), d.daysInMonth());
    case Period::Year: return QDate(d.year(), 12, 31);
    }
    return d;
}

struct Prepared {
    Terms terms{};
    Report r;
    bool empty = false;  // no days in the range
};

// The range with its open ends taken in, the currency, and the periods.
Prepared Prepare(Connection& conn, Kind kind, const ReportChoice& c)
{
    Prepared p;
    p.r.kind = kind;
    p.r.choice = c;
    std::int32_t from = c.nFrom, to = c.nTo;
    std::int32_t first = 0, last = -1;
    {
        // Each end on its own, so that both are read from the end of the date index.
        Statement st(conn, "SELECT (SELECT min(nDate) FROM InOut), (SELECT max(nDate) FROM InOut)");
        if (st.Step() && !st.IsNull(0)) {
            first = st.GetLong(0);
            last = st.GetLong(1);
        }
    }
    const bool any = first <= last;
    if (from <= kOpenFrom)
        from = any ? first : 0;
    if (to >= kOpenTo)
        to = any ? last : -1;
    const bool empty = from > to;
    if (!empty && (!DateIntToDate(from).isValid() || !DateIntToDate(to).isValid()))
        Refuse(QStringLiteral("统计的日期范围无效：%1 至 %2。").arg(from).arg(to));
    p.empty = empty;
    p.r.nFrom = from;
    p.r.nTo = to;

    // The shown currency: the chosen one, else the main one (the last marked in the currencies' order).
    std::int32_t shown = c.nCurrID;
    if (shown < 0) {
        Statement st(conn, "SELECT nID FROM [Currency] WHERE bMain ORDER BY nSerial, nID");
        while (st.Step())
            shown = st.GetLong(0);
    }
    p.r.nShownCurrID = shown;
    {
        Statement st(conn, "SELECT sSign, nShowFormat FROM [Currency] WHERE nID=?1");
        st.Bind(shown);
        if (st.Step()) {
            p.r.sCurrSign = st.GetText(0, true);
            p.r.nShowFormat = st.GetShort(1);
        }
    }
    p.terms = Terms{from, to, c.nAccountID, c.nCurrID, c.nCurrID < 0, first, last};

    if ((kind == Kind::ByPeriod || kind == Kind::Balances) && !empty) {
        QDate d = DateIntToDate(from);
        const QDate last = DateIntToDate(to);
        while (d.isValid() && d <= last) {
            const QDate end = std::min(PeriodEnd(c.period, d), last);
            PeriodRow row;
            row.nStart = DateToDateInt(d);
            row.nEnd = DateToDateInt(end);
            row.sLabel = PeriodLabel(c.period, row.nStart);
            p.r.periods.push_back(std::move(row));
            d = end.addDays(1);
        }
    }
    return p;
}

// The period a movement of day d (in the range) counts in: the first that ends on or after it. Looked
// for from the last one found, as the rows come mostly in date order.
struct PeriodCursor {
    const std::vector<PeriodRow>& periods;
    std::size_t k = 0;

    std::size_t Find(std::int32_t d)
    {
        if (periods[k].nEnd >= d && (k == 0 || periods[k - 1].nEnd < d))
            return k;
        if (k + 1 < periods.size() && periods[k + 1].nEnd >= d && periods[k].nEnd < d)
            return ++k;
        k = std::size_t(std::lower_bound(periods.begin(), periods.end(), d,
                                         [](const PeriodRow& p, std::int32_t day) { return p.nEnd < day; }) -
                        periods.begin());
        return std::min(k, periods.size() - 1);
    }
    // False for a day between two periods (no real date): its flows count in the range only.
    bool Holds(std::size_t i, std::int32_t d) const { return periods[i].nStart <= d && d <= periods[i].nEnd; }
};

struct Misplaced {
    std::int32_t date;
    std::int64_t value;
    std::int32_t subsort;
    QString remark;
    Bucket from, to;
};

std::vector<Misplaced> ReadMisplaced(Connection& conn, const Terms& t)
{
    std::vector<Misplaced> out;
    Statement st(conn, MisplacedSql(t));
    while (st.Step()) {
        const std::int32_t type = st.GetLong(1);
        const std::int64_t amount = st.GetInt64(2);
        const Bucket from = ByType(type, amount), to = Pointed(st.GetInt64(6) != 0, amount);
        if (from != to)
            out.push_back(Misplaced{st.GetLong(0), st.GetInt64(3), st.GetLong(4), st.GetText(5, true), from, to});
    }
    return out;
}

// A movement of the range into the range's totals: income and expense, or a flow kept apart.
// Returns its bucket by type.
Bucket AddToRange(Report& r, std::int32_t type, std::int64_t amount, std::int64_t v)
{
    const Bucket b = ByType(type, amount);
    switch (b) {
    case Bucket::Income: r.nIncome += v; break;
    case Bucket::Expense: r.nExpense -= v; break;
    case Bucket::None: break;
    default: AddApart(r.apart, b, v); break;
    }
    return b;
}

// The misplaced movements out of the bucket their type puts them in, into the one pointed at; for
// income and expense `onto(bucket, shown, sign)` is called too, with the figure as shown.
template <class Onto>
void MoveMisplaced(Report& r, const std::vector<Misplaced>& misplaced, Onto onto)
{
    for (const Misplaced& m : misplaced)
        for (int sign : {-1, 1}) {
            const Bucket b = sign < 0 ? m.from : m.to;
            const std::int64_t v = sign * m.value;
            if (b == Bucket::Income || b == Bucket::Expense) {
                const std::int64_t shown = b == Bucket::Income ? v : -v;
                (b == Bucket::Income ? r.nIncome : r.nExpense) += shown;
                onto(m, b, shown, sign);
            } else {
                AddApart(r.apart, b, v);
            }
        }
}

// Income and expense by period, the range's totals and the balance at each period's end. With
// `byAccount`, each account's balance at each period's end too (Balances); the pass then reads
// every movement up to the range's end, those before it making the opening balances.
void ByPeriod(Connection& conn, Prepared& p, bool byAccount = false)
{
    Report& r = p.r;
    const Terms& t = p.terms;
    std::int64_t balance = 0;
    if (!byAccount) {
        Statement st(conn, OpeningSql(t));
        if (st.Step())
            balance = st.GetInt64(0);
    }
    // What each period adds to the balance; per account, its opening and what each period adds.
    std::vector<std::int64_t> added(r.periods.size(), 0);
    struct Account {
        std::int32_t id;
        std::int64_t opening = 0;
        std::vector<std::int64_t> added;
    };
    std::vector<Account> accounts;
    std::unordered_map<std::int32_t, std::size_t> accountAt;
    std::size_t lastAccount = 0;
    PeriodCursor cursor{r.periods};
    {
        Columns c;
        Statement st(conn, RowsSql(t, byAccount ? 0 : t.from, byAccount ? kAccount : 0, &c));
        while (st.Step()) {
            const std::int32_t d = st.GetLong(0);
            const std::int64_t amount = st.GetInt64(2);
            const std::int64_t v = c.value == 2 ? amount : st.GetInt64(c.value);
            Account* a = nullptr;
            if (byAccount) {
                const std::int32_t id = st.GetLong(c.account);
                if (lastAccount >= accounts.size() || accounts[lastAccount].id != id) {
                    const auto [it, fresh] = accountAt.emplace(id, accounts.size());
                    if (fresh)
                        accounts.push_back(Account{id, 0, std::vector<std::int64_t>(r.periods.size(), 0)});
                    lastAccount = it->second;
                }
                a = &accounts[lastAccount];
                if (d < t.from) {
                    a->opening += v;
                    balance += v;
                    continue;
                }
            }
            const std::size_t k = cursor.Find(d);
            added[k] += v;
            if (a)
                a->added[k] += v;
            const Bucket b = AddToRange(r, st.GetLong(1), amount, v);
            if ((b == Bucket::Income || b == Bucket::Expense) && cursor.Holds(k, d)) {
                PeriodRow& row = r.periods[k];
                if (b == Bucket::Income) {
                    row.nIncome += v;
                    ++row.nIncomeCount;
                } else {
                    row.nExpense -= v;
                    ++row.nExpenseCount;
                }
            }
        }
    }
    MoveMisplaced(r, ReadMisplaced(conn, t), [&](const Misplaced& m, Bucket b, std::int64_t shown, int sign) {
        const std::size_t k = cursor.Find(m.date);
        if (!cursor.Holds(k, m.date))
            return;
        PeriodRow& row = r.periods[k];
        (b == Bucket::Income ? row.nIncome : row.nExpense) += shown;
        (b == Bucket::Income ? row.nIncomeCount : row.nExpenseCount) += sign;
    });
    for (std::size_t k = 0; k < r.periods.size(); ++k) {
        balance += added[k];
        r.periods[k].nBalance = balance;
    }
    if (!byAccount)
        return;

    // The accounts shown: cash first, then in the accounts' order.
    struct Named {
        std::size_t at;
        std::int64_t serial;
        QString name;
    };
    std::vector<Named> named;
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const std::int32_t id = accounts[i].id;
        Named n{i, id == 0 ? INT64_MIN : INT64_MAX, id == 0 ? QStringLiteral("现金") : QString::number(id)};
        if (id != 0) {
            Statement st(conn, "SELECT sName, sCode, nSerial FROM [Account] WHERE nID=?1");
            st.Bind(id);
            if (st.Step()) {
                const QString name = st.GetText(0, true), code = st.GetText(1, true);
                n.name = !name.isEmpty() ? name : !code.isEmpty() ? code : n.name;
                n.serial = st.GetInt64(2);
            }
        }
        named.push_back(std::move(n));
    }
    std::sort(named.begin(), named.end(), [&](const Named& a, const Named& b) {
        return a.serial != b.serial ? a.serial < b.serial : accounts[a.at].id < accounts[b.at].id;
    });
    for (const Named& n : named) {
        r.accounts.push_back(accounts[n.at].id);
        r.accountNames.push_back(n.name);
    }
    for (const PeriodRow& period : r.periods)
        r.balances.push_back(BalanceRow{period.nEnd, period.sLabel, std::vector<std::int64_t>(named.size(), 0), 0});
    for (std::size_t i = 0; i < named.size(); ++i) {
        const Account& a = accounts[named[i].at];
        std::int64_t b = a.opening;
        for (std::size_t k = 0; k < r.balances.size(); ++k) {
            b += a.added[k];
            r.balances[k].balances[i] = b;
            r.balances[k].nTotal += b;
        }
    }
}

struct SubSort {
    std::int32_t parent;  // kNoCategory when the category is gone
    QString name;
    std::int32_t serial;
};

void ByCategory(Connection& conn, Prepared& p, bool sub)
{
    Report& r = p.r;
    const Terms& t = p.terms;
    const bool expense = r.choice.bExpense;
    std::unordered_map<std::int32_t, SubSort> subs;
    {
        Statement st(conn, "SELECT s.nID, p.nID, s.sName, s.nSerial FROM InExpSubSort AS s "
                           "LEFT JOIN InExpSort AS p ON p.nID=s.nParentID");
        while (st.Step())
            subs.emplace(st.GetLong(0), SubSort{st.IsNull(1) ? kNoCategory : st.GetLong(1), st.GetText(2, true),
                                                std::int32_t(st.GetInt64(3))});
    }
    struct Entry {
        CategoryRow row;
        std::int64_t serial = 0;
        bool listed = false;  // of the kind: shown without movements too
    };
    std::map<std::int32_t, Entry> rows;
    if (sub) {
        for (const auto& [id, s] : subs)
            if (s.parent == r.choice.nSortID && s.parent != kNoCategory)
                rows[id] = Entry{CategoryRow{id, s.name}, s.serial, true};
    } else {
        Statement st(conn, "SELECT nID, sName, nType, nSerial FROM InExpSort");
        while (st.Step()) {
            const bool income = st.KindOf(2) == Statement::Kind::Integer && st.GetInt64(2) == 0;
            rows[st.GetLong(0)] = Entry{CategoryRow{st.GetLong(0), st.GetText(1, true)}, st.GetInt64(3),
                                        income != expense};
        }
    }
    // The row a sub-category's movements count in, or nullptr when they count in none shown.
    const auto rowOf = [&](std::int32_t subsort) -> Entry* {
        const auto it = subs.find(subsort);
        if (sub) {
            if (it == subs.end() || it->second.parent != r.choice.nSortID || it->second.parent == kNoCategory)
                return nullptr;
            return &rows[subsort];
        }
        const std::int32_t cat = it == subs.end() ? kNoCategory : it->second.parent;
        Entry& e = rows[cat];
        if (cat == kNoCategory) {
            e.row.nID = kNoCategory;
            e.row.sName = QStringLiteral("未分类");
            e.serial = INT64_MAX;
        }
        return &e;
    };
    // The chosen sign's amount and count per sub-category, and the range's totals, in one pass.
    struct Sum {
        std::int64_t amount = 0;
        int count = 0;
    };
    std::unordered_map<std::int32_t, Sum> bySub;
    {
        Columns c;
        Statement st(conn, RowsSql(t, t.from, kSubSort, &c));
        const Bucket chosen = expense ? Bucket::Expense : Bucket::Income;
        std::int32_t lastID = 0;
        Sum* last = nullptr;
        while (st.Step()) {
            const std::int64_t amount = st.GetInt64(2);
            const std::int64_t v = c.value == 2 ? amount : st.GetInt64(c.value);
            if (AddToRange(r, st.GetLong(1), amount, v) != chosen)
                continue;
            const std::int32_t id = st.GetLong(c.subsort);
            if (!last || id != lastID) {
                last = &bySub[id];
                lastID = id;
            }
            last->amount += expense ? -v : v;
            ++last->count;
        }
    }
    for (const auto& [id, sum] : bySub)
        if (Entry* e = rowOf(id)) {
            e->row.nAmount += sum.amount;
            e->row.nCount += sum.count;
        }
    MoveMisplaced(r, ReadMisplaced(conn, t), [&](const Misplaced& m, Bucket b, std::int64_t shown, int sign) {
        if ((b == Bucket::Expense) == expense)
            if (Entry* e = rowOf(m.subsort)) {
                e->row.nAmount += shown;
                e->row.nCount += sign;
            }
    });

    std::vector<Entry> kept;
    std::int64_t total = 0;
    for (auto& [id, e] : rows) {
        if (!e.listed && e.row.nAmount == 0 && e.row.nCount == 0)
            continue;
        total += e.row.nAmount;
        kept.push_back(std::move(e));
    }
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        const bool an = a.row.nID == kNoCategory, bn = b.row.nID == kNoCategory;
        if (an != bn)
            return bn;
        if (a.row.nAmount != b.row.nAmount)
            return a.row.nAmount > b.row.nAmount;
        if (a.serial != b.serial)
            return a.serial < b.serial;
        return a.row.nID < b.row.nID;
    });
    for (Entry& e : kept) {
        e.row.fShare = total != 0 ? double(e.row.nAmount) / double(total) : 0.0;
        r.categories.push_back(std::move(e.row));
    }
}

void Counterparties(Connection& conn, Prepared& p)
{
    Report& r = p.r;
    const Terms& t = p.terms;
    const bool expense = r.choice.bExpense;
    std::unordered_map<QString, CounterpartyRow> rows;
    // The chosen sign's amount and count per remark, and the range's totals, in one pass.
    {
        Columns c;
        Statement st(conn, RowsSql(t, t.from, kRemark, &c));
        const Bucket chosen = expense ? Bucket::Expense : Bucket::Income;
        while (st.Step()) {
            const std::int64_t amount = st.GetInt64(2);
            const std::int64_t v = c.value == 2 ? amount : st.GetInt64(c.value);
            if (AddToRange(r, st.GetLong(1), amount, v) != chosen || st.IsNull(c.remark))
                continue;
            QString text = st.GetText(c.remark, true);
            if (text.isEmpty())
                continue;
            CounterpartyRow& row = rows[text];
            if (row.nCount == 0)
                row.sText = std::move(text);
            row.nAmount += expense ? -v : v;
            ++row.nCount;
        }
    }
    MoveMisplaced(r, ReadMisplaced(conn, t), [&](const Misplaced& m, Bucket b, std::int64_t shown, int sign) {
        if ((b == Bucket::Expense) == expense && !m.remark.isEmpty()) {
            CounterpartyRow& row = rows[m.remark];
            row.sText = m.remark;
            row.nAmount += shown;
            row.nCount += sign;
        }
    });
    for (auto& [text, row] : rows)
        if (row.nCount > 0)
            r.counterparties.push_back(std::move(row));
    std::sort(r.counterparties.begin(), r.counterparties.end(), [](const CounterpartyRow& a, const CounterpartyRow& b) {
        if (a.nAmount != b.nAmount)
            return a.nAmount > b.nAmount;
        if (a.nCount != b.nCount)
            return a.nCount > b.nCount;
        return a.sText < b.sText;
    });
    if (r.choice.nTop > 0 && r.counterparties.size() > std::size_t(r.choice.nTop))
        r.counterparties.resize(std::size_t(r.choice.nTop));
}

}  // namespace

QString PeriodLabel(Period period, std::int32_t nStart)
{
    const QDate d = DateIntToDate(nStart);
    switch (period) {
    case Period::Week: {
        int year = 0;
        const int week = d.weekNumber(&year);
        return QStringLiteral("%1 第%2周").arg(year).arg(week);
    }
    case Period::Month: return QString::asprintf("%04d-%02d", d.year(), d.month());
    case Period::Year: return QString::number(d.year());
    }
    return QString();
}

Report ComputeReport(Connection& conn, Kind kind, const ReportChoice& choice)
{
    QueryGuard guard(conn);
    return guard.Run([&] {
        Prepared p = Prepare(conn, kind, choice);
        if (p.empty)
            return p.r;
        switch (kind) {
        case Kind::ByPeriod: ByPeriod(conn, p); break;
        case Kind::ByCategory: ByCategory(conn, p, false); break;
        case Kind::BySubCategory: ByCategory(conn, p, true); break;
        case Kind::TopCounterparties: Counterparties(conn, p); break;
        case Kind::Balances: ByPeriod(conn, p, true); break;
        }
        return p.r;
    });
}

std::vector<QString> ReportStatements(Connection& conn, Kind kind, const ReportChoice& choice)
{
    const Prepared p = Prepare(conn, kind, choice);
    if (p.empty)
        return {};
    const Terms& t = p.terms;
    switch (kind) {
    case Kind::ByPeriod: return {OpeningSql(t), RowsSql(t, t.from, 0), MisplacedSql(t)};
    case Kind::ByCategory:
    case Kind::BySubCategory: return {RowsSql(t, t.from, kSubSort), MisplacedSql(t)};
    case Kind::TopCounterparties: return {RowsSql(t, t.from, kRemark), MisplacedSql(t)};
    case Kind::Balances: return {RowsSql(t, 0, kAccount), MisplacedSql(t)};
    }
    return {};
}

QString ConditionFor(const Report& r, Kind kind, int row, bool bExpense)
{
    const ReportChoice& c = r.choice;
    std::int32_t from = r.nFrom, to = r.nTo;
    QString figure;
    switch (kind) {
    case Kind::ByPeriod:
        if (row < 0 || std::size_t(row) >= r.periods.size())
            return QString();
        from = r.periods[std::size_t(row)].nStart;
        to = r.periods[std::size_t(row)].nEnd;
        break;
    case Kind::ByCategory:
    case Kind::BySubCategory: {
        if (row < 0 || std::size_t(row) >= r.categories.size())
            return QString();
        bExpense = c.bExpense;
        const std::int32_t id = r.categories[std::size_t(row)].nID;
        if (kind == Kind::BySubCategory)
            figure = QStringLiteral(" AND InExpSubSort.nID=%1 AND InExpSort.nID=%2").arg(id).arg(c.nSortID);
        else if (id == kNoCategory)
            figure = QStringLiteral(" AND InExpSort.nID IS NULL");
        else
            figure = QStringLiteral(" AND InExpSort.nID=%1").arg(id);
        break;
    }
    case Kind::TopCounterparties:
        if (row < 0 || std::size_t(row) >= r.counterparties.size())
            return QString();
        bExpense = c.bExpense;
        figure = QStringLiteral(" AND sRemark='%1'").arg(SqlQuote(r.counterparties[std::size_t(row)].sText));
        break;
    case Kind::Balances: return QString();
    }
    // The movements a Loanbook or LNReturn row points at are loans and repayments, whatever their type.
    QString s = QStringLiteral("(nDate>=%1 AND nDate<=%2) AND InOut.nType=1 AND nInOut%3")
                    .arg(Ymd(from), Ymd(to), bExpense ? QStringLiteral("<0") : QStringLiteral(">=0"));
    s += QStringLiteral(" AND InOut.nID NOT IN (SELECT Loanbook.nInOutID FROM Loanbook WHERE Loanbook.nInOutID IS NOT NULL)"
                        " AND InOut.nID NOT IN (SELECT LNReturn.nInOutID FROM LNReturn WHERE LNReturn.nInOutID IS NOT NULL)");
    if (c.nAccountID >= 0)
        s += QStringLiteral(" AND nAccountID=%1").arg(c.nAccountID);
    if (c.nCurrID >= 0)
        s += QStringLiteral(" AND nCurrID=%1").arg(c.nCurrID);
    return s + figure;
}

}  // namespace report
