// SPDX-License-Identifier: GPL-3.0-or-later
// Where the capture pipeline's frames come from, behind one small interface: ALSA or an
// instrument in the libraries, wrappers that inject faults in the tests. Interleaved 16-bit
// frames, channel 1 first.
#ifndef TRAXIS_DRIVER_CAPTURE_SOURCE_H
#define TRAXIS_DRIVER_CAPTURE_SOURCE_H

#include <cstdint>
#include <string>

namespace traxisdrv {

class CaptureSource {
public:
    // Read results besides a frame count.
    static constexpr long kOverrun = -1; // frames were lost; the device runs again
    static constexpr long kFailed = -2;  // the device is gone; `error` says why

    virtual ~CaptureSource() = default;
    // Opens `device` for 16-bit stereo capture at about `rateHz` and starts it. False with
    // ALSA's reason in `error` (one line) when the device is missing, busy or unsuitable.
    virtual bool Open(const std::string &device, unsigned rateHz, std::string &error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The rate the device granted and the frames of one read; valid while open.
    virtual unsigned RateHz() const = 0;
    virtual unsigned PeriodFrames() const = 0;
    // Waits up to `timeoutMs` for frames and reads at most `maxFrames` of them into `frames`
    // (2 x maxFrames values). Returns the frames read (0 on time-out), kOverrun or kFailed.
    virtual long Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error) = 0;
};

} // namespace traxisdrv

#endif
