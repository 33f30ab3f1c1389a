// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated adapter's table of operations: the adapter's settings kept in the state
// record as the adapter build keeps them, with the simulated trigger and waves in place of
// the link.
#include "driver/backend.h"
#include "driver/drvstate.h"
#include "driver/levels.h"
#include "driver/portbase.h"
#include "driver/sim/simadapter.h"

namespace traxisdrv {

namespace {

using Guard = std::lock_guard<std::mutex>;

// What a setting does to the acquisition: no stream runs across it, nothing stays armed.
void Settle()
{
    DriverState &s = State();
    s.streamEnable = 0;
    s.acquisitionStatus = -1;
}

DriverConfig *Configure(int16_t portIndex)
{
    Guard lock(InterruptLock());
    DriverConfig &c = Config();
    c.rangeTable = RangeTable();
    c.sweepTable = SweepTable();
    // The simulated adapter never opens the port; it only reports whether one exists.
    const uint16_t base = KernelPortBase(portIndex);
    DriverState &s = State();
    s.portData = base;
    s.portStatus = base ? static_cast<uint16_t>(base + 1) : 0;
    s.portControl = base ? static_cast<uint16_t>(base + 2) : 0;
    c.hardwareType = base != 0 ? 1 : -1;
    return &c;
}

void TimerStep()
{
    Guard lock(InterruptLock());
    SimulatedTimerStep();
}

int16_t SetRange(int16_t channel, int16_t range)
{
    Guard lock(InterruptLock());
    State().frontEndByte = FrontEndWithRange(State().frontEndByte, channel, range);
    Settle();
    return 0;
}

int16_t SetCoupling(int16_t channel, int16_t coupling)
{
    Guard lock(InterruptLock());
    State().frontEndByte = FrontEndWithCoupling(State().frontEndByte, channel, coupling);
    Settle();
    return 0;
}

int16_t SetSweep(int16_t rateIndex)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    // A negative index would address outside the table: ignored like one past the end.
    if (rateIndex >= 0 && rateIndex < Config().sweepRateCount)
        s.rateIndex = rateIndex;
    if (s.rateIndex < Config().firstBlockRate) {
        s.streamingMode = 1;
        s.streamDivider = StreamingDivider(SweepTable()[s.rateIndex]);
    } else {
        s.streamingMode = 0;
    }
    Settle();
    SimulateTrigger();
    return 0;
}

int16_t SetCount(int16_t length)
{
    Guard lock(InterruptLock());
    State().sweepLength = static_cast<uint16_t>(length);
    Settle();
    SimulateTrigger();
    return 0;
}

int16_t SetTrigger(int16_t mode, int16_t level, int16_t source)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    s.triggerMode = mode;
    s.triggerLevelByte = TriggerLevelByte(level);
    s.triggerSource = static_cast<uint16_t>(source);
    Settle();
    SimulateTrigger();
    return 0;
}

int16_t Arm(int16_t delay)
{
    Guard lock(InterruptLock());
    DriverState &s = State();
    s.writeIndex = 0;
    s.acquisitionStatus = 0;
    s.lastDelay = delay;
    s.simulatedCount = 0;
    // A streaming sweep runs from the arming on, as the adapter's does.
    s.streamEnable = s.streamingMode == 1 ? 1 : 0;
    if (s.streamingMode == 1)
        s.firstReadyPending = 1;
    SimulateTrigger();
    return 0;
}

int16_t SetChannels(int16_t) { return 0; }

int16_t CheckTrace()
{
    Guard lock(InterruptLock());
    return SimulatedCheckTrace();
}

uint16_t ReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    Guard lock(InterruptLock());
    return SimulatedReadSamples(dest1, dest2, maxCount);
}

constexpr BackendOps kSimulatedOps = {
    .kind = TRAXIS_KIND_SIMULATED,
    .configure = Configure,
    .attach = nullptr,
    .calibratesPort = false,
    .calibrate = nullptr,
    .start = nullptr,
    .stop = nullptr,
    .reset = nullptr,
    .timerStep = TimerStep,
    .setRange = SetRange,
    .setCoupling = SetCoupling,
    .setSweep = SetSweep,
    .setCount = SetCount,
    .setTrigger = SetTrigger,
    .arm = Arm,
    .setChannels = SetChannels,
    .checkTrace = CheckTrace,
    .readSamples = ReadSamples,
};

} // namespace

const BackendOps &Backend() { return kSimulatedOps; }

} // namespace traxisdrv
