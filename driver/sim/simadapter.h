// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated adapter: two built-in waves and a simulated trigger in place of the link.
// Callers hold InterruptLock().
#ifndef TRAXIS_DRIVER_SIM_SIMADAPTER_H
#define TRAXIS_DRIVER_SIM_SIMADAPTER_H

#include <cstdint>

namespace traxisdrv {

extern const uint8_t simulatedWave[2][32];

// Sets `triggered` and the read positions from the trigger settings.
void SimulateTrigger();
// The simulated build's work on one timer event (after the tick count).
void SimulatedTimerStep();
uint16_t SimulatedReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount);
int16_t SimulatedCheckTrace();

} // namespace traxisdrv

#endif
