// SPDX-License-Identifier: GPL-3.0-or-later
// The driver's one state record, its DriverConfig, the staging buffer and the lock that
// stands for "interrupts disabled". Internal to the library (hidden symbols).
#ifndef TRAXIS_DRIVER_DRVSTATE_H
#define TRAXIS_DRIVER_DRVSTATE_H

#include <atomic>
#include <cstdint>
#include <mutex>

#include "driver/traxisdrv.h"

namespace traxisdrv {

constexpr int kStagingPairs = 16384;      // pairs per channel in the staging buffer
constexpr uint16_t RING_WRAP = 16383;     // write position that wraps to 0
constexpr uint16_t STREAM_BATCH_LIMIT = 60;
constexpr int kWaveLength = 32;           // simulated waves

struct DriverState {
    // Ports and time.
    uint16_t portData = 0;
    uint16_t portStatus = 0;
    uint16_t portControl = 0;
    int16_t timerStarted = 0;
    uint16_t timerId = 0;
    uint16_t timerPeriod = 0;
    // Shared with the timer thread without the lock.
    std::atomic<uint16_t> tickCount{0};
    std::atomic<int16_t> calibrationCountdown{-5};
    int16_t loopsPerTick = 0;

    // Acquisition (guarded by InterruptLock()).
    int16_t streamingMode = 0;
    int16_t streamEnable = 0;
    int16_t firstReadyPending = 0;
    uint8_t frontEndByte = 0;
    int16_t acquisitionStatus = 0;
    uint16_t sweepLength = 0;
    int16_t rateIndex = 0;
    int16_t triggerMode = 0;
    int16_t triggerLevelByte = 0;
    uint16_t triggerSource = 0;
    int16_t lastDelay = 0;
    uint16_t writeIndex = 0;
    int16_t readBusy = 0;
    int16_t streamServiceActive = 0;
    uint8_t frame[4] = {};
    uint8_t reply[2] = {};
    // Streaming divider of the last streaming rate (the simulated build paces with it).
    uint16_t streamDivider = 2;

    // Simulated adapter.
    int16_t triggered = 1;
    int16_t simulatedCount = 0;
    int16_t simulatedCountdown = 1;
    uint8_t wavePosition[2] = {0, 0};

    // Which printer port the open port backend belongs to (-1: none).
    int16_t openPortIndex = -1;
};

struct StagingBuffer {
    uint8_t channel[2][kStagingPairs];
};

DriverState &State();
StagingBuffer &Staging();
DriverConfig &Config();
// The adapter's configuration before DVRCONFIG fills in the tables and the port it found;
// the sound-input build fills in its own tables and limits.
constexpr DriverConfig kInitialConfig = {1, 0x0902, 6, 8, nullptr, 20, 12, nullptr, 16384, 0};
const uint16_t *RangeTable();
const int32_t *SweepTable();

// Taken by every export around its port sequences and by the timer's streaming step.
std::mutex &InterruptLock();

} // namespace traxisdrv

#endif
