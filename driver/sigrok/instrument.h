// SPDX-License-Identifier: GPL-3.0-or-later
// What the instrument backend needs of an instrument, behind one interface: libsigrok in the
// library, a fake device in the tests. Everything the tables are built from is read from the
// device's own option lists; nothing here knows a model.
#ifndef TRAXIS_DRIVER_SIGROK_INSTRUMENT_H
#define TRAXIS_DRIVER_SIGROK_INSTRUMENT_H

#include <cstdint>
#include <string>
#include <vector>

namespace traxisdrv {

// A ratio p/q as the device lists it (volts per division, seconds per division).
struct Rational {
    uint64_t p = 0;
    uint64_t q = 1;
    double Value() const { return q != 0 ? static_cast<double>(p) / static_cast<double>(q) : 0.0; }
    bool operator==(const Rational &) const = default;
};

struct InstrumentChannel {
    std::string name;
    std::vector<Rational> voltsPerDiv; // as listed; empty: the device has no ranges
    std::vector<std::string> couplings; // as listed; empty: no coupling setting
    // The largest magnitude the channel can send in volts where the device says (a
    // generator's amplitude and offset), else 0.
    double largestVolts = 0.0;
};

struct InstrumentInfo {
    std::string driver, vendor, model, connection;
    std::vector<InstrumentChannel> analog; // every analog channel, in the device's order
    int divisions = 0;                     // vertical divisions of the V/div settings
    // Sample rates: a list, or a range from min to max in steps of step.
    std::vector<uint64_t> rates;
    uint64_t rateMin = 0, rateMax = 0, rateStep = 0;
    // Timebase-driven scopes list timebases instead of rates.
    std::vector<Rational> timebases;
    int horizontalDivisions = 0;
    std::vector<std::string> triggerSources, triggerSlopes;
    bool triggerLevel = false;    // an analog trigger level can be set
    bool triggerPosition = false; // the trigger's place in the capture can be set
    bool limitSamples = false;
    bool limitFrames = false;
    bool sampleRateSettable = false;
};

// What the backend asks the device for before an acquisition; the instrument sets only what
// changed since it last set it.
struct InstrumentSettings {
    uint64_t rateHz = 0;   // 0: leave the rate (timebase-driven)
    int timebase = -1;     // index into timebases, -1: none
    int channel[2] = {0, 1}; // indices into InstrumentInfo::analog
    bool enabled[2] = {true, true};
    int vdiv[2] = {-1, -1}; // indices into the channel's voltsPerDiv, -1: none
    int coupling[2] = {-1, -1};
    // Hardware trigger: source and slope as listed, level in volts, position 0-1.
    int triggerSource = -1; // -1: the device's trigger is left alone (free run)
    int triggerSlope = -1;
    double triggerLevelVolts = 0.0;
    double triggerPosition = -1.0; // -1: not set
    uint64_t limitSamples = 0;     // 0: no limit
    bool oneFrame = false;         // stop after one triggered frame
    bool operator==(const InstrumentSettings &) const = default;
};

// Where an acquisition's samples go: volts of the two chosen channels, in order.
class SampleSink {
public:
    virtual ~SampleSink() = default;
    // Samples of one chosen channel (0 or 1); the channels of one stretch of time may come
    // in separate calls.
    virtual void Samples(int which, const float *volts, size_t count) = 0;
    // A triggered frame begins (devices that deliver frames).
    virtual void FrameBegins() = 0;
};

class Instrument {
public:
    enum class Pump { Running, Ended, Failed };
    virtual ~Instrument() = default;
    // Finds the devices of `device` (driver[:key=value...]), or with an empty string those of
    // every oscilloscope driver but the demo. `scanned` names what was scanned. False with
    // one line in `error` when the device string is malformed or the library cannot start.
    virtual bool Scan(const std::string &device, std::vector<InstrumentInfo> &found,
                      std::string &scanned, std::string &error) = 0;
    // Opens the `index`-th device of the last scan; its description is refreshed in `info`.
    virtual bool Open(size_t index, InstrumentInfo &info, std::string &error) = 0;
    virtual void Close() = 0;
    // The rate the device reports for a timebase (after setting it), 0 when unknown.
    virtual uint64_t RateForTimebase(int timebase) = 0;
    // Applies `settings` (only what differs from the device's state).
    virtual bool Apply(const InstrumentSettings &settings, std::string &error) = 0;
    // Starts an acquisition on the calling thread; Run then delivers its samples there.
    virtual bool Start(SampleSink &sink, std::string &error) = 0;
    // Runs the acquisition for up to `timeoutMs`, returning early once samples came.
    virtual Pump Run(int timeoutMs, std::string &error) = 0;
    // Stops the acquisition and waits until it has; nothing more reaches the sink.
    virtual void Stop() = 0;
};

} // namespace traxisdrv

#endif
