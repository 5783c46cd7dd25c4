// The record query into a real grid and status strip, as the view shows it.
#include "DemandFixture.h"

#include "DemandGrid.h"
#include "DemandModule.h"
#include "KestrinGrid.h"
#include "StatusStrip.h"

using namespace demand;

namespace {
class DemandGridFixture : public DemandFixture {
protected:
    CKestrinGrid grid;
    CStatusStrip strip;
    void SetUp() override
    {
        grid.CreateData();
        grid.SetRows(1);
        grid.SetCols(8);
        grid.SetFixRows(1);
        grid.SetFixCols(1);
        for (int c = 1; c <= 7; ++c)
            grid.SetCellValue(0, c, QString("H%1").arg(c));
        for (int i = 0; i < 3; ++i)
            strip.AddPane(120, Qt::black);
    }
};
}  // namespace

TEST_F(DemandGridFixture, RowsColoursHeaderAndStatus)
{
    Add({20090101, 1, 150000, 1, 1, 1, "工资"});
    Add({20090102, 1, -50025, 0, 1, 7});
    Add({20090103, 5, -1000, 1});
    DemandIntoGrid(*conn, "1", DefaultOrderClause(), grid, &strip);
    ASSERT_EQ(grid.GetRows(), 4);
    const std::array<QString, 7> expected[] = {
        {"2009-01-01", "¥1,500.00", "工资收入", "基本工资", "收入", "银行储蓄卡", "工资"},
        {"2009-01-02", "¥-500.25", "餐饮", "晚餐", "支出", "现金", ""},
        {"2009-01-03", "¥-10.00", "", "", "借贷", "银行储蓄卡", ""},
    };
    const QColor backs[] = {RowColor(1), RowColor(1), RowColor(5)};
    for (int r = 1; r <= 3; ++r) {
        SCOPED_TRACE(r);
        for (int c = 1; c <= 7; ++c)
            EXPECT_EQ(grid.GetCellValue(r, c), expected[r - 1][std::size_t(c - 1)]) << c;
        EXPECT_EQ(grid.GetRowNoFixBackColor(r), backs[r - 1]);
    }
    for (int c = 1; c <= 7; ++c)
        EXPECT_EQ(grid.GetCellValue(0, c), QString("H%1").arg(c));
    EXPECT_EQ(strip.GetPaneText(0), QString("收入：1,500.00"));
    EXPECT_EQ(strip.GetPaneText(1), QString("支出：500.25"));
    EXPECT_EQ(strip.GetPaneText(2), QString("节余：999.75"));
}

// A second, smaller result leaves nothing of the first; a refused one leaves the header row only.
TEST_F(DemandGridFixture, EachQueryReplacesTheLast)
{
    for (int i = 0; i < 5; ++i)
        Add({20090101 + i, 1, 100 * (i + 1)});
    DemandIntoGrid(*conn, "1", DefaultOrderClause(), grid, &strip);
    EXPECT_EQ(grid.GetRows(), 6);
    DemandIntoGrid(*conn, "nInOut>=400", OrderClause(ID_TAXIS_MONEY, false), grid, &strip);
    ASSERT_EQ(grid.GetRows(), 3);
    EXPECT_EQ(grid.GetCellValue(1, 2), QString("¥5.00"));
    EXPECT_EQ(grid.GetCellValue(2, 2), QString("¥4.00"));
    EXPECT_EQ(strip.GetPaneText(0), QString("收入：9.00"));
    EXPECT_THROW(DemandIntoGrid(*conn, "1; DELETE FROM InOut; --", DefaultOrderClause(), grid, &strip), DbError);
    EXPECT_EQ(grid.GetRows(), 1);
    EXPECT_EQ(grid.GetCellValue(0, 1), QString("H1"));
}

// The grid fills while the statement steps: one that fails after some rows leaves the header only.
TEST_F(DemandGridFixture, AFailureMidwayLeavesTheHeaderOnly)
{
    for (int i = 0; i < 5; ++i)
        Add({20090101 + i, 1, 100 * (i + 1)});
    const QString failsOnTheFourth =
        QStringLiteral("abs(CASE WHEN nDate>=20090104 THEN -9223372036854775807-1 ELSE 1 END)>0");
    EXPECT_THROW(DemandIntoGrid(*conn, failsOnTheFourth, DefaultOrderClause(), grid, &strip), DbError);
    EXPECT_EQ(grid.GetRows(), 1);
    EXPECT_EQ(grid.GetCellValue(0, 1), QString("H1"));
}

// The view's path: DemandRunner over the grid sink, sort changes repeating the query.
TEST_F(DemandGridFixture, RunnerRepeatsIntoTheGrid)
{
    Add({20090101, 1, 300});
    Add({20090102, 1, 100});
    Add({20090103, 1, 200});
    GridDemandSink sink(grid, &strip);
    DemandRunner runner(conn.get(), sink);
    WaitCursor wait;  // as the view runs it
    runner.Demand("1");
    EXPECT_EQ(grid.GetCellValue(1, 2), QString("¥3.00"));
    runner.OnMenuTaxis(ID_TAXIS_MONEY);
    EXPECT_EQ(grid.GetCellValue(1, 2), QString("¥1.00"));
    runner.OnMenuTaxis(ID_TAXIS_DESCENDING);
    EXPECT_EQ(grid.GetCellValue(1, 2), QString("¥3.00"));
    EXPECT_EQ(grid.GetCellValue(3, 2), QString("¥1.00"));
    EXPECT_EQ(grid.GetRows(), 4);
}

// The query writes its own copies of these texts; they must be the module's string table's.
TEST(DemandCoreStrings, SameAsTheModuleStringTable)
{
    const int ids[] = {23020, 23021, 23022, 23023, 23024, 23025, 23026, 23027, 23028, 23030, 23031, 23032,
                       23040, 23041, 23050, 23051, 23052, 23053, 23054, 23060, 23061, 23062, 23063, 23064,
                       23065, 23069, 23070, 23071, 23072, 23080, 23081, 23500, 23504, 23505, 23704};
    for (int id : ids) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(CoreString(id).isEmpty());
        EXPECT_EQ(CoreString(id), DemandResources().String(id));
    }
}
