// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/core/wspecvw_plot.h"

#include "acquisition/traxidoc.h"
#include "spectrum/core/calcspec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// Drives the spectrum plot and the code that feeds it, and compares pixels, levels and texts with
// values worked out by hand. The plot tests lay out the plot on a calculator, write powers
// straight into its bins, let MapLevels turn them into trace rows, and read the results from
// public fields. Within a test the scale limits, the rise count and the cursors carry over from
// one MapLevels to the next, so the order of calls is part of what is tested. The last tests check
// how sample blocks, channel settings and channel modes reach the calculator.
const double kPi = std::acos(-1.0);

// A plot laid out on its own calculator; 20000 ns per sample gives a Nyquist frequency of
// 25 kHz.
struct PlotFixture : ::testing::Test {
    SpectrumCalculator calc;
    SpectrumPlot plot;

    // LayoutPlot takes its settings from the plot's fields, not as arguments. Settings this helper
    // does not write, such as windowSetting, must be in place before the call, because the layout
    // passes them on to the calculator.
    void layout(int16_t exponent, int16_t log, int32_t samplePeriodNs = 20000)
    {
        plot.exponentSetting = exponent;
        // A transform of 2^exponent points has half as many bins: exponent 8 gives 256 points and
        // 128 bins.
        plot.binsShown = static_cast<int16_t>(1 << (exponent - 1));
        plot.logFrequency = log;
        plot.LayoutPlot(samplePeriodNs, 0, calc);
    }

    // Every bin at `levelDb` dBm, the signal power at `referenceDb`, then the mapping.
    bool mapFlat(float levelDb, float referenceDb)
    {
        // Bins hold watts while the levels are in dBm, hence the division by 1000: -30 dBm becomes
        // 1e-6 W.
        const float watts = static_cast<float>(std::pow(10.0, levelDb / 10.0) / 1000.0);
        std::fill(calc.binPower, calc.binPower + calc.binCount, watts);
        // Set apart from the bins rather than as their sum, so that a test can move the top and
        // the floor of the scale independently.
        calc.signalPower = static_cast<float>(std::pow(10.0, referenceDb / 10.0) / 1000.0);
        // True when the mapping changed the scale; repeating the same levels gives false.
        return plot.MapLevels(calc, 0);
    }
};

TEST_F(PlotFixture, LayoutGivesWidthPixelsPerBinAndResetsTheCalculator)
{
    // On the linear axis the plot is 512 pixels wide until there are more bins than that: 128 bins
    // get 4 pixels each, 4096 bins widen it to 4096. The logarithmic axis stays at 512 and has no
    // fixed pixels per bin, hence 0; its -1 skips the check of the point count, which depends on
    // how many bins share a pixel.
    struct Case {
        int16_t exponent, log;
        int16_t width, perBin, points;
    } cases[] = {
        {8, 0, 512, 4, 128},
        {9, 0, 512, 2, 256},
        {10, 0, 512, 1, 512},
        {13, 0, 4096, 1, 4096},
        {13, 1, 512, 0, -1},
    };
    for (const Case &c : cases) {
        // Leftover averaging state, so that the zeros expected below can only come from the
        // layout.
        calc.averagingMode = -1;
        calc.averageCount = 17;
        plot.windowSetting = 2;
        layout(c.exponent, c.log);
        EXPECT_EQ(plot.plotWidth, c.width) << c.exponent;
        EXPECT_EQ(plot.pixelsPerBin, c.perBin) << c.exponent;
        EXPECT_EQ(plot.plotRect.right, kSpectrumPlotLeft + c.width);
        EXPECT_EQ(plot.plotRect.bottom, 660);
        EXPECT_EQ(plot.traceY[0].size(), static_cast<size_t>(c.width) + 1);
        if (c.points > 0) {
            EXPECT_EQ(plot.pointCount, c.points);
        }
        EXPECT_EQ(calc.fftExponent, c.exponent);
        EXPECT_EQ(calc.windowType, 2);
        EXPECT_EQ(calc.averagingMode, 0);
        EXPECT_EQ(calc.averageCount, 0);
        EXPECT_FLOAT_EQ(currentLevelCorrection(), LevelCorrectionFor(c.exponent, 2));
    }
    layout(8, 0);
    // The last of the 128 bins starts at 127 * 4 = 508 pixels from the plot's left edge.
    EXPECT_EQ(plot.TracePointX(127), kSpectrumPlotLeft + 508);
    EXPECT_FLOAT_EQ(plot.nyquistFrequency, 25000.0f);
    EXPECT_FLOAT_EQ(plot.frequencyTop, 25000.0f);
}

TEST_F(PlotFixture, LogarithmicAxisSpansFourDecadesAboveTheNyquistFrequency)
{
    layout(13, 1); // 4096 bins of 6.1 Hz
    // The top is 25 kHz taken up to the next power of ten, and the bottom lies four decades lower.
    EXPECT_FLOAT_EQ(plot.frequencyTop, 100000.0f);
    EXPECT_FLOAT_EQ(plot.frequencyBottom, 10.0f);
    EXPECT_EQ(plot.pointX[0], 0); // bin 0 lies below 10 Hz: at the left edge
    ASSERT_GT(plot.pointCount, 1);
    ASSERT_LE(plot.pointCount, 512);
    // Bins that fall on the same pixel share one point, so the columns strictly increase and there
    // can be no more points than the 512 pixels.
    for (int i = 1; i < plot.pointCount; ++i) {
        ASSERT_GT(plot.pointX[i], plot.pointX[i - 1]) << i;
    }
    EXPECT_LE(plot.pointX[plot.pointCount - 1], 511);
    // 25 kHz sits 3.4 decades above 10 Hz.
    EXPECT_NEAR(plot.pointX[plot.pointCount - 1], 128 * std::log10(2500.0), 2);
    // Near 25 kHz the bins are only about 0.014 pixel apart, so long runs of them map to one
    // point; the mapping may stand still but must not step back.
    for (int k = 1; k < plot.binsShown; ++k) {
        ASSERT_GE(plot.binToPoint[k], plot.binToPoint[k - 1]);
    }
    EXPECT_EQ(plot.binToPoint[4095], plot.pointCount - 1);

    // Cursor frequencies on this axis come from the antilog table.
    plot.PlacePair(0, 0, 0, 10);
    EXPECT_FLOAT_EQ(plot.cursors[0].cursorFrequency[0], 10.0f);
    plot.PlacePair(0, 0, 128, 10);
    // 512 pixels over four decades make 128 pixels per decade, so column 128 is one decade above
    // 10 Hz.
    EXPECT_FLOAT_EQ(plot.cursors[0].cursorFrequency[0], 100.0f);
    plot.PlacePair(0, 0, 300, 10);
    // Between the decades the expected frequency is that of the pixel's middle: 10 * 10^(300.5 /
    // 128), about 2227 Hz.
    EXPECT_NEAR(plot.cursors[0].cursorFrequency[0], 10.0 * std::pow(10.0, 300.5 / 128), 0.01);
}

TEST_F(PlotFixture, PlacingCursorsKeepsOrRemovesThemNearThePlot)
{
    layout(8, 0);
    // Cursor levels are interpolated between these two limits over 600 rows, so they are set by
    // hand here where nothing has been mapped yet: row 300 is halfway, -50 dB.
    plot.levelTop = -10.0f;
    plot.levelBottom = -90.0f;
    plot.PlacePair(0, 0, 508, 300);
    // Column 508, where the last bin starts, stands for the Nyquist frequency, so a linear column
    // x reads x / 508 * 25 kHz.
    EXPECT_FLOAT_EQ(plot.cursors[0].cursorFrequency[0], 25000.0f);
    EXPECT_FLOAT_EQ(plot.cursors[0].cursorLevel[0], -50.0f);
    plot.PlacePair(0, 0, 0, 600);
    EXPECT_EQ(plot.cursors[0].cursorFrequency[0], 0.0f);
    EXPECT_FLOAT_EQ(plot.cursors[0].cursorLevel[0], -90.0f);

    // The rows run in order, each starting from the cursor the one before left. A coordinate
    // slightly outside the plot keeps its old value: column 542 and row 620 leave 100, 100. One
    // step further, 543 and 621, it is set to -1, and the axes are judged separately, so leaving
    // at the side does not remove the row.
    struct Case {
        int u, v;
        int16_t x, y;
    } cases[] = {
        {100, 100, 100, 100}, {-10, 100, 100, 100}, {-25, 100, -1, 100},
        {100, -20, 100, 100}, {542, 620, 100, 100}, {100, -21, 100, -1},
        {543, 621, -1, -1},
    };
    for (const Case &c : cases) {
        plot.PlacePair(0, 1, c.u, c.v);
        EXPECT_EQ(plot.cursors[0].cursorX[1], c.x) << c.u << "," << c.v;
        EXPECT_EQ(plot.cursors[0].cursorY[1], c.y) << c.u << "," << c.v;
    }
    // The last row above removed both coordinates, so the texts fall back to the cursor's name,
    // counted from 1.
    EXPECT_EQ(plot.StatusTextX(0, 1), "X - Cursor 2");
    EXPECT_EQ(plot.StatusTextY(0, 1), "Y - Cursor 2");
    EXPECT_EQ(plot.cursors[1].cursorX[0], -1); // the other channel's set is untouched

    // Arrow keys: an unset cursor does not move left or up, right and down bring it to 0.
    plot.activeCursorPair = 1;
    EXPECT_FALSE(plot.MoveActivePair(0, 0));
    EXPECT_FALSE(plot.MoveActivePair(0, 1));
    // Direction 2 steps right and 3 steps down; from -1 a single step lands on 0.
    EXPECT_TRUE(plot.MoveActivePair(0, 2));
    EXPECT_TRUE(plot.MoveActivePair(0, 3));
    EXPECT_EQ(plot.cursors[0].cursorX[1], 0);
    EXPECT_EQ(plot.cursors[0].cursorY[1], 0);
    // Row 600 is the lowest a cursor can reach: the first step down from 599 succeeds, the second
    // changes nothing and returns false.
    plot.PlacePair(0, 1, 100, 599);
    EXPECT_TRUE(plot.MoveActivePair(0, 3));
    EXPECT_FALSE(plot.MoveActivePair(0, 3));
    EXPECT_EQ(plot.cursors[0].cursorY[1], 600);
    plot.PlacePair(0, 1, 1000, 1000);
    // Cursor 1 still reads the position it was given at the start, so neither the moves nor the
    // removal of cursor 2 touched it.
    EXPECT_EQ(plot.StatusTextX(0, 0), "   0.000 Hz");
    EXPECT_EQ(plot.StatusTextY(0, 0), " -90.000 dB");
}

TEST_F(PlotFixture, DecibelScaleFollowsTheSignalAndLiftsTheFloorOnlyOnItsFifthRise)
{
    layout(8, 0);
    EXPECT_TRUE(mapFlat(-85.0f, 15.0f));
    EXPECT_FLOAT_EQ(plot.levelTop, 20.0f); // raised in 10 dB steps to cover the reference
    EXPECT_FLOAT_EQ(plot.levelBottom, -90.0f);
    EXPECT_EQ(plot.relayoutPending, 1);

    // From 20 the top goes down in 10 dB steps: -10 is still 13 dB above -23, so one more step
    // follows, and -20 is only 3 dB above it.
    EXPECT_TRUE(mapFlat(-85.0f, -23.0f));
    EXPECT_FLOAT_EQ(plot.levelTop, -20.0f); // lowered while more than 10 dB above it

    // The floor has risen to -45 dBm, but the first four mappings that see it are only counted and
    // the bottom stays.
    for (int rise = 1; rise <= 4; ++rise) {
        mapFlat(-45.0f, -23.0f);
        EXPECT_FLOAT_EQ(plot.levelBottom, -90.0f) << rise;
    }
    EXPECT_TRUE(mapFlat(-45.0f, -23.0f));
    EXPECT_FLOAT_EQ(plot.levelBottom, -50.0f);
    // The count starts again after the bottom was raised, so the next rise needs five mappings
    // too.
    EXPECT_EQ(plot.bottomRaiseCount, 0);

    EXPECT_TRUE(mapFlat(-75.0f, -23.0f)); // a falling floor lowers the bottom at once
    EXPECT_FLOAT_EQ(plot.levelBottom, -80.0f);
    EXPECT_FALSE(mapFlat(-75.0f, -23.0f));
}

TEST_F(PlotFixture, PowersThatOverflowStillGiveAFiniteScale)
{
    // A calibration gain read from a file can be large enough for the powers to overflow.
    for (const int16_t db : {1, 0}) {
        layout(8, 0);
        plot.dbScale = db;
        std::fill(calc.binPower, calc.binPower + calc.binCount, INFINITY);
        // One NaN among the infinite bins, since a comparison with NaN is false and could slip
        // past a range check written for infinity.
        calc.binPower[3] = NAN;
        calc.signalPower = INFINITY;
        plot.MapLevels(calc, 0);
        if (db) {
            EXPECT_TRUE(std::isfinite(plot.levelTop));
            EXPECT_TRUE(std::isfinite(plot.levelBottom));
        }
        // Whatever the powers, a trace row has to stay within 0 and plotHeight to be drawn inside
        // the plot.
        for (int i = 0; i < plot.pointCount; ++i) {
            ASSERT_GE(plot.traceY[0][i], 0) << i;
            ASSERT_LE(plot.traceY[0][i], plot.plotHeight) << i;
        }
    }
}

TEST_F(PlotFixture, FixedRangesAndMilliwattsSetTheScale)
{
    layout(8, 0);
    // With selection 3 the top comes from the full-scale power and the bottom lies 100 dB below
    // it, although the signal is at only -40 dBm.
    plot.rangeSelection = 3;
    calc.fullScalePower = 0.1f; // 20 dBm
    mapFlat(-50.0f, -40.0f);
    EXPECT_FLOAT_EQ(plot.referenceLevel, 20.0f);
    EXPECT_FLOAT_EQ(plot.levelTop, 20.0f);
    EXPECT_FLOAT_EQ(plot.levelBottom, -80.0f);

    layout(8, 0);
    plot.rangeSelection = 0;
    plot.dbScale = 0;
    // In milliwatts the scale starts at 0 and its top is a power of ten above the signal: 25 mW
    // gives 100.
    mapFlat(-50.0f, 14.0f); // 25 mW
    EXPECT_FLOAT_EQ(plot.levelTop, 100.0f);
    EXPECT_FLOAT_EQ(plot.levelBottom, 0.0f);
    mapFlat(-50.0f, -40.0f); // 0.0001 mW
    EXPECT_FLOAT_EQ(plot.levelTop, 0.001f);
}

TEST_F(PlotFixture, LevelsMapToPixelsWithTheCorrection)
{
    layout(8, 0);
    plot.windowSetting = 0;
    // The window is read during the layout, so it takes a second one to bring in the correction of
    // window 0.
    layout(8, 0);
    // About 2.38 dB, which MapLevels adds to each level before it becomes a row.
    const float correctionDb = static_cast<float>(10.0 * std::log10(1.7288));
    // Levels put every bin at -40 dB less the correction: 40 dB below a 0 dB top, of a
    // 100 dB span (bottom -100 for a floor below -90).
    std::fill(calc.binPower, calc.binPower + 128,
              static_cast<float>(std::pow(10.0, (-40.0 - correctionDb) / 10.0) / 1000.0));
    // The bottom follows the lowest bin without the correction, -140, while its trace includes it:
    // -137.62 dB of the 140 dB span is about row 590.
    calc.binPower[5] = 1e-20f; // floor: -140 dBm
    calc.binPower[6] = 1.0f;   // 30 dBm above a top of ...
    calc.signalPower = 0.0005f; // ... -3 dBm: the top is 0
    plot.MapLevels(calc, 1);
    EXPECT_FLOAT_EQ(plot.levelTop, 0.0f);
    EXPECT_FLOAT_EQ(plot.levelBottom, -140.0f);
    EXPECT_NEAR(plot.traceY[1][0], 40.0 / 140.0 * 600.0, 1.0);
    EXPECT_NEAR(plot.traceY[1][5], (140.0 - correctionDb) / 140.0 * 600.0, 1.0);
    // A level above the top is held at row 0 instead of going negative.
    EXPECT_EQ(plot.traceY[1][6], 0);
    EXPECT_EQ(plot.traceY[0][0], 0); // the other channel's trace is not touched
    EXPECT_EQ(plot.mappedPoints, 128);
}

TEST_F(PlotFixture, PhaseOfACosineOnABinCentreLiesAtMidHeight)
{
    plot.phaseShown = 1;
    plot.windowSetting = 0;
    layout(8, 0);
    calc.phaseEnabled = 1;
    // Unit scaling without offset, so the codes count directly as volts.
    calc.setScaling(1.0f, 0.0f, 1.0f);
    std::vector<int16_t> codes(256);
    for (int i = 0; i < 256; ++i) {
        // Twelve whole cycles in 256 samples put the cosine exactly on bin 12, where its phase is
        // not disturbed by leakage.
        codes[i] = static_cast<int16_t>(std::lround(10000.0 * std::cos(2 * kPi * 12 * i / 256)));
    }
    calc.compute(codes.data());
    plot.MapLevels(calc, 0);
    // Trace 2 holds the phase, beside the two channels' level traces; a phase of 0 lies at row 300
    // of 600.
    EXPECT_NEAR(plot.traceY[2][12], 300, 1);
}

TEST_F(PlotFixture, ASpectrumOfAnotherSizeIsReadOnlyAsFarAsBothReach)
{
    layout(8, 1);
    // Changes the calculator without a new layout: it now has 4096 bins and the plot's tables only
    // the 128 it was laid out for.
    calc.setExponent(13); // another window was laid out for 8192 points
    std::fill(calc.binPower, calc.binPower + calc.binCount, 1e-6f);
    calc.signalPower = 1e-3f;
    plot.MapLevels(calc, 0);
    EXPECT_GE(*std::min_element(plot.traceY[0].begin(), plot.traceY[0].end()), 0);

    // The reverse case: 4096 bins in the plot, 128 in the calculator.
    layout(13, 0);
    calc.setExponent(8);
    std::fill(calc.binPower, calc.binPower + 128, 1e-6f);
    plot.MapLevels(calc, 0);
    EXPECT_GT(plot.traceY[0][4095], plot.traceY[0][0] + 100); // no bins there: no power
}

TEST_F(PlotFixture, BandAndDistortionNeedTheXCursors)
{
    layout(8, 0);
    std::fill(calc.binPower, calc.binPower + 128, 1e-6f);
    calc.signalPower = 128e-6f;
    plot.MapLevels(calc, 0);
    EXPECT_EQ(plot.BandLabel(), std::string(13, ' '));
    EXPECT_EQ(plot.BandValueText(), std::string(10, ' '));
    EXPECT_EQ(plot.DistortionLabel(), std::string(14, ' '));
    EXPECT_EQ(plot.DistortionValueText(), std::string(16, ' '));

    // Row -1 lies in the margin around the plot, so only the column is set and the level cursor
    // stays unset.
    plot.PlacePair(0, 0, 40, -1); // 1968 Hz: bin 9 of 195 Hz bins ...
    plot.PlacePair(0, 1, 79, -1); // ... 3888 Hz: bin 19
    // Band and distortion are worked out during the mapping, so moved cursors count only after
    // another MapLevels.
    plot.MapLevels(calc, 0);
    EXPECT_EQ(plot.bandValid, 1);
    EXPECT_EQ(plot.BandLabel(), "  BW dB  ");
    // Bins 9 to 19, both included, are eleven bins of 1e-6 W: 11e-3 mW or about -19.6 dB. The
    // other 117 bins give the distortion, 100 * sqrt(117 / 11), about 326 %.
    EXPECT_NEAR(plot.bandValue, 10.0 * std::log10(11e-3), 1e-3);
    EXPECT_NEAR(plot.distortion, 100.0 * std::sqrt(117.0 / 11.0), 1e-2);

    plot.PlacePair(0, 1, -100, -1); // removed: "Dist." against 0 Hz, no "BW"
    plot.MapLevels(calc, 0);
    EXPECT_EQ(plot.bandValid, 0);
    EXPECT_EQ(plot.distortionValid, 1);
    // With one cursor the band runs from bin 0 to bin 9, so ten bins stand against the other 118.
    EXPECT_NEAR(plot.distortion, 100.0 * std::sqrt(118.0 / 10.0), 1e-2);
    EXPECT_EQ(plot.DistortionLabel(), "  Dist.   ");

    // A band over every bin leaves no power outside, whatever the rounding.
    plot.PlacePair(0, 0, 0, -1);
    plot.PlacePair(0, 1, 511, -1);
    plot.MapLevels(calc, 0);
    // Compared exactly: the total less the band can come out slightly below zero in float, and its
    // square root would then be NaN.
    EXPECT_EQ(plot.distortion, 0.0f);
}

TEST(SpectrumPlotTexts, LabelsAndReadoutsKeepTheirWidths)
{
    SpectrumPlot plot;
    plot.nyquistFrequency = 25000.0f;
    EXPECT_EQ(plot.NyquistLabel(), " 25.000 KHz      ");
    plot.nyquistFrequency = 2.5e6f;
    EXPECT_EQ(plot.NyquistLabel(), "  2.500 MHz      ");
    plot.nyquistFrequency = 0.25f;
    EXPECT_EQ(plot.NyquistLabel(), "  0.250 Hz      ");
    plot.levelTop = 20.0f;
    EXPECT_EQ(plot.LevelTopLabel(), "  20.000  ");
    plot.levelBottom = -90.0f;
    EXPECT_EQ(plot.LevelBottomLabel(), "  -90.000 ");
    // The label keeps its ten characters, so the third digit before the point costs one decimal.
    plot.levelBottom = -120.0f;
    EXPECT_EQ(plot.LevelBottomLabel(), "  -120.00 ");
    EXPECT_EQ(SpectrumPlot::AveragingModeLabel(0), "    Inst   ");
    EXPECT_EQ(SpectrumPlot::AveragingModeLabel(1), "   Avg. ");
    EXPECT_EQ(SpectrumPlot::AveragingModeLabel(-1), "    Peak  ");
    // No count is shown in mode 0, even when one is passed.
    EXPECT_EQ(SpectrumPlot::AverageCountText(0, 5), std::string(15, ' '));
    EXPECT_EQ(SpectrumPlot::AverageCountText(1, 27), "    27 ");
}

TEST(SpectrumPlotTexts, SpectrumTextHasOneLinePerBin)
{
    SpectrumCalculator calc; // 256 points
    SpectrumPlot plot;
    // 25600 Hz over 128 bins is a round 200 Hz per bin, which makes the expected lines easy to
    // read.
    plot.nyquistFrequency = 25600.0f;
    for (int k = 0; k < 128; ++k) {
        calc.binPower[k] = 0.5f * k;
    }
    const std::string text = plot.SpectrumText(calc);
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 128u);
    // getline takes off only the line feed, so the carriage return left here shows that the lines
    // end in CR LF.
    EXPECT_EQ(lines[0], "  0.000,   0.000\r");
    EXPECT_EQ(lines[1], "200.000,   0.500\r");
    EXPECT_EQ(lines[127], "25400.000,  63.500\r");
}

TEST(SpectrumInput, TheBlockStaysInsideTheSamplesHeld)
{
    CTraxisDoc doc;
    doc.AllocateBuffer(0, 1000);
    for (int i = 0; i < 1000; ++i) {
        // Each sample holds its own index, so the first value of a block tells where it was taken.
        doc.sampleBuffers[0][i] = static_cast<int16_t>(i);
    }
    doc.samplesRead[0] = 600;
    std::vector<int16_t> scratch;
    // With 600 samples held, a block of 256 can start at 344 at the latest; later locations are
    // moved back to that and negative ones to 0.
    struct Case {
        int32_t location;
        int16_t size;
        int16_t first;
    } cases[] = {{0, 256, 0}, {300, 256, 300}, {400, 256, 344}, {30000, 256, 344}, {-50, 256, 0}};
    for (const Case &c : cases) {
        const int16_t *block = SpectrumInputBlock(doc, 0, c.location, c.size, scratch);
        EXPECT_EQ(block[0], c.first) << c.location;
        EXPECT_EQ(block[c.size - 1], c.first + c.size - 1) << c.location;
    }
    // Fewer samples than points: the held ones, then zeros.
    const int16_t *block = SpectrumInputBlock(doc, 0, 100, 1024, scratch);
    // A short sweep is copied to the caller's scratch vector, so the block is valid only as long
    // as that vector is left alone. It starts at sample 0, not at the requested 100.
    EXPECT_EQ(block, scratch.data());
    EXPECT_EQ(block[599], 599);
    EXPECT_EQ(block[600], 0);
    EXPECT_EQ(block[1023], 0);
    // A count of samples above the buffer's size does not lead past it.
    doc.samplesRead[0] = 5000;
    block = SpectrumInputBlock(doc, 0, 900, 256, scratch);
    // The 1000 samples allocated are the limit here, not the 5000 claimed: the block starts at
    // 744.
    EXPECT_EQ(block[255], 999);
}

TEST(SpectrumInput, ScalingComesFromTheChannelSettings)
{
    SpectrumCalculator calc;
    ChannelSettings channel;
    channel.rangeIndex = 2; // 6000 mV
    channel.probeIndex = 1; // x10
    channel.offsetVolts = 0.5f;
    channel.calOffsetVolts = 0.25f;
    ApplySpectrumScaling(calc, channel, 256);
    EXPECT_EQ(channel.calGain, 1.0f);
    // 6000 mV to either side is a span of 12 V; over 256 codes that is 0.046875 V per code.
    EXPECT_FLOAT_EQ(calc.inputGain, 6000.0f * 0.002f / 256.0f);
    EXPECT_FLOAT_EQ(calc.inputOffset, 0.75f);
    EXPECT_FLOAT_EQ(calc.inputScale, 10.0f);
    // The largest voltage is the range plus both offsets, 6.75 V, times the probe's 10: 67.5 V.
    EXPECT_FLOAT_EQ(calc.fullScalePower, (6.75f * 10.0f) * (6.75f * 10.0f) / 600.0f);
}

TEST(SpectrumInput, InvertAndAddGiveTheSpectrumOfTheShownVoltage)
{
    // Channel 1 a sine, channel 2 the same sine on a range twice as wide and with a x10
    // probe.
    CTraxisDoc doc;
    for (int c = 0; c < 2; ++c) {
        doc.AllocateBuffer(c, 1024);
        doc.channelSettings[c].channelIndex = static_cast<int16_t>(c);
    }
    doc.channelSettings[0].rangeIndex = 2; // 6000 mV
    doc.channelSettings[1].rangeIndex = 1; // 15000 mV
    doc.channelSettings[1].probeIndex = 1; // x10
    for (int i = 0; i < 1024; ++i) {
        const double s = std::sin(2 * kPi * 16 * i / 256.0);
        doc.sampleBuffers[0][i] = static_cast<int16_t>(std::lround(100 * s));
        // A code of channel 2 is worth 25 of channel 1, 2.5 times for the range and 10 for the
        // probe, so 6 codes here weigh as much as 150 there.
        doc.sampleBuffers[1][i] = static_cast<int16_t>(std::lround(6 * s));
    }
    doc.samplesRead[0] = doc.samplesRead[1] = 1024;
    SpectrumCalculator calc;
    calc.setWindow(0);
    calc.phaseEnabled = 1;
    std::vector<int16_t> codes;
    std::vector<float> volts;
    // Returns the power of bin 16, where 16 cycles in 256 samples put the sine, and its phase
    // through the last argument. The mode stays set on the channel afterwards. Mode 1 shows the
    // channel, 2 inverts it and 3 adds the other one.
    const auto fundamental = [&](int16_t mode, int16_t channel, float &phase) {
        doc.channelSettings[channel].channelMode = mode;
        ComputeChannelSpectrum(calc, doc, channel, 0, codes, volts);
        phase = calc.binPhase[16];
        return calc.binPower[16];
    };
    float onPhase = 0, invPhase = 0, addPhase = 0, otherPhase = 0;
    const float on = fundamental(1, 0, onPhase);
    const float inverted = fundamental(2, 0, invPhase);
    EXPECT_NEAR(inverted, on, 1e-4 * on);
    // Inverting turns the phase by half a circle; remainder brings the difference into -pi to pi
    // and fabs makes both ends count as the same.
    EXPECT_NEAR(std::fabs(std::remainder(invPhase - onPhase, 2 * kPi)), kPi, 1e-3);
    // In phase, the sum's fundamental has the sum of both amplitudes.
    const float other = fundamental(1, 1, otherPhase);
    const float sum = fundamental(3, 0, addPhase);
    // Power goes with the square of the amplitude, so the roots are added before squaring: 100 and
    // 150 codes' worth make 250, about 6.25 times the power of channel 1 alone.
    const float expected = std::pow(std::sqrt(on) + std::sqrt(other), 2.0f);
    EXPECT_NEAR(sum, expected, 1e-4f * expected);
    EXPECT_NEAR(addPhase, onPhase, 1e-3);
}

} // namespace
