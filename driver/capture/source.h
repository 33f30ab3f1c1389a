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
    // A new stream begins: what follows is not continuous with what came before, and the
    // codes may stand for another range.
    static constexpr long kRestarted = -3;

    virtual ~CaptureSource() = default;
    // Opens `device` for 16-bit stereo capture at about `rateHz` and starts it. False with
    // ALSA's reason in `error` (one line) when the device is missing, busy or unsuitable.
    virtual bool Open(const std::string &device, unsigned rateHz, std::string &error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The rate the device granted and the frames of one read; valid while open. A source
    // that delivers in real time by itself gives rate 0: it is read whenever it has frames,
    // sweep or not.
    virtual unsigned RateHz() const = 0;
    virtual unsigned PeriodFrames() const = 0;
    // Waits up to `timeoutMs` for frames and reads at most `maxFrames` of them into `frames`
    // (2 x maxFrames values). Returns the frames read (0 on time-out), kOverrun or kFailed.
    virtual long Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error) = 0;
    // Called on the capture thread as it ends, for a source that must finish its work on
    // the thread that did it.
    virtual void ThreadEnds() {}
};

} // namespace traxisdrv

#endif
