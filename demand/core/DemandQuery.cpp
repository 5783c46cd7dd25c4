#include "DemandQuery.h"

#include "Database.h"
#include "MoneyText.h"
#include "QueryGuard.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace demand {

namespace {
// SQLite's SQLITE_READONLY: a statement that would write is refused with the database's own code.
constexpr std::uint32_t kWriteRefused = 8;

#define PV_DEMAND_COLUMNS                                                                                       \
    "SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS "      \
    "sBBName,[Currency].sSign, nShowFormat"
#define PV_DEMAND_FROM                                                                                          \
    " FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON "                                            \
    "InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON "   \
    "InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE "
const char* const kSelect = PV_DEMAND_COLUMNS PV_DEMAND_FROM;
const char* const kColumns = PV_DEMAND_COLUMNS;
const char* const kFrom = PV_DEMAND_FROM;
#undef PV_DEMAND_COLUMNS
#undef PV_DEMAND_FROM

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

IDemandSink::~IDemandSink() = default;

namespace {
// The sorts by amount, category, account and currency are done here: SQLite's sorter would carry
// every column of the joined row, while the day index gives the rows in date order for nothing.
// The order is the clause's: the key values (NULL first, as SQLite orders them), ties in date
// order. The clauses by category, account and currency name nDate, InOut.nSerial after the key
// with the key's direction, so their descending order is the ascending one reversed; the amount's
// names nothing more, and SQLite's sorter keeps a tie in the order the rows come, the day order
// here, in both directions.
struct ProgramOrder {
    const char* keyColumns;  // appended to the result columns; the last keyCount ones
    int keyCount;
    bool ascending;
    bool tiesFollowKey;  // descending ties run in descending date order
};

std::optional<ProgramOrder> ProgramOrderFor(const QString& clause)
{
    struct Sortable {
        int key;
        const char* columns;
        int count;
        bool tiesFollowKey;
    };
    static const Sortable kSortable[] = {
        {ID_TAXIS_MONEY, ", InOut.nInOut", 1, false},
        {ID_TAXIS_SORT, ", InExpSort.nSerial, InExpSubSort.nSerial", 2, true},
        {ID_TAXIS_ACCOUNT, ", [Account].nSerial", 1, true},
        {ID_TAXIS_CURRENCY, ", [Currency].nSerial", 1, true},
    };
    for (const Sortable& s : kSortable)
        for (const bool ascending : {true, false})
            if (clause == OrderClause(s.key, ascending))
                return ProgramOrder{s.columns, s.count, ascending, s.tiesFollowKey};
    return std::nullopt;
}

// One row's place in the order: its key values and its place in date order.
struct OrderKey {
    std::int64_t value[2] = {0, 0};
    bool null[2] = {false, false};
    std::uint32_t position = 0;
};

// Ascending by key, then by date order.
bool KeyBefore(const OrderKey& a, const OrderKey& b)
{
    for (int i = 0; i < 2; ++i) {
        if (a.null[i] != b.null[i])
            return a.null[i];
        if (a.value[i] != b.value[i])
            return a.value[i] < b.value[i];
    }
    return a.position < b.position;
}

bool SameKey(const OrderKey& a, const OrderKey& b)
{
    return a.null[0] == b.null[0] && a.null[1] == b.null[1] && a.value[0] == b.value[0] && a.value[1] == b.value[1];
}

// The row order for keys read in date order (positions 0..n-1).
std::vector<std::uint32_t> ProgramRowOrder(std::vector<OrderKey>& keys, const ProgramOrder& order)
{
    std::sort(keys.begin(), keys.end(), KeyBefore);
    std::vector<std::uint32_t> rows;
    rows.reserve(keys.size());
    if (order.ascending) {
        for (const OrderKey& k : keys)
            rows.push_back(k.position);
    } else if (order.tiesFollowKey) {
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            rows.push_back(it->position);
    } else {
        // Runs of equal keys from the last to the first, each in date order.
        std::size_t end = keys.size();
        while (end > 0) {
            std::size_t begin = end - 1;
            while (begin > 0 && SameKey(keys[begin - 1], keys[end - 1]))
                --begin;
            for (std::size_t i = begin; i < end; ++i)
                rows.push_back(keys[i].position);
            end = begin;
        }
    }
    return rows;
}

// Appends the current row's key; false when a value is neither an integer nor NULL.
bool ReadOrderKey(const Statement& st, int firstKey, int keyCount, std::vector<OrderKey>& keys)
{
    OrderKey key;
    for (int i = 0; i < keyCount; ++i) {
        switch (st.KindOf(firstKey + i)) {
        case Statement::Kind::Integer: key.value[i] = st.GetInt64(firstKey + i); break;
        case Statement::Kind::Null: key.null[i] = true; break;
        default: return false;
        }
    }
    key.position = std::uint32_t(keys.size());
    keys.push_back(key);
    return true;
}

// Null when a key value is neither an integer nor NULL (a value SQLite would order by its own
// rules of kinds): nothing has been handed to the sink then, and the query runs with the clause.
std::optional<DemandStatus> RunGuarded(Connection& conn, const QString& condition, const QString& orderClause,
                                       IDemandSink& sink, DemandTotals* totalsOut, bool mayOrderHere)
{
    const std::optional<ProgramOrder> order = mayOrderHere ? ProgramOrderFor(orderClause) : std::nullopt;
    // More than one statement is refused while preparing; a write is refused here, before a step.
    std::optional<Statement> statement(std::in_place, conn,
                                       order ? QString::fromUtf8(kColumns) + QLatin1String(order->keyColumns) +
                                                   QString::fromUtf8(kFrom) + condition +
                                                   QStringLiteral(" ORDER BY ") + DefaultOrderClause()
                                             : DemandSql(condition, orderClause));
    const Statement& st = *statement;
    if (!st.IsReadOnly())
        throw DbError(kWriteRefused, QStringLiteral("查询条件不能修改数据库。"));
    const Columns col(st);
    std::vector<OrderKey> keys;
    const int firstKey = order ? st.ColumnCount() - order->keyCount : 0;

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
    const QString& cash = SharedString(IDS_CASH_ACCOUNT);
    DemandRow row;
    int index = 0;
    const auto handOver = [&](PendingRow& p) {
        auto& c = row.cells;
        c[0] = *p.date;
        c[1] = ledger::HundredthsText(p.currency->format, p.currency->sign, p.amount);
        c[2] = p.category->sort;
        c[3] = p.category->subSort;
        c[4] = TypeLabel(p.type, p.amount);
        c[5] = *p.account;
        c[6] = std::move(p.remark);
        row.back = RowColor(p.type);
        row.nDate = p.dateValue;
        row.nInOut = p.amount;
        row.nType = p.type;
        sink.SetRow(index++, row);
    };
    const bool whileStepping = sink.TakesRowsWhileStepping() && !order;
    // Stepping with and without keys to read are two loops: the one without stays as lean as it was.
    const auto stepAll = [&](auto ordered) {
        while (statement->Step()) {
            if constexpr (decltype(ordered)::value) {
                if (!ReadOrderKey(st, firstKey, order->keyCount, keys))
                    return false;
            }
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
            PendingRow p{&dates.Get(date, [&] { return FormatDateInt(date); }), &currency, &category, &accountName,
                         st.GetText(col.remark, true), amount, type, date};
            totals.Add(type, amount, st.GetDouble(col.conversion), curr);
            if (whileStepping)
                handOver(p);
            else
                rows.push_back(std::move(p));
        }
        return true;
    };
    if (!(order ? stepAll(std::true_type{}) : stepAll(std::false_type{})))
        return std::nullopt;

    // Back to the cache before the sink gets the count (and, taking the rows afterwards, the rows):
    // it may query again. A sink that takes rows while stepping must not.
    statement.reset();

    if (whileStepping) {
        sink.SetRowCount(index);
    } else if (order) {
        const std::vector<std::uint32_t> sorted = ProgramRowOrder(keys, *order);
        std::vector<OrderKey>().swap(keys);
        sink.SetRowCount(int(rows.size()));
        for (const std::uint32_t r : sorted)
            handOver(rows[r]);
        rows.clear();
    } else {
        sink.SetRowCount(int(rows.size()));
        while (!rows.empty()) {
            handOver(rows.front());
            rows.pop_front();
        }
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
    return guard.Run([&] {
        if (std::optional<DemandStatus> status = RunGuarded(conn, condition, orderClause, sink, totalsOut, true))
            return *status;
        return *RunGuarded(conn, condition, orderClause, sink, totalsOut, false);
    });
}

namespace {
// The aggregate over the rows the condition selects, with %1 the qualifier of the movement's
// columns: pv_totals sums the counted rows by sign, each conversion rounded once as row by row
// (ConvertedHundredths), and says whether the currency differs; one call per row.
QString TotalsSelect(const QString& q)
{
    return QStringLiteral("SELECT pv_totals(%1nType IN (1,2), %1nInOut, %1fConversionInOut, %1nCurrID) FROM ").arg(q);
}
}  // namespace

QString DemandTotalsSql(const QString& condition)
{
    // Over the row query itself, so the condition reads every name it reads there (sSortName, ...);
    // the line break ends a comment the condition may close with.
    return TotalsSelect(QString()) + QLatin1Char('(') + QString::fromUtf8(kSelect) + condition + QStringLiteral("\n)");
}

DemandTotals RunDemandTotals(Connection& conn, const QString& condition)
{
    QueryGuard guard(conn);
    return guard.Run([&] {
        // The row query's own statement is prepared (never stepped) first: it refuses what the
        // listing refuses (a write, a second statement, an unknown or ambiguous name). The
        // aliases of its columns (sSortName, sBBName, ...) exist only there.
        {
            // A server checks a statement's names only when it is described or run.
            const Statement rows(conn, DemandSql(condition, DefaultOrderClause()));
            rows.ColumnCount();
            if (!rows.IsReadOnly())
                throw DbError(kWriteRefused, QStringLiteral("查询条件不能修改数据库。"));
        }
        const auto read = [](Statement& st) {
            DemandTotals t;
            if (st.Step()) {
                const QStringList parts = st.GetText(0).split(QLatin1Char(' '));
                if (parts.size() != 5)
                    throw DbError(ADO_E_OPERATIONNOTALLOWED, QStringLiteral("合计结果无法读取。"));
                t.incomeHundredths = parts[0].toLongLong();
                t.expenseHundredths = parts[1].toLongLong();
                t.incomeConverted = parts[2].toLongLong();
                t.expenseConverted = parts[3].toLongLong();
                t.mixedCurrencies = parts[4] == QLatin1String("1");
            }
            return t;
        };
        // Every join is on a key and keeps each movement once, so a condition that names only
        // InOut's columns selects the same rows from InOut alone; it is read without the joins.
        std::optional<Statement> alone;
        try {
            alone.emplace(conn, TotalsSelect(QStringLiteral("InOut.")) + QStringLiteral("InOut WHERE ") + condition);
            alone->ColumnCount();
        } catch (const DbError& e) {
            if (IsQueryStop(e))
                throw;
            alone.reset();
        }
        if (alone && alone->IsReadOnly())
            return read(*alone);
        Statement joined(conn, DemandTotalsSql(condition));
        return read(joined);
    });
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
