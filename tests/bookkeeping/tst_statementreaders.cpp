// The statement readers on small bills written for these tests in each format's published layout:
// the rows they give, compared as tables, and the faults they report on bad input.
#include "StatementReaders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <iterator>
#include <xlsxwriter.h>

using namespace bill;

namespace {

enum class Enc { Utf8, Utf8Bom, Gbk };

// GBK text is written with the GB18030 encoder, which covers all of GBK. A character it could not
// encode would silently damage the test file, hence the check of hasError. The UTF-8 variant with
// a mark starts with the three bytes EF BB BF, which a reader has to remove before it looks at the
// first line.
QByteArray Encode(const QString& text, Enc enc)
{
    switch (enc) {
    case Enc::Utf8: return text.toUtf8();
    case Enc::Utf8Bom: return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Enc::Gbk: {
        QStringEncoder encoder("GB18030");
        QByteArray bytes = encoder.encode(text);
        EXPECT_FALSE(encoder.hasError());
        return bytes;
    }
    }
    return {};
}

// The switch has no default, so a compiler that checks enum switches can point out a state added
// later. Such a state would show as "?" in a table and fail the comparison.
const char* StateName(RowState s)
{
    switch (s) {
    case RowState::Done: return "Done";
    case RowState::Closed: return "Closed";
    case RowState::Refund: return "Refund";
    case RowState::OwnTransfer: return "OwnTransfer";
    }
    return "?";
}

// One row as one line of a table: line, date and time, amount, state, then the texts.
QString RowText(const StatementRow& r)
{
    // The twelve fields keep their places even when empty, so the number of bars in an expected
    // line matters. A value moved to the neighbouring field is as much a failure as a wrong one.
    // Amounts are in hundredths: 25.50 spent appears as -2550.
    return QStringList{QString::number(r.nLine), r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       QString::number(r.nAmount), QString::fromLatin1(StateName(r.state)), r.sCounterparty,
                       r.sDescription, r.sCategory, r.sTransactionNo, r.sMerchantNo, r.sStatus, r.sMethod, r.sRemark}
        .join(QLatin1Char('|'));
}

// Plain strings are used because gtest can compare and print them, so a failure shows the
// differing rows as readable text. A refused read has no rows and gives an empty table.
std::vector<std::string> Table(const ReadResult& result)
{
    std::vector<std::string> out;
    for (const auto& r : result.rows) out.push_back(RowText(r).toStdString());
    return out;
}

std::vector<std::string> Lines(std::initializer_list<const char*> rows)
{
    return std::vector<std::string>(rows.begin(), rows.end());
}

// Each test has its own temporary directory, removed with the fixture, so tests may use the same
// file names without meeting each other's files.
class StatementReaders : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Opening for writing empties an existing file, so a loop may write the same name again for
    // each encoding. The QFile is closed when the function returns, which puts the bytes in place
    // before the caller reads the path.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

// Alipay's current export: a preamble with dashes, the header, a quoted description with a comma
// and one with a line break, thousands separators, a tab after each number, a trailing comma.
const char* const kAlipayNow =
    "------------------------------------------------------------------------------------\n"
    "导出信息：\n"
    "姓名：测试用户\n"
    "支付宝账户：test@example.com\n"
    "起始时间：[2024-01-01 00:00:00]    终止时间：[2024-01-31 23:59:59]\n"
    "导出交易类型：[全部]\n"
    "共6笔记录\n"
    "收入：1笔 100.00元\n"
    "支出：3笔 1,289.50元\n"
    "不计收支：2笔 50.00元\n"
    "------------------------支付宝（中国）网络技术有限公司  电子客户回单------------------------\n"
    "交易时间,交易分类,交易对方,对方账号,商品说明,收/支,金额,收/付款方式,交易状态,交易订单号,商家订单号,备注,\n"
    "2024-01-05 12:30:00,餐饮美食,示例面馆,/,\"牛肉面, 大碗\",支出,25.50,花呗,交易成功,2024010522001400000001\t,T2001\t,,\n"
    "2024-01-06 09:15:07,数码电器,示例电器店,ex***@example.com,\"耳机\n含保修\",支出,\"1,234.00\",余额宝,交易成功,"
    "2024010622001400000002\t,T2002\t,生日礼物,\n"
    "2024-01-07 18:00:00,退款,示例电器店,ex***@example.com,退款-耳机,不计收支,30.00,余额宝,退款成功,"
    "2024010622001400000002_R1\t,T2002\t,,\n"
    "2024-01-08 08:00:00,日用百货,示例超市,/,洗衣液,支出,30.00,余额,交易关闭,2024010822001400000003\t,T2003\t,,\n"
    "2024-01-09 10:00:00,转账红包,示例同事,co***@example.com,转账,收入,100.00,余额,交易成功,2024010922001400000004\t,,,\n"
    "2024-01-10 07:00:00,投资理财,余额宝,/,余额宝-转入,不计收支,20.00,余额,交易成功,2024011022001400000005\t,,,\n";

const std::vector<std::string> kAlipayNowRows = Lines({
    "13|2024-01-05 12:30:00|-2550|Done|示例面馆|牛肉面, 大碗|餐饮美食|2024010522001400000001|T2001|交易成功|花呗|",
    "14|2024-01-06 09:15:07|-123400|Done|示例电器店|耳机\n含保修|数码电器|2024010622001400000002|T2002|交易成功|余额宝|生日礼物",
    "16|2024-01-07 18:00:00|3000|Refund|示例电器店|退款-耳机|退款|2024010622001400000002_R1|T2002|退款成功|余额宝|",
    "17|2024-01-08 08:00:00|-3000|Closed|示例超市|洗衣液|日用百货|2024010822001400000003|T2003|交易关闭|余额|",
    "18|2024-01-09 10:00:00|10000|Done|示例同事|转账|转账红包|2024010922001400000004||交易成功|余额|",
    "19|2024-01-10 07:00:00|-2000|OwnTransfer|余额宝|余额宝-转入|投资理财|2024011022001400000005||交易成功|余额|",
});

// The older export: names padded with blanks, 交易号 first, 金额（元）, 付款时间 empty on a closed
// trade, 资金状态, and a summary after the rows.
const char* const kAlipayOld =
    "支付宝交易记录明细查询\n"
    "账号:[20880000000000000156]\n"
    "起始日期:[2014-01-01 00:00:00]    终止日期:[2014-02-01 00:00:00]\n"
    "---------------------------------交易记录明细列表------------------------------------\n"
    "交易号                  ,商户订单号               ,交易创建时间              ,付款时间                ,最近修改时间              ,"
    "交易来源地     ,类型              ,交易对方            ,商品名称                ,金额（元）   ,收/支     ,交易状态    ,"
    "服务费（元）   ,成功退款（元）  ,备注                  ,资金状态     ,\n"
    "2014011500000001    ,M0001               ,2014-01-15 10:20:30 ,2014-01-15 10:20:35 ,2014-01-15 10:20:35 ,"
    "其他    ,即时到账交易          ,示例书店            ,旧书一本                ,12.00   ,支出      ,交易成功    ,"
    "0.00     ,0.00     ,                    ,已支出      ,\n"
    "2014012000000002    ,                    ,2014-01-20 08:00:00 ,                    ,2014-01-20 09:00:00 ,"
    "其他    ,担保交易          ,示例商店            ,雨伞                ,45.00   ,支出      ,交易关闭    ,"
    "0.00     ,0.00     ,                    ,      ,\n"
    "2014012500000003    ,                    ,2014-01-25 19:00:00 ,2014-01-25 19:00:01 ,2014-01-25 19:00:01 ,"
    "其他    ,即时到账交易          ,示例朋友            ,还钱                ,50.00   ,收入      ,交易成功    ,"
    "0.00     ,0.00     ,  朋友还的            ,已收入      ,\n"
    "2014012600000004    ,                    ,2014-01-26 07:00:00 ,2014-01-26 07:00:00 ,2014-01-26 07:00:00 ,"
    "其他    ,即时到账交易          ,余额宝            ,转出到余额                ,8.00   ,          ,交易成功    ,"
    "0.00     ,0.00     ,                    ,已收入      ,\n"
    "------------------------------------------------------------------------------------\n"
    "共4笔记录\n"
    "已收入:1笔,50.00元\n"
    "已支出:1笔,12.00元\n"
    "导出时间:[2014-02-01 10:00:00]    用户:test@example.com\n";

// The time is the payment time where there is one, 10:20:35 and not the creation time 10:20:30 in
// the first row. The closed trade was never paid and falls back to its creation time, 08:00:00,
// not the later change at 09:00:00. The last row has a blank 收/支, so its plus sign comes from 已收入
// in the 资金状态 column. The padding blanks are gone, and the summary lines give no rows.
const std::vector<std::string> kAlipayOldRows = Lines({
    "6|2014-01-15 10:20:35|-1200|Done|示例书店|旧书一本|即时到账交易|2014011500000001|M0001|交易成功||",
    "7|2014-01-20 08:00:00|-4500|Closed|示例商店|雨伞|担保交易|2014012000000002||交易关闭||",
    "8|2014-01-25 19:00:01|5000|Done|示例朋友|还钱|即时到账交易|2014012500000003||交易成功||朋友还的",
    "9|2014-01-26 07:00:00|800|OwnTransfer|余额宝|转出到余额|即时到账交易|2014012600000004||交易成功||",
});

struct BillCase {
    const char* name;
    const char* text;
    Enc enc;
    // A pointer, so that one expected table serves all encodings of the same bill.
    const std::vector<std::string>* rows;
};

TEST_F(StatementReaders, AlipayBillsGiveTheirRowsInEveryEncoding)
{
    const BillCase cases[] = {
        {"now-gbk", kAlipayNow, Enc::Gbk, &kAlipayNowRows},
        {"now-utf8", kAlipayNow, Enc::Utf8, &kAlipayNowRows},
        {"now-bom", kAlipayNow, Enc::Utf8Bom, &kAlipayNowRows},
        {"old-gbk", kAlipayOld, Enc::Gbk, &kAlipayOldRows},
        {"old-bom", kAlipayOld, Enc::Utf8Bom, &kAlipayOldRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name) + ".csv", Encode(QString::fromUtf8(c.text), c.enc));
        EXPECT_EQ(RecogniseFormat(path), BillFormat::Alipay);
        // The file is read once with its format named and once with the format left to
        // recognition. Both ways must give the same rows and report the format actually used.
        for (BillFormat asked : {BillFormat::Alipay, BillFormat::Unknown}) {
            const ReadResult r = ReadStatementFile(path, asked);
            ASSERT_TRUE(r.ok) << r.sError.toStdString();
            EXPECT_EQ(r.format, BillFormat::Alipay);
            EXPECT_EQ(Table(r), *c.rows);
        }
    }
}

TEST_F(StatementReaders, CrLfLineEndsCountAsOneLine)
{
    QString text = QString::fromUtf8(kAlipayNow);
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    const ReadResult r = ReadStatementFile(Write("crlf.csv", Encode(text, Enc::Gbk)), BillFormat::Alipay);
    ASSERT_TRUE(r.ok) << r.sError.toStdString();
    auto expected = kAlipayNowRows;
    // The line break inside the quoted description is the file's own CRLF now.
    expected[1].replace(expected[1].find('\n'), 1, "\r\n");
    EXPECT_EQ(Table(r), expected);
}

// A bank's CSV with the mapping set for it.
struct MappedCase {
    const char* name;
    const char* text;
    Enc enc;
    CsvMapping mapping;
    std::vector<std::string> rows;
};

CsvMapping Mapping(const char* encoding, char sep, int skip, int date, const char* format, int amount, int income,
                   int expense, int description, int counterparty, int txno)
{
    CsvMapping m;
    m.sName = QStringLiteral("示例银行");
    m.sEncoding = QString::fromLatin1(encoding);
    m.cSeparator = QLatin1Char(sep);
    m.nSkipRows = skip;
    m.nDateColumn = date;
    m.sDateFormat = QString::fromLatin1(format);
    m.nAmountColumn = amount;
    m.nIncomeColumn = income;
    m.nExpenseColumn = expense;
    m.nDescriptionColumn = description;
    m.nCounterpartyColumn = counterparty;
    m.nTransactionNoColumn = txno;
    return m;
}

TEST_F(StatementReaders, GenericCsvFollowsItsMapping)
{
    // In the first file the sign is part of the amount, so "-1,234.50" gives -123450 and +88.00
    // gives 8800; the blank line and the 合计 line, which has nothing but its label, yield neither a
    // row nor a fault. In the second the column decides the sign: 12.30 under 支出 becomes -1230 and
    // 5,000.00 under 收入 becomes 500000. Its separator is a semicolon, so the comma in 5,000.00
    // needs no quotes.
    const MappedCase cases[] = {
        {"signed-quoted",
         "日期,金额,摘要,对方户名,流水号\n"
         "2024-03-01,\"-1,234.50\",\"房租, 三月\",示例房东,F001\n"
         "2024-03-02,+88.00,工资,示例公司,F002\n"
         "\n"
         "合计,,,,\n",
         Enc::Utf8, Mapping("UTF-8", ',', 0, 0, "yyyy-MM-dd", 1, -1, -1, 2, 3, 4),
         Lines({"2|2024-03-01 00:00:00|-123450|Done|示例房东|房租, 三月||F001||||",
                "3|2024-03-02 00:00:00|8800|Done|示例公司|工资||F002||||"})},
        {"income-expense-gbk",
         "示例银行账户明细\n"
         "账号：6222 **** 0001\n"
         "交易日期;收入;支出;交易说明;对方\n"
         "2024/04/01 08:30;;12.30;早餐;示例早餐店\n"
         "2024/04/02 18:00;5,000.00;;工资;示例公司\n",
         Enc::Gbk, Mapping("GBK", ';', 2, 0, "yyyy/MM/dd HH:mm", -1, 1, 2, 3, 4, -1),
         Lines({"4|2024-04-01 08:30:00|-1230|Done|示例早餐店|早餐||||||",
                "5|2024-04-02 18:00:00|500000|Done|示例公司|工资||||||"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name) + ".csv", Encode(QString::fromUtf8(c.text), c.enc));
        const ReadResult r = ReadStatementFile(path, BillFormat::Csv, c.mapping);
        ASSERT_TRUE(r.ok) << r.sError.toStdString();
        EXPECT_EQ(r.format, BillFormat::Csv);
        EXPECT_EQ(Table(r), c.rows);
    }
}

// The readers give each row's local time as written, the instant QDateTime(date, time) names,
// in zones with and without summer time: on the days the clocks change (a time in the gap, one in
// the hour that comes twice), the days around them, either order of the rows, and a read after
// the zone changed.
TEST_F(StatementReaders, RowTimesAreLocalTimeAsWrittenInEveryZone)
{
    // In Berlin 02:30 on 31 March is skipped and 02:30 on 27 October comes twice; in New York the
    // same holds for 02:30 on 10 March and 01:30 on 3 November. UTC and Shanghai have no change in
    // 2024. The last two values lie far from the rest, in 1999 and in February 2038, which is past
    // the end of a signed 32-bit count of seconds.
    const char* const whens[] = {
        "2024-03-27 12:00", "2024-03-30 23:59", "2024-03-31 01:30", "2024-03-31 02:30", "2024-03-31 03:30",
        "2024-04-01 00:00", "2024-04-04 08:00", "2024-03-10 02:30", "2024-03-10 03:30", "2024-10-27 02:30",
        "2024-10-27 03:30", "2024-10-30 09:15", "2024-11-03 01:30", "2024-11-04 00:00", "2024-12-31 23:59",
        "1999-06-01 08:00", "2038-02-01 08:00",
    };
    // descending is copied while ascending holds just the header, so both files start with the
    // same line. They then list the same times in opposite order, which would show up a reader
    // that carries a clock offset from one row to the next in the wrong way.
    QString ascending = QStringLiteral("日期,金额\n"), descending = ascending;
    for (const char* w : whens) ascending += QString::fromLatin1(w) + QStringLiteral(",1.00\n");
    for (auto it = std::rbegin(whens); it != std::rend(whens); ++it)
        descending += QString::fromLatin1(*it) + QStringLiteral(",1.00\n");
    const CsvMapping m = Mapping("UTF-8", ',', 0, 0, "yyyy-MM-dd HH:mm", 1, -1, -1, -1, -1, -1);
    const QString paths[] = {Write("ascending.csv", ascending.toUtf8()), Write("descending.csv", descending.toUtf8())};

    // An unset TZ and an empty one both read as empty text here, so whether it was set is kept
    // separately. That lets the end of the test remove the variable instead of leaving an empty
    // one behind.
    const QByteArray saved = qgetenv("TZ");
    const bool had = qEnvironmentVariableIsSet("TZ");
    // Berlin comes again after New York on purpose: offsets remembered from the zone before would
    // give wrong instants in the second round.
    for (const char* zone : {"UTC", "Europe/Berlin", "Asia/Shanghai", "America/New_York", "Europe/Berlin"}) {
        qputenv("TZ", zone);
        // Changing the variable alone is not enough. tzset makes the C library take up the new
        // zone before the files are read.
        tzset();
        for (const QString& path : paths) {
            SCOPED_TRACE(std::string(zone) + " " + QFileInfo(path).fileName().toStdString());
            const ReadResult r = ReadStatementFile(path, BillFormat::Csv, m);
            ASSERT_TRUE(r.ok) << r.sError.toStdString();
            // All 17 rows must be there, including those whose time does not exist in the zone.
            // Such a row is kept with an invalid time and not dropped, and the index computed
            // below depends on that.
            ASSERT_EQ(r.rows.size(), std::size(whens));
            for (const StatementRow& row : r.rows) {
                const int i = row.nLine - 2;
                const char* text = path == paths[0] ? whens[i] : whens[std::size(whens) - 1 - std::size_t(i)];
                const QString t = QString::fromLatin1(text);
                // The expected value is built from the date and time parts separately, in the zone
                // now in force, and not through the reader's own way of parsing. Position 11 skips
                // the blank between the two parts.
                const QDateTime local(QDate::fromString(t.left(10), Qt::ISODate), QTime::fromString(t.mid(11)));
                const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm");
                // A time the clocks skip is what local time makes of it: no valid time.
                EXPECT_EQ(row.when.isValid(), local.isValid()) << text;
                if (!local.isValid()) continue;
                EXPECT_EQ(row.when.toString(fmt), local.toString(fmt)) << text;
                // The hour that comes twice may be either; any other time is the one instant.
                const QDateTime instant = QDateTime::fromMSecsSinceEpoch(row.when.toMSecsSinceEpoch());
                EXPECT_TRUE(instant == local || instant.toString(fmt) == local.toString(fmt))
                    << text << " read as " << instant.toString(Qt::ISODate).toStdString();
            }
        }
    }
    // The environment belongs to the whole process, so the old zone has to be put back for the
    // tests that run after this one.
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    tzset();
}

TEST_F(StatementReaders, AMappingReadsASheetWithDateAndNumberCells)
{
    const QString path = dir.filePath("bank.xlsx");
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFormat = workbook_add_format(wb);
    // A spreadsheet keeps a date as a plain number, and the cell's number format is what marks it
    // as a date. Without this format the reader would find a number in the date column.
    format_set_num_format(dateFormat, "yyyy-mm-dd");
    worksheet_write_string(ws, 0, 0, "示例银行", nullptr);
    worksheet_write_string(ws, 1, 0, "日期", nullptr);
    worksheet_write_string(ws, 1, 1, "金额", nullptr);
    worksheet_write_string(ws, 1, 2, "摘要", nullptr);
    lxw_datetime day = {2024, 5, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 2, 0, &day, dateFormat);
    worksheet_write_number(ws, 2, 1, -12.3, nullptr);
    worksheet_write_string(ws, 2, 2, "地铁", nullptr);
    worksheet_write_string(ws, 3, 0, "2024-05-02", nullptr);
    worksheet_write_string(ws, 3, 1, "¥1,000.00", nullptr);
    // The workbook is put on disk when it is closed, so nothing can be read from the path before
    // this.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    EXPECT_EQ(RecogniseFormat(path), BillFormat::Csv);
    const ReadResult r =
        ReadStatementFile(path, BillFormat::Csv, Mapping("UTF-8", ',', 1, 0, "yyyy-MM-dd", 1, -1, -1, 2, -1, -1));
    ASSERT_TRUE(r.ok) << r.sError.toStdString();
    EXPECT_EQ(Table(r), Lines({"3|2024-05-01 00:00:00|-1230|Done||地铁||||||", "4|2024-05-02 00:00:00|100000|Done||||||||"}));
}

TEST_F(StatementReaders, PlainCsvIsRecognisedButNeedsItsMapping)
{
    const QString path = Write("bank.csv", Encode(QStringLiteral("日期,金额,摘要\n2024-03-01,-12.00,午饭\n2024-03-02,-8.00,咖啡\n"), Enc::Utf8));
    EXPECT_EQ(RecogniseFormat(path), BillFormat::Csv);
    // Recognition can tell that this is a table but not what its columns mean. Without a mapping
    // the reader must refuse and ask for one, and not guess from the header names.
    const ReadResult r = ReadStatementFile(path, BillFormat::Unknown);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.sError.contains(QStringLiteral("设置各列的对应"))) << r.sError.toStdString();
}

// Bad input: each case gives no rows and one message that names the file and, where it has one,
// the line.
struct BadCase {
    const char* name;
    QByteArray bytes;
    BillFormat format;
    std::optional<CsvMapping> mapping;
    // Left empty in most cases, which keeps the default limits. Only the size and row count cases
    // set their own, so that small inputs are enough to reach them.
    ReadLimits limits;
    int line;             // 0: the message names no line
    const char* phrase;   // part of the message
};

QByteArray AlipayWith(const char* rows, Enc enc = Enc::Gbk)
{
    const QString head = QString::fromUtf8(kAlipayNow).section(QLatin1Char('\n'), 0, 11) + QLatin1Char('\n');
    return Encode(head + QString::fromUtf8(rows), enc);
}

// Both limits are always given. A case that tests one of them sets the other high enough, or a
// different refusal would come first.
ReadLimits Limits(qint64 bytes, int rows)
{
    ReadLimits l;
    l.nMaxBytes = bytes;
    l.nMaxRows = rows;
    return l;
}

const char* const kRow = "2024-01-05 12:30:00,餐饮美食,示例面馆,/,牛肉面,支出,25.50,花呗,交易成功,2024010522001400000001,,,\n";

TEST_F(StatementReaders, BadInputNamesFileAndLineAndGivesNoRows)
{
    const CsvMapping utf8 = Mapping("UTF-8", ',', 0, 0, "yyyy-MM-dd", 1, -1, -1, 2, -1, -1);
    QByteArray fiveRows;
    for (int i = 0; i < 5; ++i) fiveRows += kRow;
    QByteArray badBytes = AlipayWith(kRow);
    // The two bytes land between the commas at the end of the row, so the columns stay intact and
    // the encoding is the only fault. FF occurs in neither UTF-8 nor GB18030, so no choice of
    // encoding can make the file readable.
    badBytes.insert(badBytes.size() - 3, "\xFF\xFF");
    const BadCase cases[] = {
        {"unclosed-quote", AlipayWith("2024-01-05 12:30:00,餐饮美食,示例面馆,/,\"牛肉面\n"), BillFormat::Alipay, {}, {}, 13,
         "文件不完整"},
        {"cut-row", AlipayWith((QByteArray(kRow) + "2024-01-06 09:15:07,数码电器,示例电器店,/,耳机,支出,1").constData()),
         BillFormat::Alipay, {}, {}, 14, "文件不完整或已截断"},
        {"bytes-of-no-encoding", badBytes, BillFormat::Alipay, {}, {}, 13, "编码"},
        {"gbk-read-as-utf8", Encode(QStringLiteral("日期,金额,摘要\n2024-03-01,-12.00,午饭\n"), Enc::Gbk), BillFormat::Csv,
         utf8, {}, 1, "不是 UTF-8"},
        {"no-known-header", Encode(QStringLiteral("这不是账单\n只是一段话\n"), Enc::Utf8), BillFormat::Unknown, {}, {}, 0,
         "认不出文件的格式"},
        {"alipay-header-missing", Encode(QStringLiteral("日期,金额,摘要\n2024-03-01,-12.00,午饭\n"), Enc::Utf8),
         BillFormat::Alipay, {}, {}, 0, "找不到支付宝账单的表头"},
        {"mapping-wider-than-header", Encode(QStringLiteral("日期,金额\n2024-03-01,-12.00\n"), Enc::Utf8), BillFormat::Csv,
         utf8, {}, 1, "表头只有 2 列"},
        {"amount-letters", AlipayWith("2024-01-05 12:30:00,餐饮美食,示例面馆,/,牛肉面,支出,十二元,花呗,交易成功,1,,,\n"),
         BillFormat::Alipay, {}, {}, 13, "金额“十二元”不是金额"},
        {"amount-two-points", AlipayWith((QByteArray(kRow) + "2024-01-05 12:30:00,餐饮美食,示例面馆,/,牛肉面,支出,12.3.4,花呗,交易成功,1,,,\n").constData()),
         BillFormat::Alipay, {}, {}, 14, "金额“12.3.4”不是金额"},
        {"amount-third-decimal", Encode(QStringLiteral("日期,金额,摘要\n2024-03-01,-12.345,午饭\n"), Enc::Utf8), BillFormat::Csv,
         utf8, {}, 2, "金额“-12.345”不是金额"},
        {"amount-misplaced-comma", Encode(QStringLiteral("日期,金额,摘要\n2024-03-01,\"1,23\",午饭\n"), Enc::Utf8), BillFormat::Csv,
         utf8, {}, 2, "金额“1,23”不是金额"},
        {"no-such-date", AlipayWith("2024-02-30 12:30:00,餐饮美食,示例面馆,/,牛肉面,支出,25.50,花呗,交易成功,1,,,\n"),
         BillFormat::Alipay, {}, {}, 13, "日期“2024-02-30 12:30:00”不存在"},
        {"no-such-date-mapped", Encode(QStringLiteral("日期,金额,摘要\n2023-02-29,-12.00,午饭\n"), Enc::Utf8), BillFormat::Csv,
         utf8, {}, 2, "日期“2023-02-29”不存在"},
        {"not-a-date", AlipayWith("昨天,餐饮美食,示例面馆,/,牛肉面,支出,25.50,花呗,交易成功,1,,,\n"), BillFormat::Alipay, {},
         {}, 13, "日期“昨天”不是日期"},
        {"over-size-limit", AlipayWith(fiveRows.constData()), BillFormat::Alipay, {}, Limits(500, 100), 0,
         "超过可读入的上限 0.0 MB"},
        {"too-many-rows", AlipayWith(fiveRows.constData()), BillFormat::Alipay, {}, Limits(1 << 20, 3), 16,
         "超过 3 行的上限"},
        {"empty-file", QByteArray(), BillFormat::Unknown, {}, {}, 0, "文件是空的"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name) + ".csv";
        const ReadResult r = ReadStatementFile(Write(name, c.bytes), c.format, c.mapping, {}, c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(r.nErrorLine, c.line);
        const std::string message = r.sError.toStdString();
        EXPECT_TRUE(r.sError.contains(QStringLiteral("“%1”").arg(name))) << message;
        EXPECT_TRUE(r.sError.contains(QString::fromUtf8(c.phrase))) << message;
        if (c.line > 0) {
            EXPECT_TRUE(r.sError.contains(QStringLiteral("第 %1 行").arg(c.line))) << message;
        }
    }
}

TEST_F(StatementReaders, AFileOf200MegabytesIsRefusedUnread)
{
    const QString path = dir.filePath("huge.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file starts as a proper bill, so its size is the only reason to refuse it. Recognition
    // must also answer Unknown in spite of the good header.
    f.write(AlipayWith(kRow));
    ASSERT_TRUE(f.resize(200LL * 1024 * 1024));  // sparse: nothing is written to disk
    f.close();
    // The progress callback would be called once reading starts. That it stays false shows that
    // the size was checked beforehand.
    bool asked = false;
    const ReadResult r = ReadStatementFile(path, BillFormat::Alipay, std::nullopt, [&](qint64, qint64) {
        asked = true;
        return true;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(r.sError.contains(QStringLiteral("文件有 200.0 MB，超过可读入的上限 64.0 MB"))) << r.sError.toStdString();
    EXPECT_EQ(RecogniseFormat(path), BillFormat::Unknown);
}

// A pipe or a device is no bill: refused at once, never opened (a pipe would wait for a writer).
TEST_F(StatementReaders, APipeOrADeviceIsRefusedWithoutWaiting)
{
    const QString pipe = dir.filePath("bill.csv");
    // No one ever opens the other end of this pipe. A reader that tried to open it would block, so
    // a mistake here shows as a test that hangs and not as a failed check.
    ASSERT_EQ(::mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
    // /dev/zero delivers bytes without end, so it would open and read well but never finish. The
    // test runs every listed format because a named format could take a path that skips
    // recognition.
    for (const QString& path : {pipe, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_EQ(RecogniseFormat(path), BillFormat::Unknown);
        for (BillFormat format : {BillFormat::Unknown, BillFormat::Alipay, BillFormat::WeChat, BillFormat::Ofx,
                                  BillFormat::Qif}) {
            const ReadResult r = ReadStatementFile(path, format);
            EXPECT_FALSE(r.ok);
            EXPECT_TRUE(r.rows.empty());
            EXPECT_FALSE(r.sError.isEmpty());
        }
    }
}

TEST_F(StatementReaders, AMillionRowsStopAtTheRowLimit)
{
    QByteArray bytes = "日期,金额\n";
    // Each line has 13 bytes, so 14 per row is enough to avoid growing the array again and again.
    // The whole file has about 13 million bytes, well below the default size limit of 64 MB, which
    // leaves the row limit as the one that stops the read.
    bytes.reserve(14 * 1000000 + 16);
    for (int i = 0; i < 1000000; ++i) bytes += "2024-01-01,1\n";
    const CsvMapping m = Mapping("UTF-8", ',', 0, 0, "yyyy-MM-dd", 1, -1, -1, -1, -1, -1);
    const ReadResult r = ReadStatementFile(Write("million.csv", bytes), BillFormat::Csv, m);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.nErrorLine, 500002);
    EXPECT_TRUE(r.sError.contains(QStringLiteral("超过 500000 行的上限"))) << r.sError.toStdString();
}

TEST_F(StatementReaders, ProgressRunsToTheEndAndCanCancel)
{
    QByteArray rows;
    for (int i = 0; i < 5000; ++i) rows += kRow;
    const QString path = Write("many.csv", AlipayWith(rows.constData()));
    // Makes sure that the file is larger than the part used for recognition. The answer then has
    // to come from the start of a file that is cut somewhere inside a row for that purpose.
    ASSERT_GT(QFileInfo(path).size(), 256 * 1024);  // past what recognition reads of a text
    EXPECT_EQ(RecogniseFormat(path), BillFormat::Alipay);
    qint64 last = -1, total = 0;
    bool backwards = false;
    ReadResult r = ReadStatementFile(path, BillFormat::Alipay, std::nullopt, [&](qint64 done, qint64 all) {
        // The flag stays set once a value falls below the one before. Starting last at -1 lets the
        // first call report 0 without counting as a step back.
        backwards = backwards || done < last;
        last = done;
        total = all;
        return true;
    });
    ASSERT_TRUE(r.ok) << r.sError.toStdString();
    EXPECT_EQ(r.rows.size(), 5000u);
    EXPECT_FALSE(backwards);
    // The final call must report the full size, or a progress bar would stop short of its end.
    EXPECT_EQ(last, total);
    EXPECT_EQ(total, QFileInfo(path).size());

    int calls = 0;
    // The third call returns false, so the file must be long enough for at least three reports.
    // Cancelling is handled as a refusal: the rows read so far are dropped, and the message is the
    // same short text whatever the file.
    r = ReadStatementFile(path, BillFormat::Alipay, std::nullopt, [&](qint64, qint64) { return ++calls < 3; });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.rows.empty());
    EXPECT_EQ(r.sError, QStringLiteral("已取消"));
}


// WeChat Pay's bill: its preamble, the header, "¥" amounts, "/" for nothing, a trade refunded in
// full and its refund, a transfer between one's own balances.
const char* const kWeChat =
    "微信支付账单明细,,,,,,,,\n"
    "微信昵称：[测试用户],,,,,,,,\n"
    "起始时间：[2024-01-01 00:00:00] 终止时间：[2024-01-31 23:59:59],,,,,,,,\n"
    "导出类型：[全部],,,,,,,,\n"
    "导出时间：[2024-02-01 10:00:00],,,,,,,,\n"
    ",,,,,,,,\n"
    "共5笔记录,,,,,,,,\n"
    "收入：2笔 ¥1,300.00,,,,,,,,\n"
    "支出：2笔 ¥1,288.00,,,,,,,,\n"
    "中性交易：1笔 ¥200.00,,,,,,,,\n"
    "注：,,,,,,,,\n"
    "1. 充值/提现/理财通购买/零钱通存取/信用卡还款等交易，将计入中性交易,,,,,,,,\n"
    "2. 本明细仅展示当前账单中的交易，不包括已删除的记录,,,,,,,,\n"
    "3. 本明细仅供个人对账使用,,,,,,,,\n"
    ",,,,,,,,\n"
    "----------------------微信支付账单明细列表--------------------,,,,,,,,\n"
    "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n"
    "2024-01-05 12:30:00,商户消费,示例餐厅,\"午餐, 两人\",支出,¥88.00,零钱,支付成功,4200000001202401050000000001\t,M20240105001\t,/\n"
    "2024-01-06 20:00:00,商户消费,示例商城,\"外套\n黑色\",支出,\"¥1,200.00\",招商银行(0001),已全额退款,"
    "4200000002202401060000000002\t,M20240106002\t,/\n"
    "2024-01-08 10:00:00,示例商城-退款,示例商城,/,收入,\"¥1,200.00\",招商银行(0001),已退款,"
    "4200000002202401060000000002_R\t,M20240106002\t,/\n"
    "2024-01-09 09:00:00,转账,示例朋友,/,收入,¥100.00,/,已收钱,1000050001202401090000000003\t,/,/\n"
    "2024-01-10 08:00:00,零钱提现,招商银行(0001),/,/,¥200.00,零钱,提现已到账,1000060001202401100000000004\t,/,服务费¥0.00\n";

const std::vector<std::string> kWeChatRows = Lines({
    "18|2024-01-05 12:30:00|-8800|Done|示例餐厅|午餐, 两人|商户消费|4200000001202401050000000001|M20240105001|支付成功|零钱|",
    "19|2024-01-06 20:00:00|-120000|Closed|示例商城|外套\n黑色|商户消费|4200000002202401060000000002|M20240106002|已全额退款|招商银行(0001)|",
    "21|2024-01-08 10:00:00|120000|Refund|示例商城||示例商城-退款|4200000002202401060000000002_R|M20240106002|已退款|招商银行(0001)|",
    "22|2024-01-09 09:00:00|10000|Done|示例朋友||转账|1000050001202401090000000003||已收钱||",
    "23|2024-01-10 08:00:00|-20000|OwnTransfer|招商银行(0001)||零钱提现|1000060001202401100000000004||提现已到账|零钱|服务费¥0.00",
});

TEST_F(StatementReaders, WeChatCsvBillGivesItsRows)
{
    for (Enc enc : {Enc::Utf8Bom, Enc::Utf8, Enc::Gbk}) {
        SCOPED_TRACE(int(enc));
        const QString path = Write("wechat.csv", Encode(QString::fromUtf8(kWeChat), enc));
        EXPECT_EQ(RecogniseFormat(path), BillFormat::WeChat);
        const ReadResult r = ReadStatementFile(path, BillFormat::Unknown);
        ASSERT_TRUE(r.ok) << r.sError.toStdString();
        EXPECT_EQ(r.format, BillFormat::WeChat);
        EXPECT_EQ(Table(r), kWeChatRows);
    }
    // Asked for the other bill, each reader says whose header it missed.
    const ReadResult r = ReadStatementFile(Write("alipay.csv", Encode(QString::fromUtf8(kAlipayNow), Enc::Gbk)),
                                           BillFormat::WeChat);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.sError.contains(QStringLiteral("找不到微信支付账单的表头"))) << r.sError.toStdString();
}

// The same bill as a workbook: the CSV's cells in a sheet, except that the sheet keeps one amount
// as a number and one time as a date cell, as a spreadsheet program would.
void WriteWeChatWorkbook(const QString& path, int extraRows = 0)
{
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
    lxw_format* dateFormat = workbook_add_format(wb);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    const QString text = QString::fromUtf8(kWeChat);
    // The preamble's first cells from the CSV's lines; the table's cells written out by hand.
    const QStringList preamble = text.section(QStringLiteral("交易时间,交易类型"), 0, 0).split(QLatin1Char('\n'));
    int row = 0;
    for (int i = 0; i < 16; ++i, ++row)
        worksheet_write_string(ws, row, 0, preamble[i].section(QLatin1Char(','), 0, 0).toUtf8().constData(), nullptr);
    const char* header[] = {"交易时间", "交易类型", "交易对方", "商品", "收/支", "金额(元)", "支付方式", "当前状态", "交易单号", "商户单号", "备注"};
    for (int c = 0; c < 11; ++c) worksheet_write_string(ws, row, c, header[c], nullptr);
    ++row;
    // A null entry marks a cell that is not written as text. The second row has two of them, its
    // time and its amount, and the loop below fills these with a date cell and a number cell.
    const std::vector<std::vector<const char*>> rows = {
        {"2024-01-05 12:30:00", "商户消费", "示例餐厅", "午餐, 两人", "支出", "¥88.00", "零钱", "支付成功", "4200000001202401050000000001", "M20240105001", "/"},
        {nullptr, "商户消费", "示例商城", "外套\n黑色", "支出", nullptr, "招商银行(0001)", "已全额退款", "4200000002202401060000000002", "M20240106002", "/"},
        {"2024-01-08 10:00:00", "示例商城-退款", "示例商城", "/", "收入", "¥1,200.00", "招商银行(0001)", "已退款", "4200000002202401060000000002_R", "M20240106002", "/"},
        {"2024-01-09 09:00:00", "转账", "示例朋友", "/", "收入", "¥100.00", "/", "已收钱", "1000050001202401090000000003", "/", "/"},
        {"2024-01-10 08:00:00", "零钱提现", "招商银行(0001)", "/", "/", "¥200.00", "零钱", "提现已到账", "1000060001202401100000000004", "/", "服务费¥0.00"},
    };
    for (const auto& cells : rows) {
        for (int c = 0; c < 11; ++c)
            if (cells[c]) worksheet_write_string(ws, row, c, cells[c], nullptr);
        if (!cells[0]) {
            lxw_datetime when = {2024, 1, 6, 20, 0, 0};
            worksheet_write_datetime(ws, row, 0, &when, dateFormat);
            worksheet_write_number(ws, row, 5, 1200.0, nullptr);
        }
        ++row;
    }
    // The additional rows are copies of the first trade. They compress very well, which gives a
    // small file with a large sheet inside.
    for (int i = 0; i < extraRows; ++i, ++row)
        for (int c = 0; c < 11; ++c) worksheet_write_string(ws, row, c, rows[0][c], nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
}

TEST_F(StatementReaders, WeChatWorkbookGivesTheSameRowsByTheSheetsRowNumbers)
{
    const QString path = dir.filePath("wechat.xlsx");
    WriteWeChatWorkbook(path);
    // A workbook of a bank is recognised as the generic table format, while this one is known as a
    // WeChat bill by its header, although the container is the same.
    EXPECT_EQ(RecogniseFormat(path), BillFormat::WeChat);
    const ReadResult r = ReadStatementFile(path, BillFormat::Unknown);
    ASSERT_TRUE(r.ok) << r.sError.toStdString();
    EXPECT_EQ(r.format, BillFormat::WeChat);
    // The sheet has no line break inside a row, so each row after the second is one line earlier.
    EXPECT_EQ(Table(r), Lines({
        "18|2024-01-05 12:30:00|-8800|Done|示例餐厅|午餐, 两人|商户消费|4200000001202401050000000001|M20240105001|支付成功|零钱|",
        "19|2024-01-06 20:00:00|-120000|Closed|示例商城|外套\n黑色|商户消费|4200000002202401060000000002|M20240106002|已全额退款|招商银行(0001)|",
        "20|2024-01-08 10:00:00|120000|Refund|示例商城||示例商城-退款|4200000002202401060000000002_R|M20240106002|已退款|招商银行(0001)|",
        "21|2024-01-09 09:00:00|10000|Done|示例朋友||转账|1000050001202401090000000003||已收钱||",
        "22|2024-01-10 08:00:00|-20000|OwnTransfer|招商银行(0001)||零钱提现|1000060001202401100000000004||提现已到账|零钱|服务费¥0.00",
    }));
}

TEST_F(StatementReaders, BrokenOrOversizedWorkbooksAreRefused)
{
    const QString good = dir.filePath("good.xlsx");
    WriteWeChatWorkbook(good, 3000);
    QFile f(good);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The limit used in the last case below is also 256 KB. The file itself has to be smaller than
    // that, or it would be refused for its size on disk and the limit on the inflated contents
    // would not be tested.
    ASSERT_LT(bytes.size(), 256 * 1024);  // the sheet's XML is far larger once inflated

    struct Case {
        const char* name;
        QByteArray bytes;
        ReadLimits limits;
        const char* phrase;
    } cases[] = {
        {"cut", bytes.left(bytes.size() / 2), {}, "表格文件不完整或已损坏"},
        {"directory-lost", bytes.left(40) + bytes.right(22), {}, "表格文件不完整或已损坏"},
        {"inflates-past-the-limit", bytes, Limits(256 * 1024, 100000), "解压后超过可读入的上限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name) + ".xlsx";
        const ReadResult r = ReadStatementFile(Write(name, c.bytes), BillFormat::WeChat, std::nullopt, {}, c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.sError.contains(QStringLiteral("“%1”").arg(name))) << r.sError.toStdString();
        EXPECT_TRUE(r.sError.contains(QString::fromUtf8(c.phrase))) << r.sError.toStdString();
    }
    // A flipped byte inside the compressed sheet fails its checksum or its inflation.
    QByteArray flipped = bytes;
    // The first place where the name occurs is the header in front of the sheet's own data; the
    // directory at the end repeats it later. Some 200 bytes further on lies compressed content,
    // past the name and the header fields.
    const qsizetype sheetAt = bytes.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(sheetAt, 0);
    // XOR with a value other than zero is certain to change the byte. Which check notices the
    // change depends on where it falls, so no particular message is expected below.
    flipped[sheetAt + 200] = char(flipped[sheetAt + 200] ^ 0x5A);
    const ReadResult r = ReadStatementFile(Write("flipped.xlsx", flipped), BillFormat::WeChat);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.rows.empty());
}

// OFX in its SGML form (1.x, end tags left out) and its XML form (2.x).
const char* const kOfxSgml =
    "OFXHEADER:100\n"
    "DATA:OFXSGML\n"
    "VERSION:102\n"
    "SECURITY:NONE\n"
    "ENCODING:USASCII\n"
    "CHARSET:1252\n"
    "COMPRESSION:NONE\n"
    "OLDFILEUID:NONE\n"
    "NEWFILEUID:NONE\n"
    "\n"
    "<OFX>\n"
    "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0<SEVERITY>INFO</STATUS><DTSERVER>20240201120000<LANGUAGE>ENG</SONRS></SIGNONMSGSRSV1>\n"
    "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1<STATUS><CODE>0<SEVERITY>INFO</STATUS>\n"
    "<STMTRS><CURDEF>CNY<BANKACCTFROM><BANKID>000000001<ACCTID>6222000000000001<ACCTTYPE>CHECKING</BANKACCTFROM>\n"
    "<BANKTRANLIST><DTSTART>20240101<DTEND>20240131\n"
    "<STMTTRN>\n"
    "<TRNTYPE>DEBIT\n"
    "<DTPOSTED>20240105\n"
    "<TRNAMT>-25.50\n"
    "<FITID>F0001\n"
    "<NAME>Example Noodles\n"
    "<MEMO>Lunch, two bowls\n"
    "</STMTTRN>\n"
    "<STMTTRN>\n"
    "<TRNTYPE>CREDIT\n"
    "<DTPOSTED>20240110083000.000[+8:CST]\n"
    "<TRNAMT>1234.56\n"
    "<FITID>F0002\n"
    "<NAME>Example Employer\n"
    "</STMTTRN>\n"
    "</BANKTRANLIST><LEDGERBAL><BALAMT>1209.06<DTASOF>20240131</LEDGERBAL>\n"
    "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
    "</OFX>\n";

const char* const kOfxXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
    "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
    "<OFX>\n"
    "<SIGNONMSGSRSV1><SONRS><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>"
    "<DTSERVER>20240201120000</DTSERVER><LANGUAGE>ENG</LANGUAGE></SONRS></SIGNONMSGSRSV1>\n"
    "<BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>\n"
    "<STMTRS><CURDEF>CNY</CURDEF><BANKACCTFROM><BANKID>000000001</BANKID><ACCTID>6222000000000001</ACCTID>"
    "<ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n"
    "<BANKTRANLIST><DTSTART>20240101</DTSTART><DTEND>20240131</DTEND>\n"
    "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240105</DTPOSTED><TRNAMT>-25.50</TRNAMT><FITID>F0001</FITID>"
    "<NAME>Example Noodles</NAME><MEMO>Lunch, two bowls</MEMO></STMTTRN>\n"
    "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240110083000.000[+8:CST]</DTPOSTED><TRNAMT>1234.56</TRNAMT>"
    "<FITID>F0002</FITID><NAME>Example Employer</NAME></STMTTRN>\n"
    "</BANKTRANLIST><LEDGERBAL><BALAMT>1209.06</BALAMT><DTASOF>20240131</DTASOF></LEDGERBAL>\n"
    "</STMTRS></STMTTRNRS></BANKMSGSRSV1>\n"
    "</OFX>\n";

TEST_F(StatementReaders, OfxStatementsGiveTheirRowsWithTheDatesAsWritten)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> rows;
    } cases[] = {
        {"sgml.ofx", kOfxSgml,
         Lines({"16|2024-01-05 00:00:00|-2550|Done|Example Noodles|Lunch, two bowls||F0001||||",
                "24|2024-01-10 08:30:00|123456|Done|Example Employer|||F0002||||"})},
        {"xml.qfx", kOfxXml,
         Lines({"8|2024-01-05 00:00:00|-2550|Done|Example Noodles|Lunch, two bowls||F0001||||",
                "9|2024-01-10 08:30:00|123456|Done|Example Employer|||F0002||||"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QString::fromLatin1(c.name), QByteArray(c.text));
        EXPECT_EQ(RecogniseFormat(path), BillFormat::Ofx);
        const ReadResult r = ReadStatementFile(path, BillFormat::Unknown);
        ASSERT_TRUE(r.ok) << r.sError.toStdString();
        EXPECT_EQ(r.format, BillFormat::Ofx);
        EXPECT_EQ(Table(r), c.rows);
    }
}

// QIF: an account list passed over, then a bank section with US dates in two spellings and an
// ISO one, thousands separators, a check number, and a last transaction without its "^".
const char* const kQif =
    "!Account\n"
    "NChecking\n"
    "TBank\n"
    "^\n"
    "!Type:Bank\n"
    "D01/05/2024\n"
    "T-25.50\n"
    "P示例面馆\n"
    "M午饭\n"
    "LDining\n"
    "^\n"
    "D1/10'24\n"
    "T1,234.56\n"
    "P示例公司\n"
    "N1001\n"
    "^\n"
    "D2024-01-12\n"
    "U-8.00\n"
    "T-8.00\n"
    "P示例咖啡\n"
    "CX\n";

TEST_F(StatementReaders, QifGivesItsBankTransactions)
{
    for (Enc enc : {Enc::Utf8, Enc::Gbk}) {
        const QString path = Write("bank.qif", Encode(QString::fromUtf8(kQif), enc));
        EXPECT_EQ(RecogniseFormat(path), BillFormat::Qif);
        const ReadResult r = ReadStatementFile(path, BillFormat::Unknown);
        ASSERT_TRUE(r.ok) << r.sError.toStdString();
        EXPECT_EQ(r.format, BillFormat::Qif);
        // Rows are numbered by their D line. The entry under !Account also has a T line, and
        // reading its "Bank" as an amount would be a fault, so that section has to be passed over.
        // The date 1/10'24 means 10 January 2024. L goes to the category, the check number from N
        // to the remark and the mark from C to the status. The last entry has both U and T with
        // the same amount and still gives one row.
        EXPECT_EQ(Table(r), Lines({"6|2024-01-05 00:00:00|-2550|Done|示例面馆|午饭|Dining|||||",
                                   "12|2024-01-10 00:00:00|123456|Done|示例公司|||||||1001",
                                   "17|2024-01-12 00:00:00|-800|Done|示例咖啡|||||X||"}));
    }
}

TEST_F(StatementReaders, BadOfxAndQifNameTheirLine)
{
    // Works on a fresh copy each time. If the text to replace were not found, the statement would
    // stay good and the case would fail because the read succeeds, so a misspelt pattern can't go
    // unnoticed.
    auto ofxWith = [](const char* from, const char* to) {
        return QByteArray(kOfxSgml).replace(from, to);
    };
    const BadCase cases[] = {
        {"cut.ofx", QByteArray(kOfxSgml).left(int(qstrlen(kOfxSgml)) - 60), BillFormat::Ofx, {}, {}, 31,
         "文件不完整或已截断"},
        {"letters.ofx", ofxWith("<TRNAMT>1234.56", "<TRNAMT>12a4.56"), BillFormat::Ofx, {}, {}, 27, "金额“12a4.56”不是金额"},
        {"feb30.ofx", ofxWith("<DTPOSTED>20240105", "<DTPOSTED>20240230"), BillFormat::Ofx, {}, {}, 18,
         "日期“20240230”不存在"},
        {"no-amount.ofx", ofxWith("<TRNAMT>-25.50\n", ""), BillFormat::Ofx, {}, {}, 16, "没有金额"},
        {"too-many.ofx", QByteArray(kOfxSgml), BillFormat::Ofx, {}, Limits(1 << 20, 1), 24, "超过 1 行的上限"},
        {"feb30.qif", QByteArray(kQif).replace("D01/05/2024", "D02/30/2024"), BillFormat::Qif, {}, {}, 6,
         "日期“02/30/2024”不存在"},
        {"letters.qif", QByteArray(kQif).replace("T1,234.56", "T1,2x4.56"), BillFormat::Qif, {}, {}, 13,
         "金额“1,2x4.56”不是金额"},
        {"cut.qif", QByteArray(kQif).left(QByteArray(kQif).indexOf("U-8.00")), BillFormat::Qif, {}, {}, 17,
         "文件不完整或已截断"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        const ReadResult r = ReadStatementFile(Write(name, c.bytes), c.format, c.mapping, {}, c.limits);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_EQ(r.nErrorLine, c.line);
        // Stricter than the test for the CSV bills: the file name and the line must stand directly
        // next to each other in the message, in this order.
        EXPECT_TRUE(r.sError.contains(QStringLiteral("“%1”第 %2 行").arg(name).arg(c.line))) << r.sError.toStdString();
        EXPECT_TRUE(r.sError.contains(QString::fromUtf8(c.phrase))) << r.sError.toStdString();
    }
}

}  // namespace
