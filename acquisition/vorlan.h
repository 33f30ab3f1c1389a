// SPDX-License-Identifier: GPL-3.0-or-later
// The scope settings of a document (two channels and the sweep) and the setters, the only
// code that changes them: a setter stores the value, and for the live document pushes it to
// the driver, asks the sweep cycle to re-arm and brings the bar controls up to date.
#ifndef TRAXIS_ACQUISITION_VORLAN_H
#define TRAXIS_ACQUISITION_VORLAN_H

#include <cstdint>
#include <string>
#include <vector>

class UiList;

constexpr int16_t kProbeFactorCount = 6;
constexpr int16_t kMaxRanges = 15;

struct ChannelSettings {
    int16_t channelIndex = 0; // 0 = CH 1, 1 = CH 2
    int16_t vertPos = 0;      // plot units; the zero line lies at 240 - vertPos
    float offsetVolts = 0.0f; // added to every voltage measured on this channel
    int16_t coupling = 0;     // 0 = AC, 1 = DC
    int16_t channelMode = 1;  // 0 OFF, 1 ON, 2 Invert, 3 ADD; non-zero enables the channel
    int16_t probeFactors[kProbeFactorCount] = {1, 10, 20, 100, 200, 1000};
    int16_t probeIndex = 0;
    int16_t storedProbeFactor = 1; // probe factor of samples read back from a log file
    int16_t rangeCount = kMaxRanges;
    uint16_t rangeFullScaleMv[kMaxRanges] = {30000, 15000, 6000, 3000, 1500, 600, 300, 150};
    int16_t rangeIndex = 0;
    float calGain = 0.0f; // 0.0 counts as 1.0 wherever it is used
    float calOffsetVolts = 0.0f;

    // The full scale of the selected range and the selected probe factor. Indices read from
    // files may lie outside the tables; these stay inside them (nearest entry).
    uint16_t FullScaleMv() const;
    int16_t ProbeFactor() const;
};

struct SweepSettings {
    int16_t rateIndex = 12;     // index into the driver's sweep table
    int16_t sweepLength = 500;  // samples per channel, at least 500
    int32_t lengthLimit = 16384; // largest length the adapter accepts (set at start-up)
    int32_t samplePeriodNs = 2000000;
    // 0 <= value < 13.1 after the trigger; on a build that captures before the trigger also
    // down to minus the sweep's duration (a whole number of samples before it).
    float delaySeconds = 0.0f;
    int16_t spareWord = 0;     // carried by configuration files only
    int16_t trigMode = 0;      // 0 none, 1 rising, 2 falling
    int16_t trigSource = 0;    // 0 CH 1, 1 CH 2, 2 external
    int16_t trigLevel = 0;     // percent of full scale, -100..100
    int16_t trigModeLimit = 6; // set at start-up
    int16_t rateCount = 20;    // set at start-up
    uint16_t delayCount = 0;   // delay in 250 us units, as sent to the driver
    uint16_t holdTime = 30;    // free running: milliseconds; timed sweeps: seconds
    int16_t displayLoc = 0;    // first division shown by the scope view
    int16_t spareFlag = 1;     // carried by configuration files only
};

// Program-wide values of the settings layer.
struct SettingsState {
    uint16_t channelEnableMask = 3; // bit 0: CH 1 enabled, bit 1: CH 2 enabled
    int32_t rateMultiplier = 1;     // dualChannelFactor while both channels run, else 1
    int16_t restartPending = 1;     // the sweep cycle arms a fresh sweep at its next tick
    int16_t settingsChanged = 0;    // the views rebuild their frame at the next sweep start

    void Reset() { *this = SettingsState(); }
};

SettingsState &settingsState();

// What the setters tell the parts above the settings layer. Start-up installs them; tests
// install recorders; a null entry is skipped.
struct SettingsCallOuts {
    // The live document's sweep rate changed: spectra averaged or held so far no longer fit.
    void (*sweepRateChanged)() = nullptr;
};

SettingsCallOuts &settingsCallOuts();

// True when the current document is the live document (and there is one): only then do the
// setters store (most values) and talk to the driver.
bool CurrentIsLive();

// Setters: value first, record second.
void SetCoupling(int16_t value, ChannelSettings &channel);
void SetRange(int16_t value, ChannelSettings &channel);
void SetChannelMode(int16_t value, ChannelSettings &channel);
void SetVertPos(int16_t value, ChannelSettings &channel);
void SetSweepLength(int16_t value, SweepSettings &sweep);
// An index outside the driver's usable rates is ignored.
void SetSweepRate(int16_t value, SweepSettings &sweep);
void SetSweepDelay(float seconds, SweepSettings &sweep);

// Pre-trigger: whether the bound driver captures before the trigger (it has SET_PRETRIG);
// the smallest sweep delay then (minus the duration of `sweepLength` samples of
// samplePeriodNs; 0 without pre-trigger); the samples of a sweep before its trigger.
bool CanPreTrigger();
float MinSweepDelaySeconds(int32_t sweepLength, int32_t samplePeriodNs);
int16_t PreTriggerSamples(const SweepSettings &sweep);
// The sample interval of sweep rate `rateIndex` with the channels in use; 0 for no such rate.
int32_t RateIntervalNs(int16_t rateIndex);
// A negative delay kept within the sweep's duration after its length or rate changed (0
// without pre-trigger).
void ClampSweepDelay(SweepSettings &sweep);
void SetTrigMode(int16_t value, SweepSettings &sweep);
void SetTrigSource(int16_t value, SweepSettings &sweep);
void SetTrigLevel(int16_t value, SweepSettings &sweep);
void SetDisplayLoc(int16_t value, SweepSettings &sweep);

// Start-up: bring the live document's records in line with the driver's description.
void InitSweepFromDriver(SweepSettings &sweep);
void InitChannelFromDriver(ChannelSettings &channel);

// Bar refreshes; each shows the value of the current document.
void ShowSweepRate();
void ShowTrigMode();
void ShowTrigSource();
void ShowRange(int16_t channelIndex);
void ShowCoupling(int16_t channelIndex);
// Writes displayLoc into the Loc box and sends the location hint to the current document's
// views.
void ShowDisplayLoc();

// The range list texts, one per range of the driver ("%5d mV FS" / "%5d V FS").
std::vector<std::string> RangeListTexts();
// The sweep-rate list texts for the given multiplier ("%5.1f S", " mS", " uS" per division).
std::vector<std::string> RateListTexts(int32_t multiplier);
// The channel bits the driver acquires: the enabled channels, and both while a channel of the
// live document shows their sum (ADD).
uint16_t AcquiredChannelMask();
// Recomputes the sweep interval multiplier from the acquired channels.
int32_t CurrentRateMultiplier();

void FillRangeList(UiList &list);
void FillRangeLists();
// Recomputes rateMultiplier, refills `list` and keeps its selected index.
void FillRateList(UiList &list);
// FillRateList on the sweep bar's rate list, if the frame has one.
void FillSweepBarRateList();

#endif
