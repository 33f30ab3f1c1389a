// SPDX-License-Identifier: GPL-3.0-or-later
// A scope view on a full sweep, drawing on its retained surface (offscreen platform), and its
// readout table alone.
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/dc.h"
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

struct Scope {
    Scope()
    {
        settingsState().Reset();
        sweepCycle().Reset();
        documentState().Reset();
        hardwareSelection().Reset();
        doc = std::make_unique<CTraxisDoc>();
        doc->OnNewDocument();
        for (int i = 0; i < 500; ++i) {
            doc->sampleBuffers[0][static_cast<size_t>(i)] = static_cast<int16_t>((i * 7) % 200 - 100);
            doc->sampleBuffers[1][static_cast<size_t>(i)] = static_cast<int16_t>((i * 3) % 180 - 90);
        }
        doc->samplesRead[0] = doc->samplesRead[1] = 500;
        view = std::make_unique<CTraxisView>();
        view->SetDocument(doc.get());
        view->OnInitialUpdate();
        view->UpdateWindow();
        view->PlaceCursor(0, 100, 50);
        view->PlaceCursor(1, 300, 150);
    }
    ~Scope()
    {
        view.reset();
        doc.reset();
    }
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CTraxisView> view;
};

// Hint 4: erase, labels, table, cursor readouts, markers, cursors and both traces anew.
void BM_WindowReset(benchmark::State &state)
{
    Scope s;
    for (auto _ : state)
        s.view->OnUpdate(nullptr, HINT_LOCATION);
}
BENCHMARK(BM_WindowReset)->Unit(benchmark::kMicrosecond);

// The dotted grid and the frame redrawn over the plot, as every erase does; the gaps' colour
// alternates, so that the gaps are written each time and the dots are left as they stand.
void BM_Graticule(benchmark::State &state)
{
    Scope s;
    bool grey = false;
    for (auto _ : state) {
        CClientDC dc(s.view.get());
        s.view->OnPrepareDC(dc, nullptr);
        dc.SetBkColor((grey = !grey) ? RGB(192, 192, 192) : RGB(255, 255, 255));
        s.view->DrawFrame(dc);
        s.view->DrawGrid(dc);
    }
}
BENCHMARK(BM_Graticule)->Unit(benchmark::kMicrosecond);

// Hint 3 with `range(0)` new samples per update, as the sweep cycle delivers them.
void BM_IncrementalUpdate(benchmark::State &state)
{
    Scope s;
    const int16_t step = static_cast<int16_t>(state.range(0));
    s.doc->samplesRead[0] = s.doc->samplesRead[1] = 0;
    s.view->drawnFrom = s.view->drawnTo = 0;
    for (auto _ : state) {
        int16_t next = static_cast<int16_t>(s.doc->samplesRead[0] + step);
        if (next > 500) {
            // A new sweep drawn over the old one, as with persistence.
            s.view->drawnFrom = s.view->drawnTo = 0;
            next = step;
        }
        s.doc->samplesRead[0] = s.doc->samplesRead[1] = next;
        s.view->OnUpdate(nullptr, HINT_NEW_SAMPLES);
    }
}
BENCHMARK(BM_IncrementalUpdate)->Arg(25)->Arg(500)->Unit(benchmark::kMicrosecond);

// A free-running sweep as the cycle delivers it with the trigger off: hint 1 (the old traces
// go at the next drawing), then hint 2 with the whole sweep: erase, readout table, traces.
// moving = 0: every sweep is the one before; 1: the waves move on by 20 samples from sweep to
// sweep, as the simulated adapter's do when nothing triggers, so that every column changes.
// cold = 1: the caches are filled with other data before each sweep, as the 55 ms between
// two sweeps of the running program leave them.
void BM_FreeRunningSweep(benchmark::State &state)
{
    Scope s;
    sweepCycle().eraseEachSweep = 1;
    const bool moving = state.range(0) != 0;
    const bool cold = state.range(1) != 0;
    std::vector<char> elsewhere(cold ? 64 << 20 : 0);
    int phase = 0;
    for (auto _ : state) {
        s.view->OnUpdate(nullptr, HINT_SWEEP_START);
        if (moving) {
            phase = (phase + 20) % 32;
            for (size_t i = 0; i < 500; ++i) {
                const int p = (static_cast<int>(i) + phase) % 32;
                s.doc->sampleBuffers[0][i] = static_cast<int16_t>((p < 16 ? p : 32 - p) * 10 - 80);
                s.doc->sampleBuffers[1][i] = static_cast<int16_t>(p < 16 ? 2 : 92);
            }
        }
        s.doc->samplesShown[0] = s.doc->samplesShown[1] = 0;
        if (cold) {
            state.PauseTiming();
            for (size_t i = 0; i < elsewhere.size(); i += 64)
                ++elsewhere[i];
            state.ResumeTiming();
        }
        s.view->OnUpdate(nullptr, HINT_SWEEP_COMPLETE);
    }
    benchmark::DoNotOptimize(elsewhere.data());
}
BENCHMARK(BM_FreeRunningSweep)
    ->ArgNames({"moving", "cold"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// Figures of a tone with noise: every one moves in its last digits from sweep to sweep. A new
// document is the live one, so the table shows the live measurements.
void WobbleFigures(uint32_t &seed)
{
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24) - 0.5f;
    };
    for (MeasurementRecord &m : liveMeasurements()) {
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

// The readout table alone, as each completed sweep draws it. changing = 1: new figures every
// time; 0: the same figures again (every text left out where it stands). shortcuts = 0: the
// plain way (no text memory, no composed texts), for comparison. cold = 1: the caches are
// filled with other data before each table, as the time between two sweeps leaves them.
void BM_ReadoutTable(benchmark::State &state)
{
    ResetLiveMeasurements();
    Scope s;
    const bool changing = state.range(0) != 0;
    const bool cold = state.range(2) != 0;
    std::vector<char> elsewhere(cold ? 64 << 20 : 0);
    drawingShortcuts() = state.range(1) != 0 ? DrawingShortcuts() : DrawingShortcuts::None();
    uint32_t seed = 1;
    WobbleFigures(seed);
    for (auto _ : state) {
        if (changing)
            WobbleFigures(seed);
        if (cold) {
            state.PauseTiming();
            for (size_t i = 0; i < elsewhere.size(); i += 64)
                ++elsewhere[i];
            state.ResumeTiming();
        }
        CClientDC dc(s.view.get());
        s.view->OnPrepareDC(dc, nullptr);
        DrawReadoutTable(*s.doc, dc, kGraticule);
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
