// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input build's acquisition: the capture thread beside the timer, AC coupling,
// averaging decimation, digital gain, the software trigger and the staging of one sweep.
// The exports of the core call these in the sound-input build (AudioBuild()).
#ifndef TRAXIS_DRIVER_AUDIOACQ_H
#define TRAXIS_DRIVER_AUDIOACQ_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/traxisdrv.h"

namespace traxisdrv {

class CaptureSource;

constexpr unsigned kAudioAskedRateHz = 48000;
constexpr uint16_t kAudioDefaultFullScaleMv = 2000;
constexpr int kAudioMaxRanges = 8;
constexpr int kAudioMaxRates = 24;
// A sweep of up to the largest count SET_COUNT can carry is staged whole.
constexpr int kAudioStagingPairs = 32767;
// Rates with a sample interval of this or longer stream; shorter ones are captured whole.
constexpr int32_t kAudioStreamingIntervalNs = 300000;
// Corner of the AC coupling's high-pass, far below the audio band.
constexpr double kAudioHighPassHz = 1.0;

// The tables for a granted rate and a full scale (pure; tested from values).
struct AudioTables {
    uint16_t rangeMv[kAudioMaxRanges] = {};
    int16_t rangeCount = 0;
    int32_t sweepNs[kAudioMaxRates + 1] = {}; // 0-terminated, slowest first
    uint32_t decimation[kAudioMaxRates] = {}; // device frames per delivered sample, one channel
    int16_t rateCount = 0;
    int16_t firstBlockRate = 0;
};
AudioTables BuildAudioTables(unsigned rateHz, uint16_t fullScaleMv);

// TRAXIS_AUDIO_DEVICE and TRAXIS_AUDIO_FULLSCALE_MV with their defaults; a full scale that
// is not a whole number from 1 to 65535 gives the default and one line in `warning`.
std::string AudioDeviceName();
uint16_t AudioFullScaleMv(std::string &warning);

// Export bodies for the sound-input build.
DriverConfig *AudioConfigure();
void AudioStart();
void AudioStop();
void AudioReset();
int16_t AudioSetRange(int16_t channel, int16_t range);
int16_t AudioSetCoupling(int16_t channel, int16_t coupling);
int16_t AudioSetSweep(int16_t rateIndex);
int16_t AudioSetCount(int16_t length);
int16_t AudioSetTrigger(int16_t mode, int16_t level, int16_t source);
int16_t AudioArm(int16_t delay);
int16_t AudioSetChannels(int16_t mask);
int16_t AudioCheckTrace();
uint16_t AudioReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount);

// For the driver's tests: the source the next AudioConfigure opens (null: the build's own).
void UseCaptureSource(CaptureSource *source);

} // namespace traxisdrv

#endif
