// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration record, port selection, start and end of the timer, the tick exports.
#include <dlfcn.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "drvfixture.h"

namespace {

using LifecycleTest = AdapterTest;

// Waits (bounded) until the tick count moves.
bool TicksAdvance()
{
    // Any difference from this first value counts as progress. Testing for inequality rather than
    // for a larger value keeps the answer right when the 16-bit count wraps to 0.
    uint16_t start = CHKSTATUS();
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The bound turns a timer that does not run into a false result instead of a hang; the steady
    // clock is not moved by changes to the system time.
    while (std::chrono::steady_clock::now() < giveUp) {
        if (CHKSTATUS() != start)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(LifecycleTest, ConfigurationRecord)
{
    DriverConfig *c = DVRCONFIG(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->hardwareType, 1);
    EXPECT_EQ(c->channelInfo, 0x0902);
    EXPECT_EQ(c->triggerModeLimit, 6);
    EXPECT_EQ(c->rangeCount, 8);
    EXPECT_EQ(c->sweepRateCount, 20);
    EXPECT_EQ(c->firstBlockRate, 12);
    EXPECT_EQ(c->maxSweepLength, 16384);
    EXPECT_EQ(c->reserved, 0);
    ASSERT_NE(c->rangeTable, nullptr);
    EXPECT_EQ(c->rangeTable[0], 30000);
    EXPECT_EQ(c->rangeTable[7], 150);
    ASSERT_NE(c->sweepTable, nullptr);
    EXPECT_EQ(c->sweepTable[0], 2000000000);
    EXPECT_EQ(c->sweepTable[19], 1000);
    // The table goes on past the 20 entries that sweepRateCount announces: indexes 28 and 29 can
    // be read too, and the last of them holds 0.
    EXPECT_EQ(c->sweepTable[28], 1);
    EXPECT_EQ(c->sweepTable[29], 0);
    EXPECT_EQ(S().portData, kBase);
    EXPECT_EQ(S().portStatus, kBase + 1);
    EXPECT_EQ(S().portControl, kBase + 2);
}

TEST_F(LifecycleTest, MissingPortTouchesNothing)
{
    EXPECT_EQ(DVRCONFIG(0)->hardwareType, -1);
    EXPECT_EQ(S().portData, 0);
    // Counting starts after the port was looked for, so the total below covers just the calls from
    // STARTDVR to ENDDVR.
    emu.ResetCounts();
    STARTDVR(0);
    SET_COUNT(500); // a stream that could end by itself would make the poll below racy
    // Rate 3 lies below firstBlockRate (12) and rate 15 above it, so CHK_TRACE is polled once for
    // a streamed sweep and once for a block sweep.
    SET_SWEEP(3);
    SET_TRIG(1, 0, 0);
    TRIGCAPDLY(0);
    EXPECT_EQ(CHK_TRACE(), 0);
    SET_SWEEP(15);
    EXPECT_EQ(CHK_TRACE(), 0);
    ENDDVR();
    EXPECT_EQ(emu.AccessCounts().Total(), 0u);
    // A port found later counts as found again.
    EXPECT_EQ(DVRCONFIG(1)->hardwareType, 1);
}

TEST_F(LifecycleTest, PortThatCannotBeOpenedCountsAsMissing)
{
    traxisdrv::PortAccess access;
    access.baseAddress = [](int16_t) -> uint16_t { return kBase; };
    access.open = [](int16_t, uint16_t, std::string &error) {
        error = "refused";
        // An empty pointer is how open reports failure. The base address was found all the same,
        // and portData must still end up 0.
        return std::unique_ptr<traxisdrv::PortBackend>();
    };
    traxisdrv::InstallPortAccess(access);
    EXPECT_EQ(DVRCONFIG(0)->hardwareType, -1);
    EXPECT_EQ(S().portData, 0);
}

TEST_F(LifecycleTest, StartCalibratesOnceAndEndStopsTheTimer)
{
    STARTDVR(1);
    EXPECT_EQ(S().timerStarted, 1);
    EXPECT_EQ(S().timerPeriod, 1);
    EXPECT_GT(S().loopsPerTick, 0);
    EXPECT_EQ(S().calibrationCountdown.load(), 0);
    EXPECT_EQ(emu.Control(), 4);
    EXPECT_TRUE(TicksAdvance());
    {
        // The timer thread is running at this point, so the field is changed under the lock; the
        // inner block lets go of it before STARTDVR is called.
        std::lock_guard<std::mutex> lock(traxisdrv::InterruptLock());
        S().loopsPerTick = -3; // a value no calibration gives
    }
    STARTDVR(1); // only re-selects the port
    // The marker value survives, which shows that a second start with the timer running did not
    // calibrate. After ENDDVR the next start must replace it with a positive value.
    EXPECT_EQ(S().loopsPerTick, -3);
    ENDDVR();
    EXPECT_EQ(S().timerStarted, 0);
    uint16_t stopped = CHKSTATUS();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(CHKSTATUS(), stopped);
    ENDDVR(); // without a timer: nothing
    STARTDVR(1); // calibrates again
    EXPECT_GT(S().loopsPerTick, 0);
    EXPECT_TRUE(TicksAdvance());
    ENDDVR();
}

TEST_F(LifecycleTest, CalibrationEndsWhenTheTimerNeverRuns)
{
    // The ban covers this one STARTDVR. It is lifted straight afterwards because the switch
    // belongs to the driver and not to this test.
    traxisdrv::AllowTimerStart(false);
    STARTDVR(1);
    traxisdrv::AllowTimerStart(true);
    // The driver counts itself as started although no timer event arrives, so ENDDVR still has a
    // state to take back.
    EXPECT_EQ(S().timerStarted, 1);
    EXPECT_GT(S().loopsPerTick, 0); // measured against the clock instead
    EXPECT_EQ(S().calibrationCountdown.load(), 0);
    ENDDVR();
    EXPECT_EQ(S().timerStarted, 0);
}

// A port on which the timer events come in a burst, as from a timer thread catching up after
// a stall: four with the idle write of the start, the last with the first counted read.
class BurstPort final : public traxisdrv::PortBackend {
public:
    uint8_t Read(traxisdrv::PortRegister reg) override
    {
        // Calibration reads the control register in its counting loop, so each counted read can
        // deliver one more event.
        if (reg == traxisdrv::PortRegister::Control)
            Event();
        return 0xFF;
    }
    void Write(traxisdrv::PortRegister reg, uint8_t value) override
    {
        // Control value 4 is the idle write made by the start. Its four events arrive with no
        // counting pass between them.
        if (reg == traxisdrv::PortRegister::Control && value == 4)
            for (int i = 0; i < 4; ++i)
                Event();
    }

private:
    static void Event()
    {
        // Events are passed on just while a countdown is pending. Once it reaches 0, further
        // register accesses leave the tick count alone.
        if (traxisdrv::State().calibrationCountdown.load() != 0)
            traxisdrv::TimerEvent();
    }
};

TEST_F(LifecycleTest, CalibrationIsNotFooledByEventsInABurst)
{
    traxisdrv::PortAccess access;
    access.baseAddress = [](int16_t) -> uint16_t { return kBase; };
    access.open = [](int16_t, uint16_t, std::string &) { return std::make_unique<BurstPort>(); };
    traxisdrv::InstallPortAccess(access);
    // With the real timer kept off, the events of BurstPort are the only ones calibration sees,
    // which makes the burst the same on every run.
    traxisdrv::AllowTimerStart(false);
    STARTDVR(0);
    traxisdrv::AllowTimerStart(true);
    EXPECT_EQ(S().calibrationCountdown.load(), 0);
    // One pass fell between the last two events; a whole period holds many more.
    EXPECT_GT(S().loopsPerTick, 1);
    ENDDVR();
}

TEST_F(LifecycleTest, TickExports)
{
    EXPECT_EQ(TEST_DELAY(0), 0);
    // Each TIMERCLK adds 2 to the tick count. A delay of 4 is therefore pending at 0 and at 2
    // elapsed ticks and over at 4, after the second event. No timer is started in this test, so
    // nothing else moves the count.
    START_DELAY();
    EXPECT_EQ(TEST_DELAY(4), 1);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(TEST_DELAY(4), 1);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(TEST_DELAY(4), 0);
    EXPECT_EQ(READ_DELAY(), 4);
    // 65534 + 2 is 65536, which wraps to 0 in 16 bits.
    S().tickCount.store(65534);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(CHKSTATUS(), 0);
    EXPECT_EQ(WEP(0), 1);
}

TEST_F(LifecycleTest, CalibrationCountdownRunsOutOnTimerEvents)
{
    // A negative countdown climbs by one with each event: -2, -1, 0. A positive one, 3 below,
    // drops to 0 with a single event.
    S().calibrationCountdown.store(-2);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(S().calibrationCountdown.load(), -1);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(S().calibrationCountdown.load(), 0);
    S().calibrationCountdown.store(3);
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_EQ(S().calibrationCountdown.load(), 0);
}

TEST(DriverLibrary, UnloadingWithTheTimerRunningIsSafe)
{
    std::string path = std::string(TRAXIS_BIN_DIR) + "/libtraxisdrv.so";
    // The second round loads the library again after it was closed with its timer running, so a
    // first unload that left something broken behind would show up here.
    for (int round = 0; round < 2; ++round) {
        void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        // The exports are looked up in this handle, so the calls reach the library opened here.
        auto start = reinterpret_cast<void (*)(int16_t)>(dlsym(library, "STARTDVR"));
        auto ticks = reinterpret_cast<uint16_t (*)()>(dlsym(library, "CHKSTATUS"));
        ASSERT_NE(start, nullptr);
        ASSERT_NE(ticks, nullptr);
        start(1);
        uint16_t first = ticks();
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waiting for a tick makes sure that the timer is really running when dlclose is called,
        // which is the case under test.
        while (ticks() == first && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(ticks(), first);
        EXPECT_EQ(dlclose(library), 0); // without ENDDVR
    }
}

} // namespace
