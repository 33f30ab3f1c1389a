// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated build through its exports, loaded as the program loads it.
#include <dlfcn.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "acquisition/driverapi.h"

namespace {

const uint8_t kWave1[32] = {130, 140, 150, 160, 170, 180, 190, 200, 190, 180, 170,
                            160, 150, 140, 130, 120, 100, 90,  80,  70,  60,  50,
                            40,  30,  40,  50,  60,  70,  80,  90,  100, 120};
const uint8_t kWave2[32] = {130, 127, 130, 132, 132, 135, 130, 130, 134, 135, 130,
                            130, 132, 130, 130, 130, 220, 220, 220, 224, 226, 227,
                            220, 223, 220, 220, 220, 220, 220, 223, 220, 220};

// A fresh copy of the simulated build for every test.
class SimulatedBuild : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(LoadDriver("sim", error)) << error;
        library = dlopen("libtraxisdrv-sim.so", RTLD_NOW | RTLD_NOLOAD);
        if (!library)
            library = dlopen((std::string(TRAXIS_BIN_DIR) + "/libtraxisdrv-sim.so").c_str(),
                             RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr);
        timerClk = reinterpret_cast<decltype(timerClk)>(dlsym(library, "TIMERCLK"));
        ASSERT_NE(timerClk, nullptr);
        config = api().DVRCONFIG(1);
    }
    void TearDown() override
    {
        if (library)
            dlclose(library);
        UnloadDriver();
    }
    static const DriverApi &api() { return driverApi(); }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            timerClk(0, 0, 0, 0, 0);
    }
    // Reads up to `count` pairs; checks they follow the waves from `position` on.
    uint16_t ReadAndCheck(uint16_t count, int position)
    {
        std::vector<int16_t> ch1(count + 1, 0x7777), ch2(count + 1, 0x7777);
        uint16_t n = api().READ_SAMPLES(ch1.data(), ch2.data(), count);
        for (uint16_t i = 0; i < n; ++i) {
            EXPECT_EQ(ch1[i], kWave1[(position + i) % 32] - 128) << i;
            EXPECT_EQ(ch2[i], kWave2[(position + i) % 32] - 128) << i;
        }
        EXPECT_EQ(ch1[count], 0x7777);
        return n;
    }

    void *library = nullptr;
    void (*timerClk)(uint16_t, uint16_t, uint32_t, uint32_t, uint32_t) = nullptr;
    const DriverConfig *config = nullptr;
};

TEST_F(SimulatedBuild, SameRecordAndTables)
{
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->channelInfo, 0x0902);
    EXPECT_EQ(config->sweepRateCount, 20);
    EXPECT_EQ(config->firstBlockRate, 12);
    EXPECT_EQ(config->maxSweepLength, 16384);
    EXPECT_EQ(config->rangeTable[2], 6000);
    EXPECT_EQ(config->sweepTable[12], 200000);
}

TEST_F(SimulatedBuild, BlockSweepArrivesAtOnce)
{
    api().SET_COUNT(500);
    api().SET_SWEEP(15);
    api().SET_TRIG(0, 0, 0);
    api().TRIGCAPDLY(0);
    EXPECT_EQ(api().CHK_TRACE(), 2);
    EXPECT_EQ(ReadAndCheck(300, 0), 300);     // at most maxCount
    EXPECT_EQ(ReadAndCheck(800, 300), 500);   // the whole sweep on every read
}

TEST_F(SimulatedBuild, TriggerSearch)
{
    struct Case {
        int16_t mode, level, source;
        bool triggered;
        int position;
    } cases[] = {
        {1, 50, 0, true, 7},     // level byte 191 between 190 and 200 on the rise
        {2, 0, 0, true, 15},     // 128 on the fall from 130 to 120
        {1, 0, 0, true, 31},     // no rising crossing of 128 before 31
        {2, -100, 0, false, 0},  // level byte 1 is out of reach
        {1, 0, 1, true, 16},     // channel 2
        {2, 0, 1, true, 0},
        {1, 100, 1, false, 0},
        {1, 0, 2, false, 0},     // external: never
    };
    api().SET_COUNT(64);
    api().SET_SWEEP(14);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.level << " " << c.source);
        api().SET_TRIG(c.mode, c.level, c.source);
        api().TRIGCAPDLY(0);
        EXPECT_EQ(api().CHK_TRACE(), c.triggered ? 2 : 0);
        EXPECT_EQ(ReadAndCheck(40, c.position), c.triggered ? 40 : 0);
    }
    // Mode 0 always delivers, whatever the source.
    api().SET_TRIG(0, 0, 2);
    EXPECT_EQ(api().CHK_TRACE(), 2);
}

TEST_F(SimulatedBuild, StreamingIsPacedByTheTimer)
{
    api().SET_COUNT(500);
    api().SET_TRIG(0, 0, 0);
    struct Case {
        int16_t rate;
        int ticks;
        uint16_t pairs;
    } cases[] = {
        {11, 5, 10}, // divider 2: two pairs on every event
        {10, 5, 2},  // divider 5: one pair every second event
        {8, 30, 6},  // divider 20: one pair every fifth event
        {5, 100, 2}, // divider 200: one pair every 41st event
    };
    std::vector<int16_t> ch1(600), ch2(600);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        api().SET_SWEEP(c.rate);
        api().TRIGCAPDLY(0);
        // Run up to the event that reloads the countdown, then count from there.
        for (int i = 0; i < 100 && api().READ_SAMPLES(ch1.data(), ch2.data(), 600) == 0; ++i)
            Ticks(1);
        Ticks(c.ticks);
        EXPECT_EQ(api().CHK_TRACE(), 1);
        EXPECT_EQ(api().READ_SAMPLES(ch1.data(), ch2.data(), 600), c.pairs);
        EXPECT_EQ(api().READ_SAMPLES(ch1.data(), ch2.data(), 600), 0);
    }
}

TEST_F(SimulatedBuild, StreamingPaceFromLoad)
{
    // Fresh library: countdown 1, divider 2 until a streaming rate is chosen.
    api().SET_SWEEP(11);
    api().SET_COUNT(500);
    api().SET_TRIG(0, 0, 0);
    api().TRIGCAPDLY(0);
    Ticks(1);
    EXPECT_EQ(ReadAndCheck(100, 0), 0);
    Ticks(4);
    EXPECT_EQ(ReadAndCheck(100, 0), 8);
    Ticks(1);
    EXPECT_EQ(ReadAndCheck(1, 8), 1);   // maxCount caps; the rest is dropped
    Ticks(1);
    EXPECT_EQ(ReadAndCheck(100, 9), 2);
}

TEST_F(SimulatedBuild, StartAndEndRunTheTimer)
{
    auto ticks = reinterpret_cast<uint16_t (*)()>(dlsym(library, "CHKSTATUS"));
    ASSERT_NE(ticks, nullptr);
    api().STARTDVR(1);
    api().SET_SWEEP(11);
    api().SET_TRIG(0, 0, 0);
    api().TRIGCAPDLY(0);
    uint16_t got = 0;
    std::vector<int16_t> ch1(500), ch2(500);
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got < 500 && std::chrono::steady_clock::now() < giveUp) {
        got = static_cast<uint16_t>(got + api().READ_SAMPLES(ch1.data() + got, ch2.data() + got,
                                                             static_cast<uint16_t>(500 - got)));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(got, 500);
    api().ENDDVR();
    EXPECT_GT(ticks(), 0);
}

} // namespace
