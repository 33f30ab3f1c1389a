// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/bytesource.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "files/textio.h"

// Copies bytes from a given offset out of memory or an open descriptor, returning a short count at
// the end of the data. FileSource::Open must succeed before the first read, which uses the
// descriptor stored there. ReadExactly turns a short count or -1 into false.
int64_t MemorySource::ReadAt(uint64_t offset, void *into, size_t n) const
{
    if (offset >= bytes_.size())
        return 0;
    // With 10 bytes held, a request for 8 at offset 6 copies 4.
    const size_t count = std::min<uint64_t>(n, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, count);
    return static_cast<int64_t>(count);
}

FileSource::~FileSource()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileSource::Open(std::string &error)
{
    fd_ = OpenForReading(Name(), size_, error);
    return fd_ >= 0;
}

int64_t FileSource::ReadAt(uint64_t offset, void *into, size_t n) const
{
    size_t done = 0;
    auto *out = static_cast<char *>(into);
    while (done < n) {
        // pread may deliver less than asked, so the loop requests the remainder.
        const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

bool ReadExactly(const ByteSource &source, uint64_t offset, void *into, size_t n)
{
    return source.ReadAt(offset, into, n) == static_cast<int64_t>(n);
}
