// SPDX-License-Identifier: GPL-3.0-or-later
// The spectrum calculator. Single precision throughout, as the results on screen and in the
// clipboard must not depend on the machine: the transform gives exactly the floats of a plain
// radix-2 decimation in time with a per-stage twiddle recurrence. This file is compiled
// without fused multiply-add contraction, which would change the rounding.
#include "spectrum/core/calcspec.h"

#include "spectrum/core/calcspec_fft.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace {

// cos(pi / 2^s) and -sin(pi / 2^s), rounded to 14 decimals; stage s of the transform starts
// its twiddle recurrence from pair s.
constexpr double kTwiddlePairs[14][2] = {
    {-1.00000000000000, 0.00000000000000},  {0.00000000000000, -1.00000000000000},
    {0.70710678118655, -0.70710678118655},  {0.92387953251129, -0.38268343236509},
    {0.98078528040323, -0.19509032201613},  {0.99518472667220, -0.09801714032956},
    {0.99879545620517, -0.04906767432742},  {0.99969881869620, -0.02454122852291},
    {0.99992470183914, -0.01227153828572},  {0.99998117528260, -0.00613588464915},
    {0.99999529380958, -0.00306795676297},  {0.99999882345170, -0.00153398018628},
    {0.99999970586288, -0.00076699031874},  {0.99999992646572, -0.00038349518757},
};

constexpr int16_t kAverageLimit = 32000;
constexpr int16_t kLastWindowType = 5;

typedef float Float4 __attribute__((vector_size(16)));

// The arrays of the block, and the bytes between the end of one array and the start of
// the next: 17 cache lines, so that array k starts 1088 k bytes (modulo 4 KB) into a page.
constexpr int kArrayCount = 8;
constexpr size_t kArrayGapBytes = 1088;
constexpr size_t kBlockAlignment = 64;

// The plain transform for sizes too small for the vector kernels: the bit loop per index,
// then stage by stage with the recurrence's twiddles.
void smallTransform(float *re, float *im, int exponent, const float *wRe, const float *wIm)
{
    const unsigned n = 1u << exponent;
    for (unsigned i = 0; i < n; ++i) {
        const unsigned j = calcspec_fft::reverseLowBits(i, exponent);
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (unsigned h = 1; h < n; h *= 2) {
        for (unsigned j = 0; j < h; ++j) {
            const float wr = wRe[h + j];
            const float wi = wIm[h + j];
            for (unsigned k = j; k < n; k += 2 * h) {
                calcspec_fft::butterfly(re[k], im[k], re[k + h], im[k + h], wr, wi);
            }
        }
    }
}

} // namespace

SpectrumCalculator::SpectrumCalculator() : tables_(std::make_unique<calcspec_fft::Tables>())
{
    const size_t full = static_cast<size_t>(capacity) * sizeof(float);
    const size_t sizes[kArrayCount] = {full, full, full, full, full, full / 2, full / 2, full / 2};
    size_t total = 0;
    for (size_t size : sizes) {
        total += size + kArrayGapBytes;
    }
    block_ = static_cast<float *>(
        ::operator new[](total, std::align_val_t{kBlockAlignment}, std::nothrow));
    if (block_ == nullptr) {
        std::_Exit(-2); // no memory for the spectrum arrays: end at once, as the program must
    }
    std::memset(block_, 0, total);
    float **arrays[kArrayCount] = {&realPart, &imagPart, &scratchRe_, &scratchIm_,
                                   &windowTable, &binPower, &binPhase, &binAccum};
    char *at = reinterpret_cast<char *>(block_);
    for (int k = 0; k < kArrayCount; ++k) {
        *arrays[k] = reinterpret_cast<float *>(at);
        at += sizes[k] + kArrayGapBytes;
    }

    buildTwiddleTables();
    vectors_ = machineVectors();

    fftSize = capacity;
    fftExponent = maxExponent;
    binCount = static_cast<int16_t>(capacity / 2);
    setWindow(5);
    setExponent(8);
}

SpectrumCalculator::~SpectrumCalculator()
{
    ::operator delete[](block_, std::align_val_t{kBlockAlignment});
}

void SpectrumCalculator::buildTwiddleTables()
{
    // Stage s uses 2^s twiddles, kept at 2^s .. 2^(s+1) - 1. The recurrence does not depend on
    // N, so one table serves every size.
    stageTwiddleRe_.assign(capacity, 0.0f);
    stageTwiddleIm_.assign(capacity, 0.0f);
    for (int s = 0; (1 << s) < capacity; ++s) {
        const float c = static_cast<float>(kTwiddlePairs[s][0]);
        const float t = static_cast<float>(kTwiddlePairs[s][1]);
        float wr = 1.0f;
        float wi = 0.0f;
        for (int j = 0; j < (1 << s); ++j) {
            stageTwiddleRe_[(1 << s) + j] = wr;
            stageTwiddleIm_[(1 << s) + j] = wi;
            const float nr = wr * c - wi * t;
            wi = wi * c + wr * t;
            wr = nr;
        }
    }

    // The groups every size runs, each laid out once: group (s, K) reads, for each j, the
    // twiddle j + q h (h = 2^s, q < 2^t) of stage s + t, t < K.
    bool used[calcspec_fft::kMaxExponent][4] = {};
    size_t offsets[calcspec_fft::kMaxExponent][4] = {};
    size_t total = 0;
    for (int m = 5; m <= maxExponent; ++m) {
        const calcspec_fft::StagePlan plan = calcspec_fft::stagePlan(m);
        for (int g = 0; g < plan.groups; ++g) {
            const int s = plan.first[g];
            const int k = plan.count[g];
            if (!used[s][k]) {
                used[s][k] = true;
                offsets[s][k] = total;
                total += static_cast<size_t>(2 * ((1 << k) - 1)) << s;
            }
        }
    }
    tables_->stageRe = stageTwiddleRe_.data();
    tables_->stageIm = stageTwiddleIm_.data();
    // The same twiddles in runs of 8 j for vectors of up to 8 lanes, and of 16 j for 16 lanes
    // (groups from stage 4 on, whose half-blocks hold at least 16 points).
    auto lay = [&](std::vector<float> &table, const float *(&grouped)[calcspec_fft::kMaxExponent][4],
                   int run) {
        table.assign(total, 0.0f);
        for (int s = 0; s < calcspec_fft::kMaxExponent; ++s) {
            for (int k = 0; k < 4; ++k) {
                grouped[s][k] = nullptr;
                const int h = 1 << s;
                if (!used[s][k] || h < run) {
                    continue;
                }
                float *out = table.data() + offsets[s][k];
                grouped[s][k] = out;
                for (int j0 = 0; j0 < h; j0 += run) {
                    for (int t = 0; t < k; ++t) {
                        const int stage = 1 << (s + t);
                        for (int q = 0; q < (1 << t); ++q) {
                            for (int lane = 0; lane < run; ++lane) {
                                const int from = stage + q * h + j0 + lane;
                                out[lane] = stageTwiddleRe_[from];
                                out[run + lane] = stageTwiddleIm_[from];
                            }
                            out += 2 * run;
                        }
                    }
                }
            }
        }
    };
    lay(groupedTwiddles_, tables_->grouped, 8);
    lay(grouped16Twiddles_, tables_->grouped16, 16);
}

bool SpectrumCalculator::haveVectors(Vectors kind)
{
    switch (kind) {
    case Vectors::Narrow:
        return true;
#if defined(TRAXIS_WIDE_VECTORS)
    case Vectors::Wide: {
        static const bool have = __builtin_cpu_supports("avx2");
        return have;
    }
    case Vectors::Widest: {
        static const bool have = __builtin_cpu_supports("avx2") &&
                                 __builtin_cpu_supports("avx512f") &&
                                 __builtin_cpu_supports("avx512vl");
        return have;
    }
#endif
    default:
        return false;
    }
}

SpectrumCalculator::Vectors SpectrumCalculator::machineVectors()
{
    for (Vectors kind : {Vectors::Widest, Vectors::Wide}) {
        if (haveVectors(kind)) {
            return kind;
        }
    }
    return Vectors::Narrow;
}

bool SpectrumCalculator::useVectors(Vectors kind)
{
    if (!haveVectors(kind)) {
        return false;
    }
    vectors_ = kind;
    return true;
}

int16_t SpectrumCalculator::setExponent(int16_t exponent)
{
    if (exponent < 2 || exponent > maxExponent) {
        return -1;
    }
    fftExponent = exponent;
    fftSize = static_cast<int16_t>(1 << exponent);
    binCount = static_cast<int16_t>(fftSize / 2);
    computeWindowTable();
    return 0;
}

int16_t SpectrumCalculator::setWindow(int16_t type)
{
    // Only the six known weightings exist; any other type keeps the one in force.
    if (type >= 0 && type <= kLastWindowType) {
        windowType = type;
    }
    computeWindowTable();
    return windowType;
}

void SpectrumCalculator::computeWindowTable()
{
    const int n = fftSize;
    const double twoPi = 8.0 * std::atan(1.0);
    const double a = twoPi / (n - 1);
    const double b = twoPi / n;
    for (int i = 0; i < n; ++i) {
        double w = 1.0;
        switch (windowType) {
        case 1:
            w = 0.54f - 0.46f * std::cos(i * a);
            break;
        case 2:
            w = 0.5f - 0.5f * std::cos(i * a);
            break;
        case 3: {
            const double x = 2.0 / (n - 1);
            w = (i <= (n - 1) / 2) ? x * i : 2.0 - x * i;
            break;
        }
        case 4:
            w = 0.42f - 0.5f * std::cos(i * a) + 0.08f * std::cos(2 * i * a);
            break;
        case 5:
            w = 0.35875f - 0.48829f * std::cos(i * b) + 0.14128f * std::cos(2 * i * b) -
                0.01168f * std::cos(3 * i * b);
            break;
        default:
            return; // no weighting: the table is not used
        }
        windowTable[i] = static_cast<float>(w);
    }
}

void SpectrumCalculator::setScaling(float gain, float offset, float scale)
{
    inputGain = gain > 0.0f ? gain : 1.0f;
    inputOffset = offset;
    inputScale = scale > 0.0f ? scale : 1.0f;
    const float v = (fullScalePower + inputOffset) * inputScale;
    fullScalePower = v * v / loadOhms;
}

void SpectrumCalculator::transform(float *re, float *im, int16_t exponent) const
{
    if (exponent < 2 || exponent > maxExponent) {
        return; // outside the sizes the twiddle table covers
    }
#if defined(TRAXIS_WIDE_VECTORS)
    if (vectors_ == Vectors::Widest && exponent >= 6) {
        calcspec_fft::transformWidest(*tables_, re, im, exponent, scratchRe_, scratchIm_);
        return;
    }
    if (vectors_ == Vectors::Wide && exponent >= 6) {
        calcspec_fft::transformWide(*tables_, re, im, exponent, scratchRe_, scratchIm_);
        return;
    }
#endif
    if (exponent >= 5) {
        calcspec_fft::transformNarrow(*tables_, re, im, exponent, scratchRe_, scratchIm_);
        return;
    }
    smallTransform(re, im, exponent, stageTwiddleRe_.data(), stageTwiddleIm_.data());
}

float *SpectrumCalculator::compute(const int16_t *samples)
{
    return computeFrom([this, samples](int i) {
        const float inner = inputGain * static_cast<float>(samples[i]) + inputOffset;
        return inputScale * inner;
    });
}

float *SpectrumCalculator::compute(const float *volts)
{
    return computeFrom([volts](int i) { return volts[i]; });
}

template <typename Volts>
float *SpectrumCalculator::computeFrom(Volts volts)
{
    const int n = fftSize;
    const int bins = binCount;

    if (averagingMode != 0 && averageCount < kAverageLimit) {
        ++averageCount;
    }
    if (averageCount <= 0) {
        averageCount = 1;
    }
    if (averageCount == 1) {
        for (int k = 0; k < bins; ++k) {
            binAccum[k] = 0.0f;
        }
    }

    // The weighting is applied in the same pass as the scaling: the same products, read once.
    float sum = 0.0f;
    const bool weighted = windowType != 0;
    for (int i = 0; i < n; ++i) {
        const float v = volts(i);
        sum += v * v;
        realPart[i] = weighted ? v * windowTable[i] : v;
        imagPart[i] = weighted ? 0.0f * windowTable[i] : 0.0f;
    }
    signalPower = sum / (static_cast<float>(n) * loadOhms);

    transform(realPart, imagPart, fftExponent);

    if (phaseEnabled) {
        for (int k = 0; k < bins; ++k) {
            const float r = realPart[k];
            const float q = imagPart[k];
            binPhase[k] = (r != 0.0f && q != 0.0f)
                              ? static_cast<float>(std::atan2(static_cast<double>(q),
                                                              static_cast<double>(r)))
                              : 0.0f;
        }
    }

    // N^2 is a power of two, and no square of a float comes near the ends of double's range:
    // multiplying by its inverse gives exactly the quotient.
    const double inverseNSquared = 1.0 / (static_cast<double>(n) * static_cast<double>(n));
    for (int k = 0; k < bins; ++k) {
        const double r = realPart[k];
        const double q = imagPart[k];
        binPower[k] = static_cast<float>((r * r + q * q) * inverseNSquared);
    }
    float rawSum = 0.0f;
    for (int k = 0; k < bins; ++k) {
        rawSum += binPower[k];
    }

    // An input that is zero throughout (or that the window zeroes) has no spectrum: the bins
    // then hold zeros instead of 0/0.
    const float g = rawSum > 0.0f ? signalPower / rawSum : 0.0f;

    if (averagingMode == 0) {
        for (int k = 0; k < bins; ++k) {
            binPower[k] = g * binPower[k];
        }
    } else if (averagingMode > 0) {
        const float count = static_cast<float>(averageCount);
        for (int k = 0; k < bins; ++k) {
            binAccum[k] += g * binPower[k];
            binPower[k] = binAccum[k] / count;
        }
    } else {
        for (int k = 0; k < bins; ++k) {
            const float q = g * binPower[k];
            if (q > binAccum[k]) {
                binAccum[k] = q;
                binPower[k] = q;
            } else {
                binPower[k] = binAccum[k];
            }
        }
    }
    return binPower;
}

void SpectrumCalculator::band(float f1, float f2, float fMax)
{
    const float lo = f1 < f2 ? f1 : f2;
    const float hi = f1 < f2 ? f2 : f1;
    const float df = fMax / static_cast<float>(binCount);
    // Cursor frequencies may lie outside the spectrum shown (a sample rate changed since they
    // were set): the indices are kept inside the bins.
    auto binIndex = [this, df](float f) {
        const float x = f / df - 0.5f;
        if (!(x > 0.0f)) {
            return 0; // also NaN, from a zero fMax
        }
        if (x >= static_cast<float>(binCount - 1)) {
            return binCount - 1;
        }
        return static_cast<int>(x);
    };
    const int i0 = binIndex(lo);
    const int i1 = binIndex(hi);

    float inBand = 0.0f;
    for (int i = i0; i <= i1; ++i) {
        inBand += binPower[i];
    }
    float all = 0.0f;
    for (int i = 0; i < binCount; ++i) {
        all += binPower[i];
    }
    totalPower = all == 0.0f ? 1.0f : all;
    bandPower = inBand == 0.0f ? 1.0f : inBand;
}

void calcspec_fft::transformNarrow(const Tables &tables, float *re, float *im, int exponent,
                                   float *scratchRe, float *scratchIm)
{
    runTransform<Float4, 4>(tables, re, im, exponent, scratchRe, scratchIm);
}

SpectrumCalculator &spectrumCalculator()
{
    static SpectrumCalculator calculator;
    return calculator;
}

namespace {
// The calculator exists from start-up, before the first window opens.
[[maybe_unused]] SpectrumCalculator &startupCalculator = spectrumCalculator();
} // namespace
