// SPDX-License-Identifier: GPL-3.0-or-later
// Documents and data files: opening a data file (or a log file) as a recorded document whose
// recording is split into consecutive sweeps, stepping through those sweeps, and exporting a
// document's sweeps, one file per sweep.
#ifndef TRAXIS_FILES_RECORDED_H
#define TRAXIS_FILES_RECORDED_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/datafiles.h"

class CTraxisDoc;

// Opens `path` into `doc` (not live): a data file by its extension, any other a log file. The
// reader start-up installs for File Open and Log View: 1 on success, 0 with a one-line error,
// `doc` then unchanged. The notes of the last open (one line each) are in recordingNotes().
int16_t OpenRecordedFile(CTraxisDoc &doc, const std::string &path, std::string *error);
std::vector<std::string> &recordingNotes();

// Makes `doc` show `rec` from its first sweep (its channels, sample period, the smallest range
// that holds each channel); the notes for the user are appended to `notes`.
void TakeRecording(CTraxisDoc &doc, std::shared_ptr<const Recording> rec, std::vector<std::string> &notes);

// Sweeps a document holds: those of its recording, or 1.
int32_t RecordedSweepCount(const CTraxisDoc &doc);
// Fills the buffers, the settings and the measurements of `doc` from sweep `sweep` of its
// recording; false (nothing changed) without a recording or for a sweep it does not have.
bool ShowRecordedSweep(CTraxisDoc &doc, int32_t sweep);

// Shows sweep `sweep` of the recording of `doc` in its views, at its first division or, with
// `atEnd`, at its last: the views redraw from the new samples (a spectrum is computed again),
// and the location box follows. False (nothing changed) for a sweep the recording does not have.
bool StepToRecordedSweep(CTraxisDoc &doc, int32_t sweep, bool atEnd);

// The table of the sweep `doc` shows: of a recording, its own values; otherwise each channel
// that is on in volts as a log record computes them (kept in `storage`), with their times.
// False with a one-line reason when no channel is on or no sample is held.
bool SweepTable(const CTraxisDoc &doc, DataTable &table, std::vector<float> (&storage)[2], std::string &why);

// `base` with `number` in five digits (or more) before its extension: run.csv, 3 -> run00003.csv.
std::string NumberedName(const std::string &base, int64_t number);

// Writes the sweeps of `doc` to files named from `base` in the format its extension names:
// each sweep of a recording under its own number, any other document's sweep under `number`.
// False with a one-line error; what was written before stays and is listed in `written`.
bool ExportSweeps(CTraxisDoc &doc, const std::string &base, int64_t number, std::vector<std::string> &written,
                  std::string &error);

#endif
