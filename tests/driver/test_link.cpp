// The link layer against the emulated adapter: nibble decoding, synchronisation, the cost
// of a sample pair and the staging ring.
#include <gtest/gtest.h>

#include "drvfixture.h"
#include "driver/link.h"

namespace {

using traxisdrv::HighNibble;
using traxisdrv::LowNibble;

TEST(NibbleDecoding, KnownStatusBytes)
{
    struct Case {
        uint8_t status, nibble;
    } cases[] = {{0x80, 0}, {0x08, 9}, {0x78, 15}, {0x00, 8}, {0xF8, 7}, {0x20, 10}};
    for (const Case &c : cases) {
        EXPECT_EQ(LowNibble(c.status), c.nibble) << "status " << int(c.status);
        EXPECT_EQ(HighNibble(c.status), c.nibble << 4) << "status " << int(c.status);
    }
}

TEST(NibbleDecoding, UnusedLinesDoNotMatter)
{
    for (int v = 0; v < 16; ++v) {
        uint8_t lines = static_cast<uint8_t>(((v & 1) << 3) | ((v & 2) << 4) | ((v & 4) << 4) |
                                             ((v & 8) ? 0 : 0x80));
        for (uint8_t noise : {0x00, 0x01, 0x02, 0x04, 0x07, 0x10, 0x17}) {
            uint8_t s = static_cast<uint8_t>(lines | noise);
            EXPECT_EQ(LowNibble(s), v) << "status " << int(s);
            EXPECT_EQ(HighNibble(s), v << 4) << "status " << int(s);
        }
    }
}

using LinkTest = AdapterTest;

TEST_F(LinkTest, UnansweredSynchronisationGivesUpAfterFiveAttempts)
{
    emu.SetSynchronises(false);
    emu.ResetCounts();
    SET_TRIG(1, 50, 1);
    EXPECT_TRUE(emu.Frames().empty());
    EXPECT_EQ(emu.SyncRequests(), 5);
    EXPECT_EQ(emu.Control(), 4);
    EXPECT_GE(emu.AccessCounts().reads[1], 5u * 1400u);
    EXPECT_EQ(S().acquisitionStatus, -1);
}

// Register accesses of one CHK_TRACE block read of `pairs` pairs.
uint64_t BlockReadCost(EmulatedAdapter &emu, int16_t pairs)
{
    SET_COUNT(pairs);
    TRIGCAPDLY(0);
    emu.ResetCounts();
    EXPECT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(traxisdrv::State().writeIndex, pairs);
    return emu.AccessCounts().Total();
}

TEST_F(LinkTest, BlockPairCostsTwentyOneAccesses)
{
    SET_SWEEP(15);
    uint64_t ten = BlockReadCost(emu, 10);
    uint64_t forty = BlockReadCost(emu, 40);
    EXPECT_EQ(forty - ten, 30u * 21u);
}

TEST_F(LinkTest, StreamPairCostsNineteenAccesses)
{
    ManualTimer();
    SET_SWEEP(8);
    SET_COUNT(1000);
    uint64_t cost[2];
    uint16_t batch[2] = {5, 45};
    for (int i = 0; i < 2; ++i) {
        TRIGCAPDLY(0);
        TIMERCLK(0, 0, 0, 0, 0); // first ready signal
        emu.AnnounceNextBatch(batch[i]);
        uint16_t before = S().writeIndex;
        emu.ResetCounts();
        TIMERCLK(0, 0, 0, 0, 0);
        cost[i] = emu.AccessCounts().Total();
        EXPECT_EQ(S().writeIndex - before, batch[i]);
    }
    EXPECT_EQ(cost[1] - cost[0], 40u * 19u);
}

TEST_F(LinkTest, StagingRingWrapsAtRingWrapNotAtBufferEnd)
{
    emu.SetSource([](uint32_t k) {
        return EmulatedAdapter::Pair{static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    });
    traxisdrv::Staging().channel[0][16383] = 0xAA;
    SET_SWEEP(19);
    SET_COUNT(16384);
    TRIGCAPDLY(0);
    ASSERT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(S().writeIndex, 16384);
    // Pair 16382 fills the last used position; pair 16383 wraps onto position 0.
    EXPECT_EQ(Staged(0, 16382), uint8_t(16382 & 0xFF));
    EXPECT_EQ(Staged(1, 16382), uint8_t(16382 >> 8));
    EXPECT_EQ(Staged(0, 0), uint8_t(16383 & 0xFF));
    EXPECT_EQ(Staged(1, 0), uint8_t(16383 >> 8));
    EXPECT_EQ(Staged(0, 1), 1);
    EXPECT_EQ(Staged(0, 16383), 0xAA);
}

} // namespace
