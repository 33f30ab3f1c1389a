// SPDX-License-Identifier: GPL-3.0-or-later
#include "acquisition/vorlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "acquisition/cformat.h"
#include "acquisition/driverapi.h"
#include "acquisition/hardware.h"
#include "acquisition/traxidoc.h"
#include "acquisition/ui.h"

namespace {

// Keeps the stored scope settings, the driver and the control bars in step. Most setters return
// unless the current document is the live one; they then store the value, call the driver entry if
// it is bound, refresh the matching control and raise the two flags in CommonTail. The refresh
// functions read the current document, not the record passed to the setter, so the value has to be
// stored first. The rate multiplier, derived from the acquired channels, ties the channel modes to
// the sample period. The start-up functions take over the driver's limits and then run the stored
// values through the same setters.
const DriverConfig *Config()
{
    return hardwareSelection().driverConfig;
}

// Every setter that talks to the driver ends here: re-arm the sweep, rebuild the views.
void CommonTail()
{
    settingsState().restartPending = 1;
    settingsState().settingsChanged = 1;
}

CTraxisDoc *Current()
{
    return documentState().currentDocument;
}

// An index other than 0 lands on slot 1, so a stray value still selects one of the two channel
// records.
int ChannelSlot(int16_t channelIndex)
{
    return channelIndex == 0 ? 0 : 1;
}

void SelectInBar(BarControl control, int16_t index)
{
    if (UiList *list = uiFrame().BarList(control))
        list->SetCurSel(index);
}

// 32-bit interval, saturated instead of wrapping when a multiplier pushes it past the range.
int32_t IntervalNs(int32_t tableNs, int32_t multiplier)
{
    // The product of two 32-bit values fits in 64 bits, so it is exact before the clamp:
    // 1500000000 ns times 2 gives 3000000000, stored as 2147483647.
    const int64_t ns = static_cast<int64_t>(tableNs) * multiplier;
    return static_cast<int32_t>(std::clamp<int64_t>(ns, INT32_MIN, INT32_MAX));
}

} // namespace

// The clamp goes by the table size, not by rangeCount. In a default record index 3 gives 3000 and
// -1 gives 30000, while entries past the eighth hold 0.
uint16_t ChannelSettings::FullScaleMv() const
{
    return rangeFullScaleMv[std::clamp<int>(rangeIndex, 0, kMaxRanges - 1)];
}

int16_t ChannelSettings::ProbeFactor() const
{
    return probeFactors[std::clamp<int>(probeIndex, 0, kProbeFactorCount - 1)];
}

SettingsState &settingsState()
{
    // Built at the first call, so the state can be used during static initialisation of other
    // files too.
    static SettingsState state;
    return state;
}

SettingsCallOuts &settingsCallOuts()
{
    static SettingsCallOuts callOuts;
    return callOuts;
}

// The null test matters: with no document at all both pointers are null and would compare equal.
bool CurrentIsLive()
{
    const DocumentState &ds = documentState();
    return ds.liveDocument != nullptr && ds.currentDocument == ds.liveDocument;
}

void SetCoupling(int16_t value, ChannelSettings &channel)
{
    if (!CurrentIsLive())
        return;
    channel.coupling = value;
    if (driverApi().SET_ACDC)
        driverApi().SET_ACDC(channel.channelIndex, value);
    ShowCoupling(channel.channelIndex);
    CommonTail();
}

void SetRange(int16_t value, ChannelSettings &channel)
{
    if (!CurrentIsLive())
        return;
    channel.rangeIndex = value;
    if (driverApi().SET_VPORT)
        driverApi().SET_VPORT(channel.channelIndex, value);
    ShowRange(channel.channelIndex);
    CommonTail();
    // The views are told at once here, whereas the flag set by CommonTail waits for the next sweep
    // start.
    documentState().liveDocument->UpdateAllViews(nullptr, HINT_REDRAW);
}

// The mode and its enable bit are stored before the live check, so they change for a document that
// is not live as well; the driver call and the rate update are for the live one.
void SetChannelMode(int16_t value, ChannelSettings &channel)
{
    channel.channelMode = value;
    SettingsState &st = settingsState();
    // Masking with 15 keeps the shift inside the 16-bit mask. Switching CH 2 off gives bit 2,
    // which turns mask 3 into 1.
    const uint16_t bit = static_cast<uint16_t>(1u << (channel.channelIndex & 15));
    if (value == 0)
        st.channelEnableMask = static_cast<uint16_t>(st.channelEnableMask & ~bit);
    else
        st.channelEnableMask = static_cast<uint16_t>(st.channelEnableMask | bit);
    if (!CurrentIsLive())
        return;
    // The driver gets the acquired mask rather than the enable mask: a channel in ADD mode needs
    // both inputs sampled even when the other is off.
    if (driverApi().SET_CHANS)
        driverApi().SET_CHANS(static_cast<int16_t>(AcquiredChannelMask()));
    CommonTail();
    // An adapter that halves its rate for two channels (dualChannelFactor 2) samples at the
    // new interval from the next sweep on: the time base and the rate texts follow at once.
    if (st.rateMultiplier != CurrentRateMultiplier()) {
        // Has to come before the period is computed, because it stores the new multiplier that the
        // line below reads through st. With a factor of 2, a table entry of 1000 ns becomes 2000
        // ns once both channels run.
        ShowSweepRate();
        SweepSettings &sweep = documentState().liveDocument->sweepSettings;
        const DriverConfig *dc = Config();
        if (dc && dc->sweepTable && sweep.rateIndex >= 0 && sweep.rateIndex < dc->sweepRateCount)
            sweep.samplePeriodNs = IntervalNs(dc->sweepTable[sweep.rateIndex], st.rateMultiplier);
    }
}

void SetVertPos(int16_t value, ChannelSettings &channel)
{
    channel.vertPos = value;
}

void SetSweepLength(int16_t value, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    if (value < 500)
        value = 500;
    sweep.sweepLength = value;
    if (driverApi().SET_COUNT)
        driverApi().SET_COUNT(value);
    // Needs the new length already stored: a delay of 1500 samples before the trigger is cut to
    // 1000 when the sweep shrinks to 1000.
    ClampSweepDelay(sweep);
    CommonTail();
    // At 50 samples per division, this is the last start that leaves ten divisions to show: 500
    // samples give 0, 1000 give 10.
    const int16_t lastLoc = static_cast<int16_t>(value / 50 - 10);
    if (sweep.displayLoc > lastLoc) {
        sweep.displayLoc = lastLoc;
        ShowDisplayLoc();
    }
}

void SetSweepRate(int16_t value, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    const DriverConfig *dc = Config();
    if (dc == nullptr || dc->sweepTable == nullptr || value < 0 || value >= dc->sweepRateCount)
        return;
    sweep.rateIndex = value;
    // The time before the trigger stays within the sweep's duration at the new rate.
    const int16_t before = PreTriggerSamples(sweep);
    // The count in `before` was taken with the old period, so this assignment must stay below it.
    sweep.samplePeriodNs = IntervalNs(dc->sweepTable[value], settingsState().rateMultiplier);
    // Here the time before the trigger is kept, not the sample count, as far as the new duration
    // allows. With 500 samples and a delay of -0.5 s, going from 2 ms to 0.5 ms per sample leaves
    // a sweep of 0.25 s, so the delay becomes -0.25 s.
    if (before > 0)
        sweep.delaySeconds = std::max(sweep.delaySeconds, MinSweepDelaySeconds(sweep.sweepLength, sweep.samplePeriodNs));
    // Rounds the kept time to whole samples of the new period.
    ClampSweepDelay(sweep);
    if (driverApi().SET_SWEEP)
        driverApi().SET_SWEEP(value);
    CommonTail();
    ShowSweepRate();
    ShowDisplayLoc();
    if (settingsCallOuts().sweepRateChanged)
        settingsCallOuts().sweepRateChanged();
}

bool CanPreTrigger()
{
    return driverApi().SET_PRETRIG != nullptr;
}

// Works the multiplier out afresh instead of reading the stored one, so the result is right even
// before the rate list has been refilled.
int32_t RateIntervalNs(int16_t rateIndex)
{
    const DriverConfig *dc = Config();
    if (dc == nullptr || dc->sweepTable == nullptr || rateIndex < 0 || rateIndex >= dc->sweepRateCount)
        return 0;
    return IntervalNs(dc->sweepTable[rateIndex], CurrentRateMultiplier());
}

// The product is formed in double because 16384 samples of 2000000 ns exceed 32 bits. 500 samples
// of 2000000 ns give -1.0 s; a negative length or period counts as 0.
float MinSweepDelaySeconds(int32_t sweepLength, int32_t samplePeriodNs)
{
    if (!CanPreTrigger())
        return 0.0f;
    return static_cast<float>(-static_cast<double>(std::max(sweepLength, 0)) *
                              std::max(samplePeriodNs, 0) * 1e-9);
}

// The negated test also sends a NaN delay to 0, and the period test keeps the division below from
// dividing by zero. A delay of -0.1 s at 2 ms per sample gives 50.
int16_t PreTriggerSamples(const SweepSettings &sweep)
{
    if (!(sweep.delaySeconds < 0.0f) || sweep.samplePeriodNs <= 0)
        return 0;
    const double samples = std::round(-static_cast<double>(sweep.delaySeconds) * 1e9 / sweep.samplePeriodNs);
    return static_cast<int16_t>(std::clamp<double>(samples, 0, std::max<int16_t>(sweep.sweepLength, 0)));
}

// Stores the delay and refreshes the views, without a driver call or a sweep restart of its own. A
// value outside the accepted ranges leaves the old delay in place.
void SetSweepDelay(float seconds, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    const double s = seconds;
    // Without pre-trigger, or with a period of 0, the minimum is 0 and no negative delay enters
    // this branch, so the division by the period below is defined.
    if (s < 0.0 && s >= MinSweepDelaySeconds(sweep.sweepLength, sweep.samplePeriodNs)) {
        // Before the trigger: a whole number of samples, so that time 0 falls on the trigger
        // sample; TRIGCAPDLY gets no delay then.
        const double period = sweep.samplePeriodNs * 1e-9;
        // At 2 ms per sample, -0.0051 s is 2.55 samples, rounded to 3 and stored as -0.006 s. The
        // upper bound stops rounding from passing the sweep length.
        const double samples = std::min<double>(std::round(-s / period), std::max<int16_t>(sweep.sweepLength, 0));
        sweep.delaySeconds = static_cast<float>(-samples * period);
        sweep.delayCount = 0;
        ShowDisplayLoc();
        return;
    }
    // Written as a negation so that NaN is turned away too. The limit keeps the count below at
    // 52400 or less, within 16 bits.
    if (!(s >= 0.0 && s < 13.1))
        return;
    sweep.delaySeconds = seconds;
    // The cast truncates, and the small addend lifts products that fall just short of a whole
    // count: 0.7 held as a float gives 2799.99995, which becomes 2800 instead of 2799.
    sweep.delayCount = static_cast<uint16_t>(static_cast<int32_t>(s * 4000.0 + 0.00012));
    ShowDisplayLoc();
}

// Delays after the trigger are left alone. Callers store the new length or period first, since
// both enter the sample count.
void ClampSweepDelay(SweepSettings &sweep)
{
    if (!(sweep.delaySeconds < 0.0f))
        return;
    // A shorter sweep or another rate: the same number of samples before the trigger, at
    // most the whole sweep, on the new time base.
    const int16_t samples = PreTriggerSamples(sweep);
    const float before = sweep.delaySeconds;
    sweep.delaySeconds = CanPreTrigger() ? static_cast<float>(-samples * (sweep.samplePeriodNs * 1e-9)) : 0.0f;
    sweep.delayCount = 0;
    // Views are notified just when the value moved, which spares them a redraw after a change that
    // left the delay as it was.
    if (sweep.delaySeconds != before)
        ShowDisplayLoc();
}

namespace {
// The driver takes mode, level and source in one call, so a trigger setter stores its own value
// first and the other two are sent again unchanged.
void SendTrigger(const SweepSettings &sweep)
{
    if (driverApi().SET_TRIG)
        driverApi().SET_TRIG(sweep.trigMode, sweep.trigLevel, sweep.trigSource);
}
} // namespace

void SetTrigMode(int16_t value, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    sweep.trigMode = value;
    SendTrigger(sweep);
    ShowTrigMode();
    CommonTail();
}

void SetTrigSource(int16_t value, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    sweep.trigSource = value;
    SendTrigger(sweep);
    ShowTrigSource();
    CommonTail();
}

// No bar control shows the level and no restart is requested; the new level just goes to the
// driver.
void SetTrigLevel(int16_t value, SweepSettings &sweep)
{
    if (!CurrentIsLive())
        return;
    sweep.trigLevel = value;
    SendTrigger(sweep);
}

// Stores for any record, live or not, and without a range check, so the caller keeps the value
// within the sweep.
void SetDisplayLoc(int16_t value, SweepSettings &sweep)
{
    sweep.displayLoc = value;
    ShowDisplayLoc();
}

// The setters used here act just while the live document is current, so that must be arranged
// before the call. Without a driver description the record keeps its values.
void InitSweepFromDriver(SweepSettings &sweep)
{
    const DriverConfig *dc = Config();
    if (dc == nullptr)
        return;
    // The length limit is the 16-bit field with the reserved word after it as its high half.
    sweep.lengthLimit = static_cast<int32_t>(
        (static_cast<uint32_t>(static_cast<uint16_t>(dc->reserved)) << 16) |
        static_cast<uint16_t>(dc->maxSweepLength));
    if (hardwareSelection().typeSelector != 0) {
        sweep.rateIndex = 0;
        // The plain table interval stands in until SetSweepRate applies the channel multiplier.
        if (dc->sweepTable != nullptr)
            sweep.samplePeriodNs = dc->sweepTable[0];
    }
    // With reserved 1 and maxSweepLength 0 the limit is 65536, and a 16-bit length stays as it is.
    if (sweep.sweepLength > sweep.lengthLimit)
        sweep.sweepLength = static_cast<int16_t>(sweep.lengthLimit);
    SetSweepLength(sweep.sweepLength, sweep);
    SetSweepRate(sweep.rateIndex, sweep);
    sweep.trigModeLimit = dc->triggerModeLimit;
    if (sweep.trigMode > sweep.trigModeLimit)
        sweep.trigMode = sweep.trigModeLimit;
    SetTrigMode(sweep.trigMode, sweep);
    SetTrigSource(sweep.trigSource, sweep);
    SetTrigLevel(sweep.trigLevel, sweep);
    sweep.rateCount = dc->sweepRateCount;
    // The first SetSweepRate ignored an index past the table, so it is brought into range here and
    // sent again: index 12 with 10 rates becomes 9.
    if (sweep.rateIndex > sweep.rateCount - 1)
        sweep.rateIndex = static_cast<int16_t>(sweep.rateCount - 1);
    SetSweepRate(sweep.rateIndex, sweep);
}

void InitChannelFromDriver(ChannelSettings &channel)
{
    const DriverConfig *dc = Config();
    if (dc == nullptr)
        return;
    // The record holds at most kMaxRanges full-scale values.
    channel.rangeCount = std::min<int16_t>(dc->rangeCount, kMaxRanges);
    if (channel.rangeIndex > channel.rangeCount - 1)
        channel.rangeIndex = static_cast<int16_t>(channel.rangeCount - 1);
    if (hardwareSelection().typeSelector != 0) {
        // Starts on the last range of the driver's table, index 7 for 8 ranges, replacing the
        // stored choice.
        channel.rangeIndex = static_cast<int16_t>(channel.rangeCount - 1);
        for (int i = 0; i < channel.rangeCount && dc->rangeTable != nullptr; ++i)
            channel.rangeFullScaleMv[i] = dc->rangeTable[i];
    }
    // The full-scale table must be complete by now, because SetRange has the views redraw
    // immediately.
    SetRange(channel.rangeIndex, channel);
    SetChannelMode(channel.channelMode, channel);
    SetCoupling(channel.coupling, channel);
}

// Also the place where the stored multiplier is renewed, which must happen even when no rate list
// exists. FillRateList puts the list's old selection back, so the document's own rate is selected
// afterwards.
void ShowSweepRate()
{
    UiList *list = uiFrame().BarList(BarControl::SweepRate);
    if (list)
        FillRateList(*list);
    else
        settingsState().rateMultiplier = CurrentRateMultiplier();
    if (list && Current())
        list->SetCurSel(Current()->sweepSettings.rateIndex);
}

void ShowTrigMode()
{
    if (Current())
        SelectInBar(BarControl::TrigMode, Current()->sweepSettings.trigMode);
}

void ShowTrigSource()
{
    if (Current())
        SelectInBar(BarControl::TrigSource, Current()->sweepSettings.trigSource);
}

void ShowRange(int16_t channelIndex)
{
    if (Current())
        SelectInBar(channelIndex == 0 ? BarControl::Range1 : BarControl::Range2,
                    Current()->channelSettings[ChannelSlot(channelIndex)].rangeIndex);
}

void ShowCoupling(int16_t channelIndex)
{
    if (Current())
        SelectInBar(channelIndex == 0 ? BarControl::Coupling1 : BarControl::Coupling2,
                    Current()->channelSettings[ChannelSlot(channelIndex)].coupling);
}

// Delay and rate changes come through here for the hint, even though displayLoc itself has not
// moved.
void ShowDisplayLoc()
{
    CTraxisDoc *cur = Current();
    if (cur == nullptr)
        return;
    if (UiTextBox *box = uiFrame().BarTextBox(BarControl::DisplayLoc))
        box->SetText(std::to_string(cur->sweepSettings.displayLoc));
    cur->UpdateAllViews(nullptr, HINT_LOCATION);
}

std::vector<std::string> RangeListTexts()
{
    std::vector<std::string> texts;
    const DriverConfig *dc = Config();
    if (dc == nullptr || dc->rangeTable == nullptr)
        return texts;
    for (int i = 0; i < dc->rangeCount; ++i) {
        const unsigned mv = dc->rangeTable[i];
        char text[32];
        // 600 gives "  600 mV FS" and 30000 gives "   30 V FS".
        if (mv < 1000)
            FormatC(text, sizeof text, "%5d mV FS", static_cast<int>(mv));
        else
            FormatC(text, sizeof text, "%5d V FS", static_cast<int>(mv / 1000));
        texts.emplace_back(text);
    }
    return texts;
}

std::vector<std::string> RateListTexts(int32_t multiplier)
{
    std::vector<std::string> texts;
    const DriverConfig *dc = Config();
    if (dc == nullptr || dc->sweepTable == nullptr)
        return texts;
    for (int i = 0; i < dc->sweepRateCount; ++i) {
        float t = 0.0f;
        // An entry of 0 or less still yields a row, with time 0, so list positions stay equal to
        // rate indices.
        if (dc->sweepTable[i] > 0)
            t = static_cast<float>(static_cast<double>(dc->sweepTable[i]) * multiplier * 1e-9);
        // A division spans 50 samples: 2000000 ns with multiplier 1 is 0.002 s, so 0.1 s, shown as
        // "100.0 mS".
        t = 50.0f * t;
        char text[48];
        // The limits sit just under 1 so that a float a hair below one second prints as 1.0 S and
        // not as 1000.0 mS.
        if (t >= 0.99999) {
            FormatC(text, sizeof text, "%5.1f S", static_cast<double>(t));
        } else {
            t = 1000.0f * t;
            if (t >= 0.999999) {
                FormatC(text, sizeof text, "%5.1f mS", static_cast<double>(t));
            } else {
                t = 1000.0f * t;
                FormatC(text, sizeof text, "%5.1f uS", static_cast<double>(t));
            }
        }
        texts.emplace_back(text);
    }
    return texts;
}

// The ADD test looks at the live document, even while another one is current. Enable mask 1 with
// CH 1 in ADD mode gives 3.
uint16_t AcquiredChannelMask()
{
    const uint16_t mask = settingsState().channelEnableMask;
    if (const CTraxisDoc *live = documentState().liveDocument)
        for (const ChannelSettings &ch : live->channelSettings)
            if (ch.channelMode == 3)
                return static_cast<uint16_t>(mask | 3u);
    return mask;
}

int32_t CurrentRateMultiplier()
{
    return AcquiredChannelMask() == 3 ? hardwareSelection().dualChannelFactor : 1;
}

// Leaves the selection unset; ShowRange chooses the entry.
void FillRangeList(UiList &list)
{
    list.ResetContent();
    const std::vector<std::string> texts = RangeListTexts();
    for (size_t i = 0; i < texts.size(); ++i)
        list.InsertString(static_cast<int16_t>(i), texts[i]);
}

void FillRangeLists()
{
    for (BarControl range : {BarControl::Range1, BarControl::Range2})
        if (UiList *list = uiFrame().BarList(range))
            FillRangeList(*list);
}

void FillRateList(UiList &list)
{
    // Read before the list is emptied, which may lose it; -1 for no selection is passed back the
    // same way.
    const int16_t selected = list.GetCurSel();
    list.ResetContent();
    settingsState().rateMultiplier = CurrentRateMultiplier();
    const std::vector<std::string> texts = RateListTexts(settingsState().rateMultiplier);
    for (size_t i = 0; i < texts.size(); ++i)
        list.InsertString(static_cast<int16_t>(i), texts[i]);
    list.SetCurSel(selected);
}

// Unlike ShowSweepRate, this keeps the list's own selection and does not consult the document.
void FillSweepBarRateList()
{
    if (UiList *list = uiFrame().BarList(BarControl::SweepRate))
        FillRateList(*list);
    else
        settingsState().rateMultiplier = CurrentRateMultiplier();
}
