// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum calculator: one block of N sample codes of one channel in, a power spectrum of
// N/2 bins (watts into loadOhms) out, with optional phase, window, running average or peak
// hold. Pure computation; one instance serves every spectrum window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace calcspec_fft {
struct Tables;
}

class SpectrumCalculator {
public:
    SpectrumCalculator();
    ~SpectrumCalculator();
    SpectrumCalculator(const SpectrumCalculator &) = delete;
    SpectrumCalculator &operator=(const SpectrumCalculator &) = delete;

    // Sets N = 2^exponent and recomputes the window table; 0, or -1 (nothing changed) when
    // exponent lies outside 2..maxExponent.
    int16_t setExponent(int16_t exponent);
    // type >= 0 selects that window for the current size (0: none); type < 0 recomputes the
    // table of the remembered type. Returns the type in force.
    int16_t setWindow(int16_t type);
    // Volts per code, volts added to each sample, probe factor; then turns fullScalePower
    // (set by the caller to the full-scale volts) into watts.
    void setScaling(float gain, float offset, float scale);
    // Reads exactly fftSize codes from samples; fills signalPower, binPower, binPhase,
    // binAccum and averageCount. Returns binPower.
    float *compute(const int16_t *samples);
    // The same from exactly fftSize voltages, taken as they are (no gain, offset or probe).
    float *compute(const float *volts);
    // Sums binPower over the bins of f1..f2 (bandPower) and over all bins (totalPower).
    void band(float f1, float f2, float fMax);
    // In-place radix-2 forward transform of 2^exponent points (2 <= exponent <= maxExponent).
    // re and im hold 2^exponent floats each and must not overlap.
    void transform(float *re, float *im, int16_t exponent) const;

    // The vectors the transform runs on: the widest the processor has of narrow (SSE), wide
    // (AVX2) and widest (AVX-512, 16 lanes for the later stages). All give the same floats;
    // tests force each. Asking for vectors the processor lacks changes nothing and returns
    // false.
    enum class Vectors : uint8_t { Narrow, Wide, Widest };
    bool useVectors(Vectors kind);
    Vectors vectorsInUse() const { return vectors_; }
    static bool haveVectors(Vectors kind);
    // The widest kind this processor has: what compute uses unless told otherwise.
    static Vectors machineVectors();

    // Result and work arrays, each allocated once for capacity points (bins: capacity/2).
    float *realPart = nullptr;
    float *imagPart = nullptr;
    float *windowTable = nullptr;
    float *binPower = nullptr;
    float *binPhase = nullptr;
    float *binAccum = nullptr;

    int16_t phaseEnabled = 0;
    float signalPower = 0.0f;    // mean power of the last unwindowed block, watts
    float fullScalePower = 0.0f; // power of a full-scale input, watts (0-dB reference)
    float inputGain = 0.0f;      // volts per sample code
    float inputOffset = 0.0f;    // volts added to every sample
    float inputScale = 0.0f;     // probe factor
    float loadOhms = 600.0f;
    float bandPower = 0.0f;
    float totalPower = 0.0f;
    int16_t fftSize = 256;
    int16_t capacity = 8192;
    int16_t binCount = 128;
    int16_t fftExponent = 8;
    int16_t maxExponent = 13;
    int16_t windowType = 5;
    int16_t averagingMode = 0; // 0 instantaneous, > 0 running average, < 0 peak hold
    int16_t averageCount = 0;  // spectra in the current average or peak hold, 0..32000

private:
    template <typename Volts>
    float *computeFrom(Volts volts);
    void computeWindowTable();
    void buildTwiddleTables();

    // All eight arrays (the six above and the transform's scratch) in one block, each starting
    // at its own offset within a 4 KB page, so that the arrays one loop walks together never
    // compete for the same first-level cache sets.
    float *block_ = nullptr;
    float *scratchRe_ = nullptr;
    float *scratchIm_ = nullptr;

    std::vector<float> stageTwiddleRe_; // stage s: the 2^s twiddles of the recurrence at 2^s
    std::vector<float> stageTwiddleIm_;
    std::vector<float> groupedTwiddles_; // the stage groups' twiddles in the order they are read
    std::vector<float> grouped16Twiddles_; // the same in runs of 16 j, for 16-lane vectors
    std::unique_ptr<calcspec_fft::Tables> tables_;
    Vectors vectors_ = Vectors::Narrow;
};

// The program's one calculator, alive from start-up to exit.
SpectrumCalculator &spectrumCalculator();
