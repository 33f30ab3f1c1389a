// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/sigrok/source.h"

#include <algorithm>
#include <cmath>

#include "driver/capture/pipeline.h"
#include "driver/messages.h"

namespace traxisdrv {

namespace {

// How long a lost device is left alone before it is looked for again.
constexpr int kIdleWaitMs = 50;

} // namespace

// The instrument stays attached, so IsOpen() still holds afterwards. Clearing haveApplied_ makes
// the next Read() apply the plan afresh before it starts anything.
void InstrumentSource::Close()
{
    if (instrument_ && running_)
        instrument_->Stop();
    running_ = false;
    haveApplied_ = false;
    ClearQueues();
}

void InstrumentSource::ThreadEnds()
{
    // The acquisition ends on the thread whose context runs it.
    if (instrument_ && running_)
        instrument_->Stop();
    running_ = false;
    haveApplied_ = false;
    ClearQueues();
}

// A queue and its read position are reset together: Drain() and Samples() subtract head_ from the
// queue's size, which would wrap round if an old position outlived its samples. pendingMark_ is
// left as it is.
void InstrumentSource::ClearQueues()
{
    for (int c = 0; c < 2; ++c) {
        queue_[c].clear();
        head_[c] = 0;
    }
}

// With haveApplied_ cleared, the next time Read() gets to its lost_ branch it tries one
// reconnection at once instead of waiting for a new setting.
void InstrumentSource::Lose(const std::string &why)
{
    running_ = false;
    lost_ = true;
    haveApplied_ = false;
    ClearQueues();
    Report(why);
}

void InstrumentSource::Samples(int which, const float *volts, size_t count)
{
    const InstrumentSettings &s = applied_.settings;
    // One device channel shown on both: its samples go to both.
    const bool same = s.channel[0] == s.channel[1];
    for (int target = 0; target < 2; ++target) {
        if (target != (which & 1) && !same)
            continue;
        std::vector<int16_t> &q = queue_[target];
        const float scale = applied_.codesPerVolt[target];
        const float lo = applied_.codeMin, hi = applied_.codeMax;
        const size_t start = q.size();
        q.resize(start + count);
        for (size_t i = 0; i < count; ++i) {
            // Clamping comes before the cast because converting an out-of-range float to int16_t
            // is undefined. NaN would pass through the clamp, so it becomes 0. At 100 codes per
            // volt, 1.234 V gives 123.
            const float code = std::nearbyint(volts[i] * scale);
            q[start + i] = static_cast<int16_t>(std::isnan(code) ? 0.0f : std::clamp(code, lo, hi));
        }
        // Only the read position moves here. Drain() gives the storage back, even on a call that
        // hands out no frames.
        if (q.size() - head_[target] > kQueueLimit) {
            head_[target] = q.size() - kQueueLimit;
            pendingMark_ = kOverrun;
        }
    }
}

void InstrumentSource::FrameBegins()
{
    // A frame is a capture of its own: the pipeline starts its sweep at the frame's start.
    ClearQueues();
    pendingMark_ = kOverrun;
}

// Frames are paired by position, so the enabled channel with the fewest samples sets the count:
// with 500 and 300 queued and room for 8192, 300 frames go out and 200 samples wait for their
// partners. A disabled channel reads as 0 and its queue is emptied.
long InstrumentSource::Drain(int16_t *frames, unsigned maxFrames)
{
    const bool on[2] = {applied_.settings.enabled[0], applied_.settings.enabled[1]};
    size_t avail = SIZE_MAX;
    for (int c = 0; c < 2; ++c)
        if (on[c])
            avail = std::min(avail, queue_[c].size() - head_[c]);
    if (avail == SIZE_MAX)
        avail = 0;
    const size_t n = std::min<size_t>(avail, maxFrames);
    for (size_t i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
            frames[2 * i + c] = on[c] ? queue_[c][head_[c] + i] : int16_t(0);
    for (int c = 0; c < 2; ++c) {
        if (!on[c]) {
            queue_[c].clear();
            head_[c] = 0;
            continue;
        }
        head_[c] += n;
        // Drained queues start over; partly drained ones move down once half is read.
        if (head_[c] == queue_[c].size()) {
            queue_[c].clear();
            head_[c] = 0;
        } else if (head_[c] > queue_[c].size() / 2) {
            queue_[c].erase(queue_[c].begin(), queue_[c].begin() + static_cast<long>(head_[c]));
            head_[c] = 0;
        }
    }
    return static_cast<long>(n);
}

// Each call returns frames, 0 for nothing yet, a mark for a gap in the stream, or kFailed. A mark
// is returned alone, so samples queued behind it wait for a later call.
long InstrumentSource::Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error)
{
    if (!instrument_) {
        error = "no instrument";
        return kFailed;
    }
    // A setting changed while no sweep wants samples leaves its mark pending with nothing running;
    // it is reported here without waiting for a start.
    if (pendingMark_ != 0 && !running_) {
        const long mark = pendingMark_;
        pendingMark_ = 0;
        return mark;
    }
    const AcquisitionPlan plan = CurrentPlan();
    if (lost_) {
        // Looked for again once the program asks anew (File New pushes its settings).
        if (haveApplied_ && plan.generation == applied_.generation) {
            PipelineWaitForWork(std::min(timeoutMs, kIdleWaitMs));
            return 0;
        }
        // Noted before the attempt, so a failed reconnection is not repeated until the generation
        // changes again.
        applied_.generation = plan.generation;
        haveApplied_ = true;
        std::string why;
        if (!ReconnectInstrument(why))
            return 0;
        lost_ = false;
        haveApplied_ = false;
        Report("the instrument is back");
    }
    if (!haveApplied_ || plan.generation != applied_.generation) {
        if (running_)
            instrument_->Stop();
        running_ = false;
        ClearQueues();
        // New scales change what a code means, which calls for kRestarted. A change that keeps
        // both scales, such as the trigger level alone, is only a gap. After a loss or a close
        // nothing counts as applied, so that is a restart too.
        const bool rescaled = !haveApplied_ ||
                              plan.codesPerVolt[0] != applied_.codesPerVolt[0] ||
                              plan.codesPerVolt[1] != applied_.codesPerVolt[1];
        std::string why;
        if (!instrument_->Apply(plan.settings, why)) {
            Lose("the instrument refused its settings: " + why);
            return kOverrun;
        }
        applied_ = plan;
        haveApplied_ = true;
        pendingMark_ = rescaled ? kRestarted : kOverrun;
    }
    if (!running_) {
        if (!PipelineNeedsSamples()) {
            PipelineWaitForWork(timeoutMs);
            return 0;
        }
        std::string why;
        if (!instrument_->Start(*this, why)) {
            Lose("the instrument does not start: " + why);
            return kOverrun;
        }
        running_ = true;
        // The new stream is not continuous with anything before it.
        const long mark = pendingMark_ != 0 ? pendingMark_ : kOverrun;
        pendingMark_ = 0;
        return mark;
    }
    if (pendingMark_ != 0) {
        const long mark = pendingMark_;
        pendingMark_ = 0;
        return mark;
    }
    // Samples left from an earlier call go out before the device is run again, so a backlog larger
    // than maxFrames empties over several calls.
    long n = Drain(frames, maxFrames);
    if (n > 0)
        return n;
    std::string why;
    const Instrument::Pump state = instrument_->Run(timeoutMs, why);
    if (state == Instrument::Pump::Failed) {
        Lose("the instrument stopped: " + why);
        return kOverrun;
    }
    if (state == Instrument::Pump::Ended)
        running_ = false;
    if (pendingMark_ != 0 && running_) {
        const long mark = pendingMark_;
        pendingMark_ = 0;
        return mark;
    }
    n = Drain(frames, maxFrames);
    // When an ended acquisition yields no more pairs, one channel's surplus is dropped so that it
    // cannot be matched with samples of the next acquisition.
    if (state == Instrument::Pump::Ended && n == 0)
        ClearQueues();
    return n;
}

} // namespace traxisdrv
