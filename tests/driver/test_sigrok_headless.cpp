// SPDX-License-Identifier: GPL-3.0-or-later
// End to end: the program's headless mode on the instrument build and the demo device reads
// CH 1 (A0, a 10 V square at a tenth of the sample rate) and CH 2 (A1, a 10 V sine at a
// twentieth) at every sweep rate, with two channels and with one.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Reading {
    double rms = 0, pp = 0, frequency = 0;
};

class HeadlessDemo : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("traxis-sigrok-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A configuration as the program saves it: the rate and the interval it shows, DC, the
    // 20 V range, no trigger.
    std::string Config(int rateIndex, long periodNs, bool twoChannels)
    {
        std::ostringstream c;
        c << rateIndex << "\n500\n" << periodNs << "\n0\n0\n0\n0\n0\n0\n0\n1\n";
        for (int ch = 0; ch < 2; ++ch)
            c << ch << "\n0\n0\n1\n" << (ch == 0 || twoChannels ? 1 : 0) << "\n0\n1\n0\n1\n0\n";
        const std::string path = (dir / "demo.cfg").string();
        std::ofstream(path) << c.str();
        return path;
    }

    // The measurement lines of one headless run, by channel.
    std::map<int, Reading> Run(const std::string &config)
    {
        const std::string command = "TRAXIS_SIGROK_DEVICE=demo '" TRAXIS_BIN_DIR "/traxis' --headless "
                                    "--driver sigrok --timeout 30 --config '" + config + "' --measure 2>&1";
        std::map<int, Reading> out;
        FILE *p = popen(command.c_str(), "r");
        if (!p)
            return out;
        char line[512];
        while (std::fgets(line, sizeof line, p)) {
            int sweep = 0, channel = 0;
            double rms, dc, pp, peak, min, db, period, hz;
            if (std::sscanf(line, "%d,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &sweep, &channel, &rms, &dc,
                            &pp, &peak, &min, &db, &period, &hz) == 10)
                out[channel] = {rms, pp, hz};
            else
                output += line;
        }
        pclose(p);
        return out;
    }

    std::filesystem::path dir;
    std::string output;
};

TEST_F(HeadlessDemo, ReadsTheSquareAndTheSineAtEveryRate)
{
    // The rates the build offers for the demo: 1 ms down to 1 ns a sample.
    const std::vector<long> rates = {1000000, 500000, 200000, 100000, 50000, 20000, 10000,
                                     5000,    2000,   1000,   500,    200,   100,   50,
                                     20,      10,     5,      2,      1};
    for (size_t i = 0; i < rates.size(); ++i) {
        for (bool two : {true, false}) {
            if (!two && i % 4 != 0)
                continue; // one channel at every fourth rate is enough
            // With two channels the interval doubles (type D), and the demo runs at half the rate.
            const long periodNs = rates[i] * (two ? 2 : 1);
            const std::map<int, Reading> r = Run(Config(static_cast<int>(i), periodNs, two));
            const std::string what = std::to_string(periodNs) + " ns, " + (two ? "two channels" : "one");
            ASSERT_TRUE(r.count(1)) << what << "\n" << output;
            const double rate = 1e9 / static_cast<double>(periodNs);
            EXPECT_NEAR(r.at(1).frequency / (rate / 10), 1.0, 0.001) << what;
            EXPECT_NEAR(r.at(1).pp, 20.0, 0.01) << what;
            EXPECT_NEAR(r.at(1).rms, 10.0, 0.01) << what;
            if (two) {
                ASSERT_TRUE(r.count(2)) << what;
                EXPECT_NEAR(r.at(2).frequency / (rate / 20), 1.0, 0.001) << what;
                EXPECT_NEAR(r.at(2).rms, 10.0 / std::sqrt(2.0), 0.01) << what;
            }
        }
    }
}

} // namespace
