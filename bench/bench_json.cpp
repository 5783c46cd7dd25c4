// pvledger query PATH 1 on 100,000- and 1,000,000-movement demo ledgers: the --json document
// (written a row at a time) against the text form, each run as a child process with its output
// thrown away; time and the child's peak resident memory (getrusage of the child). The two forms
// alternate in each round; the counters give the median time ratio with its min and max.
// Goal: at most 1.3, memory flat in the row count.
#include "DemoLedger.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

std::string Pvledger()
{
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? std::size_t(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "pvledger";
}

struct Child {
    double seconds = 0;
    double peakMiB = 0;
    int status = -1;
};

// The program run with args, standard output to /dev/null.
Child Run(const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    static const std::string program = Pvledger();
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    Child c;
    struct rusage usage {};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    c.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    c.peakMiB = double(usage.ru_maxrss) / 1024.0;
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return c;
}

const std::string& Ledger(int rows)
{
    static QTemporaryDir dir;
    static std::map<int, std::string> made;
    auto it = made.find(rows);
    if (it == made.end()) {
        const QString path = dir.filePath(QStringLiteral("%1.pvd").arg(rows));
        MakeDemoLedger(path, rows);
        it = made.emplace(rows, path.toStdString()).first;
    }
    return it->second;
}

void BM_QueryJsonAgainstText(benchmark::State& state)
{
    const std::string& path = Ledger(int(state.range(0)));
    const std::vector<std::string> text{"query", path, "1"}, json{"query", path, "1", "--json"};
    std::vector<double> ratios;
    Child t, j;
    for (auto _ : state) {
        if (ratios.size() % 2 == 0) {
            t = Run(text);
            j = Run(json);
        } else {
            j = Run(json);
            t = Run(text);
        }
        if (t.status != 0 || j.status != 0) {
            state.SkipWithError("pvledger failed");
            return;
        }
        ratios.push_back(j.seconds / t.seconds);
        state.SetIterationTime(j.seconds);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["text_s"] = t.seconds;
    state.counters["json_s"] = j.seconds;
    state.counters["text_peak_MiB"] = t.peakMiB;
    state.counters["json_peak_MiB"] = j.peakMiB;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_max"] = ratios.back();
}
}  // namespace

BENCHMARK(BM_QueryJsonAgainstText)->Arg(100000)->Arg(1000000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
