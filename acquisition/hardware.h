// SPDX-License-Identifier: GPL-3.0-or-later
// What start-up learns about the attached adapter and keeps for the whole run: the printer
// port, the driver's description, the hardware type and what follows from it (codes across
// full scale, the dual-channel interval factor, the sample-to-plot rule).
#ifndef TRAXIS_ACQUISITION_HARDWARE_H
#define TRAXIS_ACQUISITION_HARDWARE_H

#include <cstdint>

#include "driver/traxisdrv.h"

// Turns a sample code `s` into a plot coordinate (growing downwards) above base line `b`:
// the full code range covers the 240 plot units from b up to b - 239.
using SampleToYRule = int16_t (*)(int16_t s, int16_t b);

int16_t SampleToYRuleA(int16_t s, int16_t b); // 8-bit codes as delivered (-128..127)
int16_t SampleToYRuleB(int16_t s, int16_t b); // bits 4..11 as an unsigned step (0..255)
int16_t SampleToYRuleC(int16_t s, int16_t b); // 12-bit signed codes
int16_t SampleToYRuleD(int16_t s, int16_t b); // 16-bit signed codes

struct HardwareSelection {
    int16_t portIndex = 1;                      // 0, 1, 2: first, second, third printer port
    const DriverConfig *driverConfig = nullptr; // from DVRCONFIG; valid for the whole run
    int16_t typeSelector = 0;                   // 0, or the type code B, C or D
    int32_t codeCount = 256;                    // sample codes across the full-scale range
    int16_t typeTag = 1;                        // hardware type as the readouts show it
    int16_t dualChannelFactor = 1;              // interval multiplier with both channels on
    SampleToYRule sampleToY = SampleToYRuleA;

    void Reset() { *this = HardwareSelection(); }
};

// The one instance.
HardwareSelection &hardwareSelection();

// Applies the per-type table to hardwareSelection(): rule, selector and, where the type says
// so, codeCount, typeTag and dualChannelFactor. Returns true when the range and rate lists
// must be refilled (every type but 1).
bool SelectHardwareType(int16_t hardwareType);

#endif
