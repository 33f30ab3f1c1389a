// SPDX-License-Identifier: GPL-3.0-or-later
// The headless mode end to end with the simulated driver build, each run in a child process
// with its own stdout and stderr files.
#include <gmock/gmock.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "app/headless.h"
#include "headlessrun.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using headlesstest::Result;
using headlesstest::Slurp;

// Runs the program's headless command line in child processes and checks what a script would see:
// exit status, the text on stdout and stderr, and the files left behind. Run is Start followed by
// Finish: the child writes its two texts into `dir`, and Finish waits for it to end before reading
// them back. Both files have fixed names, so a run must be finished before the next one starts,
// and its texts are overwritten by that next run. Tests that need a special configuration let the
// program save its own first and then replace single lines of it.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test name and process id together keep test processes that run side by side out of each
        // other's files. The directory is emptied first because a killed run skips TearDown and a
        // process id can come round again.
        dir = std::filesystem::temp_directory_path() /
              ("traxis-headless-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Starts `traxis ARGS` in a child process, its stdout going to `stdoutPath` (a file of
    // the test by default).
    pid_t Start(std::vector<std::string> args, std::string stdoutPath = {})
    {
        return headlesstest::StartHeadless(std::move(args),
                                           stdoutPath.empty() ? (dir / "stdout").string() : stdoutPath,
                                           (dir / "stderr").string());
    }

    Result Finish(pid_t child)
    {
        // Reads `dir`/stdout even when Start was given another path. After a run into /dev/full,
        // `out` is therefore empty or still holds the text of an earlier run, and only status and
        // `err` mean anything.
        return headlesstest::FinishHeadless(child, (dir / "stdout").string(), (dir / "stderr").string());
    }

    Result Run(std::vector<std::string> args, std::string stdoutPath = {})
    {
        return Finish(Start(std::move(args), std::move(stdoutPath)));
    }

    // The configuration the program starts with, saved, with the lines (from 0) in `changes`
    // replaced, written as `name`; returns its path.
    std::string ChangedConfig(const std::string &name, const std::map<int, std::string> &changes)
    {
        // This run happens inside the helper, so it replaces the stdout and stderr files of
        // whatever ran before.
        const std::string base = (dir / "base.cfg").string();
        EXPECT_EQ(Run({"--headless", "--save-config", base}).status, 0);
        std::istringstream in(Slurp(base));
        std::string text;
        // getline leaves the "\r" of the saved file on the lines that are kept, while replaced
        // lines end in a bare "\n", so the result mixes both endings and the loader has to take
        // either.
        int i = 0;
        for (std::string line; std::getline(in, line); ++i)
            text += (changes.count(i) ? changes.at(i) : line) + "\n";
        // Callers address settings by line number, so a setting added or removed must show up here
        // before it silently shifts their indices. An index above 30 in `changes` would simply
        // have no effect.
        EXPECT_EQ(i, 31);
        const std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }

    std::filesystem::path dir;
};

TEST_F(HeadlessTest, MeasuresThreeSweepsOfTheTestWaves)
{
    const Result r = Run({"--headless", "--sweeps", "3", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line))
        rows.push_back(line);
    // One header and three sweeps of two channels: 1 + 3 x 2 = 7. It is an ASSERT because the rows
    // are indexed below.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "sweep,channel,rms_v,dc_v,pp_v,peak_v,min_v,level_db,period_s,frequency_hz,"
                       "duty_pct,pos_width_s,neg_width_s,rise_s,fall_s,overshoot_pct");
    // Rows go sweep by sweep with channel 1 first: row 3 gives (3 + 1) / 2 = 2 and 2 - 3 % 2 = 1,
    // so sweep 2, channel 1; row 4 gives sweep 2, channel 2.
    for (int i = 1; i <= 6; ++i) {
        EXPECT_THAT(rows[i], StartsWith(std::to_string((i + 1) / 2) + "," +
                                        std::to_string(2 - i % 2) + ","));
        // The test waves repeat every 32 samples: 6.4 ms at the default 200 us per sample.
        EXPECT_THAT(rows[i], HasSubstr(",0.0064,156.25"));
    }
}

TEST_F(HeadlessTest, LogsOneReadableRecordPerSweepAndSavesTheSettings)
{
    const std::string base = (dir / "run").string() + "00";
    const std::string saved = (dir / "saved.cfg").string();
    const Result r = Run({"--headless", "--sweeps=2", "--log", base, "--save-config", saved});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const std::string first = Slurp(base + ".000");
    EXPECT_THAT(first, StartsWith("SWP0,   2,    500,     200000,   0.000000,"));
    // 18 heading lines and one line for each of the 500 samples.
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 518);
    // The extension counts records from 000, so two sweeps end at .001 and a .002 would mean one
    // sweep too many.
    EXPECT_TRUE(std::filesystem::exists(base + ".001"));
    EXPECT_FALSE(std::filesystem::exists(base + ".002"));
    EXPECT_THAT(Slurp(saved), StartsWith("12\r\n500\r\n200000\r\n"));

    // The saved file loads back in, and a changed one takes effect.
    std::string changed = Slurp(saved);
    changed.replace(0, 12, "12\r\n1000\r\n");
    std::ofstream((dir / "long.cfg").string(), std::ios::binary) << changed;
    const Result longer = Run({"--headless", "--config", (dir / "long.cfg").string(), "--log",
                               (dir / "long").string() + "0"});
    ASSERT_EQ(longer.status, 0) << longer.err;
    const std::string record = Slurp((dir / "long").string() + "0.000");
    EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1018);
}

TEST_F(HeadlessTest, ErrorsAreOneLineOnStderrWithANonZeroStatus)
{
    std::ofstream((dir / "short.cfg").string()) << "12\n500\n";
    const struct {
        std::vector<std::string> args;
        const char *mentions;
    } cases[] = {
        {{"--headless", "--frobnicate"}, "--frobnicate"},
        {{"--headless", "--sweeps", "0"}, "--sweeps"},
        {{"--headless", "--timeout", "1e300"}, "at most 1000000000, not \"1e300\""},
        {{"--headless", "--config"}, "--config"},
        {{"--headless", "--driver", (dir / "nolib.so").string()}, "nolib.so"},
        {{"--headless", "--config", (dir / "short.cfg").string()}, "short.cfg"},
        {{"--headless", "--config", (dir / "absent.cfg").string()}, "absent.cfg"},
        {{"--headless", "--save-config", (dir / "no" / "x.cfg").string()}, "x.cfg"},
        // This test program has no picture writer, as a build without windows.
        {{"--headless", "--picture", (dir / "x.png").string()}, "--picture"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mentions);
        const Result r = Run(c.args);
        // Only "not zero" is asked, because the status depends on the kind of error: a
        // configuration that cannot be loaded gives 1, a spectrum size out of range gives 2.
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, StartsWith("traxis: "));
        EXPECT_THAT(r.err, HasSubstr(c.mentions));
        // Exactly one line break means the message is neither repeated nor followed by a usage
        // text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

TEST_F(HeadlessTest, HelpAndVersionGoToStdout)
{
    const Result help = Run({"--headless", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("--sweeps N"));
    EXPECT_THAT(help.out, HasSubstr("--timeout SECONDS"));
    EXPECT_THAT(help.out, HasSubstr("128 + N"));
    // /dev/full can be opened but every write to it fails for lack of space. With buffered output
    // that may surface only at the flush, so the program has to check that too before it reports
    // success.
    const Result full = Run({"--help"}, "/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_THAT(full.err, HasSubstr("cannot write to standard output"));
    const Result version = Run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_THAT(version.out, StartsWith("traxis "));
    EXPECT_THAT(version.out, HasSubstr("\nLicence: GPL-3.0-or-later"));
}

// Takes the length explicitly, because building a string from a bare pointer would stop at the
// first zero byte.
std::string Text(const char *bytes, size_t size) { return std::string(bytes, size); }

TEST_F(HeadlessTest, WithoutAnAdapterItSaysSoOnceAndTheTimeoutEndsTheRun)
{
    // Linux numbers the ports from 0, so parport2 is the third one, which /3 asks for. Where it
    // exists, the "no printer port" message expected below need not come.
    if (std::filesystem::exists("/proc/sys/dev/parport/parport2"))
        GTEST_SKIP() << "this machine has a third printer port";
    for (const std::string driver : {"adapter", TRAXIS_BIN_DIR "/libtraxisdrv.so"}) {
        SCOPED_TRACE(driver);
        const Result r = Run({"--headless", "--driver", driver, "/3", "--timeout", "0.5"});
        EXPECT_EQ(r.status, 3);
        // Comparing the whole text also fixes the order of the two lines and that the missing port
        // is reported once, not on each attempt.
        EXPECT_EQ(r.err, "traxis: no adapter: the driver finds no printer port /3 (hardware type "
                         "-1), so no sweeps will arrive\n"
                         "traxis: timed out after 0.5 seconds with 0 of 1 sweeps\n");
    }
    // The simulated build reports no printer port either, and needs none: not a word of it.
    const Result sim =
        Run({"--headless", "--driver", TRAXIS_BIN_DIR "/libtraxisdrv-sim.so", "/3", "--timeout", "60"});
    EXPECT_EQ(sim.status, 0);
    EXPECT_EQ(sim.err, "");
}

TEST_F(HeadlessTest, SignalsStopTheRunBetweenSweepsWith128PlusTheirNumber)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        const std::string base = (dir / ("sig" + std::to_string(signal))).string() + "00";
        // Far more sweeps than can be done before the signal arrives, so the run cannot end by
        // itself.
        const pid_t child = Start({"--headless", "--sweeps", "100000", "--log", base});
        // Once the second record appears the run is in its sweep cycle (and may be writing it).
        for (int i = 0; i < 3000 && !std::filesystem::exists(base + ".001"); ++i)
            usleep(10000);
        // The wait above gives up after 3000 x 10 ms = 30 s and the signal is sent regardless; the
        // record count at the end then fails instead of the test hanging.
        kill(child, signal);
        const Result r = Finish(child);
        // FinishHeadless also gives 128 + N for a child that the signal simply killed, so this
        // alone does not show a clean stop. The message on stderr does.
        EXPECT_EQ(r.status, 128 + signal);
        EXPECT_THAT(r.err, StartsWith(std::string("traxis: stopped by ") +
                                      (signal == SIGTERM  ? "SIGTERM"
                                       : signal == SIGINT ? "SIGINT"
                                                          : "SIGHUP") +
                                      " after "));
        // Every record written is whole.
        int records = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            // A prefix test: it passes over stdout, stderr and the records of the signals tried
            // before. The signal number in the name keeps the series apart, for example sig1500
            // for SIGTERM and sig200 for SIGINT.
            if (entry.path().string().rfind(base, 0) != 0)
                continue;
            ++records;
            const std::string record = Slurp(entry.path());
            EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 518) << entry.path();
        }
        EXPECT_GE(records, 2);
    }
}

// The program itself, as a script on a machine without a session runs it: a picture written
// leaves stderr empty, one that cannot be written gives its one line.
TEST_F(HeadlessTest, APictureWrittenPrintsNothingOnStderr)
{
    // Executes the real binary instead of calling RunHeadless in the fork, since this test program
    // has no picture writer.
    auto program = [this](const std::string &picture) {
        const std::string err = (dir / "stderr").string();
        // Text still buffered here would be copied into the child by fork and could be written
        // twice.
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            // A pending alarm survives exec, so the limit holds for the program started below.
            alarm(60);
            unsetenv("XDG_RUNTIME_DIR");
            unsetenv("QT_QPA_PLATFORM");
            if (!std::freopen(err.c_str(), "w", stderr))
                _exit(99);
            execl(TRAXIS_BIN_DIR "/traxis", "traxis", "--headless", "--picture", picture.c_str(),
                  static_cast<char *>(nullptr));
            // Reached only when exec fails; 98 tells that apart from the 99 of a failed
            // redirection. _exit keeps the child from running the test program's own exit
            // handlers.
            _exit(98);
        }
        int raw = 0;
        waitpid(child, &raw, 0);
        return std::make_pair(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), Slurp(err));
    };
    const auto [status, err] = program((dir / "sweep.png").string());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    EXPECT_GT(std::filesystem::file_size(dir / "sweep.png"), 0u);
    // The directory "none" is never created, so the picture file cannot be opened for writing.
    const auto [failed, why] = program((dir / "none" / "sweep.svg").string());
    EXPECT_EQ(failed, 1);
    EXPECT_THAT(why, StartsWith("traxis: "));
    EXPECT_EQ(std::count(why.begin(), why.end(), '\n'), 1) << why;
}

TEST_F(HeadlessTest, MeasurementsThatCannotBeWrittenAreReported)
{
    const Result r = Run({"--headless", "--sweeps", "2", "--measure"}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, StartsWith("traxis: cannot write the measurements to standard output: "));
    // Two sweeps are asked for, yet the failure is told once.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(HeadlessTest, PathsThatAreNoFilesAreRefusedWithoutWaitingForThem)
{
    // Opening a pipe for reading blocks until a writer comes, and /dev/zero never ends, so the
    // kind of path must be checked before it is read. A run that hung would be ended by its alarm
    // and give 128 + 14 = 142 instead of 1.
    const std::string fifo = (dir / "pipe.cfg").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char *is;
    } cases[] = {{fifo, "a named pipe"}, {"/dev/zero", "a device"}, {dir.string(), "a directory"}};
    for (const auto &c : cases) {
        const Result r = Run({"--headless", "--config", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "traxis: " + c.path + ": is " + c.is + ", not a file\n");
    }
    // Nor is anything written into a pipe: the settings and the log record it would take are
    // refused, the next record of the series is written, and the pipe stays a pipe.
    const std::string record = (dir / "run00000.000").string();
    // The pipe takes the name of the first record, so the first sweep has nowhere to go while the
    // second can still be written as .001.
    ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
    Result r = Run({"--headless", "--sweeps", "2", "--log", (dir / "run00000").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "traxis: " + record + ": cannot write: is a named pipe, not a file\n");
    EXPECT_TRUE(std::filesystem::is_fifo(record));
    const std::string written = Slurp(dir / "run00000.001");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 518);
    r = Run({"--headless", "--save-config", fifo});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "traxis: " + fifo + ": cannot write: is a named pipe, not a file\n");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(HeadlessTest, BytesQuotedFromAFileAreEscaped)
{
    const std::string path = (dir / "red.cfg").string();
    // The array holds a zero byte in the middle; `sizeof bytes - 1` drops only the terminator that
    // the compiler adds.
    static const char bytes[] = "12\r\n500\r\n\x1b[31m\0red\r\n";
    std::ofstream(path, std::ios::binary) << Text(bytes, sizeof bytes - 1);
    const Result r = Run({"--headless", "--config", path});
    EXPECT_EQ(r.status, 1);
    // The message counts lines from 1, and the "\r" that ends the line is not part of the quoted
    // value.
    EXPECT_EQ(r.err, "traxis: " + path + ": line 3: \"\\x1b[31m\\x00red\" is not a valid samplePeriodNs\n");
}

} // namespace

namespace {

// The measured rows of a --measure run of one sweep, by channel and column name.
std::map<std::string, double> MeasuredRow(const std::string &out, int channel)
{
    std::istringstream lines(out);
    std::string header, line;
    std::getline(lines, header);
    const auto split = [](const std::string &text) {
        std::vector<std::string> cells;
        std::istringstream in(text);
        for (std::string cell; std::getline(in, cell, ',');)
            cells.push_back(cell);
        return cells;
    };
    const std::vector<std::string> names = split(header);
    std::map<std::string, double> row;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = split(line);
        // The size is compared first, so that `cells[1]` exists; it also passes over the
        // statistics rows, which have fewer columns than the header.
        if (cells.size() != names.size() || cells[1] != std::to_string(channel))
            continue;
        // A figure shown as "--" becomes NaN, which equals nothing, not even itself: two rows
        // holding one never compare equal as maps.
        for (size_t i = 0; i < cells.size(); ++i)
            row[names[i]] = cells[i] == "--" ? std::nan("") : std::stod(cells[i]);
        // Stops at the first match, so with several sweeps the row is that of the first. Without a
        // match the map is empty and a caller's `at` throws.
        break;
    }
    return row;
}

} // namespace

TEST_F(HeadlessTest, InvertAndAddMeasureTheShownVoltageWithProbeAndOffset)
{
    // Lines (from 0) of channel 1: 13 offset, 15 mode, 16 probe index; channel 2 from 21.
    const auto measure = [&](std::map<int, std::string> changes) {
        // Each call starts the program twice, once to save the base configuration and once to
        // measure, and overwrites run.cfg.
        const Result r = Run({"--headless", "--config", ChangedConfig("run.cfg", changes), "--measure"});
        EXPECT_EQ(r.status, 0) << r.err;
        return std::array{MeasuredRow(r.out, 1), MeasuredRow(r.out, 2)};
    };
    const auto on = measure({{16, "1"}});                            // x10
    const auto inverted = measure({{13, "1.5"}, {15, "2"}, {16, "1"}}); // x10, 1.5 V
    // The shown voltage is minus (samples x gain + 1.5 V) x 10.
    EXPECT_NEAR(inverted[0].at("dc_v"), -(on[0].at("dc_v") + 15), 1e-3);
    // Inverting swaps the extremes: the new peak comes from the old minimum and the other way
    // round. The offset counts 1.5 V x 10 = 15 V, and it cancels in the peak-to-peak value.
    EXPECT_NEAR(inverted[0].at("peak_v"), -(on[0].at("min_v") + 15), 1e-3);
    EXPECT_NEAR(inverted[0].at("min_v"), -(on[0].at("peak_v") + 15), 1e-3);
    EXPECT_NEAR(inverted[0].at("pp_v"), on[0].at("pp_v"), 1e-3);
    EXPECT_EQ(inverted[0].at("frequency_hz"), on[0].at("frequency_hz"));
    // Exact equality is possible because the simulated waves give the same samples in each run.
    EXPECT_EQ(inverted[1], on[1]); // channel 2 untouched

    // Channel 2 shows the sum, channel 1 still its own voltage; with channel 1 inverted the
    // sum is the difference.
    const auto sum = measure({{16, "1"}, {25, "3"}});
    EXPECT_NEAR(sum[1].at("dc_v"), on[0].at("dc_v") + on[1].at("dc_v"), 1e-3);
    EXPECT_EQ(sum[0], on[0]);
    const auto difference = measure({{15, "2"}, {16, "1"}, {25, "3"}});
    EXPECT_NEAR(difference[1].at("dc_v"), on[1].at("dc_v") - on[0].at("dc_v"), 1e-3);
}

TEST_F(HeadlessTest, FigureColumnsAndStatisticsOfTheTestWaves)
{
    Result r = Run({"--headless", "--sweeps", "3", "--measure", "--stats"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, StartsWith("sweep,channel,rms_v,dc_v,pp_v,peak_v,min_v,level_db,period_s,"
                                  "frequency_hz,duty_pct,pos_width_s,neg_width_s,rise_s,fall_s,"
                                  "overshoot_pct\n"));
    EXPECT_EQ(r.out.find("fund_hz"), std::string::npos); // no spectrum asked for
    const size_t stats = r.out.find("channel,figure,current,min,max,mean,std,count\n");
    ASSERT_NE(stats, std::string::npos);
    // A row per channel and figure, each counting the three sweeps; channel 2's square has a
    // duty of one half.
    std::istringstream rows(r.out.substr(stats));
    std::string line;
    std::getline(rows, line);
    int count = 0;
    while (std::getline(rows, line)) {
        ++count;
        EXPECT_THAT(line, ::testing::EndsWith(",3")) << line;
    }
    // The 16 columns of the measurement header less sweep and channel leave 14 figures. The
    // statistics come last in the output, so the loop can read to its end.
    EXPECT_EQ(count, 2 * 14);
    EXPECT_THAT(r.out, HasSubstr("\n2,duty_pct,50,50,50,50,0,3\n"));

    r = Run({"--headless", "--measure", "--spectrum", "10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(",overshoot_pct,fund_hz,thd_pct,thd_db,thdn_pct,snr_db,sinad_db,"
                                 "sfdr_db,enob_bits\n"));
    const auto row = MeasuredRow(r.out, 2);
    // The tolerance is a thousandth of the frequency.
    EXPECT_NEAR(row.at("fund_hz"), 156.25, 0.156); // the waves' period of 32 samples
    EXPECT_EQ(Run({"--headless", "--spectrum", "14"}).status, 2);
}

TEST_F(HeadlessTest, AutoCompletesSweepsOnATriggerThatNeverComesAndNoAutoWaits)
{
    // Rising edge (line 5 from 0) on EXT (line 6), which the simulated adapter never sees.
    const std::string cfg = ChangedConfig("ext.cfg", {{5, "1"}, {6, "2"}});

    Result r = Run({"--headless", "--config", cfg, "--sweeps", "2", "--measure", "--timeout", "20"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Channel 2 is read, and its wave is measurable although the trigger source stays silent; the
    // 20 s timeout only bounds a run in which Auto fails.
    EXPECT_NEAR(MeasuredRow(r.out, 2).at("frequency_hz"), 156.25, 1e-3); // a trace came
    r = Run({"--headless", "--config", cfg, "--no-auto", "--timeout", "1"});
    // Status 3 is the timeout's, the same as for a missing adapter.
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.err, HasSubstr("timed out after 1 second with 0 of 1 sweeps"));
}

TEST_F(HeadlessTest, ABuildThatCannotCaptureBeforeTheTriggerLoadsANegativeDelayAsZero)
{
    const std::string cfg = ChangedConfig("neg.cfg", {{3, "-0.05"}}), saved = (dir / "saved.cfg").string();
    ASSERT_EQ(Run({"--headless", "--config", cfg, "--save-config", saved}).status, 0);
    std::istringstream back(Slurp(saved));
    std::string line;
    for (int i = 0; i <= 3; ++i)
        std::getline(back, line);
    // The file is saved with "\r\n" and getline removes only the "\n".
    EXPECT_EQ(line, "0\r");
}
