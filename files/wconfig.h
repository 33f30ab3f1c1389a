// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration files: the live document's sweep settings and both channels' settings as 31
// numbers, one per line. Loading pushes most values through the setters so the driver and
// the bars follow.
#ifndef TRAXIS_FILES_WCONFIG_H
#define TRAXIS_FILES_WCONFIG_H

#include <cstdint>
#include <string>
#include <string_view>

class CTraxisDoc;

constexpr int kConfigValueCount = 31;

struct ConfigFileState {
    std::string configFileName = "vorlan.cfg"; // used by Save CFG without a name

    void Reset() { *this = ConfigFileState(); }
};

ConfigFileState &configFileState();

// The file's text for `doc` (CR LF line ends).
std::string FormatConfiguration(const CTraxisDoc &doc);

// The numbers of a file, parsed and checked before anything is applied.
struct ConfigValues {
    double values[kConfigValueCount] = {};
};
// Parses all 31 numbers (any white space between them) and checks each against its field's
// type, and the indices (rate, range, probe, channel) against what they select; false with a
// one-line error naming the first bad value.
bool ParseConfiguration(std::string_view text, ConfigValues &out, std::string &error);
// Applies parsed values to `doc` in file order (setters or direct stores).
void ApplyConfiguration(const ConfigValues &values, CTraxisDoc &doc);

// Copies `name` into the current configuration file name, then loads it into the live
// document. 1 when loaded; 0 when it cannot be opened or is rejected (nothing changed;
// `error`, if given, says why, naming the file).
int16_t LoadConfiguration(const std::string &name, std::string *error = nullptr);

// Writes the live document's settings to the current configuration file name (after copying
// `name` into it, in the second form). False with a one-line error when it cannot be written
// or there is no live document.
bool SaveConfiguration(std::string *error = nullptr);
bool SaveConfiguration(const std::string &name, std::string *error = nullptr);

#endif
