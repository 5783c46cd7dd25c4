#include "DemandQuery.h"

#include "Database.h"
#include "MoneyText.h"
#include "QueryGuard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <unordered_map>

namespace demand {

namespace {
// SQLite's SQLITE_READONLY: a statement that would write is refused with the database's own code.
constexpr std::uint32_t kWriteRefused = 8;

const char* const kSelect =
    "SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS "
    "sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON "
    "InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON "
    "InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ";

struct CoreText {
    int id;
    const char* text;
};
const CoreText kTexts[] = {
    {IDS_TYPE_INCOME, "收入"},      {IDS_TYPE_EXPENSE, "支出"},      {IDS_TYPE_SETTLE, "结算"},
    {IDS_TYPE_DEPOSIT, "存入"},     {IDS_TYPE_WITHDRAW, "取出"},     {IDS_TYPE_LOAN, "借贷"},
    {IDS_TYPE_REPAY, "还款"},       {IDS_TYPE_EXCHANGE_OUT, "兑出"}, {IDS_TYPE_EXCHANGE_IN, "兑入"},
    {IDS_TYPE_TRANSFER_OUT, "转出"}, {IDS_TYPE_TRANSFER_IN, "转入"}, {IDS_TOTAL_INCOME, "收入："},
    {IDS_TOTAL_EXPENSE, "支出："},  {IDS_TOTAL_BALANCE, "节余："},  {IDS_CASH_ACCOUNT, "现金"},
    {23040, "升序"},                {23041, "降序"},                {23050, "按日期排序"},
    {23051, "按金额排序"},          {23052, "按分类和细类排序"},    {23053, "按帐户排序"},
    {23054, "按币种排序"},          {23060, "所有记录"},            {23061, "收支"},
    {23062, "收入"},                {23063, "支出"},                {23064, "结算"},
    {23065, "存取款、转帐"},        {23069, "借贷、还款"},          {23070, "借贷"},
    {23071, "还款"},                {23072, "兑换"},                {23504, "【现金、全部银行帐户】"},
    {23505, "【全部币种】"},        {23704, "请选择帐户。"},
};

// The string id of a movement's label; 0 for none.
int LabelId(std::int32_t nType, std::int32_t nInOut)
{
    switch (nType) {
    case 1: return nInOut >= 0 ? IDS_TYPE_INCOME : IDS_TYPE_EXPENSE;
    case 2: return IDS_TYPE_SETTLE;
    case 3: return nInOut >= 0 ? IDS_TYPE_DEPOSIT : IDS_TYPE_WITHDRAW;
    case 100: return nInOut > 0 ? IDS_TYPE_WITHDRAW : IDS_TYPE_DEPOSIT;
    case 4: return IDS_TYPE_TRANSFER_OUT;
    case 101: return IDS_TYPE_TRANSFER_IN;
    case 5: return IDS_TYPE_LOAN;
    case 102: return IDS_TYPE_REPAY;
    case 6: return IDS_TYPE_EXCHANGE_OUT;
    case 103: return IDS_TYPE_EXCHANGE_IN;
    default: return 0;
    }
}

const QString& SharedString(int id)
{
    static const std::unordered_map<int, QString> strings = [] {
        std::unordered_map<int, QString> m;
        for (const CoreText& t : kTexts)
            m.emplace(t.id, QString::fromUtf8(t.text));
        return m;
    }();
    static const QString empty;
    auto it = strings.find(id);
    return it == strings.end() ? empty : it->second;
}

// The label of a LabelId without a hash lookup per row; every cell shares one QString per label.
const QString& LabelText(int id)
{
    static const std::array<QString, 11> labels = [] {
        std::array<QString, 11> a;
        for (int i = 0; i < 9; ++i)
            a[std::size_t(i)] = SharedString(IDS_TYPE_INCOME + i);
        a[9] = SharedString(IDS_TYPE_TRANSFER_OUT);
        a[10] = SharedString(IDS_TYPE_TRANSFER_IN);
        return a;
    }();
    static const QString none;
    if (id >= IDS_TYPE_INCOME && id <= IDS_TYPE_EXCHANGE_IN)
        return labels[std::size_t(id - IDS_TYPE_INCOME)];
    if (id == IDS_TYPE_TRANSFER_OUT || id == IDS_TYPE_TRANSFER_IN)
        return labels[std::size_t(9 + id - IDS_TYPE_TRANSFER_OUT)];
    return none;
}

// FormatMoneyText of hundredths × 0.01, written from the integer: the same text (a value of
// two decimals survives the multiplication and "%.2f"), without a printf per row.
QString MoneyText(std::int16_t showFormat, const QString& sign, std::int64_t hundredths)
{
    if (showFormat < 1 || showFormat > 6)
        return QString();
    const bool negative = hundredths < 0;
    std::uint64_t v = negative ? std::uint64_t(-hundredths) : std::uint64_t(hundredths);
    char buf[40];
    char* end = buf + sizeof buf;
    char* p = end;
    const unsigned cents = unsigned(v % 100);
    v /= 100;
    *--p = char('0' + cents % 10);
    *--p = char('0' + cents / 10);
    *--p = '.';
    int digits = 0;
    do {
        if (digits && digits % 3 == 0)
            *--p = ',';
        *--p = char('0' + v % 10);
        v /= 10;
        ++digits;
    } while (v);
    const qsizetype digitsLength = end - p;
    const bool blank = showFormat == 2 || showFormat == 4 || showFormat == 6;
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

// The joined texts are functions of the row's ids (each join is on a primary key), so they are
// read and converted once per id; every cell of that id shares the one QString.
template <class Value>
class IdCache {
public:
    template <class Read>
    const Value& Get(std::int64_t id, Read read)
    {
        if (m_valid && id == m_lastId)
            return *m_last;
        auto it = m_map.find(id);
        if (it == m_map.end())
            it = m_map.emplace(id, read()).first;
        m_valid = true;
        m_lastId = id;
        m_last = &it->second;
        return *m_last;
    }

private:
    std::unordered_map<std::int64_t, Value> m_map;  // node-based: m_last stays valid
    bool m_valid = false;
    std::int64_t m_lastId = 0;
    const Value* m_last = nullptr;
};

QString NullableText(const Statement& st, int col) { return st.IsNull(col) ? QString() : st.GetText(col); }

// A NULL id matches no joined row; it gets a key of its own.
std::int64_t IdOrNull(const Statement& st, int col) { return st.IsNull(col) ? INT64_MIN : st.GetInt64(col); }

struct Category {
    QString sort, subSort;
};
struct Currency {
    std::int16_t format;
    QString sign;
};

struct Columns {
    int date, sign, format, amount, sortName, subSortName, account, accountName, remark, type, curr, conversion,
        subSort;
    explicit Columns(const Statement& st)
        : date(st.ColumnIndex("nDate")), sign(st.ColumnIndex("sSign")), format(st.ColumnIndex("nShowFormat")),
          amount(st.ColumnIndex("nInOut")), sortName(st.ColumnIndex("sSortName")),
          subSortName(st.ColumnIndex("sSubSortName")), account(st.ColumnIndex("nAccountID")),
          accountName(st.ColumnIndex("sBBName")), remark(st.ColumnIndex("sRemark")), type(st.ColumnIndex("nType")),
          curr(st.ColumnIndex("nCurrID")), conversion(st.ColumnIndex("fConversionInOut")),
          subSort(st.ColumnIndex("nSubSortID"))
    {
    }
};
}  // namespace

QString CoreString(int id) { return SharedString(id); }

QString DefaultOrderClause() { return QStringLiteral("nDate, InOut.nSerial"); }

QString OrderClause(int sortKey, bool ascending)
{
    switch (sortKey) {
    case ID_TAXIS_DATE:
        return ascending ? QStringLiteral("nDate, InOut.nSerial") : QStringLiteral("nDate DESC, InOut.nSerial DESC");
    case ID_TAXIS_MONEY:
        return ascending ? QStringLiteral("nInOut") : QStringLiteral("nInOut DESC");
    case ID_TAXIS_SORT:
        return ascending ? QStringLiteral("InExpSort.nSerial, InExpSubSort.nSerial,nDate,InOut.nSerial")
                         : QStringLiteral(
                               "InExpSort.nSerial DESC, InExpSubSort.nSerial DESC,nDate DESC,InOut.nSerial DESC");
    case ID_TAXIS_ACCOUNT:
        return ascending ? QStringLiteral("[Account].nSerial,nDate,InOut.nSerial")
                         : QStringLiteral("[Account].nSerial DESC,nDate DESC,InOut.nSerial DESC");
    case ID_TAXIS_CURRENCY:
        return ascending ? QStringLiteral("[Currency].nSerial,nDate,InOut.nSerial")
                         : QStringLiteral("[Currency].nSerial DESC,nDate DESC,InOut.nSerial DESC");
    default:
        return QString();
    }
}

QString DemandSql(const QString& condition, const QString& orderClause)
{
    return QString::fromUtf8(kSelect) + condition + QStringLiteral(" ORDER BY ") + orderClause;
}

void SortOrder::Apply(int commandId)
{
    if (commandId == ID_TAXIS_ASCENDING)
        m_ascending = true;
    else if (commandId == ID_TAXIS_DESCENDING)
        m_ascending = false;
    else
        m_key = commandId;
    const QString clause = OrderClause(m_key, m_ascending);
    if (!clause.isNull())
        m_clause = clause;
}

QString TypeLabel(std::int32_t nType, std::int32_t nInOut) { return SharedString(LabelId(nType, nInOut)); }

Counts CountsAs(std::int32_t nType, std::int32_t nInOut)
{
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

std::int64_t ConvertedHundredths(double units)
{
    // Rounded once per row (12.34 is stored as 12.339999…, and gives 1234); a value no ledger
    // holds stays within what 64 bits can sum.
    if (!std::isfinite(units))
        return 0;
    return std::llround(std::clamp(units * 100.0, -1e15, 1e15));
}

bool IsIncomeCategory(const Statement& st, int col)
{
    switch (st.KindOf(col)) {
    case Statement::Kind::Integer: return st.GetInt64(col) == 0;
    case Statement::Kind::Real: return st.GetDouble(col) == 0.0;
    case Statement::Kind::Text:
        try {
            return st.GetInt64(col) == 0;
        } catch (const DbError&) {
            return false;  // text that is no number: "any other value"
        }
    case Statement::Kind::Null: return false;
    }
    return false;
}

DemandStatus DemandTotals::Texts() const
{
    const std::int64_t income = ShownIncome(), expense = ShownExpense();
    return {SharedString(IDS_TOTAL_INCOME) + FormatGroupedAmount(double(income) * 0.01),
            SharedString(IDS_TOTAL_EXPENSE) + FormatGroupedAmount(double(-expense) * 0.01),
            SharedString(IDS_TOTAL_BALANCE) + FormatGroupedAmount(double(income + expense) * 0.01)};
}

IDemandSink::~IDemandSink() = default;

namespace {
DemandStatus RunGuarded(Connection& conn, const QString& condition, const QString& orderClause, IDemandSink& sink,
                        DemandTotals* totalsOut)
{
    // More than one statement is refused while preparing; a write is refused here, before a step.
    std::optional<Statement> statement(std::in_place, conn, DemandSql(condition, orderClause));
    const Statement& st = *statement;
    if (!st.IsReadOnly())
        throw DbError(kWriteRefused, QStringLiteral("查询条件不能修改数据库。"));
    const Columns col(st);

    // While stepping, a row keeps only its amount, type, remark and pointers to the texts it
    // shares with other rows; its cells are made as it is handed over, once the count is known.
    struct PendingRow {
        const QString* date;
        const Currency* currency;
        const Category* category;
        const QString* account;
        QString remark;
        std::int32_t amount;
        std::int32_t type;
        std::int32_t dateValue;
    };
    std::deque<PendingRow> rows;
    DemandTotals totals;
    IdCache<Category> categories;
    IdCache<QString> accounts;
    IdCache<Currency> currencies;
    IdCache<QString> dates;
    std::int64_t firstCurr = 0;
    bool anyRow = false;
    const QString& cash = SharedString(IDS_CASH_ACCOUNT);
    while (statement->Step()) {
        const std::int32_t date = st.GetLong(col.date);
        const std::int32_t amount = st.GetLong(col.amount);
        const std::int64_t curr = IdOrNull(st, col.curr);
        const Currency& currency = currencies.Get(curr, [&] {
            // A movement whose currency row is gone still shows its amount, plainly grouped.
            if (st.IsNull(col.sign) || st.IsNull(col.format))
                return Currency{1, QString()};
            return Currency{st.GetShort(col.format), st.GetText(col.sign)};
        });
        const Category& category = categories.Get(IdOrNull(st, col.subSort), [&] {
            return Category{NullableText(st, col.sortName), NullableText(st, col.subSortName)};
        });
        const std::int32_t account = st.GetLong(col.account);
        const QString& accountName =
            account == 0 ? cash : accounts.Get(account, [&] { return NullableText(st, col.accountName); });
        const std::int16_t type = st.GetShort(col.type);
        rows.push_back(PendingRow{&dates.Get(date, [&] { return FormatDateInt(date); }), &currency, &category,
                                  &accountName, st.GetText(col.remark, true), amount, type, date});
        const Counts counts = CountsAs(type, amount);
        if (counts != Counts::None) {
            const std::int64_t converted = ConvertedHundredths(st.GetDouble(col.conversion));
            if (counts == Counts::Income) {
                totals.incomeHundredths += amount;
                totals.incomeConverted += converted;
            } else {
                totals.expenseHundredths += amount;
                totals.expenseConverted += converted;
            }
        }
        if (!anyRow) {
            firstCurr = curr;
            anyRow = true;
        } else if (curr != firstCurr) {
            totals.mixedCurrencies = true;
        }
    }

    statement.reset();  // back to the cache before the sink runs, which may query again

    sink.SetRowCount(int(rows.size()));
    DemandRow row;
    int index = 0;
    while (!rows.empty()) {
        PendingRow& p = rows.front();
        auto& c = row.cells;
        c[0] = *p.date;
        c[1] = MoneyText(p.currency->format, p.currency->sign, p.amount);
        c[2] = p.category->sort;
        c[3] = p.category->subSort;
        c[4] = LabelText(LabelId(p.type, p.amount));
        c[5] = *p.account;
        c[6] = std::move(p.remark);
        row.back = RowColor(p.type);
        row.nDate = p.dateValue;
        row.nInOut = p.amount;
        row.nType = p.type;
        sink.SetRow(index++, row);
        rows.pop_front();
    }
    const DemandStatus status = totals.Texts();
    sink.EndQuery(status);
    if (totalsOut)
        *totalsOut = totals;
    return status;
}
}  // namespace

DemandStatus RunDemand(Connection& conn, const QString& condition, const QString& orderClause, IDemandSink& sink,
                       DemandTotals* totalsOut)
{
    sink.BeginQuery();
    QueryGuard guard(conn);
    return guard.Run([&] { return RunGuarded(conn, condition, orderClause, sink, totalsOut); });
}

DemandStatus DemandRunner::Demand(const QString& condition)
{
    m_last = condition;
    if (!m_conn)
        throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("没有打开的数据库。"));
    return RunDemand(*m_conn, condition, m_order.Clause(), m_sink, &m_totals);
}

void DemandRunner::OnMenuTaxis(int commandId)
{
    m_order.Apply(commandId);
    if (!m_last.isEmpty()) {
        const QString condition = m_last;
        Demand(condition);
    }
}

}  // namespace demand
