// SPDX-License-Identifier: GPL-3.0-or-later
// A fake instrument behind the instrument backend's seam: it describes itself with the option
// lists a test gives, records every setting applied, and delivers a ramp of known volts
// (sample k of an acquisition is k * voltsPerSample on channel 1, the negative on channel 2).
// It can be told to fail opening (with a log line the backend turns into its message), to
// vanish after some samples, and to come back.
#ifndef TRAXIS_TESTS_DRIVER_FAKEINSTRUMENT_H
#define TRAXIS_TESTS_DRIVER_FAKEINSTRUMENT_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/sigrok/instrument.h"

namespace sigroktest {

class FakeInstrument : public traxisdrv::Instrument {
public:
    traxisdrv::InstrumentInfo info;
    std::vector<uint64_t> timebaseRates;
    float voltsPerSample = 0.001f;
    size_t chunk = 256;
    // Faults.
    std::string openError;          // Open fails with this
    long vanishAfter = -1;          // samples of the next acquisition before the device is gone
    std::atomic<bool> gone{false};  // while set, scans find nothing
    std::atomic<bool> frames{false}; // each acquisition begins with a frame

    bool Scan(const std::string &, std::vector<traxisdrv::InstrumentInfo> &found, std::string &scanned,
              std::string &) override
    {
        scanned = "fake";
        found.clear();
        if (!gone)
            found.push_back(info);
        return true;
    }
    bool Open(size_t index, traxisdrv::InstrumentInfo &out, std::string &error) override
    {
        if (index != 0 || gone) {
            error = "no such device";
            return false;
        }
        if (!openError.empty()) {
            error = openError;
            return false;
        }
        out = info;
        std::lock_guard<std::mutex> lock(m);
        ++opens;
        return true;
    }
    void Close() override {}
    uint64_t RateForTimebase(int timebase) override
    {
        return timebase >= 0 && static_cast<size_t>(timebase) < timebaseRates.size()
                   ? timebaseRates[static_cast<size_t>(timebase)]
                   : 0;
    }
    bool Apply(const traxisdrv::InstrumentSettings &s, std::string &error) override
    {
        if (gone) {
            error = "the device is gone";
            return false;
        }
        std::lock_guard<std::mutex> lock(m);
        applied.push_back(s);
        current = s;
        return true;
    }
    bool Start(traxisdrv::SampleSink &s, std::string &error) override
    {
        if (gone) {
            error = "the device is gone";
            return false;
        }
        sink = &s;
        sent = 0;
        frameSent = false;
        std::lock_guard<std::mutex> lock(m);
        ++starts;
        return true;
    }
    Pump Run(int, std::string &error) override
    {
        if (!sink)
            return Pump::Ended;
        if (frames && !frameSent) {
            sink->FrameBegins();
            frameSent = true;
        }
        uint64_t n = chunk;
        if (current.limitSamples != 0)
            n = std::min<uint64_t>(n, current.limitSamples - sent);
        if (vanishAfter >= 0 && sent + n > static_cast<uint64_t>(vanishAfter))
            n = static_cast<uint64_t>(vanishAfter) - sent;
        std::vector<float> a(n), b(n);
        for (uint64_t i = 0; i < n; ++i) {
            a[i] = static_cast<float>(sent + i) * voltsPerSample;
            b[i] = -a[i];
        }
        if (current.enabled[0])
            sink->Samples(0, a.data(), n);
        if (current.enabled[1])
            sink->Samples(1, b.data(), n);
        sent += n;
        if (vanishAfter >= 0 && sent >= static_cast<uint64_t>(vanishAfter)) {
            vanishAfter = -1;
            gone = true;
            sink = nullptr;
            error = "the device is gone (unplugged, switched off or the network is down)";
            return Pump::Failed;
        }
        // Paces the stream a little, as a device's clock would.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (current.limitSamples != 0 && sent >= current.limitSamples) {
            sink = nullptr;
            return Pump::Ended;
        }
        return Pump::Running;
    }
    void Stop() override { sink = nullptr; }

    traxisdrv::InstrumentSettings Last()
    {
        std::lock_guard<std::mutex> lock(m);
        return current;
    }
    int Starts()
    {
        std::lock_guard<std::mutex> lock(m);
        return starts;
    }

private:
    std::mutex m;
    std::vector<traxisdrv::InstrumentSettings> applied;
    traxisdrv::InstrumentSettings current;
    traxisdrv::SampleSink *sink = nullptr;
    uint64_t sent = 0;
    bool frameSent = false;
    int opens = 0, starts = 0;
};

// A bench scope's description: V/div from 2 mV to 10 V over 8 divisions, AC/DC/GND
// coupling, sources CH1 CH2 EXT, slopes r f, a level, a rate list with 48 MHz in it.
inline traxisdrv::InstrumentInfo BenchScope()
{
    using traxisdrv::Rational;
    traxisdrv::InstrumentInfo info;
    info.driver = "fake-scope";
    info.vendor = "Fake";
    info.model = "Scope";
    info.connection = "usb/1.2";
    const std::vector<Rational> vdiv = {{2, 1000}, {5, 1000}, {10, 1000}, {20, 1000}, {50, 1000},
                                        {100, 1000}, {200, 1000}, {500, 1000}, {1, 1}, {2, 1},
                                        {5, 1}, {10, 1}};
    for (const char *name : {"CH1", "CH2"})
        info.analog.push_back({name, vdiv, {"AC", "DC", "GND"}, 0.0});
    info.divisions = 8;
    info.rates = {48000000, 24000000, 16000000, 8000000, 4000000, 1000000, 500000, 100000, 20000};
    info.sampleRateSettable = true;
    info.triggerSources = {"CH1", "CH2", "EXT"};
    info.triggerSlopes = {"r", "f"};
    info.triggerLevel = true;
    info.triggerPosition = true;
    info.limitSamples = true;
    return info;
}

} // namespace sigroktest

#endif
