// SPDX-License-Identifier: GPL-3.0-or-later
// Where the printer ports are: the kernel's parport description, read by the adapter and by
// its simulation, which reports whether a port exists as the adapter does.
#ifndef TRAXIS_DRIVER_PORTBASE_H
#define TRAXIS_DRIVER_PORTBASE_H

#include <cstdint>

namespace traxisdrv {

// Base I/O address of printer port `portIndex` (0 = first) from the kernel's parport
// description, 0 when there is no such port.
uint16_t KernelPortBase(int16_t portIndex);

} // namespace traxisdrv

#endif
