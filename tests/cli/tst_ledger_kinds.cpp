// pvledger post --kind, and edit and delete of a pair's leg, on the real binary: the rows stored,
// the nIDs printed, pairs changed and removed as pairs, refusals that write and print nothing.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

namespace {
// The columns of an InOut row that the tests compare, both as expected and as read back. inout is
// in hundredths with its sign: -1250 is 12.50 going out.
struct Row {
    std::int64_t type, account, curr, inout;
};

// Each test gets a new fixture and so a new ledger, which it may change freely. Post() writes
// through the binary and returns the nIDs it printed, RowOf() and Scalar() read the stored result
// past the binary, and ExpectChecked() has the binary check the ledger as a whole. Hash() is taken
// before and after a refusal to show that the file did not change.
class LedgerKinds : public ::testing::Test {
public:
    // Declared before db, whose initial value needs the directory; members are initialized in this
    // order.
    TestDir dir;
    QString db = TestLedgerName(dir.file("kinds.pvd"));

    void SetUp() override
    {
        ASSERT_EQ(RunLedger({"create", db}).code, 0);
        // The tests name this account and the currency below as number 2, next to the account and
        // currency 1 they use from the new ledger.
        SqlExec(db, "INSERT INTO Account (sName, nType, bEnable, nSerial) VALUES ('信用卡', 2, 1, 2)");
        SqlExec(db, "INSERT INTO [Currency] (sName, sSign, nShowFormat, bMain, nSerial, fRate) "
                    "VALUES ('美元', '$', 1, 0, 2, 7.25)");
    }

    // Covers the ledger's full bytes, so a change in any table counts, not just one in InOut.
    QByteArray Hash() const { return QCryptographicHash::hash(LedgerBytes(db), QCryptographicHash::Sha256); }
    std::int64_t Scalar(const QString& sql) const { return SqlScalar(db, sql); }

    Row RowOf(std::int64_t id) const
    {
        // An nID that is not there leaves type, account and currency at -1, which no expected row
        // has.
        Row r{-1, -1, -1, 0};
        ForEachSqlRow(db, QString("SELECT nType, nAccountID, nCurrID, nInOut FROM InOut WHERE nID=%1").arg(id),
                      [&](const SqlRow& row) { r = {row.Int(0), row.Int(1), row.Int(2), row.Int(3)}; });
        return r;
    }

    // Posts and returns the printed nIDs, one a line.
    std::vector<std::int64_t> Post(const QStringList& options)
    {
        // The opening is added to every post made through here, so dates given by the tests must
        // not lie before 2024-01-01.
        const LedgerResult r = RunLedger(QStringList{"post", db} + options + QStringList{"--opening", "1000@2024-01-01"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        std::vector<std::int64_t> ids;
        // The order of the lines is kept: for a pair, the first nID is the leg the money is posted
        // from and the second its partner.
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            ids.push_back(line.toLongLong());
        return ids;
    }

    // Exit code 0 means the check passed; otherwise what it printed goes into the failure message.
    void ExpectChecked()
    {
        const LedgerResult c = RunLedger({"check", db});
        EXPECT_EQ(c.code, 0) << c.out.toStdString() << c.err.toStdString();
    }
};
}  // namespace

TEST_F(LedgerKinds, EveryKindPostsItsRowsAndPrintsEachLeg)
{
    const QStringList on = {"--date", "2024-03-01"};
    struct Case {
        QStringList args;
        std::vector<Row> rows;
    };
    // With --kind the amounts are given without a sign and the kind decides it: an expense of
    // 12.50 is stored as -1250, a withdrawal of 20 as -2000 with 2000 on account 0. The cases
    // share one ledger and run in order. The settle relies on that: account 2 holds the opening
    // 1000.00 plus the 30.00 transferred, 103000, so reaching 500.00 takes 50000 - 103000 =
    // -53000.
    const Case cases[] = {
        {{"--kind", "expense", "--account", "1", "--currency", "1", "--amount", "12.50", "--subsort", "6"},
         {{1, 1, 1, -1250}}},
        {{"--kind", "income", "--account", "1", "--currency", "1", "--amount", "100", "--subsort", "1", "--remark", "工资"},
         {{1, 1, 1, 10000}}},
        {{"--kind", "transfer", "--account", "1", "--to-account", "2", "--currency", "1", "--amount", "30"},
         {{4, 1, 1, -3000}, {101, 2, 1, 3000}}},
        {{"--kind", "deposit", "--account", "1", "--currency", "1", "--amount", "20"}, {{3, 1, 1, 2000}, {100, 0, 1, -2000}}},
        {{"--kind", "withdraw", "--account", "1", "--currency", "1", "--amount", "20"}, {{3, 1, 1, -2000}, {100, 0, 1, 2000}}},
        {{"--kind", "exchange", "--account", "1", "--currency", "1", "--amount", "72.50", "--to-currency", "2",
          "--to-amount", "10"},
         {{6, 1, 1, -7250}, {103, 1, 2, 1000}}},
        {{"--kind", "exchange", "--account", "1", "--currency", "1", "--amount", "72.50", "--to-currency", "2",
          "--to-amount", "10", "--to-account", "2"},
         {{6, 1, 1, -7250}, {103, 2, 2, 1000}}},
        {{"--kind", "settle", "--account", "2", "--currency", "1", "--balance", "500"}, {{2, 2, 1, 50000 - 103000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const std::vector<std::int64_t> ids = Post(c.args + on);
        // Must stop here on a mismatch, as the loop indexes the expected rows by the printed nIDs.
        ASSERT_EQ(ids.size(), c.rows.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const Row r = RowOf(ids[i]);
            EXPECT_EQ(r.type, c.rows[i].type) << i;
            EXPECT_EQ(r.account, c.rows[i].account) << i;
            EXPECT_EQ(r.curr, c.rows[i].curr) << i;
            EXPECT_EQ(r.inout, c.rows[i].inout) << i;
        }
        // The legs of a pair must be neighbours on the same day, the second one serial after the
        // first. If the dates differed the query would find no row.
        if (ids.size() == 2) {
            EXPECT_EQ(Scalar(QString("SELECT b.nSerial - a.nSerial FROM InOut a, InOut b WHERE a.nID=%1 AND b.nID=%2 "
                                     "AND a.nDate=b.nDate").arg(ids[0]).arg(ids[1])), 1);
        }
        ExpectChecked();
    }
    // The settle row also stores the balance asked for, 500.00, beside the difference it posts.
    EXPECT_EQ(Scalar("SELECT nSurplus FROM InOut WHERE nType=2"), 50000);
    // Without --kind, post keeps its options: a signed amount and a type.
    const std::vector<std::int64_t> plain =
        Post({"--account", "1", "--currency", "1", "--amount", "-3", "--date", "2024-03-02", "--type", "4"});
    // A type 4 posted this way is a single row; the partner leg comes with --kind transfer.
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(RowOf(plain[0]).type, 4);
}

TEST_F(LedgerKinds, RefusalsWriteAndPrintNothing)
{
    // Gives the ledger its opening and a pair before the hash is taken; the refused commands below
    // pass no --opening.
    Post({"--kind", "deposit", "--account", "1", "--currency", "1", "--amount", "20", "--date", "2024-03-01"});
    const QStringList base = {"post", db, "--account", "1", "--currency", "1", "--date", "2024-03-01"};
    // says is a piece of the error text that names the cause, so a refusal for some other reason
    // does not pass.
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    // Code 2 is for options that are unknown, missing or do not go together, code 1 for a
    // well-formed command whose values are refused: the same account twice, an expense category
    // for income, an amount not above 0.
    const Case cases[] = {
        {{"--kind", "bogus", "--amount", "1"}, 2, "bogus"},
        {{"--kind", "expense", "--amount", "1"}, 2, "--subsort"},
        {{"--kind", "exchange", "--amount", "1", "--to-amount", "2"}, 2, "--to-currency"},
        {{"--kind", "settle", "--amount", "1", "--balance", "1"}, 2, "--amount"},
        {{"--kind", "deposit", "--amount", "1", "--type", "3"}, 2, "--type"},
        {{"--amount", "1", "--to-account", "2"}, 2, "--kind"},
        {{"--kind", "transfer", "--amount", "1", "--to-account", "1"}, 1, "不能相同"},
        {{"--kind", "income", "--amount", "1", "--subsort", "6"}, 1, "支出类别"},
        {{"--kind", "expense", "--amount", "-1", "--subsort", "6"}, 1, "大于 0"},
    };
    const QByteArray before = Hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LedgerResult r = RunLedger(base + c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Compared after each command, so the case that wrote something is the one reported.
        EXPECT_EQ(Hash(), before);
    }
    // Dated before the opening: the dates said, nothing written.
    const LedgerResult early = RunLedger({"post", db, "--kind", "deposit", "--account", "1", "--currency", "1",
                                          "--amount", "1", "--date", "2023-12-31"});
    // The day before the opening is already too early, and the message must name the opening's
    // date.
    EXPECT_EQ(early.code, 1);
    EXPECT_TRUE(early.err.contains("2024-01-01")) << early.err.toStdString();
    EXPECT_EQ(Hash(), before);
}

TEST_F(LedgerKinds, EditAndDeleteOfOneLegChangeThePair)
{
    const std::vector<std::int64_t> t =
        Post({"--kind", "transfer", "--account", "1", "--to-account", "2", "--currency", "1", "--amount", "30",
              "--date", "2024-03-01"});
    ASSERT_EQ(t.size(), 2u);

    // The receiving leg's amount: both legs, same nIDs, both printed.
    LedgerResult r = RunLedger({"edit", db, QString::number(t[1]), "--amount", "45"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The first leg is printed first although the second was the one edited.
    EXPECT_EQ(r.out, QString("%1\n%2\n").arg(t[0]).arg(t[1]));
    // The new amount belongs to the leg named, and its partner gets the opposite sign: 45 on the
    // receiving side makes -4500 and 4500.
    EXPECT_EQ(RowOf(t[0]).inout, -4500);
    EXPECT_EQ(RowOf(t[1]).inout, 4500);
    ExpectChecked();

    // The sending leg's date: both move, side by side, new nIDs first leg first.
    r = RunLedger({"edit", db, QString::number(t[0]), "--date", "2024-03-05", "--remark", "改期"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The move gives the legs new nIDs, so from here on these are used and no longer those in t.
    const QStringList ids = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(RowOf(ids[0].toLongLong()).type, 4);
    EXPECT_EQ(RowOf(ids[1].toLongLong()).type, 101);
    // Date and remark were given for one leg and must be found on both.
    EXPECT_EQ(Scalar(QString("SELECT count(*) FROM InOut WHERE nDate=20240305 AND sRemark='改期'")), 2);
    ExpectChecked();

    // A sending leg with a positive amount is no transfer.
    const QByteArray before = Hash();
    // edit takes the amount with its sign, unlike post with --kind, so 5 on the sending leg would
    // turn the direction round.
    r = RunLedger({"edit", db, ids[0], "--amount", "5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_EQ(Hash(), before);

    // Deleting one leg removes both.
    r = RunLedger({"delete", db, ids[1]});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // The count covers both types, so a partner left behind would show.
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut WHERE nType IN (4, 101)"), 0);
    ExpectChecked();

    // A loan's movement: the loans module's, named.
    const std::vector<std::int64_t> loanMove =
        Post({"--account", "1", "--currency", "1", "--amount", "-20", "--date", "2024-03-06", "--type", "5"});
    // The loan is put in by SQL and points at the movement through nInOutID. That link is what
    // sets it apart from the plain movement just posted.
    SqlExec(db, QString("INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (0, 0, '张三', "
                        "'2024-06-01', %1)").arg(loanMove[0]));
    // Taken after the insert, so that the loan itself does not count as a change.
    const QByteArray withLoan = Hash();
    for (const QStringList& args : {QStringList{"edit", db, QString::number(loanMove[0]), "--amount", "-5"},
                                    QStringList{"delete", db, QString::number(loanMove[0])}}) {
        r = RunLedger(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("借贷管理"))) << r.err.toStdString();
        // The message must give the command to use instead, matching the one refused: "pvledger
        // loan edit" for edit and "pvledger loan delete" for delete.
        EXPECT_TRUE(r.err.contains(QStringLiteral("pvledger loan ") + args[0])) << r.err.toStdString();
        EXPECT_EQ(Hash(), withLoan);
    }
}
