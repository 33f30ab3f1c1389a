// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the real program as a child process: once per iteration until its first completed
// sweep is drawn, and free-running for a fixed time with the processor time it uses then.
// Without a display the program runs on the offscreen platform. The sound-input build
// captures from a paced device (48 kHz, a 1 kHz tone left) that this process feeds.
#include <benchmark/benchmark.h>

#include "bench/pacedaudio.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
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
// The machine's other work moves single runs a good deal: the median of three is reported.
BENCHMARK(BM_StartToFirstSweepDrawn)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Processor time (user and system) a running process has used so far, from /proc.
double ProcessorSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Fields after the command name, which is in parentheses and may hold blanks.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        else if (i == 15)
            stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Starts the program with `args`, lets it settle for two seconds, then takes the share of one
// core it uses over the next `runMs`, and ends it. Negative when it could not be measured.
double FreeRunningShare(const std::vector<std::string> &args, int runMs)
{
    std::vector<std::string> storage{std::string(TRAXIS_BIN_DIR) + "/traxis"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1.0;
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double cpu0 = ProcessorSeconds(pid);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(runMs));
    const double cpu1 = ProcessorSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (cpu0 < 0 || cpu1 < 0 || wall <= 0)
        return -1.0;
    return 100.0 * (cpu1 - cpu0) / wall;
}

// One free-running run per iteration; its share goes into the counter
// cpu_percent_of_one_core. False (and the benchmark marked failed) when the program did not start.
bool MeasureShare(benchmark::State &state, const std::vector<std::string> &args, int runMs)
{
    double share = 0.0;
    for (auto _ : state) {
        share = FreeRunningShare(args, runMs);
        if (share < 0) {
            state.SkipWithError("the program did not start");
            return false;
        }
        state.SetIterationTime(runMs / 1000.0);
    }
    state.counters["cpu_percent_of_one_core"] = share;
    return true;
}

// Free-running on the simulated adapter: the share of one core the program uses once started,
// headless (arg 0), with one scope window (1), with a spectrum window of 8192 points beside it
// (2), and with both maximised (3).
void BM_FreeRunningProcessorShare(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    const int windows = static_cast<int>(state.range(0));
    const int runMs = static_cast<int>(state.range(1));
    std::vector<std::string> args;
    if (windows == 0)
        args = {"--headless", "--sweeps", "2000000000"};
    if (windows >= 2)
        args = {"--spectrum", "13"};
    if (windows == 3)
        args.push_back("--maximised");
    if (!MeasureShare(state, args, runMs))
        return;
    static const char *const labels[] = {"headless", "one scope window", "scope + spectrum 8192",
                                         "scope + spectrum 8192, both maximised"};
    state.SetLabel(labels[std::clamp(windows, 0, 3)]);
}
BENCHMARK(BM_FreeRunningProcessorShare)
    ->ArgNames({"windows", "ms"})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Args({3, 10000})
    ->Args({0, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Free-running on the sound-input build at 48 kHz with the windows of arg 2 above (one scope
// window, one spectrum window of 8192 points): at the start-up settings (arg -1: the slowest
// rate, streaming) or at sweep-rate index `range(0)` (11: the device's own rate; both channels
// are on, so 41.7 us a sample, and a sweep of 500 samples is captured within one tick).
void BM_AudioFreeRunningProcessorShare(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    static benchaudio::PacedAudioDevice device("bench-app");
    device.Export();
    const int rate = static_cast<int>(state.range(0));
    const int runMs = static_cast<int>(state.range(1));
    std::vector<std::string> args{"--driver", "audio", "--spectrum", "13"};
    if (rate >= 0)
        args.insert(args.end(), {"--sweep-rate", std::to_string(rate)});
    if (!MeasureShare(state, args, runMs))
        return;
    state.SetLabel(rate < 0 ? "audio 48 kHz, scope + spectrum 8192, start-up rate (streaming)"
                            : "audio 48 kHz, scope + spectrum 8192, rate " + std::to_string(rate));
}
BENCHMARK(BM_AudioFreeRunningProcessorShare)
    ->ArgNames({"rate", "ms"})
    ->Args({11, 10000})
    ->Args({-1, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Free-running on a signal that changes at every sweep, the worst case of the simulated
// build's repeating waves: the sound-input build at the device's own rate (index 11, a sweep
// of 500 samples within each tick) reading a 1 kHz tone with noise on both channels, with one
// scope window (arg 1) or a spectrum window of 8192 points beside it (2).
void BM_ChangingSignalProcessorShare(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    static benchaudio::PacedAudioDevice device("bench-app-noise", 16384, 2000);
    device.Export();
    const int windows = static_cast<int>(state.range(0));
    const int runMs = static_cast<int>(state.range(1));
    std::vector<std::string> args{"--driver", "audio", "--sweep-rate", "11"};
    if (windows >= 2)
        args.insert(args.end(), {"--spectrum", "13"});
    if (!MeasureShare(state, args, runMs))
        return;
    state.SetLabel(windows >= 2 ? "tone with noise, scope + spectrum 8192"
                                : "tone with noise, one scope window");
}
BENCHMARK(BM_ChangingSignalProcessorShare)
    ->ArgNames({"windows", "ms"})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Free-running on the instrument build with libsigrok's demo device, with the windows of
// arg 2 above (one scope window, one spectrum window of 8192 points), at the start-up rate
// (arg -1: the slowest, 1 ms a sample, streaming) or at sweep-rate index `range(0)` (12: 100 ns
// a sample, each sweep a block the demo makes at once). Compare with
// BM_FreeRunningProcessorShare/windows:2.
void BM_SigrokDemoFreeRunningProcessorShare(benchmark::State &state)
{
    UseOffscreenWithoutDisplay();
    setenv("TRAXIS_SIGROK_DEVICE", "demo", 1);
    const int rate = static_cast<int>(state.range(0));
    const int runMs = static_cast<int>(state.range(1));
    std::vector<std::string> args{"--driver", "sigrok", "--spectrum", "13"};
    if (rate >= 0)
        args.insert(args.end(), {"--sweep-rate", std::to_string(rate)});
    if (!MeasureShare(state, args, runMs))
        return;
    state.SetLabel(rate < 0 ? "sigrok demo, scope + spectrum 8192, start-up rate (streaming)"
                            : "sigrok demo, scope + spectrum 8192, rate " + std::to_string(rate));
}
BENCHMARK(BM_SigrokDemoFreeRunningProcessorShare)
    ->ArgNames({"rate", "ms"})
    ->Args({12, 10000})
    ->Args({-1, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace
