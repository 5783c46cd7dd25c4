// The report core against a row-by-row computation of its own on a demo ledger, for every kind and
// choice; each figure's condition run through the record query gives exactly its movements.
#include "DemandFixture.h"

#include "DemandQuery.h"
#include "DemoLedger.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "QueryGuard.h"
#include "ReportCore.h"

#include <QDate>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

using namespace report;

namespace {

// One movement of InOut, filled by position in Model::Read, so the members must keep the order of
// the columns selected there. The amount is signed, negative for money going out. The surplus is
// the running balance of the movement's account and currency once it is booked.
struct Row {
    std::int64_t id;
    std::int32_t date, serial, type, account, curr, sub;
    std::int64_t amount, surplus;
    QString remark;
    // In whole units rather than hundredths: a movement of -12345 added by AddOddities holds
    // -123.45 here. ConvertedHundredths turns it into an integer row by row.
    double conv;
};

// The ledger as plain rows, and the rules written out once more, one row at a time.
struct Model {
    // Kept in order of date and serial. Balance depends on that order, and front() and back() give
    // the ledger's first and last day. Flows hands out pointers into this vector, so it must not
    // change after Read.
    std::vector<Row> rows;
    // Ids of the movements that a Loanbook or LNReturn record points at; they outweigh the
    // movement's own type in Bucket.
    std::set<std::int64_t> loans, returns;
    std::map<std::int32_t, std::int32_t> parentOf;  // sub-category -> its category, when both exist
    std::map<std::int32_t, bool> isIncomeCategory;

    // Appends to the containers without clearing them, so it is meant for a fresh Model. The
    // categories must be read before the sub-categories, which are checked against them.
    void Read(Connection& conn)
    {
        Statement st(conn, "SELECT nID,nDate,nSerial,nType,nAccountID,nCurrID,nSubSortID,nInOut,nSurplus,sRemark,"
                           "fConversionInOut FROM InOut ORDER BY nDate,nSerial");
        while (st.Step())
            rows.push_back(Row{st.GetInt64(0), st.GetLong(1), st.GetLong(2), st.GetLong(3), st.GetLong(4),
                               st.GetLong(5), st.GetLong(6), st.GetInt64(7), st.GetInt64(8), st.GetText(9, true),
                               st.GetDouble(10)});
        Statement l(conn, "SELECT nInOutID FROM Loanbook");
        while (l.Step())
            loans.insert(l.GetInt64(0));
        Statement n(conn, "SELECT nInOutID FROM LNReturn");
        while (n.Step())
            returns.insert(n.GetInt64(0));
        // Type 0 marks an income category; each other value counts as expense.
        Statement c(conn, "SELECT nID, nType FROM InExpSort");
        while (c.Step())
            isIncomeCategory[c.GetLong(0)] = c.GetLong(1) == 0;
        // A sub-category whose category no longer exists gets no entry, so CategoryOf puts its
        // movements under kNoCategory.
        Statement s(conn, "SELECT nID, nParentID FROM InExpSubSort");
        while (s.Step())
            if (isIncomeCategory.count(s.GetLong(1)))
                parentOf[s.GetLong(0)] = s.GetLong(1);
    }

    // "income", "expense", "lent", "borrowed", "repaid", "settled" or "".
    std::string Bucket(const Row& r) const
    {
        // The link is looked at before the type: a type 1 movement of -12345 that a loan points at
        // is "lent", not "expense", and a type 102 movement of 2000 pointed at as a loan is
        // "borrowed", not "repaid".
        if (loans.count(r.id))
            return r.amount < 0 ? "lent" : "borrowed";
        if (returns.count(r.id))
            return "repaid";
        // Reached by movements without a link. An amount of zero in type 1 counts as income. Types
        // not listed fall in no bucket and so in no flow, yet Balance still counts them.
        switch (r.type) {
        case 1: return r.amount >= 0 ? "income" : "expense";
        case 2: return "settled";
        case 5: return r.amount < 0 ? "lent" : "borrowed";
        case 102: return "repaid";
        default: return "";
        }
    }
    // A negative currency means figures converted to the main currency. Otherwise the raw amounts
    // can be added up, because Chosen has let through a single currency.
    static std::int64_t Value(const Row& r, const ReportChoice& c)
    {
        return c.nCurrID < 0 ? ledger::ConvertedHundredths(r.conv) : r.amount;
    }
    // A negative account or currency means no filter. Zero can't serve for that, as account 0 is
    // cash.
    static bool Chosen(const Row& r, const ReportChoice& c)
    {
        return (c.nAccountID < 0 || r.account == c.nAccountID) && (c.nCurrID < 0 || r.curr == c.nCurrID);
    }
    // Both bounds are included. The pointers stay good as long as the model's rows do.
    std::vector<const Row*> Flows(const ReportChoice& c, std::int32_t from, std::int32_t to, const char* bucket) const
    {
        std::vector<const Row*> out;
        for (const Row& r : rows)
            if (r.date >= from && r.date <= to && Chosen(r, c) && Bucket(r) == bucket)
                out.push_back(&r);
        return out;
    }
    // Keeps the sign, so expense and lent sums come out negative and callers negate them: -1111,
    // -2222 and -3333 give -6666, reported as 6666. Converted values are turned to hundredths per
    // row and then added, which can differ from converting the sum.
    std::int64_t Sum(const std::vector<const Row*>& list, const ReportChoice& c) const
    {
        std::int64_t s = 0;
        for (const Row* r : list)
            s += Value(*r, c);
        return s;
    }
    // The chosen chains' balance after day d: the running balance of each one's last movement,
    // or converted, the sum of every movement's conversion.
    std::int64_t Balance(const ReportChoice& c, std::int32_t d, std::int32_t account) const
    {
        // Keyed by account and currency, since each such pair carries a running balance of its
        // own.
        std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> last;
        std::int64_t converted = 0;
        // There is no lower bound on the date: movements before the report's range are part of the
        // balance too. The account argument narrows the choice further, and a negative one leaves
        // it as it is.
        for (const Row& r : rows)
            if (r.date <= d && Chosen(r, c) && (account < 0 || r.account == account)) {
                // Rows come in date and serial order, so overwriting leaves the balance after the
                // pair's last movement up to day d.
                last[{r.account, r.curr}] = r.surplus;
                converted += ledger::ConvertedHundredths(r.conv);
            }
        if (c.nCurrID < 0)
            return converted;
        // One currency is chosen at this point, so the sum runs over accounts and doesn't mix
        // currencies.
        std::int64_t s = 0;
        for (const auto& [chain, b] : last)
            s += b;
        return s;
    }
    // Gives kNoCategory for a movement without a sub-category, for an id that doesn't exist and
    // for a sub-category whose category was deleted.
    std::int32_t CategoryOf(const Row& r) const
    {
        const auto it = parentOf.find(r.sub);
        return it == parentOf.end() ? kNoCategory : it->second;
    }
};

// Checks ComputeReport and ConditionFor against Model, which works out the same figures from plain
// rows. One ledger and one Model are built for the whole suite and shared through the static
// members. The Model is a snapshot, so a test that changed the ledger would break the comparisons
// of the tests after it; those that need other data make their own ledgers. ExpectTotals and
// ExpectQuery hold the checks that several kinds of report have in common.
class ReportCore : public ::testing::Test {
protected:
    // The order matters: AddOddities needs the summary for the ledger's last day, and the model is
    // read last so that it holds the odd rows as well.
    static void SetUpTestSuite()
    {
        dir = new TestDir;
        // The owning pointer sits on the heap so that TearDownTestSuite decides when the
        // connection closes; conn just borrows from it.
        holder = new ConnectionPtr(MakeTestDatabase(dir->file("report.pvd")));
        conn = holder->get();
        summary = FillDemoLedger(*conn, 4000);
        AddOddities();
        model = new Model;
        model->Read(*conn);
    }
    // The connection goes before the directory that holds its ledger file.
    static void TearDownTestSuite()
    {
        delete model;
        delete holder;
        delete dir;
    }

    // Appended after the last day, so every chain's running balance stays right: movements the
    // demo never makes — loan rows of another type, a missing sub-category, an empty category.
    static void AddOddities()
    {
        Connection& db = *conn;
        // An expense category with a sub-category and no movements; the category report must still
        // list it, with zero.
        db.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('宠物', 1, 90)");
        const std::int32_t pets = std::int32_t(db.LastInsertRowId());
        db.Execute(QString("INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (%1, '猫粮', 1)").arg(pets));
        // This category is made to be deleted again. The id of its sub-category is kept, so that a
        // movement can name a sub-category whose category is gone.
        db.Execute("INSERT INTO InExpSort (sName, nType, nSerial) VALUES ('旧类别', 1, 91)");
        const std::int32_t gone = std::int32_t(db.LastInsertRowId());
        db.Execute(QString("INSERT INTO InExpSubSort (nParentID, sName, nSerial) VALUES (%1, '旧细类', 1)").arg(gone));
        const std::int32_t orphanSub = std::int32_t(db.LastInsertRowId());
        db.Execute(QString("DELETE FROM InExpSort WHERE nID=%1").arg(gone));
        // The join ensures that the sub-category has an existing category, and the type test that
        // it is an expense one.
        Statement sub(db, "SELECT InExpSubSort.nID FROM InExpSubSort JOIN InExpSort ON nParentID=InExpSort.nID "
                          "WHERE InExpSort.nType<>0 ORDER BY InExpSubSort.nID LIMIT 1");
        sub.Step();
        const std::int32_t food = sub.GetLong(0);

        // Goes through a calendar date, since adding 1 to the integer fails at a month's end:
        // 20161231 has to become 20170101, not 20161232.
        const std::int32_t day = DateToDateInt(DateIntToDate(summary.lastDate).addDays(1));
        int serial = 0;
        // Adds a movement in currency 1 on the odd day and returns its id. It continues the
        // account's running balance: with B before the first call, the amounts -12345, 6789 and
        // 2000 leave B-12345, B-5556 and B-3556.
        const auto append = [&](std::int32_t type, std::int64_t amount, std::int32_t account, std::int32_t subsort,
                                const char* remark) {
            // The order by date and serial finds the movement appended just before as well, so
            // consecutive calls build on each other. An account without movements in this currency
            // starts from 0.
            Statement last(db, "SELECT nSurplus FROM InOut WHERE nAccountID=?1 AND nCurrID=1 "
                               "ORDER BY nDate DESC, nSerial DESC LIMIT 1");
            last.Bind(account);
            const std::int64_t before = last.Step() ? last.GetInt64(0) : 0;
            Statement st(db, "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,"
                             "fConversionInOut,nSurplus) VALUES (?1,?2,?3,?4,?5,1,?6,?7,?8,?9)");
            // The serial rises with each call and keeps the day's movements in the order they were
            // appended, which the balances rely on.
            st.Bind(day, std::int32_t(serial++), type, amount, account, subsort, remark, double(amount) / 100.0,
                    before + amount);
            st.Run();
            return db.LastInsertRowId();
        };
        // These three get their links further down; the ids are kept for that. The links, not the
        // types 1, 1 and 102, decide their buckets.
        const std::int64_t lentAsExpense = append(1, -12345, 0, food, "超市");
        const std::int64_t repaidAsIncome = append(1, 6789, 0, food, "超市");
        const std::int64_t repaymentAsLoan = append(102, 2000, 0, -1, "还款");
        append(1, -1111, 0, 99999, "无细类");
        append(1, -2222, 0, orphanSub, "旧细类的");
        // An expense with an empty remark: it counts in the totals, but the list of counterparties
        // must leave it out.
        append(1, -3333, 0, food, "");
        Statement(db, "INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (0,0,'甲','2030-01-01',?1)")
            .Bind(lentAsExpense)
            .Run();
        Statement(db, "INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (1,0,'乙','2030-01-01',?1)")
            .Bind(repaymentAsLoan)
            .Run();
        Statement(db, "INSERT INTO LNReturn (nLNID, nInOutID) VALUES (1, ?1)").Bind(repaidAsIncome).Run();
        oddDay = day;
        emptyCategory = pets;
    }

    // The choices every kind is run with: accounts all, cash, one; currencies converted, main, dollar;
    // ranges open, all but the first months, one year, the odd day alone, one with no movement at all.
    static std::vector<ReportChoice> Choices()
    {
        // Gives 72 choices: 4 accounts, 3 currencies and 6 ranges in every combination.
        std::vector<ReportChoice> out;
        // Two months after the first day, so that balances have to bring in movements from before
        // the range.
        const std::int32_t mostDays = DateToDateInt(DateIntToDate(summary.firstDate).addMonths(2));
        const std::int32_t ranges[][2] = {{kOpenFrom, kOpenTo},   {mostDays, kOpenTo},  {20160101, 20161231},
                                          {20150301, 20150314}, {oddDay, oddDay},      {20300101, 20300630}};
        for (std::int32_t account : {-1, 0, 2, 4})
            for (std::int32_t curr : {-1, 1, 2})
                for (const auto& range : ranges) {
                    ReportChoice c;
                    c.nAccountID = account;
                    c.nCurrID = curr;
                    c.nFrom = range[0];
                    c.nTo = range[1];
                    out.push_back(c);
                }
        return out;
    }

    static std::string Name(const ReportChoice& c)
    {
        return QString("account %1 currency %2 %3..%4").arg(c.nAccountID).arg(c.nCurrID).arg(c.nFrom).arg(c.nTo).toStdString();
    }

    // The condition run through the record query gives exactly `expected`, and its totals the figure.
    static void ExpectQuery(const QString& condition, const std::vector<const Row*>& expected, std::int64_t figure,
                            bool expense, const ReportChoice& c)
    {
        SCOPED_TRACE(condition.toStdString());
        RecordingSink sink;
        demand::DemandTotals totals;
        demand::RunDemand(*conn, condition, demand::DefaultOrderClause(), sink, &totals);
        // Multisets, because two movements can share both day and amount and each must be found
        // once. The order of the rows plays no part.
        std::multiset<std::pair<std::int32_t, std::int32_t>> got, want;
        for (const demand::DemandRow& r : sink.rows)
            got.insert({r.nDate, r.nInOut});
        for (const Row* r : expected)
            want.insert({r->date, std::int32_t(r->amount)});
        EXPECT_EQ(got, want);
        // The record query gives expense totals as negative numbers, while report figures are
        // positive, hence the sign change. Without a chosen currency the converted total is the
        // one to compare.
        const std::int64_t shown = expense ? -(c.nCurrID < 0 ? totals.expenseConverted : totals.expenseHundredths)
                                           : (c.nCurrID < 0 ? totals.incomeConverted : totals.incomeHundredths);
        EXPECT_EQ(shown, figure);
        // Asking for the totals alone must agree with the totals of the run that delivered the
        // rows.
        EXPECT_EQ(demand::RunDemandTotals(*conn, condition).incomeConverted, totals.incomeConverted);
    }

    // Uses the range held in the report, in which open bounds are already replaced by real days.
    // Expense and lent are negated because the report shows them as positive; the other sums are
    // compared with the sign they have.
    void ExpectTotals(const Report& r, const ReportChoice& c)
    {
        EXPECT_EQ(r.nIncome, model->Sum(model->Flows(c, r.nFrom, r.nTo, "income"), c));
        EXPECT_EQ(r.nExpense, -model->Sum(model->Flows(c, r.nFrom, r.nTo, "expense"), c));
        EXPECT_EQ(r.apart.nLent, -model->Sum(model->Flows(c, r.nFrom, r.nTo, "lent"), c));
        EXPECT_EQ(r.apart.nBorrowed, model->Sum(model->Flows(c, r.nFrom, r.nTo, "borrowed"), c));
        EXPECT_EQ(r.apart.nRepaid, model->Sum(model->Flows(c, r.nFrom, r.nTo, "repaid"), c));
        EXPECT_EQ(r.apart.nSettled, model->Sum(model->Flows(c, r.nFrom, r.nTo, "settled"), c));
    }

    // The first three pointers, holder and dir among them, are set in SetUpTestSuite; this one and
    // holder and model are deleted in TearDownTestSuite, conn is not.
    static inline TestDir* dir = nullptr;
    static inline ConnectionPtr* holder = nullptr;
    static inline Connection* conn = nullptr;
    static inline Model* model = nullptr;
    static inline DemoSummary summary;
    static inline std::int32_t oddDay = 0;
    static inline std::int32_t emptyCategory = 0;
};

TEST_F(ReportCore, DemoLedgerHasWhatTheCasesNeed)
{
    // Both currencies, cash, loans and repayments, pairs and settlements, and the odd rows.
    std::set<std::int32_t> currencies, types;
    for (const Row& r : model->rows) {
        currencies.insert(r.curr);
        types.insert(r.type);
    }
    EXPECT_EQ(currencies, (std::set<std::int32_t>{1, 2}));
    // Compares the exact set, so a change in what the demo generates shows up here first. Types 1,
    // 2, 5 and 102 are the ones Bucket tells apart; the rest must stay out of each flow.
    EXPECT_EQ(types, (std::set<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103}));
    EXPECT_GT(summary.loans, 0);
    EXPECT_GT(summary.repayments, 0);
}

TEST_F(ReportCore, ByPeriodMatchesRowByRowForEveryChoice)
{
    // Taken by value, as the period is set on the copy. With three periods for each of the 72
    // choices this makes 216 reports.
    for (ReportChoice c : Choices())
        for (Period period : {Period::Week, Period::Month, Period::Year}) {
            c.period = period;
            SCOPED_TRACE(Name(c) + " period " + std::to_string(int(period)));
            const Report r = ComputeReport(*conn, Kind::ByPeriod, c);
            // An open bound becomes the first or last day of the whole ledger, whichever account
            // or currency is chosen.
            const std::int32_t from = c.nFrom == kOpenFrom ? model->rows.front().date : c.nFrom;
            const std::int32_t to = c.nTo == kOpenTo ? model->rows.back().date : c.nTo;
            EXPECT_EQ(r.nFrom, from);
            EXPECT_EQ(r.nTo, to);
            // Asserted, because front() and back() below need at least one period.
            ASSERT_FALSE(r.periods.empty());
            // Periods follow each other day by day over the range, each inside one calendar period.
            EXPECT_EQ(r.periods.front().nStart, from);
            EXPECT_EQ(r.periods.back().nEnd, to);
            for (std::size_t i = 0; i < r.periods.size(); ++i) {
                const PeriodRow& p = r.periods[i];
                const QDate a = DateIntToDate(p.nStart), b = DateIntToDate(p.nEnd);
                // The day after one period's end is the next one's start, so no day is missing or
                // counted twice. The range can cut the first and last period short: 2015-03-01 to
                // 2015-03-14 by week gives 1 March alone, then 2 to 8, then 9 to 14 March.
                if (i > 0) {
                    EXPECT_EQ(DateIntToDate(r.periods[i - 1].nEnd).addDays(1), a);
                }
                // Weeks are ISO weeks, whose year can differ from the calendar year: 2016-01-01
                // falls in week 53 of 2015, and its label must say so.
                int wa = 0, wb = 0;
                const int na = a.weekNumber(&wa), nb = b.weekNumber(&wb);
                switch (period) {
                case Period::Week:
                    EXPECT_TRUE(na == nb && wa == wb && a.daysTo(b) < 7);
                    EXPECT_EQ(p.sLabel, QString("%1 第%2周").arg(wa).arg(na));
                    break;
                case Period::Month:
                    EXPECT_TRUE(a.year() == b.year() && a.month() == b.month());
                    EXPECT_EQ(p.sLabel, a.toString("yyyy-MM"));
                    break;
                case Period::Year:
                    EXPECT_EQ(a.year(), b.year());
                    EXPECT_EQ(p.sLabel, QString::number(a.year()));
                    break;
                }
                const auto income = model->Flows(c, p.nStart, p.nEnd, "income");
                const auto expense = model->Flows(c, p.nStart, p.nEnd, "expense");
                EXPECT_EQ(p.nIncome, model->Sum(income, c));
                EXPECT_EQ(p.nExpense, -model->Sum(expense, c));
                EXPECT_EQ(p.nIncomeCount, int(income.size()));
                EXPECT_EQ(p.nExpenseCount, int(expense.size()));
                // Compared at the period's last day, with what was booked before the range
                // included.
                EXPECT_EQ(p.nBalance, model->Balance(c, p.nEnd, c.nAccountID));
            }
            ExpectTotals(r, c);
        }
}

TEST_F(ReportCore, OpenRangeOnAnEmptyLedgerHasNoPeriods)
{
    TestDir d;
    ConnectionPtr empty = MakeTestDatabase(d.file("empty.pvd"));
    // With no movements there is no first or last day to put in place of the open bounds, so the
    // result is an empty list and not an error.
    const Report r = ComputeReport(*empty, Kind::ByPeriod, ReportChoice{});
    EXPECT_TRUE(r.periods.empty());
    EXPECT_EQ(r.nIncome, 0);
    EXPECT_EQ(r.nShownCurrID, 1);
}

TEST_F(ReportCore, ByCategoryAndSubCategoryMatchRowByRow)
{
    for (ReportChoice c : Choices())
        for (bool expense : {true, false}) {
            c.bExpense = expense;
            SCOPED_TRACE(Name(c) + (expense ? " expense" : " income"));
            const Report r = ComputeReport(*conn, Kind::ByCategory, c);
            ExpectTotals(r, c);
            const auto flows = model->Flows(c, r.nFrom, r.nTo, expense ? "expense" : "income");
            std::map<std::int32_t, std::int64_t> want;
            std::map<std::int32_t, int> counts;
            // Starts each category of the wanted side at zero, so the report must list those
            // without movements too. The entry for kNoCategory appears just when a movement falls
            // under it.
            for (const auto& [id, income] : model->isIncomeCategory)
                if (income != expense)
                    want[id] = 0;
            for (const Row* row : flows) {
                want[model->CategoryOf(*row)] += expense ? -model->Value(*row, c) : model->Value(*row, c);
                ++counts[model->CategoryOf(*row)];
            }
            std::map<std::int32_t, std::int64_t> got;
            std::int64_t total = 0;
            for (const CategoryRow& row : r.categories) {
                got[row.nID] = row.nAmount;
                total += row.nAmount;
                // A category that had no flows is created here with a count of 0, which is what
                // the report must show.
                EXPECT_EQ(row.nCount, counts[row.nID]) << row.nID;
            }
            EXPECT_EQ(got, want);
            // Summed over the rows rather than the map, so a category listed twice would show here
            // even though the map holds it once.
            EXPECT_EQ(total, expense ? r.nExpense : r.nIncome);
            // A category without movements is listed, with nothing.
            if (expense) {
                EXPECT_EQ(got.count(emptyCategory), 1u);
            }
            // Amounts must not rise from row to row. The row for kNoCategory is not held to this
            // against the row before it.
            for (std::size_t i = 1; i < r.categories.size(); ++i) {
                if (r.categories[i].nID != kNoCategory) {
                    EXPECT_GE(r.categories[i - 1].nAmount, r.categories[i].nAmount);
                }
            }
            // The share is a fraction of the listed total, not a percentage; with a total of 0 it
            // must be 0 and not the result of a division by zero.
            for (const CategoryRow& row : r.categories)
                EXPECT_DOUBLE_EQ(row.fShare, total ? double(row.nAmount) / double(total) : 0.0);

            // Down into each category that has movements.
            for (const CategoryRow& cat : r.categories) {
                if (cat.nID == kNoCategory || cat.nAmount == 0)
                    continue;
                // A copy, so that the chosen category doesn't carry over into the reports of the
                // next round.
                ReportChoice down = c;
                down.nSortID = cat.nID;
                const Report s = ComputeReport(*conn, Kind::BySubCategory, down);
                // As with the categories, sub-categories without movements are expected with zero.
                std::map<std::int32_t, std::int64_t> subWant, subGot;
                for (const auto& [sub, parent] : model->parentOf)
                    if (parent == cat.nID)
                        subWant[sub] = 0;
                for (const Row* row : flows)
                    if (model->CategoryOf(*row) == cat.nID)
                        subWant[row->sub] += expense ? -model->Value(*row, c) : model->Value(*row, c);
                std::int64_t subTotal = 0;
                for (const CategoryRow& row : s.categories) {
                    subGot[row.nID] = row.nAmount;
                    subTotal += row.nAmount;
                }
                EXPECT_EQ(subGot, subWant) << cat.nID;
                // Going down a level must not lose or add money: the sub-categories make up the
                // category's amount.
                EXPECT_EQ(subTotal, cat.nAmount);
            }
        }
}

TEST_F(ReportCore, EachFigureIsTheRecordQuerysMovements)
{
    for (ReportChoice c : Choices()) {
        if (c.nAccountID == 4)  // the choices' other cases suffice here: the record query reads every row
            continue;
        SCOPED_TRACE(Name(c));
        c.period = Period::Year;
        const Report byYear = ComputeReport(*conn, Kind::ByPeriod, c);
        for (std::size_t i = 0; i < byYear.periods.size(); ++i)
            for (bool expense : {true, false}) {
                const PeriodRow& p = byYear.periods[i];
                // Position i in the report picks the condition; the model's flows over the same
                // days say which movements it must find.
                ExpectQuery(ConditionFor(byYear, Kind::ByPeriod, int(i), expense),
                            model->Flows(c, p.nStart, p.nEnd, expense ? "expense" : "income"),
                            expense ? p.nExpense : p.nIncome, expense, c);
            }
        for (bool expense : {true, false}) {
            c.bExpense = expense;
            const Report r = ComputeReport(*conn, Kind::ByCategory, c);
            const auto flows = model->Flows(c, r.nFrom, r.nTo, expense ? "expense" : "income");
            for (std::size_t i = 0; i < r.categories.size(); ++i) {
                // Kept for the sub-categories below, which split this same list further.
                std::vector<const Row*> rows;
                for (const Row* row : flows)
                    if (model->CategoryOf(*row) == r.categories[i].nID)
                        rows.push_back(row);
                ExpectQuery(ConditionFor(r, Kind::ByCategory, int(i), expense), rows, r.categories[i].nAmount, expense, c);
                if (r.categories[i].nID == kNoCategory || r.categories[i].nAmount == 0)
                    continue;
                ReportChoice down = c;
                down.nSortID = r.categories[i].nID;
                const Report s = ComputeReport(*conn, Kind::BySubCategory, down);
                for (std::size_t k = 0; k < s.categories.size(); ++k) {
                    std::vector<const Row*> subRows;
                    for (const Row* row : rows)
                        if (row->sub == s.categories[k].nID)
                            subRows.push_back(row);
                    ExpectQuery(ConditionFor(s, Kind::BySubCategory, int(k), expense), subRows,
                                s.categories[k].nAmount, expense, c);
                }
            }
            // Limits the report to three texts. The movements of each are picked by a remark that
            // matches exactly.
            c.nTop = 3;
            const Report top = ComputeReport(*conn, Kind::TopCounterparties, c);
            for (std::size_t i = 0; i < top.counterparties.size(); ++i) {
                std::vector<const Row*> rows;
                for (const Row* row : flows)
                    if (row->remark == top.counterparties[i].sText)
                        rows.push_back(row);
                ExpectQuery(ConditionFor(top, Kind::TopCounterparties, int(i), expense), rows,
                            top.counterparties[i].nAmount, expense, c);
            }
        }
    }
    // A position past the last row gives an empty condition rather than one that would match
    // something else.
    EXPECT_TRUE(ConditionFor(ComputeReport(*conn, Kind::ByPeriod, ReportChoice{}), Kind::ByPeriod, 100000, true).isEmpty());
}

TEST_F(ReportCore, TransfersLoansAndSettlementsAreNeverIncomeOrExpense)
{
    // The odd day alone: an expense row a loan points at, an income row a repayment points at, a
    // repayment row pointed at as a loan; and the demo's own pairs, loans and settlements over all.
    ReportChoice c;
    // The odd day holds just the six movements of AddOddities, so the figures can be written out
    // by hand.
    c.nFrom = c.nTo = oddDay;
    c.nCurrID = 1;
    const Report odd = ComputeReport(*conn, Kind::ByPeriod, c);
    EXPECT_EQ(odd.nIncome, 0);
    // The expense rows for the unknown sub-category, the deleted category and the empty remark
    // still count; the 12345 that a loan points at does not.
    EXPECT_EQ(odd.nExpense, 1111 + 2222 + 3333);
    EXPECT_EQ(odd.apart.nLent, 12345);
    EXPECT_EQ(odd.apart.nRepaid, 6789);
    EXPECT_EQ(odd.apart.nBorrowed, 2000);

    const Report all = ComputeReport(*conn, Kind::ByPeriod, ReportChoice{});
    std::int64_t income = 0, expense = 0;
    // States the rule without Bucket: type 1 and no link from either table. The sign then picks
    // which of the two sums the value is added to.
    for (const Row& r : model->rows)
        if (r.type == 1 && !model->loans.count(r.id) && !model->returns.count(r.id))
            (r.amount >= 0 ? income : expense) += ledger::ConvertedHundredths(r.conv);
    EXPECT_EQ(all.nIncome, income);
    EXPECT_EQ(all.nExpense, -expense);
    // Tested for being other than zero, since a settlement difference can have either sign.
    EXPECT_NE(all.apart.nSettled, 0);
    EXPECT_GT(all.apart.nLent, 0);
}

TEST_F(ReportCore, BalancesMatchTheRunningBalances)
{
    for (ReportChoice c : Choices()) {
        c.period = Period::Month;
        SCOPED_TRACE(Name(c));
        const Report r = ComputeReport(*conn, Kind::Balances, c);
        // An account belongs in the report if it has a chosen movement up to the last day, even
        // one before the range, because its balance carries on.
        std::set<std::int32_t> want;
        for (const Row& row : model->rows)
            if (row.date <= r.nTo && model->Chosen(row, c))
                want.insert(row.account);
        EXPECT_EQ(std::set<std::int32_t>(r.accounts.begin(), r.accounts.end()), want);
        ASSERT_EQ(r.accountNames.size(), r.accounts.size());
        // Account 0 is cash; when present it comes first and bears this fixed name.
        if (!r.accounts.empty() && r.accounts.front() == 0) {
            EXPECT_EQ(r.accountNames.front(), QString("现金"));
        }
        ASSERT_EQ(r.balances.size(), r.periods.size());
        for (const BalanceRow& b : r.balances) {
            std::int64_t total = 0;
            // The balances of a row stand in the same order as r.accounts, so one index serves
            // both.
            for (std::size_t a = 0; a < r.accounts.size(); ++a) {
                EXPECT_EQ(b.balances[a], model->Balance(c, b.nDate, r.accounts[a])) << b.nDate << " " << r.accounts[a];
                total += b.balances[a];
            }
            EXPECT_EQ(b.nTotal, total);
        }
        ExpectTotals(r, c);
    }
}

TEST_F(ReportCore, TopCounterpartiesMatchRowByRow)
{
    for (ReportChoice c : Choices())
        for (bool expense : {true, false}) {
            c.bExpense = expense;
            c.nTop = 4;
            SCOPED_TRACE(Name(c));
            const Report r = ComputeReport(*conn, Kind::TopCounterparties, c);
            // Groups the movements by their exact remark, with the sum and the count of each.
            // Empty remarks are left out.
            std::map<QString, std::pair<std::int64_t, int>> sums;
            for (const Row* row : model->Flows(c, r.nFrom, r.nTo, expense ? "expense" : "income"))
                if (!row->remark.isEmpty()) {
                    sums[row->remark].first += expense ? -model->Value(*row, c) : model->Value(*row, c);
                    ++sums[row->remark].second;
                }
            std::vector<CounterpartyRow> want;
            for (const auto& [text, s] : sums)
                want.push_back(CounterpartyRow{text, s.first, s.second});
            // Larger amount first, then higher count, then the text. The texts are distinct map
            // keys, so there are no ties left, and which entries survive the cut to four is fixed.
            std::sort(want.begin(), want.end(), [](const CounterpartyRow& a, const CounterpartyRow& b) {
                return a.nAmount != b.nAmount ? a.nAmount > b.nAmount
                                              : a.nCount != b.nCount ? a.nCount > b.nCount : a.sText < b.sText;
            });
            if (want.size() > 4)
                want.resize(4);
            ASSERT_EQ(r.counterparties.size(), want.size());
            for (std::size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(r.counterparties[i].sText, want[i].sText);
                EXPECT_EQ(r.counterparties[i].nAmount, want[i].nAmount);
                EXPECT_EQ(r.counterparties[i].nCount, want[i].nCount);
            }
            ExpectTotals(r, c);
        }
}

TEST_F(ReportCore, ShownCurrencyAndRefusedRange)
{
    ReportChoice c;
    // Converted figures are shown in currency 1.
    EXPECT_EQ(ComputeReport(*conn, Kind::ByPeriod, c).nShownCurrID, 1);
    c.nCurrID = 2;
    const Report dollars = ComputeReport(*conn, Kind::ByPeriod, c);
    EXPECT_EQ(dollars.nShownCurrID, 2);
    EXPECT_EQ(dollars.sCurrSign, QString("$"));
    // 31 February: the core must refuse it with an error instead of moving it to a nearby day.
    c.nFrom = 20150231;
    c.nTo = 20150301;
    try {
        ComputeReport(*conn, Kind::ByPeriod, c);
        FAIL() << "a bound that is no date was taken";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DB_E_QUERYLIMIT);
        EXPECT_TRUE(e.description().contains("日期"));
    }
    // Two real days in the wrong order are no error for the core, which returns no periods. The
    // pvledger command refuses the same range with code 2.
    c.nFrom = 20160101;
    c.nTo = 20151231;
    EXPECT_TRUE(ComputeReport(*conn, Kind::ByPeriod, c).periods.empty());
}

// Compares by position, so the order of the rows has to agree as well as their figures. It returns
// void because the ASSERT macros leave the function with a plain return; a size that differs ends
// this comparison before the loop could index too far.
void ExpectSameFigures(const Report& a, const Report& b)
{
    EXPECT_EQ(a.nFrom, b.nFrom);
    EXPECT_EQ(a.nTo, b.nTo);
    EXPECT_EQ(a.nIncome, b.nIncome);
    EXPECT_EQ(a.nExpense, b.nExpense);
    EXPECT_EQ(a.apart.nLent, b.apart.nLent);
    EXPECT_EQ(a.apart.nBorrowed, b.apart.nBorrowed);
    EXPECT_EQ(a.apart.nRepaid, b.apart.nRepaid);
    EXPECT_EQ(a.apart.nSettled, b.apart.nSettled);
    ASSERT_EQ(a.periods.size(), b.periods.size());
    for (std::size_t i = 0; i < a.periods.size(); ++i) {
        const PeriodRow &x = a.periods[i], &y = b.periods[i];
        EXPECT_EQ(std::tie(x.nStart, x.nEnd, x.nIncome, x.nExpense, x.nBalance, x.nIncomeCount, x.nExpenseCount),
                  std::tie(y.nStart, y.nEnd, y.nIncome, y.nExpense, y.nBalance, y.nIncomeCount, y.nExpenseCount))
            << "period " << i;
    }
    ASSERT_EQ(a.categories.size(), b.categories.size());
    for (std::size_t i = 0; i < a.categories.size(); ++i) {
        const CategoryRow &x = a.categories[i], &y = b.categories[i];
        EXPECT_EQ(std::tie(x.nID, x.nAmount, x.nCount), std::tie(y.nID, y.nAmount, y.nCount)) << "category " << i;
    }
    EXPECT_EQ(a.accounts, b.accounts);
    ASSERT_EQ(a.balances.size(), b.balances.size());
    for (std::size_t i = 0; i < a.balances.size(); ++i) {
        EXPECT_EQ(a.balances[i].balances, b.balances[i].balances) << "balances " << i;
        EXPECT_EQ(a.balances[i].nTotal, b.balances[i].nTotal) << "balances " << i;
    }
    ASSERT_EQ(a.counterparties.size(), b.counterparties.size());
    for (std::size_t i = 0; i < a.counterparties.size(); ++i) {
        const CounterpartyRow &x = a.counterparties[i], &y = b.counterparties[i];
        EXPECT_EQ(std::tie(x.sText, x.nAmount, x.nCount), std::tie(y.sText, y.nAmount, y.nCount)) << "counterparty " << i;
    }
}

// Movements entered in any order (back-dated ones included) give the same figures: the same ledger
// with its movements numbered from the last day back, the loans and repayments pointing along.
TEST(ReportCoreOrder, FiguresDoNotDependOnTheOrderMovementsWereEntered)
{
    TestDir d;
    ConnectionPtr dated = MakeTestDatabase(d.file("dated.pvd"));
    ConnectionPtr reversed = MakeTestDatabase(d.file("reversed.pvd"));
    // Both ledgers are filled with the same size and are expected to hold the same movements; only
    // the second is renumbered.
    const DemoSummary demo = FillDemoLedger(*dated, 3000);
    FillDemoLedger(*reversed, 3000);
    // The server numbers its keys itself unless told to take the ones given.
    if (TestOnServer())
        reversed->Execute("ALTER TABLE InOut ALTER COLUMN nID SET GENERATED BY DEFAULT;"
                          "CREATE TEMP TABLE m (old INTEGER NOT NULL PRIMARY KEY, new INTEGER NOT NULL)");
    else
        reversed->Execute("CREATE TEMP TABLE m (old INTEGER PRIMARY KEY, new INTEGER NOT NULL)");
    // Numbers the movements from the newest back. Going through negative ids avoids clashes: with
    // three rows, id 1 can't become 3 while 3 is still taken, so the ids first become -3, -2, -1
    // and then 3, 2, 1. The links follow through the same map, or loans would point at the wrong
    // movements.
    reversed->Execute("INSERT INTO m SELECT nID, row_number() OVER (ORDER BY nDate DESC, nSerial DESC) FROM InOut;"
                      "UPDATE InOut SET nID = -(SELECT new FROM m WHERE old=InOut.nID);"
                      "UPDATE InOut SET nID = -nID;"
                      "UPDATE Loanbook SET nInOutID = (SELECT new FROM m WHERE old=nInOutID) WHERE nInOutID IS NOT NULL;"
                      "UPDATE LNReturn SET nInOutID = (SELECT new FROM m WHERE old=nInOutID) WHERE nInOutID IS NOT NULL;");
    {
        // Makes sure the renumbering took effect: the lowest id must now lie on the last day.
        // Otherwise the comparison below would prove nothing.
        Statement st(*reversed, "SELECT nDate FROM InOut ORDER BY nID LIMIT 1");
        ASSERT_TRUE(st.Step());
        ASSERT_EQ(st.GetLong(0), demo.lastDate);
    }
    const std::int32_t mostDays = DateToDateInt(DateIntToDate(demo.firstDate).addMonths(2));
    const std::int32_t ranges[][2] = {{kOpenFrom, kOpenTo}, {mostDays, kOpenTo}, {20160101, 20161231}};
    for (const auto& range : ranges)
        for (std::int32_t account : {-1, 0})
            for (std::int32_t curr : {-1, 1})
                for (Kind kind : {Kind::ByPeriod, Kind::Balances, Kind::ByCategory, Kind::TopCounterparties}) {
                    ReportChoice c;
                    c.nFrom = range[0];
                    c.nTo = range[1];
                    c.nAccountID = account;
                    c.nCurrID = curr;
                    c.nTop = 0;
                    SCOPED_TRACE(QString("kind %1 account %2 currency %3 %4..%5")
                                     .arg(int(kind))
                                     .arg(account)
                                     .arg(curr)
                                     .arg(c.nFrom)
                                     .arg(c.nTo)
                                     .toStdString());
                    // An ASSERT that fails inside leaves just the helper, so the remaining
                    // combinations still run, each named by its trace.
                    ExpectSameFigures(ComputeReport(*dated, kind, c), ComputeReport(*reversed, kind, c));
                }
}

TEST_F(ReportCore, AGuardAroundTheCallStopsIt)
{
    // Cancelled before the report starts, so the stop doesn't depend on timing. The guard ends
    // with this test, while the connection is shared with the others.
    QueryGuard guard(*conn);
    guard.Cancel();
    try {
        ComputeReport(*conn, Kind::ByPeriod, ReportChoice{});
        FAIL() << "the cancelled guard let the report run";
    } catch (const DbError& e) {
        // The stop must arrive as a DbError that IsQueryStop recognises, so callers can tell it
        // from a real failure.
        EXPECT_TRUE(IsQueryStop(e));
    }
}

}  // namespace
