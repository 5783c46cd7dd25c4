// The record query without a window: statement, sort orders, row texts, labels, totals.
// The view, pvledger and the tests run the same code; only the sink differs.
#pragma once

#include "demandcore_export.h"
#include "LedgerTotals.h"

#include <QColor>
#include <QString>
#include <array>
#include <cstdint>

class Connection;
class Statement;

namespace demand {

// Commands of the sort popup.
constexpr int ID_TAXIS_ASCENDING = 1025;
constexpr int ID_TAXIS_DESCENDING = 1026;
constexpr int ID_TAXIS_DATE = 1027;
constexpr int ID_TAXIS_MONEY = 1028;
constexpr int ID_TAXIS_SORT = 1029;
constexpr int ID_TAXIS_ACCOUNT = 1031;
constexpr int ID_TAXIS_CURRENCY = 1032;

// Texts the query writes into the grid and the status strip, by their string ids.
constexpr int IDS_TYPE_INCOME = 23020;      // "收入"
constexpr int IDS_TYPE_EXPENSE = 23021;     // "支出"
constexpr int IDS_TYPE_SETTLE = 23022;      // "结算"
constexpr int IDS_TYPE_DEPOSIT = 23023;     // "存入"
constexpr int IDS_TYPE_WITHDRAW = 23024;    // "取出"
constexpr int IDS_TYPE_LOAN = 23025;        // "借贷"
constexpr int IDS_TYPE_REPAY = 23026;       // "还款"
constexpr int IDS_TYPE_EXCHANGE_OUT = 23027;  // "兑出"
constexpr int IDS_TYPE_EXCHANGE_IN = 23028;   // "兑入"
constexpr int IDS_TYPE_TRANSFER_OUT = 23080;  // "转出"
constexpr int IDS_TYPE_TRANSFER_IN = 23081;   // "转入"
constexpr int IDS_TOTAL_INCOME = 23030;     // "收入："
constexpr int IDS_TOTAL_EXPENSE = 23031;    // "支出："
constexpr int IDS_TOTAL_BALANCE = 23032;    // "节余："
constexpr int IDS_CASH_ACCOUNT = 23500;     // "现金"
// The text of one of the ids above (and of the filter pane's, FilterCondition.h); "" for others.
DEMANDCORE_EXPORT QString CoreString(int id);

// The view starts with this order clause (by date, ascending).
DEMANDCORE_EXPORT QString DefaultOrderClause();
// The order clause for a sort key (1027..1032) and direction; a null QString for a key without one.
DEMANDCORE_EXPORT QString OrderClause(int sortKey, bool ascending);
// The whole statement: the joined SELECT, the condition after WHERE, " ORDER BY " and the clause.
DEMANDCORE_EXPORT QString DemandSql(const QString& condition, const QString& orderClause);

// The sort choice of the view: key, direction and the clause they give.
class DEMANDCORE_EXPORT SortOrder {
public:
    // A command of the sort popup: 1025/1026 set the direction, others the key; a key the
    // table does not list keeps the clause.
    void Apply(int commandId);
    int Key() const { return m_key; }
    bool Ascending() const { return m_ascending; }
    const QString& Clause() const { return m_clause; }

private:
    int m_key = ID_TAXIS_DATE;
    bool m_ascending = true;
    QString m_clause = DefaultOrderClause();
};

// How a movement reads and counts: the ledger's own, shared with the bookkeeping module.
using ledger::ConvertedHundredths;
using ledger::Counts;
using ledger::CountsAs;
using ledger::RowColor;
// Grid column 5 for a movement type and amount; "" when the type has no label.
using ledger::TypeLabel;
// InExpSort.nType of the current row: 0 is an income category, any other value an expense one,
// one that no short holds (65536) included. The filter and scheme panes read it so.
DEMANDCORE_EXPORT bool IsIncomeCategory(const Statement& st, int col);

// One result row: grid columns 1..7 in cells[0..6], and its background.
struct DemandRow {
    std::array<QString, 7> cells;
    QColor back;
    // The values behind cells 0, 1 and 4: date as yyyymmdd, amount in hundredths, movement type.
    std::int32_t nDate = 0;
    std::int32_t nInOut = 0;
    std::int32_t nType = 0;
};

// The three status texts and the sums behind them (LedgerTotals.h).
using DemandStatus = ledger::TotalsText;
using DemandTotals = ledger::Totals;

// Where the rows of a query go. Calls come in this order: BeginQuery, once the statement has
// run to its end SetRowCount, then SetRow for rows 0..count-1, then EndQuery. A sink that takes
// rows while stepping gets SetRow for each row as the statement gives it, then SetRowCount with
// their number (it must not query the same connection from SetRow), unless the rows are put in
// order after the statement (the sorts by amount, category, account and currency): then it gets
// the count first as any sink. A query that fails or is stopped midway may have handed it some
// rows already.
class DEMANDCORE_EXPORT IDemandSink {
public:
    virtual ~IDemandSink();
    // Before the statement runs (the grid drops its old rows here).
    virtual void BeginQuery() {}
    virtual bool TakesRowsWhileStepping() const { return false; }
    virtual void SetRowCount(int rows) {}
    // The row's texts may be moved from.
    virtual void SetRow(int index, DemandRow& row) = 0;
    virtual void EndQuery(const DemandStatus& status) {}
};

// Runs the query for condition with the order clause on conn and hands the rows to sink.
// Throws DbError for an invalid condition and for one that is not a single read-only
// statement (nothing is run then); the sink has had BeginQuery only. The query runs under a
// QueryGuard (one around the call adds its cancel, time limit and wait): a stop or a cap throws
// DbError with IsQueryStop.
DEMANDCORE_EXPORT DemandStatus RunDemand(Connection& conn, const QString& condition, const QString& orderClause,
                                         IDemandSink& sink, DemandTotals* totals = nullptr);

// The totals RunDemand would give for condition, from one aggregate statement without the rows:
// the same counted rows, per-currency sums, and for mixed currencies each row's conversion
// rounded to the hundredth once. Refuses and stops as RunDemand.
DEMANDCORE_EXPORT DemandTotals RunDemandTotals(Connection& conn, const QString& condition);
// Its statement.
DEMANDCORE_EXPORT QString DemandTotalsSql(const QString& condition);

// Demand and OnMenuTaxis of the view as plain code: the sort choice, the last condition and
// the sink they fill. The view owns one with a GridDemandSink; pvledger and tests their own.
class DEMANDCORE_EXPORT DemandRunner {
public:
    DemandRunner(Connection* connection, IDemandSink& sink) : m_conn(connection), m_sink(sink) {}
    void SetConnection(Connection* connection) { m_conn = connection; }

    // Keeps the condition as the last one, then runs it. Throws DbError as RunDemand.
    DemandStatus Demand(const QString& condition);
    // A command 1025..1032 of the sort popup; repeats the last query when there is one.
    void OnMenuTaxis(int commandId);

    const SortOrder& Order() const { return m_order; }
    const QString& LastCondition() const { return m_last; }
    const DemandTotals& Totals() const { return m_totals; }

private:
    Connection* m_conn;
    IDemandSink& m_sink;
    SortOrder m_order;
    QString m_last;
    DemandTotals m_totals;
};

}  // namespace demand
