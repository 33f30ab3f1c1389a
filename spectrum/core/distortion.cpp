// SPDX-License-Identifier: GPL-3.0-or-later
#include "spectrum/core/distortion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "spectrum/core/calcspec.h"

int16_t MainLobeHalfWidth(int16_t windowType)
{
    static const int16_t kHalfWidths[6] = {1, 2, 2, 2, 3, 4};
    return kHalfWidths[std::clamp<int>(windowType, 0, 5)];
}

namespace {

// |W(x)|^2 of the window at x bins from a tone, from its table (1 throughout for no window).
class WindowResponse {
public:
    explicit WindowResponse(const SpectrumCalculator &calc) : n_(calc.fftSize)
    {
        w_.assign(static_cast<size_t>(n_), 1.0);
        if (calc.windowType != 0 && calc.windowTable)
            for (int i = 0; i < n_; ++i)
                w_[static_cast<size_t>(i)] = calc.windowTable[i];
    }

    double Power(double x) const
    {
        const double step = -2.0 * std::acos(-1.0) * x / n_;
        std::complex<double> sum = 0.0;
        for (int i = 0; i < n_; ++i)
            sum += w_[static_cast<size_t>(i)] * std::polar(1.0, step * i);
        return std::norm(sum);
    }

private:
    int n_;
    std::vector<double> w_;
};

// Where the tone of peak bin k lies, in bins from k (-0.5..0.5): the offset at which the
// window's response, scaled to fit, best matches bins k - 1, k and k + 1 (least squares).
// Using the peak as well as its neighbours keeps a tone on a bin centre, whose neighbours
// hold only noise, where it is.
double PeakOffset(const float *bins, int binCount, int k, const WindowResponse &window)
{
    if (k < 1 || k + 1 >= binCount)
        return 0.0;
    const double p[3] = {bins[k - 1], bins[k], bins[k + 1]};
    const auto misfit = [&](double offset) {
        double w[3], pw = 0.0, ww = 0.0;
        for (int j = 0; j < 3; ++j) {
            w[j] = window.Power(j - 1 - offset);
            pw += p[j] * w[j];
            ww += w[j] * w[j];
        }
        const double a = ww > 0.0 ? pw / ww : 0.0;
        double e = 0.0;
        for (int j = 0; j < 3; ++j)
            e += (p[j] - a * w[j]) * (p[j] - a * w[j]);
        return e;
    };
    // A coarse scan, then golden-section refinement around the best point.
    double best = 0.0, bestErr = misfit(0.0);
    for (int i = -10; i <= 10; ++i) {
        const double x = i * 0.05;
        const double e = misfit(x);
        if (e < bestErr) {
            bestErr = e;
            best = x;
        }
    }
    double lo = std::max(best - 0.05, -0.5), hi = std::min(best + 0.05, 0.5);
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    double e1 = misfit(x1), e2 = misfit(x2);
    for (int step = 0; step < 40; ++step) {
        if (e1 < e2) {
            hi = x2;
            x2 = x1;
            e2 = e1;
            x1 = hi - g * (hi - lo);
            e1 = misfit(x1);
        } else {
            lo = x1;
            x1 = x2;
            e1 = e2;
            x2 = lo + g * (hi - lo);
            e2 = misfit(x2);
        }
    }
    return 0.5 * (lo + hi);
}

double Db(double ratio)
{
    return 10.0 * std::log10(ratio);
}

} // namespace

SpectrumFigures ComputeSpectrumFigures(const SpectrumCalculator &calc, double sampleRateHz)
{
    SpectrumFigures f;
    const int bins = calc.binCount;
    const float *p = calc.binPower;
    const int lobe = MainLobeHalfWidth(calc.windowType);
    if (p == nullptr || bins <= 2 * lobe + 2 || !(sampleRateHz > 0))
        return f;
    const double binHz = sampleRateHz / calc.fftSize;

    // Which tone each bin belongs to: -1 none, 0 DC, 1 the fundamental, h a harmonic.
    std::vector<int> owner(static_cast<size_t>(bins), -1);
    const auto claim = [&](int centre, int tone) {
        double sum = 0.0;
        for (int k = std::max(centre - lobe, 0); k <= std::min(centre + lobe, bins - 1); ++k)
            if (owner[static_cast<size_t>(k)] < 0) {
                owner[static_cast<size_t>(k)] = tone;
                sum += p[k];
            }
        return sum;
    };
    double total = 0.0;
    for (int k = 0; k < bins; ++k)
        total += p[k];
    claim(0, 0);
    int peak = -1;
    // The peak is looked for beyond DC's lobe.
    for (int k = lobe + 1; k < bins; ++k)
        if (p[k] > 0.0f && (peak < 0 || p[k] > p[peak]))
            peak = k;
    if (peak < 0)
        return f;
    const WindowResponse window(calc);
    const double fundBins = peak + PeakOffset(p, bins, peak, window);
    const double fund = claim(peak, 1);
    // A fundamental at the float noise floor of a constant input is none.
    if (!(fund > 1e-9 * total))
        return f;
    f.fundHz = fundBins * binHz;
    f.fundWatts = fund;
    f.fundVolts = std::sqrt(fund * calc.loadOhms);

    // Harmonics 2..10 below Nyquist, each at the largest bin next to where it should be.
    double harmonics = 0.0;
    int counted = 0;
    for (int h = 2; h <= 10; ++h) {
        const double at = h * fundBins;
        if (at >= bins)
            break;
        const int expected = std::min<int>(static_cast<int>(std::lround(at)), bins - 1);
        int centre = expected;
        for (int k = std::max(expected - 1, 0); k <= std::min(expected + 1, bins - 1); ++k)
            if (p[k] > p[centre])
                centre = k;
        harmonics += claim(centre, h);
        ++counted;
    }
    // Noise and the rest are summed from their own bins, not by subtracting from the total,
    // so that noise far below the fundamental keeps its precision.
    double noise = 0.0;
    for (int k = 0; k < bins; ++k)
        if (owner[static_cast<size_t>(k)] < 0)
            noise += p[k];
    const double rest = noise + harmonics;
    if (counted > 0) {
        f.thdPct = 100.0 * std::sqrt(harmonics / fund);
        f.thdDb = harmonics > 0.0 ? Db(harmonics / fund) : -INFINITY;
    }
    f.thdnPct = 100.0 * std::sqrt(rest / fund);
    if (noise > 0.0)
        f.snrDb = Db(fund / noise);
    if (rest > 0.0) {
        f.sinadDb = Db(fund / rest);
        f.enobBits = (f.sinadDb - 1.76) / 6.02;
    }

    // The largest lobe that is neither DC's nor the fundamental's.
    int spur = -1;
    for (int k = 0; k < bins; ++k)
        if (owner[static_cast<size_t>(k)] != 0 && owner[static_cast<size_t>(k)] != 1 &&
            (spur < 0 || p[k] > p[spur]))
            spur = k;
    if (spur >= 0) {
        double lobePower = 0.0;
        for (int k = std::max(spur - lobe, 0); k <= std::min(spur + lobe, bins - 1); ++k)
            if (owner[static_cast<size_t>(k)] != 0 && owner[static_cast<size_t>(k)] != 1)
                lobePower += p[k];
        if (lobePower > 0.0)
            f.sfdrDb = Db(fund / lobePower);
    }
    return f;
}
