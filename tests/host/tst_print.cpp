// Printing a grid into real PDF files, read back with pdftotext and pdftoppm.
#include "KestrinGrid.h"
#include "PrintDlg_Pr.h"
#include "TestSupport.h"
#include "WorkProgress.h"

#include <QPainter>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSpinBox>
#include <QAction>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Used as the print title throughout. Being Chinese, it also checks that non-Latin text survives
// the trip into the PDF and back through pdftotext.
const QString kTitle = QStringLiteral("借贷列表");

// Runs a poppler tool; empty output when it fails.
QString run(const QString& program, const QStringList& args)
{
    // A tool that is not installed fails to start, which makes waitForFinished return false too,
    // so a missing program, a timeout after 60 seconds and a non-zero exit code all end in the
    // same empty string. Only standard output is returned; what the tool writes to standard error
    // is dropped.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList pdfPages(const QString& pdf)
{
    // The "-" sends the text to standard output, where run() collects it. With -layout the cells
    // of one printed row stay on one line, which the header and totals patterns rely on.
    QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                            .split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so two pages split into three pieces, the last
    // one empty. Only that trailing piece is dropped; a blank page in the middle still counts.
    // When the tool fails, the single empty piece goes too and the list is empty.
    if (!pages.isEmpty() && pages.back().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Reads the count from pdfinfo without extracting any text, which suits prints of a hundred pages.
// Without a match captured(1) is empty and the result is 0.
int pdfPageCount(const QString& pdf)
{
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    return pages.match(run(QStringLiteral("pdfinfo"), {pdf})).captured(1).toInt();
}

// Presses 取消 in the progress dialog as soon as one whose text starts with `stage` shows.
class CancelProgress : public QObject {
public:
    // The filter sits on the application because the dialog is created inside the print call,
    // where a test has no pointer to it. An application filter sees the events of every widget, so
    // it lasts only as long as this object.
    explicit CancelProgress(QString stage) : m_stage(std::move(stage)) { qApp->installEventFilter(this); }
    ~CancelProgress() override { qApp->removeEventFilter(this); }
    // Goes up once for each matching dialog shown, so a test can tell that the cancel really
    // happened, and only once.
    int pressed = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* dialog = qobject_cast<QDialog*>(o);
        if (e->type() == QEvent::Show && dialog && dialog->objectName() == QLatin1String("WorkProgressDialog")) {
            const QLabel* label = dialog->findChild<QLabel*>();
            if (label && label->text().startsWith(m_stage)) {
                // click() runs the button's handlers at once, before the dialog itself receives
                // its show event.
                dialog->findChild<QPushButton*>(QStringLiteral("WorkProgressCancel"))->click();
                ++pressed;
            }
        }
        // The event is watched, not consumed: the dialog still has to handle its own show.
        return false;
    }

private:
    QString m_stage;
};

// Gives each test a fresh grid holding only a header row, with fill() adding numbered rows below
// it. A test prints through pdfPrinter() into a file under dir and checks the text read back. Page
// breaks are never hard-coded: rowsPerPage() measures them from a real print, and tests build
// their row counts from that.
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

    // Row 0 stays the header, so the grid gets one row more than asked for. Row 3 becomes
    // 2009-03-04, 30.50 and P0003.
    void fill(int dataRows)
    {
        grid->SetRows(dataRows + 1);
        for (int r = 1; r <= dataRows; ++r) {
            grid->SetCellValue(r, 0, QStringLiteral("MARK"));  // the mark column is not printed
            // The remainder keeps the day between 01 and 28: row 27 gives 28 and row 28 starts
            // again at 01.
            grid->SetCellValue(r, 1, QStringLiteral("2009-03-%1").arg(r % 28 + 1, 2, 10, QLatin1Char('0')));
            grid->SetCellValue(r, 2, QStringLiteral("%1.50").arg(r * 10));
            // The padding to four digits lets a plain substring search find one row only: P0001 is
            // not part of P0010, while P1 would be part of P10. This holds up to row 9999.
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

    // Rows that fill the first page exactly, without totals.
    int rowsPerPage()
    {
        // 200 rows have to overflow the first page, or the count would give the number of rows and
        // not the capacity. They stay in the grid afterwards, so callers fill it again with the
        // rows they need.
        fill(200);
        const QString file = dir.file(QStringLiteral("probe.pdf"));
        // The temporary printer lives until the end of this statement, so it is destroyed before
        // the file is read back.
        CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString());
        // value(0) gives an empty string when no page could be read; the count is then 0.
        const QString first = pdfPages(file).value(0);
        int n = 0;
        while (first.contains(QStringLiteral("P%1").arg(n + 1, 4, 10, QLatin1Char('0'))))
            ++n;
        return n;
    }

    // The delay is static and outlives the fixture, so a test that changes it would otherwise
    // affect the ones after it.
    void TearDown() override { WorkProgress::SetShowAfterMs(WorkProgress::kShowAfterMs); }

    TestDir dir;
    std::unique_ptr<CKestrinGrid> grid;
};

// The amounts add up: 1,500.00 and -500.25 give 999.75. The strings are also joined into a regular
// expression without escaping, so a total containing a character such as a plus sign or a bracket
// would change the pattern.
const QStringList kTotals = {QStringLiteral("收入：¥1,500.00"), QStringLiteral("支出：¥-500.25"),
                             QStringLiteral("结余：¥999.75")};

// The totals follow the last row on the last page, once; a last page with no room left for them
// is followed by one more page.
TEST_F(PrintTest, TotalsEndThePrint)
{
    const int perPage = rowsPerPage();
    // Keeps perPage - 2 positive and different from the one-row case below; a failed probe, which
    // gives 0, stops the test here.
    ASSERT_GT(perPage, 5);
    struct Case {
        int rows, pages;
    } cases[] = {{0, 1}, {1, 1}, {perPage - 2, 1}, {perPage, 2}, {perPage + 1, 2}, {2 * perPage, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        // Cuts the grid back to its header, so no row of the previous case is carried into this
        // one.
        grid->SetRows(1);
        fill(c.rows);
        const QString file = dir.file(QStringLiteral("totals.pdf"));
        EXPECT_EQ(CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString(), kTotals), c.pages);
        const QStringList pages = pdfPages(file);
        ASSERT_EQ(pages.size(), c.pages);
        const QString last = pages.back();
        // The three totals must come in this order with nothing but white space between them.
        const QString line = kTotals.join(QStringLiteral("\\s+"));
        EXPECT_TRUE(last.contains(QRegularExpression(line))) << last.toStdString();
        for (int i = 0; i + 1 < pages.size(); ++i)
            EXPECT_FALSE(pages[i].contains(QStringLiteral("收入："))) << "page " << i + 1;
        // Without data rows there is no row label to compare positions with.
        if (c.rows > 0) {
            const QString lastRow = QStringLiteral("P%1").arg(c.rows, 4, 10, QLatin1Char('0'));
            const QString all = pages.join(QString());
            EXPECT_GT(all.indexOf(kTotals[0]), all.indexOf(lastRow));
        }
    }
}

// A lead page (a chart) comes first under the title, the table and its totals after it; the
// page numbers count it.
TEST_F(PrintTest, ALeadPageComesBeforeTheTable)
{
    const int perPage = rowsPerPage();
    // One row more than a page holds makes two table pages, the second with a single row and the
    // totals. The lead page brings the sum to 3.
    fill(perPage + 1);
    const QString file = dir.file(QStringLiteral("lead.pdf"));
    QRectF given;
    const PrintLeadPainter lead = [&](QPainter& p, const QRectF& room) {
        // Keeps the rectangle handed to the painter, so that its position and size can be checked
        // after the print.
        given = room;
        p.drawText(room, Qt::AlignCenter, QStringLiteral("LEADPAGE"));
    };
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString(), kTotals, nullptr, lead),
              3);
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 3);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("LEADPAGE")));
    EXPECT_TRUE(pages[0].contains(kTitle));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("第 1 页，共 3 页")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("P0001")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("P0001")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("P%1").arg(perPage + 1, 4, 10, QLatin1Char('0'))));
    EXPECT_TRUE(pages[2].contains(kTotals[0]));
    EXPECT_FALSE(pages[1].contains(kTotals[0]));
    // A top above 0 means that space was kept for the title over the lead drawing.
    EXPECT_GT(given.top(), 0);
    EXPECT_GT(given.height(), given.width() / 2);  // the room below the title, most of the page
}

// More than 100 pages are announced with their number and asked about; 是 is the default (nothing
// is lost either way), 否 prints nothing. 100 pages or fewer are not asked about.
TEST_F(PrintTest, ManyPagesAreAskedAbout)
{
    const int perPage = rowsPerPage();
    grid->SetRows(1);
    // The extra row starts page 101, the smallest count that triggers the question, and leaves
    // space there for the totals.
    fill(perPage * 100 + 1);
    RecordingResponder responder;
    const QString no = dir.file(QStringLiteral("no.pdf"));
    // Answers are queued in the order the questions come: first the print dialog with its target
    // path, then the question about the page count.
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), no}}});
    responder.push(IDNO);
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr, kTotals);
    ASSERT_EQ(responder.questions().size(), 2u);
    const UserQuestion& asked = responder.questions()[1];
    EXPECT_TRUE(asked.text.contains(QStringLiteral("共 101 页"))) << asked.text.toStdString();
    EXPECT_EQ(asked.buttons, MsgButtons::YesNo);
    EXPECT_EQ(asked.defaultButton, MsgDefault::First);
    EXPECT_FALSE(QFile::exists(no));

    const QString yes = dir.file(QStringLiteral("yes.pdf"));
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), yes}}});
    responder.push(IDYES);
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr, kTotals);
    // The responder keeps counting across prints: two questions from the refused one and two from
    // this one.
    EXPECT_EQ(responder.questions().size(), 4u);
    EXPECT_EQ(pdfPageCount(yes), 101);

    grid->SetRows(1);
    fill(perPage * 100);
    const QString hundred = dir.file(QStringLiteral("hundred.pdf"));
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), hundred}}});
    // No totals are passed here. After 100 exactly full pages they would need page 101 and bring
    // the question back.
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    EXPECT_EQ(responder.questions().size(), 5u) << "no question for 100 pages";
    EXPECT_EQ(pdfPageCount(hundred), 100);
}

// 取消 while the pages are printed leaves no file, and an older file under the name as it was.
TEST_F(PrintTest, CancelledPrintLeavesNoFile)
{
    fill(400);
    // With no delay the dialog appears even for a quick print, so there is something to cancel.
    WorkProgress::SetShowAfterMs(0);
    const QString fresh = dir.file(QStringLiteral("fresh.pdf"));
    const QString old = dir.file(QStringLiteral("old.pdf"));
    {
        // The inner block closes the file, so its content is on disk before the print is aimed at
        // the same name.
        QFile f(old);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older content");
    }
    for (const QString& path : {fresh, old}) {
        SCOPED_TRACE(path.toStdString());
        // Created anew for each path, so pressed starts at 0 both times.
        CancelProgress cancel(QStringLiteral("正在打印"));
        RecordingResponder responder;
        responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), path}}});
        CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr, kTotals);
        EXPECT_EQ(cancel.pressed, 1);
        EXPECT_EQ(responder.questions().size(), 1u) << "a cancel is the user's own: no message";
    }
    EXPECT_FALSE(QFile::exists(fresh));
    QFile f(old);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("older content"));
    // Hidden files are listed as well, so a leftover temporary file whose name starts with a dot
    // would also show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("old.pdf")})
        << "no temporary file left behind";
    const QWidgetList shown = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](QWidget* w) { return w->isVisible(); }))
        << "the progress dialog is gone";
}

// The preview paints the pages in view only, and again only those it is moved to.
TEST_F(PrintTest, PreviewPaintsOnlyThePagesInView)
{
    const int perPage = rowsPerPage();
    grid->SetRows(1);
    // Fills 150 pages to the last row, which leaves no space for the totals.
    fill(perPage * 150);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    CPrintPreview_Pr preview(&printer, grid.get(), kTitle, QString(), kTotals);
    ASSERT_TRUE(preview.Prepare());
    EXPECT_EQ(preview.PageCount(), 151);  // the totals take a page of their own
    preview.resize(800, 600);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    // Lets pending paint events run, so the counter read below includes the first painting.
    QApplication::processEvents();
    EXPECT_EQ(preview.CurrentPage(), 1);
    // The counter only grows, so the painting caused by the jump is measured below as a difference
    // from this value.
    const long long first = preview.PagesPainted();
    EXPECT_GE(first, 1);
    // A few neighbouring pages may be painted along with the current one, but nowhere near all
    // 151.
    EXPECT_LE(first, 6);
    preview.GoToPage(151);
    QApplication::processEvents();
    EXPECT_EQ(preview.CurrentPage(), 151);
    EXPECT_LE(preview.PagesPainted() - first, 6);
    auto* number = preview.findChild<QSpinBox*>(QStringLiteral("previewPageNumber"));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->value(), 151);
    // The page box works both ways: it followed GoToPage above, and setting it here moves the
    // preview.
    number->setValue(70);
    QApplication::processEvents();
    EXPECT_EQ(preview.CurrentPage(), 70);
    preview.findChild<QAction*>(QStringLiteral("previewNext"))->trigger();
    EXPECT_EQ(preview.CurrentPage(), 71);
    EXPECT_EQ(number->value(), 71);
    preview.findChild<QAction*>(QStringLiteral("previewFirst"))->trigger();
    EXPECT_EQ(preview.CurrentPage(), 1);
    preview.close();
}

TEST_F(PrintTest, LongGridSpreadsOverPagesWithHeaderAndNumbers)
{
    const int rows = 150;
    fill(rows);
    const QString file = dir.file(QStringLiteral("list.pdf"));
    const int pages = CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString());
    // At least three pages, so that a middle page is checked as well as the first and the last.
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
        // Each label must stand further on in the joined text than the one before. Starting from
        // -1 also makes a missing first row fail, since indexOf returns -1 for it.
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
    // The result counts the pages actually printed, 1 here, while the page keeps its number 2 from
    // the full print.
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
    // Grid row 3 is the third data row, as row 0 is the header.
    grid->SetRowNoFixBackColor(3, lent);
    const QString file = dir.file(QStringLiteral("colour.pdf"));
    ASSERT_EQ(CPrintDlg_Pr::RenderGrid(pdfPrinter(file).get(), grid.get(), kTitle, QString()), 1);
    const QString base = dir.file(QStringLiteral("colour"));
    // With -singlefile the image is named colour.png, without a page number, which is the name
    // loaded below. 40 dots per inch are enough to find a coloured band.
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                     QStringLiteral("-singlefile"), file, base});
    const QImage img(base + QStringLiteral(".png"));
    ASSERT_FALSE(img.isNull());
    int tinted = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The comparison adds 1 for a pixel within 3 steps of the row colour on every channel,
            // which allows for small rounding when the page is rasterised.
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
    // The answer carries a path although it cancels, so the test shows that the button decides and
    // the path is ignored.
    responder.push(UserAnswer{IDCANCEL, {{QStringLiteral("path"), cancelled}}});
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    EXPECT_FALSE(QFile::exists(cancelled));
    EXPECT_EQ(responder.questions().size(), 1u);

    // The folders in this path do not exist, so the file cannot be created.
    const QString bad = dir.file(QStringLiteral("missing/dir/out.pdf"));
    responder.push(UserAnswer{IDOK, {{QStringLiteral("path"), bad}}});
    CPrintDlg_Pr::PrintGrid(grid.get(), kTitle, QString(), nullptr);
    // One question from the cancelled print, then the print dialog and the error message of this
    // one; the message is therefore at index 2.
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[2].icon, MsgIcon::Stop);
    EXPECT_TRUE(responder.lastText().contains(bad));
}

// Nothing is filled in: the grid still has only the header row from SetUp.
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
    // The font is set before measuring, so the width computed below belongs to the text as the
    // grid draws it.
    grid->setFont(QFont(QStringLiteral("WenQuanYi Zen Hei"), 9));
    const QFontMetrics fm(grid->font(), grid.get());
    const QString account = QStringLiteral("银行储蓄卡");
    // Just wide enough on screen: the text plus the grid's padding on both sides.
    grid->SetColWidth(3, std::int16_t(fm.horizontalAdvance(account) + 2 * 2 + 1));
    grid->SetColWidth(2, 30);  // far too narrow for the amount
    grid->SetRows(3);
    // The second amount is longer and negative, so the column must grow to the widest value, with
    // its sign.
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
    // U+2026 is the ellipsis Qt puts in place of cut text, so its absence shows that no cell was
    // shortened that way.
    EXPECT_FALSE(text.contains(QChar(0x2026))) << "nothing is elided";
}
