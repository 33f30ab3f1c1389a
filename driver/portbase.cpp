// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/portbase.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace traxisdrv {

// Looks up a printer port's base address in the kernel's text description of it, with 0 standing
// for a negative index, an unreadable file or an unusable number.
uint16_t KernelPortBase(int16_t portIndex)
{
    if (portIndex < 0)
        return 0;
    std::string path =
        "/proc/sys/dev/parport/parport" + std::to_string(portIndex) + "/base-addr";
    FILE *file = std::fopen(path.c_str(), "r");
    if (!file)
        return 0;
    // One byte is held back for the terminating zero that strtoul needs.
    char text[64] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[got] = '\0';
    char *end = nullptr;
    unsigned long base = std::strtoul(text, &end, 0);
    // The three registers must fit below 64 Ki.
    if (end == text || base > 0xFFFCu)
        return 0;
    return static_cast<uint16_t>(base);
}

} // namespace traxisdrv
