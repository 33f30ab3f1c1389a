// SPDX-License-Identifier: GPL-3.0-or-later
// The link layer against the emulated adapter: nibble decoding, synchronisation, the cost
// of a sample pair and the staging ring.
#include <functional>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "drvfixture.h"
#include "driver/adapter/link.h"

namespace {

using traxisdrv::HighNibble;
using traxisdrv::LowNibble;

// Status bits 3, 5 and 6 carry nibble bits 0, 1 and 2 as they are, and bit 7 carries nibble bit 3
// inverted. So 0x80 gives 0, 0x00 gives 8, and 0x20 gives 2 + 8 = 10. HighNibble decodes the same
// way and shifts the result up by four.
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
        // The decoding run backwards. For v = 10, bit 1 goes to 0x20 and the set bit 3 leaves 0x80
        // out, so the lines read 0x20.
        uint8_t lines = static_cast<uint8_t>(((v & 1) << 3) | ((v & 2) << 4) | ((v & 4) << 4) |
                                             ((v & 8) ? 0 : 0x80));
        // These values use only bits 0, 1, 2 and 4, the ones that carry no data: first each alone,
        // then in combinations up to all four at once (0x17).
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
    // Five attempts of at least 1400 status polls each make 7000 reads or more. It is a lower
    // bound, so polling longer does not fail the test.
    EXPECT_GE(emu.AccessCounts().reads[1], 5u * 1400u);
    EXPECT_EQ(S().acquisitionStatus, -1);
}

// Register accesses of one CHK_TRACE block read of `pairs` pairs.
uint64_t BlockReadCost(EmulatedAdapter &emu, int16_t pairs)
{
    // Setting the count and arming come before the counters are reset, so their command frames
    // stay out of the cost. The write index check confirms that all the pairs were really read.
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
    // Subtracting the two totals cancels what a block read costs whatever its length, and leaves
    // 30 pairs at 21 accesses, 630 in all.
    EXPECT_EQ(forty - ten, 30u * 21u);
}

TEST_F(LinkTest, StreamPairCostsNineteenAccesses)
{
    // The test delivers the timer events itself through TIMERCLK, so no other event can add
    // accesses to the count.
    ManualTimer();
    SET_SWEEP(8);
    // The sweep is much longer than the 45 pairs of the larger batch, so it does not end inside a
    // measured event and cut the batch short.
    SET_COUNT(1000);
    uint64_t cost[2];
    uint16_t batch[2] = {5, 45};
    for (int i = 0; i < 2; ++i) {
        TRIGCAPDLY(0);
        TIMERCLK(0, 0, 0, 0, 0); // first ready signal
        emu.AnnounceNextBatch(batch[i]);
        // Taken before the measured event because only the growth of the index tells how many
        // pairs this batch brought.
        uint16_t before = S().writeIndex;
        emu.ResetCounts();
        TIMERCLK(0, 0, 0, 0, 0);
        cost[i] = emu.AccessCounts().Total();
        EXPECT_EQ(S().writeIndex - before, batch[i]);
    }
    EXPECT_EQ(cost[1] - cost[0], 40u * 19u);
}

// The register accesses of each protocol step written out as the emulated adapter records
// them. The driver is not calibrated here, so every busy delay is empty.
std::string Join(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string &p : parts) {
        // Empty parts are skipped so that no double blank appears. Repeat starts from an empty
        // string and BlockRead(0) passes one, and both depend on this.
        if (p.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += p;
    }
    return out;
}

std::string Repeat(const std::string &tokens, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out = Join({out, tokens});
    return out;
}

std::string C(int v) { return "C=" + std::to_string(v); }

// Reset, eight sync pulses, the sync request answered at the first poll, the bits (each
// handshake answered at once), the end control and the ready answer.
std::string CommandFrame(std::initializer_list<uint8_t> bytes, int streamEnable)
{
    std::string t = Join({"C=4 D=1", Repeat("C=5 C=4", 8), "C=5 C=7 s"});
    // Holds the control value last sent, without the strobe bit 2.
    int e = 5;
    for (uint8_t b : bytes) {
        // Bytes travel inverted, lowest bit first. The cast trims the complement to 8 bits, as ~
        // works on an int. For 0x23 this gives 0xDC, whose bits go out as 0, 0, 1, 1, 1, 0, 1, 1.
        int w = static_cast<uint8_t>(~b);
        for (int bit = 0; bit < 8; ++bit, w >>= 1) {
            // Bit 0 carries the data bit, which is put out first and then repeated with bit 1 set.
            // A 0 is sent as 4 then 6, a 1 as 5 then 7, with one status poll after each.
            e = (e & 0xFE) | (w & 1);
            t = Join({t, C(e), "s", C(e | 2), "s"});
        }
    }
    // The two low bits are cleared and streamEnable goes into bit 0, so the frame ends on control
    // 4 or, with the stream enabled, on 5.
    return Join({t, C((e & 0xFC) | streamEnable), "s"});
}

// Four nibbles, each presented at the first poll and acknowledged 5, 7, 5, 7.
const std::string kReply = "C=7 d D=1 s s C=5 s s C=7 s s C=5 s s C=7";

std::string BlockRead(int pairs)
{
    // The string has 21 tokens, the same cost per pair that BlockPairCostsTwentyOneAccesses
    // measures.
    const std::string pair = "s D=0 s C=15 s D=1 s s C=7 s s D=0 s C=15 s s D=1 s s C=7 s";
    // The strobes before the first pair are left out as well when there is none, so BlockRead(0)
    // is just "D=1 D=1 s C=7 s C=5 C=4".
    std::string start = pairs > 0 ? Join({"s C=15 s C=7 s C=15 s C=7 s", Repeat(pair, pairs)}) : "";
    return Join({"D=1 D=1 s C=7", start, "s C=5 C=4"});
}

// A stream read while the stream is enabled (control 7, strobe 15).
std::string StreamRead(int pairs)
{
    // Two polls fewer than a block pair, 19 tokens in all. The read ends on control 5, which
    // leaves the stream enabled, while a block read goes on to 4.
    const std::string pair = "s D=0 s C=15 s D=1 s s C=7 s D=0 s C=15 s D=1 s s C=7 s";
    return Join({"D=1 s C=7 s", Repeat(pair, pairs), "C=5"});
}

TEST_F(LinkTest, RegisterAccessesFollowTheProtocolStepByStep)
{
    // The setup runs before the trace starts, so the expected string holds just the accesses of
    // the action.
    struct Case {
        const char *name;
        std::function<void(EmulatedAdapter &)> setup;
        std::function<void()> action;
        std::string expected;
    } cases[] = {
        {"setting frame", [](EmulatedAdapter &) {}, [] { SET_TRIG(1, 50, 1); },
         CommandFrame({0x23, 0x01, 0xBD}, 0)},
        {"streaming arm", [](EmulatedAdapter &) { SET_SWEEP(8); }, [] { TRIGCAPDLY(0x102); },
         CommandFrame({0x27, 0x02, 0x02, 0x01}, 1)},
        {"unanswered synchronisation", [](EmulatedAdapter &e) { e.SetSynchronises(false); },
         [] { SET_TRIG(1, 50, 1); },
         Join({"C=4 D=1",
               Repeat(Join({Repeat("C=5 C=4", 8), "C=5 C=7",
                            Repeat("s", traxisdrv::HANDSHAKE_POLLS)}),
                      5),
               "C=4"})},
        {"empty block read", [](EmulatedAdapter &) {}, [] { traxisdrv::ReadBlock(0); },
         BlockRead(0)},
        {"block reply breaking off after its low byte",
         [](EmulatedAdapter &e) {
             SET_SWEEP(19);
             SET_COUNT(2);
             TRIGCAPDLY(0);
             // Two nibbles are the low byte of the reply. The poll for the third runs out after
             // REPLY_POLLS reads, and the block of two pairs is read all the same.
             e.StallReplyAfter(2);
         },
         [] { CHK_TRACE(); },
         Join({"s s", CommandFrame({0x25, 0x00}, 1), Repeat("d", 4 * traxisdrv::SETTLE_READS),
               "C=7 d D=1 s s C=5 s s C=7", Repeat("s", traxisdrv::REPLY_POLLS), BlockRead(2)})},
        {"block read from the status poll",
         [](EmulatedAdapter &) {
             SET_SWEEP(19);
             SET_COUNT(2); // the adapter answers 3; two are read
             TRIGCAPDLY(0);
         },
         [] { CHK_TRACE(); },
         Join({"s s", CommandFrame({0x25, 0x00}, 1), Repeat("d", 4 * traxisdrv::SETTLE_READS),
               kReply, BlockRead(2)})},
        {"stream batch on the timer",
         [](EmulatedAdapter &e) {
             SET_SWEEP(8);
             SET_COUNT(100);
             TRIGCAPDLY(0);
             e.AnnounceNextBatch(2);
         },
         [] { TIMERCLK(0, 0, 0, 0, 0); }, Join({"s s", kReply, StreamRead(2)})},
        {"empty stream batch",
         [](EmulatedAdapter &e) {
             SET_SWEEP(8);
             SET_COUNT(100);
             TRIGCAPDLY(0);
             // A reply of zero pairs leads straight to C=5, with none of the accesses that open a
             // stream read.
             e.AnnounceNextBatch(0);
         },
         [] { TIMERCLK(0, 0, 0, 0, 0); }, Join({"s s", kReply, "C=5"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh driver and its own adapter in place of the one the fixture
        // connected, so settings of an earlier case cannot change the trace.
        traxisdrv::ResetDriver();
        EmulatedAdapter adapter;
        traxisdrv::PortAccess access;
        access.baseAddress = [](int16_t) -> uint16_t { return kBase; };
        access.open = [&adapter](int16_t, uint16_t, std::string &) { return adapter.Connect(); };
        traxisdrv::InstallPortAccess(access);
        DVRCONFIG(0);
        ManualTimer();
        c.setup(adapter);
        adapter.StartTrace();
        c.action();
        EXPECT_EQ(adapter.Trace(), c.expected);
        // The installed access refers to the local adapter, so the driver is reset before that
        // adapter is destroyed at the end of the pass.
        traxisdrv::ResetDriver();
    }
}

TEST_F(LinkTest, FullLengthBlockSweepFillsTheWholeBufferInOrder)
{
    // The two channels together spell the pair number: pair 16383 (0x3FFF) gives 0xFF and 0x3F.
    // With one byte alone, a pair 256 places off would look right.
    emu.SetSource([](uint32_t k) {
        return EmulatedAdapter::Pair{static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)};
    });
    // A marker in the last position that differs from the 0xFF expected there, so a read that
    // stops one pair early is noticed.
    traxisdrv::Staging().channel[0][16383] = 0xAA;
    SET_SWEEP(19);
    SET_COUNT(16384);
    TRIGCAPDLY(0);
    ASSERT_EQ(CHK_TRACE(), 2);
    EXPECT_EQ(S().writeIndex, 16384);
    // Every pair keeps its own position: the first is not overwritten by the last, and the
    // last position holds the last pair rather than something left from before.
    for (int k : {0, 1, 16382, 16383}) {
        EXPECT_EQ(Staged(0, k), uint8_t(k & 0xFF)) << k;
        EXPECT_EQ(Staged(1, k), uint8_t(k >> 8)) << k;
    }
}

} // namespace
