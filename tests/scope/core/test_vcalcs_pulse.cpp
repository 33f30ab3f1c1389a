// SPDX-License-Identifier: GPL-3.0-or-later
// Pulse figures on trapezoidal pulse trains whose duty, widths, edge times and overshoot are
// set in closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "scope/core/vcalcs_pulse.h"

namespace {

struct PulseCase {
    const char *name;
    double base, top;
    int period, rise, high, fall; // samples: edges linear, `high` flat samples at the top
    double overshoot;             // added to the first sample after each rising edge
    int first;                    // sample where the first rising edge starts
};

std::vector<float> Train(const PulseCase &c, int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int t = ((i - c.first) % c.period + c.period) % c.period;
        double x = c.base;
        if (t < c.rise)
            x = c.base + (c.top - c.base) * t / c.rise;
        else if (t < c.rise + c.high)
            x = c.top + (t == c.rise + 1 ? c.overshoot : 0.0);
        else if (t < c.rise + c.high + c.fall)
            x = c.top - (c.top - c.base) * (t - c.rise - c.high) / c.fall;
        v[static_cast<size_t>(i)] = static_cast<float>(x);
    }
    return v;
}

TEST(Pulses, DutyWidthsEdgesAndOvershootOfTrapezoidTrains)
{
    const PulseCase cases[] = {
        {"Square", 0.0, 5.0, 100, 10, 40, 10, 0.0, 7},
        {"QuarterDuty", -1.0, 1.0, 200, 20, 30, 20, 0.0, 50},
        {"SlowFallAndOvershoot", 0.5, 3.5, 250, 10, 120, 40, 0.6, 3},
        {"Negative", -12.0, -2.0, 80, 20, 40, 10, 1.0, 30},
    };
    const double dt = 1e-6;
    for (const PulseCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> v = Train(c, 1000);
        const PulseFigures f = MeasurePulses(v.data(), 1000, dt, 0.01);
        EXPECT_NEAR(f.baseVolts, c.base, 1e-5);
        EXPECT_NEAR(f.topVolts, c.top, 1e-5);
        // At the mid level: half of each edge plus the top.
        const double pos = c.rise / 2.0 + c.high + c.fall / 2.0;
        EXPECT_NEAR(f.posWidthSeconds, pos * dt, 1e-3 * dt);
        EXPECT_NEAR(f.negWidthSeconds, (c.period - pos) * dt, 1e-3 * dt);
        EXPECT_NEAR(f.dutyPct, 100.0 * pos / c.period, 1e-3);
        EXPECT_NEAR(f.riseSeconds, 0.8 * c.rise * dt, 1e-3 * dt);
        EXPECT_NEAR(f.fallSeconds, 0.8 * c.fall * dt, 1e-3 * dt);
        EXPECT_NEAR(f.overshootPct, 100.0 * c.overshoot / (c.top - c.base), 1e-3);
    }
}

TEST(Pulses, FiguresThatCannotBeComputedAreNone)
{
    // A constant, or a swing within the threshold: nothing.
    std::vector<float> flat(500, 1.0f);
    flat[100] = 1.005f;
    PulseFigures f = MeasurePulses(flat.data(), 500, 1e-3, 0.01);
    EXPECT_TRUE(std::isnan(f.dutyPct));
    EXPECT_TRUE(std::isnan(f.overshootPct));
    EXPECT_TRUE(std::isnan(f.riseSeconds));

    // One rising edge only: its rise time, no pulse width, duty or fall time.
    std::vector<float> step(500, 0.0f);
    for (int i = 200; i < 500; ++i)
        step[static_cast<size_t>(i)] = i < 210 ? 0.5f * (i - 200) : 5.0f;
    f = MeasurePulses(step.data(), 500, 1e-3, 0.01);
    EXPECT_NEAR(f.riseSeconds, 8e-3, 1e-9);
    EXPECT_TRUE(std::isnan(f.posWidthSeconds));
    EXPECT_TRUE(std::isnan(f.negWidthSeconds));
    EXPECT_TRUE(std::isnan(f.dutyPct));
    EXPECT_TRUE(std::isnan(f.fallSeconds));
    EXPECT_NEAR(f.overshootPct, 0.0, 1e-9);

    // A falling edge cut off by the end of the stretch before it reaches 10 %: a pulse width,
    // but no fall time.
    const float tail[] = {4.0f, 3.0f, 2.0f, 1.0f};
    std::copy(std::begin(tail), std::end(tail), step.end() - 4);
    f = MeasurePulses(step.data(), 500, 1e-3, 0.01);
    EXPECT_NEAR(f.posWidthSeconds, (497.5 - 205) * 1e-3, 1e-9);
    EXPECT_TRUE(std::isnan(f.fallSeconds));
    EXPECT_TRUE(std::isnan(f.dutyPct));
    EXPECT_TRUE(std::isnan(MeasurePulses(step.data(), 1, 1e-3, 0.01).topVolts));
}

} // namespace

TEST(Pulses, ATriangleHasNoFlatLevelsAndTakesItsExtremes)
{
    std::vector<float> v(800);
    for (size_t i = 0; i < v.size(); ++i) {
        const int t = static_cast<int>(i % 100);
        v[i] = static_cast<float>(t < 50 ? t : 100 - t); // 0..50 and back, period 100
    }
    const PulseFigures f = MeasurePulses(v.data(), 800, 1.0, 0.5);
    EXPECT_NEAR(f.baseVolts, 0.0, 1e-9);
    EXPECT_NEAR(f.topVolts, 50.0, 1e-9);
    EXPECT_NEAR(f.overshootPct, 0.0, 1e-9);
    EXPECT_NEAR(f.riseSeconds, 40.0, 1e-6);
    EXPECT_NEAR(f.dutyPct, 50.0, 1e-6);
}
