// The invariant check on demo ledgers, whole and broken by hand.
#include "DemoLedger.h"
#include "LedgerCheck.h"
#include "LedgerFixture.h"
#include "MoneyText.h"

#include <functional>

namespace {
class LedgerCheckTest : public ::testing::Test {
protected:
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("demo.pvd"));

    std::int64_t Scalar(const std::string& sql)
    {
        Statement st(*conn, sql);
        return st.Step() ? st.GetInt64(0) : -1;
    }
    void Exec(const std::string& sql) { conn->Execute(QString::fromStdString(sql)); }
    std::string S(std::int64_t v) { return std::to_string(v); }

    std::vector<LedgerViolation> Violations() { return CheckLedgerFile(*conn).violations; }
};

bool Reports(const std::vector<LedgerViolation>& v, const char* table, std::int64_t id, const char* words)
{
    for (const LedgerViolation& x : v)
        if (x.table == QLatin1String(table) && x.nID == id && x.text.contains(QString::fromUtf8(words)))
            return true;
    return false;
}

std::string Listing(const std::vector<LedgerViolation>& v)
{
    std::string s;
    for (const LedgerViolation& x : v)
        s += FormatViolation(x).toStdString() + "\n";
    return s.empty() ? "(none)" : s;
}
}  // namespace

TEST_F(LedgerCheckTest, DemoLedgerHoldsEveryInvariant)
{
    const DemoSummary s = FillDemoLedger(*conn, 20000);
    EXPECT_EQ(s.movements, 20000);
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut"), 20000);
    const auto v = Violations();
    EXPECT_TRUE(v.empty()) << Listing(v);

    // What it is made of: several years, two currencies, every kind of movement, loans with repayments.
    EXPECT_GE(s.lastDate / 10000 - s.firstDate / 10000, 2);
    EXPECT_EQ(Scalar("SELECT count(DISTINCT nCurrID) FROM InOut"), 2);
    EXPECT_GE(Scalar("SELECT count(DISTINCT nAccountID) FROM InOut"), 4);
    for (int type : {0, 1, 2, 3, 4, 5, 6, 100, 101, 102, 103})
        EXPECT_GT(Scalar("SELECT count(*) FROM InOut WHERE nType=" + S(type)), 0) << "type " << type;
    for (const auto& [out, in] : {std::pair{3, 100}, {4, 101}, {6, 103}})
        EXPECT_EQ(Scalar("SELECT count(*) FROM InOut WHERE nType=" + S(out)),
                  Scalar("SELECT count(*) FROM InOut WHERE nType=" + S(in)));
    EXPECT_GT(Scalar("SELECT count(*) FROM InOut WHERE nType=1 AND nInOut>0 AND nSubSortID IN "
                     "(SELECT s.nID FROM InExpSubSort s JOIN InExpSort p ON s.nParentID=p.nID WHERE p.nType=0)"), 0);
    EXPECT_GT(Scalar("SELECT count(*) FROM InOut WHERE nType=1 AND nInOut<0 AND nSubSortID IN "
                     "(SELECT s.nID FROM InExpSubSort s JOIN InExpSort p ON s.nParentID=p.nID WHERE p.nType<>0)"), 0);
    EXPECT_EQ(Scalar("SELECT count(*) FROM Loanbook"), s.loans);
    EXPECT_EQ(Scalar("SELECT count(*) FROM LNReturn"), s.repayments);
    EXPECT_GT(Scalar("SELECT count(*) FROM Loanbook WHERE nOK=1"), 0);
    // Every converted amount is the amount in units times its currency's rate.
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut i JOIN [Currency] c ON c.nID=i.nCurrID "
                     "WHERE i.fConversionInOut <> i.nInOut / 100.0 * c.fRate"), 0);
    // Repayments carry the sign of their loan's direction.
    EXPECT_EQ(Scalar("SELECT count(*) FROM v_LNReturn WHERE (nAction=0 AND nInOut<=0) OR (nAction=1 AND nInOut>=0)"), 0);
}

TEST_F(LedgerCheckTest, DemoWritesExactlyTheRowsAskedFor)
{
    for (const int n : {0, 1, 5, 7, 300}) {
        SCOPED_TRACE(n);
        TestDir d;
        ConnectionPtr c = MakeTestDatabase(d.file("n.pvd"));
        EXPECT_EQ(FillDemoLedger(*c, n).movements, n);
        Statement st(*c, "SELECT count(*) FROM InOut");
        EXPECT_TRUE(st.Step());
        EXPECT_EQ(st.GetInt64(0), n);
        EXPECT_TRUE(CheckLedgerFile(*c).violations.empty());
    }
}

TEST_F(LedgerCheckTest, FindsEachHandMadeBreak)
{
    FillDemoLedger(*conn, 600);
    ASSERT_TRUE(Violations().empty());
    const std::int64_t plain = Scalar("SELECT nID FROM InOut WHERE nType=1 ORDER BY nID LIMIT 1 OFFSET 100");
    const std::int64_t settle = Scalar("SELECT nID FROM InOut WHERE nType=2 ORDER BY nID LIMIT 1");
    const std::int64_t opening = Scalar("SELECT nID FROM InOut WHERE nType=0 AND nAccountID=1 AND nCurrID=1");
    const std::int64_t loan = Scalar("SELECT nID FROM Loanbook ORDER BY nID LIMIT 1");
    const std::int64_t repay = Scalar("SELECT nID FROM LNReturn ORDER BY nID LIMIT 1");
    ASSERT_GT(plain, 0);
    ASSERT_GT(settle, 0);
    ASSERT_GT(opening, 0);
    ASSERT_GT(loan, 0);
    ASSERT_GT(repay, 0);

    struct Case {
        const char* name;
        std::function<std::int64_t()> breakIt;  // returns the row to be named
        const char* table;
        const char* words;
    };
    const Case cases[] = {
        {"balance changed by hand",
         [&] { Exec("UPDATE InOut SET nSurplus=nSurplus+1 WHERE nID=" + S(plain)); return plain; }, "InOut", "余额"},
        {"settlement amount changed",
         [&] { Exec("UPDATE InOut SET nInOut=nInOut+5 WHERE nID=" + S(settle)); return settle; }, "InOut", "结算"},
        {"duplicate serial",
         [&] {
             // As in a database written without the unique index: two rows of one day, one serial.
             Exec("DROP INDEX idx_InOut_Day");
             const std::int64_t other = Scalar("SELECT b.nID FROM InOut a JOIN InOut b ON a.nDate=b.nDate AND "
                                               "b.nSerial=a.nSerial+1 ORDER BY b.nID LIMIT 1 OFFSET 20");
             EXPECT_GT(other, 0);
             Exec("UPDATE InOut SET nSerial=nSerial-1 WHERE nID=" + S(other));
             return other;
         },
         "InOut", "重复"},
        {"row before the opening row",
         [&] {
             Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) "
                  "VALUES (20141231,0,1,500,1,1,500)");
             return conn->LastInsertRowId();
         },
         "InOut", "开户记录"},
        {"chain without an opening row",
         [&] {
             Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) "
                  "VALUES (20150301,900,1,500,77,1,500)");
             return conn->LastInsertRowId();
         },
         "InOut", "没有开户记录"},
        {"opening row not from zero",
         [&] { Exec("UPDATE InOut SET nSurplus=nSurplus+1, nInOut=nInOut+2 WHERE nID=" + S(opening)); return opening; },
         "InOut", "开户记录的余额"},
        {"loan pointing at a type 1 movement",
         [&] { Exec("UPDATE Loanbook SET nInOutID=" + S(plain) + " WHERE nID=" + S(loan)); return loan; }, "Loanbook",
         "类型为 1"},
        {"repayment pointing at nothing",
         [&] { Exec("UPDATE LNReturn SET nInOutID=99999999 WHERE nID=" + S(repay)); return repay; }, "LNReturn",
         "不存在"},
        {"repayment of a missing loan",
         [&] { Exec("UPDATE LNReturn SET nLNID=99999999 WHERE nID=" + S(repay)); return repay; }, "LNReturn",
         "借贷 nID 99999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        conn->BeginTrans();
        const std::int64_t id = c.breakIt();
        const auto v = Violations();
        EXPECT_TRUE(Reports(v, c.table, id, c.words)) << Listing(v);
        conn->RollbackTrans();  // the dropped index comes back with it
        EXPECT_TRUE(Violations().empty()) << Listing(Violations());
    }
}

TEST_F(LedgerCheckTest, DuplicateSerialNamesBothRows)
{
    FillDemoLedger(*conn, 100);
    Exec("DROP INDEX idx_InOut_Day");
    const std::int64_t a = Scalar("SELECT nID FROM InOut WHERE nSerial=1 LIMIT 1");
    const std::int64_t b = Scalar("SELECT b.nID FROM InOut a JOIN InOut b ON a.nDate=b.nDate AND b.nSerial=0 WHERE a.nID=" + S(a));
    Exec("UPDATE InOut SET nSerial=0 WHERE nID=" + S(a));
    const auto v = Violations();
    EXPECT_TRUE(Reports(v, "InOut", a, ("与 nID " + S(b) + " 重复").c_str())) << Listing(v);
    EXPECT_TRUE(Reports(v, "InOut", b, ("与 nID " + S(a) + " 重复").c_str())) << Listing(v);
}

// What a file can lose and still pass SQLite's own check: each loss is named, and the file as
// the program makes it has none of them.
TEST_F(LedgerCheckTest, FindsWhatAFileCanLoseWithoutDamage)
{
    FillDemoLedger(*conn, 600);
    ASSERT_TRUE(Violations().empty()) << Listing(Violations());
    const std::int64_t loan = Scalar("SELECT nID FROM Loanbook ORDER BY nID LIMIT 1");
    const std::int64_t loanMove = Scalar("SELECT nInOutID FROM Loanbook WHERE nID=" + S(loan));
    const std::int64_t repay = Scalar("SELECT nID FROM LNReturn ORDER BY nID LIMIT 1");
    const std::int64_t repayMove = Scalar("SELECT nInOutID FROM LNReturn WHERE nID=" + S(repay));
    const std::int64_t otherLoan = Scalar("SELECT nID FROM Loanbook WHERE nID<>" + S(loan) + " ORDER BY nID LIMIT 1");
    ASSERT_GT(loanMove, 0);
    ASSERT_GT(repayMove, 0);
    ASSERT_GT(otherLoan, 0);
    const auto date = [&](std::int64_t move) {
        return FormatDateInt(std::int32_t(Scalar("SELECT nDate FROM InOut WHERE nID=" + S(move)))).toStdString();
    };

    struct Case {
        const char* name;
        std::function<void()> breakIt;
        const char* table;
        std::int64_t id;
        std::string words;
        bool fileOnly = false;            // a server keeps no view text to compare
        std::function<void()> cleanUp{};  // what a rollback does not take back on the server
    };
    // The server folds an unquoted name as it makes it, and names it so.
    const std::string extraView = TestOnServer() ? "v_extra" : "v_Extra";
    const Case cases[] = {
        {"loan row deleted", [&] { Exec("DELETE FROM LNReturn WHERE nLNID=" + S(loan) + "; DELETE FROM Loanbook WHERE nID=" + S(loan)); },
         "InOut", loanMove, "借贷收支记录（日期 " + date(loanMove)},
        {"repayment row deleted", [&] { Exec("DELETE FROM LNReturn WHERE nID=" + S(repay)); }, "InOut", repayMove,
         "还款收支记录（日期 " + date(repayMove)},
        {"loan pointed at another loan's movement",
         [&] { Exec("UPDATE Loanbook SET nInOutID=(SELECT nInOutID FROM Loanbook WHERE nID=" + S(otherLoan) + ") WHERE nID=" + S(loan)); },
         "InOut", loanMove, "没有借贷（Loanbook）记录指向它"},
        {"unique day index dropped", [&] { Exec("DROP INDEX idx_InOut_Day"); }, "Schema", -1, "唯一索引"},
        {"unique day index made plain",
         [&] { Exec("DROP INDEX idx_InOut_Day; CREATE INDEX idx_InOut_Day ON InOut (nDate, nSerial)"); }, "Schema", -1,
         "唯一索引"},
        {"no currency", [&] { Exec("DELETE FROM [Currency]"); }, "Currency", -1, "没有任何币种"},
        {"no main currency", [&] { Exec("UPDATE [Currency] SET bMain=0"); }, "Currency", -1, "没有本位币"},
        {"a view of someone else's", [&] { Exec("CREATE VIEW v_Extra AS SELECT 1"); }, "Schema", -1, "视图 " + extraView + " 不是本程序建立的"},
        {"the loans view redefined",
         [&] { Exec("DROP VIEW v_Loanbook; CREATE VIEW v_Loanbook AS SELECT * FROM Loanbook"); }, "Schema", -1,
         "视图 v_Loanbook 的定义与本程序的不同", true},
        {"a trigger", [&] { AddTestTrigger(*conn, "t_Del", "AFTER DELETE", "InOut", "", "DELETE FROM Loanbook"); },
         "Schema", -1, "触发器 t_Del 不是本程序建立的", false,
         [&] {
             if (TestOnServer())
                 DropTestTrigger(*conn, "t_Del", "InOut");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileOnly && TestOnServer())
            continue;
        conn->BeginTrans();
        c.breakIt();
        const auto v = Violations();
        EXPECT_TRUE(Reports(v, c.table, c.id, c.words.c_str())) << Listing(v);
        conn->RollbackTrans();
        if (c.cleanUp)
            c.cleanUp();
        EXPECT_TRUE(Violations().empty()) << Listing(Violations());
    }
}

// A movement without its loan names its account, and cash by that word.
TEST_F(LedgerCheckTest, UnlinkedMovementNamesItsAccount)
{
    FillDemoLedger(*conn, 300);
    Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) VALUES (20300101,0,5,-1234,0,1,-1234)");
    const std::int64_t cash = conn->LastInsertRowId();
    Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) VALUES (20300101,1,102,500,1,1,500)");
    const std::int64_t bank = conn->LastInsertRowId();
    const auto v = Violations();
    EXPECT_TRUE(Reports(v, "InOut", cash, "借贷收支记录（日期 2030-01-01，现金，金额 -12.34）")) << Listing(v);
    EXPECT_TRUE(Reports(v, "InOut", bank, "还款收支记录（日期 2030-01-01，帐户 1（")) << Listing(v);
}
