// Runs the real program as a child process: once per iteration until its first completed
// sweep is drawn, and once for a fixed free-running time with its processor time measured.
// Without a display the program runs on the offscreen platform.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace {

struct ChildResult {
    int status = -1;
    double wallSeconds = 0.0;
    double cpuSeconds = 0.0;
};

ChildResult RunProgram(const std::vector<std::string> &args)
{
    std::vector<std::string> storage{std::string(TRAXIS_BIN_DIR) + "/traxis"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    ChildResult result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return result;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return result;
    result.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return result;
}

void UseOffscreenWithoutDisplay()
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// From process start to the first completed sweep drawn in the scope window (and the
// program's orderly end right after it).
void BM_StartToFirstSweepDrawn(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    for (auto _ : state) {
        const ChildResult r = RunProgram({"--quit-after-first-sweep"});
        if (r.status != 0) {
            state.SkipWithError("the program did not start or end cleanly");
            return;
        }
        state.SetIterationTime(r.wallSeconds);
    }
}
BENCHMARK(BM_StartToFirstSweepDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Free-running on the simulated adapter with one scope window: processor time used as a
// share of one core over the run.
void BM_FreeRunningProcessorShare(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    const int runMs = static_cast<int>(state.range(0));
    double share = 0.0;
    for (auto _ : state) {
        // A short run first, so that start-up is not counted: the difference of the two
        // runs is the free-running part.
        const ChildResult base = RunProgram({"--run-for-ms", "0"});
        const ChildResult run = RunProgram({"--run-for-ms", std::to_string(runMs)});
        if (base.status != 0 || run.status != 0) {
            state.SkipWithError("the program did not start or end cleanly");
            return;
        }
        const double cpu = run.cpuSeconds - base.cpuSeconds;
        const double wall = run.wallSeconds - base.wallSeconds;
        share = wall > 0 ? 100.0 * cpu / wall : 0.0;
        state.SetIterationTime(run.wallSeconds);
    }
    state.counters["cpu_percent_of_one_core"] = share;
}
BENCHMARK(BM_FreeRunningProcessorShare)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
