// SPDX-License-Identifier: GPL-3.0-or-later
// Settings setters: what each stores, which driver export it calls, which flags it raises
// and which bar control it refreshes; the list texts; start-up initialisation.
#include <gmock/gmock.h>

#include "acquisition/hardware.h"
#include "acquisition/vorlan.h"
#include "core_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Drives the settings setters against a fake driver, frame and view, and checks the stored value,
// the driver call, the raised flags and the refreshed bar control. The setters take a settings
// struct, yet they also work on shared state: the restart flags, the channel enable mask and the
// rate multiplier. The multiplier ties channel mode, sweep rate and the rate list together, so the
// order of calls matters in the rate tests. The last tests run StartUpLive, which pushes a whole
// document's settings to the driver within the limits the driver reports.
class SettingsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        live = &NewDocument();
        hardwareSelection().driverConfig = &driver.config;
        // Cleared so that a restart seen by a test was raised by that test.
        settingsState().restartPending = 0;
    }
    ChannelSettings &Ch(int c) { return live->channelSettings[c]; }
    SweepSettings &Sw() { return live->sweepSettings; }
    CTraxisDoc *live = nullptr;
};

// One setter call with its expected effect. A null call means that nothing may reach the driver.
struct SetterCase {
    const char *name;
    void (*apply)(CTraxisDoc &);
    const char *call;  // expected driver call on the live document
    bool restarts;     // raises restartPending and settingsChanged
};

// SET_TRIG takes mode, level and source in that order, and SET_CHANS takes the enable mask:
// switching channel 0 off turns 3 into 2. The delay has no call here because it goes out with
// TRIGCAPDLY when a sweep is armed.
const SetterCase kSetterCases[] = {
    {"coupling", [](CTraxisDoc &d) { SetCoupling(1, d.channelSettings[1]); }, "SET_ACDC(1,1)", true},
    {"range", [](CTraxisDoc &d) { SetRange(3, d.channelSettings[0]); }, "SET_VPORT(0,3)", true},
    {"mode", [](CTraxisDoc &d) { SetChannelMode(0, d.channelSettings[0]); }, "SET_CHANS(2)", true},
    {"length", [](CTraxisDoc &d) { SetSweepLength(2000, d.sweepSettings); }, "SET_COUNT(2000)", true},
    {"rate", [](CTraxisDoc &d) { SetSweepRate(5, d.sweepSettings); }, "SET_SWEEP(5)", true},
    {"trigger mode", [](CTraxisDoc &d) { SetTrigMode(1, d.sweepSettings); }, "SET_TRIG(1,0,0)", true},
    {"trigger source", [](CTraxisDoc &d) { SetTrigSource(2, d.sweepSettings); }, "SET_TRIG(0,0,2)", true},
    {"trigger level", [](CTraxisDoc &d) { SetTrigLevel(50, d.sweepSettings); }, "SET_TRIG(0,50,0)", false},
    {"delay", [](CTraxisDoc &d) { SetSweepDelay(0.5f, d.sweepSettings); }, nullptr, false},
    {"vertical position", [](CTraxisDoc &d) { SetVertPos(20, d.channelSettings[0]); }, nullptr, false},
    {"location", [](CTraxisDoc &d) { SetDisplayLoc(3, d.sweepSettings); }, nullptr, false},
};

TEST_F(SettingsTest, EachSetterCallsItsExportAndRaisesTheFlagsOnlyWhenItTalksToTheDriver)
{
    for (const SetterCase &c : kSetterCases) {
        SCOPED_TRACE(c.name);
        settingsState().restartPending = 0;
        settingsState().settingsChanged = 0;
        driver.Take();
        c.apply(*live);
        const std::vector<std::string> calls = driver.Take();
        if (c.call)
            EXPECT_THAT(calls, ElementsAre(c.call));
        else
            EXPECT_TRUE(calls.empty());
        // A driver call does not by itself mean a restart: the trigger level is sent while the
        // running sweep goes on.
        EXPECT_EQ(settingsState().restartPending, c.restarts ? 1 : 0);
        EXPECT_EQ(settingsState().settingsChanged, c.restarts ? 1 : 0);
        // Put the document back for the next case.
        live->sweepSettings = SweepSettings();
        live->channelSettings[0] = ChannelSettings();
        live->channelSettings[1] = ChannelSettings();
        // A default ChannelSettings does not know its channel. Without the index, the second
        // channel's settings would no longer address channel 1.
        live->channelSettings[1].channelIndex = 1;
        // The mode case clears bit 0 of this shared mask, which is not part of the document and so
        // is not put back by the assignments above.
        settingsState().channelEnableMask = 3;
    }
}

TEST_F(SettingsTest, ADocumentThatIsNotLiveKeepsItsValuesExceptModePositionAndLocation)
{
    CTraxisDoc &other = NewDocument();
    ASSERT_EQ(other.isLive, 0);
    driver.Take();
    for (const SetterCase &c : kSetterCases)
        c.apply(other);
    EXPECT_TRUE(driver.Take().empty());
    EXPECT_EQ(settingsState().restartPending, 0);
    EXPECT_EQ(other.channelSettings[1].coupling, 0);
    EXPECT_EQ(other.channelSettings[0].rangeIndex, 0);
    EXPECT_EQ(other.sweepSettings.sweepLength, 500);
    EXPECT_EQ(other.sweepSettings.rateIndex, 12);
    EXPECT_EQ(other.sweepSettings.trigLevel, 0);
    EXPECT_EQ(other.sweepSettings.delayCount, 0);
    // These three take effect whatever the document.
    EXPECT_EQ(other.channelSettings[0].channelMode, 0);
    EXPECT_EQ(other.channelSettings[0].vertPos, 20);
    EXPECT_EQ(other.sweepSettings.displayLoc, 3);

    SetChannelMode(0, other.channelSettings[1]);
    // The mode case in the loop already took the mask from 3 to 2. The mask is shared, so even a
    // document that is not live changes it.
    EXPECT_EQ(settingsState().channelEnableMask, 0); // bit 1 cleared too, nothing sent
    EXPECT_TRUE(driver.Take().empty());
}

TEST_F(SettingsTest, SweepLengthIsRaisedTo500AndPullsTheLocationBack)
{
    SetSweepLength(100, Sw());
    EXPECT_EQ(Sw().sweepLength, 500);
    EXPECT_THAT(driver.Take(), ElementsAre("SET_COUNT(500)"));

    Sw().displayLoc = 15;
    SetSweepLength(1000, Sw());
    // A length of 1000 allows locations up to 10, so 15 is pulled back, and both the bar and the
    // view are told. A location already within the limit, such as 5 below, stays.
    EXPECT_EQ(Sw().displayLoc, 10);
    EXPECT_EQ((frame.boxes[BarControl::DisplayLoc].text), "10");
    EXPECT_THAT(view.hints, ElementsAre(HINT_LOCATION));

    Sw().displayLoc = 5;
    SetSweepLength(1000, Sw());
    EXPECT_EQ(Sw().displayLoc, 5);
}

TEST_F(SettingsTest, SweepDelayAcceptsOnlyZeroUpTo13Point1Seconds)
{
    SetSweepDelay(13.1f, Sw());
    SetSweepDelay(-0.1f, Sw());
    // The upper bound is exclusive, and a refused delay leaves both the count and the seconds as
    // they were.
    EXPECT_EQ(Sw().delayCount, 0);
    EXPECT_EQ(Sw().delaySeconds, 0.0f);
    SetSweepDelay(0.5f, Sw());
    EXPECT_EQ(Sw().delayCount, 2000);
    EXPECT_EQ(Sw().delaySeconds, 0.5f);
    SetSweepDelay(13.09f, Sw());
    // 13.09 s * 4000 counts per second = 52360, which is more than a signed 16-bit value holds.
    EXPECT_EQ(Sw().delayCount, 52360);
}

namespace {
int rateChanges = 0;
} // namespace

TEST_F(SettingsTest, SweepRateUsesTheOldMultiplierRefillsTheListAndTellsOfTheChange)
{
    hardwareSelection().dualChannelFactor = 2;
    settingsState().rateMultiplier = 1;
    rateChanges = 0;
    settingsCallOuts().sweepRateChanged = [] { ++rateChanges; };
    // A selection other than 12, so that the check below proves that the refill sets it.
    frame.List(BarControl::SweepRate).selected = 4;
    SetSweepRate(12, Sw());
    EXPECT_EQ(Sw().samplePeriodNs, 200000);        // multiplier before the call
    EXPECT_EQ(settingsState().rateMultiplier, 2);  // recomputed by the list fill
    const FakeList &list = frame.List(BarControl::SweepRate);
    EXPECT_EQ(list.items.size(), 20u);
    EXPECT_EQ(list.items[0], "200.0 S");
    EXPECT_EQ(list.selected, 12);
    EXPECT_EQ(rateChanges, 1);
    SetSweepRate(0, Sw()); // 2 s x 2 saturates rather than wrapping negative
    // Index 0 has a period of 2,000,000,000 ns, which still fits 32 bits; doubled to 4,000,000,000
    // it does not. The multiplier is 2 by now because the previous call recomputed it.
    EXPECT_EQ(Sw().samplePeriodNs, INT32_MAX);
    EXPECT_EQ(rateChanges, 2);

    driver.Take();
    SetSweepRate(20, Sw());
    SetSweepRate(-1, Sw());
    // Valid indexes are 0 to 19, one for each list entry. The two just outside are dropped before
    // anything is sent or stored.
    EXPECT_TRUE(driver.Take().empty());
    EXPECT_EQ(Sw().rateIndex, 0);
}

// An adapter that halves its rate for two channels: the time base and the rate texts follow
// a change of the enabled channels at once, not only at the next rate change.
TEST_F(SettingsTest, ChannelChangeWithTheDualFactorRetimesTheSweepAtOnce)
{
    hardwareSelection().dualChannelFactor = 2;
    SetSweepRate(12, Sw());
    // Repeated on purpose: a call computes the period with the old multiplier and only then renews
    // it, so the second call is the one sure to give 200000 * 2.
    SetSweepRate(12, Sw());
    ASSERT_EQ(Sw().samplePeriodNs, 400000);
    SetChannelMode(0, Ch(1));
    // With channel 1 off the multiplier falls back to 1, and the period follows without another
    // SetSweepRate.
    EXPECT_EQ(Sw().samplePeriodNs, 200000);
    EXPECT_EQ(frame.List(BarControl::SweepRate).items[0], "100.0 S");
    EXPECT_EQ(frame.List(BarControl::SweepRate).selected, 12);
    SetChannelMode(2, Ch(1));
    EXPECT_EQ(Sw().samplePeriodNs, 400000);
    EXPECT_EQ(frame.List(BarControl::SweepRate).items[0], "200.0 S");
}

TEST_F(SettingsTest, BarControlsShowTheCurrentDocumentsValues)
{
    SetTrigMode(2, Sw());
    SetTrigSource(1, Sw());
    SetRange(4, Ch(1));
    SetCoupling(1, Ch(0));
    EXPECT_EQ(frame.List(BarControl::TrigMode).selected, 2);
    EXPECT_EQ(frame.List(BarControl::TrigSource).selected, 1);
    EXPECT_EQ(frame.List(BarControl::Range2).selected, 4);
    EXPECT_EQ(frame.List(BarControl::Coupling1).selected, 1);
    // Four settings changed but the view got a single hint: trigger mode, source and coupling do
    // not redraw the plot.
    EXPECT_THAT(view.hints, ElementsAre(HINT_REDRAW)); // the range change
}

TEST_F(SettingsTest, ListTextsFollowTheDriversTables)
{
    EXPECT_THAT(RangeListTexts(),
                ElementsAre("   30 V FS", "   15 V FS", "    6 V FS", "    3 V FS", "    1 V FS",
                            "  600 mV FS", "  300 mV FS", "  150 mV FS"));
    // Each text is 50 sample periods long: index 12 has a period of 200 us, which gives 10 ms. The
    // argument is the rate multiplier.
    EXPECT_THAT(RateListTexts(1),
                ElementsAreArray({"100.0 S", " 50.0 S", " 20.0 S", " 10.0 S", "  5.0 S",
                                  "  2.0 S", "  1.0 S", "500.0 mS", "200.0 mS", "100.0 mS",
                                  " 50.0 mS", " 20.0 mS", " 10.0 mS", "  5.0 mS", "  2.0 mS",
                                  "  1.0 mS", "500.0 uS", "200.0 uS", "100.0 uS", " 50.0 uS"}));
    // The factor alone does not double the times; both channels must be enabled as well.
    // FillRateList works this out from the shared state on each fill.
    hardwareSelection().dualChannelFactor = 2;
    FakeList list;
    SetChannelMode(0, Ch(1));
    FillRateList(list);
    EXPECT_EQ(list.items[0], "100.0 S"); // one channel: no doubling
    SetChannelMode(1, Ch(1));
    FillRateList(list);
    EXPECT_EQ(list.items[0], "200.0 S");
}

TEST_F(SettingsTest, StartUpMakesTheListedDriverCalls)
{
    driver.Take();
    StartUpLive();
    // The order is part of the check: sweep settings first, then range, mode and coupling for each
    // channel in turn. The three equal SET_TRIG calls come from setters that each send the whole
    // trigger triple.
    EXPECT_THAT(driver.Take(),
                ElementsAre("SET_COUNT(500)", "SET_SWEEP(12)", "SET_TRIG(0,0,0)", "SET_TRIG(0,0,0)",
                            "SET_TRIG(0,0,0)", "SET_SWEEP(12)", "SET_VPORT(0,0)", "SET_CHANS(3)",
                            "SET_ACDC(0,0)", "SET_VPORT(1,0)", "SET_CHANS(3)", "SET_ACDC(1,0)"));
    EXPECT_EQ(Sw().samplePeriodNs, 200000);
    EXPECT_EQ(Sw().lengthLimit, 16384);
    EXPECT_EQ(Ch(0).rangeCount, 8);
}

TEST_F(SettingsTest, StartUpBoundsTheDefaultsByTheDriversLimits)
{
    // Ten rates make 9 the last valid index, so the default of 12 has to come down to it.
    driver.config.sweepRateCount = 10;
    driver.config.maxSweepLength = 400; // below 500: the setter raises it again
    Sw().trigMode = 5;
    driver.config.triggerModeLimit = 2;
    StartUpLive();
    EXPECT_EQ(Sw().rateIndex, 9);
    // The trigger limit is itself a valid mode, unlike the rate count, which is one past the last
    // index.
    EXPECT_EQ(Sw().trigMode, 2);
    EXPECT_EQ(Sw().sweepLength, 500);
}

TEST_F(SettingsTest, TypeCStartsAtTheFastestRateAndTheMostSensitiveRange)
{
    driver.config.hardwareType = TRAXIS_TYPE_C;
    // Differs from the table's usual 150 mV, so the last check proves that the full-scale values
    // are read from the driver at start-up.
    driver.rangeTable[7] = 100;
    StartUpLive();
    // Start-up selects the hardware type from the driver's config, so these values appear without
    // a call to SelectHardwareType in the test.
    EXPECT_EQ(hardwareSelection().codeCount, 4096);
    EXPECT_EQ(hardwareSelection().dualChannelFactor, 2);
    EXPECT_EQ(Sw().rateIndex, 0);
    EXPECT_EQ(Ch(0).rangeIndex, 7);
    EXPECT_EQ(Ch(1).rangeFullScaleMv[7], 100);
}

} // namespace
