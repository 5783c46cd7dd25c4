// Condition lines: building the condition text, and writing and reading scheme files, for long schemes.
#include "SchemeFile.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace ktdemand;

namespace {

// n lines cycling through the kinds, with groups two levels deep.
void Fill(ConditionModel& m, int n)
{
    // The order of these five calls matters: the list calls below and the switch in the loop
    // address the fields by position, 0 for the date to 4 for the text.
    m.AddField(QStringLiteral("日期"), QStringLiteral("nDate"), KindDate);
    m.AddField(QStringLiteral("金额"), QStringLiteral("nInOut"), KindAmount);
    m.AddField(QStringLiteral("帐户"), QStringLiteral("nAccountID"), KindFlatList);
    m.AddField(QStringLiteral("分类"), QStringLiteral("InExpSort.nID"), KindTreeList);
    m.AddField(QStringLiteral("备注"), QStringLiteral("InOut.sRemark"), KindText);
    for (int i = 1; i <= 50; ++i)
        m.AddListValue(2, QStringLiteral("帐户%1").arg(i), i);
    const int top = m.AddTreeNode(3, QStringLiteral("支出"), 1, 0);
    for (int i = 1; i <= 200; ++i)
        m.AddTreeValue(3, QStringLiteral("分类%1").arg(i), i, top);
    // Field, level and connector cycle with periods 5, 3 and 2, so the same mix comes round every
    // 30 lines; n = 0 leaves a model with fields and lists but no lines.
    for (int i = 0; i < n; ++i) {
        const int row = m.AddItem();
        ConditionLine& l = m.Line(row);
        l.level = i == 0 ? 0 : (i % 3);
        // A line may sit at most one level below the line before it. The cycle 0, 1, 2, 0 already
        // keeps to this; the clamp holds it if the cycle is changed.
        if (l.level > m.Line(std::max(0, row - 1)).level + 1)
            l.level = m.Line(row - 1).level + 1;
        l.connector = i % 2 ? Connector::Or : Connector::And;
        m.SetField(row, i % 5);
        switch (i % 5) {
        case 0:
            m.SetOperator(row, Op::Between);
            l.number[0] = 20240101, l.number[1] = 20241231, l.numberSet[0] = l.numberSet[1] = true;
            break;
        case 1: l.number[0] = -2550, l.numberSet[0] = true; break;
        case 2:
            m.SetOperator(row, Op::OneOf);
            // Values 1 to 5 are among the 50 added to field 2 above, so each choice carries the
            // node found for it.
            for (int k = 0; k < 5; ++k)
                l.choices.push_back({k + 1, false, QString(), m.FindNode(2, k + 1, false, QString())});
            break;
        case 3: l.choices.push_back({1, true, QStringLiteral("支出"), 0}); break;
        // The quote, percent sign and underscore are special in SQL literals and LIKE patterns, so
        // this text exercises the escaping.
        default: l.text = QStringLiteral("it's 50%_"); break;
        }
    }
}

void BM_CheckCondition(benchmark::State& state)
{
    // Filled once outside the timed loop, so only the check is measured.
    ConditionModel m;
    Fill(m, int(state.range(0)));
    for (auto _ : state) {
        const bool ok = m.CheckCondition();
        benchmark::DoNotOptimize(ok);
        if (!ok)
            state.SkipWithError(m.ErrorText().toUtf8().constData());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The condition text of n lines: linear in the lines, so 16,000 cost about 16 times 1,000.
BENCHMARK(BM_CheckCondition)->Arg(10)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_SchemeRoundTrip(benchmark::State& state)
{
    ConditionModel m, back;
    Fill(m, int(state.range(0)));
    // The receiving model needs the same fields and lists before a scheme is loaded into it, but
    // no lines of its own.
    Fill(back, 0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.dem"));
    const QString ident = QStringLiteral("KestrinDemandData");
    for (auto _ : state) {
        if (!SaveSchemeFile(m, path, ident, 1) || !LoadSchemeFile(back, path, ident, 1))
            state.SkipWithError(back.ErrorText().toUtf8().constData());
    }
    // One item is one line both saved and loaded.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SchemeRoundTrip)->Arg(10)->Arg(1000);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
