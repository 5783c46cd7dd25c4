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
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCharts/QValueAxis>
#include <QComboBox>
#include <algorithm>
#include <cmath>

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

QDate DateOf(std::int32_t d) { return QDate(d / 10000, d / 100 % 100, d % 100); }

// Chart values are whole units; a figure in hundredths becomes exactly the double it names.
double Units(std::int64_t hundredths) { return double(hundredths) / 100.0; }

QString ShareText(double share) { return QString::number(share * 100.0, 'f', 1) + QLatin1Char('%'); }

constexpr int kPaneWidthMin = 60;
}  // namespace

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

QChart* CStatisticsDlg_ST::Chart() const { return m_chartView ? m_chartView->chart() : nullptr; }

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

    m_wndStatus.AddPane(160, kIncomeColor);
    m_wndStatus.AddPane(160, kExpenseColor);
    m_wndStatus.AddPane(160, kBalanceColor);
    m_wndStatus.AddPane(420, kBalanceColor);
    m_wndStatus.show();

    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->legend()->setAlignment(Qt::AlignBottom);
    m_chartView = new QChartView(chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(120);

    m_grid.CreateData();
    m_grid.SetInterface(this);
    m_grid.SetAllowAdjustColWidth(true);
    m_grid.SetRows(1);
    m_grid.SetCols(2);
    m_grid.SetFixRows(1);
    m_grid.SetFixCols(1);
    m_grid.SetColWidth(0, 20);

    m_split = new QSplitter(Qt::Vertical, this);
    m_split->setChildrenCollapsible(false);
    m_split->addWidget(m_chartView);
    m_split->addWidget(&m_grid);
    m_split->setStretchFactor(0, 3);
    m_split->setStretchFactor(1, 2);
    m_split->show();

    CreatePane();
    CreateToolBar();

    // The choices as they were left.
    m_view = View(std::clamp(GetProfileInt(QStringLiteral("View"), 0), 0, 3));
    m_range = Range(std::clamp(GetProfileInt(QStringLiteral("Range"), int(Range::ThisYear)), 0, 3));
    m_choice.period = report::Period(std::clamp(GetProfileInt(QStringLiteral("Period"), 1), 0, 2));
    m_kind = KindOfView();
    const QDate today = QDate::currentDate();
    const std::int32_t from = GetProfileInt(QStringLiteral("RangeFrom"), DateToDateInt(QDate(today.year(), 1, 1)));
    const std::int32_t to = GetProfileInt(QStringLiteral("RangeTo"), DateToDateInt(QDate(today.year(), 12, 31)));
    m_choice.nFrom = DateOf(from).isValid() ? from : DateToDateInt(QDate(today.year(), 1, 1));
    m_choice.nTo = DateOf(to).isValid() ? to : DateToDateInt(QDate(today.year(), 12, 31));
    const CPVVariant& v = StatisticsVariant();
    m_choice.nCurrID = v.m_bOneCurrency && v.m_nCurrID > 0 ? v.m_nCurrID : -1;
    m_choice.nAccountID = -1;

    const int leftTop = GetProfileInt(QStringLiteral("LeftTop"), 200);
    OnMoveBarEndMove(IDC_MOVEBAR, leftTop, leftTop + kMoveBarWidth);

    FillAccounts();
    FillCurrencies();
    if (m_range != Range::Custom)
        ChooseRange(m_range);  // reads the report too
    else
        Refresh();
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

    connect(m_cmbView, &QComboBox::activated, this, [this](int i) { ChooseView(View(i)); });
    connect(m_cmbRange, &QComboBox::activated, this, [this](int i) { ChooseRange(Range(i)); });
    connect(m_cmbPeriod, &QComboBox::activated, this, [this](int i) { ChoosePeriod(report::Period(i)); });
    connect(m_cmbAccount, &QComboBox::activated, this, [this](int) {
        ChooseAccount(m_cmbAccount->currentData().toInt());
    });
    connect(m_cmbCurrency, &QComboBox::activated, this, [this](int) {
        ChooseCurrency(m_cmbCurrency->currentData().toInt());
    });
    auto dateChanged = [this] {
        if (m_bFilling)
            return;
        SetRange(DateToDateInt(m_dateFrom->date()), DateToDateInt(m_dateTo->date()));
    };
    connect(m_dateFrom, &QDateEdit::editingFinished, this, dateChanged);
    connect(m_dateTo, &QDateEdit::editingFinished, this, dateChanged);
    m_pane->show();
}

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
    m_baseDataListener.reset();
    m_hAccel.reset();
    CModuleDlg::OnDestroy();
    WriteProfileInt(QStringLiteral("ToolBarLeft"), ToolBarLeft());
    WriteProfileInt(QStringLiteral("LeftTop"), m_nMoveBarLeft);
    WriteProfileInt(QStringLiteral("View"), int(m_view));
    WriteProfileInt(QStringLiteral("Range"), int(m_range));
    WriteProfileInt(QStringLiteral("Period"), int(m_choice.period));
    if (m_range == Range::Custom) {
        WriteProfileInt(QStringLiteral("RangeFrom"), m_choice.nFrom);
        WriteProfileInt(QStringLiteral("RangeTo"), m_choice.nTo);
    }
}

bool CStatisticsDlg_ST::ShowDlg(bool show)
{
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
    switch (m_view) {
    case View::Flow: return report::Kind::ByPeriod;
    case View::Balances: return report::Kind::Balances;
    default: return report::Kind::ByCategory;
    }
}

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
    m_cmbPeriod->setEnabled(m_view != View::ExpenseCategories && m_view != View::IncomeCategories);
    m_cmbAccount->setCurrentIndex(std::max(0, m_cmbAccount->findData(m_choice.nAccountID)));
    m_cmbCurrency->setCurrentIndex(std::max(0, m_cmbCurrency->findData(m_choice.nCurrID)));
    m_lblLevel->setText(InSubCategories() ? QStringLiteral("“%1”的细类").arg(m_sCategoryName) : QString());
    m_bFilling = false;
}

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
        m_choice.nTo = DateToDateInt(month.addMonths(1).addDays(-1));
        break;
    case Range::ThisYear:
        m_choice.nFrom = DateToDateInt(QDate(today.year(), 1, 1));
        m_choice.nTo = DateToDateInt(QDate(today.year(), 12, 31));
        break;
    case Range::Last12Months:
        m_choice.nFrom = DateToDateInt(month.addMonths(-11));
        m_choice.nTo = DateToDateInt(month.addMonths(1).addDays(-1));
        break;
    case Range::Custom:
        break;  // the dates as they stand, now open to change
    }
    Refresh();
}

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

void CStatisticsDlg_ST::GoDown(int row)
{
    if (m_kind != report::Kind::ByCategory || row < 0 || row >= int(m_report.categories.size()) ||
        m_report.categories[std::size_t(row)].nID == report::kNoCategory)
        return;
    m_nCategoryRowSort = m_report.categories[std::size_t(row)].nID;
    m_sCategoryName = m_report.categories[std::size_t(row)].sName;
    m_kind = report::Kind::BySubCategory;
    Refresh();
}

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
    m_choice.bExpense = m_view != View::IncomeCategories;
    m_choice.nSortID = m_kind == report::Kind::BySubCategory ? m_nCategoryRowSort : -1;
    SyncPane();
    m_report = report::Report();
    m_report.choice = m_choice;
    if (Conn()) {
        try {
            // Bounded and interruptible: a report that cannot be read whole stays empty, the view goes on.
            const bool read = RunInterruptibleRead(*Conn(), this, [&] { m_report = report::ComputeReport(*Conn(), m_kind, m_choice); },
                                                   QStringLiteral("统计没有算完："));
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
    m_sSign = m_report.sCurrSign;

    QChart* chart = Chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    chart->setTitle(TitleText());
    switch (m_kind) {
    case report::Kind::ByPeriod: ShowFlow(); break;
    case report::Kind::ByCategory:
    case report::Kind::BySubCategory: ShowCategories(); break;
    case report::Kind::Balances: ShowBalances(); break;
    case report::Kind::TopCounterparties: break;
    }
    ShowTotals();
    m_grid.SetFocusRow(-1);
    m_grid.ReDraw();
}

QString CStatisticsDlg_ST::Money(std::int64_t hundredths) const
{
    return ledger::HundredthsText(m_nShowFormat, m_sSign, hundredths);
}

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
    QChart* chart = Chart();
    auto* income = new QBarSet(QStringLiteral("收入"));
    auto* expense = new QBarSet(QStringLiteral("支出"));
    income->setColor(kIncomeColor);
    expense->setColor(kExpenseColor);
    auto* line = new QLineSeries;
    line->setName(QStringLiteral("期末余额"));
    line->setPen(QPen(kBalanceColor, 2));
    QStringList labels;
    const auto& periods = m_report.periods;
    for (std::size_t i = 0; i < periods.size(); ++i) {
        income->append(Units(periods[i].nIncome));
        expense->append(Units(periods[i].nExpense));
        line->append(double(i), Units(periods[i].nBalance));
        labels << periods[i].sLabel;
    }
    auto* bars = new QBarSeries;
    bars->append(income);
    bars->append(expense);
    chart->addSeries(bars);
    chart->addSeries(line);
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    y->setTitleText(QStringLiteral("收入、支出"));
    auto* yBalance = new QValueAxis;
    yBalance->setLabelFormat(QStringLiteral("%.0f"));
    yBalance->setTitleText(QStringLiteral("期末余额"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    chart->addAxis(yBalance, Qt::AlignRight);
    bars->attachAxis(x);
    bars->attachAxis(y);
    line->attachAxis(x);
    line->attachAxis(yBalance);
    if (!periods.empty()) {
        y->applyNiceNumbers();
        if (y->min() > 0)
            y->setMin(0);
    } else {
        // Nothing to scale by: an empty frame rather than an axis without a range.
        y->setRange(0, 1);
        yBalance->setRange(0, 1);
    }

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
    int colour = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const report::CategoryRow& c = rows[i];
        if (c.nAmount <= 0)
            continue;  // a category without movements has no slice, only its line in the table
        QPieSlice* slice = pie->append(QStringLiteral("%1 %2").arg(c.sName, ShareText(c.fShare)), Units(c.nAmount));
        slice->setProperty("row", int(i));
        slice->setColor(kSliceColors[colour++ % int(std::size(kSliceColors))]);
        slice->setBorderColor(Qt::white);
        slice->setLabelVisible(c.fShare >= 0.02);
    }
    chart->addSeries(pie);
    chart->legend()->setAlignment(Qt::AlignRight);

    connect(pie, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool on) {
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
    m_grid.SetCellValue(total, 3, rows.empty() ? QString() : ShareText(1.0));
    m_grid.SetCellValue(total, 4, QString::number(count));
    m_grid.SetRowNoFixBackColor(total, kTotalRowColor);
}

void CStatisticsDlg_ST::ShowBalances()
{
    QChart* chart = Chart();
    chart->legend()->setAlignment(Qt::AlignBottom);
    const auto& rows = m_report.balances;
    const std::size_t accounts = m_report.accounts.size();
    QStringList labels;
    for (const report::BalanceRow& b : rows)
        labels << b.sLabel;
    auto* x = new QBarCategoryAxis;
    x->append(labels);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%.0f"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    // One line an account, then the total, drawn over them.
    for (std::size_t a = 0; a <= accounts; ++a) {
        auto* line = new QLineSeries;
        const bool total = a == accounts;
        line->setName(total ? QStringLiteral("合计")
                            : (a < m_report.accountNames.size() ? m_report.accountNames[a] : QString()));
        for (std::size_t i = 0; i < rows.size(); ++i)
            line->append(double(i), Units(total ? rows[i].nTotal
                                                : (a < rows[i].balances.size() ? rows[i].balances[a] : 0)));
        if (total)
            line->setPen(QPen(kBalanceColor, 3));
        chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        connect(line, &QLineSeries::hovered, this, [this, a, total](const QPointF& point, bool on) {
            const int index = int(std::lround(point.x()));
            if (!on || index < 0 || index >= int(m_report.balances.size())) {
                ShowTip(QString());
                return;
            }
            const report::BalanceRow& b = m_report.balances[std::size_t(index)];
            const std::int64_t value = total ? b.nTotal : (a < b.balances.size() ? b.balances[a] : 0);
            const QString who = total ? QStringLiteral("合计") : m_report.accountNames[a];
            ShowTip(QStringLiteral("%1　%2：%3").arg(b.sLabel, who, Money(value)));
        });
    }
    if (!rows.empty())
        y->applyNiceNumbers();
    else
        y->setRange(0, 1);

    m_grid.SetRows(int(rows.size()) + 1);
    m_grid.SetCols(int(accounts) + 3);
    m_grid.SetColWidth(1, 110);
    m_grid.SetCellHorAlignment(0, 1, 0);
    m_grid.SetCellValue(0, 1, QStringLiteral("日期"));
    m_grid.SetColAlignment(1, 1);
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
        for (std::size_t a = 0; a < accounts; ++a)
            m_grid.SetCellValue(g, int(a) + 2, a < rows[i].balances.size() ? Money(rows[i].balances[a]) : QString());
        m_grid.SetCellValue(g, int(accounts) + 2, Money(rows[i].nTotal));
        m_grid.SetRowData(g, static_cast<unsigned long>(i));
    }
}

void CStatisticsDlg_ST::ShowTotals()
{
    const report::Report& r = m_report;
    m_wndStatus.SetPaneText(0, QStringLiteral("收入：") + Money(r.nIncome), true);
    m_wndStatus.SetPaneText(1, QStringLiteral("支出：") + Money(r.nExpense), true);
    m_wndStatus.SetPaneText(2, QStringLiteral("节余：") + Money(r.nIncome - r.nExpense), true);
    // Loans, repayments and settlements are shown beside the flows, never inside them.
    m_wndStatus.SetPaneText(3, QStringLiteral("不计入收支：借出 %1　借入 %2　还款 %3　结算差额 %4")
                                   .arg(Money(r.apart.nLent), Money(r.apart.nBorrowed), Money(r.apart.nRepaid),
                                        Money(r.apart.nSettled)),
                            true);
}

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
    const bool periods = m_kind == report::Kind::ByPeriod;
    const int rows = periods ? int(m_report.periods.size())
                             : (m_kind == report::Kind::Balances ? 0 : int(m_report.categories.size()));
    if (row < 0 || row >= rows)
        return;
    if (!m_fnDemand) {
        PVMessageBox(this, QStringLiteral("记录查询模块不在，无法列出这些记录。"), MsgIcon::Information, MsgButtons::Ok);
        return;
    }
    const QString condition = report::ConditionFor(m_report, m_kind, row, bExpense);
    if (!condition.isEmpty())
        m_fnDemand(condition);
}

void CStatisticsDlg_ST::OnShowRecords()
{
    const int row = m_grid.GetFocusRow();
    if (row < m_grid.GetFixRows() || row >= m_grid.GetRows() - 1)
        return;
    const bool expense = m_kind == report::Kind::ByPeriod ? m_grid.GetFocusCol() != 2 : m_choice.bExpense;
    ShowRecords(row - 1, expense);
}

// ---- Print and export ---------------------------------------------------------------------

void CStatisticsDlg_ST::OnButtonPrint()
{
    CPrintDlg_Pr::PrintGrid(&m_grid, TitleText(), SubTitleText(), this);
}

namespace {
// One page: the title, the line under it, the chart filling the rest.
bool PaintChartPage(QPrinter* printer, QChartView* view, const QString& title, const QString& subTitle)
{
    QPainter p;
    if (!p.begin(printer))
        return false;
    const QRectF page = printer->pageRect(QPrinter::DevicePixel);
    QFont titleFont = QApplication::font();
    titleFont.setPointSizeF(16);
    titleFont.setBold(true);
    QFont body = QApplication::font();
    body.setPointSizeF(10);
    p.setFont(titleFont);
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
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview,
            [&](QPrinter* target) { PaintChartPage(target, m_chartView, title, subTitle); });
    preview.resize(900, 700);
    preview.exec();
}

void CStatisticsDlg_ST::OnButtonExport()
{
    CExportExcel::ExportCommon(TitleText(), SubTitleText(), true, &m_grid, 0, m_grid.GetFixCols());
}

bool CStatisticsDlg_ST::SaveChart(const QString& path, QString* error)
{
    auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("没有指定文件名。"));
    // Drawn at the size it has on screen, or a readable one while the view is not laid out yet.
    QSize size = m_chartView->size();
    if (size.width() < 320 || size.height() < 240) {
        size = QSize(960, 600);
        m_chartView->resize(size);
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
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
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        m_chartView->render(&p, QRectF(image.rect()), m_chartView->rect());
    }
    if (!image.save(path, "PNG")) {
        QFile probe(path);
        return fail(probe.open(QIODevice::WriteOnly) ? QStringLiteral("无法写入 PNG。") : probe.errorString());
    }
    return true;
}

void CStatisticsDlg_ST::OnButtonSaveChart()
{
    const QString png = QStringLiteral("PNG 图片 (*.png)");
    const QString svg = QStringLiteral("SVG 图片 (*.svg)");
    const QString suggested = QDir(HostDataDirectory()).filePath(TitleText() + QStringLiteral(".png"));
    QString path;
    UserQuestion q;
    q.kind = QStringLiteral("savefile");
    q.text = TitleText();
    q.caption = QStringLiteral("保存图表");
    q.fields = {{QStringLiteral("suggested"), suggested}, {QStringLiteral("filter"), png + QStringLiteral(";;") + svg}};
    UserAnswer answer;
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
    if (path.isEmpty())
        return;
    QString error;
    if (!SaveChart(path, &error))
        PVMessageBox(this, QStringLiteral("无法保存图表到文件“%1”：\n%2").arg(QDir::toNativeSeparators(path), error),
                     MsgIcon::Stop);
}

// ---- Commands -----------------------------------------------------------------------------

void CStatisticsDlg_ST::OnButtonFlow() { ChooseView(View::Flow); }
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
    s.sortID = InSubCategories() ? m_nCategoryRowSort : -1;
    s.moveBarLeft = m_nMoveBarLeft;
    return s;
}

void CStatisticsDlg_ST::RestoreViewState(const ViewState& s)
{
    if (s.moveBarLeft >= 0)
        OnMoveBarEndMove(IDC_MOVEBAR, s.moveBarLeft, s.moveBarLeft + m_wndMoveBar.width());
    m_view = View(std::clamp(s.view, 0, 3));
    m_range = Range(std::clamp(s.range, 0, 3));
    m_choice.nFrom = s.from;
    m_choice.nTo = s.to;
    m_choice.period = report::Period(std::clamp(s.period, 0, 2));
    m_choice.nAccountID = s.account;
    FillAccounts();
    m_kind = KindOfView();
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
    const int id = m_menu.TrackPopupMenu(QCursor::pos(), this);
    m_menu.DestroyMenu();
    if (id != 0)
        OnCommand(id);
}

// ---- Layout -------------------------------------------------------------------------------

void CStatisticsDlg_ST::resizeEvent(QResizeEvent* event)
{
    CModuleDlg::resizeEvent(event);
    if (m_wndMoveBar.parentWidget() == this && m_pane)
        UpdateSize(event->size().width(), event->size().height());
}

void CStatisticsDlg_ST::UpdateSize(int cx, int cy)
{
    const QRect bar = m_wndMoveBar.geometry();
    const int left = std::max(kPaneWidthMin, MoveBarLeftWithin(m_nMoveBarLeft, bar.width(), cx));
    const int right = left + bar.width();
    m_wndMoveBar.setGeometry(left, 1, bar.width(), cy - 1);
    m_pane->setGeometry(1, 1, left - 1, cy - 1);
    m_split->setGeometry(right, 1, cx - right, cy - 21);
    m_wndStatus.setGeometry(right, cy - 18, cx - right, 18);
}

void CStatisticsDlg_ST::OnMoveBarEndMove(int barId, int left, int right)
{
    const QRect bar = m_wndMoveBar.geometry();
    m_nMoveBarLeft = left;
    m_wndMoveBar.setGeometry(left, bar.top(), right - left, bar.height());
    if (m_pane)
        UpdateSize(width(), height());
}
