// SPDX-License-Identifier: GPL-3.0-or-later
// What a channel shows: its own voltage (ON), minus it (Invert) or the sum of both channels'
// voltages (ADD; with the other channel inverted, the difference). A channel's voltage is what the log file writes for its samples (probe,
// offset and calibration applied). Everything that reads a channel (trace, table, cursors,
// spectrum, Copy Text, --measure) reads it through this; triggers and log files keep the
// acquired samples.
#ifndef TRAXIS_SCOPE_VCALCS_SHOWN_H
#define TRAXIS_SCOPE_VCALCS_SHOWN_H

#include <cstdint>
#include <vector>

#include "scope/core/vcalcs.h"

class CTraxisDoc;
struct ChannelSettings;

enum ChannelModeValue : int16_t { MODE_OFF = 0, MODE_ON = 1, MODE_INVERT = 2, MODE_ADD = 3 };

// The log file's conversion of one channel's samples to volts: ((s x gain) + offset) x probe,
// all in float, with a calibration gain of 0.0 taken as 1.0.
struct SampleVolts {
    float gain = 1.0f;
    float offset = 0.0f;
    float probe = 1.0f;

    float operator()(int16_t s) const { return ((static_cast<float>(s) * gain) + offset) * probe; }
};

SampleVolts ChannelSampleVolts(const ChannelSettings &channel, int32_t codeCount);

// The shown voltage of one channel of a document.
class ShownChannel {
public:
    ShownChannel(const CTraxisDoc &doc, int channel, int32_t codeCount);

    // Invert or ADD: the trace is not the channel's own samples.
    bool Derived() const { return mode_ == MODE_INVERT || mode_ == MODE_ADD; }
    // Samples from index 0 whose shown voltage is known (ADD: those both channels hold).
    int32_t Available() const { return available_; }
    // Shown voltage of sample i (0 <= i < Available()).
    float Volts(int32_t i) const;
    // The shown voltage in the frame of the channel's own trace: the fractional sample code
    // that would show that voltage on the channel's range and offset (for ON the sample).
    float Code(int32_t i) const;
    // Volts the channel's code step is worth (gain x probe), for thresholds given in codes.
    float VoltsPerCode() const;
    // The shown voltages of samples [from, from + count) into `out` (resized to count);
    // samples past Available() are 0.
    void Fill(int32_t from, int32_t count, std::vector<float> &out) const;

private:
    const std::vector<int16_t> *buffers_[2];
    SampleVolts volts_[2];
    int16_t mode_;
    int16_t otherMode_;
    int channel_;
    int32_t available_ = 0;
};

// Measures channel `record.channel` of `doc` with the document's settings and the program's
// codeCount; reads only the samples the document holds (samplesRead). A channel in Invert or
// ADD mode is measured on the voltage it shows.
void Measure(MeasurementRecord &record, const CTraxisDoc &doc);

#endif
