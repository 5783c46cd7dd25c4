// The sorts the record query puts in order itself give exactly the rows, in exactly the order,
// of the statement sorted by SQLite, ties and NULL keys included, whatever the sink. On the server
// the program must show the same order as on a file: its rows are compared with SQLite's sort of
// the same ledger in a file beside it.
#include "DemandFixture.h"

#include "DemoLedger.h"

using namespace demand;

namespace {
// A sink that takes its rows while the statement steps, as the grid does.
class SteppingSink : public RecordingSink {
public:
    bool TakesRowsWhileStepping() const override { return true; }
};

class DemandOrder : public ::testing::Test {
protected:
    TestDir dir;
    QString path = dir.file("demo.pvd");
    ConnectionPtr conn;
    // Where SQLite sorts the expected rows: the ledger itself, or on the server its twin in a file.
    ConnectionPtr sqlite;

    void SetUp() override
    {
        conn = MakeTestDatabase(path);
        FillDemoLedger(*conn, 4000);
        Prepare(*conn);
        if (TestOnServer()) {
            const QString file = dir.file("twin.pvd");
            MakeDemoLedger(file, 4000);
            sqlite = std::make_shared<Connection>(file);
            Prepare(*sqlite);
        } else {
            sqlite = conn;
        }
    }

    static void Prepare(Connection& c)
    {
        // Rows the joins miss (NULL keys): cash, a gone account, a gone currency, a gone
        // sub-category, one without its category; a back-dated row the last in the table;
        // accounts and categories that share a serial.
        c.Execute("INSERT INTO InExpSubSort (nID, nParentID, sName, nSerial) VALUES (900, 404, '孤儿细类', 3)");
        c.Execute("UPDATE Account SET nSerial = 1");
        c.Execute("UPDATE InExpSubSort SET nSerial = nID % 3");
        c.Execute(
            "INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSubSortID,sRemark,fConversionInOut,"
            "nSurplus) VALUES (20150102,9001,1,-1500,0,1,5,NULL,-15,0),(20150102,9002,4,-1500,777,1,-1,NULL,-15,0),"
            "(20150103,9003,1,1500,1,555,1,NULL,15,0),(20150103,9004,1,-1500,1,1,999,NULL,-15,0),"
            "(20150104,9005,1,-1500,1,1,900,NULL,-15,0),(20100101,9006,1,-1500,1,1,5,NULL,-15,0)");
        // Each row names itself, so a swapped tie shows.
        c.Execute("UPDATE InOut SET sRemark = nID");
    }

    std::vector<DemandRow> Rows(const QString& condition, const QString& clause, bool stepping)
    {
        return RowsOf(*conn, condition, clause, stepping);
    }
    // The rows in the order SQLite's own ORDER BY gives them.
    std::vector<DemandRow> SqliteRows(const QString& condition, const QString& clause)
    {
        return RowsOf(*sqlite, condition, clause, false);
    }
    static std::vector<DemandRow> RowsOf(Connection& c, const QString& condition, const QString& clause, bool stepping)
    {
        SteppingSink stepper;
        RecordingSink plain;
        RecordingSink& sink = stepping ? stepper : plain;
        RunDemand(c, condition, clause, sink);
        EXPECT_EQ(sink.rowCount, int(sink.rows.size()));
        for (std::size_t i = 0; i < sink.indexes.size(); ++i)
            EXPECT_EQ(sink.indexes[i], int(i));
        return sink.rows;
    }
};

// The clause a key's order has in SQL with its ties named: the amount's keeps them in date order.
QString TieBroken(int key, bool ascending)
{
    if (key == ID_TAXIS_MONEY)
        return ascending ? QStringLiteral("nInOut, nDate, InOut.nSerial")
                         : QStringLiteral("nInOut DESC, nDate, InOut.nSerial");
    return OrderClause(key, ascending);  // names date and serial after the key already
}

void ExpectSameRows(const std::vector<DemandRow>& got, const std::vector<DemandRow>& expected)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].cells, expected[i].cells) << "row " << i;
        ASSERT_EQ(got[i].back, expected[i].back) << "row " << i;
        ASSERT_EQ(got[i].nDate, expected[i].nDate);
        ASSERT_EQ(got[i].nInOut, expected[i].nInOut);
        ASSERT_EQ(got[i].nType, expected[i].nType);
    }
}
}  // namespace

TEST_F(DemandOrder, EveryKeyAndDirectionAsSqliteSortsIt)
{
    const char* const conditions[] = {
        "1",
        "(nDate>=20160101 AND nDate<=20171231)",
        "InOut.nAccountID=1 AND sSortName IS NOT NULL",
        "InOut.nType=1 AND nInOut<0",
    };
    for (const char* condition : conditions) {
        for (int key : {ID_TAXIS_DATE, ID_TAXIS_MONEY, ID_TAXIS_SORT, ID_TAXIS_ACCOUNT, ID_TAXIS_CURRENCY}) {
            for (bool ascending : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 ORDER BY %2").arg(condition, OrderClause(key, ascending)).toStdString());
                // Appended "+0" keeps the clause SQLite's own: the program orders only the clauses it knows.
                const std::vector<DemandRow> expected =
                    SqliteRows(condition, TieBroken(key, ascending) + QStringLiteral(", InOut.nID+0"));
                ASSERT_GT(expected.size(), 10u);
                ExpectSameRows(Rows(condition, OrderClause(key, ascending), false), expected);
                ExpectSameRows(Rows(condition, OrderClause(key, ascending), true), expected);
            }
        }
    }
}

TEST_F(DemandOrder, AmountTiesComeInDateOrderAsTheSorterKeepsThem)
{
    // The amount's clause names the amount alone; SQLite's sorter keeps ties in the order the day
    // index gives them, which the program keeps in both directions.
    for (bool ascending : {true, false}) {
        SCOPED_TRACE(ascending);
        const QString bare = OrderClause(ID_TAXIS_MONEY, ascending);
        const QString condition = QStringLiteral("(nDate>=20100101 AND nDate<=20301231)");
        // "nInOut+0" orders as the clause and is left to SQLite.
        const std::vector<DemandRow> bySqlite =
            SqliteRows(condition, ascending ? QStringLiteral("nInOut+0") : QStringLiteral("nInOut+0 DESC"));
        ExpectSameRows(Rows(condition, bare, true), bySqlite);
        ExpectSameRows(Rows(condition, bare, false), bySqlite);
        ExpectSameRows(SqliteRows(condition, bare + QStringLiteral(", nDate, InOut.nSerial")), bySqlite);
    }
}

TEST_F(DemandOrder, KeysThatAreNoIntegersAreSortedBySqlite)
{
    // A serial stored as text or a fraction orders by SQLite's rules of kinds; the query
    // leaves such a result to SQLite's sorter, with nothing handed over twice.
    SKIP_ON_SERVER("a file's integer column can hold text and fractions, a server's cannot");
    conn->Execute("UPDATE Account SET nSerial = 'x' WHERE nID = 1");
    conn->Execute("UPDATE [Currency] SET nSerial = 1.5 WHERE nID = 1");
    for (int key : {ID_TAXIS_ACCOUNT, ID_TAXIS_CURRENCY}) {
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(OrderClause(key, ascending).toStdString());
            const std::vector<DemandRow> expected =
                Rows("1", TieBroken(key, ascending) + QStringLiteral(", InOut.nID+0"), false);
            ExpectSameRows(Rows("1", OrderClause(key, ascending), true), expected);
        }
    }
}
