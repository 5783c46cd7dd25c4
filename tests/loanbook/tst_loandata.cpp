// Loan list statements, grid row texts and totals on small real ledgers posted through IOTableOper.
#include "Database.h"
#include "LoanData.h"
#include "LoanPosting.h"
#include "MoneyText.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
// Checks the loan list at three levels: the SQL text built for a filter, the row texts and totals
// that RunLoanList makes from it, and the same lines printed by the pvledger program. The database
// tests post loans and repayments through LoanPoster, then use direct SQL for states it does not
// write, such as a settled mark or a missing currency row. Member order matters: conn opens a file
// inside dir, and poster keeps references to conn and rs, so both must be built before it and
// outlive it.
class LoanFixture : public ::testing::Test {
protected:
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("loans.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    LoanPoster poster{conn, rs};

    void SetUp() override
    {
        // The tests pass 2 as the dollar's currency id, so this must be the first currency added
        // to the starting content. The rate 7.0 is what turns 10 dollars into 70 yuan in the mixed
        // totals.
        conn->Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',1,0,2,7.0)");
    }

    // Runs the list through the shared recordset and returns the two total texts; rows, when
    // given, receives a copy of each row in list order. With one set the list is limited to curr
    // and the totals are in that currency. Without it loans of all currencies are listed, the
    // totals are converted to the main currency, and the tests pass -1 as curr.
    loans::TotalsText Totals(bool one, int curr, const QString& filter, std::vector<loans::LoanRow>* rows = nullptr)
    {
        return loans::RunLoanList(*rs, conn.get(), one, curr, filter, [&](const loans::LoanRow& r) {
            if (rows)
                rows->push_back(r);
        });
    }
};
}  // namespace

TEST(LoanStatements, FourFilterCases)
{
    // The quote in the name is doubled because the condition is pasted into the SQL text. The two
    // other kinds ignore the name passed to them, here "x".
    const QString person = loans::PersonCondition(loans::kOnePerson, "O'Neil");
    EXPECT_EQ(person, QString("sPerson = 'O''Neil'"));
    EXPECT_EQ(loans::PersonCondition(loans::kUnnamedPersons, "x"), QString("sPerson IS NULL OR sPerson = ''"));
    EXPECT_EQ(loans::PersonCondition(loans::kAllPersons, "x"), QString());

    const QString head = "SELECT v_Loanbook.*, [Account].sName AS sAccountName,sSign,nShowFormat, (SELECT "
                         "sum(v_LNReturn.nInOut) FROM v_LNReturn WHERE v_LNReturn.nLNID = v_Loanbook.nID) AS "
                         "nReMoney FROM (v_Loanbook LEFT JOIN [Account] ON v_Loanbook.nAccountID=[Account].nID) "
                         "LEFT JOIN [Currency] ON v_Loanbook.nCurrID=[Currency].nID ";
    const QString tail = "ORDER BY nDate DESC, v_Loanbook.nID DESC";
    const QString repay = "SELECT aa.* FROM (SELECT v_LNReturn.*, fConversionInOut FROM v_LNReturn LEFT JOIN InOut "
                          "ON v_LNReturn.nInOutID = InOut.nID) AS aa LEFT JOIN Loanbook ON aa.nLNID=Loanbook.nID "
                          "WHERE nOK=0";
    // The person condition is put in brackets wherever something is joined to it with AND, because
    // the unnamed condition contains an OR that would otherwise bind more loosely and let other
    // currencies or settled loans in. Standing alone after WHERE it needs none. Currency 3 is
    // passed in all four cases but appears only where one is true.
    const struct {
        bool one;
        QString filter;
        QString where;
        QString repayment;
    } cases[] = {
        {true, person, "WHERE v_Loanbook.nCurrID=3 AND (sPerson = 'O''Neil')", " AND (nCurrID=3 AND (sPerson = 'O''Neil'))"},
        {true, "", "WHERE v_Loanbook.nCurrID=3 ", " AND (nCurrID=3 )"},
        {false, person, "WHERE sPerson = 'O''Neil'", " AND (sPerson = 'O''Neil')"},
        {false, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        EXPECT_EQ(loans::LoanListSql(c.one, 3, c.filter), head + c.where + tail);
        EXPECT_EQ(loans::RepaymentSql(c.one, 3, c.filter), repay + c.repayment);
    }
    // Currency 0 selects the main currency by its flag; another id selects that row directly.
    EXPECT_EQ(loans::DisplayCurrencySql(0), QString("SELECT * FROM [Currency] WHERE bMain=true"));
    EXPECT_EQ(loans::DisplayCurrencySql(2), QString("SELECT * FROM [Currency] WHERE nID=2"));
}

TEST_F(LoanFixture, TotalsCountOpenLoansOnly)
{
    const auto a = poster.Loan(0, "张三", 50000, 20240105);   // lent 500, 200 back
    poster.Repay(a, 20000, 20240201);
    poster.Loan(1, "李四", 100000, 20240106);                 // borrowed 1000, nothing back
    const auto c = poster.Loan(0, "O'Neil", 10000, 20240107);  // lent 100, 150 back: overpaid
    poster.Repay(c, 15000, 20240202);
    const auto d = poster.Loan(0, "张三", 30000, 20240108);   // settled: in neither total
    poster.Repay(d, 10000, 20240203);
    // LoanPoster stores new loans as open, so the settled mark is set by hand. The 200.00 still
    // due on this loan would show in the first total if the mark were ignored.
    conn->Execute(QString("UPDATE Loanbook SET nOK=1 WHERE nID=%1").arg(d));
    poster.Loan(0, "王五", 1000, 20240109, 2);                // 10 dollars at 7.0

    // In yuan, 500 - 200 = 300 and 100 - 150 = -50 give 250.00: an overpaid loan lowers the total
    // instead of counting as zero or moving to the owed side. Over all currencies the 10 dollars
    // add 10 x 7.0 = 70, giving 320.00.
    const struct {
        bool one;
        int curr;
        QString filter;
        const char* uncollected;
        const char* owed;
    } cases[] = {
        {true, 1, "", "未收回：¥250.00", "欠别人：¥1,000.00"},
        {false, -1, "", "未收回：¥320.00", "欠别人：¥1,000.00"},
        {true, 1, loans::PersonCondition(loans::kOnePerson, "张三"), "未收回：¥300.00", "欠别人：¥0.00"},
        {true, 1, loans::PersonCondition(loans::kOnePerson, "O'Neil"), "未收回：¥-50.00", "欠别人：¥0.00"},
        {true, 2, "", "未收回：$10.00", "欠别人：$0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uncollected);
        const auto t = Totals(c.one, c.curr, c.filter);
        EXPECT_EQ(t.uncollected, QString(c.uncollected));
        EXPECT_EQ(t.owed, QString(c.owed));
    }
    // The recordset is shared with the poster and the next list, so a run has to leave it closed.
    EXPECT_FALSE(rs->IsOpen());
}

TEST_F(LoanFixture, GridRowsShowPositiveAmountsNewestFirst)
{
    // Stored as -5000 with a repayment of +2000, while the borrowed loan below is +5000 with
    // -2000. Both must come out as ¥50.00 and ¥20.00, so the sign stays out of the cells and the
    // action text carries the direction.
    const auto lent = poster.Loan(0, "张三", 5000, 20240301, 1, 0);  // cash account
    poster.Repay(lent, 2000, 20240302);
    const auto borrowed = poster.Loan(1, "张三", 5000, 20240301);
    poster.Repay(borrowed, 2000, 20240303);
    conn->Execute(QString("UPDATE InOut SET sRemark=NULL WHERE nID=(SELECT nInOutID FROM Loanbook WHERE nID=%1)").arg(borrowed));
    conn->Execute(QString("UPDATE Loanbook SET nOK=1 WHERE nID=%1").arg(borrowed));

    std::vector<loans::LoanRow> rows;
    // With no filter the settled loan is listed too; being settled keeps it out of the totals, not
    // out of the grid.
    Totals(false, -1, "", &rows);
    ASSERT_EQ(rows.size(), 2u);
    // Same date: the one entered later comes first.
    EXPECT_EQ(rows[0].id, borrowed);
    EXPECT_EQ(rows[1].id, lent);
    for (const auto& r : rows) {
        EXPECT_EQ(r.cells[1], QString("2024-03-01"));
        EXPECT_EQ(r.cells[3], QString("张三"));
        EXPECT_EQ(r.cells[4], QString("¥50.00"));
        EXPECT_EQ(r.cells[5], QString("2030-01-01"));
        EXPECT_EQ(r.cells[6], QString("¥20.00"));
    }
    EXPECT_EQ(rows[0].cells[2], QString("向别人借"));
    EXPECT_EQ(rows[0].cells[7], QString("√"));
    EXPECT_EQ(rows[0].cells[8], QString("银行储蓄卡"));
    EXPECT_EQ(rows[0].cells[9], QString());
    // The colours are checked for two combinations: borrowed and settled here, lent and open in
    // the other row.
    EXPECT_EQ(rows[0].back, QColor(240, 250, 255));
    EXPECT_EQ(rows[0].text, QColor(0, 0, 120));
    EXPECT_EQ(rows[1].cells[2], QString("借给别人"));
    EXPECT_EQ(rows[1].cells[7], QString());
    EXPECT_EQ(rows[1].cells[8], QString("现金"));
    EXPECT_EQ(rows[1].cells[9], QString("备注"));
    EXPECT_EQ(rows[1].back, QColor(255, 240, 255));
    EXPECT_EQ(rows[1].text, QColor(0, 0, 0));
}

TEST_F(LoanFixture, NullPersonAndNoRepaymentsAndEmptyDatabase)
{
    // With no loans there is nothing to sum, yet both totals must still be a formatted zero with
    // the main currency's sign.
    auto t = Totals(false, -1, "");
    EXPECT_EQ(t.uncollected, QString("未收回：¥0.00"));
    EXPECT_EQ(t.owed, QString("欠别人：¥0.00"));

    const auto id = poster.Loan(0, "", 1234, 20240401);
    // The poster writes an empty string for a missing name, so NULL has to be set by hand to get
    // both forms. The total shows that both are counted: 12.34 + 1.00 = 13.34.
    conn->Execute(QString("UPDATE Loanbook SET sPerson=NULL WHERE nID=%1").arg(id));
    poster.Loan(0, "", 100, 20240402);
    std::vector<loans::LoanRow> rows;
    t = Totals(true, 1, loans::PersonCondition(loans::kUnnamedPersons, ""), &rows);
    ASSERT_EQ(rows.size(), 2u);  // NULL and empty names listed together
    EXPECT_EQ(rows[1].cells[3], QString());
    EXPECT_EQ(rows[1].cells[6], QString());  // no repayment: empty repaid cell
    EXPECT_EQ(t.uncollected, QString("未收回：¥13.34"));
}

TEST_F(LoanFixture, TotalsDoNotOverflow)
{
    // Lent and borrowed alternate so the account's balance stays in range while the totals pass 2^31.
    for (int i = 0; i < 4; ++i)
        poster.Loan(i % 2, "大额", 2000000000, 20240501 + i);
    // Two loans on each side make 4,000,000,000 hundredths, above the 32-bit limit of
    // 2,147,483,647, while the account's balance only moves between -2,000,000,000 and 0.
    const auto t = Totals(true, 1, "");
    EXPECT_EQ(t.uncollected, QString("未收回：¥40,000,000.00"));
    EXPECT_EQ(t.owed, QString("欠别人：¥40,000,000.00"));
}

// A loan whose currency row is gone, a current currency without its row and a database without a
// main currency: the amounts and the totals are the plain grouped amount, without a sign.
TEST_F(LoanFixture, MissingCurrencyRowsShowPlainAmounts)
{
    const auto usdLoan = poster.Loan(0, "张三", 123456, 20240301, 2);
    poster.Repay(usdLoan, 456, 20240302);
    poster.Loan(1, "李四", 5000, 20240303);
    conn->Execute("DELETE FROM [Currency] WHERE nID=2");

    std::vector<loans::LoanRow> rows;
    // The list joins the currency table with LEFT JOIN, so a loan whose currency row is gone stays
    // in the list and loses just its sign and format.
    auto t = Totals(false, -1, "", &rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].id, usdLoan);
    EXPECT_EQ(rows[1].cells[4], QString("1,234.56"));
    EXPECT_EQ(rows[1].cells[6], QString("4.56"));
    EXPECT_EQ(rows[0].cells[4], QString("¥50.00"));

    // What is left of the dollar loan is 1,234.56 - 4.56 = 1,230.00. Converted it is 1,230.00 x
    // 7.0 = 8,610.00, although the row that held the rate has been deleted.
    const struct {
        const char* name;
        const char* setup;
        bool one;
        int curr;
        const char* uncollected;
        const char* owed;
    } cases[] = {
        {"current currency without its row", "", true, 2, "未收回：1,230.00", "欠别人：0.00"},
        {"no main currency", "UPDATE [Currency] SET bMain=0", false, -1, "未收回：8,610.00", "欠别人：50.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A setup stays in force for the cases after it, so the one that removes the main currency
        // comes last.
        if (*c.setup)
            conn->Execute(c.setup);
        t = Totals(c.one, c.curr, "");
        EXPECT_EQ(t.uncollected, QString(c.uncollected));
        EXPECT_EQ(t.owed, QString(c.owed));
        EXPECT_FALSE(rs->IsOpen());
    }
}

TEST_F(LoanFixture, CommandLineListsTheSameRowsAndTotals)
{
    // The yuan loans all have a name, so the last case lists no row and compares the two totals
    // alone.
    const auto a = poster.Loan(0, "O'Neil", 12345, 20240601);
    poster.Repay(a, 345, 20240602);
    poster.Loan(1, "O'Neil", 500, 20240603, 2);
    poster.Loan(0, "张三", 700, 20240604);
    const struct {
        QStringList args;
        bool one;
        int curr;
        QString filter;
    } cases[] = {
        {{}, false, -1, ""},
        {{"--person", "O'Neil"}, false, -1, loans::PersonCondition(loans::kOnePerson, "O'Neil")},
        {{"--person", "O'Neil", "--currency", "2"}, true, 2, loans::PersonCondition(loans::kOnePerson, "O'Neil")},
        {{"--unnamed", "--currency", "1"}, true, 1, loans::PersonCondition(loans::kUnnamedPersons, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QStringList expected;
        // The expected output is built from the function the other tests check: cells 1 to 9
        // joined by tabs, then the two totals. Cell 0 is not part of the printed line.
        const auto totals = loans::RunLoanList(*rs, conn.get(), c.one, c.curr, c.filter, [&](const loans::LoanRow& r) {
            QStringList cells;
            for (int i = 1; i <= 9; ++i)
                cells << r.cells[std::size_t(i)];
            expected << cells.join('\t');
        });
        expected << totals.uncollected << totals.owed;
        QProcess p;
        // The program is started from the folder of the test program, so it has to be built there.
        p.start(QCoreApplication::applicationDirPath() + "/pvledger", QStringList{"loans", TestDatabaseName(dir.file("loans.pvd"))} + c.args);
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), expected);
    }
    QProcess bad;
    // A wrong file name must end in exit code 1 without leaving a new, empty database behind.
    bad.start(QCoreApplication::applicationDirPath() + "/pvledger", {"loans", dir.file("missing.pvd")});
    ASSERT_TRUE(bad.waitForFinished(30000));
    EXPECT_EQ(bad.exitCode(), 1);
    EXPECT_FALSE(QFile::exists(dir.file("missing.pvd")));
}
