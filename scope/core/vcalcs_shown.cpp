// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/core/vcalcs_shown.h"

#include <algorithm>
#include <cmath>

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"

// A 30000 mV range with 256 codes and a gain of 1 gives 0.234375 V per code; code 64 with an
// offset of 0.5 V and probe factor 10 then reads (15 + 0.5) x 10 = 155 V.
SampleVolts ChannelSampleVolts(const ChannelSettings &channel, int32_t codeCount)
{
    SampleVolts v;
    const double perCode = 0.002 / std::max<int32_t>(codeCount, 1);
    const float calGain = channel.calGain == 0.0f ? 1.0f : channel.calGain;
    // Full scale times gain is a float product; the volts per code then come in double.
    const float fullScale = static_cast<float>(channel.FullScaleMv()) * calGain;
    v.gain = static_cast<float>(static_cast<double>(fullScale) * perCode);
    v.offset = channel.offsetVolts + channel.calOffsetVolts;
    v.probe = static_cast<float>(channel.ProbeFactor());
    return v;
}

namespace {

int32_t Held(const CTraxisDoc &doc, int c)
{
    return std::clamp<int32_t>(doc.samplesRead[c], 0, doc.BufferCapacity(c));
}

} // namespace

// Settings, modes and the sample count are copied here, but the buffers are only pointed to, so
// the document must outlive this object, and later changes to its settings are not seen.
ShownChannel::ShownChannel(const CTraxisDoc &doc, int channel, int32_t codeCount)
    : buffers_{&doc.sampleBuffers[0], &doc.sampleBuffers[1]},
      volts_{ChannelSampleVolts(doc.channelSettings[0], codeCount),
             ChannelSampleVolts(doc.channelSettings[1], codeCount)},
      mode_(doc.channelSettings[channel & 1].channelMode),
      otherMode_(doc.channelSettings[1 - (channel & 1)].channelMode), channel_(channel & 1)
{
    available_ = mode_ == MODE_ADD ? std::min(Held(doc, 0), Held(doc, 1)) : Held(doc, channel_);
}

float ShownChannel::Volts(int32_t i) const
{
    const auto at = [&](int c) { return volts_[c]((*buffers_[c])[static_cast<size_t>(i)]); };
    switch (mode_) {
    case MODE_INVERT:
        return -at(channel_);
    case MODE_ADD: {
        // With the other channel inverted the sum is the difference, as on a bench scope.
        const int other = 1 - channel_;
        return at(channel_) + (otherMode_ == MODE_INVERT ? -at(other) : at(other));
    }
    // An OFF channel also lands here and reads as its own voltage.
    default:
        return at(channel_);
    }
}

float ShownChannel::Code(int32_t i) const
{
    // Own samples skip the trip through volts and stay exact.
    if (!Derived())
        return static_cast<float>((*buffers_[channel_])[static_cast<size_t>(i)]);
    // Undoes SampleVolts step by step: with 0.234375 V per code, offset 0.5 V and probe 1, an
    // inverted code 64 is -15.5 V, which gives about code -68.3. A gain or probe of 0 gives no
    // finite code, so the caller has to check.
    const SampleVolts &v = volts_[channel_];
    return (Volts(i) / v.probe - v.offset) / v.gain;
}

// The sign is dropped because a negative calibration gain would make a threshold negative.
float ShownChannel::VoltsPerCode() const
{
    return std::fabs(volts_[channel_].gain * volts_[channel_].probe);
}

// From -2 with count 5, the first two entries stay 0 and the next three hold samples 0 to 2, if
// available.
void ShownChannel::Fill(int32_t from, int32_t count, std::vector<float> &out) const
{
    out.assign(static_cast<size_t>(std::max(count, 0)), 0.0f);
    const int32_t first = std::max(from, 0);
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(from) + std::max(count, 0), available_);
    for (int32_t i = first; i < end; ++i)
        out[static_cast<size_t>(i - from)] = Volts(i);
}

void Measure(MeasurementRecord &record, const CTraxisDoc &doc)
{
    const int c = record.channel == 0 ? 0 : 1;
    const ChannelSettings &ch = doc.channelSettings[c];
    MeasureInput in;
    in.sweepLength = doc.sweepSettings.sweepLength;
    in.displayLoc = doc.sweepSettings.displayLoc;
    in.samplePeriodNs = doc.sweepSettings.samplePeriodNs;
    in.fullScaleMv = ch.FullScaleMv();
    in.probeFactor = ch.ProbeFactor();
    in.offsetVolts = ch.offsetVolts;
    in.codeCount = hardwareSelection().codeCount;
    const ShownChannel shown(doc, c, in.codeCount);
    if (shown.Derived()) {
        // Invert and ADD: the same figures of the shown voltage, whose period search needs
        // the swing of 8 codes of this channel's range.
        in.available = shown.Available();
        std::vector<float> volts;
        // Filled from index 0, so that the window start of displayLoc x 50 finds the same sample
        // positions as in the acquired buffer.
        shown.Fill(0, in.available, volts);
        MeasureVolts(record, volts.data(), in, 8.0f * shown.VoltsPerCode());
        return;
    }
    in.available = std::min<int32_t>(doc.samplesRead[c], doc.BufferCapacity(c));
    MeasureSamples(record, doc.sampleBuffers[c].data(), in);
}
