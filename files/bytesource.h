// SPDX-License-Identifier: GPL-3.0-or-later
// Random-access reading of a file's bytes, or of bytes already in memory (the fuzz targets and
// tests), for the data-file readers: every read names its offset and length, so a reader can
// never go past what is there.
#ifndef TRAXIS_FILES_BYTESOURCE_H
#define TRAXIS_FILES_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to `n` bytes from `offset`; the count copied (less at the end), or -1 on a read
    // error.
    virtual int64_t ReadAt(uint64_t offset, void *into, size_t n) const = 0;
    // The name that error messages give the source.
    const std::string &Name() const { return name_; }

protected:
    explicit ByteSource(std::string name) : name_(std::move(name)) {}

private:
    std::string name_;
};

class MemorySource : public ByteSource {
public:
    MemorySource(std::string_view bytes, std::string name) : ByteSource(std::move(name)), bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    int64_t ReadAt(uint64_t offset, void *into, size_t n) const override;
    std::string_view Bytes() const { return bytes_; }

private:
    std::string_view bytes_;
};

// A regular file, opened read-only; Open fails with a one-line error for anything else.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::string name) : ByteSource(std::move(name)) {}
    ~FileSource() override;
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    bool Open(std::string &error);
    uint64_t Size() const override { return size_; }
    int64_t ReadAt(uint64_t offset, void *into, size_t n) const override;
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Reads exactly `n` bytes at `offset`; false when the source holds fewer or cannot be read.
bool ReadExactly(const ByteSource &source, uint64_t offset, void *into, size_t n);

#endif
