// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/core/vcalcs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "acquisition/cformat.h"

namespace {

// Sums over a stretch: exact integers for codes, double for volts.
template <typename T>
using SumType = std::conditional_t<std::is_integral_v<T>, int32_t, double>;

template <typename T>
struct Moments {
    SumType<T> sum = 0;
    float sumSq = 0.0f;
    float mean = 0.0f;
    float rms = 0.0f;
};

template <typename T>
Moments<T> ComputeMoments(const T *s, int32_t n)
{
    Moments<T> m;
    for (int32_t i = 0; i < n; ++i) {
        if constexpr (std::is_integral_v<T>) {
            const int32_t code = s[i];
            m.sum += code;
            m.sumSq += static_cast<float>(code * code);
        } else {
            m.sum += s[i];
            m.sumSq += s[i] * s[i];
        }
    }
    if (n > 0) {
        m.mean = static_cast<float>(m.sum) / static_cast<float>(n);
        m.rms = static_cast<float>(std::sqrt(static_cast<double>(m.sumSq / static_cast<float>(n))));
    }
    return m;
}

// The window's figures in the units of its samples (codes or volts).
struct Stretch {
    float mean = 0.0f;
    float rms = 0.0f;
    float max = 0.0f;
    float min = 0.0f;
    float periodSamples = 0.0f;
    // Cycles per sample. It stays 0 with fewer than three crossings, and StoreResults tests for
    // that 0 before scaling.
    float freqPerSample = 0.0f;
};

// The period search needs a swing above `minSwing`; codes cross the integer mean code, volts
// the mean itself.
template <typename T>
Stretch MeasureStretch(const T *s, int32_t n, T minSwing)
{
    Moments<T> m = ComputeMoments(s, n);
    T maxValue, minValue;
    if constexpr (std::is_integral_v<T>) {
        // The extremes start outside the code range so that every code counts, -32768 included.
        int32_t maxCode = INT16_MIN, minCode = INT16_MAX;
        for (int32_t i = 0; i < n; ++i) {
            maxCode = std::max<int32_t>(maxCode, s[i]);
            minCode = std::min<int32_t>(minCode, s[i]);
        }
        // Without samples the loop leaves the extremes crossed over at -32768 and 32767, so both
        // are set to 0.
        if (n == 0)
            maxCode = minCode = 0;
        maxValue = static_cast<T>(maxCode);
        minValue = static_cast<T>(minCode);
    } else {
        maxValue = n > 0 ? *std::max_element(s, s + n) : T{0};
        minValue = n > 0 ? *std::min_element(s, s + n) : T{0};
    }
    // For codes the subtraction is done in int, so even the full span 32767 - (-32768) = 65535
    // does not overflow.
    const auto pp = maxValue - minValue;

    Stretch r;
    if (n > 0 && pp > minSwing) {
        T meanValue;
        if constexpr (std::is_integral_v<T>)
            meanValue = static_cast<T>(m.sum / n);
        else
            meanValue = static_cast<T>(m.mean);
        bool below = s[0] < meanValue;
        int32_t j = 1;
        // Samples equal to the mean straight after the first are passed over; the search starts at
        // the next one that differs from it.
        while (j < n && s[j] == meanValue)
            ++j;
        int32_t crossings = 0, firstCross = 0, lastCross = 0, prevCross = 0;
        for (int32_t i = j; i < n; ++i) {
            if ((below && s[i] >= meanValue) || (!below && s[i] < meanValue)) {
                below = !below;
                prevCross = lastCross;
                lastCross = i;
                ++crossings;
                // The search starts at index 1 or later, so 0 can stand for no crossing yet.
                if (firstCross == 0)
                    firstCross = i;
            }
        }
        if (crossings == 2) {
            r.periodSamples = static_cast<float>(lastCross - firstCross);
        } else if (crossings >= 3) {
            // Neighbouring crossings lie half a cycle apart and only whole cycles count, so an odd
            // half at the end is dropped. Crossings at 10, 60, 110 and 160 give 3 halves; without
            // the last one, 110 - 10 = 100 samples make 1 cycle, or 0.01 cycles per sample.
            int32_t halves = crossings - 1;
            int32_t last = lastCross;
            if (halves % 2 != 0) {
                last = prevCross;
                --halves;
            }
            const int32_t cycles = halves / 2;
            r.periodSamples = static_cast<float>(last - firstCross) / static_cast<float>(cycles);
            r.freqPerSample = 1.0f / r.periodSamples;
            // DC and RMS over whole periods when that stretch is long enough.
            const int32_t span = last - firstCross;
            // The sample at `last` opens the next cycle and is left out. Only mean and RMS are
            // replaced; maximum and minimum still come from the whole window.
            if (span > 200)
                m = ComputeMoments(s + firstCross, span);
        }
    }
    r.mean = m.mean;
    r.rms = m.rms;
    r.max = static_cast<float>(maxValue);
    r.min = static_cast<float>(minValue);
    return r;
}

// The measured stretch: `sweepLength` samples from displayLoc x 50, cut off where the valid
// samples end.
void MeasuredWindow(const MeasureInput &in, int32_t &start, int32_t &n)
{
    // With displayLoc 2, sweepLength 500 and 400 valid samples, start is 100, end is 400 and n is
    // 300.
    start = std::max<int32_t>(in.displayLoc, 0) * 50;
    const int32_t available = std::max<int32_t>(in.available, 0);
    const int32_t end = std::min<int64_t>(static_cast<int64_t>(start) + std::max(in.sweepLength, 0),
                                          available);
    // A start past the valid samples makes the difference negative, which becomes an empty window.
    n = std::max<int32_t>(end - start, 0);
}

void StoreResults(MeasurementRecord &record, const Stretch &r, float voltsPerUnit,
                  float offsetVolts, int32_t samplePeriodNs)
{
    // The interval is scaled in double and then rounded once, as the log writer does it.
    const float secondsPerSample = static_cast<float>(samplePeriodNs * 1e-9);
    // At 2 ms per sample, 0.01 cycles per sample become 5 Hz.
    record.frequencyHz = r.freqPerSample != 0.0f ? r.freqPerSample / secondsPerSample : 0.0f;
    record.periodSeconds = secondsPerSample * r.periodSamples;
    record.rmsVolts = offsetVolts + voltsPerUnit * r.rms;
    record.peakToPeakVolts = offsetVolts + voltsPerUnit * (r.max - r.min);
    record.peakVolts = offsetVolts + voltsPerUnit * r.max;
    record.minVolts = offsetVolts + voltsPerUnit * r.min;
    record.dcVolts = offsetVolts + voltsPerUnit * r.mean;

    // The voltage that puts 1 mW into the reference resistance: about 0.775 V at 600 ohms, which
    // reads 0 dB.
    const double ref = std::sqrt(static_cast<double>(record.referenceOhms) * 0.001);
    // The ratio is held to at least 1e-14, so an RMS of zero or below gives -280 dB instead of the
    // logarithm of a non-positive number.
    record.levelDb =
        static_cast<float>(20.0 * std::log10(std::max(record.rmsVolts / ref, 1e-14)));
}

} // namespace

// Measures in codes and scales only the results to volts, so the threshold of 8 is in codes too; a
// swing of exactly 8 starts no period search.
void MeasureSamples(MeasurementRecord &record, const int16_t *samples, const MeasureInput &in)
{
    int32_t start = 0, n = 0;
    MeasuredWindow(in, start, n);
    record.sampleCount = static_cast<int16_t>(n);
    // The start is added only when the window holds samples; otherwise it may lie past the end of
    // the buffer.
    const Stretch r = MeasureStretch<int16_t>(samples + (n > 0 ? start : 0), n, 8);
    // The codes span the full scale on both sides of zero, hence 0.002 per millivolt: 30000 mV
    // over 256 codes with probe factor 1 is 0.234375 V per code.
    const float voltsPerCode =
        static_cast<float>(in.fullScaleMv * 0.002 / in.codeCount * in.probeFactor);
    StoreResults(record, r, voltsPerCode, in.offsetVolts, in.samplePeriodNs);
}

// The samples are volts already, with probe factor and offset applied, so StoreResults gets a
// scale of 1 and an offset of 0. Of `in`, only the window and the sample interval are used.
void MeasureVolts(MeasurementRecord &record, const float *volts, const MeasureInput &in,
                  float minSwingVolts)
{
    int32_t start = 0, n = 0;
    MeasuredWindow(in, start, n);
    record.sampleCount = static_cast<int16_t>(n);
    const Stretch r = MeasureStretch<float>(volts + (n > 0 ? start : 0), n, minSwingVolts);
    StoreResults(record, r, 1.0f, 0.0f, in.samplePeriodNs);
}

namespace {

// Large enough for any float printed with "%7.3f" and the longest unit text.
constexpr std::size_t kFormatRoom = 96;

template <typename Format>
std::string AsString(Format format, float value)
{
    char text[kFormatRoom];
    format(text, sizeof text, value);
    return text;
}

} // namespace

// The unit is chosen before rounding, so a value just under 1 s can print as 1000.000 mSec. Zero
// and negative values fall through to uSec.
void FormatTime(char *text, std::size_t size, float value)
{
    const double v = value;
    if (v >= 1.0)
        FormatC(text, size, "%7.3f Sec      ", v);
    else if (v >= 0.001)
        FormatC(text, size, "%7.3f mSec      ", static_cast<double>(value * 1000.0f));
    else
        FormatC(text, size, "%7.3f uSec      ", v * 1e6);
}

void FormatFrequency(char *text, std::size_t size, float value)
{
    const double v = value;
    if (v >= 1e6)
        FormatC(text, size, "%7.3f MHz", v * 1e-6);
    else if (v >= 1000.0)
        FormatC(text, size, "%7.3f KHz ", v * 0.001);
    else
        FormatC(text, size, "%7.3f Hz   ", v);
}

// The unit follows the magnitude, so -0.25 V prints as -250.000 mV; zero prints in uV.
void FormatVolts(char *text, std::size_t size, float value)
{
    const double v = value;
    const double magnitude = std::fabs(v);
    if (magnitude >= 1000.0)
        FormatC(text, size, "%7.3f kV ", v * 0.001);
    else if (magnitude >= 1.0)
        FormatC(text, size, "%7.3f V ", v);
    else if (magnitude >= 0.001)
        FormatC(text, size, "%7.3f mV    ", static_cast<double>(value * 1000.0f));
    else
        FormatC(text, size, "%7.3f uV    ", v * 1e6);
}

void FormatDecibels(char *text, std::size_t size, float value)
{
    FormatC(text, size, "%7.3f dB ", static_cast<double>(value));
}

void FormatMilliwatts(char *text, std::size_t size, float value)
{
    FormatC(text, size, "%7.3f mW ", static_cast<double>(value));
}

std::string FormatTime(float value)
{
    // The cast picks the buffer overload; from the bare overloaded name the template argument
    // could not be deduced.
    return AsString(static_cast<void (*)(char *, std::size_t, float)>(FormatTime), value);
}

std::string FormatFrequency(float value)
{
    return AsString(static_cast<void (*)(char *, std::size_t, float)>(FormatFrequency), value);
}

std::string FormatVolts(float value)
{
    return AsString(static_cast<void (*)(char *, std::size_t, float)>(FormatVolts), value);
}

std::string FormatDecibels(float value)
{
    return AsString(static_cast<void (*)(char *, std::size_t, float)>(FormatDecibels), value);
}

std::string FormatMilliwatts(float value)
{
    return AsString(static_cast<void (*)(char *, std::size_t, float)>(FormatMilliwatts), value);
}
