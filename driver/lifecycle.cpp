// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration record, start and end of the driver, the periodic timer and its tick.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/acquire.h"
#include "driver/audioacq.h"
#include "driver/drvhooks.h"
#include "driver/drvstate.h"
#include "driver/drvtimer.h"
#include "driver/portio.h"
#include "driver/simadapter.h"

namespace traxisdrv {

namespace {

constexpr uint16_t kTimerPeriodMs = 1;
// Calibration normally takes five timer periods; past this it falls back to the clock.
constexpr auto kCalibrationLimit = std::chrono::milliseconds(250);
// Timer periods the simulated build runs per wake-up.
constexpr unsigned kSimTicksPerWake = 10;
constexpr int16_t kMaxLoopsPerTick = 32767;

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

void ReportPortError(const std::string &error)
{
    std::fprintf(stderr, "traxisdrv: %s\n", error.c_str());
}

// Counts control reads during one timer period measured on the monotonic clock: the
// calibration's fallback when the timer does not deliver its events.
int16_t MeasureLoopsPerTick(uint16_t periodMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
    int16_t loops = 0;
    while (loops < kMaxLoopsPerTick && std::chrono::steady_clock::now() < end) {
        InControl();
        ++loops;
    }
    return loops;
}

// Counts the loop passes of one whole timer period, after four periods of waiting. Bounded
// in time; the count saturates instead of wrapping on a fast port. The timer thread catches
// up on events it was late for, so two events can come almost together: a counting period
// that was over in less than half its length (or never seen at all) does not stand for a
// whole period, and the clock measures one instead.
void Calibrate()
{
    using Clock = std::chrono::steady_clock;
    DriverState &s = State();
    auto deadline = Clock::now() + kCalibrationLimit;
    Clock::time_point countStart;
    bool counting = false;
    unsigned passes = 0;
    for (;;) {
        int16_t countdown = s.calibrationCountdown.load();
        if (countdown == 0) {
            auto minimum = std::chrono::microseconds(500) * s.timerPeriod;
            if (counting && Clock::now() - countStart >= minimum)
                return;
            break;
        }
        if (countdown == -1) {
            if (!counting) {
                counting = true;
                countStart = Clock::now();
            }
            if (s.loopsPerTick < kMaxLoopsPerTick)
                ++s.loopsPerTick;
            InControl();
        }
        if ((++passes & 0x3FF) == 0 && Clock::now() > deadline)
            break;
    }
    s.loopsPerTick = MeasureLoopsPerTick(s.timerPeriod);
    s.calibrationCountdown.store(0);
}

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

} // namespace

void TimerEvent()
{
    DriverState &s = State();
    s.tickCount.fetch_add(2);
    if (AudioBuild())
        return; // the capture thread does the acquisition
    if (SimulatedBuild()) {
        std::lock_guard<std::mutex> lock(InterruptLock());
        SimulatedTimerStep();
        return;
    }
    int16_t countdown = s.calibrationCountdown.load();
    for (;;) {
        if (countdown == 0) {
            StreamService();
            return;
        }
        int16_t next = countdown < 0 ? static_cast<int16_t>(countdown + 1) : int16_t(0);
        if (s.calibrationCountdown.compare_exchange_weak(countdown, next))
            return;
    }
}

void ResetDriver()
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    timerHolder.timer.Stop();
    if (AudioBuild())
        AudioReset();
    std::lock_guard<std::mutex> lock(InterruptLock());
    std::string ignored;
    SelectPort(-1, 0, ignored);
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
    if (AudioBuild())
        return AudioConfigure();
    std::lock_guard<std::mutex> lock(InterruptLock());
    DriverConfig &c = Config();
    c.rangeTable = RangeTable();
    c.sweepTable = SweepTable();
    uint16_t base = PortBase(portIndex);
    std::string error;
    bool found = base != 0;
    if (SimulatedBuild()) {
        // The simulated adapter never opens the port; it only reports whether one exists.
        DriverState &s = State();
        s.portData = base;
        s.portStatus = base ? static_cast<uint16_t>(base + 1) : 0;
        s.portControl = base ? static_cast<uint16_t>(base + 2) : 0;
    } else if (!SelectPort(portIndex, base, error)) {
        ReportPortError(error);
        found = false;
    }
    c.hardwareType = found ? 1 : -1;
    return &c;
}

void STARTDVR(int16_t portIndex)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    DriverState &s = State();
    // Only the adapter build has a port; the other two have no use for its address.
    const bool portless = SimulatedBuild() || AudioBuild();
    uint16_t base = portless ? 0 : PortBase(portIndex);
    if (base != 0) {
        std::lock_guard<std::mutex> lock(InterruptLock());
        std::string error;
        if (!SelectPort(portIndex, base, error))
            ReportPortError(error);
    }
    if (s.timerStarted == 0) {
        s.loopsPerTick = 0;
        s.calibrationCountdown.store(portless ? 0 : -5);
        s.timerPeriod = kTimerPeriodMs;
        // Without a port the timer only counts ticks (nothing waits on the port), so it
        // runs the same ticks in bursts of ten and wakes a hundred times a second instead of
        // a thousand: the sweeps arrive at the same pace and an idle program stays idle.
        const unsigned ticksPerWake = portless ? kSimTicksPerWake : 1;
        bool running = timerStartAllowed &&
                       timerHolder.timer.Start(s.timerPeriod, TimerEvent, ticksPerWake);
        s.timerId = running ? 1 : 0;
        if (!portless) {
            std::lock_guard<std::mutex> lock(InterruptLock());
            OutData(0);
            OutControl(4);
            Calibrate();
        }
    }
    if (AudioBuild())
        AudioStart();
    s.timerStarted = 1;
}

void ENDDVR(void)
{
    std::lock_guard<std::mutex> life(lifecycleLock);
    DriverState &s = State();
    if (s.timerStarted == 1) {
        timerHolder.timer.Stop();
        s.timerId = 0;
        s.timerStarted = 0;
    }
    if (AudioBuild())
        AudioStop();
}

void TIMERCLK(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t) { TimerEvent(); }

uint16_t CHKSTATUS(void) { return State().tickCount.load(); }

void START_DELAY(void) { State().tickCount.store(0); }

int16_t TEST_DELAY(uint16_t limit) { return State().tickCount.load() < limit ? 1 : 0; }

uint16_t READ_DELAY(void) { return State().tickCount.load(); }

int16_t WEP(int16_t) { return 1; }

} // extern "C"
