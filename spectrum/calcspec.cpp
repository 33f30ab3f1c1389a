// The spectrum calculator. Single precision throughout, as the results on screen and in the
// clipboard must not depend on the machine: the transform gives exactly the floats of a plain
// radix-2 decimation in time with a per-stage twiddle recurrence. This file is compiled
// without fused multiply-add contraction, which would change the rounding.
#include "spectrum/calcspec.h"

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

float *allocateOrExit(int count)
{
    float *p = new (std::nothrow) float[count]();
    if (p == nullptr) {
        std::_Exit(-2); // no memory for the spectrum arrays: end at once, as the program must
    }
    return p;
}

unsigned reverseBits(unsigned i, int bits)
{
    unsigned j = 0;
    for (int b = 0; b < bits; ++b) {
        j = (j << 1) | (i & 1u);
        i >>= 1;
    }
    return j;
}

typedef float Float4 __attribute__((vector_size(16)));
typedef float Float8 __attribute__((vector_size(32)));

// Vectors travel by reference only: by value their passing would depend on the target.
template <typename V> inline void loadLanes(V &v, const float *p)
{
    std::memcpy(&v, p, sizeof(V));
}

template <typename V> inline void storeLanes(float *p, const V &v)
{
    std::memcpy(p, &v, sizeof(V));
}

template <typename V>
inline void butterfly(V &xr, V &xi, V &yr, V &yi, const V &wr, const V &wi)
{
    const V tr = yr * wr - yi * wi;
    const V ti = yi * wr + yr * wi;
    yr = xr - tr;
    xr = xr + tr;
    yi = xi - ti;
    xi = xi + ti;
}

// One stage of butterflies over blocks of 2h points. The twiddles w[0..h-1] are those of the
// recurrence; every butterfly of a stage touches its own pair of points, so running the blocks
// in the outer position and the twiddles in the inner one changes no result. Lanes of a vector
// do exactly the float operations of one scalar butterfly each.
template <typename V, int Lanes>
inline void butterflyLanes(float *re, float *im, int n, int h, const float *wre,
                           const float *wim)
{
    for (int b = 0; b < n; b += 2 * h) {
        for (int j = 0; j < h; j += Lanes) {
            float *r = re + b + j;
            float *q = im + b + j;
            V xr, xi, yr, yi, wr, wi;
            loadLanes(xr, r), loadLanes(xi, q);
            loadLanes(yr, r + h), loadLanes(yi, q + h);
            loadLanes(wr, wre + j), loadLanes(wi, wim + j);
            butterfly(xr, xi, yr, yi, wr, wi);
            storeLanes(r, xr), storeLanes(q, xi);
            storeLanes(r + h, yr), storeLanes(q + h, yi);
        }
    }
}

// Stages s and s + 1 in one pass over blocks of 4h points (h = 2^s): the butterflies of
// stage s + 1 only read results of stage s from their own block, so each quarter block is
// loaded once and both stages' float operations run on it unchanged.
template <typename V, int Lanes>
inline void butterflyPairLanes(float *re, float *im, int n, int h, const float *w1re,
                               const float *w1im, const float *w2re, const float *w2im)
{
    for (int b = 0; b < n; b += 4 * h) {
        for (int j = 0; j < h; j += Lanes) {
            float *r = re + b + j;
            float *q = im + b + j;
            V ar, ai, br, bi, cr, ci, dr, di, w1r, w1i, w2r, w2i, w3r, w3i;
            loadLanes(ar, r), loadLanes(ai, q);
            loadLanes(br, r + h), loadLanes(bi, q + h);
            loadLanes(cr, r + 2 * h), loadLanes(ci, q + 2 * h);
            loadLanes(dr, r + 3 * h), loadLanes(di, q + 3 * h);
            loadLanes(w1r, w1re + j), loadLanes(w1i, w1im + j);
            loadLanes(w2r, w2re + j), loadLanes(w2i, w2im + j);
            loadLanes(w3r, w2re + h + j), loadLanes(w3i, w2im + h + j);
            butterfly(ar, ai, br, bi, w1r, w1i);
            butterfly(cr, ci, dr, di, w1r, w1i);
            butterfly(ar, ai, cr, ci, w2r, w2i);
            butterfly(br, bi, dr, di, w3r, w3i);
            storeLanes(r, ar), storeLanes(q, ai);
            storeLanes(r + h, br), storeLanes(q + h, bi);
            storeLanes(r + 2 * h, cr), storeLanes(q + 2 * h, ci);
            storeLanes(r + 3 * h, dr), storeLanes(q + 3 * h, di);
        }
    }
}

// Stages s = first .. exponent - 1, two at a time where two remain. `Stages` gives the
// twiddles of stage s at offset 2^s - 1.
template <typename Narrow, typename Wide, int WideLanes>
inline void runStages(float *re, float *im, int n, int first, const float *wre, const float *wim)
{
    int s = first;
    while ((1 << s) < n) {
        const int h = 1 << s;
        const float *w1re = wre + h - 1, *w1im = wim + h - 1;
        if ((2 * h) < n) {
            const float *w2re = wre + 2 * h - 1, *w2im = wim + 2 * h - 1;
            if (h >= WideLanes) {
                butterflyPairLanes<Wide, WideLanes>(re, im, n, h, w1re, w1im, w2re, w2im);
            } else {
                butterflyPairLanes<Narrow, 4>(re, im, n, h, w1re, w1im, w2re, w2im);
            }
            s += 2;
        } else {
            if (h >= WideLanes) {
                butterflyLanes<Wide, WideLanes>(re, im, n, h, w1re, w1im);
            } else {
                butterflyLanes<Narrow, 4>(re, im, n, h, w1re, w1im);
            }
            s += 1;
        }
    }
}

void butterflyStages(float *re, float *im, int n, const float *wre, const float *wim)
{
    runStages<Float4, Float4, 4>(re, im, n, 2, wre, wim);
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void butterflyStagesWide(float *re, float *im, int n,
                                                         const float *wre, const float *wim)
{
    runStages<Float4, Float8, 8>(re, im, n, 2, wre, wim);
}

bool haveWideVectors()
{
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

// The first two stages have one and two twiddles: (1, 0) and (1, 0), (0, -1). They are run
// together over groups of four points with the same multiplications as the general stage, so
// signed zeros and non-finite values come out as they would there. Point i of the output is
// read from point order[i] of the input (the bit reversal), or from point i without an order;
// input and output may be the same arrays only without an order.
void firstTwoStages(const float *srcRe, const float *srcIm, const uint16_t *order, float *re,
                    float *im, int n, const float *w1re, const float *w1im)
{
    const float w0r = 1.0f;
    const float w0i = 0.0f;
    for (int b = 0; b < n; b += 4) {
        float r[4];
        float q[4];
        for (int k = 0; k < 4; ++k) {
            const int from = order ? order[b + k] : b + k;
            r[k] = srcRe[from];
            q[k] = srcIm[from];
        }
        for (int k = 0; k < 4; k += 2) {
            const float tr = r[k + 1] * w0r - q[k + 1] * w0i;
            const float ti = q[k + 1] * w0r + r[k + 1] * w0i;
            r[k + 1] = r[k] - tr;
            r[k] = r[k] + tr;
            q[k + 1] = q[k] - ti;
            q[k] = q[k] + ti;
        }
        for (int j = 0; j < 2; ++j) {
            const float tr = r[j + 2] * w1re[j] - q[j + 2] * w1im[j];
            const float ti = q[j + 2] * w1re[j] + r[j + 2] * w1im[j];
            r[j + 2] = r[j] - tr;
            r[j] = r[j] + tr;
            q[j + 2] = q[j] - ti;
            q[j] = q[j] + ti;
        }
        for (int k = 0; k < 4; ++k) {
            re[b + k] = r[k];
            im[b + k] = q[k];
        }
    }
}

} // namespace

SpectrumCalculator::SpectrumCalculator()
{
    realPart = allocateOrExit(capacity);
    imagPart = allocateOrExit(capacity);
    windowTable = allocateOrExit(capacity);
    binPower = allocateOrExit(capacity / 2);
    binPhase = allocateOrExit(capacity / 2);
    binAccum = allocateOrExit(capacity / 2);

    // Stage s uses 2^s twiddles; stage s sits at offset 2^s - 1. The recurrence does not
    // depend on N, so one table serves every size.
    stageTwiddleRe_.assign(capacity, 0.0f);
    stageTwiddleIm_.assign(capacity, 0.0f);
    for (int s = 0; (1 << s) < capacity; ++s) {
        const float c = static_cast<float>(kTwiddlePairs[s][0]);
        const float t = static_cast<float>(kTwiddlePairs[s][1]);
        float wr = 1.0f;
        float wi = 0.0f;
        const int base = (1 << s) - 1;
        for (int j = 0; j < (1 << s); ++j) {
            stageTwiddleRe_[base + j] = wr;
            stageTwiddleIm_[base + j] = wi;
            const float nr = wr * c - wi * t;
            wi = wi * c + wr * t;
            wr = nr;
        }
    }
    bitReversed_.reserve(capacity);
    scratchRe_.assign(capacity, 0.0f);
    scratchIm_.assign(capacity, 0.0f);

    fftSize = capacity;
    fftExponent = maxExponent;
    binCount = static_cast<int16_t>(capacity / 2);
    setWindow(5);
    setExponent(8);
}

SpectrumCalculator::~SpectrumCalculator()
{
    delete[] realPart;
    delete[] imagPart;
    delete[] windowTable;
    delete[] binPower;
    delete[] binPhase;
    delete[] binAccum;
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
    computeBitReversal();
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

void SpectrumCalculator::computeBitReversal()
{
    bitReversed_.resize(static_cast<size_t>(fftSize));
    for (unsigned i = 0; i < static_cast<unsigned>(fftSize); ++i) {
        bitReversed_[i] = static_cast<uint16_t>(reverseBits(i, fftExponent));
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
    const int n = 1 << exponent;
    const float *w1re = &stageTwiddleRe_[1];
    const float *w1im = &stageTwiddleIm_[1];
    if (exponent == fftExponent) {
        // The reversal is an exchange of pairs, so reading every point from its reversed
        // index gives the same order; gathered into scratch it costs no scattered writes.
        float *sr = scratchRe_.data();
        float *si = scratchIm_.data();
        firstTwoStages(re, im, bitReversed_.data(), sr, si, n, w1re, w1im);
        std::memcpy(re, sr, static_cast<size_t>(n) * sizeof(float));
        std::memcpy(im, si, static_cast<size_t>(n) * sizeof(float));
    } else {
        for (unsigned i = 0; i < static_cast<unsigned>(n); ++i) {
            const unsigned j = reverseBits(i, exponent);
            if (i < j) {
                std::swap(re[i], re[j]);
                std::swap(im[i], im[j]);
            }
        }
        firstTwoStages(re, im, nullptr, re, im, n, w1re, w1im);
    }
#if defined(__x86_64__)
    if (haveWideVectors()) {
        butterflyStagesWide(re, im, n, stageTwiddleRe_.data(), stageTwiddleIm_.data());
        return;
    }
#endif
    butterflyStages(re, im, n, stageTwiddleRe_.data(), stageTwiddleIm_.data());
}

float *SpectrumCalculator::compute(const int16_t *samples)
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

    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const float inner = inputGain * static_cast<float>(samples[i]) + inputOffset;
        const float v = inputScale * inner;
        realPart[i] = v;
        imagPart[i] = 0.0f;
        sum += v * v;
    }
    signalPower = sum / (static_cast<float>(n) * loadOhms);

    if (windowType != 0) {
        for (int i = 0; i < n; ++i) {
            realPart[i] *= windowTable[i];
            imagPart[i] *= windowTable[i];
        }
    }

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

    const double nSquared = static_cast<double>(n) * static_cast<double>(n);
    float rawSum = 0.0f;
    for (int k = 0; k < bins; ++k) {
        const double r = realPart[k];
        const double q = imagPart[k];
        binPower[k] = static_cast<float>((r * r + q * q) / nSquared);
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

SpectrumCalculator &spectrumCalculator()
{
    static SpectrumCalculator calculator;
    return calculator;
}

namespace {
// The calculator exists from start-up, before the first window opens.
[[maybe_unused]] SpectrumCalculator &startupCalculator = spectrumCalculator();
} // namespace
