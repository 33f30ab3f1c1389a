// SPDX-License-Identifier: GPL-3.0-or-later
// The setting and acquisition exports: each one hands its call to the library's backend.
#include "driver/backend.h"

using traxisdrv::Backend;

extern "C" {

// Forwards each setting or acquisition call to the function table that Backend() returns, keeping
// no state and taking no lock of its own.
int16_t SET_VPORT(int16_t channel, int16_t range) { return Backend().setRange(channel, range); }

int16_t SET_ACDC(int16_t channel, int16_t coupling)
{
    return Backend().setCoupling(channel, coupling);
}

int16_t SET_SWEEP(int16_t rateIndex) { return Backend().setSweep(rateIndex); }

int16_t SET_COUNT(int16_t length) { return Backend().setCount(length); }

int16_t SET_TRIG(int16_t mode, int16_t level, int16_t source)
{
    return Backend().setTrigger(mode, level, source);
}

// These entries are called without a null test, unlike hooks such as attach or stop in the
// lifecycle code, so a backend must fill them.
int16_t TRIGCAPDLY(int16_t delay) { return Backend().arm(delay); }

int16_t SET_CHANS(int16_t mask) { return Backend().setChannels(mask); }

int16_t CHK_TRACE(void) { return Backend().checkTrace(); }

int16_t DVRKIND(void) { return Backend().kind; }

uint16_t READ_SAMPLES(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    return Backend().readSamples(dest1, dest2, maxCount);
}

} // extern "C"
