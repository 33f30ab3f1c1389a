// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument through libsigrok (the library's only user of it).
#ifndef TRAXIS_DRIVER_SIGROK_LIBSIGROK_H
#define TRAXIS_DRIVER_SIGROK_LIBSIGROK_H

#include <memory>

#include "driver/sigrok/instrument.h"

namespace traxisdrv {

std::unique_ptr<Instrument> MakeSigrokInstrument();

} // namespace traxisdrv

#endif
