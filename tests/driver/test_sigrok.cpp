// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument build's mapping of a device's option lists, and the build through its
// exports against a fake device: what the demo cannot show (rate lists, V/div, coupling,
// hardware trigger, a device that vanishes or is busy).
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "driver/sigrok/mapping.h"
#include "fakeinstrument.h"
#include "sigrokfixture.h"

namespace {

using namespace sigroktest;
using traxisdrv::BuildInstrumentTables;
using traxisdrv::InstrumentInfo;
using traxisdrv::InstrumentTables;

const int kFirstTwo[2] = {0, 1};

InstrumentInfo Generator(uint64_t rateMin, uint64_t rateMax, double largestVolts)
{
    InstrumentInfo info;
    info.driver = "gen";
    info.analog = {{"A0", {}, {}, largestVolts}, {"A1", {}, {}, largestVolts}};
    info.rateMin = rateMin;
    info.rateMax = rateMax;
    info.rateStep = 1;
    info.sampleRateSettable = true;
    info.limitSamples = true;
    return info;
}

// Every rate of a table is reached exactly: the interval times the device's rate over the
// decimation is one second, so the time axis and every frequency readout are right.
void ExpectExactTimeAxis(const InstrumentTables &t)
{
    ASSERT_GT(t.capture.rateCount, 0);
    for (int i = 0; i < t.capture.rateCount; ++i) {
        const auto &plan = t.rate[i];
        if (plan.timebase >= 0)
            continue;
        const double seconds = t.capture.sweepNs[i] * 1e-9 * static_cast<double>(plan.deviceRateHz) /
                               t.capture.decimation[i];
        EXPECT_NEAR(seconds, 1.0, 1e-12) << "rate " << i;
        if (i > 0) {
            EXPECT_GT(t.capture.sweepNs[i - 1], t.capture.sweepNs[i]) << "slowest first";
        }
    }
    EXPECT_EQ(t.capture.sweepNs[t.capture.rateCount], 0);
}

TEST(InstrumentMapping, RateListKeepsWholeIntervalsAndDecimatesBelowTheSlowest)
{
    const InstrumentTables t = BuildInstrumentTables(BenchScope(), kFirstTwo);
    ExpectExactTimeAxis(t);
    std::vector<int32_t> ns(t.capture.sweepNs, t.capture.sweepNs + t.capture.rateCount);
    // 48, 24 and 16 MHz have no whole-nanosecond interval: left out; 8 MHz (125 ns) is the
    // fastest; 20 kHz (50 us) the slowest the device gives, 2 s the slowest in the table.
    EXPECT_EQ(ns.back(), 125);
    EXPECT_EQ(ns.front(), 2000000000);
    for (int32_t bad : {21, 42, 62, 63})
        EXPECT_EQ(std::count(ns.begin(), ns.end(), bad), 0);
    const auto at = [&](int32_t interval) {
        return static_cast<int>(std::find(ns.begin(), ns.end(), interval) - ns.begin());
    };
    ASSERT_LT(at(50000), t.capture.rateCount);
    EXPECT_EQ(t.rate[at(50000)].deviceRateHz, 20000u);
    EXPECT_EQ(t.capture.decimation[at(50000)], 1u);
    ASSERT_LT(at(1000000), t.capture.rateCount);
    EXPECT_EQ(t.rate[at(1000000)].deviceRateHz, 20000u);
    EXPECT_EQ(t.capture.decimation[at(1000000)], 20u);
    // Hardware trigger: every rate is captured whole.
    EXPECT_EQ(t.capture.firstBlockRate, 0);
}

TEST(InstrumentMapping, RateRangeGetsTheOneTwoFiveSeriesInsideIt)
{
    const InstrumentTables t = BuildInstrumentTables(Generator(1, 1000000000, 10.0), kFirstTwo);
    ExpectExactTimeAxis(t);
    const std::vector<int32_t> want = {1000000, 500000, 200000, 100000, 50000, 20000, 10000,
                                       5000,    2000,   1000,   500,    200,   100,   50,
                                       20,      10,     5,      2,      1};
    EXPECT_EQ(std::vector<int32_t>(t.capture.sweepNs, t.capture.sweepNs + t.capture.rateCount), want);
    for (int i = 0; i < t.capture.rateCount; ++i)
        EXPECT_EQ(t.capture.decimation[i], 1u) << "the device runs at the sweep rate itself";
    // Streaming from 300 us per sample on.
    EXPECT_EQ(t.capture.firstBlockRate, 2);
    // With two channels (type D doubles the interval) the device runs at half the rate
    // where it can, and averages pairs where it cannot.
    EXPECT_EQ(t.rate[0].dualRateHz, 500u);
    EXPECT_EQ(t.capture.dualDecimation[0], 1u);

    // A range that starts above 1 kHz reaches the slow rates by averaging its slowest.
    const InstrumentTables fast = BuildInstrumentTables(Generator(100000, 1000000000, 10.0), kFirstTwo);
    ExpectExactTimeAxis(fast);
    EXPECT_EQ(fast.capture.sweepNs[0], 1000000);
    EXPECT_EQ(fast.rate[0].deviceRateHz, 100000u);
    EXPECT_EQ(fast.capture.decimation[0], 100u);
}

TEST(InstrumentMapping, RangesFromVoltsPerDivisionOrASoftwareLadder)
{
    // V/div x 8 divisions, largest first; 80 V is more than a range can hold.
    const InstrumentTables scope = BuildInstrumentTables(BenchScope(), kFirstTwo);
    EXPECT_TRUE(scope.hardwareRanges);
    EXPECT_EQ(scope.hardwareType, TRAXIS_TYPE_8BIT);
    const std::vector<uint16_t> want = {40000, 16000, 8000, 4000, 1600, 800, 400, 160, 80, 40, 16};
    ASSERT_EQ(std::vector<uint16_t>(scope.capture.rangeMv, scope.capture.rangeMv + scope.capture.rangeCount), want);
    EXPECT_EQ(scope.vdiv[0][0], 10); // 5 V/div
    EXPECT_EQ(scope.vdiv[1][0], 10);
    EXPECT_DOUBLE_EQ(scope.fullScaleVolts[0][want.size() - 1], 0.016);

    struct Case {
        double largestVolts;
        uint16_t top;
        int count;
    };
    for (const Case c : {Case{10.0, 20000, 11}, Case{3.0, 5000, 9}, Case{0.004, 10, 1}, Case{0.0, 20000, 11}}) {
        const InstrumentTables t = BuildInstrumentTables(Generator(1, 1000000, c.largestVolts), kFirstTwo);
        EXPECT_FALSE(t.hardwareRanges);
        EXPECT_EQ(t.hardwareType, TRAXIS_TYPE_D);
        EXPECT_EQ(t.capture.rangeMv[0], c.top) << c.largestVolts;
        EXPECT_EQ(t.capture.rangeCount, c.count) << c.largestVolts;
        EXPECT_EQ(t.capture.rangeMv[t.capture.rangeCount - 1], 10);
    }
}

TEST(InstrumentMapping, CouplingAndTriggerOnlyWhereTheDeviceListsThem)
{
    InstrumentInfo info = BenchScope();
    InstrumentTables t = BuildInstrumentTables(info, kFirstTwo);
    EXPECT_TRUE(t.hardwareTrigger);
    EXPECT_EQ(t.triggerSource[0], 0);
    EXPECT_EQ(t.triggerSource[1], 1);
    EXPECT_EQ(t.triggerSource[2], 2);
    EXPECT_EQ(t.slopeRising, 0);
    EXPECT_EQ(t.slopeFalling, 1);
    EXPECT_EQ(t.couplingAc[0], 0);
    EXPECT_EQ(t.couplingDc[1], 1);

    info.triggerLevel = false; // a source and slope without a level is no analog trigger
    info.analog[1].couplings = {"DC"};
    t = BuildInstrumentTables(info, kFirstTwo);
    EXPECT_FALSE(t.hardwareTrigger);
    EXPECT_EQ(t.couplingAc[1], -1);
    EXPECT_GT(t.capture.firstBlockRate, 0) << "without a hardware trigger slow rates stream";
}

TEST(InstrumentMapping, TimebaseDrivenScopesTakeTheRateTheDeviceReports)
{
    InstrumentInfo info = BenchScope();
    info.rates.clear();
    info.sampleRateSettable = false;
    info.timebases = {{1, 1000}, {1, 1000000}, {1, 3000000}};
    // 1 ms/div: 100 kHz; 1 us/div: 1 GHz; 333 ns/div: 3 GHz, no whole interval.
    const InstrumentTables t = BuildInstrumentTables(info, kFirstTwo, {100000, 1000000000, 3000000000});
    ASSERT_EQ(t.capture.rateCount, 2);
    EXPECT_EQ(t.capture.sweepNs[0], 10000);
    EXPECT_EQ(t.rate[0].timebase, 0);
    EXPECT_EQ(t.capture.sweepNs[1], 1);
    EXPECT_EQ(t.rate[1].timebase, 1);
}

TEST(InstrumentMapping, ChannelsByNameOrTheFirstTwo)
{
    InstrumentInfo info = Generator(1, 1000, 1.0);
    info.analog.push_back({"A2", {}, {}, 1.0});
    struct Case {
        const char *names;
        bool ok;
        int first, second;
    };
    for (const Case c : {Case{"", true, 0, 1}, Case{"A0,A2", true, 0, 2}, Case{"a2", true, 2, 2},
                         Case{"A2,A0", true, 2, 0}, Case{"A0,B7", false, 0, 0},
                         Case{"A0,A1,A2", false, 0, 0}, Case{",A1", false, 0, 0}}) {
        int chosen[2] = {-1, -1};
        std::string error;
        EXPECT_EQ(traxisdrv::ChooseChannels(info, c.names, chosen, error), c.ok) << c.names;
        if (c.ok) {
            EXPECT_EQ(chosen[0], c.first) << c.names;
            EXPECT_EQ(chosen[1], c.second) << c.names;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(InstrumentMapping, FaultsFromTheLibrarysLog)
{
    struct Case {
        const char *line;
        const char *says;
    };
    for (const Case c : {Case{"hantek-6xxx: Unable to open device: LIBUSB_ERROR_ACCESS.", "plugdev"},
                         Case{"resource: Failed to open resource 'fx2lafw-hantek-6022be.fw'.", "sigrok-firmware-fx2lafw"},
                         Case{"usb: Failed to claim interface: LIBUSB_ERROR_BUSY.", "busy"},
                         Case{"rigol-ds: Read error: Connection refused", "gone"},
                         Case{"hantek-dso: LIBUSB_ERROR_NO_DEVICE", "gone"}}) {
        const std::string line = traxisdrv::DescribeFault({"first", c.line});
        EXPECT_NE(line.find(c.says), std::string::npos) << c.line << " -> " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
    }
    EXPECT_TRUE(traxisdrv::DescribeFault({"something unrelated"}).empty());
}

class FakeDevice : public InstrumentBuild {
protected:
    void SetUp() override
    {
        InstrumentBuild::SetUp();
        fake.info = BenchScope();
        traxisdrv::UseInstrument(&fake);
    }
    FakeInstrument fake;
};

TEST_F(FakeDevice, SettingsReachTheDeviceFromItsOwnLists)
{
    const DriverConfig *c = Open("fake-scope");
    ASSERT_EQ(c->hardwareType, TRAXIS_TYPE_8BIT);
    const int16_t fast = static_cast<int16_t>(c->sweepRateCount - 1); // 125 ns: 8 MHz
    Settings(fast, 1000, 3, /*range*/ 2, /*coupling AC*/ 0, /*rising*/ 1, /*level*/ 50, /*CH 2*/ 1);
    const Sweep s = Collect(0, 1000);
    ASSERT_TRUE(s.complete);
    const traxisdrv::InstrumentSettings got = fake.Last();
    EXPECT_EQ(got.rateHz, 8000000u);
    EXPECT_EQ(got.vdiv[0], 8); // range 2: 8 V full scale, 1 V/div
    EXPECT_EQ(got.coupling[0], 0);
    EXPECT_EQ(got.triggerSource, 1);
    EXPECT_EQ(got.triggerSlope, 0);
    EXPECT_DOUBLE_EQ(got.triggerLevelVolts, 4.0); // 50 % of 8 V
    EXPECT_DOUBLE_EQ(got.triggerPosition, 0.0);
    EXPECT_GE(got.limitSamples, 1000u);
    // The device triggered: the sweep is its capture from the start, 1 mV a sample on an
    // 8 V full scale of 256 codes.
    for (size_t k = 0; k < 40; ++k) {
        EXPECT_EQ(s.ch1[k], std::lround(k * 0.001 * 128 / 8.0)) << k;
        EXPECT_EQ(s.ch2[k], -s.ch1[k]) << k;
    }
    EXPECT_EQ(s.ch1[999], 16); // 0.999 V; clipped codes stay at 127 beyond 8 V

    // DC coupling and the external trigger, falling.
    Settings(fast, 1000, 3, 2, 1, 2, -25, 2);
    ASSERT_TRUE(Collect(0, 1000).complete);
    EXPECT_EQ(fake.Last().coupling[1], 1);
    EXPECT_EQ(fake.Last().triggerSource, 2);
    EXPECT_EQ(fake.Last().triggerSlope, 1);
    EXPECT_DOUBLE_EQ(fake.Last().triggerLevelVolts, -2.0);
}

TEST_F(FakeDevice, SlowRatesAverageTheSlowestDeviceRate)
{
    const DriverConfig *c = Open("fake-scope");
    std::vector<int32_t> ns(c->sweepTable, c->sweepTable + c->sweepRateCount);
    const int16_t index = static_cast<int16_t>(std::find(ns.begin(), ns.end(), 200000) - ns.begin());
    ASSERT_LT(index, c->sweepRateCount);
    fake.voltsPerSample = 1e-5f;
    Settings(index, 100, 1, /*16 mV*/ 10, 1);
    const Sweep s = Collect(0, 100);
    ASSERT_TRUE(s.complete);
    EXPECT_EQ(fake.Last().rateHz, 20000u);
    // Four device samples to one: the mean of 4k .. 4k+3 times 10 uV, at 8000 codes a volt.
    for (size_t k = 0; k < s.ch1.size(); ++k)
        EXPECT_NEAR(s.ch1[k], (4 * k + 1.5) * 1e-5 * 8000, 1.0) << k;
    EXPECT_EQ(s.ch2[50], 0) << "channel 2 is off";
}

TEST_F(FakeDevice, ADeviceThatVanishesMidSweepIsNamedAndFoundAgain)
{
    const DriverConfig *c = Open("fake-scope");
    const int16_t fast = static_cast<int16_t>(c->sweepRateCount - 1);
    Settings(fast, 2000, 3, /*1.6 V*/ 4);
    char line[64];
    while (DVRMESSAGE(line, sizeof line) > 0) {
    } // earlier lines of this process
    fake.vanishAfter = 700;
    testing::internal::CaptureStderr();
    const Sweep cut = Collect(0, 2000, 2.0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(cut.complete) << "no sweep is shown whole that is not";
    EXPECT_NE(said.find("gone"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    // The program is handed the same line once, cut to the buffer it gives and no further.
    const std::string prefix = "traxisdrv: ";
    ASSERT_EQ(said.rfind(prefix, 0), 0u) << said;
    const std::string text = said.substr(prefix.size(), said.size() - prefix.size() - 1);
    ASSERT_GT(text.size(), 12u);
    std::memset(line, '#', sizeof line);
    EXPECT_EQ(DVRMESSAGE(line, 9), 8);
    EXPECT_EQ(std::string(line), text.substr(0, 8));
    EXPECT_EQ(line[9], '#') << "nothing written past the buffer";
    EXPECT_EQ(DVRMESSAGE(line, sizeof line), 0) << "a line is handed over once";
    EXPECT_EQ(line[0], '\0');
    EXPECT_EQ(DVRMESSAGE(nullptr, 64), 0);

    // Back again: File New sends the settings anew and the device is looked for.
    fake.gone = false;
    testing::internal::CaptureStderr();
    Settings(fast, 2000, 3, 4);
    const Sweep again = Collect(0, 2000);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again.complete);
    EXPECT_EQ(again.ch1[100], 8); // 0.1 V at 80 codes a volt
    line[0] = '#';
    EXPECT_EQ(DVRMESSAGE(line, 0), 0);
    EXPECT_EQ(line[0], '#') << "no room, nothing written, the line kept";
    ASSERT_GT(DVRMESSAGE(line, sizeof line), 0);
    EXPECT_EQ(std::string(line), "the instrument is back");
}

TEST_F(FakeDevice, ABusyDeviceGivesTypeMinusOneAndOneLine)
{
    fake.openError = "the device is busy: another program holds it";
    testing::internal::CaptureStderr();
    const DriverConfig *c = Open("fake-scope");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->hardwareType, -1);
    ASSERT_NE(c->sweepTable, nullptr);
    EXPECT_GT(c->rangeCount, 0);
    EXPECT_NE(said.find("busy"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

} // namespace
