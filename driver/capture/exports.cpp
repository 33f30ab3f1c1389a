// SPDX-License-Identifier: GPL-3.0-or-later
// The export only the builds over the capture pipeline have: the samples before the trigger.
#include "driver/capture/pipeline.h"
#include "driver/traxisdrv.h"

extern "C" {

int16_t SET_PRETRIG(int16_t samples) { return traxisdrv::PipelineSetPreTrigger(samples); }

} // extern "C"
