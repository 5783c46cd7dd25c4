// What pvledger says when it will not run: one Chinese line naming the file, the record or the
// option; after a wrong command line the command's usage and status 2, after a refusal status 1.
#include "LedgerRun.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <sqlite3.h>
#include <unistd.h>

namespace {
class LedgerMessages : public ::testing::Test {
public:
    TestDir dir;
    QString db = dir.file("家庭.pvd");

    void SetUp() override { ASSERT_EQ(RunLedger({"demo", db, "200"}).code, 0); }

    // A file at a path of more bytes than the database accepts, each name short.
    QString LongPath() const
    {
        QString folder = dir.path();
        while (folder.toUtf8().size() < 600)
            folder += QStringLiteral("/目录abcdefgh");
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/长.pvd";
        EXPECT_TRUE(QFile::copy(db, file));
        return file;
    }
};

// The words left once the paths and option names are taken out: English there is a fault.
std::string EnglishIn(QString line, QStringList echoed)
{
    // Longest first, so that a path goes before a part of it.
    std::sort(echoed.begin(), echoed.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& p : echoed)
        if (!p.isEmpty())
            line.remove(p);
    static const QRegularExpression option("--[a-z]+");
    line.remove(option);
    // The ledger's own names of things stand as they are.
    for (const char* name : {"YYYY-MM-DD", "nID"})
        line.remove(QLatin1String(name));
    static const QRegularExpression word("[A-Za-z]{3,}");
    const auto m = word.match(line);
    return m.hasMatch() ? m.captured().toStdString() : std::string();
}
}  // namespace

TEST_F(LedgerMessages, AWrongCommandLineSaysWhatAndShowsTheUsage)
{
    struct Case {
        QStringList args;
        const char* says;  // in the first line
    };
    const QString newDb = dir.file("新.pvd");
    const Case cases[] = {
        {{"loans", db, "--person"}, "--person"},
        {{"loans"}, "PATH"},
        {{"loans", db, "--currency", "x"}, "“x”"},
        {{"loans", db, "--currency"}, "--currency"},
        {{"loans", db, "--person", "张三", "--unnamed"}, "--unnamed"},
        {{"loans", db, "--colour"}, "--colour"},
        {{"info"}, "PATH"},
        {{"info", db, "more"}, "more"},
        {{"check"}, "PATH"},
        {{"check", db, db}, db.toUtf8().constData()},
        {{"create"}, "PATH"},
        {{"demo", newDb}, "N"},
        {{"demo", newDb, "ten"}, "ten"},
        {{"post", db, "--account", "x", "--currency", "1", "--amount", "1", "--date", "2020-01-01"}, "--account"},
        {{"post", db, "--account", "1", "--amount"}, "--amount"},
        {{"post", db, "--colour", "red"}, "--colour"},
        {{"post", db, "--account", "1"}, "--currency"},
        {{"post"}, "PATH"},
        {{"edit", db}, "NID"},
        {{"edit", db, "x", "--amount", "1"}, "“x”"},
        {{"delete", db, "1", "2"}, "“2”"},
        {{"query", db}, "条件"},
        {{"query", db, "--scheme"}, "--scheme"},
        {{"query", db, "--filter", "--from", "2015-13-01"}, "2015-13-01"},
        {{"query", db, "1", "--sort"}, "--sort"},
        {{"query", db, "--filter", "--currency", "0"}, "--currency"},
        {{"loan"}, "add"},
        {{"loan", "lend", db}, "lend"},
        {{"loan", "add", db, "--action", "steal", "--person", "张三", "--amount", "5", "--date", "2020-01-01", "--due",
          "2020-02-01", "--account", "1"},
         "steal"},
        {{"loan", "add", db, "--person", "张三"}, "--action"},
        {{"loan", "edit", db}, "LOANID"},
        {{"settle", db}, "LOANID"},
        {{"reopen", db, "1", "2"}, "“2”"},
        {{"repay", "add", db}, "LOANID"},
        {{"repay", "add", db, "1", "--amount", "x", "--date", "2020-01-01", "--account", "1"}, "“x”"},
        {{"repayments", db}, "LOANID"},
        {{"repayments", db, "x"}, "“x”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        // The usage follows; the loan and repay commands' runs over three lines.
        EXPECT_TRUE(lines.size() == 2 || (lines.size() == 4 && (c.args[0] == "loan" || c.args[0] == "repay")))
            << r.err.toStdString();
        const QString first = lines.value(0);
        EXPECT_TRUE(first.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_EQ(EnglishIn(first, c.args + QStringList{"PATH", "NID", "LOANID", "add", "edit", "delete", "lend", "borrow"}), "")
            << r.err.toStdString();
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("用法：pvledger %1 ").arg(c.args[0])))
            << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(newDb));

    const LedgerResult unknown = RunLedger({"frobnicate", db});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.section('\n', 0, 0).contains("frobnicate")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains("用法：")) << unknown.err.toStdString();
}

TEST_F(LedgerMessages, ARefusalIsOneChineseLineNamingTheFileOrTheRecord)
{
    const QString missing = dir.file("没有.pvd");
    const QString folder = dir.file("文件夹.pvd");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString junk = dir.file("junk.pvd");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString longPath = LongPath();
    const QString longName = dir.file(QString(300, 'n') + ".pvd");
    const QString absDb = QFileInfo(db).absoluteFilePath();
    const QStringList post{"--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"};

    struct Case {
        const char* name;
        QStringList args;
        QString names;            // the file or record the line must name
        QStringList says;         // and what it says is wrong
        bool sqliteDetail = false;  // SQLite's own text may follow the Chinese
    };
    const Case cases[] = {
        {"missing file", {"info", missing}, missing, {"文件不存在"}},
        {"missing file, writing", QStringList{"post", missing} + post, missing, {"文件不存在"}},
        {"a folder", {"loans", folder}, folder, {"这不是一个文件"}},
        {"a folder, check", {"check", folder}, folder, {"这不是一个文件"}},
        {"not a database", {"info", junk}, junk, {"不是", "数据库文件"}},
        {"not a database, writing", {"delete", junk, "3"}, junk, {"不是", "数据库文件"}},
        {"path too long", {"info", longPath}, "", {"路径太长"}},
        {"name too long", {"query", longName, "1"}, "", {"文件名", "太长"}},
        {"create over a file", {"create", db}, absDb, {"已经存在"}},
        {"demo over a file", {"demo", db, "5"}, absDb, {"已经存在"}},
        {"create in a missing folder", {"create", dir.file("无/新.pvd")}, "", {"文件夹", "不存在"}},
        {"missing currency, loans", {"loans", db, "--currency", "9"}, absDb, {"9", "币种"}},
        {"missing currency, query", {"query", db, "--filter", "--currency", "9"}, absDb, {"9", "币种"}},
        {"missing currency, post", QStringList{"post", db, "--account", "1", "--currency", "9", "--amount", "1",
                                               "--date", "2020-01-01"},
         "9", {"币种"}},
        {"missing record", {"delete", db, "999999"}, "999999", {"收支记录"}},
        {"missing loan, repayments", {"repayments", db, "999999"}, "999999", {"借贷记录"}},
        {"missing loan, settle", {"settle", db, "999999"}, "999999", {"借贷记录"}},
        {"missing loan, repay", {"repay", "add", db, "999999", "--amount", "1", "--date", "2020-01-01", "--account", "1"},
         "999999", {"借贷记录"}},
        {"missing account, loan", {"loan", "add", db, "--action", "lend", "--person", "张三", "--amount", "5", "--date",
                                   "2020-01-01", "--due", "2020-02-01", "--account", "99"},
         "99", {"帐户"}},
        {"missing file, loan", {"settle", missing, "1"}, missing, {"文件不存在"}},
        {"a folder, repayments", {"repayments", folder, "1"}, folder, {"这不是一个文件"}},
        {"wrong condition", {"query", db, "nNoSuchColumn=1"}, "nNoSuchColumn", {"查询条件", "无效"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QString line = r.err.trimmed();
        EXPECT_FALSE(line.isEmpty());
        EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("用法："))) << r.err.toStdString();
        if (!c.names.isEmpty()) {
            EXPECT_TRUE(line.contains(c.names)) << r.err.toStdString();
        }
        for (const QString& word : c.says)
            EXPECT_TRUE(line.contains(word)) << r.err.toStdString();
        if (!c.sqliteDetail) {
            EXPECT_EQ(EnglishIn(line, c.args + QStringList{absDb, QFileInfo(c.args[1]).absoluteFilePath(), dir.path(),
                                                       QString(16, 'n')}),
                      "")
                << r.err.toStdString();
        }
    }
}

// A writer holding the file: a reader and a writer each name it and say it is in use, once.
TEST_F(LedgerMessages, ABusyDatabaseIsNamedOnce)
{
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList commands[] = {
        {"info", db},
        {"loans", db},
        {"post", db, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"},
        {"repayments", db, "1"},
        {"settle", db, "1"},
    };
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const LedgerResult r = RunLedger(command);
        EXPECT_EQ(r.code, 1);
        const QString line = r.err.trimmed();
        EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
        EXPECT_EQ(line.count(QStringLiteral("锁定")), 1) << r.err.toStdString();
        EXPECT_TRUE(line.contains(QFileInfo(db).absoluteFilePath())) << r.err.toStdString();
        EXPECT_EQ(EnglishIn(line, {QFileInfo(db).absoluteFilePath()}), "") << r.err.toStdString();
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// A file that can be written in a folder that cannot: the journal could not be made at the
// first write, so the writer refuses before it starts, naming the folder; a reader still reads.
TEST_F(LedgerMessages, AFileInAReadOnlyFolderIsRefusedForWriting)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    const QString folder = dir.file("只读");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + "/账本.pvd";
    ASSERT_TRUE(QFile::copy(db, file));
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const LedgerResult w =
        RunLedger({"post", file, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"});
    const LedgerResult r = RunLedger({"info", file});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(w.code, 1);
    EXPECT_TRUE(w.out.isEmpty());
    EXPECT_FALSE(w.err.trimmed().contains('\n')) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(QStringLiteral("只读"))) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(folder)) << w.err.toStdString();
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}
