// The schema code that host, tools and fixtures share.
#include "Database.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {
QSet<QString> Columns(Connection& c, const QString& table)
{
    Recordset rs;
    rs.Open(QString("SELECT name FROM pragma_table_info('%1')").arg(SqlQuote(table)), &c);
    QSet<QString> out;
    for (; !rs.IsEOF(); rs.MoveNext())
        out.insert(rs.GetText("name"));
    rs.Close();
    return out;
}
}  // namespace

TEST(Schema, ViewsExposeExactlyTheirColumns)
{
    TestDir dir;
    auto conn = MakeTestDatabase(dir.file("a.pvd"));
    EXPECT_EQ(Columns(*conn, "v_Loanbook"),
              (QSet<QString>{"nID", "nAction", "nOK", "sPerson", "dateIntRe", "nDate", "nInOut", "nAccountID",
                             "nCurrID", "sRemark", "fConversionInOut"}));
    EXPECT_EQ(Columns(*conn, "v_LNReturn"),
              (QSet<QString>{"nID", "nLNID", "nInOutID", "nDate", "nInOut", "nAccountID", "nCurrID", "sRemark",
                             "nAction"}));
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

// One account over a date range in every currency needs (nAccountID, nDate): a new file has it,
// an older one gets it when opened for writing, a read-only connection is left as it is.
TEST(Schema, AccountDateIndexOnNewAndOlderFiles)
{
    TestDir dir;
    const QString path = dir.file("a.pvd");
    CreateNewDatabase(path);
    {
        Connection conn(path);
        EXPECT_EQ(IndexColumns(conn, "idx_InOut_AccountDate"), (QStringList{"nAccountID", "nDate"}));
        // The planner takes it for the filter pane's account and range with all currencies.
        {
        Statement plan(conn, "EXPLAIN QUERY PLAN SELECT nID FROM InOut WHERE (nDate>=20240101 AND nDate<=20240131) "
                             "AND nAccountID=1 ORDER BY nDate, nSerial");
        QString detail;
        while (plan.Step())
            detail += plan.GetText(3) + '\n';
        EXPECT_TRUE(detail.contains("idx_InOut_AccountDate")) << detail.toStdString();
        }
        conn.Execute("DROP INDEX idx_InOut_AccountDate");
    }
    {
        Connection ro(path, Connection::OpenMode::ReadOnly);
        EXPECT_FALSE(AddMissingIndexes(ro));
        EXPECT_TRUE(IndexColumns(ro, "idx_InOut_AccountDate").isEmpty());
    }
    Connection conn(path);
    EXPECT_TRUE(AddMissingIndexes(conn));
    EXPECT_EQ(IndexColumns(conn, "idx_InOut_AccountDate"), (QStringList{"nAccountID", "nDate"}));
    EXPECT_TRUE(AddMissingIndexes(conn));  // present already: nothing to do
    EXPECT_NO_THROW(VerifySchema(conn));
}
