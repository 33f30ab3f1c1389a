// SPDX-License-Identifier: GPL-3.0-or-later
// Log files: the record's bytes, reading it back, the series of names and malformed files.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "files/textio.h"
#include "files_fixture.h"

using ::testing::HasSubstr;

namespace {

// Splits at CR LF and drops the ends. A last line without one gets a marker that no expected line
// contains, so a missing end shows up as a mismatch; text that ends in CR LF yields no empty last
// line.
std::vector<std::string> SplitCrLf(const std::string &text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos) + "<no CR LF>");
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

// Fills the live document with a sweep whose codes, measurements and settings are known, so that
// the tests can spell out the bytes of a record. The two channels differ in every value set here,
// which makes swapped columns visible.
class LogTest : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // The record's time and date are local time, so the zone is fixed before anything is
        // formatted; tzset makes the C library take up the new value.
        setenv("TZ", "UTC", 1);
        tzset();
        // One day after the epoch, plus 3600 + 120 + 3 seconds.
        live->sweepTime = 86400 + 3723; // 01:02:03 on 01/02/70
        for (int i = 0; i < 500; ++i) {
            // Channel 1 runs through every code from -128 to 127, channel 2 from 0 down to -99.
            live->sampleBuffers[0][i] = static_cast<int16_t>(i % 256 - 128);
            live->sampleBuffers[1][i] = static_cast<int16_t>(-(i % 100));
        }
        auto &m = liveMeasurements();
        m[0].peakToPeakVolts = 1.5f;
        m[1].peakToPeakVolts = -0.25f;
        m[0].levelDb = -280.0f;
        m[1].frequencyHz = 12345.678f;
        live->channelSettings[1].probeIndex = 1;
        live->channelSettings[1].vertPos = -7;
        // Without an extension, the first write has to look in the directory for the next free
        // number.
        logFileState().logBaseName = Path("log00000");
    }
};

TEST_F(LogTest, ARecordHas18HeaderLinesAndOneLinePerSampleInFixedColumns)
{
    std::string text;
    FormatLogRecord(text, *live, liveMeasurements());
    const std::vector<std::string> lines = SplitCrLf(text);
    // 18 header lines and 500 samples.
    ASSERT_EQ(lines.size(), 518u);
    EXPECT_EQ(lines[0], "SWP0,   2,    500,     200000,   0.000000, 01:02:03  01/02/70");
    // Time and date must start at these columns, whatever the fields before them hold.
    EXPECT_EQ(lines[0].find("01:02:03"), 43u);
    EXPECT_EQ(lines[0].find("01/02/70"), 53u);
    EXPECT_EQ(lines[1], "   0,     0,     0 ");
    EXPECT_EQ(lines[2], " TITLE");
    EXPECT_EQ(lines[3], " COMMENT");
    EXPECT_EQ(lines[4], "   12,            0,            0");
    EXPECT_EQ(lines[5], " Vpp ,     1.500000,    -0.250000");
    EXPECT_EQ(lines[10], " Vdb ,  -280.000000,     0.000000");
    // 12345.678 has no exact float32; the nearest one prints as 12345.677734.
    EXPECT_EQ(lines[12], " Frq.,     0.000000, 12345.677734");
    EXPECT_EQ(lines[13], " Mode,            1,            1");
    EXPECT_EQ(lines[14], " Vref,     0.000000,     0.000000"); // before 0.0 counts as 1.0
    EXPECT_EQ(lines[16], " Vert,            0,           -7");
    EXPECT_EQ(lines[17], " PrbX,            1,           10");
    // A full scale of 30 V to either side is 60 V over 256 codes, 0.234375 V per code, so code
    // -128 is -30 V.
    EXPECT_EQ(lines[18], "     0.000000,   -30.000000,     0.000000");
    // The second sample lies 200000 ns later. Code -127 is -29.765625 V; channel 2's code -1 is
    // -0.234375 V, times 10 for its probe.
    EXPECT_EQ(lines[19], "     0.000200,   -29.765625,    -2.343750");
    // From the sixth line on the widths are constant: 33 for a name and two values, 41 for three
    // numbers. The tests that cut a record by bytes depend on this.
    for (size_t i = 5; i < lines.size(); ++i)
        ASSERT_EQ(lines[i].size(), i < 18 ? 33u : 41u) << "line " << i + 1;
}

TEST_F(LogTest, CalibrationGainScalesTheFullScaleInFloatBeforeTheCodeStep)
{
    // 30000 mV x 1.21 is rounded to float first; -128 codes then print as -36.299999 V, not
    // as the -36.300003 V that a product taken wholly in double gives.
    live->channelSettings[0].calGain = 1.21f;
    std::string text;
    FormatLogRecord(text, *live, liveMeasurements());
    EXPECT_EQ(SplitCrLf(text)[18], "     0.000000,   -36.299999,     0.000000");
}

TEST_F(LogTest, FastNumberFormattingGivesPrintfsBytes)
{
    // A fixed seed, so that a failing value turns up again in the next run.
    std::mt19937 random(7);
    // Picked for the awkward spots: the sign of a negative zero, values that round to or near zero
    // at the sixth decimal, a carry through several nines, and numbers wider than the 12 columns.
    std::vector<double> values = {0.0, -0.0, 0.5e-6, -0.5e-6, 0.0000005, -0.0000004, 1e-7,
                                  2.5e-6, 1234567.8909995, -30.0, 1e15, 123456789.123456789};
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-12, 9);
    // The exponents reach from far below the sixth decimal to numbers of ten digits.
    for (int i = 0; i < 20000; ++i)
        values.push_back(static_cast<float>(mantissa(random) * std::pow(10.0, exponent(random))));
    for (double v : values) {
        std::string fast;
        AppendFixed6(fast, v, 12);
        // Large enough for any finite double in %f, which can take more than 300 characters.
        char slow[400];
        std::snprintf(slow, sizeof slow, "%12f", v);
        ASSERT_EQ(fast, slow) << v;
    }
    for (long v : {0L, -1L, 7L, -32768L, 2147483647L}) {
        std::string fast;
        AppendInt(fast, v, 12);
        char slow[32];
        std::snprintf(slow, sizeof slow, "%12ld", v);
        ASSERT_EQ(fast, slow);
    }
}

TEST_F(LogTest, AWrittenRecordReadsBackIntoADocumentThatIsNotLive)
{
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    // The write stores the name it used, now with its number, and sets logRestart, so the next
    // write moves on from there.
    EXPECT_EQ(logFileState().logBaseName, Path("log00000.000"));
    EXPECT_EQ(logFileState().logRestart, 1);
    EXPECT_EQ(live->channelSettings[0].calGain, 1.0f);

    CTraxisDoc back;
    // The reader returns 1 for success and 0 for failure.
    ASSERT_EQ(ReadLogFile(back, Path("log00000.000"), &error), 1) << error;
    EXPECT_EQ(back.isLive, 0);
    EXPECT_EQ(back.sweepSettings.sweepLength, 500);
    EXPECT_EQ(back.sweepSettings.samplePeriodNs, 200000);
    EXPECT_EQ(back.samplesRead[0], 500);
    EXPECT_EQ(back.samplesRead[1], 500);
    // The file holds voltages, so equal codes show that the reader undoes the scaling exactly.
    // Only the first 500 entries of the live buffer belong to the sweep.
    EXPECT_EQ(back.sampleBuffers[0], std::vector<int16_t>(live->sampleBuffers[0].begin(),
                                                          live->sampleBuffers[0].begin() + 500));
    // Channel 2 was written times 10; getting the same codes back means that the probe factor is
    // divided out again.
    EXPECT_EQ(back.sampleBuffers[1], std::vector<int16_t>(live->sampleBuffers[1].begin(),
                                                          live->sampleBuffers[1].begin() + 500));
    // The file carries the factor 10, not the probe's index, and the document keeps it in a field
    // of its own.
    EXPECT_EQ(back.channelSettings[1].storedProbeFactor, 10);
    EXPECT_EQ(back.channelSettings[1].vertPos, -7);
    EXPECT_FLOAT_EQ(back.measurements[0].peakToPeakVolts, 1.5f);
    EXPECT_FLOAT_EQ(back.measurements[1].frequencyHz, 12345.678f);
    EXPECT_STREQ(back.sweepTimeText, "01:02:03");
    EXPECT_STREQ(back.sweepDateText, "01/02/70");

    ASSERT_TRUE(WriteLogFile(error));
    EXPECT_EQ(logFileState().logBaseName, Path("log00000.001"));
}

TEST_F(LogTest, ValuesWiderThanTheirColumnsStillReadBack)
{
    // 250 kHz on channel 1 and an offset that takes its voltages past 12 characters push
    // channel 2's fields to the right of their columns.
    liveMeasurements()[0].frequencyHz = 250000.0f;
    live->channelSettings[0].offsetVolts = 200000.0f;
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    const std::string text = Slurp(logFileState().logBaseName);
    // 250000.000000 takes 13 characters, one more than its column, and shifts what follows by one.
    // Fields taken at fixed positions would come out wrong from here on.
    ASSERT_THAT(text, HasSubstr(" Frq., 250000.000000, 12345.677734\r\n"));

    CTraxisDoc back;
    ASSERT_EQ(ReadLogFile(back, logFileState().logBaseName, &error), 1) << error;
    EXPECT_FLOAT_EQ(back.measurements[0].frequencyHz, 250000.0f);
    EXPECT_FLOAT_EQ(back.measurements[1].frequencyHz, 12345.678f);
    EXPECT_FLOAT_EQ(back.channelSettings[0].offsetVolts, 200000.0f);
    EXPECT_EQ(back.channelSettings[1].vertPos, -7);
    EXPECT_EQ(back.channelSettings[1].storedProbeFactor, 10);
    EXPECT_EQ(back.sampleBuffers[1], std::vector<int16_t>(live->sampleBuffers[1].begin(),
                                                          live->sampleBuffers[1].begin() + 500));
    // Channel 1 comes back within the rounding of six decimals of a large voltage.
    for (size_t i = 0; i < 500; ++i)
        ASSERT_NEAR(back.sampleBuffers[0][i], live->sampleBuffers[0][i], 1) << i;
}

// The samples of channel 2 are still in the text; the count in the first line alone decides that
// they are ignored.
TEST_F(LogTest, ALogDeclaringOneChannelFillsOnlyChannelOne)
{
    std::string text;
    FormatLogRecord(text, *live, liveMeasurements());
    // Position 8 is the channel count in "SWP0,   2,".
    text[8] = '1';
    Put(Path("one.log"), text);
    CTraxisDoc back;
    ASSERT_EQ(ReadLogFile(back, Path("one.log")), 1);
    EXPECT_EQ(back.samplesRead[0], 500);
    EXPECT_EQ(back.samplesRead[1], 0);
    EXPECT_TRUE(back.sampleBuffers[1].empty());
    // The header value -7 for channel 2 must be ignored as well, not just its samples.
    EXPECT_EQ(back.channelSettings[1].vertPos, 0);
}

TEST_F(LogTest, AMalformedLogIsRejectedNamingTheLineAndFillsNothing)
{
    std::string good;
    FormatLogRecord(good, *live, liveMeasurements());
    // Replaces one line of a good record, counted from 1 as in the messages, and puts back the CR
    // LF that splitting removed, so the named line is the only fault.
    auto lineSet = [&](int line, const std::string &with) {
        std::vector<std::string> lines = SplitCrLf(good);
        lines[static_cast<size_t>(line - 1)] = with;
        std::string t;
        for (const std::string &l : lines)
            t += l + "\r\n";
        return t;
    };
    // The first two cases cut the record short: before the tenth line, and by the last 43 bytes,
    // which are one sample line of 41 and its CR LF. The message then names the first line that is
    // absent.
    const struct {
        std::string text;
        const char *line;
    } cases[] = {
        {good.substr(0, good.find(" Vdc")), "line 10"},
        {good.substr(0, good.size() - 43), "line 518"},
        {lineSet(1, "SWP0,   2,  40000,     200000,   0.000000,"), "line 1"},
        {lineSet(1, "SWP0,   2,     -5,     200000,   0.000000,"), "line 1"},
        {lineSet(1, "SWP0,   2,  abcde,     200000,   0.000000,"), "line 1"},
        {lineSet(5, "   29,            0,            0"), "line 5"},
        {lineSet(5, "   12,            8,            0"), "line 5"},
        {lineSet(5, "   12,            0,           -1"), "line 5"},
        {lineSet(8, " Vpk ,     x.500000,    -0.250000"), "line 8"},
        {lineSet(18, " PrbX,            0,           10"), "line 18"},
        {lineSet(300, "     0.000000,   -30.000000"), "line 300"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Put(Path("bad.log"), c.text);
        // A new document each time, so that nothing from an earlier case can hide what this one
        // filled in.
        CTraxisDoc back;
        std::string error;
        EXPECT_EQ(ReadLogFile(back, Path("bad.log"), &error), 0);
        EXPECT_THAT(error, HasSubstr(Path("bad.log") + ": " + c.line + ":"));
        EXPECT_EQ(back.sweepSettings.sweepLength, 500);
        EXPECT_EQ(back.samplesRead[0], 0);
        EXPECT_TRUE(back.sampleBuffers[0].empty());
    }
}

TEST_F(LogTest, AFileLongerThanTheReadLimitIsRefused)
{
    Put(Path("ten"), "0123456789");
    // The limit is inclusive: ten bytes pass with 10 and fail with 9. /dev/zero never ends and has
    // no useful size to ask for, so the limit must hold while reading.
    const struct {
        std::string name;
        size_t limit;
        bool read;
    } cases[] = {{Path("ten"), 10, true}, {Path("ten"), 9, false}, {"/dev/zero", 4096, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.limit));
        std::string text, error;
        EXPECT_EQ(ReadWholeFile(c.name, text, error, c.limit), c.read);
        // On refusal the caller gets no partial text.
        EXPECT_EQ(text, c.read ? "0123456789" : "");
        EXPECT_EQ(error.empty(), c.read) << error;
    }
}

TEST_F(LogTest, LogNamesFollowTheSeries)
{
    // The extension counts to 999 and then carries into the digits that end the base name. A base
    // without digits, or with nothing but nines, has no room for the carry and is exhausted. An
    // extension that is no number stays as it is, and increment 0 only pads it to three digits.
    const struct {
        const char *start;
        int16_t increment;
        const char *next; // nullptr: exhausted
    } cases[] = {
        {"log00000.000", 1, "log00000.001"}, {"log00000.999", 1, "log00001.000"},
        {"run.txt", 1, "run.txt"},           {"run.7", 0, "run.007"},
        {"run.007", 1, "run.008"},           {"log99999.999", 1, nullptr},
        {"run.999", 1, nullptr},             {"a12345678.999", 1, "a12345679.000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        std::string name = Path(c.start);
        EXPECT_EQ(NextLogName(name, c.increment), c.next ? 0 : -1);
        // An exhausted series leaves the name unchanged.
        EXPECT_EQ(name, Path(c.next ? c.next : c.start));
    }

    // Without extension the directory decides: first .000, then after the largest on disk.
    std::string name = Path("log00000");
    ASSERT_EQ(NextLogName(name, 1), 0);
    EXPECT_EQ(name, Path("log00000.000"));
    // An empty file is enough, since only the names in the directory count. The numbers below .041
    // are free, but the series goes on after the largest.
    Put(Path("log00000.041"), "");
    name = Path("log00000");
    ASSERT_EQ(NextLogName(name, 0), 0);
    EXPECT_EQ(name, Path("log00000.042")); // never writes over an existing record
    Put(Path("log00000.999"), "");
    name = Path("log00000");
    ASSERT_EQ(NextLogName(name, 1), 0);
    // With .999 on disk the extension is used up, and the carry goes into the base name.
    EXPECT_EQ(name, Path("log00001.000"));
    // This base has no digits to carry into, so the series ends here.
    Put(Path("data.999"), "");
    name = Path("data");
    EXPECT_EQ(NextLogName(name, 1), -1);
    EXPECT_EQ(name, Path("data"));
}

// Two programs logging into one folder: each record is a file of its own, the other's
// files stay as they were.
TEST_F(LogTest, ANameAnotherWriterHasTakenIsPassedOver)
{
    ChooseLogFileName(Path("log00000.000"));
    Put(Path("log00000.000"), "the other program's record");
    Put(Path("log00000.001"), "and its next");
    std::string error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    // .000 and .001 are taken, so the first free name is .002; the write after it continues from
    // there rather than from the name chosen at first.
    EXPECT_EQ(logFileState().logBaseName, Path("log00000.002"));
    ASSERT_TRUE(WriteLogFile(error)) << error;
    EXPECT_EQ(logFileState().logBaseName, Path("log00000.003"));
    EXPECT_EQ(Slurp(Path("log00000.000")), "the other program's record");
    EXPECT_EQ(Slurp(Path("log00000.001")), "and its next");
    CTraxisDoc back;
    // Reading the file back shows that the record under the new name is complete.
    EXPECT_EQ(ReadLogFile(back, Path("log00000.002"), &error), 1) << error;

    // A name without number is the one file of every record, written over each time.
    ChooseLogFileName(Path("latest.log"));
    ASSERT_TRUE(WriteLogFile(error)) << error;
    ASSERT_TRUE(WriteLogFile(error)) << error;
    EXPECT_EQ(logFileState().logBaseName, Path("latest.log"));
}

// A record whose voltages are no finite numbers would be refused by its own reader: it is
// not written at all.
TEST_F(LogTest, ARecordWithValuesThatAreNoNumbersIsNotWritten)
{
    // 30000 mV times 3e38 is beyond the largest float, about 3.4e38, so the full scale becomes
    // infinite.
    live->channelSettings[0].calGain = 3e38f;
    std::string error;
    EXPECT_FALSE(WriteLogFile(error));
    EXPECT_THAT(error, HasSubstr("not a finite number"));
    // Not even an empty file may remain, since it would take up a number in the series.
    EXPECT_FALSE(std::filesystem::exists(Path("log00000.000")));
}

TEST_F(LogTest, AFailedWriteIsReportedAndUsesUpTheNumber)
{
    // The directory does not exist, so the name is valid but the file cannot be created.
    ChooseLogFileName(Path("missing/run.5"));
    std::string error;
    EXPECT_FALSE(WriteLogFile(error));
    EXPECT_THAT(error, HasSubstr(Path("missing/run.005")));
    // The flag is set although the write failed, which is why the next attempt goes on to .006
    // instead of trying .005 again.
    EXPECT_EQ(logFileState().logRestart, 1);
    EXPECT_FALSE(WriteLogFile(error));
    EXPECT_THAT(error, HasSubstr("run.006"));

    // The flag is still set, so the next write has to step past .999, and "run" has no digits to
    // carry into.
    logFileState().logBaseName = Path("run.999");
    EXPECT_FALSE(WriteLogFile(error));
    EXPECT_THAT(error, HasSubstr("exhausted"));
}

} // namespace
