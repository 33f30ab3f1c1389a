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

bool SelectHardwareType(int16_t hardwareType)
{
    HardwareSelection &hw = hardwareSelection();
    switch (hardwareType) {
    case 1:
        hw.sampleToY = SampleToYRuleA;
        hw.typeSelector = 0;
        hw.codeCount = 256;
        hw.typeTag = 1;
        return false;
    case TRAXIS_TYPE_B:
        hw.sampleToY = SampleToYRuleB;
        hw.typeSelector = TRAXIS_TYPE_B;
        hw.codeCount = 4096;
        hw.typeTag = TRAXIS_TYPE_B;
        return true;
    case TRAXIS_TYPE_C:
        hw.sampleToY = SampleToYRuleC;
        hw.typeSelector = TRAXIS_TYPE_C;
        hw.codeCount = 4096;
        hw.typeTag = TRAXIS_TYPE_C;
        hw.dualChannelFactor = 2;
        return true;
    case TRAXIS_TYPE_D:
        hw.sampleToY = SampleToYRuleD;
        hw.typeSelector = TRAXIS_TYPE_D;
        hw.codeCount = 65536;
        hw.typeTag = TRAXIS_TYPE_D;
        hw.dualChannelFactor = 2;
        return true;
    default:
        hw.sampleToY = SampleToYRuleA;
        hw.typeSelector = 0;
        return true;
    }
}
