// SPDX-License-Identifier: GPL-3.0-or-later
// A driver library that lacks most exports.
#include "driver/traxisdrv.h"

extern "C" __attribute__((visibility("default"))) DriverConfig *DVRCONFIG(int16_t)
{
    static DriverConfig config{};
    return &config;
}
