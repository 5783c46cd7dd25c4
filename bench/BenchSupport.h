// Shared pieces of the benchmarks: a main for those that build widgets (an application on the
// offscreen platform), and the counters of alternated rounds.
#pragma once

#include <QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

inline int RunWidgetBenchmarks(int argc, char** argv)
{
    // Widgets need an application; benchmarks run without a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// One value per round (a ratio, a time); reported as its median with the min and the max, so
// one disturbed round cannot set the figure.
struct RoundFigures {
    std::vector<double> values;
    void Add(double v) { values.push_back(v); }
    // Which side goes first in the next round: they take turns.
    bool EvenRound() const { return values.size() % 2 == 0; }
    double Median() const
    {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    }
    void Report(benchmark::State& state, const std::string& name) const
    {
        if (values.empty())
            return;
        state.counters[name + "_median"] = Median();
        state.counters[name + "_min"] = *std::min_element(values.begin(), values.end());
        state.counters[name + "_max"] = *std::max_element(values.begin(), values.end());
    }
};
