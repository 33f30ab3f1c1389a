// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's one-line messages on stderr, and names from outside shown safely in them.
#ifndef TRAXIS_DRIVER_MESSAGES_H
#define TRAXIS_DRIVER_MESSAGES_H

#include <string>

namespace traxisdrv {

// Prints "traxisdrv: " and `line` as one line on stderr.
void Report(const std::string &line);

// `text` with control bytes shown as \xHH, so a name from the environment or a device
// cannot break the one line it is shown in.
std::string Printable(const std::string &text);

} // namespace traxisdrv

#endif
