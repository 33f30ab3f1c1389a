// SPDX-License-Identifier: GPL-3.0-or-later
// The exports only the builds over the capture pipeline have: the samples before the trigger,
// and the latest message line (their devices can be lost and found again while they run).
#include "driver/capture/pipeline.h"
#include "driver/messages.h"
#include "driver/traxisdrv.h"

extern "C" {

int16_t SET_PRETRIG(int16_t samples) { return traxisdrv::PipelineSetPreTrigger(samples); }

int16_t DVRMESSAGE(char *dest, uint16_t size)
{
    // At most 255 bytes of the line are handed over, whatever the buffer's size.
    return static_cast<int16_t>(traxisdrv::TakeReport(dest, size < 256 ? size : 256));
}

} // extern "C"
