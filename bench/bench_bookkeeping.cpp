// The register of one account in the bookkeeping view, on a 1,000,000-movement demo ledger with
// 100,000 of that account's rows in the range: the view opened and filled (its pane's balances and
// the register) against the register's bare statement (stepped,
// every column read) plus the grid fill of the same texts. The sides alternate in each round; the
// counters give the median ratio with its min and max. Goal: at most 1.3.
#include "BenchSupport.h"
#include "BookkeepingDlg_BK.h"
#include "Database.h"
#include "DemoLedger.h"
#include "EngineAccessForTests.h"
#include "KestrinGrid.h"
#include "LedgerRegister.h"
#include "LedgerTotals.h"
#include "MoneyText.h"
#include "PVVariant.h"
#include "Profile.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

constexpr int kRowsInRange = 100000;

struct Book {
    QTemporaryDir dir;
    ConnectionPtr conn;
    RecordsetPtr rs = std::make_shared<Recordset>();
    ledger::RegisterFilter filter;

    Book()
    {
        SetProgramDirectoryOverride(dir.path() + QLatin1Char('/'));  // the view's PVSet.ini stays in here
        const QString path = dir.filePath("bench.pvd");
        MakeDemoLedger(path, 1000000);
        conn = std::make_shared<Connection>(path);
        // The account with the most rows in the first currency, and the range of its newest 100,000.
        Statement most(*conn, "SELECT nAccountID, count(*) AS n FROM InOut WHERE nCurrID = 1 "
                              "GROUP BY nAccountID ORDER BY n DESC LIMIT 1");
        most.Step();
        filter.nAccountID = most.GetLong(0);
        filter.nCurrID = 1;
        Statement from(*conn, "SELECT nDate FROM InOut WHERE nAccountID = ?1 AND nCurrID = 1 "
                              "ORDER BY nDate DESC, nSerial DESC LIMIT 1 OFFSET ?2");
        from.Bind(filter.nAccountID, kRowsInRange - 1);
        from.Step();
        filter.nFrom = from.GetLong(0);
        Statement to(*conn, "SELECT max(nDate) FROM InOut");
        to.Step();
        filter.nTo = to.GetLong(0);
        CPVVariant& v = PVGetVariant();
        v.m_pConnection = conn;
        v.m_pRecordset = rs;
        v.m_bOneCurrency = true;
        v.m_nCurrID = 1;
    }
};

Book& TheBook()
{
    static Book b;
    return b;
}

// The register's statement alone, as the ledger core prepares it: stepped to the end, every column read.
double TimeBareStatement(Book& b)
{
    const auto t0 = Clock::now();
    std::int64_t sink = 0;
    ledger::ReadRegister(*b.conn, b.filter, [&](const ledger::RegisterRow& r) { sink += r.nInOut + r.sRemark.size(); });
    benchmark::DoNotOptimize(sink);
    return Seconds(Clock::now() - t0);
}

struct Texts {
    std::vector<std::array<QString, 7>> cells;
    std::vector<QColor> back;
};

// The grid alone: sized once, the same texts and colours, one redraw.
double TimeGridFill(const Texts& t, QWidget& host)
{
    const auto t0 = Clock::now();
    auto grid = std::make_unique<CKestrinGrid>(&host, 1);
    grid->CreateData();
    grid->SetCols(8);
    grid->SetFixRows(1);
    grid->SetFixCols(1);
    grid->SetRows(int(t.cells.size()) + 1);
    for (std::size_t r = 0; r < t.cells.size(); ++r) {
        for (int c = 0; c < 7; ++c)
            grid->SetCellValue(int(r) + 1, c + 1, t.cells[r][std::size_t(c)]);
        grid->SetRowNoFixBackColor(int(r) + 1, t.back[r]);
    }
    grid->ReDraw();
    const double s = Seconds(Clock::now() - t0);
    grid.reset();
    return s;
}

// The view opened and filled: created (its pane and the month it starts on), then the account and
// the range chosen at once, as a rebuilt view restores them. Its destruction is not timed, as the
// grid side's is not.
double TimeViewFill(Book& b, QWidget& host, int* rows, bool empty = false)
{
    static const QPixmap skin(10, 51);
    CBookkeepingDlg_BK::ViewState s;
    s.account = b.filter.nAccountID;
    s.from = empty ? 19000101 : b.filter.nFrom;
    s.to = empty ? 19000101 : b.filter.nTo;
    s.month = false;
    const auto t0 = Clock::now();
    auto view = std::make_unique<CBookkeepingDlg_BK>(&host);
    view->m_pToolBarBitmap = &skin;
    view->CreateDlg(&host);
    view->setGeometry(0, 60, 1000, 540);
    view->RestoreViewState(s);
    const double sec = Seconds(Clock::now() - t0);
    *rows = view->Grid().GetRows() - 1;
    view->DestroyWindow();
    view.reset();
    return sec;
}

void BM_BookkeepingRegister(benchmark::State& state)
{
    Book& b = TheBook();
    QWidget host;
    host.resize(1000, 600);

    Texts texts;
    ledger::ReadRegister(*b.conn, b.filter, [&](const ledger::RegisterRow& r) {
        texts.cells.push_back({FormatDateInt(r.nDate), ledger::TypeLabel(r.nType, r.nInOut), r.sSort,
                               r.bPaired ? r.sOtherAccount : r.sSubSort,
                               ledger::HundredthsText(r.nShowFormat, r.sSign, r.nInOut),
                               ledger::HundredthsText(r.nShowFormat, r.sSign, r.nSurplus), r.sRemark});
        texts.back.push_back(ledger::RowColor(r.nType));
    });

    std::vector<double> ratios;
    double viewS = 0, bareS = 0, gridS = 0;
    int rows = 0;
    for (auto _ : state) {
        // Alternating: the bare side first in even rounds, the view first in odd ones.
        const bool bareFirst = ratios.size() % 2 == 0;
        double v = 0, s = 0, g = 0;
        if (bareFirst) {
            s = TimeBareStatement(b);
            g = TimeGridFill(texts, host);
            v = TimeViewFill(b, host, &rows);
        } else {
            v = TimeViewFill(b, host, &rows);
            s = TimeBareStatement(b);
            g = TimeGridFill(texts, host);
        }
        ratios.push_back(v / (s + g));
        viewS = v;
        bareS = s;
        gridS = g;
        state.SetIterationTime(v);
    }
    std::sort(ratios.begin(), ratios.end());
    // What opening costs without rows: the pane, the strip, the empty register.
    int none = 0;
    state.counters["open_empty_s"] = TimeViewFill(b, host, &none, true);
    state.counters["rows"] = rows;
    state.counters["view_s"] = viewS;
    state.counters["statement_s"] = bareS;
    state.counters["grid_s"] = gridS;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
BENCHMARK(BM_BookkeepingRegister)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char** argv) { return RunWidgetBenchmarks(argc, argv); }
