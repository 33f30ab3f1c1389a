// SPDX-License-Identifier: GPL-3.0-or-later
// Selects the sound card's capture input (through ALSA) for the library built from this file
// and the core.
#include "driver/alsacapture.h"
#include "driver/capture.h"
#include "driver/drvstate.h"

traxisdrv::BuildKind traxisdrv::ThisBuild() { return BuildKind::Audio; }

traxisdrv::CaptureSource *traxisdrv::BuildCaptureSource()
{
    static AlsaCapture capture;
    return &capture;
}
