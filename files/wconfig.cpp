// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/wconfig.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "acquisition/cformat.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/textio.h"

namespace {

// How a value is written and what it may hold: the integer kinds are bounded by their 16- or
// 32-bit type, Real by what a float can store. All travel as double, which holds each of these
// integers exactly.
enum class Kind { I16, I32, U16, Real };

// The name serves error messages; the file holds bare numbers, so a value is known by its position
// alone.
struct Field {
    const char *name;
    Kind kind;
};

// The 31 values in file order: the sweep, then channel 1 and channel 2.
const Field kSweepFields[11] = {
    {"rateIndex", Kind::I16},   {"sweepLength", Kind::I16}, {"samplePeriodNs", Kind::I32},
    {"delaySeconds", Kind::Real}, {"spareWord", Kind::I16}, {"trigMode", Kind::I16},
    {"trigSource", Kind::I16},  {"trigLevel", Kind::I16},   {"holdTime", Kind::U16},
    {"displayLoc", Kind::I16},  {"spareFlag", Kind::U16},
};
// Serves both channels, values 11..20 and 21..30. The order must agree with the array in
// FormatConfiguration and the indices used in ParseConfiguration and ApplyConfiguration.
const Field kChannelFields[10] = {
    {"channelIndex", Kind::I16}, {"vertPos", Kind::I16},     {"offsetVolts", Kind::Real},
    {"coupling", Kind::I16},     {"channelMode", Kind::I16}, {"probeIndex", Kind::I16},
    {"storedProbeFactor", Kind::I16}, {"rangeIndex", Kind::I16}, {"calGain", Kind::Real},
    {"calOffsetVolts", Kind::Real},
};

const Field &FieldAt(int index)
{
    // Index 23 gives (23 - 11) % 10 = 2, the second channel's offsetVolts.
    return index < 11 ? kSweepFields[index] : kChannelFields[(index - 11) % 10];
}

void AppendLine(std::string &out, const char *format, double value, Kind kind)
{
    char text[64];
    // The argument's type has to match the conversion in `format`: a double for %g, a long for
    // %ld.
    if (kind == Kind::Real)
        FormatC(text, sizeof text, format, value);
    else
        FormatC(text, sizeof text, format, static_cast<long>(value));
    out += text;
    out += "\r\n";
}

void AppendValue(std::string &out, double value, Kind kind)
{
    AppendLine(out, kind == Kind::Real ? "%g" : "%ld", value, kind);
}

// Guards the casts in ApplyConfiguration, since converting a double that does not fit the target
// type is undefined. 40000 passes as U16 but is refused as I16.
bool InRange(double v, Kind kind)
{
    switch (kind) {
    case Kind::I16:
        return v >= INT16_MIN && v <= INT16_MAX;
    case Kind::U16:
        return v >= 0 && v <= UINT16_MAX;
    case Kind::I32:
        return v >= INT32_MIN && v <= INT32_MAX;
    case Kind::Real:
        // from_chars accepts "inf" and "nan", so they are turned away here, as is 1e39, which is
        // finite as a double but too large for a float.
        return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max();
    }
    return false;
}

// Parses one token as its field's kind: integers as optionally signed decimal digits,
// reals as decimal or exponent notation.
bool ParseToken(std::string_view token, Kind kind, double &value)
{
    const char *first = token.data();
    const char *last = first + token.size();
    // from_chars takes a leading minus but no plus, so a plus is stepped over first.
    if (first != last && *first == '+')
        ++first;
    if (kind == Kind::Real) {
        double v = 0;
        const auto r = std::from_chars(first, last, v);
        // A number too large for double and a tail left unread, as in 1.5V, both refuse the token.
        // A lone plus leaves nothing to parse and fails too.
        if (r.ec != std::errc() || r.ptr != last)
            return false;
        value = v;
    } else {
        long long v = 0;
        const auto r = std::from_chars(first, last, v);
        // For an integer field 12.5 parses as 12 and leaves ".5" unread, which counts as invalid
        // rather than as 12.
        if (r.ec != std::errc() || r.ptr != last)
            return false;
        // Very large values may be rounded here, but they lie far outside the integer kinds, so
        // InRange still refuses them.
        value = static_cast<double>(v);
    }
    return InRange(value, kind);
}

// The white space between numbers, the same in every locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string LineOf(int line)
{
    return "line " + std::to_string(line);
}

// The largest voltage a channel's calibration may give: its square summed over the longest
// transform must still be a float, as the spectrum computes it. Taken at the most sensitive
// case: the largest sample code, full scale, probe factor and the smallest code count.
constexpr double kLargestVolts = 1.0e17;
constexpr double kLargestCode = 32768.0;
constexpr double kLargestFullScaleMv = 65535.0;
constexpr double kSmallestCodeCount = 256.0;
constexpr double kLargestProbeFactor = 1000.0;

// A real as a saved file holds it once the document has kept it: a float, written with "%g".
// The limits below are checked on that, so that every file written from accepted settings is
// accepted again (a value just under a limit could otherwise be written rounded up past it).
double AsSaved(double value)
{
    char text[64];
    FormatC(text, sizeof text, "%g", static_cast<double>(static_cast<float>(value)));
    double saved = value;
    std::from_chars(text, text + std::char_traits<char>::length(text), saved);
    return saved;
}

// Empty when the channel's calibration (values calGain, offsetVolts, calOffsetVolts) keeps
// every voltage computed from it finite; else what is wrong.
std::string CheckCalibration(double calGain, double offsetVolts, double calOffsetVolts,
                             const std::string &which)
{
    const double gain = std::fabs(calGain == 0.0 ? 1.0 : calGain);
    const double sampleVolts =
        kLargestCode * kLargestFullScaleMv * gain * 0.002 / kSmallestCodeCount * kLargestProbeFactor;
    const double offset = (std::fabs(offsetVolts) + std::fabs(calOffsetVolts)) * kLargestProbeFactor;
    if (sampleVolts > kLargestVolts)
        return "calGain " + FormatCString("%g", calGain) + which +
               " is too large: the voltages it gives would be no finite numbers";
    if (sampleVolts + offset > kLargestVolts)
        return "offsetVolts and calOffsetVolts" + which +
               " are too large: the voltages they give would be no finite numbers";
    return {};
}

// The first setting of the document that is a real but not a finite number, or "".
std::string NonFiniteSetting(const CTraxisDoc &doc)
{
    if (!std::isfinite(doc.sweepSettings.delaySeconds))
        return "delaySeconds";
    for (int c = 0; c < 2; ++c) {
        const ChannelSettings &ch = doc.channelSettings[c];
        const std::string which = " of channel " + std::to_string(c + 1);
        if (!std::isfinite(ch.offsetVolts))
            return "offsetVolts" + which;
        if (!std::isfinite(ch.calGain))
            return "calGain" + which;
        if (!std::isfinite(ch.calOffsetVolts))
            return "calOffsetVolts" + which;
    }
    return {};
}

} // namespace

ConfigFileState &configFileState()
{
    // Built at the first call, so its default name is ready whatever order other static objects
    // are set up in.
    static ConfigFileState state;
    return state;
}

std::string FormatConfiguration(const CTraxisDoc &doc)
{
    std::string out;
    const SweepSettings &sw = doc.sweepSettings;
    // Must follow the order of kSweepFields. The last value is signed in the document but unsigned
    // in the file: -1 is written as 65535, and ApplyConfiguration turns it back.
    const double sweep[11] = {double(sw.rateIndex),    double(sw.sweepLength),
                              double(sw.samplePeriodNs), double(sw.delaySeconds),
                              double(sw.spareWord),    double(sw.trigMode),
                              double(sw.trigSource),   double(sw.trigLevel),
                              double(sw.holdTime),     double(sw.displayLoc),
                              double(static_cast<uint16_t>(sw.spareFlag))};
    for (int i = 0; i < 11; ++i)
        AppendValue(out, sweep[i], kSweepFields[i].kind);
    for (const ChannelSettings &ch : doc.channelSettings) {
        const double channel[10] = {double(ch.channelIndex), double(ch.vertPos),
                                    double(ch.offsetVolts),  double(ch.coupling),
                                    double(ch.channelMode),  double(ch.probeIndex),
                                    double(ch.storedProbeFactor), double(ch.rangeIndex),
                                    double(ch.calGain),      double(ch.calOffsetVolts)};
        for (int i = 0; i < 10; ++i)
            AppendValue(out, channel[i], kChannelFields[i].kind);
    }
    return out;
}

bool ParseConfiguration(std::string_view text, ConfigValues &out, std::string &error)
{
    ConfigValues parsed;
    size_t pos = 0;
    int line = 1;
    for (int index = 0; index < kConfigValueCount; ++index) {
        while (pos < text.size() && IsBlank(text[pos])) {
            if (text[pos] == '\n')
                ++line;
            ++pos;
        }
        const Field &field = FieldAt(index);
        if (pos == text.size()) {
            error = "ends after " + std::to_string(index) + " of " +
                    std::to_string(kConfigValueCount) + " values (" + field.name + " missing)";
            return false;
        }
        const size_t start = pos;
        while (pos < text.size() && !IsBlank(text[pos]))
            ++pos;
        const std::string_view token = text.substr(start, pos - start);
        if (!ParseToken(token, field.kind, parsed.values[index])) {
            error = LineOf(line) + ": " + QuotedBytes(token.substr(0, 40)) + " is not a valid " +
                    field.name;
            return false;
        }
    }
    // Indices into the program's tables must lie inside them.
    const DriverConfig *dc = hardwareSelection().driverConfig;
    const double rate = parsed.values[0];
    if (rate < 0 || (dc != nullptr && rate >= dc->sweepRateCount)) {
        error = "rateIndex " + std::to_string(long(rate)) + " is outside the sweep-rate table";
        return false;
    }
    for (int c = 0; c < 2; ++c) {
        const double *ch = parsed.values + 11 + 10 * c;
        const std::string which = " of channel " + std::to_string(c + 1);
        if (const std::string problem = CheckCalibration(AsSaved(ch[8]), AsSaved(ch[2]), AsSaved(ch[9]), which);
            !problem.empty()) {
            error = problem;
            return false;
        }
        // The index picks the driver's channel and the channel's bit of the enable mask.
        if (ch[0] != 0 && ch[0] != 1) {
            error = "channelIndex " + std::to_string(long(ch[0])) + which + " is neither 0 nor 1";
            return false;
        }
        if (ch[5] < 0 || ch[5] >= kProbeFactorCount) {
            error = "probeIndex " + std::to_string(long(ch[5])) + which + " is outside 0..5";
            return false;
        }
        const int rangeLimit = dc != nullptr ? std::min<int>(dc->rangeCount, kMaxRanges) : 8;
        if (ch[7] < 0 || ch[7] >= rangeLimit) {
            error = "rangeIndex " + std::to_string(long(ch[7])) + which +
                    " is outside the range table";
            return false;
        }
    }
    out = parsed;
    return true;
}

void ApplyConfiguration(const ConfigValues &config, CTraxisDoc &doc)
{
    const double *v = config.values;
    auto i16 = [](double x) { return static_cast<int16_t>(x); };
    SweepSettings &sw = doc.sweepSettings;
    SetSweepRate(i16(v[0]), sw);
    // A length the buffers cannot hold would be saved back while every sweep is shorter.
    const int32_t held = std::min(doc.BufferCapacity(0), doc.BufferCapacity(1));
    SetSweepLength(i16(held > 0 ? std::min<double>(v[1], held) : v[1]), sw);
    // An interval of 0 or less (no file of ours holds one) would make every frequency
    // infinite: the sweep rate's own interval stands instead.
    if (v[2] >= 1)
        sw.samplePeriodNs = static_cast<int32_t>(v[2]);
    // A delay before the trigger: down to the sweep's duration where the driver can, else 0.
    if (v[3] < 0)
        SetSweepDelay(std::max(static_cast<float>(v[3]), MinSweepDelaySeconds(sw.sweepLength, sw.samplePeriodNs)), sw);
    else
        SetSweepDelay(static_cast<float>(v[3]), sw);
    sw.spareWord = i16(v[4]);
    SetTrigMode(i16(v[5]), sw);
    SetTrigSource(i16(v[6]), sw);
    SetTrigLevel(i16(v[7]), sw);
    sw.holdTime = static_cast<uint16_t>(v[8]);
    // As far to the right as the sweep length lets the bar buttons go, and no further.
    SetDisplayLoc(i16(std::min<double>(v[9], std::max(sw.sweepLength / 50 - 10, 0))), sw);
    sw.spareFlag = static_cast<int16_t>(static_cast<uint16_t>(v[10]));
    for (int c = 0; c < 2; ++c) {
        const double *f = v + 11 + 10 * c;
        ChannelSettings &ch = doc.channelSettings[c];
        ch.channelIndex = i16(f[0]);
        ch.vertPos = i16(f[1]);
        ch.offsetVolts = static_cast<float>(f[2]);
        SetCoupling(i16(f[3]), ch);
        SetChannelMode(i16(f[4]), ch);
        ch.probeIndex = i16(f[5]);
        ch.storedProbeFactor = i16(f[6]);
        SetRange(i16(f[7]), ch);
        ch.calGain = static_cast<float>(f[8]);
        ch.calOffsetVolts = static_cast<float>(f[9]);
    }
}

int16_t LoadConfiguration(const std::string &name, std::string *error)
{
    configFileState().configFileName = name;
    std::string message;
    CTraxisDoc *live = documentState().liveDocument;
    std::string text;
    ConfigValues values;
    if (live == nullptr) {
        message = name + ": no live document to load the configuration into";
    } else if (ReadWholeFile(name, text, message)) {
        if (ParseConfiguration(text, values, message)) {
            ApplyConfiguration(values, *live);
            return 1;
        }
        // ReadWholeFile names the file in its own message and ParseConfiguration does not, so the
        // name is added on this path alone.
        message = name + ": " + message;
    }
    if (error)
        *error = message;
    return 0;
}

bool SaveConfiguration(std::string *error)
{
    std::string message;
    const CTraxisDoc *live = documentState().liveDocument;
    const std::string &name = configFileState().configFileName;
    if (live == nullptr)
        message = name + ": no live document whose settings could be saved";
    else if (const std::string bad = NonFiniteSetting(*live); !bad.empty())
        message = name + ": not written: " + bad + " is not a finite number";
    else if (WriteWholeFile(name, FormatConfiguration(*live), message))
        return true;
    if (error)
        *error = message;
    return false;
}

bool SaveConfiguration(const std::string &name, std::string *error)
{
    // Must come first, since the unnamed form reads its target from the shared state.
    configFileState().configFileName = name;
    return SaveConfiguration(error);
}
