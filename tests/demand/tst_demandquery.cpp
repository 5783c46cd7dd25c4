// The record query without a window: statement and sort orders, labels, totals, mended faults, refusals.
#include "DemandFixture.h"

#include "DemandQuery.h"
#include "MoneyText.h"
#include "QueryGuard.h"

#include <QElapsedTimer>

#include <cmath>
#include <map>

using namespace demand;

namespace {
// Compared as text, so a changed space or alias in the statement fails the test. The inner RIGHT
// JOIN keeps a sub-category whose category is gone, and the LEFT JOINs keep a movement whose
// sub-category, account or currency is gone. It ends in "WHERE " because the condition follows
// directly.
const QString kSelect =
    "SELECT InOut.*, InExpSort.sName AS sSortName,InExpSubSort.sName AS sSubSortName, [Account].sName AS "
    "sBBName,[Currency].sSign, nShowFormat FROM ((InOut LEFT JOIN (InExpSort RIGHT JOIN InExpSubSort ON "
    "InExpSort.nID = InExpSubSort.nParentID) ON InOut.nSubSortID = InExpSubSort.nID) LEFT JOIN [Account] ON "
    "InOut.nAccountID = [Account].nID) LEFT JOIN [Currency] ON InOut.nCurrID = [Currency].nID WHERE ";

// Takes one cell from each row in the order the sink got them, so a whole sort order is checked
// with one list. Cells count from 0: date, amount, category, sub-category, type label, account,
// remark.
QStringList Column(const RecordingSink& sink, int cell)
{
    QStringList out;
    for (const DemandRow& r : sink.rows)
        out << r.cells[std::size_t(cell)];
    return out;
}
}  // namespace

TEST(DemandStatement, EveryKeyAndDirection)
{
    // Descending turns round each column of a clause, date and serial included, so it is the exact
    // reverse of ascending. The amount is the exception: its clause names nInOut alone and says
    // nothing about ties.
    const struct {
        int key;
        bool ascending;
        const char* clause;
    } cases[] = {
        {ID_TAXIS_DATE, true, "nDate, InOut.nSerial"},
        {ID_TAXIS_DATE, false, "nDate DESC, InOut.nSerial DESC"},
        {ID_TAXIS_MONEY, true, "nInOut"},
        {ID_TAXIS_MONEY, false, "nInOut DESC"},
        {ID_TAXIS_SORT, true, "InExpSort.nSerial, InExpSubSort.nSerial,nDate,InOut.nSerial"},
        {ID_TAXIS_SORT, false, "InExpSort.nSerial DESC, InExpSubSort.nSerial DESC,nDate DESC,InOut.nSerial DESC"},
        {ID_TAXIS_ACCOUNT, true, "[Account].nSerial,nDate,InOut.nSerial"},
        {ID_TAXIS_ACCOUNT, false, "[Account].nSerial DESC,nDate DESC,InOut.nSerial DESC"},
        {ID_TAXIS_CURRENCY, true, "[Currency].nSerial,nDate,InOut.nSerial"},
        {ID_TAXIS_CURRENCY, false, "[Currency].nSerial DESC,nDate DESC,InOut.nSerial DESC"},
    };
    // The condition must reach the statement untouched, here even without a space between the
    // bracket and AND.
    const QString condition = "(nDate>=20090101 AND nDate<=20091231)AND InOut.nType=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.ascending ? " asc" : " desc"));
        EXPECT_EQ(OrderClause(c.key, c.ascending), QString::fromUtf8(c.clause));
        EXPECT_EQ(DemandSql(condition, QString::fromUtf8(c.clause)),
                  kSelect + condition + " ORDER BY " + QString::fromUtf8(c.clause));
        // The popup reaches the same clause whichever of key and direction comes first.
        SortOrder keyFirst, directionFirst;
        keyFirst.Apply(c.key);
        keyFirst.Apply(c.ascending ? ID_TAXIS_ASCENDING : ID_TAXIS_DESCENDING);
        directionFirst.Apply(c.ascending ? ID_TAXIS_ASCENDING : ID_TAXIS_DESCENDING);
        directionFirst.Apply(c.key);
        EXPECT_EQ(keyFirst.Clause(), QString::fromUtf8(c.clause));
        EXPECT_EQ(directionFirst.Clause(), QString::fromUtf8(c.clause));
        EXPECT_EQ(keyFirst.Key(), c.key);
        EXPECT_EQ(keyFirst.Ascending(), c.ascending);
    }
    EXPECT_EQ(DefaultOrderClause(), QString("nDate, InOut.nSerial"));
    // 1030 is no sort key, and the answer is a null string, which a caller can tell from a clause.
    EXPECT_TRUE(OrderClause(1030, true).isNull());
    // A key the table does not list keeps the clause it had.
    SortOrder order;
    order.Apply(ID_TAXIS_MONEY);
    order.Apply(1030);
    EXPECT_EQ(order.Clause(), QString("nInOut"));
    // Key() reports the last key applied even when the clause did not follow it, so after an
    // unlisted key the two no longer describe the same order.
    EXPECT_EQ(order.Key(), 1030);
}

TEST(DemandLabels, EveryTypeAndSign)
{
    // Zero sides with the positive amounts for types 1, 2 and 3, so {1, 0} is 收入 and {3, 0} is 存入.
    // Type 100 runs the other way: a positive amount is 取出, zero and below 存入. Types 0, 7 and -1
    // have no label and count in no total; 0 has a colour of its own, while 7 and -1 share that of
    // type 1.
    const struct {
        int type;
        int amount;
        const char* label;
        Counts counts;
        QColor back;
    } cases[] = {
        {1, 0, "收入", Counts::Income, QColor(255, 255, 240)},
        {1, 5, "收入", Counts::Income, QColor(255, 255, 240)},
        {1, -1, "支出", Counts::Expense, QColor(255, 255, 240)},
        {2, 0, "结算", Counts::Income, QColor(255, 220, 255)},
        {2, 7, "结算", Counts::Income, QColor(255, 220, 255)},
        {2, -7, "结算", Counts::Expense, QColor(255, 220, 255)},
        {3, 0, "存入", Counts::None, QColor(230, 230, 255)},
        {3, 9, "存入", Counts::None, QColor(230, 230, 255)},
        {3, -9, "取出", Counts::None, QColor(230, 230, 255)},
        {100, 1, "取出", Counts::None, QColor(230, 230, 255)},
        {100, 0, "存入", Counts::None, QColor(230, 230, 255)},
        {100, -1, "存入", Counts::None, QColor(230, 230, 255)},
        {4, -3, "转出", Counts::None, QColor(210, 220, 235)},
        {101, 3, "转入", Counts::None, QColor(210, 220, 235)},
        {5, -4, "借贷", Counts::None, QColor(210, 250, 220)},
        {5, 4, "借贷", Counts::None, QColor(210, 250, 220)},
        {102, 4, "还款", Counts::None, QColor(210, 250, 220)},
        {6, -6, "兑出", Counts::None, QColor(220, 210, 235)},
        {103, 6, "兑入", Counts::None, QColor(220, 210, 235)},
        {0, 8, "", Counts::None, QColor(220, 255, 255)},
        {7, 8, "", Counts::None, QColor(255, 255, 240)},
        {-1, -8, "", Counts::None, QColor(255, 255, 240)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " amount " << c.amount);
        EXPECT_EQ(TypeLabel(c.type, c.amount), QString::fromUtf8(c.label));
        EXPECT_EQ(CountsAs(c.type, c.amount), c.counts);
        EXPECT_EQ(RowColor(c.type), c.back);
    }
}

// The same cases through the statement: each row's label and colour, and only types 1 and 2 in the totals.
TEST_F(DemandFixture, LabelsColoursAndCountingThroughTheQuery)
{
    const struct {
        int type;
        int amount;
        const char* label;
    } cases[] = {
        {1, 0, "收入"},     {1, 10000, "收入"}, {1, -2500, "支出"}, {2, 300, "结算"},  {2, -100, "结算"},
        {3, 0, "存入"},     {3, -700, "取出"},  {100, 700, "取出"}, {100, 0, "存入"}, {4, -900, "转出"},
        {101, 900, "转入"}, {5, -1100, "借贷"}, {102, 1100, "还款"}, {6, -1300, "兑出"}, {103, 1300, "兑入"},
        {0, 5000, ""},      {7, 6000, ""},
    };
    // The rows share one date, so the growing serial alone puts them in the order of the table,
    // and sink.rows[i] belongs to cases[i].
    for (const auto& c : cases)
        Add({20090105, c.type, c.amount});
    RecordingSink sink;
    const DemandStatus status = Run("1", sink);
    // Has to stop the test on a mismatch, because the loop below indexes the rows by the table's
    // length.
    ASSERT_EQ(sink.rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "type " << cases[i].type << " amount " << cases[i].amount);
        EXPECT_EQ(sink.rows[i].cells[4], QString::fromUtf8(cases[i].label));
        EXPECT_EQ(sink.rows[i].back, RowColor(cases[i].type));
    }
    // Income 0 + 100.00 + 3.00, expense 25.00 + 1.00.
    EXPECT_EQ(status.income, QString("收入：103.00"));
    // The expense is shown without its minus sign, and the balance is 103.00 - 26.00 = 77.00. The
    // 50.00 of type 0 and the 60.00 of type 7 would show here if unlabelled types were counted.
    EXPECT_EQ(status.expense, QString("支出：26.00"));
    EXPECT_EQ(status.balance, QString("节余：77.00"));
    // The sink must be handed the same totals that the caller gets back.
    EXPECT_EQ(sink.status.income, status.income);
}

TEST_F(DemandFixture, RowCellsInGridOrderAndTheSinkCalledOnce)
{
    conn->Execute("INSERT INTO Account (nID, sName, nSerial) VALUES (0, '零号账户', 9)");
    Add({20090305, 1, -123450, 1, 1, 6, "午饭"});
    Add({20090306, 1, 50000, 0, 1, 1});                // cash, even though an account row 0 exists
    Add({20090307, 1, -100, 1, 1, 999, "没有细类"});  // sub-category gone: empty category cells
    Add({20090308, 4, -100, 77, 1});                   // account gone: empty account cell
    // Parent 404 does not exist. The sub-category's name must still be shown, with only the
    // category cell empty, which is what the RIGHT JOIN in the statement is for.
    conn->Execute("INSERT INTO InExpSubSort (nID, nParentID, sName, nSerial) VALUES (50, 404, '孤儿细类', 1)");
    Add({20090309, 1, -200, 1, 1, 50});  // category gone, sub-category still there
    RecordingSink sink;
    Run("1", sink);
    // One query makes one BeginQuery, one SetRowCount and one EndQuery, with the rows numbered
    // from 0 without gaps. A sink may size its storage from the count and then fill it by index.
    EXPECT_EQ(sink.begun, 1);
    EXPECT_EQ(sink.counted, 1);
    EXPECT_EQ(sink.ended, 1);
    EXPECT_EQ(sink.rowCount, 5);
    EXPECT_EQ(sink.indexes, (std::vector<int>{0, 1, 2, 3, 4}));
    ASSERT_EQ(sink.rows.size(), 5u);
    const std::array<QString, 7> expected[] = {
        {"2009-03-05", "¥-1,234.50", "餐饮", "午餐", "支出", "银行储蓄卡", "午饭"},
        {"2009-03-06", "¥500.00", "工资收入", "基本工资", "收入", "现金", ""},
        {"2009-03-07", "¥-1.00", "", "", "支出", "银行储蓄卡", "没有细类"},
        {"2009-03-08", "¥-1.00", "", "", "转出", "", ""},
        {"2009-03-09", "¥-2.00", "", "孤儿细类", "支出", "银行储蓄卡", ""},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sink.rows[i].cells, expected[i]);
    }
}

TEST_F(DemandFixture, TotalsExample)
{
    // Amounts are whole hundredths: 150000 is 1,500.00 and -50025 is -500.25, which leaves 999.75.
    Add({20090101, 1, 150000});
    Add({20090102, 1, -50025});
    RecordingSink sink;
    const DemandStatus s = Run("1", sink);
    EXPECT_EQ(s.income, QString("收入：1,500.00"));
    EXPECT_EQ(s.expense, QString("支出：500.25"));
    EXPECT_EQ(s.balance, QString("节余：999.75"));
}

TEST_F(DemandFixture, NothingMatchedLeavesZeroTotals)
{
    Add({20090101, 1, 150000});
    RecordingSink sink;
    const DemandStatus s = Run("nDate>20200101", sink);
    // An empty result is still announced: rowCount is 0 here, not the -1 it starts with, so a grid
    // learns that it has to drop its old rows.
    EXPECT_EQ(sink.rowCount, 0);
    EXPECT_TRUE(sink.rows.empty());
    EXPECT_EQ(s.income, QString("收入：0.00"));
    EXPECT_EQ(s.expense, QString("支出：0.00"));
    EXPECT_EQ(s.balance, QString("节余：0.00"));
}

// 32-bit sums would wrap after about 21 million units; these pass 40 million.
TEST_F(DemandFixture, TotalsDoNotOverflow)
{
    // Each amount fits in 32 bits, but twenty of them make 40,000,000,000 hundredths, far beyond
    // the 2,147,483,647 a 32-bit sum can hold. Type 2 counts by its sign, so its negative amounts
    // all go to the expense.
    for (int i = 0; i < 20; ++i) {
        Add({20090101 + i, 1, 2'000'000'000});
        Add({20090101 + i, 2, -2'000'000'000});
    }
    // One more hundredth of expense makes the sides differ by the smallest step, so a sum that
    // lost its low digits would miss the balance of -0.01.
    Add({20090201, 1, -1});
    RecordingSink sink;
    DemandTotals totals;
    const DemandStatus s = demand::RunDemand(*conn, "1", DefaultOrderClause(), sink, &totals);
    // The raw totals keep their sign: the expense is negative here and loses its minus only in the
    // text.
    EXPECT_EQ(totals.incomeHundredths, 40'000'000'000LL);
    EXPECT_EQ(totals.expenseHundredths, -40'000'000'001LL);
    EXPECT_FALSE(totals.mixedCurrencies);
    EXPECT_EQ(s.income, QString("收入：400,000,000.00"));
    EXPECT_EQ(s.expense, QString("支出：400,000,000.01"));
    EXPECT_EQ(s.balance, QString("节余：-0.01"));
}

// One currency: hundredths, whatever fConversionInOut says. Two: the converted amounts.
TEST_F(DemandFixture, TotalsOfMixedCurrenciesAreConverted)
{
    AddDollar();
    Add({20090101, 1, 10000, 1, 1, -1, QString(), 100.0});   // ¥100
    Add({20090102, 1, 10000, 1, 2, -1, QString(), 710.0});   // $100 at 7.10
    Add({20090103, 1, -5000, 1, 2, -1, QString(), -355.0});  // $-50
    Add({20090104, 5, 90000, 1, 2, -1, QString(), 6390.0});  // a loan: in neither total
    RecordingSink sink;
    // Two currencies are listed, so the converted amounts are summed: 100 + 710 = 810 of income
    // and 355 of expense, leaving 455.
    DemandStatus s = Run("1", sink);
    EXPECT_EQ(s.income, QString("收入：810.00"));
    EXPECT_EQ(s.expense, QString("支出：355.00"));
    EXPECT_EQ(s.balance, QString("节余：455.00"));

    sink.Clear();
    // With the dollar rows alone the conversions are ignored: 10000 and -5000 hundredths give
    // 100.00 and 50.00, not 710.00 and 355.00.
    s = Run("nCurrID=2", sink);
    EXPECT_EQ(s.income, QString("收入：100.00"));
    EXPECT_EQ(s.expense, QString("支出：50.00"));
    EXPECT_EQ(s.balance, QString("节余：50.00"));
    // The loan is listed although no total counts it. The dollar's show format 5 puts the sign
    // after the number.
    EXPECT_EQ(Column(sink, 1), (QStringList{"100.00$", "-50.00$", "900.00$"}));
}

// Converted amounts summed as doubles depend on the order they come in: these four give
// 4,410,411.48 one way and 4,410,411.49 the other. Each row rounded to the hundredth, then
// summed as integers, gives one total in every sort order.
TEST_F(DemandFixture, MixedCurrencyTotalsAreTheSameInEverySortOrder)
{
    const double conversions[] = {1639554.7175, 811896.2505, 1400835.193, 558125.324};
    {
        double up = 0, down = 0;
        for (double c : conversions)
            up += c;
        for (int i = 3; i >= 0; --i)
            down += conversions[i];
        // Guards the test data itself: if both directions rounded to the same hundredth, the
        // checks below would pass even for totals that add up doubles.
        ASSERT_NE(std::llround(up * 100), std::llround(down * 100));  // the fixture's point
    }
    AddDollar();
    for (int i = 0; i < 4; ++i) {
        // Sub-categories, dates and amounts all vary with i, so the sort keys really do bring the
        // conversions in different orders. Sub-categories 1 to 4 are income, 5 to 8 expense.
        const std::int32_t sub = 1 + i, expenseSub = 5 + i;
        Add({20090101 + i, 1, 100 * (i + 1), 1, 2, sub, QString(), conversions[i]});
        Add({20090201 + i, 1, -100 * (i + 1), 1, 2, expenseSub, QString(), -conversions[i]});
    }
    Add({20090301, 1, 1, 1, 1, 1});  // ¥0.01: the result mixes currencies
    std::int64_t expected = 0;
    // Rounded one by one: 163955472 + 81189625 + 140083519 + 55812532 = 441041148. The first comes
    // from 1639554.7175, which is 163955471.75 hundredths and rounds up.
    for (double c : conversions)
        expected += ConvertedHundredths(c);
    EXPECT_EQ(expected, 441041148);

    for (int key : {ID_TAXIS_DATE, ID_TAXIS_MONEY, ID_TAXIS_SORT, ID_TAXIS_ACCOUNT, ID_TAXIS_CURRENCY}) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(OrderClause(key, ascending).toStdString());
            RecordingSink sink;
            DemandTotals totals;
            const DemandStatus s = RunDemand(*conn, "1", OrderClause(key, ascending), sink, &totals);
            ASSERT_EQ(sink.rows.size(), 9u);
            EXPECT_TRUE(totals.mixedCurrencies);
            // The extra hundredth is the ¥0.01 row, which counts as income. It is also all that
            // remains in the balance, since the dollar rows cancel exactly once each is rounded by
            // itself.
            EXPECT_EQ(totals.incomeConverted, expected + 1);
            EXPECT_EQ(totals.expenseConverted, -expected);
            EXPECT_EQ(s.income, QString("收入：4,410,411.49"));
            EXPECT_EQ(s.expense, QString("支出：4,410,411.48"));
            EXPECT_EQ(s.balance, QString("节余：0.01"));
        }
    }
}

TEST(DemandTotalsRounding, EachConversionRoundsToTheHundredthOnce)
{
    // Halves round away from zero, so 0.005 gives 1 and -0.005 gives -1, while 1.004999 is
    // 100.4999 hundredths and gives 100. A huge value stops at 1,000,000,000,000,000 instead of
    // overflowing the integer, and NaN counts as 0.
    const struct {
        double units;
        std::int64_t hundredths;
    } cases[] = {{12.34, 1234}, {-12.34, -1234}, {0.005, 1}, {-0.005, -1}, {1.004999, 100},
                 {0.0, 0},      {1e300, 1000000000000000LL}, {std::nan(""), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ConvertedHundredths(c.units), c.hundredths) << c.units;
}

// The aggregate totals round each conversion as ConvertedHundredths does, halves and the values
// where round()'s r + 0.5 would go wrong included, and refuse what the row query refuses.
TEST_F(DemandFixture, AggregateTotalsRoundAsTheRowTotals)
{
    AddDollar();
    // Adding 0.5 to 0.49999999999999994 gives exactly 1.0 in a double, so rounding by r + 0.5
    // would turn less than half a hundredth into a whole one. The pair of 1e300 reaches the upper
    // limit on both sides.
    const double conversions[] = {12.345, -12.345, 0.005, -0.005, 0.0049999999999999, 0.49999999999999994 / 100,
                                  1.004999, 1e300, -1e300, 1639554.7175, 811896.2505, 7.125, -7.125, 0.0};
    std::int32_t day = 20090101;
    for (double c : conversions) {
        // The amount takes the sign of its conversion, because the amount's sign decides whether a
        // row of type 1 or 2 is income or expense. Rows with opposite signs would put a conversion
        // into the wrong total.
        Add({day++, 1, c < 0 ? -100 : 100, 1, 2, -1, QString(), c});
        Add({day++, 2, c < 0 ? -7 : 7, 1, 2, -1, QString(), c});
        Add({day++, 4, 9, 1, 2, -1, QString(), c});  // a transfer: in neither total
    }
    Add({day++, 1, 1, 1, 1, -1, QString(), 0.01});
    // These cover both ways of totalling and the empty case: "1" mixes currencies, "nCurrID=2"
    // leaves one, and "nDate<0" matches nothing. SQL's sum over no rows is NULL, yet the totals
    // must equal those of the row query.
    for (const char* condition : {"1", "nCurrID=2", "InOut.nType=1", "nDate>20090110", "nDate<0"}) {
        SCOPED_TRACE(condition);
        RecordingSink sink;
        DemandTotals rows;
        RunDemand(*conn, condition, DefaultOrderClause(), sink, &rows);
        // Takes neither a sink nor an order: only totals come back, and they must match field by
        // field what the row query adds up as it hands over its rows.
        const DemandTotals sum = RunDemandTotals(*conn, condition);
        EXPECT_EQ(sum.incomeHundredths, rows.incomeHundredths);
        EXPECT_EQ(sum.expenseHundredths, rows.expenseHundredths);
        EXPECT_EQ(sum.incomeConverted, rows.incomeConverted);
        EXPECT_EQ(sum.expenseConverted, rows.expenseConverted);
        EXPECT_EQ(sum.mixedCurrencies, rows.mixedCurrencies);
        EXPECT_EQ(sum.Texts().income, rows.Texts().income);
        EXPECT_EQ(sum.Texts().balance, rows.Texts().balance);
    }
    EXPECT_TRUE(RunDemandTotals(*conn, "1").mixedCurrencies);
    // A bare nType is refused, although InOut.nType is accepted above: a condition has to name the
    // table for this column. The first text must fail as a whole, with its DELETE not run.
    for (const char* bad : {"1; DELETE FROM InOut; --", "nNoSuchColumn=1", "nType=1"})
        EXPECT_THROW(RunDemandTotals(*conn, bad), DbError) << bad;
}

TEST_F(DemandFixture, AggregateSaysCurrenciesMixAsTheRows)
{
    AddDollar();
    // Two currencies mix whether or not their rows count; one alone never does.
    Add({20090101, 1, 100, 1, 1});
    // This transfer counts in no total, yet its currency still decides how the others are summed:
    // listed beside a ¥ row, it switches the totals to converted amounts.
    Add({20090102, 4, -100, 1, 2, -1, QString(), -7.0});
    Add({20090103, 1, -250, 1, 2, -1, QString(), -17.5});
    Add({20090104, 3, 300, 1, 1});
    const struct {
        const char* condition;
        bool mixed;
    } cases[] = {
        {"1", true},
        {"nCurrID=1", false},
        {"nCurrID=2", false},
        {"nDate IN (20090101,20090102)", true},  // the second row is a transfer: not counted, but listed
        {"nDate IN (20090101,20090104)", false},
        {"nDate=20090103", false},
        {"nDate<0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        RecordingSink sink;
        DemandTotals rows;
        RunDemand(*conn, c.condition, DefaultOrderClause(), sink, &rows);
        const DemandTotals sum = RunDemandTotals(*conn, c.condition);
        // Both results are checked against the table and not just against each other, so a mistake
        // shared by the two queries would still show.
        EXPECT_EQ(rows.mixedCurrencies, c.mixed);
        EXPECT_EQ(sum.mixedCurrencies, c.mixed);
        EXPECT_EQ(sum.incomeHundredths, rows.incomeHundredths);
        EXPECT_EQ(sum.expenseHundredths, rows.expenseHundredths);
        EXPECT_EQ(sum.incomeConverted, rows.incomeConverted);
        EXPECT_EQ(sum.expenseConverted, rows.expenseConverted);
    }
}

// A movement of a removed currency no longer ends the program: its amount is plainly grouped.
TEST_F(DemandFixture, MovementOfARemovedCurrencyIsListed)
{
    AddDollar();
    // Its conversion is stored with the row, -1234.50 by the fixture's default, so the movement
    // can still be totalled after its currency is deleted.
    Add({20090101, 1, -123450, 1, 2});
    Add({20090102, 1, 20000, 1, 1});
    conn->Execute("DELETE FROM [Currency] WHERE nID=2");
    RecordingSink sink;
    const DemandStatus s = Run("1", sink);
    ASSERT_EQ(sink.rows.size(), 2u);
    EXPECT_EQ(sink.rows[0].cells, (std::array<QString, 7>{"2009-01-01", "-1,234.50", "", "", "支出", "银行储蓄卡", ""}));
    EXPECT_EQ(sink.rows[1].cells[1], QString("¥200.00"));
    // The deleted currency's id still differs from 1, so the result counts as mixed: -1,234.50 +
    // 200.00 = -1,034.50.
    EXPECT_EQ(s.balance, QString("节余：-1,034.50"));  // two currency ids: converted sums
}

// Amount cells are written from the integer; they must equal the money text of the amount × 0.01.
TEST_F(DemandFixture, AmountCellsMatchTheMoneyText)
{
    // The amounts sit at the edges of the formatting: below one unit, just under and at a whole
    // unit, the first grouping comma at 1,000.00, and both ends of the 32-bit range. INT32_MIN has
    // no positive counterpart in 32 bits, so code that drops the sign must widen the number first.
    const std::int32_t amounts[] = {0, 1, -1, 99, -100, 100000, 123456789, -123456789, INT32_MAX, INT32_MIN, 5, -5};
    const struct {
        // Formats 0 and 7 lie on either side of 1 to 6; the cell must still agree with
        // FormatMoneyText for them.
        int format;
        const char* sign;
    } formats[] = {{1, "¥"}, {2, "¥"}, {3, "US$"}, {4, "$"}, {5, "元"}, {6, "€"}, {0, "x"}, {7, "x"}};
    std::vector<QString> expected;
    // Ids from 10 up keep clear of the currency in the starting content. Each format gets a
    // currency of its own, whose id also serves as its serial through the repeated ?1.
    int currency = 10;
    for (const auto& f : formats) {
        Statement(*conn, "INSERT INTO [Currency] (nID,sName,sSign,nShowFormat,nSerial) VALUES (?1,'c',?2,?3,?1)")
            .Bind(std::int32_t(currency), f.sign, std::int32_t(f.format))
            .Run();
        for (std::int32_t a : amounts) {
            // Eight formats by twelve amounts make 96 rows on one date. The serial keeps them in
            // insertion order, which is what lets expected[i] be compared with row i.
            Add({20090101, 3, a, 1, currency});
            expected.push_back(FormatMoneyText(std::int16_t(f.format), QString::fromUtf8(f.sign), a * 0.01));
        }
        ++currency;
    }
    RecordingSink sink;
    Run("1", sink);
    ASSERT_EQ(sink.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].toStdString());
        EXPECT_EQ(sink.rows[i].cells[1], expected[i]);
    }
}

TEST_F(DemandFixture, SortChosenBeforeAnyQueryOnlyChangesTheClause)
{
    Add({20090101, 1, 300});
    Add({20090102, 1, -100});
    Add({20090103, 1, 200});
    RecordingSink sink;
    DemandRunner runner(conn.get(), sink);
    // No condition has been run yet, so there is nothing to repeat: the runner only remembers the
    // clause, and the first Demand uses it.
    runner.OnMenuTaxis(ID_TAXIS_MONEY);
    EXPECT_EQ(sink.begun, 0);
    EXPECT_EQ(runner.Order().Clause(), QString("nInOut"));
    EXPECT_TRUE(runner.LastCondition().isEmpty());
    runner.Demand("1");
    EXPECT_EQ(Column(sink, 1), (QStringList{"¥-1.00", "¥2.00", "¥3.00"}));
}

TEST_F(DemandFixture, DescendingAfterAQueryByAccountRepeatsIt)
{
    // The new accounts have serials 2 and 3 and sort after account 1. The account sort goes by
    // this serial, not by the name.
    conn->Execute("INSERT INTO Account (nID, sName, nSerial) VALUES (2, '工资卡', 2), (3, '信用卡', 3)");
    Add({20090101, 1, 100, 3});
    Add({20090102, 1, 200, 1});
    Add({20090103, 1, 300, 2});
    Add({20090104, 1, 400, 1});
    Add({20090105, 1, 500, 2});
    RecordingSink sink;
    DemandRunner runner(conn.get(), sink);
    runner.Demand("nDate>=20090101");
    runner.OnMenuTaxis(ID_TAXIS_ACCOUNT);
    // One run from Demand and one from the sort change, which repeats the last condition by
    // itself.
    EXPECT_EQ(sink.begun, 2);
    // The sink appends, so the first five entries belong to the first query. Account 1 comes first
    // with 2.00 and 4.00, then account 2 with 3.00 and 5.00, then account 3 with 1.00.
    EXPECT_EQ(Column(sink, 1).mid(5), (QStringList{"¥2.00", "¥4.00", "¥3.00", "¥5.00", "¥1.00"}));
    sink.Clear();
    // Changing the direction keeps the account as the key and the condition as it was.
    runner.OnMenuTaxis(ID_TAXIS_DESCENDING);
    EXPECT_EQ(sink.begun, 1);
    EXPECT_EQ(runner.LastCondition(), QString("nDate>=20090101"));
    EXPECT_EQ(runner.Order().Clause(), QString("[Account].nSerial DESC,nDate DESC,InOut.nSerial DESC"));
    // Exactly the ascending list read backwards, because the date and serial within an account
    // turn round as well.
    EXPECT_EQ(Column(sink, 1), (QStringList{"¥1.00", "¥5.00", "¥3.00", "¥4.00", "¥2.00"}));
    EXPECT_EQ(Column(sink, 5), (QStringList{"信用卡", "工资卡", "工资卡", "银行储蓄卡", "银行储蓄卡"}));
}

// A condition that is not one read-only statement fails like an invalid one, and changes nothing.
TEST_F(DemandFixture, ConditionsThatWriteOrAddAStatementAreRefused)
{
    Add({20090101, 1, 100});
    Add({20090102, 1, -100});
    conn.reset();  // the file as it is on disk, compared byte for byte
    const QByteArray before = Bytes();
    // Two empty byte arrays would compare equal at the end, so the comparison means something only
    // if there were bytes to begin with.
    ASSERT_FALSE(before.isEmpty());
    // The query appends its ORDER BY after the condition. A trailing "--" turns that into a
    // comment, so these texts cannot count on failing merely because of what follows them.
    const char* cases[] = {
        "1; DELETE FROM InOut",
        "1 ORDER BY nDate; DELETE FROM InOut; SELECT 1 WHERE 1",
        "1; UPDATE InOut SET nInOut=0 --",
        "1; DROP TABLE InOut; --",
        "1; INSERT INTO Account (sName) VALUES ('x'); --",
        "1; ATTACH DATABASE 'x.db' AS x; --",
        "1; PRAGMA user_version=7; --",
        "1; VACUUM; --",
        "",  // invalid, as before
        "nNoSuchColumn=1",
        "nDate>=",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        // A new connection for each case, so nothing one refusal leaves behind can make the next
        // one fail.
        Connection again(TestDatabaseName(path));
        RecordingSink sink;
        EXPECT_THROW(demand::RunDemand(again, QString::fromUtf8(c), DefaultOrderClause(), sink), DbError);
        // A refused condition hands over no row and never reaches EndQuery, so a sink must not
        // wait for that call to tidy up.
        EXPECT_EQ(sink.rows.size(), 0u);
        EXPECT_EQ(sink.ended, 0);
    }
    EXPECT_EQ(Bytes(), before);
    EXPECT_FALSE(QFile::exists(dir.file("x.db")));
    Connection after(TestDatabaseName(path));
    RecordingSink sink;
    // An ordinary query afterwards shows that the ledger still opens and both movements are there.
    demand::RunDemand(after, "1", DefaultOrderClause(), sink);
    EXPECT_EQ(sink.rows.size(), 2u);
}

// Hostile conditions end in bounded time as refusals with their reason in Chinese: the sink got
// nothing but BeginQuery, the file is unchanged, no temporary file was written.
TEST_F(DemandFixture, HostileConditionsAreRefusedInBoundedTime)
{
    SKIP_ON_SERVER("the caps are the file engine's (randomblob, zeroblob, its temporary storage)");
    Add({20090101, 1, 100});
    Add({20090102, 1, -100});
    conn.reset();
    const QByteArray before = Bytes();
    // The reason is matched as a beginning only, so the one on temporary space can stop before its
    // figure. In the third case each blob of 9,000,000 bytes is under the 16 MB limit, but joined
    // they make 18,000,000 and pass it.
    const struct {
        const char* condition;
        std::uint32_t code;
        const char* reason;
        std::int64_t timeoutMs;
    } cases[] = {
        {"length(randomblob(1e9))>0", DB_E_QUERYLIMIT, "查询中的一个值超过了 16 MB 的上限，已停止。", 0},
        {"length(zeroblob(1000000000))>0", DB_E_QUERYLIMIT, "查询中的一个值超过了 16 MB 的上限，已停止。", 0},
        {"length(zeroblob(9000000)||zeroblob(9000000))>0", DB_E_QUERYLIMIT, "查询中的一个值超过了 16 MB 的上限，已停止。", 0},
        // A list that grows without end: the temporary-storage cap, not the disk, ends it.
        {"InOut.nID IN (WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT x FROM r)", DB_E_QUERYLIMIT,
         "查询需要的临时空间超过了", 0},
        // One that grows nothing ends by the time limit a caller sets around it.
        {"(WITH RECURSIVE r(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM r) SELECT count(*) FROM r)>0", DB_E_CANCELED,
         "查询超过了 0.5 秒的时限，已停止。", 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.condition);
        Connection again(TestDatabaseName(path), Connection::OpenMode::ReadOnly);
        QueryGuard::Limits limits;
        limits.timeoutMs = c.timeoutMs;
        // Stands around the whole query and is declared after the connection, so it is destroyed
        // first and never outlives the connection it was given.
        QueryGuard around(again, limits);
        RecordingSink sink;
        QElapsedTimer t;
        t.start();
        try {
            RunDemand(again, QString::fromUtf8(c.condition), DefaultOrderClause(), sink);
            // Reached only when RunDemand returns normally; without it a condition that was let
            // through would pass unnoticed, since the checks on the error sit in the handler.
            ADD_FAILURE() << "no refusal";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_TRUE(e.description().startsWith(QString::fromUtf8(c.reason))) << e.description().toStdString();
        }
        // A wide bound for slow machines: it tells a query that was stopped from one that ran on
        // for minutes, and does not measure speed.
        EXPECT_LT(t.elapsed(), 60000);
        // The refusal falls between BeginQuery and SetRowCount, so a sink that clears itself at
        // the start is left empty and is not told a row count.
        EXPECT_EQ(sink.begun, 1);
        EXPECT_EQ(sink.counted, 0);
        EXPECT_EQ(sink.ended, 0);
    }
    EXPECT_EQ(Bytes(), before);
}

TEST_F(DemandFixture, ReadOnlyAsTheDatabaseSaysIt)
{
    // The statements are only prepared and never stepped, so the DELETE and the CREATE TABLE
    // change nothing and the cases do not depend on one another.
    const struct {
        const char* sql;
        bool readOnly;
    } cases[] = {
        {"SELECT * FROM InOut", true},
        {"SELECT count(*) FROM InOut WHERE nType=1", true},
        {"DELETE FROM InOut", false},
        {"UPDATE InOut SET nInOut=0", false},
        {"INSERT INTO Account (sName) VALUES ('x')", false},
        {"CREATE TABLE t (a)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        Statement st(*conn, c.sql);
        EXPECT_EQ(st.IsReadOnly(), c.readOnly);
    }
}

TEST(DemandStrings, TextsOfTheQuery)
{
    // A map keeps one text for each id, so an id listed twice would silently lose its second text.
    // 99999 stands for an id without a text, for which CoreString must give an empty string.
    const std::map<int, const char*> texts = {
        {IDS_TYPE_INCOME, "收入"}, {IDS_TYPE_TRANSFER_IN, "转入"}, {IDS_TOTAL_BALANCE, "节余："},
        {IDS_CASH_ACCOUNT, "现金"}, {23704, "请选择帐户。"},      {23504, "【现金、全部银行帐户】"},
        {23505, "【全部币种】"},   {99999, ""},
    };
    for (const auto& [id, text] : texts) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CoreString(id), QString::fromUtf8(text));
    }
}
