// Filling the grid with a million rows of typical cell texts, against filling a plain
// std::vector<QString> with the same texts; and painting such a grid.
//
// Time and memory are reported as counters; BM_GridOverVector measures both fills in each round,
// taking turns going first, and reports the median ratios with min and max (goal: at most 1.5 each).
#include "KestrinGrid.h"
#include "MoneyText.h"

#include <QApplication>
#include <QPixmap>
#include <QScrollBar>
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int kRows = 1'000'000;
constexpr int kTextCols = 8;  // the grid has one more: the narrow mark column 0

const char* const kNames[] = {"张三", "李四", "王五", "赵六", "钱七", "孙八", "周九", "吴十"};
const char* const kAccounts[] = {"现金", "工商银行", "建设银行", "招商银行"};

// Fresh strings, as a recordset read or a formatter makes them, never shared literals.
QString cellText(int r, int c)
{
    switch (c) {
    case 0: return FormatDateInt(20090101 + (r % 12) * 100 + r % 28);
    case 1: return QString::fromUtf8(r % 2 ? "借出" : "借入");
    case 2: return QString::fromUtf8(kNames[r % 8]) + QString::number(r % 100);
    case 3: return FormatMoneyText(1, QString::fromUtf8("￥"), (r % 100000) * 1.25);
    case 4: return FormatDateInt(20100101 + (r % 12) * 100 + r % 28);
    case 5: return r % 3 ? QString() : FormatMoneyText(1, QString::fromUtf8("￥"), (r % 1000) * 0.5);
    case 6: return QString::fromUtf8(kAccounts[r % 4]);
    default: return QString::fromUtf8("生活费 第") + QString::number(r) + QString::fromUtf8("笔");
    }
}

std::size_t heapInUse()
{
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

struct Fill {
    double seconds = 0;
    std::size_t bytes = 0;
};

Fill fillVector(std::unique_ptr<std::vector<QString>>& out)
{
    const std::size_t before = heapInUse();
    const auto t0 = std::chrono::steady_clock::now();
    out = std::make_unique<std::vector<QString>>();
    out->reserve(std::size_t(kRows) * kTextCols);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kTextCols; ++c)
            out->push_back(cellText(r, c));
    return {seconds(std::chrono::steady_clock::now() - t0), heapInUse() - before};
}

// growing = the loans view's way (SetRows(n + 1) before row n), else the query view's
// (the row count once, up front). Row data and a row colour per row, as both views set them.
Fill fillGrid(std::unique_ptr<CKestrinGrid>& out, bool growing)
{
    const std::size_t before = heapInUse();
    const auto t0 = std::chrono::steady_clock::now();
    out = std::make_unique<CKestrinGrid>();
    CKestrinGrid& g = *out;
    g.CreateData();
    g.SetRows(1);
    g.SetCols(kTextCols + 1);
    if (!growing)
        g.SetRows(kRows + 1);
    for (int r = 1; r <= kRows; ++r) {
        if (growing)
            g.SetRows(r + 1);
        for (int c = 0; c < kTextCols; ++c)
            g.SetCellValue(r, c + 1, cellText(r - 1, c));
        g.SetRowData(r, unsigned(r));
        g.SetRowNoFixBackColor(r, r % 2 ? QColor(255, 240, 255) : QColor(240, 250, 255));
    }
    g.ReDraw();
    return {seconds(std::chrono::steady_clock::now() - t0), heapInUse() - before};
}

void report(benchmark::State& state, const Fill& f)
{
    state.counters["MB"] = double(f.bytes) / (1 << 20);
    state.counters["bytes_per_cell"] = double(f.bytes) / (double(kRows) * kTextCols);
}

void BM_VectorFill(benchmark::State& state)
{
    Fill f;
    for (auto _ : state) {
        std::unique_ptr<std::vector<QString>> v;
        f = fillVector(v);
        state.SetIterationTime(f.seconds);
        state.PauseTiming();
        v.reset();
        state.ResumeTiming();
    }
    report(state, f);
}

void BM_GridFill(benchmark::State& state)
{
    const bool growing = state.range(0) != 0;
    Fill f;
    for (auto _ : state) {
        std::unique_ptr<CKestrinGrid> g;
        f = fillGrid(g, growing);
        state.SetIterationTime(f.seconds);
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
    state.SetLabel(growing ? "SetRows(n+1) per row" : "SetRows once");
    report(state, f);
}

// Both fills in each round, taking turns going first, so the ratios come from the same machine
// state and neither side always meets a fresh heap.
void BM_GridOverVector(benchmark::State& state)
{
    const bool growing = state.range(0) != 0;
    RoundFigures time, mem;
    for (auto _ : state) {
        Fill base, grid;
        const auto vectorSide = [&] {
            std::unique_ptr<std::vector<QString>> v;
            base = fillVector(v);
        };
        const auto gridSide = [&] {
            std::unique_ptr<CKestrinGrid> g;
            grid = fillGrid(g, growing);
        };
        if (time.EvenRound()) {
            vectorSide();
            gridSide();
        } else {
            gridSide();
            vectorSide();
        }
        time.Add(grid.seconds / base.seconds);
        mem.Add(double(grid.bytes) / double(base.bytes));
        state.SetIterationTime(base.seconds + grid.seconds);
    }
    state.SetLabel(growing ? "SetRows(n+1) per row" : "SetRows once");
    time.Report(state, "time_ratio");
    mem.Report(state, "mem_ratio");
}

// One repaint of a full window over a million rows, scrolled to the middle: must not depend
// on the row count.
void BM_PaintMillionRows(benchmark::State& state)
{
    std::unique_ptr<CKestrinGrid> g;
    fillGrid(g, false);
    g->resize(1000, 700);
    g->show();
    g->ReDraw();
    g->verticalScrollBar()->setValue(kRows / 2);
    for (auto _ : state) {
        QPixmap shot = g->grab();
        benchmark::DoNotOptimize(shot);
    }
}

BENCHMARK(BM_VectorFill)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GridFill)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_GridOverVector)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PaintMillionRows)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunWidgetBenchmarks(argc, argv);
}
