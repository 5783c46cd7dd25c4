// The statistics view's first chart on a 1,000,000-movement demo ledger: the view created with its
// choices as stored (income and expense by month over ten years, all accounts, every currency
// converted), its report read, its chart and table filled, then painted once. Goal: 300 ms.
// Beside it the report alone, to tell the view's share from the core's.
// PV_STAT_LEDGER names a demo ledger made beforehand (pvledger demo PATH 1000000); without it
// one is made in a temporary folder first.
#include "Database.h"
#include "DemoLedger.h"
#include "PVVariant.h"
#include "Profile.h"
#include "StatisticsDlg_ST.h"
#include "ReportCore.h"
#include "ToolArt.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtCharts/QChartView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

struct Book {
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    Book()
    {
        SetProgramDirectoryOverride(dir.path() + QLatin1Char('/'));  // the view's PVSet.ini stays in here
        QString path = qEnvironmentVariable("PV_STAT_LEDGER");
        if (path.isEmpty() || !QFile::exists(path)) {
            path = dir.filePath("bench.pvd");
            MakeDemoLedger(path, 1000000);
        }
        conn = std::make_shared<Connection>(path);
        CPVVariant& v = PVGetVariant();
        v.m_pConnection = conn;
        v.m_pRecordset = rs;
        v.m_bOneCurrency = false;
        v.m_nCurrID = -1;
        // Ten years by month, the view's first chart.
        const QString ini = dir.filePath("PVSet.ini");
        ProfileWriteInt(ini, QStringLiteral("Statistics"), QStringLiteral("View"), 0);
        ProfileWriteInt(ini, QStringLiteral("Statistics"), QStringLiteral("Range"), 3);
        ProfileWriteInt(ini, QStringLiteral("Statistics"), QStringLiteral("Period"), 1);
        ProfileWriteInt(ini, QStringLiteral("Statistics"), QStringLiteral("RangeFrom"), 20130101);
        ProfileWriteInt(ini, QStringLiteral("Statistics"), QStringLiteral("RangeTo"), 20221231);
    }
};

Book& TheBook()
{
    static Book b;
    return b;
}

void BM_FirstChartShown(benchmark::State& state)
{
    Book& b = TheBook();
    QWidget host;
    host.resize(1200, 800);
    const QPixmap skin = PaintToolBarSkin(51);
    std::size_t periods = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        auto dlg = std::make_unique<CStatisticsDlg_ST>(&host);
        dlg->m_pToolBarBitmap = &skin;
        dlg->CreateDlg(&host);
        dlg->setGeometry(0, 60, 1200, 740);
        dlg->ShowDlg(true);
        const QPixmap shown = dlg->ChartView()->grab();  // painted once, as the screen would
        benchmark::DoNotOptimize(shown);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        periods = dlg->Report().periods.size();
        state.PauseTiming();
        dlg->DestroyWindow();
        dlg.reset();
        state.ResumeTiming();
    }
    state.counters["periods"] = double(periods);
    state.counters["goal_ms"] = 300;
    (void)b;
}
BENCHMARK(BM_FirstChartShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// The report alone, as the view asks for it: what of the first chart is the core's.
void BM_ReportAlone(benchmark::State& state)
{
    Book& b = TheBook();
    report::ReportChoice choice;
    choice.nFrom = 20130101;
    choice.nTo = 20221231;
    for (auto _ : state)
        benchmark::DoNotOptimize(report::ComputeReport(*b.conn, report::Kind::ByPeriod, choice));
}
BENCHMARK(BM_ReportAlone)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallDialogFontSubstitutes();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
