// pvledger query against the same query run in this process, on a demo ledger.
#include "DemandFixture.h"

#include "DemoLedger.h"
#include "FilterCondition.h"
#include "QueryCli.h"

using namespace demand;

namespace {
// Checks the command's printed lines against a result computed here: RunPvledgerQuery gets the
// ledger's path as its first argument, while InProcess opens the same file and drives DemandRunner
// over it. Expected rows are worked out afresh, never stored, so a change to the demo data only
// has to keep each result above the minimum sizes the tests ask for.
class QueryCli : public ::testing::Test {
protected:
    TestDir dir;
    // Must stay below dir: members are initialised in declaration order, and this initialiser
    // calls dir.file.
    QString db = TestLedgerName(dir.file("demo.pvd"));

    static void SetUpTestSuite() {}
    void SetUp() override { MakeDemoLedger(db, 3000); }

    // Replays the menu commands in the given order before Demand, so the sort and direction are
    // set by the time rows reach the sink. With no commands the runner keeps its default order.
    QStringList InProcess(const QString& condition, const std::vector<int>& commands)
    {
        // Read-only, so working out the expectation cannot alter the ledger under test. The
        // connection and the sink are declared before the runner that uses them, and so outlive
        // it.
        Connection conn(db, Connection::OpenMode::ReadOnly);
        LineSink sink;
        DemandRunner runner(&conn, sink);
        for (int id : commands)
            runner.OnMenuTaxis(id);
        runner.Demand(condition);
        return sink.lines;
    }
    QByteArray Bytes() const { return TestDatabaseBytes(db); }
};
}  // namespace

TEST_F(QueryCli, ConditionAndSortPrintTheInProcessResult)
{
    // Each case pairs command-line options with the menu commands that should print the same
    // lines. The last one puts the direction ahead of the sort key on both sides, so the order of
    // the options is covered too.
    const struct {
        QStringList options;
        std::vector<int> commands;
    } cases[] = {
        {{}, {}},
        {{"--desc"}, {ID_TAXIS_DESCENDING}},
        {{"--sort", "1028"}, {ID_TAXIS_MONEY}},
        {{"--sort", "1029", "--desc"}, {ID_TAXIS_SORT, ID_TAXIS_DESCENDING}},
        {{"--sort", "1031", "--desc"}, {ID_TAXIS_ACCOUNT, ID_TAXIS_DESCENDING}},
        {{"--desc", "--sort", "1032"}, {ID_TAXIS_DESCENDING, ID_TAXIS_CURRENCY}},
    };
    // The brackets matter: AND binds tighter than OR in SQL, so without them the date limit would
    // apply to type 1 alone.
    const QString condition = "nDate<=20160630 AND (InOut.nType=1 OR InOut.nType=5 OR nAccountID=0)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QueryCliResult r = RunPvledgerQuery(QStringList{db, condition} + c.options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QStringList expected = InProcess(condition, c.commands);
        // Stops two empty or tiny results from passing as equal.
        EXPECT_GT(expected.size(), 100);
        EXPECT_EQ(r.lines, expected);
    }
}

TEST_F(QueryCli, FilterPrintsItsConditionFirst)
{
    // Options on the left, the node and choice they should turn into on the right. The first case
    // should give ((nDate>=20150301 AND nDate<=20160229)AND InOut.nType=1 AND nInOut<0) AND
    // nAccountID=1. A node can be named by its label or by its kind number, as with 11.
    const struct {
        QStringList options;
        FilterNode node;
        FilterChoice choice;
    } cases[] = {
        {{"--node", "支出", "--account", "1"}, {0, kFilterExpense}, {true, 1, true, kAllItems}},
        {{"--node", "11"}, {0, kFilterLoanRepay}, {}},
        {{"--category", "3", "--currency", "1"}, {3, kFilterCategory}, {true, kAllItems, true, 1}},
        {{"--subcategory", "6", "--account", "0"}, {6, kFilterSubCategory}, {true, 0, true, kAllItems}},
        {{}, {0, kFilterAll}, {}},
    };
    // Must match the --from and --to text passed below, since the expected condition is built from
    // these.
    const QDate from(2015, 3, 1), to(2016, 2, 29);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const QueryCliResult r = RunPvledgerQuery(QStringList{db, "--filter", "--from", "2015-03-01", "--to", "2016-02-29"} + c.options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        const QString condition = FilterQueryCondition(BuildCondition(from, to, c.node), c.choice);
        // value(0) yields an empty string when nothing was printed, so that case fails here
        // instead of reading past the end.
        EXPECT_EQ(r.lines.value(0), condition);
        const QStringList expected = InProcess(condition, {});
        EXPECT_GT(expected.size(), 3);
        EXPECT_EQ(r.lines.mid(1), expected);
    }
}

TEST_F(QueryCli, RefusalsAndBadArguments)
{
    const QByteArray before = Bytes();
    // Code 1 goes with a condition the query refuses or a ledger that does not exist, code 2 with
    // arguments that do not fit together or cannot be read, such as month 13 or --node without
    // --filter.
    const struct {
        QStringList args;
        int code;
    } cases[] = {
        {{db, "1; DELETE FROM InOut; --"}, 1},
        {{db, "1; UPDATE InOut SET nInOut=0; --"}, 1},
        {{db, "nNoSuchColumn=1"}, 1},
        {{db, "1", "--sort", "1030"}, 2},
        {{db, "1", "--node", "支出"}, 2},
        {{db, "--filter", "--node", "没有这个"}, 2},
        {{db, "--filter", "--from", "2015-13-01"}, 2},
        {{db, "--filter", "--account", "-1"}, 2},
        {{db}, 2},
        {{dir.file("missing.pvd"), "1"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const QueryCliResult r = RunPvledgerQuery(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_FALSE(r.err.isEmpty());
        // Cases with code 2 are held only to their code and a non-empty error text.
        if (c.code == 1) {
            EXPECT_TRUE(r.lines.isEmpty());  // no row and no total before the failure
        }
    }
    // Compared once after the loop, so a change made by any of the cases shows up, the DELETE and
    // UPDATE conditions above all.
    EXPECT_EQ(Bytes(), before);
}

// --totals: the three lines the full query ends with, from the aggregate statement alone.
TEST_F(QueryCli, TotalsAloneAreTheFullQuerysLastThreeLines)
{
    // Each list is what follows the ledger path. Its first entry is either a condition or
    // --filter, and the expectation below depends on which.
    const QStringList cases[] = {
        {"1"},                                        // every row, mixed currencies
        {"nCurrID=1"},                                // one currency
        {"nCurrID=2 AND nDate>=20150101"},
        {"InOut.nType=1 AND nInOut<0 AND sSortName IS NOT NULL"},
        {"nAccountID=0 OR nCurrID=2"},                // mixed, part of each
        {"nDate>29991231"},                           // nothing matched
        {"--filter", "--from", "2015-03-01", "--to", "2016-02-29", "--account", "1"},
        {"--filter", "--from", "2014-01-01", "--to", "2016-12-31", "--node", "收支"},
    };
    for (const QStringList& c : cases) {
        SCOPED_TRACE(c.join(' ').toStdString());
        const QueryCliResult full = RunPvledgerQuery(QStringList{db} + c);
        // ASSERT, because a failed run may have no last three lines to take.
        ASSERT_EQ(full.code, 0) << full.err.toStdString();
        const QueryCliResult totals = RunPvledgerQuery(QStringList{db} + c + QStringList{"--totals"});
        ASSERT_EQ(totals.code, 0) << totals.err.toStdString();
        // With 10 lines printed this takes indexes 7 to 9. A --filter case then gets its condition
        // line put back in front, making four.
        QStringList expected = full.lines.mid(full.lines.size() - 3);
        if (c.first() == "--filter")
            expected.prepend(full.lines.first());  // the condition line, as before the rows
        EXPECT_EQ(totals.lines, expected);
    }
    // Each side of the demo ledger's mixed result is itself checked against the in-process totals.
    Connection conn(db, Connection::OpenMode::ReadOnly);
    // RunDemand adds up the totals while it walks the rows, and RunDemandTotals must reach the
    // same figures without them. The sink is only there because RunDemand needs one.
    for (const char* condition : {"1", "nAccountID=0 OR nCurrID=2", "nCurrID=1"}) {
        SCOPED_TRACE(condition);
        LineSink sink;
        DemandTotals rowByRow;
        RunDemand(conn, condition, DefaultOrderClause(), sink, &rowByRow);
        const DemandTotals aggregate = RunDemandTotals(conn, condition);
        EXPECT_EQ(aggregate.incomeHundredths, rowByRow.incomeHundredths);
        EXPECT_EQ(aggregate.expenseHundredths, rowByRow.expenseHundredths);
        EXPECT_EQ(aggregate.incomeConverted, rowByRow.incomeConverted);
        EXPECT_EQ(aggregate.expenseConverted, rowByRow.expenseConverted);
        EXPECT_EQ(aggregate.mixedCurrencies, rowByRow.mixedCurrencies);
    }
    // Proves the ledger really mixes currencies; otherwise the flags above could agree by both
    // being false.
    EXPECT_TRUE(RunDemandTotals(conn, "1").mixedCurrencies);
}
