// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration files: the default file byte for byte, round trips, what the setters make
// of odd values, and files that are rejected without changing anything.
#include <gmock/gmock.h>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <limits>
#include <vector>

#include "files_fixture.h"

namespace {

using ConfigTest = FilesTest;

// Whole strings are compared, so line ends and the spelling of each number count as well. Later
// tests edit this same reference text and depend on its line order and on values such as 500 and
// 200000.
TEST_F(ConfigTest, DefaultSettingsWriteTheReferenceFile)
{
    EXPECT_EQ(FormatConfiguration(*live), Slurp(TRAXIS_TEST_DATA_DIR "/default.cfg"));
}

TEST_F(ConfigTest, SaveWithoutANameWritesVorlanCfgInTheCurrentDirectory)
{
    // The working directory belongs to the whole process, so it is put back before the result is
    // checked.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::string error;
    // EXPECT rather than ASSERT: a failed ASSERT would leave the test here, before the directory
    // is restored, and later tests would run in the wrong place.
    EXPECT_TRUE(SaveConfiguration(&error)) << error;
    std::filesystem::current_path(previous);
    EXPECT_EQ(Slurp(Path("vorlan.cfg")), FormatConfiguration(*live));
}

TEST_F(ConfigTest, ASaveThatCannotCompleteKeepsTheOldFile)
{
    const std::string name = Path("kept.cfg");
    { std::ofstream(name) << "old settings\r\n"; }

    // A file size limit below the file's length makes the write fail half-way, as a full
    // disk would.
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. With the
    // signal ignored the write returns an error instead, which the save has to report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = previous;
    // Only the soft limit is lowered, so that an ordinary user may raise it again. The old file's
    // 14 bytes fit within 16, but the new settings do not.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    std::string error;
    const bool saved = SaveConfiguration(name, &error);
    // Limit and handler go back before the first expectation, so that no other file the process
    // writes runs into the limit.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_THAT(error, testing::HasSubstr("kept.cfg"));
    EXPECT_EQ(Slurp(name), "old settings\r\n");
    // Nothing but the old file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()), 1);
}

TEST_F(ConfigTest, SavingOverALinkReplacesTheFileItNames)
{
    const std::string real = Path("real.cfg");
    { std::ofstream(real) << "old\r\n"; }
    std::filesystem::create_symlink(real, Path("link.cfg"));
    std::string error;
    ASSERT_TRUE(SaveConfiguration(Path("link.cfg"), &error)) << error;
    // Renaming a finished file over the given name would turn the link into a plain file and leave
    // the old text in real.cfg. This check and the next one rule out both.
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.cfg")));
    EXPECT_EQ(Slurp(real), FormatConfiguration(*live));
}

TEST_F(ConfigTest, ARoundTripKeepsEveryField)
{
    SweepSettings &sw = live->sweepSettings;
    SetSweepRate(15, sw);
    SetSweepLength(2000, sw);
    SetSweepDelay(13.05f, sw);
    SetTrigMode(2, sw);
    SetTrigSource(1, sw);
    SetTrigLevel(-40, sw);
    SetDisplayLoc(7, sw);
    // 65535 would not survive a reader that went through a signed 16-bit number, and the -3 below
    // would not survive an unsigned one.
    sw.holdTime = 65535;
    sw.spareWord = -3;
    ChannelSettings &ch = live->channelSettings[1];
    ch.vertPos = -20;
    ch.offsetVolts = -1.25f;
    SetCoupling(1, ch);
    SetChannelMode(2, ch);
    ch.probeIndex = 5;
    ch.storedProbeFactor = 100;
    SetRange(7, ch);
    ch.calGain = 1.0625f;
    ch.calOffsetVolts = 1e-7f;
    const std::string saved = FormatConfiguration(*live);
    // The float nearest 13.05 is slightly above it, yet the file holds the short form. The 1e-07
    // below shows that exponents are written too, so the reader has to accept them.
    EXPECT_NE(saved.find("\r\n13.05\r\n"), std::string::npos);
    EXPECT_NE(saved.find("\r\n1e-07\r\n"), std::string::npos);
    std::string error;
    ASSERT_TRUE(SaveConfiguration(Path("a.cfg"), &error)) << error;

    // Both records are cleared first, so that matching text after the load can only have come from
    // the file.
    live->sweepSettings = SweepSettings();
    live->channelSettings[1] = ChannelSettings();
    ASSERT_EQ(LoadConfiguration(Path("a.cfg"), &error), 1) << error;
    EXPECT_EQ(FormatConfiguration(*live), saved);
    // The count is checked by itself because the text comparison would miss it if it were not
    // among the saved values. The 13.05 s delay comes to 13.05 * 4000 = 52200.
    EXPECT_EQ(live->sweepSettings.delayCount, 52200);
    EXPECT_EQ(configFileState().configFileName, Path("a.cfg"));
}

TEST_F(ConfigTest, ValuesGoThroughTheSettersWhichRaiseOrIgnoreThem)
{
    // Each search string includes its neighbouring line ends or value, so that it matches a whole
    // line and not digits inside another number.
    std::string text = Slurp(TRAXIS_TEST_DATA_DIR "/default.cfg");
    text.replace(text.find("\r\n500\r\n"), 7, "\r\n100\r\n");      // length below 500
    text.replace(text.find("200000\r\n0\r\n"), 11, "200000\r\n20\r\n"); // delay out of range
    // With every line end turned into a space the file is a single line, and it must still load:
    // values are separated by white space of either kind.
    for (char &c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    Put(Path("odd.cfg"), text);
    // Calls recorded so far are thrown away, so the list taken after the load holds only what the
    // load caused.
    driver.Take();
    ASSERT_EQ(LoadConfiguration(Path("odd.cfg")), 1);
    // The length of 100 is raised to the minimum of 500, while the delay of 20 is ignored and the
    // earlier 0 stays.
    EXPECT_EQ(live->sweepSettings.sweepLength, 500);
    EXPECT_EQ(live->sweepSettings.delaySeconds, 0.0f);
    const std::vector<std::string> calls = driver.Take();
    // The rate index from the file's first line reaches the driver before the other settings, and
    // the second channel's come last.
    EXPECT_EQ(calls.front(), "SET_SWEEP(12)");
    EXPECT_EQ(calls.back(), "SET_VPORT(1,0)");
}

// What the sweep cannot hold is brought within it, so that the settings saved back are the
// ones in force.
TEST_F(ConfigTest, ValuesBeyondTheSweepAreBroughtWithinItAtLoad)
{
    std::string text = Slurp(TRAXIS_TEST_DATA_DIR "/default.cfg");
    // The first line holding just 0 is the fourth, so this replaces the first three: rate index,
    // length and sample period.
    text.replace(0, text.find("\r\n0\r\n"), "12\r\n32767\r\n0"); // length, samplePeriodNs 0
    std::vector<std::string> lines;
    for (size_t pos = 0, end; (end = text.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(text.substr(pos, end - pos));
    // Checked before indexing: 11 sweep lines followed by 10 for each of two channels make 31.
    ASSERT_EQ(lines.size(), 31u);
    lines[9] = "30000"; // displayLoc
    std::string changed;
    for (const std::string &line : lines)
        changed += line + "\r\n";
    Put(Path("far.cfg"), changed);
    std::string error;
    ASSERT_EQ(LoadConfiguration(Path("far.cfg"), &error), 1) << error;
    const SweepSettings &sw = live->sweepSettings;
    // The capacity here is 32766, one less than the length asked for. The largest displayLoc is
    // then 32766 / 50 - 10 = 645, in whole numbers, in place of 30000.
    EXPECT_EQ(sw.sweepLength, live->BufferCapacity(0));
    EXPECT_EQ(sw.displayLoc, sw.sweepLength / 50 - 10);
    EXPECT_EQ(sw.samplePeriodNs, 200000); // the rate's own
    ASSERT_TRUE(SaveConfiguration(Path("back.cfg"), &error)) << error;
    EXPECT_THAT(Slurp(Path("back.cfg")), testing::StartsWith("12\r\n32766\r\n200000\r\n"));

    // A value that is no number never reaches a file; the old one stays.
    live->channelSettings[1].offsetVolts = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(SaveConfiguration(Path("back.cfg"), &error));
    // Messages count channels from 1, so index 1 is reported as channel 2.
    EXPECT_THAT(error, testing::HasSubstr("offsetVolts of channel 2 is not a finite number"));
    EXPECT_THAT(Slurp(Path("back.cfg")), testing::StartsWith("12\r\n32766\r\n"));
}

// A file the user may write in a folder they may not is still saved (in place).
TEST_F(ConfigTest, AWritableFileInAFolderThatIsNotIsSavedInPlace)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    const std::filesystem::path folder = dir / "locked";
    std::filesystem::create_directory(folder);
    const std::string name = (folder / "mine.cfg").string();
    Put(name, "old settings that are longer than nothing\r\n");
    // Without write permission on the folder its files can still be opened, but none can be
    // created or renamed there. A save that relies on a temporary file beside the target has to
    // fall back to writing the target itself.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string error;
    const bool saved = SaveConfiguration(name, &error);
    const std::string other = (folder / "new.cfg").string();
    std::string otherError;
    const bool created = SaveConfiguration(other, &otherError);
    // Both saves are finished before the folder is unlocked, and the results are judged
    // afterwards, so a failed check cannot leave a locked folder behind.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_TRUE(saved) << error;
    EXPECT_EQ(Slurp(name), FormatConfiguration(*live));
    // A new file cannot be made there: the message names the folder as the cause.
    EXPECT_FALSE(created);
    EXPECT_THAT(otherError, testing::HasSubstr("the folder " + folder.string() + " takes no new file"));
}

TEST_F(ConfigTest, AMalformedFileIsRejectedAndChangesNothing)
{
    const std::string good = Slurp(TRAXIS_TEST_DATA_DIR "/default.cfg");
    auto lineReplaced = [&](int line, const std::string &with) {
        std::string t = good;
        size_t pos = 0;
        for (int i = 1; i < line; ++i)
            pos = t.find('\n', pos) + 1;
        t.replace(pos, t.find('\r', pos) - pos, with);
        return t;
    };
    // Each case pairs a file with words its error must contain. Among them are a file cut in half,
    // an empty one, and 4294967296, which is 2^32 and so needs more than 32 bits.
    struct Case {
        std::string text;
        const char *mentions;
    } cases[] = {
        {good.substr(0, good.size() / 2), "values"},
        {lineReplaced(2, "five"), "line 2"},
        {lineReplaced(9, "-1"), "line 9"},       // holdTime is unsigned
        {lineReplaced(3, "4294967296"), "line 3"},
        {lineReplaced(1, "25"), "rateIndex"},
        {lineReplaced(29, "9"), "rangeIndex"},
        {lineReplaced(17, "6"), "probeIndex"},
        {lineReplaced(22, "7"), "channelIndex"},
        {lineReplaced(12, "-1"), "channelIndex"},
        {lineReplaced(14, "nan"), "line 14"},
        // Finite, but the voltages made from them would not be.
        {lineReplaced(20, "1e38"), "calGain 1e+38 of channel 1 is too large"},
        {lineReplaced(30, "-2e12"), "calGain -2e+12 of channel 2 is too large"},
        {lineReplaced(14, "3e38"), "offsetVolts and calOffsetVolts of channel 1 are too large"},
        // Just under the limit as written, but saved as "1e+14", which is over it.
        {lineReplaced(31, "99999999900110"), "offsetVolts and calOffsetVolts of channel 2 are too large"},
        {"", "values"},
    };
    // The default file has a length of 500, so a load that applied values before finding the fault
    // would show up as a change from 1000.
    SetSweepLength(1000, live->sweepSettings);
    const std::string before = FormatConfiguration(*live);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mentions);
        Put(Path("bad.cfg"), c.text);
        // Emptied before each load, so that the check at the end of the loop proves a rejected
        // file causes no driver call, not even one that is later undone.
        driver.Take();
        std::string error;
        EXPECT_EQ(LoadConfiguration(Path("bad.cfg"), &error), 0);
        EXPECT_THAT(error, ::testing::HasSubstr(Path("bad.cfg")));
        EXPECT_THAT(error, ::testing::HasSubstr(c.mentions));
        EXPECT_EQ(FormatConfiguration(*live), before);
        EXPECT_TRUE(driver.Take().empty());
    }
    std::string error;
    EXPECT_EQ(LoadConfiguration(Path("missing.cfg"), &error), 0);
    EXPECT_THAT(error, ::testing::HasSubstr("missing.cfg"));
    // Saving does not create missing folders; it fails and names the file.
    EXPECT_FALSE(SaveConfiguration(Path("no/such/dir.cfg"), &error));
    EXPECT_THAT(error, ::testing::HasSubstr("dir.cfg"));
}

} // namespace
