// SPDX-License-Identifier: GPL-3.0-or-later
// The scope window's surface after every hint is the same whether the drawing takes its
// shortcuts (lines clipped once, texts left out where they stand, only changed columns
// redrawn) or draws everything the plain way.
#include "traxivw_fixture.h"

#include "platform/dc.h"

#include <cmath>

namespace {

struct Window {
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CTraxisView> view;
    std::vector<QImage> shots;

    void Snap() { shots.push_back(view->Surface().copy()); }
    // A free-running sweep delivered whole: the start, then every sample at completion. With a
    // `shift` the waves have moved on by that many samples, so every column changes. A steep
    // triangle instead of the sine turns back between neighbouring columns.
    void Sweep(double amplitude, int seed, int count = 500, int shift = 0, bool triangle = false)
    {
        doc->samplesRead[0] = doc->samplesRead[1] = 0;
        doc->samplesShown[0] = doc->samplesShown[1] = 0;
        doc->UpdateAllViews(nullptr, HINT_SWEEP_START);
        Snap();
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < count; ++i) {
                const int wobble = seed && (i / 37) % 4 == seed % 4 ? (i * seed) % 7 - 3 : 0;
                const int t = (i + shift) % 20;
                const double wave = triangle ? (t < 10 ? t : 20 - t) / 5.0 - 1.0
                                             : std::sin(2 * M_PI * (ch + 1) * (i + shift) / 250.0);
                doc->sampleBuffers[ch][static_cast<size_t>(i)] =
                    static_cast<int16_t>(std::lround(amplitude * wave) + wobble);
            }
        doc->samplesRead[0] = doc->samplesRead[1] = static_cast<int16_t>(count);
        doc->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
        Snap();
    }
};

std::vector<QImage> RunScript(const std::function<void(Window &)> &script, const DrawingShortcuts &shortcuts)
{
    ResetProgramValues();
    drawingShortcuts() = shortcuts;
    sweepCycle().eraseEachSweep = 1;
    Window w;
    w.doc = std::make_unique<CTraxisDoc>();
    EXPECT_TRUE(w.doc->OnNewDocument());
    documentState().currentDocument = w.doc.get();
    w.view = std::make_unique<CTraxisView>();
    w.view->SetDocument(w.doc.get());
    w.view->OnInitialUpdate();
    QCoreApplication::processEvents();
    w.Snap();
    script(w);
    w.view->SetDocument(nullptr);
    drawingShortcuts().Reset();
    return std::move(w.shots);
}

} // namespace

// Steady sweeps, sweeps that change some columns, a short sweep, cursors placed and moved,
// another expansion, changed settings, a channel switched off, a new location and a repaint.
TEST(ScopeViewShortcuts, SurfaceAfterEveryHintIsThatOfThePlainDrawing)
{
    auto script = [](Window &w) {
        for (int i = 0; i < 3; ++i)
            w.Sweep(2000.0, 0);
        for (int seed : {1, 1, 2, 3, 0, 0})
            w.Sweep(2000.0, seed);
        for (int shift : {20, 40, 60})
            w.Sweep(2000.0, 0, 500, shift);
        for (int seed : {0, 0, 1, 1, 2, 3, 0})
            w.Sweep(120.0, seed, 500, 4, true);
        w.Sweep(2000.0, 0, 300); // fewer samples than the window
        w.Sweep(2000.0, 0);
        w.Sweep(2000.0, 0);
        w.view->PlaceCursor(0, 120, 60);
        w.Snap();
        w.Sweep(2000.0, 0);
        w.Sweep(2000.0, 0);
        w.view->OnKeyDown(VK_RIGHT, 1);
        w.Snap();
        w.Sweep(2000.0, 2);
        w.Sweep(2000.0, 2);
        w.view->expansion = 5;
        w.Sweep(2000.0, 0);
        w.Sweep(2000.0, 0);
        w.view->expansion = 1;
        settingsState().settingsChanged = 1;
        w.Sweep(9000.0, 0);
        w.Sweep(9000.0, 0);
        w.doc->channelSettings[1].channelMode = 0; // channel 2 off
        w.Sweep(9000.0, 1);
        w.Sweep(9000.0, 1);
        w.doc->sweepSettings.displayLoc = 1;
        w.doc->UpdateAllViews(nullptr, HINT_LOCATION);
        w.Snap();
        w.Sweep(9000.0, 0);
        w.view->Invalidate(true);
        QCoreApplication::processEvents();
        w.Snap();
        w.Sweep(9000.0, 0);
        w.Sweep(9000.0, 0);
    };
    const DrawingShortcuts none = DrawingShortcuts::None();
    const std::vector<QImage> plain = RunScript(script, none);
    // Every shortcut, and each one alone missing.
    const std::vector<std::pair<const char *, DrawingShortcuts>> cases = {
        {"all", DrawingShortcuts()},
        {"without clipped lines", {false, true, true}},
        {"without text memory", {true, false, true}},
        {"without unchanged columns", {true, true, false}},
        {"without spans", {true, true, true, false, true}},
        {"without unchanged pixels", {true, true, true, true, false}},
    };
    for (const auto &[name, shortcuts] : cases) {
        const std::vector<QImage> quick = RunScript(script, shortcuts);
        ASSERT_EQ(plain.size(), quick.size()) << name;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(quick[i], plain[i]) << name << ", picture " << i;
    }
}
