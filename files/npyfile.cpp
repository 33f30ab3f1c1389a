// SPDX-License-Identifier: GPL-3.0-or-later
// Reading NumPy .npy arrays: a two-dimensional float array (little- or big-endian, 4 or 8
// bytes, C or Fortran order) whose first column is the time and whose next columns are the
// channels, as the export writes them.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "files/bytesource.h"
#include "files/datafmt.h"
#include "files/textio.h"

namespace {

// A header longer than this is not one numpy writes.
constexpr uint32_t kMaxHeaderBytes = 1 << 16;

// The three header entries that decide where an element lies and how its bytes are read. The shape
// stays empty until ParseHeader fills it.
struct ArrayInfo {
    bool bigEndian = false;
    int itemBytes = 8;
    bool fortranOrder = false;
    std::vector<uint64_t> shape;
};

// The text after `'key':` in the header dictionary, or empty.
std::string_view ValueOf(std::string_view header, std::string_view key)
{
    // Either kind of quote may surround the key. The text returned runs on to the end of the
    // header, so callers look only at its front.
    for (const char quote : {'\'', '"'}) {
        const std::string quoted = std::string(1, quote) + std::string(key) + quote;
        // The quotes are part of the search, so a key does not match inside a longer one.
        size_t at = header.find(quoted);
        if (at == std::string_view::npos)
            continue;
        at = header.find(':', at + quoted.size());
        if (at == std::string_view::npos)
            return {};
        std::string_view rest = header.substr(at + 1);
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        return rest;
    }
    return {};
}

// Looks up the three keys separately instead of parsing the whole dictionary, so their order does
// not matter. After a failure `info` may be partly filled.
bool ParseHeader(std::string_view header, ArrayInfo &info, std::string &why)
{
    std::string_view descr = ValueOf(header, "descr");
    // A missing key gives an empty text and fails here. So does a structured type, which numpy
    // writes as a list starting with '['.
    if (descr.size() < 2 || (descr[0] != '\'' && descr[0] != '"')) {
        why = "the array header has no element type";
        return false;
    }
    const size_t close = descr.find(descr[0], 1);
    if (close == std::string_view::npos) {
        why = "the array header has no element type";
        return false;
    }
    descr = descr.substr(1, close - 1);
    if (descr == "<f8" || descr == "=f8" || descr == "<f4" || descr == "=f4" || descr == ">f8" ||
        descr == ">f4") {
        info.bigEndian = descr[0] == '>';
        // The third character is the size itself: "<f4" gives 4, ">f8" gives 8.
        info.itemBytes = descr[2] - '0';
    } else {
        why = "holds elements of type " + QuotedBytes(descr.substr(0, 16)) +
              ", not 4- or 8-byte floats";
        return false;
    }
    // Both words are tested, so that a missing or odd entry is refused instead of being taken for
    // C order.
    const std::string_view order = ValueOf(header, "fortran_order");
    if (order.substr(0, 4) == "True")
        info.fortranOrder = true;
    else if (order.substr(0, 5) != "False") {
        why = "the array header does not say the element order";
        return false;
    }
    std::string_view shape = ValueOf(header, "shape");
    if (shape.empty() || shape.front() != '(') {
        why = "the array header has no shape";
        return false;
    }
    shape.remove_prefix(1);
    // Blanks and commas are skipped between numbers: "(1000, 3)" gives 1000 and 3, "(5,)" gives
    // just 5. The empty "()" passes here and is refused by ReadNpy, which wants two dimensions.
    while (!shape.empty() && shape.front() != ')') {
        if (shape.front() == ' ' || shape.front() == ',') {
            shape.remove_prefix(1);
            continue;
        }
        uint64_t n = 0;
        const auto r = std::from_chars(shape.data(), shape.data() + shape.size(), n);
        // A minus sign or a number too large for 64 bits makes from_chars fail. More than 8
        // dimensions are refused as well, which bounds the vector.
        if (r.ec != std::errc() || info.shape.size() >= 8) {
            why = "the array header has no valid shape";
            return false;
        }
        info.shape.push_back(n);
        shape.remove_prefix(static_cast<size_t>(r.ptr - shape.data()));
    }
    // The text ran out before the closing parenthesis.
    if (shape.empty()) {
        why = "the array header has no valid shape";
        return false;
    }
    return true;
}

// Reads one element at any address: memcpy is used because the bytes in the block need not be
// aligned for a double or float. They are swapped only when the file's byte order differs from the
// machine's. A 4-byte element is widened to double without loss.
double Element(const unsigned char *p, const ArrayInfo &info)
{
    if (info.itemBytes == 8) {
        uint64_t bits;
        std::memcpy(&bits, p, 8);
        if (info.bigEndian != (std::endian::native == std::endian::big))
            bits = __builtin_bswap64(bits);
        return std::bit_cast<double>(bits);
    }
    uint32_t bits;
    std::memcpy(&bits, p, 4);
    if (info.bigEndian != (std::endian::native == std::endian::big))
        bits = __builtin_bswap32(bits);
    return std::bit_cast<float>(bits);
}

} // namespace

// Checks the header completely, then sizes the channel vectors, then reads the elements in blocks,
// with the times going to `times` and the voltages to `rec`. After a failure `rec` may be partly
// filled and should be dropped.
bool ReadNpy(const ByteSource &source, Recording &rec, std::vector<std::string> &notes, std::string &error)
{
    const std::string &name = source.Name();
    auto fail = [&](const std::string &why) {
        error = name + ": " + why;
        return false;
    };
    // Six bytes of signature, two of version, then the header length: two bytes in version 1, four
    // in versions 2 and 3. Only 10 bytes are read at first because the version decides whether the
    // other two belong to the length.
    unsigned char start[12];
    if (!ReadExactly(source, 0, start, 10) || std::memcmp(start, "\x93NUMPY", 6) != 0)
        return fail("not a NumPy array file");
    const int major = start[6];
    uint64_t headerBytes = 0, dataOffset = 0;
    if (major == 1) {
        // The length is little-endian on any machine. Bytes 0x76 0x00 give 118, so the elements
        // start at 10 + 118 = 128.
        headerBytes = start[8] | (uint32_t{start[9]} << 8);
        dataOffset = 10 + headerBytes;
    } else if (major == 2 || major == 3) {
        if (!ReadExactly(source, 10, start + 10, 2))
            return fail("the array header ends early");
        headerBytes = start[8] | (uint32_t{start[9]} << 8) | (uint32_t{start[10]} << 16) |
                      (uint32_t{start[11]} << 24);
        dataOffset = 12 + headerBytes;
    } else {
        return fail("NumPy format version " + std::to_string(major) + " is not supported");
    }
    // Checked before the string is allocated, since a version 2 length can claim up to 4 GiB.
    if (headerBytes > kMaxHeaderBytes)
        return fail("the array header is longer than " + std::to_string(kMaxHeaderBytes) + " bytes");
    std::string header(headerBytes, '\0');
    // dataOffset - headerBytes is the size of the part before the header, 10 or 12.
    if (!ReadExactly(source, dataOffset - headerBytes, header.data(), header.size()))
        return fail("the array header ends early");
    ArrayInfo info;
    std::string why;
    if (!ParseHeader(header, info, why))
        return fail(why);
    if (info.shape.size() != 2 || info.shape[1] < 2)
        return fail("holds an array that is not two-dimensional with a time column and at least one "
                    "channel column (shape (N, 2) or (N, 3))");
    const uint64_t rows = info.shape[0], width = info.shape[1];
    if (rows > static_cast<uint64_t>(kMaxRecordingSamples))
        return fail(OverLimitReason());
    const uint64_t item = static_cast<uint64_t>(info.itemBytes);
    // rows is bounded; a width that makes the array larger than the file is refused before any
    // arithmetic could overflow.
    const uint64_t available = source.Size() > dataOffset ? source.Size() - dataOffset : 0;
    // Dividing the available bytes avoids the product. A 1000 x 3 array of 8-byte elements needs
    // 24000 bytes; with 23992 there are 2999 whole elements, or 999 rows, and 1000 > 999 is
    // refused. The width is at least 2 here, so nothing divides by 0.
    if (width > available / item || (rows > 0 && rows > available / item / width))
        return fail("ends before the " + std::to_string(rows) + " x " + std::to_string(width) +
                    " elements its header declares");
    // Two columns are time and one channel. With three or more, the first two channels are read,
    // and any others are only mentioned in a note.
    rec.channels = width >= 3 ? 2 : 1;
    for (int c = 0; c < rec.channels; ++c)
        rec.names[c] = "CH" + std::to_string(c + 1);
    if (width > 3)
        notes.push_back(ChannelsLeftOutNote(name, static_cast<int>(width - 1), "channel columns"));
    for (int c = 0; c < rec.channels; ++c)
        rec.volts[c].clear();
    try {
        for (int c = 0; c < rec.channels; ++c)
            rec.volts[c].resize(static_cast<size_t>(rows));
    } catch (const std::bad_alloc &) {
        return fail("not enough memory for " + std::to_string(rows) + " samples per channel");
    }
    // The columns actually read: the time and one or two channels.
    const size_t used = static_cast<size_t>(1 + rec.channels);
    TimeColumn times;
    std::vector<unsigned char> block;
    // Elements per block, which bounds the memory used for reading: 65536 elements of 8 bytes are
    // 512 KiB, however long the array is.
    const uint64_t blockItems = 1 << 16;
    // Column c of row r lies at element r x width + c (C order) or c x rows + r (Fortran).
    if (!info.fortranOrder) {
        const uint64_t rowBytes = width * item;
        // With 3 columns a block takes 21845 whole rows; a row is not split between blocks.
        const uint64_t rowsPerBlock = std::max<uint64_t>(1, blockItems / width);
        // Rows of more than 64 columns are read one at a time and only as far as the columns used,
        // so the many other columns are not fetched.
        const uint64_t readBytes = width <= 64 ? rowBytes : used * item;
        block.resize(static_cast<size_t>(width <= 64 ? rowsPerBlock * rowBytes : readBytes));
        for (uint64_t r = 0; r < rows;) {
            const uint64_t n = width <= 64 ? std::min(rowsPerBlock, rows - r) : 1;
            const uint64_t bytes = width <= 64 ? n * rowBytes : readBytes;
            if (!ReadExactly(source, dataOffset + r * rowBytes, block.data(), static_cast<size_t>(bytes)))
                return fail("cannot read the array's elements");
            // r advances together with k, which is why the outer loop has no step of its own. It
            // also gives the row for the error texts.
            for (uint64_t k = 0; k < n; ++k, ++r) {
                const unsigned char *row = block.data() + (width <= 64 ? k * rowBytes : 0);
                if (!times.Add(Element(row, info), why))
                    return fail("row " + std::to_string(r) + ": " + why);
                for (size_t c = 0; c + 1 < used; ++c) {
                    // The value is narrowed before the test, so what is checked is the float that
                    // gets stored. A double can be finite and still lie beyond the range of a
                    // float.
                    const float v = static_cast<float>(Element(row + (c + 1) * item, info));
                    if (!FiniteVolts(v))
                        return fail("row " + std::to_string(r) + ": a channel value is not a finite number");
                    rec.volts[c][static_cast<size_t>(r)] = v;
                }
            }
        }
    } else {
        // Each column is contiguous in this order, so the columns are read one after another, the
        // time first. Columns past `used` are not touched.
        block.resize(static_cast<size_t>(blockItems * item));
        for (size_t c = 0; c < used; ++c) {
            for (uint64_t r = 0; r < rows;) {
                const uint64_t n = std::min(blockItems, rows - r);
                // With 1000 rows of 8-byte elements, column 1 starts 1000 x 8 = 8000 bytes after
                // dataOffset.
                if (!ReadExactly(source, dataOffset + (c * rows + r) * item, block.data(),
                                 static_cast<size_t>(n * item)))
                    return fail("cannot read the array's elements");
                for (uint64_t k = 0; k < n; ++k, ++r) {
                    const double x = Element(block.data() + k * item, info);
                    if (c == 0) {
                        if (!times.Add(x, why))
                            return fail("row " + std::to_string(r) + ": " + why);
                    } else {
                        const float v = static_cast<float>(x);
                        if (!FiniteVolts(v))
                            return fail("row " + std::to_string(r) + ": a channel value is not a finite number");
                        rec.volts[c - 1][static_cast<size_t>(r)] = v;
                    }
                }
            }
        }
    }
    // Comes last because it needs every time value added, and it can still refuse the recording.
    if (!times.Finish(rec, why))
        return fail(why);
    return true;
}
