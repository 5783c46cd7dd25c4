// Crash tests: each posting kind, and the making of a new database, is ended at every write,
// sync, truncate and delete it makes (just before it and just after it). Afterwards the file is
// whole, every ledger invariant holds, and it holds the state before or the state after, never
// a mixture. A crash that left a hot journal does not stop the commands that only read.
#include "CrashVfs.h"
#include "DemoLedger.h"
#include "IOTableOper.h"
#include "LedgerCheck.h"
#include "LoanWrites.h"
#include "Schema.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using crashvfs::ChildResult;
using crashvfs::kCrashExit;
using crashvfs::When;

// A posting that needs no opening row: the demo ledger opens every chain on its first day.
class NoOpeningAsker : public IOpeningAsker {
public:
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t&, std::int32_t&) override
    {
        throw std::runtime_error("asked for an opening row");
    }
};

std::int64_t Scalar(Connection& conn, const char* sql)
{
    Statement st(conn, sql);
    if (!st.Step())
        throw std::runtime_error(sql);
    return st.GetInt64(0);
}

struct Target {
    std::int32_t id, account, curr, amount, date, subsort;
    QString remark;
};

// The type-1 movement at the given fraction of the busiest chain, in its order.
Target MovementAt(Connection& conn, double fraction)
{
    Statement st(conn,
                 "WITH c AS (SELECT nAccountID AS a, nCurrID AS k FROM InOut GROUP BY 1, 2 ORDER BY count(*) DESC "
                 "LIMIT 1), m AS (SELECT InOut.* FROM InOut, c WHERE nAccountID=c.a AND nCurrID=c.k AND nType=1 "
                 "AND nID NOT IN (SELECT nInOutID FROM Loanbook) AND nID NOT IN (SELECT nInOutID FROM LNReturn)) "
                 "SELECT nID, nAccountID, nCurrID, nInOut, nDate, nSubSortID, sRemark FROM m ORDER BY nDate, "
                 "nSerial LIMIT 1 OFFSET (SELECT CAST(count(*) * ?1 AS INTEGER) FROM m)");
    st.Bind(fraction);
    if (!st.Step())
        throw std::runtime_error("no movement");
    return Target{st.GetLong(0), st.GetLong(1), st.GetLong(2), st.GetLong(3),
                  st.GetLong(4), st.GetLong(5), st.GetText(6, true)};
}

std::int32_t ShiftDate(std::int32_t date, int days)
{
    const QDate d(date / 10000, date / 100 % 100, date % 100);
    const QDate s = d.addDays(days);
    return s.year() * 10000 + s.month() * 100 + s.day();
}

// ---- The posting kinds: one function each --------------------------------------------------

void AddAtTheEnd(IOTableOper& oper, Connection& conn)
{
    const Target t = MovementAt(conn, 0.99);
    oper.AddInOut(t.account, t.curr, -4321, ShiftDate(std::int32_t(Scalar(conn, "SELECT max(nDate) FROM InOut")), 1),
                  t.subsort, QStringLiteral("晚饭"), 1);
}

void AddBackDated(IOTableOper& oper, Connection& conn)
{
    // Early in the chain: every later running balance of it changes.
    const Target t = MovementAt(conn, 0.05);
    oper.AddInOut(t.account, t.curr, 98765, t.date, t.subsort, QStringLiteral("补记的奖金"), 1);
}

void EditWithADateChange(IOTableOper& oper, Connection& conn)
{
    const Target t = MovementAt(conn, 0.8);
    const std::int32_t first = std::int32_t(
        Scalar(conn, "SELECT min(nDate) FROM InOut WHERE nType=0"));
    oper.EditInOut(t.id, t.account, t.curr, t.amount - 500, std::max(ShiftDate(first, 3), ShiftDate(t.date, -400)),
                   t.subsort, t.remark + QStringLiteral("（改）"));
}

void MoveToAnotherChain(IOTableOper& oper, Connection& conn)
{
    const Target t = MovementAt(conn, 0.3);
    Statement other(conn, "SELECT nAccountID FROM InOut WHERE nCurrID=?1 AND nAccountID<>?2 AND nType=0 "
                          "ORDER BY nAccountID LIMIT 1");
    other.Bind(t.curr, t.account);
    if (!other.Step())
        throw std::runtime_error("no other chain");
    oper.EditInOut(t.id, other.GetLong(0), t.curr, t.amount, t.date, t.subsort, t.remark);
}

void DeleteEarly(IOTableOper& oper, Connection& conn)
{
    oper.DeleteInOut(MovementAt(conn, 0.1).id);
}

// The loans module's writes, each one transaction of its own inside the command's.
void RequireWritten(const loans::WriteResult& r)
{
    if (!r.Ok())
        throw std::runtime_error(r.message.toStdString());
}

QDate DateOf(std::int32_t date)
{
    return QDate(date / 10000, date / 100 % 100, date % 100);
}

void AddBackDatedLoan(IOTableOper& oper, Connection& conn)
{
    // On the chain of a demo loan, back-dated: the loan's movement walks the chain after it.
    Statement st(conn, "SELECT i.nAccountID, i.nCurrID, i.nDate FROM Loanbook l JOIN InOut i ON i.nID=l.nInOutID "
                       "ORDER BY l.nID LIMIT 1");
    if (!st.Step())
        throw std::runtime_error("no loan");
    loans::LoanInput in;
    in.nAction = loans::kActionLent;
    in.sPerson = QStringLiteral("张三");
    in.nInOut = 15000;
    in.dtDate = DateOf(st.GetLong(2));
    in.dtIntRe = in.dtDate.addMonths(3);
    in.nAccountID = st.GetLong(0);
    in.nCurrID = st.GetLong(1);
    in.sRemark = QStringLiteral("借给同事");
    RequireWritten(loans::AddLoan(oper, in, false));
}

void AddRepayment(IOTableOper& oper, Connection& conn)
{
    Statement st(conn, "SELECT l.nID, i.nAccountID, i.nDate FROM Loanbook l JOIN InOut i ON i.nID=l.nInOutID "
                       "WHERE l.nOK=0 ORDER BY l.nID LIMIT 1");
    if (!st.Step())
        throw std::runtime_error("no open loan");
    loans::RepayInput in;
    in.nLoanID = st.GetLong(0);
    in.nInOut = 2500;
    in.dtDate = DateOf(st.GetLong(2)).addDays(10);
    in.nAccountID = st.GetLong(1);
    in.sRemark = QStringLiteral("还了一部分");
    RequireWritten(loans::AddRepayment(oper, in, false));
}

void DeleteLoanWithRepayments(IOTableOper& oper, Connection& conn)
{
    RequireWritten(loans::DeleteLoan(oper, std::int32_t(Scalar(conn, "SELECT min(nLNID) FROM LNReturn"))));
}

// What a posting command does: open, check the schema, one transaction, commit.
void RunPosting(const QString& path, void (*posting)(IOTableOper&, Connection&))
{
    ConnectionPtr conn = std::make_shared<Connection>(path);
    VerifySchema(*conn);
    RecordsetPtr rs = std::make_shared<Recordset>();
    IOTableOper oper(conn, rs);
    NoOpeningAsker asker;
    oper.SetOpeningAsker(&asker);
    Transaction trans(*conn);
    posting(oper, *conn);
    trans.Commit();
}

// ---- Reading the outcome --------------------------------------------------------------------

// Every row of every table, as text: two files with equal dumps hold the same ledger.
QString Dump(Connection& conn)
{
    QStringList tables;
    {
        Statement st(conn, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        while (st.Step())
            tables << st.GetText(0);
    }
    QString out;
    for (const QString& t : tables) {
        out += QStringLiteral("[%1]\n").arg(t);
        Statement st(conn, QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(t));
        while (st.Step()) {
            QStringList cells;
            for (int c = 0; c < st.ColumnCount(); ++c)
                cells << (st.IsNull(c) ? QStringLiteral("NULL") : st.GetValue(c).toString());
            out += cells.join(QLatin1Char('|')) + QLatin1Char('\n');
        }
    }
    return out;
}

QString Dump(const QString& path)
{
    Connection conn(path, Connection::OpenMode::ReadOnly);
    return Dump(conn);
}

// Opens the file as the program would after the crash, and checks it whole and sound.
// Returns its dump, or an empty text when it cannot be read at all.
QString CheckRecovered(const QString& path)
{
    try {
        Connection conn(path, Connection::OpenMode::ReadOnly);
        QStringList integrity;
        {
            Statement st(conn, "PRAGMA integrity_check");
            while (st.Step())
                integrity << st.GetText(0);
        }
        EXPECT_EQ(integrity, QStringList{QStringLiteral("ok")});
        EXPECT_NO_THROW(VerifySchema(conn));
        const LedgerCheckResult r = CheckLedger(conn);
        for (const LedgerViolation& v : r.violations)
            ADD_FAILURE() << FormatViolation(v).toStdString();
        return Dump(conn);
    } catch (const DbError& e) {
        ADD_FAILURE() << e.description().toStdString();
        return QString();
    }
}

void CopyFresh(const QString& from, const QString& to)
{
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    ASSERT_TRUE(QFile::copy(from, to));
}

// A demo ledger made once for every case: a few hundred movements over several chains,
// loans and repayments among them.
const QString& BaseLedger()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("base.pvd"));
        ConnectionPtr conn = MakeTestDatabase(p);
        FillDemoLedger(*conn, 400);
        return p;
    }();
    return path;
}

struct PostingCase {
    const char* name;
    void (*posting)(IOTableOper&, Connection&);
};

const PostingCase kPostings[] = {
    {"Add", AddAtTheEnd},
    {"BackDatedAdd", AddBackDated},
    {"EditWithADateChange", EditWithADateChange},
    {"MoveToAnotherChain", MoveToAnotherChain},
    {"Delete", DeleteEarly},
    {"BackDatedLoan", AddBackDatedLoan},
    {"Repayment", AddRepayment},
    {"DeleteLoanWithRepayments", DeleteLoanWithRepayments},
};

void PrintTo(const PostingCase& c, std::ostream* os) { *os << c.name; }

class PostingCrash : public ::testing::TestWithParam<PostingCase> {
protected:
    TestDir dir;
    QString work = dir.file(QStringLiteral("work.pvd"));
    RecordingResponder responder;  // a ledger failure in a child must not wait on a message box
};

TEST_P(PostingCrash, EveryWriteAndSyncLeavesTheStateBeforeOrAfter)
{
    const PostingCase& c = GetParam();
    const QString before = Dump(BaseLedger());

    CopyFresh(BaseLedger(), work);
    const ChildResult full = crashvfs::RunInChild(0, [&] { RunPosting(work, c.posting); });
    ASSERT_EQ(full.status, 0);
    ASSERT_GT(full.count, 3);
    RecordProperty("operations", int(full.count));
    const QString after = CheckRecovered(work);
    ASSERT_NE(after, before);

    int sawBefore = 0, sawAfter = 0;
    for (When when : {When::Before, When::After}) {
        for (std::int64_t n = 1; n <= full.count; ++n) {
            SCOPED_TRACE(testing::Message() << (when == When::Before ? "before" : "after") << " operation " << n
                                            << " of " << full.count);
            CopyFresh(BaseLedger(), work);
            const ChildResult r = crashvfs::RunInChild(n, when, [&] { RunPosting(work, c.posting); });
            EXPECT_EQ(r.status, kCrashExit);
            const QString state = CheckRecovered(work);
            EXPECT_TRUE(state == before || state == after) << "a mixture of before and after";
            sawBefore += state == before;
            sawAfter += state == after;
        }
    }
    // The commit point is the journal's deletion: only the kill just after it keeps the posting.
    EXPECT_EQ(sawAfter, 1);
    EXPECT_EQ(sawBefore, 2 * full.count - 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PostingCrash, ::testing::ValuesIn(kPostings),
                         [](const ::testing::TestParamInfo<PostingCase>& info) { return std::string(info.param.name); });

// ---- A new database -------------------------------------------------------------------------

struct CreationCase {
    const char* name;
    std::int64_t movements;  // -1: the bare new database
};

void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

class CreationCrash : public ::testing::TestWithParam<CreationCase> {
protected:
    TestDir dir;
    QString target = dir.file(QStringLiteral("new.pvd"));

    void Make() const
    {
        if (GetParam().movements < 0)
            CreateNewDatabase(target);
        else
            MakeDemoLedger(target, GetParam().movements);
    }
    // The files that are not hidden: what a user sees in the folder.
    QStringList Visible() const { return QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name); }
};

TEST_P(CreationCrash, AKilledCreationLeavesNoFileOrAWholeOne)
{
    const ChildResult full = crashvfs::RunInChild(0, [&] { Make(); });
    ASSERT_EQ(full.status, 0);
    ASSERT_GT(full.count, 3);
    RecordProperty("operations", int(full.count));
    ASSERT_TRUE(QFile::exists(target));
    CheckRecovered(target);

    for (When when : {When::Before, When::After}) {
        for (std::int64_t n = 1; n <= full.count; ++n) {
            SCOPED_TRACE(testing::Message() << (when == When::Before ? "before" : "after") << " operation " << n);
            QFile::remove(target);
            const ChildResult r = crashvfs::RunInChild(n, when, [&] { Make(); });
            EXPECT_EQ(r.status, kCrashExit);
            // The rename comes after the last write and sync: a killed creation never shows.
            EXPECT_EQ(Visible(), QStringList{}) << Visible().join(' ').toStdString();
        }
    }
    // What a crash left behind does not stand in the way of the next creation.
    ASSERT_NO_THROW(Make());
    EXPECT_EQ(Visible(), QStringList{QStringLiteral("new.pvd")});
    CheckRecovered(target);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CreationCrash,
                         ::testing::Values(CreationCase{"NewDatabase", -1}, CreationCase{"Demo", 60}),
                         [](const ::testing::TestParamInfo<CreationCase>& info) { return std::string(info.param.name); });

// ---- The reading commands right after a crash ----------------------------------------------

class AfterACrash : public ::testing::Test {
protected:
    TestDir dir;
    RecordingResponder responder;

    // A copy of the base ledger killed inside a back-dated posting, after some of its pages
    // reached the file: the hot journal is all that can put the file right.
    QString Crashed(const QString& name)
    {
        const QString path = dir.file(name);
        CopyFresh(BaseLedger(), path);
        const ChildResult full = crashvfs::RunInChild(0, [&] { RunPosting(path, AddBackDated); });
        EXPECT_EQ(full.status, 0);
        QFile base(BaseLedger());
        EXPECT_TRUE(base.open(QIODevice::ReadOnly));
        const QByteArray original = base.readAll();
        for (std::int64_t n = full.count; n > 0; --n) {
            CopyFresh(BaseLedger(), path);
            crashvfs::RunInChild(n, When::Before, [&] { RunPosting(path, AddBackDated); });
            QFile f(path);
            if (QFile::exists(path + QStringLiteral("-journal")) && f.open(QIODevice::ReadOnly)
                && f.readAll() != original)
                return path;
        }
        ADD_FAILURE() << "no crash left a hot journal";
        return path;
    }
};

TEST_F(AfterACrash, CheckInfoAndLoansRollTheJournalBackAndWriteNothingOfTheirOwn)
{
    const QString before = Dump(BaseLedger());
    const QStringList commands[] = {{"check"}, {"info"}, {"loans"}, {"loans", "--unnamed"}};
    int i = 0;
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const QString path = Crashed(QStringLiteral("crashed%1.pvd").arg(i++));
        QProcess p;
        p.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/pvledger"));
        p.setArguments(QStringList{command.first(), path} + command.mid(1));
        p.start();
        EXPECT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(path + QStringLiteral("-journal")));
        EXPECT_EQ(CheckRecovered(path), before);
    }
}

}  // namespace
