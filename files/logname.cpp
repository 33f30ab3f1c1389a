// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/logname.h"

#include "acquisition/cformat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string_view>

namespace {

// At most this many digits at the end of a base name take part in the numbering; digits
// before them stay as they are.
constexpr size_t kMaxNameDigits = 8;
// Digits of an extension taken as its number.
constexpr size_t kMaxExtensionDigits = 9;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t TrailingDigits(std::string_view text, size_t limit)
{
    size_t n = 0;
    while (n < text.size() && n < limit && IsDigit(text[text.size() - 1 - n]))
        ++n;
    return n;
}

int64_t DigitValue(std::string_view digits)
{
    int64_t v = 0;
    for (char c : digits)
        v = v * 10 + (c - '0');
    return v;
}

struct NameParts {
    std::string directory; // with its trailing '/', or empty
    std::string base;
    std::string extension; // with its dot, or empty
    size_t width = 0;      // digits at the end of base
    int64_t combined = 0;  // base number x 1000 (+ extension number)
    int64_t limit = 999;   // 3 + width nines
};

NameParts Split(const std::string &name)
{
    NameParts p;
    const size_t slash = name.rfind('/');
    p.directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    const size_t dot = file.rfind('.');
    p.base = dot == std::string::npos ? file : file.substr(0, dot);
    p.extension = dot == std::string::npos ? std::string() : file.substr(dot);
    p.width = TrailingDigits(p.base, kMaxNameDigits);
    p.combined = DigitValue(std::string_view(p.base).substr(p.base.size() - p.width)) * 1000;
    p.limit = 999;
    for (size_t i = 0; i < p.width; ++i)
        p.limit = p.limit * 10 + 9;
    return p;
}

// Writes combined / 1000 into the trailing digits of the base name, zero-padded.
void WriteBaseNumber(NameParts &p)
{
    std::string digits = std::to_string(p.combined / 1000);
    if (digits.size() < p.width)
        digits.insert(0, p.width - digits.size(), '0');
    p.base.replace(p.base.size() - p.width, p.width, digits);
}

std::string Extension(int64_t value)
{
    char text[32];
    FormatC(text, sizeof text, ".%3.3lld", static_cast<long long>(value));
    return text;
}

// The largest number after "<base>." among the regular files of the directory, or -1.
int64_t LargestOnDisk(const NameParts &p)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = p.directory.empty() ? fs::path(".") : fs::path(p.directory);
    int64_t largest = -1;
    const std::string prefix = p.base + ".";
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec))
            continue;
        const std::string file = it->path().filename().string();
        if (file.compare(0, prefix.size(), prefix) != 0)
            continue;
        size_t n = 0;
        const std::string_view rest = std::string_view(file).substr(prefix.size());
        while (n < rest.size() && n < kMaxExtensionDigits && IsDigit(rest[n]))
            ++n;
        largest = std::max(largest, DigitValue(rest.substr(0, n)));
    }
    return largest;
}

} // namespace

int16_t NextNameInSeries(std::string &name, int16_t increment)
{
    NameParts p = Split(name);
    if (!p.extension.empty()) {
        const std::string_view afterDot = std::string_view(p.extension).substr(1);
        const size_t n = TrailingDigits(afterDot, kMaxExtensionDigits);
        if (n == 0)
            return 0; // an extension without number: every record uses this name
        int64_t v = DigitValue(afterDot.substr(afterDot.size() - n)) + increment;
        p.combined += v;
        if (v >= 1000) {
            v = 0;
            if (p.combined >= p.limit)
                return -1;
            WriteBaseNumber(p);
        }
        p.extension = Extension(v);
    } else {
        int64_t largest = LargestOnDisk(p);
        while (largest == 999) {
            if (p.width == 0)
                return -1;
            p.combined += 1000;
            if (p.combined >= p.limit)
                return -1;
            WriteBaseNumber(p);
            largest = LargestOnDisk(p);
        }
        // Continue after an existing record rather than write over it.
        p.extension = Extension(largest < 0 ? 0 : largest + (increment > 0 ? increment : 1));
    }
    name = p.directory + p.base + p.extension;
    return 0;
}

bool IsNumberedName(const std::string &name)
{
    const NameParts p = Split(name);
    return p.extension.empty() ||
           TrailingDigits(std::string_view(p.extension).substr(1), kMaxExtensionDigits) > 0;
}
