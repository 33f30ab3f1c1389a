// SPDX-License-Identifier: GPL-3.0-or-later
// The hardware-type table and the four sample-to-plot rules.
#include <gtest/gtest.h>

#include "acquisition/hardware.h"

namespace {

// Checks which conversion rule and values each hardware-type code selects, and where each rule
// places a raw sample on the plot. The first test works through the shared hardwareSelection()
// state and resets it around its cases. The second calls the rules directly with a sample and a
// base.
struct TypeCase {
    int16_t code;
    SampleToYRule rule;
    int16_t selector;
    int32_t codeCount;
    int16_t tag;
    int16_t dualFactor;
    bool refill;
};

TEST(HardwareType, EachCodeSelectsItsRuleAndValues)
{
    const TypeCase cases[] = {
        {1, SampleToYRuleA, 0, 256, 1, 1, false},
        {TRAXIS_TYPE_B, SampleToYRuleB, TRAXIS_TYPE_B, 4096, TRAXIS_TYPE_B, 1, true},
        {TRAXIS_TYPE_C, SampleToYRuleC, TRAXIS_TYPE_C, 4096, TRAXIS_TYPE_C, 2, true},
        {TRAXIS_TYPE_D, SampleToYRuleD, TRAXIS_TYPE_D, 65536, TRAXIS_TYPE_D, 2, true},
        {-1, SampleToYRuleA, 0, 256, 1, 1, true},
        {7, SampleToYRuleA, 0, 256, 1, 1, true},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.code);
        // Without the reset, a case could pass on values left by the one before. Codes -1 and 7
        // must end on the same values as type 1 and differ only in returning true.
        hardwareSelection().Reset();
        EXPECT_EQ(SelectHardwareType(c.code), c.refill);
        const HardwareSelection &hw = hardwareSelection();
        EXPECT_EQ(hw.sampleToY, c.rule);
        EXPECT_EQ(hw.typeSelector, c.selector);
        EXPECT_EQ(hw.codeCount, c.codeCount);
        EXPECT_EQ(hw.typeTag, c.tag);
        EXPECT_EQ(hw.dualChannelFactor, c.dualFactor);
    }
    hardwareSelection().Reset();
}

struct RuleCase {
    SampleToYRule rule;
    int16_t sample;
    int16_t base;
    int16_t y;
};

TEST(SampleToY, RulesPlaceTheCodeRangeOn240Units)
{
    // Apart from rule B's step encoding, the sample is first cut to a code of -128..127. The
    // results then fit base - (code + 128) * 240 / 256 in integers: 127 gives 240 - 239 = 1.
    const RuleCase cases[] = {
        {SampleToYRuleA, 0, 240, 120},      {SampleToYRuleA, -128, 240, 240},
        {SampleToYRuleA, 127, 240, 1},      {SampleToYRuleD, -32768, 200, 200},
        {SampleToYRuleD, 32767, 200, -39},  {SampleToYRuleC, 2047, 240, 1},
        {SampleToYRuleC, -17, 240, 121}, // -17 / 16 truncates toward zero to -1
        {SampleToYRuleB, 0x0000, 240, 120}, // bits 4..11 as 0..255: step 0 is mid-scale
        {SampleToYRuleB, 0x7005, 240, 120}, // the other bits do not count
        {SampleToYRuleB, 0x0910, 240, -15}, // step 145, the last the 16-bit product holds
        {SampleToYRuleB, 0x0FF0, 240, -119}, // step 255 climbs on instead of wrapping around
    };
    for (const RuleCase &c : cases) {
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(c.rule(c.sample, c.base), c.y);
    }
}

} // namespace
