// SPDX-License-Identifier: GPL-3.0-or-later
// The headless mode and data files: --export of each sweep taken, --open of a recording split
// into sweeps (measured, exported, refused), and the command line's checks of both.
#include <gmock/gmock.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "headlessrun.h"

using ::testing::HasSubstr;

namespace {

namespace fs = std::filesystem;
using headlesstest::Result;
using headlesstest::Slurp;

// Runs the headless program and judges it by its exit status, its two output streams and the files
// it leaves. SetUp gives each test an empty directory; Run sends the program's stdout and stderr
// to files there, and P builds the paths passed as arguments. Written then lists the rest of the
// directory, including inputs the test wrote itself, so a test can compare the exact set.
class HeadlessDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name and process id keep test processes running side by side out of each
        // other's directory.
        dir = fs::temp_directory_path() /
              ("traxis-headless-data-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        // Process ids are reused, so files left by an earlier run could otherwise turn up in
        // Written().
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    Result Run(std::vector<std::string> args)
    {
        // Written() filters out these two names; change them together.
        const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
        return headlesstest::FinishHeadless(headlesstest::StartHeadless(std::move(args), out, err), out, err);
    }
    std::string P(const std::string &name) const { return (dir / name).string(); }
    // The files of the test's directory other than the run's own two.
    std::vector<std::string> Written() const
    {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename() != "stdout" && e.path().filename() != "stderr")
                names.push_back(e.path().filename().string());
        // The iterator's order is unspecified; sorting lets tests compare with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    static size_t Lines(const std::string &text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

    fs::path dir;
};

TEST_F(HeadlessDataTest, EachSweepIsExportedUnderItsNumberInEveryFormatAsked)
{
    const Result r = Run({"--headless", "--sweeps", "2", "--export", P("s.csv"), "--export", P("s.wav"),
                          "--export", P("s.npy"), "--export", P("s.sr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Written(), (std::vector<std::string>{"s00000.csv", "s00000.npy", "s00000.sr", "s00000.wav",
                                                   "s00001.csv", "s00001.npy", "s00001.sr", "s00001.wav"}));
    const std::string csv = Slurp(dir / "s00001.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "time_s,ch1_V,ch2_V");
    EXPECT_EQ(Lines(csv), 501u); // the header and the 500 samples of the start-up sweep
    // CR LF endings would pass the newline count above, so they are checked separately.
    EXPECT_EQ(csv.find('\r'), std::string::npos);
}

TEST_F(HeadlessDataTest, ExportRefusesAnUnknownExtensionOrAFormatTwiceBeforeAnythingIsWritten)
{
    // The second list uses different stems and letter case, so what repeats is the format, not the
    // file name.
    for (const auto &args : {std::vector<std::string>{"--headless", "--export", P("s.txt")},
                             std::vector<std::string>{"--headless", "--export", P("a.csv"), "--export", P("b.CSV")}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, testing::AnyOf(HasSubstr("one of .csv, .npy, .sr, .wav"), HasSubstr("given twice")));
        EXPECT_EQ(Lines(r.err), 1u);
        EXPECT_TRUE(Written().empty());
    }
}

TEST_F(HeadlessDataTest, OpenMeasuresAndExportsEverySweepOfALongRecording)
{
    // 40000 samples of a 500 Hz sine of 2 V amplitude at 50 kHz: sweeps of 32766 and 7234.
    {
        // The enclosing block closes the stream, so the whole file is on disk before the program
        // opens it.
        std::ofstream csv(P("long.csv"));
        csv << "time_s,ch1_V\n";
        for (int i = 0; i < 40000; ++i)
            csv << i * 2e-5 << ',' << 2.0 * std::sin(2 * M_PI * 500 * i * 2e-5) << '\n';
    }
    const Result r = Run({"--headless", "--open", P("long.csv"), "--measure", "--export", P("out.sr")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "traxis: " + P("long.csv") + ": 40000 samples per channel, shown as 2 sweeps of up to 32766\n");
    std::istringstream lines(r.out);
    std::string header, one, two, extra;
    std::getline(lines, header);
    std::getline(lines, one);
    std::getline(lines, two);
    EXPECT_FALSE(std::getline(lines, extra));
    // Rows number sweeps from 1, files from 0. The third field fits the sine's RMS, 2 / sqrt(2) =
    // 1.414; only a prefix is compared because 32766 samples at 100 per period is 327.66 periods,
    // not a whole number.
    EXPECT_THAT(one, testing::StartsWith("1,1,1.4"));
    EXPECT_THAT(two, testing::StartsWith("2,1,1.4"));
    EXPECT_THAT(two, testing::HasSubstr(",0.002,500,")); // period and frequency, then the figures
    EXPECT_EQ(Written(), (std::vector<std::string>{"long.csv", "out00000.sr", "out00001.sr"}));
}

TEST_F(HeadlessDataTest, AFileThatCannotBeOpenedGivesOneLineAndStatusOne)
{
    std::ofstream(P("bad.csv")) << "time_s,ch1_V\n0,1\n1,x\n";
    const Result r = Run({"--headless", "--open", P("bad.csv"), "--measure", "--export", P("o.csv")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "traxis: " + P("bad.csv") + ": line 3: column 2: \"x\" is not a finite number\n");
    // Not even the measurement header is printed when opening fails.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Written(), std::vector<std::string>{"bad.csv"});
}

} // namespace
