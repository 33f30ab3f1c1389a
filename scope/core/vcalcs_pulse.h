// SPDX-License-Identifier: GPL-3.0-or-later
// Pulse figures of a stretch of voltages: duty cycle, positive and negative pulse width (at
// the mid level, halfway between the base and top levels of the histogram), rise and fall
// time (10 % to 90 % of the swing, interpolated between samples) and overshoot.
#ifndef TRAXIS_SCOPE_CORE_VCALCS_PULSE_H
#define TRAXIS_SCOPE_CORE_VCALCS_PULSE_H

#include <cstdint>
#include <limits>

// NaN marks a figure that cannot be computed from the stretch (no edge, no full pulse).
struct PulseFigures {
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    double baseVolts = kNone;
    double topVolts = kNone;
    double dutyPct = kNone;
    double posWidthSeconds = kNone;
    double negWidthSeconds = kNone;
    double riseSeconds = kNone;
    double fallSeconds = kNone;
    double overshootPct = kNone;
};

// Measures n voltages taken secondsPerSample apart. A swing (top - base) of minSwingVolts or
// less has no levels and gives no figure.
PulseFigures MeasurePulses(const float *volts, int32_t n, double secondsPerSample,
                           double minSwingVolts);

#endif
