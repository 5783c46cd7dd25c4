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

QString FlowsSql(const Terms& t)
{
    const QString v = t.Value(QString());
    return QStringLiteral("SELECT nDate,"
                          " sum(CASE WHEN nType=1 AND nInOut>=0 THEN %1 ELSE 0 END),"
                          " sum(CASE WHEN nType=1 AND nInOut<0 THEN %1 ELSE 0 END),"
                          " sum(nType=1 AND nInOut>=0), sum(nType=1 AND nInOut<0),"
                          " sum(CASE WHEN nType=5 AND nInOut<0 THEN %1 ELSE 0 END),"
                          " sum(CASE WHEN nType=5 AND nInOut>=0 THEN %1 ELSE 0 END),"
                          " sum(CASE WHEN nType=102 THEN %1 ELSE 0 END),"
                          " sum(CASE WHEN nType=2 THEN %1 ELSE 0 END),"
                          " sum(%1)"
                          " FROM InOut WHERE %2%3 GROUP BY nDate")
        .arg(v, t.Range(QString()), t.Chains(QString()));
}

// The balance before the range.
QString OpeningSql(const Terms& t)
{
    return QStringLiteral("SELECT coalesce(sum(%1),0) FROM InOut WHERE nDate<%2%3")
        .arg(t.Value(QString()), Ymd(t.from), t.Chains(QString()));
}

QString ApartSql(const Terms& t)
{
    const QString v = t.Value(QString());
    return QStringLiteral("SELECT coalesce(sum(CASE WHEN nType=5 AND nInOut<0 THEN %1 END),0),"
                          " coalesce(sum(CASE WHEN nType=5 AND nInOut>=0 THEN %1 END),0),"
                          " coalesce(sum(CASE WHEN nType=102 THEN %1 END),0),"
                          " coalesce(sum(CASE WHEN nType=2 THEN %1 END),0)"
                          " FROM InOut WHERE nType IN (2,5,102) AND %2%3")
        .arg(v, t.Range(QString()), t.Chains(QString()));
}

QString SubSortsSql(const Terms& t)
{
    const QString v = t.Value(QString());
    return QStringLiteral("SELECT nSubSortID, sum(CASE WHEN nInOut>=0 THEN %1 ELSE 0 END),"
                          " sum(CASE WHEN nInOut<0 THEN %1 ELSE 0 END), sum(nInOut>=0), sum(nInOut<0)"
                          " FROM InOut WHERE nType=1 AND %2%3 GROUP BY nSubSortID")
        .arg(v, t.Range(QString()), t.Chains(QString()));
}

QString RemarksSql(const Terms& t, bool expense)
{
    return QStringLiteral("SELECT sRemark, sum(%1), count(*) FROM InOut WHERE nType=1 AND nInOut%2 AND %3%4"
                          " AND sRemark IS NOT NULL AND sRemark<>'' GROUP BY sRemark")
        .arg(t.Value(QString()), expense ? QStringLiteral("<0") : QStringLiteral(">=0"), t.Range(QString()),
             t.Chains(QString()));
}

QString AccountDaysSql(const Terms& t)
{
    return QStringLiteral("SELECT nAccountID, nDate, sum(%1) FROM InOut WHERE nDate<=%2%3 GROUP BY nAccountID, nDate")
        .arg(t.Value(QString()), Ymd(t.to), t.Chains(QString()));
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
    if (from <= kOpenFrom || to >= kOpenTo) {
        Statement st(conn, "SELECT min(nDate), max(nDate) FROM InOut");
        const bool any = st.Step() && !st.IsNull(0);
        if (from <= kOpenFrom)
            from = any ? st.GetLong(0) : 0;
        if (to >= kOpenTo)
            to = any ? st.GetLong(1) : -1;
    }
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
    p.terms = Terms{from, to, c.nAccountID, c.nCurrID, c.nCurrID < 0};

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

// The index of the period holding day d, or -1 (a day between periods: no real date).
int PeriodOf(const std::vector<PeriodRow>& periods, std::int32_t d)
{
    auto it = std::lower_bound(periods.begin(), periods.end(), d,
                               [](const PeriodRow& p, std::int32_t day) { return p.nEnd < day; });
    if (it == periods.end() || it->nStart > d)
        return -1;
    return int(it - periods.begin());
}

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

void ReadApart(Connection& conn, const Terms& t, Report& r, const std::vector<Misplaced>& misplaced)
{
    Statement st(conn, ApartSql(t));
    if (st.Step()) {
        r.apart.nLent = -st.GetInt64(0);
        r.apart.nBorrowed = st.GetInt64(1);
        r.apart.nRepaid = st.GetInt64(2);
        r.apart.nSettled = st.GetInt64(3);
    }
    for (const Misplaced& m : misplaced) {
        AddApart(r.apart, m.from, -m.value);
        AddApart(r.apart, m.to, m.value);
    }
}

void ByPeriod(Connection& conn, Prepared& p)
{
    Report& r = p.r;
    const Terms& t = p.terms;
    std::int64_t balance = 0;
    {
        Statement st(conn, OpeningSql(t));
        if (st.Step())
            balance = st.GetInt64(0);
    }
    struct Day {
        std::int32_t date;
        std::int64_t total;
    };
    std::vector<Day> days;
    {
        Statement st(conn, FlowsSql(t));
        while (st.Step()) {
            const std::int32_t d = st.GetLong(0);
            const std::int64_t inc = st.GetInt64(1), exp = st.GetInt64(2);
            r.nIncome += inc;
            r.nExpense -= exp;
            r.apart.nLent -= st.GetInt64(5);
            r.apart.nBorrowed += st.GetInt64(6);
            r.apart.nRepaid += st.GetInt64(7);
            r.apart.nSettled += st.GetInt64(8);
            days.push_back(Day{d, st.GetInt64(9)});
            const int k = PeriodOf(r.periods, d);
            if (k >= 0) {
                PeriodRow& row = r.periods[std::size_t(k)];
                row.nIncome += inc;
                row.nExpense -= exp;
                row.nIncomeCount += st.GetLong(3);
                row.nExpenseCount += st.GetLong(4);
            }
        }
    }
    for (const Misplaced& m : ReadMisplaced(conn, t)) {
        const int k = PeriodOf(r.periods, m.date);
        for (int sign : {-1, 1}) {
            const Bucket b = sign < 0 ? m.from : m.to;
            const std::int64_t v = sign * m.value;
            if (b == Bucket::Income || b == Bucket::Expense) {
                std::int64_t& total = b == Bucket::Income ? r.nIncome : r.nExpense;
                const std::int64_t shown = b == Bucket::Income ? v : -v;
                total += shown;
                if (k >= 0) {
                    PeriodRow& row = r.periods[std::size_t(k)];
                    (b == Bucket::Income ? row.nIncome : row.nExpense) += shown;
                    (b == Bucket::Income ? row.nIncomeCount : row.nExpenseCount) += sign;
                }
            } else {
                AddApart(r.apart, b, v);
            }
        }
    }
    std::sort(days.begin(), days.end(), [](const Day& a, const Day& b) { return a.date < b.date; });
    std::size_t i = 0;
    for (PeriodRow& row : r.periods) {
        for (; i < days.size() && days[i].date <= row.nEnd; ++i)
            balance += days[i].total;
        row.nBalance = balance;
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
    {
        Statement st(conn, SubSortsSql(t));
        while (st.Step()) {
            const std::int64_t inc = st.GetInt64(1), exp = st.GetInt64(2);
            r.nIncome += inc;
            r.nExpense -= exp;
            if (Entry* e = rowOf(st.GetLong(0))) {
                e->row.nAmount += expense ? -exp : inc;
                e->row.nCount += expense ? st.GetLong(4) : st.GetLong(3);
            }
        }
    }
    const std::vector<Misplaced> misplaced = ReadMisplaced(conn, t);
    for (const Misplaced& m : misplaced) {
        for (int sign : {-1, 1}) {
            const Bucket b = sign < 0 ? m.from : m.to;
            if (b != Bucket::Income && b != Bucket::Expense)
                continue;
            const std::int64_t shown = b == Bucket::Income ? sign * m.value : -sign * m.value;
            (b == Bucket::Income ? r.nIncome : r.nExpense) += shown;
            if ((b == Bucket::Expense) == expense)
                if (Entry* e = rowOf(m.subsort)) {
                    e->row.nAmount += shown;
                    e->row.nCount += sign;
                }
        }
    }
    ReadApart(conn, t, r, misplaced);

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
    {
        Statement st(conn, RemarksSql(t, expense));
        while (st.Step()) {
            CounterpartyRow row{st.GetText(0), expense ? -st.GetInt64(1) : st.GetInt64(1), st.GetLong(2)};
            rows.emplace(row.sText, std::move(row));
        }
    }
    // Income and expense over the range, as every kind gives them.
    {
        Statement st(conn, SubSortsSql(t));
        while (st.Step()) {
            r.nIncome += st.GetInt64(1);
            r.nExpense -= st.GetInt64(2);
        }
    }
    const std::vector<Misplaced> misplaced = ReadMisplaced(conn, t);
    for (const Misplaced& m : misplaced) {
        for (int sign : {-1, 1}) {
            const Bucket b = sign < 0 ? m.from : m.to;
            if (b != Bucket::Income && b != Bucket::Expense)
                continue;
            const std::int64_t shown = b == Bucket::Income ? sign * m.value : -sign * m.value;
            (b == Bucket::Income ? r.nIncome : r.nExpense) += shown;
            if ((b == Bucket::Expense) == expense && !m.remark.isEmpty()) {
                CounterpartyRow& row = rows[m.remark];
                row.sText = m.remark;
                row.nAmount += shown;
                row.nCount += sign;
            }
        }
    }
    ReadApart(conn, t, r, misplaced);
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

void Balances(Connection& conn, Prepared& p)
{
    Report& r = p.r;
    const Terms& t = p.terms;
    // Per account, its sums by day (up to the range's end), in day order.
    std::map<std::int32_t, std::vector<std::pair<std::int32_t, std::int64_t>>> days;
    {
        Statement st(conn, AccountDaysSql(t));
        while (st.Step())
            days[st.GetLong(0)].emplace_back(st.GetLong(1), st.GetInt64(2));
    }
    struct Named {
        std::int32_t id;
        std::int64_t serial;
        QString name;
    };
    std::vector<Named> accounts;
    for (const auto& [id, list] : days) {
        Named n{id, id == 0 ? INT64_MIN : INT64_MAX, id == 0 ? QStringLiteral("现金") : QString::number(id)};
        if (id != 0) {
            Statement st(conn, "SELECT sName, sCode, nSerial FROM [Account] WHERE nID=?1");
            st.Bind(id);
            if (st.Step()) {
                const QString name = st.GetText(0, true), code = st.GetText(1, true);
                n.name = !name.isEmpty() ? name : !code.isEmpty() ? code : n.name;
                n.serial = st.GetInt64(2);
            }
        }
        accounts.push_back(std::move(n));
    }
    std::sort(accounts.begin(), accounts.end(), [](const Named& a, const Named& b) {
        return a.serial != b.serial ? a.serial < b.serial : a.id < b.id;
    });
    for (const Named& n : accounts) {
        r.accounts.push_back(n.id);
        r.accountNames.push_back(n.name);
    }
    for (const PeriodRow& period : r.periods)
        r.balances.push_back(BalanceRow{period.nEnd, period.sLabel, std::vector<std::int64_t>(accounts.size(), 0), 0});
    for (std::size_t a = 0; a < accounts.size(); ++a) {
        const auto& list = days[accounts[a].id];
        std::int64_t balance = 0;
        std::size_t i = 0;
        for (BalanceRow& row : r.balances) {
            for (; i < list.size() && list[i].first <= row.nDate; ++i)
                balance += list[i].second;
            row.balances[a] = balance;
            row.nTotal += balance;
        }
    }
    // The range's totals too, and each period's flows, as ByPeriod gives them.
    ByPeriod(conn, p);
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
        case Kind::Balances: Balances(conn, p); break;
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
    case Kind::ByPeriod: return {OpeningSql(t), FlowsSql(t), MisplacedSql(t)};
    case Kind::ByCategory:
    case Kind::BySubCategory: return {SubSortsSql(t), MisplacedSql(t), ApartSql(t)};
    case Kind::TopCounterparties: return {RemarksSql(t, choice.bExpense), SubSortsSql(t), MisplacedSql(t), ApartSql(t)};
    case Kind::Balances: return {AccountDaysSql(t), OpeningSql(t), FlowsSql(t), MisplacedSql(t)};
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
