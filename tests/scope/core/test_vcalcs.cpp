// SPDX-License-Identifier: GPL-3.0-or-later
// Waveform measurements and the number formats.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scope/core/vcalcs.h"

namespace {

// Feeds synthetic sample codes to the measurement code and compares the record with values worked
// out by hand, then checks the text formats. StandardInput() describes a window at 1 ms per sample
// in which one code is 2 V / 256 = 0.0078125 V, and tests change single fields from there.
// MeasureOf() passes only the data pointer, so the available count in the input is what bounds the
// reads and must not exceed the vector's size.
MeasureInput StandardInput(int32_t samples)
{
    MeasureInput in;
    in.sweepLength = samples;
    in.available = samples;
    in.samplePeriodNs = 1000000; // 1 ms
    in.fullScaleMv = 1000;       // 2 V across 256 codes
    return in;
}

MeasurementRecord MeasureOf(const std::vector<int16_t> &s, const MeasureInput &in)
{
    MeasurementRecord r;
    MeasureSamples(r, s.data(), in);
    return r;
}

TEST(Measure, ASmallOrConstantSignalHasNoPeriod)
{
    // A swing of 8 codes still counts as too small for a period, although its peak-to-peak of
    // 0.0625 V is reported.
    for (int16_t swing : {0, 8}) {
        std::vector<int16_t> s(500);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<int16_t>((i / 7) % 2 ? 10 + swing : 10);
        const MeasurementRecord r = MeasureOf(s, StandardInput(500));
        EXPECT_EQ(r.periodSeconds, 0.0f);
        EXPECT_EQ(r.frequencyHz, 0.0f);
        EXPECT_FLOAT_EQ(r.peakToPeakVolts, swing * 2.0f / 256);
        EXPECT_EQ(r.sampleCount, 500);
    }
}

TEST(Measure, TwoCrossingsGiveAPeriodButNoFrequency)
{
    // The level changes at samples 100 and 350, so the period is the 250 samples between them, or
    // 0.25 s.
    std::vector<int16_t> s(500, -20);
    std::fill(s.begin() + 100, s.begin() + 350, 20);
    const MeasurementRecord r = MeasureOf(s, StandardInput(500));
    EXPECT_FLOAT_EQ(r.periodSeconds, 0.250f);
    EXPECT_EQ(r.frequencyHz, 0.0f);
}

TEST(Measure, TheSampleIntervalIsTheFloatNearestItsSeconds)
{
    // A square wave of exactly 100 samples per period at 1 ms per sample: the results carry
    // the rounding of 0.001 s to float and nothing more.
    std::vector<int16_t> s(500);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>((i / 50) % 2 ? 20 : -20);
    const MeasurementRecord r = MeasureOf(s, StandardInput(500));
    // Compared exactly, so the order of the float operations matters: the interval times 100
    // samples, and 0.01 cycles per sample divided by the interval.
    EXPECT_EQ(r.periodSeconds, 0.001f * 100.0f);
    EXPECT_EQ(r.frequencyHz, 0.01f / 0.001f);
}

TEST(Measure, ASineOfTenCrossingsUsesFourWholeCyclesForPeriodDcAndRms)
{
    std::vector<int16_t> s(500);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>(std::lround(100 * std::sin(2 * M_PI * (i + 0.5) / 100)) + 4);
    const MeasurementRecord r = MeasureOf(s, StandardInput(500));
    EXPECT_NEAR(r.periodSeconds, 0.100f, 0.0015f);
    EXPECT_NEAR(r.frequencyHz, 10.0f, 0.15f);
    // DC over whole cycles is the offset of 4 codes.
    EXPECT_NEAR(r.dcVolts, 4 * 2.0f / 256, 0.002f);
    // The rms of a sine with an offset is sqrt(A * A / 2 + offset * offset): sqrt(5000 + 16) =
    // 70.8 codes, about 0.553 V.
    EXPECT_NEAR(r.rmsVolts, std::sqrt(100.0 * 100 / 2 + 16) * 2.0 / 256, 0.005);
    EXPECT_NEAR(r.levelDb, 20 * std::log10(r.rmsVolts / std::sqrt(0.6)), 1e-4);
}

TEST(Measure, ThreeCrossingsWithinAShortSpanKeepDcOverTheWholeWindow)
{
    std::vector<int16_t> s(500, -30);
    std::fill(s.begin() + 50, s.begin() + 125, 30);
    std::fill(s.begin() + 200, s.end(), 30);
    const MeasurementRecord r = MeasureOf(s, StandardInput(500));
    EXPECT_FLOAT_EQ(r.periodSeconds, 0.150f); // crossings at 50, 125, 200
    EXPECT_FLOAT_EQ(r.frequencyHz, 1.0f / 0.150f);
    // The whole window has 375 high and 125 low samples, a mean of 15 codes. The single cycle from
    // 50 to 200 would average 0, so the two ways of computing DC cannot be confused.
    double sum = 0;
    for (int16_t v : s)
        sum += v;
    EXPECT_FLOAT_EQ(r.dcVolts, float(sum / 500) * 2.0f / 256);
}

TEST(Measure, OffsetEntersEveryVoltageAndANegativeRmsGivesMinus280Db)
{
    std::vector<int16_t> s(500, 1);
    MeasureInput in = StandardInput(500);
    in.offsetVolts = -2.0f;
    const MeasurementRecord r = MeasureOf(s, in);
    // The offset is added after the root is taken, which is how an rms can be negative: about
    // -1.992 V here. No logarithm exists for that, hence the fixed level.
    EXPECT_LT(r.rmsVolts, 0.0f);
    EXPECT_FLOAT_EQ(r.levelDb, -280.0f);
    EXPECT_FLOAT_EQ(r.peakVolts, -2.0f + 2.0f / 256);
}

TEST(Measure, TheWindowEndsWhereTheAcquiredSamplesEnd)
{
    // Exactly sized buffer: any read past it is caught by the address sanitizer.
    std::vector<int16_t> s(600, 5);
    MeasureInput in = StandardInput(600);
    in.displayLoc = 4; // from sample 200, 600 long: only 400 exist
    EXPECT_EQ(MeasureOf(s, in).sampleCount, 400);
    // The window starts at sample 200, beyond the 150 acquired, so the count must stop at 0 rather
    // than become -50.
    in.available = 150; // fewer acquired than the window's start
    const MeasurementRecord none = MeasureOf(s, in);
    EXPECT_EQ(none.sampleCount, 0);
    EXPECT_EQ(none.rmsVolts, 0.0f);
}

TEST(Measure, SixteenBitCodesKeepTheirFullPeakToPeak)
{
    std::vector<int16_t> s(500, -32768);
    s[10] = 32767;
    MeasureInput in = StandardInput(500);
    in.codeCount = 65536;
    const MeasurementRecord r = MeasureOf(s, in);
    // The difference of 65535 codes does not fit in 16 bits, so it has to be formed in a wider
    // type.
    EXPECT_FLOAT_EQ(r.peakToPeakVolts, 65535 * (2.0f / 65536));
    EXPECT_FLOAT_EQ(r.minVolts, -32768 * (2.0f / 65536));
}

TEST(Measure, RecordsMadeInPairsGetChannelsZeroAndOne)
{
    MeasurementRecord pair[2];
    // Only the relation within the pair is checked, not which of the two records gets channel 0.
    EXPECT_EQ(pair[1].channel, 1 - pair[0].channel);
    EXPECT_EQ(liveMeasurements()[0].channel, 0);
    EXPECT_EQ(liveMeasurements()[1].channel, 1);
}

struct FormatCase {
    std::string (*format)(float);
    float value;
    const char *text;
};

TEST(Format, UnitPrefixesFollowTheMagnitude)
{
    // Padding is part of the expected text. Time picks its unit by the signed value, so -1 s comes
    // out in uSec, while volts go by magnitude and -2 V stays in V.
    const FormatCase cases[] = {
        {FormatTime, 2.5f, "  2.500 Sec      "},
        {FormatTime, 0.5f, "500.000 mSec      "},
        {FormatTime, 0.0005f, "500.000 uSec      "},
        {FormatTime, -1.0f, "-1000000.000 uSec      "},
        {FormatFrequency, 2.5e6f, "  2.500 MHz"},
        {FormatFrequency, 1000.0f, "  1.000 KHz "},
        {FormatFrequency, 50.0f, " 50.000 Hz   "},
        {FormatVolts, 1500.0f, "  1.500 kV "},
        {FormatVolts, -2.0f, " -2.000 V "},
        {FormatVolts, -0.25f, "-250.000 mV    "},
        {FormatVolts, 0.0005f, "500.000 uV    "},
        {FormatDecibels, -3.0f, " -3.000 dB "},
        {FormatMilliwatts, 0.125f, "  0.125 mW "},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(c.format(c.value), c.text) << c.value;
    char small[8];
    FormatTime(small, sizeof small, 2.5f);
    // Output is cut to the buffer: seven characters and the terminator.
    EXPECT_STREQ(small, "  2.500");
}

} // namespace
