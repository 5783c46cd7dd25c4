/*
 * Shows income and expenses by period, by category, or account balances, as a chart over a table
 * with strips of totals, and lets the user print, export or save them. Pane, toolbar, chart clicks
 * and restored settings change m_view, m_range, m_kind and m_choice and then end in Refresh, which
 * copies them back to the controls, computes m_report and rebuilds chart, table and totals from
 * it. Chart handlers and table rows refer to m_report by row index, and ShowRecords turns such a
 * row into a condition for the record query. The widgets are built in OnInitDialog, before the
 * first report is read. Axis labels depend on the plot's width and the width on the labels, so
 * both are settled together in LayOutChart.
 */
#include "FileDialogs.h"
#include "StatisticsDlg_ST.h"

#include "BaseDataNotice.h"
#include "DbError.h"
#include "ExportExcel.h"
#include "HostApp.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "PrintDlg_Pr.h"
#include "Profile.h"
#include "QueryWait.h"
#include "Statement.h"
#include "StatisticsModule.h"
#include "UserPrompt.h"

#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QResizeEvent>
#include <QSplitter>
#include <QSvgGenerator>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QComboBox>
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

using namespace st;

namespace {

// The record query's colours: income blue, expense red, the balance black.
const QColor kIncomeColor(0, 0, 255);
const QColor kExpenseColor(255, 0, 0);
const QColor kBalanceColor(0, 0, 0);
const QColor kTotalRowColor(235, 235, 235);

// The donut's slices go round in these; the first ones differ most.
const QColor kSliceColors[] = {
    {230, 80, 70},   {70, 130, 220},  {250, 170, 50},  {90, 180, 100}, {160, 100, 200},
    {40, 180, 190},  {240, 120, 170}, {150, 150, 60},  {120, 90, 60},  {100, 100, 100},
};

// Dates travel as yyyymmdd numbers: 20240315 splits into 2024, 3 and 15. A number that names no
// calendar day gives an invalid QDate, which OnInitDialog uses to reject stored dates.
QDate DateOf(std::int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

// Chart values are whole units; a figure in hundredths becomes exactly the double it names.
double Units(std::int64_t hundredths) { return double(hundredths) / 100.0; }

// Takes a fraction, not a percentage: 0.1234 becomes 12.3%.
QString ShareText(double share) { return QString::number(share * 100.0, 'f', 1) + QLatin1Char('%'); }

constexpr int kPaneWidthMin = 60;
constexpr int kTableMinHeight = 64;  // the header and a row or two
constexpr int kStripHeight = 18;
// Lines of accounts in the balances chart, so that its legend lists them whole beside a chart of the least height.
constexpr std::size_t kBalanceLinesMax = 7;

// Round ticks over lo..hi: about five steps of 1, 2 or 5 times a power of ten, never under one unit.
struct Ticks {
    std::int64_t first = 0;  // the first tick is first * step
    int count = 1;           // steps from the first tick to the last
    double step = 1;
};

Ticks RoundTicks(double lo, double hi)
{
    // Infinities and NaN would otherwise reach the conversions to integers below, where they have
    // no defined result.
    if (!std::isfinite(lo) || !std::isfinite(hi))
        lo = hi = 0;
    if (hi < lo)
        std::swap(lo, hi);
    // Figures are hundredths, so two different ones are at least 0.01 apart and a gap under 0.005
    // means a single value. Zero alone becomes 0..100; 200 alone gets a tenth on either side and
    // becomes 180..220.
    if (hi - lo < 0.005) {
        // One value (or none): a frame around it, so that the axis has a range and a flat line shows.
        const double pad = lo == 0 ? 50.0 : std::fabs(lo) * 0.1;
        lo = lo == 0 ? 0 : lo - pad;
        hi += lo == 0 && hi == 0 ? 100.0 : pad;
    }
    const double raw = (hi - lo) / 5;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double n = raw / magnitude;
    Ticks t;
    // The least step of one whole unit keeps neighbouring ticks from differing only in cents,
    // which matters because the labels are written as round amounts.
    t.step = std::max(1.0, (n <= 1 ? 1 : n <= 2 ? 2 : n <= 5 ? 5 : 10) * magnitude);
    // The tiny offsets here and in the count absorb rounding in the division: a quotient of
    // 2.9999999999 counts as 3 and adds no extra tick.
    t.first = std::int64_t(std::floor(lo / t.step + 1e-9));
    t.count = std::max(1, int(std::ceil(hi / t.step - 1e-9) - double(t.first)));
    return t;
}

// The labels of a period axis: which periods are named, and how.
struct PeriodAxisLabels {
    QString title;                              // the year, when every period is in one
    std::vector<std::pair<int, QString>> named;  // period index, label
};

// Names as many periods as the plot's width lets the chart show whole: every one, else every
// second, third... on round months, weeks or years. The chart gives each label the axis' width over
// the labels and one, less 4 pixels on either side.
PeriodAxisLabels ChoosePeriodLabels(report::Period period, const std::vector<std::int32_t>& days, double width,
                                    const QFontMetricsF& fm)
{
    PeriodAxisLabels out;
    const int n = int(days.size());
    if (n == 0 || width <= 0)
        return out;
    // Within a year, a month or a day names its period alone; the axis' title says the year(s) once.
    const QDate first = DateOf(days.front()), last = DateOf(days.back());
    // True while the last period starts less than a year after the first, so that no month name
    // can occur twice. July 2023 to June 2024 qualifies and gets both ends in the title; January
    // 2023 to January 2024 does not, and its labels carry the year.
    const bool withinYear = period != report::Period::Year && first.addYears(1) > last;
    if (withinYear && first.year() == last.year())
        out.title = QStringLiteral("%1年").arg(first.year());
    else if (withinYear)
        out.title = QStringLiteral("%1年%2月至%3年%4月").arg(first.year()).arg(first.month()).arg(last.year()).arg(last.month());
    std::vector<QString> texts(static_cast<std::size_t>(n));
    std::vector<int> keys(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const std::int32_t d = days[std::size_t(i)];
        const int y = d / 10000, m = d / 100 % 100;
        switch (period) {
        case report::Period::Month:
            texts[std::size_t(i)] = withinYear ? QStringLiteral("%1月").arg(m) : QString::asprintf("%d-%02d", y, m);
            // Counts months from year 0, so multiples of 12 are Januaries and multiples of 3 are
            // the quarters' first months. Thinned labels land on those whatever month the range
            // starts with.
            keys[std::size_t(i)] = y * 12 + m - 1;
            break;
        case report::Period::Week:
            texts[std::size_t(i)] = withinYear ? QString::asprintf("%02d-%02d", m, d % 100) : FormatDateInt(d);
            // Weeks have no such round number here; they are counted from the first one shown.
            keys[std::size_t(i)] = i;
            break;
        case report::Period::Year:
            texts[std::size_t(i)] = QStringLiteral("%1年").arg(y);
            keys[std::size_t(i)] = y;
            break;
        }
    }
    static const std::vector<int> monthSteps{1, 2, 3, 4, 6, 12, 24, 36, 60, 120, 240};
    static const std::vector<int> weekSteps{1, 2, 4, 8, 13, 26, 52, 104, 260, 520, 1040};
    static const std::vector<int> yearSteps{1, 2, 5, 10, 20, 50, 100};
    const std::vector<int>& steps = period == report::Period::Month  ? monthSteps
                                    : period == report::Period::Week ? weekSteps
                                                                     : yearSteps;
    // Width of one period in the plot; period i has its centre at (i + 0.5) cells, matching an
    // axis that runs from -0.5 to n - 0.5.
    const double cell = width / n;
    // Steps are tried from the finest up, and the first whose labels fit wins, so the axis names
    // as many periods as it can.
    for (int step : steps) {
        std::vector<std::pair<int, QString>> named;
        double widest = 0;
        // Far below any index, yet halved so that i - last cannot overflow.
        int last = INT_MIN / 2;
        for (int i = 0; i < n; ++i) {
            if (keys[std::size_t(i)] % step != 0 || i - last < step)
                continue;
            const QString& text = texts[std::size_t(i)];
            const double w = fm.horizontalAdvance(text) + 4;
            const double centre = (i + 0.5) * cell;
            if (centre - w / 2 < 0 || centre + w / 2 > width)
                continue;  // it would stick out past an end of the plot
            named.emplace_back(i, text);
            widest = std::max(widest, w);
            last = i;
        }
        // Twelve months on 600 pixels leave 600 / 13 - 8, about 38 pixels, for the widest label
        // with its margin. If that is too little, every second month leaves six labels with about
        // 77 pixels each.
        if (!named.empty() && widest <= width / double(named.size() + 1) - 8) {
            out.named = std::move(named);
            return out;
        }
    }
    return out;  // no room for any: the table under the chart names them
}

// The chart over the table; after every change of its own size (a resize, the first showing) the
// owner sets the part of the chart again, where a plain splitter would share the change out.
class ChartSplitter : public QSplitter {
public:
    ChartSplitter(QWidget* parent, std::function<void()> onSized)
        : QSplitter(Qt::Vertical, parent), m_onSized(std::move(onSized))
    {
    }

protected:
    // The base class goes first, so that the callback sees the splitter's new sizes. The callback
    // may set sizes again and cause another event; ApplyChartShare ends that by doing nothing when
    // the sizes already agree.
    bool event(QEvent* e) override
    {
        const bool done = QSplitter::event(e);
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest)
            m_onSized();
        return done;
    }

private:
    std::function<void()> m_onSized;
};

// Ends the axis exactly on its last tick. ShowFlow and ShowBalances call it after attaching the
// series, so that the ticks and not the series decide the range.
void ApplyTicksRange(QCategoryAxis* axis)
{
    const QStringList labels = axis->categoriesLabels();
    if (!labels.isEmpty())
        axis->setRange(axis->startValue(), axis->endValue(labels.constLast()));
}
}  // namespace

// OnModuleCommand passes this table to DispatchCommand, so a command without an entry here does
// not reach its handler that way. The bound of 13 is repeated in the class declaration and has to
// grow along with the table.
const CommandEntry<CStatisticsDlg_ST> CStatisticsDlg_ST::kCommands[13] = {
    {IDC_BUTTON_FLOW, IDC_BUTTON_FLOW, &CStatisticsDlg_ST::OnButtonFlow},
    {IDC_BUTTON_CATEGORY, IDC_BUTTON_CATEGORY, &CStatisticsDlg_ST::OnButtonCategory},
    {IDC_BUTTON_BALANCE, IDC_BUTTON_BALANCE, &CStatisticsDlg_ST::OnButtonBalance},
    {IDC_BUTTON_UP, IDC_BUTTON_UP, &CStatisticsDlg_ST::OnButtonUp},
    {IDC_BUTTON_PRINT, IDC_BUTTON_PRINT, &CStatisticsDlg_ST::OnButtonPrint},
    {IDC_BUTTON_PRINT_CHART, IDC_BUTTON_PRINT_CHART, &CStatisticsDlg_ST::OnButtonPrintChart},
    {IDC_BUTTON_EXPORT, IDC_BUTTON_EXPORT, &CStatisticsDlg_ST::OnButtonExport},
    {IDC_BUTTON_SAVE_CHART, IDC_BUTTON_SAVE_CHART, &CStatisticsDlg_ST::OnButtonSaveChart},
    {IDC_RANGE_MONTH, IDC_RANGE_MONTH, &CStatisticsDlg_ST::OnRangeMonth},
    {IDC_RANGE_YEAR, IDC_RANGE_YEAR, &CStatisticsDlg_ST::OnRangeYear},
    {IDC_RANGE_12, IDC_RANGE_12, &CStatisticsDlg_ST::OnRange12},
    {IDC_RANGE_CUSTOM, IDC_RANGE_CUSTOM, &CStatisticsDlg_ST::OnRangeCustom},
    {IDC_SHOW_RECORDS, IDC_SHOW_RECORDS, &CStatisticsDlg_ST::OnShowRecords},
};

// No chart, splitter or pane exists yet after this; OnInitDialog builds them. Methods that may run
// earlier test m_chartView or m_pane first.
CStatisticsDlg_ST::CStatisticsDlg_ST(QWidget* pParent)
    : CModuleDlg(IDD_STATISTICS, StatisticsResources(), StatisticsVariant(), pParent),
      m_wndStatus(this),
      m_grid(this, IDC_GRID)
{
}

CStatisticsDlg_ST::~CStatisticsDlg_ST()
{
    // A host that deletes without destroying first still gets the settings written.
    DestroyWindow();
}

void CStatisticsDlg_ST::CreateDlg(QWidget* pParent) { Create(pParent); }

// Null until OnInitDialog has made the view.
QChart* CStatisticsDlg_ST::Chart() const { return m_chartView ? m_chartView->chart() : nullptr; }

// The order matters: strips, chart, table and splitter first, then pane and toolbar, then the
// stored choices, then the lists that check those choices, and the first report last, because
// Refresh writes to nearly all of these widgets.
bool CStatisticsDlg_ST::OnInitDialog()
{
    CModuleDlg::OnInitDialog();
    m_hAccel = m_res.LoadAccelerators(IDR_ACCEL);
    PlaceToolBar(GetProfileInt(QStringLiteral("ToolBarLeft"), kToolBarMinLeft));
    m_menu.SetIcons(m_pMenuBitmap, 24);

    m_wndMoveBar.Create(this, QRect(), IDC_MOVEBAR);
    m_wndMoveBar.SetInterface(this);
    m_wndMoveBar.SetHorizontal(false);
    m_wndMoveBar.show();

    m_wndStatus.AddPane(140, kIncomeColor);
    m_wndStatus.AddPane(140, kExpenseColor);
    m_wndStatus.AddPane(140, kBalanceColor);
    m_wndStatus.show();
    m_wndApart.setParent(this);
    m_wndApart.AddPane(20, QColor(96, 96, 96));
    for (int i = 0; i < 4; ++i)
        m_wndApart.AddPane(60, kBalanceColor);
    m_wndApart.setToolTip(QStringLiteral("借出、借入、还款和结算差额不计入收入和支出"));
    m_wndApart.show();

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The frame around the chart is the splitter's: the chart's own margins would take the plot's room.
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);
    m_chartView = new QChartView(chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(kChartMinHeight);
    // A child of the chart, so it is drawn wherever the chart is rendered, on paper and in saved
    // files too, and is deleted with it. The high z value keeps it above the plot.
    m_emptyNote = new QGraphicsSimpleTextItem(chart);
    QFont noteFont = m_emptyNote->font();
    noteFont.setPointSizeF(std::max(12.0, noteFont.pointSizeF() * 1.4));
    m_emptyNote->setFont(noteFont);
    m_emptyNote->setBrush(QColor(110, 110, 110));
    m_emptyNote->setZValue(100);
    m_emptyNote->hide();
    // A new width for the plot (a resize, other axis labels) may name more or fewer periods.
    connect(chart, &QChart::plotAreaChanged, this, [this] { FitChart(); });

    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    // A placeholder shape until the first report: one header row, and a narrow fixed column 0 that
    // stays in front of the data columns. The Show methods set the real size.
    m_grid.SetRows(1);
    m_grid.SetCols(2);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);
    m_grid.setMinimumHeight(kTableMinHeight);

    // The callback puts the chart's share back after each change of size; without it the splitter
    // would divide the change by its own rules and drift from what the user chose.
    m_split = new ChartSplitter(this, [this] { ApplyChartShare(); });
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_chartView);
    m_split->addWidget(&m_grid);
    m_split->setStretchFactor(0, 1);
    m_split->setStretchFactor(1, 0);
    m_split->show();
    // The user's split is kept as the chart's part, so that another window size keeps it too.
    m_nChartShare = std::clamp(GetProfileInt(QStringLiteral("ChartShare"), kChartShareDefault), 100, 950);
    // Stored in thousandths: 360 pixels of chart over 240 of table give 600. The signal comes from
    // dragging the handle and not from setSizes, so ApplyChartShare never overwrites the user's
    // choice with a clamped one.
    connect(m_split, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = m_split->sizes();
        if (sizes.size() == 2 && sizes[0] + sizes[1] > 0)
            m_nChartShare = std::clamp(int(std::lround(1000.0 * sizes[0] / (sizes[0] + sizes[1]))), 100, 950);
    });

    CreatePane();
    CreateToolBar();

    // The choices as they were left.
    m_view = View(std::clamp(GetProfileInt(QStringLiteral("View"), 0), 0, 3));
    // Stored numbers are clamped before the cast, so a damaged setting cannot yield a value
    // outside the enum.
    m_range = Range(std::clamp(GetProfileInt(QStringLiteral("Range"), int(Range::ThisYear)), 0, 3));
    m_choice.period = report::Period(std::clamp(GetProfileInt(QStringLiteral("Period"), 1), 0, 2));
    m_kind = KindOfView();
    const QDate today = QDate::currentDate();
    const std::int32_t from = GetProfileInt(QStringLiteral("RangeFrom"), DateToDateInt(QDate(today.year(), 1, 1)));
    const std::int32_t to = GetProfileInt(QStringLiteral("RangeTo"), DateToDateInt(QDate(today.year(), 12, 31)));
    // Either date falls back on its own to the start or end of the current year when the stored
    // number is no real day.
    m_choice.nFrom = DateOf(from).isValid() ? from : DateToDateInt(QDate(today.year(), 1, 1));
    m_choice.nTo = DateOf(to).isValid() ? to : DateToDateInt(QDate(today.year(), 12, 31));
    const CPVVariant& v = StatisticsVariant();
    // Starts in the variant's currency when it is limited to one, else with -1, which stands for
    // all currencies. The account always starts as all accounts; it is not among the stored
    // settings.
    m_choice.nCurrID = v.m_bOneCurrency && v.m_nCurrID > 0 ? v.m_nCurrID : -1;
    m_choice.nAccountID = -1;

    // Also gives the move bar its width, as it was created with an empty rectangle. The pane
    // exists by now, so this lays out the whole window.
    const int leftTop = GetProfileInt(QStringLiteral("LeftTop"), 200);
    OnMoveBarEndMove(IDC_MOVEBAR, leftTop, leftTop + kMoveBarWidth);

    // Filled before the report is read, because an account or currency that is no longer listed is
    // replaced by -1 here.
    FillAccounts();
    FillCurrencies();
    // A preset range is worked out again from today's date, so a stored "this year" follows the
    // calendar. Only a custom range uses the dates read above.
    if (m_range != Range::Custom)
        ChooseRange(m_range);  // reads the report too
    else
        Refresh();
    // Made last, since its callback needs the filled combo boxes and the chart. The lists are
    // renewed before Refresh so that the report is not computed for an entry that has gone.
    m_baseDataListener = std::make_unique<BaseDataListener>([this] {
        FillAccounts();
        FillCurrencies();
        Refresh();
    });
    return true;
}

void CStatisticsDlg_ST::CreatePane()
{
    m_pane = new QWidget(this);
    auto* box = new QVBoxLayout(m_pane);
    box->setContentsMargins(4, 4, 4, 4);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    m_cmbView = new QComboBox(m_pane);
    // The handlers cast the item's index straight to View, and the range and period boxes below do
    // the same with their enums. Items must therefore stand in the order of the enumerators.
    m_cmbView->addItems({QStringLiteral("收支（按期间）"), QStringLiteral("支出分类"), QStringLiteral("收入分类"),
                         QStringLiteral("帐户余额")});
    m_cmbRange = new QComboBox(m_pane);
    m_cmbRange->addItems({QStringLiteral("本月"), QStringLiteral("本年"), QStringLiteral("近12个月"), QStringLiteral("自定义")});
    m_dateFrom = new QDateEdit(m_pane);
    m_dateTo = new QDateEdit(m_pane);
    for (QDateEdit* e : {m_dateFrom, m_dateTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    m_cmbPeriod = new QComboBox(m_pane);
    m_cmbPeriod->addItems({QStringLiteral("按周"), QStringLiteral("按月"), QStringLiteral("按年")});
    m_cmbAccount = new QComboBox(m_pane);
    m_cmbCurrency = new QComboBox(m_pane);
    form->addRow(QStringLiteral("报表"), m_cmbView);
    form->addRow(QStringLiteral("时间"), m_cmbRange);
    form->addRow(QStringLiteral("起始"), m_dateFrom);
    form->addRow(QStringLiteral("截止"), m_dateTo);
    form->addRow(QStringLiteral("周期"), m_cmbPeriod);
    form->addRow(QStringLiteral("帐户"), m_cmbAccount);
    form->addRow(QStringLiteral("币种"), m_cmbCurrency);
    box->addLayout(form);
    m_lblLevel = new QLabel(m_pane);
    m_lblLevel->setWordWrap(true);
    box->addWidget(m_lblLevel);
    auto* hint = new QLabel(QStringLiteral("单击柱形或扇区查看那些记录；单击分类扇区看它的细类，“上一级”返回。"), m_pane);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #606060"));
    box->addWidget(hint);
    box->addStretch(1);

    // The activated signal comes only from the user's own choice, not from setCurrentIndex, so
    // SyncPane can set the boxes without starting another report.
    connect(m_cmbView, &QComboBox::activated, this, [this](int i) { ChooseView(View(i)); });
    connect(m_cmbRange, &QComboBox::activated, this, [this](int i) { ChooseRange(Range(i)); });
    connect(m_cmbPeriod, &QComboBox::activated, this, [this](int i) { ChoosePeriod(report::Period(i)); });
    connect(m_cmbAccount, &QComboBox::activated, this, [this](int) {
        ChooseAccount(m_cmbAccount->currentData().toInt());
    });
    connect(m_cmbCurrency, &QComboBox::activated, this, [this](int) {
        ChooseCurrency(m_cmbCurrency->currentData().toInt());
    });
    // Setting a date or disabling a field that has the focus can end its editing as well. The flag
    // keeps SyncPane from coming back here and turning a preset range into a custom one.
    auto dateChanged = [this] {
        if (m_bFilling)
            return;
        SetRange(DateToDateInt(m_dateFrom->date()), DateToDateInt(m_dateTo->date()));
    };
    connect(m_dateFrom, &QDateEdit::editingFinished, this, dateChanged);
    connect(m_dateTo, &QDateEdit::editingFinished, this, dateChanged);
    m_pane->show();
}

// Captions and pictures are found by position: button i takes caption IDS_CAPTION_FIRST + i and
// three bitmaps from IDB_FIRST + 3 * i on, for normal, hot and pressed. IDC_BUTTON_UP at index 3
// uses offsets 9 to 11. Moving a command in this list means moving its resources too.
void CStatisticsDlg_ST::CreateToolBar()
{
    const int separatorsAfter[] = {IDC_BUTTON_UP};
    const int commands[] = {IDC_BUTTON_FLOW,  IDC_BUTTON_CATEGORY,    IDC_BUTTON_BALANCE, IDC_BUTTON_UP,
                            IDC_BUTTON_PRINT, IDC_BUTTON_PRINT_CHART, IDC_BUTTON_EXPORT,  IDC_BUTTON_SAVE_CHART};
    for (int i = 0; i < int(std::size(commands)); ++i) {
        const int first = IDB_FIRST + 3 * i;
        m_wndToolBar.AddButton(commands[i], m_res.String(IDS_CAPTION_FIRST + i), m_res.Bitmap(first),
                               m_res.Bitmap(first + 1), m_res.Bitmap(first + 2));
        if (std::find(std::begin(separatorsAfter), std::end(separatorsAfter), commands[i]) != std::end(separatorsAfter))
            m_wndToolBar.AddSeparator();
    }
}

bool CStatisticsDlg_ST::OnModuleCommand(int id) { return DispatchCommand(this, kCommands, id); }

void CStatisticsDlg_ST::OnBtnToolBarBnClicked(int stripId, int buttonId) { RouteToolBarClick(buttonId); }

void CStatisticsDlg_ST::OnDestroy()
{
    // Dropped before anything else, so that a notice about changed base data cannot start a report
    // while the window is going away.
    m_baseDataListener.reset();
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    WriteProfileInt(QStringLiteral("LeftTop"), m_nMoveBarLeft);
    WriteProfileInt(QStringLiteral("ChartShare"), m_nChartShare);
    WriteProfileInt(QStringLiteral("View"), int(m_view));
    WriteProfileInt(QStringLiteral("Range"), int(m_range));
    WriteProfileInt(QStringLiteral("Period"), int(m_choice.period));
    // Written for a custom range only: a preset leaves the last custom dates in the settings
    // untouched.
    if (m_range == Range::Custom) {
        WriteProfileInt(QStringLiteral("RangeFrom"), m_choice.nFrom);
        WriteProfileInt(QStringLiteral("RangeTo"), m_choice.nTo);
    }
}

bool CStatisticsDlg_ST::ShowDlg(bool show)
{
    // Read before the base class shows the window; afterwards it would always look visible and the
    // report would not be renewed.
    const bool wasHidden = isHidden();
    CModuleDlg::ShowDlg(show);
    // Another module may have written meanwhile; the first showing follows the creation's reading.
    if (show && wasHidden && m_bShownOnce)
        Refresh();
    if (show)
        m_bShownOnce = true;
    return true;
}

// ---- Choices ------------------------------------------------------------------------------

report::Kind CStatisticsDlg_ST::KindOfView() const
{
    // Both category views map to the same kind; Refresh tells them apart through
    // m_choice.bExpense. BySubCategory never comes from here, only from GoDown, so assigning this
    // result to m_kind always returns to the top level.
    switch (m_view) {
    case View::Flow: return report::Kind::ByPeriod;
    case View::Balances: return report::Kind::Balances;
    default: return report::Kind::ByCategory;
    }
}

// The box holds ids as item data: -1 for all accounts, 0 for cash, and the enabled rows of the
// Account table after them. Without a connection the two fixed entries remain. The current choice
// is looked up again by id, since its position may have changed.
void CStatisticsDlg_ST::FillAccounts()
{
    m_bFilling = true;
    m_cmbAccount->clear();
    m_cmbAccount->addItem(QStringLiteral("【全部帐户】"), -1);
    m_cmbAccount->addItem(QStringLiteral("现金"), 0);
    if (Conn()) {
        try {
            Statement s(*Conn(), "SELECT nID, sName FROM Account WHERE bEnable <> 0 ORDER BY nSerial, nID");
            while (s.Step())
                m_cmbAccount->addItem(s.GetText(1), s.GetLong(0));
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
    }
    const int at = m_cmbAccount->findData(m_choice.nAccountID);
    // An account no longer listed (disabled meanwhile) gives way to all accounts.
    if (at < 0)
        m_choice.nAccountID = -1;
    m_cmbAccount->setCurrentIndex(std::max(0, at));
    m_bFilling = false;
}

// Works like FillAccounts, with -1 for all currencies converted to the base currency. A chosen
// currency that is no longer listed gives way to that entry.
void CStatisticsDlg_ST::FillCurrencies()
{
    m_bFilling = true;
    m_cmbCurrency->clear();
    m_cmbCurrency->addItem(QStringLiteral("【全部币种】折合本位币"), -1);
    if (Conn()) {
        try {
            Statement s(*Conn(), "SELECT nID, sName FROM [Currency] ORDER BY nSerial, nID");
            while (s.Step())
                m_cmbCurrency->addItem(s.GetText(1), s.GetLong(0));
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
    }
    const int at = m_cmbCurrency->findData(m_choice.nCurrID);
    if (at < 0)
        m_choice.nCurrID = -1;
    m_cmbCurrency->setCurrentIndex(std::max(0, at));
    m_bFilling = false;
}

// Copies the state into the controls and never the other way, so a choice made by toolbar, menu or
// restored state shows in the pane as well. m_bFilling is set meanwhile to silence the handlers
// that test it.
void CStatisticsDlg_ST::SyncPane()
{
    m_bFilling = true;
    m_cmbView->setCurrentIndex(int(m_view));
    m_cmbRange->setCurrentIndex(int(m_range));
    m_dateFrom->setDate(DateOf(m_choice.nFrom));
    m_dateTo->setDate(DateOf(m_choice.nTo));
    const bool custom = m_range == Range::Custom;
    m_dateFrom->setEnabled(custom);
    m_dateTo->setEnabled(custom);
    m_cmbPeriod->setCurrentIndex(int(m_choice.period));
    // Category reports add up the whole range, so the period has no use there.
    m_cmbPeriod->setEnabled(m_view != View::ExpenseCategories && m_view != View::IncomeCategories);
    m_cmbAccount->setCurrentIndex(std::max(0, m_cmbAccount->findData(m_choice.nAccountID)));
    m_cmbCurrency->setCurrentIndex(std::max(0, m_cmbCurrency->findData(m_choice.nCurrID)));
    m_lblLevel->setText(InSubCategories() ? QStringLiteral("“%1”的细类").arg(m_sCategoryName) : QString());
    m_bFilling = false;
}

// Picking a view also leaves a category that was gone down into, because m_kind is set afresh. The
// range, account, currency and period handlers do not touch m_kind and keep that level.
void CStatisticsDlg_ST::ChooseView(View view)
{
    m_view = view;
    m_kind = KindOfView();
    Refresh();
}

void CStatisticsDlg_ST::ChooseRange(Range range)
{
    m_range = range;
    const QDate today = QDate::currentDate();
    const QDate month(today.year(), today.month(), 1);
    switch (range) {
    case Range::ThisMonth:
        m_choice.nFrom = DateToDateInt(month);
        // The first of next month less one day is this month's last day whatever its length: from
        // 2024-02-01 it gives 2024-02-29.
        m_choice.nTo = DateToDateInt(month.addMonths(1).addDays(-1));
        break;
    case Range::ThisYear:
        m_choice.nFrom = DateToDateInt(QDate(today.year(), 1, 1));
        m_choice.nTo = DateToDateInt(QDate(today.year(), 12, 31));
        break;
    case Range::Last12Months:
        // Eleven months back plus the current one make twelve whole months: in March 2024 the
        // range is 2023-04-01 to 2024-03-31.
        m_choice.nFrom = DateToDateInt(month.addMonths(-11));
        m_choice.nTo = DateToDateInt(month.addMonths(1).addDays(-1));
        break;
    case Range::Custom:
        break;  // the dates as they stand, now open to change
    }
    Refresh();
}

// Accepts the dates in either order and sorts them, so nFrom is never after nTo. Calling it always
// makes the range a custom one.
void CStatisticsDlg_ST::SetRange(std::int32_t nFrom, std::int32_t nTo)
{
    m_range = Range::Custom;
    m_choice.nFrom = std::min(nFrom, nTo);
    m_choice.nTo = std::max(nFrom, nTo);
    Refresh();
}

void CStatisticsDlg_ST::ChooseAccount(std::int32_t nAccountID)
{
    if (m_bFilling)
        return;
    m_choice.nAccountID = nAccountID;
    Refresh();
}

void CStatisticsDlg_ST::ChooseCurrency(std::int32_t nCurrID)
{
    if (m_bFilling)
        return;
    m_choice.nCurrID = nCurrID;
    Refresh();
}

void CStatisticsDlg_ST::ChoosePeriod(report::Period period)
{
    m_choice.period = period;
    Refresh();
}

// The row is an index into m_report.categories as shown, valid only for the current report and
// only at the category level. The entry for movements without a category has no sub-categories and
// is ignored.
void CStatisticsDlg_ST::GoDown(int row)
{
    if (m_kind != report::Kind::ByCategory || row < 0 || row >= int(m_report.categories.size()) ||
        m_report.categories[std::size_t(row)].nID == report::kNoCategory)
        return;
    m_nCategoryRowSort = m_report.categories[std::size_t(row)].nID;
    // Id and name are copied out before Refresh, which replaces m_report and the row with it.
    m_sCategoryName = m_report.categories[std::size_t(row)].sName;
    m_kind = report::Kind::BySubCategory;
    Refresh();
}

// Reads the category report again for the current choices, which may have changed while the
// sub-categories were shown.
void CStatisticsDlg_ST::GoUp()
{
    if (!InSubCategories())
        return;
    m_kind = report::Kind::ByCategory;
    Refresh();
}

// ---- Report -------------------------------------------------------------------------------

void CStatisticsDlg_ST::Refresh()
{
    // Completes the choice from the view and the level, so callers set only m_view and m_kind. The
    // flag is true for the period and balance views as well; only the income categories clear it.
    m_choice.bExpense = m_view != View::IncomeCategories;
    m_choice.nSortID = m_kind == report::Kind::BySubCategory ? m_nCategoryRowSort : -1;
    SyncPane();
    // Starts from an empty report that already carries the choice. If there is no connection or
    // the reading is given up, the view shows empty charts and zero totals for that choice instead
    // of the previous figures.
    m_report = report::Report();
    m_report.choice = m_choice;
    if (Conn()) {
        try {
            // Bounded and interruptible: a report that cannot be read whole stays empty, the view goes on.
            const bool read = RunInterruptibleRead(*Conn(), this, [&] { m_report = report::ComputeReport(*Conn(), m_kind, m_choice); },
                                                   QStringLiteral("统计没有算完："));
            // A reading that was broken off may have left some figures behind; they are dropped,
            // so that a part is never shown as the whole.
            if (!read) {
                m_report = report::Report();
                m_report.choice = m_choice;
            }
        } catch (const DbError& e) {
            ReportErrorAndExit(e);
        }
    }

    // The figures' currency: its format and sign.
    m_nShowFormat = m_report.nShowFormat;
    // Format and sign must be in place before the Show methods run, as Money uses them for axis
    // labels, tips and cells.
    m_sSign = m_report.sCurrSign;

    QChart* chart = Chart();
    chart->removeAllSeries();
    // Forgotten before the axes are deleted below: a change of the plot area calls FitChart, which
    // would otherwise work on a deleted axis.
    m_periodAxis = nullptr;
    m_periodAxisDates.clear();
    for (QAbstractAxis* axis : chart->axes()) {
        // Its drawing goes only in the event loop: hidden first, it is not printed or saved meanwhile.
        axis->setVisible(false);
        // Removing an axis hands its ownership back to the caller, hence the delete that follows.
        chart->removeAxis(axis);
        delete axis;
    }
    ShowEmptyNote(QString());
    chart->setTitle(TitleText());
    switch (m_kind) {
    case report::Kind::ByPeriod: ShowFlow(); break;
    case report::Kind::ByCategory:
    case report::Kind::BySubCategory: ShowCategories(); break;
    case report::Kind::Balances: ShowBalances(); break;
    case report::Kind::TopCounterparties: break;
    }
    ShowTotals();
    // The focused row belonged to the previous report and would now name other figures.
    m_grid.SetFocusRow(-1);
    m_grid.ReDraw();
    LayOutChart();
}

void CStatisticsDlg_ST::LayOutChart()
{
    // Laid out now rather than in the event loop, so that what is printed or saved next is the
    // chart as it will show: new axes change the plot's width, and the width the labels.
    QChart* chart = Chart();
    // Labels fitted in one round can change the plot area only at the next activation, so a second
    // round always runs. It stops once a round leaves the area as it was, and after three at the
    // latest, in case width and labels keep pushing each other.
    for (int round = 0; round < 3 && chart->layout(); ++round) {
        const QRectF before = chart->plotArea();
        chart->layout()->activate();
        FitChart();
        if (chart->plotArea() == before && round > 0)
            break;
    }
}

QString CStatisticsDlg_ST::EmptyChartText() const
{
    return m_emptyNote && m_emptyNote->isVisible() ? m_emptyNote->text() : QString();
}

// Made visible before it is placed, because PlaceEmptyNote skips a hidden note. An empty text
// hides it.
void CStatisticsDlg_ST::ShowEmptyNote(const QString& text)
{
    m_emptyNote->setText(text);
    m_emptyNote->setVisible(!text.isEmpty());
    PlaceEmptyNote();
}

void CStatisticsDlg_ST::PlaceEmptyNote()
{
    if (!m_emptyNote->isVisible())
        return;
    const QRectF plot = Chart()->plotArea();
    const QRectF box = m_emptyNote->boundingRect();
    // Above the middle, where a flat balance line of an empty range does not run through it.
    m_emptyNote->setPos(plot.center().x() - box.center().x(), plot.top() + plot.height() / 4 - box.center().y());
}

// Changing labels can change the plot area, which signals and leads back here. The flag cuts that
// short; LayOutChart or a later change of the area does the next fitting.
void CStatisticsDlg_ST::FitChart()
{
    if (m_bFitting)
        return;
    m_bFitting = true;
    FitPeriodAxis();
    PlaceEmptyNote();
    m_bFitting = false;
}

void CStatisticsDlg_ST::FitPeriodAxis()
{
    if (!m_periodAxis)
        return;
    const PeriodAxisLabels fit = ChoosePeriodLabels(m_choice.period, m_periodAxisDates, Chart()->plotArea().width(),
                                                    QFontMetricsF(m_periodAxis->labelsFont()));
    QStringList labels;
    QList<double> ends;
    // The category's end value is the period's index, and labels are drawn on that value, so the
    // text stands under the middle of its bars.
    for (const auto& [index, text] : fit.named) {
        labels << text;
        ends << double(index);
    }
    QList<double> shownEnds;
    for (const QString& l : m_periodAxis->categoriesLabels())
        shownEnds << m_periodAxis->endValue(l);
    // Labels, positions and title that are already right are left alone, so that a resize which
    // changes nothing causes no new layout.
    if (labels == m_periodAxis->categoriesLabels() && ends == shownEnds && m_periodAxis->titleText() == fit.title)
        return;
    for (const QString& l : m_periodAxis->categoriesLabels())
        m_periodAxis->remove(l);
    for (qsizetype i = 0; i < labels.size(); ++i)
        m_periodAxis->append(labels[i], ends[i]);
    m_periodAxis->setTitleText(fit.title);
    // Half a period of room on either side: twelve periods give -0.5 to 11.5. With no period the
    // range is -0.5 to 0.5 and not empty.
    m_periodAxis->setRange(-0.5, std::max<double>(0.5, double(m_periodAxisDates.size()) - 0.5));
}

// Tick values are doubles, so they are rounded to whole hundredths before being written as money.
QString CStatisticsDlg_ST::AxisMoney(double units) const
{
    const std::int64_t hundredths = std::llround(units * 100.0);
    QString text = Money(hundredths);
    // Ticks are round amounts: their cents say nothing.
    if (hundredths % 100 == 0)
        text.remove(QStringLiteral(".00"));
    return text;
}

// The axis has no owner until the caller adds it to the chart. The start value equals the first
// tick, and count steps give count + 1 labels. For 0..1234 that is 0, 500, 1000 and 1500.
QCategoryAxis* CStatisticsDlg_ST::MoneyAxis(double lo, double hi) const
{
    auto* axis = new QCategoryAxis;
    axis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    const Ticks t = RoundTicks(lo, hi);
    axis->setStartValue(double(t.first) * t.step);
    for (int k = 0; k <= t.count; ++k) {
        const double value = double(t.first + k) * t.step;
        axis->append(AxisMoney(value), value);
    }
    return axis;
}

// Depends on the format and sign of the latest report, so texts are made when needed and not kept
// from one report to the next.
QString CStatisticsDlg_ST::Money(std::int64_t hundredths) const
{
    return ledger::HundredthsText(m_nShowFormat, m_sSign, hundredths);
}

// The text is also kept in m_lastTip, which becomes empty when the pointer leaves the figures.
void CStatisticsDlg_ST::ShowTip(const QString& text)
{
    m_lastTip = text;
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(QCursor::pos(), text, m_chartView);
}

void CStatisticsDlg_ST::ShowFlow()
{
    // Bars and balance line share the horizontal axis, where period i stands at x = i. Income and
    // expense use the left money axis and the closing balance the right one, since balances are
    // often of quite another size.
    QChart* chart = Chart();
    auto* income = new QBarSet(QStringLiteral("收入"));
    auto* expense = new QBarSet(QStringLiteral("支出"));
    income->setColor(kIncomeColor);
    expense->setColor(kExpenseColor);
    auto* line = new QLineSeries;
    line->setName(QStringLiteral("期末余额"));
    line->setPen(QPen(kBalanceColor, 2));
    const auto& periods = m_report.periods;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        income->append(Units(periods[i].nIncome));
        expense->append(Units(periods[i].nExpense));
        line->append(double(i), Units(periods[i].nBalance));
    }
    auto* bars = new QBarSeries;
    // Many periods leave a pixel or two a bar at the default width: they are wider, so they show.
    bars->setBarWidth(periods.size() > 40 ? 0.95 : 0.7);
    bars->append(income);
    bars->append(expense);
    chart->addSeries(bars);
    chart->addSeries(line);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // The axes' ranges come from the figures, never from the series: a range without movements
    // (every figure 0, or one balance throughout) still has a frame, and its balance a line.
    std::int64_t top = 0;
    // The balance axis starts from the figures and not from zero: balances between 10000 and 10400
    // fill the plot's height and their changes stay visible. The bars' axis does start at zero, so
    // that their heights can be compared.
    std::int64_t low = periods.empty() ? 0 : periods.front().nBalance, high = low;
    for (const report::PeriodRow& p : periods) {
        top = std::max({top, p.nIncome, p.nExpense});
        low = std::min(low, p.nBalance);
        high = std::max(high, p.nBalance);
    }
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setStartValue(-0.5);
    x->setGridLineVisible(false);
    QCategoryAxis* y = MoneyAxis(0, Units(top));
    y->setTitleText(QStringLiteral("收入、支出"));
    QCategoryAxis* yBalance = MoneyAxis(Units(low), Units(high));
    yBalance->setTitleText(QStringLiteral("期末余额"));
    yBalance->setGridLineVisible(false);
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(yBalance, Qt::AlignRight);
    bars->attachAxis(x);
    bars->attachAxis(y);
    line->attachAxis(x);
    line->attachAxis(yBalance);
    ApplyTicksRange(y);
    ApplyTicksRange(yBalance);
    m_periodAxis = x;
    // Only the dates are stored here; the axis has no labels until LayOutChart, at the end of
    // Refresh, fits them to the plot's width.
    for (const report::PeriodRow& p : periods)
        m_periodAxisDates.push_back(p.nStart);
    x->setRange(-0.5, std::max<double>(0.5, double(periods.size()) - 0.5));
    if (m_report.nIncome == 0 && m_report.nExpense == 0)
        ShowEmptyNote(QStringLiteral("所选时间内没有收入和支出"));

    // The index is checked against m_report as it is when the signal arrives. The bar set tells
    // income from expense.
    connect(bars, &QBarSeries::hovered, this, [this, income](bool on, int index, QBarSet* set) {
        if (!on || index < 0 || index >= int(m_report.periods.size())) {
            ShowTip(QString());
            return;
        }
        const report::PeriodRow& p = m_report.periods[std::size_t(index)];
        ShowTip(set == income ? QStringLiteral("%1　收入：%2").arg(p.sLabel, Money(p.nIncome))
                              : QStringLiteral("%1　支出：%2").arg(p.sLabel, Money(p.nExpense)));
    });
    connect(bars, &QBarSeries::clicked, this, [this, income](int index, QBarSet* set) {
        ShowRecords(index, set != income);
    });
    connect(line, &QLineSeries::hovered, this, [this](const QPointF& point, bool on) {
        // The pointer can be anywhere along the line, so its x is rounded to the nearest period:
        // 3.4 speaks for period 3.
        const int index = int(std::lround(point.x()));
        if (!on || index < 0 || index >= int(m_report.periods.size())) {
            ShowTip(QString());
            return;
        }
        const report::PeriodRow& p = m_report.periods[std::size_t(index)];
        ShowTip(QStringLiteral("%1　期末余额：%2").arg(p.sLabel, Money(p.nBalance)));
    });

    // The table: one row a period, the sums under them.
    const QString headers[] = {QStringLiteral("期间"), QStringLiteral("收入"), QStringLiteral("支出"),
                               QStringLiteral("节余"), QStringLiteral("期末余额")};
    const int widths[] = {110, 120, 120, 120, 130};
    // A header row, the periods and a row of sums. Table row g shows period g - 1, and both
    // OnShowRecords and OnGridLButtonDblClk rely on that offset and on the sums being last.
    m_grid.SetRows(int(periods.size()) + 2);
    m_grid.SetCols(6);
    for (int c = 1; c <= 5; ++c) {
        m_grid.SetColWidth(c, std::int16_t(widths[c - 1]));
        m_grid.SetCellHorAlignment(0, c, 0);
        m_grid.SetCellValue(0, c, headers[c - 1]);
        m_grid.SetColAlignment(c, c == 1 ? 1 : 2);
    }
    std::int64_t income_ = 0, expense_ = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        const report::PeriodRow& p = periods[i];
        const int g = int(i) + 1;
        m_grid.SetCellValue(g, 1, p.sLabel);
        m_grid.SetCellValue(g, 2, Money(p.nIncome));
        m_grid.SetCellValue(g, 3, Money(p.nExpense));
        m_grid.SetCellValue(g, 4, Money(p.nIncome - p.nExpense));
        m_grid.SetCellValue(g, 5, Money(p.nBalance));
        m_grid.SetRowData(g, static_cast<unsigned long>(i));
        income_ += p.nIncome;
        expense_ += p.nExpense;
    }
    const int total = int(periods.size()) + 1;
    m_grid.SetCellValue(total, 1, QStringLiteral("合计"));
    m_grid.SetCellValue(total, 2, Money(income_));
    m_grid.SetCellValue(total, 3, Money(expense_));
    m_grid.SetCellValue(total, 4, Money(income_ - expense_));
    // Closing balances cannot be added up, so this cell is emptied.
    m_grid.SetCellValue(total, 5, QString());
    m_grid.SetRowNoFixBackColor(total, kTotalRowColor);
}

void CStatisticsDlg_ST::ShowCategories()
{
    QChart* chart = Chart();
    auto* pie = new QPieSeries;
    pie->setHoleSize(0.38);
    pie->setPieSize(0.78);
    pie->setName(m_choice.bExpense ? QStringLiteral("支出") : QStringLiteral("收入"));
    const auto& rows = m_report.categories;
    // Counts the slices drawn and not the rows, so categories without movements use up no colour.
    // After ten slices the colours start again.
    int colour = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const report::CategoryRow& c = rows[i];
        if (c.nAmount <= 0)
            continue;  // a category without movements has no slice, only its line in the table
        QPieSlice* slice = pie->append(QStringLiteral("%1 %2").arg(c.sName, ShareText(c.fShare)), Units(c.nAmount));
        // The slice remembers its row, because skipped rows shift the positions: with row 1 empty,
        // the second slice belongs to row 2. The hover and click handlers read this property.
        slice->setProperty("row", int(i));
        slice->setColor(kSliceColors[colour++ % int(std::size(kSliceColors))]);
        slice->setBorderColor(Qt::white);
        // Labels of slices under 2% would crowd each other around the donut; their text stays in
        // the legend and in the tip.
        slice->setLabelVisible(c.fShare >= 0.02);
    }
    chart->addSeries(pie);
    chart->legend()->setAlignment(Qt::AlignRight);
    if (pie->count() == 0) {
        const QString what = m_choice.bExpense ? QStringLiteral("支出") : QStringLiteral("收入");
        ShowEmptyNote(InSubCategories() ? QStringLiteral("所选时间内“%1”没有%2").arg(m_sCategoryName, what)
                                        : QStringLiteral("所选时间内没有%1").arg(what));
    }

    connect(pie, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool on) {
        // Done before the row check, so that the slice also goes back in when the pointer leaves
        // it.
        slice->setExploded(on);
        const int row = slice->property("row").toInt();
        if (!on || row < 0 || row >= int(m_report.categories.size())) {
            ShowTip(QString());
            return;
        }
        const report::CategoryRow& c = m_report.categories[std::size_t(row)];
        ShowTip(QStringLiteral("%1：%2（%3，%4 笔）").arg(c.sName, Money(c.nAmount), ShareText(c.fShare)).arg(c.nCount));
    });
    connect(pie, &QPieSeries::clicked, this, [this](QPieSlice* slice) {
        const int row = slice->property("row").toInt();
        // A category goes down into its sub-categories; a sub-category (or the movements without
        // a category, which have none) opens its movements.
        if (m_kind == report::Kind::ByCategory && row >= 0 && row < int(m_report.categories.size()) &&
            m_report.categories[std::size_t(row)].nID != report::kNoCategory)
            GoDown(row);
        else
            ShowRecords(row, m_choice.bExpense);
    });

    const QString name = m_kind == report::Kind::BySubCategory ? QStringLiteral("细类") : QStringLiteral("分类");
    const QString headers[] = {name, QStringLiteral("金额"), QStringLiteral("占比"), QStringLiteral("笔数")};
    const int widths[] = {140, 130, 80, 70};
    // Laid out like the period table: header, the rows in report order, then the sums, so table
    // row g is category g - 1. Rows without an amount are listed here although they have no slice.
    m_grid.SetRows(int(rows.size()) + 2);
    m_grid.SetCols(5);
    for (int c = 1; c <= 4; ++c) {
        m_grid.SetColWidth(c, std::int16_t(widths[c - 1]));
        m_grid.SetCellHorAlignment(0, c, 0);
        m_grid.SetCellValue(0, c, headers[c - 1]);
        m_grid.SetColAlignment(c, c == 1 ? 1 : 2);
    }
    std::int64_t sum = 0;
    int count = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const report::CategoryRow& c = rows[i];
        const int g = int(i) + 1;
        m_grid.SetCellValue(g, 1, c.sName);
        m_grid.SetCellValue(g, 2, Money(c.nAmount));
        m_grid.SetCellValue(g, 3, ShareText(c.fShare));
        m_grid.SetCellValue(g, 4, QString::number(c.nCount));
        m_grid.SetRowData(g, static_cast<unsigned long>(i));
        sum += c.nAmount;
        count += c.nCount;
    }
    const int total = int(rows.size()) + 1;
    m_grid.SetCellValue(total, 1, QStringLiteral("合计"));
    m_grid.SetCellValue(total, 2, Money(sum));
    // Shares of nothing are nothing: a total of 0 is 0.0%, as every line above it.
    m_grid.SetCellValue(total, 3, rows.empty() ? QString() : ShareText(sum > 0 ? 1.0 : 0.0));
    m_grid.SetCellValue(total, 4, QString::number(count));
    m_grid.SetRowNoFixBackColor(total, kTotalRowColor);
}

void CStatisticsDlg_ST::ShowBalances()
{
    QChart* chart = Chart();
    const auto& rows = m_report.balances;
    const std::size_t accounts = m_report.accounts.size();
    // Many accounts list better down the side than in a row under the plot.
    chart->legend()->setAlignment(accounts > 4 ? Qt::AlignRight : Qt::AlignBottom);
    // Starting both at zero keeps the zero line on the axis, so debts are seen below it and
    // holdings above it.
    std::int64_t low = 0, high = 0;
    for (const report::BalanceRow& b : rows) {
        low = std::min(low, b.nTotal);
        high = std::max(high, b.nTotal);
        for (std::int64_t v : b.balances) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    x->setStartValue(-0.5);
    x->setGridLineVisible(false);
    QCategoryAxis* y = MoneyAxis(Units(low), Units(high));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    m_periodAxis = x;
    for (const report::BalanceRow& b : rows)
        m_periodAxisDates.push_back(b.nDate);
    // One line an account, then the total drawn over them. More accounts than the legend can list
    // beside a chart of the least height: the largest keep their lines, the rest share one, which
    // the table under the chart takes apart.
    struct Line {
        QString name;
        std::vector<std::size_t> accounts;  // summed; none for the total
    };
    std::vector<std::size_t> order(accounts);
    for (std::size_t a = 0; a < accounts; ++a)
        order[a] = a;
    // An account's size is its largest balance in the range regardless of sign, so a large debt
    // earns its own line just as a large holding does.
    std::vector<std::int64_t> size(accounts, 0);
    for (const report::BalanceRow& b : rows)
        for (std::size_t a = 0; a < accounts && a < b.balances.size(); ++a)
            size[a] = std::max(size[a], b.balances[a] < 0 ? -b.balances[a] : b.balances[a]);
    std::vector<Line> lines;
    // Up to seven accounts have a line each. From eight on, six keep theirs and the seventh line
    // sums the others: nine accounts give six lines and one for the remaining three.
    const std::size_t own = accounts <= kBalanceLinesMax ? accounts : kBalanceLinesMax - 1;
    // The stable sort keeps accounts of equal size in their listed order, so the choice of lines
    // does not change between two readings of the same figures.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return size[l] > size[r]; });
    std::vector<std::size_t> kept(order.begin(), order.begin() + std::ptrdiff_t(own));
    // Back into the report's account order, so that the legend reads in the same order as the
    // table's columns.
    std::sort(kept.begin(), kept.end());
    for (std::size_t a : kept)
        lines.push_back({a < m_report.accountNames.size() ? m_report.accountNames[a] : QString(), {a}});
    if (own < accounts) {
        Line rest{QStringLiteral("其他 %1 个帐户").arg(accounts - own), {}};
        for (std::size_t i = own; i < accounts; ++i)
            rest.accounts.push_back(order[i]);
        std::sort(rest.accounts.begin(), rest.accounts.end());
        lines.push_back(rest);
    }
    lines.push_back({QStringLiteral("合计"), {}});
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const bool total = l + 1 == lines.size();
        const std::vector<std::size_t> summed = lines[l].accounts;
        // Used both for the points and for the tip. It captures copies of the account indices,
        // because the list of lines is gone when the pointer later moves over the chart, and reads
        // the balances from m_report at that time.
        auto valueAt = [this, total, summed](std::size_t i) {
            const report::BalanceRow& b = m_report.balances[i];
            if (total)
                return b.nTotal;
            std::int64_t v = 0;
            for (std::size_t a : summed)
                v += a < b.balances.size() ? b.balances[a] : 0;
            return v;
        };
        auto* line = new QLineSeries;
        line->setName(lines[l].name);
        for (std::size_t i = 0; i < rows.size(); ++i)
            line->append(double(i), Units(valueAt(i)));
        // The total is thick and black; a line that sums several accounts is dashed to set it
        // apart from those of a single account.
        line->setPen(total ? QPen(kBalanceColor, 3)
                           : QPen(kSliceColors[l % std::size(kSliceColors)], 2, summed.size() > 1 ? Qt::DashLine : Qt::SolidLine));
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        connect(line, &QLineSeries::hovered, this, [this, valueAt, name = lines[l].name](const QPointF& point, bool on) {
            const int index = int(std::lround(point.x()));
            if (!on || index < 0 || index >= int(m_report.balances.size())) {
                ShowTip(QString());
                return;
            }
            const report::BalanceRow& b = m_report.balances[std::size_t(index)];
            ShowTip(QStringLiteral("%1　%2：%3").arg(b.sLabel, name, Money(valueAt(std::size_t(index)))));
        });
    }
    ApplyTicksRange(y);
    x->setRange(-0.5, std::max<double>(0.5, double(rows.size()) - 0.5));
    if (rows.empty() || accounts == 0)
        ShowEmptyNote(QStringLiteral("所选时间内没有帐户余额"));

    // There is no row of sums here, since balances at different dates do not add up; the sums
    // stand in the last column instead.
    m_grid.SetRows(int(rows.size()) + 1);
    m_grid.SetCols(int(accounts) + 3);
    m_grid.SetColWidth(1, 110);
    m_grid.SetCellHorAlignment(0, 1, 0);
    m_grid.SetCellValue(0, 1, QStringLiteral("日期"));
    m_grid.SetColAlignment(1, 1);
    // Runs one past the accounts on purpose: the extra turn sets up the column of totals, which is
    // column accounts + 2 after the fixed column and the date.
    for (std::size_t a = 0; a <= accounts; ++a) {
        const int c = int(a) + 2;
        m_grid.SetColWidth(c, 120);
        m_grid.SetCellHorAlignment(0, c, 0);
        m_grid.SetCellValue(0, c, a == accounts ? QStringLiteral("合计") : m_report.accountNames[a]);
        m_grid.SetColAlignment(c, 2);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int g = int(i) + 1;
        m_grid.SetCellValue(g, 1, rows[i].sLabel);
        // A balance missing from a row leaves its cell blank, while the chart line counts it as 0.
        for (std::size_t a = 0; a < accounts; ++a)
            m_grid.SetCellValue(g, int(a) + 2, a < rows[i].balances.size() ? Money(rows[i].balances[a]) : QString());
        m_grid.SetCellValue(g, int(accounts) + 2, Money(rows[i].nTotal));
        m_grid.SetRowData(g, static_cast<unsigned long>(i));
    }
}

void CStatisticsDlg_ST::ShowTotals()
{
    // Takes the totals from the report itself and not from the table, so they are filled in every
    // view, including balances, where the table has no flows.
    const report::Report& r = m_report;
    m_wndStatus.SetPaneText(0, QStringLiteral("收入：") + Money(r.nIncome), true);
    m_wndStatus.SetPaneText(1, QStringLiteral("支出：") + Money(r.nExpense), true);
    m_wndStatus.SetPaneText(2, QStringLiteral("节余：") + Money(r.nIncome - r.nExpense), true);
    // Loans, repayments and settlements are shown beside the flows, never inside them.
    m_wndApart.SetPaneText(0, QStringLiteral("不计入收支"), true);
    m_wndApart.SetPaneText(1, QStringLiteral("借出：") + Money(r.apart.nLent), true);
    m_wndApart.SetPaneText(2, QStringLiteral("借入：") + Money(r.apart.nBorrowed), true);
    m_wndApart.SetPaneText(3, QStringLiteral("还款：") + Money(r.apart.nRepaid), true);
    m_wndApart.SetPaneText(4, QStringLiteral("结算差额：") + Money(r.apart.nSettled), true);
    // Wider figures may no longer fit beside each other.
    if (m_pane)
        UpdateSize(width(), height());
}

// Names the chart, the printout, the export and the suggested file name, so a change here shows in
// all of them.
QString CStatisticsDlg_ST::TitleText() const
{
    switch (m_kind) {
    case report::Kind::ByPeriod: return QStringLiteral("收支统计");
    case report::Kind::ByCategory: return m_choice.bExpense ? QStringLiteral("支出分类") : QStringLiteral("收入分类");
    case report::Kind::BySubCategory:
        return QStringLiteral("%1分类：%2").arg(m_choice.bExpense ? QStringLiteral("支出") : QStringLiteral("收入"),
                                                 m_sCategoryName);
    case report::Kind::Balances: return QStringLiteral("帐户余额");
    case report::Kind::TopCounterparties: break;
    }
    return m_res.String(IDS_PRINT_TITLE);
}

// Account and currency are taken as the boxes show them, which matches m_choice after SyncPane.
QString CStatisticsDlg_ST::SubTitleText() const
{
    const QString account = m_cmbAccount ? m_cmbAccount->currentText() : QString();
    const QString currency = m_cmbCurrency ? m_cmbCurrency->currentText() : QString();
    return QStringLiteral("%1 至 %2　%3　%4")
        .arg(FormatDateInt(m_choice.nFrom), FormatDateInt(m_choice.nTo), account, currency);
}

// ---- The record query ---------------------------------------------------------------------

void CStatisticsDlg_ST::ShowRecords(int row, bool bExpense)
{
    // The row counts in periods or in categories, depending on the kind. Balances have no
    // movements to list, so their row count is 0 and every row is turned away.
    const bool periods = m_kind == report::Kind::ByPeriod;
    const int rows = periods ? int(m_report.periods.size())
                             : (m_kind == report::Kind::Balances ? 0 : int(m_report.categories.size()));
    if (row < 0 || row >= rows)
        return;
    if (!m_fnDemand) {
        PVMessageBox(this, QStringLiteral("记录查询模块不在，无法列出这些记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    // The condition is built from the report shown, including the choice it was computed for, so
    // that the list matches the figure that was clicked. An empty one means there is nothing to
    // ask for.
    const QString condition = report::ConditionFor(m_report, m_kind, row, bExpense);
    if (condition.isEmpty())
        return;
    QToolTip::hideText();  // the figure's tip belongs to the chart, not to the list shown next
    m_fnDemand(condition);
}

void CStatisticsDlg_ST::OnShowRecords()
{
    const int row = m_grid.GetFocusRow();
    // Leaves out the header and the last row, which holds the sums in the period and category
    // tables.
    if (row < m_grid.GetFixRows() || row >= m_grid.GetRows() - 1)
        return;
    // In the period table the focused column decides: column 2 asks for income and any other for
    // expenses. In the category tables the view decides.
    const bool expense = m_kind == report::Kind::ByPeriod ? m_grid.GetFocusCol() != 2 : m_choice.bExpense;
    ShowRecords(row - 1, expense);
}

// ---- Print and export ---------------------------------------------------------------------

void CStatisticsDlg_ST::OnButtonPrint()
{
    // The chart on the first page, its table after it, as one document through the host's preview.
    QChartView* view = m_chartView;
    // The lambda is handed the room on the page and fits the chart into it without distortion: a
    // view of 800 by 400 in a room of 1000 by 800 is scaled by 1.25 to 1000 by 500, centred across
    // and set at the top.
    CPrintDlg_Pr::PrintGrid(&m_grid, TitleText(), SubTitleText(), this, {}, [view](QPainter& p, const QRectF& room) {
        const QSizeF shown = view->size();
        // An empty view would make the divisions below divide by zero.
        if (shown.isEmpty())
            return;
        const double scale = std::min(room.width() / shown.width(), room.height() / shown.height());
        const QSizeF size = shown * scale;
        const QRectF target(room.x() + (room.width() - size.width()) / 2, room.y(), size.width(), size.height());
        view->render(&p, target, view->rect());
    });
}

namespace {
// One page: the title, the line under it, the chart filling the rest.
bool PaintChartPage(QPrinter* printer, QChartView* view, const QString& title, const QString& subTitle)
{
    QPainter p;
    // Reports failure to the caller, which knows the file's name and can tell the user.
    if (!p.begin(printer))
        return false;
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    QFont titleFont = QApplication::font();
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    QFont body = QApplication::font();
    body.setPointSizeF(10);
    p.setFont(titleFont);
    // Measured for the printer and not the screen: at its resolution the same point size covers
    // many more pixels, and screen metrics would leave too low a band for the title.
    const double titleHeight = QFontMetricsF(titleFont, printer).height() * 1.8;
    p.drawText(QRectF(0, 0, page.width(), titleHeight), Qt::AlignCenter, title);
    p.setFont(body);
    const double subHeight = QFontMetricsF(body, printer).height() * 1.6;
    p.drawText(QRectF(0, titleHeight, page.width(), subHeight), Qt::AlignCenter, subTitle);
    const QRectF room(0, titleHeight + subHeight, page.width(), page.height() - titleHeight - subHeight);
    // The chart as on screen, scaled to the room left and kept in its proportions.
    const QSizeF shown = view->size();
    const double scale = std::min(room.width() / shown.width(), room.height() / shown.height());
    const QSizeF size = shown * scale;
    const QRectF target(room.x() + (room.width() - size.width()) / 2, room.y(), size.width(), size.height());
    view->render(&p, target, view->rect());
    p.end();
    return true;
}
}  // namespace

void CStatisticsDlg_ST::OnButtonPrintChart()
{
    // Two ways lead to the page. When a responder answers the question, the chart goes to the PDF
    // path it gives without any window; otherwise the user gets a print preview, provided windows
    // can be shown. Both paint through PaintChartPage.
    const QString title = TitleText(), subTitle = SubTitleText();
    UserQuestion q;
    q.kind = QStringLiteral("print");
    q.text = title;
    q.caption = QStringLiteral("打印");
    q.fields = {{QStringLiteral("title"), title}, {QStringLiteral("subTitle"), subTitle}};
    UserAnswer answer;
    if (AskResponder(q, answer)) {
        const QString path = answer.fields.value(QStringLiteral("path")).toString();
        if (answer.result != IDOK || path.isEmpty())
            return;
        // Opening the file first yields the system's reason for a failure, which is shown with the
        // message. It also empties a file that already exists.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly)) {
            PVMessageBox(this, QStringLiteral("无法打印到文件“%1”：\n%2").arg(path, probe.errorString()), MsgIcon::Stop);
            return;
        }
        probe.close();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setDocName(title);
        printer.setPageOrientation(QPageLayout::Landscape);
        if (!PaintChartPage(&printer, m_chartView, title, subTitle))
            PVMessageBox(this, QStringLiteral("无法打印到文件“%1”。").arg(path), MsgIcon::Stop);
        return;
    }
    if (!CanShowWindows())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(QStringLiteral("打印预览 - %1").arg(title));
    // The preview asks for the page each time it redraws, for instance after a change of paper.
    // Capturing by reference works because exec returns before the locals go out of scope.
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [&](QPrinter* target) { PaintChartPage(target, m_chartView, title, subTitle); });
    preview.resize(900, 700);
    preview.exec();
}

void CStatisticsDlg_ST::OnButtonExport()
{
    CExportExcel::ExportCommon(TitleText(), SubTitleText(), true, &m_grid, 0, m_grid.GetFixCols());
}

// Returns whether the file was written and puts the reason in error, which may be null, when it
// was not. The suffix picks the format: svg in any case of letters gives SVG and anything else
// gives PNG.
bool CStatisticsDlg_ST::SaveChart(const QString& path, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("没有指定文件名。"));
    // Drawn at the size it has on screen, or a readable one while the view is not laid out yet
    // (and given back its size after).
    QSize size = m_chartView->size();
    // Restores the view's size on whichever path the function returns, failures included. An
    // invalid size means that nothing was changed and nothing needs restoring.
    struct SizeBack {
        CStatisticsDlg_ST* dlg;
        QSize size;
        ~SizeBack()
        {
            if (size.isValid()) {
                dlg->m_chartView->resize(size);
                dlg->LayOutChart();
            }
        }
    } sizeBack{this, QSize()};
    if (size.width() < 320 || size.height() < 240) {
        // The old size is noted before the resize; the chart is then laid out at once, so that its
        // labels fit 960 by 600 when it is drawn below.
        sizeBack.size = size;
        size = QSize(960, 600);
        m_chartView->resize(size);
        LayOutChart();
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        // As with printing, the file is opened first because that gives a reason to report; the
        // painter on the generator says only that it could not begin.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly))
            return fail(probe.errorString());
        probe.close();
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(TitleText());
        svg.setDescription(SubTitleText());
        QPainter p;
        if (!p.begin(&svg))
            return fail(QStringLiteral("无法写入 SVG。"));
        m_chartView->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), m_chartView->rect());
        p.end();
        return true;
    }
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        m_chartView->render(&p, QRectF(image.rect()), m_chartView->rect());
    }
    if (!image.save(path, "PNG")) {
        // Tells the two causes apart: if the file can be opened after all, the writing of the
        // picture failed, else the file's own error is reported.
        QFile probe(path);
        return fail(probe.open(QIODevice::WriteOnly) ? QStringLiteral("无法写入 PNG。") : probe.errorString());
    }
    return true;
}

void CStatisticsDlg_ST::OnButtonSaveChart()
{
    const QString png = QStringLiteral("PNG 图片 (*.png)");
    const QString svg = QStringLiteral("SVG 图片 (*.svg)");
    // Named by the range too, so that the charts of other ranges are not written over.
    const QString suggested = QDir(HostDataDirectory())
                                  .filePath(QStringLiteral("%1 %2至%3.png")
                                                .arg(TitleText(), FormatDateInt(m_choice.nFrom), FormatDateInt(m_choice.nTo)));
    QString path;
    UserQuestion q;
    q.kind = QStringLiteral("savefile");
    q.text = TitleText();
    q.caption = QStringLiteral("保存图表");
    q.fields = {{QStringLiteral("suggested"), suggested}, {QStringLiteral("filter"), png + QStringLiteral(";;") + svg}};
    UserAnswer answer;
    // A responder's path is taken as it is. A path typed in the dialog gets the chosen filter's
    // suffix when it has neither png nor svg: "2024.1" becomes "2024.1.png", as its own ending "1"
    // is no known format.
    if (AskResponder(q, answer)) {
        if (answer.result != IDOK)
            return;
        path = answer.fields.value(QStringLiteral("path")).toString();
    } else if (CanShowWindows()) {
        QString selected = png;
        path = AskSaveFileName(this, QStringLiteral("保存图表"), suggested, png + QStringLiteral(";;") + svg,
                                            &selected);
        if (!path.isEmpty()) {
            const QString suffix = QFileInfo(path).suffix().toLower();
            if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
                path += selected == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
        }
    }
    // Cancelling the dialog, or having neither a responder nor windows, ends here without a
    // message.
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveChart(path, &error))
        PVMessageBox(this, QStringLiteral("无法保存图表到文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), error),
                     MsgIcon::Stop);
}

// ---- Commands -----------------------------------------------------------------------------

void CStatisticsDlg_ST::OnButtonFlow() { ChooseView(View::Flow); }
// One button for both category views: at the top level of expenses it changes to income, and from
// anywhere else, including the sub-categories of expenses, it goes to the expense categories.
void CStatisticsDlg_ST::OnButtonCategory()
{
    ChooseView(m_view == View::ExpenseCategories && !InSubCategories() ? View::IncomeCategories : View::ExpenseCategories);
}
void CStatisticsDlg_ST::OnButtonBalance() { ChooseView(View::Balances); }
void CStatisticsDlg_ST::OnButtonUp() { GoUp(); }
void CStatisticsDlg_ST::OnRangeMonth() { ChooseRange(Range::ThisMonth); }
void CStatisticsDlg_ST::OnRangeYear() { ChooseRange(Range::ThisYear); }
void CStatisticsDlg_ST::OnRange12() { ChooseRange(Range::Last12Months); }
void CStatisticsDlg_ST::OnRangeCustom()
{
    ChooseRange(Range::Custom);
    // Comes after ChooseRange, whose Refresh enables the date fields; a disabled field would not
    // take the focus.
    m_dateFrom->setFocus();
}

// ---- View state ---------------------------------------------------------------------------

CStatisticsDlg_ST::ViewState CStatisticsDlg_ST::SaveViewState() const
{
    ViewState s;
    s.view = int(m_view);
    s.range = int(m_range);
    s.from = m_choice.nFrom;
    s.to = m_choice.nTo;
    s.account = m_choice.nAccountID;
    s.period = int(m_choice.period);
    // Only an open category is recorded; -1 says that the view was at its top level.
    s.sortID = InSubCategories() ? m_nCategoryRowSort : -1;
    s.moveBarLeft = m_nMoveBarLeft;
    s.chartShare = m_nChartShare;
    return s;
}

void CStatisticsDlg_ST::RestoreViewState(const ViewState& s)
{
    // A share of zero or less, or a negative bar position below, means that the state has none,
    // and the present one stays.
    if (s.chartShare > 0)
        m_nChartShare = std::clamp(s.chartShare, 100, 950);
    if (s.moveBarLeft >= 0)
        OnMoveBarEndMove(IDC_MOVEBAR, s.moveBarLeft, s.moveBarLeft + m_wndMoveBar.width());
    m_view = View(std::clamp(s.view, 0, 3));
    m_range = Range(std::clamp(s.range, 0, 3));
    // The dates are taken as saved, also for a preset range, which is not worked out again from
    // today here.
    m_choice.nFrom = s.from;
    m_choice.nTo = s.to;
    m_choice.period = report::Period(std::clamp(s.period, 0, 2));
    m_choice.nAccountID = s.account;
    // Checks the restored account against the current list and falls back to all accounts when it
    // is missing, before the report is read for it.
    FillAccounts();
    m_kind = KindOfView();
    // The category report has to be read first: GoDown takes a row of it, and the saved id has to
    // be found there. If the id is no longer listed, the view stays at the top level.
    Refresh();
    // Back into the category gone down into, when it is still listed.
    if (s.sortID >= 0 && m_kind == report::Kind::ByCategory) {
        for (std::size_t i = 0; i < m_report.categories.size(); ++i) {
            if (m_report.categories[i].nID == s.sortID) {
                GoDown(int(i));
                break;
            }
        }
    }
}

// ---- Table events -------------------------------------------------------------------------

void CStatisticsDlg_ST::OnGridChangeSel(int gridId, int previousRow, int previousCol)
{
    MoveRowMarker(m_grid, previousRow);
}

void CStatisticsDlg_ST::OnGridLButtonDblClk(int gridId, int row, int col)
{
    if (row < m_grid.GetFixRows() || row >= m_grid.GetRows() - 1)
        return;  // the header or the sums
    switch (m_kind) {
    case report::Kind::ByPeriod:
        // Only the income and expense cells stand for movements that can be listed; surplus and
        // balance are results of both.
        if (col == 2 || col == 3)
            ShowRecords(row - 1, col == 3);
        break;
    case report::Kind::ByCategory:
    case report::Kind::BySubCategory: ShowRecords(row - 1, m_choice.bExpense); break;
    default: break;
    }
}

void CStatisticsDlg_ST::OnGridRButtonUp(int gridId, unsigned int flags, QPoint point)
{
    const MenuRes* res = m_res.Menu(IDR_MENU_GRID);
    if (!res || res->items.empty())
        return;
    m_menu.LoadMenu(ResourceMenuEntries(res->items.front().popup));
    const QColor red(255, 0, 0);
    m_menu.SetItemIcon(IDC_BUTTON_PRINT, 9, red);
    m_menu.SetItemIcon(IDC_BUTTON_EXPORT, 16, red);
    // The menu is destroyed before the command runs, as that may open windows of its own. An id of
    // 0 means nothing was chosen.
    const int id = m_menu.TrackPopupMenu(QCursor::pos(), this);
    m_menu.DestroyMenu();
    if (id != 0)
        OnCommand(id);
}

// ---- Layout -------------------------------------------------------------------------------

void CStatisticsDlg_ST::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    // Resize events can arrive before OnInitDialog has built the parts that UpdateSize moves.
    if (m_wndMoveBar.parentWidget() == this && m_pane)
        UpdateSize(event->size().width(), event->size().height());
}

void CStatisticsDlg_ST::UpdateSize(int cx, int cy)
{
    const QRect bar = m_wndMoveBar.geometry();
    // Only the place where the bar is drawn is limited; m_nMoveBarLeft keeps the user's position,
    // so it comes back when the window grows again.
    const int left = std::max(kPaneWidthMin, MoveBarLeftWithin(m_nMoveBarLeft, bar.width(), cx));
    const int right = left + bar.width();
    m_wndMoveBar.setGeometry(left, 1, bar.width(), cy - 1);
    m_pane->setGeometry(1, 1, left - 1, cy - 1);
    // The totals: both strips in one row when they fit there whole, else the flows above the rest.
    const int w = cx - right;
    const int flows = m_wndStatus.WholeWidth();
    int stripsTop = cy - kStripHeight;
    // With 700 pixels, strips of 422 and 262 need 685 including the gap and share one row. With
    // 600 they are stacked: at a height of 500 the flows start at 462 and the rest at 482, and the
    // splitter ends at 460 instead of 480.
    if (flows + 1 + m_wndApart.WholeWidth() <= w) {
        m_wndStatus.setGeometry(right, stripsTop, flows, kStripHeight);
        m_wndApart.setGeometry(right + flows + 1, stripsTop, w - flows - 1, kStripHeight);
    } else {
        stripsTop -= kStripHeight + 2;
        m_wndStatus.setGeometry(right, stripsTop, w, kStripHeight);
        m_wndApart.setGeometry(right, stripsTop + kStripHeight + 2, w, kStripHeight);
    }
    m_split->setGeometry(right, 1, w, std::max(0, stripsTop - 3));
}

// With 600 pixels and a share of 950, the chart would get 570, but the table's least of 64 limits
// it to 536. The share itself is not changed, so a taller window returns to the user's proportion.
void CStatisticsDlg_ST::ApplyChartShare()
{
    const QList<int> sizes = m_split->sizes();
    const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
    if (total <= 0)
        return;
    // The chart never below the height its axes need; the table takes what is left, down to its least.
    const int chart = std::max(kChartMinHeight, std::min(total * m_nChartShare / 1000, total - kTableMinHeight));
    // Setting sizes only when they differ is what ends the exchange with ChartSplitter, whose
    // events lead back here.
    if (sizes[0] != chart)
        m_split->setSizes({chart, std::max(0, total - chart)});
}

// Records the position as the user's wish and sets the bar's width from right - left, which
// UpdateSize then reads from the bar. OnInitDialog and RestoreViewState call it as well, to place
// the bar without a drag.
void CStatisticsDlg_ST::OnMoveBarEndMove(int barId, int left, int right)
{
    const QRect bar = m_wndMoveBar.geometry();
    m_nMoveBarLeft = left;
    m_wndMoveBar.setGeometry(left, bar.top(), right - left, bar.height());
    if (m_pane)
        UpdateSize(width(), height());
}
