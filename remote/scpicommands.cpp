// SPDX-License-Identifier: GPL-3.0-or-later
// The command table and what each command does. Settings go through the setters the bars and
// dialogs use, on the live document made current for the command, so the driver, the bars
// and the windows follow as if the user had made the change.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "acquisition/vorlan.h"
#include "files/wconfig.h"
#include "remote/scpiinstrument.h"
#include "remote/scpisession.h"
#include "remote/scpivalues.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"
#include "spectrum/core/calcspec.h"
#include "spectrum/core/wspecvw_plot.h"

namespace {

// What a command gets: its unit, the numbers of its numbered mnemonics, where its reply goes.
struct Call {
    // The references belong to the caller of the command, so a Call must not be kept beyond it.
    ScpiInstrument &instrument;
    ScpiSession &session;
    const ScpiUnit &unit;
    std::vector<int> numbers;
    std::string &reply;
    // Set by Error. ChannelChange looks at it before applying anything, and Dispatch when it works
    // out its result.
    bool failed = false;

    void Error(int code, std::string_view info = {})
    {
        session.AddError(code, info);
        failed = true;
    }
    // Has no range check: the index must lie below the command's minParams or have passed
    // HasParam.
    const std::string &Param(size_t i) const { return unit.params[i].text; }
    bool HasParam(size_t i) const { return i < unit.params.size(); }

    // A number parameter; -224 when it is none.
    bool Number(size_t i, double &value)
    {
        // Strings and blocks are refused even when their text would read as a number.
        if (unit.params[i].kind != ScpiParam::Kind::Token || !ParseScpiNumber(Param(i), value)) {
            Error(-224, "a number is expected");
            return false;
        }
        return true;
    }
    // A whole number within [low, high]: -224 when not a number, -222 outside.
    bool Integer(size_t i, long low, long high, long &value)
    {
        double v;
        if (!Number(i, v))
            return false;
        // The limits are widened by half a unit, because the value is rounded afterwards: for 500
        // to 8192, 499.5 becomes 500 while 8192.5 is refused. Written as a negation so that a NaN,
        // which fails each comparison, is refused too.
        if (!(v >= static_cast<double>(low) - 0.5 && v < static_cast<double>(high) + 0.5)) {
            Error(-222, "allowed: " + std::to_string(low) + " to " + std::to_string(high));
            return false;
        }
        // std::lround rounds halves away from zero, so with a low limit of -100 an accepted -100.5
        // becomes -101; the clamp brings it back.
        value = std::clamp(std::lround(v), low, high);
        return true;
    }
    // One of `words` (mnemonics with short and long forms); its index, or -224.
    bool Word(size_t i, std::initializer_list<const char *> words, int &index)
    {
        if (unit.params[i].kind == ScpiParam::Kind::Token) {
            int k = 0;
            for (const char *w : words) {
                if (MatchScpiWord(Param(i), w)) {
                    index = k;
                    return true;
                }
                ++k;
            }
        }
        // The message names the choices, as in "allowed: OFF|ON|0|1".
        std::string allowed;
        for (const char *w : words)
            allowed += (allowed.empty() ? "" : "|") + std::string(w);
        Error(-224, "allowed: " + allowed);
        return false;
    }
    bool Bool(size_t i, bool &value)
    {
        int k;
        if (!Word(i, {"OFF", "ON", "0", "1"}, k))
            return false;
        // The words stand in off/on pairs, so the odd indexes, "ON" and "1", mean on.
        value = k % 2 == 1;
        return true;
    }
    // CHANnel<n> (1 or 2) as a parameter; channel 1 when left out.
    bool ChannelParam(size_t i, int16_t &channel, bool extAllowed = false)
    {
        // Channels are counted from 0 inside the program and from 1 in commands. `extAllowed`
        // changes the error text and nothing else; a caller that takes EXTernal tests for it
        // beforehand.
        if (!HasParam(i)) {
            channel = 0;
            return true;
        }
        int n = 0;
        if (unit.params[i].kind != ScpiParam::Kind::Token || !MatchScpiWord(Param(i), "CHANnel#", &n)) {
            Error(-224, "allowed: CHANnel1|CHANnel2" + std::string(extAllowed ? "|EXTernal" : ""));
            return false;
        }
        if (n < 1 || n > 2) {
            Error(-222, "channels 1 and 2");
            return false;
        }
        channel = static_cast<int16_t>(n - 1);
        return true;
    }
    // The channel of a numbered header (CHANnel<n>); -114 beyond 1 and 2.
    bool HeaderChannel(int16_t &channel)
    {
        // A header without a number means channel 1.
        const int n = numbers.empty() ? 1 : numbers[0];
        if (n < 1 || n > 2) {
            Error(-114, "channels 1 and 2");
            return false;
        }
        channel = static_cast<int16_t>(n - 1);
        return true;
    }
};

// The live document, made current while a command changes it, so that the setters act and
// the bars show it; the document that was current before is shown again afterwards.
class LiveScope {
public:
    // The current document is remembered before it is replaced. Without a live document the error
    // is recorded here, so callers just test the object and return.
    explicit LiveScope(Call &call) : previous_(documentState().currentDocument)
    {
        live_ = documentState().liveDocument;
        if (live_ == nullptr) {
            call.Error(-200, "no live document");
            return;
        }
        documentState().currentDocument = live_;
    }
    ~LiveScope()
    {
        // When the live document was already current, the setters have kept the bars up to date
        // and there is nothing to put back.
        if (live_ == nullptr || previous_ == live_)
            return;
        documentState().currentDocument = previous_;
        if (previous_ == nullptr)
            return;
        // The bars still show the live document's settings; these calls fill them from the
        // document that is current again.
        ShowSweepRate();
        ShowTrigMode();
        ShowTrigSource();
        for (int16_t c = 0; c < 2; ++c) {
            ShowRange(c);
            ShowCoupling(c);
        }
    }
    // A copy would put the previous document back a second time, and too early.
    LiveScope(const LiveScope &) = delete;
    LiveScope &operator=(const LiveScope &) = delete;
    CTraxisDoc *operator->() const { return live_; }
    explicit operator bool() const { return live_ != nullptr; }
    CTraxisDoc &Doc() const { return *live_; }

private:
    CTraxisDoc *previous_;
    CTraxisDoc *live_;
};

// Reading needs no change of the current document.
CTraxisDoc *LiveFor(Call &call)
{
    // Leaves the current document alone, so a query does not make the bars show anything else
    // meanwhile.
    CTraxisDoc *live = documentState().liveDocument;
    if (live == nullptr)
        call.Error(-200, "no live document");
    return live;
}

const CTraxisDoc *LastSweepFor(Call &call)
{
    const CTraxisDoc *last = call.instrument.LastSweep();
    if (last == nullptr)
        call.Error(-230, "no sweep has completed yet");
    return last;
}

// Vertical divisions of the scope view for the hardware type.
int VerticalDivisions() { return hardwareSelection().typeSelector == 0 ? 6 : 10; }

// With ten divisions a full scale of 5000 mV gives 10000 / 10000 = 1 V per division.
double RangeVoltsPerDivision(uint16_t fullScaleMv)
{
    // Full scale over half the divisions, from whole numbers so that 150 mV gives 0.05 V.
    return 2.0 * fullScaleMv / (1000.0 * VerticalDivisions());
}

// A division holds 50 samples: an entry of 20000 ns gives 0.001 s at a multiplier of 1. An index
// without a usable entry gives 0, which lets Timebase keep one list element per rate index.
double RateSecondsPerDivision(int16_t index)
{
    const DriverConfig *dc = hardwareSelection().driverConfig;
    if (dc == nullptr || index < 0 || index >= dc->sweepRateCount || dc->sweepTable[index] <= 0)
        return 0.0;
    return 50.0 * dc->sweepTable[index] * 1e-9 * CurrentRateMultiplier();
}

// Full-scale volts of the trigger source's range (external: channel 1's).
double TriggerFullScaleVolts(const CTraxisDoc &doc)
{
    // Both channel 1 (0) and the external source (2) end up at index 0.
    const int16_t source = doc.sweepSettings.trigSource == 1 ? 1 : 0;
    return doc.channelSettings[source].FullScaleMv() * 0.001;
}

// --- common commands

void Idn(Call &c)
{
    // Four fields separated by commas, the third being the serial number, where 0 stands for none.
    const ScpiHost &h = c.instrument.Host();
    c.reply = "TRAXIS," + h.model + ",0," + h.version;
}

void Rst(Call &c)
{
    // Without a live document the command stops here, and the session's and the instrument's own
    // settings are not reset either.
    LiveScope live(c);
    if (!live)
        return;
    if (c.instrument.Host().resetSettings)
        c.instrument.Host().resetSettings();
    // The waveform settings belong to the session, the spectrum settings to the instrument, so the
    // latter change for whatever session uses it. Exponent 8 means 256 points, and window 5 is the
    // last entry of kWindows, BHARris.
    c.session.waveformSource = 0;
    c.session.waveformFormat = WaveformFormat::Word;
    c.instrument.spectrumExponent = 8;
    c.instrument.spectrumWindow = 5;
    c.instrument.spectrumDecibels = true;
}

void Cls(Call &c)
{
    c.session.errors.Clear();
    c.session.eventStatus = 0;
}

// Reading clears the register, so an event is reported once.
void EsrQuery(Call &c)
{
    c.reply = std::to_string(c.session.eventStatus);
    c.session.eventStatus = 0;
}

// --- system

void ErrorQuery(Call &c) { c.reply = c.session.errors.Pop(); }
// The version of the SCPI standard, not that of the program.
void VersionQuery(Call &c) { c.reply = "1999.0"; }

void Exit(Call &c)
{
    if (c.instrument.Host().exit)
        c.instrument.Host().exit();
}

void SetupQuery(Call &c)
{
    // The reply is a block holding the configuration text, the form in which Setup takes it.
    if (const CTraxisDoc *live = LiveFor(c))
        c.reply = ScpiBlock(FormatConfiguration(*live));
}

// The text is parsed completely before a document is touched, so a configuration that is refused
// changes nothing.
void Setup(Call &c)
{
    const ScpiParam &p = c.unit.params[0];
    if (p.kind == ScpiParam::Kind::Token) {
        c.Error(-224, "a block is expected");
        return;
    }
    ConfigValues values;
    std::string reason;
    // The same check as a configuration file gets before it is opened.
    if (!ParseConfiguration(p.text, values, reason)) {
        c.Error(-224, reason);
        return;
    }
    LiveScope live(c);
    if (live)
        ApplyConfiguration(values, live.Doc());
}

// --- acquisition

void Run(Call &c)
{
    if (!LiveFor(c))
        return;
    // RunPause works like a button that toggles: pressed while sweeps run freely it would pause
    // them, so it is called only when one of these holds is set.
    if (sweepCycle().holdMask & (HOLD_PAUSED | HOLD_PRINTING | HOLD_TIMED))
        RunPause();
}

void Stop(Call &c)
{
    if (!LiveFor(c))
        return;
    uint16_t &mask = sweepCycle().holdMask;
    // Already paused: another press would start the sweeps again.
    if (mask & HOLD_PAUSED)
        return;
    // From timed sweeps the button goes back to free running first, then pauses.
    if (mask & (HOLD_PRINTING | HOLD_TIMED))
        RunPause();
    RunPause();
}

void Single(Call &c)
{
    if (!LiveFor(c))
        return;
    // A sweep just completed that the cycle has yet to finish off would count as the single
    // sweep, though it was taken before the commands that came with this one: it is finished
    // off here, so that the single sweep is a fresh one with the settings now in force.
    SweepCycleState &cycle = sweepCycle();
    if (cycle.sweepComplete) {
        cycle.sweepComplete = 0;
        settingsState().restartPending = 1;
    }
    SingleSweep();
}

void PointsQuery(Call &c)
{
    if (const CTraxisDoc *live = LiveFor(c))
        c.reply = std::to_string(live->sweepSettings.sweepLength);
}

void Points(Call &c)
{
    LiveScope live(c);
    if (!live)
        return;
    // The setter takes a 16-bit length, hence the cap of 32767 whatever the adapter allows.
    const long high = std::min<long>(live->sweepSettings.lengthLimit, 32767);
    long n;
    // Should the adapter's limit be below 500, the upper bound is raised to 500; std::clamp in
    // Integer needs low <= high.
    if (c.Integer(0, 500, std::max(500L, high), n))
        SetSweepLength(static_cast<int16_t>(n), live->sweepSettings);
}

void TimebaseQuery(Call &c)
{
    // Fifty samples to the division, as in RateSecondsPerDivision: a sample period of 20000 ns
    // reads as 0.001 s.
    if (const CTraxisDoc *live = LiveFor(c))
        c.reply = ScpiNumber(50.0 * live->sweepSettings.samplePeriodNs * 1e-9);
}

// The parameter is read before LiveScope is made, so a malformed number does not switch documents.
// The time asked for need not be an exact entry: the nearest listed one is taken.
void Timebase(Call &c)
{
    double seconds;
    if (!c.Number(0, seconds))
        return;
    LiveScope live(c);
    if (!live)
        return;
    // Filled without gaps, so that a position in the list is also the rate index.
    std::vector<double> list;
    for (int16_t i = 0; i < live->sweepSettings.rateCount; ++i)
        list.push_back(RateSecondsPerDivision(i));
    const int index = NearestOnLogScale(list, seconds);
    if (index < 0) {
        c.Error(-222, "beyond the listed time bases");
        return;
    }
    // Asking for the rate already in force does not go through the setter.
    if (index != live->sweepSettings.rateIndex)
        SetSweepRate(static_cast<int16_t>(index), live->sweepSettings);
}

// The position of a word is the stored mode: TrigMode stores the index it finds, and TrigModeQuery
// looks the name up by it. The order must not change.
const std::initializer_list<const char *> kTrigModes = {"NONE", "RISE", "FALL"};
const std::initializer_list<const char *> kTrigSources = {"CHAN1", "CHAN2", "EXT"};

void TrigModeQuery(Call &c)
{
    if (const CTraxisDoc *live = LiveFor(c)) {
        const int16_t m = live->sweepSettings.trigMode;
        // A value outside the names is replied as a plain number.
        c.reply = m >= 0 && m < 3 ? kTrigModes.begin()[m] : std::to_string(m);
    }
}

void TrigMode(Call &c)
{
    int mode;
    if (!c.Word(0, kTrigModes, mode))
        return;
    LiveScope live(c);
    if (!live)
        return;
    // The limit is the highest mode offered: at 1, NONE and RISE are accepted and FALL is refused.
    if (mode > live->sweepSettings.trigModeLimit) {
        c.Error(-224, "the adapter does not trigger that way");
        return;
    }
    SetTrigMode(static_cast<int16_t>(mode), live->sweepSettings);
}

void TrigSourceQuery(Call &c)
{
    if (const CTraxisDoc *live = LiveFor(c)) {
        const int16_t s = live->sweepSettings.trigSource;
        c.reply = s >= 0 && s < 3 ? kTrigSources.begin()[s] : std::to_string(s);
    }
}

void TrigSource(Call &c)
{
    int source = 2;
    int16_t channel = 0;
    // Tested before ChannelParam, which would record an error for this word. Sources 0 and 1 are
    // the channels, 2 is the external input.
    if (c.unit.params[0].kind == ScpiParam::Kind::Token && MatchScpiWord(c.Param(0), "EXTernal")) {
        source = 2;
    } else if (c.ChannelParam(0, channel, true)) {
        source = channel;
    } else {
        return;
    }
    LiveScope live(c);
    if (live)
        SetTrigSource(static_cast<int16_t>(source), live->sweepSettings);
}

void TrigLevelQuery(Call &c)
{
    // The level is kept in percent of full scale: 50 on a 5 V range reads as 2.5 V.
    if (const CTraxisDoc *live = LiveFor(c))
        c.reply = ScpiNumber(live->sweepSettings.trigLevel * TriggerFullScaleVolts(*live) / 100.0);
}

void TrigLevel(Call &c)
{
    double volts;
    if (!c.Number(0, volts))
        return;
    LiveScope live(c);
    if (!live)
        return;
    // Rounded to whole percents, so the level read back can differ from the one sent: 1.27 V on a
    // 5 V range is 25.4 percent, kept as 25 and read as 1.25 V.
    const double percent = std::round(volts / TriggerFullScaleVolts(live.Doc()) * 100.0);
    // The negated test refuses a NaN as well, such as 0 / 0 would give.
    if (!(percent >= -100.0 && percent <= 100.0)) {
        c.Error(-222, "beyond the full scale of the trigger source's range");
        return;
    }
    SetTrigLevel(static_cast<int16_t>(percent), live->sweepSettings);
}

void DelayQuery(Call &c)
{
    // What the adapter gets, as the sweep setup shows it; a delay before the trigger as kept.
    if (const CTraxisDoc *live = LiveFor(c)) {
        // A delay from 0 up is replied from the count in steps of 0.25 ms, so a count of 4 reads
        // as 0.001 s.
        const SweepSettings &sw = live->sweepSettings;
        c.reply = sw.delaySeconds < 0.0f ? ScpiNumber(sw.delaySeconds) : ScpiNumber(sw.delayCount * 0.00025f);
    }
}

void Delay(Call &c)
{
    double seconds;
    if (!c.Number(0, seconds))
        return;
    LiveScope live(c);
    if (!live)
        return;
    // Below 0 (before the trigger) only where the driver captures before it, within a sweep.
    const SweepSettings &sw = live->sweepSettings;
    // The lower limit depends on the sweep length and sample period in force, so a delay accepted
    // now may be refused after those change.
    const float lowest = MinSweepDelaySeconds(sw.sweepLength, sw.samplePeriodNs);
    if (!(seconds >= lowest && seconds < 13.1)) {
        c.Error(-222, "allowed: " + ScpiNumber(lowest) + " to below 13.1 seconds");
        return;
    }
    SetSweepDelay(static_cast<float>(seconds), live->sweepSettings);
}

// --- channels

void ChannelChange(Call &c, void (*change)(Call &, const CTraxisDoc &, int16_t, ChannelSetupValues &))
{
    // Shared by the channel setters. `change` gets the channel's present values and alters the one
    // its command is about; the whole set is then applied, so the others stay as they were. An
    // error recorded by `change` stops the apply, and the channel keeps its settings.
    int16_t n;
    if (!c.HeaderChannel(n))
        return;
    LiveScope live(c);
    if (!live)
        return;
    ChannelSetupValues values = ChannelSetupFill(live.Doc(), n);
    change(c, live.Doc(), n, values);
    if (!c.failed)
        ChannelSetupApply(n, values);
}

// Null means that an error is already recorded: -114 for the channel number, -200 without a live
// document. The queries then leave their reply empty.
const ChannelSettings *ChannelFor(Call &c)
{
    int16_t n;
    if (!c.HeaderChannel(n))
        return nullptr;
    const CTraxisDoc *live = LiveFor(c);
    return live ? &live->channelSettings[n] : nullptr;
}

void DisplayQuery(Call &c)
{
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = ch->channelMode != 0 ? "1" : "0";
}

void Display(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &, int16_t, ChannelSetupValues &v) {
        bool on;
        // Switching on a channel that is already shown keeps its mode, so a mode of 2 stays 2;
        // only from 0 does ON give mode 1.
        if (c.Bool(0, on))
            v.channelMode = on ? (v.channelMode != 0 ? v.channelMode : int16_t(1)) : int16_t(0);
    });
}

void ScaleQuery(Call &c)
{
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = ScpiNumber(RangeVoltsPerDivision(ch->FullScaleMv()));
}

void Scale(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &doc, int16_t n, ChannelSetupValues &v) {
        double volts;
        if (!c.Number(0, volts))
            return;
        const ChannelSettings &ch = doc.channelSettings[n];
        const DriverConfig *dc = hardwareSelection().driverConfig;
        std::vector<double> list;
        // The driver's range table goes first, cut to kMaxRanges; without a driver configuration
        // the channel's own list serves. Either way the position in the list is the range index.
        const int count = dc ? std::min<int>(dc->rangeCount, kMaxRanges) : ch.rangeCount;
        for (int i = 0; i < count; ++i)
            list.push_back(RangeVoltsPerDivision(dc ? dc->rangeTable[i] : ch.rangeFullScaleMv[i]));
        const int index = NearestOnLogScale(list, volts);
        if (index < 0)
            c.Error(-222, "beyond the listed ranges");
        else
            v.rangeIndex = static_cast<int16_t>(index);
    });
}

void CouplingQuery(Call &c)
{
    // Coupling 0 is AC and any other value reads as DC, which fits the word order in Coupling
    // below.
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = ch->coupling == 0 ? "AC" : "DC";
}

void Coupling(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &, int16_t, ChannelSetupValues &v) {
        int k;
        if (c.Word(0, {"AC", "DC"}, k))
            v.coupling = static_cast<int16_t>(k);
    });
}

void ProbeQuery(Call &c)
{
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = std::to_string(ch->ProbeFactor());
}

void Probe(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &doc, int16_t n, ChannelSetupValues &v) {
        double factor;
        if (!c.Number(0, factor))
            return;
        const ChannelSettings &ch = doc.channelSettings[n];
        // The factor has to match exactly: 15 is refused, not taken to 10 or 20 as a scale would
        // be.
        for (int16_t i = 0; i < kProbeFactorCount; ++i)
            if (factor == ch.probeFactors[i]) {
                v.probeIndex = i;
                return;
            }
        c.Error(-224, "allowed: 1, 10, 20, 100, 200, 1000");
    });
}

void OffsetQuery(Call &c)
{
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = ScpiNumber(ch->offsetVolts);
}

void Offset(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &, int16_t, ChannelSetupValues &v) {
        double volts;
        if (!c.Number(0, volts))
            return;
        // Negated, so that a NaN does not get through.
        if (!(volts >= -100000.0 && volts <= 100000.0)) {
            c.Error(-222, "allowed: -100000 to 100000 volts");
            return;
        }
        v.offsetVolts = static_cast<float>(volts);
    });
}

void PositionQuery(Call &c)
{
    if (const ChannelSettings *ch = ChannelFor(c))
        c.reply = std::to_string(ch->vertPos);
}

void Position(Call &c)
{
    ChannelChange(c, [](Call &c, const CTraxisDoc &, int16_t, ChannelSetupValues &v) {
        long units;
        // Fractions are rounded to whole units: 12.6 becomes 13.
        if (c.Integer(0, -100, 100, units))
            v.vertPos = static_cast<int16_t>(units);
    });
}

// --- measurements of the last completed sweep

template <float MeasurementRecord::*field>
void MeasureQuery(Call &c)
{
    // The template argument picks the field, so one body serves all the measurements. A wrong
    // channel leaves the reply empty.
    int16_t n;
    if (!c.ChannelParam(0, n))
        return;
    const CTraxisDoc *last = LastSweepFor(c);
    // 9.91E+37 is SCPI's number for "not a number". It goes out although -230 is recorded, so that
    // a client waiting for a value gets one to read.
    c.reply = last ? ScpiNumber(last->measurements[n].*field) : "9.91E+37";
}

// --- waveforms

void WaveSourceQuery(Call &c) { c.reply = c.session.waveformSource == 0 ? "CHAN1" : "CHAN2"; }

void WaveSource(Call &c)
{
    // The table demands a parameter here, so the default channel of ChannelParam does not come
    // into play.
    int16_t n;
    if (c.ChannelParam(0, n))
        c.session.waveformSource = n;
}

void WaveFormatQuery(Call &c)
{
    // In the order of WaveformFormat's values, as is the word list in WaveFormat, where the index
    // is cast straight to the type.
    static const char *const names[] = {"ASC", "WORD", "REAL"};
    c.reply = names[static_cast<int>(c.session.waveformFormat)];
}

void WaveFormat(Call &c)
{
    int k;
    if (c.Word(0, {"ASCii", "WORD", "REAL"}, k))
        c.session.waveformFormat = static_cast<WaveformFormat>(k);
}

void PreambleQuery(Call &c)
{
    const CTraxisDoc *last = LastSweepFor(c);
    if (!last) {
        // Five zeros keep the number of fields the same as in a full reply: points, interval,
        // first time, volts per code and offset.
        c.reply = "0,0,0,0,0";
        return;
    }
    const int16_t ch = c.session.waveformSource;
    const ScpiWaveform w = ScpiWaveformOf(*last, ch);
    c.reply = std::to_string(w.points) + "," + ScpiNumber(w.intervalSeconds) + "," +
              ScpiNumber(w.firstTimeSeconds) + "," + ScpiNumber(w.voltsPerCode) + "," +
              ScpiNumber(w.voltsOffset);
}

void WaveDataQuery(Call &c)
{
    const CTraxisDoc *last = LastSweepFor(c);
    if (!last) {
        // An empty block: one digit of length, and that length is 0.
        c.reply = "#10";
        return;
    }
    c.reply = ScpiWaveformBlock(*last, c.session.waveformSource, c.session.waveformFormat);
}

// --- spectrum

const std::initializer_list<const char *> kWindows = {"NONE", "HAMMing", "HANNing", "TRIangular",
                                                      "BLACkman", "BHARris"};

// The size is kept as a power of two: exponent 10 reads as 1024.
void SpecPointsQuery(Call &c) { c.reply = std::to_string(1 << c.instrument.spectrumExponent); }

void SpecPoints(Call &c)
{
    long n;
    if (!c.Integer(0, 256, 8192, n))
        return;
    // A number inside the range still has to be a power of two: 1024 gives exponent 10, while 1000
    // matches none and ends in the error below.
    for (int16_t e = 8; e <= 13; ++e)
        if (n == (1L << e)) {
            c.instrument.spectrumExponent = e;
            return;
        }
    c.Error(-224, "allowed: 256, 512, 1024, 2048, 4096, 8192");
}

void SpecWindowQuery(Call &c)
{
    // The short forms of kWindows in the same order, since both go by the stored index. The clamp
    // keeps an odd value from reading outside the array.
    static const char *const names[] = {"NONE", "HAMM", "HANN", "TRI", "BLAC", "BHAR"};
    c.reply = names[std::clamp<int>(c.instrument.spectrumWindow, 0, 5)];
}

void SpecWindow(Call &c)
{
    int k;
    if (c.Word(0, kWindows, k))
        c.instrument.spectrumWindow = static_cast<int16_t>(k);
}

void SpecUnitQuery(Call &c) { c.reply = c.instrument.spectrumDecibels ? "DBM" : "MW"; }

void SpecUnit(Call &c)
{
    int k;
    // DBM is the first word, so index 0 means decibels.
    if (c.Word(0, {"DBM", "MW"}, k))
        c.instrument.spectrumDecibels = k == 0;
}

void SpecDataQuery(Call &c)
{
    int16_t n;
    if (!c.ChannelParam(0, n))
        return;
    const CTraxisDoc *last = LastSweepFor(c);
    if (!last) {
        c.reply = "9.91E+37";
        return;
    }
    c.reply = ScpiSpectrumLevels(c.instrument, *last, n);
}

// The setting and the query of one header are separate entries, told apart by `query`. Dispatch
// checks the parameter counts before `run`, which is why commands with a minimum of 1 read
// params[0] without asking.
struct Command {
    const char *pattern;
    bool query;
    uint8_t minParams;
    uint8_t maxParams;
    void (*run)(Call &);
};

// In a pattern, capitals give the short form of a mnemonic, `#` stands for a number handed to the
// command, brackets enclose a node that may be left out, and a leading `*` marks a common command.
const Command kCommands[] = {
    {"*IDN", true, 0, 0, Idn},
    {"*RST", false, 0, 0, Rst},
    {"*CLS", false, 0, 0, Cls},
    {"*ESR", true, 0, 0, EsrQuery},
    {":SYSTem:ERRor[:NEXT]", true, 0, 0, ErrorQuery},
    {":SYSTem:VERSion", true, 0, 0, VersionQuery},
    {":SYSTem:EXIT", false, 0, 0, Exit},
    {":SYSTem:SETup", true, 0, 0, SetupQuery},
    {":SYSTem:SETup", false, 1, 1, Setup},
    {":RUN", false, 0, 0, Run},
    {":STOP", false, 0, 0, Stop},
    {":SINGle", false, 0, 0, Single},
    {":ACQuire:POINts", true, 0, 0, PointsQuery},
    {":ACQuire:POINts", false, 1, 1, Points},
    {":TIMebase:SCALe", true, 0, 0, TimebaseQuery},
    {":TIMebase:SCALe", false, 1, 1, Timebase},
    {":TRIGger:MODE", true, 0, 0, TrigModeQuery},
    {":TRIGger:MODE", false, 1, 1, TrigMode},
    {":TRIGger:SOURce", true, 0, 0, TrigSourceQuery},
    {":TRIGger:SOURce", false, 1, 1, TrigSource},
    {":TRIGger:LEVel", true, 0, 0, TrigLevelQuery},
    {":TRIGger:LEVel", false, 1, 1, TrigLevel},
    {":TRIGger:DELay", true, 0, 0, DelayQuery},
    {":TRIGger:DELay", false, 1, 1, Delay},
    {":CHANnel#:DISPlay", true, 0, 0, DisplayQuery},
    {":CHANnel#:DISPlay", false, 1, 1, Display},
    {":CHANnel#:SCALe", true, 0, 0, ScaleQuery},
    {":CHANnel#:SCALe", false, 1, 1, Scale},
    {":CHANnel#:COUPling", true, 0, 0, CouplingQuery},
    {":CHANnel#:COUPling", false, 1, 1, Coupling},
    {":CHANnel#:PROBe", true, 0, 0, ProbeQuery},
    {":CHANnel#:PROBe", false, 1, 1, Probe},
    {":CHANnel#:OFFSet", true, 0, 0, OffsetQuery},
    {":CHANnel#:OFFSet", false, 1, 1, Offset},
    {":CHANnel#:POSition", true, 0, 0, PositionQuery},
    {":CHANnel#:POSition", false, 1, 1, Position},
    {":MEASure:VRMS", true, 0, 1, MeasureQuery<&MeasurementRecord::rmsVolts>},
    {":MEASure:VPP", true, 0, 1, MeasureQuery<&MeasurementRecord::peakToPeakVolts>},
    {":MEASure:VMAX", true, 0, 1, MeasureQuery<&MeasurementRecord::peakVolts>},
    {":MEASure:VMIN", true, 0, 1, MeasureQuery<&MeasurementRecord::minVolts>},
    {":MEASure:VAVerage", true, 0, 1, MeasureQuery<&MeasurementRecord::dcVolts>},
    {":MEASure:VDB", true, 0, 1, MeasureQuery<&MeasurementRecord::levelDb>},
    {":MEASure:PERiod", true, 0, 1, MeasureQuery<&MeasurementRecord::periodSeconds>},
    {":MEASure:FREQuency", true, 0, 1, MeasureQuery<&MeasurementRecord::frequencyHz>},
    {":WAVeform:SOURce", true, 0, 0, WaveSourceQuery},
    {":WAVeform:SOURce", false, 1, 1, WaveSource},
    {":WAVeform:FORMat", true, 0, 0, WaveFormatQuery},
    {":WAVeform:FORMat", false, 1, 1, WaveFormat},
    {":WAVeform:PREamble", true, 0, 0, PreambleQuery},
    {":WAVeform:DATA", true, 0, 0, WaveDataQuery},
    {":SPECtrum:POINts", true, 0, 0, SpecPointsQuery},
    {":SPECtrum:POINts", false, 1, 1, SpecPoints},
    {":SPECtrum:WINDow", true, 0, 0, SpecWindowQuery},
    {":SPECtrum:WINDow", false, 1, 1, SpecWindow},
    {":SPECtrum:UNIT", true, 0, 0, SpecUnitQuery},
    {":SPECtrum:UNIT", false, 1, 1, SpecUnit},
    {":SPECtrum:DATA", true, 0, 1, SpecDataQuery},
};

// `command` points into kCommands, which lasts as long as the program.
struct ParsedCommand {
    const Command *command;
    bool common;
    std::vector<ScpiNode> nodes;
};

const std::vector<ParsedCommand> &CommandTable()
{
    // The patterns are parsed once, at the first command, and kept.
    static const std::vector<ParsedCommand> table = [] {
        std::vector<ParsedCommand> t;
        for (const Command &c : kCommands) {
            const bool common = c.pattern[0] == '*';
            // The star is left out of the parsed nodes; `common` stands for it.
            t.push_back({&c, common, ParseScpiPattern(common ? c.pattern + 1 : c.pattern)});
        }
        return t;
    }();
    return table;
}

// The entry for typed mnemonics; `headerKnown` tells whether the header exists in the other
// form (query or not).
const ParsedCommand *FindCommand(bool common, bool query, const std::vector<std::string> &typed,
                                 std::vector<int> &numbers, bool &headerKnown)
{
    for (const ParsedCommand &p : CommandTable()) {
        if (p.common != common)
            continue;
        std::vector<int> found;
        if (!MatchScpiHeader(p.nodes, typed, found))
            continue;
        // Set even when the entry is of the other form, and the search goes on. It is not reset
        // here, so both searches of one Dispatch add to the same flag.
        headerKnown = true;
        if (p.command->query == query) {
            // Written on success alone, so a failed search leaves the caller's numbers as they
            // were.
            numbers = std::move(found);
            return &p;
        }
    }
    return nullptr;
}

} // namespace

bool ScpiInstrument::Dispatch(ScpiSession &session, const ScpiUnit &unit, std::vector<std::string> &path,
                              std::string &reply)
{
    std::vector<int> numbers;
    bool known = false;
    const ParsedCommand *found = nullptr;
    std::vector<std::string> typed = unit.mnemonics;
    // After ":TRIGger:MODE RISE", a following "LEVel 1" is looked up as TRIGger, LEVel: the last
    // node of the path is replaced by what was typed.
    if (!unit.common && !unit.absolute && path.size() > 1) {
        // A header after ';' is relative to the node of the previous command.
        std::vector<std::string> relative(path.begin(), path.end() - 1);
        relative.insert(relative.end(), typed.begin(), typed.end());
        found = FindCommand(false, unit.query, relative, numbers, known);
        // The full header is kept, so that the path stored below starts at the root again.
        if (found)
            typed = std::move(relative);
    }
    // What does not fit below the previous node is tried from the root, so "RUN" works after a
    // trigger command even without its colon.
    if (!found)
        found = FindCommand(unit.common, unit.query, typed, numbers, known);
    if (!found) {
        // Both forms of failure are -113; the text tells a header that exists in the other form
        // from an unknown one.
        session.AddError(-113, known ? (unit.query ? "no query of that header"
                                                   : "that header is a query only")
                                     : "");
        return false;
    }
    // A common command between two others leaves the path alone. The path moves before the
    // parameters are counted, so a command refused for their number still sets the node for the
    // next one.
    if (!unit.common)
        path = typed;
    const Command &cmd = *found->command;
    // -108 is for too many parameters, -109 for too few; the command does not run in either case.
    if (unit.params.size() > cmd.maxParams) {
        session.AddError(-108);
        return false;
    }
    if (unit.params.size() < cmd.minParams) {
        session.AddError(-109);
        return false;
    }
    Call call{*this, session, unit, std::move(numbers), reply};
    cmd.run(call);
    // A failed command still counts as answered when it left a reply, as the measurement queries
    // do with 9.91E+37. False means that it failed with nothing to send.
    return !call.failed || !reply.empty();
}
