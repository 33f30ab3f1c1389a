// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/driverapi_elf.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using Ehdr = ElfW(Ehdr);
using Phdr = ElfW(Phdr);
using Shdr = ElfW(Shdr);

// The class of the running program, since a process can only load libraries of its own pointer
// size.
constexpr unsigned char kClass = sizeof(void *) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif
// More program headers than any linker writes for a library: a damaged header.
constexpr unsigned kMaxProgramHeaders = 1024;
// Linkers put the table of segments right after the header; far beyond is a damaged header.
constexpr uint64_t kFarthestTable = 16u << 20;

// offset + length <= limit, without overflow.
bool Within(uint64_t offset, uint64_t length, uint64_t limit)
{
    // A plain sum could wrap: offset 100 and length 2^64 - 50 add up to 50, which would pass a
    // limit of 4096. Here the length is compared with 4096 - 100 = 3996 and fails.
    return offset <= limit && length <= limit - offset;
}

std::string CutShort(const char *what, uint64_t end, uint64_t fileSize)
{
    return std::string("is cut short: its ") + what + " reach to byte " + std::to_string(end) +
           " but the file has " + std::to_string(fileSize) + " (an interrupted copy?)";
}

} // namespace

// The identification bytes are checked first, because class and byte order decide how the rest of
// the header is to be read. Each later step relies on the ones before it. A caller must look at
// `needed` before taking "" as a good file.
std::string CheckElfImage(const unsigned char *bytes, size_t size, uint64_t fileSize, size_t &needed)
{
    needed = 0;
    if (size < EI_NIDENT || std::memcmp(bytes, ELFMAG, SELFMAG) != 0)
        return "is not a shared library (no ELF header)";
    if (bytes[EI_CLASS] != kClass)
        return std::string("is a ") + (bytes[EI_CLASS] == ELFCLASS32 ? "32" : "64") +
               "-bit library; this program needs a " + (kClass == ELFCLASS64 ? "64" : "32") + "-bit one";
    if (bytes[EI_DATA] != kByteOrder)
        return "is a library of the other byte order";
    if (size < sizeof(Ehdr))
        return CutShort("ELF header would", sizeof(Ehdr), fileSize);
    Ehdr header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.e_type != ET_DYN)
        return "is not a shared library (ELF type " + std::to_string(header.e_type) + ")";
    // The entry size must match exactly, since the loop below steps through the table by
    // sizeof(Phdr).
    if (header.e_phentsize != sizeof(Phdr) || header.e_phnum == 0 ||
        header.e_phnum > kMaxProgramHeaders)
        return "has damaged ELF headers (no usable table of segments)";
    const uint64_t tableBytes = uint64_t(header.e_phnum) * sizeof(Phdr);
    if (!Within(header.e_phoff, tableBytes, fileSize))
        return CutShort("segment table would", header.e_phoff + tableBytes, fileSize);
    // The table lies within the file but not within the bytes read so far. A table at 8000 with 11
    // entries of 56 bytes sets `needed` to 8616, and the caller comes back with that much.
    if (!Within(header.e_phoff, tableBytes, size)) {
        if (header.e_phoff > kFarthestTable)
            return "has damaged ELF headers (the table of segments is placed implausibly far)";
        needed = static_cast<size_t>(header.e_phoff + tableBytes);
        return {};
    }
    for (unsigned i = 0; i < header.e_phnum; ++i) {
        Phdr segment;
        std::memcpy(&segment, bytes + header.e_phoff + i * sizeof(Phdr), sizeof segment);
        // The reverse is normal: memory beyond the file's bytes is filled with zeros, as for
        // uninitialized data.
        if (segment.p_type == PT_LOAD && segment.p_filesz > segment.p_memsz)
            return "has damaged ELF headers (segment " + std::to_string(i) +
                   " holds more bytes than it maps)";
        if (!Within(segment.p_offset, segment.p_filesz, fileSize))
            return CutShort("segments", segment.p_offset + segment.p_filesz, fileSize);
    }
    // The loader does not read the section headers, but a file that lost them at its end lost
    // whatever else was there too.
    if (header.e_shoff != 0) {
        if (header.e_shentsize != sizeof(Shdr))
            return "has damaged ELF headers (section headers of the wrong size)";
        const uint64_t sectionBytes = uint64_t(header.e_shnum) * sizeof(Shdr);
        if (!Within(header.e_shoff, sectionBytes, fileSize))
            return CutShort("section headers", header.e_shoff + sectionBytes, fileSize);
    }
    return {};
}

std::string CheckDriverFile(const std::string &path)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat info {};
    std::string problem;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {}; // the loader refuses what is no file, with its own words
    }
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    std::vector<unsigned char> bytes(4096);
    for (;;) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(bytes.size(), fileSize));
        size_t got = 0;
        // pread may return less than asked for, so it is repeated until the end of the file or an
        // error.
        while (got < want) {
            const ssize_t n = ::pread(fd, bytes.data() + got, want - got, static_cast<off_t>(got));
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        size_t needed = 0;
        // Fewer bytes than fstat promised means the file shrank or a read failed, so what was read
        // is then taken as the file's size.
        problem = CheckElfImage(bytes.data(), got, got < want ? got : fileSize, needed);
        if (needed == 0 || got < want)
            break;
        // `needed` is above the old size and within the file, so the next round holds the whole
        // table and the loop ends after two rounds at most.
        bytes.resize(needed); // bounded by kFarthestTable and kMaxProgramHeaders
    }
    ::close(fd);
    return problem;
}
