// CStatisticsDlg_ST: the statistics view the host embeds — the choices on the left (range,
// account, currency, report), the chart of the report on the right with the table of its figures
// under it, the totals in the status strip; a bar or a slice clicked opens those movements in the
// record query.
#pragma once

#include "statistics_export.h"

#include "IconMenu.h"
#include "KestrinGrid.h"
#include "ModuleDlg.h"
#include "MoveBar.h"
#include "ReportCore.h"
#include "StatusStrip.h"

#include <QPixmap>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class BaseDataListener;
class QCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QGraphicsSimpleTextItem;
class QLabel;
class QSplitter;

class STATISTICS_EXPORT CStatisticsDlg_ST : public CModuleDlg, public IKestrinGrid, public IMoveBar {
public:
    explicit CStatisticsDlg_ST(QWidget* pParent = nullptr);
    ~CStatisticsDlg_ST() override;

    // Creates the hidden view from its template as a child of pParent (the host window).
    void CreateDlg(QWidget* pParent);

    // Host's strip of 24-pixel menu icons; null means menus without icons. Never written here.
    const QPixmap* m_pMenuBitmap = nullptr;

    // What the view shows: income and expense by period, a kind's categories, the balances.
    enum class View { Flow = 0, ExpenseCategories = 1, IncomeCategories = 2, Balances = 3 };
    // The range's choices in the pane's order.
    enum class Range { ThisMonth = 0, ThisYear = 1, Last12Months = 2, Custom = 3 };

    void ChooseView(View view);
    View CurrentView() const { return m_view; }
    void ChooseRange(Range range);
    // A custom range, yyyymmdd inclusive.
    void SetRange(std::int32_t nFrom, std::int32_t nTo);
    Range CurrentRange() const { return m_range; }
    std::int32_t From() const { return m_choice.nFrom; }
    std::int32_t To() const { return m_choice.nTo; }
    // -1 all accounts, 0 cash, else the account's nID.
    void ChooseAccount(std::int32_t nAccountID);
    // -1 every currency converted to the main one, else the currency's nID.
    void ChooseCurrency(std::int32_t nCurrID);
    void ChoosePeriod(report::Period period);
    // Into the sub-categories of category row `row` of the category report; back up.
    void GoDown(int row);
    void GoUp();
    bool InSubCategories() const { return m_kind == report::Kind::BySubCategory; }

    // Shown again: another module may have written meanwhile, so the report is read afresh.
    bool ShowDlg(bool show) override;

    // Reads the report again with the choices as they stand and redraws chart and table.
    void Refresh();

    const report::Report& Report() const { return m_report; }
    report::Kind Kind() const { return m_kind; }
    QChart* Chart() const;
    QChartView* ChartView() const { return m_chartView; }
    CKestrinGrid& Grid() { return m_grid; }
    // The range's income, expense and their difference.
    CStatusStrip& StatusStrip() { return m_wndStatus; }
    // Beside them or under them: what is kept out of income and expense (loans, repayments, settlements).
    CStatusStrip& ApartStrip() { return m_wndApart; }
    // The text an empty chart shows over its plot (empty while there are figures to draw).
    QString EmptyChartText() const;
    // The chart's part of the height it shares with the table, in thousandths.
    int ChartShare() const { return m_nChartShare; }
    static constexpr int kChartShareDefault = 650;
    // Below this a chart's axes have no room for their labels.
    static constexpr int kChartMinHeight = 260;
    QComboBox* RangeCombo() const { return m_cmbRange; }
    QComboBox* ViewCombo() const { return m_cmbView; }
    QComboBox* AccountCombo() const { return m_cmbAccount; }
    QComboBox* CurrencyCombo() const { return m_cmbCurrency; }
    // The text the last hover showed: the figure under the mouse, exact.
    const QString& LastToolTip() const { return m_lastTip; }

    // The record query on the movements behind one figure: a period's income or expense, a
    // category or a sub-category (row of the report's periods or categories).
    void ShowRecords(int row, bool bExpense);

    // The chart as a picture file: SVG for a ".svg" path, PNG otherwise. False with the reason.
    bool SaveChart(const QString& path, QString* error = nullptr);

    // The title the print, the export and the picture carry, and the line under it.
    QString TitleText() const;
    QString SubTitleText() const;

    struct ViewState {
        int view = 0;
        int range = 1;
        std::int32_t from = 0, to = 0;
        std::int32_t account = -1;
        int period = 1;
        std::int32_t sortID = -1;  // the category gone down into, or -1
        int moveBarLeft = -1;
        int chartShare = -1;
    };
    ViewState SaveViewState() const;
    void RestoreViewState(const ViewState& state);

protected:
    bool OnInitDialog() override;
    bool OnModuleCommand(int id) override;
    void OnDestroy() override;
    void OnBtnToolBarBnClicked(int stripId, int buttonId) override;
    void resizeEvent(QResizeEvent* event) override;

    // IKestrinGrid
    void OnGridRButtonUp(int gridId, unsigned int flags, QPoint point) override;
    void OnGridChangeSel(int gridId, int previousRow, int previousCol) override;
    void OnGridLButtonDblClk(int gridId, int row, int col) override;
    // IMoveBar
    void OnMoveBarEndMove(int barId, int left, int right) override;

private:
    std::unique_ptr<BaseDataListener> m_baseDataListener;
    void CreateToolBar();
    void CreatePane();
    void FillAccounts();
    void FillCurrencies();
    void UpdateSize(int cx, int cy);
    void UpdateChoiceFromPane();
    void SyncPane();
    void ShowFlow();
    void ShowCategories();
    void ShowBalances();
    void ShowTotals();
    // The period axis' labels chosen for the room the plot has now; the empty chart's text placed.
    void FitChart();
    // Lays the chart out at once (axes, labels, the empty chart's text), as the event loop would.
    void LayOutChart();
    void FitPeriodAxis();
    void PlaceEmptyNote();
    void ShowEmptyNote(const QString& text);
    void ApplyChartShare();
    // A value axis with round ticks labelled in the shown currency, covering lo..hi (whole units).
    QCategoryAxis* MoneyAxis(double lo, double hi) const;
    QString AxisMoney(double units) const;
    void ShowTip(const QString& text);
    // An amount in the shown currency's format.
    QString Money(std::int64_t hundredths) const;
    report::Kind KindOfView() const;

    void OnButtonFlow();
    void OnButtonCategory();
    void OnButtonBalance();
    void OnButtonUp();
    void OnButtonPrint();
    void OnButtonPrintChart();
    void OnButtonExport();
    void OnButtonSaveChart();
    void OnRangeMonth();
    void OnRangeYear();
    void OnRange12();
    void OnRangeCustom();
    void OnShowRecords();

    Connection* Conn() const { return m_ppConnection->get(); }

    static const CommandEntry<CStatisticsDlg_ST> kCommands[13];

    CStatusStrip m_wndStatus;
    CStatusStrip m_wndApart;
    CKestrinGrid m_grid;
    CMoveBar m_wndMoveBar;
    CIconMenu m_menu;
    QWidget* m_pane = nullptr;
    QComboBox* m_cmbView = nullptr;
    QComboBox* m_cmbRange = nullptr;
    QDateEdit* m_dateFrom = nullptr;
    QDateEdit* m_dateTo = nullptr;
    QComboBox* m_cmbPeriod = nullptr;
    QComboBox* m_cmbAccount = nullptr;
    QComboBox* m_cmbCurrency = nullptr;
    QLabel* m_lblLevel = nullptr;
    QSplitter* m_split = nullptr;
    QChartView* m_chartView = nullptr;
    QGraphicsSimpleTextItem* m_emptyNote = nullptr;  // owned by the chart
    QCategoryAxis* m_periodAxis = nullptr;           // the chart's, while it shows periods
    std::vector<std::int32_t> m_periodAxisDates;     // a day of each period, for its label
    bool m_bFitting = false;
    int m_nMoveBarLeft = 200;
    int m_nChartShare = kChartShareDefault;

    View m_view = View::Flow;
    Range m_range = Range::ThisYear;
    report::Kind m_kind = report::Kind::ByPeriod;
    report::ReportChoice m_choice;
    report::Report m_report;
    std::int32_t m_nCategoryRowSort = -1;  // the category gone down into (InExpSort.nID)
    QString m_sCategoryName;
    std::int16_t m_nShowFormat = 1;
    QString m_sSign;
    QString m_lastTip;
    bool m_bFilling = false;  // the pane is being set from code: its signals change nothing
    bool m_bShownOnce = false;
};
