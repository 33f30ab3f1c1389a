// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument build on the real libsigrok through its demo device, whose waves are tied to
// its own rate: A0 a square of 10 samples, A1 a sine of 20, A2 a triangle of 20, all of 10 V
// amplitude. The samples must follow them exactly after scaling, at every rate (no averaging
// where the demo runs at the sweep rate itself), with one channel and with two.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "sigrokfixture.h"

namespace {

using namespace sigroktest;

int16_t IndexOf(const DriverConfig *c, int32_t intervalNs)
{
    for (int16_t i = 0; i < c->sweepRateCount; ++i)
        if (c->sweepTable[i] == intervalNs)
            return i;
    ADD_FAILURE() << "no rate of " << intervalNs << " ns";
    return 0;
}

// The square: every sample at +-amplitude, five high then five low.
void ExpectSquare(const std::vector<int16_t> &s, int16_t amplitude, const std::string &what)
{
    ASSERT_GE(s.size(), 40u) << what;
    for (size_t n = 0; n < s.size(); ++n) {
        ASSERT_TRUE(s[n] == amplitude || s[n] == -amplitude || s[n] == -amplitude - 1) << what << " at " << n << ": " << s[n];
        if (n >= 10) {
            ASSERT_EQ(s[n], s[n - 10]) << what << " at " << n;
        }
        if (n >= 5) {
            ASSERT_NE(s[n] > 0, s[n - 5] > 0) << what << " at " << n;
        }
    }
}

// The sine of 20 samples at `peak` codes: each sample is the sine at its phase.
void ExpectSine(const std::vector<int16_t> &s, double peak, const std::string &what)
{
    ASSERT_GE(s.size(), 40u) << what;
    // The phase from where the samples cross zero going up.
    size_t zero = 0;
    while (zero + 1 < s.size() && !(s[zero] == 0 && s[zero + 1] > 0))
        ++zero;
    ASSERT_LT(zero, 20u) << what;
    for (size_t n = 0; n < s.size(); ++n) {
        const double want = peak * std::sin(2 * std::numbers::pi * (static_cast<double>(n) - zero) / 20.0);
        ASSERT_NEAR(s[n], std::clamp(want, -32768.0, 32767.0), 2.0) << what << " at " << n;
    }
}

TEST_F(InstrumentBuild, DemoChannelsFollowItsWavesAtEveryRateAndRange)
{
    const DriverConfig *c = Open("demo");
    EXPECT_EQ(DVRKIND(), TRAXIS_KIND_INSTRUMENT);
    ASSERT_EQ(c->hardwareType, TRAXIS_TYPE_D);
    ASSERT_EQ(c->rangeCount, 11);
    EXPECT_EQ(c->rangeTable[0], 20000);
    EXPECT_EQ(c->rangeTable[10], 10);
    struct Case {
        int32_t intervalNs;
        int16_t mask;
        int16_t range;
    };
    // Streaming and block rates, one channel and two, the 20 V and the 10 V range.
    for (const Case k : {Case{1, 3, 0}, Case{100, 1, 0}, Case{1000, 3, 0}, Case{50000, 3, 1},
                         Case{500000, 1, 0}}) {
        const std::string what = std::to_string(k.intervalNs) + " ns, mask " +
                                 std::to_string(k.mask) + ", range " + std::to_string(k.range);
        Settings(IndexOf(c, k.intervalNs), 200, k.mask, k.range);
        const Sweep s = Collect(0, 200);
        ASSERT_TRUE(s.complete) << what;
        // 10 V is half of 20 V (16384 codes), the whole of 10 V (clipped at 32767).
        const int16_t square = k.range == 0 ? 16384 : 32767;
        ExpectSquare(s.ch1, square, what);
        if (k.mask == 3)
            ExpectSine(s.ch2, k.range == 0 ? 16384.0 : 32768.0, what);
        else
            EXPECT_EQ(*std::max_element(s.ch2.begin(), s.ch2.end()), 0) << what;
    }
}

TEST_F(InstrumentBuild, DemoChannelsAsNamedAndTheTriangle)
{
    setenv("TRAXIS_SIGROK_CHANNELS", "A2,A0", 1);
    const DriverConfig *c = Open("demo");
    Settings(IndexOf(c, 1000), 200, 3, 0);
    const Sweep s = Collect(0, 200);
    ASSERT_TRUE(s.complete);
    ExpectSquare(s.ch2, 16384, "A0 on CH 2");
    // The triangle rises and falls by a tenth of its 20 V span a sample.
    for (size_t n = 1; n < s.ch1.size(); ++n)
        ASSERT_NEAR(std::abs(s.ch1[n] - s.ch1[n - 1]), 3277, 2) << n;
}

TEST_F(InstrumentBuild, DemoSoftwareTriggerOnEitherSourceAndSlope)
{
    const DriverConfig *c = Open("demo");
    struct Case {
        int16_t source, mode, level;
        int16_t first; // the first sample of the sweep on the source channel
    };
    // The square crosses 0 from -16384 to 16384; the sine passes 4.84 V (25 %) between 3.09
    // and 5.88 V, -4.84 V between -5.88 and -3.09 V.
    for (const Case k : {Case{0, 1, 0, 16384}, Case{0, 2, 0, -16384}, Case{1, 1, 25, 9630},
                         Case{1, 2, 25, 5063}, Case{1, 1, -25, -5063}, Case{1, 2, -25, -9630}}) {
        Settings(IndexOf(c, 1000), 100, 3, 0, 1, k.mode, k.level, k.source);
        for (int sweep = 0; sweep < 3; ++sweep) {
            const Sweep s = Collect(0, 100);
            ASSERT_TRUE(s.complete);
            const std::vector<int16_t> &on = k.source == 0 ? s.ch1 : s.ch2;
            EXPECT_NEAR(on[0], k.first, 1) << "source " << k.source << " mode " << k.mode
                                           << " level " << k.level;
        }
    }
}

TEST_F(InstrumentBuild, DemoSweepDelayCountsFromTheTrigger)
{
    const DriverConfig *c = Open("demo");
    // 50 us a sample with one channel: a delay unit of 250 us is five samples, half the
    // square's period.
    for (const auto &[delay, high] : {std::pair{0, true}, {1, false}, {2, true}, {3, false}}) {
        Settings(IndexOf(c, 50000), 100, 1, 0, 1, 1, 0, 0);
        const Sweep s = Collect(static_cast<int16_t>(delay), 100);
        ASSERT_TRUE(s.complete);
        EXPECT_EQ(s.ch1[0] > 0, high) << "delay " << delay;
        ExpectSquare(s.ch1, 16384, "delay " + std::to_string(delay));
    }
}

TEST_F(InstrumentBuild, NoDeviceNamesWhatWasScanned)
{
    testing::internal::CaptureStderr();
    const DriverConfig *c = Open("");
    const std::string said = testing::internal::GetCapturedStderr();
    // CI has no instruments and no permissions: the scan returns nothing, gracefully.
    if (c->hardwareType != -1)
        GTEST_SKIP() << "an instrument is attached";
    EXPECT_NE(said.find("hantek-6xxx"), std::string::npos) << said;
    EXPECT_NE(said.find("rigol-ds"), std::string::npos) << said;
    EXPECT_NE(said.find("TRAXIS_SIGROK_DEVICE=demo"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    ASSERT_NE(c->sweepTable, nullptr);

    testing::internal::CaptureStderr();
    c = Open("no-such-driver");
    const std::string unknown = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->hardwareType, -1);
    EXPECT_NE(unknown.find("no-such-driver"), std::string::npos) << unknown;
    EXPECT_EQ(std::count(unknown.begin(), unknown.end(), '\n'), 1) << unknown;
}

} // namespace
