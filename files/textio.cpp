// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/textio.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "acquisition/cformat.h"

namespace {

void Pad(std::string &out, const char *first, const char *last, int width)
{
    const int length = static_cast<int>(last - first);
    if (length < width)
        out.append(static_cast<size_t>(width - length), ' ');
    out.append(first, last);
}

std::string SystemReason()
{
    return std::strerror(errno);
}

// What a path names when it is not a regular file, for the error message.
const char *NotAFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a directory, not a file";
    if (S_ISFIFO(mode))
        return "is a named pipe, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device, not a file";
    if (S_ISSOCK(mode))
        return "is a socket, not a file";
    return "is not a regular file";
}

// Opens the file and checks that it is still a regular file, as the name may have been
// given to something else since the caller's stat; -1 with `error` set if not. `info` is
// left describing the file opened.
int OpenRegular(const std::string &name, int flags, const char *openFailure, const char *notAFilePrefix,
                struct stat &info, std::string &error)
{
    const int fd = ::open(name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = name + openFailure + SystemReason();
        return -1;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = name + notAFilePrefix + NotAFile(info.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Appends `byte` as \xHH.
void AppendHexEscape(std::string &out, unsigned char byte)
{
    char escaped[8];
    FormatC(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
}

} // namespace

int OpenForReading(const std::string &name, uint64_t &size, std::string &error)
{
    // Only regular files are read. A named pipe would block the open until some writer
    // came, a device might never end: both are refused before anything waits on them.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        error = name + ": cannot open: " + SystemReason();
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = name + ": " + NotAFile(info.st_mode);
        return -1;
    }
    const int fd = OpenRegular(name, O_RDONLY, ": cannot open: ", ": ", info, error);
    if (fd >= 0)
        size = static_cast<uint64_t>(std::max<off_t>(info.st_size, 0));
    return fd;
}

bool ReadWholeFile(const std::string &name, std::string &text, std::string &error,
                   size_t maxBytes)
{
    uint64_t size = 0;
    const int fd = OpenForReading(name, size, error);
    if (fd < 0)
        return false;
    struct stat info {};
    info.st_size = static_cast<off_t>(size);
    if (info.st_size > 0 && static_cast<uintmax_t>(info.st_size) > maxBytes) {
        ::close(fd);
        error = name + ": is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    text.clear();
    text.reserve(static_cast<size_t>(std::max<off_t>(info.st_size, 0)));
    // Read to the end, which may come later than the size said if the file grows; one byte
    // beyond the limit tells a file that is too long from one that just fits.
    const size_t cap = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    bool failed = false;
    for (;;) {
        const size_t have = text.size();
        const size_t room = std::min<size_t>(std::max<size_t>(text.capacity(), have + 65536), cap);
        if (room <= have)
            break;
        text.resize(room);
        const ssize_t got = ::read(fd, text.data() + have, room - have);
        if (got < 0 && errno == EINTR) {
            text.resize(have);
            continue;
        }
        text.resize(have + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got <= 0) {
            failed = got < 0;
            break;
        }
    }
    const std::string reason = failed ? SystemReason() : std::string();
    ::close(fd);
    if (text.size() > maxBytes) {
        text.clear();
        error = name + ": is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    if (failed) {
        error = name + ": cannot read: " + reason;
        return false;
    }
    return true;
}

std::string EscapeControlBytes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            AppendHexEscape(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string QuotedBytes(std::string_view bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            AppendHexEscape(out, byte);
        } else {
            out += c;
        }
    }
    return out + "\"";
}

namespace {

// Writes all of `text` at `offset` on; false with errno set.
bool WriteAll(int fd, const std::string &text, off_t offset)
{
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done,
                                   offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates or truncates the file and writes `text`; a file that could not be written
// completely is removed.
bool WriteInPlace(const std::string &name, const std::string &text, std::string &error)
{
    // Only a regular file is written. Opening a named pipe would wait for a reader (the sweep
    // tick with it), and a device is no place for a record: both are refused before anything
    // waits on them, and nothing is truncated before the check.
    struct stat info {};
    if (::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
        error = name + ": cannot write: " + NotAFile(info.st_mode);
        return false;
    }
    const int fd = OpenRegular(name, O_WRONLY | O_CREAT, ": cannot create: ", ": cannot write: ", info,
                               error);
    if (fd < 0)
        return false;
    std::FILE *file = ::ftruncate(fd, 0) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = name + ": cannot create: " + SystemReason();
        ::close(fd);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    ok = (std::fflush(file) == 0) && ok;
    const std::string reason = ok ? std::string() : SystemReason();
    ok = (std::fclose(file) == 0) && ok;
    if (!ok) {
        error = name + ": cannot write: " + (reason.empty() ? SystemReason() : reason);
        std::remove(name.c_str());
        return false;
    }
    return true;
}

// Rewrites an existing file through its own inode, for a file the user may write in a folder
// they may not (no file can be made beside it). The room is reserved first, so that a full
// disk is found before a byte of the old contents is lost.
bool RewriteInPlace(const std::string &name, const std::string &target, const std::string &text,
                    std::string &error)
{
    struct stat info {};
    const int fd = OpenRegular(target, O_WRONLY, ": cannot write: ", ": cannot write: ", info, error);
    if (fd < 0) {
        error = name + error.substr(target.size());
        return false;
    }
    const int reserved = text.empty() ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(text.size()));
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
        ::close(fd);
        error = name + ": cannot write: " + std::strerror(reserved);
        return false;
    }
    bool ok = WriteAll(fd, text, 0) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 &&
              ::fsync(fd) == 0;
    const std::string reason = ok ? std::string() : SystemReason();
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        error = name + ": cannot write: " + (reason.empty() ? SystemReason() : reason);
        return false;
    }
    return true;
}

} // namespace

bool CreateNewFile(const std::string &name, const std::string &text, std::string &error, bool &taken)
{
    taken = false;
    // O_EXCL: a name another writer has just taken (or a link, a pipe, a device put there)
    // is never opened, so nothing but our own new file is written or removed.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int why = errno;
        const std::string reason = SystemReason();
        struct stat info {};
        if (why == EEXIST && ::stat(name.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            // A pipe or a device is no other writer's record: say what it is.
            error = name + ": cannot write: " + NotAFile(info.st_mode);
            return false;
        }
        taken = why == EEXIST;
        error = name + (taken ? ": cannot create: the name is taken" : ": cannot create: " + reason);
        return false;
    }
    bool ok = WriteAll(fd, text, 0);
    const std::string reason = ok ? std::string() : SystemReason();
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        error = name + ": cannot write: " + (reason.empty() ? SystemReason() : reason);
        ::unlink(name.c_str());
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string &name, const std::string &text, std::string &error,
                    bool keepOldOnFailure)
{
    if (!keepOldOnFailure)
        return WriteInPlace(name, text, error);

    // Write a temporary file beside the real one and rename it into place, so that a write
    // that fails half-way (a full disk, say) leaves the old file as it was. A name that is a
    // link is followed, so the link itself stays.
    std::string target = name;
    if (char *resolved = ::realpath(name.c_str(), nullptr)) {
        target = resolved;
        std::free(resolved);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) {
            error = name + ": cannot write: " + NotAFile(existing.st_mode);
            return false;
        }
        mode = existing.st_mode & 07777;
    }

    std::string temp = target + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int why = errno;
        // The folder takes no new file, but the file itself may still be written.
        if (exists && (why == EACCES || why == EPERM || why == EROFS) &&
            ::access(target.c_str(), W_OK) == 0)
            return RewriteInPlace(name, target, text, error);
        const std::string folder = target.substr(0, std::max<size_t>(target.rfind('/'), 1));
        error = name + ": cannot create: " + std::strerror(why) +
                (why == EACCES || why == EROFS ? " (the folder " + folder + " takes no new file)" : "");
        return false;
    }
    bool ok = WriteAll(fd, text, 0);
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    const std::string reason = ok ? std::string() : SystemReason();
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        error = name + ": cannot write: " + (reason.empty() ? SystemReason() : reason);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

namespace {

// printf's "%.6f" of a value that is exactly a float of moderate size, in integers: the
// float is m x 2^e, so value x 10^6 = m x 10^6 x 2^e exactly, rounded half to even as printf
// rounds the exact binary value. Returns false when the value does not qualify.
bool FixedFromFloat(double value, char *text, char *&end)
{
    const float f = static_cast<float>(value);
    if (static_cast<double>(f) != value || !(std::fabs(value) < 1073741824.0))
        return false;
    int exponent = 0;
    const float fraction = std::frexp(std::fabs(f), &exponent); // |f| = fraction x 2^exponent
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 24)); // exact
    const int shift = 24 - exponent; // |f| = mantissa / 2^shift
    const uint64_t scaled = mantissa * 1000000u;
    uint64_t units; // round(|f| x 10^6)
    if (shift <= 0) {
        units = scaled << -shift;
    } else if (shift >= 63) {
        units = 0; // below 2^-39: far below half a unit
    } else {
        units = scaled >> shift;
        const uint64_t rest = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (rest > half || (rest == half && (units & 1)))
            ++units;
    }
    char *p = text;
    if (std::signbit(f))
        *p++ = '-';
    const std::to_chars_result whole = std::to_chars(p, p + 24, units / 1000000u);
    p = whole.ptr;
    *p++ = '.';
    uint64_t decimals = units % 1000000u;
    for (int i = 5; i >= 0; --i) {
        p[i] = static_cast<char>('0' + decimals % 10);
        decimals /= 10;
    }
    end = p + 6;
    return true;
}

} // namespace

void AppendFixed6(std::string &out, double value, int width)
{
    char text[400];
    char *end = nullptr;
    if (FixedFromFloat(value, text, end)) {
        Pad(out, text, end, width);
        return;
    }
    if (!std::isfinite(value)) {
        const int n = FormatC(text, sizeof text, "%*f", width, value);
        out.append(text, static_cast<size_t>(n));
        return;
    }
    const std::to_chars_result r =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    Pad(out, text, r.ptr, width);
}

void AppendInt(std::string &out, long value, int width)
{
    char text[32];
    const std::to_chars_result r = std::to_chars(text, text + sizeof text, value);
    Pad(out, text, r.ptr, width);
}
