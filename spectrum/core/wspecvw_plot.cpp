// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/core/wspecvw_plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <new>

#include "acquisition/cformat.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "acquisition/hardware.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"

// Turns a calculator's spectrum into the levels, pixels, cursor values and texts of a plot.
// LayoutPlot has to run first: it sizes the arrays, builds the frequency axis and sets the
// calculator's size and window. ComputeChannelSpectrum then scales the calculator and feeds it a
// block of samples, and MapLevels converts the resulting bins into levels, picks the level scale
// and fills the pixel trace. PlacePair turns cursor pixels into frequency and level, so it runs
// again whenever the axis or the scale changes. The level correction is one value shared by all
// plots, and the last layout sets it.
const std::array<int16_t, 10> kDecadeTicks = {0, 39, 61, 77, 89, 100, 108, 116, 122, 128};

namespace {

// Indexed by exponent - 8, then by window type: exponent 10 with window 5 reads row 2, column 5,
// which is 2.391.
constexpr float kCorrections[6][6] = {
    {1.7288f, 1.7726f, 1.859f, 1.755f, 2.03f, 2.22f},
    {1.091f, 1.4205f, 1.557f, 1.398f, 1.778f, 2.11f},
    {1.4154f, 1.6198f, 1.7155f, 1.577f, 1.925f, 2.391f},
    {1.52f, 1.659f, 1.7526f, 1.629f, 1.942f, 2.0051f},
    {1.324f, 1.5788f, 1.665f, 1.53f, 1.8721f, 2.01f},
    {1.112f, 1.441f, 1.592f, 1.441f, 1.8149f, 2.041f},
};

// Spans below the top of the fixed ranges 1..9, dB.
constexpr float kFixedSpansDb[9] = {140, 120, 100, 80, 70, 60, 50, 40, 30};

std::string printed(const char *format, double value)
{
    char text[64];
    FormatC(text, sizeof text, format, value);
    return text;
}

// A pixel offset from a level, kept to 0..limit; NaN counts as the top.
int16_t clampedPixel(double y, int limit)
{
    // The negated test also catches NaN, which fails every comparison. Both limits are applied
    // before the cast because converting NaN or a value beyond int16_t to an integer is undefined.
    if (!(y > 0.0)) {
        return 0;
    }
    if (y > limit) {
        return static_cast<int16_t>(limit);
    }
    return static_cast<int16_t>(std::trunc(y));
}

} // namespace

// Levels stay finite: settings read from a file (a huge calibration gain, say) can make the
// power overflow to infinity, and the level scale steps towards the level 10 dB at a time.
float decibels(float milliwatts)
{
    const double mw = std::min(static_cast<double>(milliwatts), static_cast<double>(FLT_MAX));
    // The floor of 1e-14 mW makes -140 dB the lowest level, so an empty bin gives a finite number
    // and the downward search in levelScaleDb ends. 1 mW gives 0 dB.
    return static_cast<float>(10.0 * std::log10(std::max(1e-14, mw)));
}

const std::array<float, 128> &AntilogTable()
{
    // Built once, on the first call. The half in the exponent puts each entry at the middle of its
    // pixel: entry 64 is 10^(64.5 / 128), about 3.19. Entry 0 is exactly 1 so that the first
    // column of a decade reads as the decade's base frequency.
    static const std::array<float, 128> table = [] {
        std::array<float, 128> t{};
        t[0] = 1.0f;
        for (int i = 1; i < 128; ++i) {
            t[i] = static_cast<float>(std::pow(10.0, (i + 0.5) / 128.0));
        }
        return t;
    }();
    return table;
}

float LevelCorrectionFor(int16_t exponent, int16_t windowType)
{
    // Sizes and window types outside the table take the nearest row or column instead of reading
    // past it.
    const int row = std::clamp<int>(exponent - 8, 0, 5);
    const int column = std::clamp<int>(windowType, 0, 5);
    return kCorrections[row][column];
}

float &currentLevelCorrection()
{
    // Returned by reference so that LayoutPlot can overwrite it. Until a first layout it holds the
    // entry for 256 points and window 5, which is 2.22.
    static float correction = LevelCorrectionFor(8, 5);
    return correction;
}

int16_t SweepLengthForSize(int16_t sizeIndex)
{
    // Always at least N samples, and never below the smallest sweep of 500.
    static const int16_t lengths[6] = {500, 550, 1050, 2050, 4100, 8200};
    // Index 3, for 2048 points, gives 2050 samples; an index outside 0..5 takes the nearest end.
    return lengths[std::clamp<int>(sizeIndex, 0, 5)];
}

void RaiseSweepLengthForSpectrum(CTraxisDoc &doc, int16_t exponent)
{
    // Exponent 10 becomes size index 2 and asks for at least 1050 samples.
    const int16_t length = SweepLengthForSize(static_cast<int16_t>(exponent - 8));
    if (&doc == documentState().liveDocument && CurrentIsLive() && doc.sweepSettings.sweepLength < length)
        SetSweepLength(length, doc.sweepSettings);
}

int16_t SpectrumPlotWidth(int16_t binsShown, int16_t logFrequency)
{
    // A logarithmic axis needs 4 decades of 128 pixels, hence 512. On a linear axis up to 512 bins
    // share 512 pixels (128 bins get 4 each), and more bins get one pixel each.
    return (binsShown <= 512 || logFrequency) ? int16_t{512} : binsShown;
}

namespace {

// First sample of the block: at `location`, moved back so that the block ends within the
// `held` samples where it can.
int32_t SpectrumBlockStart(int32_t held, int32_t location, int16_t fftSize)
{
    // With 1000 samples held and a block of 256, location 900 moves back to 744. With only 200
    // held the start becomes 0 and the block still runs past the end, so callers have to deal with
    // the shortfall.
    int32_t start = std::max<int32_t>(location, 0);
    if (start + fftSize > held) {
        start = std::max<int32_t>(held - fftSize, 0);
    }
    return start;
}

} // namespace

const int16_t *SpectrumInputBlock(const CTraxisDoc &doc, int16_t channel, int32_t location,
                                  int16_t fftSize, std::vector<int16_t> &scratch)
{
    const std::vector<int16_t> &buffer = doc.sampleBuffers[channel & 1];
    // The sample count is limited to the buffer's real size, so the pointer and the copy below
    // stay inside the buffer whatever samplesRead says.
    const int32_t held = std::clamp<int32_t>(doc.samplesRead[channel & 1], 0,
                                             static_cast<int32_t>(buffer.size()));
    const int32_t start = SpectrumBlockStart(held, location, fftSize);
    if (start + fftSize <= held) {
        // The usual case returns a pointer straight into the document's buffer without copying. It
        // is valid only until that buffer is resized or, in the case below, until `scratch`
        // changes.
        return buffer.data() + start;
    }
    // Reached only when fewer than fftSize samples are held. The start is then 0, so all held
    // codes come first and zeros fill the rest.
    scratch.assign(static_cast<size_t>(fftSize), 0);
    std::copy(buffer.begin() + start, buffer.begin() + held, scratch.begin());
    return scratch.data();
}

float *ComputeChannelSpectrum(SpectrumCalculator &calc, CTraxisDoc &doc, int16_t channel,
                              int32_t location, std::vector<int16_t> &codeScratch,
                              std::vector<float> &voltScratch)
{
    const int32_t codeCount = hardwareSelection().codeCount;
    // Done for both paths below: even when the samples arrive as volts, MapLevels takes the
    // reference of the fixed ranges from fullScalePower.
    ApplySpectrumScaling(calc, doc.channelSettings[channel & 1], codeCount);
    const ShownChannel shown(doc, channel & 1, codeCount);
    // A channel that shows its own samples is passed as raw codes. A derived one is first filled
    // in as voltages, and the pointer type selects the matching compute overload.
    if (!shown.Derived()) {
        return calc.compute(SpectrumInputBlock(doc, channel, location, calc.fftSize, codeScratch));
    }
    const int32_t start = SpectrumBlockStart(shown.Available(), location, calc.fftSize);
    shown.Fill(start, calc.fftSize, voltScratch);
    return calc.compute(voltScratch.data());
}

void ApplySpectrumScaling(SpectrumCalculator &calc, ChannelSettings &channel, int32_t codeCount)
{
    // A gain of 0 would make both the reference and the volts per code 0. The replacement is
    // written to the caller's settings, so it outlasts this call.
    if (channel.calGain == 0.0f) {
        channel.calGain = 1.0f;
    }
    const float fullScaleMv = channel.FullScaleMv();
    calc.fullScalePower = fullScaleMv * channel.calGain * 0.001f;
    // The codes span minus to plus full scale, hence twice the range, and the factor also turns mV
    // into V. For 1000 mV, a gain of 1 and 256 codes this gives 2 / 256 = 0.0078125 V per code.
    const float gain = fullScaleMv * channel.calGain * (0.002f / static_cast<float>(codeCount));
    calc.setScaling(gain, channel.offsetVolts + channel.calOffsetVolts,
                    static_cast<float>(channel.ProbeFactor()));
}

void SpectrumPlot::LayoutPlot(int32_t samplePeriodNs, int16_t readoutChannel,
                              SpectrumCalculator &calc)
{
    const int16_t w = SpectrumPlotWidth(binsShown, logFrequency);
    plotWidth = w;
    plotHeight = kSpectrumPlotHeight;
    // Only the linear axis uses this; the logarithmic one finds its columns through pointX.
    pixelsPerBin = logFrequency ? int16_t{0} : static_cast<int16_t>(w / binsShown);

    // The arrays must have their new sizes before setFrequencyAxis runs, because buildLogAxis
    // writes into binToPoint and pointX. Arrays the chosen view does not need are left empty, and
    // MapLevels tests phaseValues for that.
    try {
        for (auto &trace : traceY) {
            trace.assign(static_cast<size_t>(w) + 1, 0);
        }
        displayValues.assign(static_cast<size_t>(w) + 1, 0.0f);
        phaseValues.assign(phaseShown ? static_cast<size_t>(w) + 1 : 0, 0.0f);
        binToPoint.assign(logFrequency ? static_cast<size_t>(binsShown) : 0, 0);
        pointX.assign(logFrequency ? static_cast<size_t>(w) : 0, 0);
    } catch (const std::bad_alloc &) {
        EndProgramNow(-2);
    }

    for (auto &set : cursors) {
        set = SpectrumCursorSet();
    }
    traceShown[0] = 0;
    traceShown[1] = 0;
    traceShown[2] = -1;
    traceShown[3] = -1;
    std::fill(std::begin(drawnCursorLines), std::end(drawnCursorLines), int16_t{-1});

    location = 0;
    mappedPoints = 0;
    tracesSuppressed = 0;
    relayoutPending = 0;
    activeCursorPair = 0;
    bottomRaiseCount = 0;
    levelTop = 0.0f;
    levelBottom = 1.0f;
    // These start values make the first MapLevels report a changed scale, since no computed top is
    // ever -1. A previous bottom of -2 also lets the first automatic bottom through without the
    // delay for rising floors.
    previousTop = -1.0f;
    previousBottom = -2.0f;
    lastChannel = readoutChannel;
    bandValid = 0;
    distortionValid = 0;

    plotRect = PlotRect{leftMargin, kSpectrumPlotTop, static_cast<int16_t>(leftMargin + w),
                        static_cast<int16_t>(kSpectrumPlotTop + plotHeight)};

    // Needs plotWidth, binsShown and the arrays from above.
    setFrequencyAxis(samplePeriodNs);

    // Averages gathered under the former settings do not carry over to the new size and window.
    calc.averagingMode = 0;
    calc.averageCount = 0;
    calc.setExponent(exponentSetting);
    calc.setWindow(windowSetting);
    // Shared state: other plots use this correction too from their next MapLevels on.
    currentLevelCorrection() = LevelCorrectionFor(exponentSetting, windowSetting);
}

void SpectrumPlot::setFrequencyAxis(int32_t samplePeriodNs)
{
    axisPeriodNs = samplePeriodNs;
    // An interval of 1000 ns gives 500 kHz. Without a valid interval the frequency is 0, which
    // avoids a division by zero, and both axis kinds can still be built.
    nyquistFrequency = samplePeriodNs > 0
                           ? static_cast<float>(0.5 / (samplePeriodNs * 1e-9))
                           : 0.0f;
    if (logFrequency) {
        buildLogAxis();
    } else {
        frequencyTop = nyquistFrequency;
        frequencyBottom = 0.0f;
        pointCount = binsShown;
    }
}

bool SpectrumPlot::FollowSamplePeriod(int32_t samplePeriodNs)
{
    if (samplePeriodNs == axisPeriodNs) {
        return false;
    }
    // Also stores the interval, so a second call with the same value returns false at once.
    setFrequencyAxis(samplePeriodNs);
    for (int16_t set = 0; set < 3; ++set) {
        for (int a = 0; a < 2; ++a) {
            // Giving a cursor its own pixel again recomputes its frequency on the new axis. An
            // unset cursor passes -1, which PlacePair ignores, so it stays unset.
            PlacePair(set, a, cursors[set].cursorX[a], cursors[set].cursorY[a]);
        }
    }
    return true;
}

void SpectrumPlot::buildLogAxis()
{
    // The top is the first power of ten at or above the Nyquist frequency, and the bottom lies
    // four decades lower. 500 kHz gives an axis from 100 Hz to 1 MHz.
    float f = 1.0f;
    while (f < nyquistFrequency) {
        f *= 10.0f;
    }
    frequencyTop = f;
    frequencyBottom = f * 0.0001f;

    const float delta = nyquistFrequency / static_cast<float>(binsShown);
    float t = frequencyBottom;
    int d = 0;
    const int lastColumn = plotWidth - 1;
    // Pixel of frequency v in decade d with base t; kept inside the plot's columns.
    auto x = [&](float v) {
        const double pixel = std::trunc(128.0 * std::log10(static_cast<double>(v / t))) + 128 * d;
        return static_cast<int16_t>(std::clamp(pixel, 0.0, static_cast<double>(lastColumn)));
    };

    // Bins are placed by their middle frequency. With 500 kHz and 128 bins a bin is 3906.25 Hz
    // wide, so the first sits at 1953.125 Hz: decade 1 with base 1000 Hz, column 37 + 128 = 165.
    float v = 0.5f * delta;
    if (v < t) {
        // A bin below the axis starts at its left end, where the logarithm is 0.
        v = t;
    } else {
        while (10.0f * t < v) {
            t *= 10.0f;
            ++d;
        }
    }
    // The first two bins always get points of their own, even in the same column; sharing begins
    // with bin 2.
    pointX[0] = x(v);
    binToPoint[0] = 0;
    v += delta;
    pointX[1] = x(v);
    binToPoint[1] = 1;
    int p = 1;
    for (int bin = 2; bin < binsShown; ++bin) {
        v += delta;
        // One step is enough, because from here on a single bin never raises the frequency by as
        // much as a decade.
        if (10.0f * t < v) {
            t *= 10.0f;
            ++d;
        }
        const int16_t column = x(v);
        // High bins crowd together, so bins falling in one column share a point and MapLevels adds
        // up their powers. The second condition keeps p inside pointX, which has one entry per
        // column.
        if (column != pointX[p] && p < lastColumn) {
            ++p;
            pointX[p] = column;
        }
        binToPoint[bin] = static_cast<int16_t>(p);
    }
    pointCount = static_cast<int16_t>(p + 1);
}

float SpectrumPlot::levelScaleDb(float smallest)
{
    float top = 0.0f;
    // The top is a multiple of ten at or up to 10 dB above the reference: 13 dB gives 20, -35 dB
    // gives -30.
    if (top < referenceLevel) {
        while (top < referenceLevel) {
            top += 10.0f;
        }
    } else {
        while (top > referenceLevel + 10.0f) {
            top -= 10.0f;
        }
    }
    float bottom = -10.0f;
    while (bottom > smallest) {
        bottom -= 10.0f;
    }
    // A falling floor lowers the bottom at once; a rising one only on its fifth occurrence.
    if (bottom - 10.0f > previousBottom) {
        ++bottomRaiseCount;
        if (bottomRaiseCount >= 5) {
            bottomRaiseCount = 0;
            // The search above starts at -10 and only goes down, so this loop is what lifts the
            // automatic bottom higher when even the smallest level is well above 0 dB.
            while (smallest - 10.0f > bottom) {
                bottom += 10.0f;
            }
        } else {
            bottom = previousBottom;
        }
    }
    if (rangeSelection > 0) {
        // A fixed range overrides the automatic bottom: with a top of 20, selection 3 (100 dB)
        // gives -80. Selections above 9 count as 9.
        bottom = top - kFixedSpansDb[std::min<int>(rangeSelection, 9) - 1];
    }
    levelBottom = bottom;
    return top;
}

bool SpectrumPlot::MapLevels(SpectrumCalculator &calc, int16_t readoutChannel)
{
    const int16_t channel = readoutChannel & 1;
    // A fixed range refers to the channel's full scale, so the top stays put while the signal
    // varies; the automatic range follows the measured signal power.
    const double power = rangeSelection != 0 ? calc.fullScalePower : calc.signalPower;
    referenceLevel = dbScale ? decibels(static_cast<float>(1000.0 * power))
                             : static_cast<float>(1000.0 * power);
    if (!dbScale) {
        levelBottom = 0.0f;
    }

    // The calculator may hold a spectrum of another size (another window laid out since):
    // only the bins both have are used, the rest of the points read as no power.
    const int bins = std::min<int>(calc.binCount, binsShown);
    const int points = std::min<int>(pointCount, static_cast<int>(displayValues.size()));
    float smallest = 100.0f;
    // Several bins may add into one point, so the points are cleared first and converted to dB
    // only after all powers are summed; adding dB values would be wrong.
    if (logFrequency) {
        std::fill(displayValues.begin(), displayValues.end(), 0.0f);
        for (int k = 0; k < bins; ++k) {
            displayValues[binToPoint[k]] += calc.binPower[k] * 1000.0f;
        }
        if (dbScale) {
            for (int i = 0; i < points; ++i) {
                displayValues[i] = decibels(displayValues[i]);
                smallest = std::min(smallest, displayValues[i]);
            }
        }
    } else {
        for (int k = 0; k < points; ++k) {
            const float milliwatts = k < bins ? calc.binPower[k] * 1000.0f : 0.0f;
            displayValues[k] = dbScale ? decibels(milliwatts) : milliwatts;
            if (dbScale) {
                smallest = std::min(smallest, displayValues[k]);
            }
        }
        if (phaseShown && !phaseValues.empty()) {
            for (int k = 0; k < points; ++k) {
                phaseValues[k] = k < bins ? calc.binPhase[k] : 0.0f;
            }
        }
    }

    // The cursor frequencies are read here, so moving a cursor changes the band and distortion
    // figures only with the next mapping.
    computeBandFigures(calc, channel);

    float top;
    if (dbScale) {
        top = levelScaleDb(smallest);
    } else {
        // The linear scale ends at a power of ten times 0.001 mW: a reference of 3.2 mW gives a
        // top of 10 mW.
        top = 0.001f;
        while (top < referenceLevel) {
            top *= 10.0f;
        }
        levelBottom = 0.0f;
    }
    levelTop = top;
    const float bottom = levelBottom;

    double range = static_cast<double>(top - bottom);
    if (range == 0.0) {
        range = 10.0;
    }
    const int h = plotHeight;
    const float correction = currentLevelCorrection();
    const float correctionDb =
        static_cast<float>(10.0 * std::log10(std::max(1e-15, static_cast<double>(correction))));
    std::vector<int16_t> &trace = traceY[channel];
    for (int i = 0; i < points; ++i) {
        const float value = displayValues[i];
        // The correction enters only the pixels; displayValues keeps the uncorrected level. With
        // top 0, bottom -100, a level of -50 dB and a correction of 2.22 (3.46 dB), the point lies
        // 46.54 / 100 * 600 = 279 pixels down.
        const float numerator = dbScale ? top - value - correctionDb : top - value * correction;
        trace[i] = clampedPixel(numerator / range * h, h);
    }
    if (!logFrequency && phaseShown && !phaseValues.empty()) {
        for (int i = 0; i < points; ++i) {
            // Maps phase from pi to -pi onto the full height, the factor being 1 / (2 pi): pi is
            // at the top, 0 about half way down.
            const float y = (3.141592f - phaseValues[i]) * 0.1591549f * static_cast<float>(h);
            traceY[2][i] = clampedPixel(y, h);
        }
    }
    mappedPoints = calc.binCount;

    // The new levelTop and levelBottom are already stored, which PlacePair needs to recompute each
    // cursor's level at its unchanged pixel. Only this channel's cursors are placed again.
    if (top != previousTop || bottom != previousBottom) {
        previousTop = top;
        previousBottom = bottom;
        SpectrumCursorSet &set = cursors[channel];
        for (int a = 0; a < 2; ++a) {
            PlacePair(channel, a, set.cursorX[a], set.cursorY[a]);
        }
        relayoutPending = 1;
        return true;
    }
    return false;
}

void SpectrumPlot::computeBandFigures(SpectrumCalculator &calc, int16_t channel)
{
    const SpectrumCursorSet &set = cursors[channel];
    const bool first = set.cursorX[0] != -1;
    const bool second = set.cursorX[1] != -1;
    if (first && second) {
        calc.band(set.cursorFrequency[0], set.cursorFrequency[1], nyquistFrequency);
        bandValue = dbScale ? decibels(1000.0f * calc.bandPower) : 1000.0f * calc.bandPower;
        bandValid = 1;
    } else {
        bandValid = 0;
    }
    // One cursor is enough for the distortion; the unset one takes part with its frequency of 0.
    if (first || second) {
        calc.band(set.cursorFrequency[0], set.cursorFrequency[1], nyquistFrequency);
        // The sums are formed in different orders; a band over every bin may come out a
        // rounding step above the total, which must not give the root of a negative ratio.
        const float outside = std::max(0.0f, calc.totalPower - calc.bandPower);
        // The root of a power ratio is an amplitude ratio, given in percent: a total of 1.01 with
        // 1.0 inside the band gives 100 * sqrt(0.01) = 10.
        distortion = 100.0f * std::sqrt(outside / calc.bandPower);
        distortionValid = 1;
    } else {
        distortion = 0.0f;
        distortionValid = 0;
    }
}

// The two coordinates are handled independently. Inside the plot the cursor is set, far outside it
// is removed, and in the strip between it keeps its old place, so a slight overshoot loses
// nothing. Since -1 lies in that strip, passing the stored position of an unset cursor is
// harmless.
void SpectrumPlot::PlacePair(int16_t channel, int a, int u, int v)
{
    SpectrumCursorSet &set = cursors[channel];
    const int w = plotWidth;
    const int h = plotHeight;
    if (u >= 0 && u <= w - 1) {
        set.cursorX[a] = static_cast<int16_t>(u);
        if (logFrequency) {
            float decade = 1.0f;
            int column = u;
            // Splits the pixel into decade and column: 300 is column 44 of the third decade, so
            // the frequency is 100 * 2.227 times the bottom one.
            while (column > 127) {
                decade *= 10.0f;
                column -= 128;
            }
            set.cursorFrequency[a] = decade * AntilogTable()[column] * frequencyBottom;
        } else {
            // The last bin is drawn at w - pixelsPerBin, so that pixel reads as the top frequency:
            // with 128 bins on 512 pixels, pixel 508 is the Nyquist frequency and 254 is half of
            // it.
            set.cursorFrequency[a] =
                static_cast<float>(u) / static_cast<float>(w - pixelsPerBin) * frequencyTop;
        }
    } else if (u < -20 || u > w + 30) {
        set.cursorX[a] = -1;
        set.cursorFrequency[a] = 0.0f;
    }
    if (v >= 0 && v <= h) {
        set.cursorY[a] = static_cast<int16_t>(v);
        // Pixel 0 is levelTop and pixel h is levelBottom, so the level is only right for the scale
        // in force when the cursor was placed.
        set.cursorLevel[a] =
            levelTop + (levelBottom - levelTop) * static_cast<float>(v) / static_cast<float>(h);
    } else if (v < -20 || v > h + 20) {
        set.cursorY[a] = -1;
        set.cursorLevel[a] = 0.0f;
    }
}

// The untouched coordinate is passed back as it is. An unset cursor is at -1, so left and up
// refuse to move it, while right and down set it at pixel 0.
bool SpectrumPlot::MoveActivePair(int16_t channel, int direction)
{
    const int a = activeCursorPair;
    const int x = cursors[channel].cursorX[a];
    const int y = cursors[channel].cursorY[a];
    switch (direction) {
    case 0:
        if (x <= 0) {
            return false;
        }
        PlacePair(channel, a, x - 1, y);
        return true;
    case 1:
        if (y <= 0) {
            return false;
        }
        PlacePair(channel, a, x, y - 1);
        return true;
    case 2:
        if (x >= plotWidth) {
            return false;
        }
        PlacePair(channel, a, x + 1, y);
        return true;
    case 3:
        if (y >= plotHeight) {
            return false;
        }
        PlacePair(channel, a, x, y + 1);
        return true;
    default:
        return false;
    }
}

std::string SpectrumPlot::StatusTextX(int16_t channel, int a) const
{
    const SpectrumCursorSet &set = cursors[channel];
    if (set.cursorX[a] == -1) {
        return a == 0 ? "X - Cursor 1" : "X - Cursor 2";
    }
    const double f = set.cursorFrequency[a];
    // The unit follows the size of the value: 1234567 Hz is written as 1.235 MHz, and 999 stays in
    // Hz.
    if (std::fabs(f) >= 1e6) {
        return printed("%8.3f MHz", f * 1e-6);
    }
    if (std::fabs(f) >= 1000.0) {
        return printed("%8.3f KHz", f * 1e-3);
    }
    return printed("%8.3f Hz", f);
}

std::string SpectrumPlot::StatusTextY(int16_t channel, int a) const
{
    const SpectrumCursorSet &set = cursors[channel];
    if (set.cursorY[a] == -1) {
        return a == 0 ? "Y - Cursor 1" : "Y - Cursor 2";
    }
    return printed(dbScale ? "%8.3f dB" : "%8.3f mW", set.cursorLevel[a]);
}

std::string SpectrumPlot::NyquistLabel() const
{
    const double f = nyquistFrequency;
    if (f >= 1e6) {
        return printed("%7.3f MHz      ", f * 1e-6);
    }
    if (f >= 1000.0) {
        return printed("%7.3f KHz      ", f * 1e-3);
    }
    return printed("%7.3f Hz      ", f);
}

std::string SpectrumPlot::LevelTopLabel() const
{
    return printed(" %7.3f  ", levelTop);
}

std::string SpectrumPlot::LevelBottomLabel() const
{
    // From -100 down one decimal is dropped, so that -100.00 takes the same seven characters as
    // -90.000.
    return printed(levelBottom > -100.0f ? "  %7.3f " : "  %7.2f ", levelBottom);
}

std::string SpectrumPlot::AveragingModeLabel(int16_t averagingMode)
{
    if (averagingMode == 0) {
        return "    Inst   ";
    }
    // The sign carries the mode: positive for averaging, negative for peak.
    return averagingMode > 0 ? "   Avg. " : "    Peak  ";
}

std::string SpectrumPlot::AverageCountText(int16_t averagingMode, int16_t averageCount)
{
    if (averagingMode == 0) {
        return std::string(15, ' ');
    }
    char text[32];
    // By the printf rules a precision of 0 prints a count of zero as blanks.
    FormatC(text, sizeof text, " %5.0d ", averageCount);
    return text;
}

std::string SpectrumPlot::BandLabel() const
{
    if (!bandValid) {
        return std::string(13, ' ');
    }
    return dbScale ? "  BW dB  " : "  BW mW  ";
}

std::string SpectrumPlot::BandValueText() const
{
    return bandValid ? printed(" %5.3f ", bandValue) : std::string(10, ' ');
}

std::string SpectrumPlot::DistortionLabel() const
{
    return distortionValid ? "  Dist.   " : std::string(14, ' ');
}

std::string SpectrumPlot::DistortionValueText() const
{
    return distortionValid ? printed("         %5.3f   ", distortion) : std::string(16, ' ');
}

std::string SpectrumPlot::SpectrumText(const SpectrumCalculator &calc) const
{
    std::string text;
    // Lists the bins the calculator holds, not those drawn, in its own watts rather than the
    // milliwatts of the plot. Frequencies start at 0: with 500 kHz and 128 bins the second row is
    // at 3906.250.
    const int bins = calc.binCount;
    text.reserve(static_cast<size_t>(bins) * 24);
    const double step = static_cast<double>(nyquistFrequency) / bins;
    double f = 0.0;
    char line[96];
    for (int k = 0; k < bins; ++k) {
        FormatC(line, sizeof line, "%7.3f, %7.3f\r\n", f, static_cast<double>(calc.binPower[k]));
        text += line;
        f += step;
    }
    return text;
}

void SpectrumPlot::MovePlotTo(int16_t left)
{
    // The right edge must move first, because the shift is taken from the old left edge. A plot
    // from 90 to 602 moved to 120 ends at 632.
    plotRect.right = static_cast<int16_t>(plotRect.right + left - plotRect.left);
    plotRect.left = left;
    leftMargin = left;
}

int SpectrumPlot::TracePointX(int i) const
{
    // The index must be below TracePointTotal. On the linear axis point i is bin i, at the left
    // edge of its pixels.
    return logFrequency ? plotRect.left + pointX[i] : plotRect.left + i * pixelsPerBin;
}

int SpectrumPlot::TracePointTotal() const
{
    return logFrequency ? pointCount : binsShown;
}
