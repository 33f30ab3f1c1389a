// SPDX-License-Identifier: GPL-3.0-or-later
// The instrument backend's configuration, start and stop, and its table of operations. The
// settings the program makes go to the capture pipeline at once and to the device through
// the acquisition plan, which the capture thread applies; every libsigrok call but the
// scanning at DVRCONFIG (made while no capture thread runs) happens on that thread.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "driver/backend.h"
#include "driver/capture/pipeline.h"
#include "driver/drvstate.h"
#include "driver/messages.h"
#include "driver/sigrok/libsigrok.h"
#include "driver/sigrok/sigrok.h"
#include "driver/sigrok/source.h"

namespace traxisdrv {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Must stay within int16_t, since FillConfig narrows it to that type.
constexpr uint16_t kMaxSweepLength = 16384;
constexpr int16_t kTriggerModeLimit = 2;
// Extra samples a block acquisition takes beyond the sweep, so a software trigger finds an
// edge in the same block (a block without one is followed by the next).
constexpr uint64_t kTriggerSlack = 4096;

// What the program has set, in the program's terms (guarded by InterruptLock()).
struct Wanted {
    int16_t rateIndex = 0;
    int16_t range[2] = {0, 0};
    int16_t coupling[2] = {0, 0};
    // Bit 0 stands for the first channel and bit 1 for the second; 3 means both.
    int16_t mask = 3;
    int16_t triggerMode = 0;
    int16_t triggerLevel = 0;
    int16_t triggerSource = 0;
    int16_t delay = 0;
    uint16_t length = 0;
    // Counted up with the settings and copied into the plan by CurrentPlan, so that a plan can be
    // told from an earlier one by this number.
    uint32_t generation = 0;
};

// The device in use (touched under the lifecycle lock, and by the capture thread while it
// runs, when nothing else touches it).
struct SigrokState {
    InstrumentInfo info;
    // Indices into info.analog, one for each of the program's two channels.
    int chosen[2] = {0, 1};
    InstrumentTables tables;
    bool ok = false;
    std::string device;
};

SigrokState state;
Wanted wanted;
InstrumentSource source;
// Not owned. While set, it takes the place of the libsigrok instrument throughout this file.
Instrument *testInstrument = nullptr;

// Owns the libsigrok instrument; the capture thread is stopped before it goes.
struct InstrumentHolder {
    std::unique_ptr<Instrument> instrument;
    // The capture thread calls into the instrument, so it has to be stopped before the object is
    // destroyed.
    ~InstrumentHolder()
    {
        PipelineStop();
        instrument.reset();
    }
};
InstrumentHolder holder;

// Makes the libsigrok instrument on first use. Reset and ReconnectInstrument look at the holder
// directly instead, so that they don't create one merely to close it.
Instrument *TheInstrument()
{
    if (testInstrument)
        return testInstrument;
    if (!holder.instrument)
        holder.instrument = MakeSigrokInstrument();
    return holder.instrument.get();
}

// An unset variable and an empty one give the same result, which callers treat as "not given".
std::string Env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

std::string Describe(const InstrumentInfo &info)
{
    std::string text = info.driver;
    // The space goes in only between two non-empty parts, so a device with just a model doesn't
    // get a leading blank.
    const std::string name = info.vendor + (info.vendor.empty() || info.model.empty() ? "" : " ") + info.model;
    if (!name.empty())
        text += " (" + name + ")";
    if (!info.connection.empty())
        text += " at " + info.connection;
    return Printable(text);
}

// The rates a timebase-driven scope reports for each of its timebases.
std::vector<uint64_t> TimebaseRates(Instrument &instrument, const InstrumentInfo &info)
{
    std::vector<uint64_t> rates;
    // Empty when the rate can be set directly. Otherwise entry i belongs to timebase i, and asking
    // for it sets that timebase, so the instrument has to be open here.
    if (info.timebases.empty() || info.sampleRateSettable)
        return rates;
    for (size_t i = 0; i < info.timebases.size(); ++i)
        rates.push_back(instrument.RateForTimebase(static_cast<int>(i)));
    return rates;
}

// A stand-in for the tables without a device: the program still fills its lists.
InstrumentInfo NoDevice()
{
    InstrumentInfo info;
    // One channel without ranges or couplings, with 10 V as its largest magnitude; Configure
    // points both program channels at it.
    info.analog.push_back({"CH1", {}, {}, 10.0});
    info.rateMin = 1;
    info.rateMax = 100000000;
    info.rateStep = 1;
    return info;
}

void PrintTables(const InstrumentTables &t)
{
    const CaptureTables &c = t.capture;
    std::printf("#   hardware type: %d, first block rate: %d\n#   ranges (mV full scale):",
                t.hardwareType, c.firstBlockRate);
    for (int i = 0; i < c.rangeCount; ++i)
        std::printf(" %u", c.rangeMv[i]);
    std::printf("\n#   sweep rates (ns per sample):");
    for (int i = 0; i < c.rateCount; ++i)
        std::printf(" %d:%ld", i, static_cast<long>(c.sweepNs[i]));
    std::printf("\n");
}

// Every device found with the tables this build would report for it (for the probe).
void ListDevices(Instrument &instrument, const std::vector<InstrumentInfo> &found,
                 const std::string &channels)
{
    for (size_t i = 0; i < found.size(); ++i) {
        InstrumentInfo info = found[i];
        std::string error;
        std::printf("# device %zu: %s, vendor \"%s\", model \"%s\", connection \"%s\"\n", i + 1,
                    Printable(info.driver).c_str(), Printable(info.vendor).c_str(),
                    Printable(info.model).c_str(), Printable(info.connection).c_str());
        int chosen[2] = {0, 1};
        // Open refreshes the copy in `info` with the option lists, which a scan alone doesn't
        // fill; the channel choice and the tables below need them.
        if (!instrument.Open(i, info, error)) {
            std::printf("#   cannot be opened: %s\n", Printable(error).c_str());
            continue;
        }
        if (!ChooseChannels(info, channels, chosen, error))
            std::printf("#   %s\n", Printable(error).c_str());
        else
            PrintTables(BuildInstrumentTables(info, chosen, TimebaseRates(instrument, info)));
        // Closes each device again, so that FindDevice starts its own search with none open.
        instrument.Close();
    }
    std::fflush(stdout);
}

// Scans, picks and opens the device; fills `state` (tables of a stand-in when none).
bool FindDevice(Instrument &instrument, bool list)
{
    // The first device with an analog channel that opens is taken and left open. A failed Open
    // moves on to the next one, but a channel choice that doesn't fit ends the search, since it is
    // reported as a fault of the setting.
    std::vector<InstrumentInfo> found;
    std::string scanned, error;
    const std::string channels = Env("TRAXIS_SIGROK_CHANNELS");
    if (!instrument.Scan(state.device, found, scanned, error)) {
        Report("cannot scan for instruments: " + error);
        return false;
    }
    if (list)
        ListDevices(instrument, found, channels);
    std::string failures;
    for (size_t i = 0; i < found.size(); ++i) {
        // Not recorded in `failures`. That is how the last message below can tell a device without
        // analog channels from one that would not open.
        if (found[i].analog.empty())
            continue;
        InstrumentInfo info = found[i];
        if (!instrument.Open(i, info, error)) {
            // Each entry brings its own leading "; ", so the whole string can be appended to a
            // message as it is.
            failures += "; " + Describe(found[i]) + ": " + error;
            continue;
        }
        int chosen[2] = {0, 1};
        if (!ChooseChannels(info, channels, chosen, error)) {
            Report(Describe(info) + ": " + error);
            instrument.Close();
            return false;
        }
        state.info = info;
        state.chosen[0] = chosen[0];
        state.chosen[1] = chosen[1];
        state.tables = BuildInstrumentTables(info, chosen, TimebaseRates(instrument, info));
        return true;
    }
    if (state.device.empty())
        Report("no instrument found: scanned " + scanned + " (the demo device is used only when "
               "named: TRAXIS_SIGROK_DEVICE=demo)" + failures);
    else if (found.empty())
        Report("no instrument found for TRAXIS_SIGROK_DEVICE=\"" + Printable(state.device) + "\"" +
               (error.empty() ? std::string() : ": " + error));
    else
        Report("cannot use TRAXIS_SIGROK_DEVICE=\"" + Printable(state.device) + "\"" +
               (failures.empty() ? std::string(": it has no analog channel") : failures));
    return false;
}

void FillConfig()
{
    // Reads the tables back from the pipeline, so UseTables has to come first. Configure holds
    // InterruptLock() around this call.
    DriverConfig &c = Config();
    const CaptureTables &t = PipelineTables();
    // The tables are filled even without a device; -1 is what tells the program that there is
    // none.
    c.hardwareType = state.ok ? state.tables.hardwareType : int16_t(-1);
    c.channelInfo = 0x0902;
    c.triggerModeLimit = kTriggerModeLimit;
    c.rangeCount = t.rangeCount;
    c.rangeTable = t.rangeMv;
    c.sweepRateCount = t.rateCount;
    c.firstBlockRate = t.firstBlockRate;
    c.sweepTable = t.sweepNs;
    c.maxSweepLength = static_cast<int16_t>(kMaxSweepLength);
    c.reserved = 0;
}

void UseTables()
{
    CaptureSetup setup;
    setup.inputFullScaleMv = 0; // the source delivers codes of the range in use
    // Type D goes with 16-bit codes and a rate shared by both channels. CurrentPlan makes the same
    // distinction for the code range and the dual rate, so the two places must agree.
    setup.twoChannelsShareRate = state.tables.hardwareType == TRAXIS_TYPE_D;
    setup.codeBits = state.tables.hardwareType == TRAXIS_TYPE_D ? 16 : 8;
    setup.dropFramesAcrossSettings = true;
    setup.noExternalTrigger = "the instrument has no external trigger input; sweeps with the "
                              "external trigger source start at once, untriggered";
    PipelineUseTables(state.tables.capture, 0, setup);
}

DriverConfig *Configure(int16_t)
{
    // While a capture runs, the device and its tables are left alone and the call only refills and
    // returns the configuration.
    if (!PipelineRunning()) {
        Instrument &instrument = *TheInstrument();
        // The source lets go of the instrument before the instrument is closed and its description
        // is dropped.
        source.Close();
        source.Attach(nullptr);
        instrument.Close();
        state = SigrokState{};
        // Read afresh each time, so a changed variable takes effect at the next configuration
        // without a running capture.
        state.device = Env("TRAXIS_SIGROK_DEVICE");
        state.ok = FindDevice(instrument, !Env("TRAXIS_SIGROK_LIST").empty());
        if (!state.ok) {
            const int chosen[2] = {0, 0};
            state.tables = BuildInstrumentTables(NoDevice(), chosen);
        } else {
            source.Attach(&instrument);
        }
        UseTables();
        {
            Guard lock(InterruptLock());
            // The program's rate index survives a reconfiguration but must fit the new table:
            // index 12 with 10 rates becomes 9.
            wanted.rateIndex = std::min<int16_t>(wanted.rateIndex, static_cast<int16_t>(state.tables.capture.rateCount - 1));
            ++wanted.generation;
        }
    }
    // The guard above is confined to its own block because a std::mutex must not be locked again
    // by the thread that holds it.
    Guard lock(InterruptLock());
    FillConfig();
    return &Config();
}

void Start()
{
    if (PipelineRunning() || !state.ok)
        return;
    PipelineStart(&source, "the instrument " + Describe(state.info) + " stopped");
}

void Stop()
{
    // The thread that reads from the source has to be gone before the source is closed.
    PipelineStop();
    source.Close();
}

void Reset()
{
    // Stopping comes first: the capture thread uses both the instrument and `state`, which are
    // closed and replaced below.
    Stop();
    PipelineReset();
    if (Instrument *instrument = testInstrument ? testInstrument : holder.instrument.get())
        instrument->Close();
    source.Attach(nullptr);
    state = SigrokState{};
    Guard lock(InterruptLock());
    wanted = Wanted{};
}

// Runs `change` under the lock and counts the generation up, even if the value is the same as
// before. The lock is released on return, so the setters call into the pipeline without holding
// it.
template <typename F> int16_t Change(F &&change)
{
    {
        Guard lock(InterruptLock());
        change(wanted);
        ++wanted.generation;
    }
    return 0;
}

int16_t SetRange(int16_t channel, int16_t range)
{
    Change([&](Wanted &w) {
        // The channel number is reduced to 0 or 1 and the range is held within the table. The
        // inner max keeps the upper bound from falling below 0, which std::clamp does not allow.
        // The pipeline gets the values as passed.
        w.range[channel & 1] = std::clamp<int16_t>(range, 0, static_cast<int16_t>(std::max<int16_t>(state.tables.capture.rangeCount - 1, 0)));
    });
    return PipelineSetRange(channel, range);
}

int16_t SetCoupling(int16_t channel, int16_t coupling)
{
    // 0 means AC and any other value DC; CurrentPlan translates that into the device's own
    // coupling indices.
    Change([&](Wanted &w) { w.coupling[channel & 1] = coupling != 0 ? 1 : 0; });
    // Coupling the device does itself leaves the pipeline's filter out.
    const bool hardware = state.tables.couplingAc[channel & 1] >= 0;
    return PipelineSetCoupling(channel, hardware ? int16_t(1) : coupling);
}

int16_t SetSweep(int16_t rateIndex)
{
    // An index outside the table leaves the wanted rate as it was, rather than being clamped; the
    // pipeline is still told and supplies the return value.
    if (rateIndex >= 0 && rateIndex < state.tables.capture.rateCount)
        Change([&](Wanted &w) { w.rateIndex = rateIndex; });
    return PipelineSetSweep(rateIndex);
}

int16_t SetCount(int16_t length)
{
    // The length is read as unsigned, so -1 becomes 65535 before the cap is applied.
    Change([&](Wanted &w) { w.length = std::min<uint16_t>(static_cast<uint16_t>(length), kCaptureStagingPairs); });
    return PipelineSetCount(length);
}

// The device triggers itself when it can trigger on the source asked for.
bool DeviceTriggers(int16_t mode, int16_t source)
{
    const InstrumentTables &t = state.tables;
    // The bounds check on `source` must come before it is used as an index; a negative table entry
    // means that the device cannot trigger on that source.
    return t.hardwareTrigger && mode != 0 && source >= 0 && source <= 2 && t.triggerSource[source] >= 0;
}

int16_t SetTrigger(int16_t mode, int16_t level, int16_t source)
{
    Change([&](Wanted &w) {
        w.triggerMode = mode;
        w.triggerLevel = level;
        w.triggerSource = source;
    });
    // The pipeline is given mode 0 here, so that it doesn't look for an edge of its own in data
    // the device has already triggered on.
    if (DeviceTriggers(mode, source))
        return PipelineSetTrigger(0, level, source);
    return PipelineSetTrigger(mode, level, source);
}

int16_t Arm(int16_t delay)
{
    {
        Guard lock(InterruptLock());
        // Arming with an unchanged delay leaves the generation alone, so repeated sweeps don't
        // make the plan look new.
        if (wanted.delay != delay) {
            wanted.delay = delay;
            ++wanted.generation;
        }
    }
    return PipelineArm(delay);
}

int16_t SetChannels(int16_t mask)
{
    Change([&](Wanted &w) { w.mask = mask; });
    return PipelineSetChannels(mask);
}

constexpr BackendOps kSigrokOps = {
    .kind = TRAXIS_KIND_INSTRUMENT,
    .configure = Configure,
    .attach = nullptr,
    .calibratesPort = false,
    .calibrate = nullptr,
    .start = Start,
    .stop = Stop,
    .reset = Reset,
    .timerStep = nullptr, // the capture thread does the acquisition
    .setRange = SetRange,
    .setCoupling = SetCoupling,
    .setSweep = SetSweep,
    .setCount = SetCount,
    .setTrigger = SetTrigger,
    .arm = Arm,
    .setChannels = SetChannels,
    .checkTrace = PipelineCheckTrace,
    .readSamples = PipelineReadSamples,
};

} // namespace

const BackendOps &Backend() { return kSigrokOps; }

// Translates the program's settings into device terms under the lock, so the plan is a consistent
// snapshot. It only computes; nothing is sent to the device from here.
AcquisitionPlan CurrentPlan()
{
    Guard lock(InterruptLock());
    const InstrumentTables &t = state.tables;
    const Wanted &w = wanted;
    AcquisitionPlan plan;
    plan.generation = w.generation;
    InstrumentSettings &s = plan.settings;
    const int r = std::clamp<int>(w.rateIndex, 0, std::max<int>(t.capture.rateCount - 1, 0));
    const RatePlan &rate = t.rate[r];
    const bool dual = w.mask == 3 && t.hardwareType == TRAXIS_TYPE_D;
    // With both channels on, a type D device uses its separate dual rate where the table has one,
    // and the ordinary device rate otherwise.
    s.rateHz = dual && rate.dualRateHz != 0 ? rate.dualRateHz : rate.deviceRateHz;
    s.timebase = rate.timebase;
    s.channel[0] = state.chosen[0];
    s.channel[1] = state.chosen[1];
    // The first channel is also switched on when the mask names neither, so an acquisition has at
    // least one channel: mask 0 gives the first, 2 only the second, 3 both.
    s.enabled[0] = (w.mask & 1) != 0 || (w.mask & 3) == 0;
    s.enabled[1] = (w.mask & 2) != 0;
    const bool eightBit = t.hardwareType != TRAXIS_TYPE_D;
    plan.codeMin = eightBit ? -128 : -32768;
    plan.codeMax = eightBit ? 127 : 32767;
    double fullScale[2];
    for (int c = 0; c < 2; ++c) {
        const int range = std::clamp<int>(w.range[c], 0, std::max<int>(t.capture.rangeCount - 1, 0));
        // A missing full scale becomes 1 V, as it is divided by below.
        fullScale[c] = t.fullScaleVolts[c][range] > 0 ? t.fullScaleVolts[c][range] : 1.0;
        s.vdiv[c] = t.hardwareRanges ? t.vdiv[c][range] : -1;
        // -1 leaves the device's coupling alone where it has no AC setting to offer.
        s.coupling[c] = t.couplingAc[c] < 0 ? -1 : (w.coupling[c] == 0 ? t.couplingAc[c] : t.couplingDc[c]);
        // With 8-bit codes and a full scale of 4 V this is 128 / 4 = 32 codes per volt.
        plan.codesPerVolt[c] = static_cast<float>((eightBit ? 128.0 : 32768.0) / fullScale[c]);
    }
    const bool deviceTriggers = DeviceTriggers(w.triggerMode, w.triggerSource);
    if (deviceTriggers) {
        s.triggerSource = t.triggerSource[w.triggerSource];
        s.triggerSlope = w.triggerMode == 1 ? t.slopeRising : t.slopeFalling;
        // The level is scaled by the range of the channel triggered on; sources other than 1 use
        // the first channel's.
        s.triggerLevelVolts = TriggerLevelVolts(w.triggerLevel, fullScale[w.triggerSource == 1 ? 1 : 0]);
        // The trigger at the capture's start; the sweep delay is counted off after it.
        s.triggerPosition = state.info.triggerPosition ? 0.0 : -1.0;
        s.oneFrame = state.info.limitFrames;
    }
    if (state.info.limitSamples) {
        // Device samples taken for one sweep sample. A decimation of 5 gives 5, or 10 when both
        // channels run without a dual rate of their own.
        const uint64_t group = static_cast<uint64_t>(rate.decimation) * (dual && rate.dualRateHz == 0 ? 2 : 1);
        const int64_t intervalNs = static_cast<int64_t>(t.capture.sweepNs[r]) * (dual ? 2 : 1);
        // The delay is read as unsigned, in steps of 250000 ns: a delay of 4 at 1000 ns per sample
        // is 1000 samples. An interval of 0 would divide by zero, so it counts as no delay.
        const uint64_t delaySamples =
            intervalNs > 0 ? static_cast<uint64_t>(static_cast<uint16_t>(w.delay)) * 250000 / static_cast<uint64_t>(intervalNs) : 0;
        // The extra 1 makes up for the fraction the division drops. Length 500, delay 1000 and
        // group 2 need (500 + 1000 + 1) * 2 = 3002 samples.
        uint64_t need = (static_cast<uint64_t>(w.length) + delaySamples + 1) * group;
        // Only for a trigger searched in software. In the example above, 500 * 2 = 1000 is below
        // the slack of 4096, so the limit becomes 7098.
        if (w.triggerMode != 0 && !deviceTriggers)
            need += std::max<uint64_t>(static_cast<uint64_t>(w.length) * group, kTriggerSlack);
        s.limitSamples = need;
    }
    return plan;
}

// Scans again with the same device string and opens the first match. `state` is left untouched, so
// the tables and chosen channels from Configure stay in force.
bool ReconnectInstrument(std::string &error)
{
    Instrument *instrument = testInstrument ? testInstrument : holder.instrument.get();
    if (!instrument)
        return false;
    instrument->Close();
    std::vector<InstrumentInfo> found;
    std::string scanned;
    if (!instrument->Scan(state.device, found, scanned, error))
        return false;
    for (size_t i = 0; i < found.size(); ++i) {
        // The connection is not compared, so a device that comes back at another address still
        // matches.
        if (found[i].driver != state.info.driver || found[i].model != state.info.model)
            continue;
        InstrumentInfo info = found[i];
        if (instrument->Open(i, info, error))
            return true;
    }
    return false;
}

// Refers to the live tables, which Configure and Reset replace.
const InstrumentTables &CurrentInstrumentTables() { return state.tables; }

// Ownership stays with the caller; a null pointer brings back the libsigrok instrument.
void UseInstrument(Instrument *instrument) { testInstrument = instrument; }

} // namespace traxisdrv
