// SPDX-License-Identifier: GPL-3.0-or-later
// Measurement log files: one completed sweep of the live document per file (18 header lines,
// then time and two voltages per sample), in a numbered series of names; and reading one
// back into a document that is not live.
#ifndef TRAXIS_FILES_LOGFILES_H
#define TRAXIS_FILES_LOGFILES_H

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CTraxisDoc;
struct MeasurementRecord;

constexpr int kLogHeaderLines = 18;

struct LogFileState {
    std::string logBaseName = "log00000"; // last record written, or the chosen name
    int16_t logRestart = 1;               // 0: the next record keeps the chosen number

    void Reset() { *this = LogFileState(); }
};

LogFileState &logFileState();

// Log Save: the series continues from `path`, whose own number the next record keeps.
void ChooseLogFileName(const std::string &path);

// Replaces `name` by the next name of its series: 0, or -1 when the series is exhausted
// (name unchanged).
int16_t NextLogName(std::string &name, int16_t increment);

// Appends the text of one log record of `doc` with `measured` (CR LF line ends) to `out`.
// Writes the samples the buffers hold, at most sweepLength per channel. False when a value of
// it is not a finite number (the record is then no good).
bool FormatLogRecord(std::string &out, const CTraxisDoc &doc,
                     const std::array<MeasurementRecord, 2> &measured);

// Writes one record of the live document under the next name of the series, created new: a
// name another writer has taken is passed over for the next free one. A calGain of 0.0 in the
// live document becomes 1.0 first. False with a one-line error when nothing was written (no
// live document, series exhausted, a value that is not a finite number, file not created or
// not completely written); the number is used up all the same when the file could not be
// written.
bool WriteLogFile(std::string &error);

// Fills `doc` (settings, sweep record, its own measurements, new buffers) from a log file.
// 1 on success; 0 when the file cannot be opened or is malformed (`error` names the file and
// the line), and then `doc` is unchanged.
int16_t ReadLogFile(CTraxisDoc &doc, const std::string &name, std::string *error = nullptr);
// The same for the text of such a file; `name` only names it in the error.
int16_t ReadLogText(CTraxisDoc &doc, std::string_view text, const std::string &name,
                    std::string *error = nullptr);

#endif
