// SPDX-License-Identifier: GPL-3.0-or-later
// The dispatch by format, what the readers share, and the CSV and NumPy writers.
#include "files/datafiles.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>

#include "files/bytesource.h"
#include "files/datafmt.h"
#include "files/textio.h"

// Picks a data format from a path's extension and routes reading or writing to the code for that
// format. ReadRecording starts from an empty recording, runs one reader and keeps the result only
// if it passes checks common to all formats. WriteDataFile builds the file's bytes in memory and
// writes them in one call, except for Sr, whose writer is given the path itself. TimeColumn keeps
// state between rows, so Add must see them in file order before Finish derives the timing.
bool DataFormatOf(const std::string &path, DataFormat &format)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a directory: "runs.v2/scope" has no extension and is
    // refused, with `format` left unchanged.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return false;
    std::string ext = path.substr(dot + 1);
    // The cast matters because std::tolower is undefined for negative values, which a plain char
    // may hold.
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const struct {
        const char *ext;
        DataFormat format;
    } kFormats[] = {{"csv", DataFormat::Csv}, {"npy", DataFormat::Npy}, {"sr", DataFormat::Sr},
                    {"wav", DataFormat::Wav}};
    for (const auto &f : kFormats)
        if (ext == f.ext) {
            format = f.format;
            return true;
        }
    return false;
}

std::string KnownDataExtensions()
{
    return ".csv, .npy, .sr, .wav";
}

long WholeSampleRate(double periodSeconds)
{
    if (!(periodSeconds > 0.0) || !std::isfinite(periodSeconds))
        return 1;
    // Adding 0.5 before floor rounds halves up: a period of 0.4 s gives 2.5, then 3 Hz. A period
    // of 3 s gives 0 here and is raised to 1.
    const double rate = std::floor(1.0 / periodSeconds + 0.5);
    if (rate < 1.0)
        return 1;
    return rate > 2147483647.0 ? 2147483647L : static_cast<long>(rate);
}

std::string OverLimitReason()
{
    return "more than " + std::to_string(kMaxRecordingSamples) +
           " samples per channel, the most a recording may hold";
}

std::string ChannelsLeftOutNote(const std::string &name, int channels, const std::string &what)
{
    return name + ": " + std::to_string(channels) + " " + what + "; the first two are shown";
}

// Reserves capacity only; the sizes stay as they were, so a reader still appends its samples. The
// limit is tested first, so that an oversized count is refused without trying to allocate for it.
bool ReserveSamples(Recording &rec, uint64_t samples, std::string &why)
{
    if (samples > static_cast<uint64_t>(kMaxRecordingSamples)) {
        why = OverLimitReason();
        return false;
    }
    try {
        for (int c = 0; c < rec.channels; ++c)
            rec.volts[c].reserve(static_cast<size_t>(samples));
    } catch (const std::bad_alloc &) {
        why = "not enough memory for " + std::to_string(samples) + " samples per channel";
        return false;
    }
    return true;
}

bool TimeColumn::Add(double t, std::string &why)
{
    if (!std::isfinite(t)) {
        why = "the time is not a finite number";
        return false;
    }
    // A repeated time is refused as well as a falling one. The first row has no predecessor, so a
    // negative start time is accepted.
    if (count_ > 0 && !(t > last_)) {
        why = "the time does not increase";
        return false;
    }
    if (count_ == 0)
        first_ = t;
    last_ = t;
    ++count_;
    return true;
}

bool TimeColumn::Finish(Recording &rec, std::string &why) const
{
    if (count_ < 2) {
        why = "fewer than two samples, so no sample period";
        return false;
    }
    rec.startSeconds = first_;
    // n rows span n - 1 periods: times 0, 0.9 and 2.0 give (2.0 - 0) / 2 = 1.0 s. Uneven spacing
    // is averaged, not reported. A difference too large for a double becomes infinite, which
    // ReadRecording refuses.
    rec.samplePeriodSeconds = (last_ - first_) / static_cast<double>(count_ - 1);
    return true;
}

bool FiniteVolts(float v)
{
    return std::isfinite(v);
}

bool ReadRecording(const ByteSource &source, DataFormat format, Recording &rec,
                   std::vector<std::string> &notes, std::string &error)
{
    rec = Recording();
    bool ok = false;
    switch (format) {
    case DataFormat::Csv: ok = ReadCsv(source, rec, notes, error); break;
    case DataFormat::Npy: ok = ReadNpy(source, rec, notes, error); break;
    case DataFormat::Wav: ok = ReadWav(source, rec, notes, error); break;
    case DataFormat::Sr: ok = ReadSr(source, rec, notes, error); break;
    }
    // The channel count is tested before volts[1] is consulted. The negated comparison also
    // catches a NaN period, for which `<= 0.0` would be false.
    if (ok && (rec.channels < 1 || rec.channels > 2 || rec.Samples() < 1 ||
               (rec.channels == 2 && rec.volts[1].size() != rec.volts[0].size()) ||
               !(rec.samplePeriodSeconds > 0.0) || !std::isfinite(rec.samplePeriodSeconds) ||
               !std::isfinite(rec.startSeconds))) {
        error = source.Name() + ": holds no evenly sampled signal";
        ok = false;
    }
    // A reader can fail after storing some rows, so the partial samples are dropped here.
    if (!ok)
        rec = Recording();
    return ok;
}

std::string FormatCsv(const DataTable &table)
{
    // The numbers go straight into room made for the longest of them: 24 characters hold any
    // double and 16 any float in their shortest form, with the separator.
    constexpr size_t kDoubleRoom = 25, kFloatRoom = 17;
    std::string out = table.firstName;
    for (const std::string &n : table.names)
        out += ',' + n;
    out += '\n';
    const size_t header = out.size();
    // Two columns give 25 + 2 x 17 + 1 = 60 bytes a row. This upper bound is what lets the loop
    // write through `p` without checking to_chars for lack of room; the final resize cuts off the
    // unused rest.
    const size_t rowRoom = kDoubleRoom + kFloatRoom * table.columns.size() + 1;
    out.resize(header + table.rows * rowRoom);
    char *p = out.data() + header;
    for (size_t i = 0; i < table.rows; ++i) {
        // Multiplying by the row index, instead of adding the step repeatedly, keeps rounding
        // errors from building up over long tables.
        p = std::to_chars(p, p + kDoubleRoom, table.first + static_cast<double>(i) * table.step).ptr;
        for (const float *column : table.columns) {
            *p++ = ',';
            p = std::to_chars(p, p + kFloatRoom, column[i]).ptr;
        }
        *p++ = '\n';
    }
    out.resize(static_cast<size_t>(p - out.data()));
    return out;
}

std::string FormatNpy(const DataTable &table)
{
    const size_t width = 1 + table.columns.size();
    std::string header = "{'descr': '<f8', 'fortran_order': False, 'shape': (" +
                         std::to_string(table.rows) + ", " + std::to_string(width) + "), }";
    // Magic, version and length take 10 bytes; the header is padded with blanks and ends with a
    // line break so that the data starts on a multiple of 64 bytes.
    const size_t total = (10 + header.size() + 1 + 63) / 64 * 64;
    header.append(total - 10 - header.size() - 1, ' ');
    header += '\n';
    std::string out;
    out.reserve(total + table.rows * width * 8);
    // The explicit length keeps the final zero byte, which would otherwise end the string.
    out.append("\x93NUMPY\x01\x00", 8);
    // The length goes out low byte first and counts the blanks and the line break.
    out += static_cast<char>(header.size() & 0xff);
    out += static_cast<char>(header.size() >> 8);
    out += header;
    // Rows are put together in a small block and appended, so the data is written once.
    constexpr size_t kBlockRows = 512;
    std::vector<double> block(kBlockRows * width);
    for (size_t i = 0; i < table.rows;) {
        const size_t n = std::min(kBlockRows, table.rows - i);
        double *row = block.data();
        for (size_t k = 0; k < n; ++k, ++i, row += width) {
            row[0] = table.first + static_cast<double>(i) * table.step;
            for (size_t c = 0; c + 1 < width; ++c)
                row[c + 1] = table.columns[c][i];
        }
        // The header promises little-endian doubles. In a last, partly filled block the leftover
        // rows are swapped too, but only the first n rows are appended.
        if constexpr (std::endian::native == std::endian::big)
            for (double &v : block)
                v = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v)));
        out.append(reinterpret_cast<const char *>(block.data()), n * width * 8);
    }
    return out;
}

bool WriteDataFile(const std::string &path, DataFormat format, const DataTable &table,
                   std::string &error)
{
    std::string bytes;
    switch (format) {
    case DataFormat::Csv: bytes = FormatCsv(table); break;
    case DataFormat::Npy: bytes = FormatNpy(table); break;
    // FormatWav is not given the path, so its error gets the file name here.
    case DataFormat::Wav:
        if (!FormatWav(table, bytes, error)) {
            error = path + ": " + error;
            return false;
        }
        break;
    case DataFormat::Sr: return WriteSr(path, table, error);
    }
    // Exports are new files of a numbered set: written in place, removed again if the write fails.
    return WriteWholeFile(path, bytes, error, false);
}
