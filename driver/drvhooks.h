// SPDX-License-Identifier: GPL-3.0-or-later
// Internal controls for the driver's own tests and benchmarks (hidden, never exported):
// they link the driver core statically and replace the port access (see portio.h).
#ifndef TRAXIS_DRIVER_DRVHOOKS_H
#define TRAXIS_DRIVER_DRVHOOKS_H

namespace traxisdrv {

// Stops the timer, closes the port and returns the state, the record and the staging
// buffer to their load-time values.
void ResetDriver();

// With false, STARTDVR behaves as if the periodic timer could not be started.
void AllowTimerStart(bool allow);

// The timer event as the periodic thread delivers it.
void TimerEvent();

} // namespace traxisdrv

#endif
