// Exporting a grid to real .xlsx and CSV files and reading them back.
#include "ExportExcel.h"
#include "KestrinGrid.h"
#include "TestSupport.h"
#include "WorkProgress.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("借贷列表");

QByteArray unzipMember(const QString& zip, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, member});
    p.waitForFinished(60000);
    return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
}

QString unescapeXml(QString s)
{
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&apos;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The first sheet as cell reference -> shown value; numbers keep their <v> text, and
// numberCells collects the references that hold numbers.
QHash<QString, QString> readSheet(const QString& xlsx, QStringList* numberCells = nullptr)
{
    QStringList shared;
    const QString sst = QString::fromUtf8(unzipMember(xlsx, QStringLiteral("xl/sharedStrings.xml")));
    static const QRegularExpression si(QStringLiteral("<si><t[^>]*>(.*?)</t></si>"),
                                       QRegularExpression::DotMatchesEverythingOption);
    for (auto it = si.globalMatch(sst); it.hasNext();)
        shared << unescapeXml(it.next().captured(1));

    QHash<QString, QString> cells;
    const QString sheet = QString::fromUtf8(unzipMember(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
    static const QRegularExpression cell(QStringLiteral("<c r=\"([A-Z]+[0-9]+)\"([^>]*?)(?:/>|>(.*?)</c>)"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression value(QStringLiteral("<v>(.*?)</v>"));
    static const QRegularExpression inlineText(QStringLiteral("<t[^>]*>(.*?)</t>"),
                                               QRegularExpression::DotMatchesEverythingOption);
    for (auto it = cell.globalMatch(sheet); it.hasNext();) {
        const auto m = it.next();
        const QString attrs = m.captured(2), body = m.captured(3);
        if (attrs.contains(QLatin1String("t=\"s\"")))
            cells.insert(m.captured(1), shared.value(value.match(body).captured(1).toInt()));
        else if (attrs.contains(QLatin1String("t=\"inlineStr\"")))
            cells.insert(m.captured(1), unescapeXml(inlineText.match(body).captured(1)));
        else if (value.match(body).hasMatch()) {
            cells.insert(m.captured(1), value.match(body).captured(1));
            if (numberCells)
                *numberCells << m.captured(1);
        }
    }
    return cells;
}

QList<QByteArray> csvLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray all = f.readAll();
    EXPECT_TRUE(all.startsWith("\xEF\xBB\xBF")) << "UTF-8 mark";
    all.remove(0, 3);
    EXPECT_TRUE(all.endsWith("\r\n"));
    QList<QByteArray> lines = all.split('\n');
    lines.removeLast();
    for (QByteArray& l : lines)
        l.chop(1);  // the \r
    return lines;
}

// The loans view's shape: header row, the mark column, then dates, amounts and names.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<CKestrinGrid>();
        grid->CreateData();
        grid->SetRows(1);
        grid->SetCols(5);
        grid->SetColWidth(0, 20);
        const QString heads[] = {QString(), QStringLiteral("借出日期"), QStringLiteral("金") + QChar(0xE5E5) + QStringLiteral("额"),
                                 QStringLiteral("对象"), QStringLiteral("备注")};
        for (int c = 0; c < 5; ++c)
            grid->SetCellValue(0, c, heads[c]);
        grid->SetColAlignment(2, 2);
        addRow({QStringLiteral("2009-03-05"), QStringLiteral("1,234.50"), QStringLiteral("张三"), QStringLiteral("A&B <x>")});
        addRow({QStringLiteral("2009-03-06"), QStringLiteral("-50.00"), QStringLiteral("李四"), QString()});
        addRow({QStringLiteral("2009-03-07"), QStringLiteral("￥20.00"), QStringLiteral("13800138000"), QStringLiteral("0012")});
        grid->SetRowNoFixBackColor(1, QColor(255, 240, 255));
    }

    void addRow(const QStringList& cells)
    {
        const int r = grid->GetRows();
        grid->SetRows(r + 1);
        grid->SetCellValue(r, 0, QStringLiteral("MK"));
        for (int c = 0; c < cells.size(); ++c)
            grid->SetCellValue(r, c + 1, cells[c]);
    }

    TestDir dir;
    std::unique_ptr<CKestrinGrid> grid;
};

TEST_F(ExportTest, XlsxHoldsTitlesHeaderAndRows)
{
    const QString file = dir.file(QStringLiteral("list.xlsx"));
    QString error;
    ASSERT_TRUE(CExportExcel::ExportToFile(file, kTitle, QStringLiteral("张三的借款"), true, grid.get(), 0, 1, &error))
        << error.toStdString();
    QStringList numbers;
    const auto cells = readSheet(file, &numbers);
    const QHash<QString, QString> expected = {
        {"A1", kTitle}, {"A2", QStringLiteral("张三的借款")},
        {"A3", QStringLiteral("借出日期")}, {"B3", QStringLiteral("金　额")}, {"C3", QStringLiteral("对象")},
        {"D3", QStringLiteral("备注")},
        {"A4", QStringLiteral("39877")}, {"B4", QStringLiteral("1234.5")}, {"C4", QStringLiteral("张三")},
        {"D4", QStringLiteral("A&B <x>")},
        {"A5", QStringLiteral("39878")}, {"B5", QStringLiteral("-50")}, {"C5", QStringLiteral("李四")},
        {"B6", QStringLiteral("20")}, {"C6", QStringLiteral("13800138000")}, {"D6", QStringLiteral("0012")},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(cells.value(it.key()), it.value()) << it.key().toStdString();
    // Amounts (with their currency sign too) become numbers and dates become dates (day numbers);
    // ids and phone numbers stay text.
    numbers.sort();
    EXPECT_EQ(numbers, (QStringList{"A4", "A5", "A6", "B4", "B5", "B6"}));
    EXPECT_FALSE(cells.contains(QStringLiteral("D5"))) << "an empty cell holds no value";
    EXPECT_FALSE(cells.contains(QStringLiteral("A7")));
    for (const QString& v : cells)
        EXPECT_NE(v, QStringLiteral("MK")) << "the mark column is left out";
}

// Every layout of the money text, any sign, grouped or not: a spreadsheet can sum the column,
// and each cell's number format shows its currency sign the way the grid did.
TEST_F(ExportTest, XlsxAmountsInEveryLayoutAreNumbersThatSum)
{
    struct Row {
        const char* text;
        double value;
        const char* format;  // as written to styles.xml (quotes escaped)
    } rows[] = {
        {"¥-1,234.50", -1234.5, "&quot;¥&quot;#,##0.00;&quot;¥&quot;-#,##0.00"},
        {"¥ 16,211.27", 16211.27, "&quot;¥ &quot;#,##0.00;&quot;¥ &quot;-#,##0.00"},
        {"-US$1,000.00", -1000, "&quot;US$&quot;#,##0.00;-&quot;US$&quot;#,##0.00"},
        {"-€ 0.25", -0.25, "&quot;€ &quot;#,##0.00;-&quot;€ &quot;#,##0.00"},
        {"-2,000.00元", -2000, "#,##0.00&quot;元&quot;;-#,##0.00&quot;元&quot;"},
        {"3.10 HK$", 3.1, "#,##0.00&quot; HK$&quot;;-#,##0.00&quot; HK$&quot;"},
        {"-999999.99", -999999.99, "#,##0.00"},
    };
    grid->SetRows(1);
    double expected = 0;
    for (const Row& r : rows) {
        addRow({QStringLiteral("2024-01-01"), QString::fromUtf8(r.text), QStringLiteral("x")});
        expected += r.value;
    }
    const QString file = dir.file(QStringLiteral("sum.xlsx"));
    ASSERT_TRUE(CExportExcel::ExportToFile(file, kTitle, QString(), false, grid.get(), 0, 1, nullptr));
    QStringList numbers;
    const auto cells = readSheet(file, &numbers);
    double sum = 0;
    for (int i = 0; i < int(std::size(rows)); ++i) {
        const QString ref = QStringLiteral("B%1").arg(3 + i);
        SCOPED_TRACE(rows[i].text);
        EXPECT_TRUE(numbers.contains(ref));
        sum += cells.value(ref).toDouble();
    }
    EXPECT_NEAR(sum, expected, 1e-6);
    const QString styles = QString::fromUtf8(unzipMember(file, QStringLiteral("xl/styles.xml")));
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_TRUE(styles.contains(QString::fromUtf8(r.format))) << styles.toStdString();
    }
}

TEST_F(ExportTest, CsvRowsColumnsAndSecondTitle)
{
    struct Case {
        const char* name;
        bool hasSubTitle;
        int firstRow, firstCol;
        QList<QByteArray> expected;
    };
    const QByteArray header = QStringLiteral("借出日期,金　额,对象,备注").toUtf8();
    const QByteArray row1 = QStringLiteral("2009-03-05,\"1,234.50\",张三,A&B <x>").toUtf8();
    const QByteArray row2 = QStringLiteral("2009-03-06,-50.00,李四,").toUtf8();
    const QByteArray row3 = QStringLiteral("2009-03-07,￥20.00,13800138000,0012").toUtf8();
    const QByteArray title = kTitle.toUtf8();
    const QByteArray sub = QStringLiteral("第二标题").toUtf8();
    const Case cases[] = {
        {"as the repayment list calls it", true, 0, 1, {title, sub, header, row1, row2, row3}},
        {"flag off hides the second title", false, 0, 1, {title, header, row1, row2, row3}},
        {"first row 1 skips the header", false, 1, 1, {title, row1, row2, row3}},
        {"first column 0 keeps the mark column", false, 0, 0,
         {title, "," + header, "MK," + row1, "MK," + row2, "MK," + row3}},
        {"out-of-range start clamps", false, 9, 9, {title}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.file(QStringLiteral("list.csv"));
        EXPECT_TRUE(CExportExcel::ExportToFile(file, kTitle, QStringLiteral("第二标题"), c.hasSubTitle, grid.get(),
                                               c.firstRow, c.firstCol))
            << c.name;
        EXPECT_EQ(csvLines(file), c.expected) << c.name;
    }
}

TEST_F(ExportTest, CsvQuotesWhatWouldBreakTheRecord)
{
    grid->SetRows(1);
    addRow({QStringLiteral("He said \"hi\", ok"), QStringLiteral("two\nlines"), QStringLiteral(" padded"), QStringLiteral("plain")});
    const QString file = dir.file(QStringLiteral("q.csv"));
    ASSERT_TRUE(CExportExcel::ExportToFile(file, QStringLiteral("a,b"), QString(), false, grid.get(), 1, 1));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF\"a,b\"\r\n\"He said \"\"hi\"\", ok\",\"two\nlines\",\" padded\",plain\r\n"));
}

TEST_F(ExportTest, ExportCommonAsksForTheFile)
{
    RecordingResponder responder;
    const QString xlsx = dir.file(QStringLiteral("asked.xlsx"));
    const QString csv = dir.file(QStringLiteral("ASKED.CSV"));
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), xlsx}}});
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), csv}}});
    EXPECT_TRUE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, grid->GetFixCols()));
    EXPECT_TRUE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, grid->GetFixCols()));
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("savefile"));
    EXPECT_EQ(readSheet(xlsx).value(QStringLiteral("A1")), kTitle);
    EXPECT_EQ(csvLines(csv).value(1), QStringLiteral("借出日期,金　额,对象,备注").toUtf8());

    // Cancelling writes nothing and says nothing.
    responder.push(UserAnswer{IDCANCEL, {{QStringLiteral("path"), dir.file(QStringLiteral("no.xlsx"))}}});
    EXPECT_FALSE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, 1));
    EXPECT_EQ(responder.questions().size(), 3u);
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("no.xlsx"))));
}

TEST_F(ExportTest, UnwritableFileIsReportedWithItsReason)
{
    for (const QString& name : {QStringLiteral("missing/out.xlsx"), QStringLiteral("missing/out.csv")}) {
        SCOPED_TRACE(name.toStdString());
        RecordingResponder responder;
        const QString path = dir.file(name);
        responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), path}}});
        EXPECT_FALSE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, 1)) << name.toStdString();
        EXPECT_EQ(responder.questions().size(), 2u);
        if (responder.questions().size() < 2u)
            continue;
        const UserQuestion& shown = responder.questions()[1];
        EXPECT_EQ(shown.icon, MsgIcon::Stop);
        EXPECT_TRUE(shown.text.contains(path)) << shown.text.toStdString();
        // The reason follows the file name on a line of its own.
        EXPECT_GT(shown.text.section(QLatin1Char('\n'), 1).trimmed().size(), 0) << shown.text.toStdString();
    }

    // A directory in the way of the file: the old content is untouched, the answer is false.
    QString error;
    EXPECT_FALSE(CExportExcel::ExportToFile(dir.path(), kTitle, QString(), false, grid.get(), 0, 1, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ExportTest, LargeGridStreamsEveryRow)
{
    const int rows = 60000;
    grid->SetRows(rows + 1);
    for (int r = 1; r <= rows; ++r) {
        grid->SetCellValue(r, 1, QStringLiteral("N%1").arg(r));
        grid->SetCellValue(r, 2, QStringLiteral("%1.25").arg(r));
    }
    const QString file = dir.file(QStringLiteral("big.xlsx"));
    QString error;
    ASSERT_TRUE(CExportExcel::ExportToFile(file, kTitle, QString(), false, grid.get(), 0, 1, &error)) << error.toStdString();
    const auto cells = readSheet(file);
    EXPECT_EQ(cells.value(QStringLiteral("A1")), kTitle);
    EXPECT_EQ(cells.value(QStringLiteral("A2")), QStringLiteral("借出日期"));
    EXPECT_EQ(cells.value(QStringLiteral("A3")), QStringLiteral("N1"));
    EXPECT_EQ(cells.value(QStringLiteral("A%1").arg(rows + 2)), QStringLiteral("N%1").arg(rows));
    EXPECT_EQ(cells.value(QStringLiteral("B%1").arg(rows + 2)), QStringLiteral("%1.25").arg(rows));
}

// Every workbook is written in constant memory: strings inline in the sheet, none shared, the
// title still merged across the columns.
TEST_F(ExportTest, XlsxStreamsItsRowsWithInlineStrings)
{
    const QString file = dir.file(QStringLiteral("inline.xlsx"));
    ASSERT_TRUE(CExportExcel::ExportToFile(file, kTitle, QString(), false, grid.get(), 0, 1, nullptr));
    const QString sheet = QString::fromUtf8(unzipMember(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    EXPECT_TRUE(sheet.contains(QLatin1String("t=\"inlineStr\"")));
    EXPECT_FALSE(sheet.contains(QLatin1String("t=\"s\"")));
    EXPECT_TRUE(unzipMember(file, QStringLiteral("xl/sharedStrings.xml")).isEmpty());
    EXPECT_TRUE(sheet.contains(QLatin1String("<mergeCell ref=\"A1:D1\"/>"))) << sheet.toStdString();
    EXPECT_EQ(readSheet(file).value(QStringLiteral("C3")), QStringLiteral("张三"));
}

// Presses 取消 in the export's progress dialog as soon as it shows.
class CancelExport : public QObject {
public:
    CancelExport() { qApp->installEventFilter(this); }
    ~CancelExport() override { qApp->removeEventFilter(this); }
    int pressed = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* dialog = qobject_cast<QDialog*>(o);
        if (e->type() == QEvent::Show && dialog && dialog->objectName() == QLatin1String("WorkProgressDialog")) {
            dialog->findChild<QPushButton*>(QStringLiteral("WorkProgressCancel"))->click();
            ++pressed;
        }
        return false;
    }
};

// 取消 during the writing leaves no file, an older file under the name as it was, no temporary
// file behind, and no message: the user asked for it.
TEST_F(ExportTest, CancelledExportLeavesNoFile)
{
    grid->SetRows(1);
    for (int r = 0; r < 2000; ++r)
        addRow({QStringLiteral("2009-03-05"), QStringLiteral("%1.50").arg(r), QStringLiteral("张三")});
    WorkProgress::SetShowAfterMs(0);
    const QString old = dir.file(QStringLiteral("old.xlsx"));
    {
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older content");
    }
    for (const QString& name : {QStringLiteral("new.xlsx"), QStringLiteral("new.csv"), QStringLiteral("old.xlsx")}) {
        SCOPED_TRACE(name.toStdString());
        CancelExport cancel;
        RecordingResponder responder;
        responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), dir.file(name)}}});
        EXPECT_FALSE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, 1));
        EXPECT_EQ(cancel.pressed, 1);
        EXPECT_EQ(responder.questions().size(), 1u) << "no message after the user's own 取消";
    }
    WorkProgress::SetShowAfterMs(WorkProgress::kShowAfterMs);
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("older content"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});

    // Not cancelled, the same export replaces the old file whole.
    RecordingResponder responder;
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), old}}});
    EXPECT_TRUE(CExportExcel::ExportCommon(kTitle, QString(), false, grid.get(), 0, 1));
    EXPECT_EQ(readSheet(old).value(QStringLiteral("B2001")), QStringLiteral("1998.5"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.xlsx")});
}

}  // namespace
