// SPDX-License-Identifier: GPL-3.0-or-later
// WAV through libsndfile: written as 32-bit float with volts as they are and the exact sample
// period in the comment; read in any of libsndfile's integer and float encodings, integers as
// fractions of a 1 V full scale.
#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "files/bytesource.h"
#include "files/datafmt.h"

namespace {

// Turns WAV bytes into a recording and a data table back into WAV bytes, without touching the file
// system itself. libsndfile does the decoding and encoding; it reaches the bytes through a table
// of callbacks, which share a cursor (source or string, plus position) handed over as the user
// pointer. ReadWav opens, takes period and start, reads blocks, then compares the sample count
// with the one the header declares. FormatWav sets the options and the comment first, writes
// interleaved blocks, and has complete bytes only once sf_close has succeeded.
constexpr sf_count_t kFramesPerBlock = 65536;
// How the comment gives what a WAV header cannot hold.
constexpr std::string_view kPeriodKey = "sample period ";
// FormatWav writes both keys and TakeComment searches for them, so a changed wording would lose
// the exact period and start of files saved earlier.
constexpr std::string_view kStartKey = "first sample at ";

// libsndfile's virtual I/O over a ByteSource (reading) or a growing byte string (writing).
struct ReadCursor {
    const ByteSource *source;
    sf_count_t pos = 0;
    sf_count_t Length() const { return static_cast<sf_count_t>(source->Size()); }
};

// The position may lie past the end of the string after a seek; BytesRead then gives nothing and
// BytesWrite fills the gap with zeros.
struct WriteCursor {
    std::string *bytes;
    sf_count_t pos = 0;
    sf_count_t Length() const { return static_cast<sf_count_t>(bytes->size()); }
};

// One template serves both cursors; the type named in the callback table must be that of the
// object passed to sf_open_virtual, since the cast from void cannot check it.
template <typename Cursor>
sf_count_t CursorLength(void *user)
{
    return static_cast<Cursor *>(user)->Length();
}

template <typename Cursor>
sf_count_t CursorSeek(sf_count_t offset, int whence, void *user)
{
    auto *c = static_cast<Cursor *>(user);
    const sf_count_t base = whence == SEEK_CUR ? c->pos : whence == SEEK_END ? c->Length() : 0;
    // Refuses a target before the first byte and leaves the position alone: from base 44 an offset
    // of -50 fails, while -44 gives 0. A target past the end is accepted.
    if (offset < -base)
        return -1;
    c->pos = base + offset;
    return c->pos;
}

template <typename Cursor>
sf_count_t CursorTell(void *user)
{
    return static_cast<Cursor *>(user)->pos;
}

sf_count_t SourceRead(void *into, sf_count_t count, void *user)
{
    auto *c = static_cast<ReadCursor *>(user);
    if (count <= 0 || c->pos < 0)
        return 0;
    // A short read moves the position only by what arrived; end of data and a failed read both
    // reach libsndfile as 0 bytes.
    const int64_t got = c->source->ReadAt(static_cast<uint64_t>(c->pos), into, static_cast<size_t>(count));
    if (got <= 0)
        return 0;
    c->pos += got;
    return got;
}

// Fills the write slot of the callback table when a file is opened for reading.
sf_count_t NoWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t BytesRead(void *into, sf_count_t count, void *user)
{
    auto *c = static_cast<WriteCursor *>(user);
    // The outer max matters when the position is past the end: at 100 of 90 bytes the difference
    // is -10, which becomes 0 instead of a huge size.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, c->Length() - c->pos));
    if (n > 0)
        std::memcpy(into, c->bytes->data() + c->pos, static_cast<size_t>(n));
    c->pos += n;
    return n;
}

sf_count_t BytesWrite(const void *from, sf_count_t count, void *user)
{
    auto *c = static_cast<WriteCursor *>(user);
    const size_t at = static_cast<size_t>(c->pos), n = static_cast<size_t>(count);
    try {
        // The samples come in order at the end; only the header is written again over what is
        // there, when the file is closed.
        if (at == c->bytes->size()) {
            c->bytes->append(static_cast<const char *>(from), n);
        } else {
            // A write that crosses the end grows the string first. If that throws, the position
            // has not moved yet.
            if (at + n > c->bytes->size())
                c->bytes->resize(at + n);
            std::memcpy(c->bytes->data() + at, from, n);
        }
    } catch (const std::bad_alloc &) {
        // An exception must not unwind through libsndfile's C code, so lack of memory becomes a
        // short write, which FormatWav then reports.
        return 0;
    }
    c->pos += count;
    return count;
}

// The top byte is widened to unsigned before its shift, because a set high bit would not fit an
// int. The bytes E8 03 00 00 give 1000.
uint32_t Le32(const unsigned char *p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// The samples per channel the header of a RIFF WAV declares in its data chunk, or 0 when it
// does not say (another container, a streaming writer's placeholder size).
uint64_t DeclaredFrames(const ByteSource &source)
{
    unsigned char head[12];
    if (!ReadExactly(source, 0, head, 12) || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return 0;
    uint64_t pos = 12;
    uint32_t blockAlign = 0;
    // A bounded walk: a file of many tiny chunks ends the scan rather than the reader.
    for (int chunks = 0; chunks < 1024; ++chunks) {
        unsigned char chunk[8];
        if (!ReadExactly(source, pos, chunk, 8))
            return 0;
        const uint32_t size = Le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
            unsigned char fmt[16];
            if (!ReadExactly(source, pos + 8, fmt, 16))
                return 0;
            // Bytes per frame over all channels, 8 for two channels of 32-bit float. It has to be
            // known before the data chunk is met, or the result is 0.
            blockAlign = fmt[12] | (fmt[13] << 8);
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (blockAlign == 0 || size == 0 || size == 0xffffffffu)
                return 0;
            // For example, 8000 data bytes at 8 per frame are 1000 samples per channel; an
            // incomplete last frame is not counted.
            return size / blockAlign;
        }
        // Chunks are padded to an even length: a size of 5 advances by 8 + 5 + 1 = 14. The 64-bit
        // sum keeps a size near 4 GiB from wrapping back into a loop.
        pos += 8 + uint64_t{size} + (size & 1);
    }
    return 0;
}

// The period and start our own comment gives, when it agrees with the header's rate.
void TakeComment(const char *comment, int rate, Recording &rec)
{
    if (comment == nullptr)
        return;
    const std::string_view text(comment);
    // Parsing stops at the first character that is no part of the number, so the unit behind it
    // does no harm. A missing key, an unreadable number, infinity or NaN gives false, and the
    // caller then keeps what rec holds.
    auto numberAfter = [&](std::string_view key, double &value) {
        const size_t at = text.find(key);
        if (at == std::string_view::npos)
            return false;
        const char *p = text.data() + at + key.size();
        const auto r = std::from_chars(p, text.data() + text.size(), value);
        return r.ec == std::errc() && std::isfinite(value);
    };
    double period = 0, start = 0;
    // The comparison drops a period that no longer fits the header, as when another program
    // changed the rate but kept the comment.
    if (numberAfter(kPeriodKey, period) && period > 0 && WholeSampleRate(period) == rate)
        rec.samplePeriodSeconds = period;
    if (numberAfter(kStartKey, start))
        rec.startSeconds = start;
}

} // namespace

// Needs rec.volts empty on entry, as the limit and the final count go by its size. On failure rec
// and notes may already be partly filled, so the caller must not use them as a result.
bool ReadWav(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error)
{
    const std::string &name = source.Name();
    ReadCursor cursor{&source};
    SF_VIRTUAL_IO io{CursorLength<ReadCursor>, CursorSeek<ReadCursor>, SourceRead, NoWrite, CursorTell<ReadCursor>};
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&io, SFM_READ, &info, &cursor);
    if (file == nullptr) {
        error = name + ": not a sound file libsndfile can read (" + sf_strerror(nullptr) + ")";
        return false;
    }
    // Every failure after the open goes through here, so that the handle is closed. The reason is
    // built before the call, while sf_strerror can still use the handle.
    auto fail = [&](const std::string &why) {
        sf_close(file);
        error = name + ": " + why;
        return false;
    };
    if (info.channels < 1 || info.samplerate < 1)
        return fail("no channels or no sample rate");
    if (info.frames > kMaxRecordingSamples)
        return fail(OverLimitReason());
    rec.channels = std::min(info.channels, 2);
    for (int c = 0; c < rec.channels; ++c)
        rec.names[c] = "CH" + std::to_string(c + 1);
    if (info.channels > 2)
        notes.push_back(ChannelsLeftOutNote(name, info.channels, "channels"));
    // The header's rounded rate comes first as the fallback; TakeComment replaces it only with a
    // period that agrees.
    rec.samplePeriodSeconds = 1.0 / info.samplerate;
    TakeComment(sf_get_string(file, SF_STR_COMMENT), info.samplerate, rec);
    std::string why;
    // The frame count is libsndfile's, taken from the file's real size; no more than the
    // limit is reserved whatever it says.
    if (!ReserveSamples(rec, static_cast<uint64_t>(std::max<sf_count_t>(info.frames, 0)), why))
        return fail(why);
    std::vector<float> block;
    try {
        // Sized for all channels of the file, not just the two kept, because libsndfile delivers
        // whole interleaved frames.
        block.resize(static_cast<size_t>(kFramesPerBlock) * static_cast<size_t>(info.channels));
    } catch (const std::bad_alloc &) {
        return fail("not enough memory for " + std::to_string(info.channels) + " channels");
    }
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    const bool floats = subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE;
    try {
        for (;;) {
            const sf_count_t got = sf_readf_float(file, block.data(), kFramesPerBlock);
            if (got <= 0)
                break;
            // Checked again before each block is appended, so the limit does not depend on the
            // frame count given at the open.
            if (rec.volts[0].size() + static_cast<uint64_t>(got) > static_cast<uint64_t>(kMaxRecordingSamples))
                return fail(OverLimitReason());
            for (sf_count_t i = 0; i < got; ++i)
                for (int c = 0; c < rec.channels; ++c) {
                    // Frames are interleaved: with 4 channels, frame 10 of the second channel is
                    // at 10 * 4 + 1 = 41.
                    const float v = block[static_cast<size_t>(i * info.channels + c)];
                    if (floats && !FiniteVolts(v))
                        return fail("sample " + std::to_string(rec.volts[0].size()) + " of channel " +
                                    std::to_string(c + 1) + " is not a finite number");
                    rec.volts[c].push_back(v);
                }
        }
    } catch (const std::bad_alloc &) {
        return fail("not enough memory for the samples");
    }
    // The loop ends the same way at the end of the data and on an error; only this tells them
    // apart.
    if (sf_error(file) != SF_ERR_NO_ERROR)
        return fail(std::string("cannot read the samples (") + sf_strerror(file) + ")");
    sf_close(file);
    const uint64_t held = rec.volts[0].size();
    // libsndfile's count follows the real size, so a cut file shows only against its header: 1000
    // declared and 600 held gives a note, not a failure.
    const uint64_t declared = DeclaredFrames(source);
    if (declared > held)
        notes.push_back(name + ": ends after " + std::to_string(held) + " of " + std::to_string(declared) +
                        " samples");
    return true;
}

bool FormatWav(const DataTable &table, std::string &bytes, std::string &error)
{
    const int channels = static_cast<int>(table.columns.size());
    if (channels < 1) {
        error = "no channel to write";
        return false;
    }
    bytes.clear();
    try {
        // Four bytes per float and some room for the header: 1000 rows of 2 channels reserve 8256
        // bytes. This avoids repeated regrowth and finds a lack of memory before any work.
        bytes.reserve(256 + table.rows * static_cast<size_t>(channels) * 4);
    } catch (const std::bad_alloc &) {
        error = "not enough memory for the file";
        return false;
    }
    WriteCursor cursor{&bytes};
    SF_VIRTUAL_IO io{CursorLength<WriteCursor>, CursorSeek<WriteCursor>, BytesRead, BytesWrite,
                     CursorTell<WriteCursor>};
    SF_INFO info{};
    // The header takes only a whole rate; the comment below carries the exact step.
    info.samplerate = static_cast<int>(WholeSampleRate(table.step));
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open_virtual(&io, SFM_WRITE, &info, &cursor);
    if (file == nullptr) {
        error = std::string("cannot make the WAV file (") + sf_strerror(nullptr) + ")";
        return false;
    }
    // Volts as they are: no clipping or normalising of float samples.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_FALSE);
    sf_command(file, SFC_SET_NORM_FLOAT, nullptr, SF_FALSE);
    // No PEAK chunk: it would take a pass over every sample, and readers need none.
    sf_command(file, SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    char comment[128];
    char *p = comment;
    auto append = [&](std::string_view text) {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
    };
    append(kPeriodKey);
    // The bounds 60 and 120 keep the buffer from overflowing: the first number ends by 60, the
    // texts after it by 80, the second number by 120, and the unit with its NUL by 123 of 128.
    p = std::to_chars(p, comment + 60, table.step).ptr;
    append(" s, ");
    append(kStartKey);
    p = std::to_chars(p, comment + 120, table.first).ptr;
    append(" s");
    *p = '\0';
    sf_set_string(file, SF_STR_COMMENT, comment);
    std::vector<float> frames(static_cast<size_t>(std::min<size_t>(table.rows, kFramesPerBlock)) *
                              static_cast<size_t>(channels));
    bool ok = true;
    // 150000 rows go out as blocks of 65536, 65536 and 18928; with no rows the file has a header
    // and no samples.
    for (size_t i = 0; i < table.rows && ok;) {
        const size_t n = std::min<size_t>(table.rows - i, kFramesPerBlock);
        if (channels == 1) {
            // A single column is already in frame order and needs no copy. Fewer frames written
            // than asked for counts as failure.
            ok = sf_writef_float(file, table.columns[0] + i, static_cast<sf_count_t>(n)) ==
                 static_cast<sf_count_t>(n);
        } else if (channels == 2) {
            const float *a = table.columns[0] + i, *b = table.columns[1] + i;
            for (size_t k = 0; k < n; ++k) {
                frames[2 * k] = a[k];
                frames[2 * k + 1] = b[k];
            }
            ok = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        } else {
            for (size_t k = 0; k < n; ++k)
                for (int c = 0; c < channels; ++c)
                    frames[k * static_cast<size_t>(channels) + static_cast<size_t>(c)] = table.columns[c][i + k];
            ok = sf_writef_float(file, frames.data(), static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
        }
        i += n;
    }
    // The text must be fetched before sf_close, which ends the handle.
    const std::string reason = ok ? std::string() : sf_strerror(file);
    // sf_close stands first in the condition so that it runs even after a failed write; it also
    // rewrites the header with the final sizes, so its own failure spoils the file too.
    if (sf_close(file) != 0 || !ok) {
        error = "cannot write the WAV data (" + (reason.empty() ? std::string("closing failed") : reason) + ")";
        return false;
    }
    return true;
}
