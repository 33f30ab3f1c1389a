// SPDX-License-Identifier: GPL-3.0-or-later
// Values every backend derives the same way from the program's settings.
#ifndef TRAXIS_DRIVER_LEVELS_H
#define TRAXIS_DRIVER_LEVELS_H

#include <cstdint>

namespace traxisdrv {

// The trigger level in percent of full scale (-100 to 100) as an offset-binary byte.
inline int16_t TriggerLevelByte(int16_t levelPercent)
{
    int16_t product = static_cast<int16_t>(levelPercent * 127);
    return static_cast<int16_t>(product / 100 + 128);
}

// The adapter's streaming clock divider for a sample interval (the simulation paces with it).
inline uint16_t StreamingDivider(int32_t intervalNs)
{
    return static_cast<uint16_t>(intervalNs / 200000);
}

} // namespace traxisdrv

#endif
