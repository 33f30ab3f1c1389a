// SPDX-License-Identifier: GPL-3.0-or-later
// How an instrument's own option lists become the driver's tables and settings: ranges from
// its volts per division (or a 1-2-5 ladder of software ranges), sweep rates its clock gives
// exactly in whole nanoseconds, the hardware type from its resolution, and the trigger and
// coupling it offers. Pure functions over InstrumentInfo, tested from values.
#ifndef TRAXIS_DRIVER_SIGROK_MAPPING_H
#define TRAXIS_DRIVER_SIGROK_MAPPING_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver/capture/pipeline.h"
#include "driver/sigrok/instrument.h"
#include "driver/traxisdrv.h"

namespace traxisdrv {

// Sample intervals of this or longer stream (the trace grows on screen); shorter ones are
// captured whole.
constexpr int32_t kInstrumentStreamingIntervalNs = 300000;
// Software ranges go down to this full scale.
constexpr uint16_t kSmallestSoftwareRangeMv = 10;
// The program holds this many ranges at most.
constexpr int kInstrumentMaxRanges = 15;

// How one sweep rate is reached.
struct RatePlan {
    uint64_t deviceRateHz = 0;  // the rate set on the device (0: the timebase's)
    uint32_t decimation = 1;    // device samples averaged into one
    uint64_t dualRateHz = 0;    // with both channels, when the device then runs slower
    int timebase = -1;          // timebase-driven scopes: the timebase to set
};

struct InstrumentTables {
    CaptureTables capture;
    RatePlan rate[kCaptureMaxRates];
    int16_t hardwareType = TRAXIS_TYPE_D;
    bool hardwareRanges = false;
    // Per chosen channel and range: the V/div index to set (hardware ranges), and the full
    // scale in volts the channel's codes stand for.
    int vdiv[2][kCaptureMaxRanges] = {};
    double fullScaleVolts[2][kCaptureMaxRanges] = {};
    bool hardwareTrigger = false;
    // Trigger sources for CH 1, CH 2 and EXT (-1: none), and the slopes.
    int triggerSource[3] = {-1, -1, -1};
    int slopeRising = -1, slopeFalling = -1;
    // Hardware coupling per chosen channel: the AC and DC entries (-1: software AC).
    int couplingAc[2] = {-1, -1}, couplingDc[2] = {-1, -1};
};

// Whether `rateHz` can be set on the device exactly.
bool RateSettable(const InstrumentInfo &info, uint64_t rateHz);

// The tables for the chosen channels. `timebaseRates` gives the rate the device reports for
// each of its timebases (timebase-driven scopes; empty otherwise).
InstrumentTables BuildInstrumentTables(const InstrumentInfo &info, const int chosen[2],
                                       const std::vector<uint64_t> &timebaseRates = {});

// The two channels: those TRAXIS_SIGROK_CHANNELS names ("A0,A2"), else the first two analog
// channels. False with one line in `error` when a named channel is missing or the device has
// no analog channel; with one analog channel both entries are it.
bool ChooseChannels(const InstrumentInfo &info, const std::string &names, int chosen[2],
                    std::string &error);

// The trigger level in volts for a percent of the source channel's full scale.
double TriggerLevelVolts(int16_t levelPercent, double fullScaleVolts);

// One line for a fault the library reported, from its log lines (device busy, no
// permission, firmware missing, device gone); empty when none of them says which.
std::string DescribeFault(const std::vector<std::string> &logLines);

} // namespace traxisdrv

#endif
