// SPDX-License-Identifier: GPL-3.0-or-later
// Capture from an ALSA PCM device: 16-bit little-endian stereo, interleaved, non-blocking
// with waits bounded in time, so the capture thread can always be stopped.
#ifndef TRAXIS_DRIVER_AUDIO_ALSACAPTURE_H
#define TRAXIS_DRIVER_AUDIO_ALSACAPTURE_H

#include "driver/capture/source.h"

typedef struct _snd_pcm snd_pcm_t;

namespace traxisdrv {

class AlsaCapture : public CaptureSource {
public:
    ~AlsaCapture() override { Close(); }
    bool Open(const std::string &device, unsigned rateHz, std::string &error) override;
    void Close() override;
    bool IsOpen() const override { return pcm_ != nullptr; }
    unsigned RateHz() const override { return rateHz_; }
    unsigned PeriodFrames() const override { return periodFrames_; }
    long Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error) override;

private:
    long Recover(long failure, std::string &error);

    snd_pcm_t *pcm_ = nullptr;
    unsigned rateHz_ = 0;
    unsigned periodFrames_ = 0;
};

} // namespace traxisdrv

#endif
