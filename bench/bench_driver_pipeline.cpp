// SPDX-License-Identifier: GPL-3.0-or-later
// The capture pipeline on what a small USB scope delivers at its top rates: two channels of
// 8-bit samples at 24 MS/s each, paced in real time, while sweeps of 16384 samples are armed,
// collected and read one after the other as the program's sweep cycle does. Reported: the
// share of one core the capture thread takes (counter cpu_percent_of_one_core), at the
// device's own rate and averaged down by three, free-running and on a software trigger, with
// DC and with the software AC coupling.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "driver/capture/pipeline.h"
#include "driver/capture/source.h"
#include "driver/drvhooks.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kFrameHz = 24e6;
constexpr unsigned kPeriod = 8192;

// Frames of two 8-bit channels (a square and a sawtooth of a few hundred samples), delivered
// as fast as a 24 MHz clock makes them; records the capture thread's processor time.
class PacedScope final : public traxisdrv::CaptureSource {
public:
    PacedScope()
    {
        frames_.resize(2 * kPeriod * 4);
        for (size_t i = 0; i < frames_.size() / 2; ++i) {
            frames_[2 * i] = static_cast<int16_t>((i / 120) % 2 ? 100 : -100);
            frames_[2 * i + 1] = static_cast<int16_t>(static_cast<int>(i % 240) - 120);
        }
    }
    bool Open(const std::string &, unsigned, std::string &) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    unsigned RateHz() const override { return 0; }
    unsigned PeriodFrames() const override { return kPeriod; }
    long Read(int16_t *frames, unsigned maxFrames, int, std::string &) override
    {
        if (delivered_ == 0)
            start_ = Clock::now();
        const unsigned n = std::min(maxFrames, kPeriod);
        const auto due = start_ + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>((delivered_ + n) / kFrameHz));
        std::this_thread::sleep_until(due);
        const size_t at = 2 * ((delivered_ / kPeriod) % 4) * kPeriod;
        std::copy_n(frames_.begin() + static_cast<long>(at), 2 * n, frames);
        delivered_ += n;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        cpuSeconds_.store(t.tv_sec + t.tv_nsec * 1e-9);
        return n;
    }
    double CpuSeconds() const { return cpuSeconds_.load(); }

private:
    std::vector<int16_t> frames_;
    uint64_t delivered_ = 0;
    Clock::time_point start_;
    std::atomic<double> cpuSeconds_{0.0};
};

// arg 0: decimation (1: 24 MS/s, 3: 8 MS/s); arg 1: trigger (0 free, 1 rising on CH 1);
// arg 2: coupling (1 DC, 0 software AC).
void BM_PipelineTwoChannels24MSps8Bit(benchmark::State &state)
{
    const uint32_t decimation = static_cast<uint32_t>(state.range(0));
    const int16_t trigger = static_cast<int16_t>(state.range(1));
    const int16_t coupling = static_cast<int16_t>(state.range(2));
    traxisdrv::ResetDriver();
    traxisdrv::CaptureTables tables;
    tables.rangeMv[0] = 8000;
    tables.rangeCount = 1;
    tables.sweepNs[0] = static_cast<int32_t>(std::lround(1e9 / kFrameHz * decimation));
    tables.decimation[0] = decimation;
    tables.rateCount = 1;
    traxisdrv::CaptureSetup setup;
    setup.twoChannelsShareRate = false;
    setup.codeBits = 8;
    setup.dropFramesAcrossSettings = true;
    traxisdrv::PipelineUseTables(tables, 0, setup);
    traxisdrv::PipelineSetCount(16384);
    traxisdrv::PipelineSetSweep(0);
    traxisdrv::PipelineSetTrigger(trigger, 0, 0);
    traxisdrv::PipelineSetChannels(3);
    for (int16_t c = 0; c < 2; ++c)
        traxisdrv::PipelineSetCoupling(c, coupling);
    PacedScope scope;
    traxisdrv::PipelineStart(&scope, "bench");
    std::vector<int16_t> a(16384), b(16384);
    long sweeps = 0;
    double cpu0 = 0.0;
    Clock::time_point t0;
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // settle
        cpu0 = scope.CpuSeconds();
        t0 = Clock::now();
        const auto end = t0 + std::chrono::seconds(3);
        while (Clock::now() < end) {
            traxisdrv::PipelineArm(0);
            while (traxisdrv::PipelineCheckTrace() != 2 && Clock::now() < end)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (traxisdrv::PipelineReadSamples(a.data(), b.data(), 16384) == 16384)
                ++sweeps;
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = scope.CpuSeconds() - cpu0;
    traxisdrv::PipelineStop();
    traxisdrv::ResetDriver();
    state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / wall;
    state.counters["sweeps_per_second"] = sweeps / wall;
}
BENCHMARK(BM_PipelineTwoChannels24MSps8Bit)
    ->ArgNames({"decimation", "trigger", "dc"})
    ->Args({1, 0, 1})
    ->Args({1, 1, 1})
    ->Args({1, 1, 0})
    ->Args({3, 1, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
