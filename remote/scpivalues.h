// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers, blocks and the sweep data as the remote interface sends them. Numbers are read and
// written with a decimal point whatever the locale.
#ifndef TRAXIS_REMOTE_SCPIVALUES_H
#define TRAXIS_REMOTE_SCPIVALUES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "remote/scpisession.h"

class CTraxisDoc;
class ScpiInstrument;

// A decimal number (`+1.5`, `-2E-3`, `.5`); false for anything else, infinities and NaN too.
bool ParseScpiNumber(std::string_view text, double &value);
// The shortest text that reads back as the same value.
std::string ScpiNumber(double value);
std::string ScpiNumber(float value);
// `#N<length><bytes>`.
std::string ScpiBlock(std::string_view bytes);
// The index of the entry of `list` nearest to `value` on a logarithmic scale (entries of 0
// or less are passed over), or -1 when `value` lies beyond the ends of the list.
int NearestOnLogScale(const std::vector<double> &list, double value);

// The samples of one channel of a sweep and how they become its log file's volts.
struct ScpiWaveform {
    int32_t points = 0;
    double intervalSeconds = 0.0;
    double firstTimeSeconds = 0.0;
    double voltsPerCode = 0.0;
    double voltsOffset = 0.0;
};
ScpiWaveform ScpiWaveformOf(const CTraxisDoc &sweep, int16_t channel);
// The block :WAVeform:DATA? sends: little-endian int16 codes (WORD), float32 volts (REAL) or
// volts separated by commas (ASCii).
std::string ScpiWaveformBlock(const CTraxisDoc &sweep, int16_t channel, WaveformFormat format);
// The levels of the spectrum of one channel of a sweep with the remote spectrum setup,
// separated by commas.
std::string ScpiSpectrumLevels(ScpiInstrument &instrument, const CTraxisDoc &sweep, int16_t channel);

#endif
