// Statement and Transaction on real database files made by the schema code.
#include "Database.h"
#include "Schema.h"
#include "TestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {
// Runs the connection, statement and transaction classes against a database file made afresh for
// each test, so no test sees rows left by another. The tests read values back through Statement,
// compare some of them with Recordset, and check the error codes carried by DbError. They rely on
// the new file holding exactly one account, with id 1, so expected counts start from 1 and not
// from 0. The transaction tests add accounts and use the count to tell kept work from undone work.
class StatementTest : public ::testing::Test {
protected:
    TestDir dir;
    // Must stay below dir: the path comes from dir, and members are destroyed in reverse order, so
    // the connection goes before the directory.
    ConnectionPtr conn = MakeTestDatabase(dir.file("t.pvd"));

    // Counts on the same connection, so rows of a transaction still open are included. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    int AccountCount()
    {
        Statement st(*conn, "SELECT count(*) FROM Account");
        EXPECT_TRUE(st.Step());
        return st.GetLong(0);
    }
};
}  // namespace

TEST_F(StatementTest, BindsTypedArgumentsAndReadsThemBack)
{
    Statement ins(*conn, "INSERT INTO Account (sName, nSerial) VALUES (?1, ?2)");
    // The apostrophe needs no doubling here, since the name is bound and never becomes part of the
    // SQL text.
    EXPECT_EQ(ins.Bind(QString("O'Brien 账户"), std::int32_t(7)).Run(), 1);
    const std::int64_t id = conn->LastInsertRowId();

    Statement sel(*conn, "SELECT sName, nSerial, NULL AS nNothing, 2.5 AS fHalf, '12' AS sNum FROM Account WHERE nID=?1");
    sel.Bind(id);
    ASSERT_TRUE(sel.Step());
    // The column is sName; asking for sname shows that the lookup ignores case.
    EXPECT_EQ(sel.GetText("sname"), QString("O'Brien 账户"));
    EXPECT_EQ(sel.GetLong(1), 7);
    EXPECT_TRUE(sel.IsNull("nNothing"));
    // With true as second argument a null reads as an empty string; without it the same read
    // throws, as the next test shows.
    EXPECT_EQ(sel.GetText(2, true), QString());
    EXPECT_EQ(sel.GetLong("fHalf"), 2);  // halves to even, as the recordset reads
    EXPECT_EQ(sel.GetLong("sNum"), 12);
    EXPECT_FALSE(sel.Step());
}

TEST_F(StatementTest, ConversionFailuresCarryTheRecordsetsCodes)
{
    Statement st(*conn, "SELECT NULL AS a, 'x' AS b, 5000000000 AS c");
    ASSERT_TRUE(st.Step());
    // The lambdas hold st by reference and all read its one current row, so a failed read must
    // leave the statement where it is.
    struct Case {
        const char* name;
        std::function<void()> read;
        std::uint32_t code;
    } cases[] = {
        {"null as long", [&] { st.GetLong("a"); }, DISP_E_TYPEMISMATCH},
        {"null as text", [&] { st.GetText("a"); }, DISP_E_TYPEMISMATCH},
        {"text as long", [&] { st.GetLong("b"); }, DISP_E_TYPEMISMATCH},
        {"beyond 32 bits", [&] { st.GetLong("c"); }, DISP_E_OVERFLOW},
        {"no such column", [&] { st.GetLong("nope"); }, ADO_E_ITEMNOTFOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.read();
            // ADD_FAILURE records the failure without throwing, so the remaining cases still run.
            ADD_FAILURE() << "read did not fail";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
    // 5000000000 is above 2147483647, the largest 32-bit value, so GetLong overflows on it while
    // GetInt64 reads it whole.
    EXPECT_EQ(st.GetInt64("c"), 5000000000LL);
}

// A date column reads the same through a Statement as through the recordset, whichever form
// the file stores it in.
TEST_F(StatementTest, DatesReadAsTheRecordsetReadsThem)
{
    // Day counts start at 1899-12-30: day 45413 is 2024-05-01, and the fraction .25 is six hours,
    // hence 06:00.
    const struct {
        const char* name;
        const char* value;
        QDateTime expected;
    } cases[] = {
        {"text", "'2024-05-01'", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"text without leading zeros", "'2024-5-1'", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"text with a time", "'2024-05-01 08:30:00'", QDateTime(QDate(2024, 5, 1), QTime(8, 30))},
        {"day count", "45413", QDateTime(QDate(2024, 5, 1), QTime(0, 0))},
        {"day count and a quarter day", "45413.25", QDateTime(QDate(2024, 5, 1), QTime(6, 0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The value is spliced in as a literal, not bound, so its quotes decide whether the engine
        // sees text or a number.
        const QString sql = QStringLiteral("SELECT %1 AS dt").arg(QLatin1String(c.value));
        Statement st(*conn, sql);
        EXPECT_TRUE(st.Step());
        EXPECT_EQ(st.GetDateTime(0), c.expected);
        EXPECT_EQ(st.GetDate(0), c.expected.date());
        Recordset rs;
        rs.Open(sql, conn.get());
        EXPECT_EQ(rs.GetDateTime("dt"), st.GetDateTime(0));
        rs.Close();
    }
    Statement bad(*conn, "SELECT NULL AS a, 'soon' AS b");
    ASSERT_TRUE(bad.Step());
    for (const int col : {0, 1}) {
        SCOPED_TRACE(col);
        try {
            bad.GetDateTime(col);
            ADD_FAILURE() << "no error";
        } catch (const DbError& e) {
            EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
        }
    }
}

TEST_F(StatementTest, HeldStatementSurvivesManyOtherStatements)
{
    // Bound but not yet stepped: the binding has to outlast the 600 statements below, each of
    // which has a text of its own.
    Statement held(*conn, "SELECT sName FROM Account WHERE nID=?1");
    held.Bind(std::int32_t(1));
    for (int i = 0; i < 600; ++i) {
        SCOPED_TRACE(i);
        Statement other(*conn, QString("SELECT %1 AS n").arg(i));
        const bool row = other.Step();
        EXPECT_TRUE(row);
        // EXPECT does not stop the test, so this keeps a failed step from being followed by a read
        // without a row.
        if (row) {
            EXPECT_EQ(other.GetLong(0), i);
        }
    }
    ASSERT_TRUE(held.Step());
    EXPECT_EQ(held.GetText(0), QString("银行储蓄卡"));
}

TEST_F(StatementTest, SameTextBorrowedTwiceGivesIndependentStatements)
{
    Statement outer(*conn, "SELECT nID FROM Account ORDER BY nID");
    ASSERT_TRUE(outer.Step());
    {
        // Same text as outer, which is still on its row. Running inner to its end and destroying
        // it must not move outer.
        Statement inner(*conn, "SELECT nID FROM Account ORDER BY nID");
        ASSERT_TRUE(inner.Step());
        EXPECT_FALSE(inner.Step());
    }
    EXPECT_EQ(outer.GetLong(0), 1);
}

TEST_F(StatementTest, RecordsetOnTheTextOfABorrowedStatementLeavesItWhereItWas)
{
    // A second account gives held somewhere to go: had the recordset reset it, the next step would
    // read id 1 again instead of 2.
    conn->Execute("INSERT INTO Account (sName) VALUES ('第二')");
    Statement held(*conn, "SELECT nID FROM Account ORDER BY nID");
    ASSERT_TRUE(held.Step());
    Recordset rs;
    rs.Open("SELECT nID FROM Account ORDER BY nID", conn.get());
    EXPECT_EQ(rs.RecordCount(), 2);
    rs.Close();
    ASSERT_TRUE(held.Step());
    EXPECT_EQ(held.GetLong(0), 2);
}

TEST_F(StatementTest, KindOfTellsTheStoredType)
{
    Statement st(*conn, "SELECT NULL, 7, 2.5, 'x'");
    ASSERT_TRUE(st.Step());
    const Statement::Kind kinds[] = {Statement::Kind::Null, Statement::Kind::Integer, Statement::Kind::Real,
                                     Statement::Kind::Text};
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ(st.KindOf(c), kinds[c]);
    }
}

TEST_F(StatementTest, DestructorResetsAndClearsBindings)
{
    {
        Statement st(*conn, "SELECT ?1 AS v");
        st.Bind(std::int32_t(5));
        ASSERT_TRUE(st.Step());
    }
    // Same text as before but nothing bound. An unbound parameter reads as null, so a 5 here would
    // be left over from the first statement.
    Statement again(*conn, "SELECT ?1 AS v");
    ASSERT_TRUE(again.Step());
    EXPECT_TRUE(again.IsNull(0));
}

TEST_F(StatementTest, ErrorsAreDbErrors)
{
    EXPECT_THROW(Statement(*conn, "SELECT * FROM NoSuchTable"), DbError);
    // One Statement takes one SQL statement; a second after the semicolon is refused by the
    // constructor.
    EXPECT_THROW(Statement(*conn, "SELECT 1; SELECT 2"), DbError);
    // This one is valid SQL, so construction succeeds and only Run fails, on the id already taken.
    Statement dup(*conn, "INSERT INTO Account (nID, sName) VALUES (1, 'x')");
    EXPECT_THROW(dup.Run(), DbError);
    EXPECT_EQ(AccountCount(), 1);
}

TEST_F(StatementTest, TransactionLeftByAnExceptionRollsBack)
{
    struct Case {
        const char* name;
        bool nested;
        std::function<void()> fail;
    } cases[] = {
        {"our own exception", false, [] { throw std::runtime_error("stop"); }},
        {"a database error", false, [this] { conn->Execute("INSERT INTO NoSuchTable VALUES (1)"); }},
        {"inside an outer transaction", true, [] { throw std::runtime_error("stop"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Transaction> outer;
        if (c.nested)
            outer = std::make_unique<Transaction>(*conn);
        // Taken after the outer transaction has begun, so the same check serves the nested and the
        // plain cases.
        const int depth = conn->TransactionDepth();
        try {
            // Every fail throws, so Commit is not reached and t is destroyed during unwinding,
            // before the catch body runs.
            Transaction t(*conn);
            Statement(*conn, "INSERT INTO Account (sName) VALUES ('临时')").Run();
            c.fail();
            t.Commit();
        } catch (...) {
        }
        EXPECT_EQ(conn->TransactionDepth(), depth);
        // In the nested case outer is still open here, so the inner row must be gone before the
        // outer commit.
        EXPECT_EQ(AccountCount(), 1);
        if (outer)
            outer->Commit();
        EXPECT_EQ(conn->TransactionDepth(), 0);
    }
}

TEST_F(StatementTest, NestedRollbackKeepsTheOuterWork)
{
    {
        Transaction outer(*conn);
        Statement(*conn, "INSERT INTO Account (sName) VALUES ('外层')").Run();
        {
            Transaction inner(*conn);
            Statement(*conn, "INSERT INTO Account (sName) VALUES ('内层')").Run();
            // inner is destroyed after this explicit rollback, and its destructor must not undo
            // the outer work as well.
            inner.Rollback();
        }
        outer.Commit();
    }
    EXPECT_EQ(AccountCount(), 2);
    // The total of 2 would also fit if the wrong row had survived, so the inner row is looked for
    // by name.
    Statement st(*conn, "SELECT count(*) FROM Account WHERE sName='内层'");
    ASSERT_TRUE(st.Step());
    EXPECT_EQ(st.GetLong(0), 0);
}

TEST_F(StatementTest, CommittedTransactionStays)
{
    {
        Transaction t(*conn);
        Statement(*conn, "INSERT INTO Account (sName) VALUES ('留下')").Run();
        t.Commit();
        // A second commit is an error, and neither it nor the destructor may take back the row
        // already committed.
        EXPECT_THROW(t.Commit(), DbError);
    }
    EXPECT_EQ(AccountCount(), 2);
}
