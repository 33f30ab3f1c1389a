// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpivalues.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "remote/scpiinstrument.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/core/wspecvw_plot.h"

// Converts channel samples and spectra of a sweep into replies for the remote interface, and
// number text to and from floating point. A waveform reply encodes the held codes as int16,
// float32 or text and wraps the bytes with ScpiBlock, while ScpiWaveformOf gives the scale that
// goes with the raw codes. Both take their sample count from HeldSamples, so they agree while the
// sweep stays unchanged. A spectrum reply sets up and runs the calculator obtained from the
// instrument.
bool ParseScpiNumber(std::string_view text, double &value)
{
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Words such as inf and nan stop here; -inf passes on its minus sign and is turned down by
    // isfinite below.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) ||
                          text.front() == '.' || text.front() == '-'))
        return false;
    // from_chars wants a digit before the point.
    std::string buffer;
    if (text.front() == '.' || (text.size() > 1 && text[0] == '-' && text[1] == '.')) {
        buffer = std::string(text);
        buffer.insert(buffer.front() == '-' ? 1 : 0, "0");
        // The view now points into buffer, which is declared outside the if so that it lives until
        // from_chars is done.
        text = buffer;
    }
    const char *end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The whole text must be used up: 1.5V stops at the V and fails, yet value already holds 1.5,
    // so callers must ignore it on false.
    return r.ec == std::errc() && r.ptr == end && std::isfinite(value);
}

std::string ScpiNumber(double value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// Not routed through the double overload, because 0.1f widened to double would print as
// 0.10000000149011612 instead of 0.1.
std::string ScpiNumber(float value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value);
    return std::string(text, r.ptr);
}

// The first digit tells how many length digits follow: 300 bytes start with #3300, and an empty
// block is #10.
std::string ScpiBlock(std::string_view bytes)
{
    const std::string length = std::to_string(bytes.size());
    std::string block = "#" + std::to_string(length.size()) + length;
    block.append(bytes);
    return block;
}

int NearestOnLogScale(const std::vector<double> &list, double value)
{
    if (!(value > 0.0) || !std::isfinite(value))
        return -1;
    double low = HUGE_VAL, high = 0.0;
    for (double v : list)
        if (v > 0.0) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    // A value given with fewer digits than the list's end still counts as that end.
    constexpr double kSlack = 1e-6;
    // high is still 0 when the list has no positive entry. With a low end of 1/3, the value
    // 0.3333333 is accepted, being short by only 1e-7 of it.
    if (high == 0.0 || value < low * (1.0 - kSlack) || value > high * (1.0 + kSlack))
        return -1;
    int best = -1;
    double bestDistance = HUGE_VAL;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!(list[i] > 0.0))
            continue;
        // The distance is a ratio: for 1.45 between 1 and 2 the logs give 0.372 and 0.322, so 2
        // wins although 1 is closer by subtraction.
        const double d = std::fabs(std::log(value / list[i]));
        // The margin keeps rounding noise from deciding a tie, so the earlier entry stays: 2 in
        // the list 1, 4 gives index 0.
        if (d < bestDistance - 1e-12) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

namespace {

// Only the lowest bit of channel counts, and a negative samplesRead becomes 0, so the loops over
// the samples then do nothing.
int32_t HeldSamples(const CTraxisDoc &sweep, int16_t channel)
{
    const int c = channel & 1;
    return std::clamp<int32_t>(sweep.samplesRead[c], 0, sweep.BufferCapacity(c));
}

void AppendLe16(std::string &out, uint16_t v)
{
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

} // namespace

ScpiWaveform ScpiWaveformOf(const CTraxisDoc &sweep, int16_t channel)
{
    const int c = channel & 1;
    const SampleVolts rule = ChannelSampleVolts(sweep.channelSettings[c], hardwareSelection().codeCount);
    ScpiWaveform w;
    w.points = HeldSamples(sweep, channel);
    w.intervalSeconds = sweep.sweepSettings.samplePeriodNs * 1e-9;
    w.firstTimeSeconds = sweep.sweepSettings.delaySeconds;
    // The probe factor goes into gain and offset alike: gain 0.01, offset -0.5 and probe 10 give
    // 0.1 and -5.
    w.voltsPerCode = static_cast<double>(rule.gain) * rule.probe;
    w.voltsOffset = static_cast<double>(rule.offset) * rule.probe;
    return w;
}

std::string ScpiWaveformBlock(const CTraxisDoc &sweep, int16_t channel, WaveformFormat format)
{
    const int c = channel & 1;
    const int32_t n = HeldSamples(sweep, channel);
    const int16_t *codes = sweep.sampleBuffers[c].data();
    const SampleVolts rule = ChannelSampleVolts(sweep.channelSettings[c], hardwareSelection().codeCount);
    std::string data;
    switch (format) {
    case WaveformFormat::Word:
        data.reserve(static_cast<size_t>(n) * 2);
        for (int32_t i = 0; i < n; ++i)
            AppendLe16(data, static_cast<uint16_t>(codes[i]));
        break;
    case WaveformFormat::Real:
        data.reserve(static_cast<size_t>(n) * 4);
        for (int32_t i = 0; i < n; ++i) {
            const float v = rule(codes[i]);
            uint32_t bits;
            // Copies the bit pattern without breaking aliasing rules; 1.0f is 0x3F800000 and goes
            // out as 00 00 80 3F.
            std::memcpy(&bits, &v, sizeof bits);
            AppendLe16(data, static_cast<uint16_t>(bits & 0xffff));
            AppendLe16(data, static_cast<uint16_t>(bits >> 16));
        }
        break;
    case WaveformFormat::Ascii: {
        data.reserve(static_cast<size_t>(n) * 12);
        char text[32];
        for (int32_t i = 0; i < n; ++i) {
            if (i > 0)
                data += ',';
            const auto r = std::to_chars(text, text + sizeof text, rule(codes[i]));
            data.append(text, r.ptr);
        }
        break;
    }
    }
    return ScpiBlock(data);
}

std::string ScpiSpectrumLevels(ScpiInstrument &instrument, const CTraxisDoc &sweep, int16_t channel)
{
    SpectrumCalculator &calc = instrument.Calculator();
    // calc is a reference to the instrument's calculator, so these settings outlast the call. They
    // have to be in place before compute runs.
    calc.setExponent(instrument.spectrumExponent);
    calc.setWindow(instrument.spectrumWindow);
    calc.averagingMode = 0;
    calc.averageCount = 0;
    calc.phaseEnabled = 0;
    const int c = channel & 1;
    ChannelSettings settings = sweep.channelSettings[c];
    ApplySpectrumScaling(calc, settings, hardwareSelection().codeCount);
    std::vector<int16_t> scratch;
    const int32_t from = static_cast<int32_t>(sweep.sweepSettings.displayLoc) * 50;
    const float *power = calc.compute(SpectrumInputBlock(sweep, static_cast<int16_t>(c), from,
                                                         calc.fftSize, scratch));
    std::string out;
    out.reserve(static_cast<size_t>(calc.binCount) * 12);
    char text[32];
    for (int k = 0; k < calc.binCount; ++k) {
        if (k > 0)
            out += ',';
        // Milliwatts into the load, or dBm as the spectrum window shows them (floored where
        // there is no power, as there).
        const float mw = power[k] * 1000.0f;
        // The factor 1000 can push a large float to infinity; the cap keeps the logarithm finite.
        // The lower limit of 1e-14 mW gives -140 dBm for zero power, and 1 mW gives 0 dBm.
        const double finite = std::min(static_cast<double>(mw), static_cast<double>(FLT_MAX));
        const float level = instrument.spectrumDecibels
                                ? static_cast<float>(10.0 * std::log10(std::max(1e-14, finite)))
                                : mw;
        const auto r = std::to_chars(text, text + sizeof text, level);
        out.append(text, r.ptr);
    }
    return out;
}
