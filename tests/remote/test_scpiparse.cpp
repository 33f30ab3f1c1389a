// SPDX-License-Identifier: GPL-3.0-or-later
// The message syntax: units, headers and parameters; the cutting of a byte stream into
// messages (newlines inside strings and blocks, lines over the limit); header patterns.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "remote/scpiparse.h"

namespace {

using ::testing::ElementsAre;

// Checks three stages of remote command handling: cutting a byte stream into messages, parsing a
// message into units, and matching a unit's header against a pattern. Describe() flattens parsed
// units into one string, so a table row can state the whole expected result, with t, s or b
// marking a token, string or block parameter. Split() feeds a splitter one chunk and collects what
// it yields; the splitter keeps an unfinished message between calls, so chunks must be passed in
// stream order.
std::string Describe(const std::vector<ScpiUnit> &units)
{
    std::string out;
    for (const ScpiUnit &u : units) {
        out += u.common ? "*" : u.absolute ? ":" : "";
        for (size_t i = 0; i < u.mnemonics.size(); ++i)
            out += (i ? ":" : "") + u.mnemonics[i];
        out += u.query ? "?" : "";
        for (const ScpiParam &p : u.params)
            out += std::string(" ") +
                   (p.kind == ScpiParam::Kind::Token ? "t" : p.kind == ScpiParam::Kind::String ? "s" : "b") +
                   "[" + p.text + "]";
        out += "|";
    }
    return out;
}

struct ParseCase {
    const char *message;
    const char *units; // Describe() of what parses
    bool ok;
};

TEST(ScpiParse, MessagesSplitIntoUnitsWithTheirParameters)
{
    // Blocks are written as # followed by a digit count, that many length digits, then the data:
    // #15ab;cd has one length digit, 5, so the semicolon is data and does not end the unit. #0
    // takes everything up to the end of the message. Empty units between semicolons are skipped,
    // but an empty parameter between commas is an error.
    const ParseCase cases[] = {
        {"*IDN?", "*IDN?|", true},
        {":TIM:SCAL 1e-3", ":TIM:SCAL t[1e-3]|", true},
        {"  :trig:mode rise ; sour chan2", ":trig:mode t[rise]|sour t[chan2]|", true},
        {":MEAS:VRMS? CHAN1;:MEAS:VPP? CHAN2", ":MEAS:VRMS? t[CHAN1]|:MEAS:VPP? t[CHAN2]|", true},
        {":A 1 , 2,3", ":A t[1] t[2] t[3]|", true},
        {":A \"x;y\",'it''s'", ":A s[x;y] s[it's]|", true},
        {":A #15ab;cd", ":A b[ab;cd]|", true},
        {":A #0 rest; of it", ":A b[ rest; of it]|", true},
        {";;*CLS;", "*CLS|", true},
        {"", "", true},
        {":A \"open", "", false},
        {":A #9123", "", false},      // header cut short
        {":A #210abc", "", false},    // block shorter than declared
        {":A 1,,2", "", false},
        {"*RST;:B:", "*RST|", false}, // the units before the fault are kept
        {":A?x", "", false},
        {"*", "", false},
        {":A \x01", "", false},
    };
    for (const ParseCase &c : cases) {
        std::vector<ScpiUnit> units;
        std::string error;
        EXPECT_EQ(ParseScpiMessage(c.message, units, error), c.ok) << c.message;
        // Checked for failing messages too, because the units parsed before a fault must still be
        // there.
        EXPECT_EQ(Describe(units), c.units) << c.message;
        EXPECT_EQ(error.empty(), c.ok) << c.message;
    }
}

TEST(ScpiParse, HeadersMatchShortAndLongFormsCaseInsensitively)
{
    const auto pattern = ParseScpiPattern(":CHANnel#:SCALe");
    const auto errorPattern = ParseScpiPattern(":SYSTem:ERRor[:NEXT]");
    struct Case {
        const std::vector<ScpiNode> *pattern;
        std::vector<std::string> typed;
        bool match;
        std::vector<int> numbers;
    };
    // Each # in a pattern yields one number, and a missing suffix counts as 1. The table holds
    // pointers, so both patterns must outlive it.
    const Case cases[] = {
        {&pattern, {"CHAN2", "SCAL"}, true, {2}},
        {&pattern, {"channel1", "scale"}, true, {1}},
        {&pattern, {"Chan", "Scal"}, true, {1}},
        {&pattern, {"CHANN2", "SCAL"}, false, {}},   // neither form
        {&pattern, {"CHAN2", "SCA"}, false, {}},
        {&pattern, {"CHAN2"}, false, {}},
        {&pattern, {"CHAN12345", "SCAL"}, false, {}}, // a suffix longer than any channel
        {&errorPattern, {"SYST", "ERR"}, true, {}},
        {&errorPattern, {"system", "error", "next"}, true, {}},
        {&errorPattern, {"SYST", "NEXT"}, false, {}},
    };
    for (const Case &c : cases) {
        std::vector<int> numbers;
        EXPECT_EQ(MatchScpiHeader(*c.pattern, c.typed, numbers), c.match) << c.typed[0];
        // The numbers are compared only after a match; their content after a mismatch is left
        // open.
        if (c.match) {
            EXPECT_EQ(numbers, c.numbers) << c.typed[0];
        }
    }
    EXPECT_TRUE(MatchScpiWord("asc", "ASCii"));
    EXPECT_TRUE(MatchScpiWord("ASCII", "ASCii"));
    EXPECT_FALSE(MatchScpiWord("ASCI", "ASCii"));
}

std::vector<std::string> Split(ScpiMessageSplitter &splitter, std::string_view input)
{
    std::vector<std::string> got;
    std::string message;
    for (;;) {
        // Next() moves the local view past what it has consumed, so the loop ends once no complete
        // message remains.
        const auto r = splitter.Next(input, message);
        if (r == ScpiMessageSplitter::Result::None)
            return got;
        got.push_back(r == ScpiMessageSplitter::Result::Oversized ? "<too long>" : message);
    }
}

TEST(ScpiParse, StreamsAreCutAtNewlinesOutsideStringsAndBlocks)
{
    ScpiMessageSplitter splitter(64);
    EXPECT_THAT(Split(splitter, "*IDN?\r\n:A 1\n"), ElementsAre("*IDN?", ":A 1"));
    EXPECT_THAT(Split(splitter, ":SET #15a\nb\rc;*OPC?\n"), ElementsAre(":SET #15a\nb\rc;*OPC?"));
    // A quote left open does not swallow the lines after it.
    EXPECT_THAT(Split(splitter, ":S \"x\n*IDN?\n"), ElementsAre(":S \"x", "*IDN?"));
    // Bytes arriving in pieces, the block's length digits split too.
    EXPECT_THAT(Split(splitter, ":SET #2"), ElementsAre());
    // The pieces add up to #203, two length digits giving 3 bytes. The next three newlines are
    // therefore block data, and only the fourth ends the message.
    EXPECT_THAT(Split(splitter, "0"), ElementsAre());
    EXPECT_THAT(Split(splitter, "3\n\n\n"), ElementsAre());
    EXPECT_THAT(Split(splitter, "\n"), ElementsAre(":SET #203\n\n\n"));
}

TEST(ScpiParse, AMessageOverTheLimitIsDroppedToItsNewline)
{
    ScpiMessageSplitter splitter(16);
    EXPECT_THAT(Split(splitter, std::string(40, 'A') + "\n*IDN?\n"), ElementsAre("<too long>", "*IDN?"));
    // A block claiming more than the limit cannot keep the newline from ending it.
    EXPECT_THAT(Split(splitter, ":SET #9999999999" + std::string(20, 'x') + "\n*CLS\n"),
                ElementsAre("<too long>", "*CLS"));
    // The limit is inclusive and does not count the newline: 16 bytes pass with a limit of 16.
    EXPECT_THAT(Split(splitter, std::string(16, 'B') + "\n"), ElementsAre(std::string(16, 'B')));
    EXPECT_EQ(splitter.Pending(), 0u);
}

} // namespace
