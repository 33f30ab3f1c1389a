// SPDX-License-Identifier: GPL-3.0-or-later
#include "scope/core/vcalcs_pulse.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kHistogramBins = 100;

// The base and top levels: the mean of the fullest histogram bin in the lower and in the upper
// half of the range, so a flat level is found exactly and a sine's are near its extremes. A
// half without a clear level (no bin holding a quarter of its samples or three times the
// average of its occupied bins, as on a triangle) takes its extreme.
void HistogramLevels(const float *v, int32_t n, double lo, double hi, double &base, double &top)
{
    std::vector<int32_t> count(kHistogramBins, 0);
    std::vector<double> sum(kHistogramBins, 0.0);
    const double width = (hi - lo) / kHistogramBins;
    for (int32_t i = 0; i < n; ++i) {
        const int b = std::clamp(static_cast<int>((v[i] - lo) / width), 0, kHistogramBins - 1);
        ++count[static_cast<size_t>(b)];
        sum[static_cast<size_t>(b)] += v[i];
    }
    const auto fullest = [&](int from, int to, double extreme) {
        int best = from;
        int32_t total = 0, occupied = 0;
        for (int b = from; b < to; ++b) {
            total += count[static_cast<size_t>(b)];
            occupied += count[static_cast<size_t>(b)] > 0;
            if (count[static_cast<size_t>(b)] > count[static_cast<size_t>(best)])
                best = b;
        }
        const int64_t most = count[static_cast<size_t>(best)];
        if (most * 4 < total && most * occupied < 3 * static_cast<int64_t>(total))
            return extreme;
        return sum[static_cast<size_t>(best)] / std::max(count[static_cast<size_t>(best)], 1);
    };
    base = fullest(0, kHistogramBins / 2, lo);
    top = fullest(kHistogramBins / 2, kHistogramBins, hi);
}

// Fractional sample index where the line from sample i - 1 to i reaches `level`.
double CrossingAt(const float *v, int32_t i, double level)
{
    const double a = v[i - 1], b = v[i];
    return b == a ? i : (i - 1) + (level - a) / (b - a);
}

double Mean(const std::vector<double> &values)
{
    if (values.empty())
        return PulseFigures::kNone;
    double sum = 0.0;
    for (double x : values)
        sum += x;
    return sum / static_cast<double>(values.size());
}

} // namespace

PulseFigures MeasurePulses(const float *volts, int32_t n, double secondsPerSample,
                           double minSwingVolts)
{
    PulseFigures f;
    if (n < 2)
        return f;
    const auto [minIt, maxIt] = std::minmax_element(volts, volts + n);
    const double lo = *minIt, hi = *maxIt;
    if (!(hi - lo > minSwingVolts))
        return f;
    double base = 0.0, top = 0.0;
    HistogramLevels(volts, n, lo, hi, base, top);
    const double swing = top - base;
    if (!(swing > minSwingVolts))
        return f;
    f.baseVolts = base;
    f.topVolts = top;
    f.overshootPct = 100.0 * (hi - top) / swing;

    const double mid = base + 0.5 * swing;
    const double low = base + 0.1 * swing, high = base + 0.9 * swing;
    // Mid-level crossings in order, with their direction; a sample exactly on the level
    // counts with the side it goes to.
    struct Crossing {
        double at;
        bool rising;
    };
    std::vector<Crossing> crossings;
    bool above = volts[0] >= mid;
    for (int32_t i = 1; i < n; ++i) {
        const bool now = volts[i] >= mid;
        if (now != above)
            crossings.push_back({CrossingAt(volts, i, mid), now});
        above = now;
    }
    std::vector<double> pos, neg, rise, fall;
    for (size_t k = 0; k + 1 < crossings.size(); ++k)
        (crossings[k].rising ? pos : neg).push_back(crossings[k + 1].at - crossings[k].at);
    // Each edge: from its last passage of the level it leaves to its first of the one it
    // reaches, searched from the mid crossing outwards; an edge cut off by the stretch's ends
    // does not count.
    for (const Crossing &c : crossings) {
        const double from = c.rising ? low : high, to = c.rising ? high : low;
        const auto beyond = [&](double x, double level, bool upwards) {
            return upwards ? x >= level : x <= level;
        };
        int32_t i = static_cast<int32_t>(std::ceil(c.at));
        int32_t back = std::min(i, n - 1);
        while (back > 0 && !beyond(volts[back - 1], from, !c.rising))
            --back;
        int32_t ahead = std::max<int32_t>(i, 1);
        while (ahead < n && !beyond(volts[ahead], to, c.rising))
            ++ahead;
        if (back == 0 || ahead >= n)
            continue;
        const double start = CrossingAt(volts, back, from);
        const double end = CrossingAt(volts, ahead, to);
        (c.rising ? rise : fall).push_back(end - start);
    }
    const double t = secondsPerSample;
    f.posWidthSeconds = Mean(pos) * t;
    f.negWidthSeconds = Mean(neg) * t;
    if (!pos.empty() && !neg.empty())
        f.dutyPct = 100.0 * Mean(pos) / (Mean(pos) + Mean(neg));
    f.riseSeconds = Mean(rise) * t;
    f.fallSeconds = Mean(fall) * t;
    return f;
}
