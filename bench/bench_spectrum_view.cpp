// SPDX-License-Identifier: GPL-3.0-or-later
// What a spectrum window does for each completed sweep at 8192 points: erase, input scaling,
// the transform, the level mapping and the redraw of traces and readouts, on the linear and on
// the logarithmic axis. "steady" sweeps bring the same samples each time (as the simulated
// waves do), "changing" ones a new noise every sweep, so that the trace moves in most columns;
// "plain" draws as without any of the drawing's shortcuts. Runs on the offscreen platform;
// medians of five runs unless other --benchmark_repetitions are asked for.
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/dc.h"
#include "platform/docview.h"
#include "spectrum/wspecvw.h"
#include "median_runs.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

enum Sweeps { kSteady, kChanging, kPlain };

void fill(CTraxisDoc &doc, int seed)
{
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 8200; ++i) {
            doc.sampleBuffers[ch][i] =
                static_cast<int16_t>(100.0 * std::sin(0.37 * i) + ((i + seed) * 7919) % 9 - 4);
        }
        doc.samplesRead[ch] = 8200;
    }
}

void BM_SweepComplete(benchmark::State &state)
{
    const auto sweeps = static_cast<Sweeps>(state.range(1));
    documentState().Reset();
    drawingShortcuts().Reset();
    if (sweeps == kPlain) {
        drawingShortcuts().clippedLines = false;
        drawingShortcuts().textMemory = false;
        drawingShortcuts().unchangedColumns = false;
    }
    auto doc = std::make_unique<CTraxisDoc>();
    doc->OnNewDocument();
    documentState().currentDocument = doc.get();
    doc->sweepSettings.samplePeriodNs = 20000;
    fill(*doc, 0);
    CWspecView view;
    view.SetDocument(doc.get());
    view.exponentSetting = 13;
    view.binsShown = 4096;
    view.logFrequency = static_cast<int16_t>(state.range(0));
    view.OnInitialUpdate();
    QCoreApplication::processEvents();
    int seed = 0;
    for (auto _ : state) {
        if (sweeps != kSteady) {
            // The new samples are not part of the window's work.
            state.PauseTiming();
            fill(*doc, ++seed % 9);
            state.ResumeTiming();
        }
        doc->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
    }
    view.SetDocument(nullptr);
    drawingShortcuts().Reset();
    static const char *const kNames[] = {"steady", "changing", "plain"};
    state.SetLabel(std::string(state.range(0) ? "log axis, " : "linear axis, ") + kNames[sweeps]);
}

} // namespace

BENCHMARK(BM_SweepComplete)
    ->ArgsProduct({{0, 1}, {kSteady, kChanging, kPlain}})
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    std::vector<char *> args = withMedianRuns(argc, argv, false);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
