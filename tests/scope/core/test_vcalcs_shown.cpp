// SPDX-License-Identifier: GPL-3.0-or-later
// Invert and ADD: the shown voltage of a channel and the figures measured on it, with probe
// factors, offsets and calibration in play.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"

namespace {

// Checks what a channel shows when it is inverted or added to the other one. The fixture fills a
// document with two in-phase square waves on differently scaled channels, and ShownLevel() works
// out the expected high and low voltages from the settings alone. The parameterized test compares
// these with ShownChannel and, for derived channels, with the figures from Measure(). A separate
// test covers which channels must be acquired and how many samples a sum has. Hardware, settings
// and document state are global, so each test resets them first.
struct ShownCase {
    const char *name;
    int16_t mode1, mode2;
    int32_t codeCount;
    int16_t amp1, amp2; // square waves of these codes, period 100 samples, in phase
};

// Volts of one level of a channel as the log file writes it.
double LevelVolts(const ChannelSettings &ch, int32_t codeCount, int code)
{
    // A calibration gain of 0 counts as 1. Offsets are added before the probe factor applies: at
    // 1500 mV and 256 codes, without calibration, 40 codes are 0.46875 V, and with a 0.5 V offset
    // and a x10 probe (0.46875 + 0.5) * 10 = 9.6875 V.
    const double gain = ch.FullScaleMv() * (ch.calGain == 0.0f ? 1.0 : ch.calGain) * 0.002 / codeCount;
    return (code * gain + ch.offsetVolts + ch.calOffsetVolts) * ch.ProbeFactor();
}

class ShownTest : public ::testing::TestWithParam<ShownCase> {
protected:
    void SetUp() override
    {
        hardwareSelection().Reset();
        settingsState().Reset();
        documentState().Reset();
        const ShownCase &c = GetParam();
        // Has to follow the Reset() calls above, which act on the same global state.
        hardwareSelection().codeCount = c.codeCount;
        for (int ch = 0; ch < 2; ++ch)
            doc.AllocateBuffer(ch, 1000);
        ChannelSettings &a = doc.channelSettings[0], &b = doc.channelSettings[1];
        a.channelIndex = 0;
        b.channelIndex = 1;
        a.rangeIndex = 4; // 1500 mV
        a.probeIndex = 1; // x10
        a.offsetVolts = 0.5f;
        b.rangeIndex = 2; // 6000 mV
        b.offsetVolts = -0.25f;
        b.calGain = 1.25f;
        b.calOffsetVolts = 0.125f;
        a.channelMode = c.mode1;
        b.channelMode = c.mode2;
        doc.sweepSettings.sweepLength = 500;
        doc.sweepSettings.samplePeriodNs = 1000000;
        for (int i = 0; i < 500; ++i) {
            // The shift by 25 makes samples 0 to 24 high and 25 to 74 low, so sample 0 is high and
            // sample 30 low, as the test expects. The 500 samples hold five whole periods, half of
            // them high.
            const bool high = (i + 25) % 100 < 50;
            doc.sampleBuffers[0][static_cast<size_t>(i)] = static_cast<int16_t>(high ? c.amp1 : -c.amp1);
            doc.sampleBuffers[1][static_cast<size_t>(i)] = static_cast<int16_t>(high ? c.amp2 : -c.amp2);
        }
        doc.samplesRead[0] = doc.samplesRead[1] = 500;
    }

    // The shown level of channel `c` while the square waves are high (or low).
    double ShownLevel(int c, bool high) const
    {
        const ShownCase &k = GetParam();
        const double v1 = LevelVolts(doc.channelSettings[0], k.codeCount, high ? k.amp1 : -k.amp1);
        const double v2 = LevelVolts(doc.channelSettings[1], k.codeCount, high ? k.amp2 : -k.amp2);
        const int16_t mode = c == 0 ? k.mode1 : k.mode2;
        const double own = c == 0 ? v1 : v2;
        const int16_t other = c == 0 ? k.mode2 : k.mode1;
        // An inverted partner enters the sum negated, which makes ADD with INVERT a difference. A
        // partner that is itself in ADD contributes its own voltage, not its sum.
        const double sum = c == 0 ? v1 + (other == MODE_INVERT ? -v2 : v2) : v2 + (other == MODE_INVERT ? -v1 : v1);
        return mode == MODE_INVERT ? -own : mode == MODE_ADD ? sum : own;
    }

    CTraxisDoc doc;
};

TEST_P(ShownTest, TheShownVoltageAndItsFiguresFollowTheMode)
{
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const ShownChannel shown(doc, c, GetParam().codeCount);
        const double hi = ShownLevel(c, true), lo = ShownLevel(c, false);
        EXPECT_NEAR(shown.Volts(0), hi, 1e-4 * std::fabs(hi) + 1e-6);
        EXPECT_NEAR(shown.Volts(30), lo, 1e-4 * std::fabs(lo) + 1e-6);
        if (!shown.Derived())
            continue;
        // The trace's frame: the code that shows that voltage on the channel's own range.
        const SampleVolts own = ChannelSampleVolts(doc.channelSettings[c], GetParam().codeCount);
        // Inversion turns the sign of the offset as well, so the code is not simply negated. For
        // 9.6875 V shown as -9.6875 V, own(0) is 5 V and a code is worth 0.1171875 V, giving about
        // -125.33 instead of -40.
        EXPECT_NEAR(own(0) + own.gain * own.probe * shown.Code(0), hi, 1e-3);

        MeasurementRecord r;
        // Measure() takes the channel from the record, and a new record's default number need not
        // be this one.
        r.channel = static_cast<int16_t>(c);
        Measure(r, doc);
        // Scaled by both levels together, so that the tolerance does not collapse when one of them
        // is near zero.
        const double tol = 1e-4 * (std::fabs(hi) + std::fabs(lo)) + 1e-6;
        // Inversion can make the "high" level the lower one, hence max and min.
        EXPECT_NEAR(r.peakVolts, std::max(hi, lo), tol);
        EXPECT_NEAR(r.minVolts, std::min(hi, lo), tol);
        EXPECT_NEAR(r.peakToPeakVolts, std::fabs(hi - lo), tol);
        EXPECT_NEAR(r.dcVolts, (hi + lo) / 2, tol);
        // Holds because high and low samples are equally many; the mean above relies on the same
        // balance.
        EXPECT_NEAR(r.rmsVolts, std::sqrt((hi * hi + lo * lo) / 2), tol);
        EXPECT_FLOAT_EQ(r.frequencyHz, 10.0f);
        EXPECT_FLOAT_EQ(r.periodSeconds, 0.1f);
        EXPECT_EQ(r.sampleCount, 500);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ShownTest,
    ::testing::Values(ShownCase{"OnAndOn", MODE_ON, MODE_ON, 256, 40, 20},
                      ShownCase{"InvertOne", MODE_INVERT, MODE_ON, 256, 40, 20},
                      ShownCase{"InvertBoth", MODE_INVERT, MODE_INVERT, 256, 40, 20},
                      ShownCase{"Difference", MODE_ADD, MODE_INVERT, 256, 40, 20},
                      ShownCase{"BothSum", MODE_ADD, MODE_ADD, 256, 40, 20},
                      // Two full-scale 16-bit waves: the sum is not clipped in the figures.
                      ShownCase{"SumBeyondFullScale", MODE_ADD, MODE_ON, 65536, 32000, 32000}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ShownChannelTest, ASumNeedsBothChannelsAndIsAcquiredWhateverTheOtherShows)
{
    hardwareSelection().Reset();
    settingsState().Reset();
    documentState().Reset();
    CTraxisDoc doc;
    doc.AllocateBuffer(0, 600);
    doc.AllocateBuffer(1, 600);
    doc.channelSettings[1].channelIndex = 1;
    documentState().liveDocument = documentState().currentDocument = &doc;
    SetChannelMode(MODE_ADD, doc.channelSettings[0]);
    SetChannelMode(MODE_OFF, doc.channelSettings[1]);
    EXPECT_EQ(settingsState().channelEnableMask, 1);
    // The mask has one bit per channel. Channel 1 is off and missing from the enable mask, yet the
    // sum on channel 0 needs its samples, so 1 becomes 3.
    EXPECT_EQ(AcquiredChannelMask(), 3);
    SetChannelMode(MODE_ON, doc.channelSettings[0]);
    EXPECT_EQ(AcquiredChannelMask(), 1);

    // Only the samples both channels hold are summed.
    doc.channelSettings[0].channelMode = MODE_ADD;
    doc.samplesRead[0] = 600;
    doc.samplesRead[1] = 120;
    EXPECT_EQ(ShownChannel(doc, 0, 256).Available(), 120);
    doc.channelSettings[0].channelMode = MODE_INVERT;
    // Inversion uses only the channel's own samples, so the partner's 120 no longer limit it.
    EXPECT_EQ(ShownChannel(doc, 0, 256).Available(), 600);
    // The global state still points at the local document, which is destroyed when the test
    // returns.
    documentState().Reset();
}

} // namespace
