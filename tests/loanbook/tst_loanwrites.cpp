// Loan and repayment writes on small real ledgers: signs and amounts, the opening-date refusals,
// deletes with every movement, settle and reopen, the ledger's own refusals, and the ledger's
// invariants after every write.
#include "Database.h"
#include "IOTableOper.h"
#include "LedgerCheck.h"
#include "LoanWrites.h"
#include "MoneyText.h"
#include "TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <functional>

using namespace loans;

// Readable failures: texts as text.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {
// Whole message texts: the opening-date test compares them for equality, so a change in wording,
// punctuation or the blank line between the sentences fails it.
const QString kStr20700 = QStringLiteral("已成功添加帐户开户金额。\n\n但添加借贷记录失败，记录日期早于开户日期。");
const QString kStr20704 = QStringLiteral("已成功添加帐户开户金额。\n\n但添加还款记录失败，记录日期早于开户日期。");

// Answers the opening question: `amount` on `date` (0 = the entry's own date), or declines.
struct Opening : IOpeningAsker {
    // With a zero opening amount a chain's balances are just the sums of its movements, which
    // keeps the expected nSurplus values easy to add up.
    std::int32_t amount = 0;
    // Earlier than the dates the tests use for writes that should succeed, so an opening row added
    // on the way does not cause a refusal. Tests that want a refusal move this date forward or
    // write before it.
    std::int32_t date = 20200101;
    bool accept = true;
    // Counts the calls, declined ones included, so a test can tell that a chain with an opening
    // row is not asked about again.
    int asked = 0;
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t preset, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        ++asked;
        nAmount = amount;
        // With `date` 0 and an entry dated 20240301, the preset comes back and the opening falls
        // on 20240301 too.
        nDate = date ? date : preset;
        return accept;
    }
};

QDate D(int yyyymmdd)
{
    return DateIntToDate(yyyymmdd);
}

// Each test gets its own database, with a second currency and a second account added to it, and
// drives the loan functions through one IOTableOper. Loan and Repay build inputs, Added and Repaid
// perform a write that must succeed, and ExpectSound checks the ledger afterwards. Rows, Dump,
// Count and MoveOf read the tables with plain SQL, so results are judged by what is stored and not
// just by what the writes report. An opening row belongs to an account and currency pair, called a
// chain here; the first write on a chain asks `opening` for it.
class LoanWrites : public ::testing::Test {
protected:
    TestDir dir;
    ConnectionPtr conn = MakeTestDatabase(dir.file("writes.pvd"));
    RecordsetPtr rs = std::make_shared<Recordset>();
    // Built from conn and rs, so it has to stay declared after them: members are initialised in
    // declaration order.
    IOTableOper oper{conn, rs};
    Opening opening;
    RecordingResponder responder;
    // Ids of the account and the currency the test database must already contain; the range
    // message further down names them 银行储蓄卡 and 人民币.
    static constexpr std::int32_t bank = 1, cny = 1;
    std::int32_t wallet = 0, usd = 0;

    void SetUp() override
    {
        conn->Execute("INSERT INTO [Currency] (sName,sSign,nShowFormat,bMain,nSerial,fRate) VALUES ('美元','$',1,0,2,7.0)");
        // Has to be read before the next INSERT, which replaces the last row id.
        usd = std::int32_t(conn->LastInsertRowId());
        conn->Execute("INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('钱包','',1,1,2)");
        wallet = std::int32_t(conn->LastInsertRowId());
        // Passed by pointer, so a test can change the amount, date or answer in `opening` between
        // writes and the next question uses the new values.
        oper.SetOpeningAsker(&opening);
    }

    // `hundredths` is the positive amount as a user enters it, for either action; AddLoan and
    // EditLoan give the stored movement its sign. Loan(kActionLent, 10000) is 100.00 lent and is
    // stored as -10000.
    LoanInput Loan(int action, std::int32_t hundredths, int date = 20240301, std::int32_t account = bank,
                   std::int32_t curr = cny)
    {
        LoanInput in;
        in.nAction = action;
        in.sPerson = QStringLiteral("张三");
        in.nInOut = hundredths;
        in.dtDate = D(date);
        in.dtIntRe = D(20241231);
        in.nAccountID = account;
        in.nCurrID = curr;
        in.sRemark = QStringLiteral("备注");
        return in;
    }

    // Takes no currency and no direction: both follow from the loan that nLoanID names.
    RepayInput Repay(std::int32_t loan, std::int32_t hundredths, int date = 20240401, std::int32_t account = bank)
    {
        RepayInput in;
        in.nLoanID = loan;
        in.nInOut = hundredths;
        in.dtDate = D(date);
        in.nAccountID = account;
        in.sRemark = QStringLiteral("还一部分");
        return in;
    }

    // A written loan's nID; the ledger checked after the write.
    std::int32_t Added(const LoanInput& in)
    {
        const WriteResult r = AddLoan(oper, in, false);
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        // After a failure the nID is still returned and the test goes on with it.
        EXPECT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
        ExpectSound();
        return r.nID;
    }

    // Returns the nID of the LNReturn row, not of the movement. A test that needs the movement
    // calls AddRepayment itself and uses nInOutID.
    std::int32_t Repaid(const RepayInput& in)
    {
        const WriteResult r = AddRepayment(oper, in, false);
        EXPECT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
        ExpectSound();
        return r.nID;
    }

    // After every write: every invariant holds, the recordset is closed, no transaction is left.
    void ExpectSound()
    {
        // Every violation becomes a failure of its own, so one run lists all that a write broke.
        const LedgerCheckResult check = CheckLedger(*conn);
        for (const LedgerViolation& v : check.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
        // rs is the recordset that oper works with, so one left open by a write shows here.
        EXPECT_FALSE(rs->IsOpen());
        EXPECT_EQ(conn->TransactionDepth(), 0);
    }

    // Turns each row into one string with its cells joined by '|', so a whole result compares as a
    // list: nType 5, nInOut 7000 becomes "5|7000".
    QStringList Rows(const char* sql)
    {
        QStringList rows;
        Statement st(*conn, sql);
        while (st.Step()) {
            QStringList cells;
            // NULL is spelled out so that it differs from an empty text, which would leave nothing
            // between the bars.
            for (int c = 0; c < st.ColumnCount(); ++c)
                cells << (st.IsNull(c) ? QStringLiteral("NULL") : st.GetText(c));
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    // Everything the loan writes can touch.
    QStringList Dump()
    {
        // The leading table name keeps equal rows of different tables apart, and the order by nID
        // makes two dumps comparable. Comparing whole rows also catches a changed balance or
        // serial that a row count would miss. Account and Currency are left out, so tests may
        // change those without disturbing a comparison.
        return Rows("SELECT 'InOut', * FROM InOut ORDER BY nID") + Rows("SELECT 'Loanbook', * FROM Loanbook ORDER BY nID")
            + Rows("SELECT 'LNReturn', * FROM LNReturn ORDER BY nID");
    }

    // Gives the first cell of the first row as an integer. It also reads single columns such as
    // nInOutID or nOK, so the query must return a row.
    std::int64_t Count(const QString& sql)
    {
        Statement st(*conn, sql);
        st.Step();
        return st.GetInt64(0);
    }

    struct Move {
        // `inout` is signed: money leaving the account is negative, money arriving is positive.
        std::int32_t date = 0, type = 0, account = 0, curr = 0, inout = 0;
        QString remark;
    };
    // Reads a movement straight from InOut. For an id that is not there it records a failure and
    // returns a Move of zeros, so the caller's own checks still run and may fail as well.
    Move MoveOf(std::int32_t id)
    {
        Statement st(*conn, "SELECT nDate, nType, nAccountID, nCurrID, nInOut, sRemark FROM InOut WHERE nID=?1");
        st.Bind(id);
        Move m;
        if (!st.Step()) {
            ADD_FAILURE() << "no movement " << id;
            return m;
        }
        m = {st.GetLong(0), st.GetLong(1), st.GetLong(2), st.GetLong(3), st.GetLong(4), st.GetText(5, true)};
        return m;
    }
};
}  // namespace

TEST_F(LoanWrites, AddedLoansCarryTheSignOfTheirAction)
{
    // The last two cases fix how text becomes hundredths. 0.29 has no exact binary form, and 0.29
    // * 100 in doubles lands just below 29, so plain truncation would store 28. 12.345 drops its
    // third decimal and gives 1234, where rounding half up would give 1235.
    const struct {
        const char* name;
        int action;
        const char* typed;
        std::int32_t stored;
    } cases[] = {
        {"lent 100", kActionLent, "100", -10000},
        {"borrowed 100", kActionBorrowed, "100", 10000},
        {"0.29 is 29 hundredths", kActionLent, "0.29", -29},
        {"12.345 is 1234 hundredths", kActionBorrowed, "12.345", 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoanInput in = Loan(c.action, ParseAmountText(QString::fromUtf8(c.typed)));
        // The blanks around the name go and the one inside stays, giving "张 三", while the remark
        // must come back with its blanks untouched.
        in.sPerson = QStringLiteral("  张 三\t ");
        in.sRemark = QStringLiteral("  照原样 ");
        // Calls AddLoan directly, because Added hands back just the loan's nID and the movement's
        // id is needed too.
        const WriteResult r = AddLoan(oper, in, false);
        EXPECT_EQ(r.outcome, WriteOutcome::Written);
        EXPECT_TRUE(r.message.isEmpty());
        ExpectSound();
        const Move m = MoveOf(r.nInOutID);
        EXPECT_EQ(m.inout, c.stored);
        EXPECT_EQ(m.type, kLoanMoveType);
        EXPECT_EQ(m.date, 20240301);
        EXPECT_EQ(m.account, bank);
        EXPECT_EQ(m.curr, cny);
        EXPECT_EQ(m.remark, QStringLiteral("  照原样 "));
        // The new loan is open (nOK 0), keeps its due date as ISO text although movement dates are
        // integers like 20240301, and points at the movement just checked.
        EXPECT_EQ(Rows(QString::asprintf("SELECT nAction, nOK, sPerson, dateIntRe, nInOutID FROM Loanbook WHERE nID=%d",
                                         r.nID).toUtf8().constData()),
                  QStringList{QStringLiteral("%1|0|张 三|2024-12-31|%2").arg(c.action).arg(r.nInOutID)});
        // Read back as the editor shows it: the positive amount again.
        StoredLoan back;
        // Kept in a variable so that a failed read skips the checks on `back` and the remaining
        // cases still run.
        const bool read = ReadLoan(oper, r.nID, back);
        EXPECT_TRUE(read);
        if (!read)
            continue;
        EXPECT_EQ(back.input.nInOut, c.stored < 0 ? -c.stored : c.stored);
        EXPECT_EQ(back.input.nAction, c.action);
        EXPECT_EQ(back.input.dtDate, D(20240301));
        EXPECT_EQ(back.input.dtIntRe, D(20241231));
        EXPECT_EQ(back.nInOutID, r.nInOutID);
        EXPECT_FALSE(back.bSettled);
        EXPECT_FALSE(back.bHasReturns);
    }
    // All four loans go to the bank in the same currency, so the first write adds the opening row
    // and the other three find it.
    EXPECT_EQ(opening.asked, 1);  // the chain's opening row was asked for once
}

TEST_F(LoanWrites, RepaymentsGoBackTheOtherWayInTheLoansCurrency)
{
    // The two loans differ in currency while both repayments go through the wallet, so the
    // expected currency can come from nothing but the loan.
    const std::int32_t lent = Added(Loan(kActionLent, 10000, 20240301, bank, usd));
    const std::int32_t borrowed = Added(Loan(kActionBorrowed, 10000));
    // Money lent comes back in, so 3000 is stored as +3000; money borrowed is paid out, so it is
    // stored as -3000. The list and the editor show the positive amount either way, with the sign
    // of the loan's currency.
    const struct {
        const char* name;
        std::int32_t loan;
        std::int32_t stored;
        std::int32_t curr;
        const char* shown;
    } cases[] = {
        {"lent", lent, 3000, usd, "$30.00"},
        {"borrowed", borrowed, -3000, cny, "¥30.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = AddRepayment(oper, Repay(c.loan, 3000, 20240401, wallet), false);
        EXPECT_EQ(r.outcome, WriteOutcome::Written);
        if (r.outcome != WriteOutcome::Written)
            continue;
        ExpectSound();
        const Move m = MoveOf(r.nInOutID);
        EXPECT_EQ(m.inout, c.stored);
        EXPECT_EQ(m.type, kRepayMoveType);
        EXPECT_EQ(m.curr, c.curr);
        EXPECT_EQ(m.account, wallet);
        const auto rows = ReadRepaymentRows(oper, c.loan);
        EXPECT_EQ(rows.size(), 1u);
        // Guards the index below: EXPECT_EQ does not stop the test when the list is empty.
        if (rows.size() == 1u) {
            EXPECT_EQ(rows[0].nID, r.nID);
            EXPECT_EQ(rows[0].cells[1], QStringLiteral("2024-04-01"));
            EXPECT_EQ(rows[0].cells[2], QString::fromUtf8(c.shown));
            EXPECT_EQ(rows[0].cells[3], QStringLiteral("钱包"));
            EXPECT_EQ(rows[0].cells[4], QStringLiteral("还一部分"));
        }
        StoredRepayment back;
        EXPECT_TRUE(ReadRepayment(oper, r.nID, back));
        EXPECT_EQ(back.input.nInOut, 3000);
        EXPECT_EQ(back.input.nLoanID, c.loan);
        // The currency sits beside `input` and not in it, since a repayment's currency is the
        // loan's and cannot be entered.
        EXPECT_EQ(back.nCurrID, c.curr);
        StoredLoan loan;
        EXPECT_TRUE(ReadLoan(oper, c.loan, loan));
        EXPECT_TRUE(loan.bHasReturns);
    }
}

TEST_F(LoanWrites, ChangesStoreTheMovementThatNowCarriesTheRecord)
{
    const std::int32_t loan = Added(Loan(kActionLent, 10000));
    const std::int32_t rep = Repaid(Repay(loan, 1000));
    // Settling and reopening leaves the loan open again, which the repayment change below depends
    // on: a settled loan refuses it.
    ASSERT_EQ(SettleLoan(oper, loan).outcome, WriteOutcome::Written);
    ASSERT_EQ(ReopenLoan(oper, loan).outcome, WriteOutcome::Written);

    // A new date gives the movement a new nID, which the loan keeps.
    LoanInput in = Loan(kActionLent, 25000, 20240305);
    // A change trims the name just as adding does. The action and currency stay as they were
    // because the loan already has a repayment; its amount may still change, here from 10000 to
    // 25000.
    in.sPerson = QStringLiteral(" 李四 ");
    WriteResult r = EditLoan(oper, loan, in, false);
    ASSERT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
    ExpectSound();
    // The link is compared with the id the write returned, so a loan still pointing at its former
    // movement would fail here.
    EXPECT_EQ(Count(QString("SELECT nInOutID FROM Loanbook WHERE nID=%1").arg(loan)), r.nInOutID);
    EXPECT_EQ(MoveOf(r.nInOutID).inout, -25000);
    EXPECT_EQ(MoveOf(r.nInOutID).date, 20240305);
    EXPECT_EQ(Rows(QString("SELECT sPerson FROM Loanbook WHERE nID=%1").arg(loan).toUtf8().constData()),
              QStringList{QStringLiteral("李四")});

    // The repayment's date and amount change the same way.
    r = EditRepayment(oper, rep, Repay(loan, 2500, 20240410), false);
    ASSERT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
    ExpectSound();
    EXPECT_EQ(Count(QString("SELECT nInOutID FROM LNReturn WHERE nID=%1").arg(rep)), r.nInOutID);
    // Positive, because the loan was lent and its repayment brings money in.
    EXPECT_EQ(MoveOf(r.nInOutID).inout, 2500);

    // A settled loan keeps its mark through a change.
    ASSERT_EQ(SettleLoan(oper, loan).outcome, WriteOutcome::Written);
    // The date and amount stay as stored, so this change concerns the remark alone.
    in.sRemark = QStringLiteral("改了备注");
    r = EditLoan(oper, loan, in, false);
    ASSERT_EQ(r.outcome, WriteOutcome::Written);
    EXPECT_TRUE(r.bSettled);
    EXPECT_EQ(Count(QString("SELECT nOK FROM Loanbook WHERE nID=%1").arg(loan)), 1);
    ExpectSound();
}

// A change of date and account together: the movement leaves the old account's chain and is
// posted, on its new date, in the new one; both chains' balances follow.
TEST_F(LoanWrites, ADateAndAccountChangeMovesTheMovementToTheNewAccount)
{
    const std::int32_t loan = Added(Loan(kActionBorrowed, 10000, 20240301));
    const std::int32_t rep = Repaid(Repay(loan, 4000, 20240310));
    Added(Loan(kActionLent, 100, 20240320, wallet));  // the wallet's chain is open
    // The cases run in order and the second starts from what the first leaves. Before them the
    // bank holds 10000 and -4000, balance 6000, and the wallet -100. Moving the loan to 20240305
    // leaves the bank at -4000 and puts 10000 ahead of the wallet's -100, so its balances run
    // 10000, 9900. Moving the repayment to 20240325 empties the bank down to its opening row and
    // takes the wallet to 5900.
    const struct {
        const char* name;
        // Wrapped in a function so that the write happens inside the loop and not while the table
        // is built.
        std::function<WriteResult()> write;
        std::int32_t date, inout;
        const char* bank;    // the bank's chain afterwards: nType|nInOut|nSurplus in date order
        const char* wallet;  // the wallet's
    } cases[] = {
        {"a loan", [&] { return EditLoan(oper, loan, Loan(kActionBorrowed, 10000, 20240305, wallet), false); },
         20240305, 10000, "0|0|0;102|-4000|-4000", "0|0|0;5|10000|10000;5|-100|9900"},
        {"a repayment", [&] { return EditRepayment(oper, rep, Repay(loan, 4000, 20240325, wallet), false); },
         20240325, -4000, "0|0|0", "0|0|0;5|10000|10000;5|-100|9900;102|-4000|5900"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        // Fatal, because the next case's expected chains assume this write was stored.
        ASSERT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
        ExpectSound();
        const Move m = MoveOf(r.nInOutID);
        EXPECT_EQ(m.account, wallet);
        EXPECT_EQ(m.date, c.date);
        EXPECT_EQ(m.inout, c.inout);
        // Lists one account's rows in chain order, date and then serial, with the running balance,
        // so a misplaced row or a balance left unadjusted changes the text.
        auto chain = [&](std::int32_t account) {
            return Rows(QString("SELECT nType, nInOut, nSurplus FROM InOut WHERE nAccountID=%1 ORDER BY nDate, nSerial")
                            .arg(account)
                            .toUtf8()
                            .constData())
                .join(QLatin1Char(';'));
        };
        EXPECT_EQ(chain(bank), QString(c.bank));
        EXPECT_EQ(chain(wallet), QString(c.wallet));
    }
    // Read after both moves: the loan and its repayment each report their own new account and
    // date.
    StoredLoan stored;
    ASSERT_TRUE(ReadLoan(oper, loan, stored));
    EXPECT_EQ(stored.input.nAccountID, wallet);
    EXPECT_EQ(stored.input.dtDate, D(20240305));
    StoredRepayment repaid;
    ASSERT_TRUE(ReadRepayment(oper, rep, repaid));
    EXPECT_EQ(repaid.input.nAccountID, wallet);
    EXPECT_EQ(repaid.input.dtDate, D(20240325));
}

// Changing a loan's or a repayment's account on the same day to an account that has no opening
// row yet, the opening dated that day: the movement follows the new opening row.
TEST_F(LoanWrites, SameDayMoveToAnAccountOpenedThatDay)
{
    const std::int32_t loan = Added(Loan(kActionBorrowed, 10000, 20240301));
    const std::int32_t rep = Repaid(Repay(loan, 4000, 20240301));
    opening.date = 0;  // the entry's own date
    // A non-zero opening shows in the balances that follow it: 500 and then 500 + 10000 = 10500.
    // With zero, a movement that ignored the opening row would look the same.
    opening.amount = 500;

    WriteResult r = EditLoan(oper, loan, Loan(kActionBorrowed, 10000, 20240301, wallet), false);
    ASSERT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
    ExpectSound();
    // The write reports the date of the opening row it added, here the entry's own date.
    EXPECT_EQ(r.nOpeningDate, 20240301);
    EXPECT_EQ(MoveOf(r.nInOutID).account, wallet);
    EXPECT_EQ(Rows(QString("SELECT nType, nSurplus FROM InOut WHERE nAccountID=%1 ORDER BY nDate, nSerial")
                       .arg(wallet).toUtf8().constData()),
              (QStringList{"0|500", "5|10500"}));

    // The wallet has its opening row by now, so this change posts a second movement on the same
    // day without adding another.
    r = EditRepayment(oper, rep, Repay(loan, 4000, 20240301, wallet), false);
    ASSERT_EQ(r.outcome, WriteOutcome::Written) << r.message.toStdString();
    ExpectSound();
    EXPECT_EQ(Count(QString("SELECT nInOutID FROM LNReturn WHERE nID=%1").arg(rep)), r.nInOutID);
    EXPECT_EQ(Count(QString("SELECT count(*) FROM InOut WHERE nAccountID=%1").arg(bank)), 1);  // its opening only
}

TEST_F(LoanWrites, DatesBeforeTheOpeningAreRefusedAndTheOpeningRowStays)
{
    const std::int32_t loan = Added(Loan(kActionLent, 10000, 20240301));
    const std::int32_t rep = Repaid(Repay(loan, 1000, 20240401));
    // A second unopened account, so that the loan case and the repayment case can each be the
    // write that adds an opening row.
    conn->Execute("INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('信用卡','',1,1,3)");
    const auto card = std::int32_t(conn->LastInsertRowId());
    // The bank was opened on 2020-01-01 by the first loan above and keeps that date; a new answer
    // affects just the chains opened from here on.
    opening.date = 20240201;  // the opening of the wallet and the card, asked for by the first write on each

    // STR 20700/20704 only when the write has just added the opening row; otherwise the message
    // says what happened and no more.
    const struct {
        const char* name;
        std::function<WriteResult()> write;
        std::int32_t opened;  // the account whose opening row the write added, 0 for none
        QString message;
    } cases[] = {
        {"adding a loan that opens the account", [&] { return AddLoan(oper, Loan(kActionLent, 100, 20240115, wallet), false); },
         wallet, kStr20700},
        {"adding a repayment that opens the account",
         [&] { return AddRepayment(oper, Repay(loan, 100, 20240115, card), false); }, card, kStr20704},
        {"adding a loan to an opened account",
         [&] { return AddLoan(oper, Loan(kActionLent, 100, 20240115, wallet), false); }, 0,
         QStringLiteral("添加借贷记录失败，记录日期 2024-01-15 早于开户日期 2024-02-01。\n\n借贷记录没有保存。")},
        {"adding a loan before the bank's opening",
         [&] { return AddLoan(oper, Loan(kActionBorrowed, 100, 20191231), false); }, 0,
         QStringLiteral("添加借贷记录失败，记录日期 2019-12-31 早于开户日期 2020-01-01。\n\n借贷记录没有保存。")},
        {"adding a repayment to an opened account",
         [&] { return AddRepayment(oper, Repay(loan, 100, 20240115, wallet), false); }, 0,
         QStringLiteral("添加还款记录失败，记录日期 2024-01-15 早于开户日期 2024-02-01。\n\n还款记录没有保存。")},
        {"changing a loan", [&] { return EditLoan(oper, loan, Loan(kActionLent, 10000, 20191231), false); }, 0,
         QStringLiteral("修改借贷记录失败，记录日期 2019-12-31 早于开户日期 2020-01-01。\n\n借贷记录没有修改。")},
        {"changing a repayment", [&] { return EditRepayment(oper, rep, Repay(loan, 1000, 20191231), false); }, 0,
         QStringLiteral("修改还款记录失败，记录日期 2019-12-31 早于开户日期 2020-01-01。\n\n还款记录没有修改。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, because the first two add a row that stays.
        const QStringList before = Dump();
        const WriteResult r = c.write();
        EXPECT_EQ(r.outcome, WriteOutcome::BeforeOpening);
        EXPECT_EQ(r.message, c.message);
        ExpectSound();
        QStringList after = Dump();
        if (c.opened) {
            // Only the account's new opening row was written.
            EXPECT_EQ(after.size(), before.size() + 1);
            // The size check allows one extra row; this one proves that it is the opening (nType
            // 0) of the right account on the date answered.
            EXPECT_EQ(Count(QString("SELECT count(*) FROM InOut WHERE nAccountID=%1 AND nType=0 AND nDate=20240201")
                                .arg(c.opened)),
                      1);
        } else {
            EXPECT_EQ(after, before);
        }
    }
    // A change that adds the chain's opening row says so before the refusal.
    const std::int32_t plain = Added(Loan(kActionLent, 10000, 20240301));
    opening.date = 20240601;
    // The bank has no chain in the second currency yet, so this change opens one on 2024-06-01,
    // later than the loan's 2024-03-01, and is then refused. The loan has no repayments, otherwise
    // the change of currency would be refused for that reason instead.
    const WriteResult r = EditLoan(oper, plain, Loan(kActionLent, 10000, 20240301, bank, usd), false);
    EXPECT_EQ(r.outcome, WriteOutcome::BeforeOpening);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("已成功添加帐户开户金额。\n\n但修改借贷记录失败")))
        << r.message.toStdString();
    // The loan must still point at its movement in the first currency: the refusal undoes the
    // change but not the opening row.
    EXPECT_EQ(MoveOf(std::int32_t(Count(QString("SELECT nInOutID FROM Loanbook WHERE nID=%1").arg(plain)))).curr, cny);
    ExpectSound();
}

TEST_F(LoanWrites, ADeclinedOpeningWritesNothing)
{
    const std::int32_t loan = Added(Loan(kActionLent, 10000));
    // Set after the first loan, which needed an accepted opening for the bank.
    opening.accept = false;
    const QStringList before = Dump();
    // Each write targets a chain without an opening row: the wallet twice and the bank in the
    // second currency once. The list is evaluated in full, in order, before the loop starts, so
    // the dump is compared once after all three. A declined question leaves the message empty,
    // since the user made that choice.
    for (const WriteResult& r : {AddLoan(oper, Loan(kActionLent, 100, 20240301, wallet), false),
                                 AddRepayment(oper, Repay(loan, 100, 20240401, wallet), false),
                                 EditLoan(oper, loan, Loan(kActionLent, 100, 20240301, bank, usd), false)}) {
        EXPECT_EQ(r.outcome, WriteOutcome::Declined);
        EXPECT_TRUE(r.message.isEmpty());
    }
    EXPECT_EQ(Dump(), before);
    ExpectSound();
}

TEST_F(LoanWrites, DeletesRemoveLoansWithTheirRepaymentsAndEveryMovement)
{
    // `a` is deleted with two repayments still attached, one of them in the other account; `b`
    // loses its repayment first and is then deleted alone. The loan dated between them has to
    // survive with its own repayment.
    const std::int32_t a = Added(Loan(kActionLent, 10000, 20240301));
    const std::int32_t keep = Added(Loan(kActionBorrowed, 7000, 20240302));
    const std::int32_t b = Added(Loan(kActionBorrowed, 5000, 20240303));
    Repaid(Repay(a, 1000, 20240401));
    Repaid(Repay(a, 2000, 20240402, wallet));
    const std::int32_t kept = Repaid(Repay(keep, 700, 20240403));
    const std::int32_t lone = Repaid(Repay(b, 500, 20240404));

    EXPECT_EQ(DeleteRepayment(oper, lone).outcome, WriteOutcome::Written);
    ExpectSound();
    for (const std::int32_t loan : {a, b}) {
        SCOPED_TRACE(loan);
        EXPECT_EQ(DeleteLoan(oper, loan).outcome, WriteOutcome::Written);
        // Removing a movement shifts the balances of the rows after it, so the ledger is checked
        // after each delete and not just at the end.
        ExpectSound();
    }
    EXPECT_EQ(Rows("SELECT nID FROM Loanbook"), QStringList{QString::number(keep)});
    EXPECT_EQ(Rows("SELECT nID FROM LNReturn"), QStringList{QString::number(kept)});
    // Left: the two openings, the kept loan and its repayment.
    EXPECT_EQ(Rows("SELECT nType, nInOut FROM InOut ORDER BY nDate, nSerial"),
              (QStringList{"0|0", "0|0", "5|7000", "102|-700"}));
}

TEST_F(LoanWrites, ASettledLoanTakesNoRepaymentUntilReopened)
{
    const std::int32_t loan = Added(Loan(kActionLent, 10000));
    const std::int32_t rep = Repaid(Repay(loan, 1000));
    // Toggling flips whatever state is stored, and bSettled reports the new one. SettleLoan and
    // ReopenLoan each go one way and refuse a loan already in that state.
    WriteResult r = ToggleSettled(oper, loan);
    ASSERT_EQ(r.outcome, WriteOutcome::Written);
    EXPECT_TRUE(r.bSettled);
    StoredLoan stored;
    ASSERT_TRUE(ReadLoan(oper, loan, stored));
    EXPECT_TRUE(stored.bSettled);

    // Taken after settling, so the comparisons below also show that a refused write leaves the
    // settled mark in place.
    const QStringList before = Dump();
    const struct {
        const char* name;
        std::function<WriteResult()> write;
        const char* message;
    } cases[] = {
        {"add", [&] { return AddRepayment(oper, Repay(loan, 100), false); }, "不能添加还款记录"},
        {"edit", [&] { return EditRepayment(oper, rep, Repay(loan, 100), false); }, "不能修改还款记录"},
        {"delete", [&] { return DeleteRepayment(oper, rep); }, "不能删除还款记录"},
        {"settle again", [&] { return SettleLoan(oper, loan); }, "已经结清"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r = c.write();
        EXPECT_EQ(r.outcome, WriteOutcome::Refused);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message))) << r.message.toStdString();
        EXPECT_EQ(Dump(), before);
    }
    r = ToggleSettled(oper, loan);
    ASSERT_EQ(r.outcome, WriteOutcome::Written);
    EXPECT_FALSE(r.bSettled);
    // The toggle has already reopened the loan, so there is nothing left to reopen.
    EXPECT_EQ(ReopenLoan(oper, loan).outcome, WriteOutcome::Refused);
    EXPECT_EQ(AddRepayment(oper, Repay(loan, 100), false).outcome, WriteOutcome::Written);
    ExpectSound();
}

TEST_F(LoanWrites, RefusalsRollBackEverythingAndSayWhy)
{
    const std::int32_t loan = Added(Loan(kActionLent, 10000));
    const std::int32_t rep = Repaid(Repay(loan, 1000));
    conn->Execute("INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('停用','',1,0,3)");
    // An account with bEnable 0, added before the dump so that the cases can name a row that
    // exists but may not be used.
    const auto disabled = std::int32_t(conn->LastInsertRowId());
    // The bank's balance is near the top of the range: one more large borrowing passes it.
    const WriteResult big = AddLoan(oper, Loan(kActionBorrowed, 2147000000, 20240305), false);
    ASSERT_EQ(big.outcome, WriteOutcome::Written);
    ASSERT_EQ(AddLoan(oper, Loan(kActionBorrowed, 100000, 20240306), false).outcome, WriteOutcome::Written);
    // Its chain in the second currency is open from here on, so the change-of-currency case below
    // meets the refusal it expects and not an opening question.
    const std::int32_t usdLoan = Added(Loan(kActionLent, 100, 20240301, bank, usd));
    const QStringList before = Dump();
    // The limits are those of a signed 32-bit count of hundredths: 2147483647 reads 21,474,836.47.
    const QString range = QStringLiteral("记录未保存：帐户“银行储蓄卡”在币种“人民币”下的余额将超出可记录的范围"
                                         "（-21,474,836.48 至 21,474,836.47）。");
    LoanInput otherAction = Loan(kActionBorrowed, 10000);
    LoanInput otherCurrency = Loan(kActionLent, 10000, 20240301, bank, usd);
    // The range cases differ in where the balance overflows. The repayment of 1000000 on
    // 2024-03-02 gives 990000 that day, but lifts 2024-03-05 to 2147990000. Changing the large
    // loan to 2147483000 still fits on its own day at 2147473000 and fails a day later, when
    // 100000 is added. A check of the new row alone would let both through.
    const struct {
        const char* name;
        std::function<WriteResult()> write;
        QString message;
    } cases[] = {
        {"balance beyond range on add", [&] { return AddLoan(oper, Loan(kActionBorrowed, 1000000, 20240306), false); },
         range},
        {"balance beyond range before later rows",
         [&] { return AddRepayment(oper, Repay(loan, 1000000, 20240302), false); }, range},
        {"balance beyond range on change",
         [&] { return EditLoan(oper, big.nID, Loan(kActionBorrowed, 2147483000, 20240305), false); }, range},
        {"amount beyond range on a repayment change",
         [&] { return EditRepayment(oper, rep, Repay(loan, 2000000000, 20240401), false); }, range},
        {"action of a loan with repayments", [&] { return EditLoan(oper, loan, otherAction, false); },
         QStringLiteral("借贷 %1 已有还款记录，不能改变它的行为和币种；借贷记录没有修改。").arg(loan)},
        {"currency of a loan with repayments", [&] { return EditLoan(oper, loan, otherCurrency, false); },
         QStringLiteral("借贷 %1 已有还款记录，不能改变它的行为和币种；借贷记录没有修改。").arg(loan)},
        {"unknown loan", [&] { return EditLoan(oper, 999, Loan(kActionLent, 1), false); },
         QStringLiteral("没有 nID 为 999 的借贷记录。")},
        {"unknown loan repaid", [&] { return AddRepayment(oper, Repay(999, 1), false); },
         QStringLiteral("没有 nID 为 999 的借贷记录。")},
        {"unknown repayment", [&] { return DeleteRepayment(oper, 999); }, QStringLiteral("没有 nID 为 999 的还款记录。")},
        {"unknown loan deleted", [&] { return DeleteLoan(oper, 999); }, QStringLiteral("没有 nID 为 999 的借贷记录。")},
        {"disabled account", [&] { return AddLoan(oper, Loan(kActionLent, 1, 20240301, disabled), false); },
         QStringLiteral("帐户 %1 不存在、已停用或不可选择，借贷记录没有保存。").arg(disabled)},
        {"unknown currency", [&] { return AddLoan(oper, Loan(kActionLent, 1, 20240301, bank, 77), false); },
         QStringLiteral("币种 77 不存在，借贷记录没有保存。")},
        {"no currency chosen", [&] { return AddLoan(oper, Loan(kActionLent, 1, 20240301, bank, -1), false); },
         QStringLiteral("没有选择币种，借贷记录没有保存。")},
        // Last: the loan's currency row goes away.
        {"repayment in a currency that is gone",
         [&] {
             // Runs when this case is reached, not when the table is built, so the cases before it
             // still have the currency. The case after it relies on the row being gone. The dump
             // does not read Currency, so the comparison with `before` still holds.
             conn->Execute(QString("DELETE FROM [Currency] WHERE nID=%1").arg(usd));
             return AddRepayment(oper, Repay(usdLoan, 1), false);
         },
         QStringLiteral("币种 %1 不存在，还款记录没有保存。").arg(usd)},
        {"amount changed in a currency that is gone",
         [&] { return EditLoan(oper, usdLoan, Loan(kActionLent, 200, 20240301, bank, usd), false); },
         QStringLiteral("记录未保存：币种 %1 不存在。").arg(usd)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WriteResult r = c.write();
        EXPECT_EQ(r.outcome, WriteOutcome::Refused);
        EXPECT_EQ(r.message, c.message);
        // One dump serves all the cases, since none may write; a row left behind by one case would
        // make the following ones fail as well.
        EXPECT_EQ(Dump(), before);
        ExpectSound();
    }
    // The refusals were reported to the caller, not shown by the ledger.
    EXPECT_TRUE(responder.questions().empty());
}
