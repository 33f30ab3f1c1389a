// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated adapter: two 32-sample test waves, a trigger found by searching the first
// wave, and a sample count paced by the timer.
#include "driver/sim/simadapter.h"

#include <algorithm>

#include "driver/drvstate.h"

namespace traxisdrv {

// Unsigned codes around 128, which SimulatedReadSamples() subtracts. The first wave spans 30 to
// 200; the second steps from about 130 to about 220 at index 16.
const uint8_t simulatedWave[2][32] = {
    {130, 140, 150, 160, 170, 180, 190, 200, 190, 180, 170, 160, 150, 140, 130, 120,
     100, 90,  80,  70,  60,  50,  40,  30,  40,  50,  60,  70,  80,  90,  100, 120},
    {130, 127, 130, 132, 132, 135, 130, 130, 134, 135, 130, 130, 132, 130, 130, 130,
     220, 220, 220, 224, 226, 227, 220, 223, 220, 220, 220, 220, 220, 223, 220, 220}};

namespace {

void SetPositions(int position)
{
    DriverState &s = State();
    uint8_t p = static_cast<uint8_t>(position % kWaveLength);
    s.wavePosition[0] = s.wavePosition[1] = p;
}

// First index of a crossing of `level` in the channel-1 wave; the limit when none.
int FindCrossing(int16_t level, bool rising)
{
    // A crossing counts only if the step before it went the same way. Rising through 100 gives 30
    // (90 to 100); falling through 150 gives 12 (160 to 150).
    const uint8_t *w = simulatedWave[0];
    bool stepRose = true;
    int limit = rising ? 31 : 32;
    int i = 1;
    for (; i < limit; ++i) {
        if (rising && stepRose && w[i - 1] <= level && level <= w[i])
            break;
        if (!rising && !stepRose && w[i - 1] >= level && level >= w[i])
            break;
        stepRose = w[i - 1] < w[i];
    }
    return i;
}

} // namespace

// The trigger is decided here at once, from the settings, not as samples pass. Mode 0 always
// triggers and leaves the read positions alone; source 2 never triggers.
void SimulateTrigger()
{
    DriverState &s = State();
    s.triggered = 1;
    if (s.triggerMode == 0)
        return;
    int16_t level = s.triggerLevelByte;
    if (s.triggerSource == 2) {
        s.triggered = 0;
    } else if (s.triggerSource != 0) {
        // Mode 1 starts at the second wave's step up, index 16; other modes start at 0, where the
        // repeating wave drops back.
        if (level < 127 || level > 230)
            s.triggered = 0;
        else
            SetPositions(s.triggerMode == 1 ? 16 : 0);
    } else {
        if (level < 30 || level > 200)
            s.triggered = 0;
        SetPositions(FindCrossing(level, s.triggerMode == 1));
    }
}

void SimulatedTimerStep()
{
    DriverState &s = State();
    if (s.simulatedCountdown != 0) {
        --s.simulatedCountdown;
        return;
    }
    // One step falls on every (quotient + 1)th event: a divider of 20 gives 4, so one sample each
    // fifth event. Dividers below 5 give 0, and two samples on every event.
    int16_t quotient = static_cast<int16_t>(s.streamDivider / 5);
    s.simulatedCountdown = quotient;
    if (!s.triggered)
        return;
    int step = quotient == 0 ? 2 : 1;
    // Saturates rather than turning negative when nobody collects.
    s.simulatedCount = static_cast<int16_t>(std::min<int>(s.simulatedCount + step, 32767));
}

// Streaming hands over what the timer has counted and starts the count again; block mode offers
// the whole sweep length. The read positions carry on between calls, so the waves continue where
// the last read stopped.
uint16_t SimulatedReadSamples(int16_t *dest1, int16_t *dest2, uint16_t maxCount)
{
    DriverState &s = State();
    uint16_t n = 0;
    if (s.triggered) {
        if (s.streamingMode) {
            n = static_cast<uint16_t>(s.simulatedCount);
            s.simulatedCount = 0;
        } else {
            n = s.sweepLength;
        }
    }
    uint16_t count = std::min(maxCount, n);
    if (!dest1 || !dest2)
        return 0;
    for (uint16_t i = 0; i < count; ++i) {
        dest1[i] = static_cast<int16_t>(simulatedWave[0][s.wavePosition[0]] - 128);
        dest2[i] = static_cast<int16_t>(simulatedWave[1][s.wavePosition[1]] - 128);
        s.wavePosition[0] = static_cast<uint8_t>((s.wavePosition[0] + 1) % kWaveLength);
        s.wavePosition[1] = static_cast<uint8_t>((s.wavePosition[1] + 1) % kWaveLength);
    }
    return count;
}

// Returns 0 while untriggered, 1 for a streaming sweep and 2 for a block.
int16_t SimulatedCheckTrace()
{
    const DriverState &s = State();
    if (!s.triggered)
        return 0;
    return s.streamingMode ? 1 : 2;
}

} // namespace traxisdrv
