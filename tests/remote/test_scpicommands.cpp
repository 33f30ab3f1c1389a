// SPDX-License-Identifier: GPL-3.0-or-later
// The command table on the live document with the fake driver: each line's reply, the driver
// calls it makes and the error it queues; the error queue; the sweep data of the last
// completed sweep; waiting with *OPC?; setups as blocks. Numbers are read and written while
// the C library is in a locale with a decimal comma.
#include <gmock/gmock.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/hardware.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "core_fixture.h"
#include "files/wconfig.h"
#include "remote/scpiinstrument.h"
#include "remote/scpisession.h"
#include "remote/scpivalues.h"
#include "scope/core/vcalcs.h"
#include "scope/core/vcalcs_shown.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What an empty error queue answers, both to Pop() and to :SYST:ERR?.
const std::string kNoError = "0,\"No error\"";

// Gives each test a live document on the fake driver and one session on one instrument. Commands
// go in through Send(); their effects are read from the reply, the driver's recorded calls, the
// document and the error queue.
class ScpiTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        ::setenv("LOCPATH", TRAXIS_COMMA_LOCPATH, 1);
        // LOCPATH has to be set before this call, as the C library looks there for the locale. The
        // locale holds for the whole process until TearDown() puts "C" back.
        ASSERT_NE(std::setlocale(LC_ALL, TRAXIS_COMMA_LOCALE), nullptr);
        live = &NewDocument();
        StartUpLive();
        sweepCallOuts().measure = Measure;
        // Throws away the calls recorded during start-up, so that a test sees just those its own
        // commands cause.
        driver.Take();
        ScpiHost host;
        host.model = "test";
        host.version = "9.9";
        // The callbacks merely count and capture the fixture, so no settings are reset and the
        // test program does not exit.
        host.resetSettings = [this] { ++resets; };
        host.exit = [this] { ++exits; };
        instrument = std::make_unique<ScpiInstrument>(std::move(host));
        // The session refers to the instrument, hence this order here and the reverse one in
        // TearDown().
        session = std::make_unique<ScpiSession>(*instrument);
    }
    void TearDown() override
    {
        session.reset();
        instrument.reset();
        std::setlocale(LC_ALL, "C");
        CoreTest::TearDown();
    }
    // Sends the line; returns what came back and takes it.
    std::string Send(const std::string &line)
    {
        // The newline ends the line and lets the session run it. An empty result can also mean
        // that the line is held behind a wait; its reply then comes from a later TakeOutput().
        session->Receive(line + "\n");
        return TakeOutput();
    }
    std::string TakeOutput()
    {
        // Copied out before Consume() drops those bytes from the session's output.
        std::string out(session->Output());
        session->Consume(out.size());
        return out;
    }
    // A sweep of the fake driver's pattern through the sweep cycle (block mode: one tick
    // reads it whole).
    void CompleteSweep()
    {
        // The fake reports a finished trace just for this one tick and is put back to 0
        // afterwards. The session is not told: a test that waits with *OPC? must still call
        // Resume().
        driver.chkTrace = 2;
        driver.staged = live->sweepSettings.sweepLength;
        settingsState().restartPending = 1;
        OnSweepTick();
        driver.chkTrace = 0;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(sweepCycle().sweepComplete, 1);
    }

    CTraxisDoc *live = nullptr;
    std::unique_ptr<ScpiInstrument> instrument;
    std::unique_ptr<ScpiSession> session;
    int resets = 0;
    int exits = 0;
};

// One row of the table. `calls` is the exact sequence of driver calls, so an empty list demands
// that the driver was not touched.
struct CommandCase {
    const char *line;
    const char *reply;                // without the newline; "" for none
    std::vector<std::string> calls;   // driver calls
    const char *error;                // the first queued error, "" for none
};

// A value between two steps goes to the nearer one on a log scale. Between 5 and 10 ms/div the
// border is sqrt(50), about 7.07 ms, so 0.007 selects 5 ms and 0.0072 selects 10 ms. Trigger
// levels become whole percents of full scale: on the 30 V range 3 V is 10, and -2.9 V is -9.67,
// rounded to -10. A header after a semicolon without a leading colon continues in the subsystem of
// the one before it.
TEST_F(ScpiTest, CommandsActThroughTheSettersAndQueriesReply)
{
    // With the standard adapter: rate 12 is 10 ms/div, 13 5 ms/div, 19 50 us/div, 0 100 s/div;
    // ranges 30 V .. 150 mV full scale over 6 divisions.
    const CommandCase cases[] = {
        {"*IDN?", "TRAXIS,test,0,9.9", {}, ""},
        {"*idn?;*IDN?", "TRAXIS,test,0,9.9;TRAXIS,test,0,9.9", {}, ""},
        {":SYST:VERS?", "1999.0", {}, ""},
        {":TIM:SCAL?", "0.01", {}, ""},
        {":TIM:SCAL 5e-3", "", {"SET_SWEEP(13)"}, ""},
        {":timebase:scale 0.007;scale?", "0.005", {"SET_SWEEP(13)"}, ""},
        {":TIM:SCAL 0.0072", "", {}, ""}, // nearest on a log scale: 10 ms, in force
        {":TIM:SCAL 100", "", {"SET_SWEEP(0)"}, ""},
        {":TIM:SCAL +5E-5", "", {"SET_SWEEP(19)"}, ""},
        {":TIM:SCAL 101", "", {}, "-222,\"Data out of range;beyond the listed time bases\""},
        {":TIM:SCAL 4e-5", "", {}, "-222,\"Data out of range;beyond the listed time bases\""},
        {":TIM:SCAL 0,005", "", {}, "-108,\"Parameter not allowed\""}, // a comma parts parameters
        {":TIM:SCAL nan", "", {}, "-224,\"Illegal parameter value;a number is expected\""},
        {":TIM:SCAL", "", {}, "-109,\"Missing parameter\""},
        {":TIM:SCAL? 1", "", {}, "-108,\"Parameter not allowed\""},
        {":ACQ:POIN 1000;POIN?", "1000", {"SET_COUNT(1000)"}, ""},
        {":ACQ:POIN 16385", "", {}, "-222,\"Data out of range;allowed: 500 to 16384\""},
        {":CHAN1:SCAL?", "10", {}, ""},
        {":CHAN1:SCAL 1", "", {"SET_VPORT(0,3)"}, ""},
        {":CHAN2:SCALE 0.06;:CHAN2:SCAL?", "0.05", {"SET_VPORT(1,7)"}, ""},
        {":CHAN2:SCAL 0.04", "", {}, "-222,\"Data out of range;beyond the listed ranges\""},
        {":CHAN3:SCAL 1", "", {}, "-114,\"Header suffix out of range;channels 1 and 2\""},
        {":CHAN2:COUP DC;COUP?", "DC", {"SET_ACDC(1,1)"}, ""},
        {":CHAN1:COUP GND", "", {}, "-224,\"Illegal parameter value;allowed: AC|DC\""},
        {":CHAN2:DISP OFF;DISP?", "0", {"SET_CHANS(1)"}, ""},
        {":CHAN1:PROB 10;PROB?", "10", {}, ""},
        {":CHAN1:PROB 7", "", {}, "-224,\"Illegal parameter value;allowed: 1, 10, 20, 100, 200, 1000\""},
        {":CHAN1:OFFS -0.25;OFFS?", "-0.25", {}, ""},
        {":CHAN1:POS 20;POS?", "20", {}, ""},
        {":CHAN1:POS 101", "", {}, "-222,\"Data out of range;allowed: -100 to 100\""},
        {":TRIG:MODE RISE;SOUR CHAN2;:TRIG:MODE?;SOUR?", "RISE;CHAN2",
         {"SET_TRIG(1,0,0)", "SET_TRIG(1,0,1)"}, ""},
        {":TRIG:SOUR EXT;SOUR?", "EXT", {"SET_TRIG(0,0,2)"}, ""},
        {":TRIG:MODE RISE,FALL", "", {}, "-108,\"Parameter not allowed\""},
        {":TRIG:MODE \"RISE", "", {}, "-102,\"Syntax error;a string is not closed\""},
        {":TRIG:LEV 3;LEV?", "3", {"SET_TRIG(0,10,0)"}, ""},
        {":TRIG:LEV -2.9", "", {"SET_TRIG(0,-10,0)"}, ""}, // nearest whole percent
        {":TRIG:LEV 31", "", {}, "-222,\"Data out of range;beyond the full scale of the trigger source's range\""},
        {":TRIG:DEL 0.001;DEL?", "0.001", {}, ""},
        {":TRIG:DEL 13.1", "", {}, "-222,\"Data out of range;allowed: 0 to below 13.1 seconds\""},
        {":WAV:FORM ASC;FORM?;SOUR CHAN2;SOUR?", "ASC;CHAN2", {}, ""},
        {":WAV:FORM BYTE", "", {}, "-224,\"Illegal parameter value;allowed: ASCii|WORD|REAL\""},
        {":SPEC:POIN 1024;POIN?;WIND HANN;WIND?;UNIT MW;UNIT?", "1024;HANN;MW", {}, ""},
        {":SPEC:POIN 1000", "", {}, "-224,\"Illegal parameter value;allowed: 256, 512, 1024, 2048, 4096, 8192\""},
        {":SPEC:POIN 16384", "", {}, "-222,\"Data out of range;allowed: 256 to 8192\""},
        {":MEAS:VRMS? CHAN1", "9.91E+37", {}, "-230,\"Data corrupt or stale;no sweep has completed yet\""},
        {":FOO", "", {}, "-113,\"Undefined header\""},
        {":MEAS:VRMS", "", {}, "-113,\"Undefined header;that header is a query only\""},
        {":RUN?", "", {}, "-113,\"Undefined header;no query of that header\""},
        {"*IDN? x", "", {}, "-108,\"Parameter not allowed\""},
        {":SYST:ERR?", kNoError.c_str(), {}, ""},
        {"*RST", "", {}, ""},
        {":SYST:EXIT", "", {}, ""},
    };
    for (const CommandCase &c : cases) {
        // Every row gets a fresh document, driver record and session, so no setting leaks into the
        // next. The test runner's own SetUp() and TearDown() still run around the loop, so both
        // must bear being called twice in a row.
        SetUp();
        const std::string reply = Send(c.line);
        // No reply means no output at all, not even the newline.
        EXPECT_EQ(reply, std::string(c.reply).empty() ? "" : std::string(c.reply) + "\n") << c.line;
        EXPECT_EQ(driver.Take(), c.calls) << c.line;
        // Taken straight from the queue, so that reading the error does not itself go through the
        // command parser.
        const std::string error = session->errors.Pop();
        EXPECT_EQ(error, *c.error ? c.error : kNoError) << c.line;
        TearDown();
    }
}

TEST_F(ScpiTest, ResetAndExitGoToTheProgram)
{
    Send("*RST;:SYST:EXIT");
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(exits, 1);
}

TEST_F(ScpiTest, BadInputChangesNothing)
{
    // Copies to compare with afterwards; the byte comparison covers the whole structures without
    // naming their fields.
    const SweepSettings sweep = live->sweepSettings;
    const ChannelSettings channel = live->channelSettings[1];
    // One line for each way to be wrong: too large, an unknown word, negative, no parameter, an
    // unlisted factor, a huge number, one below the minimum of 500, and a number where a block
    // belongs.
    for (const char *line : {":TIM:SCAL 1e9", ":TRIG:MODE SIDEWAYS", ":CHAN2:SCAL -1", ":CHAN2:COUP",
                             ":CHAN2:PROB 3", ":TRIG:LEV 1e300", ":ACQ:POIN 499", ":SYST:SET 12"}) {
        Send(line);
        EXPECT_THAT(driver.Take(), IsEmpty()) << line;
    }
    EXPECT_EQ(std::memcmp(&sweep, &live->sweepSettings, sizeof sweep), 0);
    EXPECT_EQ(std::memcmp(&channel, &live->channelSettings[1], sizeof channel), 0);
}

TEST_F(ScpiTest, TheErrorQueueHolds32AndMarksItsOverflow)
{
    for (int i = 0; i < 40; ++i)
        Send(":FOO");
    EXPECT_EQ(Send("*ESR?"), "32\n"); // command error
    // Reading the register clears it, so the second query finds nothing.
    EXPECT_EQ(Send("*ESR?"), "0\n");
    // Of the 40 errors the first 31 survive. The 32nd place holds the overflow mark, and the other
    // nine are lost.
    for (int i = 0; i < 31; ++i)
        ASSERT_EQ(Send(":SYST:ERR?"), "-113,\"Undefined header\"\n") << i;
    EXPECT_EQ(Send(":SYST:ERR:NEXT?"), "-350,\"Queue overflow\"\n");
    EXPECT_EQ(Send(":SYST:ERR?"), kNoError + "\n");
    Send(":FOO;:FOO");
    Send("*CLS");
    EXPECT_EQ(Send(":SYST:ERR?"), kNoError + "\n");
}

TEST_F(ScpiTest, ALineOverTheLimitIsNeverRun)
{
    std::string line;
    // The piece is 16 bytes long. With a limit of 65536, 4096 pieces just reach it and the loop
    // adds one more, giving 65552 bytes.
    while (line.size() <= ScpiSession::kMessageLimit)
        line += ":TRIG:MODE RISE;";
    // Neither the commands at the start nor the query at the end may run, so the line is dropped
    // whole rather than cut at the limit.
    EXPECT_EQ(Send(line + "*IDN?"), "");
    EXPECT_THAT(driver.Take(), IsEmpty());
    // The newline ended the discarded line, and the session takes the next one as usual.
    EXPECT_EQ(Send("*IDN?"), "TRAXIS,test,0,9.9\n");
    EXPECT_EQ(Send(":SYST:ERR?"), "-102,\"Syntax error;a line longer than 65536 bytes was discarded\"\n");
}

TEST_F(ScpiTest, ChangesGoToTheLiveDocumentWhateverIsCurrent)
{
    CTraxisDoc &other = NewDocument(); // not live, and now current
    ASSERT_EQ(other.isLive, 0);
    Send(":CHAN1:SCAL 1");
    EXPECT_EQ(live->channelSettings[0].rangeIndex, 3);
    EXPECT_EQ(other.channelSettings[0].rangeIndex, 0);
    // The command must leave the current document as it found it, though it changed another one.
    EXPECT_EQ(documentState().currentDocument, &other);
    // The bar shows the current document's range again.
    EXPECT_EQ(frame.List(BarControl::Range1).selected, other.channelSettings[0].rangeIndex);
}

TEST_F(ScpiTest, BarsShowARemoteChange)
{
    // With no second document the live one is also current, so the bars must follow the new
    // settings.
    Send(":TIM:SCAL 5e-3;:TRIG:MODE FALL;:CHAN2:SCAL 0.5;:CHAN2:COUP DC");
    EXPECT_EQ(frame.List(BarControl::SweepRate).selected, 13);
    EXPECT_EQ(frame.List(BarControl::TrigMode).selected, 2);
    EXPECT_EQ(frame.List(BarControl::Range2).selected, 4);
    EXPECT_EQ(frame.List(BarControl::Coupling2).selected, 1);
}

TEST_F(ScpiTest, SweepDataIsThatOfTheLastCompletedSweep)
{
    // A probe factor and an offset make the conversion to volts differ from the plain one, so a
    // reply that ignored either would fail below.
    Send(":CHAN1:PROB 10;:CHAN1:OFFS 0.5");
    CompleteSweep();
    // Measurements, codes and conversion rule are all taken now, because the next tick starts to
    // overwrite the live state.
    const std::array<MeasurementRecord, 2> measured = liveMeasurements();
    const std::vector<int16_t> codes(live->sampleBuffers[0].begin(), live->sampleBuffers[0].begin() + 500);
    const SampleVolts rule = ChannelSampleVolts(live->channelSettings[0], hardwareSelection().codeCount);
    // The next sweep starts and overwrites the live buffers; the data stays the completed one's.
    OnSweepTick();
    // A reply that read the live buffer would now consist of 77s.
    live->sampleBuffers[0].assign(live->sampleBuffers[0].size(), 77);

    EXPECT_EQ(Send(":MEAS:VRMS? CHAN1;VPP?;:MEAS:FREQ? CHANNEL2"),
              ScpiNumber(measured[0].rmsVolts) + ";" + ScpiNumber(measured[0].peakToPeakVolts) + ";" +
                  ScpiNumber(measured[1].frequencyHz) + "\n");
    // Queries without a parameter answer for channel 1, although the last query of the line before
    // named channel 2.
    EXPECT_EQ(Send(":MEAS:VAV?;VMAX?;VMIN?;VDB?;PER?"),
              ScpiNumber(measured[0].dcVolts) + ";" + ScpiNumber(measured[0].peakVolts) + ";" +
                  ScpiNumber(measured[0].minVolts) + ";" + ScpiNumber(measured[0].levelDb) + ";" +
                  ScpiNumber(measured[0].periodSeconds) + "\n");

    const std::string word = Send(":WAV:FORM WORD;DATA?");
    // The block header is "#", the number of length digits, then the length: 4 digits, 1000 bytes,
    // which is 500 samples of two bytes. The size check below adds the closing newline.
    ASSERT_EQ(word.substr(0, 6), "#41000");
    ASSERT_EQ(word.size(), 6u + 1000u + 1u);
    for (size_t i = 0; i < 500; ++i) {
        const auto lo = static_cast<uint8_t>(word[6 + 2 * i]), hi = static_cast<uint8_t>(word[7 + 2 * i]);
        // The low byte comes first: 0x34 0x12 reads as 0x1234. The cast restores the sign, so 0xFF
        // 0xFF becomes -1.
        ASSERT_EQ(static_cast<int16_t>(lo | hi << 8), codes[i]) << i;
    }
    const std::string real = Send(":WAV:FORM REAL;DATA?");
    ASSERT_EQ(real.substr(0, 6), "#42000");
    const std::string ascii = Send(":WAV:FORM ASC;DATA?");
    const size_t digits = static_cast<size_t>(ascii[1] - '0');
    // The 3 stands for "#", the digit count and the newline. With four length digits the text is
    // the whole reply less 7 characters.
    std::string list = ascii.substr(2 + digits, ascii.size() - 3 - digits);
    ASSERT_EQ(std::stoul(ascii.substr(2, digits)), list.size());
    const std::string preamble = Send(":WAV:PRE?");
    std::vector<double> pre;
    for (size_t at = 0; at < preamble.size();) {
        // The newline ends the last field as a comma ends the others, and stepping past it brings
        // `at` to the end of the reply.
        const size_t comma = preamble.find_first_of(",\n", at);
        double v = 0;
        ASSERT_TRUE(ParseScpiNumber(preamble.substr(at, comma - at), v)) << preamble;
        pre.push_back(v);
        at = comma + 1;
    }
    ASSERT_EQ(pre.size(), 5u);
    EXPECT_EQ(pre[0], 500);
    // 200000 ns is 0.2 ms between points; 500 of them span 100 ms, ten times the 10 ms/div in
    // force.
    EXPECT_DOUBLE_EQ(pre[1], 200000e-9);
    for (size_t i = 0; i < 500; ++i) {
        const float volts = rule(codes[i]);
        float fromReal;
        // Copied byte by byte because the float may lie at an unaligned place in the string.
        std::memcpy(&fromReal, real.data() + 6 + 4 * i, 4);
        ASSERT_EQ(fromReal, volts) << i;
        const size_t comma = list.find(',');
        double fromAscii = 0;
        ASSERT_TRUE(ParseScpiNumber(list.substr(0, comma), fromAscii));
        // The decimal text must carry enough digits to give back the very same float.
        ASSERT_EQ(static_cast<float>(fromAscii), volts) << i;
        // Removes the value just read with its comma; the last value has none, so the list becomes
        // empty.
        list.erase(0, comma == std::string::npos ? list.size() : comma + 1);
        // Fields 3 and 4 of the preamble are the volts per code and the offset. The tolerance has
        // a fixed part too, since a purely relative one would shrink to nothing near 0 V.
        ASSERT_NEAR(codes[i] * pre[3] + pre[4], volts, 1e-6 * std::fabs(volts) + 1e-6) << i;
    }
    EXPECT_EQ(Send(":SYST:ERR?"), kNoError + "\n");
}

TEST_F(ScpiTest, SpectrumLevelsFollowTheRemoteSetup)
{
    CompleteSweep();
    // The number of values is one more than the number of commas.
    auto count = [](const std::string &reply) { return std::count(reply.begin(), reply.end(), ',') + 1; };
    EXPECT_EQ(count(Send(":SPEC:DATA? CHAN1")), 128);
    const std::string db = Send(":SPEC:POIN 512;DATA? CHAN2");
    // There are half as many levels as points: 512 give 256, as the 128 above come from 256.
    EXPECT_EQ(count(db), 256);
    const std::string mw = Send(":SPEC:UNIT MW;DATA? CHAN2");
    // The same bins: dBm = 10 log10(mW), floored as the spectrum window floors them.
    double firstDb = 0, firstMw = 0;
    ASSERT_TRUE(ParseScpiNumber(db.substr(0, db.find(',')), firstDb));
    ASSERT_TRUE(ParseScpiNumber(mw.substr(0, mw.find(',')), firstMw));
    // The floor of 1e-14 mW equals -140 dBm and also keeps the logarithm away from zero.
    EXPECT_NEAR(firstDb, 10 * std::log10(std::max(firstMw, 1e-14)), 1e-3);
    EXPECT_EQ(Send(":SYST:ERR?"), kNoError + "\n");
}

TEST_F(ScpiTest, OpcQueryWaitsForTheSweepInProgressAndHoldsTheLinesAfterIt)
{
    // Free running: the sweep in progress.
    EXPECT_EQ(Send("*OPC?;*IDN?"), "");
    // A later line waits as well, even though it holds no wait of its own.
    EXPECT_EQ(Send(":TRIG:MODE RISE;*IDN?"), "");
    EXPECT_THAT(driver.Take(), IsEmpty()); // held behind the wait
    // Resuming while the sweep still runs must not end the wait.
    session->Resume();
    EXPECT_EQ(TakeOutput(), "");
    CompleteSweep();
    session->Resume();
    // The rest of the first line follows its "1" in the same reply, and the held line answers
    // after it, so the order of sending is kept.
    EXPECT_EQ(TakeOutput(), "1;TRAXIS,test,0,9.9\nTRAXIS,test,0,9.9\n");
    // The trigger change reaches the driver only now. Contains is used because the sweep makes
    // calls of its own.
    EXPECT_THAT(driver.Take(), ::testing::Contains("SET_TRIG(1,0,0)"));
    // Paused and waiting: nothing pending.
    sweepCycle().holdMask = HOLD_PAUSED | HOLD_WAITING;
    EXPECT_EQ(Send("*OPC?"), "1\n");
    // *OPC sets the operation-complete bit once the sweep is done.
    sweepCycle().holdMask = 0;
    // Cleared so that a sweep counts as in progress again; otherwise the one completed above would
    // satisfy *OPC at once.
    sweepCycle().sweepComplete = 0;
    Send("*OPC");
    // Unlike the query form, *OPC holds nothing back: this answers at once, with the bit still
    // clear.
    EXPECT_EQ(Send("*ESR?"), "0\n");
    CompleteSweep();
    session->Resume();
    EXPECT_EQ(Send("*ESR?"), "1\n");
}

TEST_F(ScpiTest, ASingleAskedForJustAfterACompletedSweepIsAFreshOne)
{
    CompleteSweep(); // the cycle would finish it off at the next tick, and then wait
    Send(":CHAN1:SCAL 1;:SINGle");
    // The sweep completed before :SINGle must not satisfy the wait.
    EXPECT_EQ(Send("*OPC?"), "");
    driver.Take();
    OnSweepTick();
    EXPECT_THAT(driver.Take(), ::testing::Contains("TRIGCAPDLY(0)")); // a new sweep is armed
    session->Resume();
    // Arming the new sweep is not yet completing it.
    EXPECT_EQ(TakeOutput(), "");
    CompleteSweep();
    session->Resume();
    EXPECT_EQ(TakeOutput(), "1\n");
    // Range 3 was chosen after the first sweep, so finding it here proves that the data comes from
    // the new one.
    EXPECT_EQ(instrument->LastSweep()->channelSettings[0].rangeIndex, 3);
    OnSweepTick();
    // Once the single sweep is finished off, the cycle stays in its timed hold and waits, starting
    // no further sweep.
    EXPECT_EQ(sweepCycle().holdMask, HOLD_TIMED | HOLD_WAITING);
}

TEST_F(ScpiTest, RunStopAndSingleWorkTheCycleAsItsButtonsDo)
{
    Send(":STOP");
    EXPECT_EQ(sweepCycle().holdMask, HOLD_PAUSED);
    Send(":RUN");
    EXPECT_EQ(sweepCycle().holdMask, 0);
    Send(":SING");
    EXPECT_EQ(sweepCycle().holdMask, HOLD_TIMED);
    // Stopping replaces the single-sweep hold instead of adding to it, so the mask is the paused
    // bit alone.
    Send(":STOP");
    EXPECT_EQ(sweepCycle().holdMask, HOLD_PAUSED);
}

TEST_F(ScpiTest, SetupsTravelAsBlocksCheckedLikeAConfigurationFile)
{
    const std::string reply = Send(":SYST:SET?");
    const std::string text = FormatConfiguration(*live);
    ASSERT_EQ(reply, ScpiBlock(text) + "\n");

    // A changed rate and range, CR LF line ends inside the block.
    std::string changed = text;
    // The text up to the first CR is the sweep rate index; the line end itself is kept.
    changed.replace(0, changed.find('\r'), "13");
    // Skips 18 line ends to reach the 19th line, the range of channel 1. It is searched for after
    // the rate was replaced, since that edit may shift everything behind it.
    const size_t rangeLine = [&] {
        size_t at = 0;
        for (int line = 0; line < 18; ++line)
            at = changed.find('\n', at) + 1;
        return at;
    }();
    changed.replace(rangeLine, changed.find('\r', rangeLine) - rangeLine, "3");
    Send(":SYST:SET " + ScpiBlock(changed));
    EXPECT_EQ(Send(":SYST:ERR?"), kNoError + "\n");
    EXPECT_EQ(live->sweepSettings.rateIndex, 13);
    EXPECT_EQ(live->channelSettings[0].rangeIndex, 3);
    driver.Take();

    // Refused whole, with the reader's reason.
    const SweepSettings before = live->sweepSettings;
    std::string bad = changed;
    // Overwrites the "13" put in above with an index that is not listed, leaving the other values
    // valid.
    bad.replace(0, 2, "99");
    Send(":SYST:SET " + ScpiBlock(bad));
    EXPECT_THAT(driver.Take(), IsEmpty());
    EXPECT_EQ(std::memcmp(&before, &live->sweepSettings, sizeof before), 0);
    const std::string error = Send(":SYST:ERR?");
    EXPECT_THAT(error, ::testing::StartsWith("-224,\"Illegal parameter value;"));
    std::string reason;
    // The same text goes through the configuration reader directly to learn its reason. Just the
    // first 20 characters are looked for, so the queued message need not carry all of it.
    ParseConfiguration(bad, *std::make_unique<ConfigValues>(), reason);
    EXPECT_THAT(error, HasSubstr(reason.substr(0, 20)));
    Send(":SYST:SET " + ScpiBlock("1 2 3"));
    EXPECT_THAT(Send(":SYST:ERR?"), HasSubstr("ends after 3 of 31 values"));
}

TEST(ScpiValues, NumbersAndTheLogScale)
{
    double v = 0;
    for (const char *good : {"1", "+1.5", "-2E-3", ".5", "-.5", "1e3"})
        EXPECT_TRUE(ParseScpiNumber(good, v)) << good;
    // Refused as a whole: a decimal comma, hexadecimal, infinities, a trailing blank and a missing
    // mantissa. No leading part is accepted as a number.
    for (const char *bad : {"", "+", "1,5", "inf", "nan", "0x10", "1 ", "e3", "--1"})
        EXPECT_FALSE(ParseScpiNumber(bad, v)) << bad;
    // Unsorted and with a zero, which has no logarithm and must never be picked. The result is the
    // index in this order, not a rank.
    const std::vector<double> list = {10, 5, 0, 2, 1};
    EXPECT_EQ(NearestOnLogScale(list, 7.2), 0);
    EXPECT_EQ(NearestOnLogScale(list, 7.0), 1);
    EXPECT_EQ(NearestOnLogScale(list, 1.0), 4);
    // A hair above the largest entry still counts as that entry, while 10.1 lies beyond the list
    // and gives -1.
    EXPECT_EQ(NearestOnLogScale(list, 10.000001), 0);
    EXPECT_EQ(NearestOnLogScale(list, 10.1), -1);
    EXPECT_EQ(NearestOnLogScale(list, 0.99), -1);
    EXPECT_EQ(NearestOnLogScale(list, -1), -1);
}

} // namespace
