// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of operations behind the exports. Each library links exactly one backend
// (adapter/, sim/, audio/, sigrok/), which defines Backend(); the exports layer and the
// lifecycle only ever call through it.
#ifndef TRAXIS_DRIVER_BACKEND_H
#define TRAXIS_DRIVER_BACKEND_H

#include <cstdint>

#include "driver/traxisdrv.h"

namespace traxisdrv {

struct BackendOps {
    // What DVRKIND reports: TRAXIS_KIND_...
    int16_t kind;
    // DVRCONFIG's work, under the lifecycle lock.
    DriverConfig *(*configure)(int16_t portIndex);
    // STARTDVR before the timer starts (the adapter opens its port); may be null.
    void (*attach)(int16_t portIndex);
    // True when the timer must calibrate the port delay against a port: the timer then
    // ticks once per wake-up and calibrate runs once it is up.
    bool calibratesPort;
    void (*calibrate)();
    // STARTDVR after the timer is up, and ENDDVR; may be null.
    void (*start)();
    void (*stop)();
    // The tests' reset, before the shared state is cleared; may be null.
    void (*reset)();
    // The backend's work on each timer event, after the tick count; may be null.
    void (*timerStep)();

    int16_t (*setRange)(int16_t channel, int16_t range);
    int16_t (*setCoupling)(int16_t channel, int16_t coupling);
    int16_t (*setSweep)(int16_t rateIndex);
    int16_t (*setCount)(int16_t length);
    int16_t (*setTrigger)(int16_t mode, int16_t level, int16_t source);
    int16_t (*arm)(int16_t delay);
    int16_t (*setChannels)(int16_t mask);
    int16_t (*checkTrace)();
    uint16_t (*readSamples)(int16_t *dest1, int16_t *dest2, uint16_t maxCount);
};

const BackendOps &Backend();

} // namespace traxisdrv

#endif
