// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input build in the running program: how long after a sample is captured it is on
// the screen, in streaming mode. The window program runs in a child process of this benchmark
// (offscreen unless a display is set) and captures from a paced 48 kHz device whose right
// channel carries a time code; every time the scope view is painted after a tick brought new
// samples, the newest sample's code gives its capture moment.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "app/traxis.h"
#include "bench/pacedaudio.h"
#include "scope/traxivw.h"

namespace {

using benchaudio::Clock;
using benchaudio::PacedAudioDevice;

constexpr int kSettleMs = 1500;

// Remembers the samples each tick brings (the first and the last new one); the scope view's
// next paint puts them on the screen. The first new sample of a batch has waited longest.
class Watch : public QObject, public DocView {
public:
    Watch(CTraxisDoc &doc, const PacedAudioDevice &device, int group)
        : doc_(doc), device_(device), group_(group)
    {
        doc_.AddView(this);
    }
    ~Watch() override
    {
        if (docManager().IsOpen(&doc_))
            doc_.RemoveView(this);
    }
    void OnUpdate(DocView *, int16_t hint) override
    {
        if (hint == HINT_SWEEP_START)
            seen_ = 0;
        if (hint != HINT_NEW_SAMPLES && hint != HINT_SWEEP_COMPLETE)
            return;
        const int n = doc_.samplesRead[1];
        if (n <= seen_)
            return;
        first_ = doc_.sampleBuffers[1][static_cast<size_t>(seen_)];
        last_ = doc_.sampleBuffers[1][static_cast<size_t>(n - 1)];
        seen_ = n;
        pending_ = true;
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !pending_)
            return false;
        pending_ = false;
        const Clock::time_point now = Clock::now();
        if (now < device_.Start() + std::chrono::milliseconds(kSettleMs))
            return false;
        oldestMs.push_back(AgeMs(first_, now));
        newestMs.push_back(AgeMs(last_, now));
        return false;
    }
    std::vector<double> oldestMs, newestMs;

private:
    // How long ago the sample with this time code was complete: with the last of the frames
    // it averages.
    double AgeMs(int16_t code, Clock::time_point now) const
    {
        const double frame = PacedAudioDevice::FrameOfTimeCode(code) + group_ / 2.0;
        const auto captured = device_.Start() + std::chrono::nanoseconds(static_cast<int64_t>(
                                                    frame * 1e9 / PacedAudioDevice::kRateHz));
        return std::chrono::duration<double, std::milli>(now - captured).count();
    }

    CTraxisDoc &doc_;
    const PacedAudioDevice &device_;
    int group_;
    int seen_ = 0;
    int16_t first_ = 0, last_ = 0;
    bool pending_ = false;
};

// In the child: runs the program for `runMs` at sweep-rate index `rate` (both channels on, DC,
// the input's own range) and writes to `out` one line per paint with new samples: the age of
// the oldest and of the newest of them. The exit status tells success.
int RunProgram(int rate, int runMs, FILE *out)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PacedAudioDevice device("bench-audio");
    device.Export();
    std::string error;
    if (!LoadDriver("audio", error))
        return 2;
    int argc = 1;
    char name[] = "traxis";
    char *argv[] = {name, nullptr};
    QApplication qtApp(argc, argv);
    std::vector<double> oldest, newest;
    {
        CTraxisApp app;
        if (!app.InitInstance("", error))
            return 3;
        auto *doc = static_cast<CTraxisDoc *>(documentState().liveDocument);
        const DriverConfig *dc = hardwareSelection().driverConfig;
        if (!doc || !dc || dc->hardwareType != TRAXIS_TYPE_D || rate >= dc->firstBlockRate)
            return 4;
        for (ChannelSettings &ch : doc->channelSettings) {
            SetRange(0, ch);
            SetCoupling(1, ch);
        }
        app.ArrangeForMeasurement(0, false, rate);
        QPointer<CTraxisView> view;
        for (QWidget *w : QApplication::allWidgets())
            if (auto *v = dynamic_cast<CTraxisView *>(w); v && v->GetDocument() == doc)
                view = v;
        if (!view)
            return 5;
        const int group = static_cast<int>(std::lround(dc->sweepTable[rate] * 2 * 48e-6));
        Watch watch(*doc, device, group);
        view->installEventFilter(&watch);
        QTimer::singleShot(runMs, [] { QCoreApplication::quit(); });
        qtApp.exec();
        if (view)
            view->removeEventFilter(&watch);
        oldest = watch.oldestMs;
        newest = watch.newestMs;
        app.ExitInstance();
    }
    UnloadDriver();
    for (size_t i = 0; i < oldest.size(); ++i)
        std::fprintf(out, "%.3f %.3f\n", oldest[i], newest[i]);
    return oldest.empty() ? 6 : 0;
}

double Quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * double(v.size())))];
}

// Streaming rates of the table at 48 kHz, both channels on (twice the table's interval):
// 7 (0.79 ms a sample, 39.6 ms per division), 6 (2 ms, 100 ms) and 4 (8 ms, 400 ms).
void BM_StreamingCaptureToScreen(benchmark::State &state)
{
    const int rate = static_cast<int>(state.range(0));
    const int runMs = static_cast<int>(state.range(1));
    std::vector<double> oldest, newest;
    for (auto _ : state) {
        char path[] = "/tmp/traxis-latency-XXXXXX";
        const int fd = mkstemp(path);
        if (fd < 0) {
            state.SkipWithError("no temporary file");
            return;
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            FILE *out = fdopen(fd, "w");
            const int status = out ? RunProgram(rate, runMs, out) : 7;
            if (out)
                std::fclose(out);
            _exit(status);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        FILE *in = fdopen(fd, "r");
        std::rewind(in);
        double o = 0, n = 0;
        while (std::fscanf(in, "%lf %lf", &o, &n) == 2) {
            oldest.push_back(o);
            newest.push_back(n);
        }
        std::fclose(in);
        unlink(path);
        if (!WIFEXITED(raw) || WEXITSTATUS(raw) != 0 || oldest.empty()) {
            state.SkipWithError(("the program run failed, status " + std::to_string(raw)).c_str());
            return;
        }
        state.SetIterationTime(runMs / 1000.0);
    }
    constexpr double kTickMs = 55.0;
    // Every sample drawn waited at most as long as the oldest one of its batch.
    state.counters["median_ms"] = Quantile(oldest, 0.5);
    state.counters["p95_ms"] = Quantile(oldest, 0.95);
    state.counters["max_ms"] = Quantile(oldest, 1.0);
    state.counters["max_in_ticks"] = Quantile(oldest, 1.0) / kTickMs;
    state.counters["newest_median_ms"] = Quantile(newest, 0.5);
    state.counters["paints"] = static_cast<double>(oldest.size());
}
BENCHMARK(BM_StreamingCaptureToScreen)
    ->ArgNames({"rate", "ms"})
    ->Args({7, 12000})
    ->Args({6, 12000})
    ->Args({4, 12000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

BENCHMARK_MAIN();
