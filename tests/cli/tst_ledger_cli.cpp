// The real pvledger binary on temp databases (files, or server databases on the server run):
// demo, check, post, edit, delete; its help.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <functional>
#include <sqlite3.h>

namespace {
class LedgerCli : public ::testing::Test {
public:
    TestDir dir;
    QString db = TestLedgerName(dir.file("cli.pvd"));

    QByteArray Hash() const { return QCryptographicHash::hash(LedgerBytes(db), QCryptographicHash::Sha256); }
    std::int64_t Scalar(const QString& sql) const { return SqlScalar(db, sql); }
    void Exec(const QString& sql) const { SqlExec(db, sql); }

    std::int32_t Post(const QStringList& options)
    {
        const LedgerResult r = RunLedger(QStringList{"post", db} + options);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        bool ok = false;
        const int id = r.out.trimmed().toInt(&ok);
        EXPECT_TRUE(ok) << r.out.toStdString();
        return id;
    }

    void Create() { ASSERT_EQ(RunLedger({"create", db}).code, 0); }
};
}  // namespace

TEST_F(LedgerCli, DemoPassesCheckAndCheckOnlyReads)
{
    const LedgerResult demo = RunLedger({"demo", db, "3000"});
    ASSERT_EQ(demo.code, 0) << demo.err.toStdString();
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut"), 3000);
    const QByteArray before = Hash();
    const LedgerResult check = RunLedger({"check", db});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_EQ(Hash(), before);

    EXPECT_EQ(RunLedger({"demo", db, "10"}).code, 1);  // an existing ledger is never overwritten
    EXPECT_EQ(Hash(), before);
    for (const char* n : {"-1", "x", "1e3"})
        EXPECT_EQ(RunLedger({"demo", dir.file("other.pvd"), n}).code, 2) << n;
    EXPECT_FALSE(QFile::exists(dir.file("other.pvd")));
}

// A file made before the (nAccountID, nDate) index: a reading command leaves it byte for byte,
// the first writing one adds the index, and check counts it as the program's own.
TEST_F(LedgerCli, AnOlderFileGetsTheAccountDateIndexWhenWritten)
{
    ASSERT_EQ(RunLedger({"demo", db, "500"}).code, 0);
    const QString has = TestOnServer()
        ? "SELECT count(*) FROM pg_indexes WHERE indexname='idx_inout_accountdate' AND schemaname=current_schema()"
        : "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='idx_InOut_AccountDate'";
    ASSERT_EQ(Scalar(has), 1);
    Exec("DROP INDEX idx_InOut_AccountDate");
    EXPECT_EQ(RunLedger({"check", db}).code, 0);
    const QByteArray before = Hash();
    EXPECT_EQ(RunLedger({"query", db, "1=1"}).code, 0);
    EXPECT_EQ(Hash(), before);
    EXPECT_EQ(Scalar(has), 0);

    Post({"--account", "0", "--currency", "1", "--amount", "5", "--date", "2030-01-01"});
    EXPECT_EQ(Scalar(has), 1);
    const LedgerResult check = RunLedger({"check", db});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
}

TEST_F(LedgerCli, CheckPrintsEachViolationWithItsRow)
{
    ASSERT_EQ(RunLedger({"demo", db, "500"}).code, 0);
    const std::int64_t broken = Scalar("SELECT nID FROM InOut WHERE nType=1 ORDER BY nID LIMIT 1 OFFSET 50");
    Exec(QString("UPDATE InOut SET nSurplus=nSurplus+100 WHERE nID=%1").arg(broken));
    Exec("DROP INDEX idx_InOut_Day");
    const std::int64_t dup = Scalar("SELECT b.nID FROM InOut a JOIN InOut b ON a.nDate=b.nDate AND "
                                    "b.nSerial=a.nSerial+1 ORDER BY b.nID LIMIT 1");
    Exec(QString("UPDATE InOut SET nSerial=nSerial-1 WHERE nID=%1").arg(dup));
    Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) VALUES (20141231,0,1,5,1,1,5)");
    const std::int64_t early = Scalar("SELECT max(nID) FROM InOut");

    const LedgerResult r = RunLedger({"check", db});
    EXPECT_EQ(r.code, 1);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    auto has = [&](std::int64_t id, const char* words) {
        const QString head = QString("InOut nID %1：").arg(id);
        for (const QString& l : lines)
            if (l.startsWith(head) && l.contains(QString::fromUtf8(words)))
                return true;
        return false;
    };
    EXPECT_TRUE(has(broken, "余额")) << r.out.toStdString();
    EXPECT_TRUE(has(dup, "重复")) << r.out.toStdString();
    EXPECT_TRUE(has(early, "开户记录")) << r.out.toStdString();
    EXPECT_FALSE(r.err.isEmpty());
}

TEST_F(LedgerCli, PostAddsTheOpeningRowFirst)
{
    Create();
    const std::int32_t a = Post({"--account", "1", "--currency", "1", "--amount", "12.34", "--date", "2008-05-07",
                                 "--remark", "O'Brien 的书", "--subsort", "1"});
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut WHERE nType=0 AND nDate=20080507 AND nInOut=0 AND nSurplus=0"), 1);
    EXPECT_EQ(Scalar(QString("SELECT nInOut FROM InOut WHERE nID=%1").arg(a)), 1234);
    EXPECT_EQ(Scalar(QString("SELECT nSurplus FROM InOut WHERE nID=%1").arg(a)), 1234);
    EXPECT_EQ(Scalar(QString("SELECT sRemark='O''Brien 的书' FROM InOut WHERE nID=%1").arg(a)), 1);

    const LedgerResult posted = RunLedger({"post", db, "--account", "0", "--currency", "1", "--amount", "-0.29", "--date",
                                           "2008-05-07", "--type", "5", "--opening", "100@2008-01-01"});
    ASSERT_EQ(posted.code, 0) << posted.err.toStdString();
    const std::int32_t b = posted.out.trimmed().toInt();
    // The note names the chain as the user knows it.
    EXPECT_TRUE(posted.err.contains(QStringLiteral("帐户“现金”在币种“人民币”下原来没有开户记录：已以金额 100.00、日期 2008-01-01 开户。")))
        << posted.err.toStdString();
    EXPECT_EQ(Scalar("SELECT nInOut FROM InOut WHERE nType=0 AND nAccountID=0 AND nDate=20080101"), 10000);
    EXPECT_EQ(Scalar(QString("SELECT nSurplus FROM InOut WHERE nID=%1").arg(b)), 10000 - 29);
    EXPECT_EQ(Scalar(QString("SELECT nType FROM InOut WHERE nID=%1").arg(b)), 5);
    // A loan movement posted without its loan is the one thing check finds.
    const LedgerResult check = RunLedger({"check", db});
    EXPECT_EQ(check.code, 1);
    const QStringList found = check.out.split('\n', Qt::SkipEmptyParts).filter(QStringLiteral(" nID "));
    ASSERT_EQ(found.size(), 1) << check.out.toStdString();
    EXPECT_TRUE(found[0].startsWith(QString("InOut nID %1：借贷收支记录（日期 2008-05-07，现金").arg(b))) << check.out.toStdString();
}

TEST_F(LedgerCli, RefusedPostingsWriteNothing)
{
    Create();
    Post({"--account", "1", "--currency", "1", "--amount", "20000000", "--date", "2008-01-01", "--opening",
          "0@2008-01-01"});
    const QByteArray before = Hash();
    struct Case {
        QStringList options;
        int code;
        const char* says;
    };
    const QStringList base{"--account", "1", "--currency", "1"};
    const Case cases[] = {
        {base + QStringList{"--date", "2008-02-01"}, 2, "--amount"},
        {base + QStringList{"--amount", "abc", "--date", "2008-02-01"}, 2, "abc"},
        {base + QStringList{"--amount", "1", "--date", "2008-13-01"}, 2, "2008-13-01"},
        {base + QStringList{"--amount", "1", "--date", "2008-2-1"}, 2, "2008-2-1"},
        {base + QStringList{"--amount", "1", "--date", "2008-02-01", "--type", "0"}, 2, "--opening"},
        {base + QStringList{"--amount", "1", "--date", "2008-02-01", "--type", "7"}, 2, "7"},
        {base + QStringList{"--amount", "1", "--date", "2008-02-01", "--colour", "red"}, 2, "--colour"},
        {base + QStringList{"--amount", "99999999999", "--date", "2008-02-01"}, 1, "21,474,836.47"},
        {{"--account", "99", "--currency", "1", "--amount", "1", "--date", "2008-02-01"}, 1, "99"},
        {{"--account", "1", "--currency", "9", "--amount", "1", "--date", "2008-02-01"}, 1, "9"},
        {base + QStringList{"--amount", "1", "--date", "2008-02-01", "--subsort", "999"}, 1, "999"},
        // Before the chain's opening date.
        {base + QStringList{"--amount", "1", "--date", "2007-12-31"}, 1, "2008-01-01"},
        // A balance beyond 32 bits, and a new chain whose opening would go with the refused posting.
        {base + QStringList{"--amount", "2000000", "--date", "2008-02-01"}, 1, "余额将超出"},
        {{"--account", "0", "--currency", "1", "--amount", "20000000", "--date", "2008-02-01", "--opening",
          "2000000@2008-01-01"},
         1, "余额将超出"},
        // A chain that has rows but no opening row cannot get one after them.
        {{"--account", "5", "--currency", "1", "--amount", "1", "--date", "2008-03-01"}, 1, "开户"},
    };
    Exec("INSERT INTO Account (nID, sName) VALUES (5, '旧帐户')");
    Exec("INSERT INTO InOut (nDate,nSerial,nType,nInOut,nAccountID,nCurrID,nSurplus) VALUES (20080201,0,1,5,5,1,5)");
    const QByteArray withOld = Hash();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const LedgerResult r = RunLedger(QStringList{"post", db} + c.options);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // An opening row made for a refused posting went with it: nothing says it was made.
        EXPECT_FALSE(r.err.contains(QStringLiteral("开户。"))) << r.err.toStdString();
        EXPECT_EQ(Hash(), withOld);
    }
    EXPECT_NE(before, withOld);

    // Once committed, the opening row made for a posting is told.
    const LedgerResult opened =
        RunLedger({"post", db, "--account", "0", "--currency", "1", "--amount", "3", "--date", "2008-02-01"});
    EXPECT_EQ(opened.code, 0) << opened.err.toStdString();
    EXPECT_TRUE(opened.err.contains(QStringLiteral("已以金额 0.00、日期 2008-02-01 开户"))) << opened.err.toStdString();
}

TEST_F(LedgerCli, EditAndDelete)
{
    Create();
    const std::int32_t a = Post({"--account", "1", "--currency", "1", "--amount", "50", "--date", "2008-03-01",
                                 "--opening", "1000@2008-01-01"});
    const std::int32_t loan = Post({"--account", "1", "--currency", "1", "--amount", "-200", "--date", "2008-03-05",
                                    "--type", "5"});
    Exec(QString("INSERT INTO Loanbook (nAction, nOK, sPerson, dateIntRe, nInOutID) VALUES (0, 0, '张三', "
                 "'2008-06-01', %1)").arg(loan));

    // Amount: same nID, balances follow.
    LedgerResult r = RunLedger({"edit", db, QString::number(a), "--amount", "60"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed().toInt(), a);
    EXPECT_EQ(Scalar(QString("SELECT nSurplus FROM InOut WHERE nID=%1").arg(loan)), 100000 + 6000 - 20000);

    // Date: a new nID.
    r = RunLedger({"edit", db, QString::number(a), "--date", "2008-02-01"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    int moved = r.out.trimmed().toInt();
    EXPECT_NE(moved, a);
    EXPECT_EQ(Scalar(QString("SELECT nDate FROM InOut WHERE nID=%1").arg(moved)), 20080201);
    EXPECT_EQ(RunLedger({"check", db}).code, 0);

    const QByteArray before = Hash();
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const std::int64_t opening = Scalar("SELECT nID FROM InOut WHERE nType=0");
    const Case refused[] = {
        {{"edit", db, "9999", "--amount", "1"}, 1, "9999"},
        {{"edit", db, QString::number(moved), "--type", "1"}, 2, "--type"},
        {{"edit", db, QString::number(moved)}, 2, "edit"},
        {{"edit", db, QString::number(moved), "--date", "2007-01-01"}, 1, "2008-01-01"},
        {{"edit", db, QString::number(opening), "--date", "2008-01-02"}, 1, "开户记录"},
        // A loan's movement changes only with its loan.
        {{"edit", db, QString::number(loan), "--date", "2008-02-01"}, 1, "pvledger loan edit"},
        {{"delete", db, "9999"}, 1, "9999"},
        {{"delete", db, QString::number(loan)}, 1, "pvledger loan delete"},
        {{"delete", db, QString::number(opening)}, 1, "开户记录"},
        {{"delete", db, "x"}, 2, "x"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LedgerResult f = RunLedger(c.args);
        EXPECT_EQ(f.code, c.code);
        EXPECT_TRUE(f.err.contains(QString::fromUtf8(c.says))) << f.err.toStdString();
        EXPECT_EQ(Hash(), before);
    }

    // To a chain with nothing before the movement's place: its opening row is made on the
    // movement's date, and the movement goes after it, last on that date, as the ledger moves it.
    r = RunLedger({"edit", db, QString::number(moved), "--account", "0"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const int toCash = r.out.trimmed().toInt();
    EXPECT_NE(toCash, moved);
    EXPECT_EQ(Scalar(QString("SELECT nAccountID FROM InOut WHERE nID=%1").arg(toCash)), 0);
    EXPECT_GT(Scalar(QString("SELECT nSerial FROM InOut WHERE nID=%1").arg(toCash)),
              Scalar("SELECT nSerial FROM InOut WHERE nAccountID=0 AND nType=0"));
    EXPECT_EQ(RunLedger({"check", db}).code, 0);
    moved = toCash;

    r = RunLedger({"delete", db, QString::number(moved)});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(Scalar(QString("SELECT count(*) FROM InOut WHERE nID=%1").arg(moved)), 0);
    EXPECT_EQ(Scalar(QString("SELECT nSurplus FROM InOut WHERE nID=%1").arg(loan)), 100000 - 20000);
    EXPECT_EQ(RunLedger({"check", db}).code, 0);
}

TEST_F(LedgerCli, VersionAndHelp)
{
    const LedgerResult version = RunLedger({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(version.out.trimmed().startsWith("pvledger ")) << version.out.toStdString();

    const LedgerResult list = RunLedger({"help"});
    EXPECT_EQ(list.code, 0);
    EXPECT_TRUE(list.out.contains("pvledger help")) << list.out.toStdString();

    // Each command's help names its usage, documents every option of the usage line, and gives
    // an example of the command itself.
    for (const char* name : {"create", "info", "demo", "check", "repair", "loans", "post", "edit", "delete", "query", "loan", "settle", "reopen", "repay",
                             "repayments"}) {
        SCOPED_TRACE(name);
        const LedgerResult h = RunLedger({"help", name});
        EXPECT_EQ(h.code, 0);
        const QString options = h.out.section("选项：", 1).section("例子：", 0, 0);
        const QString example = h.out.section("例子：", 1).trimmed();
        EXPECT_TRUE(h.out.startsWith(QString("用法：pvledger %1 ").arg(name))) << h.out.toStdString();
        EXPECT_FALSE(options.trimmed().isEmpty()) << h.out.toStdString();
        EXPECT_TRUE(example.startsWith(QString("pvledger %1 ").arg(name))) << h.out.toStdString();
        const QString usage = h.out.section('\n', 0, 0);
        static const QRegularExpression option("--[a-z]+(-[a-z]+)*");
        for (auto m = option.globalMatch(usage); m.hasNext();) {
            const QString o = m.next().captured();
            EXPECT_TRUE(options.contains(o + ' ')) << o.toStdString();
        }
        EXPECT_EQ(RunLedger({name, "--help"}).out, h.out);
    }

    // The other way round: every option a command's help lists is one its command line reads,
    // in at least one of its forms (query's filter options only after --filter).
    ASSERT_EQ(RunLedger({"demo", db, "100"}).code, 0);
    const struct {
        const char* name;
        std::vector<QStringList> forms;
    } commands[] = {
        {"info", {{"info", db}}},
        {"loans", {{"loans", db}}},
        {"post", {{"post", db}}},
        {"edit", {{"edit", db, "3"}}},
        {"query", {{"query", db, "1"}, {"query", db, "--filter"}, {"query", db, "--scheme", "x"}}},
        {"loan", {{"loan", "add", db}, {"loan", "edit", db, "1"}}},
        {"repay", {{"repay", "add", db, "1"}, {"repay", "edit", db, "1"}}},
        {"repayments", {{"repayments", db, "1"}}},
    };
    static const QRegularExpression listed("^  (--[a-z]+)( \\S+)?  ", QRegularExpression::MultilineOption);
    for (const auto& c : commands) {
        const QString options = RunLedger({"help", c.name}).out.section("选项：", 1).section("例子：", 0, 0);
        int count = 0;
        for (auto m = listed.globalMatch(options); m.hasNext(); ++count) {
            const auto match = m.next();
            const QString option = match.captured(1);
            SCOPED_TRACE((QString(c.name) + ' ' + option).toStdString());
            bool read = false;
            for (const QStringList& form : c.forms) {
                QStringList args = form + QStringList{option};
                if (!match.captured(2).isEmpty())
                    args << "x";
                const QString first = RunLedger(args).err.section('\n', 0, 0);
                read = read || !(first.contains(QStringLiteral("未知的选项“%1”").arg(option))
                                 || first.contains(QStringLiteral("无法识别的参数“%1”").arg(option)));
            }
            EXPECT_TRUE(read);
        }
        EXPECT_GT(count, 0) << c.name;
    }

    const LedgerResult unknown = RunLedger({"help", "nosuch"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.contains("nosuch")) << unknown.err.toStdString();
}

// Another program holds the file (a reader in the middle of its transaction): the commit
// cannot take place, and the command must then print no nID, name the file and write nothing.
TEST_F(LedgerCli, ACommitRefusedByALockPrintsNothingAndSaysWhy)
{
    SKIP_ON_SERVER("a reader's lock on the file; the server's writers wait for each other");
    Create();
    const std::int32_t a = Post({"--account", "1", "--currency", "1", "--amount", "5", "--date", "2008-03-01",
                                 "--opening", "100@2008-01-01"});
    const QByteArray before = Hash();
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &reader, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM InOut;", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList commands[] = {
        {"post", db, "--account", "1", "--currency", "1", "--amount", "7", "--date", "2008-02-01"},
        {"edit", db, QString::number(a), "--date", "2008-02-02"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const LedgerResult r = RunLedger(command);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, QString()) << "a posting that was not saved was reported";
        EXPECT_TRUE(r.err.contains(QStringLiteral("锁定"))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(ShownName(db))) << r.err.toStdString();
    }
    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(Hash(), before);
    EXPECT_FALSE(QFile::exists(db + "-journal"));
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut"), 2);
}

// A damaged file is refused on open, before anything is written, with the reason named.
TEST_F(LedgerCli, DamagedFilesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        std::function<void(LedgerCli&)> damage;
        QStringList command;  // after the path
        QStringList says;
        bool file = true;  // about the file's bytes
    };
    const auto dropColumn = [](const char* column) {
        return [column](LedgerCli& t) {
            // The views name every column: they are made plain so only the column is missing.
            t.Exec(QString("DROP VIEW v_Loanbook; DROP VIEW v_LNReturn; ALTER TABLE InOut DROP COLUMN %1; "
                           "CREATE VIEW v_Loanbook AS SELECT * FROM Loanbook; "
                           "CREATE VIEW v_LNReturn AS SELECT * FROM LNReturn")
                       .arg(column));
        };
    };
    const auto cut = [](qint64 bytes) {
        return [bytes](LedgerCli& t) {
            QFile f(t.db);
            ASSERT_TRUE(f.resize(f.size() - bytes));
        };
    };
    const QStringList post{"--account", "1", "--currency", "1", "--amount", "3", "--date", "2016-06-01"};
    const Case cases[] = {
        {"cut inside the last page", cut(1000), post, {"损坏", "截短"}},
        {"cut by a page and a bit", cut(5000), post, {"损坏"}},
        {"cut: check", cut(1), {}, {"损坏"}},
        {"no sRemark", dropColumn("sRemark"), post, {"表“InOut”缺少列“sRemark”"}, false},
        {"no fConversionInOut", dropColumn("fConversionInOut"), {"LAST"}, {"表“InOut”缺少列“fConversionInOut”"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.file && TestOnServer())
            continue;  // a cut file
        if (TestOnServer())
            db = TestLedgerName(dir.file("cli.pvd"));
        QFile::remove(db);
        const int made = RunLedger({"demo", db, "300"}).code;
        EXPECT_EQ(made, 0);
        if (made != 0)
            continue;
        const std::int64_t last = Scalar("SELECT max(nID) FROM InOut WHERE nType=1");
        c.damage(*this);
        const QByteArray before = Hash();
        QStringList args = c.command.isEmpty() ? QStringList{"check", db} : QStringList{"post", db} + c.command;
        if (c.command == QStringList{"LAST"})
            args = {"delete", db, QString::number(last)};
        const LedgerResult r = RunLedger(args);
        EXPECT_EQ(r.code, 1) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(TestOnServer() ? ShownName(db) : db)) << r.err.toStdString();
        for (const QString& word : c.says)
            EXPECT_TRUE(r.err.contains(word)) << r.err.toStdString();
        EXPECT_EQ(Hash(), before);
        EXPECT_FALSE(QFile::exists(db + "-journal"));
    }
}

// check runs SQLite's own integrity check first and reports what it found.
TEST_F(LedgerCli, CheckReportsADamagedIndexFromTheIntegrityCheck)
{
    SKIP_ON_SERVER("the bytes of an index's page; the server checks its own storage");
    ASSERT_EQ(RunLedger({"demo", db, "400"}).code, 0);
    LedgerResult r = RunLedger({"check", db});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("integrity_check）：ok")) << r.out.toStdString();

    const std::int64_t page = Scalar("SELECT rootpage FROM sqlite_master WHERE name='idx_InOut_Day'");
    const std::int64_t size = Scalar("PRAGMA page_size");
    {
        // Zeroes the cells at the end of the index's root page.
        QFile f(db);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(page * size - 200));
        f.write(QByteArray(200, '\0'));
    }
    const QByteArray before = Hash();
    r = RunLedger({"check", db});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.startsWith("完整性检查：")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("integrity_check）：ok")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("已损坏")) << r.err.toStdString();
    EXPECT_EQ(Hash(), before);
}

// Two programs posting to one ledger at once: each posting reported is there, with its amount,
// every running balance holds, and one that had to give way says so, naming the ledger.
TEST_F(LedgerCli, TwoProgramsPostingAtOnce)
{
    Create();
    Post({"--account", "1", "--currency", "1", "--amount", "0", "--date", "2020-01-01", "--opening", "0@2020-01-01"});
    const char* script = R"SH(
p=$1; db=$2; amount=$3; ok=$4; bad=$5; i=0
: > "$ok"; : > "$bad"
while [ $i -lt 200 ]; do
  d=$(printf '2020-02-%02d' $(( (i * 11) % 28 + 1 )))
  if id=$("$p" post "$db" --account 1 --currency 1 --amount "$amount" --date "$d" 2>"$bad.last"); then
    echo "$id" >> "$ok"
  else
    { cat "$bad.last"; echo "--"; } >> "$bad"
  fi
  i=$((i + 1))
done
)SH";
    const struct {
        const char* amount;
        std::int64_t cents;
    } writers[2] = {{"1.00", 100}, {"0.03", 3}};
    const std::vector<WriterOutcome> outcomes =
        RunWritersAtOnce(script, {{db, writers[0].amount}, {db, writers[1].amount}}, dir.path());
    std::int64_t expected = 0, reported = 0;
    for (int k = 0; k < 2; ++k) {
        const auto& w = writers[k];
        SCOPED_TRACE(w.amount);
        const QStringList& ids = outcomes[std::size_t(k)].lines;
        const QStringList& refusals = outcomes[std::size_t(k)].refusals;
        EXPECT_EQ(ids.size() + refusals.size(), 200);
        for (const QString& id : ids) {
            bool isNumber = false;
            id.toInt(&isNumber);
            EXPECT_TRUE(isNumber) << id.toStdString();
            EXPECT_EQ(Scalar(QString("SELECT nInOut FROM InOut WHERE nID=%1").arg(id)), w.cents) << id.toStdString();
        }
        for (const QString& refusal : refusals) {
            EXPECT_TRUE(refusal.contains(TestOnServer() ? "正被另一台电脑修改" : "锁定")) << refusal.toStdString();
            EXPECT_TRUE(refusal.contains(ShownName(db))) << refusal.toStdString();
        }
        expected += w.cents * ids.size();
        reported += ids.size();
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM InOut"), 2 + reported);  // the opening row and the first posting
    EXPECT_EQ(Scalar("SELECT nSurplus FROM InOut ORDER BY nDate DESC, nSerial DESC LIMIT 1"), expected);
    const LedgerResult check = RunLedger({"check", db});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
}
