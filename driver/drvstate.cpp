// SPDX-License-Identifier: GPL-3.0-or-later
#include "driver/drvstate.h"

namespace traxisdrv {

namespace {

// Holds the driver's only state record, staging buffer, configuration and lock as file-local
// objects that the accessors hand out by reference, so callers share the same instances and must
// take InterruptLock() themselves, since no accessor locks.
const uint16_t rangeTable[8] = {30000, 15000, 6000, 3000, 1500, 600, 300, 150};

// Nanoseconds per sample, slowest first: index 11 gives 400000. The largest entry, 2000000000,
// still fits int32_t.
const int32_t sweepTable[30] = {
    2000000000, 1000000000, 400000000, 200000000, 100000000, 40000000, 20000000, 10000000,
    4000000,    2000000,    1000000,   400000,    200000,    100000,    40000,    20000,
    10000,      4000,       2000,      1000,      400,       200,       100,       40,
    20,         10,         4,          2,         1,         0};

DriverState state;
StagingBuffer staging;
DriverConfig config = kInitialConfig;
std::mutex interruptLock;

} // namespace

DriverState &State() { return state; }
StagingBuffer &Staging() { return staging; }
DriverConfig &Config() { return config; }
const uint16_t *RangeTable() { return rangeTable; }
const int32_t *SweepTable() { return sweepTable; }
std::mutex &InterruptLock() { return interruptLock; }

} // namespace traxisdrv
