// SPDX-License-Identifier: GPL-3.0-or-later
// The headless mode on the sound-input build, end to end: a 1 kHz tone captured from a
// file-backed ALSA device is measured at every rate that samples it well, with one channel
// and with two.
#include <gmock/gmock.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "../driver/audiofixture.h"
#include "acquisition/driverapi.h"
#include "app/headless.h"
#include "headlessrun.h"

namespace {

using namespace audiotest;

using RunResult = headlesstest::Result;

class HeadlessAudio : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallAlsaConfig(std::filesystem::path(TRAXIS_BIN_DIR) / ".." / "test-home" / "audio-app",
                          {&Tone1k(), &Distorted1k(), &Tones()});
        setenv("TRAXIS_AUDIO_DEVICE", Tone1k().device, 1);
    }
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("traxis-audio-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    RunResult Headless(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--driver", "audio"});
        const std::string out = (dir / "stdout").string(), err = (dir / "stderr").string();
        return headlesstest::FinishHeadless(headlesstest::StartHeadless(std::move(args), out, err), out, err);
    }

    // The 31 lines of a configuration: DC, the first range, no trigger, no hold.
    std::string Config(int rateIndex, int32_t periodNs, bool twoChannels)
    {
        std::ostringstream c;
        c << rateIndex << "\n16384\n" << periodNs << "\n0\n0\n0\n0\n0\n0\n0\n1\n";
        for (int ch = 0; ch < 2; ++ch)
            c << ch << "\n0\n0\n1\n" << (ch == 0 || twoChannels ? 1 : 0) << "\n0\n1\n0\n0\n0\n";
        const std::string path = (dir / "tone.cfg").string();
        std::ofstream(path) << c.str();
        return path;
    }

    // The fastest rate of the build and its interval (the device's own rate).
    static std::pair<int, int32_t> FastestRate(int slower = 0)
    {
        std::string error;
        EXPECT_TRUE(LoadDriver("audio", error)) << error;
        const DriverConfig *table = driverApi().DVRCONFIG ? driverApi().DVRCONFIG(1) : nullptr;
        const int fastest = table ? std::max(table->sweepRateCount - 1 - slower, 0) : 0;
        const int32_t ns = table ? table->sweepTable[fastest] : 0;
        if (driverApi().ENDDVR)
            driverApi().ENDDVR();
        UnloadDriver();
        return {fastest, ns};
    }

    std::filesystem::path dir;
};

// Averaging `group` frames passes a tone of `hz` at `rateHz` with this gain.
double AveragingGain(double hz, double rateHz, int group)
{
    const double x = std::numbers::pi * hz / rateHz;
    return std::fabs(std::sin(group * x) / (group * std::sin(x)));
}

TEST_F(HeadlessAudio, ReadsTheTonesFrequencyAndRmsAtEveryRateThatSamplesIt)
{
    std::string error;
    ASSERT_TRUE(LoadDriver("audio", error)) << error;
    const DriverConfig table = *driverApi().DVRCONFIG(1);
    std::vector<int32_t> sweepNs(table.sweepTable, table.sweepTable + table.sweepRateCount);
    driverApi().ENDDVR();
    UnloadDriver();
    ASSERT_EQ(table.hardwareType, TRAXIS_TYPE_D);
    const double rateHz = 48000.0;
    const double fullScaleV = 2.0; // the default full scale: 16384 codes are 1 V

    int checked = 0;
    for (bool two : {false, true}) {
        for (int i = 0; i < table.sweepRateCount; ++i) {
            const int group = static_cast<int>(std::lround(sweepNs[size_t(i)] * rateHz / 1e9)) * (two ? 2 : 1);
            // At least four samples a period; a sweep of 16384 holds hundreds of periods.
            if (rateHz / group < 4000.0)
                continue;
            SCOPED_TRACE((two ? "two channels, rate " : "one channel, rate ") + std::to_string(i));
            const RunResult r = Headless({"--headless", "--measure", "--sweeps", "2", "--config",
                                    Config(i, sweepNs[size_t(i)] * (two ? 2 : 1), two)});
            ASSERT_EQ(r.status, 0) << r.err;
            std::istringstream lines(r.out);
            std::string line;
            std::getline(lines, line); // header
            int rows = 0;
            while (std::getline(lines, line)) {
                int sweep = 0, channel = 0;
                double rms = 0, dc = 0, pp = 0, peak = 0, min = 0, db = 0, period = 0, hz = 0;
                ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &sweep,
                                      &channel, &rms, &dc, &pp, &peak, &min, &db, &period, &hz),
                          10)
                    << line;
                ++rows;
                EXPECT_NEAR(hz, 1000.0, 0.5) << line; // shown as 1.000 KHz
                const double amplitude = (channel == 1 ? 0.5 : 0.25) * fullScaleV;
                const double expected = amplitude / std::sqrt(2.0) * AveragingGain(1000, rateHz, group);
                EXPECT_NEAR(rms, expected, expected * 0.005) << line;
            }
            EXPECT_EQ(rows, 4);
            ++checked;
        }
    }
    EXPECT_EQ(checked, 7); // 1, 2, 5, 10 frames a sample alone; 2, 4, 10 for two channels
}

// One channel, so that no pair of frames is averaged: the harmonics keep their amplitudes.
TEST_F(HeadlessAudio, DistortionFiguresOfAToneWithKnownHarmonics)
{
    setenv("TRAXIS_AUDIO_DEVICE", Distorted1k().device, 1);
    const auto [fastest, ns] = FastestRate();
    const RunResult r = Headless({"--headless", "--measure", "--spectrum", "13", "--sweeps", "2",
                                  "--config", Config(fastest, ns, false)});
    setenv("TRAXIS_AUDIO_DEVICE", Tone1k().device, 1);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string header, line;
    std::getline(lines, header);
    ASSERT_THAT(header, ::testing::EndsWith(",fund_hz,thd_pct,thd_db,thdn_pct,snr_db,sinad_db,sfdr_db,enob_bits"));
    int rows = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("1,2,", 0) == 0 || line.rfind("2,2,", 0) == 0)
            continue;
        std::vector<double> v;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, ',');)
            v.push_back(cell == "--" ? std::nan("") : std::stod(cell));
        ASSERT_EQ(v.size(), 24u) << line;
        ++rows;
        EXPECT_NEAR(v[16], 1000.0, 1.0) << line;                                  // fund_hz
        const double thd = std::hypot(0.01, 0.005);
        EXPECT_NEAR(v[17], 100 * thd, 100 * thd * 0.01) << line;                  // thd_pct
        EXPECT_NEAR(v[18], 20 * std::log10(thd), 0.1) << line;                    // thd_db
        EXPECT_NEAR(v[22], -20 * std::log10(0.01), 0.1) << line;                  // sfdr_db
        EXPECT_GT(v[20], 80.0) << line;                                           // snr_db
        EXPECT_NEAR(v[23], (v[21] - 1.76) / 6.02, 1e-3) << line;                 // enob_bits
    }
    EXPECT_EQ(rows, 2);
}

TEST_F(HeadlessAudio, FullScaleSettingSetsTheVolts)
{
    setenv("TRAXIS_AUDIO_FULLSCALE_MV", "500", 1);
    const auto [fastest, ns] = FastestRate();
    const RunResult r = Headless({"--headless", "--measure", "--config", Config(fastest, ns, false)});
    unsetenv("TRAXIS_AUDIO_FULLSCALE_MV");
    ASSERT_EQ(r.status, 0) << r.err;
    // Half of a 0.5 V full scale, as RMS: 0.25 / sqrt(2) V.
    EXPECT_THAT(r.out, ::testing::HasSubstr("\n1,1,0.1767"));
}

} // namespace

namespace {

TEST_F(HeadlessAudio, MissingDeviceIsNamedOnceAndTheRunGoesOn)
{
    setenv("TRAXIS_AUDIO_DEVICE", "no_such_capture", 1);
    const RunResult r = Headless({"--headless", "--timeout", "1"});
    setenv("TRAXIS_AUDIO_DEVICE", Tone1k().device, 1);
    EXPECT_EQ(r.status, 3) << r.err; // no samples: the sweep never completes
    EXPECT_THAT(r.err, ::testing::StartsWith(
                           "traxisdrv: cannot open audio capture device \"no_such_capture\": "));
    EXPECT_EQ(r.err.find("no_such_capture", r.err.find('\n')), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("printer port"), std::string::npos) << r.err;
}

} // namespace

namespace {

// Rising through 0 on channel 1's 100 Hz sine, 100 samples before the trigger: the sweep
// starts that long before the crossing, the crossing is sample 100, the log's first time is
// the negative delay, and the configuration keeps it.
TEST_F(HeadlessAudio, PreTriggerPutsTheCrossingAtItsSampleAndTheLogStartsAtTheNegativeDelay)
{
    setenv("TRAXIS_AUDIO_DEVICE", Tones().device, 1);
    std::string error;
    ASSERT_TRUE(LoadDriver("audio", error)) << error;
    EXPECT_NE(driverApi().SET_PRETRIG, nullptr); // the build that can capture before the trigger
    UnloadDriver();
    // The device's own rate, and the next slower one (two frames averaged into a sample).
    for (const int slower : {0, 1}) {
    const auto [rate, ns] = FastestRate(slower);
    SCOPED_TRACE(rate);
    const double delay = -100 * ns * 1e-9;
    std::ostringstream c;
    c << rate << "\n1000\n" << ns << "\n" << delay << "\n0\n1\n0\n0\n0\n0\n1\n";
    for (int ch = 0; ch < 2; ++ch)
        c << ch << "\n0\n0\n1\n" << (ch == 0 ? 1 : 0) << "\n0\n1\n0\n0\n0\n";
    const std::string cfg = (dir / "pre.cfg").string(), saved = (dir / "saved.cfg").string();
    std::ofstream(cfg) << c.str();
    const std::string log = (dir / ("pre" + std::to_string(slower) + "0000")).string();
    const RunResult r = Headless({"--headless", "--config", cfg, "--save-config", saved, "--log", log,
                                  "--sweeps", "2", "--timeout", "20"});
    setenv("TRAXIS_AUDIO_DEVICE", Tone1k().device, 1);
    ASSERT_EQ(r.status, 0) << r.err;

    std::istringstream savedLines(headlesstest::Slurp(saved));
    std::string line;
    for (int i = 0; i <= 3; ++i)
        std::getline(savedLines, line);
    EXPECT_NEAR(std::stod(line), delay, 1e-9); // the configuration's delay line

    for (const char *ext : {".000", ".001"}) {
        SCOPED_TRACE(ext);
        std::istringstream lines(headlesstest::Slurp(log + ext));
        for (int i = 0; i < 18; ++i)
            std::getline(lines, line);
        std::vector<double> t, v;
        while (std::getline(lines, line)) {
            double time = 0, v1 = 0, v2 = 0;
            ASSERT_EQ(std::sscanf(line.c_str(), "%lf, %lf, %lf", &time, &v1, &v2), 3) << line;
            t.push_back(time);
            v.push_back(v1);
        }
        ASSERT_EQ(v.size(), 1000u);
        EXPECT_NEAR(t[0], delay, 1e-6);
        EXPECT_NEAR(t[100], 0.0, 1e-6);
        // Rising through 0 V between samples 99 and 100, and below it before.
        EXPECT_LT(v[99], 0.0);
        EXPECT_GE(v[100], 0.0);
        EXPECT_LT(v[50], v[99]);
        EXPECT_GT(v[101], v[100]);
    }
    }
}

} // namespace
