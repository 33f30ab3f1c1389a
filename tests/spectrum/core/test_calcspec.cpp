// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/core/calcspec.h"

#include "fft_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>

namespace {

// Checks the spectrum calculator against results worked out separately. The exact tests repeat its
// single-precision steps around plainTransform and compare memory, for each vector kind the
// machine can run. The tolerance tests use referenceSpectrum, which goes through a
// double-precision DFT, or values that follow by hand from a simple input. Other tests pin down
// how size, window, scaling, averaging and band limits behave at their edges. Each test builds its
// own calculator, so settings do not carry over between them.
const double kPi = std::acos(-1.0);

// cycles counts periods over the whole block, so a whole number lands on the bin of that index and
// a fraction falls between two bins. A phase of pi/2 turns the sine into a cosine. The sum of dc
// and amplitude must fit in 16 bits, since the cast does not clamp.
std::vector<int16_t> sineCodes(int n, double cycles, double amplitude, double dc = 0.0,
                               double phase = 0.0)
{
    std::vector<int16_t> codes(n);
    for (int i = 0; i < n; ++i) {
        codes[i] = static_cast<int16_t>(
            std::lround(dc + amplitude * std::sin(2.0 * kPi * cycles * i / n + phase)));
    }
    return codes;
}

// The generator is seeded afresh on each call, so the same n and seed give the same block again.
// The averaging test relies on this to replay its blocks.
std::vector<int16_t> randomCodes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> dist(-128, 127);
    std::vector<int16_t> codes(n);
    for (auto &c : codes) {
        c = static_cast<int16_t>(dist(gen));
    }
    return codes;
}

// Window weights written from their definitions, in double precision.
double referenceWeight(int type, int i, int n)
{
    // Types 1 to 4 divide by n - 1 and are symmetric, with their two ends alike. Type 5 divides by
    // n and is periodic, so its peak falls exactly on n / 2.
    const double a = 2.0 * kPi / (n - 1);
    const double b = 2.0 * kPi / n;
    switch (type) {
    case 1: return 0.54 - 0.46 * std::cos(i * a);
    case 2: return 0.5 - 0.5 * std::cos(i * a);
    // For n = 512 the rising branch ends at i = 255 with 510/511, and the falling branch starts at
    // 256 with 2 - 512/511, which is the same value.
    case 3: return i <= (n - 1) / 2 ? 2.0 * i / (n - 1) : 2.0 - 2.0 * i / (n - 1);
    case 4: return 0.42 - 0.5 * std::cos(i * a) + 0.08 * std::cos(2 * i * a);
    case 5:
        return 0.35875 - 0.48829 * std::cos(i * b) + 0.14128 * std::cos(2 * i * b) -
               0.01168 * std::cos(3 * i * b);
    default: return 1.0;
    }
}

// The normalised spectrum the calculator should give, computed independently in double.
std::vector<double> referenceSpectrum(const std::vector<int16_t> &codes, int window, double gain,
                                      double offset, double scale, double loadOhms)
{
    const int n = static_cast<int>(codes.size());
    std::vector<double> x(n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = scale * (gain * codes[i] + offset);
        // The power is summed before the weight is applied, so the window does not lower the level
        // the bins are scaled to.
        sum += v * v;
        x[i] = v * referenceWeight(window, i, n);
    }
    std::vector<double> p = referencePowerDft(x);
    const double total = std::accumulate(p.begin(), p.end(), 0.0);
    for (double &bin : p) {
        // Rescales the bins so that they add up to the mean square of the unweighted input over
        // the load. The total must not be zero here, so this helper needs a block that keeps some
        // power after windowing.
        bin *= (sum / (n * loadOhms)) / total;
    }
    return p;
}

// Returns a copy, so a spectrum saved by a test survives the next compute.
std::vector<float> bins(const SpectrumCalculator &calc)
{
    return std::vector<float>(calc.binPower, calc.binPower + calc.binCount);
}

// The 0.0 start value makes the running sum a double although the elements are floats.
double sumOf(const std::vector<float> &v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}

TEST(SpectrumCalculator, StartsAt256PointsWithBlackmanHarris)
{
    SpectrumCalculator calc;
    EXPECT_EQ(calc.fftSize, 256);
    EXPECT_EQ(calc.binCount, 128);
    EXPECT_EQ(calc.fftExponent, 8);
    EXPECT_EQ(calc.windowType, 5);
    EXPECT_EQ(calc.capacity, 8192);
    EXPECT_EQ(calc.averagingMode, 0);
    EXPECT_EQ(calc.averageCount, 0);
    EXPECT_FLOAT_EQ(calc.loadOhms, 600.0f);
    // Blackman-Harris has period N: its peak of 1.0 sits at N/2.
    EXPECT_NEAR(calc.windowTable[128], 1.0, 1e-6);
    // Repeated calls must hand out one shared object.
    EXPECT_EQ(&spectrumCalculator(), &spectrumCalculator());
}

// Ordered from narrowest to widest. vectorKinds keeps this order, which is why a test may take its
// last element as the widest kind available.
constexpr SpectrumCalculator::Vectors kAllKinds[] = {SpectrumCalculator::Vectors::Narrow,
                                                     SpectrumCalculator::Vectors::Wide,
                                                     SpectrumCalculator::Vectors::Widest};

// The vector kinds this machine can run: the wide one needs AVX2, the widest AVX-512.
std::vector<SpectrumCalculator::Vectors> vectorKinds()
{
    std::vector<SpectrumCalculator::Vectors> kinds;
    for (SpectrumCalculator::Vectors kind : kAllKinds) {
        if (SpectrumCalculator::haveVectors(kind)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

const char *kindName(SpectrumCalculator::Vectors kind)
{
    switch (kind) {
    case SpectrumCalculator::Vectors::Wide: return "wide";
    case SpectrumCalculator::Vectors::Widest: return "widest";
    default: return "narrow";
    }
}

TEST(SpectrumCalculator, TransformGivesThePlainAlgorithmsFloatsBitForBit)
{
    SpectrumCalculator calc;
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> dist(-300.0f, 300.0f);
    for (SpectrumCalculator::Vectors kind : vectorKinds()) {
        ASSERT_TRUE(calc.useVectors(kind));
        // Exponents 2 to 13 are the whole range that setExponent accepts, from 4 to 8192 points.
        for (int16_t m = 2; m <= 13; ++m) {
            const int n = 1 << m;
            std::vector<float> re(n), im(n);
            for (int i = 0; i < n; ++i) {
                re[i] = dist(gen);
                // Every third imaginary input is a negative zero and the others stay within 0.3 of
                // zero. The memory comparison below tells -0.0 from 0.0, which == would not.
                im[i] = (i % 3 == 0) ? -0.0f : dist(gen) * 1e-3f;
            }
            re[n / 2] = 1e-41f; // subnormal input, and signed zeros among the twiddles' products
            re[1] = -0.0f;
            // The plain transform overwrites its input, so it gets copies, and re and im stay
            // intact for both passes below.
            std::vector<float> plainRe = re, plainIm = im;
            plainTransform(plainRe.data(), plainIm.data(), m);
            // Arrays of the test's own, and the calculator's, at the size in force or another.
            for (bool own : {false, true}) {
                // With the test's own arrays the calculator is set to a different size, 8 or, when
                // m is 8, 9. The transform must then follow the exponent it is passed and not the
                // size in force.
                ASSERT_EQ(calc.setExponent(own ? m : (m == 8 ? 9 : 8)), 0);
                std::vector<float> copyRe = re, copyIm = im;
                float *fastRe = own ? calc.realPart : copyRe.data();
                float *fastIm = own ? calc.imagPart : copyIm.data();
                std::copy(re.begin(), re.end(), fastRe);
                std::copy(im.begin(), im.end(), fastIm);
                calc.transform(fastRe, fastIm, m);
                EXPECT_EQ(std::memcmp(fastRe, plainRe.data(), n * sizeof(float)), 0)
                    << kindName(kind) << " N = " << n << (own ? " own arrays" : "");
                EXPECT_EQ(std::memcmp(fastIm, plainIm.data(), n * sizeof(float)), 0)
                    << kindName(kind) << " N = " << n << (own ? " own arrays" : "");
            }
        }
    }
}

TEST(SpectrumCalculator, WiderVectorsOnlyWhereTheProcessorHasThem)
{
    SpectrumCalculator calc;
    // A new calculator takes the widest kind there is.
    const std::vector<SpectrumCalculator::Vectors> kinds = vectorKinds();
    EXPECT_EQ(calc.vectorsInUse(), kinds.back());
    EXPECT_EQ(SpectrumCalculator::machineVectors(), kinds.back());
    for (SpectrumCalculator::Vectors kind : kAllKinds) {
        // Remembered because a refused request must leave the kind in use unchanged.
        const SpectrumCalculator::Vectors before = calc.vectorsInUse();
        const bool have = SpectrumCalculator::haveVectors(kind);
        EXPECT_EQ(calc.useVectors(kind), have) << kindName(kind);
        EXPECT_EQ(calc.vectorsInUse(), have ? kind : before) << kindName(kind);
    }
}

// compute on the calculator's own arrays gives the floats of the plain steps: scaling, window,
// the plain transform, power and normalisation.
TEST(SpectrumCalculator, ComputeGivesThePlainStepsFloatsBitForBit)
{
    SpectrumCalculator calc;
    // The gain is 5/128 and the offset 1/8, both exact in binary, as is the scale, so scaling
    // codes of -128 to 127 brings in no rounding.
    const float gain = 0.0390625f, offset = 0.125f, scale = 10.0f;
    calc.setScaling(gain, offset, scale);
    for (SpectrumCalculator::Vectors kind : vectorKinds()) {
        ASSERT_TRUE(calc.useVectors(kind));
        for (int16_t m = 8; m <= 13; ++m) {
            const int n = 1 << m;
            const std::vector<int16_t> codes = randomCodes(n, static_cast<unsigned>(m));
            ASSERT_EQ(calc.setExponent(m), 0);
            // The remainder takes the values 2, 3, 4, 5, 0 and 1 as m goes from 8 to 13, so the
            // six sizes between them cover all six windows.
            ASSERT_EQ(calc.setWindow(static_cast<int16_t>(m % 6)), m % 6);
            calc.compute(codes.data());

            std::vector<float> re(n), im(n, 0.0f);
            float sum = 0.0f;
            for (int i = 0; i < n; ++i) {
                const float inner = gain * static_cast<float>(codes[i]) + offset;
                re[i] = scale * inner;
                // Summed in index order, in single precision and before weighting. Another order
                // could round differently and break the exact comparison of signalPower.
                sum += re[i] * re[i];
                // Window 0 applies no weights at all, so the table is not consulted for it.
                if (m % 6 != 0) {
                    re[i] *= calc.windowTable[i];
                    im[i] *= calc.windowTable[i];
                }
            }
            // 600 ohms is the load a new calculator starts with, and this test leaves it alone.
            const float signal = sum / (static_cast<float>(n) * 600.0f);
            plainTransform(re.data(), im.data(), m);
            std::vector<float> want(n / 2);
            float rawSum = 0.0f;
            for (int k = 0; k < n / 2; ++k) {
                // The squares and the division are done in double and rounded to float once per
                // bin. Squaring in float would round earlier and could change the last bit.
                const double r = re[k], q = im[k];
                want[k] = static_cast<float>((r * r + q * q) / (double(n) * double(n)));
                rawSum += want[k];
            }
            for (float &bin : want) {
                // The ratio is formed first and then multiplied in. Grouping the factors
                // differently could round to another float.
                bin = (signal / rawSum) * bin;
            }
            EXPECT_EQ(calc.signalPower, signal) << kindName(kind) << " N = " << n;
            EXPECT_EQ(std::memcmp(calc.binPower, want.data(), want.size() * sizeof(float)), 0)
                << kindName(kind) << " N = " << n;
        }
    }
}

TEST(SpectrumCalculator, SpectrumMatchesDoubleReferenceUnderEveryWindow)
{
    SpectrumCalculator calc;
    const float gain = 0.0390625f, offset = 0.125f, scale = 10.0f;
    for (int16_t m : {8, 10}) {
        const int n = 1 << m;
        // 17.3 cycles fall between bins 17 and 18, so power leaks into the neighbours and the
        // windows give visibly different spectra.
        std::vector<int16_t> codes = sineCodes(n, 17.3, 90.0, 5.0);
        for (int i = 0; i < n; ++i) {
            // Adds a repeating pattern between -5 and 5: the first three samples get -5, 5 and 4.
            // The block is then no longer a pure tone.
            codes[i] = static_cast<int16_t>(codes[i] + (i * 7919) % 11 - 5);
        }
        for (int16_t window = 0; window <= 5; ++window) {
            ASSERT_EQ(calc.setExponent(m), 0);
            ASSERT_EQ(calc.setWindow(window), window);
            calc.setScaling(gain, offset, scale);
            calc.compute(codes.data());
            const std::vector<double> want =
                referenceSpectrum(codes, window, gain, offset, scale, 600.0);
            const std::vector<float> got = bins(calc);
            const double total = std::accumulate(want.begin(), want.end(), 0.0);
            for (int k = 0; k < n / 2; ++k) {
                // The tolerance is a share of the total and not of the bin, because a nearly empty
                // bin still carries rounding errors from the strong ones.
                ASSERT_NEAR(got[k], want[k], 1e-5 * total)
                    << "N = " << n << " window " << window << " bin " << k;
            }
            // Normalisation: the bins add up to the power of the unwindowed input.
            EXPECT_NEAR(sumOf(got), calc.signalPower, 1e-5 * calc.signalPower)
                << "window " << window;
        }
    }
}

TEST(SpectrumCalculator, SineOnABinCentreAndConstantInput)
{
    SpectrumCalculator calc;
    calc.setWindow(0);
    calc.setScaling(1.0f, 0.0f, 1.0f);

    // Ten whole cycles without a window leave no leakage, so nearly all power sits in bin 10. The
    // large amplitude keeps the error from rounding to integer codes relatively small.
    std::vector<int16_t> sine = sineCodes(256, 10.0, 20000.0);
    calc.compute(sine.data());
    std::vector<float> got = bins(calc);
    EXPECT_GT(got[10], 0.99999 * sumOf(got));
    EXPECT_NEAR(sumOf(got), calc.signalPower, 1e-6 * calc.signalPower);

    std::vector<int16_t> constant(256, 1234);
    calc.compute(constant.data());
    got = bins(calc);
    EXPECT_NEAR(got[0], calc.signalPower, 1e-6 * calc.signalPower);
    // The mean square of a constant is its own square: 1234 * 1234 / 600 is about 2537.9.
    EXPECT_NEAR(calc.signalPower, 1234.0 * 1234.0 / 600.0, 1e-5 * calc.signalPower);
    for (int k = 1; k < 128; ++k) {
        // Equal inputs cancel exactly in the butterflies' subtractions, so these bins can be
        // compared with zero without a tolerance.
        EXPECT_EQ(got[k], 0.0f) << k;
    }
}

TEST(SpectrumCalculator, ExponentsOutsideTheTablesAreRejected)
{
    SpectrumCalculator calc;
    // Window 2 differs from the initial type 5, so a rejected call that fell back to the defaults
    // would show up in the type and the table.
    calc.setWindow(2);
    const std::vector<float> before(calc.windowTable, calc.windowTable + 256);
    // 1 and 14 are the nearest values on either side of the accepted range. A rejected exponent
    // must leave size, bin count, window type and table as they were.
    for (int16_t bad : {1, 14, 0, -3}) {
        EXPECT_EQ(calc.setExponent(bad), -1) << bad;
        EXPECT_EQ(calc.fftSize, 256);
        EXPECT_EQ(calc.fftExponent, 8);
        EXPECT_EQ(calc.binCount, 128);
        EXPECT_EQ(calc.windowType, 2);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), calc.windowTable));
    EXPECT_EQ(calc.setExponent(2), 0);
    EXPECT_EQ(calc.fftSize, 4);
    EXPECT_EQ(calc.setExponent(13), 0);
    // 2^13 is 8192 points, the calculator's capacity, which gives 4096 bins.
    EXPECT_EQ(calc.binCount, 4096);
}

TEST(SpectrumCalculator, WindowTablesFollowTheSizeAndTheRememberedType)
{
    SpectrumCalculator calc;
    for (int16_t type = 1; type <= 5; ++type) {
        calc.setWindow(type);
        // Only the size changes here, so the table must be rebuilt for 512 points from the type
        // set just before.
        ASSERT_EQ(calc.setExponent(9), 0);
        // -1 selects no window, and the return value then reports the type in force.
        EXPECT_EQ(calc.setWindow(-1), type);
        // Both ends and the two middle samples, where an error in the divisor or in the peak's
        // position shows.
        for (int i : {0, 1, 255, 256, 511}) {
            EXPECT_NEAR(calc.windowTable[i], referenceWeight(type, i, 512), 1e-6)
                << "type " << type << " i " << i;
        }
        // Back to 256 points, so that the next round again changes the size after choosing the
        // type. The later checks also need 256.
        calc.setExponent(8);
    }
    // An unknown type keeps the window in force.
    EXPECT_EQ(calc.setWindow(9), 5);

    // Window 0 leaves the input unweighted, whatever the table holds.
    calc.setWindow(0);
    calc.setScaling(1.0f, 0.0f, 1.0f);
    std::vector<int16_t> codes = randomCodes(256, 3);
    calc.compute(codes.data());
    const std::vector<float> got = bins(calc);
    const std::vector<double> want = referenceSpectrum(codes, 0, 1.0, 0.0, 1.0, 600.0);
    for (int k = 0; k < 128; ++k) {
        EXPECT_NEAR(got[k], want[k], 1e-6 * calc.signalPower) << k;
    }
}

TEST(SpectrumCalculator, ScalingReplacesNonPositiveFactorsAndGivesFullScalePower)
{
    SpectrumCalculator calc;
    calc.fullScalePower = 5.0f; // full-scale volts, turned into watts
    // The gain of 0 and the scale of -2 both become 1, while the offset is kept. Full scale is
    // then (5 + 1) * 1 = 6 V, and 36 / 600 gives 0.06 W.
    calc.setScaling(0.0f, 1.0f, -2.0f);
    EXPECT_EQ(calc.inputGain, 1.0f);
    EXPECT_EQ(calc.inputOffset, 1.0f);
    EXPECT_EQ(calc.inputScale, 1.0f);
    EXPECT_FLOAT_EQ(calc.fullScalePower, 36.0f / 600.0f);

    // The field has to be set again, because the call above replaced the volts in it with watts.
    calc.fullScalePower = 5.0f;
    calc.setScaling(0.02f, 0.0f, 10.0f);
    // The gain has no part in full scale: (5 + 0) * 10 = 50 V, and 50 squared is 2500.
    EXPECT_FLOAT_EQ(calc.fullScalePower, 2500.0f / 600.0f);
    std::vector<int16_t> codes(256, 100); // 2 V times probe 10
    calc.setWindow(0);
    calc.compute(codes.data());
    // 100 * 0.02 * 10 is 20 V, hence 400 / 600 W.
    EXPECT_NEAR(calc.signalPower, 400.0 / 600.0, 1e-5);
}

TEST(SpectrumCalculator, AverageGivesTheMeanAndPeakHoldNeverFalls)
{
    SpectrumCalculator calc;
    calc.setScaling(1.0f, 0.0f, 1.0f);
    // Holds the spectrum of each seed on its own, from which the expected means and peaks below
    // are built.
    std::vector<std::vector<float>> single;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<int16_t> codes = randomCodes(256, seed);
        calc.compute(codes.data());
        single.push_back(bins(calc));
    }
    // Instantaneous mode does not count.
    EXPECT_EQ(calc.averageCount, 1);

    calc.averagingMode = 1;
    // A count of 0 starts a new mean: the first block must replace the bins left by the
    // instantaneous runs, not blend with them.
    calc.averageCount = 0;
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<int16_t> codes = randomCodes(256, seed);
        calc.compute(codes.data());
        EXPECT_EQ(calc.averageCount, static_cast<int16_t>(seed));
        for (int k = 0; k < 128; ++k) {
            double mean = 0.0;
            for (unsigned s = 0; s < seed; ++s) {
                mean += single[s][k];
            }
            mean /= seed;
            // The small absolute term keeps the tolerance above zero for a bin whose mean is close
            // to zero.
            ASSERT_NEAR(calc.binPower[k], mean, 1e-6 * mean + 1e-12) << seed << " " << k;
        }
    }

    calc.averagingMode = -1;
    // Peak hold restarts in the same way. Peaks start from the first block and not from the
    // averages still in binPower.
    calc.averageCount = 0;
    std::vector<float> highest(128, 0.0f);
    for (unsigned seed = 1; seed <= 4; ++seed) {
        std::vector<int16_t> codes = randomCodes(256, seed);
        calc.compute(codes.data());
        for (int k = 0; k < 128; ++k) {
            highest[k] = std::max(highest[k], single[seed - 1][k]);
            // Holding a peak picks one of the existing floats and does no arithmetic on it, so
            // exact equality is expected.
            ASSERT_EQ(calc.binPower[k], highest[k]) << seed << " " << k;
        }
    }
}

TEST(SpectrumCalculator, AverageCountStopsAtItsLimit)
{
    SpectrumCalculator calc;
    calc.averagingMode = 1;
    // One below the limit, so the first block reaches 32000 and the second shows that the count
    // stays there.
    calc.averageCount = 31999;
    std::vector<int16_t> codes(256, 10);
    calc.compute(codes.data());
    EXPECT_EQ(calc.averageCount, 32000);
    calc.compute(codes.data());
    EXPECT_EQ(calc.averageCount, 32000);
}

TEST(SpectrumCalculator, BlocksWithoutPowerGiveZeroBins)
{
    SpectrumCalculator calc;
    calc.setScaling(1.0f, 0.0f, 1.0f);
    // All zero, and a single sample that the Hanning window's zero end removes.
    std::vector<int16_t> zero(256, 0);
    std::vector<int16_t> edge(256, 0);
    // The Hanning weight at index 0 is 0.5 - 0.5 * cos(0) = 0. The input therefore has power,
    // 10000 / (256 * 600) or about 0.065 W, but its windowed spectrum is empty, and normalising
    // must not divide by that zero sum.
    edge[0] = 100;
    for (const auto &codes : {zero, edge}) {
        calc.setWindow(2);
        calc.compute(codes.data());
        for (int k = 0; k < 128; ++k) {
            ASSERT_EQ(calc.binPower[k], 0.0f) << k;
        }
    }
}

TEST(SpectrumCalculator, PhaseFollowsTheSignalAndReadsZeroOnExactZeros)
{
    SpectrumCalculator calc;
    calc.setWindow(0);
    calc.setScaling(1.0f, 0.0f, 1.0f);
    calc.phaseEnabled = 1;

    std::vector<int16_t> constant(256, 50);
    calc.compute(constant.data());
    for (int k = 0; k < 128; ++k) {
        // Bin 0 is real and positive, which is phase 0. The other bins are exact zeros with no
        // angle of their own, and they must read 0 as well.
        ASSERT_EQ(calc.binPhase[k], 0.0f) << k;
    }

    std::vector<int16_t> cosine = sineCodes(256, 8.0, 10000.0, 0.0, kPi / 2);
    calc.compute(cosine.data());
    // A cosine peaks at the first sample, so its bin has phase 0. The sine below lags it by a
    // quarter turn and reads -pi/2.
    EXPECT_NEAR(calc.binPhase[8], 0.0, 1e-3);
    std::vector<int16_t> sine = sineCodes(256, 8.0, 10000.0);
    calc.compute(sine.data());
    EXPECT_NEAR(calc.binPhase[8], -kPi / 2, 1e-3);
}

TEST(SpectrumCalculator, BandSumsTheBinsBetweenTwoFrequencies)
{
    SpectrumCalculator calc; // 128 bins
    for (int k = 0; k < 128; ++k) {
        // Bin k holds k + 1, so a band's sum reveals which bins were added, and the total is 128 *
        // 129 / 2 = 8256.
        calc.binPower[k] = static_cast<float>(k + 1);
    }
    const float fMax = 12800.0f; // 100 Hz per bin
    const float total = 128.0f * 129.0f / 2.0f;
    // A frequency maps to trunc(f / 100 - 0.5), kept within 0 to 127. 300 Hz gives trunc(2.5) = 2
    // and 1000 Hz gives 9, so that band adds bins 2 to 9, which hold 3 to 10.
    struct Case {
        float f1, f2;
        float band;
    } cases[] = {
        {0.0f, 0.0f, 1.0f},                    // both at 0 Hz: the D.C. bin
        {40.0f, 49.0f, 1.0f},                  // below half a bin: index 0
        {1000.0f, 1000.0f, 10.0f},             // f1 = f2: one bin (trunc(9.5) = 9)
        {1000.0f, 300.0f, 3.0f + 4 + 5 + 6 + 7 + 8 + 9 + 10}, // order does not matter
        {0.0f, fMax, total},                   // Nyquist: the last bin
        {-500.0f, 1e9f, total},                // outside the spectrum: kept to its bins
    };
    for (const Case &c : cases) {
        calc.band(c.f1, c.f2, fMax);
        EXPECT_FLOAT_EQ(calc.bandPower, c.band) << c.f1 << ".." << c.f2;
        EXPECT_FLOAT_EQ(calc.totalPower, total);
    }
    calc.band(100.0f, 200.0f, 0.0f); // no sample rate: indices stay inside the bins
    // Both limits end on the last bin, 127, whose value is 128.
    EXPECT_FLOAT_EQ(calc.bandPower, 128.0f);

    std::fill(calc.binPower, calc.binPower + 128, 0.0f);
    calc.band(100.0f, 200.0f, fMax);
    // With no power in the bins both sums read 1 instead of 0, so a ratio of the two stays
    // defined.
    EXPECT_EQ(calc.bandPower, 1.0f);
    EXPECT_EQ(calc.totalPower, 1.0f);
}

} // namespace
