// SPDX-License-Identifier: GPL-3.0-or-later
// The scope view's graticule, markers and traces as the retained surface shows them.
#include "traxivw_fixture.h"

#include "scope/core/vcalcs_shown.h"

namespace {

// Channel 1 at row 60 (surface y 120), channel 2 at row 180 (surface y 240).
int16_t flatCodes(int ch, int) { return ch == 0 ? 64 : -64; }

// A wave that crosses many rows.
int16_t waveCodes(int ch, int i) { return static_cast<int16_t>(((i * 7 + ch * 50) % 200) - 100); }

} // namespace

TEST_F(ScopeViewTest, GridLinesFollowTheAdaptersDivisions)
{
    struct Case {
        int16_t typeSelector;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {0, {100, 140, 180, 220, 260}},
        {TRAXIS_TYPE_B, {84, 108, 132, 156, 180, 204, 228, 252, 276}},
    };
    for (const Case &c : cases) {
        hardwareSelection().typeSelector = c.typeSelector;
        view->Invalidate(true);
        view->UpdateWindow();
        for (int y = 61; y < 300; ++y) {
            const bool grid = std::find(c.rows.begin(), c.rows.end(), y) != c.rows.end();
            // Dotted: three pixels on, three off from the left edge.
            EXPECT_EQ(Pixel(61, y) == kBlack, grid) << "type " << c.typeSelector << " y " << y;
            if (grid) {
                EXPECT_EQ(Pixel(63, y), kWhite);
                EXPECT_EQ(Pixel(66, y), kBlack);
            }
        }
        for (int x = 61; x < 560; ++x)
            EXPECT_EQ(Pixel(x, 61) == kBlack, x % 50 == 10) << "x " << x;
    }
}

TEST_F(ScopeViewTest, FrameAndMarkersSitAroundTheGraticule)
{
    doc->channelSettings[0].vertPos = 20;
    doc->channelSettings[1].vertPos = -30;
    doc->sweepSettings.trigSource = 1;
    doc->sweepSettings.trigLevel = 10;
    doc->UpdateAllViews(nullptr, HINT_LOCATION);
    for (const auto &[x, y] : std::vector<std::pair<int, int>>{{60, 60}, {300, 60}, {560, 60}, {560, 200}, {560, 300}, {300, 300}, {60, 200}})
        EXPECT_EQ(Pixel(x, y), kBlack) << x << "," << y;
    EXPECT_EQ(Pixel(561, 200), kWhite);
    EXPECT_EQ(Pixel(59, 200), kWhite);
    // Channel 1 at top + 120 - 20, hooked up; channel 2 at top + 120 + 30, hooked down.
    EXPECT_EQ(Pixel(58, 160), kBlue);
    EXPECT_EQ(Pixel(53, 160), kBlue);
    EXPECT_EQ(Pixel(52, 156), kBlue);
    EXPECT_EQ(Pixel(52, 160 + 1), kWhite);
    EXPECT_EQ(Pixel(58, 210), kRed);
    EXPECT_EQ(Pixel(52, 214), kRed);
    // Trigger marker on channel 2 less the level: 60 + 120 + 30 - 10.
    EXPECT_EQ(Pixel(52, 200), kBlack);
    EXPECT_EQ(Pixel(47, 200), kBlack);

    // Moving the channel and choosing the external trigger erase the old markers.
    doc->channelSettings[0].vertPos = 0;
    doc->sweepSettings.trigSource = 2;
    doc->UpdateAllViews(nullptr, HINT_LOCATION);
    EXPECT_EQ(Count(kBlue, 40, 59, 150, 170), 0);
    EXPECT_EQ(Pixel(58, 180), kBlue);
    EXPECT_EQ(Count(kBlack, 40, 51, 0, 499), 0);
    EXPECT_EQ(view->drawnMarkerY[2], -1);
}

TEST_F(ScopeViewTest, TracesAreDrawnOneUnitPerColumnAndClampedToThePlot)
{
    Deliver(500, flatCodes);
    for (int x = 60; x < 559; ++x) {
        ASSERT_EQ(Pixel(x, 120), kBlue) << x;
        ASSERT_EQ(Pixel(x, 240), kRed) << x;
    }
    EXPECT_EQ(Pixel(559, 120), kWhite); // the end point of the last line is not drawn

    // Codes beyond the plot land on its edges; a channel switched off is left alone.
    doc->channelSettings[1].channelMode = 0;
    doc->UpdateAllViews(nullptr, HINT_REDRAW); // the settings change repaints
    QCoreApplication::processEvents();
    StartSweep();
    Deliver(500, [](int, int i) { return static_cast<int16_t>(i < 250 ? 32767 : -32768); });
    EXPECT_EQ(Pixel(100, 60), kBlue);
    EXPECT_EQ(Pixel(400, 300), kBlue);
    // Between the edges only the jump from column 249 to 250.
    EXPECT_EQ(Count(kBlue, 60, 308, 61, 299) + Count(kBlue, 311, 560, 61, 299), 0);
    EXPECT_EQ(Count(kRed, 60, 560), 0);
}

TEST_F(ScopeViewTest, StretchByStretchDrawsWhatOnePassDraws)
{
    Deliver(137, waveCodes);
    Deliver(300, waveCodes);
    Deliver(500, waveCodes);
    const QImage incremental = view->Surface().copy();

    CTraxisView once;
    once.SetDocument(doc.get());
    once.OnInitialUpdate();
    QCoreApplication::processEvents();
    doc->samplesShown[0] = 0;
    once.OnUpdate(nullptr, HINT_NEW_SAMPLES);
    EXPECT_EQ(incremental, once.Surface());
}

TEST_F(ScopeViewTest, ExpansionShowsTheFirstSamplesAndNeverPassesTheRightEdge)
{
    Deliver(500, waveCodes);
    view->expansion = 10;
    view->OnUpdate(view.get(), HINT_LOCATION);
    // Nothing of a trace right of the graticule, the erase of the old picture included.
    EXPECT_EQ(Count(kBlue, 561, 699) + Count(kRed, 561, 699), 0);
    EXPECT_EQ(Pixel(560, 180), kBlack);
    EXPECT_EQ(view->drawnExpansion, 10);

    // The same picture as a view that was at expansion 10 from the start.
    CTraxisView fresh;
    fresh.expansion = 10;
    fresh.SetDocument(doc.get());
    fresh.OnInitialUpdate();
    QCoreApplication::processEvents();
    fresh.OnUpdate(nullptr, HINT_LOCATION);
    EXPECT_EQ(view->Surface(), fresh.Surface());
    // Column k at 60 + 10 k: the rows of columns 3 and 4 are joined by a line.
    const int y3 = 60 + view->traceBuffers[0][3], y4 = 60 + view->traceBuffers[0][4];
    EXPECT_EQ(Pixel(90, y3), kBlue);
    EXPECT_EQ(Pixel(100, y4), kBlue);
}

TEST_F(ScopeViewTest, EachSweepErasesTheLastOrPersistsIt)
{
    for (const int16_t erase : {1, 0}) {
        sweepCycle().eraseEachSweep = erase;
        StartSweep();
        Deliver(500, flatCodes);
        StartSweep();
        // The old traces stay until the first samples of the new sweep arrive.
        EXPECT_EQ(Pixel(300, 120), kBlue);
        Deliver(500, [](int ch, int) { return static_cast<int16_t>(ch == 0 ? 32 : -32); });
        EXPECT_EQ(Pixel(300, 120) == kBlue, erase == 0) << "erase " << erase;
        EXPECT_EQ(Pixel(300, 150), kBlue); // row 240 - 120 - 30
        view->Invalidate(true);
        view->UpdateWindow();
    }
    // A settings change erases at once at the sweep start and is then cleared.
    settingsState().settingsChanged = 1;
    StartSweep();
    EXPECT_EQ(Pixel(300, 150), kWhite);
    EXPECT_EQ(settingsState().settingsChanged, 0);
}

TEST_F(ScopeViewTest, RepaintShowsTracesUnlessARedrawIsPending)
{
    Deliver(500, flatCodes);
    view->Invalidate(true);
    view->UpdateWindow();
    EXPECT_EQ(Pixel(300, 120), kBlue);
    doc->UpdateAllViews(nullptr, HINT_REDRAW); // settings changed
    QCoreApplication::processEvents();
    EXPECT_EQ(Pixel(300, 120), kWhite);
    EXPECT_EQ(Pixel(300, 60), kBlack); // graticule still there
}

TEST_F(ScopeViewTest, YKeySwitchesToTheXYFigureOnASquareGrid)
{
    view->OnChar('y', 1);
    EXPECT_EQ(view->xyMode, 1);
    QCoreApplication::processEvents();
    for (int x = 61; x < 560; ++x) {
        const bool line = x >= 190 && x <= 430 && (x - 190) % 40 == 0;
        EXPECT_EQ(Pixel(x, 61) == kBlack, line) << x;
    }
    // Channel 1 vertical, channel 2 horizontal (a rising channel 2 moves right).
    Deliver(500, [](int ch, int i) { return static_cast<int16_t>(ch == 0 ? 0 : (i % 2 ? 64 : -64)); });
    EXPECT_EQ(view->traceBuffers[0][0], 120);
    EXPECT_EQ(view->traceBuffers[1][0], 130 + 60);
    EXPECT_EQ(view->traceBuffers[1][1], 130 + 180);
    EXPECT_EQ(Pixel(60 + 250, 180), kBlue);
    EXPECT_EQ(Count(kBlue, 60, 560, 61, 299), Count(kBlue, 250, 370, 180, 180));
    view->Invalidate(true);
    view->UpdateWindow();
    EXPECT_EQ(Pixel(60 + 250, 180), kBlue);
}

TEST_F(ScopeViewTest, WindowAndBuffersStayInsideWhatTheDocumentHolds)
{
    // A document read back from a file: short buffers, counters and location past them.
    CTraxisDoc stored;
    stored.AllocateBuffer(0, 120);
    stored.AllocateBuffer(1, 80);
    stored.samplesRead[0] = stored.samplesRead[1] = 30000;
    stored.sweepSettings.sweepLength = 30000;
    for (const int16_t loc : {0, 1, 599, -5, 32767}) {
        stored.sweepSettings.displayLoc = loc;
        CTraxisView v;
        v.SetDocument(&stored);
        v.OnInitialUpdate();
        QCoreApplication::processEvents();
        v.OnUpdate(nullptr, HINT_LOCATION);
        EXPECT_LE(v.drawnTo, 80) << loc;
        v.expansion = 100;
        v.OnUpdate(nullptr, HINT_LOCATION);
        v.SetDocument(nullptr);
    }
    const std::string text = SweepAsText(stored);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 80);
}

TEST_F(ScopeViewTest, InvertMirrorsTheTraceAndAddDrawsTheSumClippedOnlyOnScreen)
{
    // Channel 1 inverted, channel 2 the sum, which is then the difference; both on the same
    // range, so codes add.
    doc->channelSettings[0].channelMode = 2;
    doc->channelSettings[1].channelMode = 3;
    doc->UpdateAllViews(nullptr, HINT_REDRAW);
    QCoreApplication::processEvents();
    StartSweep();
    Deliver(500, [](int ch, int i) { return static_cast<int16_t>(ch == 0 ? (i < 250 ? 64 : -100) : 40); });
    const int16_t base0 = static_cast<int16_t>(240 - doc->channelSettings[0].vertPos);
    const int16_t base1 = static_cast<int16_t>(240 - doc->channelSettings[1].vertPos);
    EXPECT_EQ(view->traceBuffers[0][10], SampleToYRuleA(-64, base0));
    EXPECT_EQ(view->traceBuffers[0][300], SampleToYRuleA(100, base0));
    EXPECT_EQ(view->traceBuffers[1][10], SampleToYRuleA(-24, base1));
    // 140 codes lie above the plot: the trace sits on its top edge, the figures keep them.
    EXPECT_EQ(view->traceBuffers[1][300], 0);
    Measure(liveMeasurements()[1], *doc);
    EXPECT_NEAR(liveMeasurements()[1].peakVolts, 140 * 60.0 / 256, 1e-3);
}
