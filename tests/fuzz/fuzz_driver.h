// SPDX-License-Identifier: GPL-3.0-or-later
// What both fuzz targets need first: the simulated driver build's description of its adapter,
// as start-up gets it (the readers check indices against its tables), with no driver calls
// afterwards.
#ifndef TRAXIS_TESTS_FUZZ_FUZZ_DRIVER_H
#define TRAXIS_TESTS_FUZZ_FUZZ_DRIVER_H

#include <cstdio>
#include <cstdlib>
#include <string>

#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"

inline void UseSimulatedDriverDescription()
{
    std::string error;
    if (!LoadDriver(TRAXIS_BIN_DIR "/libtraxisdrv-sim.so", error)) {
        std::fprintf(stderr, "fuzz: %s\n", error.c_str());
        std::abort();
    }
    HardwareSelection &hw = hardwareSelection();
    hw.driverConfig = driverApi().DVRCONFIG(hw.portIndex);
    SelectHardwareType(hw.driverConfig->hardwareType);
    // The description stays valid while the library is loaded; the setters find no exports
    // to call and so change only the records.
    driverApi() = DriverApi{};
}

// An error message must say something, on one line, with no control bytes in it.
inline void CheckErrorLine(const std::string &error)
{
    if (error.empty())
        std::abort();
    for (const char c : error)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            std::abort();
}

#endif
