// SPDX-License-Identifier: GPL-3.0-or-later
// The measurement records: the construction counter that pairs them and the live document's
// pair.
#include "scope/core/vcalcs.h"

int16_t NextMeasurementChannel()
{
    static int16_t constructed = 0;
    const int16_t channel = static_cast<int16_t>(constructed & 1);
    constructed = static_cast<int16_t>(channel ^ 1);
    return channel;
}

namespace {
std::array<MeasurementRecord, 2> FreshPair()
{
    std::array<MeasurementRecord, 2> pair;
    pair[0].channel = 0;
    pair[1].channel = 1;
    return pair;
}
} // namespace

std::array<MeasurementRecord, 2> &liveMeasurements()
{
    static std::array<MeasurementRecord, 2> records = FreshPair();
    return records;
}

void ResetLiveMeasurements()
{
    liveMeasurements() = FreshPair();
}
