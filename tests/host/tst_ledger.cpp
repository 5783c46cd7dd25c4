// Ledger posting on a real database: serials, running balances, settlement rows, edits and moves.
#include "LedgerCheck.h"
#include "LedgerFixture.h"

#include <algorithm>

namespace {
// Posts rows to a test ledger and checks the serials, running balances and converted amounts that
// result. Rows form one chain for each pair of account and currency, and amounts are in
// hundredths. A change moves the balances of later rows in its chain as far as the next settlement
// row, which keeps its stated balance and takes up the difference in its own amount. Tests start
// from the bank chain built in SetUp, change it through oper, and then read rows back or compare
// snapshots of the whole table.
class LedgerPosting : public LedgerFixture {
protected:
    // bank/CNY: opening 1,000.00 on 01-01, +100.00 on 01-10, +200.00 on 01-20, a settlement
    // stating 2,000.00 on 01-30, +50.00 on 02-10.
    std::int32_t r1 = 0, r2 = 0, settle = 0, r3 = 0;

    void SetUp() override
    {
        // The base fixture goes first, because the lines below already use the ledger and its
        // accounts.
        LedgerFixture::SetUp();
        ASSERT_EQ(Open(bank, kCny, 100000, 20080101), 20080101);
        r1 = oper.AddInOut(bank, kCny, 10000, 20080110, -1, "r1", 1);
        r2 = oper.AddInOut(bank, kCny, 20000, 20080120, -1, "r2", 1);
        // Type 2 is a settlement. The balance before it is 100000 + 10000 + 20000 = 130000, so
        // 70000 brings it to the stated 200000.
        settle = oper.AddInOut(bank, kCny, 70000, 20080130, -1, "结算", 2);
        r3 = oper.AddInOut(bank, kCny, 5000, 20080210, -1, "r3", 1);
        ASSERT_EQ(Row(settle).surplus, 200000);
    }

    // Runs the ledger checker over the database and reports each violation as its own failure, so
    // one run shows them all.
    void ExpectConsistent()
    {
        const LedgerCheckResult r = CheckLedger(*conn);
        for (const LedgerViolation& v : r.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
    }
};
}  // namespace

TEST_F(LedgerPosting, SameDayTakesNextSerialAndOwnChainBalance)
{
    ASSERT_EQ(Open(card, kCny, 0, 20080101), 20080101);
    oper.AddInOut(card, kCny, -3000, 20080505, -1, "", 1);
    const std::int32_t b = oper.AddInOut(bank, kCny, 2000, 20080505, -1, "", 1);
    oper.AddInOut(card, kCny, -500, 20080505, -1, "", 1);
    // Serials start at 0 and count all chains of a day together: card 0, bank 1, card 2. A day
    // without rows gives -1.
    EXPECT_EQ(oper.GetMaxSerial(20080505), 2);
    EXPECT_EQ(oper.GetMaxSerial(20080506), -1);

    const std::int32_t d = oper.AddInOut(bank, kCny, -100, 20080505, -1, "", 1);
    const LedgerRow row = Row(d);
    EXPECT_EQ(row.serial, 3);
    // Based on the bank's own row of that day, not on the card's rows between.
    EXPECT_EQ(row.surplus, Row(b).surplus - 100);
    // The bank chain here is the settlement's 200000, then r3 with 5000, then this row with 2000.
    EXPECT_EQ(Row(b).surplus, 200000 + 5000 + 2000);
    ExpectClean();
    ExpectConsistent();
}

TEST_F(LedgerPosting, AddBeforeSettlementIsAbsorbedThere)
{
    const auto before = All();
    const std::int32_t id = oper.AddInOut(bank, kCny, -50000, 20080105, -1, "", 1);
    ExpectClean();
    EXPECT_EQ(Row(id).surplus, 100000 - 50000);
    EXPECT_EQ(Row(r1).surplus, 110000 - 50000);
    EXPECT_EQ(Row(r2).surplus, 130000 - 50000);
    const LedgerRow s = Row(settle);
    EXPECT_EQ(s.surplus, 200000);
    // The rows before now end 50000 lower, so the settlement's own amount grows by that much to
    // 120000, which converts to 1200.00.
    EXPECT_EQ(s.inout, 70000 + 50000);
    EXPECT_DOUBLE_EQ(s.conversion, 1200.0);
    // Nothing after the settlement row changes.
    const auto after3 = Row(r3);
    EXPECT_EQ(after3, *std::find_if(before.begin(), before.end(), [&](const LedgerRow& r) { return r.id == r3; }));
    ExpectConsistent();
}

TEST_F(LedgerPosting, DeleteUndoesExactlyWhatAddDid)
{
    struct Case {
        const char* where;
        std::int32_t account, curr, amount, date;
    };
    // The dates put the new row at different places in the chain. On the settlement's date it gets
    // the higher serial, so it comes after the settlement.
    const Case cases[] = {
        {"before everything but the opening", bank, kCny, -50000, 20080101},
        {"between rows", bank, kCny, 12345, 20080115},
        {"on the settlement's date", bank, kCny, -777, 20080130},
        {"after the settlement", bank, kCny, 999, 20080201},
        {"at the end", bank, kCny, -1, 20081231},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const auto before = All();
        const std::int32_t id = oper.AddInOut(c.account, c.curr, c.amount, c.date, -1, "x", 1);
        oper.DeleteInOut(id);
        ExpectClean();
        // Compares whole rows, so the settlement's amount must return to its old value as well as
        // the balances.
        EXPECT_EQ(All(), before);
    }
}

TEST_F(LedgerPosting, RemarkOnlyEditLeavesEveryBalance)
{
    const auto before = All();
    EXPECT_EQ(oper.EditInOut(r2, bank, kCny, 20000, 20080120, 7, "改了备注"), r2);
    ExpectClean();
    auto after = All();
    // The two intended changes are checked and then set back to their old values, so the final
    // comparison covers everything else. Rows are paired by position, which relies on both
    // snapshots having the same order.
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (after[i].id == r2) {
            EXPECT_EQ(after[i].remark, QString("改了备注"));
            EXPECT_EQ(after[i].subsort, 7);
            after[i].remark = before[i].remark;
            after[i].subsort = before[i].subsort;
        }
    }
    EXPECT_EQ(after, before);
}

TEST_F(LedgerPosting, AmountEditWalksUpToTheSettlement)
{
    const auto r3Before = Row(r3);
    EXPECT_EQ(oper.EditInOut(r1, bank, kCny, 15000, 20080110, -1, "r1"), r1);
    EXPECT_EQ(Row(r1).surplus, 115000);
    EXPECT_DOUBLE_EQ(Row(r1).conversion, 150.0);
    EXPECT_EQ(Row(r2).surplus, 135000);
    // The rows before end 5000 higher, so the settlement needs 5000 less to reach its stated
    // 200000.
    EXPECT_EQ(Row(settle).inout, 65000);
    EXPECT_EQ(Row(settle).surplus, 200000);
    EXPECT_EQ(Row(r3), r3Before);
    ExpectClean();
    ExpectConsistent();
}

TEST_F(LedgerPosting, DateEditGivesNewIdLastOnTheNewDateWithTypeKept)
{
    const std::int32_t loan = oper.AddInOut(bank, kCny, -30000, 20080112, -1, "借给张三", 5);
    ASSERT_EQ(Open(card, kCny, 0, 20080101), 20080101);
    oper.AddInOut(card, kCny, -100, 20080120, -1, "", 1);  // another chain's row on the new date

    // The call has no type argument, so type 5 must be carried over from the old row.
    const std::int32_t moved = oper.EditInOut(loan, bank, kCny, -30000, 20080120, -1, "借给张三");
    ExpectClean();
    EXPECT_NE(moved, loan);
    EXPECT_FALSE(Exists(loan));
    const LedgerRow row = Row(moved);
    EXPECT_EQ(row.type, 5);
    EXPECT_EQ(row.date, 20080120);
    EXPECT_EQ(row.serial, 2);  // after the bank's r2 (0) and the card's row (1)
    EXPECT_EQ(row.remark, QString("借给张三"));
    // With the loan gone from 12 January, r2 is back at 130000, and the moved row subtracts its
    // 30000 after it.
    EXPECT_EQ(row.surplus, 130000 - 30000);
    EXPECT_EQ(Row(settle).surplus, 200000);
    ExpectConsistent();
}

TEST_F(LedgerPosting, MoveToAnotherChainKeepsDateSerialAndType)
{
    ASSERT_EQ(Open(card, usd, 40000, 20080101), 20080101);
    const std::int32_t c1 = oper.AddInOut(card, usd, -1000, 20080115, -1, "", 1);
    const std::int32_t c2 = oper.AddInOut(card, usd, -2000, 20080125, -1, "", 1);
    const std::int32_t rep = oper.AddInOut(bank, kCny, 8000, 20080120, -1, "还款", 102);
    const LedgerRow old = Row(rep);

    // Same date but another account and currency: the id is kept and the row joins the other chain
    // between c1 and c2.
    EXPECT_EQ(oper.EditInOut(rep, card, usd, 900, 20080120, -1, "还款"), rep);
    ExpectClean();
    const LedgerRow row = Row(rep);
    EXPECT_EQ(row.date, old.date);
    EXPECT_EQ(row.serial, old.serial);
    EXPECT_EQ(row.type, 102);
    EXPECT_EQ(row.account, card);
    EXPECT_EQ(row.curr, usd);
    // c1 stands at 39000, so the moved row gets 39900 and c2 after it 37900.
    EXPECT_EQ(row.surplus, Row(c1).surplus + 900);
    EXPECT_DOUBLE_EQ(row.conversion, 9.0 * kUsdRate);
    EXPECT_EQ(Row(c2).surplus, 40000 - 1000 + 900 - 2000);
    // The old chain gives the amount back up to its settlement row.
    EXPECT_EQ(Row(r2).surplus, 130000);
    // While the repayment was in this chain the settlement's amount was 62000; it returns to
    // 70000.
    EXPECT_EQ(Row(settle).inout, 70000);
    ExpectConsistent();
}

TEST_F(LedgerPosting, ConversionIsAmountInUnitsTimesRate)
{
    ASSERT_EQ(Open(wallet, usd, 1000, 20080101), 20080101);
    EXPECT_DOUBLE_EQ(Chain(wallet, usd).front().conversion, 10.0 * kUsdRate);
    const std::int32_t id = oper.AddInOut(wallet, usd, -1234, 20080301, -1, "", 1);
    EXPECT_DOUBLE_EQ(Row(id).conversion, -12.34 * kUsdRate);
    const std::int32_t s = oper.AddInOut(wallet, usd, 0, 20080401, -1, "", 2);
    EXPECT_DOUBLE_EQ(Row(s).conversion, 0.0);
    // A settlement row that absorbs a change gets its converted amount anew.
    oper.AddInOut(wallet, usd, 500, 20080201, -1, "", 1);
    // The settlement had amount 0. The 500 added before it must be offset for its balance to hold,
    // hence -500.
    EXPECT_EQ(Row(s).inout, -500);
    EXPECT_DOUBLE_EQ(Row(s).conversion, -5.0 * kUsdRate);
    // A move into the main currency converts at 1.
    ASSERT_EQ(Open(wallet, kCny, 0, 20080101), 20080101);
    oper.EditInOut(id, wallet, kCny, -1234, 20080301, -1, "");
    EXPECT_DOUBLE_EQ(Row(id).conversion, -12.34);
}

TEST_F(LedgerPosting, EachOperationNestsInTheCallersTransaction)
{
    const auto before = All();
    conn->BeginTrans();
    const std::int32_t id = oper.AddInOut(bank, kCny, 5000, 20080111, -1, "", 5);
    oper.EditInOut(r2, bank, kCny, 1, 20080120, -1, "");
    oper.DeleteInOut(r1);
    // Each operation has closed its own nested level and left the caller's transaction open.
    EXPECT_EQ(conn->TransactionDepth(), 1);
    EXPECT_FALSE(rs->IsOpen());
    conn->RollbackTrans();
    EXPECT_FALSE(Exists(id));
    // Rolling back the outer transaction undoes all three operations, although each had already
    // finished.
    EXPECT_EQ(All(), before);
}

TEST_F(LedgerPosting, WalkUpdatesEachRowOnceInDateOrderAndStopsAtTheSettlement)
{
    // Rows entered out of date order, so that id order and date order differ.
    ASSERT_EQ(Open(card, kCny, 0, 20080101), 20080101);
    const std::int32_t late = oper.AddInOut(card, kCny, 100, 20080320, -1, "", 1);
    const std::int32_t early = oper.AddInOut(card, kCny, 100, 20080305, -1, "", 1);
    const std::int32_t mid = oper.AddInOut(card, kCny, 100, 20080310, -1, "", 1);
    const std::int32_t st = oper.AddInOut(card, kCny, 0, 20080325, -1, "", 2);
    // The sum gives 20080331, after the settlement, so this row must not appear in the log.
    const std::int32_t after = oper.AddInOut(card, kCny, 100, 20080301 + 30, -1, "", 1);
    conn->Execute("CREATE TABLE UpdateLog (n INTEGER PRIMARY KEY, nRow INTEGER)");
    // Added once the rows are in place, so the log holds only the updates caused by the next call.
    AddTestTrigger(*conn, "LogUpdate", "AFTER UPDATE", "InOut", {}, "INSERT INTO UpdateLog (nRow) VALUES (NEW.nID)");

    oper.AddInOut(card, kCny, -700, 20080302, -1, "", 1);
    std::vector<std::int32_t> log;
    Statement q(*conn, "SELECT nRow FROM UpdateLog ORDER BY n");
    while (q.Step())
        log.push_back(q.GetLong(0));
    // Date order, not id order: late was entered first but is updated third. Each row appears once
    // and the walk ends with the settlement.
    EXPECT_EQ(log, (std::vector<std::int32_t>{early, mid, late, st}));
    // Three rows of 100, a settlement at 300 and this 100 make 400; the settlement absorbs the
    // -700, so the balance is unchanged.
    EXPECT_EQ(Row(after).surplus, 400);
    ExpectConsistent();
}
