// SPDX-License-Identifier: GPL-3.0-or-later
// Distortion and noise figures of a power spectrum, as an audio analyser gives them: the
// fundamental (its frequency interpolated between bins, its level), THD over harmonics 2 to
// 10 below Nyquist, THD+N, SNR, SINAD, SFDR and ENOB. Each tone's power is the sum of the bins
// of the window's main lobe around it; DC's lobe never counts; the band is DC to Nyquist.
#ifndef TRAXIS_SPECTRUM_CORE_DISTORTION_H
#define TRAXIS_SPECTRUM_CORE_DISTORTION_H

#include <cstdint>
#include <limits>

class SpectrumCalculator;

// NaN marks a figure that cannot be computed (no fundamental, no harmonic below Nyquist, no
// noise left beside the tones).
struct SpectrumFigures {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    double fundHz = kNone;
    double fundWatts = kNone; // power of the fundamental's lobe, watts into the load
    double fundVolts = kNone; // its RMS voltage
    double thdPct = kNone;
    double thdDb = kNone;
    double thdnPct = kNone;
    double snrDb = kNone;
    double sinadDb = kNone;
    double sfdrDb = kNone; // dBc: the fundamental against the largest other lobe
    double enobBits = kNone;
};

// Half-width in bins of the main lobe of window type 0..5 (none, Hamming, Hann, triangle,
// Blackman, Blackman-Harris): the bins within it on either side of a tone belong to the tone.
int16_t MainLobeHalfWidth(int16_t windowType);

// The figures of the calculator's last spectrum (binPower, binCount bins of sampleRateHz /
// fftSize each; its window table for the interpolation; loadOhms for the volts).
SpectrumFigures ComputeSpectrumFigures(const SpectrumCalculator &calc, double sampleRateHz);

#endif
