// SPDX-License-Identifier: GPL-3.0-or-later
// Reading CSV: a header line naming the columns, then one row per sample, the time first and
// one column per channel. The separator is the header's comma, semicolon or tab; numbers
// always have a decimal point.
#include <algorithm>
#include <charconv>
#include <new>
#include <string_view>
#include <vector>

#include "files/bytesource.h"
#include "files/datafmt.h"
#include "files/textio.h"

namespace {

// Longest line taken; a row of three numbers needs less than a hundred bytes.
constexpr size_t kMaxLineBytes = 65536;
constexpr size_t kBlockBytes = 1 << 20;

// The lines of a source, read a block at a time.
class LineReader {
public:
    explicit LineReader(const ByteSource &source) : source_(source) {}
    // The next line without its line break; false at the end (`failed` set on a read error or
    // a line longer than kMaxLineBytes).
    bool Next(std::string_view &line)
    {
        for (;;) {
            const size_t end = buffer_.find('\n', pos_);
            if (end != std::string::npos) {
                line = std::string_view(buffer_).substr(pos_, end - pos_);
                pos_ = end + 1;
                return Finish(line);
            }
            if (buffer_.size() - pos_ > kMaxLineBytes) {
                tooLong = true;
                return false;
            }
            if (atEnd_) {
                if (pos_ >= buffer_.size())
                    return false;
                line = std::string_view(buffer_).substr(pos_);
                pos_ = buffer_.size();
                return Finish(line);
            }
            buffer_.erase(0, pos_);
            pos_ = 0;
            const size_t have = buffer_.size();
            // One byte beyond what the source holds shows its end without another read.
            const size_t want = static_cast<size_t>(
                std::min<uint64_t>(kBlockBytes, source_.Size() > offset_ ? source_.Size() - offset_ + 1 : 1));
            buffer_.resize(have + want);
            const int64_t got = source_.ReadAt(offset_, buffer_.data() + have, want);
            if (got < 0) {
                readFailed = true;
                return false;
            }
            buffer_.resize(have + static_cast<size_t>(got));
            offset_ += static_cast<uint64_t>(got);
            atEnd_ = got == 0;
        }
    }
    uint64_t Number() const { return number_; }
    bool tooLong = false;
    bool readFailed = false;

private:
    bool Finish(std::string_view &line)
    {
        ++number_;
        if (line.size() > kMaxLineBytes) {
            tooLong = true;
            return false;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    }
    const ByteSource &source_;
    std::string buffer_;
    size_t pos_ = 0;
    uint64_t offset_ = 0;
    bool atEnd_ = false;
    uint64_t number_ = 0;
};

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return s;
}

// Splits `line` at `sep` into at most `most` fields; the count of all fields.
size_t Split(std::string_view line, char sep, std::string_view *fields, size_t most)
{
    size_t count = 0;
    size_t pos = 0;
    for (;;) {
        const size_t end = line.find(sep, pos);
        const std::string_view field = line.substr(pos, end == std::string_view::npos ? line.npos : end - pos);
        if (count < most)
            fields[count] = Trim(field);
        ++count;
        if (end == std::string_view::npos)
            return count;
        pos = end + 1;
    }
}

template <typename T>
bool ParseNumber(std::string_view field, T &value)
{
    const char *p = field.data();
    const char *end = p + field.size();
    if (p < end && *p == '+')
        ++p;
    const auto r = std::from_chars(p, end, value);
    return r.ec == std::errc() && r.ptr == end && p < end;
}

} // namespace

bool ReadCsv(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error)
{
    LineReader lines(source);
    std::string_view line;
    auto fail = [&](const std::string &why) {
        if (lines.readFailed)
            error = source.Name() + ": cannot read";
        else if (lines.tooLong)
            error = source.Name() + ": line " + std::to_string(lines.Number()) + " is longer than " +
                    std::to_string(kMaxLineBytes) + " bytes";
        else
            error = source.Name() + ": " + why;
        return false;
    };
    bool haveHeader = false;
    while (!haveHeader && lines.Next(line))
        haveHeader = !Trim(line).empty();
    if (!haveHeader)
        return fail("no header line naming the columns");
    // A UTF-8 byte-order mark, as spreadsheets write one.
    if (line.substr(0, 3) == "\xEF\xBB\xBF")
        line.remove_prefix(3);
    char sep = ',';
    if (line.find(',') == std::string_view::npos)
        sep = line.find(';') != std::string_view::npos ? ';' : '\t';
    std::string_view fields[3];
    const size_t columns = Split(line, sep, fields, 3);
    double probe = 0;
    if (ParseNumber(fields[0], probe))
        return fail("line 1 holds numbers, not a header line naming the columns");
    if (columns < 2)
        return fail("the header names " + std::to_string(columns) +
                    " column; a time column and at least one channel are needed");
    rec.channels = columns >= 3 ? 2 : 1;
    for (int c = 0; c < rec.channels; ++c)
        rec.names[c] = std::string(fields[1 + c].substr(0, 32));
    if (columns > 3)
        notes.push_back(ChannelsLeftOutNote(source.Name(), static_cast<int>(columns - 1), "value columns"));
    // A file of the usual shape gives its row count from its size; no more is reserved than
    // the limit allows.
    std::string why;
    if (!ReserveSamples(rec, std::min<uint64_t>(source.Size() / (4 + 4 * rec.channels), kMaxRecordingSamples), why))
        return fail(why);
    TimeColumn times;
    try {
    while (lines.Next(line)) {
        if (Trim(line).empty())
            continue;
        const auto at = [&] { return "line " + std::to_string(lines.Number()) + ": "; };
        const size_t count = Split(line, sep, fields, 3);
        if (count != columns)
            return fail(at() + std::to_string(count) + " fields where the header names " +
                        std::to_string(columns));
        if (rec.volts[0].size() >= static_cast<size_t>(kMaxRecordingSamples))
            return fail(OverLimitReason());
        double t = 0;
        if (!ParseNumber(fields[0], t))
            return fail(at() + "the time " + QuotedBytes(fields[0].substr(0, 40)) + " is not a number");
        if (!times.Add(t, why))
            return fail(at() + why);
        for (int c = 0; c < rec.channels; ++c) {
            float v = 0;
            if (!ParseNumber(fields[1 + c], v) || !FiniteVolts(v))
                return fail(at() + "column " + std::to_string(c + 2) + ": " +
                            QuotedBytes(fields[1 + c].substr(0, 40)) + " is not a finite number");
            rec.volts[c].push_back(v);
        }
    }
    } catch (const std::bad_alloc &) {
        return fail("not enough memory for the samples");
    }
    if (lines.readFailed || lines.tooLong)
        return fail("");
    if (!times.Finish(rec, why))
        return fail(why);
    return true;
}
