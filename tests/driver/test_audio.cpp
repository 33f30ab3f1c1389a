// SPDX-License-Identifier: GPL-3.0-or-later
// The sound-input build through its exports, capturing from file-backed ALSA devices.
#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "audiofixture.h"
#include "driver/audio/alsacapture.h"
#include "driver/audio/audio.h"
#include "driver/capture/pipeline.h"
#include "driver/drvhooks.h"
#include "driver/traxisdrv.h"

namespace {

using namespace audiotest;
using Clock = std::chrono::steady_clock;

struct Sweep {
    std::vector<int16_t> ch1, ch2;
    int16_t lastStatus = 0;
};

// The real ALSA source with a gate in front: frames pass only as far as the test allows,
// which makes the file device a paced one, and a hole (a lost period reported as an
// overrun) can be put in at a chosen point.
class GatedSource : public traxisdrv::CaptureSource {
public:
    bool Open(const std::string &device, unsigned rateHz, std::string &error) override
    {
        return real.Open(device, rateHz, error);
    }
    void Close() override { real.Close(); }
    bool IsOpen() const override { return real.IsOpen(); }
    unsigned RateHz() const override { return real.RateHz(); }
    unsigned PeriodFrames() const override { return real.PeriodFrames(); }
    long Read(int16_t *frames, unsigned maxFrames, int timeoutMs, std::string &error) override
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return allowance > 0 || hole; });
        if (hole) {
            hole = false;
            std::vector<int16_t> lost(2 * size_t(real.PeriodFrames()));
            real.Read(lost.data(), real.PeriodFrames(), timeoutMs, error);
            cv.notify_all();
            return kOverrun;
        }
        if (allowance == 0)
            return 0;
        const unsigned n = static_cast<unsigned>(std::min<long>(maxFrames, allowance));
        const long got = real.Read(frames, n, timeoutMs, error);
        if (got > 0)
            allowance -= got;
        cv.notify_all();
        return got;
    }
    void Allow(long frames)
    {
        std::lock_guard<std::mutex> lock(m);
        allowance += frames;
        cv.notify_all();
    }
    void Shut()
    {
        std::lock_guard<std::mutex> lock(m);
        allowance = 0;
    }
    void Hole()
    {
        std::lock_guard<std::mutex> lock(m);
        hole = true;
        cv.notify_all();
    }
    // Waits until every allowed frame has been read (and the hole taken).
    bool Drained()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return allowance == 0 && !hole; });
    }

private:
    traxisdrv::AlsaCapture real;
    std::mutex m;
    std::condition_variable cv;
    long allowance = 0;
    bool hole = false;
};

class AudioBuild : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        InstallAlsaConfig(std::filesystem::path(TRAXIS_BIN_DIR) / ".." / "test-home" / "audio",
                          {&Ramps(), &Tones(), &Offsets()});
    }
    void SetUp() override
    {
        traxisdrv::ResetDriver();
        unsetenv("TRAXIS_AUDIO_FULLSCALE_MV");
    }
    void TearDown() override
    {
        traxisdrv::ResetDriver();
        traxisdrv::UseCaptureSource(nullptr);
    }
    const DriverConfig *Open(const char *device)
    {
        setenv("TRAXIS_AUDIO_DEVICE", device, 1);
        const DriverConfig *c = DVRCONFIG(1);
        STARTDVR(1);
        return c;
    }
    // The program's order of settings; DC coupling on both channels.
    void Settings(int16_t rateIndex, int16_t length, int16_t mask, int16_t range = 0, int16_t coupling = 1)
    {
        SET_COUNT(length);
        SET_SWEEP(rateIndex);
        SET_TRIG(0, 0, 0);
        for (int16_t c = 0; c < 2; ++c) {
            SET_VPORT(c, range);
            SET_CHANS(mask);
            SET_ACDC(c, coupling);
        }
    }
    static int16_t Fastest() { return static_cast<int16_t>(DVRCONFIG(1)->sweepRateCount - 1); }
    // Arms and collects a sweep as the sweep cycle does; reads at most `chunk` pairs a time.
    static Sweep Collect(int16_t delay, size_t length, uint16_t chunk = 16384)
    {
        Sweep s;
        TRIGCAPDLY(delay);
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        std::vector<int16_t> a(chunk), b(chunk);
        while (Clock::now() < deadline && s.ch1.size() < length) {
            s.lastStatus = CHK_TRACE();
            const uint16_t n = READ_SAMPLES(a.data(), b.data(), chunk);
            s.ch1.insert(s.ch1.end(), a.begin(), a.begin() + n);
            s.ch2.insert(s.ch2.end(), b.begin(), b.begin() + n);
            if (s.lastStatus == 2 && n == 0)
                break;
            if (n == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The sweep may have completed between the status and the read that took its last
        // samples: the status is taken again once the whole sweep is here.
        if (s.ch1.size() >= length && s.lastStatus != 2)
            s.lastStatus = CHK_TRACE();
        return s;
    }
};

TEST_F(AudioBuild, ReportsTypeDWithTablesFromTheGrantedRateAndFullScale)
{
    const DriverConfig *c = Open("ramps");
    EXPECT_EQ(c->hardwareType, TRAXIS_TYPE_D);
    EXPECT_EQ(c->channelInfo & 0x1F, 2);
    EXPECT_EQ(c->triggerModeLimit, 2);
    EXPECT_EQ(c->maxSweepLength, 16384);
    EXPECT_EQ(c->reserved, 0);
    ASSERT_EQ(c->rangeCount, 8);
    const uint16_t ranges[8] = {2000, 1000, 400, 200, 100, 40, 20, 10};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c->rangeTable[i], ranges[i]) << i;
    // 48 kHz granted: from 5 s per division (100 ms a sample) to the device's own rate.
    const int32_t rates[] = {100000000, 40000000, 20000000, 10000000, 4000000, 2000000,
                             1000000,   395833,   208333,   104167,   41667,   20833};
    ASSERT_EQ(c->sweepRateCount, 12);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(c->sweepTable[i], rates[i]) << i;
    EXPECT_EQ(c->sweepTable[12], 0);
    EXPECT_EQ(c->firstBlockRate, 8); // 395833 ns streams, 208333 ns is captured whole

    // Another full scale: the gains stay, the ranges follow; a bad value says so once.
    ENDDVR();
    setenv("TRAXIS_AUDIO_FULLSCALE_MV", "1000", 1);
    c = Open("ramps");
    EXPECT_EQ(c->rangeTable[0], 1000);
    EXPECT_EQ(c->rangeTable[7], 5);
    ENDDVR();
    setenv("TRAXIS_AUDIO_FULLSCALE_MV", "2 V", 1);
    testing::internal::CaptureStderr();
    c = Open("ramps");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->rangeTable[0], 2000);
    EXPECT_NE(said.find("TRAXIS_AUDIO_FULLSCALE_MV"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

    const traxisdrv::AudioTables t44 = traxisdrv::BuildAudioTables(44100, 2000);
    EXPECT_EQ(t44.sweepNs[t44.rateCount - 1], 22676);
}

TEST_F(AudioBuild, MissingDeviceGivesTypeMinusOneAndOneLineNamingIt)
{
    testing::internal::CaptureStderr();
    const DriverConfig *c = Open("no_such_device");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->hardwareType, -1);
    ASSERT_NE(c->sweepTable, nullptr); // the program still fills its lists from them
    ASSERT_NE(c->rangeTable, nullptr);
    EXPECT_EQ(said.rfind("traxisdrv: cannot open audio capture device \"no_such_device\": ", 0), 0u)
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    Settings(static_cast<int16_t>(c->sweepRateCount - 1), 500, 3);
    TRIGCAPDLY(0);
    int16_t a[4], b[4];
    EXPECT_EQ(CHK_TRACE(), 0);
    EXPECT_EQ(READ_SAMPLES(a, b, 4), 0);
}

// Block sweeps hold the file's samples after decimation (two channels: pairs of frames
// averaged once more) and gain, clipped at the 16-bit limits.
TEST_F(AudioBuild, BlockSweepsDeliverTheFilesSamples)
{
    struct Case {
        const Wave *wave;
        int fromFastest; // 0: the device's own rate
        int16_t mask, range;
        int64_t group, rangeMv;
    } cases[] = {
        {&Ramps(), 0, 1, 0, 1, 2000},  {&Ramps(), 0, 3, 0, 2, 2000},
        {&Ramps(), 2, 1, 0, 5, 2000},  {&Ramps(), 2, 3, 0, 10, 2000},
        {&Tones(), 0, 2, 1, 1, 1000},  {&Tones(), 1, 3, 3, 4, 200},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.wave->device) + " group " + std::to_string(k.group) +
                     " range " + std::to_string(k.rangeMv));
        Open(k.wave->device);
        Settings(static_cast<int16_t>(Fastest() - k.fromFastest), 1000, k.mask, k.range);
        for (int sweep = 0; sweep < 3; ++sweep) {
            // The later sweeps come after a while without one armed, whose frames only keep
            // the filter and the averaging going: the group left open then is summed whole.
            if (sweep > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(30 * sweep));
            const Sweep s = Collect(0, 1000);
            EXPECT_EQ(s.lastStatus, 2);
            ASSERT_EQ(s.ch1.size(), 1000u);
            const Delivery d{k.group, 2000, k.rangeMv};
            EXPECT_GE(FindInWave(*k.wave, d, s.ch1, s.ch2), 0);
        }
        ENDDVR();
    }
}

TEST_F(AudioBuild, LongStreamingSweepLosesAndRepeatsNoSample)
{
    const DriverConfig *c = Open("ramps");
    const int16_t slowestBlock = c->firstBlockRate;
    const int16_t streaming = static_cast<int16_t>(slowestBlock - 1); // 19 frames a sample
    for (int16_t mask : {1, 3}) {
        SCOPED_TRACE(mask);
        Settings(streaming, 16384, mask);
        const Sweep s = Collect(0, 16384, 333);
        ASSERT_EQ(s.ch1.size(), 16384u);
        EXPECT_EQ(CHK_TRACE(), 1);
        int16_t a[8], b[8];
        EXPECT_EQ(READ_SAMPLES(a, b, 8), 0); // nothing beyond the sweep
        EXPECT_GE(FindInWave(Ramps(), {mask == 3 ? 38 : 19}, s.ch1, s.ch2), 0);
    }
}

// The sweep starts at the first sample at or past the level in the trigger's direction, on
// either source, and the delay of TRIGCAPDLY (250 us units) later.
TEST_F(AudioBuild, TriggerStartsTheSweepAtTheCrossing)
{
    Open("tones");
    struct Case {
        int16_t mode, level, source, delay;
    } cases[] = {{1, 50, 0, 0}, {2, 50, 0, 0}, {1, -30, 0, 4}, {2, -30, 0, 0},
                 {1, 20, 1, 0}, {2, 20, 1, 0}, {1, 0, 1, 2}};
    for (const Case &k : cases) {
        SCOPED_TRACE("mode " + std::to_string(k.mode) + " level " + std::to_string(k.level) +
                     " source " + std::to_string(k.source) + " delay " + std::to_string(k.delay));
        Settings(Fastest(), 600, 1);
        SET_TRIG(k.mode, k.level, k.source);
        for (int sweep = 0; sweep < 3; ++sweep) {
            const Sweep s = Collect(k.delay, 600);
            ASSERT_EQ(s.ch1.size(), 600u);
            const int64_t start = FindInWave(Tones(), {}, s.ch1, s.ch2);
            ASSERT_GE(start, 0);
            // 48 kHz: 12 samples per 250 us.
            const int64_t trigger = start - 12 * k.delay;
            const Signal &wave = k.source == 0 ? Tones().left : Tones().right;
            auto src = [&](int64_t i) { return wave((i % 960 + 960) % 960); };
            const int32_t level = (k.level * 127 / 100) * 256;
            const int32_t before = src(trigger - 1), at = src(trigger);
            if (k.mode == 1)
                EXPECT_TRUE(before < level && at >= level) << before << " " << at;
            else
                EXPECT_TRUE(before > level && at <= level) << before << " " << at;
        }
    }
}

TEST_F(AudioBuild, AcRemovesTheMeanAndDcKeepsIt)
{
    Open("offsets");
    for (int16_t coupling : {1, 0}) {
        SCOPED_TRACE(coupling);
        Settings(Fastest(), 4800, 1, 0, coupling);
        const Sweep s = Collect(0, 4800);
        ASSERT_EQ(s.ch1.size(), 4800u);
        double mean1 = 0, mean2 = 0, rms = 0;
        for (size_t i = 0; i < s.ch1.size(); ++i) {
            mean1 += s.ch1[i];
            mean2 += s.ch2[i];
        }
        mean1 /= 4800;
        mean2 /= 4800;
        for (int16_t v : s.ch1)
            rms += (v - mean1) * (v - mean1);
        rms = std::sqrt(rms / 4800);
        EXPECT_NEAR(rms, 8000 / std::sqrt(2.0), 60); // the 1 kHz tone passes either way
        if (coupling == 1) {
            EXPECT_NEAR(mean1, 8000, 2);
            EXPECT_NEAR(mean2, -6000, 1);
            EXPECT_GE(FindInWave(Offsets(), {}, s.ch1, s.ch2), 0);
        } else {
            EXPECT_NEAR(mean1, 0, 80);
            EXPECT_NEAR(mean2, 0, 80);
        }
    }
}

TEST_F(AudioBuild, AnOverrunNeverLeavesAHoleInsideASweep)
{
    GatedSource gated;
    traxisdrv::UseCaptureSource(&gated);
    const DriverConfig *c = Open("ramps");

    // Block mode: the part captured before the hole is dropped, the sweep starts afresh.
    Settings(Fastest(), 2000, 1);
    TRIGCAPDLY(0);
    gated.Allow(1500);
    ASSERT_TRUE(gated.Drained());
    EXPECT_EQ(CHK_TRACE(), 0);
    gated.Hole();
    ASSERT_TRUE(gated.Drained());
    gated.Allow(LONG_MAX / 2);
    Sweep s;
    s.ch1.resize(2000);
    s.ch2.resize(2000);
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (CHK_TRACE() != 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(READ_SAMPLES(s.ch1.data(), s.ch2.data(), 2000), 2000);
    EXPECT_GE(FindInWave(Ramps(), {}, s.ch1, s.ch2), 0);

    // Streaming: what the program has drawn stays, and the sweep ends where the hole begins.
    ENDDVR();
    gated.Shut();
    Open("ramps");
    const int16_t streaming = static_cast<int16_t>(c->firstBlockRate - 1);
    Settings(streaming, 1000, 1);
    TRIGCAPDLY(0);
    gated.Allow(300 * 19);
    std::vector<int16_t> a(1000), b(1000);
    uint16_t got = 0;
    while (got < 300 && Clock::now() < deadline)
        got = static_cast<uint16_t>(got + READ_SAMPLES(a.data() + got, b.data() + got, 1000));
    ASSERT_EQ(got, 300);
    gated.Hole();
    ASSERT_TRUE(gated.Drained());
    gated.Allow(LONG_MAX / 2);
    int16_t status = 0;
    while ((status = CHK_TRACE()) != 2 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(status, 2); // the sweep is over, short
    EXPECT_EQ(READ_SAMPLES(a.data() + got, b.data() + got, 700), 0);
    a.resize(got);
    b.resize(got);
    EXPECT_GE(FindInWave(Ramps(), {19}, a, b), 0);
    // The next sweep is whole again.
    const Sweep next = Collect(0, 1000);
    ASSERT_EQ(next.ch1.size(), 1000u);
    EXPECT_GE(FindInWave(Ramps(), {19}, next.ch1, next.ch2), 0);
    ENDDVR();
}

TEST_F(AudioBuild, ExternalTriggerSaysOnceThatSweepsStartAtOnce)
{
    Open("tones");
    Settings(Fastest(), 500, 1);
    testing::internal::CaptureStderr();
    SET_TRIG(1, 0, 2);
    SET_TRIG(2, 10, 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("external trigger"), std::string::npos) << said;
    EXPECT_EQ(Collect(0, 500).ch1.size(), 500u);
}

} // namespace

namespace {

size_t ThreadCount()
{
    size_t n = 0;
    for ([[maybe_unused]] const auto &task : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace

// The capture thread does the acquisition, so the timer only counts: no thread of its own
// wakes for that, the count follows the clock (two a millisecond), START_DELAY restarts it,
// TIMERCLK adds its two, and ENDDVR stops it where it is.
TEST_F(AudioBuild, TickCountFollowsTheClockWithoutATimerThread)
{
    // A sanitizer's runtime starts a thread of its own with the first thread made.
    std::thread([] {}).join();
    const size_t before = ThreadCount();
    Open("tones");
    EXPECT_EQ(ThreadCount(), before + 1); // the capture thread alone
    START_DELAY();
    const uint16_t fresh = CHKSTATUS();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    const uint16_t later = READ_DELAY();
    EXPECT_LT(fresh, 20);
    EXPECT_GE(later, 80);
    EXPECT_EQ(TEST_DELAY(static_cast<uint16_t>(later + 1000)), 1);
    EXPECT_EQ(TEST_DELAY(later), 0);
    const uint16_t ticked = CHKSTATUS();
    TIMERCLK(0, 0, 0, 0, 0);
    EXPECT_GE(static_cast<uint16_t>(CHKSTATUS() - ticked), 2);
    ENDDVR();
    const uint16_t stopped = CHKSTATUS();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(CHKSTATUS(), stopped);
    EXPECT_EQ(ThreadCount(), before);
}

// AC coupling is the filter's recursion run over every frame the device delivered, from the
// first: each sweep, the ones after a while with none armed too, is a stretch of the recursion
// computed here over the file, code for code.
TEST_F(AudioBuild, AcSweepsAreTheFilterRunOverEveryFrame)
{
    const Wave &w = Offsets();
    const double a = std::exp(-2.0 * std::numbers::pi * traxisdrv::kCaptureHighPassHz / 48000.0);
    const int64_t frames = 200000;
    std::vector<int16_t> filtered(static_cast<size_t>(frames));
    double in = w.left(0), out = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        double y = w.left(i) - in + a * out;
        y = std::fabs(y) < 1e-20 ? 0.0 : y;
        in = w.left(i);
        out = y;
        const auto m = static_cast<int64_t>(std::fabs(y) + 0.5);
        filtered[static_cast<size_t>(i)] =
            static_cast<int16_t>(std::clamp<int64_t>(y < 0 ? -m : m, INT16_MIN, INT16_MAX));
    }
    Open(w.device);
    Settings(Fastest(), 600, 1, 0, 0);
    int64_t last = -1;
    for (int sweep = 0; sweep < 3; ++sweep) {
        if (sweep > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const Sweep s = Collect(0, 600);
        ASSERT_EQ(s.ch1.size(), 600u);
        int64_t at = -1;
        for (int64_t o = last + 1; o + 600 <= frames && at < 0; ++o)
            if (std::equal(s.ch1.begin(), s.ch1.end(), filtered.begin() + o))
                at = o;
        EXPECT_GT(at, last) << "sweep " << sweep << " is no stretch of the recursion after the last";
        last = std::max(at, last);
    }
}
