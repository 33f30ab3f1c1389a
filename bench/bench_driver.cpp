// SPDX-License-Identifier: GPL-3.0-or-later
// Sample pairs per second through the real link code on the emulated adapter (a block read
// of 16384 pairs, and a streamed sweep collected through the 1 ms timer), and the cost of one
// setting export that sends a command frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "driver/drvhooks.h"
#include "driver/drvstate.h"
#include "driver/adapter/portio.h"
#include "driver/traxisdrv.h"
#include "emuadapter.h"

namespace {

// The adapter build on port /2 wired to `emu`.
struct Bench {
    EmulatedAdapter emu;
    explicit Bench(int16_t loopsPerTick = 0)
    {
        traxisdrv::ResetDriver();
        traxisdrv::PortAccess access;
        access.baseAddress = [](int16_t index) -> uint16_t { return index == 1 ? 0x378 : 0; };
        access.open = [this](int16_t, uint16_t, std::string &) { return emu.Connect(); };
        traxisdrv::InstallPortAccess(access);
        DVRCONFIG(1);
        traxisdrv::State().loopsPerTick = loopsPerTick;
    }
    ~Bench()
    {
        traxisdrv::ResetDriver();
        traxisdrv::InstallPortAccess({});
    }
};

void BM_BlockRead16384(benchmark::State &state)
{
    Bench bench;
    SET_SWEEP(19);
    SET_COUNT(16384);
    std::vector<int16_t> ch1(16384), ch2(16384);
    for (auto _ : state) {
        state.PauseTiming();
        TRIGCAPDLY(0);
        state.ResumeTiming();
        if (CHK_TRACE() != 2 || READ_SAMPLES(ch1.data(), ch2.data(), 16384) != 16384)
            state.SkipWithError("block read failed");
    }
    state.SetItemsProcessed(state.iterations() * 16384);
}
BENCHMARK(BM_BlockRead16384)->Unit(benchmark::kMillisecond);

void BM_StreamThroughTimer(benchmark::State &state)
{
    const uint16_t length = 6000;
    Bench bench;
    bench.emu.SetBatchSize(static_cast<uint16_t>(state.range(0)));
    SET_SWEEP(8);
    SET_COUNT(static_cast<int16_t>(length));
    STARTDVR(1);
    std::vector<int16_t> ch1(length), ch2(length);
    for (auto _ : state) {
        TRIGCAPDLY(0);
        uint16_t got = 0;
        while (got < length) {
            got = static_cast<uint16_t>(got + READ_SAMPLES(ch1.data() + got, ch2.data() + got,
                                                           static_cast<uint16_t>(length - got)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ENDDVR();
    state.SetItemsProcessed(state.iterations() * length);
}
BENCHMARK(BM_StreamThroughTimer)->Arg(16)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: loop passes per timer period (0: the delays are empty, only the port accesses).
void BM_SettingFrame(benchmark::State &state)
{
    Bench bench(static_cast<int16_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SET_TRIG(1, 50, 1));
    state.counters["accesses/frame"] = benchmark::Counter(
        static_cast<double>(bench.emu.AccessCounts().Total()) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SettingFrame)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
