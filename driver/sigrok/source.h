// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument as the capture pipeline's source: on the capture thread it applies the
// settings in force, runs acquisitions while sweeps want samples and turns the volts of the
// two chosen channels into interleaved codes. Data of an acquisition stopped for a setting
// never reaches the pipeline.
#ifndef TRAXIS_DRIVER_SIGROK_SOURCE_H
#define TRAXIS_DRIVER_SIGROK_SOURCE_H

#include <string>
#include <vector>

#include "driver/capture/source.h"
#include "driver/sigrok/instrument.h"
#include "driver/sigrok/sigrok.h"

namespace traxisdrv {

class InstrumentSource final : public CaptureSource, private SampleSink {
public:
    // Queued samples per channel past which the oldest are dropped (a channel whose partner
    // sends nothing must not grow without bound).
    static constexpr size_t kQueueLimit = 1u << 22;

    void Attach(Instrument *instrument) { instrument_ = instrument; }
    bool Open(const std::string &, unsigned, std::string &) override { return instrument_ != nullptr; }
    void Close() override;
    bool IsOpen() const override { return instrument_ != nullptr; }
    unsigned RateHz() const override { return 0; }
    unsigned PeriodFrames() const override { return 8192; }
    long Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error) override;
    void ThreadEnds() override;

private:
    void Samples(int which, const float *volts, size_t count) override;
    void FrameBegins() override;
    long Drain(int16_t *frames, unsigned maxFrames);
    void ClearQueues();
    void Lose(const std::string &why);

    Instrument *instrument_ = nullptr;
    AcquisitionPlan applied_;
    bool haveApplied_ = false;
    bool running_ = false;
    bool lost_ = false;
    long pendingMark_ = 0; // the gap to report before the next stream's frames
    std::vector<int16_t> queue_[2];
    size_t head_[2] = {0, 0};
};

} // namespace traxisdrv

#endif
