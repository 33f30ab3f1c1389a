// The spectrum window's surface after every hint is the same whether the drawing takes its
// shortcuts (lines clipped once, texts left out where they stand, only changed columns
// redrawn) or draws everything the plain way.
#include "spectrum/wspecvw.h"

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/dc.h"
#include "platform/docview.h"
#include "tests/support/program_state.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Window {
    std::unique_ptr<CTraxisDoc> doc;
    std::unique_ptr<CWspecView> view;
    std::vector<QImage> shots;

    void Snap() { shots.push_back(view->Surface().copy()); }
    void Sweep()
    {
        doc->UpdateAllViews(nullptr, HINT_SWEEP_START);
        Snap();
        doc->UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
        Snap();
    }
    // A tone of `amplitude` codes at `cycles` per 256 samples, with a little noise of `seed`.
    void Fill(double amplitude, double cycles, int seed)
    {
        for (int ch = 0; ch < 2; ++ch) {
            for (int i = 0; i < 8200; ++i) {
                const int noise = ((i + seed) * 7919 + seed * 31) % 9 - 4;
                doc->sampleBuffers[ch][i] = static_cast<int16_t>(
                    std::lround(amplitude * std::sin(2 * M_PI * cycles * i / 256) + (seed ? noise : 0)));
            }
            doc->samplesRead[ch] = 8200;
        }
    }
};

struct Script {
    std::string name;
    int16_t exponent;
    int16_t logAxis;
    int16_t phase;
    std::function<void(Window &)> run;
};

std::vector<QImage> RunScript(const Script &script, bool shortcuts)
{
    ResetProgramValues();
    spectrumViewState().Reset();
    drawingShortcuts().Reset();
    if (!shortcuts) {
        drawingShortcuts().clippedLines = false;
        drawingShortcuts().textMemory = false;
        drawingShortcuts().unchangedColumns = false;
    }
    Window w;
    w.doc = std::make_unique<CTraxisDoc>();
    EXPECT_TRUE(w.doc->OnNewDocument());
    documentState().currentDocument = w.doc.get();
    w.doc->sweepSettings.samplePeriodNs = 20000;
    w.Fill(100.0, 16.0, 1);
    w.view = std::make_unique<CWspecView>();
    w.view->exponentSetting = script.exponent;
    w.view->binsShown = static_cast<int16_t>(1 << (script.exponent - 1));
    w.view->logFrequency = script.logAxis;
    w.view->phaseShown = script.phase;
    w.view->SetDocument(w.doc.get());
    w.view->OnInitialUpdate();
    QCoreApplication::processEvents();
    w.Snap();
    script.run(w);
    w.view->SetDocument(nullptr);
    drawingShortcuts().Reset();
    return std::move(w.shots);
}

// Steady sweeps, sweeps that change some columns, a level scale that moves, cursors placed
// and moved between sweeps, a new location, changed settings and a whole repaint.
void Everything(Window &w)
{
    for (int i = 0; i < 3; ++i)
        w.Sweep();
    for (int seed : {2, 2, 3, 1, 1, 1})
        w.Fill(100.0, 16.0, seed), w.Sweep();
    w.Fill(3000.0, 16.0, 1); // far louder: the level scale moves
    w.Sweep();
    w.Sweep();
    w.view->OnLButtonDown(CPoint{60 + 120, 60 + 200});
    w.Snap();
    w.Sweep();
    w.view->OnRButtonDown(CPoint{60 + 300, 60 + 420});
    w.Snap();
    w.Sweep();
    w.Sweep();
    w.view->OnKeyDown(VK_RIGHT, 1);
    w.Snap();
    w.Fill(3000.0, 40.0, 2);
    w.Sweep();
    w.Sweep();
    w.doc->sweepSettings.displayLoc = 3;
    w.doc->UpdateAllViews(nullptr, HINT_LOCATION);
    w.Snap();
    w.Sweep();
    settingsState().settingsChanged = 1;
    w.Sweep();
    w.Sweep();
    w.view->Invalidate(true);
    QCoreApplication::processEvents();
    w.Snap();
    w.Sweep();
    readoutState().readoutChannel = 1; // the other channel's trace from now on
    w.Sweep();
    w.Sweep();
    sweepCycle().eraseEachSweep = 1;
    w.Sweep();
    w.Sweep();
}

} // namespace

TEST(SpectrumViewShortcuts, SurfaceAfterEveryHintIsThatOfThePlainDrawing)
{
    const std::vector<Script> scripts = {
        {"linear, 8192 points", 13, 0, 0, Everything},
        {"logarithmic, 8192 points", 13, 1, 0, Everything},
        {"linear, 256 points (4 pixels a bin)", 9, 0, 0, Everything},
        {"linear with phase", 10, 0, 1, Everything},
    };
    for (const Script &script : scripts) {
        const std::vector<QImage> plain = RunScript(script, false);
        const std::vector<QImage> quick = RunScript(script, true);
        ASSERT_EQ(plain.size(), quick.size()) << script.name;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_EQ(quick[i], plain[i]) << script.name << ", picture " << i;
    }
}
