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

// The adapter's front-end byte with a channel's range (bits 0-2 for channel 1, 4-6 for
// channel 2) or coupling (bit 3 or 7, set for DC) changed.
inline uint8_t FrontEndWithRange(uint8_t byte, int16_t channel, int16_t range)
{
    const uint8_t mask = (channel & 1) ? 0x70 : 0x07;
    const uint8_t value = static_cast<uint8_t>((channel & 1) ? range * 16 : range);
    return static_cast<uint8_t>((byte & ~mask) | (value & mask));
}

inline uint8_t FrontEndWithCoupling(uint8_t byte, int16_t channel, int16_t coupling)
{
    const uint8_t mask = (channel & 1) ? 0x80 : 0x08;
    return static_cast<uint8_t>((byte & ~mask) | (coupling != 0 ? mask : 0));
}

} // namespace traxisdrv

#endif
