// SPDX-License-Identifier: GPL-3.0-or-later
// Collecting sweeps from the emulated adapter: block reads through CHK_TRACE, streaming
// through the timer event, faults, re-arming and the hand-over to the caller.
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drvfixture.h"

namespace {

using AcquireTest = AdapterTest;
using Pair = EmulatedAdapter::Pair;

Pair Expected(uint32_t k) { return Pair{static_cast<uint8_t>(k), static_cast<uint8_t>(~k)}; }

void Tick() { TIMERCLK(0, 0, 0, 0, 0); }

TEST_F(AcquireTest, BlockSweepIsReadOnceTheAdapterIsReady)
{
    emu.SetAutoCapture(false);
    SET_SWEEP(16);
    SET_COUNT(600);
    TRIGCAPDLY(0);
    EXPECT_EQ(CHK_TRACE(), 0); // ready line high: nothing captured yet
    emu.Capture();
    emu.ClearFrames();
    EXPECT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(emu.Frames(), (Frames{{0x25, 0x00}}));
    EXPECT_EQ(S().acquisitionStatus, 1);
    // Complete: later polls report ready without reading again.
    EXPECT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(emu.Frames().size(), 1u);

    std::vector<int16_t> ch1(600, 0x7777), ch2(600, 0x7777);
    ASSERT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 600), 600);
    for (uint32_t k = 0; k < 600; ++k) {
        ASSERT_EQ(ch1[k], Expected(k).ch1 - 128) << k;
        ASSERT_EQ(ch2[k], Expected(k).ch2 - 128) << k;
    }
    EXPECT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 600), 0);
}

TEST_F(AcquireTest, BlockSweepIsNotReadAfterASettingChange)
{
    SET_SWEEP(13);
    SET_COUNT(500);
    TRIGCAPDLY(0);
    SET_TRIG(1, 10, 0); // not armed any more; the adapter still shows its capture
    emu.ClearFrames();
    EXPECT_EQ(CHK_TRACE(), 2);
    EXPECT_TRUE(emu.Frames().empty());
    EXPECT_EQ(S().writeIndex, 0);
}

TEST_F(AcquireTest, BlockReplyTimeOutUsesTheCountReceived)
{
    SET_SWEEP(19);
    SET_COUNT(500); // the adapter answers 501 = 0x01F5
    TRIGCAPDLY(0);
    emu.StallReplyAfter(2);
    EXPECT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(S().writeIndex, 0xF5);
    EXPECT_EQ(S().acquisitionStatus, 1);
}

TEST_F(AcquireTest, StreamingSweepCompletesAndIdlesThePort)
{
    ManualTimer();
    SET_SWEEP(9);
    SET_COUNT(40);
    emu.SetBatchSize(16);
    TRIGCAPDLY(0);
    EXPECT_EQ(CHK_TRACE(), 0);
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(S().writeIndex, 48); // the last batch is not cut to the sweep
    EXPECT_EQ(CHK_TRACE(), 0);
    Tick();
    EXPECT_EQ(CHK_TRACE(), 1);
    EXPECT_EQ(emu.Control(), 4);
    std::vector<int16_t> ch1(40), ch2(40);
    ASSERT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 40), 40); // the surplus is dropped
    for (uint32_t k = 0; k < 40; ++k)
        ASSERT_EQ(ch1[k], Expected(k).ch1 - 128) << k;
}

TEST_F(AcquireTest, StreamFaultsRearmOnTheNextPoll)
{
    struct Case {
        const char *name;
        uint16_t announce;
        int stallAfter;
    } cases[] = {{"batch of 61", 61, -1}, {"reply time-out", 16, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualTimer();
        SET_SWEEP(10);
        SET_COUNT(500);
        TRIGCAPDLY(7);
        emu.AnnounceNextBatch(c.announce);
        emu.StallReplyAfter(c.stallAfter);
        Tick();
        EXPECT_EQ(S().acquisitionStatus, -2);
        if (c.stallAfter < 0) {
            EXPECT_EQ(S().writeIndex, 0); // nothing of the oversized batch is read
            EXPECT_EQ(emu.Control(), 5);
        }
        emu.StallReplyAfter(-1);
        emu.ClearFrames();
        EXPECT_EQ(CHK_TRACE(), 0);
        EXPECT_EQ(emu.Frames(), (Frames{{0x27, 0x02, 7, 0}}));
        EXPECT_EQ(S().writeIndex, 0);
        Tick();
        std::vector<int16_t> ch1(16), ch2(16);
        ASSERT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 16), 16);
        EXPECT_EQ(ch1[0], Expected(0).ch1 - 128); // the stream starts again
        EXPECT_EQ(ch1[15], Expected(15).ch1 - 128);
    }
}

TEST_F(AcquireTest, FaultOnTheLastBatchIsNotReportedComplete)
{
    ManualTimer();
    SET_SWEEP(10);
    SET_COUNT(20);
    emu.SetBatchSize(16);
    TRIGCAPDLY(3);
    Tick();
    ASSERT_EQ(S().writeIndex, 16);
    // The reply breaks off after its low byte (16): the batch is still read, and the count
    // reaches the sweep length with a faulted batch in it.
    emu.StallReplyAfter(2);
    Tick();
    EXPECT_EQ(S().acquisitionStatus, -2);
    EXPECT_GE(S().writeIndex, 20);
    Tick(); // the sweep looks full; the fault must stand
    EXPECT_EQ(S().acquisitionStatus, -2);
    EXPECT_EQ(emu.Control(), 4);
    emu.StallReplyAfter(-1);
    emu.ClearFrames();
    EXPECT_EQ(CHK_TRACE(), 0); // re-armed, not complete
    EXPECT_EQ(emu.Frames(), (Frames{{0x27, 0x02, 3, 0}}));
    EXPECT_EQ(S().writeIndex, 0);
}

TEST_F(AcquireTest, ReadSamplesEdges)
{
    std::vector<int16_t> ch1(4, 99), ch2(4, 99);
    EXPECT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 4), 0);
    EXPECT_EQ(ch1, std::vector<int16_t>(4, 99));

    SET_SWEEP(15);
    SET_COUNT(500);
    TRIGCAPDLY(0);
    ASSERT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 0), 0); // drops what was staged
    EXPECT_EQ(S().writeIndex, 0);
    EXPECT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 4), 0);

    TRIGCAPDLY(0);
    ASSERT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(READ_SAMPLES(nullptr, ch2.data(), 4), 0);
    EXPECT_EQ(ch2, std::vector<int16_t>(4, 99));
}

TEST_F(AcquireTest, OverlongBlockStaysInsideBothBuffers)
{
    SET_SWEEP(19);
    SET_COUNT(20000);
    TRIGCAPDLY(0);
    ASSERT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(S().writeIndex, 20000);
    std::vector<int16_t> ch1(20000, 0x7777), ch2(20000, 0x7777);
    EXPECT_EQ(READ_SAMPLES(ch1.data(), ch2.data(), 20000), traxisdrv::kStagingPairs);
    EXPECT_EQ(ch1[16384], 0x7777);
    EXPECT_EQ(ch2[19999], 0x7777);
}

TEST_F(AcquireTest, LongStreamKeepsToTheRing)
{
    ManualTimer();
    SET_SWEEP(8);
    SET_COUNT(17000);
    emu.SetBatchSize(60);
    TRIGCAPDLY(0);
    while (S().writeIndex < 17000)
        Tick();
    // Pair k lands at position k mod RING_WRAP, also across batches.
    for (uint32_t k : {16382u, 16383u, 16400u, 16999u})
        EXPECT_EQ(Staged(0, static_cast<int>(k % traxisdrv::RING_WRAP)), Expected(k).ch1) << k;
}

TEST_F(AcquireTest, StreamingSweepThroughTheTimerLosesNothing)
{
    constexpr uint16_t kLength = 3000;
    SET_SWEEP(10);
    SET_COUNT(kLength);
    emu.SetBatchSize(23);
    STARTDVR(1);
    TRIGCAPDLY(0);
    std::vector<int16_t> ch1(kLength), ch2(kLength);
    uint16_t got = 0;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (got < kLength && std::chrono::steady_clock::now() < giveUp) {
        CHK_TRACE();
        got = static_cast<uint16_t>(got + READ_SAMPLES(ch1.data() + got, ch2.data() + got,
                                                       static_cast<uint16_t>(kLength - got)));
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    ENDDVR();
    ASSERT_EQ(got, kLength);
    for (uint32_t k = 0; k < kLength; ++k) {
        ASSERT_EQ(ch1[k], Expected(k).ch1 - 128) << k;
        ASSERT_EQ(ch2[k], Expected(k).ch2 - 128) << k;
    }
}

} // namespace
