// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/hardware.h"

#include <algorithm>

namespace {

// Places step t (-128 at the base line, 127 at 239 units above it) relative to base b. The
// product is taken in 32 bits: it equals the 16-bit product wherever that does not overflow,
// and steps beyond 145 (rule B) continue the line upwards instead of wrapping around.
int16_t PlaceStep(int32_t t, int16_t b)
{
    const int32_t y = b + ((-128 - t) * 120) / 128;
    return static_cast<int16_t>(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
}

} // namespace

int16_t SampleToYRuleA(int16_t s, int16_t b)
{
    return PlaceStep(s, b);
}

int16_t SampleToYRuleB(int16_t s, int16_t b)
{
    return PlaceStep((static_cast<uint16_t>(s) & 0x0FF0u) >> 4, b);
}

int16_t SampleToYRuleC(int16_t s, int16_t b)
{
    return PlaceStep(s / 16, b);
}

int16_t SampleToYRuleD(int16_t s, int16_t b)
{
    return PlaceStep(s / 256, b);
}

HardwareSelection &hardwareSelection()
{
    static HardwareSelection selection;
    return selection;
}

namespace {

struct TypeEntry {
    int16_t code;
    SampleToYRule rule;
    int32_t codeCount;
    bool doublesDualInterval; // the interval doubles when both channels run
};

const TypeEntry kKnownTypes[] = {
    {1, SampleToYRuleA, 256, false},
    {TRAXIS_TYPE_B, SampleToYRuleB, 4096, false},
    {TRAXIS_TYPE_C, SampleToYRuleC, 4096, true},
    {TRAXIS_TYPE_D, SampleToYRuleD, 65536, true},
};

} // namespace

bool SelectHardwareType(int16_t hardwareType)
{
    HardwareSelection &hw = hardwareSelection();
    for (const TypeEntry &type : kKnownTypes) {
        if (type.code != hardwareType)
            continue;
        hw.sampleToY = type.rule;
        hw.typeSelector = hardwareType == 1 ? 0 : hardwareType;
        hw.codeCount = type.codeCount;
        hw.typeTag = hardwareType;
        if (type.doublesDualInterval)
            hw.dualChannelFactor = 2;
        return hardwareType != 1;
    }
    // Unknown types (also -1, no port): 8-bit codes, and the lists come from the driver.
    hw.sampleToY = SampleToYRuleA;
    hw.typeSelector = 0;
    return true;
}
