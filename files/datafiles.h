// SPDX-License-Identifier: GPL-3.0-or-later
// Data files other tools read and write: CSV with a header line, WAV (32-bit float written;
// integer and float read), NumPy .npy and sigrok sessions (.sr). The writers take a table of
// evenly spaced rows; the readers give a Recording, bounded by the file's declared sizes and
// by kMaxRecordingSamples, and refuse a bad file with one line naming it and the reason.
#ifndef TRAXIS_FILES_DATAFILES_H
#define TRAXIS_FILES_DATAFILES_H

#include <cstddef>
#include <string>
#include <vector>

#include "acquisition/traxidocrec.h"

class ByteSource;

enum class DataFormat { Csv, Wav, Npy, Sr };

// The format named by the extension of `path` (any case); false for another one.
bool DataFormatOf(const std::string &path, DataFormat &format);
// The extensions DataFormatOf knows, for messages: ".csv, .npy, .sr, .wav".
std::string KnownDataExtensions();

// Rows of an export: the first column is first + i x step, computed in double (time or
// frequency), the others float32 values, one per channel.
struct DataTable {
    std::string firstName = "time_s";
    double first = 0.0;
    double step = 0.0;
    std::vector<std::string> names;    // column headers after the first ("ch1_V")
    std::vector<std::string> channels; // channel names for WAV and sigrok ("CH1")
    std::vector<const float *> columns;
    size_t rows = 0;
};

// The bytes of each format (the sigrok session is written only to a file).
std::string FormatCsv(const DataTable &table);
std::string FormatNpy(const DataTable &table);
bool FormatWav(const DataTable &table, std::string &bytes, std::string &error);

// Writes `table` to `path` in `format`; no partial file remains on failure. False with a
// one-line error naming the file.
bool WriteDataFile(const std::string &path, DataFormat format, const DataTable &table,
                   std::string &error);

// Reads a recording in `format`: true with the notes the reader has for the user (one line
// each, naming the file); false with a one-line error, `rec` then undefined.
bool ReadRecording(const ByteSource &source, DataFormat format, Recording &rec,
                   std::vector<std::string> &notes, std::string &error);

// Sample rate written for a sample period: 1 / period to the nearest whole hertz, halves up,
// at least 1 Hz.
long WholeSampleRate(double periodSeconds);

#endif
