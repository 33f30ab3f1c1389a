// SPDX-License-Identifier: GPL-3.0-or-later
// Selects the adapter on the printer port for the library built from this file and the core.
#include "driver/capture.h"
#include "driver/drvstate.h"

traxisdrv::BuildKind traxisdrv::ThisBuild() { return BuildKind::Adapter; }
traxisdrv::CaptureSource *traxisdrv::BuildCaptureSource() { return nullptr; }
