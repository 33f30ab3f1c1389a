// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's one-line messages on stderr, and names from outside shown safely in them.
#ifndef TRAXIS_DRIVER_MESSAGES_H
#define TRAXIS_DRIVER_MESSAGES_H

#include <cstddef>
#include <string>

namespace traxisdrv {

// Prints "traxisdrv: " and `line` as one line on stderr, and keeps `line` for the program
// (TakeReport) in place of any line it has not taken yet. Safe from any thread.
void Report(const std::string &line);

// Copies the line Report kept into `dest` (at most size - 1 bytes and a terminating zero,
// cut before a character), forgets it and returns the bytes copied; 0 when none is kept.
size_t TakeReport(char *dest, size_t size);

// `text` with control bytes shown as \xHH, so a name from the environment or a device
// cannot break the one line it is shown in.
std::string Printable(const std::string &text);

} // namespace traxisdrv

#endif
