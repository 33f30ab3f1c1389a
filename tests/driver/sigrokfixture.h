// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the instrument build through its exports as the program's sweep cycle does.
#ifndef TRAXIS_TESTS_DRIVER_SIGROKFIXTURE_H
#define TRAXIS_TESTS_DRIVER_SIGROKFIXTURE_H

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "driver/drvhooks.h"
#include "driver/sigrok/sigrok.h"
#include "driver/traxisdrv.h"

namespace sigroktest {

// Both vectors are cut to the pairs received. The flag stays false when the sweep ended short or
// time ran out, so check it before relying on the length.
struct Sweep {
    std::vector<int16_t> ch1, ch2;
    bool complete = false;
};

class InstrumentBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        traxisdrv::ResetDriver();
        // Cleared so that one test's values do not reach the next; a test that needs them sets
        // them before calling Open.
        unsetenv("TRAXIS_SIGROK_CHANNELS");
        unsetenv("TRAXIS_SIGROK_LIST");
    }
    void TearDown() override
    {
        // Stops the driver before its state is reset, even when a failed assertion ended the test
        // early.
        ENDDVR();
        traxisdrv::ResetDriver();
        traxisdrv::UseInstrument(nullptr);
    }
    static const DriverConfig *Open(const char *device)
    {
        // The last argument overwrites the device name an earlier test left, which SetUp does not
        // clear.
        setenv("TRAXIS_SIGROK_DEVICE", device, 1);
        const DriverConfig *c = DVRCONFIG(1);
        STARTDVR(1);
        return c;
    }
    // The program's order of settings.
    static void Settings(int16_t rateIndex, int16_t length, int16_t mask, int16_t range = 0,
                         int16_t coupling = 1, int16_t trigMode = 0, int16_t level = 0,
                         int16_t source = 0)
    {
        SET_COUNT(length);
        SET_SWEEP(rateIndex);
        SET_TRIG(trigMode, level, source);
        for (int16_t c = 0; c < 2; ++c) {
            SET_VPORT(c, range);
            SET_CHANS(mask);
            SET_ACDC(c, coupling);
        }
    }
    // Arms and collects one sweep (block or streaming, as the table says).
    static Sweep Collect(int16_t delay, size_t length, double seconds = 20.0)
    {
        Sweep s;
        s.ch1.resize(length);
        s.ch2.resize(length);
        size_t got = 0;
        TRIGCAPDLY(delay);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            // The status is taken before the read, so samples that arrive between the two calls
            // are still collected when it says 2.
            const int16_t status = CHK_TRACE();
            got += READ_SAMPLES(s.ch1.data() + got, s.ch2.data() + got,
                                static_cast<uint16_t>(length - got));
            // Status 2 ends the loop even when short: with length 1000 and 300 pairs read,
            // complete stays false and both vectors shrink to 300.
            if (got >= length || status == 2) {
                s.complete = got >= length;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        s.ch1.resize(got);
        s.ch2.resize(got);
        return s;
    }
};

} // namespace sigroktest

#endif
