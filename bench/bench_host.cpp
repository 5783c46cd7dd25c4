// The host as a user meets it, on a 1,000,000-movement demo ledger (offscreen):
// - its start: the main window made, the ledger opened, its modules created and the window shown
//   and exposed (goal: within 0.3 s);
// - the record query of every movement through the filter pane (所有记录 clicked, the range
//   covering the ledger) until its totals are shown (goal: within 1.0 s);
// - a change of sort order on a result of about 200,000 rows, which runs the query again
//   (goal: within 300 ms).
// Each in rounds; the counters give the median time with its min and max.
#include "BenchSupport.h"
#include "DateDlg_Dem.h"
#include "DemandDlg_Dem.h"
#include "DemandQuery.h"
#include "DemoLedger.h"
#include "FilterDlg_Dem.h"
#include "KestrinGrid.h"
#include "MainWindow.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "Profile.h"
#include "StatusStrip.h"

#include <QDateEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <memory>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct HostLedger {
    QTemporaryDir dir;
    QString path;
    DemoSummary summary;
    HostLedger()
    {
        // The host's settings and data folders stay in here.
        SetAppDirectories(dir.filePath("settings"), dir.filePath("data"));
        path = dir.filePath("1m.pvd");
        summary = MakeDemoLedger(path, 1000000);
    }
};

HostLedger& Ledger()
{
    static HostLedger l;
    return l;
}

std::unique_ptr<MainWindow> StartHost(double* seconds)
{
    const auto t0 = Clock::now();
    auto w = std::make_unique<MainWindow>();
    if (!w->OpenStartupDatabase(Ledger().path))
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    *seconds = Seconds(Clock::now() - t0);
    return w;
}

void CloseHost(std::unique_ptr<MainWindow>& w)
{
    w->close();
    w.reset();
    PVGetVariant().m_pConnection.reset();
    QCoreApplication::processEvents();
}

void BM_HostStart(benchmark::State& state)
{
    Ledger();
    RoundFigures start;
    for (auto _ : state) {
        double s = 0;
        std::unique_ptr<MainWindow> w = StartHost(&s);
        if (!w) {
            state.SkipWithError("the host did not start");
            return;
        }
        start.Add(s);
        state.SetIterationTime(s);
        CloseHost(w);
    }
    start.Report(state, "start_s");
}
BENCHMARK(BM_HostStart)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

QTreeWidgetItem* NodeNamed(QTreeWidget& tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found = tree.findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The query view shown with the filter pane's range set; the tree's node clicked as a user does.
struct QueryHost {
    std::unique_ptr<MainWindow> w;
    CDemandDlg_Dem* view = nullptr;
    QueryHost(QDate from, QDate to)
    {
        double s = 0;
        w = StartHost(&s);
        if (!w)
            return;
        w->ShowModule(MainWindow::QueryModule);
        view = w->DemandView();
        CDateDlg_Dem& dates = view->FilterPane().DatePane();
        dates.StartPicker().setDate(from);
        dates.EndPicker().setDate(to);
        QCoreApplication::processEvents();
    }
    ~QueryHost()
    {
        if (w)
            CloseHost(w);
    }
    // From the click to the totals painted.
    double Click(const QString& node)
    {
        QTreeWidget& tree = view->FilterPane().Tree();
        QTreeWidgetItem* item = NodeNamed(tree, node);
        tree.setCurrentItem(nullptr);
        tree.scrollToItem(item);
        QCoreApplication::processEvents();
        const QPoint at = tree.visualItemRect(item).center();
        const auto t0 = Clock::now();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
        view->StatusStrip().repaint();
        QCoreApplication::processEvents();
        return Seconds(Clock::now() - t0);
    }
    // A command of the sort popup, to the totals painted again.
    double Sort(int command)
    {
        const auto t0 = Clock::now();
        view->OnCommand(command);
        view->StatusStrip().repaint();
        QCoreApplication::processEvents();
        return Seconds(Clock::now() - t0);
    }
    int Rows() { return view->Grid().GetRows() - 1; }
};

void BM_QueryAllInHost(benchmark::State& state)
{
    const DemoSummary& sum = Ledger().summary;
    QueryHost host(DateIntToDate(sum.firstDate), DateIntToDate(sum.lastDate));
    if (!host.view) {
        state.SkipWithError("the host did not start");
        return;
    }
    RoundFigures query;
    for (auto _ : state) {
        const double s = host.Click(QStringLiteral("所有记录"));
        query.Add(s);
        state.SetIterationTime(s);
    }
    state.counters["rows"] = host.Rows();
    query.Report(state, "query_s");
}
BENCHMARK(BM_QueryAllInHost)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SortInHost(benchmark::State& state)
{
    // The newest fifth of the ledger: about 200,000 movements.
    const DemoSummary& sum = Ledger().summary;
    const QDate first = DateIntToDate(sum.firstDate), last = DateIntToDate(sum.lastDate);
    QueryHost host(last.addDays(-first.daysTo(last) / 5), last);
    if (!host.view) {
        state.SkipWithError("the host did not start");
        return;
    }
    host.Click(QStringLiteral("所有记录"));
    RoundFigures sort, byAmountFigures, byDateFigures;
    bool byAmount = true;
    for (auto _ : state) {
        // Amount and date in turn: each change runs the query again.
        const double s = host.Sort(byAmount ? demand::ID_TAXIS_MONEY : demand::ID_TAXIS_DATE);
        (byAmount ? byAmountFigures : byDateFigures).Add(s);
        byAmount = !byAmount;
        sort.Add(s);
        state.SetIterationTime(s);
    }
    state.counters["rows"] = host.Rows();
    sort.Report(state, "sort_s");
    byAmountFigures.Report(state, "by_amount_s");
    byDateFigures.Report(state, "by_date_s");
}
BENCHMARK(BM_SortInHost)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv)
{
    const int rc = RunWidgetBenchmarks(argc, argv);
    PVGetVariant().m_pConnection.reset();
    return rc;
}
