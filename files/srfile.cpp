// SPDX-License-Identifier: GPL-3.0-or-later
// sigrok sessions through libzip: a zip holding `version` (2), `metadata` (an ini text naming
// the sample rate and the channels of device 1) and the analog channels' float32 samples in
// chunks analog-1-<channel>-<chunk>. Every member is read only up to its declared size, and no
// size beyond the recording limit is accepted, so a member that inflates further cannot
// exhaust memory.
#include <zip.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <new>
#include <string_view>
#include <vector>

#include "files/bytesource.h"
#include "files/datafmt.h"
#include "files/textio.h"

namespace {

// Reads a sigrok session into a Recording and writes a DataTable out as one. ReadSr wraps the
// ByteSource in an Archive, checks the version member, has ParseMetadata collect the rate and the
// analog channels, then lets ReadChannel append the samples of up to two of them chunk by chunk.
// Text and samples both pass through ReadMember, which holds each member to the size MemberSize
// found. The helpers hand back a bare reason, and ReadSr puts the name of the source before it.
// WriteSr goes the other way and lends its buffers to libzip until the archive is closed.
constexpr zip_uint64_t kMaxTextMember = 1 << 20;

// State shared by the successive calls of SourceCallback. The source is borrowed, and a failure is
// kept in error until libzip asks for it with ZIP_SOURCE_ERROR.
struct SourceCursor {
    const ByteSource *source;
    zip_uint64_t pos = 0;
    zip_error_t error;
};

// Serves libzip's source commands from a ByteSource, so the archive is read by random access and
// is not loaded whole. A negative result means failure, and the reason must already be in c->error
// by then.
zip_int64_t SourceCallback(void *user, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *c = static_cast<SourceCursor *>(user);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        c->pos = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // The count may be smaller than len; pos moves by what was really read, so the next read
        // goes on from there.
        const int64_t got = c->source->ReadAt(c->pos, data, static_cast<size_t>(len));
        if (got < 0) {
            zip_error_set(&c->error, ZIP_ER_READ, EIO);
            return -1;
        }
        c->pos += static_cast<zip_uint64_t>(got);
        return got;
    }
    case ZIP_SOURCE_CLOSE:
    // Nothing to release: the ByteSource belongs to the caller, and the cursor is a member of
    // Archive.
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = static_cast<zip_stat_t *>(data);
        zip_stat_init(st);
        st->size = c->source->Size();
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(*st);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&c->error, data, len);
    case ZIP_SOURCE_SEEK: {
        // The offset and its origin arrive in data; libzip checks the result against the size. On
        // failure pos keeps its old value and c->error holds the reason.
        const zip_int64_t at = zip_source_seek_compute_offset(c->pos, c->source->Size(), data, len, &c->error);
        if (at < 0)
            return -1;
        c->pos = static_cast<zip_uint64_t>(at);
        return 0;
    }
    case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(c->pos);
    case ZIP_SOURCE_SUPPORTS:
        // libzip asks this to learn that the source can seek, which it needs to find the directory
        // at the end of a zip. The -1 ends the argument list.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&c->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Owns the open zip handle together with the cursor its callback uses. libzip keeps the address of
// cursor_, so an Archive can't be copied, and the ByteSource must outlive it.
class Archive {
public:
    explicit Archive(const ByteSource &source) : cursor_{&source, 0, {}}
    {
        zip_error_init(&cursor_.error);
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t *src = zip_source_function_create(SourceCallback, &cursor_, &error);
        if (src != nullptr) {
            // On success the archive takes over src; on failure it is still ours, hence the
            // zip_source_free.
            zip_ = zip_open_from_source(src, ZIP_RDONLY, &error);
            if (zip_ == nullptr)
                zip_source_free(src);
        }
        if (zip_ == nullptr)
            openError_ = zip_error_strerror(&error);
        zip_error_fini(&error);
    }
    ~Archive()
    {
        // Discarding comes first, because it closes and frees the source through SourceCallback,
        // which still uses cursor_. The handle is read-only, so there are no changes to lose.
        if (zip_ != nullptr)
            zip_discard(zip_);
        zip_error_fini(&cursor_.error);
    }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;
    zip_t *get() const { return zip_; }
    const std::string &OpenError() const { return openError_; }

private:
    SourceCursor cursor_;
    zip_t *zip_ = nullptr;
    std::string openError_;
};

// The declared size of member `name`; false when there is no such member.
bool MemberSize(zip_t *zip, const std::string &name, zip_int64_t &index, zip_uint64_t &size)
{
    index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0)
        return false;
    zip_stat_t st;
    // libzip marks in valid which fields it filled in; without that bit st.size means nothing, and
    // the member counts as absent.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        return false;
    size = st.size;
    return true;
}

// Reads exactly the declared `size` bytes of member `index`, handing them to `take` a block at
// a time (never more than `size` in all); false with the reason when the member holds fewer or
// more, or is damaged.
template <typename Take>
bool ReadMember(zip_t *zip, zip_int64_t index, zip_uint64_t size, Take take, std::string &why)
{
    zip_file_t *f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (f == nullptr) {
        why = zip_strerror(zip);
        return false;
    }
    // The spare byte lets a small member and the probe for excess data fit in one read: for size
    // 10 the block has 11 bytes and the first read asks for 11. A larger member goes through in
    // blocks of at most 1048577 bytes.
    std::vector<char> block(static_cast<size_t>(std::min<zip_uint64_t>(size, 1 << 20)) + 1);
    zip_uint64_t done = 0;
    bool ok = true;
    // One byte more than the member's rest is asked for, so that data beyond its declared size
    // shows at once.
    while (ok) {
        const zip_uint64_t want = std::min<zip_uint64_t>(size - done + 1, block.size());
        const zip_int64_t got = zip_fread(f, block.data(), want);
        if (got < 0) {
            why = zip_file_strerror(f);
            ok = false;
        } else if (static_cast<zip_uint64_t>(got) > size - done) {
            // Tested before take is called, so the surplus never reaches the caller.
            why = "its data is longer than its declared size";
            ok = false;
        } else if (got == 0) {
            if (done < size) {
                why = "its data ends before its declared size";
                ok = false;
            }
            break;
        } else {
            take(block.data(), static_cast<size_t>(got));
            done += static_cast<zip_uint64_t>(got);
        }
    }
    zip_fclose(f);
    return ok;
}

// The size limit is tested before anything is read, so an oversized member costs no memory. After
// a failed read, text may hold the part that came before the failure.
bool ReadText(zip_t *zip, const std::string &member, std::string &text, std::string &why)
{
    zip_int64_t index = 0;
    zip_uint64_t size = 0;
    if (!MemberSize(zip, member, index, size)) {
        why = "no \"" + member + "\" member: not a sigrok session";
        return false;
    }
    if (size > kMaxTextMember) {
        why = "its \"" + member + "\" member is larger than " + std::to_string(kMaxTextMember) + " bytes";
        return false;
    }
    text.clear();
    if (!ReadMember(zip, index, size, [&](const char *p, size_t n) { text.append(p, n); }, why)) {
        why = "\"" + member + "\": " + why;
        return false;
    }
    return true;
}

// Strips the carriage return too, so that lines ending in CR LF parse alike once ParseMetadata has
// cut them at the line feed.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A rate as libsigrok writes it ("200 kHz", "1.5 MHz", "44100"): in hertz, or 0.
double ParseRate(std::string_view text)
{
    text = Trim(text);
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value > 0) so that NaN is refused along with zero and negative numbers.
    if (r.ec != std::errc() || !(value > 0) || !std::isfinite(value))
        return 0;
    std::string_view unit = Trim(text.substr(static_cast<size_t>(r.ptr - text.data())));
    double scale = 1;
    if (!unit.empty() && (unit[0] == 'k' || unit[0] == 'K'))
        scale = 1e3;
    else if (!unit.empty() && unit[0] == 'M')
        scale = 1e6;
    else if (!unit.empty() && unit[0] == 'G')
        scale = 1e9;
    // Drops the prefix letter so that only the unit is left to check: "200 kHz" gives 200, scale
    // 1000 and "Hz", so 200000. "1.5 M" passes as well, but a small m is no prefix here, so "5
    // mHz" gives 0.
    if (scale != 1)
        unit.remove_prefix(1);
    unit = Trim(unit);
    if (!unit.empty() && unit != "Hz" && unit != "hz" && unit != "HZ")
        return 0;
    return value * scale;
}

struct Metadata {
    std::string device;          // the number of the first device section
    // Stays 0 when the rate is missing or can't be parsed; ParseMetadata refuses both.
    double rateHz = 0;
    std::map<int, std::string> analog; // channel number -> name
};

// Takes settings only from inside a device section and skips lines it doesn't know. The three
// checks after the loop guarantee ReadSr a device, a positive rate and at least one analog
// channel.
bool ParseMetadata(std::string_view text, Metadata &meta, std::string &why)
{
    bool inDevice = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = Trim(text.substr(pos, end - pos));
        // For a last line without a line feed this is one past the size, which ends the loop.
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            if (inDevice)
                break; // only the first device is taken
            if (line.substr(0, 8) == "[device " && line.back() == ']') {
                // Cuts off the 8 characters of "[device " and the closing bracket: "[device 1]"
                // has 10 characters, so 1 is left. The number is kept as text because ReadChannel
                // builds member names from it.
                meta.device = std::string(Trim(line.substr(8, line.size() - 9)));
                int n = 0;
                const auto r = std::from_chars(meta.device.data(), meta.device.data() + meta.device.size(), n);
                inDevice = r.ec == std::errc() && r.ptr == meta.device.data() + meta.device.size() && n >= 0;
            }
            continue;
        }
        if (!inDevice)
            continue;
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = Trim(line.substr(0, eq));
        const std::string_view value = Trim(line.substr(eq + 1));
        if (key == "samplerate") {
            meta.rateHz = ParseRate(value);
        } else if (key.substr(0, 6) == "analog" && key.size() > 6) {
            int n = 0;
            const auto r = std::from_chars(key.data() + 6, key.data() + key.size(), n);
            // The whole rest of the key must be a number, so "analog1" counts and "analog1x" does
            // not. The map orders channels by number, 2 before 10, and a repeated key replaces the
            // earlier name. The limits on entries and name length bound what a crafted text can
            // store.
            if (r.ec == std::errc() && r.ptr == key.data() + key.size() && n > 0 && meta.analog.size() < 4096)
                meta.analog[n] = std::string(value.substr(0, 64));
        }
    }
    if (meta.device.empty()) {
        why = "its metadata names no device";
        return false;
    }
    if (!(meta.rateHz > 0)) {
        why = "its metadata gives no sample rate";
        return false;
    }
    if (meta.analog.empty()) {
        why = "it holds no analog channel (logic channels are not shown)";
        return false;
    }
    return true;
}

// All chunks of analog channel `n`, in their order, appended as float32 to `volts`.
bool ReadChannel(zip_t *zip, const Metadata &meta, int n, std::vector<float> &volts, std::string &why)
{
    const std::string prefix = "analog-" + meta.device + "-" + std::to_string(n) + "-";
    for (int chunk = 1;; ++chunk) {
        const std::string member = prefix + std::to_string(chunk);
        zip_int64_t index = 0;
        zip_uint64_t size = 0;
        if (!MemberSize(zip, member, index, size)) {
            // Chunks are numbered from 1 without gaps, so the first absent number ends the
            // channel. Only a missing chunk 1 is an error.
            if (chunk == 1) {
                why = "no samples for channel " + QuotedBytes(meta.analog.at(n)) + " (no \"" + member + "\")";
                return false;
            }
            return true;
        }
        if (size % 4 != 0) {
            why = "\"" + member + "\" is not a whole number of float samples";
            return false;
        }
        // Compares with the room left instead of adding, so a huge declared size can't overflow.
        // As ReadMember delivers exactly size bytes, volts stays within the limit and the
        // subtraction can't wrap.
        if (size / 4 > static_cast<zip_uint64_t>(kMaxRecordingSamples) - volts.size()) {
            why = OverLimitReason();
            return false;
        }
        // Room for what the member may hold: no more than its compressed bytes can inflate to.
        zip_stat_t st;
        zip_uint64_t room = size / 4;
        // For 4000 compressed bytes this allows 1000 * 1100 + 1024 = 1101024 samples. It only
        // bounds the advance reservation; push_back still grows volts if more arrive.
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
            room = std::min<zip_uint64_t>(room, st.comp_size / 4 * 1100 + 1024);
        try {
            volts.reserve(volts.size() + static_cast<size_t>(room));
        } catch (const std::bad_alloc &) {
            why = "not enough memory for the samples";
            return false;
        }
        // A sample may straddle two blocks.
        char pending[4];
        // A full block of 1048577 bytes leaves one byte over after the last whole sample, so held
        // and pending must survive from one call of take to the next. They end at 0 for each
        // chunk, since size is a multiple of 4.
        size_t held = 0;
        bool finite = true;
        auto take = [&](const char *p, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                pending[held++] = p[i];
                if (held < 4)
                    continue;
                held = 0;
                uint32_t bits;
                std::memcpy(&bits, pending, 4);
                if constexpr (std::endian::native == std::endian::big)
                    bits = __builtin_bswap32(bits);
                const float v = std::bit_cast<float>(bits);
                // Only remembered here, because take has no way to stop ReadMember; the chunk is
                // refused after it has been read.
                finite = finite && FiniteVolts(v);
                volts.push_back(v);
            }
        };
        try {
            if (!ReadMember(zip, index, size, take, why)) {
                why = "\"" + member + "\": " + why;
                return false;
            }
        } catch (const std::bad_alloc &) {
            why = "not enough memory for the samples";
            return false;
        }
        if (!finite) {
            why = "\"" + member + "\" holds a sample that is not a finite number";
            return false;
        }
    }
}

} // namespace

// Expects rec with no channels yet, as rec.channels is both the count and the next slot to fill.
// After a failure rec may be partly filled.
bool ReadSr(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error)
{
    const std::string &name = source.Name();
    auto fail = [&](const std::string &why) {
        error = name + ": " + why;
        return false;
    };
    Archive archive(source);
    if (archive.get() == nullptr)
        return fail("not a sigrok session (" + archive.OpenError() + ")");
    std::string text, why;
    if (!ReadText(archive.get(), "version", text, why))
        return fail(why);
    if (Trim(text) != "2")
        return fail("session format version " + QuotedBytes(Trim(text).substr(0, 16)) + " is not supported (2 is)");
    if (!ReadText(archive.get(), "metadata", text, why))
        return fail(why);
    Metadata meta;
    if (!ParseMetadata(text, meta, why))
        return fail(why);
    if (meta.analog.size() > 2)
        notes.push_back(ChannelsLeftOutNote(name, static_cast<int>(meta.analog.size()), "analog channels"));
    rec.samplePeriodSeconds = 1.0 / meta.rateHz;
    for (const auto &[n, channelName] : meta.analog) {
        // The map is in number order, so the two lowest-numbered channels are the ones kept.
        if (rec.channels == 2)
            break;
        rec.names[rec.channels] = channelName;
        if (!ReadChannel(archive.get(), meta, n, rec.volts[rec.channels], why))
            return fail(why);
        ++rec.channels;
    }
    if (rec.channels == 2 && rec.volts[0].size() != rec.volts[1].size()) {
        const size_t n = std::min(rec.volts[0].size(), rec.volts[1].size());
        notes.push_back(name + ": its channels hold " + std::to_string(rec.volts[0].size()) + " and " +
                        std::to_string(rec.volts[1].size()) + " samples; the first " + std::to_string(n) +
                        " of each are shown");
        rec.volts[0].resize(n);
        rec.volts[1].resize(n);
    }
    // Testing the first channel is enough, since two channels have equal lengths by now. Chunks of
    // size 0 pass every earlier check and end up here.
    if (rec.volts[0].empty())
        return fail("it holds no analog samples");
    return true;
}

// Writes each column as a single chunk under device 1, the layout ReadSr reads back.
bool WriteSr(const std::string &path, const DataTable &table, std::string &error)
{
    const size_t channels = table.columns.size();
    if (channels < 1) {
        error = path + ": no channel to write";
        return false;
    }
    std::string metadata = "[global]\nsigrok version=0.5.2\n\n[device 1]\ntotal probes=0\nsamplerate=" +
                           std::to_string(WholeSampleRate(table.step)) + " Hz\ntotal analog=" +
                           std::to_string(channels) + "\n";
    // Channel numbers start at 1 and must match those in the member names added below.
    for (size_t c = 0; c < channels; ++c)
        metadata += "analog" + std::to_string(c + 1) + "=" + table.channels[c] + "\n";
    metadata += "unitsize=1\n";
    // Samples as little-endian float32, kept alive until the archive is closed.
    std::vector<std::vector<float>> swapped;
    int zerr = 0;
    zip_t *zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zerr);
    if (zip == nullptr) {
        zip_error_t e;
        zip_error_init_with_code(&e, zerr);
        error = path + ": cannot create: " + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    auto add = [&](const std::string &member, const void *data, size_t size) {
        // The last argument 0 means libzip neither copies nor frees the data. It reads the buffers
        // during zip_close, so metadata, the columns and swapped must all live until then.
        zip_source_t *src = zip_source_buffer(zip, data, size, 0);
        if (src == nullptr)
            return false;
        // A successful add hands src over to the archive; only after a failure is it ours to free.
        if (zip_file_add(zip, member.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            return false;
        }
        return true;
    };
    static const char kVersion[] = "2";
    // Length 1 leaves out the terminating zero of kVersion.
    bool ok = add("version", kVersion, 1) && add("metadata", metadata.data(), metadata.size());
    for (size_t c = 0; c < channels && ok; ++c) {
        const float *data = table.columns[c];
        if constexpr (std::endian::native == std::endian::big) {
            // When swapped grows, the inner vectors are moved and keep their storage, so pointers
            // already given to libzip stay valid.
            swapped.emplace_back(data, data + table.rows);
            for (float &v : swapped.back())
                v = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(v)));
            data = swapped.back().data();
        }
        ok = add("analog-1-" + std::to_string(c + 1) + "-1", data, table.rows * sizeof(float));
    }
    // Closing writes the archive beside the file and renames it into place, so a failure
    // leaves no partial file.
    if (!ok || zip_close(zip) != 0) {
        // The message is taken before zip_discard frees the handle. A failed zip_close leaves the
        // handle open, so it has to be discarded here too.
        error = path + ": cannot write: " + zip_strerror(zip);
        zip_discard(zip);
        return false;
    }
    return true;
}
