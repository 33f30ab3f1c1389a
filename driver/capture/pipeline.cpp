// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/capture/pipeline.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

#include "driver/capture/source.h"
#include "driver/drvstate.h"
#include "driver/levels.h"
#include "driver/messages.h"

namespace traxisdrv {

namespace {

using Guard = std::lock_guard<std::mutex>;

// While no sweep needs samples the device is read no faster than the clock allows (with
// this margin over the nominal rate, so a paced device whose clock runs a little fast is
// still read empty); a device that delivers as fast as it is read then is not drained.
constexpr double kIdlePaceMargin = 1.02;
constexpr int kReadTimeoutMs = 100;

enum class Phase { Idle, Waiting, Delaying, Collecting, Complete, Cut };

struct Channel {
    int16_t range = 0;
    int16_t coupling = 0; // 0 AC, otherwise DC
    double acPrevIn = 0.0;
    double acPrevOut = 0.0;
    int64_t sum = 0;
};

struct PipelineState {
    CaptureTables tables;
    CaptureSetup setup;
    unsigned rateHz = 0;
    Channel channel[2];
    bool filterPrimed = false;
    double acCoefficient = 1.0;
    int16_t rateIndex = 0;
    uint32_t dualFactor = 1;
    uint32_t groupFrames = 0;
    uint16_t sweepLength = 0;
    int16_t triggerMode = 0;
    uint16_t triggerSource = 0;
    int32_t levelCode = 0;
    int16_t status = 0;
    Phase phase = Phase::Idle;
    int32_t previous = 0;
    bool havePrevious = false;
    uint32_t delayLeft = 0;
    int16_t lastDelay = 0;
    uint16_t writeIndex = 0;
    uint16_t readIndex = 0;
    uint16_t preTrigger = 0;  // samples before the trigger, as SET_PRETRIG asked
    uint16_t ringHead = 0;    // next slot of the pre-trigger ring
    uint16_t ringCount = 0;   // samples the ring holds, at most the sweep's pre-trigger
    bool extNoticeShown = false;
    uint32_t settingsGeneration = 0;
};

PipelineState state;
int16_t staging[2][kCaptureStagingPairs];
// The latest samples of a waiting sweep, for the part of it before the trigger.
int16_t ring[2][kCaptureStagingPairs];

std::atomic<bool> stopCapture{false};
std::condition_variable wake; // used with InterruptLock()

void StopCaptureThread();

// Owns the capture thread; stops it if the library is unloaded without ENDDVR.
struct CaptureThreadHolder {
    std::thread thread;
    ~CaptureThreadHolder() { StopCaptureThread(); }
};
CaptureThreadHolder captureHolder;
std::thread &captureThread = captureHolder.thread;

// a / b rounded half away from zero, for b > 0. The sign is applied after the division rather
// than chosen by a branch: on a noisy signal a branch on it would be mispredicted half the time.
int64_t RoundDiv(int64_t a, int64_t b)
{
    const int64_t q = ((a < 0 ? -a : a) + b / 2) / b;
    return a < 0 ? -q : q;
}

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// The rates faster than the first block rate deliver their samples while the sweep runs.
bool Streaming()
{
    return state.rateIndex < state.tables.firstBlockRate;
}

uint32_t GroupSize()
{
    const PipelineState &s = state;
    const uint32_t single = s.tables.decimation[s.rateIndex];
    if (s.dualFactor == 2 && s.tables.dualDecimation[s.rateIndex] != 0)
        return s.tables.dualDecimation[s.rateIndex];
    return single * s.dualFactor;
}

void RestartGroup()
{
    state.groupFrames = 0;
    state.channel[0].sum = state.channel[1].sum = 0;
}

// Every setting ends the sweep in progress: the program arms a new one.
void Disarm()
{
    ++state.settingsGeneration;
    state.status = -1;
    state.phase = Phase::Idle;
    wake.notify_all();
}

// The high-pass follows the source's own frame rate: fixed for a source with one rate, that
// of the rate in use for one whose rate follows the sweep rate.
void UpdateHighPass()
{
    PipelineState &s = state;
    double frameHz = s.rateHz;
    if (frameHz == 0 && s.rateIndex < s.tables.rateCount && s.tables.sweepNs[s.rateIndex] > 0) {
        const double group = std::max<uint32_t>(1, GroupSize());
        frameHz = group * 1e9 / (static_cast<double>(s.tables.sweepNs[s.rateIndex]) * s.dualFactor);
    }
    s.acCoefficient = std::exp(-2.0 * std::numbers::pi * kCaptureHighPassHz / std::max(1.0, frameHz));
}

bool NeedsSamples()
{
    const Phase p = state.phase;
    return p == Phase::Waiting || p == Phase::Delaying || p == Phase::Collecting;
}

void Stage(const int16_t out[2])
{
    PipelineState &s = state;
    staging[0][s.writeIndex] = out[0];
    staging[1][s.writeIndex] = out[1];
    ++s.writeIndex;
    s.phase = Phase::Collecting;
    if (s.writeIndex >= s.sweepLength) {
        s.phase = Phase::Complete;
        s.status = 1;
    }
}

// The delay of TRIGCAPDLY (250 us units) in delivered samples, on the program's time base.
uint32_t DelaySamples()
{
    const PipelineState &s = state;
    if (std::min(s.preTrigger, s.sweepLength) > 0)
        return 0; // the sweep starts before its trigger instead
    const int64_t intervalNs = static_cast<int64_t>(s.tables.sweepNs[s.rateIndex]) * s.dualFactor;
    if (intervalNs <= 0)
        return 0;
    const int64_t delayNs = static_cast<int64_t>(static_cast<uint16_t>(s.lastDelay)) * 250000;
    return static_cast<uint32_t>(RoundDiv(delayNs, intervalNs));
}

// The pre-trigger count of the sweep being armed: never more than the sweep.
uint16_t PreTriggerCount()
{
    return std::min(state.preTrigger, state.sweepLength);
}

void ArmSweep()
{
    PipelineState &s = state;
    s.writeIndex = s.readIndex = 0;
    s.ringHead = s.ringCount = 0;
    s.status = 0;
    s.havePrevious = false;
    const uint32_t delay = DelaySamples();
    if (s.sweepLength == 0) {
        s.phase = Phase::Complete;
        s.status = 1;
    } else if (s.triggerMode == 0 || s.triggerSource >= 2) {
        s.phase = delay == 0 ? Phase::Collecting : Phase::Delaying;
        s.delayLeft = delay;
    } else {
        s.phase = Phase::Waiting;
    }
    wake.notify_all();
}

bool Crosses(int32_t previous, int32_t current)
{
    const int32_t level = state.levelCode;
    if (state.triggerMode == 1)
        return previous < level && current >= level;
    return previous > level && current <= level;
}

// Keeps `out` among the latest `capacity` samples of the waiting sweep.
void RememberWaiting(const int16_t out[2], uint16_t capacity)
{
    PipelineState &s = state;
    if (capacity == 0)
        return;
    ring[0][s.ringHead] = out[0];
    ring[1][s.ringHead] = out[1];
    s.ringHead = static_cast<uint16_t>((s.ringHead + 1) % capacity);
    if (s.ringCount < capacity)
        ++s.ringCount;
}

// The trigger came with `out`: the remembered samples, oldest first, then `out`, each only
// while the sweep has room.
void StageFromTrigger(const int16_t out[2], uint16_t capacity)
{
    PipelineState &s = state;
    const uint16_t first = s.ringCount < capacity ? 0 : s.ringHead;
    for (uint16_t k = 0; k < s.ringCount && s.phase != Phase::Complete; ++k) {
        const uint16_t at = static_cast<uint16_t>((first + k) % capacity);
        const int16_t pair[2] = {ring[0][at], ring[1][at]};
        Stage(pair);
    }
    s.ringHead = s.ringCount = 0;
    if (s.phase != Phase::Complete)
        Stage(out);
}

void Deliver(const int16_t out[2])
{
    PipelineState &s = state;
    const int32_t current = out[s.triggerSource == 1 ? 1 : 0];
    const uint16_t before = PreTriggerCount();
    switch (s.phase) {
    case Phase::Waiting:
        if (before > 0) {
            // A trigger counts once the part before it is there.
            if (s.havePrevious && s.ringCount >= before && Crosses(s.previous, current))
                StageFromTrigger(out, before);
            else
                RememberWaiting(out, before);
        } else if (s.havePrevious && Crosses(s.previous, current)) {
            const uint32_t delay = DelaySamples();
            if (delay == 0) {
                Stage(out);
            } else {
                s.delayLeft = delay - 1;
                s.phase = Phase::Delaying;
            }
        }
        break;
    case Phase::Delaying:
        if (s.delayLeft == 0)
            Stage(out);
        else
            --s.delayLeft;
        break;
    case Phase::Collecting:
        Stage(out);
        break;
    default:
        break;
    }
    s.previous = current;
    s.havePrevious = true;
}

// A channel's scaling from the input's full scale to its range's, looked up once for a block
// of samples rather than for every sample.
struct Gain {
    int64_t inputMv = 0;
    int64_t rangeMv = 0; // 0: the codes pass unscaled
    explicit Gain(const Channel &c)
    {
        const uint16_t range = state.tables.rangeMv[c.range];
        const uint16_t input = state.setup.inputFullScaleMv;
        if (range != 0 && input != 0 && range != input) {
            inputMv = input;
            rangeMv = range;
        }
    }
    int16_t operator()(int64_t average) const
    {
        return Clamp16(rangeMv == 0 ? average : RoundDiv(average * inputMv, rangeMv));
    }
};

// Rounds half away from zero, as lround does, without the library call.
int64_t RoundHalfAway(double v)
{
    // The sign applied last, not picked by a branch (see RoundDiv).
    const int64_t m = static_cast<int64_t>(std::fabs(v) + 0.5);
    return v < 0.0 ? -m : m;
}

// Filtered values this small are taken as zero, so that a silent input never leaves the
// recursion running on denormals.
constexpr double kHighPassFloor = 1e-20;

// The AC filter of both channels over a block of frames, side by side so the two chains of
// the recursion overlap. It runs on every frame whatever the coupling, so a switch to AC
// finds it settled; the filtered codes are kept for the channels coupled AC.
// The floor's test lengthens the recursion's chain of dependent steps by half, so it is first
// left out, with a note off the chain of whether any value fell below the floor: only then
// (a silent input) is the block run again with it, from the same state. Either way each
// value is what the recursion with the floor gives. False when the block must be run again.
template <bool keep0, bool keep1, bool floored>
bool HighPassBlock(const int16_t *frames, long count, int16_t *const filtered[2], double a,
                   double &in0, double &out0, double &in1, double &out1)
{
    double p0 = in0, q0 = out0, p1 = in1, q1 = out1;
    bool belowFloor = false;
    auto step = [&](double x, double &p, double &q) {
        double y = x - p + a * q;
        if constexpr (floored)
            y = std::fabs(y) < kHighPassFloor ? 0.0 : y;
        else
            belowFloor |= (std::fabs(y) < kHighPassFloor) & (y != 0.0);
        p = x;
        q = y;
        return y;
    };
    for (long i = 0; i < count; ++i) {
        const double y0 = step(frames[2 * i], p0, q0);
        const double y1 = step(frames[2 * i + 1], p1, q1);
        if constexpr (keep0)
            filtered[0][i] = Clamp16(RoundHalfAway(y0));
        if constexpr (keep1)
            filtered[1][i] = Clamp16(RoundHalfAway(y1));
    }
    if (belowFloor)
        return false;
    in0 = p0;
    out0 = q0;
    in1 = p1;
    out1 = q1;
    return true;
}

void HighPass(const int16_t *frames, long count, int16_t *const filtered[2])
{
    PipelineState &s = state;
    Channel &c0 = s.channel[0], &c1 = s.channel[1];
    if (!s.filterPrimed) {
        c0.acPrevIn = frames[0];
        c1.acPrevIn = frames[1];
        c0.acPrevOut = c1.acPrevOut = 0.0;
    }
    const double a = s.acCoefficient;
    auto run = [&](auto quick, auto floored) {
        if (!quick(frames, count, filtered, a, c0.acPrevIn, c0.acPrevOut, c1.acPrevIn, c1.acPrevOut))
            floored(frames, count, filtered, a, c0.acPrevIn, c0.acPrevOut, c1.acPrevIn, c1.acPrevOut);
    };
    if (filtered[0] && filtered[1])
        run(HighPassBlock<true, true, false>, HighPassBlock<true, true, true>);
    else if (filtered[0])
        run(HighPassBlock<true, false, false>, HighPassBlock<true, false, true>);
    else if (filtered[1])
        run(HighPassBlock<false, true, false>, HighPassBlock<false, true, true>);
    else
        run(HighPassBlock<false, false, false>, HighPassBlock<false, false, true>);
}

// The delivered samples at the source's own rate, a stretch at a time: what Deliver does
// sample by sample, without its per-sample cost at the top rates.
void FeedUndecimated(const int16_t *const value[2], const long stride[2], long count)
{
    PipelineState &s = state;
    const int t = s.triggerSource == 1 ? 1 : 0;
    const auto at = [&](int c, long i) { return value[c][i * stride[c]]; };
    long i = 0;
    while (i < count) {
        switch (s.phase) {
        case Phase::Waiting: {
            for (; i < count; ++i) {
                const int32_t current = at(t, i);
                const bool crossed = s.havePrevious && Crosses(s.previous, current);
                if (crossed)
                    break;
                s.previous = current;
                s.havePrevious = true;
            }
            if (i == count)
                return;
            const uint32_t delay = DelaySamples();
            if (delay == 0) {
                s.phase = Phase::Collecting; // this sample is the sweep's first
            } else {
                s.delayLeft = delay - 1;
                s.phase = Phase::Delaying;
                s.previous = at(t, i);
                ++i;
            }
            break;
        }
        case Phase::Delaying: {
            const long skip = std::min<long>(static_cast<long>(s.delayLeft), count - i);
            i += skip;
            s.delayLeft -= static_cast<uint32_t>(skip);
            if (skip > 0) {
                s.previous = at(t, i - 1);
                s.havePrevious = true;
            }
            if (i < count && s.delayLeft == 0)
                s.phase = Phase::Collecting;
            break;
        }
        case Phase::Collecting: {
            const long n = std::min<long>(count - i, static_cast<long>(s.sweepLength - s.writeIndex));
            for (int c = 0; c < 2; ++c) {
                int16_t *to = &staging[c][s.writeIndex];
                const Gain gain(s.channel[c]);
                for (long k = 0; k < n; ++k)
                    to[k] = gain(at(c, i + k));
            }
            s.writeIndex = static_cast<uint16_t>(s.writeIndex + n);
            i += n;
            if (n > 0) {
                s.previous = at(t, i - 1);
                s.havePrevious = true;
            }
            if (s.writeIndex >= s.sweepLength) {
                s.phase = Phase::Complete;
                s.status = 1;
            }
            break;
        }
        default:
            // No sweep takes samples: only the last one matters, for the next edge.
            s.previous = at(t, count - 1);
            s.havePrevious = true;
            return;
        }
    }
}

// The leading frames of a block whose delivered samples nobody takes: while no sweep is armed
// the samples only keep the filter and the averaging going, and what a sample delivered then
// leaves behind (the previous one, for an edge) is forgotten when the next sweep is armed. Only
// the frames of the group that is still open at the block's end count for what comes after.
long FramesNobodyTakes(long count)
{
    PipelineState &s = state;
    if (NeedsSamples())
        return 0;
    const uint32_t group = std::max<uint32_t>(1, GroupSize());
    const long total = static_cast<long>(s.groupFrames) + count;
    if (total < static_cast<long>(group))
        return 0; // no group closes in this block
    return count - total % static_cast<long>(group);
}

void Feed(const int16_t *frames, long count)
{
    PipelineState &s = state;
    if (count <= 0)
        return;
    if (const long skipped = FramesNobodyTakes(count); skipped > 0) {
        // The filter runs over them all the same, so that its state goes on unbroken.
        int16_t *const none[2] = {nullptr, nullptr};
        HighPass(frames, skipped, none);
        s.filterPrimed = true;
        RestartGroup(); // the frames left open a group of their own
        frames += 2 * skipped;
        count -= skipped;
        if (count == 0)
            return;
    }
    // The codes each channel goes on with: the source's (DC) or the filtered ones (AC).
    static std::vector<int16_t> filtered[2];
    const int16_t *value[2];
    int16_t *keep[2];
    long stride[2];
    for (int c = 0; c < 2; ++c) {
        const bool ac = s.channel[c].coupling == 0;
        if (ac && filtered[c].size() < static_cast<size_t>(count))
            filtered[c].resize(static_cast<size_t>(count));
        keep[c] = ac ? filtered[c].data() : nullptr;
        value[c] = ac ? filtered[c].data() : frames + c;
        stride[c] = ac ? 1 : 2;
    }
    HighPass(frames, count, keep);
    s.filterPrimed = true;
    const uint32_t group = std::max<uint32_t>(1, GroupSize());
    // A sweep that keeps the samples before its trigger goes sample by sample through
    // Deliver, which keeps them.
    if (group == 1 && PreTriggerCount() == 0) {
        FeedUndecimated(value, stride, count);
        return;
    }
    const Gain gain[2] = {Gain(s.channel[0]), Gain(s.channel[1])};
    for (long i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c)
            s.channel[c].sum += value[c][i * stride[c]];
        if (++s.groupFrames < group)
            continue;
        int16_t out[2];
        for (int c = 0; c < 2; ++c) {
            out[c] = gain[c](RoundDiv(s.channel[c].sum, group));
            s.channel[c].sum = 0;
        }
        s.groupFrames = 0;
        Deliver(out);
    }
}

// Frames were lost. A sweep never spans the hole: one the program has not seen yet starts
// again; a streaming sweep it has partly drawn ends where the hole begins.
void MarkGap()
{
    PipelineState &s = state;
    RestartGroup();
    s.havePrevious = false;
    s.ringHead = s.ringCount = 0; // what came before the hole is not before the trigger
    if (s.phase == Phase::Delaying || s.phase == Phase::Collecting) {
        if (Streaming() && s.readIndex > 0)
            s.phase = Phase::Cut;
        else
            ArmSweep();
    }
}

void CaptureLoop(CaptureSource *source, std::string stoppedMessage)
{
    struct Ending {
        CaptureSource *source;
        ~Ending() { source->ThreadEnds(); }
    } ending{source};
    using Clock = std::chrono::steady_clock;
    const unsigned period = std::clamp(source->PeriodFrames(), 1u, 65536u);
    const bool pacedWhenIdle = source->RateHz() != 0;
    const double rate = std::max(1u, source->RateHz()) * kIdlePaceMargin;
    std::vector<int16_t> frames(2 * static_cast<size_t>(period));
    double budget = 0.0;
    auto last = Clock::now();
    std::string error;
    for (;;) {
        bool paced = false;
        uint32_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(InterruptLock());
            if (stopCapture.load())
                return;
            generation = state.settingsGeneration;
            const auto now = Clock::now();
            if (NeedsSamples() || !pacedWhenIdle) {
                last = now;
            } else {
                budget = std::min(budget + std::chrono::duration<double>(now - last).count() * rate,
                                  4.0 * period);
                last = now;
                if (budget < period) {
                    wake.wait_for(lock, std::chrono::duration<double>((period - budget) / rate));
                    continue;
                }
                paced = true;
            }
        }
        const long n = source->Read(frames.data(), period, kReadTimeoutMs, error);
        Guard lock(InterruptLock());
        if (n == CaptureSource::kFailed) {
            Report(stoppedMessage + ": " + error);
            return;
        }
        if (n == CaptureSource::kOverrun || n == CaptureSource::kRestarted) {
            if (n == CaptureSource::kRestarted)
                state.filterPrimed = false;
            MarkGap();
            continue;
        }
        if (n < 0)
            continue;
        if (state.setup.dropFramesAcrossSettings && generation != state.settingsGeneration)
            continue;
        if (paced)
            budget -= static_cast<double>(n);
        Feed(frames.data(), n);
    }
}

void StopCaptureThread()
{
    if (!captureThread.joinable())
        return;
    {
        Guard lock(InterruptLock());
        stopCapture.store(true);
        wake.notify_all();
    }
    captureThread.join();
    stopCapture.store(false);
}

} // namespace

void PipelineUseTables(const CaptureTables &tables, unsigned rateHz, const CaptureSetup &setup)
{
    Guard lock(InterruptLock());
    PipelineState &s = state;
    s.tables = tables;
    s.setup = setup;
    s.rateHz = rateHz;
    s.rateIndex = std::clamp<int16_t>(s.rateIndex, 0, static_cast<int16_t>(std::max<int16_t>(s.tables.rateCount - 1, 0)));
    for (Channel &c : s.channel)
        c.range = std::clamp<int16_t>(c.range, 0, static_cast<int16_t>(std::max<int16_t>(s.tables.rangeCount - 1, 0)));
    RestartGroup();
    UpdateHighPass();
}

const CaptureTables &PipelineTables() { return state.tables; }

bool PipelineNeedsSamples()
{
    Guard lock(InterruptLock());
    return NeedsSamples();
}

void PipelineWaitForWork(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(InterruptLock());
    const uint32_t generation = state.settingsGeneration;
    wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [generation] {
        return stopCapture.load() || NeedsSamples() || state.settingsGeneration != generation;
    });
}

bool PipelineStart(CaptureSource *source, const std::string &stoppedMessage)
{
    if (captureThread.joinable())
        return true;
    stopCapture.store(false);
    try {
        captureThread = std::thread(CaptureLoop, source, stoppedMessage);
    } catch (const std::system_error &e) {
        Report(std::string("cannot start the capture thread: ") + e.what());
        return false;
    }
    return true;
}

void PipelineStop() { StopCaptureThread(); }

bool PipelineRunning() { return captureThread.joinable(); }

void PipelineReset()
{
    StopCaptureThread();
    Guard lock(InterruptLock());
    state = PipelineState{};
}

int16_t PipelineSetRange(int16_t channel, int16_t range)
{
    Guard lock(InterruptLock());
    Channel &c = state.channel[channel & 1];
    const int16_t last = static_cast<int16_t>(std::max<int16_t>(state.tables.rangeCount - 1, 0));
    c.range = std::clamp<int16_t>(static_cast<int16_t>(range & (kCaptureMaxRanges - 1)), 0, last);
    Disarm();
    return 0;
}

int16_t PipelineSetCoupling(int16_t channel, int16_t coupling)
{
    Guard lock(InterruptLock());
    state.channel[channel & 1].coupling = coupling != 0 ? 1 : 0;
    Disarm();
    return 0;
}

int16_t PipelineSetSweep(int16_t rateIndex)
{
    Guard lock(InterruptLock());
    PipelineState &s = state;
    if (rateIndex >= 0 && rateIndex < s.tables.rateCount)
        s.rateIndex = rateIndex;
    RestartGroup();
    if (s.rateHz == 0)
        UpdateHighPass();
    Disarm();
    return 0;
}

int16_t PipelineSetCount(int16_t length)
{
    Guard lock(InterruptLock());
    state.sweepLength = std::min<uint16_t>(static_cast<uint16_t>(length), kCaptureStagingPairs);
    Disarm();
    return 0;
}

int16_t PipelineSetTrigger(int16_t mode, int16_t level, int16_t source)
{
    Guard lock(InterruptLock());
    PipelineState &s = state;
    s.triggerMode = mode;
    s.triggerSource = static_cast<uint16_t>(source);
    s.levelCode = (TriggerLevelByte(level) - 128) * (s.setup.codeBits == 8 ? 1 : 256);
    if (mode != 0 && s.triggerSource >= 2 && !s.extNoticeShown) {
        s.extNoticeShown = true;
        if (!s.setup.noExternalTrigger.empty())
            Report(s.setup.noExternalTrigger);
    }
    Disarm();
    return 0;
}

int16_t PipelineArm(int16_t delay)
{
    Guard lock(InterruptLock());
    state.lastDelay = delay;
    ArmSweep();
    return 0;
}

int16_t PipelineSetPreTrigger(int16_t samples)
{
    Guard lock(InterruptLock());
    const uint16_t wanted = static_cast<uint16_t>(std::clamp<int32_t>(samples, 0, kCaptureStagingPairs));
    if (wanted != state.preTrigger) {
        state.preTrigger = wanted;
        Disarm();
    }
    return static_cast<int16_t>(PreTriggerCount());
}

int16_t PipelineSetChannels(int16_t mask)
{
    Guard lock(InterruptLock());
    const uint32_t factor = mask == 3 && state.setup.twoChannelsShareRate ? 2 : 1;
    if (factor != state.dualFactor) {
        state.dualFactor = factor;
        RestartGroup();
        if (state.rateHz == 0)
            UpdateHighPass();
    }
    Disarm();
    return 0;
}

int16_t PipelineCheckTrace()
{
    Guard lock(InterruptLock());
    const PipelineState &s = state;
    if (Streaming())
        return s.phase == Phase::Cut ? int16_t(2) : s.status;
    return s.phase == Phase::Complete ? int16_t(2) : int16_t(0);
}

uint16_t PipelineReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    Guard lock(InterruptLock());
    PipelineState &s = state;
    if (!dest1 || !dest2)
        return 0;
    if (!Streaming() && s.phase != Phase::Complete)
        return 0;
    const uint16_t count = std::min<uint16_t>(maxCount, static_cast<uint16_t>(s.writeIndex - s.readIndex));
    std::copy_n(&staging[0][s.readIndex], count, dest1);
    std::copy_n(&staging[1][s.readIndex], count, dest2);
    s.readIndex = static_cast<uint16_t>(s.readIndex + count);
    return count;
}

} // namespace traxisdrv
