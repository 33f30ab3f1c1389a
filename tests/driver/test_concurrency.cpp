// SPDX-License-Identifier: GPL-3.0-or-later
// The exports and the timer thread side by side: settings, re-arming, polling and reading
// while the timer streams. Every hand-over must be a gapless run of the adapter's stream.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drvfixture.h"

namespace {

using ConcurrencyTest = AdapterTest;

TEST_F(ConcurrencyTest, ExportsWhileTheTimerStreams)
{
    constexpr uint16_t kLength = 2000;
    SET_SWEEP(9);
    SET_COUNT(kLength);
    emu.SetBatchSize(37);
    STARTDVR(1);
    std::vector<int16_t> ch1(kLength), ch2(kLength);
    int sweepsCompleted = 0;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int sweep = 0; sweep < 6 && std::chrono::steady_clock::now() < giveUp; ++sweep) {
        TRIGCAPDLY(0);
        uint16_t got = 0;
        int polls = 0;
        while (got < kLength && std::chrono::steady_clock::now() < giveUp) {
            CHK_TRACE();
            CHKSTATUS();
            uint16_t n = READ_SAMPLES(ch1.data() + got, ch2.data() + got,
                                      static_cast<uint16_t>(kLength - got));
            for (uint16_t i = 0; i < n; ++i) {
                uint32_t k = got + i;
                ASSERT_EQ(ch1[k], int16_t(uint8_t(k)) - 128) << "sweep " << sweep << " pair " << k;
                ASSERT_EQ(ch2[k], int16_t(uint8_t(~k)) - 128) << "sweep " << sweep << " pair " << k;
            }
            got = static_cast<uint16_t>(got + n);
            // Settings in the middle of some sweeps: the stream stops and is armed again.
            if (sweep % 2 == 1 && ++polls == 3) {
                SET_TRIG(0, 10, 0);
                SET_ACDC(0, 1);
                TRIGCAPDLY(0);
                got = 0;
            }
            std::this_thread::yield();
        }
        if (got == kLength)
            ++sweepsCompleted;
    }
    ENDDVR();
    EXPECT_EQ(sweepsCompleted, 6);
}

} // namespace
