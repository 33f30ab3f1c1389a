// SPDX-License-Identifier: GPL-3.0-or-later
// What each setting export sends, as the emulated adapter decodes it from the control lines.
#include <functional>

#include <gtest/gtest.h>

#include "drvfixture.h"

namespace {

using CommandTest = AdapterTest;

// Clears the recorded frames first, so the result holds only what the action sent, in order.
Frames Sent(EmulatedAdapter &emu, const std::function<void()> &action)
{
    emu.ClearFrames();
    action();
    return emu.Frames();
}

// The steps build on each other, because one byte holds both channels: bits 0 to 2 are the range
// and bit 3 the coupling for argument 0, bits 4 to 6 and bit 7 the same for argument 1. From 0x05,
// range 3 on the second channel gives 0x35, and coupling on the first adds 8 for 0x3D. Reordering
// the steps changes the expected bytes.
TEST_F(CommandTest, FrontEndByteFollowsRangeAndCoupling)
{
    struct Step {
        std::function<void()> call;
        uint8_t frontEnd;
    } steps[] = {
        {[] { SET_VPORT(0, 5); }, 0x05}, {[] { SET_VPORT(1, 3); }, 0x35},
        {[] { SET_ACDC(0, 1); }, 0x3D},  {[] { SET_ACDC(1, 7); }, 0xBD},
        {[] { SET_ACDC(0, 0); }, 0xB5},  {[] { SET_VPORT(1, 7); }, 0xF5},
        {[] { SET_VPORT(2, 1); }, 0xF1}, // bit 0 clear: channel 1
        {[] { SET_VPORT(0, 9); }, 0xF1}, // only the range bits of the channel change
    };
    for (const Step &step : steps) {
        EXPECT_EQ(Sent(emu, step.call), (Frames{{0x24, 0x01, step.frontEnd}}));
        EXPECT_EQ(S().acquisitionStatus, -1);
    }
}

// The level in percent is scaled to 127 and centred on 128: 50 gives 50 * 127 / 100 = 63, so 191
// or 0xBF. The source then replaces the low two bits, and source 1 makes it 0xBD. The mode does
// not show in this byte.
TEST_F(CommandTest, TriggerByte)
{
    struct Case {
        int16_t mode, level, source;
        uint8_t levelByte, byte;
    } cases[] = {
        {1, 50, 1, 191, 0xBD}, {0, -100, 2, 1, 0x02}, {2, 0, 0, 128, 0x80},
        {1, 100, 0, 255, 0xFC}, {2, -50, 3, 65, 0x43},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sent(emu, [&] { SET_TRIG(c.mode, c.level, c.source); }),
                  (Frames{{0x23, 0x01, c.byte}}));
        EXPECT_EQ(S().triggerLevelByte, c.levelByte);
    }
}

// The order of the cases matters: the out-of-range ones expect rate 12 to be current. Block
// lengths go out as count plus one, low byte first, so 500 becomes 501 = 0x01F5.
TEST_F(CommandTest, SampleClockDividers)
{
    SET_COUNT(500);
    struct Case {
        int16_t index;
        Frames frames;
    } cases[] = {
        {11, {{0x22, 0x02, 2, 0}, {0x21, 0x02, 0, 0}}},
        {0, {{0x22, 0x02, 0x10, 0x27}, {0x21, 0x02, 0, 0}}},
        // Block rates: the first clock frame still carries the streaming sweep length.
        {19, {{0x22, 0x12, 0, 0}, {0x21, 0x02, 0, 0}, {0x22, 0x12, 0, 0}, {0x21, 0x02, 0xF5, 1}}},
        {18, {{0x22, 0x12, 0, 1}, {0x21, 0x02, 0xF5, 1}, {0x22, 0x12, 0, 1}, {0x21, 0x02, 0xF5, 1}}},
        {17, {{0x22, 0x12, 0, 4}, {0x21, 0x02, 0xF5, 1}, {0x22, 0x12, 0, 4}, {0x21, 0x02, 0xF5, 1}}},
        {12, {{0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}, {0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}}},
        // Out of range: the current rate stays and is sent again.
        {20, {{0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}, {0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}}},
        {-1, {{0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}, {0x22, 0x12, 0, 200}, {0x21, 0x02, 0xF5, 1}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Sent(emu, [&] { SET_SWEEP(c.index); }), c.frames) << "rate " << c.index;
        EXPECT_EQ(S().streamingMode, c.index >= 0 && c.index < 12 ? 1 : 0) << "rate " << c.index;
    }
    EXPECT_EQ(S().rateIndex, 12);
}

TEST_F(CommandTest, SweepLengthDependsOnMode)
{
    SET_SWEEP(15);
    EXPECT_EQ(Sent(emu, [] { SET_COUNT(16384); }), (Frames{{0x21, 0x02, 0x01, 0x40}}));
    SET_SWEEP(3);
    // A streaming rate sends a zero length; the driver itself still keeps the 700.
    EXPECT_EQ(Sent(emu, [] { SET_COUNT(700); }), (Frames{{0x21, 0x02, 0, 0}}));
    EXPECT_EQ(S().sweepLength, 700);
    EXPECT_EQ(SET_CHANS(1), 0);
}

TEST_F(CommandTest, ArmCarriesDelayAndTriggerWait)
{
    SET_SWEEP(15);
    SET_TRIG(1, 0, 0);
    // A leftover position, planted to show that arming sets it back to 0.
    S().writeIndex = 9;
    EXPECT_EQ(Sent(emu, [] { TRIGCAPDLY(0x1234); }), (Frames{{0x27, 0x12, 0x34, 0x12}}));
    EXPECT_EQ(S().acquisitionStatus, 0);
    EXPECT_EQ(S().writeIndex, 0);
    EXPECT_EQ(S().streamEnable, 0);
    EXPECT_EQ(emu.Control(), 4);

    SET_TRIG(0, 0, 0);
    SET_SWEEP(5);
    // A negative delay goes out as its 16-bit pattern, low byte first: -2 is 0xFFFE.
    EXPECT_EQ(Sent(emu, [] { TRIGCAPDLY(-2); }), (Frames{{0x27, 0x02, 0xFE, 0xFF}}));
    EXPECT_EQ(S().streamEnable, 1);
    EXPECT_EQ(S().firstReadyPending, 1);
    EXPECT_EQ(emu.Control(), 5); // the stream may run
    // Changing a setting stops the armed stream and takes the control lines back from 5 to 4.
    SET_VPORT(0, 1);
    EXPECT_EQ(S().streamEnable, 0);
    EXPECT_EQ(emu.Control(), 4);
}

} // namespace
