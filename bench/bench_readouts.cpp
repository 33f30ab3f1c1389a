// SPDX-License-Identifier: GPL-3.0-or-later
// The scope window's readout table drawn on its retained surface, as each completed sweep
// draws it (offscreen platform): with figures that change at every sweep, as a noisy signal's
// do, and with figures that stay.
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/docview.h"
#include "platform/view.h"
#include "scope/core/vcalcs.h"
#include "scope/readouts.h"
#include "scope/traxivw.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Table {
    Table()
    {
        settingsState().Reset();
        sweepCycle().Reset();
        documentState().Reset();
        hardwareSelection().Reset();
        ResetLiveMeasurements();
        doc = std::make_unique<CTraxisDoc>();
        doc->OnNewDocument();
        view = std::make_unique<CTraxisView>();
        view->SetDocument(doc.get());
        view->OnInitialUpdate();
        view->UpdateWindow();
    }
    ~Table()
    {
        view.reset();
        doc.reset();
    }
    // Figures of a tone with noise: every one moves in its last digits from sweep to sweep.
    void Wobble(uint32_t &seed)
    {
        for (int w = 0; w < 2; ++w) {
            // A new document is the live one: the table shows the live measurements.
            MeasurementRecord &m = liveMeasurements()[static_cast<size_t>(w)];
            auto noise = [&seed] {
                seed = seed * 1664525u + 1013904223u;
                return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
            };
            m.rmsVolts = 0.707f + 0.004f * noise();
            m.peakToPeakVolts = 2.0f + 0.02f * noise();
            m.peakVolts = 1.0f + 0.01f * noise();
            m.minVolts = -1.0f + 0.01f * noise();
            m.dcVolts = 0.002f * noise();
            m.levelDb = -0.8f + 0.05f * noise();
            m.periodSeconds = 0.001f + 1e-6f * noise();
            m.frequencyHz = 1000.0f + noise();
        }
    }
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CTraxisView> view;
};

// range(0) = 1: new figures every time; 0: the same figures again (all texts left out).
// range(1) = 0: the plain way (no text memory, no composed text boxes), for comparison.
// range(2) = 1: the caches are filled with other data before each table, as the 110 ms
// between two sweeps of the running program leave them.
void BM_ReadoutTable(benchmark::State &state)
{
    Table t;
    const bool changing = state.range(0) != 0;
    const bool shortcuts = state.range(1) != 0;
    const bool cold = state.range(2) != 0;
    std::vector<char> elsewhere(cold ? 64 << 20 : 0);
    drawingShortcuts().Reset();
    if (!shortcuts)
        drawingShortcuts() = DrawingShortcuts::None();
    uint32_t seed = 1;
    t.Wobble(seed);
    for (auto _ : state) {
        if (changing)
            t.Wobble(seed);
        if (cold) {
            state.PauseTiming();
            for (size_t i = 0; i < elsewhere.size(); i += 64)
                ++elsewhere[i];
            state.ResumeTiming();
        }
        CClientDC dc(t.view.get());
        t.view->OnPrepareDC(dc, nullptr);
        DrawReadoutTable(*t.doc, dc, kGraticule);
        benchmark::DoNotOptimize(dc.GetDirtyRect());
    }
    benchmark::DoNotOptimize(elsewhere.data());
    drawingShortcuts().Reset();
}
BENCHMARK(BM_ReadoutTable)
    ->ArgNames({"changing", "shortcuts", "cold"})
    ->Args({1, 1, 0})
    ->Args({0, 1, 0})
    ->Args({1, 0, 0})
    ->Unit(benchmark::kMicrosecond);
// Cold caches take a while to make: a fixed number of tables.
BENCHMARK(BM_ReadoutTable)
    ->ArgNames({"changing", "shortcuts", "cold"})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 1})
    ->Iterations(400)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
