// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument backend: an oscilloscope through libsigrok (or the tests' fake device),
// its samples run through the shared capture pipeline. The device comes from
// TRAXIS_SIGROK_DEVICE, the two channels from TRAXIS_SIGROK_CHANNELS.
#ifndef TRAXIS_DRIVER_SIGROK_SIGROK_H
#define TRAXIS_DRIVER_SIGROK_SIGROK_H

#include <cstdint>

#include "driver/sigrok/instrument.h"
#include "driver/sigrok/mapping.h"

namespace traxisdrv {

// What one acquisition asks of the device and how its volts become codes; the source takes
// it from the backend whenever a setting changed.
struct AcquisitionPlan {
    InstrumentSettings settings;
    float codesPerVolt[2] = {1.0f, 1.0f};
    int16_t codeMin = -32768, codeMax = 32767;
    uint32_t generation = 0; // changes with every setting
};

// The plan for the settings in force (takes InterruptLock()).
AcquisitionPlan CurrentPlan();
// Finds and opens the configured device again after it was lost; false while it is away.
bool ReconnectInstrument(std::string &error);
// The tables in force (valid after DVRCONFIG).
const InstrumentTables &CurrentInstrumentTables();

// For the driver's tests: the instrument the next DVRCONFIG uses (null: libsigrok's).
void UseInstrument(Instrument *instrument);

} // namespace traxisdrv

#endif
