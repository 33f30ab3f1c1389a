// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input build's acquisition. One capture thread reads the device period by period
// and runs every frame through the AC filter and the averaging decimator; the delivered
// samples go through the software trigger into the staging of the armed sweep. The exports
// and the capture thread exclude each other with InterruptLock(), as the timer does in the
// adapter build.
#include "driver/audioacq.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <system_error>
#include <thread>

#include "driver/acquire.h"
#include "driver/capture.h"
#include "driver/drvstate.h"

namespace traxisdrv {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Config reports this as the longest sweep; it still fits the signed 16-bit field it is cast to in
// FillConfig.
constexpr uint16_t kAudioMaxSweepLength = 16384;
constexpr int16_t kAudioTriggerModeLimit = 2;
// Digital gains of the ranges over the input's own full scale.
constexpr unsigned kGains[kAudioMaxRanges] = {1, 2, 5, 10, 20, 50, 100, 200};
// Times per division the rate table aims at (seconds), fastest first; each becomes the
// nearest whole decimation of the granted rate.
constexpr double kDivisionTargets[] = {1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3,
                                       5e-3, 1e-2, 2e-2, 5e-2, 0.1,  0.2,  0.5,  1.0,
                                       2.0,  5.0};
// At 48 kHz a 5 ms division gives 0.005 / 50 * 48000 = 4.8, so BuildAudioTables averages 5 frames
// into one sample.
constexpr int kSamplesPerDivision = 50;
// While no sweep needs samples the device is read no faster than the clock allows (with
// this margin over the nominal rate, so a paced device whose clock runs a little fast is
// still read empty); a device that delivers as fast as it is read then is not drained.
constexpr double kIdlePaceMargin = 1.02;
constexpr int kReadTimeoutMs = 100;

// Waiting, Delaying and Collecting need samples; the other three let CaptureLoop fall back to its
// idle pace. Cut marks a streaming sweep that ended early at a gap.
enum class Phase { Idle, Waiting, Delaying, Collecting, Complete, Cut };

struct Channel {
    int16_t range = 0;
    int16_t coupling = 0; // 0 AC, otherwise DC
    // Previous input and output of the AC high-pass. They carry over from one device period to the
    // next, so the filter sees one unbroken signal.
    double acPrevIn = 0.0;
    double acPrevOut = 0.0;
    int64_t sum = 0;
};

struct AudioState {
    AudioTables tables;
    unsigned rateHz = kAudioAskedRateHz;
    uint16_t fullScaleMv = kAudioDefaultFullScaleMv;
    std::string device;
    Channel channel[2];
    bool filterPrimed = false;
    double acCoefficient = 1.0;
    int16_t rateIndex = 0;
    // 2 while both channels are selected, which doubles the frames averaged per sample and so the
    // sample interval.
    uint32_t dualFactor = 1;
    uint32_t groupFrames = 0;
    uint16_t sweepLength = 0;
    int16_t triggerMode = 0;
    uint16_t triggerSource = 0;
    int32_t levelCode = 0;
    // -1 when disarmed, 0 while an armed sweep runs, 1 once sweepLength pairs are staged.
    int16_t status = 0;
    Phase phase = Phase::Idle;
    int32_t previous = 0;
    bool havePrevious = false;
    uint32_t delayLeft = 0;
    int16_t lastDelay = 0;
    uint16_t writeIndex = 0;
    // Pairs from readIndex up to writeIndex are staged but not yet handed over. Only ArmSweep
    // moves the two back to 0.
    uint16_t readIndex = 0;
    bool extNoticeShown = false;
};

AudioState state;
int16_t staging[2][kAudioStagingPairs];

CaptureSource *testSource = nullptr;
CaptureSource *openSource = nullptr;
std::atomic<bool> stopCapture{false};
// Signalled when a sweep is armed or a stop is requested, so a capture thread pausing at idle pace
// reacts at once.
std::condition_variable wake; // used with InterruptLock()

void StopCaptureThread();

// Owns the capture thread; stops it if the library is unloaded without ENDDVR.
struct CaptureThreadHolder {
    std::thread thread;
    // Destroying a std::thread that is still joinable terminates the process, so the join has to
    // come first.
    ~CaptureThreadHolder() { StopCaptureThread(); }
};
CaptureThreadHolder captureHolder;
std::thread &captureThread = captureHolder.thread;

// Rounds halves away from zero, for a positive b: 5 / 2 gives 3 and -5 / 2 gives -3. Plain integer
// division would pull averages of both signs towards zero.
int64_t RoundDiv(int64_t a, int64_t b)
{
    return a >= 0 ? (a + b / 2) / b : -((-a + b / 2) / b);
}

int16_t Clamp16(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

// Control bytes of a name from the environment are shown escaped in messages.
std::string Printable(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

CaptureSource *Source() { return testSource ? testSource : BuildCaptureSource(); }

// The rates faster than the first block rate deliver their samples while the sweep runs.
bool Streaming()
{
    // The rate table runs from the longest interval to the shortest, so the indexes below
    // firstBlockRate are the slow rates, and those are the ones that stream.
    return state.rateIndex < state.tables.firstBlockRate;
}

// Device frames averaged into one delivered sample: a decimation of 5 with both channels selected
// gives 10.
uint32_t GroupSize()
{
    const AudioState &s = state;
    return s.tables.decimation[s.rateIndex] * s.dualFactor;
}

// Needed whenever the group size changes or frames are lost; otherwise a sum begun under the old
// conditions would be divided by the new group size.
void RestartGroup()
{
    state.groupFrames = 0;
    state.channel[0].sum = state.channel[1].sum = 0;
}

// Every setting ends the sweep in progress: the program arms a new one.
void Disarm()
{
    // Staged pairs and both indexes are left alone; ArmSweep clears them. The caller holds
    // InterruptLock().
    state.status = -1;
    state.phase = Phase::Idle;
}

bool NeedsSamples()
{
    const Phase p = state.phase;
    return p == Phase::Waiting || p == Phase::Delaying || p == Phase::Collecting;
}

// The index stays inside the staging because AudioSetCount caps sweepLength and a change of length
// disarms the sweep. ArmSweep completes a zero-length sweep itself, so this is not reached with
// nothing to collect.
void Stage(const int16_t out[2])
{
    AudioState &s = state;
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
    const AudioState &s = state;
    const int64_t intervalNs = static_cast<int64_t>(s.tables.sweepNs[s.rateIndex]) * s.dualFactor;
    if (intervalNs <= 0)
        return 0;
    // The delay is taken as unsigned, so -1 means 65535 units. A delay of 4 is 1,000,000 ns, which
    // at an interval of 100,000 ns makes 10 samples.
    const int64_t delayNs = static_cast<int64_t>(static_cast<uint16_t>(s.lastDelay)) * 250000;
    return static_cast<uint32_t>(RoundDiv(delayNs, intervalNs));
}

// Starts a sweep from the current settings, both for AudioArm and for MarkGap restarting after
// lost frames. The caller holds InterruptLock().
void ArmSweep()
{
    AudioState &s = state;
    s.writeIndex = s.readIndex = 0;
    s.status = 0;
    // A crossing must lie between two samples delivered after arming, so the last sample from
    // before is forgotten.
    s.havePrevious = false;
    const uint32_t delay = DelaySamples();
    // An empty sweep is complete at once; no delivered sample would ever finish it.
    if (s.sweepLength == 0) {
        s.phase = Phase::Complete;
        s.status = 1;
    } else if (s.triggerMode == 0 || s.triggerSource >= 2) {
        // With no trigger, or a source the input lacks, the delay counts from arming. A triggered
        // sweep works out its delay in Deliver, when the crossing comes.
        s.phase = delay == 0 ? Phase::Collecting : Phase::Delaying;
        s.delayLeft = delay;
    } else {
        s.phase = Phase::Waiting;
    }
    wake.notify_all();
}

// Mode 1 is the rising edge, any other non-zero mode the falling one. The level itself counts as
// reached: with level 0, -3 to 0 is a rising crossing, but 0 to 5 is not, as the signal was not
// below the level before.
bool Crosses(int32_t previous, int32_t current)
{
    const int32_t level = state.levelCode;
    if (state.triggerMode == 1)
        return previous < level && current >= level;
    return previous > level && current <= level;
}

void Deliver(const int16_t out[2])
{
    AudioState &s = state;
    // Source 1 triggers on the second channel, any other value on the first.
    const int32_t current = out[s.triggerSource == 1 ? 1 : 0];
    switch (s.phase) {
    case Phase::Waiting:
        if (s.havePrevious && Crosses(s.previous, current)) {
            const uint32_t delay = DelaySamples();
            if (delay == 0) {
                Stage(out);
            } else {
                // The crossing sample uses up one step of the delay. With a delay of 3, delayLeft
                // starts at 2, two more samples are dropped, and the third after the crossing is
                // the first one staged.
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

// Scales by full scale over range and clips to 16 bits. With a full scale of 1000 mV and a range
// of 100 mV, an average of 500 becomes 5000, while 5000 would become 50000 and is held at 32767.
int16_t ApplyGain(int64_t average, const Channel &c)
{
    const uint16_t rangeMv = state.tables.rangeMv[c.range];
    if (rangeMv == 0 || rangeMv == state.fullScaleMv)
        return Clamp16(average);
    return Clamp16(RoundDiv(average * state.fullScaleMv, rangeMv));
}

// The group count and sums live in the state, so a group may begin in one device period and end in
// a later one. The caller holds InterruptLock().
void Feed(const int16_t *frames, long count)
{
    AudioState &s = state;
    const uint32_t group = std::max<uint32_t>(1, GroupSize());
    for (long i = 0; i < count; ++i) {
        for (int c = 0; c < 2; ++c) {
            Channel &ch = s.channel[c];
            const double x = frames[2 * i + c];
            // The first frame becomes the filter's starting point, so a constant offset on the
            // input gives 0 instead of a decaying step.
            if (!s.filterPrimed) {
                ch.acPrevIn = x;
                ch.acPrevOut = 0.0;
            }
            // The high-pass runs for DC-coupled channels too; coupling merely picks which value is
            // summed. Switching to AC therefore finds a settled filter.
            double y = x - ch.acPrevIn + s.acCoefficient * ch.acPrevOut;
            if (std::fabs(y) < 1e-20)
                y = 0.0; // no denormals on a silent input
            ch.acPrevIn = x;
            ch.acPrevOut = y;
            ch.sum += ch.coupling != 0 ? static_cast<int64_t>(frames[2 * i + c])
                                       : static_cast<int64_t>(Clamp16(std::lround(y)));
        }
        s.filterPrimed = true;
        if (++s.groupFrames < group)
            continue;
        int16_t out[2];
        for (int c = 0; c < 2; ++c) {
            // Gain is applied after averaging, so the average keeps the input's full resolution
            // and clipping acts on the finished sample.
            out[c] = ApplyGain(RoundDiv(s.channel[c].sum, group), s.channel[c]);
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
    // A half-filled group would average across the hole, and a remembered sample could fake a
    // trigger crossing, so both are dropped in any phase. A sweep still waiting for its trigger
    // needs nothing more.
    AudioState &s = state;
    RestartGroup();
    s.havePrevious = false;
    if (s.phase == Phase::Delaying || s.phase == Phase::Collecting) {
        if (Streaming() && s.readIndex > 0)
            s.phase = Phase::Cut;
        else
            ArmSweep();
    }
}

void Report(const std::string &line)
{
    std::fprintf(stderr, "traxisdrv: %s\n", line.c_str());
}

// Each turn decides under the lock whether to read now or pause, reads without the lock, then
// feeds the result under the lock. The budget is the number of frames an idle device may be read
// for: time adds to it and paced reads use it up.
void CaptureLoop(CaptureSource *source)
{
    using Clock = std::chrono::steady_clock;
    const unsigned period = std::clamp(source->PeriodFrames(), 1u, 65536u);
    const double rate = std::max(1u, source->RateHz()) * kIdlePaceMargin;
    std::vector<int16_t> frames(2 * static_cast<size_t>(period));
    double budget = 0.0;
    auto last = Clock::now();
    std::string error;
    for (;;) {
        bool paced = false;
        {
            std::unique_lock<std::mutex> lock(InterruptLock());
            if (stopCapture.load())
                return;
            const auto now = Clock::now();
            if (NeedsSamples()) {
                // Time spent on a sweep earns no idle budget, since those reads are not charged to
                // it.
                last = now;
            } else {
                // The cap of four periods keeps a long pause from being followed by a long burst
                // of unpaced reads.
                budget = std::min(budget + std::chrono::duration<double>(now - last).count() * rate,
                                  4.0 * period);
                last = now;
                if (budget < period) {
                    // The wait releases the lock, so the exports can run meanwhile. At 48 kHz with
                    // 1024-frame periods, an empty budget waits about 1024 / 48960 s, or 21 ms. An
                    // early wake-up just runs the checks again.
                    wake.wait_for(lock, std::chrono::duration<double>((period - budget) / rate));
                    continue;
                }
                paced = true;
            }
        }
        // The lock is not held here: a read may block for up to kReadTimeoutMs, and the exports
        // would stall with it.
        const long n = source->Read(frames.data(), period, kReadTimeoutMs, error);
        Guard lock(InterruptLock());
        if (n == CaptureSource::kFailed) {
            Report("audio capture from \"" + Printable(state.device) + "\" stopped: " + error);
            // The thread ends but stays joinable, so AudioStart does nothing until AudioStop has
            // joined it.
            return;
        }
        if (n == CaptureSource::kOverrun) {
            MarkGap();
            continue;
        }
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
        // Setting the flag under the lock closes the gap between the loop's check and its wait,
        // where the notification would be lost.
        Guard lock(InterruptLock());
        stopCapture.store(true);
        wake.notify_all();
    }
    // Joined with the lock released, because the loop needs that lock to see the flag. Callers
    // must not hold it either.
    captureThread.join();
    stopCapture.store(false);
}

void FillConfig(bool deviceOk)
{
    DriverConfig &c = Config();
    const AudioTables &t = state.tables;
    // AudioStart looks at this type, so after a failed open it starts no capture.
    c.hardwareType = deviceOk ? TRAXIS_TYPE_D : -1;
    c.channelInfo = 0x0902;
    c.triggerModeLimit = kAudioTriggerModeLimit;
    c.rangeCount = t.rangeCount;
    c.rangeTable = t.rangeMv;
    c.sweepRateCount = t.rateCount;
    c.firstBlockRate = t.firstBlockRate;
    c.sweepTable = t.sweepNs;
    c.maxSweepLength = static_cast<int16_t>(kAudioMaxSweepLength);
    c.reserved = 0;
}

// Tables and filter for the rate the device runs at (or the asked rate without a device).
void UseRate(unsigned rateHz)
{
    AudioState &s = state;
    s.rateHz = rateHz;
    s.tables = BuildAudioTables(rateHz, s.fullScaleMv);
    // Pole of the one-pole high-pass at this rate; the slower the rate, the further it lies below
    // 1.
    s.acCoefficient = std::exp(-2.0 * std::numbers::pi * kAudioHighPassHz / rateHz);
    // The new tables may be shorter than the old ones, so the chosen rate and ranges are pulled
    // back to the last entries that exist.
    s.rateIndex = std::min<int16_t>(s.rateIndex, static_cast<int16_t>(s.tables.rateCount - 1));
    for (Channel &c : s.channel)
        c.range = std::min<int16_t>(c.range, static_cast<int16_t>(s.tables.rangeCount - 1));
    RestartGroup();
}

} // namespace

AudioTables BuildAudioTables(unsigned rateHz, uint16_t fullScaleMv)
{
    AudioTables t;
    if (fullScaleMv == 0)
        fullScaleMv = kAudioDefaultFullScaleMv;
    for (unsigned gain : kGains) {
        const unsigned mv = (fullScaleMv + gain / 2) / gain;
        // Small full scales run out of distinct whole millivolts. From 10 mV the ranges are 10, 5,
        // 2 and 1; the next gain gives 1 again and ends the table.
        if (mv == 0 || (t.rangeCount > 0 && mv == t.rangeMv[t.rangeCount - 1]))
            break;
        t.rangeMv[t.rangeCount++] = static_cast<uint16_t>(mv);
    }
    if (rateHz == 0)
        rateHz = kAudioAskedRateHz;
    // Decimations, fastest first: always the device's own rate, then one per target.
    uint32_t found[kAudioMaxRates];
    int count = 0;
    found[count++] = 1;
    const double frameNs = 1e9 / rateHz;
    for (double perDivision : kDivisionTargets) {
        const double frames = perDivision / kSamplesPerDivision * rateHz;
        const auto d = static_cast<uint32_t>(std::llround(frames));
        // Skips targets that round to a decimation already found, such as 1 ms at 48 kHz (0.96, so
        // 1). The limit of 2e9 ns keeps the interval within the 32-bit table entry.
        if (d <= found[count - 1] || d * frameNs > 2e9 || count == kAudioMaxRates)
            continue;
        found[count++] = d;
    }
    t.rateCount = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        // Turns the order round so that the table starts with the slowest rate. Intervals then
        // shrink with the index, and firstBlockRate ends up just after the last one long enough to
        // stream.
        const uint32_t d = found[count - 1 - i];
        t.decimation[i] = d;
        t.sweepNs[i] = static_cast<int32_t>(std::llround(d * frameNs));
        if (t.sweepNs[i] >= kAudioStreamingIntervalNs)
            t.firstBlockRate = static_cast<int16_t>(i + 1);
    }
    // A zero entry closes the table, so the array needs room for one more than the number of
    // rates.
    t.sweepNs[count] = 0;
    return t;
}

std::string AudioDeviceName()
{
    const char *name = std::getenv("TRAXIS_AUDIO_DEVICE");
    return name && *name ? name : "default";
}

uint16_t AudioFullScaleMv(std::string &warning)
{
    warning.clear();
    const char *text = std::getenv("TRAXIS_AUDIO_FULLSCALE_MV");
    if (!text || !*text)
        return kAudioDefaultFullScaleMv;
    char *end = nullptr;
    // strtol reports overflow through errno but does not clear it on success, so an older error
    // would reject a good number. The check on the end pointer rejects trailing text such as
    // "2000mV".
    errno = 0;
    const long mv = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || mv < 1 || mv > 65535) {
        warning = "TRAXIS_AUDIO_FULLSCALE_MV must be a whole number of millivolts from 1 to "
                  "65535, not \"" + Printable(text) + "\"; using " +
                  std::to_string(kAudioDefaultFullScaleMv);
        return kAudioDefaultFullScaleMv;
    }
    return static_cast<uint16_t>(mv);
}

DriverConfig *AudioConfigure()
{
    CaptureSource *source = Source();
    std::string warning;
    const uint16_t fullScale = AudioFullScaleMv(warning);
    if (!warning.empty())
        Report(warning);
    const std::string device = AudioDeviceName();
    // A device already open under the same name and source is kept, so asking for the
    // configuration again does not interrupt it.
    bool ok = source && source->IsOpen() && source == openSource && device == state.device;
    // A running capture thread reads its source without the lock, so the device is not closed or
    // reopened under it.
    if (!ok && !captureThread.joinable()) {
        std::string error;
        if (openSource)
            openSource->Close();
        openSource = nullptr;
        ok = source && source->Open(device, kAudioAskedRateHz, error);
        if (ok)
            openSource = source;
        else
            Report("cannot open audio capture device \"" + Printable(device) + "\": " +
                       (source ? error : std::string("no capture in this build")));
    }
    Guard lock(InterruptLock());
    state.device = device;
    const unsigned rate = ok ? openSource->RateHz() : kAudioAskedRateHz;
    // Asked again while capturing: the sweep in progress keeps its decimation.
    if (rate != state.rateHz || fullScale != state.fullScaleMv || state.tables.rateCount == 0) {
        state.fullScaleMv = fullScale;
        UseRate(rate);
    }
    FillConfig(ok);
    return &Config();
}

void AudioStart()
{
    // Relies on AudioConfigure having opened the device and built the tables.
    if (captureThread.joinable() || Config().hardwareType != TRAXIS_TYPE_D)
        return;
    CaptureSource *source = Source();
    if (!source)
        return;
    if (!source->IsOpen()) {
        // Stopped before: open again, at the rate the tables were built for.
        std::string error;
        if (!source->Open(state.device, state.rateHz, error)) {
            Report("cannot open audio capture device \"" + Printable(state.device) +
                       "\": " + error);
            return;
        }
        // The intervals given out in Config belong to the earlier rate, so capturing at another
        // one would put a wrong time base on the trace.
        if (source->RateHz() != state.rateHz) {
            Report("audio capture device \"" + Printable(state.device) + "\" now runs at " +
                       std::to_string(source->RateHz()) + " Hz instead of " +
                       std::to_string(state.rateHz) + " Hz; restart the program");
            source->Close();
            return;
        }
        openSource = source;
    }
    stopCapture.store(false);
    try {
        captureThread = std::thread(CaptureLoop, source);
    } catch (const std::system_error &e) {
        Report(std::string("cannot start the audio capture thread: ") + e.what());
    }
}

void AudioStop()
{
    // The thread must be joined before the device is closed, as it may be inside a read.
    StopCaptureThread();
    if (openSource)
        openSource->Close();
    openSource = nullptr;
}

void AudioReset()
{
    // Comes before the lock, which stopping the thread needs for itself.
    AudioStop();
    Guard lock(InterruptLock());
    state = AudioState{};
    // Fresh state has empty tables; this fills them, so the rate and range indexes refer to real
    // entries.
    UseRate(kAudioAskedRateHz);
}

int16_t AudioSetRange(int16_t channel, int16_t range)
{
    Guard lock(InterruptLock());
    Channel &c = state.channel[channel & 1];
    // Three bits of the range count, then the table's last entry: 7 with four ranges selects index
    // 3.
    c.range = std::clamp<int16_t>(static_cast<int16_t>(range & 7), 0,
                                  static_cast<int16_t>(std::max<int16_t>(state.tables.rangeCount - 1, 0)));
    Disarm();
    return 0;
}

int16_t AudioSetCoupling(int16_t channel, int16_t coupling)
{
    Guard lock(InterruptLock());
    state.channel[channel & 1].coupling = coupling != 0 ? 1 : 0;
    Disarm();
    return 0;
}

int16_t AudioSetSweep(int16_t rateIndex)
{
    Guard lock(InterruptLock());
    AudioState &s = state;
    // An index outside the table keeps the current rate, yet the sweep is still ended.
    if (rateIndex >= 0 && rateIndex < s.tables.rateCount)
        s.rateIndex = rateIndex;
    RestartGroup();
    Disarm();
    return 0;
}

int16_t AudioSetCount(int16_t length)
{
    Guard lock(InterruptLock());
    // A negative length is read as unsigned, -1 as 65535, before the cap that protects the
    // staging.
    state.sweepLength = std::min<uint16_t>(static_cast<uint16_t>(length), kAudioStagingPairs);
    Disarm();
    return 0;
}

int16_t AudioSetTrigger(int16_t mode, int16_t level, int16_t source)
{
    Guard lock(InterruptLock());
    AudioState &s = state;
    s.triggerMode = mode;
    s.triggerSource = static_cast<uint16_t>(source);
    // Brings the level byte, where 128 is zero, to the 16-bit scale of the delivered samples: 160
    // becomes 32 * 256 = 8192.
    s.levelCode = (TriggerLevelByte(level) - 128) * 256;
    if (mode != 0 && s.triggerSource >= 2 && !s.extNoticeShown) {
        s.extNoticeShown = true;
        Report("the audio input has no external trigger; sweeps with the external "
                   "trigger source start at once, untriggered");
    }
    Disarm();
    return 0;
}

int16_t AudioArm(int16_t delay)
{
    Guard lock(InterruptLock());
    // Stored before arming because DelaySamples reads it, again at the trigger and when a gap
    // restarts the sweep.
    state.lastDelay = delay;
    ArmSweep();
    return 0;
}

int16_t AudioSetChannels(int16_t mask)
{
    Guard lock(InterruptLock());
    // Both channels are staged whatever the mask; selecting both halves the sample rate.
    const uint32_t factor = mask == 3 ? 2 : 1;
    if (factor != state.dualFactor) {
        state.dualFactor = factor;
        RestartGroup();
    }
    Disarm();
    return 0;
}

int16_t AudioCheckTrace()
{
    Guard lock(InterruptLock());
    const AudioState &s = state;
    // Streaming reports -1 disarmed, 0 running, 1 complete and 2 cut short by a gap. Block form
    // reports 2 when the sweep is complete and 0 otherwise, disarmed included.
    if (Streaming())
        return s.phase == Phase::Cut ? int16_t(2) : s.status;
    return s.phase == Phase::Complete ? int16_t(2) : int16_t(0);
}

uint16_t AudioReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    Guard lock(InterruptLock());
    AudioState &s = state;
    if (!dest1 || !dest2)
        return 0;
    // Block sweeps are handed over once complete, while streaming ones give out what has arrived
    // so far.
    if (!Streaming() && s.phase != Phase::Complete)
        return 0;
    // With 300 pairs staged and 256 already read, a request for 1000 returns 44. Further calls
    // return 0 until more arrive.
    const uint16_t count = std::min<uint16_t>(maxCount, static_cast<uint16_t>(s.writeIndex - s.readIndex));
    std::copy_n(&staging[0][s.readIndex], count, dest1);
    std::copy_n(&staging[1][s.readIndex], count, dest2);
    s.readIndex = static_cast<uint16_t>(s.readIndex + count);
    return count;
}

void UseCaptureSource(CaptureSource *source)
{
    // Takes effect at the next AudioConfigure, which sees that the source differs from the open
    // one. Null goes back to the build's own source.
    testSource = source;
}

} // namespace traxisdrv
