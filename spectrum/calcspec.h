// The spectrum calculator: one block of N sample codes of one channel in, a power spectrum of
// N/2 bins (watts into loadOhms) out, with optional phase, window, running average or peak
// hold. Pure computation; one instance serves every spectrum window.
#pragma once

#include <cstdint>
#include <vector>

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
    // Sums binPower over the bins of f1..f2 (bandPower) and over all bins (totalPower).
    void band(float f1, float f2, float fMax);
    // In-place radix-2 forward transform of 2^exponent points (2 <= exponent <= maxExponent).
    void transform(float *re, float *im, int16_t exponent) const;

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
    void computeWindowTable();
    void computeBitReversal();

    std::vector<float> stageTwiddleRe_; // per stage s: the 2^s twiddles of the recurrence
    std::vector<float> stageTwiddleIm_;
    std::vector<uint16_t> bitReversed_; // index i with its fftExponent low bits reversed
    // The first two stages write the bit-reversed points here before they go back in place.
    mutable std::vector<float> scratchRe_;
    mutable std::vector<float> scratchIm_;
};

// The program's one calculator, alive from start-up to exit.
SpectrumCalculator &spectrumCalculator();
