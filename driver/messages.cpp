// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace traxisdrv {

namespace {

// The latest line not yet taken by the program. Report runs on the capture thread as well as
// on the caller's, so the line is kept under a lock.
std::mutex pendingMutex;
std::string pendingLine;
bool linePending = false;

} // namespace

void Report(const std::string &line)
{
    std::fprintf(stderr, "traxisdrv: %s\n", line.c_str());
    const std::lock_guard<std::mutex> lock(pendingMutex);
    pendingLine = line;
    linePending = true;
}

size_t TakeReport(char *dest, size_t size)
{
    if (dest == nullptr || size == 0)
        return 0;
    const std::lock_guard<std::mutex> lock(pendingMutex);
    if (!linePending) {
        dest[0] = '\0';
        return 0;
    }
    size_t n = std::min(pendingLine.size(), size - 1);
    // A line cut short is cut before a character, not inside one.
    if (n < pendingLine.size())
        while (n > 0 && (static_cast<unsigned char>(pendingLine[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(dest, pendingLine.data(), n);
    dest[n] = '\0';
    linePending = false;
    pendingLine.clear();
    return n;
}

std::string Printable(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace traxisdrv
