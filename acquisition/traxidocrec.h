// SPDX-License-Identifier: GPL-3.0-or-later
// A recording opened from a data file (CSV, WAV, NumPy, sigrok session): evenly spaced volts
// of up to two channels. A document made from one shows it as consecutive sweeps of at most
// kLiveBufferSamples samples; the recording itself stays as it was read, so what is exported
// again keeps the file's values.
#ifndef TRAXIS_ACQUISITION_TRAXIDOCREC_H
#define TRAXIS_ACQUISITION_TRAXIDOCREC_H

#include <cstdint>
#include <string>
#include <vector>

// Largest recording opened, in samples per channel.
constexpr int64_t kMaxRecordingSamples = int64_t{64} << 20;

struct Recording {
    double startSeconds = 0.0;        // time of the first sample
    double samplePeriodSeconds = 0.0; // exact, as the file gives it
    int channels = 0;                 // 1 or 2
    std::string names[2];             // as the file names them ("CH1", "A0", ...)
    std::vector<float> volts[2];

    int64_t Samples() const { return channels > 0 ? static_cast<int64_t>(volts[0].size()) : 0; }
};

#endif
