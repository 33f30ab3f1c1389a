// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/recorded.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <new>

#include <sys/stat.h>

#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/bytesource.h"
#include "files/logfiles.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"

namespace {

// Widened before the multiplication, so that a late sweep of a long recording does not overflow 32
// bits.
int64_t SweepStart(int32_t sweep)
{
    return static_cast<int64_t>(sweep) * kLiveBufferSamples;
}

// Rounds up, so a last partial sweep counts: one sample more than a full sweep makes 2 sweeps. No
// samples make 0.
int32_t SweepsOf(const Recording &rec)
{
    return static_cast<int32_t>((rec.Samples() + kLiveBufferSamples - 1) / kLiveBufferSamples);
}

// The sweep-rate index whose interval lies nearest the period, for the bars' rate text.
int16_t NearestRateIndex(int32_t periodNs)
{
    const DriverConfig *dc = hardwareSelection().driverConfig;
    if (dc == nullptr || dc->sweepTable == nullptr)
        return 0;
    int16_t best = 0;
    double bestDistance = HUGE_VAL;
    for (int16_t i = 0; i < 64 && dc->sweepTable[i] > 0; ++i) {
        // The logarithm compares ratios, not differences. For a period of 400 between 100 and
        // 1000, the ratios are 4 and 2.5, so 1000 is nearer although its difference is larger. The
        // period must be above 0, which TakeRecording ensures.
        const double d = std::fabs(std::log(static_cast<double>(dc->sweepTable[i]) / periodNs));
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

// Volts per code at range `r` of `ch`, as the views and measurements convert codes back.
double VoltsPerCode(const ChannelSettings &ch, int r)
{
    // The same scale as the log reader's: 1000 mV and 256 codes give 1000 x 0.002 / 256 =
    // 0.0078125 V.
    return ch.rangeFullScaleMv[r] * (0.002 / hardwareSelection().codeCount);
}

// The smallest range of `ch` whose codes reach the signal's extremes; the largest when none
// does (the trace is then clipped). True when one holds it.
bool SmallestRange(ChannelSettings &ch, float lowest, float highest)
{
    const double half = hardwareSelection().codeCount / 2.0;
    // At least one entry is looked at, even when the range count is 0.
    const int ranges = std::clamp<int>(ch.rangeCount, 1, kMaxRanges);
    int best = -1;
    for (int r = 0; r < ranges; ++r) {
        const double step = VoltsPerCode(ch, r);
        // The half step allows for rounding. With 256 codes, -128 to 127, a value of 127.5 still
        // rounds within reach or is limited by half a step, while anything above it would need
        // code 128. The test for 0 stands first because such a range gives a step of 0.
        if (ch.rangeFullScaleMv[r] == 0 || highest / step > half - 0.5 || lowest / step < -half - 0.5)
            continue;
        if (best < 0 || ch.rangeFullScaleMv[r] < ch.rangeFullScaleMv[best])
            best = r;
    }
    if (best >= 0) {
        ch.rangeIndex = static_cast<int16_t>(best);
        return true;
    }
    // While best is -1 the comparison is with entry 0. If no entry is larger than that one, best
    // stays -1 and becomes 0 below.
    for (int r = 0; r < ranges; ++r)
        if (ch.rangeFullScaleMv[r] > ch.rangeFullScaleMv[best < 0 ? 0 : best])
            best = r;
    ch.rangeIndex = static_cast<int16_t>(std::max(best, 0));
    return false;
}

// The columns point straight into the recording, without a copy, so the recording must outlive the
// table. The values are those of the file, not rounded to codes or clipped as the trace is.
void RecordedTable(const Recording &rec, int32_t sweep, DataTable &table)
{
    const int64_t from = SweepStart(sweep);
    table = DataTable();
    table.first = rec.startSeconds + static_cast<double>(from) * rec.samplePeriodSeconds;
    table.step = rec.samplePeriodSeconds;
    // The last sweep may be shorter than the others.
    table.rows = static_cast<size_t>(std::min<int64_t>(kLiveBufferSamples, rec.Samples() - from));
    for (int c = 0; c < rec.channels; ++c) {
        table.names.push_back("ch" + std::to_string(c + 1) + "_V");
        table.channels.push_back("CH" + std::to_string(c + 1));
        table.columns.push_back(rec.volts[c].data() + from);
    }
}

} // namespace

// One list for the whole program; each call of OpenRecordedFile clears it, so it describes the
// latest file only.
std::vector<std::string> &recordingNotes()
{
    static std::vector<std::string> notes;
    return notes;
}

// A document without a recording counts as one sweep.
int32_t RecordedSweepCount(const CTraxisDoc &doc)
{
    return doc.recording ? SweepsOf(*doc.recording) : 1;
}

// Converts one stretch of the recording into codes in the sample buffers, at each channel's
// present range, and measures it. The recording itself is not changed, so any sweep can be shown
// again. The range index must be set beforehand, as TakeRecording does.
bool ShowRecordedSweep(CTraxisDoc &doc, int32_t sweep)
{
    if (!doc.recording || sweep < 0 || sweep >= SweepsOf(*doc.recording))
        return false;
    const Recording &rec = *doc.recording;
    const int64_t from = SweepStart(sweep);
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(kLiveBufferSamples, rec.Samples() - from));
    SweepSettings &sw = doc.sweepSettings;
    sw.sweepLength = static_cast<int16_t>(count);
    sw.delaySeconds = static_cast<float>(rec.startSeconds + static_cast<double>(from) * rec.samplePeriodSeconds);
    sw.displayLoc = 0;
    const int32_t half = hardwareSelection().codeCount / 2;
    for (int c = 0; c < 2; ++c) {
        ChannelSettings &ch = doc.channelSettings[c];
        // The views read both buffers as far as channel 1's samples go: a channel the file
        // does not have is one of zeros, and off.
        doc.AllocateBuffer(c, count);
        if (c >= rec.channels) {
            doc.samplesRead[c] = 0;
            doc.samplesShown[c] = 0;
            continue;
        }
        // With a step of 0.0078125 V, 0.5 V becomes code 64. With 256 codes, 1.2 V would be 154
        // and is held at 127, which is how a signal beyond the largest range gets clipped.
        const double step = VoltsPerCode(ch, ch.rangeIndex);
        const float *v = rec.volts[c].data() + from;
        for (int32_t i = 0; i < count; ++i)
            doc.sampleBuffers[c][static_cast<size_t>(i)] =
                static_cast<int16_t>(std::clamp<double>(std::nearbyint(v[i] / step), -half, half - 1));
        doc.samplesRead[c] = static_cast<int16_t>(count);
        doc.samplesShown[c] = 0;
        Measure(doc.measurements[c], doc);
    }
    doc.recordedSweep = sweep;
    return true;
}

// Returns false, with no view updated, when there is no such sweep.
bool StepToRecordedSweep(CTraxisDoc &doc, int32_t sweep, bool atEnd)
{
    if (!ShowRecordedSweep(doc, sweep))
        return false;
    // Has to follow ShowRecordedSweep, which sets displayLoc to 0 and gives the new sweep its
    // length. 2000 samples give 40 - 10 = 30; 300 samples give 6 - 10 = -4, which becomes 0.
    if (atEnd)
        doc.sweepSettings.displayLoc = static_cast<int16_t>(std::max(0, doc.sweepSettings.sweepLength / 50 - 10));
    // A redraw for the scope windows, then the completed sweep that makes a spectrum window
    // compute the new sweep's spectrum.
    doc.UpdateAllViews(nullptr, HINT_REDRAW);
    if (documentState().currentDocument == &doc)
        ShowDisplayLoc();
    doc.UpdateAllViews(nullptr, HINT_SWEEP_COMPLETE);
    return true;
}

// Puts the settings into a neutral state (factor 1, gain 1, no offsets) because the file already
// holds volts. The ranges must be chosen before ShowRecordedSweep, which converts with them.
void TakeRecording(CTraxisDoc &doc, std::shared_ptr<const Recording> rec, std::vector<std::string> &notes)
{
    const double ns = std::nearbyint(rec->samplePeriodSeconds * 1e9);
    SweepSettings &sw = doc.sweepSettings;
    // The setting holds whole nanoseconds from 1 up: 0.4 ns becomes 1, and 3 s is held at
    // 2147483647. The unrounded period stays in the recording, and RecordedTable uses that one.
    sw.samplePeriodNs = static_cast<int32_t>(std::clamp(ns, 1.0, 2147483647.0));
    sw.rateIndex = NearestRateIndex(sw.samplePeriodNs);
    for (int c = 0; c < 2; ++c) {
        ChannelSettings &ch = doc.channelSettings[c];
        ch.channelMode = c < rec->channels ? 1 : 0;
        ch.probeIndex = 0;
        ch.storedProbeFactor = 1;
        ch.offsetVolts = 0.0f;
        ch.calGain = 1.0f;
        ch.calOffsetVolts = 0.0f;
        ch.vertPos = 0;
        if (c >= rec->channels)
            continue;
        // The extremes are those of the whole recording, so one range serves all its sweeps and
        // the scale stays put when stepping. Both iterators are dereferenced, so a channel present
        // must have at least one sample.
        const auto [lo, hi] = std::minmax_element(rec->volts[c].begin(), rec->volts[c].end());
        if (!SmallestRange(ch, *lo, *hi))
            notes.push_back(doc.GetTitle() + ": channel " + std::to_string(c + 1) +
                            " reaches beyond the largest range; its trace is clipped");
    }
    // `rec` is empty after the move; from here on the recording is reached through the document.
    doc.recording = std::move(rec);
    ShowRecordedSweep(doc, 0);
    if (RecordedSweepCount(doc) > 1)
        notes.push_back(doc.GetTitle() + ": " + std::to_string(doc.recording->Samples()) +
                        " samples per channel, shown as " + std::to_string(RecordedSweepCount(doc)) +
                        " sweeps of up to " + std::to_string(kLiveBufferSamples));
}

// A path whose format DataFormatOf does not know is read as a log file. Otherwise the file is read
// completely into a new Recording first, and the document is touched only once that has succeeded.
int16_t OpenRecordedFile(CTraxisDoc &doc, const std::string &path, std::string *error)
{
    recordingNotes().clear();
    DataFormat format;
    if (!DataFormatOf(path, format))
        return ReadLogFile(doc, path, error);
    std::string why;
    FileSource source(path);
    auto rec = std::make_shared<Recording>();
    std::vector<std::string> notes;
    try {
        if (!source.Open(why) || !ReadRecording(source, format, *rec, notes, why)) {
            if (error)
                *error = why;
            return 0;
        }
    } catch (const std::bad_alloc &) {
        if (error)
            *error = path + ": not enough memory to read it";
        return 0;
    }
    // The sweep stamp is the file's modification time, the nearest to when it was recorded.
    struct stat info {};
    // Asks the open descriptor, not the path, so the time belongs to the file that was read even
    // if the name has since been given to another. If the call fails, the sweep stamp stays as it
    // was.
    if (::fstat(source.Descriptor(), &info) == 0) {
        std::tm local{};
        const std::time_t when = info.st_mtime;
        localtime_r(&when, &local);
        doc.sweepTime = when;
        std::strftime(doc.sweepTimeText, sizeof doc.sweepTimeText, "%H:%M:%S", &local);
        std::strftime(doc.sweepDateText, sizeof doc.sweepDateText, "%m/%d/%y", &local);
    }
    // Set before TakeRecording, whose notes begin with the title.
    if (doc.GetTitle().empty())
        doc.SetTitle(path);
    TakeRecording(doc, std::move(rec), notes);
    recordingNotes() = std::move(notes);
    return 1;
}

// Gives the sweep as columns of volts. For a recording they point into it and `storage` is not
// used; otherwise they point into `storage`, which must then live, and not be resized, as long as
// the table is used.
bool SweepTable(const CTraxisDoc &doc, DataTable &table, std::vector<float> (&storage)[2], std::string &why)
{
    if (doc.recording) {
        RecordedTable(*doc.recording, doc.recordedSweep, table);
        return true;
    }
    table = DataTable();
    const SweepSettings &sw = doc.sweepSettings;
    table.first = static_cast<double>(sw.delaySeconds);
    table.step = static_cast<double>(sw.samplePeriodNs) * 1e-9;
    int32_t count = std::max<int32_t>(0, sw.sweepLength);
    int on = 0;
    for (int c = 0; c < 2; ++c)
        if (doc.channelSettings[c].channelMode != 0) {
            // The shortest channel that is on sets the number of rows, so all columns have equal
            // length and no buffer is read past its end.
            count = std::min({count, static_cast<int32_t>(doc.samplesRead[c]), doc.BufferCapacity(c)});
            ++on;
        }
    if (on == 0) {
        why = "no channel is on";
        return false;
    }
    if (count <= 0) {
        why = "no sweep has been taken yet";
        return false;
    }
    // The live buffers fill while a sweep arrives: only a complete one is written.
    if (doc.isLive && count < sw.sweepLength) {
        why = "the sweep is not complete yet (Pause or a single sweep holds it)";
        return false;
    }
    table.rows = static_cast<size_t>(count);
    for (int c = 0; c < 2; ++c) {
        const ChannelSettings &ch = doc.channelSettings[c];
        if (ch.channelMode == 0)
            continue;
        const SampleVolts volts = ChannelSampleVolts(ch, hardwareSelection().codeCount);
        // Sized in full before its address goes into the table, since a later resize could move
        // the data.
        storage[c].resize(table.rows);
        for (size_t i = 0; i < table.rows; ++i)
            storage[c][i] = volts(doc.sampleBuffers[c][i]);
        table.names.push_back("ch" + std::to_string(c + 1) + "_V");
        table.channels.push_back("CH" + std::to_string(c + 1));
        table.columns.push_back(storage[c].data());
    }
    return true;
}

// Puts the number, padded to five digits, before the extension: "run.csv" and 7 give
// "run00007.csv". Larger numbers simply take more digits.
std::string NumberedName(const std::string &base, int64_t number)
{
    const size_t slash = base.rfind('/');
    size_t dot = base.rfind('.');
    // A dot before the last slash belongs to a directory: for "a.b/run" the number goes at the end
    // of the name.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = base.size();
    char digits[24];
    std::snprintf(digits, sizeof digits, "%05lld", static_cast<long long>(number));
    return base.substr(0, dot) + digits + base.substr(dot);
}

// Writes a recording as one file per sweep, numbered from 0 without regard to `number`; any other
// document gives a single file with that number. `written` receives each name only after its file
// is complete, so after a failure it lists the files finished before it.
bool ExportSweeps(CTraxisDoc &doc, const std::string &base, int64_t number, std::vector<std::string> &written,
                  std::string &error)
{
    DataFormat format;
    // Checked before anything is written, as the extension decides the format of all the files.
    if (!DataFormatOf(base, format)) {
        error = base + ": unknown data file extension (known: " + KnownDataExtensions() + ")";
        return false;
    }
    DataTable table;
    std::vector<float> storage[2];
    if (doc.recording) {
        for (int32_t k = 0; k < SweepsOf(*doc.recording); ++k) {
            RecordedTable(*doc.recording, k, table);
            const std::string name = NumberedName(base, k);
            if (!WriteDataFile(name, format, table, error))
                return false;
            written.push_back(name);
        }
        return true;
    }
    std::string why;
    if (!SweepTable(doc, table, storage, why)) {
        error = NumberedName(base, number) + ": nothing written: " + why;
        return false;
    }
    const std::string name = NumberedName(base, number);
    if (!WriteDataFile(name, format, table, error))
        return false;
    written.push_back(name);
    return true;
}
