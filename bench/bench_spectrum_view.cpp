// What a spectrum window does for each completed sweep at 8192 points: erase, input scaling,
// the transform, the level mapping and the redraw of traces and readouts, on the linear and on
// the logarithmic axis. Runs on the offscreen platform.
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/docview.h"
#include "spectrum/wspecvw.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

void BM_SweepComplete(benchmark::State &state)
{
    documentState().Reset();
    auto doc = std::make_unique<CTraxisDoc>();
    doc->OnNewDocument();
    documentState().currentDocument = doc.get();
    doc->sweepSettings.samplePeriodNs = 20000;
    for (int ch = 0; ch < 2; ++ch) {
        for (int i = 0; i < 8200; ++i) {
            doc->sampleBuffers[ch][i] =
                static_cast<int16_t>(100.0 * std::sin(0.37 * i) + (i * 7919) % 9 - 4);
        }
        doc->samplesRead[ch] = 8200;
    }
    CWspecView view;
    view.SetDocument(doc.get());
    view.exponentSetting = 13;
    view.binsShown = 4096;
    view.logFrequency = static_cast<int16_t>(state.range(0));
    view.OnInitialUpdate();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        doc->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
    }
    view.SetDocument(nullptr);
    state.SetLabel(state.range(0) ? "log axis" : "linear axis");
}

} // namespace

BENCHMARK(BM_SweepComplete)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
