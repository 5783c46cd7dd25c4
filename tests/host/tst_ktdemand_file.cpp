// Scheme files: every kind of line read back exactly; missing values marked; bad files refused with the control cleared.
#include "ConditionFixture.h"
#include "SchemeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>

using namespace condfix;

namespace {

// Saves condition lines as scheme text and loads them again, checking that good files come back
// exactly and that damaged, foreign or unreadable ones are refused with a reason. The fixture
// declares the same fields and lists in two models: one is built and written, the other loads, so
// nothing left in the writer can make a load look right. For the damage tests a valid text is
// changed, cut or replaced by noise, written to disk and loaded into a model that already holds a
// line. After a refusal that model must be empty and carry an error text.
const QString kIdent = QStringLiteral("KestrinDemandData");
constexpr Connector AND = Connector::And;
constexpr Connector OR = Connector::Or;

// One line of every kind and operator, with connectors and levels, plus unfinished lines.
const std::vector<LineSpec> kEveryLine = {
    {AND, 0, "nDate", Op::Equal, {20240105}},
    {OR, 1, "nDate", Op::NotEqual, {20240106}},
    {AND, 1, "nDate", Op::Greater, {20240107}},
    {AND, 2, "nDate", Op::GreaterEqual, {20240108}},
    {OR, 2, "nDate", Op::Less, {20240109}},
    {AND, 1, "nDate", Op::LessEqual, {20240110}},
    {AND, 0, "nDate", Op::Between, {20240101, 20241231}},
    {AND, 0, "nInOut", Op::Equal, {-2550}},
    {AND, 0, "nInOut", Op::NotEqual, {0}},
    {AND, 0, "nInOut", Op::Greater, {2147483647}},
    {AND, 0, "nInOut", Op::GreaterEqual, {-2147483647 - 1}},
    {AND, 0, "nInOut", Op::Less, {1}},
    {AND, 0, "nInOut", Op::LessEqual, {-1}},
    {AND, 0, "nInOut", Op::Between, {-3000, 800}},
    {AND, 0, "InExpSort.nID", Op::Is, {}, "", {{3, false, "餐饮"}}},
    {AND, 0, "InExpSort.nID", Op::IsNot, {}, "", {{1, true, "支出"}}},
    {AND, 0, "InExpSort.nID", Op::OneOf, {}, "", {{4, false, "交通"}, {1, true, "收入"}}},
    {AND, 0, "InExpSubSort.nID", Op::Is, {}, "", {{3, true, "餐饮"}}},
    {AND, 0, "InExpSubSort.nID", Op::IsNot, {}, "", {{6, false, "午餐"}}},
    {AND, 0, "InExpSubSort.nID", Op::OneOf, {}, "", {{5, false, "早餐"}, {7, false, "晚餐"}}},
    {AND, 0, "nAccountID", Op::Is, {}, "", {{1, false, "银行储蓄卡"}}},
    {AND, 0, "nAccountID", Op::IsNot, {}, "", {{2, false, "钱包"}}},
    {AND, 0, "nAccountID", Op::OneOf, {}, "", {{1, false, "银行储蓄卡"}, {2, false, "钱包"}}},
    {AND, 0, "nCurrID", Op::Is, {}, "", {{2, false, "美元"}}},
    {AND, 0, "InOut.sRemark", Op::Contains, {}, "it's; -- 50%_\t\\ 中文"},
    {AND, 0, "InOut.sRemark", Op::NotContains, {}, "%41 end"},
    {AND, 0, "InOut.sRemark", Op::TextEquals, {}, "line\nbreak\r\nend"},
    {AND, 0, "InOut.sRemark", Op::StartsWith, {}, "end"},
    {AND, 0, "InOut.sRemark", Op::IsEmpty},
    {AND, 0, "", Op::None},
    {AND, 0, "nDate", Op::Between, {}},
    {AND, 0, "nAccountID", Op::OneOf},
    {OR, 0, "InOut.sRemark", Op::Contains, {}, ""},
};

// Both models are declared from one test database, so a list value has the same node index in each
// and the indexes can be compared directly.
class SchemeFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_conn = MakeTestDatabase(m_dir.file(QStringLiteral("ledger.pvd")));
        FillLedger(*m_conn);
        Declare(m_model, *m_conn);
        Declare(m_other, *m_conn);
        m_path = m_dir.file(QStringLiteral("every.dem"));
    }
    // Gives the bytes of the whole kEveryLine table. It rebuilds m_model, and the bad-file cases
    // rely on its 33 lines when they alter the line count.
    QByteArray ValidFile()
    {
        Build(m_model, kEveryLine);
        return WriteSchemeText(m_model, kIdent, 1);
    }
    // Writes the bytes to the scheme path and returns whether m_other accepted them; the caller
    // then looks at m_other for its lines and error text.
    bool LoadBytes(const QByteArray& bytes)
    {
        QFile f(m_path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        // Closing flushes the buffered bytes; the loader opens the path on its own and could
        // otherwise see a shorter file.
        f.close();
        Build(m_other, {{AND, 0, "nDate", Op::Equal, {20240101}}});  // something to be cleared
        return LoadSchemeFile(m_other, m_path, kIdent, 1);
    }
    TestDir m_dir;
    ConnectionPtr m_conn;
    ConditionModel m_model, m_other;
    QString m_path;
};

TEST_F(SchemeFile, EveryKindOfLineReadsBackExactly)
{
    Build(m_model, kEveryLine);
    // Asserted, because the comparisons below mean nothing unless both saving and loading worked.
    ASSERT_TRUE(SaveSchemeFile(m_model, m_path, kIdent, 1)) << m_model.ErrorText().toStdString();
    ASSERT_TRUE(LoadSchemeFile(m_other, m_path, kIdent, 1)) << m_other.ErrorText().toStdString();
    ASSERT_EQ(m_other.Count(), int(kEveryLine.size()));
    for (int i = 0; i < m_other.Count(); ++i) {
        SCOPED_TRACE(i);
        const ConditionLine& a = m_model.Line(i);
        const ConditionLine& b = m_other.Line(i);
        EXPECT_EQ(a.connector, b.connector);
        EXPECT_EQ(a.level, b.level);
        EXPECT_EQ(a.field, b.field);
        EXPECT_EQ(a.op, b.op);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(a.numberSet[k], b.numberSet[k]);
            // The number behind an unset flag carries no meaning, so only the flag has to match
            // there.
            if (a.numberSet[k]) {
                EXPECT_EQ(a.number[k], b.number[k]);
            }
        }
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.choices.size(), b.choices.size());
        // The size check above does not stop the test, so the shorter length keeps the loop inside
        // both vectors.
        for (std::size_t k = 0; k < std::min(a.choices.size(), b.choices.size()); ++k) {
            EXPECT_EQ(a.choices[k].node, b.choices[k].node);
            // Equality alone would accept -1 on both sides, which marks a value missing from the
            // lists.
            EXPECT_GE(b.choices[k].node, 0);
            EXPECT_EQ(a.choices[k].text, b.choices[k].text);
        }
        EXPECT_EQ(m_model.ValueText(i), m_other.ValueText(i));
    }
    // Writing the loaded lines again must give the same bytes, which also covers anything the
    // comparisons above leave out.
    EXPECT_EQ(WriteSchemeText(m_other, kIdent, 1), WriteSchemeText(m_model, kIdent, 1));
}

TEST_F(SchemeFile, HoldsLinesNeverConditionText)
{
    Build(m_model, {{AND, 0, "InOut.sRemark", Op::Contains, {}, "x"}});
    // Run before writing so that the model has produced its condition text, which could then show
    // up in the file if it were stored.
    ASSERT_TRUE(m_model.CheckCondition());
    const QByteArray text = WriteSchemeText(m_model, kIdent, 1);
    EXPECT_FALSE(text.contains("instr"));
    EXPECT_FALSE(text.contains("'x'"));
    // A field the loading side has not declared is refused, so no column name can be smuggled in.
    const QByteArray forged = QByteArray(text).replace("InOut.sRemark", "1=1) OR (sRemark");
    // The changed name is not among the declared fields, so the whole load fails instead of
    // dropping that line.
    EXPECT_FALSE(LoadBytes(forged));
    EXPECT_TRUE(m_other.ErrorText().contains(QStringLiteral("不存在"))) << m_other.ErrorText().toStdString();
}

TEST_F(SchemeFile, ValueThatNoLongerExistsLoadsMarkedMissing)
{
    Build(m_model, {{AND, 0, "nAccountID", Op::OneOf, {}, "", {{1, false, "银行储蓄卡"}, {2, false, "钱包"}}},
                    {AND, 0, "InExpSort.nID", Op::Is, {}, "", {{3, false, "餐饮"}}}});
    ASSERT_TRUE(SaveSchemeFile(m_model, m_path, kIdent, 1));
    // The other side's lists lack account 2 and category 3: as after deleting them in the host.
    ConditionModel later;
    later.AddField(QStringLiteral("帐户"), QStringLiteral("nAccountID"), KindFlatList);
    later.AddField(QStringLiteral("分类"), QStringLiteral("InExpSort.nID"), KindTreeList);
    // Only account 1 is declared, and below only category 4, so the saved keys 2 and 3 find no
    // match.
    later.AddListValue(0, QStringLiteral("银行储蓄卡"), 1);
    const int top = later.AddTreeNode(1, QStringLiteral("支出"), 1, 0);
    later.AddTreeValue(1, QStringLiteral("交通"), 4, top);
    // A missing list value does not make the file bad: the load succeeds and marks the value,
    // unlike an undeclared field, which is refused.
    ASSERT_TRUE(LoadSchemeFile(later, m_path, kIdent, 1)) << later.ErrorText().toStdString();
    ASSERT_EQ(later.Count(), 2);
    EXPECT_GE(later.Line(0).choices[0].node, 0);
    // Node -1 means not found. The name still shown for it comes from the file, since this model
    // never had that account.
    EXPECT_EQ(later.Line(0).choices[1].node, -1);
    EXPECT_EQ(later.ValueText(0), QStringLiteral("银行储蓄卡、钱包（已不存在）"));
    EXPECT_EQ(later.ValueText(1), QStringLiteral("餐饮（已不存在）"));
    // The scheme can be loaded and seen but not used until the user chooses again; the message
    // names the first affected line although the second has a missing value too.
    EXPECT_FALSE(later.CheckCondition());
    EXPECT_EQ(later.ErrorText(), QStringLiteral("第1行：“钱包”已不存在，请重新选择。"));
}

// One damaged file: a label for the failure trace, the complete bytes, and a fragment that the
// error text must contain.
struct BadFile {
    const char* name;
    QByteArray bytes;
    const char* expected;
};

TEST_F(SchemeFile, BadFilesAreRefusedWithAnExplanation)
{
    const QByteArray valid = ValidFile();
    // Each replacement works on a copy of the valid text, and its pattern must occur there, or the
    // file stays valid and the case fails. The values sit just past a limit: 30 February, or
    // 2147483648, one above the largest 32-bit amount. In the bad escape case the remark %41 is
    // stored as %2541, and %2G is not a hexadecimal pair.
    const BadFile cases[] = {
        {"empty", QByteArray(), "文件是空的"},
        {"foreign identifier", QByteArray(valid).replace("KestrinDemandData", "SomeOtherData"), "不是查询方案文件"},
        {"other version", QByteArray(valid).replace("version\t1", "version\t2"), "版本（2）不受支持"},
        {"no version", QByteArray(valid).replace("version\t1", "versio\t1"), "缺少版本号"},
        {"count off", QByteArray(valid).replace("lines\t33", "lines\t32"), "行数不符"},
        {"unknown operator", QByteArray(valid).replace("\tbetween\t", "\tbetwixt\t"), "无法读取"},
        {"operator of another kind", QByteArray(valid).replace("nInOut\teq", "nInOut\tcontains"), "无法读取"},
        {"not a date", QByteArray(valid).replace("20240105", "20240230"), "无法读取"},
        {"amount out of range", QByteArray(valid).replace("2147483647", "2147483648"), "无法读取"},
        {"level too deep", QByteArray(valid).replace("line\tor\t1\t", "line\tor\t99\t"), "无法读取"},
        {"bad escape", QByteArray(valid).replace("%2541", "%2G41"), "无法读取"},
        {"not UTF-8", QByteArray(valid).replace("中文", "\xff\xfe"), "编码错误"},
        {"junk after the end", valid + "line\tand\t0\t\tnone\n", "不完整"},
        {"CRLF line ends", QByteArray(valid).replace("\n", "\r\n"), "不是查询方案文件"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadBytes(c.bytes));
        // LoadBytes put one line in first, so zero shows that the refusal cleared the model and
        // did not merely add nothing.
        EXPECT_EQ(m_other.Count(), 0);
        EXPECT_TRUE(m_other.ErrorText().contains(QString::fromUtf8(c.expected))) << m_other.ErrorText().toStdString();
    }
}

TEST_F(SchemeFile, EveryTruncationIsRefused)
{
    const QByteArray valid = ValidFile();
    int accepted = 0;
    // Runs over every proper prefix, from the empty file to the one lacking only its last byte.
    for (qsizetype n = 0; n < valid.size(); ++n) {
        const bool ok = LoadBytes(valid.left(n));
        accepted += ok ? 1 : 0;
        if (ok || m_other.Count() != 0 || m_other.ErrorText().isEmpty())
            ADD_FAILURE() << "prefix of " << n << " bytes: " << m_other.ErrorText().toStdString();
    }
    EXPECT_EQ(accepted, 0);
    // The uncut text must load, which shows that the refusals above come from the cutting.
    EXPECT_TRUE(LoadBytes(valid)) << m_other.ErrorText().toStdString();
}

TEST_F(SchemeFile, RandomBytesAndFlippedBytesNeverCrash)
{
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(20261224);
    for (int i = 0; i < 300; ++i) {
        QByteArray junk(int(rng() % 400), '\0');
        for (char& ch : junk)
            ch = char(rng() & 0xff);
        // Every third input starts with a valid identifier and version, so the noise reaches the
        // code behind the header checks.
        if (i % 3 == 0)
            junk.prepend("KestrinDemandData\nversion\t1\n");
        EXPECT_FALSE(LoadBytes(junk)) << i;
        EXPECT_EQ(m_other.Count(), 0);
        EXPECT_FALSE(m_other.ErrorText().isEmpty());
    }
    // One damaged byte in a valid file: read as something valid, or refused and cleared.
    const QByteArray valid = ValidFile();
    for (int i = 0; i < 300; ++i) {
        QByteArray damaged = valid;
        damaged[qsizetype(rng() % std::uint32_t(valid.size()))] = char(rng() & 0xff);
        // A changed byte may fall in a remark or equal the old one, so success is allowed; only a
        // refusal has to leave the model empty with a reason.
        if (!LoadBytes(damaged)) {
            EXPECT_EQ(m_other.Count(), 0);
            EXPECT_FALSE(m_other.ErrorText().isEmpty());
        }
    }
}

TEST_F(SchemeFile, FileThatCannotBeReadOrWrittenIsExplained)
{
    EXPECT_FALSE(LoadSchemeFile(m_other, m_dir.file(QStringLiteral("absent.dem")), kIdent, 1));
    EXPECT_TRUE(m_other.ErrorText().contains(QStringLiteral("无法读取"))) << m_other.ErrorText().toStdString();
    Build(m_model, kEveryLine);
    // The folder does not exist. A failed save reports in the model being saved, just as a failed
    // load reports in the one being filled.
    EXPECT_FALSE(SaveSchemeFile(m_model, m_dir.file(QStringLiteral("no/such/folder/x.dem")), kIdent, 1));
    EXPECT_TRUE(m_model.ErrorText().contains(QStringLiteral("无法写入"))) << m_model.ErrorText().toStdString();
}

// Only a regular file is read, and only up to the limit; reasons in Chinese, never Qt's English.
TEST_F(SchemeFile, OnlyARegularFileOfBoundedSizeIsRead)
{
    const QString fifo = m_dir.file(QStringLiteral("pipe.dem"));
    // Opening a pipe for reading normally waits for a writer and none exists here, so a loader
    // that opened it before looking at its type would hang the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString folder = m_dir.file(QStringLiteral("folder.dem"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString big = m_dir.file(QStringLiteral("big.dem"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte over the limit is the smallest size that must be refused; in the message both
        // sizes round to 16.0 MB.
        ASSERT_TRUE(f.resize(kMaxSchemeFileBytes + 1));
    }
    // The device /dev/zero has no end, so reading it to the end would never finish.
    const struct {
        QString path;
        const char* reason;
    } cases[] = {
        {QStringLiteral("/dev/zero"), "这不是一个普通文件（而是设备、管道或套接字），不会读取。"},
        {fifo, "这不是一个普通文件（而是设备、管道或套接字），不会读取。"},
        {folder, "这是一个文件夹，不是文件。"},
        {big, "文件太大：有 16.0 MB，最多读取 16.0 MB。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_FALSE(LoadSchemeFile(m_other, c.path, kIdent, 1));
        EXPECT_EQ(m_other.ErrorText().toStdString(),
                  QStringLiteral("无法读取查询方案文件“%1”：%2").arg(c.path, QString::fromUtf8(c.reason)).toStdString());
    }
    Build(m_model, kEveryLine);
    EXPECT_FALSE(SaveSchemeFile(m_model, folder, kIdent, 1));
    EXPECT_EQ(m_model.ErrorText(), QStringLiteral("无法写入查询方案文件“%1”：这是一个文件夹，不是文件。").arg(folder));
    // The refused save must leave the folder in place, not replace it with a file.
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

}  // namespace
