// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a log record back into a document that is not live. Everything is parsed and
// checked first; the document changes only when the whole file is good.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string_view>
#include <vector>

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/logfiles.h"
#include "files/textio.h"

namespace {

// Hands out the text line by line as views into it, without copying, so the text must outlive each
// line taken. The count of lines taken lets Parse name the place of an error.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // The next line without its line break; false at the end of the text.
    bool Next(std::string_view &line)
    {
        if (pos_ >= text_.size())
            return false;
        // A last line without a line break still counts as a line. Its end is then the text's size
        // and pos_ moves one past it, which is why the test above is >= and not ==.
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        pos_ = end + 1;
        ++number_;
        return true;
    }
    int Number() const { return number_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
    int number_ = 0;
};

// Plain decimals of at most 15 digits ("-12.345678"), the form the writer uses: the digits
// as an integer divided by a power of ten is exact on both sides, so the quotient is the
// correctly rounded value, the same double a full decimal conversion gives. False for
// anything else (exponents, longer numbers), which the full conversion then handles.
bool FastDecimal(const char *p, const char *end, double &value)
{
    // Indexed by the number of decimals, which cannot exceed the 15 digits allowed below. For
    // "-12.345678" the digits are 12345678 with 6 decimals, so the result is 12345678 / 1e6, then
    // negated.
    static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    uint64_t digits = 0;
    int count = 0, decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Leading zeros count as digits too. Fifteen digits stay below 2^53, the limit up to
            // which a double holds every integer.
            if (++count > 15)
                return false;
            digits = digits * 10 + static_cast<uint64_t>(*p - '0');
            decimals += point ? 1 : 0;
        } else if (*p == '.' && !point) {
            point = true;
        } else {
            // The number ends at the first other character, usually the comma before the next
            // field.
            break;
        }
    }
    // An exponent has to be refused here: "1e5" would otherwise be taken as 1.
    if (count == 0 || (p < end && (*p == 'e' || *p == 'E')))
        return false;
    value = static_cast<double>(digits) / kPowers[decimals];
    if (negative)
        value = -value;
    return true;
}

// The number that starts in 1-based `column`, after blanks.
bool NumberAt(std::string_view line, size_t column, double &value, bool integer)
{
    // A line too short to reach the column has no number; this also keeps the pointers below
    // inside the line.
    if (column < 1 || column > line.size())
        return false;
    const char *p = line.data() + column - 1;
    const char *end = line.data() + line.size();
    while (p < end && (*p == ' ' || *p == '\t'))
        ++p;
    // std::from_chars does not accept a leading plus sign, so it is skipped first.
    if (p < end && *p == '+')
        ++p;
    // Integers are held to the int16_t range, so the casts to int16_t in Parse lose nothing.
    // Reading stops at the first character that is not a digit, so "12.5" gives 12.
    if (integer) {
        long v = 0;
        const auto r = std::from_chars(p, end, v);
        if (r.ec != std::errc() || v < INT16_MIN || v > INT16_MAX)
            return false;
        value = static_cast<double>(v);
        return true;
    }
    if (FastDecimal(p, end, value))
        return true;
    // std::from_chars also accepts "inf" and "nan", hence the test for a finite result.
    const auto r = std::from_chars(p, end, value);
    return r.ec == std::errc() && std::isfinite(value);
}

// The 1-based column where channel `c`'s field (a blank and the value, after a comma) starts.
// The writer puts it in column first + 14 x c; a value wider than its 12 characters (a
// frequency of 100 kHz and more, for one) pushes the later fields right, and then the field
// is found after the (c + 1)-th comma instead.
size_t ChannelColumn(std::string_view line, int c, size_t first)
{
    // With first = 7, channel 1 is expected in column 21, and its comma in column 20, which is
    // index 19 or column - 2. Only a comma there confirms the fixed layout.
    const size_t column = first + 14 * static_cast<size_t>(c);
    if (column >= 2 && column <= line.size() && line[column - 2] == ',')
        return column;
    size_t pos = 0;
    for (int commas = 0; commas <= c; ++commas) {
        pos = line.find(',', pos);
        // With too few commas the fixed column is returned after all, and NumberAt decides whether
        // a number stands there.
        if (pos == std::string_view::npos)
            return column;
        ++pos;
    }
    // pos is the 0-based index just after the comma, so adding 1 gives the 1-based column: a comma
    // at index 25 leaves pos at 26 and returns 27.
    return pos + 1;
}

// Holds everything read until the whole file has proved good, so that a failure leaves the
// document alone. Only the first `channels` entries of the per-channel arrays are filled.
struct Parsed {
    int16_t sweepLength = 0;
    int channels = 0;
    int16_t rateIndex = 0;
    int32_t samplePeriodNs = 0;
    int16_t rangeIndex[2] = {};
    float measured[2][8] = {};
    int16_t channelMode[2] = {};
    float calGain[2] = {};
    float offsetVolts[2] = {};
    int16_t vertPos[2] = {};
    int16_t storedProbeFactor[2] = {};
    std::string timeText, dateText;
    std::vector<int16_t> samples[2];
};

// The table ends at its first 0, or after 64 entries. An index below this count therefore has an
// interval that is not 0.
int SweepTableEntries(const DriverConfig *dc)
{
    int n = 0;
    while (n < 64 && dc->sweepTable[n] != 0)
        ++n;
    return n;
}

// Parses the whole file into `p`; false with the reason in `why` and the line in `line`.
bool Parse(std::string_view text, const CTraxisDoc &doc, Parsed &p, std::string &why, int &line)
{
    Lines lines(text);
    std::string_view header[kLogHeaderLines];
    for (auto &h : header)
        if (!lines.Next(h)) {
            line = lines.Number() + 1;
            why = "the header ends early";
            return false;
        }
    double v = 0;
    line = 1;
    if (!NumberAt(header[0], 11, v, true) || v < 1 || v > kLiveBufferSamples) {
        why = "no sweep length between 1 and " + std::to_string(kLiveBufferSamples);
        return false;
    }
    p.sweepLength = static_cast<int16_t>(v);
    if (!NumberAt(header[0], 8, v, true) || v < 1) {
        why = "no channel count";
        return false;
    }
    // A file that declares more than two channels is read for its first two.
    p.channels = v > 2 ? 2 : static_cast<int>(v);
    // The size tests keep substr inside the line. A shorter first line is no error; it just leaves
    // the time or date text empty.
    if (header[0].size() >= 44)
        p.timeText = std::string(header[0].substr(43, 8));
    if (header[0].size() >= 54)
        p.dateText = std::string(header[0].substr(53, 9));

    line = 5;
    const DriverConfig *dc = hardwareSelection().driverConfig;
    if (dc == nullptr || dc->sweepTable == nullptr) {
        why = "no driver description to interpret the sweep rate";
        return false;
    }
    if (!NumberAt(header[4], 1, v, true) || v < 0 || v >= SweepTableEntries(dc)) {
        why = "no sweep-rate index inside the sweep table";
        return false;
    }
    p.rateIndex = static_cast<int16_t>(v);
    // The product is formed in 64 bits and then limited, since interval times multiplier can
    // exceed 32 bits.
    const int64_t ns =
        static_cast<int64_t>(dc->sweepTable[p.rateIndex]) * settingsState().rateMultiplier;
    p.samplePeriodNs = static_cast<int32_t>(std::min<int64_t>(ns, INT32_MAX));

    const int32_t codeCount = hardwareSelection().codeCount;
    double offset[2] = {}, scale[2] = {};
    for (int c = 0; c < p.channels; ++c) {
        // The range table comes from the document, not from the file, so the document's channel
        // settings must be filled in before a log is read.
        const ChannelSettings &ch = doc.channelSettings[c];
        line = 5;
        // The order of the tests matters: the index is checked against the table before it is
        // used. A full scale of 0 is refused because the scale computed from it divides every
        // sample.
        if (!NumberAt(header[4], ChannelColumn(header[4], c, 7), v, true) || v < 0 ||
            v >= std::min<int>(ch.rangeCount, kMaxRanges) ||
            ch.rangeFullScaleMv[static_cast<int>(v)] == 0) {
            why = "no range index inside the range table for channel " + std::to_string(c + 1);
            return false;
        }
        p.rangeIndex[c] = static_cast<int16_t>(v);
        for (int k = 0; k < 8; ++k) {
            line = 6 + k;
            if (!NumberAt(header[5 + k], ChannelColumn(header[5 + k], c, 7), v, false)) {
                why = "no measured value for channel " + std::to_string(c + 1);
                return false;
            }
            p.measured[c][k] = static_cast<float>(v);
        }
        double f[5];
        for (int k = 0; k < 5; ++k) {
            line = 14 + k;
            const bool integer = k == 0 || k == 3 || k == 4;
            if (!NumberAt(header[13 + k], ChannelColumn(header[13 + k], c, 7), f[k], integer)) {
                why = "no value for channel " + std::to_string(c + 1);
                return false;
            }
        }
        // Each sample is divided by this factor below.
        if (f[4] == 0) {
            why = "a probe factor of 0 for channel " + std::to_string(c + 1);
            return false;
        }
        p.channelMode[c] = static_cast<int16_t>(f[0]);
        p.calGain[c] = static_cast<float>(f[1]);
        p.offsetVolts[c] = static_cast<float>(f[2]);
        p.vertPos[c] = static_cast<int16_t>(f[3]);
        p.storedProbeFactor[c] = static_cast<int16_t>(f[4]);
        offset[c] = p.offsetVolts[c];
        // Volts per code. With a full scale of 1000 mV and 256 codes this is 1000 / 128000 =
        // 0.0078125 V.
        scale[c] = static_cast<float>(ch.rangeFullScaleMv[p.rangeIndex[c]]) /
                   static_cast<float>(500 * codeCount);
    }

    try {
        for (int c = 0; c < p.channels; ++c)
            p.samples[c].resize(static_cast<size_t>(p.sweepLength));
    } catch (const std::bad_alloc &) {
        why = "not enough memory for the samples";
        return false;
    }
    std::string_view row;
    for (int i = 0; i < p.sweepLength; ++i) {
        if (!lines.Next(row)) {
            line = lines.Number() + 1;
            why = "the file ends after " + std::to_string(i) + " of " +
                  std::to_string(p.sweepLength) + " samples";
            return false;
        }
        line = lines.Number();
        for (int c = 0; c < p.channels; ++c) {
            double x = 0;
            // The time fills the start of the row, so the first voltage is looked for in column 15
            // and the second in column 29.
            if (!NumberAt(row, ChannelColumn(row, c, 15), x, false)) {
                why = "no voltage for channel " + std::to_string(c + 1);
                return false;
            }
            // Turns the voltage back into a code: probe factor first, then offset, then scale. For
            // 5.0 V, factor 10, offset 0.1 and scale 0.0078125 this is 0.4 / 0.0078125 = 51.2, cut
            // to 51. The gain takes no part.
            const double code = ((x / p.storedProbeFactor[c]) - offset[c]) / scale[c];
            // Voltages beyond the code range are kept at its ends.
            p.samples[c][static_cast<size_t>(i)] =
                static_cast<int16_t>(std::clamp(std::trunc(code), -32768.0, 32767.0));
        }
    }
    // Any text after the last expected sample is not looked at.
    return true;
}

} // namespace

// A read error is passed on as ReadWholeFile worded it; errors in the content get the name and
// line from ReadLogText.
int16_t ReadLogFile(CTraxisDoc &doc, const std::string &name, std::string *error)
{
    std::string text, message;
    if (!ReadWholeFile(name, text, message)) {
        if (error)
            *error = message;
        return 0;
    }
    return ReadLogText(doc, text, name, error);
}

int16_t ReadLogText(CTraxisDoc &doc, std::string_view text, const std::string &name,
                    std::string *error)
{
    Parsed p;
    std::string why;
    int line = 0;
    if (!Parse(text, doc, p, why, line)) {
        if (error)
            *error = name + ": line " + std::to_string(line) + ": " + why;
        return 0;
    }
    // Parse has accepted everything by now and no later step refuses anything, so the document is
    // not left half changed by a bad file.
    doc.sweepSettings.sweepLength = p.sweepLength;
    doc.sweepSettings.rateIndex = p.rateIndex;
    doc.sweepSettings.samplePeriodNs = p.samplePeriodNs;
    // Only channels present in the file are written; after a one-channel file the second channel
    // keeps its settings and measurements.
    for (int c = 0; c < p.channels; ++c) {
        ChannelSettings &ch = doc.channelSettings[c];
        ch.rangeIndex = p.rangeIndex[c];
        MeasurementRecord &m = doc.measurements[c];
        const float *k = p.measured[c];
        m.peakToPeakVolts = k[0];
        m.rmsVolts = k[1];
        m.peakVolts = k[2];
        m.minVolts = k[3];
        m.dcVolts = k[4];
        m.levelDb = k[5];
        m.periodSeconds = k[6];
        m.frequencyHz = k[7];
        ch.channelMode = p.channelMode[c];
        ch.calGain = p.calGain[c];
        ch.offsetVolts = p.offsetVolts[c];
        ch.vertPos = p.vertPos[c];
        ch.storedProbeFactor = p.storedProbeFactor[c];
    }
    // snprintf cuts the text to the size of the field and ends it with a zero.
    std::snprintf(doc.sweepTimeText, sizeof doc.sweepTimeText, "%s", p.timeText.c_str());
    std::snprintf(doc.sweepDateText, sizeof doc.sweepDateText, "%s", p.dateText.c_str());
    for (int c = 0; c < p.channels; ++c) {
        // The buffer is moved, not copied, and has exactly sweepLength samples, which samplesRead
        // repeats.
        doc.sampleBuffers[c] = std::move(p.samples[c]);
        doc.samplesShown[c] = 0;
        doc.samplesRead[c] = p.sweepLength;
    }
    return 1;
}
