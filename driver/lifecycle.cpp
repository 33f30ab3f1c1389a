// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration record, start and end of the driver, the periodic timer and its tick.
#include <chrono>
#include <cstring>

#include "driver/backend.h"
#include "driver/drvhooks.h"
#include "driver/drvstate.h"
#include "driver/drvtimer.h"

namespace traxisdrv {

namespace {

constexpr uint16_t kTimerPeriodMs = 1;
// Timer periods a portless backend runs per wake-up.
constexpr unsigned kSimTicksPerWake = 50;

// Start and stop are serialised apart from InterruptLock(), because stopping joins a thread
// that may be waiting for that lock.
std::mutex lifecycleLock;
bool timerStartAllowed = true;

// Owns the timer thread; its destructor stops a running timer when the library is unloaded.
struct TimerHolder {
    PeriodicTimer timer;
    ~TimerHolder() { timer.Stop(); }
};
TimerHolder timerHolder;

void ResetState()
{
    DriverState &s = State();
    s.portData = s.portStatus = s.portControl = 0;
    s.timerStarted = 0;
    s.timerId = 0;
    s.timerPeriod = 0;
    s.tickCount.store(0);
    s.calibrationCountdown.store(-5);
    s.loopsPerTick = 0;
    s.streamingMode = s.streamEnable = s.firstReadyPending = 0;
    s.frontEndByte = 0;
    s.acquisitionStatus = 0;
    s.sweepLength = 0;
    s.rateIndex = s.triggerMode = s.triggerLevelByte = 0;
    s.triggerSource = 0;
    s.lastDelay = 0;
    s.writeIndex = 0;
    s.readBusy = s.streamServiceActive = 0;
    std::memset(s.frame, 0, sizeof s.frame);
    std::memset(s.reply, 0, sizeof s.reply);
    s.streamDivider = 2;
    s.triggered = 1;
    s.simulatedCount = 0;
    s.simulatedCountdown = 1;
    s.wavePosition[0] = s.wavePosition[1] = 0;
    std::memset(&Staging(), 0, sizeof(StagingBuffer));
    Config() = kInitialConfig;
}

// A backend whose acquisition runs on a capture thread has nothing for the timer to do but
// count, and a thread that wakes twenty times a second only to count costs an idle program
// its sleep: its ticks follow from the clock instead, two a millisecond since the timer
// started, on top of what START_DELAY set and TIMERCLK added. ENDDVR stops the count where it is.
struct ClockTicks {
    using Clock = std::chrono::steady_clock;
    std::mutex lock;
    bool running = false;
    Clock::time_point since{};
    uint16_t base = 0; // the count at `since`

    uint16_t Now()
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
        return static_cast<uint16_t>(base + 2 * static_cast<uint64_t>(ms));
    }
};
ClockTicks clockTicks;

// Whether the ticks of the running (or next) timer follow the clock.
bool TicksFromClock()
{
    const BackendOps &backend = Backend();
    return backend.timerStep == nullptr && !backend.calibratesPort;
}

uint16_t TickCount()
{
    std::lock_guard<std::mutex> guard(clockTicks.lock);
    return clockTicks.running ? clockTicks.Now() : State().tickCount.load();
}

void SetTickCount(uint16_t count)
{
    std::lock_guard<std::mutex> guard(clockTicks.lock);
    State().tickCount.store(count);
    clockTicks.base = count;
    clockTicks.since = ClockTicks::Clock::now();
}

void StartClockTicks()
{
    std::lock_guard<std::mutex> guard(clockTicks.lock);
    clockTicks.base = State().tickCount.load();
    clockTicks.since = ClockTicks::Clock::now();
    clockTicks.running = true;
}

void StopClockTicks()
{
    std::lock_guard<std::mutex> guard(clockTicks.lock);
    if (clockTicks.running)
        State().tickCount.store(clockTicks.Now());
    clockTicks.running = false;
}

} // namespace

void TimerEvent()
{
    {
        std::lock_guard<std::mutex> guard(clockTicks.lock);
        if (clockTicks.running)
            clockTicks.base = static_cast<uint16_t>(clockTicks.base + 2);
        else
            State().tickCount.fetch_add(2);
    }
    if (Backend().timerStep)
        Backend().timerStep();
}

void ResetDriver()
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    timerHolder.timer.Stop();
    StopClockTicks();
    if (Backend().reset)
        Backend().reset();
    std::lock_guard<std::mutex> lock(InterruptLock());
    ResetState();
}

void AllowTimerStart(bool allow)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    timerStartAllowed = allow;
}

} // namespace traxisdrv

using namespace traxisdrv;

extern "C" {

DriverConfig *DVRCONFIG(int16_t portIndex)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    return Backend().configure(portIndex);
}

void STARTDVR(int16_t portIndex)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    const BackendOps &backend = Backend();
    DriverState &s = State();
    if (backend.attach)
        backend.attach(portIndex);
    if (s.timerStarted == 0) {
        s.loopsPerTick = 0;
        s.calibrationCountdown.store(backend.calibratesPort ? -5 : 0);
        s.timerPeriod = kTimerPeriodMs;
        // Without a port the timer only counts ticks (nothing waits on the port), so it
        // runs the same ticks in bursts of fifty and wakes twenty times a second instead of
        // a thousand: the program's sweep tick (55 ms) still finds new samples at each turn,
        // and an idle program stays idle.
        const unsigned ticksPerWake = backend.calibratesPort ? 1 : kSimTicksPerWake;
        bool running = false;
        if (timerStartAllowed && TicksFromClock()) {
            StartClockTicks();
            running = true;
        } else if (timerStartAllowed) {
            running = timerHolder.timer.Start(s.timerPeriod, TimerEvent, ticksPerWake);
        }
        s.timerId = running ? 1 : 0;
        if (backend.calibratesPort && backend.calibrate)
            backend.calibrate();
    }
    if (backend.start)
        backend.start();
    s.timerStarted = 1;
}

void ENDDVR(void)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    DriverState &s = State();
    if (s.timerStarted == 1) {
        timerHolder.timer.Stop();
        StopClockTicks();
        s.timerId = 0;
        s.timerStarted = 0;
    }
    if (Backend().stop)
        Backend().stop();
}

void TIMERCLK(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t) { TimerEvent(); }

uint16_t CHKSTATUS(void) { return TickCount(); }

void START_DELAY(void) { SetTickCount(0); }

int16_t TEST_DELAY(uint16_t limit) { return TickCount() < limit ? 1 : 0; }

uint16_t READ_DELAY(void) { return TickCount(); }

int16_t WEP(int16_t) { return 1; }

} // extern "C"
