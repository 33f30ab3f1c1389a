#include "files/textio.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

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

} // namespace

bool ReadWholeFile(const std::string &name, std::string &text, std::string &error)
{
    std::FILE *file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        error = name + ": cannot open: " + SystemReason();
        return false;
    }
    text.clear();
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) {
        error = name + ": cannot read: " + SystemReason();
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string &name, const std::string &text, std::string &error)
{
    std::FILE *file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) {
        error = name + ": cannot create: " + SystemReason();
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

void AppendFixed6(std::string &out, double value, int width)
{
    char text[400];
    if (!std::isfinite(value)) {
        const int n = std::snprintf(text, sizeof text, "%*f", width, value);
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
