// SPDX-License-Identifier: GPL-3.0-or-later
// The adapter build on the emulated adapter: port /2 exists at 0x378 and opens onto `emu`.
#ifndef TRAXIS_TESTS_DRIVER_DRVFIXTURE_H
#define TRAXIS_TESTS_DRIVER_DRVFIXTURE_H

#include <gtest/gtest.h>

#include "driver/drvhooks.h"
#include "driver/drvstate.h"
#include "driver/adapter/portio.h"
#include "driver/traxisdrv.h"
#include "emuadapter.h"

class AdapterTest : public ::testing::Test {
protected:
    static constexpr uint16_t kBase = 0x378;

    void SetUp() override
    {
        traxisdrv::ResetDriver();
        traxisdrv::PortAccess access;
        access.baseAddress = [](int16_t index) -> uint16_t { return index == 1 ? kBase : 0; };
        access.open = [this](int16_t, uint16_t, std::string &) { return emu.Connect(); };
        traxisdrv::InstallPortAccess(access);
        DVRCONFIG(1);
    }
    void TearDown() override
    {
        traxisdrv::ResetDriver();
        traxisdrv::InstallPortAccess({});
    }
    // Timer events delivered by hand: the calibration counts as done, delays stay empty.
    static void ManualTimer() { traxisdrv::State().calibrationCountdown.store(0); }
    static traxisdrv::DriverState &S() { return traxisdrv::State(); }
    static uint8_t Staged(int channel, int pos) { return traxisdrv::Staging().channel[channel][pos]; }

    EmulatedAdapter emu;
};

using Frames = std::vector<EmulatedAdapter::Frame>;

#endif
