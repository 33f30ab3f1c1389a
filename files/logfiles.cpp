// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/logfiles.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

#include "acquisition/cformat.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "files/logname.h"
#include "files/textio.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"

namespace {

// Formats the sweep of a document, with its settings and measurements for two channels, as a text
// record and stores it in a log file. WriteLogFile drives this: it settles the name, has
// FormatLogRecord build the complete text in memory, and touches the disk only if every checked
// value is finite. The name and the increment for the next one live in the shared LogFileState, so
// ChooseLogFileName must reset both together. A successful write leaves its name there as the
// starting point for the next.
const char *const kCrLf = "\r\n";

// The smallest of the sweep length and both buffer capacities, so that one index serves both
// channels: a sweep of 2048 with capacities 1024 and 4096 writes 1024 rows. A negative result
// becomes 0, which leaves a record without sample rows.
int32_t WrittenSamples(const CTraxisDoc &doc)
{
    return std::max<int32_t>(0, std::min({static_cast<int32_t>(doc.sweepSettings.sweepLength),
                                         doc.BufferCapacity(0), doc.BufferCapacity(1)}));
}

// Tries a number of names past one that another writer has taken before giving up.
constexpr int kMaxTakenNames = 1000;

// `finite` is only ever lowered, so one flag passed through all rows remembers a bad value
// anywhere. Integer rows leave it alone.
void AppendRow(std::string &out, const char *label, const double (&values)[2], bool integer,
               bool &finite)
{
    out += label;
    for (double v : values) {
        out += ", ";
        if (integer) {
            AppendInt(out, static_cast<long>(v), 12);
        } else {
            finite = finite && std::isfinite(v);
            AppendFixed6(out, v, 12);
        }
    }
    out += kCrLf;
}

} // namespace

LogFileState &logFileState()
{
    static LogFileState state;
    return state;
}

// With the increment back at 0, the first record after a choice asks NextLogName for no advance;
// WriteLogFile sets it to 1 afterwards.
void ChooseLogFileName(const std::string &path)
{
    logFileState().logBaseName = path;
    logFileState().logRestart = 0;
}

int16_t NextLogName(std::string &name, int16_t increment)
{
    return NextNameInSeries(name, increment);
}

// Appends to `out` without clearing it. A false result means that a value was not finite; the text
// is still complete, so the caller must decide whether to use it.
bool FormatLogRecord(std::string &out, const CTraxisDoc &doc,
                     const std::array<MeasurementRecord, 2> &measured)
{
    bool finite = true;
    const SweepSettings &sw = doc.sweepSettings;
    const ChannelSettings(&ch)[2] = doc.channelSettings;
    const int32_t count = WrittenSamples(doc);
    // A sample row takes 1 + 12 + 2 + 12 + 2 + 12 + 2 = 43 bytes: a blank, three numbers, two
    // separators and the line break. Wider numbers only make the string grow.
    out.reserve(out.size() + 1200 + static_cast<size_t>(count) * 43);

    char line[160];
    FormatC(line, sizeof line, "SWP0, %3d, %6d, %10ld, %10f,", 2, static_cast<int>(count),
                  static_cast<long>(sw.samplePeriodNs), static_cast<double>(sw.delaySeconds));
    out += line;
    std::tm local{};
    const std::time_t when = doc.sweepTime;
    localtime_r(&when, &local);
    // When strftime returns 0 the buffer's contents are unspecified, so nothing is appended.
    if (std::strftime(line, sizeof line, " %H:%M:%S  %m/%d/%y", &local) > 0)
        out += line;
    out += kCrLf;
    FormatC(line, sizeof line, " %3d, %5d, %5d ", sw.trigMode, sw.trigSource, sw.trigLevel);
    out += line;
    out += kCrLf;
    out += " TITLE\r\n COMMENT\r\n";
    FormatC(line, sizeof line, " %4d", sw.rateIndex);
    out += line;
    AppendRow(out, "", {double(ch[0].rangeIndex), double(ch[1].rangeIndex)}, true, finite);
    const MeasurementRecord &m0 = measured[0], &m1 = measured[1];
    AppendRow(out, " Vpp ", {m0.peakToPeakVolts, m1.peakToPeakVolts}, false, finite);
    AppendRow(out, " Vrms", {m0.rmsVolts, m1.rmsVolts}, false, finite);
    AppendRow(out, " Vpk ", {m0.peakVolts, m1.peakVolts}, false, finite);
    AppendRow(out, " Vmin", {m0.minVolts, m1.minVolts}, false, finite);
    AppendRow(out, " Vdc ", {m0.dcVolts, m1.dcVolts}, false, finite);
    AppendRow(out, " Vdb ", {m0.levelDb, m1.levelDb}, false, finite);
    AppendRow(out, " Per.", {m0.periodSeconds, m1.periodSeconds}, false, finite);
    AppendRow(out, " Frq.", {m0.frequencyHz, m1.frequencyHz}, false, finite);
    AppendRow(out, " Mode", {double(ch[0].channelMode), double(ch[1].channelMode)}, true, finite);
    AppendRow(out, " Vref", {ch[0].calGain, ch[1].calGain}, false, finite);
    AppendRow(out, " Voff", {ch[0].offsetVolts, ch[1].offsetVolts}, false, finite);
    AppendRow(out, " Vert", {double(ch[0].vertPos), double(ch[1].vertPos)}, true, finite);
    AppendRow(out, " PrbX", {double(ch[0].ProbeFactor()), double(ch[1].ProbeFactor())}, true, finite);

    // The samples are converted with a calibration gain of 1.0 where the record holds 0.0.
    const SampleVolts volts[2] = {ChannelSampleVolts(ch[0], hardwareSelection().codeCount),
                                  ChannelSampleVolts(ch[1], hardwareSelection().codeCount)};
    // The product is formed in double and narrowed once: 1000 ns becomes 1e-6 s.
    const float step = static_cast<float>(static_cast<double>(sw.samplePeriodNs) * 1e-9);
    float t = sw.delaySeconds;
    for (int32_t i = 0; i < count; ++i) {
        out += ' ';
        AppendFixed6(out, t, 12);
        for (int c = 0; c < 2; ++c) {
            const float v = volts[c](doc.sampleBuffers[c][static_cast<size_t>(i)]);
            finite = finite && std::isfinite(v);
            out += ", ";
            AppendFixed6(out, v, 12);
        }
        out += kCrLf;
        t += step;
    }
    // Adding a finite step cannot make an infinite or NaN time finite again, so testing the last
    // sum covers the times of all rows.
    return finite && std::isfinite(t);
}

bool WriteLogFile(std::string &error)
{
    CTraxisDoc *live = documentState().liveDocument;
    if (live == nullptr) {
        error = "no live document to log";
        return false;
    }
    LogFileState &st = logFileState();
    if (NextLogName(st.logBaseName, st.logRestart) == -1) {
        error = st.logBaseName + ": the series of log file names is exhausted";
        return false;
    }
    std::string text;
    const bool finite = FormatLogRecord(text, *live, liveMeasurements());
    // This follows the formatting on purpose of order: the Vref row shows the gain as it was
    // stored, 0.0 included, and only then does the live document change.
    for (ChannelSettings &ch : live->channelSettings)
        if (ch.calGain == 0.0f)
            ch.calGain = 1.0f;
    // Set before the finiteness test, so the next call moves on to another name even if this
    // record is refused.
    st.logRestart = 1;
    // A record that its own reader would refuse is not written.
    if (!finite) {
        error = st.logBaseName + ": not written: a value of the record is not a finite number "
                                 "(see calGain and the offsets of the channels)";
        return false;
    }
    // A name without number is the one file every record goes to; the names of a series are
    // each created new, so that two programs logging into one folder never share one.
    if (!IsNumberedName(st.logBaseName))
        return WriteWholeFile(st.logBaseName, text, error, false);
    // Tries the current name and then up to 1000 later ones. Only a taken name leads to another
    // attempt; for other failures the error from CreateNewFile stands. Each advance changes the
    // shared name, so the next record continues from there and does not search the taken names
    // again.
    for (int tries = 0;; ++tries) {
        bool taken = false;
        if (CreateNewFile(st.logBaseName, text, error, taken))
            return true;
        if (!taken)
            return false;
        if (tries == kMaxTakenNames || NextLogName(st.logBaseName, 1) == -1) {
            error = st.logBaseName + ": not written: every later name of the series is taken";
            return false;
        }
    }
}
