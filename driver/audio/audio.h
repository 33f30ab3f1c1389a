// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input backend: the machine's stereo capture input through ALSA, run through the
// shared capture pipeline. Its rate table is built from the rate the device grants and its
// ranges are digital gains over the input's own full scale.
#ifndef TRAXIS_DRIVER_AUDIO_AUDIO_H
#define TRAXIS_DRIVER_AUDIO_AUDIO_H

#include <cstdint>
#include <string>

#include "driver/capture/pipeline.h"

namespace traxisdrv {

class CaptureSource;

constexpr unsigned kAudioAskedRateHz = 48000;
constexpr uint16_t kAudioDefaultFullScaleMv = 2000;
constexpr int kAudioMaxRanges = 8;
constexpr int kAudioMaxRates = 24;
// Rates with a sample interval of this or longer stream; shorter ones are captured whole.
constexpr int32_t kAudioStreamingIntervalNs = 300000;

// The tables for a granted rate and a full scale (pure; tested from values).
using AudioTables = CaptureTables;
AudioTables BuildAudioTables(unsigned rateHz, uint16_t fullScaleMv);

// TRAXIS_AUDIO_DEVICE and TRAXIS_AUDIO_FULLSCALE_MV with their defaults; a full scale that
// is not a whole number from 1 to 65535 gives the default and one line in `warning`.
std::string AudioDeviceName();
uint16_t AudioFullScaleMv(std::string &warning);

// For the driver's tests: the source the next DVRCONFIG opens (null: ALSA).
void UseCaptureSource(CaptureSource *source);

} // namespace traxisdrv

#endif
