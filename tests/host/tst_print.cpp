// Printing a grid into real PDF files, read back with pdftotext and pdftoppm.
#include "KestrinGrid.h"
#include "PrintDlg_Pr.h"
#include "TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("借贷列表");

// Runs a poppler tool; empty output when it fails.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString& pdf)
{
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid = std::make_unique<CKestrinGrid>();
        grid->CreateData();
        grid->SetRows(1);
        grid->SetCols(4);
        grid->SetColWidth(0, 20);
        grid->SetColWidth(1, 90);
        grid->SetColWidth(2, 110);
        grid->SetColWidth(3, 140);
        grid->SetColAlignment(2, 2);
        grid->SetCellValue(0, 1, QStringLiteral("Date"));
        grid->SetCellValue(0, 2, QStringLiteral("Amount"));
        grid->SetCellValue(0, 3, QStringLiteral("Person"));
    }

    void fill(int dataRows)
    {
        grid->SetRows(dataRows + 1);
        for (int r = 1; r <= dataRows; ++r) {
            grid->SetCellValue(r, 0, QStringLiteral("MARK"));  // the mark column is not printed
            grid->SetCellValue(r, 1, QStringLiteral("2009-03-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0')));
            grid->SetCellValue(r, 2, QStringLiteral("%1.50").arg(r * 10));
            grid->SetCellValue(r, 3, QStringLiteral("P%1").arg(r, 4, 10, QLatin1Char('0')));
        }
    }

    std::unique_ptr<QPrinter> pdfPrinter(const QString& file)
    {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(file);
        return printer;
    }

    TestDir dir;
    std::unique_ptr<CKestrinGrid> grid;
};

TEST_F(PrintTest, LongGridSpreadsOverPagesWithHeaderAndNumbers)
{
    const int rows = 150;
    fill(rows);
    const QString file = dir.file(QStringLiteral("list.pdf"));
    const int pages = CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString());
    ASSERT_GE(pages, 3);

    const QStringList text = pdfPages(file);
    ASSERT_EQ(text.size(), pages);
    QString all;
    for (int i = 0; i < pages; ++i) {
        const QString& page = text[i];
        EXPECT_TRUE(page.contains(kTitle)) << "page " << i + 1;
        EXPECT_TRUE(page.contains(QRegularExpression(QStringLiteral("Date\\s+Amount\\s+Person")))) << "page " << i + 1;
        EXPECT_TRUE(page.contains(QStringLiteral("第 %1 页，共 %2 页").arg(i + 1).arg(pages))) << "page " << i + 1;
        all += page;
    }
    // Every row once, in order, on some page; never the mark column.
    int last = -1;
    for (int r = 1; r <= rows; ++r) {
        const int at = all.indexOf(QStringLiteral("P%1").arg(r, 4, 10, QLatin1Char('0')));
        EXPECT_GT(at, last) << "row " << r;
        last = at;
        EXPECT_TRUE(all.contains(QStringLiteral("%1.50").arg(r * 10))) << "row " << r;
    }
    EXPECT_FALSE(all.contains(QStringLiteral("MARK")));
}

TEST_F(PrintTest, PageRangeAndSubTitle)
{
    fill(150);
    const QString file = dir.file(QStringLiteral("range.pdf"));
    auto printer = pdfPrinter(file);
    printer->setPrintRange(QPrinter::PageRange);
    printer->setFromTo(2, 2);
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(printer.get(), grid.get(), kTitle, QStringLiteral("张三 2009")), 1);
    const QStringList text = pdfPages(file);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains(QStringLiteral("张三 2009")));
    EXPECT_TRUE(text[0].contains(QStringLiteral("第 2 页")));
    EXPECT_FALSE(text[0].contains(QStringLiteral("P0001")));
}

TEST_F(PrintTest, RowColoursReachThePaper)
{
    fill(5);
    const QColor lent(255, 200, 200);
    grid->SetRowNoFixBackColor(3, lent);
    const QString file = dir.file(QStringLiteral("colour.pdf"));
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString()), 1);
    const QString base = dir.file(QStringLiteral("colour"));
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), file, base});
    const QImage img(base + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    int tinted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            tinted += std::abs(c.red() - 255) < 4 && std::abs(c.green() - 200) < 4 && std::abs(c.blue() - 200) < 4;
        }
    EXPECT_GT(tinted, 100);  // one row's worth of background
}

TEST_F(PrintTest, PrintGridAsksAndPrintsToFile)
{
    fill(10);
    const QString file = dir.file(QStringLiteral("asked.pdf"));
    RecordingResponder responder;
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), file}}});
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[0].text, kTitle);
    const QStringList text = pdfPages(file);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains(kTitle));
    EXPECT_TRUE(text[0].contains(QStringLiteral("P0010")));
}

TEST_F(PrintTest, PrintGridCancelledOrUnwritable)
{
    fill(3);
    RecordingResponder responder;
    const QString cancelled = dir.file(QStringLiteral("cancel.pdf"));
    responder.push(UserAnswer{IDCANCEL, {{QStringLiteral("path"), cancelled}}});
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(responder.questions().size(), 1u);

    const QString bad = dir.file(QStringLiteral("missing/dir/out.pdf"));
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), bad}}});
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[2].icon, MsgIcon::Stop);
    EXPECT_TRUE(responder.lastText().contains(bad));
}

TEST_F(PrintTest, EmptyGridPrintsTitleAndHeader)
{
    const QString file = dir.file(QStringLiteral("empty.pdf"));
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString()), 1);
    const QStringList text = pdfPages(file);
    ASSERT_EQ(text.size(), 1);
    EXPECT_TRUE(text[0].contains(kTitle));
    EXPECT_TRUE(text[0].contains(QStringLiteral("Person")));
}

}  // namespace

// A text the screen shows whole is printed whole, at the column width the user left; an amount
// is never cut, even in a column narrowed below it on screen. Wider text still fits the page.
TEST_F(PrintTest, PaperKeepsWhatTheScreenShows)
{
    grid->setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    const QFontMetrics fm(grid->font(), grid.get());
    const QString account = QStringLiteral("银行储蓄卡");
    // Just wide enough on screen: the text plus the grid's padding on both sides.
    grid->SetColWidth(3, std::int16_t(fm.horizontalAdvance(account) + 2 * 2 + 1));
    grid->SetColWidth(2, 30);  // far too narrow for the amount
    grid->SetRows(3);
    struct Row {
        QString amount, person;
    } rows[] = {{QStringLiteral("¥16,211.27"), account}, {QStringLiteral("-¥1,234,567.00"), account}};
    for (int i = 0; i < 2; ++i) {
        grid->SetCellValue(i + 1, 1, QStringLiteral("2009-03-05"));
        grid->SetCellValue(i + 1, 2, rows[i].amount);
        grid->SetCellValue(i + 1, 3, rows[i].person);
    }
    const QString file = dir.file(QStringLiteral("keep.pdf"));
    auto printer = pdfPrinter(file);
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(printer.get(), grid.get(), kTitle, QString()), 1);
    const QString text = pdfPages(file).join(QString());
    for (const Row& r : rows) {
        SCOPED_TRACE(r.amount.toStdString());
        EXPECT_TRUE(text.contains(r.amount)) << text.toStdString();
        EXPECT_TRUE(text.contains(r.person)) << text.toStdString();
    }
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "nothing is elided";
}
