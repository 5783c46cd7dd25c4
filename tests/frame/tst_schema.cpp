// The schema code that host, tools and fixtures share.
#include "Database.h"
#include "DbEngine.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
// A table's or view's columns in lower case: a server keeps the names folded.
QSet<QString> Columns(Connection& c, const QString& table)
{
    QSet<QString> out;
    for (const QString& name : TableColumns(c, table))
        out.insert(name.toLower());
    return out;
}

QSet<QString> Lower(std::initializer_list<const char*> names)
{
    QSet<QString> out;
    for (const char* n : names)
        out.insert(QString::fromLatin1(n).toLower());
    return out;
}
}  // namespace

TEST(Schema, ViewsExposeExactlyTheirColumns)
{
    TestDir dir;
    auto conn = MakeTestDatabase(dir.file("a.pvd"));
    EXPECT_EQ(Columns(*conn, "v_Loanbook"),
              Lower({"nID", "nAction", "nOK", "sPerson", "dateIntRe", "nDate", "nInOut", "nAccountID", "nCurrID",
                     "sRemark", "fConversionInOut"}));
    EXPECT_EQ(Columns(*conn, "v_LNReturn"),
              Lower({"nID", "nLNID", "nInOutID", "nDate", "nInOut", "nAccountID", "nCurrID", "sRemark", "nAction"}));
    EXPECT_NO_THROW(VerifySchema(*conn));

    // The loan list statement runs as written, one row per loan.
    conn->Execute("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus,fConversionInOut) "
                  "VALUES (20240101,0,5,-5000,0,1,-5000,-50)");
    conn->Execute("INSERT INTO Loanbook (nAction,nOK,sPerson,dateIntRe,nInOutID) VALUES (0,0,'张三','2024-06-01',1)");
    Recordset rs;
    rs.Open("SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT sum(v_LNReturn.nInOut) "
            "FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS nReMoney FROM (v_Loanbook LEFT JOIN [Account] "
            "ON v_Loanbook.nAccountID=[Account].nID) LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID "
            "WHERE v_Loanbook.nCurrID=1 AND (sPerson = '张三')ORDER BY nDate DESC, v_Loanbook.nID DESC",
            conn.get());
    ASSERT_EQ(rs.RecordCount(), 1);
    EXPECT_TRUE(rs.IsNull("sAccountName"));
    EXPECT_TRUE(rs.IsNull("nReMoney"));
    EXPECT_EQ(rs.GetDate("dateIntRe"), QDate(2024, 6, 1));
    rs.Close();
}

TEST(Schema, NewDatabaseContentAndIdentity)
{
    TestDir dir;
    CreateNewDatabase(dir.file("a.pvd"));
    CreateNewDatabase(dir.file("b.pvd"));
    EXPECT_THROW(CreateNewDatabase(dir.file("a.pvd")), DbError);  // never overwrites

    QStringList ids;
    for (const char* f : {"a.pvd", "b.pvd"}) {
        SCOPED_TRACE(f);
        Connection c(dir.file(f));
        Recordset rs;
        rs.Open("SELECT sValue FROM System WHERE sKey='ID'", &c);
        ids << rs.GetText("sValue");
        rs.Close();
        rs.Open("SELECT * FROM [Currency] WHERE bMain=true", &c);
        EXPECT_EQ(rs.RecordCount(), 1);
        if (rs.RecordCount() > 0) {
            EXPECT_EQ(rs.GetText("sName"), QString("人民币"));
            EXPECT_EQ(rs.GetText("sSign"), QString("¥"));
            EXPECT_EQ(rs.GetShort("nShowFormat"), 1);
            EXPECT_EQ(rs.GetDouble("fRate"), 1.0);
        }
        rs.Close();
        rs.Open("SELECT count(*) AS n FROM Account WHERE bEnable=TRUE AND nType=1", &c);
        EXPECT_EQ(rs.GetLong("n"), 1);
        rs.Close();
        rs.Open("SELECT count(*) AS n FROM InExpSubSort s JOIN InExpSort p ON s.nParentID=p.nID "
                "WHERE s.nSerial>0 GROUP BY p.nType=0",
                &c);
        EXPECT_EQ(rs.RecordCount(), 2);  // income and expense both have sub-categories
        rs.Close();
    }
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_EQ(SanitizeFileNamePart(ids[0]), ids[0]);
}

TEST(Schema, SanitizeFileNamePart)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"9F0C-11AA", "9F0C-11AA"}, {"../../etc/passwd", "____etc_passwd"}, {"a/b\\c", "a_b_c"},
        {"..", "_"},                {".hidden", "_hidden"},                 {"x\ny\tz", "x_y_z"},
        {"", "_"},                  {"C:evil", "C_evil"},                   {"家庭账本", "家庭账本"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeFileNamePart(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

namespace {
QStringList IndexColumns(Connection& c, const QString& index)
{
    QStringList out;
    Statement st(c, "SELECT name FROM pragma_index_info(?1) ORDER BY seqno");
    st.Bind(index);
    while (st.Step())
        out << st.GetText(0);
    return out;
}
}  // namespace

// The indexes only speed depends on: a new file has them, an older one gets them when opened for
// writing, a read-only connection is left as it is; the planner takes each for its statement.
TEST(Schema, AddedIndexesOnNewAndOlderFiles)
{
    struct Case {
        const char* index;
        QStringList columns;
        const char* query;  // the planner must use the index for it
    };
    const Case cases[] = {
        // One account over a date range in every currency (the filter pane's account and range).
        {"idx_InOut_AccountDate", {"nAccountID", "nDate"},
         "SELECT nID FROM InOut WHERE (nDate>=20240101 AND nDate<=20240131) AND nAccountID=1 ORDER BY nDate, nSerial"},
        // A posting's next settlement row in its chain.
        {"idx_InOut_Settlement", {"nAccountID", "nCurrID", "nDate", "nSerial"},
         "SELECT nID FROM InOut WHERE nAccountID=1 AND nCurrID=1 AND (nDate, nSerial) > (20240101, 3) AND nType=2 "
         "ORDER BY nDate, nSerial LIMIT 1"},
    };
    TestDir dir;
    const QString path = dir.file("a.pvd");
    CreateNewDatabase(path);
    {
        Connection conn(path);
        for (const Case& c : cases) {
            EXPECT_EQ(IndexColumns(conn, c.index), c.columns) << c.index;
            {
                Statement plan(conn, QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromUtf8(c.query));
                QString detail;
                while (plan.Step())
                    detail += plan.GetText(3) + '\n';
                EXPECT_TRUE(detail.contains(QLatin1String(c.index))) << detail.toStdString();
            }
            conn.Execute(QStringLiteral("DROP INDEX ") + QLatin1String(c.index));
        }
    }
    {
        Connection ro(path, Connection::OpenMode::ReadOnly);
        EXPECT_FALSE(AddMissingIndexes(ro));
        for (const Case& c : cases)
            EXPECT_TRUE(IndexColumns(ro, c.index).isEmpty()) << c.index;
    }
    Connection conn(path);
    EXPECT_TRUE(AddMissingIndexes(conn));
    for (const Case& c : cases)
        EXPECT_EQ(IndexColumns(conn, c.index), c.columns) << c.index;
    EXPECT_TRUE(AddMissingIndexes(conn));  // present already: nothing to do
    EXPECT_NO_THROW(VerifySchema(conn));
}
