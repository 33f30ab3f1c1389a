// SPDX-License-Identifier: GPL-3.0-or-later
// The live-document rule and the setup commands' take-over of dialog values.
#include <gmock/gmock.h>

#include <cstdio>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "core_fixture.h"

using ::testing::ElementsAre;

namespace {

// Checks who holds the live role among documents and what the setup dialogs' values do to a live
// and to a non-live document. Fill reads a document into a value struct, the test edits it, and
// Apply hands the changes on, which shows in the fake driver's recorded calls. Take returns those
// calls and empties the record, so each expectation covers only what came after the previous Take.
// The last test ends the program in a child process.
TEST_F(CoreTest, TheFirstNewDocumentIsLiveUntilItIsDestroyed)
{
    CTraxisDoc &first = NewDocument();
    EXPECT_EQ(first.isLive, 1);
    EXPECT_EQ(documentState().liveDocument, &first);
    EXPECT_EQ(first.BufferCapacity(0), 32766);
    EXPECT_EQ(first.BufferCapacity(1), 32766);
    CTraxisDoc &second = NewDocument();
    EXPECT_EQ(second.isLive, 0);
    EXPECT_EQ(documentState().liveDocument, &first);

    // Closing the live document: no live document until the next File New.
    documentState().currentDocument = &first;
    docs.erase(docs.begin());
    // The second document is still open but is not promoted; the role waits in nextNewIsLive for
    // the next new document.
    EXPECT_EQ(documentState().liveDocument, nullptr);
    EXPECT_EQ(documentState().nextNewIsLive, 1);
    EXPECT_EQ(documentState().currentDocument, nullptr);

    // A log file opened meanwhile does not become live.
    CTraxisDoc opened;
    std::string error;
    EXPECT_FALSE(opened.OnOpenDocument("/nonexistent/log.000", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(documentState().nextNewIsLive, 1);

    CTraxisDoc &third = NewDocument();
    EXPECT_EQ(third.isLive, 1);
    EXPECT_EQ(third.sweepSettings.rateIndex, 12); // defaults; nothing was pushed
    EXPECT_TRUE(driver.Take().empty());
}

class SetupTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        live = &NewDocument();
        hardwareSelection().driverConfig = &driver.config;
        // Empties the call record so that a test's first expectation holds only its own calls.
        driver.Take();
    }
    CTraxisDoc *live = nullptr;
};

TEST_F(SetupTest, ChannelSetupAppliesChangedValuesInOrder)
{
    ChannelSetupValues v = ChannelSetupFill(*live, 1);
    v.rangeIndex = 2;
    v.coupling = 1;
    v.channelMode = 0;
    v.offsetVolts = 0.5f;
    v.probeIndex = 1;
    ChannelSetupApply(1, v);
    // Enable mask 3 loses bit 1 for channel 1, hence SET_CHANS(1). Offset and probe are stored
    // without a driver call.
    EXPECT_THAT(driver.Take(), ElementsAre("SET_ACDC(1,1)", "SET_CHANS(1)", "SET_VPORT(1,2)"));
    EXPECT_EQ(sweepCycle().erasePending, 1);
    EXPECT_EQ(frame.List(BarControl::SweepRate).items.size(), 20u); // refilled
    EXPECT_EQ(live->channelSettings[1].offsetVolts, 0.5f);
    EXPECT_EQ(live->channelSettings[1].probeIndex, 1);

    // Unchanged values send nothing.
    ChannelSetupApply(1, ChannelSetupFill(*live, 1));
    EXPECT_TRUE(driver.Take().empty());
}

TEST_F(SetupTest, SweepSetupAppliesChangedValuesInOrder)
{
    SweepSetupValues v = SweepSetupFill(*live);
    v.delaySeconds = 0.25f;
    v.rateIndex = 14;
    v.holdTime = 5;
    v.trigMode = 1;
    v.trigSource = 1;
    v.trigLevel = 40;
    v.sweepLength = 1000;
    v.eraseEachSweep = 0;
    SweepSetupApply(v);
    // Each trigger setter sends mode, level and source together, so the triple fills up over three
    // calls: mode, then source, then level.
    EXPECT_THAT(driver.Take(), ElementsAre("SET_SWEEP(14)", "SET_TRIG(1,0,0)", "SET_TRIG(1,0,1)",
                                           "SET_TRIG(1,40,1)", "SET_COUNT(1000)"));
    // The delay is counted in steps of 250 us: 0.25 s * 4000 = 1000.
    EXPECT_EQ(live->sweepSettings.delayCount, 1000);
    EXPECT_EQ(live->sweepSettings.holdTime, 5);
    EXPECT_EQ(sweepCycle().eraseEachSweep, 0);
    EXPECT_FLOAT_EQ(SweepSetupFill(*live).delaySeconds, 0.25f);
}

TEST_F(SetupTest, SetupOnADocumentThatIsNotLiveTakesOverOnlyTheDisplayValues)
{
    CTraxisDoc &other = NewDocument();
    RecordingView otherView;
    other.AddView(&otherView);
    SweepSetupValues s = SweepSetupFill(other);
    s.displayLoc = 4;
    s.rateIndex = 3;
    SweepSetupApply(s);
    EXPECT_EQ(other.sweepSettings.displayLoc, 4);
    // Still the default: the rate belongs to the live document, while the location is only a
    // matter of display.
    EXPECT_EQ(other.sweepSettings.rateIndex, 12);
    EXPECT_THAT(otherView.hints, ElementsAre(HINT_LOCATION));

    ChannelSetupValues c = ChannelSetupFill(other, 0);
    c.vertPos = 30;
    c.rangeIndex = 5;
    c.offsetVolts = 1.0f;
    ChannelSetupApply(0, c);
    EXPECT_EQ(other.channelSettings[0].vertPos, 30);
    EXPECT_EQ(other.channelSettings[0].rangeIndex, 0);
    EXPECT_EQ(other.channelSettings[0].offsetVolts, 0.0f);
    EXPECT_TRUE(driver.Take().empty());
}

using EndProgramDeathTest = CoreTest;

TEST_F(EndProgramDeathTest, StopsTheDriverBeforeEndingWithTheGivenStatus)
{
    // The threadsafe style runs the test again in a fresh child process, so the exit does not end
    // the test program itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // EXPECT_EXIT matches its text against the child's stderr, so the stub has to write there to
    // prove that it ran before the exit.
    driverApi().ENDDVR = [] { std::fputs("driver stopped\n", stderr); };
    EXPECT_EXIT(EndProgramNow(255), ::testing::ExitedWithCode(255), "driver stopped");
}

} // namespace
