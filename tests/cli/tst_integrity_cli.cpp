// The real pvledger on damaged and incomplete ledgers: check names what it finds (on a file and
// on the server), the writing commands refuse a damaged file without touching it, repair writes
// a sound copy.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class IntegrityCli : public ::testing::Test {
protected:
    TestDir dir;
    QTemporaryDir cache;  // where pvledger remembers the files that passed, apart from the user's own
    QString db = TestLedgerName(dir.file("ledger.pvd"));

    void SetUp() override
    {
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        ASSERT_EQ(RunLedger({"demo", db, "2000"}).code, 0);
    }
    void TearDown() override { qunsetenv("XDG_CACHE_HOME"); }

    QString Damage()
    {
        EXPECT_TRUE(FlipBitInIndex(db, "idx_InOut_Day"));
        const QString found = SqlText(db, "PRAGMA integrity_check");
        EXPECT_TRUE(found.contains("missing from index idx_InOut_Day")) << found.toStdString();
        EXPECT_EQ(SqlText(db, "PRAGMA quick_check"), "ok");  // the damage the quick check cannot see
        return found;
    }

    QStringList Post(const QString& date)
    {
        return {"post", db, "--account", "1", "--currency", "1", "--amount", "-12.5", "--date", date};
    }
};
}  // namespace

TEST_F(IntegrityCli, CheckNamesAMovementWhoseLoanIsGone)
{
    const std::int64_t loan = SqlScalar(db, "SELECT nID FROM Loanbook ORDER BY nID LIMIT 1");
    const std::int64_t move = SqlScalar(db, QString("SELECT nInOutID FROM Loanbook WHERE nID=%1").arg(loan));
    const std::int64_t day = SqlScalar(db, QString("SELECT nDate FROM InOut WHERE nID=%1").arg(move));
    const QString date = QDate(int(day / 10000), int(day / 100 % 100), int(day % 100)).toString(Qt::ISODate);
    SqlExec(db, QString("DELETE FROM LNReturn WHERE nLNID=%1; DELETE FROM Loanbook WHERE nID=%1").arg(loan));
    const LedgerResult r = RunLedger({"check", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains(QString("InOut nID %1：借贷收支记录（日期 %2，").arg(move).arg(date))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("没有借贷（Loanbook）记录指向它")) << r.out.toStdString();
}

TEST_F(IntegrityCli, WritingCommandsRefuseADamagedFileAndLeaveItAsItWas)
{
    SKIP_ON_SERVER("a damaged index page in the file");
    const QString loan = SqlText(db, "SELECT nID FROM Loanbook WHERE nOK=0 ORDER BY nID LIMIT 1");
    const QString repay = SqlText(db, "SELECT r.nID FROM LNReturn r JOIN Loanbook l ON l.nID=r.nLNID WHERE l.nOK=0 LIMIT 1");
    const QString move = SqlText(db, "SELECT nID FROM InOut WHERE nType=1 ORDER BY nID LIMIT 1 OFFSET 10");
    ASSERT_FALSE(loan.isEmpty());
    ASSERT_FALSE(repay.isEmpty());
    Damage();
    const QByteArray before = FileBytes(db);
    const QList<QStringList> commands = {
        Post("2021-03-04"),
        {"edit", db, move, "--amount", "-3"},
        {"delete", db, move},
        {"loan", "add", db, "--action", "lend", "--person", "甲", "--amount", "5", "--date", "2021-03-04", "--due",
         "2021-09-04", "--account", "1"},
        {"loan", "edit", db, loan, "--remark", "改"},
        {"loan", "delete", db, loan},
        {"settle", db, loan},
        {"repay", "add", db, loan, "--amount", "1", "--date", "2021-03-05", "--account", "1"},
        {"repay", "edit", db, repay, "--remark", "改"},
        {"repay", "delete", db, repay},
    };
    for (const QStringList& c : commands) {
        SCOPED_TRACE(c.join(' ').toStdString());
        const LedgerResult r = RunLedger(c);
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains("已损坏")) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains("pvledger repair")) << r.err.toStdString();
        EXPECT_TRUE(lines[0].contains("没有写入任何内容")) << r.err.toStdString();
        EXPECT_EQ(FileBytes(db), before);
        EXPECT_FALSE(QFile::exists(db + "-journal"));
    }
}

// A pass is remembered only for the file exactly as the program left it: damage made afterwards
// by anything else is found by the next write.
TEST_F(IntegrityCli, ARememberedPassDoesNotHideLaterDamage)
{
    SKIP_ON_SERVER("the pass remembered for a file's bytes");
    LedgerResult r = RunLedger(Post("2021-03-04"));
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    r = RunLedger(Post("2021-03-05"));  // the pass remembered after the first write
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    Damage();
    const QByteArray before = FileBytes(db);
    r = RunLedger(Post("2021-03-06"));
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("已损坏")) << r.err.toStdString();
    EXPECT_EQ(FileBytes(db), before);
}

TEST_F(IntegrityCli, RepairWritesASoundCopyAndNeverChangesTheFile)
{
    if (TestOnServer()) {
        // Only a file is repaired: a server database is refused, named, and no copy is written.
        const QByteArray before = LedgerBytes(db);
        const QString out = dir.file("repaired.pvd");
        const LedgerResult r = RunLedger({"repair", db, out});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(ShownName(db))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("repair 只修复数据库文件")) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_EQ(LedgerBytes(db), before);
        return;
    }
    const QString damage = Damage();
    const QByteArray before = FileBytes(db);
    const QString out = dir.file("repaired.pvd");
    LedgerResult r = RunLedger({"repair", db, out});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("修复前：row ")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("已写出修复后的副本")) << r.out.toStdString();
    EXPECT_EQ(FileBytes(db), before);
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    EXPECT_EQ(SqlText(out, "PRAGMA integrity_check"), "ok");
    const LedgerResult check = RunLedger({"check", out});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(SqlScalar(out, "SELECT count(*) FROM InOut"), SqlScalar(db, "SELECT count(*) FROM InOut"));
    // The copy takes writes again.
    r = RunLedger({"post", out, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2021-03-04"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // An existing OUT is never replaced, and OUT may not be PATH.
    const QByteArray repaired = FileBytes(out);
    for (const QString& target : {out, db}) {
        r = RunLedger({"repair", db, target});
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.err.contains("已经存在")) << r.err.toStdString();
    }
    EXPECT_EQ(FileBytes(out), repaired);
    EXPECT_EQ(FileBytes(db), before);
    EXPECT_EQ(RunLedger({"repair", db}).code, 2);
}
