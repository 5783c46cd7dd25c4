// pvledger on a ledger named by a server database (postgresql://…) beside one in a file: a
// password written into the name refused and never repeated; create, check, post, query and
// register on the test server; copy of a whole ledger file→server→file with its keys.
#include "LedgerRun.h"
#include "ServerDatabase.h"
#include "TestSupport.h"

#include <QJsonDocument>
#include <QProcess>
#include <QFile>
#include <QCoreApplication>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {
const char kSecret[] = "s3cret-Pw";

// Every table of a whole ledger, as each row reads, for "the same ledger" after a copy.
QString Dump(const QString& file)
{
    QStringList out;
    for (const char* table : {"InOut", "Account", "[Currency]", "InExpSort", "InExpSubSort", "System", "Loanbook",
                              "LNReturn", "ImportedRow", "ImportRule", "ImportMapping"})
        out << QString::fromLatin1(table) + QLatin1Char('\n') +
                   SqlText(file, QStringLiteral("SELECT * FROM %1 ORDER BY nID").arg(QLatin1String(table)));
    return out.join(QStringLiteral("\n\n"));
}

// A demo ledger with rows in the import's tables too, which a copy must carry as well.
void MakeFullLedger(const QString& file)
{
    ASSERT_EQ(RunLedger({"demo", file, "400"}).code, 0);
    SqlExec(file, "INSERT INTO ImportRule (nSerial, nField, nMatch, sText, nSubSortID, nAccountID) "
                  "VALUES (1, 0, 0, '星巴克', 3, -1);"
                  "INSERT INTO ImportMapping (sName, sEncoding, sSeparator, nSkipRows, nDateColumn, sDateFormat, "
                  "nAmountColumn, nIncomeColumn, nExpenseColumn, nDescriptionColumn, nCounterpartyColumn, "
                  "nTransactionNoColumn) VALUES ('某银行', 'GBK', ',', 1, 0, 'yyyy-MM-dd', 1, -1, -1, 2, 3, 4);"
                  "INSERT INTO ImportedRow (sSource, sTransactionNo, nInOutID) VALUES ('alipay', 'T1', 7);"
                  "UPDATE InOut SET fConversionInOut = 0.1 WHERE nID = 5;"
                  // A key left free by a deletion stays free in the copy.
                  "INSERT INTO InExpSort (nID, sName, nType, nSerial) "
                  "VALUES (40, '旅行', 1, 9);");
}
}  // namespace

TEST(ServerNameCli, APasswordInTheNameIsRefusedAndNeverRepeated)
{
    TestDir dir;
    const QString file = dir.file("a.pvd");
    ASSERT_EQ(RunLedger({"create", file}).code, 0);
    const QStringList names = {
        QStringLiteral("postgresql://jia:%1@127.0.0.1:1/ledger").arg(QLatin1String(kSecret)),
        QStringLiteral("postgresql://127.0.0.1:1/ledger?sslmode=require&password=%1").arg(QLatin1String(kSecret)),
    };
    for (const QString& name : names) {
        const std::vector<QStringList> commands = {
            {"create", name},
            {"info", name},
            {"check", name},
            {"query", name, "1=1"},
            {"register", name},
            {"post", name, "--account", "0", "--currency", "1", "--amount", "5", "--date", "2030-01-01"},
            {"copy", file, name},
            {"copy", name, dir.file("b.pvd")},
        };
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const LedgerResult r = RunLedger(args);
            EXPECT_EQ(r.code, 2);
            EXPECT_TRUE(r.err.contains(QStringLiteral("本程序不接受写在名字里的密码"))) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains(QLatin1String(kSecret)) || r.err.contains(QLatin1String(kSecret)))
                << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.file("b.pvd")));
    // A remark is text to keep, not a database, whatever it looks like.
    const LedgerResult remark = RunLedger({"post", file, "--account", "0", "--currency", "1", "--amount", "5", "--date",
                                           "2030-01-01", "--remark", "postgresql://a:b@c/d", "--opening", "0@2030-01-01"});
    EXPECT_EQ(remark.code, 0) << remark.err.toStdString();
}

TEST(ServerNameCli, CopyToANewFileKeepsEveryRowAndKey)
{
    TestDir dir;
    const QString a = dir.file("a.pvd"), b = dir.file("b.pvd");
    MakeFullLedger(a);
    const LedgerResult copy = RunLedger({"copy", a, b});
    ASSERT_EQ(copy.code, 0) << copy.err.toStdString();
    EXPECT_TRUE(copy.out.contains(QStringLiteral("InOut 400 行"))) << copy.out.toStdString();
    EXPECT_EQ(Dump(b), Dump(a));
    EXPECT_EQ(RunLedger({"check", b}).code, 0);
    // The keys go on after the copied ones.
    const LedgerResult post = RunLedger({"post", b, "--account", "1", "--currency", "1", "--amount", "1", "--date",
                                         "2030-01-01"});
    ASSERT_EQ(post.code, 0) << post.err.toStdString();
    EXPECT_GT(post.out.trimmed().toLongLong(), SqlScalar(a, "SELECT max(nID) FROM InOut"));

    // A file already there is never written; nor is a copy onto itself.
    const QByteArray before = FileBytes(b);
    const LedgerResult again = RunLedger({"copy", a, b});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("文件已经存在"))) << again.err.toStdString();
    EXPECT_EQ(FileBytes(b), before);
    EXPECT_EQ(RunLedger({"copy", a, a}).code, 2);
    // A source that is no ledger leaves no target behind.
    const LedgerResult missing = RunLedger({"copy", dir.file("none.pvd"), dir.file("c.pvd")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_FALSE(QFile::exists(dir.file("c.pvd")));
}

TEST(ServerNameCli, AServerThatDoesNotAnswerIsNamedWithoutItsPassword)
{
    // Port 1 on this computer: nothing listens there.
    const LedgerResult r = RunLedger({"check", "postgresql://jia@127.0.0.1:1/ledger?connect_timeout=3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("jia@127.0.0.1:1/ledger"))) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
}

// ------------------------------------------------------------------ on the test server

TEST(ServerLedgerCli, CreateCheckPostQueryAndRegister)
{
    SKIP_WITHOUT_SERVER();
    ServerDatabase server("cli");
    ASSERT_TRUE(server.Made());
    const QString name = server.Name();
    const LedgerResult created = RunLedger({"create", name});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();
    EXPECT_TRUE(created.out.contains(QStringLiteral("币种 1：人民币"))) << created.out.toStdString();
    // A second create finds the tables and changes nothing.
    const QString before = server.Query("SELECT count(*) FROM account");
    const LedgerResult twice = RunLedger({"create", name});
    EXPECT_EQ(twice.code, 1);
    EXPECT_TRUE(twice.err.contains(QStringLiteral("已经有账本的表"))) << twice.err.toStdString();
    EXPECT_EQ(server.Query("SELECT count(*) FROM account"), before);

    const LedgerResult post = RunLedger({"post", name, "--account", "1", "--currency", "1", "--amount", "-12.34", "--date",
                                         "2030-01-02", "--subsort", "1", "--remark", "O'Brien 的午餐", "--opening",
                                         "100@2030-01-01"});
    ASSERT_EQ(post.code, 0) << post.err.toStdString();
    const QString id = post.out.trimmed();
    EXPECT_EQ(server.Query(QStringLiteral("SELECT ninout, nsurplus, sremark FROM inout WHERE nid = %1").arg(id)),
              QStringLiteral("-1234|8766|O'Brien 的午餐"));

    const LedgerResult query = RunLedger({"query", name, "InOut.nAccountID=1"});
    EXPECT_EQ(query.code, 0) << query.err.toStdString();
    EXPECT_TRUE(query.out.contains(QStringLiteral("O'Brien 的午餐"))) << query.out.toStdString();
    const LedgerResult reg = RunLedger({"register", name, "--account", "1", "--currency", "1"});
    EXPECT_EQ(reg.code, 0) << reg.err.toStdString();
    EXPECT_TRUE(reg.out.contains(QStringLiteral("2030-01-02\t支出"))) << reg.out.toStdString();
    const LedgerResult check = RunLedger({"check", name});
    EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("服务器数据库的存储由服务器自己负责"))) << check.out.toStdString();
    // What is shown names the server without the test role's password file or anything else.
    EXPECT_TRUE(RunLedger({"info", name}).out.contains(QStringLiteral("数据库：pvtest@127.0.0.1:")));
}

TEST(ServerLedgerCli, CopyFileToServerAndBackGivesTheSameLedger)
{
    SKIP_WITHOUT_SERVER();
    TestDir dir;
    const QString a = dir.file("a.pvd"), back = dir.file("back.pvd");
    MakeFullLedger(a);
    ServerDatabase server("copy");
    ASSERT_TRUE(server.Made());
    const LedgerResult there = RunLedger({"copy", a, server.Name()});
    ASSERT_EQ(there.code, 0) << there.err.toStdString();
    EXPECT_EQ(server.Query("SELECT count(*) FROM inout"), QStringLiteral("400"));
    EXPECT_EQ(server.Query("SELECT nid FROM inexpsort WHERE sname = '旅行'"), QStringLiteral("40"));
    const LedgerResult checkThere = RunLedger({"check", server.Name()});
    EXPECT_EQ(checkThere.code, 0) << checkThere.out.toStdString() << checkThere.err.toStdString();

    const LedgerResult home = RunLedger({"copy", server.Name(), back});
    ASSERT_EQ(home.code, 0) << home.err.toStdString();
    EXPECT_EQ(Dump(back), Dump(a));
    EXPECT_EQ(RunLedger({"check", back}).code, 0);

    // The server's keys go on after the copied ones.
    const LedgerResult post = RunLedger({"post", server.Name(), "--account", "1", "--currency", "1", "--amount", "1",
                                         "--date", "2030-01-01"});
    ASSERT_EQ(post.code, 0) << post.err.toStdString();
    EXPECT_GT(post.out.trimmed().toLongLong(), SqlScalar(a, "SELECT max(nID) FROM InOut"));

    // A server database that already holds a ledger is refused and left as it was.
    const QString count = server.Query("SELECT count(*) FROM inout");
    const LedgerResult onto = RunLedger({"copy", a, server.Name()});
    EXPECT_EQ(onto.code, 1);
    EXPECT_TRUE(onto.err.contains(QStringLiteral("已经有账本的表"))) << onto.err.toStdString();
    EXPECT_EQ(server.Query("SELECT count(*) FROM inout"), count);
}

TEST(ServerLedgerCli, AFailedCopyLeavesTheServerDatabaseEmpty)
{
    SKIP_WITHOUT_SERVER();
    TestDir dir;
    const QString a = dir.file("a.pvd");
    MakeFullLedger(a);
    // A row the server cannot take (a text where the schema keeps a whole number) fails the copy
    // half way through: the tables made before it go with it.
    SqlExec(a, "UPDATE Loanbook SET nOK = 'kaputt' WHERE nID = (SELECT max(nID) FROM Loanbook)");
    ServerDatabase server("fail");
    ASSERT_TRUE(server.Made());
    const LedgerResult r = RunLedger({"copy", a, server.Name()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("没有复制任何内容"))) << r.err.toStdString();
    EXPECT_EQ(server.Query("SELECT count(*) FROM information_schema.tables WHERE table_schema = current_schema()"),
              QStringLiteral("0"));
}

// The totals summed on the server are the file's, cent for cent: each conversion rounded once
// (halves away from zero), transfers left out, the currencies
// mixed or not, conditions that need the joined names; both the summed totals and those of the rows.
TEST(ServerLedgerCli, QueryTotalsOnTheServerAreTheFileTotals)
{
    SKIP_WITHOUT_SERVER();
    TestDir dir;
    const QString file = dir.file("a.pvd");
    ASSERT_EQ(RunLedger({"demo", file, "1500"}).code, 0);
    SqlExec(file, "UPDATE InOut SET fConversionInOut = 12.345 WHERE nID = 11;"
                  "UPDATE InOut SET fConversionInOut = -7.125 WHERE nID = 12;"
                  "UPDATE InOut SET fConversionInOut = 1639554.7175 WHERE nID = 13;"
                  "UPDATE InOut SET fConversionInOut = 0.49999999999999994 WHERE nID = 14;"
                  "UPDATE InOut SET fConversionInOut = -0.005 WHERE nID = 15;"
                  "UPDATE InOut SET fConversionInOut = 0.005 WHERE nID = 16;");
    ServerDatabase server("totals");
    ASSERT_TRUE(server.Made());
    const LedgerResult copy = RunLedger({"copy", file, server.Name()});
    ASSERT_EQ(copy.code, 0) << copy.err.toStdString();
    const char* const conditions[] = {"1=1", "nDate>=20160101", "nCurrID=1", "nCurrID=2", "nAccountID=1",
                                      "InOut.nType=2", "InOut.nID BETWEEN 11 AND 16", "InOut.nID BETWEEN 10 AND 15",
                                      "sSortName<>'' AND nCurrID=1", "sBBName='工资卡'", "nDate<0"};
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        for (const QStringList& options : {QStringList{"--totals"}, QStringList{}}) {
            const LedgerResult there = RunLedger(QStringList{"query", server.Name(), condition, "--json"} + options);
            const LedgerResult here = RunLedger(QStringList{"query", file, condition, "--json"} + options);
            ASSERT_EQ(there.code, 0) << there.err.toStdString();
            ASSERT_EQ(here.code, 0) << here.err.toStdString();
            const auto status = [](const QString& out) {
                return QJsonDocument::fromJson(out.toUtf8()).object().value(QLatin1String("status")).toObject();
            };
            EXPECT_FALSE(status(here.out).isEmpty()) << here.out.toStdString();
            EXPECT_EQ(status(there.out), status(here.out)) << there.out.toStdString() << here.out.toStdString();
        }
    }
    // A condition naming no column there is refused on both.
    EXPECT_EQ(RunLedger({"query", server.Name(), "nNoSuch=1", "--totals"}).code, 1);
}

// Two pvledger processes posting back-dated movements into one chain on the server at once:
// every id reported is there with its amount, one that gave way says so naming the server,
// no serial twice, the check clean.
TEST(ServerLedgerCli, TwoProgramsPostingIntoOneChainAtOnce)
{
    SKIP_WITHOUT_SERVER();
    TestDir dir;
    ServerDatabase server("two");
    ASSERT_TRUE(server.Made());
    const QString name = server.Name();
    ASSERT_EQ(RunLedger({"create", name}).code, 0);
    ASSERT_EQ(RunLedger({"post", name, "--account", "1", "--currency", "1", "--amount", "0", "--date", "2020-03-01",
                         "--opening", "0@2020-01-01"}).code, 0);
    const char* script = R"SH(
p=$1; db=$2; amount=$3; ok=$4; bad=$5; i=0
: > "$ok"; : > "$bad"
while [ $i -lt 80 ]; do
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
        RunWritersAtOnce(script, {{name, writers[0].amount}, {name, writers[1].amount}}, dir.path());
    std::int64_t expected = 0, reported = 0;
    for (int k = 0; k < 2; ++k) {
        const auto& w = writers[k];
        SCOPED_TRACE(w.amount);
        const QStringList& ids = outcomes[std::size_t(k)].lines;
        const QStringList& refusals = outcomes[std::size_t(k)].refusals;
        EXPECT_EQ(ids.size() + refusals.size(), 80);
        EXPECT_GT(ids.size(), 0);
        for (const QString& id : ids)
            EXPECT_EQ(server.Query(QStringLiteral("SELECT ninout FROM inout WHERE nid = %1").arg(id.toInt())),
                      QString::number(w.cents)) << id.toStdString();
        for (const QString& refusal : refusals)
            EXPECT_TRUE(refusal.contains(QStringLiteral("127.0.0.1"))) << refusal.toStdString();
        expected += w.cents * ids.size();
        reported += ids.size();
    }
    EXPECT_EQ(server.Query("SELECT count(*) FROM inout"), QString::number(2 + reported));
    EXPECT_EQ(server.Query("SELECT count(*) FROM (SELECT 1 FROM inout GROUP BY ndate, nserial HAVING count(*) > 1) d"),
              QStringLiteral("0"));
    EXPECT_EQ(server.Query("SELECT nsurplus FROM inout ORDER BY ndate DESC, nserial DESC LIMIT 1"),
              QString::number(expected));
    const LedgerResult check = RunLedger({"check", name});
    EXPECT_EQ(check.code, 0) << check.out.toStdString();
}
