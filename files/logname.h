// SPDX-License-Identifier: GPL-3.0-or-later
// The numbering of a series of log file names (the number sits in the extension and, past
// 999, in the digits at the end of the base name).
#ifndef TRAXIS_FILES_LOGNAME_H
#define TRAXIS_FILES_LOGNAME_H

#include <cstdint>
#include <string>

// Replaces `name` by the next name of its series; 0, or -1 when the series is exhausted
// (then `name` is unchanged). A name without extension continues after the largest number
// found on disk for its base name and never reuses an existing file.
int16_t NextNameInSeries(std::string &name, int16_t increment);

// False for a name whose extension has no number: every record of it goes to that one file.
bool IsNumberedName(const std::string &name);

#endif
