// The data layer on real database files made by the schema code.
#include "Database.h"
#include "Localization.h"
#include "Schema.h"
#include "TestSupport.h"
#include "pg/PgEngine.h"

#include <QFile>
#include <gtest/gtest.h>
#include "EngineAccessForTests.h"

#include <sqlite3.h>
#include <ctime>
#include <vector>

namespace {
// Gives each test a fresh database of its own and one recordset on it. The order of the members
// matters: they are destroyed in reverse, so the recordset goes before its connection, and the
// connection before the directory that holds the file.
class DatabaseTest : public ::testing::Test {
protected:
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("t.pvd"));
    Recordset rs;

    // Runs on the fixture's own rs, so a test closes what it has open there before calling. The
    // query must name its result n.
    int Count(const QString& sql)
    {
        rs.Open(sql, conn.get());
        const int n = rs.GetLong("n");
        rs.Close();
        return n;
    }
};
}  // namespace

TEST_F(DatabaseTest, StaticCursorIgnoresLaterWrites)
{
    // The rows are taken at Open: the update and the insert that follow on the same connection
    // show neither in the text nor in the row count. The separate count at the end proves that the
    // insert did take place.
    rs.Open("SELECT * FROM Account ORDER BY nID", conn.get());
    conn->Execute("UPDATE Account SET sName='改过了'");
    conn->Execute("INSERT INTO Account (sName) VALUES ('新的')");
    EXPECT_EQ(rs.RecordCount(), 1);
    EXPECT_EQ(rs.GetText("sName"), QString("银行储蓄卡"));
    rs.MoveNext();
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
    EXPECT_EQ(Count("SELECT count(*) AS n FROM Account"), 2);
}

TEST_F(DatabaseTest, NullRules)
{
    // Two kinds of NULL are read: one stored in a table column, and one that is a bare expression
    // in the SELECT with no column behind it.
    conn->Execute("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,sRemark,nSurplus) "
                  "VALUES (20240101,0,0,0,1,1,NULL,0)");
    rs.Open("SELECT InOut.*, NULL AS nNothing FROM InOut", conn.get());
    EXPECT_TRUE(rs.IsNull("sRemark"));
    // The second argument is the leave to read NULL as text, and the result is then a null
    // QString. Without it the same read throws, as the next block checks.
    EXPECT_EQ(rs.GetText("sRemark", true), QString());
    try {
        rs.GetText("sRemark");
        FAIL() << "a NULL read as text without leave must fail";
    } catch (const DbError& e) {
        EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
    }
    EXPECT_THROW(rs.GetLong("nNothing"), DbError);
    EXPECT_THROW(rs.GetDouble("nNothing"), DbError);
    EXPECT_THROW(rs.GetDateTime("nNothing"), DbError);
    rs.Close();
}

TEST_F(DatabaseTest, Conversions)
{
    // One row of the table: an SQL expression, the getter to read it with, and either the value or
    // the error code expected. For a failing row only the code counts.
    struct Case {
        const char* expr;
        enum { Long, Short, Byte, Double, Bool, Text } as;
        double expected;  // ignored when fails
        bool fails;
        std::uint32_t code;
    };
    // The limits come in pairs around each type's range: 2147483648 is one past the largest 32-bit
    // value and overflows, while -2147483648 is the smallest and fits. Byte is unsigned, so 255
    // passes and -1 overflows. Text that is no number is a type mismatch, not an overflow, and so
    // is the empty string.
    const Case cases[] = {
        {"'12'", Case::Long, 12, false, 0},
        {"' 12 '", Case::Long, 12, false, 0},
        {"12.5", Case::Long, 12, false, 0},  // halves go to even
        {"13.5", Case::Long, 14, false, 0},
        {"-2.7", Case::Long, -3, false, 0},
        {"'12.5'", Case::Long, 12, false, 0},
        {"'abc'", Case::Long, 0, true, DISP_E_TYPEMISMATCH},
        {"''", Case::Long, 0, true, DISP_E_TYPEMISMATCH},
        {"2147483648", Case::Long, 0, true, DISP_E_OVERFLOW},
        {"-2147483648", Case::Long, -2147483648.0, false, 0},
        {"32768", Case::Short, 0, true, DISP_E_OVERFLOW},
        {"-32768", Case::Short, -32768, false, 0},
        {"255", Case::Byte, 255, false, 0},
        {"-1", Case::Byte, 0, true, DISP_E_OVERFLOW},
        {"7", Case::Double, 7, false, 0},
        {"'1.25'", Case::Double, 1.25, false, 0},
        {"1", Case::Bool, 1, false, 0},
        {"0", Case::Bool, 0, false, 0},
        {"'True'", Case::Bool, 1, false, 0},
        {"'yes'", Case::Bool, 0, true, DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        rs.Open(QString("SELECT %1 AS v").arg(c.expr), conn.get());
        try {
            double got = 0;
            switch (c.as) {
            case Case::Long: got = rs.GetLong("v"); break;
            case Case::Short: got = rs.GetShort("v"); break;
            case Case::Byte: got = rs.GetByte("v"); break;
            case Case::Double: got = rs.GetDouble("v"); break;
            case Case::Bool: got = rs.GetBool("v") ? 1 : 0; break;
            case Case::Text: break;
            }
            // Reached only when the getter returned. A row marked as failing is caught here if it
            // did not throw, and the handler below catches the opposite case.
            EXPECT_FALSE(c.fails);
            EXPECT_EQ(got, c.expected);
        } catch (const DbError& e) {
            EXPECT_TRUE(c.fails) << e.what();
            EXPECT_EQ(e.code(), c.code);
        }
        // Stands after the handler so that a throwing getter also leaves the recordset closed for
        // the next row.
        rs.Close();
    }
    // Numbers read as text take their plain form, and a date held as text reads as a date.
    rs.Open("SELECT 42 AS n, 0.5 AS d, '2008-03-05' AS dt, 'x' AS Mixed", conn.get());
    EXPECT_EQ(rs.GetText("n"), QString("42"));
    EXPECT_EQ(rs.GetText("d"), QString("0.5"));
    EXPECT_EQ(rs.GetDate("dt"), QDate(2008, 3, 5));
    EXPECT_EQ(rs.GetText("MIXED"), QString("x"));  // names are case-insensitive
    EXPECT_THROW(rs.GetText("missing"), DbError);
    rs.Close();
}

// A date column reads as its day, through the recordset and a statement alike, whatever the
// local time zone does that day: 2021-03-28 is 23 hours long in Berlin, and a time of day late
// on it stays on it.
TEST_F(DatabaseTest, DatesReadAsTheirDay)
{
    // The variable belongs to the whole process, so the old value is kept for the end of the test.
    // The C library takes up a change only at tzset, which is why it follows each change.
    const QByteArray oldTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case {
        const char* value;
        QDate day;
    };
    // A plain number counts days from 1899-12-30, with the time of day as its fraction: 39512 is
    // 2008-03-05. The fraction .99 is about 23:45 and keeps its day, while .9999999999 is less
    // than a ten-thousandth of a second short of midnight and rounds up to the next day.
    const Case cases[] = {
        {"'2008-03-05'", QDate(2008, 3, 5)},
        {"' 2021-03-28 '", QDate(2021, 3, 28)},
        {"'2021-03-28T23:30:00'", QDate(2021, 3, 28)},
        {"'2021-3-8'", QDate(2021, 3, 8)},
        {"'2021-03-28 23:30:00'", QDate(2021, 3, 28)},
        {"39512", QDate(2008, 3, 5)},
        {"44283.99", QDate(2021, 3, 28)},  // 23:45 on the short day
        {"44283.9999999999", QDate(2021, 3, 29)},  // rounds to the next midnight
    };
    for (const Case& c : cases) {
        const QString sql = QStringLiteral("SELECT %1 AS dt").arg(QLatin1String(c.value));
        rs.Open(sql, conn.get());
        EXPECT_EQ(rs.GetDate("dt"), c.day) << c.value;
        rs.Close();
        // The statement reads by column index where the recordset reads by name; both must give
        // the same day for the same text.
        Statement st(*conn, sql);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.GetDate(0), c.day) << c.value;
    }
    // 30 February must throw rather than roll over into March.
    for (const char* bad : {"'2021-02-30'", "'gestern'", "NULL"}) {
        rs.Open(QStringLiteral("SELECT %1 AS dt").arg(QLatin1String(bad)), conn.get());
        EXPECT_THROW(rs.GetDate("dt"), DbError) << bad;
        rs.Close();
    }
    // A variable that was not set comes back as a null array. It is removed again, since setting
    // it to an empty value would be a different state.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}

TEST_F(DatabaseTest, NestedTransactions)
{
    // The inner rollback takes back only what was written since the inner BeginTrans, so the outer
    // commit keeps 外层 and loses 内层.
    conn->BeginTrans();
    conn->Execute("INSERT INTO Account (sName) VALUES ('外层')");
    conn->BeginTrans();
    conn->Execute("INSERT INTO Account (sName) VALUES ('内层')");
    conn->RollbackTrans();
    conn->CommitTrans();
    EXPECT_EQ(Count("SELECT count(*) AS n FROM Account WHERE sName='外层'"), 1);
    EXPECT_EQ(Count("SELECT count(*) AS n FROM Account WHERE sName='内层'"), 0);

    // A committed inner level is still undone by the outer rollback.
    conn->BeginTrans();
    conn->BeginTrans();
    conn->Execute("INSERT INTO Account (sName) VALUES ('丢弃')");
    conn->CommitTrans();
    conn->RollbackTrans();
    EXPECT_EQ(Count("SELECT count(*) AS n FROM Account WHERE sName='丢弃'"), 0);
    // Each begin has been matched by now, so the depth is back at zero and one commit more has
    // nothing to close: it must throw.
    EXPECT_EQ(conn->TransactionDepth(), 0);
    EXPECT_THROW(conn->CommitTrans(), DbError);
}

TEST_F(DatabaseTest, AddNewUpdateDelete)
{
    // No row has this id, so the query yields an empty recordset that still knows the table's
    // columns, which is all AddNew needs.
    rs.Open("SELECT * FROM InOut WHERE nID=-1", conn.get());
    rs.AddNew();
    // The casts fix the type of value handed over; a bare literal would be an int for each of
    // these columns.
    rs.PutCollect("nDate", std::int32_t(20240102));
    rs.PutCollect("nSerial", std::int16_t(0));
    rs.PutCollect("nType", std::int16_t(1));
    rs.PutCollect("nInOut", std::int32_t(-1234));
    rs.PutCollect("nAccountID", std::int32_t(1));
    rs.PutCollect("nCurrID", std::int32_t(1));
    rs.PutCollect("sRemark", QString("早餐"));
    rs.PutCollect("fConversionInOut", -12.34);
    rs.PutCollect("nSurplus", std::int32_t(-1234));
    rs.Update();
    // nID was never put: the database assigns it, and after Update the recordset stands on the new
    // row and can give it.
    const std::int32_t id = rs.GetLong("nID");
    EXPECT_GT(id, 0);
    rs.Close();

    rs.Open(QString("SELECT * FROM InOut WHERE nID=%1").arg(id), conn.get());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetText("sRemark"), QString("早餐"));
    // Without AddNew the puts change the current row. The new value can be read back at once, but
    // the query after Update is what proves it was stored.
    rs.PutCollect("nInOut", std::int32_t(-500));
    rs.PutNull("sRemark");
    EXPECT_EQ(rs.GetLong("nInOut"), -500);  // the cursor shows what was written
    rs.Update();
    rs.Close();
    rs.Open(QString("SELECT * FROM InOut WHERE nID=%1").arg(id), conn.get());
    EXPECT_EQ(rs.GetLong("nInOut"), -500);
    EXPECT_EQ(rs.GetLong("nSurplus"), -1234);  // unchanged fields are left alone
    EXPECT_TRUE(rs.IsNull("sRemark"));
    rs.Delete();
    EXPECT_THROW(rs.GetLong("nID"), DbError);  // no current row after a delete
    rs.Close();
    EXPECT_EQ(Count("SELECT count(*) AS n FROM InOut"), 0);
}

TEST_F(DatabaseTest, ApostropheInNameIsStoredAndMatched)
{
    // Holds a single quote and a pair side by side. Inside an SQL literal each quote is doubled,
    // so the text must go in as O''Brien ''''x and come back with one quote and then two.
    const QString name = "O'Brien ''x";
    conn->Execute(QString("INSERT INTO Loanbook (nAction,nOK,sPerson,dateIntRe,nInOutID) VALUES (0,0,'%1','2024-01-01',1)")
                      .arg(SqlQuote(name)));
    rs.Open(QString("SELECT * FROM Loanbook WHERE sPerson='%1'").arg(SqlQuote(name)), conn.get());
    ASSERT_FALSE(rs.IsEOF());
    EXPECT_EQ(rs.GetText("sPerson"), name);
    rs.Close();
}

TEST_F(DatabaseTest, StatementsAreCachedByText)
{
    sqlite3_stmt* a = nullptr;
    sqlite3_stmt* b = nullptr;
    {
        // The block ends the first statement before the second is made, so the same text can be
        // handed the same prepared statement. Were both alive together, they could not share one.
        Statement first(*conn, QString("SELECT nID FROM Account WHERE nID=1"));
        a = EngineAccess::Raw(first);
    }
    {
        Statement second(*conn, QString("SELECT nID FROM Account WHERE nID=1"));
        b = EngineAccess::Raw(second);
    }
    EXPECT_EQ(a, b);

    // Texts with ids in them keep coming in a long session; the cache stays bounded.
    for (int i = 0; i < 3000; ++i) {
        // The id is part of the text, so each round brings a text not seen before: 3000 of them
        // against a bound of 600.
        rs.Open(QString("SELECT * FROM Account WHERE nID=%1").arg(i), conn.get());
        rs.Close();
    }
    EXPECT_LE(conn->CachedStatementCount(), 600u);
}

// On a server each text is a statement prepared there too: a long session keeps at most the
// bound of them, one held by a Statement stays through the evictions, and an evicted text
// prepares again when it comes back.
TEST_F(DatabaseTest, AServerSessionKeepsItsPreparedStatementsBounded)
{
    if (!TestOnServer())
        GTEST_SKIP() << "statements prepared on a server";
    // pg_prepared_statements lists only the statements of the session that asks, so the count has
    // to run on conn itself.
    const auto onServer = [&] {
        Statement st(*conn, "SELECT count(*) FROM pg_prepared_statements");
        EXPECT_TRUE(st.Step());
        return std::size_t(st.GetInt64(0));
    };
    // Lives through the whole loop below without being used there, which makes it the oldest
    // statement when evictions begin. It is run once and reset so that it is really prepared on
    // the server before then.
    Statement held(*conn, "SELECT sName FROM Account WHERE nID = ?1");
    held.Bind(1);
    ASSERT_TRUE(held.Step());
    held.Reset();
    std::size_t most = 0;
    // Three times the limit in different texts, so the cache has to turn over more than once. The
    // test database has one account, with id 1, so only that round finds a row.
    for (int i = 0; i < 3 * int(pgsql::Session::kPreparedLimit); ++i) {
        Statement st(*conn, QString("SELECT nID, sName FROM Account WHERE nID = %1").arg(i));
        EXPECT_EQ(st.Step(), i == 1);
        // Looking at the server costs a query, so only every 97th round does it; the highest count
        // seen is kept, with a last look after the loop.
        if (i % 97 == 0)
            most = std::max(most, onServer());
    }
    most = std::max(most, onServer());
    EXPECT_LE(most, pgsql::Session::kPreparedLimit);
    EXPECT_GT(most, pgsql::Session::kPreparedLimit / 2);  // the bound, not none kept at all
    EXPECT_LE(conn->CachedStatementCount(), pgsql::Session::kPreparedLimit);
    // Evicted long ago, and bound with another type than before: both run again.
    Statement again(*conn, "SELECT nID, sName FROM Account WHERE nID = 1");
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.GetText(1), QStringLiteral("银行储蓄卡"));
    // The parameter was an integer the first time and is text now. The statement has to cope with
    // the new type and still find the same row.
    held.Bind(QStringLiteral("1"));
    ASSERT_TRUE(held.Step());
    EXPECT_EQ(held.GetText(0), QStringLiteral("银行储蓄卡"));
    // Inside a writer's transaction the evictions go on and what it wrote stays.
    conn->BeginTrans();
    // Every round is again a new text, so evictions happen while the transaction is open. The
    // rounds overwrite the same row, so the name left is the one numbered kPreparedLimit - 1,
    // which the count at the end looks for.
    for (int i = 0; i < int(pgsql::Session::kPreparedLimit); ++i)
        conn->Execute(QString("UPDATE Account SET sName = '第%1' WHERE nID = 1").arg(i));
    conn->CommitTrans();
    EXPECT_LE(onServer(), pgsql::Session::kPreparedLimit);
    EXPECT_EQ(Count(QString("SELECT count(*) AS n FROM Account WHERE sName = '第%1'").arg(pgsql::Session::kPreparedLimit - 1)), 1);
}

TEST_F(DatabaseTest, FailingStatementIsReportedAndEndsTheProgram)
{
    // PostgreSQL folds unquoted names to lower case, so its message has nosuchtable, while SQLite
    // repeats the name as it was typed.
    const char* reason = TestOnServer() ? "relation \"nosuchtable\" does not exist"
                                        : "SQL logic error\r\n\r\nno such table: NoSuchTable";
    // The block runs in a child process, so the exit ends the child and not the test run. The
    // child must leave with code 1 and its error output must match the reason, which is taken as a
    // regular expression. If Open did not throw, the block would run to its end and the test would
    // fail.
    EXPECT_EXIT(
        {
            RecordingResponder responder;
            try {
                rs.Open("SELECT * FROM NoSuchTable", conn.get());
            } catch (const DbError& e) {
                ReportErrorAndExit(e);
            }
        },
        ::testing::ExitedWithCode(1), reason);
}

TEST(ErrorText, SystemTextAndFallbacks)
{
    // The code for a unique violation is an extended one; its text is that of the plain constraint
    // error in its low byte.
    EXPECT_EQ(SystemTextForCode(SQLITE_CONSTRAINT_UNIQUE), QString("constraint failed"));
    // The number is the low word less 0x200: 0xE14 is 3604, and 3604 - 512 = 3092.
    EXPECT_EQ(SystemTextForCode(0x80040E14u), QString("IDispatch error #3092"));
    EXPECT_EQ(SystemTextForCode(0x80040150u), QString("Unknown error 0x80040150"));  // low word not above 0x200
    EXPECT_EQ(SystemTextForCode(0x12345678u), QString("Unknown error 0x12345678"));
    // The report is the system text, an empty line and the description; with no description the
    // line breaks stay.
    EXPECT_EQ(FormatErrorReport(DbError(0x12345678u, QString())), QString("Unknown error 0x12345678\r\n\r\n"));
}

TEST(BadFiles, NeverCrashNeverWrite)
{
    SKIP_ON_SERVER("a file that is no database, a missing file");
    TestDir dir;
    const QString junk = dir.file("junk.pvd");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    try {
        Connection c(junk);
        FAIL();
    } catch (const DbError& e) {
        // SQLite keeps the primary code in the low byte and details above it, so the mask accepts
        // any variant of the same error.
        EXPECT_EQ(e.code() & 0xFF, std::uint32_t(SQLITE_NOTADB));
        EXPECT_TRUE(e.description().contains(junk));
    }
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Being refused is not enough: the bytes must be the same as before, and no journal may be
    // left beside them.
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));
    EXPECT_FALSE(QFile::exists(junk + "-journal"));

    const QString missing = dir.file("missing.pvd");
    // Outside Create mode a missing file is an error, and the attempt must not leave an empty file
    // behind.
    EXPECT_THROW(Connection c(missing), DbError);
    EXPECT_FALSE(QFile::exists(missing));
    // Create refuses a file that is there, whatever it holds.
    {
        // The connection is closed at the end of the block, so the second Create meets a finished
        // file and not one in use.
        Connection c(dir.file("other.pvd"), Connection::OpenMode::Create);
        c.Execute("CREATE TABLE Other (nID INTEGER)");
    }
    EXPECT_THROW(Connection(dir.file("other.pvd"), Connection::OpenMode::Create), DbError);
}

// A database without the ledger's tables fails the check before anything reads it, naming it.
TEST(BadFiles, ADatabaseWithoutTheLedgerFailsTheCheck)
{
    TestDir dir;
    const QString name = TestOnServer() ? MakeServerDatabase() : dir.file("empty.pvd");
    {
        Connection c(name, Connection::OpenMode::Create);
        c.Execute("CREATE TABLE Other (nID INTEGER)");
    }
    // Opening succeeds, as this is a valid database; it is VerifySchema that has to refuse it.
    Connection c(name);
    try {
        VerifySchema(c);
        ADD_FAILURE() << "accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.description().contains(c.Path())) << e.description().toStdString();
        EXPECT_TRUE(e.description().contains(QStringLiteral("缺少表"))) << e.description().toStdString();
    }
}

// A file cut anywhere inside the pages its header counts is refused on open, in every mode,
// and left as it was: the cut sweep covers the last pages byte ranges and page edges.
TEST(BadFiles, ACutFileIsRefusedOnOpenAndNotWritten)
{
    SKIP_ON_SERVER("a file cut short");
    TestDir dir;
    const QString whole = dir.file("whole.pvd");
    // The bytes are kept in memory and each cut is made from them, so no round depends on what the
    // one before left on disk.
    const QByteArray content = MakeManyPagesDatabase(whole, 400);
    ASSERT_FALSE(content.isEmpty());
    const int page = 4096;
    ASSERT_EQ(content.size() % page, 0);
    std::vector<int> cuts;
    // The step of 331 does not divide the page size, so the cuts 1, 332, 663 and on to 12249 - 1 =
    // 12248 fall at shifting places in the last three pages.
    for (int cut = 1; cut <= 3 * page; cut += 331)
        cuts.push_back(cut);
    // A cut of exactly k pages leaves a length that is still a multiple of 4096, so only the page
    // count in the header can give it away. The byte on either side of each edge is tried too.
    for (int k = 1; k <= 3; ++k)
        cuts.insert(cuts.end(), {k * page - 1, k * page, k * page + 1});
    const QString path = dir.file("cut.pvd");
    for (int cut : cuts) {
        for (Connection::OpenMode mode : {Connection::OpenMode::ReadWrite, Connection::OpenMode::ReadOnly}) {
            SCOPED_TRACE(testing::Message() << "cut " << cut << (mode == Connection::OpenMode::ReadOnly ? " read" : " write"));
            const QByteArray shorter = content.left(content.size() - cut);
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(shorter);
            f.close();
            try {
                Connection c(path, mode);
                ADD_FAILURE() << "opened";
            } catch (const DbError& e) {
                EXPECT_EQ(e.code() & 0xFF, std::uint32_t(SQLITE_CORRUPT)) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains(path)) << e.description().toStdString();
                EXPECT_TRUE(e.description().contains("损坏")) << e.description().toStdString();
            }
            // Read back after the failed open: the shortened file must be untouched, with no
            // journal, in the writing mode as well.
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), shorter);
            EXPECT_FALSE(QFile::exists(path + "-journal"));
        }
    }
    // The uncut file opens, so the refusals above come from the cuts and not from the way the file
    // was made.
    EXPECT_NO_THROW(Connection c(whole));
}

// A file cut deep inside fails SQLite's own reading of the schema: the reason is still its length,
// and "damaged" is said once, in Chinese.
TEST(BadFiles, ADeepCutIsNamedByItsLengthOnce)
{
    SKIP_ON_SERVER("a file cut short");
    TestDir dir;
    const QString whole = dir.file("whole.pvd");
    const QByteArray content = MakeManyPagesDatabase(whole, 400);
    ASSERT_FALSE(content.isEmpty());
    const QString path = dir.file("cut.pvd");
    // One page, two pages, and four pages with 3616 bytes of a fifth.
    for (int keep : {4096, 8192, 20000}) {
        SCOPED_TRACE(keep);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content.left(keep));
        f.close();
        try {
            Connection c(path, Connection::OpenMode::ReadOnly);
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            // The count is made on the localized text, because an English phrase from SQLite
            // turned into Chinese there could add a second 已损坏 to the one already given.
            const QString shown = LocalizeSystemPhrases(e.description());
            EXPECT_TRUE(shown.contains(QStringLiteral("被截短"))) << shown.toStdString();
            EXPECT_EQ(shown.count(QStringLiteral("已损坏")), 1) << shown.toStdString();
        }
    }
}

// A reader may roll back a crash's journal but writes nothing of its own.
TEST(BadFiles, AReaderWritesNothing)
{
    TestDir dir;
    const QString path = dir.file("r.pvd");
    // The returned connection is not kept, so the writer is closed again before the reader opens
    // the database.
    MakeTestDatabase(path);
    Connection c(TestDatabaseName(path), Connection::OpenMode::ReadOnly);
    EXPECT_NO_THROW(c.Execute("SELECT count(*) FROM InOut"));
    // A change to the rows and a change to the schema are both tried, since each must be refused.
    EXPECT_THROW(c.Execute("INSERT INTO System (sKey, sValue) VALUES ('x', 'y')"), DbError);
    EXPECT_THROW(c.Execute("CREATE TABLE Extra (n INTEGER)"), DbError);
}

// Every column of the schema's tables is checked; a missing one names the file, table and column.
TEST(BadFiles, AMissingColumnIsNamed)
{
    TestDir dir;
    struct Case {
        const char* table;
        const char* column;
    } cases[] = {{"InOut", "sRemark"}, {"InOut", "fConversionInOut"}, {"InOut", "nSubSortID"},
                 {"Loanbook", "dateIntRe"}, {"Currency", "fRate"}, {"InExpSubSort", "nParentID"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString path = dir.file(QString("%1_%2.pvd").arg(c.table, c.column));
        {
            ConnectionPtr conn = MakeTestDatabase(path);
            conn->Execute(QString("DROP VIEW v_Loanbook; DROP VIEW v_LNReturn; ALTER TABLE [%1] DROP COLUMN %2; "
                                  "CREATE VIEW v_Loanbook AS SELECT 1 AS n; CREATE VIEW v_LNReturn AS SELECT 1 AS n")
                              .arg(c.table, c.column));
        }
        Connection conn(TestDatabaseName(path));
        try {
            VerifySchema(conn);
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            const QString text = e.description();
            EXPECT_TRUE(text.contains(conn.Path())) << text.toStdString();
            // For the first case the text must contain 表“InOut”缺少列“sRemark”, so a message naming
            // only the table would not do.
            EXPECT_TRUE(text.contains(QString("表“%1”缺少列“%2”").arg(c.table, c.column))) << text.toStdString();
        }
    }
}
