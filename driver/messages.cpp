// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/messages.h"

#include <cstdio>

namespace traxisdrv {

void Report(const std::string &line)
{
    std::fprintf(stderr, "traxisdrv: %s\n", line.c_str());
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
