// What pvledger says when it will not run: one Chinese line naming the file (the server
// database), the record or the option; after a wrong command line the command's usage and status 2, after a refusal status 1.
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
// Each test gets its own folder and its own demo ledger, so a command that did write would spoil
// no other test. The tests run pvledger through RunLedger and judge its exit status, its two
// output streams and the ledger's bytes before and after.
class LedgerMessages : public ::testing::Test {
public:
    // Must stay declared before db: members are initialised in the order of declaration, and the
    // ledger's name is built from this folder.
    TestDir dir;
    QString db = TestLedgerName(dir.file("家庭.pvd"));

    // A fatal failure here makes googletest skip the test body, so no test runs against a ledger
    // that was never made.
    void SetUp() override { ASSERT_EQ(RunLedger({"demo", db, "200"}).code, 0); }

    // A file at a path of more bytes than the database accepts, each name short.
    QString LongPath() const
    {
        // The limit under test counts bytes, not characters, hence toUtf8(). Each round adds 15
        // bytes (a slash, two characters of three bytes each, eight letters), so the folder ends
        // between 600 and 614 bytes while every added name stays far below a file system's limit
        // for one name.
        QString folder = dir.path();
        while (folder.toUtf8().size() < 600)
            folder += QStringLiteral("/目录abcdefgh");
        // EXPECT and not ASSERT, here and below: ASSERT_* returns without a value, which does not
        // compile in a function returning QString.
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/长.pvd";
        // A ledger file to copy there, also when the tests' ledger is on the server.
        const QString source = IsServerDatabaseName(db) ? dir.file("文件.pvd") : db;
        // With a file ledger the source is db itself, already made by SetUp; creating it again
        // would be refused. On a server there is no file to copy, so one is made first.
        if (source != db)
            EXPECT_EQ(RunLedger({"create", source}).code, 0);
        EXPECT_TRUE(QFile::copy(source, file));
        return file;
    }
};

// The words left once the paths and option names are taken out: English there is a fault.
std::string EnglishIn(QString line, QStringList echoed)
{
    // Longest first, so that a path goes before a part of it.
    std::sort(echoed.begin(), echoed.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    // With "/tmp/a" taken out before "/tmp/a/b.pvd", the line would keep "/b.pvd" and its "pvd"
    // would count as an English word. The line is a copy, so the caller's text stays whole for the
    // failure message.
    for (const QString& p : echoed)
        if (!p.isEmpty())
            line.remove(p);
    // Takes out option names that the message brings in by itself, such as the missing option
    // after an incomplete command, which the caller's arguments do not hold.
    static const QRegularExpression option("--[a-z]+");
    line.remove(option);
    // The ledger's own names of things stand as they are (a server database's tables named too).
    for (const char* name : {"YYYY-MM-DD", "nID", "InOut", "Account", "Currency", "InExpSubSort", "InExpSort", "System",
                             "Loanbook", "LNReturn", "ImportedRow", "ImportRule", "ImportMapping"})
        line.remove(QLatin1String(name));
    // Three ASCII letters in a row make a word, so short marks such as N or ID pass without being
    // listed.
    static const QRegularExpression word("[A-Za-z]{3,}");
    const auto m = word.match(line);
    // Returns the first word left over, not a bool: compared with "", a failure prints the very
    // word that should not be there.
    return m.hasMatch() ? m.captured().toStdString() : std::string();
}
}  // namespace

// Runs a table of wrong command lines. Each must give status 2, nothing on standard output, the
// reason in the first error line and the usage of that same command after it.
TEST_F(LedgerMessages, AWrongCommandLineSaysWhatAndShowsTheUsage)
{
    // One wrong command line and the text its first error line must hold. Where the bad value is a
    // single letter or digit, the expected text includes the Chinese quotes, as in “x”, since a
    // bare x could be matched by a letter of the path.
    struct Case {
        QStringList args;
        const char* says;  // in the first line
    };
    const QString newDb = dir.file("新.pvd");
    const QByteArray dbText = db.toUtf8();  // outlives the table that points into it
    // The rows cover a missing path or id, an option without its value, an unknown option, a value
    // of the wrong form, an argument too many and a repeated option. In the last row --remark
    // takes the word "--amount" as its text; what remains is --amount 5 and --amount 6, so it is
    // --amount that is reported as given twice.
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
        {{"check", db, db}, dbText.constData()},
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
        // An option where the new file's name belongs makes no file named after it.
        {{"create", "--json"}, "PATH"},
        // An option given twice is refused, never taken last-wins.
        {{"post", db, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01", "--amount", "2"},
         "选项 --amount 只能给出一次"},
        {{"edit", db, "3", "--remark", "一", "--remark", "二"}, "选项 --remark 只能给出一次"},
        {{"delete", db, "3", "--json", "--json"}, "选项 --json 只能给出一次"},
        {{"query", db, "--filter", "--from", "2015-01-01", "--from", "2016-01-01"}, "选项 --from 只能给出一次"},
        {{"query", db, "1", "--sort", "1027", "--sort", "1028"}, "选项 --sort 只能给出一次"},
        {{"loans", db, "--currency", "1", "--currency", "2"}, "选项 --currency 只能给出一次"},
        {{"repayments", db, "1", "--json", "--json"}, "选项 --json 只能给出一次"},
        {{"info", db, "--json", "--json"}, "选项 --json 只能给出一次"},
        {{"repay", "edit", db, "1", "--remark", "--amount", "--amount", "5", "--amount", "6"}, "选项 --amount 只能给出一次"},
    };
    for (const Case& c : cases) {
        // Puts the command into every failure message of this round; without it a failing row
        // could not be told from the others.
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // Empty parts are skipped so that the final line break does not count as a line. Two lines
        // are the reason and a usage of one line; four are the reason and a usage of three.
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts);
        // The usage follows; the loan and repay commands' runs over three lines.
        EXPECT_TRUE(lines.size() == 2 || (lines.size() == 4 && (c.args[0] == "loan" || c.args[0] == "repay")))
            << r.err.toStdString();
        // value(0) gives an empty string when nothing was printed, where operator[] would be out
        // of range; the checks below then fail in the ordinary way and the loop goes on.
        const QString first = lines.value(0);
        EXPECT_TRUE(first.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        // The message may repeat what was typed and use the usage's own placeholders and
        // subcommand words, so these are taken out before looking for English.
        EXPECT_EQ(EnglishIn(first, c.args + QStringList{"PATH", "NID", "LOANID", "add", "edit", "delete", "lend", "borrow"}), "")
            << r.err.toStdString();
        // The space after the command name is part of the check: a usage for "loans" does not pass
        // as one for "loan".
        EXPECT_TRUE(lines.value(1).startsWith(QStringLiteral("用法：pvledger %1 ").arg(c.args[0])))
            << r.err.toStdString();
    }
    // Two rows run demo on this name, one without N and one with "ten". Nothing in the loop
    // removes files, so a single look at the end covers both.
    EXPECT_FALSE(QFile::exists(newDb));

    // Kept out of the table because a command that does not exist has no usage beginning with its
    // name; here it is enough that some usage is shown.
    const LedgerResult unknown = RunLedger({"frobnicate", db});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(unknown.err.section('\n', 0, 0).contains("frobnicate")) << unknown.err.toStdString();
    EXPECT_TRUE(unknown.err.contains("用法：")) << unknown.err.toStdString();
}

// Runs well-formed commands that the ledger or the file system makes impossible. After each one
// the demo ledger must be unchanged, also when the command was aimed at another file.
TEST_F(LedgerMessages, ARefusalIsOneChineseLineNamingTheFileOrTheRecord)
{
    const QString missing = dir.file("没有.pvd");
    // A folder whose name ends like a ledger's, so the name alone does not tell it from a file.
    const QString folder = dir.file("文件夹.pvd");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString junk = dir.file("junk.pvd");
    {
        // 4096 bytes without the header that begins every SQLite database. The block ends the
        // QFile's life, which writes out and closes the file before pvledger opens it.
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const QString longPath = LongPath();
    // One name of 304 bytes, beyond the 255 that common file systems allow. LongPath tests the
    // other limit: a long path made of short names.
    const QString longName = dir.file(QString(300, 'n') + ".pvd");
    // The ledger's name in the form the messages print it, which differs between a file and a
    // server database; the rows below compare with this and not with db.
    const QString absDb = ShownName(db);
    // A ledger there already: a file is never overwritten, nor a server database's tables.
    const QString there = TestOnServer() ? QStringLiteral("已经有账本的表") : QStringLiteral("已经存在");
    // The options of a posting that would succeed on a good ledger, so that the refusal can come
    // only from the file it is aimed at.
    const QStringList post{"--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"};

    // One refusal. An empty names leaves out the check for a name, as in the rows with a path too
    // long; every entry of says must occur in the line.
    struct Case {
        const char* name;
        QStringList args;
        QString names;            // the file or record the line must name
        QStringList says;         // and what it says is wrong
        // Rows that leave this out get false. Where it is true the English check is skipped,
        // because the engine's explanation of a bad condition is in English.
        bool sqliteDetail = false;  // SQLite's own text may follow the Chinese
    };
    // Amounts are kept in hundredths, and the largest, 21,474,836.47, is 2147483647 of them, the
    // top of a signed 32-bit integer. 30000000 would be 3000000000 hundredths. -21474836.48 would
    // still fit such an integer, yet it is refused too: the range is the same on both sides of
    // zero.
    const Case cases[] = {
        {"missing file", {"info", missing}, missing, {"文件不存在"}},
        {"missing file, writing", QStringList{"post", missing} + post, missing, {"文件不存在"}},
        {"a folder", {"loans", folder}, folder, {"这不是一个文件"}},
        {"a folder, check", {"check", folder}, folder, {"这不是一个文件"}},
        {"not a database", {"info", junk}, junk, {"不是", "数据库文件"}},
        {"not a database, writing", {"delete", junk, "3"}, junk, {"不是", "数据库文件"}},
        {"path too long", {"info", longPath}, "", {"路径太长"}},
        {"name too long", {"query", longName, "1"}, "", {"文件名", "太长"}},
        {"create over a file", {"create", db}, absDb, {there}},
        {"demo over a file", {"demo", db, "5"}, absDb, {there}},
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
        // An amount beyond what the ledger stores is refused, never cut to fit; the line names
        // the largest amount.
        {"amount beyond the ledger, post", QStringList{"post", db, "--account", "1", "--currency", "1", "--amount",
                                                       "99999999999", "--date", "2020-01-01"},
         "99999999999", {"21,474,836.47"}},
        {"negative amount beyond the ledger, post", QStringList{"post", db, "--account", "1", "--currency", "1",
                                                                "--amount", "-21474836.48", "--date", "2020-01-01"},
         "-21474836.48", {"21,474,836.47"}},
        {"amount with an exponent, edit", {"edit", db, "3", "--amount", "1e12"}, "1e12", {"21,474,836.47"}},
        {"opening beyond the ledger", QStringList{"post", db, "--account", "1", "--currency", "1", "--amount", "1",
                                                  "--date", "2020-01-01", "--opening", "30000000@2014-01-01"},
         "30000000", {"21,474,836.47"}},
        {"amount beyond the ledger, loan", {"loan", "add", db, "--action", "lend", "--person", "张三", "--amount",
                                            "99999999999", "--date", "2020-01-01", "--due", "2020-02-01", "--account", "1"},
         "99999999999", {"21,474,836.47"}},
        {"amount beyond the ledger, loan edit", {"loan", "edit", db, "1", "--amount", "21474836.48"}, "21474836.48",
         {"21,474,836.47"}},
        {"opening beyond the ledger, loan", {"loan", "add", db, "--action", "lend", "--person", "张三", "--amount",
                                             "5", "--date", "2020-01-01", "--due", "2020-02-01", "--account", "1",
                                             "--opening", "99999999999@2014-01-01"},
         "99999999999", {"21,474,836.47"}},
        {"amount beyond the ledger, repay", {"repay", "add", db, "1", "--amount", "99999999999", "--date",
                                             "2020-01-01", "--account", "1"},
         "99999999999", {"21,474,836.47"}},
        {"amount beyond the ledger, repay edit", {"repay", "edit", db, "1", "--amount", "30000000"}, "30000000",
         {"21,474,836.47"}},
    };
    // Taken once, before the first command. Since every row must leave the ledger as it was, the
    // same bytes serve for all of them.
    const QByteArray before = LedgerBytes(db);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerResult r = RunLedger(c.args);
        EXPECT_EQ(r.code, 1) << r.err.toStdString();
        // Compared inside the loop, so that the row which changed the ledger is named by the
        // trace.
        EXPECT_EQ(LedgerBytes(db), before);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // trimmed() drops the final line break; a line break still found after that means a second
        // line.
        const QString line = r.err.trimmed();
        EXPECT_FALSE(line.isEmpty());
        EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
        // The command line was right, so showing the usage would point the user at the wrong
        // mistake.
        EXPECT_FALSE(line.contains(QStringLiteral("用法："))) << r.err.toStdString();
        if (!c.names.isEmpty()) {
            EXPECT_TRUE(line.contains(c.names)) << r.err.toStdString();
        }
        for (const QString& word : c.says)
            EXPECT_TRUE(line.contains(word)) << r.err.toStdString();
        if (!c.sqliteDetail) {
            // Besides the arguments, the message may show a path made absolute or the test's
            // folder. The run of sixteen n's takes out pieces of the 304-byte name if it is shown
            // cut. For loan and repay the second argument is a subcommand and not a path; there
            // the ledger is covered by the arguments and absDb.
            EXPECT_EQ(EnglishIn(line, c.args + QStringList{absDb, QFileInfo(c.args[1]).absoluteFilePath(), dir.path(),
                                                       QString(16, 'n')}),
                      "")
                << r.err.toStdString();
        }
    }
}

// A writer holding the file: a reader and a writer each name it and say it is in use, once.
// On a server a reader is never held up; a writer that waited too long names the server, once.
TEST_F(LedgerMessages, ABusyDatabaseIsNamedOnce)
{
    // The two kinds of ledger lock differently, so each has its own branch: on a server readers
    // must succeed, while a locked file refuses both readers and writers.
    if (TestOnServer()) {
        // This connection belongs to the test process and keeps its transaction open while each
        // pvledger runs as a process of its own, as another computer would.
        Connection holder(db);
        holder.BeginTrans();
        const struct {
            QStringList args;
            // Chooses what is expected: false means the command must succeed in spite of the
            // holder, true that it must be refused.
            bool writes;
        } commands[] = {
            {{"info", db}, false},
            {{"loans", db}, false},
            {{"post", db, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"}, true},
            {{"repayments", db, "1"}, false},
            {{"settle", db, "1"}, true},
        };
        const QByteArray before = LedgerBytes(db);
        for (const auto& c : commands) {
            SCOPED_TRACE(c.args.join(' ').toStdString());
            const LedgerResult r = RunLedger(c.args);
            if (!c.writes) {
                // A reader has no more to prove than its success, so the checks of the error line
                // are left to the writers.
                EXPECT_EQ(r.code, 0) << r.err.toStdString();
                continue;
            }
            EXPECT_EQ(r.code, 1);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            const QString line = r.err.trimmed();
            EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
            // Counting to exactly one catches a message that is wrapped and repeated on its way
            // up, which contains() would let pass. The same holds for the name below.
            EXPECT_EQ(line.count(QStringLiteral("正被另一台电脑修改")), 1) << r.err.toStdString();
            EXPECT_EQ(line.count(ShownName(db)), 1) << r.err.toStdString();
            EXPECT_EQ(EnglishIn(line, {ShownName(db)}), "") << r.err.toStdString();
        }
        // The holder changed nothing, so ending its transaction alters no data, and the comparison
        // after it shows whether one of the refused writers got through.
        holder.RollbackTrans();
        EXPECT_EQ(LedgerBytes(db), before);
        return;
    }
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.toUtf8().constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // EXCLUSIVE takes the lock at once. A plain BEGIN waits for the first statement before locking
    // anything, and IMMEDIATE would still let readers in, so info, loans and repayments would not
    // be refused.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const QStringList commands[] = {
        {"info", db},
        {"loans", db},
        {"post", db, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"},
        {"repayments", db, "1"},
        {"settle", db, "1"},
    };
    // Readers and writers share one list here, since all five must fail in the same way.
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const LedgerResult r = RunLedger(command);
        EXPECT_EQ(r.code, 1);
        const QString line = r.err.trimmed();
        EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
        EXPECT_EQ(line.count(QStringLiteral("锁定")), 1) << r.err.toStdString();
        EXPECT_TRUE(line.contains(QFileInfo(db).absoluteFilePath())) << r.err.toStdString();
        // Only the path is taken out, not the arguments: the message about a lock has no reason to
        // repeat an option.
        EXPECT_EQ(EnglishIn(line, {QFileInfo(db).absoluteFilePath()}), "") << r.err.toStdString();
    }
    // Nothing was written under the lock, so the rollback does no more than release it before the
    // handle is closed.
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// A file that can be written in a folder that cannot: the journal could not be made at the
// first write, so the writer refuses before it starts, naming the folder; a reader still reads.
TEST_F(LedgerMessages, AFileInAReadOnlyFolderIsRefusedForWriting)
{
    // Permission bits do not stop root, so the posting would succeed and the test would fail for
    // no fault of pvledger.
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    SKIP_ON_SERVER("a read-only folder");
    const QString folder = dir.file("只读");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString file = folder + "/账本.pvd";
    ASSERT_TRUE(QFile::copy(db, file));
    // Read and execute without write: files in the folder can be found and opened, but none can be
    // created there. The copied ledger keeps its own write permission, so it is the folder that
    // stands in the way.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const LedgerResult w =
        RunLedger({"post", file, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"});
    // Both commands run before the permissions are put back, and the results are judged after
    // that. The folder is thus writable again whatever the checks say, and the temporary files can
    // be removed.
    const LedgerResult r = RunLedger({"info", file});
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(w.code, 1);
    EXPECT_TRUE(w.out.isEmpty());
    EXPECT_FALSE(w.err.trimmed().contains('\n')) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(QStringLiteral("只读"))) << w.err.toStdString();
    EXPECT_TRUE(w.err.contains(folder)) << w.err.toStdString();
    // Reading needs no journal, so the same folder must not stop info.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

// A disk with no byte free (a test VFS preloaded into pvledger reports SQLITE_FULL as the engine
// reports ENOSPC): every writing command says so in one line naming the file and saying that
// nothing was saved, prints no id, and leaves the file as it was.
TEST_F(LedgerMessages, AFullDiskIsNamedAndNothingIsSaved)
{
    SKIP_ON_SERVER("a full disk under the file (a test VFS in pvledger)");
    // Turns a query for one id into an argument. It also expects the id to be above zero, so a
    // demo ledger lacking the wanted record is reported here and not as a puzzling refusal later.
    const auto id = [&](const char* sql) {
        const std::int64_t v = SqlScalar(db, QString::fromUtf8(sql));
        EXPECT_GT(v, 0) << sql;
        return QString::number(v);
    };
    // An open loan (nOK=0) that has a repayment, so one loan serves the rows for editing,
    // deleting, settling and repaying.
    const QString loan = id("SELECT min(nLNID) FROM LNReturn JOIN Loanbook ON Loanbook.nID=nLNID WHERE nOK=0");
    // The temporary QByteArray lives until the end of the whole expression, so the pointer from
    // constData() stays valid during the call.
    const QString repayment = id(QString("SELECT min(nID) FROM LNReturn WHERE nLNID=%1").arg(loan).toUtf8().constData());
    // Movements of type 1 belong to no loan. The generic edit and delete refuse a loan's
    // movements, which would hide the full disk behind another message.
    const QString movement = id("SELECT max(nID) FROM InOut WHERE nType=1");
    const QString early = id("SELECT nID FROM InOut WHERE nType=1 ORDER BY nDate, nSerial LIMIT 1");
    // Makes sure there is a settled loan for the reopen row. It picks one without repayments, so
    // the loan chosen above, which has one, stays open.
    ASSERT_EQ(RunLedger({"settle", db, id("SELECT max(nID) FROM Loanbook WHERE nOK=0 AND nID NOT IN (SELECT nLNID "
                                          "FROM LNReturn)")})
                  .code,
              0);
    const QString settled = id("SELECT max(nID) FROM Loanbook WHERE nOK=1");
    const QString newDb = dir.file("新.pvd");
    const QString absDb = QFileInfo(db).absoluteFilePath();
    const QStringList loanAdd{"--action", "lend", "--person", "张三", "--amount", "5", "--date", "2016-06-01", "--due",
                              "2016-09-01", "--account", "1"};
    // names is the file the line must name: the demo ledger, or for create and demo the new file
    // that could not be made.
    const struct {
        QStringList args;
        QString names;
    } cases[] = {
        {{"post", db, "--account", "1", "--currency", "1", "--amount", "-5", "--date", "2016-06-01"}, absDb},
        // A chain without an opening row: the opening row goes with the refused posting.
        {{"post", db, "--account", "4", "--currency", "1", "--amount", "5", "--date", "2016-06-01"}, absDb},
        {{"edit", db, early, "--amount", "7", "--date", "2017-01-01"}, absDb},
        {{"delete", db, movement}, absDb},
        {QStringList{"loan", "add", db} + loanAdd, absDb},
        {{"loan", "edit", db, loan, "--amount", "1"}, absDb},
        {{"loan", "delete", db, loan}, absDb},
        {{"settle", db, loan}, absDb},
        {{"reopen", db, settled}, absDb},
        {{"repay", "add", db, loan, "--amount", "1", "--date", "2017-06-01", "--account", "1"}, absDb},
        {{"repay", "edit", db, repayment, "--amount", "1"}, absDb},
        {{"repay", "delete", db, repayment}, absDb},
        {{"create", newDb}, QFileInfo(newDb).absoluteFilePath()},
        {{"demo", newDb, "100"}, QFileInfo(newDb).absoluteFilePath()},
    };
    const QByteArray before = FileBytes(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The second argument runs this command on a disk with no free byte; the setup above ran
        // without it and could write.
        const LedgerResult r = RunLedger(c.args, DiskWithFreeBytes(0));
        EXPECT_EQ(r.code, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QString line = r.err.trimmed();
        EXPECT_FALSE(line.contains('\n')) << r.err.toStdString();
        EXPECT_TRUE(line.contains(c.names)) << r.err.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("磁盘已满"))) << r.err.toStdString();
        EXPECT_TRUE(line.contains(QStringLiteral("本次操作没有保存任何内容"))) << r.err.toStdString();
        // This text ends the notice that an opening row was made. The row is undone together with
        // the refused posting, so announcing it would be false.
        EXPECT_FALSE(line.contains(QStringLiteral("开户。"))) << r.err.toStdString();
        EXPECT_EQ(FileBytes(db), before);
        // A journal left behind would make the next program to open the ledger roll it back first.
        EXPECT_FALSE(QFile::exists(db + "-journal"));
        // Checked after every row because create and demo use the same name: a piece left by
        // create would make demo fail for an existing file and not for the full disk.
        EXPECT_FALSE(QFile::exists(newDb));
    }
    // The same commands with room enough go through: the shim itself refuses nothing else.
    const LedgerResult room = RunLedger(cases[0].args, DiskWithFreeBytes(100000000));
    EXPECT_EQ(room.code, 0) << room.err.toStdString();
}

// An argument that is not UTF-8 is refused, never stored or looked up with U+FFFD in place of
// its bytes. QProcess passes only UTF-8, so the bytes come from the shell's printf.
TEST_F(LedgerMessages, AnArgumentThatIsNotUtf8IsRefused)
{
    // The shell script receives "sh" as $0 and the program with its arguments as "$@"; printf
    // turns the octal escapes into raw bytes for one more argument at the end. exec replaces the
    // shell, so the exit code is pvledger's own.
    const auto run = [&](QStringList args, const char* octal) {
        QProcess p;
        p.setProgram("/bin/sh");
        args.prepend(QCoreApplication::applicationDirPath() + "/pvledger");
        p.setArguments(QStringList{"-c", QString("exec \"$@\" \"$(printf '%1')\"").arg(QString::fromLatin1(octal)), "sh"}
                       + args);
        p.start();
        EXPECT_TRUE(p.waitForFinished(60000));
        // Bytes that are not UTF-8 turn into U+FFFD when decoded here, so the later check for that
        // character also catches a message that repeats the raw bytes.
        return LedgerResult{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                            QString::fromUtf8(p.readAllStandardError())};
    };
    const QStringList post{"post", db, "--account", "1", "--currency", "1", "--amount", "1", "--date", "2020-01-01"};
    const QStringList loan{"loan", "add", db, "--action", "lend", "--amount", "5", "--date", "2020-01-01", "--due",
                           "2020-02-01", "--account", "1"};
    // \344\275 are the first two of the three bytes of 你. \300\257 spells a slash in two bytes
    // where one is required, and \355\240\200 would be U+D800, half of a surrogate pair.
    // \325\305\310\375 is 张三 in GBK.
    const struct {
        const char* name;
        QStringList args;  // the bytes follow as the last argument
        const char* octal;
        const char* option;
    } cases[] = {
        {"a byte that starts nothing", post + QStringList{"--remark"}, "\\377", "--remark"},
        {"a cut sequence", post + QStringList{"--remark"}, "\\344\\275", "--remark"},
        {"a lone continuation", post + QStringList{"--remark"}, "\\200abc", "--remark"},
        {"an overlong slash", post + QStringList{"--remark"}, "\\300\\257", "--remark"},
        {"a surrogate", post + QStringList{"--remark"}, "\\355\\240\\200", "--remark"},
        {"GBK text", loan + QStringList{"--person"}, "\\325\\305\\310\\375", "--person"},
        {"in an edit", {"edit", db, "3", "--remark"}, "\\377", "--remark"},
        {"in a query", {"loans", db, "--person"}, "\\377", "--person"},
    };
    const QByteArray before = LedgerBytes(db);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LedgerResult r = run(c.args, c.octal);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        const QString first = r.err.section('\n', 0, 0);
        EXPECT_TRUE(first.contains("UTF-8")) << r.err.toStdString();
        // The bytes themselves cannot be shown, so the option before them is what tells the user
        // which argument to mend.
        EXPECT_TRUE(first.contains(QString::fromUtf8(c.option))) << r.err.toStdString();
        EXPECT_FALSE(first.contains(QChar(0xFFFD))) << r.err.toStdString();
        EXPECT_EQ(LedgerBytes(db), before);
    }
    // Text in UTF-8 goes through as typed.
    EXPECT_EQ(run(post + QStringList{"--remark"}, "\\344\\275\\240\\345\\245\\275").code, 0);
    // Exactly one row holds the remark: the good posting was stored with its text intact. The
    // refused rows are covered by the byte comparison in the loop.
    EXPECT_EQ(SqlScalar(db, "SELECT count(*) FROM InOut WHERE sRemark='你好'"), 1);
}
