// The statistics view on a demo ledger, offscreen: every chart's series read back from the chart
// objects and its table hold exactly the report core's figures for the same choice; a click on a
// slice goes down and back, and a sub-category's slice or a month's bar gives the record query the
// core's condition (run by the real query view, whose totals are the figure clicked); the hover
// shows the exact figure; the chart saved as PNG and SVG and read back; print and export.
#include "DBitmapButton.h"
#include "DemandDlg_Dem.h"
#include "DemoLedger.h"
#include "GuiSupport.h"
#include "MoneyText.h"
#include "ModuleViewSupport.h"
#include "ReportCore.h"
#include "StatisticsDlg_ST.h"
#include "StatisticsModule.h"
#include "TestSupport.h"
#include "ToolArt.h"

#include "BaseData.h"
#include "IOTableOper.h"
#include "LedgerCore.h"
#include "Profile.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QImage>
#include <QSplitter>
#include <QSplitterHandle>
#include <QSvgRenderer>
#include <QTest>
#include <QtCharts/QBarSeries>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QLegend>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

using View = CStatisticsDlg_ST::View;

// Chart values are doubles in whole units, while the core counts integer hundredths. Rounding is
// needed before comparing: 0.29 * 100.0 gives 28.999999999999996, which llround turns into 29 and
// a plain cast would cut to 28.
std::int64_t Hundredths(double units) { return std::llround(units * 100.0); }

// Finds a series by its type instead of its place in the chart, so the balance line is found
// whether it was added before or after the bars. The index counts matching series alone, in the
// chart's order. The result is nullptr when there are too few, and the chart keeps ownership.
template <class T>
T* SeriesOf(QChart* chart, int index = 0)
{
    int seen = 0;
    for (QAbstractSeries* s : chart->series()) {
        if (auto* t = qobject_cast<T*>(s)) {
            // The count is compared before it goes up: for index 1 the first match compares 0 with
            // 1 and is passed over, the second compares 1 with 1 and is returned.
            if (seen++ == index)
                return t;
        }
    }
    return nullptr;
}

// The fixture shares one filled database file between the tests, while the connection, the widgets
// and the log of conditions are new for each test. A test that changes the ledger must work on a
// file of its own, as the one with many accounts does, or the figures of later tests would shift.
class StatisticsView : public ::testing::Test {
protected:
    // Static, so the folder and the file in it outlive the single fixture objects; gtest builds a
    // new one for each test.
    static inline TestDir dir;
    static inline QString db;
    // Runs once, before the first test of the suite. The handle MakeTestDatabase returns is a
    // temporary that lives to the end of the statement, so it covers the whole fill and the suite
    // itself keeps no handle.
    static void SetUpTestSuite()
    {
        db = dir.file("demo.pvd");
        FillDemoLedger(*MakeTestDatabase(db), 3000);
    }
    void SetUp() override
    {
        // Each test starts from the view's defaults, not from what the one before left in PVSet.ini.
        QFile::remove(dir.file("PVSet.ini"));
        // The host state is pointed at this connection before a test calls Create, so the view
        // finds its ledger when it is built. TearDown takes it back with ResetHostState.
        conn = std::make_shared<Connection>(TestDatabaseName(db));
        PointHostStateAt(conn, rs);
    }
    void TearDown() override
    {
        // The view goes before the query: its m_fnDemand callback uses the query pointer, so the
        // callback is gone before what it calls. Both go before the check on top-level widgets and
        // before the host state is reset.
        dlg.reset();
        query.reset();
        // With both dialogs gone, host is the one top-level widget that may be left. Another one
        // here is a window or popup that a test or the view left behind, and its class name is
        // printed.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_EQ(w, &host) << w->metaObject()->className();
        ResetHostState();
    }

    // The view as the host places it; 1000 × 550 is its room in the host's first window.
    CStatisticsDlg_ST& Create(int width = 1200, int height = 740)
    {
        // The view is placed 60 pixels down, so the host is made that much taller and the view
        // fits exactly: 1200 × 740 gives a host of 1200 × 800.
        host.resize(width, height + 60);
        // The dialogs are given a pointer to this bitmap, not a copy, so it is a member of the
        // fixture and stays put while they live. It has to be painted before CreateDlg, and
        // WithQuery uses the same one.
        toolBarBitmap = PaintToolBarSkin(51);
        // An assignment over a living view would build the new one before deleting the old. Tests
        // that open the view twice therefore call DestroyWindow and reset first, so what the old
        // one writes to the settings is there for the new one.
        dlg = std::make_unique<CStatisticsDlg_ST>(&host);
        dlg->m_pToolBarBitmap = &toolBarBitmap;
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, width, height);
        dlg->ShowDlg(true);
        host.show();
        // Sizes and positions are real once the window is exposed, and the tests measure and click
        // by them. EXPECT is used because a gtest ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        return *dlg;
    }

    // The record query beside it, as the host wires it: a condition runs there.
    CDemandDlg_Dem& WithQuery()
    {
        // Needs Create first: it uses the toolbar bitmap painted there and sets the callback on
        // the existing view. A test that leaves this call out has a view without a record query.
        query = std::make_unique<CDemandDlg_Dem>(&host);
        query->m_pToolBarBitmap = &toolBarBitmap;
        query->CreateDlg(&host);
        query->setGeometry(0, 60, 1200, 740);
        // The condition is logged before it is run, so a test can compare its text with the core's
        // and then look at the rows the query found for it.
        dlg->m_fnDemand = [this](const QString& c) {
            conditions << c;
            query->Demand(c);
        };
        return *query;
    }

    // The point of the view's viewport at the middle of a slice's ring.
    QPoint SliceMiddle(QPieSlice* slice)
    {
        // The chart lays itself out again (a new title, a new legend) only in the event loop.
        QTest::qWait(20);
        QChart* chart = dlg->Chart();
        const QRectF plot = chart->plotArea();
        // The two factors have to agree with the pie and hole sizes the view sets, or the click
        // misses the ring. For a plot of 400 × 300 the outer radius is 0.78 * 300 / 2 = 117, and
        // the point lies at 117 * 1.38 / 2 = 80.73, halfway between the hole's edge and the rim.
        const double outer = 0.78 * std::min(plot.width(), plot.height()) / 2;
        const double r = outer * (1 + 0.38) / 2;
        // Qt measures pie angles in degrees, clockwise from twelve o'clock, so sine gives x and
        // minus cosine gives y. A slice from 0 spanning 180 has its middle at 90: sine 1, cosine
        // 0, a point straight to the right of the centre.
        const double angle = (slice->startAngle() + slice->angleSpan() / 2) * M_PI / 180.0;
        const QPointF inChart(plot.center().x() + r * std::sin(angle), plot.center().y() - r * std::cos(angle));
        // The point goes from the chart's coordinates to the scene and from there to the viewport,
        // which is the widget that receives the mouse events.
        return dlg->ChartView()->mapFromScene(chart->mapToScene(inChart));
    }

    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    // Declared before the two dialogs: members are destroyed in reverse order, so the dialogs
    // placed in it would go first even without the resets in TearDown.
    QWidget host;
    QPixmap toolBarBitmap;
    std::unique_ptr<CStatisticsDlg_ST> dlg;
    std::unique_ptr<CDemandDlg_Dem> query;
    // Grows by one for each condition the view hands over, in order, and is not cleared within a
    // test. The expected sizes therefore count up: 1, 2, 3.
    QStringList conditions;
};

// The chart and the table of the flows, read back against the core's report for the same choice.
void ExpectFlowIsTheCores(CStatisticsDlg_ST& v, const report::Report& core)
{
    // An ASSERT that fails here leaves this helper alone; the caller goes on with its next case.
    QChart* chart = v.Chart();
    auto* bars = SeriesOf<QBarSeries>(chart);
    auto* line = SeriesOf<QLineSeries>(chart);
    ASSERT_TRUE(bars && line);
    ASSERT_EQ(bars->count(), 2);
    // The place of the two sets is part of what is tested: 0 is income and 1 is expense, and the
    // click and hover tests pick their bar by the same index.
    QBarSet* income = bars->barSets()[0];
    QBarSet* expense = bars->barSets()[1];
    EXPECT_EQ(income->label(), QStringLiteral("收入"));
    EXPECT_EQ(expense->label(), QStringLiteral("支出"));
    EXPECT_EQ(income->color(), QColor(0, 0, 255));
    EXPECT_EQ(expense->color(), QColor(255, 0, 0));
    ASSERT_EQ(std::size_t(income->count()), core.periods.size());
    ASSERT_EQ(std::size_t(line->count()), core.periods.size());
    CKestrinGrid& g = v.Grid();
    // Row 0 is the header, period i stands in row i + 1, and one more row follows the periods: 36
    // months make 38 rows.
    ASSERT_EQ(std::size_t(g.GetRows()), core.periods.size() + 2);
    for (std::size_t i = 0; i < core.periods.size(); ++i) {
        const report::PeriodRow& p = core.periods[i];
        SCOPED_TRACE(p.sLabel.toStdString());
        EXPECT_EQ(Hundredths(income->at(int(i))), p.nIncome);
        EXPECT_EQ(Hundredths(expense->at(int(i))), p.nExpense);
        // The point's index stands for the period, so the line needs one point per period in the
        // core's order. Its x value is not compared.
        EXPECT_EQ(Hundredths(line->at(int(i)).y()), p.nBalance);
        EXPECT_EQ(g.GetCellValue(int(i) + 1, 1), p.sLabel);
    }
}

}  // namespace

TEST_F(StatisticsView, EveryChartHoldsTheCoresFiguresForEveryChoice)
{
    struct Case {
        const char* name;
        View view;
        report::Period period;
        std::int32_t account, currency;
        std::int32_t from, to;
    };
    // -1 as account stands for all accounts and -1 as currency for amounts converted into one. The
    // cases change the view, the period and the filters together, so that a choice left over from
    // the case before shows up as a wrong figure.
    const Case cases[] = {
        {"months, all accounts, converted", View::Flow, report::Period::Month, -1, -1, 20150101, 20171231},
        {"weeks, cash, the first currency", View::Flow, report::Period::Week, 0, 1, 20160101, 20160630},
        {"years, an account, converted", View::Flow, report::Period::Year, 1, -1, 20150101, 20171231},
        {"expense categories, all", View::ExpenseCategories, report::Period::Month, -1, -1, 20150101, 20171231},
        {"income categories, one currency", View::IncomeCategories, report::Period::Month, -1, 1, 20150101, 20161231},
        {"expense categories, a range without movements", View::ExpenseCategories, report::Period::Month, -1, -1,
         20300101, 20301231},
        {"balances, all, months", View::Balances, report::Period::Month, -1, 1, 20150101, 20151231},
    };
    // One view runs through all the cases, as in use: the fourth starts from the years and the
    // single account of the third and has to drop both.
    Create();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->ChooseView(c.view);
        dlg->ChoosePeriod(c.period);
        dlg->ChooseAccount(c.account);
        dlg->ChooseCurrency(c.currency);
        dlg->SetRange(c.from, c.to);
        // Filled from the case and not copied from the view's own report. A setter that the view
        // ignored would otherwise change both sides of the comparison alike and go unnoticed.
        report::ReportChoice choice;
        choice.nFrom = c.from;
        choice.nTo = c.to;
        choice.nAccountID = c.account;
        choice.nCurrID = c.currency;
        choice.period = c.period;
        // False for the income categories alone; the flow and the balances pass true.
        choice.bExpense = c.view != View::IncomeCategories;
        EXPECT_EQ(dlg->Report().choice.nFrom, c.from);
        EXPECT_EQ(dlg->Report().choice.nAccountID, c.account);
        EXPECT_EQ(dlg->Report().choice.nCurrID, c.currency);
        // The same choice gives different reports by kind. Both category views share one kind, and
        // bExpense tells them apart.
        const report::Kind kind = c.view == View::Flow ? report::Kind::ByPeriod
                                  : c.view == View::Balances ? report::Kind::Balances
                                                             : report::Kind::ByCategory;
        const report::Report core = report::ComputeReport(*conn, kind, choice);
        QChart* chart = dlg->Chart();
        CKestrinGrid& g = dlg->Grid();
        switch (c.view) {
        case View::Flow: ExpectFlowIsTheCores(*dlg, core); break;
        case View::ExpenseCategories:
        case View::IncomeCategories: {
            auto* pie = SeriesOf<QPieSeries>(chart);
            ASSERT_TRUE(pie);
            // A category with nothing in it gets no slice, so slices and categories do not count
            // alike: amounts of 500, 0 and 300 make two slices for three categories.
            int slices = 0;
            for (std::size_t i = 0; i < core.categories.size(); ++i)
                slices += core.categories[i].nAmount > 0 ? 1 : 0;
            ASSERT_EQ(pie->count(), slices);
            for (QPieSlice* s : pie->slices()) {
                // Because empty categories are skipped, a slice's position is not its category.
                // The row property carries the index into the report: in amounts of 500, 0 and 300
                // the second slice has row 2.
                const int row = s->property("row").toInt();
                ASSERT_GE(row, 0);
                ASSERT_LT(std::size_t(row), core.categories.size());
                const report::CategoryRow& cat = core.categories[std::size_t(row)];
                EXPECT_EQ(Hundredths(s->value()), cat.nAmount) << cat.sName.toStdString();
                EXPECT_TRUE(s->label().startsWith(cat.sName)) << s->label().toStdString();
                // The share is a fraction and is shown as a percentage with one decimal: 0.1234
                // becomes 12.3%.
                EXPECT_TRUE(s->label().endsWith(QString::number(cat.fShare * 100, 'f', 1) + "%"));
            }
            // Every category has its line, those without movements too, and the sums under them.
            ASSERT_EQ(std::size_t(g.GetRows()), core.categories.size() + 2);
            for (std::size_t i = 0; i < core.categories.size(); ++i)
                EXPECT_EQ(g.GetCellValue(int(i) + 1, 1), core.categories[i].sName);
            EXPECT_EQ(g.GetCellValue(g.GetRows() - 1, 1), QStringLiteral("合计"));
            break;
        }
        case View::Balances: {
            // One line per account and one for the total, which comes last. This holds while the
            // accounts are few enough to have a line each; with many of them the smaller ones
            // share a line, which has a test of its own.
            const std::size_t lines = core.accounts.size() + 1;
            ASSERT_EQ(std::size_t(chart->series().size()), lines);
            for (std::size_t a = 0; a < lines; ++a) {
                auto* line = SeriesOf<QLineSeries>(chart, int(a));
                ASSERT_TRUE(line);
                ASSERT_EQ(std::size_t(line->count()), core.balances.size());
                for (std::size_t i = 0; i < core.balances.size(); ++i) {
                    // With three accounts there are four lines: a runs from 0 to 3, the first
                    // three read balances[a], and a == 3 takes the total.
                    const std::int64_t want = a == core.accounts.size() ? core.balances[i].nTotal
                                                                        : core.balances[i].balances[a];
                    EXPECT_EQ(Hundredths(line->at(int(i)).y()), want);
                }
            }
            EXPECT_EQ(SeriesOf<QLineSeries>(chart, int(core.accounts.size()))->name(), QStringLiteral("合计"));
            // A header and a row per period, with no sums under them, unlike the two other tables:
            // balances at successive dates do not add up to anything.
            ASSERT_EQ(std::size_t(g.GetRows()), core.balances.size() + 1);
            break;
        }
        }
        // The status strip: the range's totals in the currency's format.
        const QString income = dlg->StatusStrip().GetPaneText(0);
        EXPECT_TRUE(income.startsWith(QStringLiteral("收入：")));
    }
}

TEST_F(StatisticsView, ASliceGoesDownAndBackAndASubCategoryOpensItsMovementsInTheRecordQuery)
{
    Create();
    WithQuery();
    dlg->SetRange(20150101, 20171231);
    dlg->ChooseView(View::ExpenseCategories);
    auto* pie = SeriesOf<QPieSeries>(dlg->Chart());
    ASSERT_TRUE(pie && pie->count() > 0);
    // Kept as a number, because the chart is filled anew on the way down and up; the pie pointer
    // is not used after the click.
    const int categorySlices = pie->count();
    QPieSlice* first = pie->slices()[0];
    const int row = first->property("row").toInt();
    // A copy, not a reference: the click replaces the view's report with that of the
    // sub-categories, and the category's ID and name are still needed afterwards.
    const report::CategoryRow category = dlg->Report().categories[std::size_t(row)];

    // A real click on the slice's ring: down into the category's sub-categories.
    QTest::mouseClick(dlg->ChartView()->viewport(), Qt::LeftButton, {}, SliceMiddle(first));
    // Everything below reads sub-category rows, so the test stops here if the click missed the
    // slice.
    ASSERT_TRUE(dlg->InSubCategories());
    EXPECT_EQ(dlg->Report().choice.nSortID, category.nID);
    // Going down a level is a matter of the view alone; no query runs until a sub-category is
    // clicked.
    EXPECT_TRUE(conditions.isEmpty());
    EXPECT_TRUE(dlg->Chart()->title().contains(category.sName));

    // A sub-category's slice: the record query runs the core's condition for exactly that figure.
    auto* subs = SeriesOf<QPieSeries>(dlg->Chart());
    // Fetched again after the click, since the chart now holds the sub-categories' pie.
    ASSERT_TRUE(subs && subs->count() > 0);
    QPieSlice* sub = subs->slices()[0];
    const int subRow = sub->property("row").toInt();
    QTest::mouseClick(dlg->ChartView()->viewport(), Qt::LeftButton, {}, SliceMiddle(sub));
    ASSERT_EQ(conditions.size(), 1);
    // The last argument asks for expense. The row comes from the slice's property, as the report
    // may have rows without a slice.
    EXPECT_EQ(conditions[0], report::ConditionFor(dlg->Report(), report::Kind::BySubCategory, subRow, true));
    // 上一级: back to the categories as they were.
    QTest::mouseClick(dlg->ToolBar().Button(st::IDC_BUTTON_UP), Qt::LeftButton);
    EXPECT_FALSE(dlg->InSubCategories());
    EXPECT_EQ(SeriesOf<QPieSeries>(dlg->Chart())->count(), categorySlices);

    // A month's expense bar: the condition of that period's expense.
    dlg->ChooseView(View::Flow);
    auto* bars = SeriesOf<QBarSeries>(dlg->Chart());
    ASSERT_TRUE(bars);
    // The signal is emitted directly, which spares finding a narrow bar on the screen. Index 5 is
    // the sixth period, June 2015 for months that start in January 2015, and the set tells expense
    // from income.
    emit bars->clicked(5, bars->barSets()[1]);
    ASSERT_EQ(conditions.size(), 2);
    EXPECT_EQ(conditions[1], report::ConditionFor(dlg->Report(), report::Kind::ByPeriod, 5, true));
    emit bars->clicked(5, bars->barSets()[0]);
    ASSERT_EQ(conditions.size(), 3);
    // The same month's other bar: set 0 is income, so the flag turns to false while the index
    // stays.
    EXPECT_EQ(conditions[2], report::ConditionFor(dlg->Report(), report::Kind::ByPeriod, 5, false));
}

TEST_F(StatisticsView, WithoutARecordQueryAClickSaysSoAndRunsNothing)
{
    Create();
    dlg->SetRange(20150101, 20171231);
    // Takes the place of the user from here on: the message the view shows is recorded instead of
    // waiting for someone to close it.
    RecordingResponder responder;
    // WithQuery was not called, so m_fnDemand is empty. ShowRecords has to notice that and tell
    // the user; calling an empty std::function would throw.
    dlg->ShowRecords(0, true);
    ASSERT_EQ(responder.questions().size(), 1u);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("记录查询")));
}

TEST_F(StatisticsView, TheHoverShowsTheExactFigureInTheCurrencysFormat)
{
    Create();
    // One currency, so the figures are that currency's own amounts and not converted sums.
    dlg->ChooseCurrency(1);
    dlg->SetRange(20150101, 20151231);
    auto* bars = SeriesOf<QBarSeries>(dlg->Chart());
    ASSERT_TRUE(bars);
    // The third period of the range, copied so that the comparison does not hang on the report
    // staying in place.
    const report::PeriodRow p = dlg->Report().periods[2];
    emit bars->hovered(true, 2, bars->barSets()[1]);
    EXPECT_TRUE(dlg->LastToolTip().contains(p.sLabel));
    EXPECT_TRUE(dlg->LastToolTip().contains(QStringLiteral("支出")));
    // The core's hundredths go back to units before they are formatted: 12345 becomes 123.45 and
    // then gets the grouping the user sees.
    EXPECT_TRUE(dlg->LastToolTip().contains(FormatGroupedAmount(double(p.nExpense) * 0.01)))
        << dlg->LastToolTip().toStdString();
    emit bars->hovered(false, 2, bars->barSets()[1]);
    // Leaving the bar has to clear the text, or the figure would stay up over another part of the
    // chart.
    EXPECT_TRUE(dlg->LastToolTip().isEmpty());

    dlg->ChooseView(View::ExpenseCategories);
    auto* pie = SeriesOf<QPieSeries>(dlg->Chart());
    ASSERT_TRUE(pie && pie->count() > 0);
    QPieSlice* s = pie->slices()[0];
    const report::CategoryRow c = dlg->Report().categories[std::size_t(s->property("row").toInt())];
    // A real mouse move comes first; the signal is emitted by hand just when the move brought no
    // text.
    QTest::mouseMove(dlg->ChartView()->viewport(), SliceMiddle(s));
    if (dlg->LastToolTip().isEmpty())
        emit pie->hovered(s, true);  // a platform without hover tracking
    EXPECT_TRUE(dlg->LastToolTip().startsWith(c.sName));
    EXPECT_TRUE(dlg->LastToolTip().contains(FormatGroupedAmount(double(c.nAmount) * 0.01)));
}

TEST_F(StatisticsView, TheChartIsSavedAsPngAndSvgAndReadsBack)
{
    Create();
    dlg->SetRange(20150101, 20171231);
    const QString png = dir.file("flow.png"), svg = dir.file("flow.svg");
    RecordingResponder responder;
    // The answers are used up in the order they are pushed, one per question. Both saves go
    // through the same command and differ in the path alone, so the file's suffix decides between
    // PNG and SVG.
    responder.push(UserAnswer{IDOK, {{"path", png}}});
    responder.push(UserAnswer{IDOK, {{"path", svg}}});
    dlg->OnCommand(st::IDC_BUTTON_SAVE_CHART);
    dlg->OnCommand(st::IDC_BUTTON_SAVE_CHART);
    // Two saves, two questions: a save that works adds no message of its own.
    ASSERT_EQ(responder.questions().size(), 2u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("savefile"));
    // The name offered says which range: charts of other ranges are not written over.
    EXPECT_TRUE(responder.questions()[0].fields.value("suggested").toString().endsWith(
        QStringLiteral("收支统计 2015-01-01至2017-12-31.png")))
        << responder.questions()[0].fields.value("suggested").toString().toStdString();

    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The picture has one pixel for each pixel of the view, with no scaling.
    EXPECT_EQ(image.size(), dlg->ChartView()->size());
    EXPECT_GT(image.width(), 600) << "the chart as laid out in the view";
    // Blue income bars and red expense bars are in the picture.
    bool blue = false, red = false;
    // Looks at every second pixel both ways, a quarter of the picture, which is enough to meet a
    // filled bar. The limits leave some room around pure blue and pure red for softened edges.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            blue = blue || (c.blue() > 200 && c.red() < 60 && c.green() < 60);
            red = red || (c.red() > 200 && c.blue() < 60 && c.green() < 60);
        }
    }
    EXPECT_TRUE(blue);
    EXPECT_TRUE(red);

    QSvgRenderer renderer(svg);
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBox(), QRect(QPoint(0, 0), dlg->ChartView()->size()));
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // The title is found as readable text, so the SVG holds text and not just drawn outlines.
    EXPECT_TRUE(text.contains(QStringLiteral("收支统计")));

    // A folder that cannot be written to: said, nothing else.
    responder.push(UserAnswer{IDOK, {{"path", dir.file("no/such/folder/x.png")}}});
    dlg->OnCommand(st::IDC_BUTTON_SAVE_CHART);
    // Two questions from the saves above, then the file dialog and the message about the failure,
    // which makes four.
    ASSERT_EQ(responder.questions().size(), 4u);
    EXPECT_TRUE(responder.lastText().contains(QStringLiteral("无法保存图表"))) << responder.lastText().toStdString();
}

TEST_F(StatisticsView, TheTablePrintsAndExportsAndTheChartPrints)
{
    Create();
    dlg->SetRange(20150101, 20171231);
    dlg->ChooseView(View::ExpenseCategories);
    const QString table = dir.file("table.pdf"), chart = dir.file("chart.pdf"), xlsx = dir.file("table.xlsx");
    RecordingResponder responder;
    // The order has to follow the three clicks below: table, chart, export. Swapped answers would
    // put the output under the wrong name, and the checks on the contents would read the wrong
    // file.
    responder.push(UserAnswer{IDOK, {{"path", table}}});
    responder.push(UserAnswer{IDOK, {{"path", chart}}});
    responder.push(UserAnswer{IDOK, {{"path", xlsx}}});
    QTest::mouseClick(dlg->ToolBar().Button(st::IDC_BUTTON_PRINT), Qt::LeftButton);
    QTest::mouseClick(dlg->ToolBar().Button(st::IDC_BUTTON_PRINT_CHART), Qt::LeftButton);
    QTest::mouseClick(dlg->ToolBar().Button(st::IDC_BUTTON_EXPORT), Qt::LeftButton);
    ASSERT_EQ(responder.questions().size(), 3u);
    EXPECT_EQ(responder.questions()[0].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[1].kind, QStringLiteral("print"));
    EXPECT_EQ(responder.questions()[2].kind, QStringLiteral("savefile"));

    const QString text = PdfText(table);
    EXPECT_TRUE(text.contains(QStringLiteral("支出分类"))) << text.toStdString();
    // The chart comes first, on a page of its own under the title; the table follows it.
    const QStringList pages = text.split(QLatin1Char('\f'));
    // PdfText parts the pages with form feeds. At least two parts are needed before pages[1] may
    // be read.
    ASSERT_GE(pages.size(), 2) << text.toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("第 1 页，共 2 页"))) << pages[0].toStdString();
    EXPECT_FALSE(pages[0].contains(QStringLiteral("笔数"))) << pages[0].toStdString();  // the table's header
    EXPECT_TRUE(pages[1].contains(dlg->Grid().GetCellValue(1, 1))) << pages[1].toStdString();
    EXPECT_TRUE(text.contains(dlg->Grid().GetCellValue(1, 1))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("合计")));
    EXPECT_TRUE(PdfText(chart).contains(QStringLiteral("支出分类")));
    QFile x(xlsx);
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    // An xlsx file is a ZIP archive, and those start with the letters PK. This shows that a real
    // workbook was written and not plain text under that name.
    EXPECT_EQ(x.read(2), QByteArray("PK"));
}

TEST_F(StatisticsView, TheChoicesComeBackWithTheView)
{
    Create();
    dlg->SetRange(20150101, 20161231);
    dlg->ChooseView(View::ExpenseCategories);
    dlg->GoDown(0);
    ASSERT_TRUE(dlg->InSubCategories());
    // Taken by value, as the report it comes from goes with the view.
    const std::int32_t sort = dlg->Report().choice.nSortID;
    // The state has to be taken before DestroyWindow, and is handed to a new view that knows
    // nothing else of the old one but what is in the settings file.
    const CStatisticsDlg_ST::ViewState state = dlg->SaveViewState();
    dlg->DestroyWindow();
    dlg.reset();
    Create();
    dlg->RestoreViewState(state);
    EXPECT_TRUE(dlg->InSubCategories());
    // The level alone would not be enough: the same category has to be open, not just some
    // category's sub-categories.
    EXPECT_EQ(dlg->Report().choice.nSortID, sort);
    EXPECT_EQ(dlg->From(), 20150101);

    // And from the settings file, without the state: the view and the custom range.
    dlg->DestroyWindow();
    dlg.reset();
    Create();
    // SetUp removed the settings file, so what is read here was written by the views of this test.
    // No state is restored this time.
    EXPECT_EQ(dlg->CurrentView(), View::ExpenseCategories);
    // SetRange with dates of its own makes the range Custom, and then the two dates have to be
    // stored as well.
    EXPECT_EQ(dlg->CurrentRange(), CStatisticsDlg_ST::Range::Custom);
    EXPECT_EQ(dlg->To(), 20161231);
}

TEST_F(StatisticsView, TheRangeChoicesAreTodaysMonthYearAndLastTwelveMonths)
{
    Create();
    const QDate today = QDate::currentDate();
    // The first of the month is the base for all three ranges, as adding months to the 31st would
    // clip to shorter months.
    const QDate month(today.year(), today.month(), 1);
    struct Case {
        int command;
        CStatisticsDlg_ST::Range range;
        QDate from, to;
    };
    // The end of a month is the first of the next one less a day: from 1 February 2024 that is 1
    // March less one, 29 February. Twelve months count the current one: in May 2024 they run from
    // 1 June 2023 to 31 May 2024.
    const Case cases[] = {
        {st::IDC_RANGE_MONTH, CStatisticsDlg_ST::Range::ThisMonth, month, month.addMonths(1).addDays(-1)},
        {st::IDC_RANGE_YEAR, CStatisticsDlg_ST::Range::ThisYear, QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)},
        {st::IDC_RANGE_12, CStatisticsDlg_ST::Range::Last12Months, month.addMonths(-11), month.addMonths(1).addDays(-1)},
    };
    for (const Case& c : cases) {
        dlg->OnCommand(c.command);
        EXPECT_EQ(dlg->CurrentRange(), c.range);
        EXPECT_EQ(dlg->From(), DateToDateInt(c.from));
        EXPECT_EQ(dlg->To(), DateToDateInt(c.to));
        // The combo's index is compared with the enum's value, so the entries of the combo have to
        // keep the order of Range.
        EXPECT_EQ(dlg->RangeCombo()->currentIndex(), int(c.range));
    }
}

// The record query run on each sub-category's condition lists exactly the movements of its slice:
// as many, and the same sum.
TEST_F(StatisticsView, TheRecordQueryListsExactlyTheSlicesMovements)
{
    Create();
    CDemandDlg_Dem& q = WithQuery();
    dlg->SetRange(20150101, 20171231);
    dlg->ChooseView(View::ExpenseCategories);
    dlg->GoDown(0);
    ASSERT_TRUE(dlg->InSubCategories());
    // Goes over the report's rows and not the slices, so sub-categories without movements are
    // covered too: there the query has to come back with its header alone.
    for (std::size_t subRow = 0; subRow < dlg->Report().categories.size(); ++subRow) {
        const report::CategoryRow figure = dlg->Report().categories[subRow];
        SCOPED_TRACE(figure.sName.toStdString());
        dlg->ShowRecords(int(subRow), true);
        // The query's row 0 is its header, hence one less.
        EXPECT_EQ(q.Grid().GetRows() - 1, figure.nCount);
        // All currencies: the query's expense is the converted sum, the figure the slice shows.
        EXPECT_TRUE(q.StatusStrip().GetPaneText(1).contains(FormatGroupedAmount(double(figure.nAmount) * 0.01)))
            << q.StatusStrip().GetPaneText(1).toStdString() << " against " << figure.nAmount;
    }
}

namespace {

// Takes the first splitter found among the view's children. The callers use the result without a
// check, so the view must hold one.
QSplitter* SplitOf(CStatisticsDlg_ST& v) { return v.findChild<QSplitter*>(); }

double ChartPart(CStatisticsDlg_ST& v)
{
    // Place 0 is the chart and place 1 the table. The divider's own width is in neither: sizes of
    // 300 and 200 give 0.6. ChartShare holds the same part in thousandths, 600.
    const QList<int> sizes = SplitOf(v)->sizes();
    return double(sizes[0]) / double(sizes[0] + sizes[1]);
}

// The texts the chart draws (axis labels and titles, legend, slice labels) as they are shown.
QStringList ShownChartTexts(QChartView* view)
{
    // Asks the scene for its items, so it sees what is drawn now, leftovers of an earlier report
    // included. An item under a hidden parent counts as hidden in Qt and is left out.
    QStringList texts;
    for (QGraphicsItem* item : view->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->isVisible() && !t->toPlainText().isEmpty())
            texts << t->toPlainText();
    return texts;
}

QCategoryAxis* AxisOf(QChart* chart, Qt::Orientation orientation, Qt::Alignment alignment)
{
    // The side matters because the flow chart has two vertical axes, amounts on the left and the
    // balance on the right. The result is nullptr if that side has no axis or one of another type.
    for (QAbstractAxis* a : chart->axes(orientation))
        if (a->alignment() == alignment)
            return qobject_cast<QCategoryAxis*>(a);
    return nullptr;
}

// Every Qt message while it lives, so a test can say that the view printed nothing.
struct MessageCatcher {
    // Static because Qt takes a plain function as handler, and a lambda can stand in for one just
    // when it captures nothing. Two catchers alive together would share this list, and the second
    // would empty it.
    static inline QStringList messages;
    QtMessageHandler previous;
    MessageCatcher()
    {
        messages.clear();
        // Messages are collected and not passed on, so they do not appear in the test's output
        // while the catcher lives.
        previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { messages << m; });
    }
    // The handler before is put back even when an ASSERT leaves the test early.
    ~MessageCatcher() { qInstallMessageHandler(previous); }
};

}  // namespace

TEST_F(StatisticsView, TheChartTakesMostOfTheHeightAndTheSplitTheUserSetIsKept)
{
    // Fresh settings: the chart has most of the height, at the host's first size too.
    Create(1000, 550);
    EXPECT_EQ(dlg->ChartShare(), CStatisticsDlg_ST::kChartShareDefault);
    // Measured from the splitter's real sizes, besides the stored share above: the share could be
    // right while the layout did not follow it.
    EXPECT_GE(ChartPart(*dlg), 0.6);
    EXPECT_GE(dlg->ChartView()->height(), CStatisticsDlg_ST::kChartMinHeight);
    EXPECT_GE(dlg->Grid().height(), 60) << "the table keeps a few rows";
    dlg->SetRange(20170101, 20171231);
    dlg->ChooseView(View::ExpenseCategories);
    EXPECT_GE(ChartPart(*dlg), 0.6) << "a new report keeps the split";

    // The user drags the divider up: the part is taken, and written to the settings at the end.
    QSplitterHandle* handle = SplitOf(*dlg)->handle(1);
    // In a QSplitter handle 0 is hidden, and handle 1 is the divider between the first and the
    // second widget. The drag takes it 40 pixels up from its middle.
    const QPoint middle = handle->rect().center();
    const int chartBefore = dlg->ChartView()->height();
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    QTest::mouseMove(handle, middle + QPoint(0, -40));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(0, -40));
    ASSERT_LT(dlg->ChartView()->height(), chartBefore);
    const int share = dlg->ChartShare();
    EXPECT_LT(share, CStatisticsDlg_ST::kChartShareDefault);
    // The tolerance is there because the splitter hands out whole pixels, while the share is in
    // thousandths.
    EXPECT_NEAR(ChartPart(*dlg), share / 1000.0, 0.01);
    dlg->resize(1000, 650);
    EXPECT_NEAR(ChartPart(*dlg), share / 1000.0, 0.01) << "a taller window keeps the part";
    dlg->DestroyWindow();
    dlg.reset();
    // Read after the view is gone, since the share is written at the end. The default of -1 makes
    // a missing entry fail instead of passing for a share.
    EXPECT_EQ(ProfileGetInt(SettingsFilePath(), QStringLiteral("Statistics"), QStringLiteral("ChartShare"), -1), share);
    Create(1000, 550);
    EXPECT_EQ(dlg->ChartShare(), share);
    EXPECT_NEAR(ChartPart(*dlg), share / 1000.0, 0.01);

    // A stored part that would leave the chart too low gives it its least height; so does a low window.
    dlg->DestroyWindow();
    dlg.reset();
    // Written while no view is alive, as a closing view would put its own share over it. 150
    // thousandths ask for 15% of the height.
    ProfileWriteInt(SettingsFilePath(), QStringLiteral("Statistics"), QStringLiteral("ChartShare"), 150);
    Create(1000, 550);
    // Equal and not just at least: the chart is raised to its least height and no further.
    EXPECT_EQ(dlg->ChartView()->height(), CStatisticsDlg_ST::kChartMinHeight);
    dlg->resize(1000, 380);
    EXPECT_GE(dlg->ChartView()->height(), CStatisticsDlg_ST::kChartMinHeight);
}

TEST_F(StatisticsView, PeriodAndAmountLabelsAreShownWholeForEveryPeriodAndWidth)
{
    struct Case {
        const char* name;
        View view;
        report::Period period;
        std::int32_t from, to;
        int width;
        // An empty list means that the labels are not compared one by one; the checks on their
        // number and on being shown whole still apply.
        QStringList expected;  // the period labels, when they are known in full
        QString title;
    };
    const QStringList months{"1月", "2月", "3月", "4月", "5月", "6月", "7月", "8月", "9月", "10月", "11月", "12月"};
    // Each pair of cases sits near a limit: twelve months over two years still name every month,
    // July to December and then January to June, with the years in the axis title, while thirteen
    // would name one month twice.
    const Case cases[] = {
        {"a year by month", View::Flow, report::Period::Month, 20170101, 20171231, 1000, months, "2017年"},
        {"a year by month, wide", View::Flow, report::Period::Month, 20170101, 20171231, 1400, months, "2017年"},
        {"three years by month", View::Flow, report::Period::Month, 20150101, 20171231, 1000, {}, ""},
        {"twelve months over two years", View::Flow, report::Period::Month, 20160701, 20170630, 1000,
         months.mid(6) + months.mid(0, 6), "2016年7月至2017年6月"},
        {"thirteen months", View::Flow, report::Period::Month, 20160701, 20170731, 1000, {}, ""},
        {"a year by week", View::Flow, report::Period::Week, 20170101, 20171231, 1000, {}, "2017年"},
        {"three years by week", View::Flow, report::Period::Week, 20150101, 20171231, 1000, {}, ""},
        {"three years by year", View::Flow, report::Period::Year, 20150101, 20171231, 1000, {"2015年", "2016年", "2017年"}, ""},
        {"balances of three years by month", View::Balances, report::Period::Month, 20150101, 20171231, 1000, {}, ""},
        {"balances of a year by month, narrow", View::Balances, report::Period::Month, 20170101, 20171231, 700, {}, "2017年"},
    };
    Create(1000, 550);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dlg->resize(c.width, 550);
        dlg->ChooseView(c.view);
        dlg->ChoosePeriod(c.period);
        dlg->SetRange(c.from, c.to);
        // Lets the pending layout run, as the labels depend on the width the chart really got.
        QApplication::processEvents();
        QChart* chart = dlg->Chart();
        QCategoryAxis* x = AxisOf(chart, Qt::Horizontal, Qt::AlignBottom);
        ASSERT_TRUE(x);
        const QStringList shown = ShownChartTexts(dlg->ChartView());
        // An ellipsis in a drawn text means that the chart cut it for want of room.
        for (const QString& t : shown)
            EXPECT_FALSE(t.contains(QStringLiteral("..."))) << "elided: " << t.toStdString() << " among " << shown.join("|").toStdString();
        const QStringList labels = x->categoriesLabels();
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(labels, c.expected);
        }
        // Enough of the periods are named to read the axis by, each whole where the chart put it.
        EXPECT_GE(labels.size(), 3);
        // The axis may hold a label that the chart did not draw or drew cut; comparing with the
        // texts in the scene catches both.
        for (const QString& l : labels)
            EXPECT_TRUE(shown.contains(l)) << l.toStdString() << " not shown";
        EXPECT_EQ(x->titleText(), c.title);
        // The amounts in the currency's format, whole.
        QCategoryAxis* y = AxisOf(chart, Qt::Vertical, Qt::AlignLeft);
        ASSERT_TRUE(y);
        ASSERT_GE(y->categoriesLabels().size(), 3);
        for (const QString& l : y->categoriesLabels()) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("¥"))) << l.toStdString();
            EXPECT_TRUE(shown.contains(l)) << l.toStdString() << " not shown";
        }
        // The lowest label must not lie under the axis's start, where it would have no place to be
        // drawn.
        EXPECT_LE(y->min(), y->endValue(y->categoriesLabels().first()));
        // Nothing else is drawn: the axes of the report before are gone even before the event loop ran.
        QStringList own = labels + y->categoriesLabels();
        own << chart->title() << x->titleText() << y->titleText();
        if (QCategoryAxis* right = AxisOf(chart, Qt::Vertical, Qt::AlignRight))
            own << right->categoriesLabels() << right->titleText();
        for (QAbstractSeries* series : chart->series())
            own << series->name();
        // The balance charts have no bars, so the lookup gives nullptr there and an empty list is
        // used.
        for (QBarSet* set : SeriesOf<QBarSeries>(chart) ? SeriesOf<QBarSeries>(chart)->barSets() : QList<QBarSet*>())
            own << set->label();
        for (const QString& t : shown)
            EXPECT_TRUE(own.contains(t)) << t.toStdString() << " is not of this chart";
    }
}

TEST_F(StatisticsView, AnEmptyRangeHasFramesItsBalanceLineAndSaysSoWithoutAWarning)
{
    // Installed before the view is created, so messages from building the first chart are caught
    // too. They are looked at once, at the very end.
    MessageCatcher catcher;
    Create(1000, 550);
    dlg->SetRange(20300101, 20301231);  // after every movement
    QTest::qWait(20);
    EXPECT_EQ(dlg->EmptyChartText(), QStringLiteral("所选时间内没有收入和支出"));
    QChart* chart = dlg->Chart();
    auto* line = SeriesOf<QLineSeries>(chart);
    ASSERT_TRUE(line);
    // Twelve months of 2030, each with a point though nothing happened in them.
    ASSERT_EQ(line->count(), 12);
    // The balance carries on after the last movement, so an empty range still has a line to draw.
    // It must not be 0 here, or a line wrongly drawn at zero would pass.
    const std::int64_t balance = dlg->Report().periods.back().nBalance;
    ASSERT_NE(balance, 0);
    for (const QPointF& p : line->points())
        EXPECT_EQ(Hundredths(p.y()), balance);
    for (Qt::Alignment side : {Qt::AlignLeft, Qt::AlignRight}) {
        QCategoryAxis* y = AxisOf(chart, Qt::Vertical, side);
        ASSERT_TRUE(y);
        // A range without figures, or with one and the same figure throughout, could give an axis
        // that starts and ends at the same value, and nothing can be placed on that.
        EXPECT_LT(y->min(), y->max());
    }
    QCategoryAxis* yBalance = AxisOf(chart, Qt::Vertical, Qt::AlignRight);
    // Strictly inside on both sides, so the flat line runs across the plot and not along its
    // frame.
    EXPECT_LT(yBalance->min(), double(balance) / 100);
    EXPECT_GT(yBalance->max(), double(balance) / 100);
    // The line is drawn: black pixels inside the plot.
    const QImage picture = dlg->ChartView()->grab().toImage();
    // The plot in the viewport's coordinates. The grabbed picture may have more pixels than the
    // view, so the loop scales: with a picture twice as wide, x = 100 reads pixel 200.
    const QRect plot = dlg->ChartView()->mapFromScene(chart->mapToScene(chart->plotArea())).boundingRect();
    // The margins of 2 and 20 pixels keep the frame and the axes out of the count. Every fourth
    // column is read: a plot 800 wide gives about 190 hits for a line one pixel thick, and more
    // than 100 are asked for.
    int black = 0;
    for (int y = plot.top() + 2; y < plot.bottom() - 2; ++y)
        for (int x = plot.left() + 20; x < plot.right() - 20; x += 4)
            black += picture.pixelColor(x * picture.width() / dlg->ChartView()->width(), y * picture.height() / dlg->ChartView()->height()).lightness() < 40;
    EXPECT_GT(black, plot.width() / 8) << "a flat black line across the plot";

    struct Case {
        View view;
        QString text;
    };
    for (const Case& c : {Case{View::ExpenseCategories, QStringLiteral("所选时间内没有支出")},
                          Case{View::IncomeCategories, QStringLiteral("所选时间内没有收入")}}) {
        dlg->ChooseView(c.view);
        QTest::qWait(20);
        EXPECT_EQ(dlg->EmptyChartText(), c.text);
        CKestrinGrid& g = dlg->Grid();
        // Categories are listed without movements too, so there is more than the header and the
        // sums.
        ASSERT_GT(g.GetRows(), 2);
        EXPECT_EQ(g.GetCellValue(g.GetRows() - 1, 1), QStringLiteral("合计"));
        // The share of a total of 0 has to come out as 0.0%, where a plain division would give a
        // NaN.
        EXPECT_EQ(g.GetCellValue(g.GetRows() - 1, 3), QStringLiteral("0.0%")) << "a share of nothing";
    }
    dlg->ChooseView(View::Balances);
    dlg->SetRange(20000101, 20001231);  // before every movement: no account has a balance yet
    QTest::qWait(20);
    EXPECT_EQ(dlg->EmptyChartText(), QStringLiteral("所选时间内没有帐户余额"));
    for (QAbstractAxis* a : dlg->Chart()->axes(Qt::Vertical))
        EXPECT_LT(qobject_cast<QCategoryAxis*>(a)->min(), qobject_cast<QCategoryAxis*>(a)->max());

    // With figures to draw, nothing is said over them; and the full category table sums to 100%.
    dlg->SetRange(20150101, 20171231);
    // Still the balances view, now over a range with figures: the text of the empty range has to
    // go when the report changes.
    EXPECT_EQ(dlg->EmptyChartText(), QString());
    dlg->ChooseView(View::ExpenseCategories);
    EXPECT_EQ(dlg->EmptyChartText(), QString());
    EXPECT_EQ(dlg->Grid().GetCellValue(dlg->Grid().GetRows() - 1, 3), QStringLiteral("100.0%"));
    QTest::qWait(20);
    // Axis ranges that make no sense show up as Qt warnings, not as a failed call, so the
    // collected messages are searched for them.
    for (const QString& m : MessageCatcher::messages) {
        EXPECT_FALSE(m.contains(QStringLiteral("NaN"), Qt::CaseInsensitive)) << m.toStdString();
        EXPECT_FALSE(m.contains(QStringLiteral("invalid range"))) << m.toStdString();
    }
}

TEST_F(StatisticsView, EveryTotalIsShownWholeAtTheFirstSizeAndInOneRowWhenWide)
{
    Create(1000, 550);
    dlg->SetRange(20150101, 20171231);
    CStatusStrip& flows = dlg->StatusStrip();
    CStatusStrip& apart = dlg->ApartStrip();
    const report::Report& r = dlg->Report();
    // Makes sure the demo has something lent; with 0 the check on that pane would say little.
    ASSERT_NE(r.apart.nLent, 0);
    // In the order of the panes; the first is a heading without a colon and the others carry an
    // amount.
    const QString labels[] = {QStringLiteral("不计入收支"), QStringLiteral("借出："),
                              QStringLiteral("借入："), QStringLiteral("还款："), QStringLiteral("结算差额：")};
    ASSERT_EQ(apart.GetPaneCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(apart.GetPaneText(i).startsWith(labels[i])) << apart.GetPaneText(i).toStdString();
    EXPECT_TRUE(apart.GetPaneText(1).endsWith(FormatGroupedAmount(double(r.apart.nLent) * 0.01)));
    for (int width : {1000, 1400}) {
        SCOPED_TRACE(width);
        dlg->resize(width, 550);
        for (CStatusStrip* strip : {&flows, &apart})
            for (int i = 0; i < strip->GetPaneCount(); ++i)
                EXPECT_EQ(strip->ShownPaneText(i), strip->GetPaneText(i));
        // Under the table, not over it.
        EXPECT_LE(SplitOf(*dlg)->geometry().bottom(), std::min(flows.geometry().top(), apart.geometry().top()));
        EXPECT_LE(apart.geometry().right(), dlg->width());
    }
    // The loop ended at a width of 1400, which this check relies on; the strips share a row there
    // and take two at 1000.
    EXPECT_EQ(flows.geometry().top(), apart.geometry().top()) << "room for all of them in one row";
    dlg->resize(1000, 550);
    EXPECT_GT(apart.geometry().top(), flows.geometry().top()) << "the rest under the flows";
}

namespace {
// Answers the question for an account's opening without a dialog: 1000.00 on 1 January 2015, ahead
// of the movements that the test adds in March. Returning true stands for a user who confirmed.
struct FixedOpening : IOpeningAsker {
    bool AskOpening(std::int32_t, std::int32_t, std::int32_t, std::int32_t& nAmount, std::int32_t& nDate) override
    {
        nAmount = 100000;
        nDate = 20150101;
        return true;
    }
};
}  // namespace

TEST_F(StatisticsView, ManyAccountsKeepALegendThatListsEveryLineWhole)
{
    // A ledger of its own: the demo and ten more accounts, each with an opening and a movement.
    const QString many = dir.file("many.pvd");
    QFile::remove(many);
    // Takes the place of the connection from SetUp, so the host state has to be pointed at the new
    // one before the view is created. Otherwise the view would go on reading the shared demo.
    conn = MakeTestDatabase(many);
    FillDemoLedger(*conn, 3000);
    PointHostStateAt(conn, rs);
    {
        // Kept in a block of its own, so the object that writes is gone before the view reads the
        // ledger.
        IOTableOper oper(conn, rs);
        FixedOpening opening;
        oper.SetOpeningAsker(&opening);
        for (int i = 0; i < 10; ++i) {
            const std::int32_t id = basedata::AddAccount(*conn, {QStringLiteral("新帐户%1").arg(i), {}, {}});
            ledger::MovementInput in;
            in.kind = ledger::MoveKind::Expense;
            in.nDate = 20150301;
            in.nAccountID = id;
            in.nCurrID = 1;
            // A different amount for each account, 1.00 to 10.00, so that with equal openings of
            // 1000.00 the ten balances run from 999.00 down to 990.00 and a line under the wrong
            // name is noticed.
            in.nAmount = 100 * (i + 1);
            in.nSubSortID = 5;
            ASSERT_TRUE(ledger::AddMovement(oper, in).Ok());
        }
    }
    Create(1000, 550);
    dlg->ChooseCurrency(1);
    dlg->ChooseView(View::Balances);
    dlg->SetRange(20150101, 20151231);
    QApplication::processEvents();
    const report::Report& r = dlg->Report();
    ASSERT_GT(r.accounts.size(), 12u);
    QChart* chart = dlg->Chart();
    const QList<QAbstractSeries*> series = chart->series();
    // Six accounts with a line of their own, one line for the others and the total.
    ASSERT_EQ(series.size(), 8);
    // The largest accounts keep their lines; the other accounts share one; the total is last.
    std::int64_t sumOfNamed = 0;
    // Stops two short of the end, leaving out the shared line and the total: with eight series l
    // runs from 0 to 5.
    for (int l = 0; l + 2 < series.size(); ++l) {
        const auto* line = static_cast<QLineSeries*>(series[l]);
        // The lines do not follow the report's order, so the account is found by its name. Its
        // place among the names is its place in the balances as well.
        const auto at = std::find(r.accountNames.begin(), r.accountNames.end(), line->name());
        ASSERT_NE(at, r.accountNames.end()) << line->name().toStdString();
        const std::size_t a = std::size_t(at - r.accountNames.begin());
        // Point 11 is December, the last of the twelve months.
        EXPECT_EQ(Hundredths(line->at(11).y()), r.balances[11].balances[a]);
        sumOfNamed += r.balances[11].balances[a];
    }
    const auto* rest = static_cast<QLineSeries*>(series[series.size() - 2]);
    EXPECT_EQ(rest->name(), QStringLiteral("其他 %1 个帐户").arg(r.accounts.size() - 6));
    // What the six named lines leave of the total has to be in the shared one; an account dropped
    // or counted twice would show here.
    EXPECT_EQ(Hundredths(rest->at(11).y()), r.balances[11].nTotal - sumOfNamed);
    const auto* total = static_cast<QLineSeries*>(series.back());
    EXPECT_EQ(total->name(), QStringLiteral("合计"));
    EXPECT_EQ(Hundredths(total->at(11).y()), r.balances[11].nTotal);
    // Every entry of the legend is inside the chart, its name whole.
    const QStringList shown = ShownChartTexts(dlg->ChartView());
    for (QAbstractSeries* s : series)
        EXPECT_TRUE(shown.contains(s->name())) << s->name().toStdString();
    const QRectF legend = chart->legend()->geometry();
    // A legend with too many entries could grow past the chart's lower edge, where its last names
    // would be cut off.
    EXPECT_LE(legend.bottom(), chart->geometry().bottom());
    for (QGraphicsItem* item : dlg->ChartView()->scene()->items()) {
        auto* t = dynamic_cast<QGraphicsTextItem*>(item);
        if (t && t->isVisible() && t->toPlainText() == series.back()->name()) {
            // The total is the last entry and so the first to be pushed out. Both edges are taken
            // to the scene, since text and chart have coordinates of their own.
            EXPECT_LE(t->mapToScene(t->boundingRect()).boundingRect().bottom(),
                      chart->mapToScene(chart->rect()).boundingRect().bottom());
        }
    }
    // The table keeps every account apart.
    EXPECT_EQ(dlg->Grid().GetCols(), int(r.accounts.size()) + 3);
    // The hover on the shared line names it and shows its figure.
    emit const_cast<QLineSeries*>(rest)->hovered(QPointF(11, 0), true);
    EXPECT_TRUE(dlg->LastToolTip().contains(rest->name()));
    QFile::remove(many);
}

TEST_F(StatisticsView, AChartNotLaidOutYetIsSavedAtAReadableSizeAndKeepsItsOwn)
{
    Create(1000, 550);
    dlg->SetRange(20170101, 20171231);
    const QSize small(200, CStatisticsDlg_ST::kChartMinHeight);
    dlg->ChartView()->resize(small);
    QCategoryAxis* x = AxisOf(dlg->Chart(), Qt::Horizontal, Qt::AlignBottom);
    ASSERT_TRUE(x);
    // Lays the chart out at once instead of in the event loop, so the labels read next are those
    // for the small size.
    dlg->Chart()->layout()->activate();
    const QStringList labelsSmall = x->categoriesLabels();
    const QString png = dir.file("small.png");
    ASSERT_TRUE(dlg->SaveChart(png));
    // The view is too small to be read, so the picture has a size of its own instead of the view's
    // 200 pixels of width.
    EXPECT_EQ(QImage(png).size(), QSize(960, 600));
    EXPECT_EQ(dlg->ChartView()->size(), small);
    // Saving lays the chart out for the larger picture, and which labels fit depends on the width.
    // The old labels show that the view's own layout came back afterwards.
    EXPECT_EQ(x->categoriesLabels(), labelsSmall) << "laid out again for its own size";
}
