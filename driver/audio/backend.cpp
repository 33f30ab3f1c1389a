// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input backend's configuration, start and stop, and its table of operations;
// the acquisition itself is the shared capture pipeline's.
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "driver/audio/alsacapture.h"
#include "driver/audio/audio.h"
#include "driver/backend.h"
#include "driver/capture/pipeline.h"
#include "driver/capture/source.h"
#include "driver/drvstate.h"
#include "driver/messages.h"

namespace traxisdrv {

namespace {

constexpr uint16_t kAudioMaxSweepLength = 16384;
constexpr int16_t kAudioTriggerModeLimit = 2;
// Digital gains of the ranges over the input's own full scale.
constexpr unsigned kGains[kAudioMaxRanges] = {1, 2, 5, 10, 20, 50, 100, 200};
// Times per division the rate table aims at (seconds), fastest first; each becomes the
// nearest whole decimation of the granted rate.
constexpr double kDivisionTargets[] = {1e-5, 2e-5, 5e-5, 1e-4, 2e-4, 5e-4, 1e-3, 2e-3,
                                       5e-3, 1e-2, 2e-2, 5e-2, 0.1,  0.2,  0.5,  1.0,
                                       2.0,  5.0};
constexpr int kSamplesPerDivision = 50;

// What the backend keeps beside the pipeline: the device and what its tables were built for
// (touched only under the lifecycle lock).
struct AudioState {
    unsigned rateHz = 0;
    uint16_t fullScaleMv = kAudioDefaultFullScaleMv;
    std::string device;
};

AudioState state;
AlsaCapture alsa;
CaptureSource *testSource = nullptr;
CaptureSource *openSource = nullptr;

CaptureSource *Source() { return testSource ? testSource : &alsa; }

void FillConfig(bool deviceOk)
{
    DriverConfig &c = Config();
    const CaptureTables &t = PipelineTables();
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
    state.rateHz = rateHz;
    CaptureSetup setup;
    setup.inputFullScaleMv = state.fullScaleMv;
    setup.twoChannelsShareRate = true;
    setup.noExternalTrigger = "the audio input has no external trigger; sweeps with the "
                              "external trigger source start at once, untriggered";
    PipelineUseTables(BuildAudioTables(rateHz, state.fullScaleMv), rateHz, setup);
}

DriverConfig *Configure(int16_t)
{
    CaptureSource *source = Source();
    std::string warning;
    const uint16_t fullScale = AudioFullScaleMv(warning);
    if (!warning.empty())
        Report(warning);
    const std::string device = AudioDeviceName();
    bool ok = source->IsOpen() && source == openSource && device == state.device;
    if (!ok && !PipelineRunning()) {
        std::string error;
        if (openSource)
            openSource->Close();
        openSource = nullptr;
        ok = source->Open(device, kAudioAskedRateHz, error);
        if (ok)
            openSource = source;
        else
            Report("cannot open audio capture device \"" + Printable(device) + "\": " + error);
    }
    state.device = device;
    const unsigned rate = ok ? openSource->RateHz() : kAudioAskedRateHz;
    // Asked again while capturing: the sweep in progress keeps its decimation.
    if (rate != state.rateHz || fullScale != state.fullScaleMv || PipelineTables().rateCount == 0) {
        state.fullScaleMv = fullScale;
        UseRate(rate);
    }
    std::lock_guard<std::mutex> lock(InterruptLock());
    FillConfig(ok);
    return &Config();
}

void Start()
{
    if (PipelineRunning() || Config().hardwareType != TRAXIS_TYPE_D)
        return;
    CaptureSource *source = Source();
    if (!source->IsOpen()) {
        // Stopped before: open again, at the rate the tables were built for.
        std::string error;
        if (!source->Open(state.device, state.rateHz, error)) {
            Report("cannot open audio capture device \"" + Printable(state.device) + "\": " + error);
            return;
        }
        if (source->RateHz() != state.rateHz) {
            Report("audio capture device \"" + Printable(state.device) + "\" now runs at " +
                   std::to_string(source->RateHz()) + " Hz instead of " +
                   std::to_string(state.rateHz) + " Hz; restart the program");
            source->Close();
            return;
        }
        openSource = source;
    }
    PipelineStart(source, "audio capture from \"" + Printable(state.device) + "\" stopped");
}

void Stop()
{
    PipelineStop();
    if (openSource)
        openSource->Close();
    openSource = nullptr;
}

void Reset()
{
    Stop();
    PipelineReset();
    state = AudioState{};
    UseRate(kAudioAskedRateHz);
}

constexpr BackendOps kAudioOps = {
    .kind = TRAXIS_KIND_SOUND_INPUT,
    .configure = Configure,
    .attach = nullptr,
    .calibratesPort = false,
    .calibrate = nullptr,
    .start = Start,
    .stop = Stop,
    .reset = Reset,
    .timerStep = nullptr, // the capture thread does the acquisition
    .setRange = PipelineSetRange,
    .setCoupling = PipelineSetCoupling,
    .setSweep = PipelineSetSweep,
    .setCount = PipelineSetCount,
    .setTrigger = PipelineSetTrigger,
    .arm = PipelineArm,
    .setChannels = PipelineSetChannels,
    .checkTrace = PipelineCheckTrace,
    .readSamples = PipelineReadSamples,
};

} // namespace

const BackendOps &Backend() { return kAudioOps; }

AudioTables BuildAudioTables(unsigned rateHz, uint16_t fullScaleMv)
{
    AudioTables t;
    if (fullScaleMv == 0)
        fullScaleMv = kAudioDefaultFullScaleMv;
    for (unsigned gain : kGains) {
        const unsigned mv = (fullScaleMv + gain / 2) / gain;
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
        if (d <= found[count - 1] || d * frameNs > 2e9 || count == kAudioMaxRates)
            continue;
        found[count++] = d;
    }
    t.rateCount = static_cast<int16_t>(count);
    for (int i = 0; i < count; ++i) {
        const uint32_t d = found[count - 1 - i];
        t.decimation[i] = d;
        t.sweepNs[i] = static_cast<int32_t>(std::llround(d * frameNs));
        if (t.sweepNs[i] >= kAudioStreamingIntervalNs)
            t.firstBlockRate = static_cast<int16_t>(i + 1);
    }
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

void UseCaptureSource(CaptureSource *source) { testSource = source; }

} // namespace traxisdrv
