// SPDX-License-Identifier: GPL-3.0-or-later
#include "remote/scpiinstrument.h"

#include <algorithm>

#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "spectrum/core/calcspec.h"

namespace {

// The instrument the sweep cycle reports completed sweeps to.
ScpiInstrument *reporting = nullptr;

void OnSweepCompleted(const CTraxisDoc &doc)
{
    if (reporting)
        reporting->TakeSweep(doc);
}

} // namespace

ScpiInstrument::ScpiInstrument(ScpiHost host) : host_(std::move(host))
{
    reporting = this;
    sweepCallOuts().completed = OnSweepCompleted;
}

ScpiInstrument::~ScpiInstrument()
{
    if (reporting == this) {
        reporting = nullptr;
        sweepCallOuts().completed = nullptr;
    }
}

SpectrumCalculator &ScpiInstrument::Calculator()
{
    if (!calculator_)
        calculator_ = std::make_unique<SpectrumCalculator>();
    return *calculator_;
}

void ScpiInstrument::TakeSweep(const CTraxisDoc &doc)
{
    // A copy that is never live: the next sweep overwrites the live buffers long before a
    // client may have read this one.
    if (!last_)
        last_ = std::make_unique<CTraxisDoc>();
    CTraxisDoc &copy = *last_;
    for (int c = 0; c < 2; ++c) {
        const int32_t held = std::clamp<int32_t>(doc.samplesRead[c], 0, doc.BufferCapacity(c));
        copy.sampleBuffers[c].assign(doc.sampleBuffers[c].begin(), doc.sampleBuffers[c].begin() + held);
        copy.samplesRead[c] = static_cast<int16_t>(held);
        copy.samplesShown[c] = 0;
        copy.channelSettings[c] = doc.channelSettings[c];
        copy.measurements[c] = liveMeasurements()[c];
    }
    copy.sweepSettings = doc.sweepSettings;
    std::copy(std::begin(doc.sweepTimeText), std::end(doc.sweepTimeText), copy.sweepTimeText);
    std::copy(std::begin(doc.sweepDateText), std::end(doc.sweepDateText), copy.sweepDateText);
    copy.sweepTime = doc.sweepTime;
    ++completed_;
    if (host_.wake)
        host_.wake();
}

bool ScpiInstrument::OperationPending() const
{
    if (documentState().liveDocument == nullptr)
        return false;
    const SweepCycleState &cycle = sweepCycle();
    if (cycle.holdMask & HOLD_WAITING)
        return false;
    // A sweep just completed that the cycle will hold after.
    if (cycle.sweepComplete && cycle.holdMask != 0)
        return false;
    return true;
}
