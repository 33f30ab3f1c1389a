// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter on the printer port: configuration from the port found, the timer's
// calibration against the port and its streaming step, and the table of operations.
#include <chrono>
#include <string>

#include "driver/adapter/acquire.h"
#include "driver/adapter/portio.h"
#include "driver/backend.h"
#include "driver/drvstate.h"
#include "driver/messages.h"

namespace traxisdrv {

namespace {

// Calibration normally takes five timer periods; past this it falls back to the clock.
constexpr auto kCalibrationLimit = std::chrono::milliseconds(250);
constexpr int16_t kMaxLoopsPerTick = 32767;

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

DriverConfig *Configure(int16_t portIndex)
{
    std::lock_guard<std::mutex> lock(InterruptLock());
    DriverConfig &c = Config();
    c.rangeTable = RangeTable();
    c.sweepTable = SweepTable();
    uint16_t base = PortBase(portIndex);
    std::string error;
    bool found = base != 0;
    if (!SelectPort(portIndex, base, error)) {
        Report(error);
        found = false;
    }
    c.hardwareType = found ? 1 : -1;
    return &c;
}

void Attach(int16_t portIndex)
{
    uint16_t base = PortBase(portIndex);
    if (base == 0)
        return;
    std::lock_guard<std::mutex> lock(InterruptLock());
    std::string error;
    if (!SelectPort(portIndex, base, error))
        Report(error);
}

void StartCalibration()
{
    std::lock_guard<std::mutex> lock(InterruptLock());
    OutData(0);
    OutControl(4);
    Calibrate();
}

void Reset()
{
    std::lock_guard<std::mutex> lock(InterruptLock());
    std::string ignored;
    SelectPort(-1, 0, ignored);
}

// Counts down the calibration periods, then runs the streaming step.
void TimerStep()
{
    DriverState &s = State();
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

// The adapter always delivers both channels.
int16_t SetChannels(int16_t) { return 0; }

constexpr BackendOps kAdapterOps = {
    .kind = TRAXIS_KIND_PORT_ADAPTER,
    .configure = Configure,
    .attach = Attach,
    .calibratesPort = true,
    .calibrate = StartCalibration,
    .start = nullptr,
    .stop = nullptr,
    .reset = Reset,
    .timerStep = TimerStep,
    .setRange = AdapterSetRange,
    .setCoupling = AdapterSetCoupling,
    .setSweep = AdapterSetSweep,
    .setCount = AdapterSetCount,
    .setTrigger = AdapterSetTrigger,
    .arm = AdapterArm,
    .setChannels = SetChannels,
    .checkTrace = AdapterCheckTrace,
    .readSamples = AdapterReadSamples,
};

} // namespace

const BackendOps &Backend() { return kAdapterOps; }

} // namespace traxisdrv
