// SPDX-License-Identifier: GPL-3.0-or-later
// Per-sweep cost of the core: the tick that completes a block sweep (read, measure, optional
// log record), writing and reading a log record of 32766 samples, and measuring them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "acquisition/driverapi.h"
#include "acquisition/swpcycle.h"
#include "acquisition/traxidoc.h"
#include "app/startup.h"
#include "files/logfiles.h"
#include "scope/core/vcalcs.h"

namespace {

// The process id in the name keeps two benchmark processes running at the same time from writing
// to the same file. Only the path is made here; whoever writes the file also removes it.
std::string Scratch(const char *name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("traxis-bench-") + std::to_string(::getpid()) + "-" + name))
        .string();
}

// A started live document on the simulated driver; stopped again when it goes.
class LiveSession {
public:
    // A failed driver load leaves early, with doc_ still null and the reason in error_. Otherwise
    // the document has to exist and be the current one before acquisition starts, and ok_ then
    // holds the outcome of that start. The sweep length is set last, on the settings as they stand
    // after the start.
    explicit LiveSession(int16_t sweepLength)
    {
        std::string error;
        ok_ = LoadDriver("sim", error);
        if (!ok_) {
            error_ = error;
            return;
        }
        doc_ = std::make_unique<CTraxisDoc>();
        doc_->OnNewDocument();
        documentState().currentDocument = doc_.get();
        ok_ = StartAcquisition(error);
        error_ = error;
        SetSweepLength(sweepLength, doc_->sweepSettings);
    }
    // The document goes first, while the driver is still loaded. The sweep cycle and the settings
    // are shared by the whole process, so they are reset here to keep one benchmark's state, such
    // as loggingOn, out of the next.
    ~LiveSession()
    {
        doc_.reset();
        StopAcquisition();
        UnloadDriver();
        sweepCycle().Reset();
        settingsState().Reset();
    }
    // Marks the benchmark as failed with the stored reason. SkipWithError does not leave the
    // calling function, so the caller must return by itself when this gives false.
    bool Ok(benchmark::State &state)
    {
        if (!ok_)
            state.SkipWithError(error_.c_str());
        return ok_;
    }
    // Call only after Ok() has returned true: without a loaded driver there is no document to
    // refer to.
    CTraxisDoc &Doc() { return *doc_; }

private:
    bool ok_ = false;
    std::string error_;
    std::unique_ptr<CTraxisDoc> doc_;
};

void BM_CompletingTick(benchmark::State &state)
{
    LiveSession session(16384);
    if (!session.Ok(state))
        return;
    const bool logging = state.range(0) != 0;
    const std::string log = Scratch("tick.log");
    if (logging) {
        ChooseLogFileName(log); // an extension without digits: every record overwrites it
        sweepCycle().loggingOn = 1;
    }
    OnSweepTick(); // the first sweep
    for (auto _ : state) {
        // At a block rate with no hold, each tick re-arms and completes the next sweep.
        OnSweepTick();
        // Without this check, a tick that left the sweep unfinished would be timed as if it had
        // done the full work.
        if (!sweepCycle().sweepComplete) {
            state.SkipWithError("the tick did not complete a sweep");
            break;
        }
    }
    state.SetLabel(logging ? "one log record" : "no logging");
    std::remove(log.c_str());
    logFileState().Reset();
}
BENCHMARK(BM_CompletingTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The count is stored as int16_t, so n may be at most 32767. At 32766 samples channel 0 holds
// about 52 periods (628 samples each) between -100 and 100, and channel 1 about 16 between -60 and
// 60.
void FillSine(CTraxisDoc &doc, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        doc.sampleBuffers[0][i] = static_cast<int16_t>(std::lround(100 * std::sin(i * 0.01)));
        doc.sampleBuffers[1][i] = static_cast<int16_t>(std::lround(60 * std::cos(i * 0.003)));
    }
    doc.samplesRead[0] = doc.samplesRead[1] = static_cast<int16_t>(n);
}

void BM_WriteLogFile(benchmark::State &state)
{
    LiveSession session(32766);
    if (!session.Ok(state))
        return;
    FillSine(session.Doc(), 32766);
    const std::string log = Scratch("write.log");
    std::string error;
    for (auto _ : state) {
        // Chosen anew before each write, so this call is part of the measured time.
        ChooseLogFileName(log);
        if (!WriteLogFile(error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    std::remove(log.c_str());
    logFileState().Reset();
}
BENCHMARK(BM_WriteLogFile)->Unit(benchmark::kMillisecond);

void BM_ReadLogFile(benchmark::State &state)
{
    LiveSession session(32766);
    if (!session.Ok(state))
        return;
    FillSine(session.Doc(), 32766);
    const std::string log = Scratch("read.log");
    std::string error;
    ChooseLogFileName(log);
    // Written once, ahead of the loop, so that only reading is timed.
    if (!WriteLogFile(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // Each pass reads into a new document, so making and destroying it counts towards the
        // time.
        CTraxisDoc doc;
        if (ReadLogFile(doc, log, &error) != 1) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(doc.sampleBuffers[0].data());
    }
    std::remove(log.c_str());
    logFileState().Reset();
}
BENCHMARK(BM_ReadLogFile)->Unit(benchmark::kMillisecond);

void BM_Measure(benchmark::State &state)
{
    std::vector<int16_t> samples(32766);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(std::lround(100 * std::sin(i * 0.01)));
    MeasureInput in;
    // Both lengths match the array, so the measurement covers all of its samples. No driver or
    // document is needed, as MeasureSamples takes a plain pointer.
    in.sweepLength = 32766;
    in.available = 32766;
    MeasurementRecord record;
    for (auto _ : state) {
        MeasureSamples(record, samples.data(), in);
        // Counts as a use of the result, so the compiler cannot drop the measurement as dead work.
        benchmark::DoNotOptimize(record.rmsVolts);
    }
}
BENCHMARK(BM_Measure)->Unit(benchmark::kMicrosecond);

} // namespace
