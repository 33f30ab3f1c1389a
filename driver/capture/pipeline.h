// SPDX-License-Identifier: GPL-3.0-or-later
// The capture pipeline shared by the backends that receive a continuous stream of frames:
// one capture thread reads the source period by period and runs every frame through the AC
// high-pass and the averaging decimator; the delivered samples get the range gain and go
// through the software trigger into the staging of the armed sweep; frames lost on the way
// end or restart the sweep. The exports and the capture thread exclude each other with
// InterruptLock(), as the timer does in the adapter build. Every function here takes that
// lock itself.
#ifndef TRAXIS_DRIVER_CAPTURE_PIPELINE_H
#define TRAXIS_DRIVER_CAPTURE_PIPELINE_H

#include <cstdint>
#include <string>

namespace traxisdrv {

class CaptureSource;

constexpr int kCaptureMaxRanges = 16;
constexpr int kCaptureMaxRates = 30;
// A sweep of up to the largest count SET_COUNT can carry is staged whole.
constexpr int kCaptureStagingPairs = 32767;
// Corner of the software AC coupling's high-pass, far below any band of interest.
constexpr double kCaptureHighPassHz = 1.0;

// The range and rate tables a backend reports, with how the pipeline reaches each rate.
struct CaptureTables {
    uint16_t rangeMv[kCaptureMaxRanges] = {};
    int16_t rangeCount = 0;
    int32_t sweepNs[kCaptureMaxRates + 1] = {}; // 0-terminated, slowest first
    uint32_t decimation[kCaptureMaxRates] = {}; // source frames per delivered sample, one channel
    // The same with both channels where the source then runs slower (0: twice the above).
    uint32_t dualDecimation[kCaptureMaxRates] = {};
    int16_t rateCount = 0;
    int16_t firstBlockRate = 0;
};

// How the source's codes relate to the ranges, and what the pipeline says about it.
struct CaptureSetup {
    // The full scale the source's 16-bit codes stand for; a range below it is reached by
    // gain. A source whose codes are already those of the range in use gives 0.
    uint16_t inputFullScaleMv = 0;
    // Two channels share the source's frames, so each gets every other one (the sample
    // interval doubles, as the program expects of type D).
    bool twoChannelsShareRate = true;
    // Bits of the delivered codes: 16 (-32768 to 32767) or 8 (-128 to 127); the software
    // trigger's level is set on the same scale.
    int codeBits = 16;
    // Frames read while a setting changed are dropped (a source that restarts on settings:
    // they belong to the old ones).
    bool dropFramesAcrossSettings = false;
    // Shown once when a sweep asks for the external trigger, which the source lacks.
    std::string noExternalTrigger;
};

// Installs new tables for a source running at `rateHz` (0: each rate's own, from the
// tables); the channel settings are kept where the new tables still have them.
void PipelineUseTables(const CaptureTables &tables, unsigned rateHz, const CaptureSetup &setup);
// The tables in use (their arrays stay where they are while the library is loaded).
const CaptureTables &PipelineTables();

// Starts and stops the capture thread on an open source. False (with a line on stderr)
// when the thread cannot start. Should the source fail, the thread ends with one line:
// `stoppedMessage`, ": " and the source's reason.
bool PipelineStart(CaptureSource *source, const std::string &stoppedMessage);
void PipelineStop();
bool PipelineRunning();
// Back to the state at load.
void PipelineReset();

// True while the armed sweep still takes samples (waiting for its trigger, delaying or
// collecting).
bool PipelineNeedsSamples();
// For a source that is idle between sweeps: waits up to `timeoutMs` until a sweep needs
// samples, a setting changes or the capture thread is asked to stop.
void PipelineWaitForWork(int timeoutMs);

// The setting and acquisition operations.
int16_t PipelineSetRange(int16_t channel, int16_t range);
int16_t PipelineSetCoupling(int16_t channel, int16_t coupling);
int16_t PipelineSetSweep(int16_t rateIndex);
int16_t PipelineSetCount(int16_t length);
int16_t PipelineSetTrigger(int16_t mode, int16_t level, int16_t source);
int16_t PipelineArm(int16_t delay);
int16_t PipelineSetChannels(int16_t mask);
// SET_PRETRIG: the samples of each sweep before its trigger, taken from a ring of the
// samples delivered while the sweep waits.
int16_t PipelineSetPreTrigger(int16_t samples);
int16_t PipelineCheckTrace();
uint16_t PipelineReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount);

} // namespace traxisdrv

#endif
