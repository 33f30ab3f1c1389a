// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum window's surface after every hint is the same whether the drawing takes its
// shortcuts or draws everything the plain way, with all of them and with each one alone
// left out.
#include "spectrum/wspecvw.h"

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "platform/dc.h"
#include "platform/docview.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/spsetup.h"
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
    void Repaint()
    {
        QCoreApplication::processEvents();
        Snap();
    }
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
    // A click beside the plot, left of it, takes the pair's X cursor away.
    void PlaceAndRemoveCursors()
    {
        const auto &plot = view->plotRect;
        view->OnLButtonDown(CPoint{plot.left + 120, plot.top + 200});
        Snap();
        Sweep();
        view->OnRButtonDown(CPoint{plot.left + 300, plot.top + 420});
        Snap();
        Sweep();
        Sweep();
        view->OnKeyDown(VK_RIGHT, 1);
        Snap();
        Sweep();
        view->OnLButtonDown(CPoint{plot.left - 25, plot.top + 200});
        Snap();
        Sweep();
        Sweep();
        view->OnRButtonDown(CPoint{plot.left - 25, plot.top + 420});
        Snap();
        Sweep();
    }
    // Steady sweeps, sweeps whose noise changes some columns, a level scale moving up and back
    // down, cursors placed, moved and removed between sweeps, a tone elsewhere.
    void Sweeps()
    {
        Fill(100.0, 16.0, 1);
        for (int i = 0; i < 3; ++i)
            Sweep();
        for (int seed : {2, 2, 3, 1, 1, 1})
            Fill(100.0, 16.0, seed), Sweep();
        Fill(3000.0, 16.0, 1);
        Sweep();
        Sweep();
        PlaceAndRemoveCursors();
        Fill(3000.0, 40.0, 2);
        Sweep();
        Sweep();
        Fill(100.0, 16.0, 3);
        Sweep();
        Sweep();
    }
    // What the setup dialog's OK does with `change` made to the values it opened with.
    void Setup(const std::function<void(SpectrumSetupValues &)> &change)
    {
        SpectrumSetupValues values = SpectrumSetupFill(*view, spectrumCalculator());
        const int16_t opening = values.averagingChoice;
        change(values);
        if (SpectrumSetupApply(*view, spectrumCalculator(), values, opening))
            view->Relayout();
        Repaint();
    }
};

std::vector<QImage> SurfacesAfterEveryHint(const DrawingShortcuts &shortcuts)
{
    ResetProgramValues();
    spectrumViewState().Reset();
    drawingShortcuts() = shortcuts;
    Window w;
    w.doc = std::make_unique<CTraxisDoc>();
    EXPECT_TRUE(w.doc->OnNewDocument());
    documentState().currentDocument = w.doc.get();
    w.doc->sweepSettings.samplePeriodNs = 20000;
    w.Fill(100.0, 16.0, 1);
    w.view = std::make_unique<CWspecView>();
    w.view->exponentSetting = 13;
    w.view->binsShown = 4096;
    w.view->SetDocument(w.doc.get());
    w.view->OnInitialUpdate();
    w.Repaint();

    // 8192 points on a linear axis, then a new location, changed settings and a whole repaint.
    w.Sweeps();
    w.doc->sweepSettings.displayLoc = 3;
    w.doc->UpdateAllViews(nullptr, HINT_LOCATION);
    w.Snap();
    w.Sweep();
    settingsState().settingsChanged = 1;
    w.Sweep();
    w.Sweep();
    w.view->Invalidate(true);
    w.Repaint();
    w.Sweep();
    // The same on a logarithmic axis, then in a linear one at 256 points (4 pixels a bin),
    // with the phase, and without the dB scale.
    w.Setup([](SpectrumSetupValues &v) { v.logChecked = 1; });
    w.Sweeps();
    w.Setup([](SpectrumSetupValues &v) { v.logChecked = 0, v.sizeIndex = 1; });
    w.Sweeps();
    w.Setup([](SpectrumSetupValues &v) { v.sizeIndex = 2, v.phaseChecked = 1; });
    w.Sweeps();
    w.Setup([](SpectrumSetupValues &v) { v.phaseChecked = 0, v.dbChecked = !v.dbChecked; });
    w.Sweeps();
    // The other channel's trace, then a sweep cycle that erases at every start.
    readoutState().readoutChannel = 1;
    w.Sweep();
    w.Sweep();
    sweepCycle().eraseEachSweep = 1;
    w.Sweep();
    w.Sweep();
    w.view->SetDocument(nullptr);
    drawingShortcuts().Reset();
    return std::move(w.shots);
}

// Where two surfaces of the same size first differ, for the failure message.
std::string FirstDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return ": the sizes differ";
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ": first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return ": the formats differ";
}

} // namespace

TEST(SpectrumViewShortcuts, SurfaceAfterEveryHintIsThatOfThePlainDrawing)
{
    const std::vector<QImage> plain = SurfacesAfterEveryHint(DrawingShortcuts::None());
    auto without = [](bool DrawingShortcuts::*shortcut) {
        DrawingShortcuts s;
        s.*shortcut = false;
        return s;
    };
    const std::vector<std::pair<const char *, DrawingShortcuts>> cases = {
        {"all", DrawingShortcuts()},
        {"without clipped lines", without(&DrawingShortcuts::clippedLines)},
        {"without text memory", without(&DrawingShortcuts::textMemory)},
        {"without unchanged columns", without(&DrawingShortcuts::unchangedColumns)},
        {"without spans", without(&DrawingShortcuts::spans)},
        {"without unchanged pixels", without(&DrawingShortcuts::unchangedPixels)},
    };
    for (const auto &[name, shortcuts] : cases) {
        const std::vector<QImage> quick = SurfacesAfterEveryHint(shortcuts);
        ASSERT_EQ(plain.size(), quick.size()) << name;
        for (size_t i = 0; i < plain.size(); ++i)
            ASSERT_TRUE(quick[i] == plain[i]) << name << ", picture " << i << FirstDifference(quick[i], plain[i]);
    }
}


