// SPDX-License-Identifier: GPL-3.0-or-later
// The sweep cycle's state machine against the recording driver fake.
#include <gmock/gmock.h>

#include <algorithm>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "core_fixture.h"
#include "scope/core/vcalcs.h"

using ::testing::ElementsAre;

namespace {

// Drives the sweep cycle by hand, one tick or one second at a time, and checks what reaches its
// neighbours: driver calls returned by Tick, hints in the view, statuses and errors in the frame.
// A test sets driver.chkTrace and driver.staged before a tick to choose what the driver reports.
// The measure and log call-outs are replaced by functions that count in these file-level
// variables, which SetUp clears because they outlive a single test.
int measured = 0;
int logged = 0;
bool logSucceeds = true;

// One completed sweep raises the count by two, so the tests expect 2 after a single completion and
// 0 when a sweep was dropped.
void CountMeasure(MeasurementRecord &, const CTraxisDoc &)
{
    ++measured;
}

// Counts the attempt before it decides on the result, so a failing write is counted too. The error
// text is set only on failure and is expected to arrive in frame.errors.
bool CountLog(std::string &error)
{
    ++logged;
    if (!logSucceeds)
        error = "disk full";
    return logSucceeds;
}

class CycleTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        measured = logged = 0;
        logSucceeds = true;
        sweepCallOuts().measure = CountMeasure;
        sweepCallOuts().writeLog = CountLog;
        // A fixed clock makes the time stamp of a completed sweep predictable: sweepTime must be
        // 0.
        sweepCallOuts().now = [] { return std::time_t(0); };
        live = &NewDocument();
        hardwareSelection().driverConfig = &driver.config;
    }
    // One tick; returns the driver calls and hints it made, statuses in `frame`.
    std::vector<std::string> Tick()
    {
        // Drops calls recorded between ticks, for example by a setter, so that the returned list
        // holds this tick's calls only. Hints and statuses are cleared before the tick and not
        // after it, so a test can read them until the next Tick.
        driver.Take();
        view.hints.clear();
        frame.statuses.clear();
        OnSweepTick();
        return driver.Take();
    }
    // One tick on which the driver reports a whole block staged.
    void CompleteBlockSweep()
    {
        // If no sweep is armed yet, this one tick arms, reads and completes. chkTrace goes back to
        // 0 afterwards, otherwise the next sweep would be reported complete as soon as it was
        // armed.
        driver.chkTrace = 2;
        driver.staged = live->sweepSettings.sweepLength;
        Tick();
        driver.chkTrace = 0;
    }
    CTraxisDoc *live = nullptr;
};

TEST_F(CycleTest, FirstTickArmsASweep)
{
    live->sweepSettings.delayCount = 400;
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(400)", "CHK_TRACE()", "READ_SAMPLES(500)"));
    EXPECT_THAT(view.hints, ElementsAre(HINT_SWEEP_START));
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_SWEEP));
    EXPECT_EQ(settingsState().restartPending, 0);

    // Without this flag the second tick would only poll the sweep armed by the first and post no
    // start status.
    settingsState().restartPending = 1;
    live->sweepSettings.trigMode = 1;
    Tick();
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_TRIG_SWEEP));
}

TEST_F(CycleTest, BlockModeCompletesOnTheTickTheDriverReportsItAndRearmsOnTheNext)
{
    Tick(); // armed; nothing captured yet
    EXPECT_EQ(live->samplesRead[0], 0);
    driver.chkTrace = 2;
    driver.staged = 500;
    EXPECT_THAT(Tick(), ElementsAre("CHK_TRACE()", "READ_SAMPLES(500)"));
    EXPECT_EQ(live->samplesRead[0], 500);
    EXPECT_EQ(live->samplesRead[1], 500);
    EXPECT_EQ(measured, 2);
    EXPECT_EQ(logged, 0);
    EXPECT_THAT(view.hints, ElementsAre(HINT_SWEEP_COMPLETE));
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_CALC, STATUS_HOLD));
    EXPECT_EQ(live->sweepTime, 0); // stamped with the cycle's clock
    EXPECT_EQ(std::string(live->sweepTimeText).size(), 8u);
    EXPECT_EQ(std::string(live->sweepDateText).size(), 8u);

    driver.chkTrace = 0;
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
    EXPECT_THAT(view.hints, ElementsAre(HINT_SWEEP_START));
}

TEST_F(CycleTest, StreamingCollectsTickByTickAndCompletesWhenFull)
{
    driver.chkTrace = 1;
    std::vector<int16_t> allHints;
    // The batches add up to the sweep length: 200 + 0 + 250 + 50 = 500. The tick with 0 samples
    // still sends HINT_NEW_SAMPLES, which is why four of them are expected.
    for (int32_t batch : {200, 0, 250, 50}) {
        driver.staged = batch;
        Tick();
        allHints.insert(allHints.end(), view.hints.begin(), view.hints.end());
    }
    EXPECT_EQ(live->samplesRead[0], 500);
    EXPECT_THAT(allHints, ElementsAre(HINT_SWEEP_START, HINT_NEW_SAMPLES, HINT_NEW_SAMPLES,
                                      HINT_NEW_SAMPLES, HINT_NEW_SAMPLES));
    EXPECT_EQ(measured, 0);
    // Unlike block mode, a streamed sweep is not completed on the tick that reads its last sample,
    // but on the one after.
    Tick(); // finds the sweep full
    EXPECT_EQ(measured, 2);
    EXPECT_THAT(view.hints, ElementsAre(HINT_SWEEP_COMPLETE));
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_CALC, STATUS_HOLD));
}

TEST_F(CycleTest, FreeRunningHoldLastsHoldTimeOver60Ticks)
{
    // In free running the hold is counted in sweep ticks: 300 / 60 = 5 ticks show the hold status
    // and the sixth arms the next sweep.
    live->sweepSettings.holdTime = 300;
    CompleteBlockSweep();
    std::vector<int16_t> shown;
    for (int i = 0; i < 5; ++i) {
        Tick();
        shown.push_back(frame.statuses.back());
    }
    EXPECT_THAT(shown, ElementsAre(STATUS_HOLD, STATUS_HOLD, STATUS_HOLD, STATUS_HOLD, STATUS_HOLD));
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

TEST_F(CycleTest, TimedSweepsCountDownOncePerSecond)
{
    // After SingleSweep the same setting counts seconds, so 5 means five calls of OnSecondTick.
    live->sweepSettings.holdTime = 5;
    SingleSweep();
    CompleteBlockSweep();
    Tick(); // completion: waits
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_TIMED_WAIT));
    EXPECT_TRUE(Tick().empty());
    std::vector<std::string> panes;
    for (int i = 0; i < 5; ++i) {
        OnSecondTick();
        panes.push_back(StatusText(STATUS_TIMED_WAIT));
    }
    // The fifth second brings the count to 0, which reloads it to 5 and clears HOLD_WAITING. The
    // pane therefore never shows 0, and the next sweep tick arms.
    EXPECT_THAT(panes, ElementsAre("SS     4", "SS     3", "SS     2", "SS     1", "SS     5"));
    EXPECT_EQ(sweepCycle().holdMask & HOLD_WAITING, 0);
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

TEST_F(CycleTest, SingleSweepWithoutHoldTimeTakesOneSweepAndWaits)
{
    live->sweepSettings.holdTime = 0;
    SingleSweep();
    CompleteBlockSweep();
    Tick();
    EXPECT_EQ(StatusText(frame.statuses.back()), "SS ");
    // With a hold time of 0 there is no countdown, so passing seconds must not release the wait.
    for (int i = 0; i < 3; ++i) {
        OnSecondTick();
        EXPECT_TRUE(Tick().empty());
    }
    RunPause(); // back to free running
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

TEST_F(CycleTest, RunPauseLetsTheSweepCompleteThenPausesUntilPressedAgain)
{
    Tick();
    RunPause();
    // RunPause is called outside Tick and its status is appended to those of the last tick, so
    // only the last entry is compared.
    EXPECT_EQ(frame.statuses.back(), STATUS_PAUSE_SWEEP);
    CompleteBlockSweep();
    EXPECT_EQ(measured, 2);
    EXPECT_TRUE(Tick().empty());
    EXPECT_TRUE(Tick().empty());
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_PAUSE));
    RunPause();
    EXPECT_EQ(frame.statuses.back(), STATUS_SWEEP);
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

TEST_F(CycleTest, EraseRedrawsWhileWaitingAndDelaysARestartByOneTick)
{
    Tick();
    RunPause();
    CompleteBlockSweep();
    Tick(); // now waiting
    RequestErase();
    Tick();
    EXPECT_THAT(view.hints, ElementsAre(HINT_REDRAW));
    // Releases the wait without a tick in between, so that the next erase request meets a cycle
    // that is about to arm.
    RunPause();

    RequestErase();
    EXPECT_TRUE(Tick().empty()); // the restart only erases
    EXPECT_THAT(view.hints, ElementsAre(HINT_REDRAW));
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

// The frame lets a timer sleep while its tick has no work, and each way out of a wait wakes it.
TEST_F(CycleTest, TicksHaveWorkOnlyWhileTheCycleCanMoveAndEveryWayOutOfAWaitSaysSo)
{
    auto work = [] { return std::pair{SweepTickHasWork(), SecondTickHasWork()}; };
    Tick();
    EXPECT_EQ(work(), std::pair(true, false)); // sweeping
    RunPause();
    EXPECT_EQ(work(), std::pair(true, false)); // the running sweep still completes
    CompleteBlockSweep();
    Tick();
    EXPECT_EQ(work(), std::pair(false, false)); // paused after it
    frame.wakes = 0;
    RequestErase();
    EXPECT_EQ(frame.wakes, 1);
    EXPECT_EQ(work(), std::pair(true, false));
    Tick();
    EXPECT_EQ(work(), std::pair(false, false));
    RunPause();
    EXPECT_EQ(frame.wakes, 2);
    EXPECT_EQ(work(), std::pair(true, false));

    // Timed sweeps: the second tick counts the wait down, the sweep tick has nothing to do.
    live->sweepSettings.holdTime = 2;
    SingleSweep();
    EXPECT_EQ(frame.wakes, 3);
    Tick();
    CompleteBlockSweep();
    Tick();
    EXPECT_EQ(work(), std::pair(false, true));
    OnSecondTick();
    OnSecondTick();
    EXPECT_EQ(work(), std::pair(true, true)); // the wait is over and the next one counted

    BeginPrintHold();
    EndPrintHold();
    EXPECT_EQ(frame.wakes, 4);
    docs.clear(); // no live document: nothing to do until File New makes one
    EXPECT_EQ(work(), std::pair(false, false));
    NewDocument();
    EXPECT_EQ(frame.wakes, 5);
    EXPECT_TRUE(SweepTickHasWork());
}

TEST_F(CycleTest, ASettingsChangeMidSweepRearmsWithoutCompleting)
{
    driver.chkTrace = 1;
    driver.staged = 100;
    Tick();
    SetTrigLevel(10, live->sweepSettings); // no restart
    driver.staged = 100;
    Tick();
    EXPECT_EQ(live->samplesRead[0], 200);
    // This setter raises restartPending, while the trigger level above does not. The 200 samples
    // collected so far are dropped without a measurement.
    SetTrigMode(1, live->sweepSettings);
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
    EXPECT_EQ(live->samplesRead[0], 0);
    EXPECT_EQ(measured, 0);
}

TEST_F(CycleTest, LoggingWritesOneRecordPerSweepAndTheLogButtonWritesAtOnceOnlyWhenHeld)
{
    ToggleLogging(); // free running: only switches logging on
    EXPECT_EQ(logged, 0);
    EXPECT_EQ(sweepCycle().loggingOn, 1);
    CompleteBlockSweep();
    EXPECT_EQ(logged, 1);
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_SWEEP, STATUS_CALC, STATUS_LOG, STATUS_HOLD));

    SingleSweep();
    // While the cycle is held, the button writes a record and also flips the switch, so this press
    // logs once and leaves logging off.
    ToggleLogging();
    EXPECT_EQ(logged, 2);
    EXPECT_EQ(sweepCycle().loggingOn, 0);

    logSucceeds = false;
    ToggleLogging();
    EXPECT_THAT(frame.errors, ElementsAre("disk full"));
}

TEST_F(CycleTest, ReadsNeverPassTheBuffersWhateverTheSweepLength)
{
    // One more than the 32766 samples a buffer holds. Both the read and the test for a full sweep
    // must use the smaller number: with 32767 the read would pass the buffer's end, or the sweep
    // would never count as full.
    live->sweepSettings.sweepLength = 32767;
    driver.chkTrace = 1;
    driver.staged = 40000;
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(32766)"));
    EXPECT_EQ(live->samplesRead[0], 32766);
    Tick(); // full at the buffers' size: completes
    EXPECT_EQ(measured, 2);
}

TEST_F(CycleTest, WithoutALiveDocumentTheCycleIdles)
{
    // Destroys the live document, so `live` must not be used from here on. The commands below must
    // leave no hold bit behind, since it would block the next document's cycle.
    docs.clear();
    EXPECT_TRUE(Tick().empty());
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_PAUSE));
    OnSecondTick();
    SingleSweep();
    RunPause();
    EXPECT_EQ(sweepCycle().holdMask, 0);
}

TEST_F(CycleTest, PrintingHoldsAndReleasesTheCycle)
{
    Tick();
    // Set in the middle of a sweep: the sweep still completes, and only the next arming is held
    // back.
    BeginPrintHold();
    CompleteBlockSweep();
    EXPECT_TRUE(Tick().empty()); // completion with a hold: waits
    EXPECT_NE(sweepCycle().holdMask & HOLD_WAITING, 0);
    EndPrintHold();
    // Ending the hold has to clear HOLD_WAITING together with the print hold, or the cycle would
    // stay idle.
    EXPECT_EQ(sweepCycle().holdMask, 0);
    EXPECT_THAT(Tick(), ElementsAre("TRIGCAPDLY(0)", "CHK_TRACE()", "READ_SAMPLES(500)"));
}

int64_t fakeNowMs = 0;

// Sweeps on the external trigger without Auto, on the fake clock from 0: each armed sweep waits.
void WaitForAnExternalTrigger(CTraxisDoc &live)
{
    sweepCallOuts().nowMs = [] { return fakeNowMs; };
    fakeNowMs = 0;
    sweepCycle().autoTrigger = 0;
    live.sweepSettings.trigMode = 2;
    live.sweepSettings.trigSource = 2;
}

TEST_F(CycleTest, AutoCompletesASweepWithoutItsTriggerAndShowsAutoUntilATriggeredOne)
{
    sweepCallOuts().nowMs = [] { return fakeNowMs; };
    fakeNowMs = 1000;
    SweepSettings &sw = live->sweepSettings;
    sw.trigMode = 1;
    sw.trigLevel = 30;
    sw.samplePeriodNs = 20000; // 500 x 20 us x 2 = 20 ms: the 100 ms floor holds
    sw.holdTime = 0;
    EXPECT_EQ(AutoTimeoutMs(sw), 100);
    Tick(); // armed at 1000
    fakeNowMs = 1099;
    EXPECT_THAT(Tick(), ElementsAre("CHK_TRACE()", "READ_SAMPLES(500)"));
    fakeNowMs = 1100;
    EXPECT_THAT(Tick(), ElementsAre("CHK_TRACE()", "READ_SAMPLES(500)", "SET_TRIG(0,30,0)", "TRIGCAPDLY(0)"));
    EXPECT_THAT(frame.statuses, ElementsAre(STATUS_AUTO));
    // The untriggered sweep arrives; at its end the trigger is given back and pane 1 keeps
    // reading Auto.
    driver.staged = 500;
    Tick();
    EXPECT_THAT(Tick(), ElementsAre("CHK_TRACE()", "SET_TRIG(1,30,0)"));
    EXPECT_EQ(frame.statuses.back(), STATUS_AUTO);
    EXPECT_EQ(sweepCycle().autoShown, 1);
    // The next sweep is triggered: its samples come before the timeout, and Auto goes.
    Tick();
    EXPECT_EQ(frame.statuses.back(), STATUS_AUTO); // armed, still Auto until it completes
    driver.staged = 500;
    Tick();
    Tick();
    EXPECT_EQ(sweepCycle().autoShown, 0);
    EXPECT_EQ(frame.statuses.back(), STATUS_HOLD);
    EXPECT_TRUE(frame.messages.empty());

    // Long sweeps and a delay wait longer: two sweep durations after the delay.
    sw.samplePeriodNs = 2000000;
    sw.delaySeconds = 0.5f;
    EXPECT_EQ(AutoTimeoutMs(sw), 2500);
    sweepCallOuts().nowMs = nullptr;
}

TEST_F(CycleTest, WithoutAutoAnArmedSweepSaysAfterASecondThatItWaits)
{
    WaitForAnExternalTrigger(*live);
    Tick();
    fakeNowMs = 5000; // far past any Auto timeout: nothing is re-armed
    EXPECT_THAT(Tick(), ElementsAre("CHK_TRACE()", "READ_SAMPLES(500)"));
    EXPECT_THAT(frame.messages, ElementsAre("Waiting for trigger"));
    Tick();
    EXPECT_EQ(frame.messages.size(), 1u); // said once
    driver.staged = 500;
    Tick();
    Tick();
    EXPECT_THAT(frame.messages, ElementsAre("Waiting for trigger", "Ready"));
    sweepCallOuts().nowMs = nullptr;
}

// The driver's line, once shown, is not covered by the trigger notice of the sweep it cut
// short, nor taken away by "Ready"; the next sweep that waits says so again.
TEST_F(CycleTest, TheDriversLineStaysOverTheTriggerNoticeOfTheSweepItInterrupted)
{
    static std::string says;
    driverApi().DVRMESSAGE = [](char *dest, uint16_t size) -> int16_t {
        const size_t n = std::min<size_t>(says.size(), size - 1u);
        std::copy_n(says.data(), n, dest);
        dest[n] = '\0';
        says.clear();
        return static_cast<int16_t>(n);
    };
    WaitForAnExternalTrigger(*live);
    Tick();
    EXPECT_TRUE(SecondTickHasWork()) << "sweeping: the driver is asked";
    says = "the instrument is gone: unplugged";
    OnSecondTick();
    OnSecondTick();
    fakeNowMs = 5000;
    Tick();
    EXPECT_THAT(frame.messages, ElementsAre("the instrument is gone: unplugged"));
    driver.staged = 500;
    Tick();
    Tick();
    EXPECT_EQ(frame.messages.size(), 1u);
    driver.staged = 0;
    for (int i = 0; i < 100; ++i) // the hold after the sweep, then the next one armed
        Tick();
    fakeNowMs = 10000;
    Tick();
    EXPECT_THAT(frame.messages, ElementsAre("the instrument is gone: unplugged", "Waiting for trigger"));
    sweepCallOuts().nowMs = nullptr;
    driverApi().DVRMESSAGE = nullptr;
}

TEST(StatusText, TextsAreThePaneStrings)
{
    const char *expected[] = {"SS ",       "Pause    ", "TrgSWP   ", "Sweep    ", "Calc     ",
                              "Hold     ", "Log      ", "PauseSWP ", "Auto     "};
    for (int16_t s = 0; s < 9; ++s)
        EXPECT_EQ(StatusText(s), expected[s]);
    EXPECT_EQ(StatusText(9), "");
}

} // namespace
