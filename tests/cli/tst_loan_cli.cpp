// The real pvledger binary for loans: loan, repay, settle, reopen, repayments; refusals leave
// the ledger as it was (a file byte for byte).
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {
// Each test starts from an empty ledger of its own, fills it through the commands and looks at the
// result by SQL. The helpers keep the three usual steps short: write and get the id, read back,
// and let pvledger check the whole ledger.
class LoanCli : public ::testing::Test {
protected:
    // Declared before db, whose initialiser uses it.
    TestDir dir;
    QString db = TestLedgerName(dir.file("loans.pvd"));

    QByteArray Bytes() const { return LedgerBytes(db); }
    // Gives the result as text, with | between columns and a line break between rows, so several
    // rows can be compared with one string.
    QString Text(const QString& sql) const { return SqlText(db, sql); }

    // Runs a writing command that must succeed and print one id last.
    int Id(const QStringList& args)
    {
        // Only the last line is read as the id, so a notice printed before it does no harm. With
        // no output at all the id is -1 and ok stays false, which fails the test with the
        // command's output in the message.
        const LedgerResult r = RunLedger(args);
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString() << ": " << r.err.toStdString();
        const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
        bool ok = false;
        const int id = lines.isEmpty() ? -1 : lines.last().toInt(&ok);
        EXPECT_TRUE(ok) << r.out.toStdString();
        return id;
    }

    void ExpectChecked()
    {
        // Looks at the ledger as a whole. A write can give the right row and still leave the
        // balances after it wrong, so the tests call this after their changes.
        const LedgerResult r = RunLedger({"check", db});
        EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    }

    void SetUp() override { ASSERT_EQ(RunLedger({"create", db}).code, 0); }
};
}  // namespace

// Takes one loan lent and one borrowed through adding, repaying, editing, settling, reopening and
// deleting. The order matters: later steps count on the ids and amounts of the earlier ones.
TEST_F(LoanCli, LoansAndRepaymentsThroughTheirLifetime)
{
    // The person's name has spaces around it and the remark one in front: the name is stored
    // trimmed, the remark exactly as given. --opening also makes the account's opening row, 500 on
    // 2024-01-01.
    const int lent = Id({"loan", "add", db, "--action", "lend", "--person", "  张三 ", "--amount", "100", "--date",
                         "2024-03-01", "--due", "2024-12-31", "--account", "1", "--remark", " 照原样",
                         "--opening", "500@2024-01-01"});
    // An empty person is accepted as long as the option is there. 12.345 has a decimal more than
    // the ledger keeps and is stored as 1234 hundredths, not 1235.
    const int borrowed = Id({"loan", "add", db, "--action", "borrow", "--person", "", "--amount", "12.345", "--date",
                             "2024-03-02", "--due", "2024-06-30", "--account", "1"});
    // Lending is action 0 and takes money out of the account, so 100 becomes -10000; borrowing is
    // action 1 and brings money in. Both movements have type 5.
    EXPECT_EQ(Text(QString("SELECT nAction, nOK, sPerson, dateIntRe, nInOut, nType, sRemark FROM Loanbook JOIN InOut "
                           "ON InOut.nID=Loanbook.nInOutID WHERE Loanbook.nID IN (%1,%2) ORDER BY Loanbook.nID")
                       .arg(lent)
                       .arg(borrowed)),
              QString("0|0|张三|2024-12-31|-10000|5| 照原样\n1|0||2024-06-30|1234|5|"));

    // The repayment with the later date is entered first, so the list below can show whether it
    // goes by date or by order of entry.
    const int r1 = Id({"repay", "add", db, QString::number(lent), "--amount", "30", "--date", "2024-04-02",
                       "--account", "1", "--remark", "第一次"});
    const int r2 = Id({"repay", "add", db, QString::number(lent), "--amount", "20", "--date", "2024-04-01",
                       "--account", "1"});
    // A repayment has the opposite sign of its loan: +3000 and +2000 for the money lent, -3000 for
    // the money borrowed. 30 is more than the 12.34 borrowed, and that is accepted.
    Id({"repay", "add", db, QString::number(borrowed), "--amount", "30", "--date", "2024-04-03", "--account", "1"});
    EXPECT_EQ(Text("SELECT nInOut FROM v_LNReturn ORDER BY nID"), QString("3000\n2000\n-3000"));
    LedgerResult r = RunLedger({"repayments", db, QString::number(lent)});
    EXPECT_EQ(r.code, 0);
    // Sorted by date: 1 April comes first although it was entered second. An empty remark still
    // keeps its column, hence the tab before the first line break.
    EXPECT_EQ(r.out, QString("2024-04-01\t¥20.00\t银行储蓄卡\t\n2024-04-02\t¥30.00\t银行储蓄卡\t第一次\n"));
    ExpectChecked();

    EXPECT_EQ(RunLedger({"repay", "edit", db, QString::number(r2), "--amount", "25"}).code, 0);
    EXPECT_EQ(RunLedger({"loan", "edit", db, QString::number(lent), "--person", "李四", "--date", "2024-03-05"}).code, 0);
    // Changing the person and the date must leave the amount at -10000. The movement's date is
    // kept as the number 20240305, unlike the due date, which is text with dashes.
    EXPECT_EQ(Text(QString("SELECT sPerson, nDate, nInOut FROM v_Loanbook WHERE nID=%1").arg(lent)),
              QString("李四|20240305|-10000"));
    ExpectChecked();

    EXPECT_EQ(RunLedger({"settle", db, QString::number(lent)}).code, 0);
    EXPECT_EQ(Text(QString("SELECT nOK FROM Loanbook WHERE nID=%1").arg(lent)), QString("1"));
    // The loan is opened again before its repayment is deleted.
    EXPECT_EQ(RunLedger({"reopen", db, QString::number(lent)}).code, 0);
    EXPECT_EQ(RunLedger({"repay", "delete", db, QString::number(r1)}).code, 0);
    // The same id twice counts once and is no error. The loan takes its remaining repayment r2
    // with it; r1 was deleted just before.
    EXPECT_EQ(RunLedger({"loan", "delete", db, QString::number(lent), QString::number(lent)}).code, 0);
    // Left: the opening and the borrowed loan with its repayment.
    EXPECT_EQ(Text("SELECT nType, nInOut FROM InOut ORDER BY nDate, nSerial"), QString("0|50000\n5|1234\n102|-3000"));
    // The one left belongs to the borrowed loan, so deleting the other loan left no repayment
    // without its loan.
    EXPECT_EQ(Text("SELECT count(*) FROM LNReturn"), QString("1"));
    ExpectChecked();
}

// A due date another program stored in another form (a day count, text without leading zeros)
// is the date the list shows; changing the loan's amount keeps it, written in the usual form.
TEST_F(LoanCli, AnEditKeepsADueDateStoredInAnotherForm)
{
    // The loan starts with a different due date, so 2024-05-01 in the list can come only from the
    // value stored below.
    const int loan = Id({"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "100", "--date",
                         "2024-03-01", "--due", "2024-12-31", "--account", "1", "--opening", "500@2024-01-01"});
    const struct {
        const char* name;
        // An SQL literal pasted into the UPDATE, so the text forms bring their own quotes. 45413
        // counts days from 1899-12-30 and falls on 2024-05-01; the .5 adds half a day, which must
        // not move the date.
        const char* stored;
        bool file;  // a server keeps the column as a date: no day count can be stored there
    } cases[] = {
        {"day count", "45413", true},
        {"day count with a time", "45413.5", true},
        {"text without leading zeros", "'2024-5-1'", false},
        {"text with a time", "'2024-05-01 00:00:00'", false},
    };
    // Grows before each edit, so every round changes the loan for real: 11 is stored as -1100, the
    // next as -1200. An edit to the same amount might pass without writing anything.
    int amount = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file && TestOnServer())
            continue;
        // Written by SQL because the commands accept a due date in one form only.
        SqlExec(db, QString("UPDATE Loanbook SET dateIntRe=%1 WHERE nID=%2").arg(c.stored).arg(loan));
        const LedgerResult list = RunLedger({"loans", db});
        // Column 4, counted from 0, is the due date, and the ledger holds a single loan, so the
        // first line is its line.
        EXPECT_EQ(list.out.split('\n').value(0).split('\t').value(4), QString("2024-05-01")) << list.out.toStdString();
        const LedgerResult edit = RunLedger({"loan", "edit", db, QString::number(loan), "--amount", QString::number(++amount)});
        EXPECT_EQ(edit.code, 0) << edit.err.toStdString();
        // The edit named no due date, yet the stored form must now be the usual one with the same
        // day in it.
        EXPECT_EQ(Text(QString("SELECT dateIntRe, nInOut FROM v_Loanbook WHERE nID=%1").arg(loan)),
                  QString("2024-05-01|-%1").arg(amount * 100));
    }
    ExpectChecked();
}

// Builds a ledger with an open loan, a repayment, a settled loan and two more accounts, then runs
// commands that must all fail. Each must say why and leave the ledger's bytes as they were.
TEST_F(LoanCli, RefusalsSayWhyAndLeaveTheFileAsItWas)
{
    // Gives account 1 an opening of 100 on 2020-01-01 by a posting of 0. The rows with a date in
    // 2019 then come before that opening.
    ASSERT_EQ(RunLedger({"post", db, "--account", "1", "--currency", "1", "--amount", "0", "--date", "2024-01-01", "--type",
                   "1", "--opening", "100@2020-01-01"})
                  .code,
              0);
    // A new loan with these amount, date and further options.
    auto add3 = [&](const QString& amount, const QString& date, const QStringList& more = {}) {
        // Leaves --account to the caller, so that rows can name account 2 or 3; giving it here as
        // well would make those rows fail for a repeated option.
        return QStringList{"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", amount, "--due",
                           "2024-12-31", "--date", date}
            + more;
    };
    // Holds everything but the date, and already names account 1. Adding --account 42 to it is
    // therefore the row for an option given twice, while the row for an unknown account writes out
    // its options in full.
    const QStringList add = {"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "100",
                             "--due", "2024-12-31", "--account", "1"};
    const int loan = Id(add + QStringList{"--date", "2024-03-01"});
    const int repaid = Id({"repay", "add", db, QString::number(loan), "--amount", "10", "--date", "2024-04-01",
                           "--account", "1"});
    const int settled = Id(add + QStringList{"--date", "2024-03-02"});
    ASSERT_EQ(RunLedger({"settle", db, QString::number(settled)}).code, 0);
    // These two rows become accounts 2 and 3. The first is disabled; the second is enabled but has
    // no opening, so a row can ask for one with --opening.
    SqlExec(db, "INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('停用','',1,0,2)");
    SqlExec(db, "INSERT INTO Account (sName,sCode,nType,bEnable,nSerial) VALUES ('新帐户','',1,1,3)");
    const QString L = QString::number(loan), S = QString::number(settled), R = QString::number(repaid);
    const QString D = "2024-05-01";

    // code is 2 where the command line itself is wrong and 1 where the ledger refuses a
    // well-formed command. In the row on the balance, 21474836 is still an amount the ledger can
    // hold, but account 1 stands at -90 by then, so the balance would be -21,474,926, beyond the
    // limit of 21,474,836.47.
    const struct {
        const char* name;
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {"unknown loan edited", {"loan", "edit", db, "999", "--amount", "5"}, 1, "没有 nID 为 999 的借贷记录"},
        {"unknown loan deleted with a known one", {"loan", "delete", db, L, "999"}, 1, "没有 nID 为 999 的借贷记录"},
        {"unknown loan repaid", {"repay", "add", db, "999", "--amount", "5", "--date", D, "--account", "1"}, 1,
         "没有 nID 为 999 的借贷记录"},
        {"unknown repayment", {"repay", "delete", db, "999"}, 1, "没有 nID 为 999 的还款记录"},
        {"option given twice", add + QStringList{"--date", D, "--account", "42"}, 2, "选项 --account 只能给出一次"},
        {"unknown account on a new loan", {"loan", "add", db, "--action", "lend", "--person", "", "--amount", "1",
                                           "--date", D, "--due", D, "--account", "42"},
         1, "帐户 42 不存在"},
        {"unknown account on a repayment", {"repay", "add", db, L, "--amount", "5", "--date", D, "--account", "42"},
         1, "帐户 42 不存在"},
        {"unknown currency", add + QStringList{"--date", D, "--currency", "9"}, 1, "币种 9 不存在"},
        {"amount not an amount", add3("12a", D, {"--account", "1"}), 2, "金额“12a”不是金额"},
        {"disabled account", add3("1", D, {"--account", "2"}), 1, "帐户 2 不存在、已停用或不可选择"},
        {"amount text", {"repay", "add", db, L, "--amount", "十元", "--date", D, "--account", "1"}, 2, "不是金额"},
        {"amount beyond range", {"repay", "edit", db, R, "--amount", "30000000"}, 1, "金额不能大于 21,474,836.47"},
        {"date that does not exist", add + QStringList{"--date", "2024-02-30"}, 2, "不是有效的日期"},
        {"due date shape", {"loan", "edit", db, L, "--due", "2024/12/31"}, 2, "不是有效的日期"},
        {"loan before the opening", add + QStringList{"--date", "2019-12-31"}, 1, "早于帐户的开户日期 2020-01-01"},
        {"loan before the opening it asked for", add3("1", "2024-03-01", {"--account", "3", "--opening", "5@2024-06-01"}),
         1, "早于帐户的开户日期 2024-06-01，借贷记录没有保存"},
        {"repayment before the opening", {"repay", "edit", db, R, "--date", "2019-01-01"}, 1, "还款记录没有修改"},
        {"action of a loan with repayments", {"loan", "edit", db, L, "--action", "borrow"}, 1, "不能修改 --action"},
        {"unknown action", {"loan", "edit", db, L, "--action", "give"}, 2, "--action 应为 lend"},
        {"repayment of a settled loan", {"repay", "add", db, S, "--amount", "5", "--date", D, "--account", "1"}, 1,
         "已结清"},
        {"settling a settled loan", {"settle", db, S}, 1, "已经结清"},
        {"reopening an open loan", {"reopen", db, L}, 1, "没有结清"},
        {"missing option", {"loan", "add", db, "--action", "lend", "--amount", "1", "--date", D, "--due", D,
                            "--account", "1"},
         2, "loan add 需要 --person"},
        {"unknown option", {"repay", "add", db, L, "--amount", "5", "--date", D, "--account", "1", "--type", "1"}, 2,
         "未知的选项"},
        {"nothing to change", {"loan", "edit", db, L}, 2, "没有要修改的内容"},
        {"id not a number", {"loan", "delete", db, "x"}, 2, "不是整数"},
        {"balance beyond range", {"loan", "add", db, "--action", "lend", "--person", "", "--amount", "21474836",
                                  "--date", D, "--due", D, "--account", "1"},
         1, "余额将超出可记录的范围"},
        {"bad opening", add + QStringList{"--date", D, "--opening", "100"}, 2, "--opening 应为"},
        {"not a database", {"repayments", dir.file("none.pvd"), L}, 1, ""},
    };
    // Taken after the whole setup; from here on no command may change anything. Two deletions are
    // in the table for this: one names a known loan next to an unknown one, and the known one must
    // stay.
    const QByteArray before = Bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.trimmed().isEmpty());
        // One clear line: an opening row made for the refused write went with it, unsaid.
        if (c.code == 1) {
            // Holds for status 1 alone, since after a wrong command line the usage follows on
            // further lines.
            EXPECT_FALSE(r.err.trimmed().contains('\n')) << r.err.toStdString();
        }
        EXPECT_FALSE(r.err.contains(QStringLiteral("开户。"))) << r.err.toStdString();
        // The comparison stands inside EXPECT_TRUE, so a failure prints the short message and not
        // two whole ledgers.
        EXPECT_TRUE(Bytes() == before) << "the database file changed";
    }
    // Asking for the repayments of a ledger that is not there must not create it.
    EXPECT_FALSE(QFile::exists(dir.file("none.pvd")));
}

// A loan's and a repayment's movements change only through the loans commands: the generic edit
// and delete refuse them, naming the command to use, and write nothing. A loan-typed movement
// that no loan points at any more may be deleted (that is how it is cleared), not edited.
TEST_F(LoanCli, TheGenericEditAndDeleteLeaveLoanMovementsToTheLoansCommands)
{
    const int loan = Id({"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "100", "--date",
                         "2024-03-01", "--due", "2024-12-31", "--account", "1", "--opening", "500@2024-01-01"});
    // A repayment of an open loan; the one below belongs to a loan that is then settled. Both must
    // be protected, whatever the state of the loan.
    const int repaid = Id({"repay", "add", db, QString::number(loan), "--amount", "30", "--date", "2024-04-01",
                           "--account", "1"});
    const int settledLoan = Id({"loan", "add", db, "--action", "borrow", "--person", "李四", "--amount", "50", "--date",
                                "2024-03-02", "--due", "2024-12-31", "--account", "1"});
    const int settledRepaid = Id({"repay", "add", db, QString::number(settledLoan), "--amount", "50", "--date",
                                  "2024-04-02", "--account", "1"});
    ASSERT_EQ(RunLedger({"settle", db, QString::number(settledLoan)}).code, 0);
    // Finds the movement behind a loan or a repayment. The generic commands take this InOut id and
    // not the id that loan add or repay add printed.
    const auto movementOf = [&](const char* table, int id) {
        return Text(QString("SELECT nInOutID FROM %1 WHERE nID=%2").arg(table).arg(id));
    };
    const QString loanMove = movementOf("Loanbook", loan), repayMove = movementOf("LNReturn", repaid),
                  settledMove = movementOf("LNReturn", settledRepaid);
    // A loan movement left behind by another program that deleted its loan.
    const int orphan = Id({"post", db, "--account", "1", "--currency", "1", "--amount", "-20", "--date", "2024-05-01",
                           "--type", "5"});
    // says is the command the user should turn to. For the movement without a loan there is no
    // such command, so its message says that it can only be deleted.
    const struct {
        const char* name;
        QStringList args;
        const char* says;
    } cases[] = {
        {"a loan's movement edited", {"edit", db, loanMove, "--amount", "-1"}, "pvledger loan edit"},
        {"a loan's movement moved", {"edit", db, loanMove, "--date", "2024-02-01"}, "pvledger loan edit"},
        {"a loan's movement deleted", {"delete", db, loanMove}, "pvledger loan delete"},
        {"a repayment's movement edited", {"edit", db, repayMove, "--remark", "改"}, "pvledger repay edit"},
        {"a repayment's movement deleted", {"delete", db, repayMove}, "pvledger repay delete"},
        {"a settled loan's repayment edited", {"edit", db, settledMove, "--amount", "1"}, "pvledger repay edit"},
        {"a loan movement without a loan edited", {"edit", db, QString::number(orphan), "--amount", "-2"}, "只能删除"},
    };
    const QByteArray before = Bytes();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(r.err.trimmed().contains('\n')) << r.err.toStdString();
        EXPECT_TRUE(Bytes() == before) << "the database file changed";
    }
    // The one generic deletion of a loan-typed movement that must succeed. The check after it
    // shows that the ledger is consistent once the movement is gone.
    EXPECT_EQ(RunLedger({"delete", db, QString::number(orphan)}).code, 0);
    ExpectChecked();
}

// A loan stored without a due date (another program, an older file) keeps none when a change
// gives none, and takes the one --due gives.
TEST_F(LoanCli, ALoanWithoutADueDateKeepsItUnlessOneIsGiven)
{
    const int loan = Id({"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "100", "--date",
                         "2024-03-01", "--due", "2024-12-31", "--account", "1", "--opening", "500@2024-01-01"});
    // Set by SQL, since loan add is always given a due date here.
    SqlExec(db, QString("UPDATE Loanbook SET dateIntRe=NULL WHERE nID=%1").arg(loan));
    const QString L = QString::number(loan);
    LedgerResult r = RunLedger({"loan", "edit", db, L, "--amount", "120", "--remark", "改过"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // The leading 1 is the result of IS NULL: the due date is still missing although the amount,
    // now -12000, and the remark were changed by the same command.
    EXPECT_EQ(Text(QString("SELECT dateIntRe IS NULL, nInOut, sRemark FROM v_Loanbook WHERE nID=%1").arg(L)),
              QString("1|-12000|改过"));
    r = RunLedger({"loan", "edit", db, L, "--due", "2025-01-31"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Text(QString("SELECT dateIntRe FROM Loanbook WHERE nID=%1").arg(L)), QString("2025-01-31"));
    ExpectChecked();
}

// The demo ledger makes its loans and repayments only on accounts the loan editor offers (never
// cash), and the help says which accounts a loan takes: cash, account 0, is refused.
TEST_F(LoanCli, LoansGoOnlyOnAccountsTheEditorsOffer)
{
    // A second ledger beside the fixture's. The demo is judged here by its data, while the refusal
    // below runs on the empty ledger.
    const QString demo = TestLedgerName(dir.file("demo.pvd"));
    ASSERT_EQ(RunLedger({"demo", demo, "3000"}).code, 0);
    // Without this the count of 0 below would prove nothing, as a demo with no repayments would
    // pass as well.
    EXPECT_GT(SqlScalar(demo, "SELECT count(*) FROM LNReturn"), 0);
    // Counts the movements of loans and repayments that lie on a wrong account: one that does not
    // exist, is disabled, or has a type outside 1 to 100. The LEFT JOIN keeps movements whose
    // account has no row; an inner join would drop them and hide the fault.
    EXPECT_EQ(SqlScalar(demo, "SELECT count(*) FROM InOut i LEFT JOIN Account a ON a.nID=i.nAccountID WHERE i.nID IN "
                              "(SELECT nInOutID FROM Loanbook UNION SELECT nInOutID FROM LNReturn) AND (a.nID IS NULL "
                              "OR a.bEnable = 0 OR a.nType NOT BETWEEN 1 AND 100)"),
              0);

    const LedgerResult cash = RunLedger({"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "5",
                                         "--date", "2024-03-01", "--due", "2024-12-31", "--account", "0"});
    EXPECT_EQ(cash.code, 1);
    EXPECT_TRUE(cash.err.contains(QStringLiteral("帐户 0"))) << cash.err.toStdString();
    for (const char* command : {"loan", "repay"}) {
        SCOPED_TRACE(command);
        const QString help = RunLedger({"help", command}).out;
        // Cuts out the rest of the --account line in the list of options. Going past the heading
        // first keeps a mention of --account ID in the usage above from being taken instead.
        const QString account = help.section("选项：", 1).section("--account ID", 1).section('\n', 0, 0);
        EXPECT_FALSE(account.contains(QStringLiteral("0 为现金"))) << help.toStdString();
        EXPECT_TRUE(account.contains(QStringLiteral("现金不记"))) << help.toStdString();
    }
}

// Stored text holding control characters (a terminal's escape sequences, a tab, a line break)
// is printed with them as visible escapes in every text listing; the JSON form keeps it exact.
TEST_F(LoanCli, ControlCharactersInStoredTextArePrintedAsEscapes)
{
    // The bytes c2 9b are U+009B in UTF-8, a single control character that a terminal may take for
    // the start of an escape sequence. The literal is split after it so that the hex escape ends
    // there. The text has no single quote, so it can be pasted into the SQL below.
    const QString hostile = QString::fromUtf8("红\x1b[2J\x1b]0;标题\x07\t第二列\r\n下一行\x7f\xc2\x9b" "完");
    // What a listing must print: the same text with each control character written out, as \x1b,
    // or \t, \r and \n for the common ones. The backslashes are doubled because they are printed
    // characters here.
    const QString shown = QString::fromUtf8("红\\x1b[2J\\x1b]0;标题\\x07\\t第二列\\r\\n下一行\\x7f\\x9b完");
    SqlExec(db, QString("UPDATE Account SET sName='%1' WHERE nID=1").arg(hostile));
    // The currency sign reaches the totals lines too.
    SqlExec(db, QString::fromUtf8("UPDATE [Currency] SET sSign='\x1b[31m¥' WHERE nID=1"));
    const int loan = Id({"loan", "add", db, "--action", "lend", "--person", hostile, "--amount", "100", "--date",
                         "2024-03-01", "--due", "2024-12-31", "--account", "1", "--remark", hostile, "--opening",
                         "500@2024-01-01"});
    // Gives the repayments listing a row of its own with the text in its remark.
    Id({"repay", "add", db, QString::number(loan), "--amount", "30", "--date", "2024-04-01", "--account", "1",
        "--remark", hostile});
    const QString L = QString::number(loan);
    const QStringList listings[] = {
        {"query", db, "1=1"}, {"loans", db}, {"repayments", db, L}, {"info", db},
    };
    for (const QStringList& args : listings) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const LedgerResult text = RunLedger(args);
        EXPECT_EQ(text.code, 0) << text.err.toStdString();
        EXPECT_TRUE(text.out.contains(shown)) << text.out.toStdString();
        // The tab and the line feed are not in this list, since the listings use them between
        // columns and rows; the count of tabs below deals with those.
        for (const char16_t control : {u'\x1b', u'\x07', u'\r', u'\x7f', u'\x9b'})
            EXPECT_FALSE(text.out.contains(QChar(control))) << int(control);
        // Every row keeps its columns: no line is broken and no cell is split by the text.
        const QStringList lines = text.out.split('\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line.contains(shown) && args[0] != "info") {
                // One tab less than the columns: 8 for query, 9 for loans, 4 for repayments. A tab
                // printed raw would raise the count, and a raw line break would cut the row short.
                // info is not a table with fixed columns, so it is left out.
                EXPECT_EQ(line.count('\t'), args[0] == "query" ? 7 : args[0] == "loans" ? 8 : 3) << line.toStdString();
            }
        }

        const LedgerResult json = RunLedger(args + QStringList{"--json"});
        EXPECT_EQ(json.code, 0) << json.err.toStdString();
        // The output is parsed and written again in compact form, so both sides escape characters
        // in the same way and differ only if the value does.
        const QJsonDocument doc = QJsonDocument::fromJson(json.out.toUtf8());
        EXPECT_TRUE(doc.isObject());
        // A one-element array is written out and its brackets are cut off, which leaves the text
        // as a JSON string with its quotes. Finding it with the quotes means that some value is
        // exactly the stored text and not merely contains it.
        EXPECT_TRUE(QString::fromUtf8(doc.toJson(QJsonDocument::Compact)).contains(
            QString::fromUtf8(QJsonDocument(QJsonArray{hostile}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)))
            << json.out.toStdString();
    }
}
