// pvledger import on files made by pvledger create: the fixtures of tests/cli/import imported,
// imported again (nothing added), a generic CSV by its mapping, the dry run and the refusals
// (each leaving the ledger as it was), and the ledger's invariants after every import.
#include "Database.h"
#include "ImportTables.h"
#include "LedgerRun.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
QString Fixture(const char* name)
{
    return QDir(qEnvironmentVariable("PV_SOURCE_DIR")).filePath(QStringLiteral("tests/cli/import/") + QLatin1String(name));
}

class ImportCli : public ::testing::Test {
public:
    QTemporaryDir dir;
    QString db = TestLedgerName(dir.filePath("家庭.pvd"));

    void SetUp() override { ASSERT_EQ(RunLedger({"create", db}).code, 0); }

    LedgerResult Import(const QString& file, const QStringList& more = {})
    {
        return RunLedger(QStringList{"import", db, file, "--account", "1"} + more);
    }
    std::int64_t Movements() { return SqlScalar(db, "SELECT count(*) FROM InOut"); }
    void ExpectChecked()
    {
        const LedgerResult check = RunLedger({"check", db});
        EXPECT_EQ(check.code, 0) << check.out.toStdString() << check.err.toStdString();
    }
};
}  // namespace

TEST_F(ImportCli, AnAlipayBillImportedTwiceAddsNothingTheSecondTime)
{
    const LedgerResult first = Import(Fixture("alipay.csv"));
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QStringList lines = first.out.trimmed().split('\n');
    // The trades done and the refund, oldest first, each with its new nID; the closed trade and
    // the move between one's own balances are skipped.
    ASSERT_EQ(lines.size(), 4) << first.out.toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("已导入 3 条，跳过 2 条"));
    EXPECT_TRUE(lines[0].contains(QStringLiteral("2024-03-01"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("滴滴出行 快车"))) << lines[0].toStdString();
    // The account had no opening row: opened with 0 on the first day imported, said on stderr.
    EXPECT_TRUE(first.err.contains(QStringLiteral("开户"))) << first.err.toStdString();
    const std::int64_t after = Movements();
    EXPECT_EQ(after, 4);
    EXPECT_EQ(SqlScalar(db, "SELECT count(*) FROM ImportedRow WHERE sSource='alipay'"), 3);
    EXPECT_EQ(SqlScalar(db, "SELECT nSurplus FROM InOut WHERE nAccountID=1 ORDER BY nDate DESC, nSerial DESC LIMIT 1"),
              -800 + 1200 - 2350);
    ExpectChecked();

    const QByteArray bytes = LedgerBytes(db);
    const LedgerResult dry = Import(Fixture("alipay.csv"), {"--dry-run"});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains(QStringLiteral("跳过（已导入）"))) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.trimmed().endsWith(QStringLiteral("将导入 0 条，跳过 5 条"))) << dry.out.toStdString();
    EXPECT_EQ(LedgerBytes(db), bytes);

    const LedgerResult second = Import(Fixture("alipay.csv"));
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(second.out.trimmed(), QStringLiteral("已导入 0 条，跳过 5 条"));
    EXPECT_EQ(Movements(), after);
    ExpectChecked();

    // What was imported reads back through the register.
    const LedgerResult reg = RunLedger({"register", db, "--account", "1", "--currency", "1"});
    ASSERT_EQ(reg.code, 0);
    EXPECT_TRUE(reg.out.contains(QStringLiteral("美团外卖 午餐套餐"))) << reg.out.toStdString();
}

TEST_F(ImportCli, AGenericCsvNeedsItsMappingAndRowsWithoutNumbersLikeThoseOnRecordAreLeftOut)
{
    const QByteArray bytes = LedgerBytes(db);
    const LedgerResult noMapping = Import(Fixture("bank.csv"), {"--format", "csv"});
    EXPECT_EQ(noMapping.code, 1);
    EXPECT_TRUE(noMapping.err.contains(QStringLiteral("--mapping"))) << noMapping.err.toStdString();
    const LedgerResult unknown = Import(Fixture("bank.csv"), {"--mapping", "工商银行"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("工商银行"))) << unknown.err.toStdString();
    EXPECT_EQ(LedgerBytes(db), bytes);

    {
        Connection conn(db);
        bill::CsvMapping m;
        m.sName = QStringLiteral("测试银行");
        m.nSkipRows = 0;
        m.nDateColumn = 0;
        m.nAmountColumn = 1;
        m.nDescriptionColumn = 2;
        m.nCounterpartyColumn = 3;
        bill::WriteMapping(conn, m);
    }
    const LedgerResult first = Import(Fixture("bank.csv"), {"--mapping", "测试银行", "--subsort", "12", "--json"});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(first.out.toUtf8()).object();
    EXPECT_EQ(doc.value("imported").toInt(), 3) << first.out.toStdString();
    EXPECT_EQ(doc.value("summary").toString(), QStringLiteral("已导入 3 条，跳过 0 条"));
    const QJsonArray rows = doc.value("rows").toArray();
    ASSERT_EQ(rows.size(), 3);
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        EXPECT_GT(r.value("nID").toInt(), 0);
        // The default of its direction: 12 for the expenses, the first income sub-category for the wage.
        EXPECT_EQ(r.value("nSubSortID").toInt(), r.value("nInOut").toDouble() < 0 ? 12 : 1);
    }
    ExpectChecked();

    // No numbers: the same rows again are possible duplicates, left out.
    const LedgerResult again = Import(Fixture("bank.csv"), {"--mapping", "测试银行"});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out.trimmed(), QStringLiteral("已导入 0 条，跳过 3 条"));
    const LedgerResult dry = Import(Fixture("bank.csv"), {"--mapping", "测试银行", "--dry-run"});
    EXPECT_TRUE(dry.out.contains(QStringLiteral("跳过（可能重复）"))) << dry.out.toStdString();
    EXPECT_EQ(Movements(), 4);
}

TEST_F(ImportCli, ARefusalAnywhereWritesNothing)
{
    // Rows of the middle day beyond what the ledger records: the rows before it were posted
    // already when it is refused.
    const QString big = dir.filePath("big.csv");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("日期,金额,摘要,对方户名\n2024-03-01,-1.00,甲,甲\n2024-03-02,-30000000.00,乙,乙\n"
                               "2024-03-03,-3.00,丙,丙\n")
                    .toUtf8());
    }
    {
        Connection conn(db);
        bill::CsvMapping m;
        m.sName = QStringLiteral("测试银行");
        m.nDateColumn = 0;
        m.nAmountColumn = 1;
        m.nDescriptionColumn = 2;
        m.nCounterpartyColumn = 3;
        bill::WriteMapping(conn, m);
    }
    const QByteArray bytes = LedgerBytes(db);
    struct Case {
        const char* name;
        QString file;
        QStringList options;
        int code;
        QString says;
    } cases[] = {
        {"an amount the ledger cannot hold", big, {"--account", "1", "--mapping", "测试银行"}, 1, QStringLiteral("第 3 行")},
        {"an account that does not exist", Fixture("alipay.csv"), {"--account", "99"}, 1, QStringLiteral("--account 99")},
        {"a currency that does not exist", Fixture("alipay.csv"), {"--account", "1", "--currency", "9"}, 1,
         QStringLiteral("--currency 9")},
        {"a format of no name", Fixture("alipay.csv"), {"--account", "1", "--format", "xls"}, 2, QStringLiteral("xls")},
        {"a file that is not there", dir.filePath("无.csv"), {"--account", "1"}, 1, QStringLiteral("不存在")},
        {"a folder", dir.path(), {"--account", "1"}, 1, QStringLiteral("不是普通文件")},
        {"a device", QStringLiteral("/dev/zero"), {"--account", "1", "--format", "alipay"}, 1,
         QStringLiteral("不是普通文件")},
        {"a sub-category that does not exist", Fixture("alipay.csv"), {"--account", "1", "--subsort", "999"}, 1,
         QStringLiteral("999")},
        {"no account", Fixture("alipay.csv"), {}, 2, QStringLiteral("--account")},
    };
    for (const Case& c : cases) {
        const LedgerResult r = RunLedger(QStringList{"import", db, c.file} + c.options);
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << c.name << ": " << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << c.name << ": " << r.err.toStdString();
        EXPECT_EQ(LedgerBytes(db), bytes) << c.name;
    }
    EXPECT_EQ(Movements(), 0);
}

TEST_F(ImportCli, ADryRunOnAnOlderFileLeavesItByteForByte)
{
    SqlExec(db, "DROP TABLE ImportedRow; DROP TABLE ImportRule; DROP TABLE ImportMapping;");
    const QByteArray bytes = LedgerBytes(db);
    const LedgerResult dry = Import(Fixture("alipay.csv"), {"--dry-run", "--json"});
    ASSERT_EQ(dry.code, 0) << dry.err.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(dry.out.toUtf8()).object();
    EXPECT_EQ(doc.value("imported").toInt(), 3) << dry.out.toStdString();
    EXPECT_TRUE(doc.value("dryRun").toBool());
    EXPECT_EQ(LedgerBytes(db), bytes);
    // The first write gives the file its tables.
    ASSERT_EQ(Import(Fixture("alipay.csv")).code, 0);
    EXPECT_EQ(SqlScalar(db, "SELECT count(*) FROM ImportedRow"), 3);
    ExpectChecked();
}
