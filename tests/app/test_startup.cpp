// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up without windows against the recording driver fake.
#include <gmock/gmock.h>

#include <algorithm>

#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "app/startup.h"
#include "core_fixture.h"
#include "spectrum/core/calcspec.h"

using ::testing::ElementsAre;

namespace {

// Covers the choice of the printer port and the start and stop of acquisition against a driver
// fake. The fake's list of calls shows what start-up sent to the driver and in which order; other
// tests alter the fake's configuration first and look at the lists and calls that follow.
// StartAcquisition reports failure by its result and an error text, and the fixture stops
// acquisition after each test.
TEST(PortSwitches, TheLastSwitchWinsAndOthersAreIgnored)
{
    // The result counts from 0 and the second argument, 1, is the fallback. "/9" names no port and
    // "x/" has nothing after its slash, so both give 1. Switches need no space between them:
    // "/2/1" ends with /1 and gives 0.
    const struct {
        const char *text;
        int16_t port;
    } cases[] = {{"/3", 2}, {"/1 /2", 1}, {"/9", 1}, {"", 1}, {"x/", 1}, {"/2/1", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(ScanPortSwitches(c.text, 1), c.port) << c.text;
}

class StartUpTest : public CoreTest {
protected:
    void TearDown() override
    {
        // Stops before the base fixture is torn down, also when a test has failed halfway. A test
        // that has already stopped is no problem, since a second stop does nothing.
        StopAcquisition();
        CoreTest::TearDown();
    }
};

TEST_F(StartUpTest, TheSequenceConfiguresStartsAndPushesTheLiveSettings)
{
    NewDocument();
    // Index 2 must be set before the start; it comes back as the argument of DVRCONFIG and
    // STARTDVR.
    hardwareSelection().portIndex = 2;
    std::string error;
    ASSERT_TRUE(StartAcquisition(error)) << error;
    EXPECT_THAT(driver.Take(),
                ElementsAre("DVRCONFIG(2)", "STARTDVR(2)", "SET_COUNT(500)", "SET_SWEEP(12)",
                            "SET_TRIG(0,0,0)", "SET_TRIG(0,0,0)", "SET_TRIG(0,0,0)",
                            "SET_SWEEP(12)", "SET_VPORT(0,0)", "SET_CHANS(3)", "SET_ACDC(0,0)",
                            "SET_VPORT(1,0)", "SET_CHANS(3)", "SET_ACDC(1,0)"));
    // Type 1 keeps the template texts of the range lists.
    EXPECT_TRUE(frame.List(BarControl::Range1).items.empty());
    EXPECT_NE(sweepCallOuts().measure, nullptr);
    StopAcquisition();
    // The repeated stop must not reach the driver: a single ENDDVR is expected.
    StopAcquisition();
    EXPECT_THAT(driver.Take(), ElementsAre("ENDDVR()"));
}

// The settings layer only tells of a new sweep rate; start-up makes it restart the spectrum
// calculator's average or peak hold.
TEST_F(StartUpTest, ANewSweepRateRestartsTheSpectrumAverage)
{
    CTraxisDoc &doc = NewDocument();
    std::string error;
    ASSERT_TRUE(StartAcquisition(error)) << error;
    SpectrumCalculator &calc = spectrumCalculator();
    // Neither value is zero, so a restart, which sets both to 0, can be told from fields never
    // touched. The trigger level is changed first to show that 17 survives it.
    calc.averagingMode = -1;
    calc.averageCount = 17;
    SetTrigLevel(10, doc.sweepSettings);
    EXPECT_EQ(calc.averageCount, 17); // other settings leave it alone
    SetSweepRate(11, doc.sweepSettings);
    EXPECT_EQ(calc.averagingMode, 0);
    EXPECT_EQ(calc.averageCount, 0);
}

TEST_F(StartUpTest, OtherTypesRefillTheListsAndOneChannelInitialisesOnlyChannelOne)
{
    NewDocument();
    // Set before the start, which reads this configuration. Any type but 1 fills the range and
    // rate lists, and one channel must leave out the set-up of channel 1 counted from 0, the
    // second one.
    driver.config.hardwareType = -1;
    driver.config.channelInfo = 1;
    std::string error;
    ASSERT_TRUE(StartAcquisition(error));
    EXPECT_EQ(frame.List(BarControl::Range2).items.size(), 8u);
    EXPECT_EQ(frame.List(BarControl::SweepRate).items.size(), 20u);
    const std::vector<std::string> calls = driver.Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SET_VPORT(0,0)"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SET_VPORT(1,0)"), 0);
}

TEST_F(StartUpTest, WithoutADriverStartUpFailsWithAMessage)
{
    // An empty DriverApi stands for no driver loaded; start-up has to return false with a text.
    driverApi() = DriverApi();
    std::string error;
    EXPECT_FALSE(StartAcquisition(error));
    EXPECT_FALSE(error.empty());
}

} // namespace
