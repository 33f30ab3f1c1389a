// SPDX-License-Identifier: GPL-3.0-or-later
// Data files at the largest sweep, 32766 samples of two channels: writing and reading CSV
// beside numpy.savetxt and numpy.loadtxt of the same table (timed by the python of the same
// run), and writing WAV and .npy beside one write() of the same bytes.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/bytesource.h"
#include "files/datafiles.h"
#include "median_runs.h"

namespace {

// The numpy script below has this number written out in its arange call; change both together, or
// the two sides handle tables of different sizes.
constexpr size_t kRows = 32766;

std::string Scratch(const char *name)
{
    return (std::filesystem::temp_directory_path() /
            (std::string("traxis-bench-") + std::to_string(::getpid()) + "-" + name))
        .string();
}

// The table holds bare pointers into ch1 and ch2 of the same object. A copy's table would still
// point at the vectors of the original, so the sweep is handed out by reference only.
struct Sweep {
    std::vector<float> ch1, ch2;
    DataTable table;
    Sweep() : ch1(kRows), ch2(kRows)
    {
        for (size_t i = 0; i < kRows; ++i) {
            ch1[i] = static_cast<float>(3.3 * std::sin(0.0123 * static_cast<double>(i)));
            ch2[i] = static_cast<float>(0.25 * std::cos(0.071 * static_cast<double>(i)) - 0.1);
        }
        // Times are not stored as a column but follow from first and step: row 0 is at -1 ms, and
        // the last row at -0.001 + 32765 * 2.5e-7 = 0.00719125 s.
        table.first = -0.001;
        table.step = 2.5e-7;
        table.names = {"ch1_V", "ch2_V"};
        table.channels = {"CH1", "CH2"};
        table.columns = {ch1.data(), ch2.data()};
        table.rows = kRows;
    }
};

const Sweep &TheSweep()
{
    static const Sweep sweep;
    return sweep;
}

// Formatting the table and writing the file are timed together, whereas OneWrite gets its bytes
// ready made. The gap between the two is what the format costs.
void Write(benchmark::State &state, DataFormat format, const char *name)
{
    const std::string path = Scratch(name);
    std::string error;
    for (auto _ : state)
        if (!WriteDataFile(path, format, TheSweep().table, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    std::remove(path.c_str());
}

// Creating the file and one write() of `bytes`: the least any writer of them can take.
void OneWrite(benchmark::State &state, const std::string &bytes, const char *name)
{
    const std::string path = Scratch(name);
    for (auto _ : state) {
        // O_TRUNC empties the file left by the previous pass, so each write starts from length
        // zero.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        // A short write counts as a failure too, since writing fewer bytes would make the baseline
        // look faster than it is.
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("cannot write the scratch file");
            break;
        }
        ::close(fd);
    }
    std::remove(path.c_str());
}

void BM_CsvWrite(benchmark::State &state) { Write(state, DataFormat::Csv, "w.csv"); }
void BM_WavWrite(benchmark::State &state) { Write(state, DataFormat::Wav, "w.wav"); }
void BM_NpyWrite(benchmark::State &state) { Write(state, DataFormat::Npy, "w.npy"); }

void BM_WavOneWrite(benchmark::State &state)
{
    // Formatted before OneWrite starts its loop, so this work stays out of the time.
    std::string bytes, error;
    FormatWav(TheSweep().table, bytes, error);
    OneWrite(state, bytes, "o.wav");
}

void BM_NpyOneWrite(benchmark::State &state) { OneWrite(state, FormatNpy(TheSweep().table), "o.npy"); }

void BM_CsvRead(benchmark::State &state)
{
    const std::string path = Scratch("r.csv");
    std::string error;
    // The file is written once, untimed; the loop then only reads it.
    WriteDataFile(path, DataFormat::Csv, TheSweep().table, error);
    for (auto _ : state) {
        // Source, recording and notes are new in each pass, so no read finds results of the one
        // before, and opening the file is part of the time.
        FileSource source(path);
        Recording rec;
        std::vector<std::string> notes;
        if (!source.Open(error) || !ReadRecording(source, DataFormat::Csv, rec, notes, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(rec.volts[1].data());
    }
    std::remove(path.c_str());
}

// numpy's time for the same work, the median of 20 calls timed by the python of this run: the
// array is the table of the sweep, written and read as ours is (comma, one header line).
void Numpy(benchmark::State &state, const char *work)
{
    const std::string path = Scratch("numpy.csv");
    // The columns use the same formulas as Sweep, with the channels cut to float32 as there. The
    // script calls save() once before timing anything, so load finds a file even when it is the
    // only work timed. The argument `work` is pasted in as the name of one of the two lambdas.
    const std::string script =
        "import numpy, timeit, statistics\n"
        "i = numpy.arange(32766)\n"
        "a = numpy.column_stack([-0.001 + i * 2.5e-7, (3.3 * numpy.sin(0.0123 * i)).astype(numpy.float32),"
        " (0.25 * numpy.cos(0.071 * i) - 0.1).astype(numpy.float32)])\n"
        "p = \"" + path + "\"\n"
        "save = lambda: numpy.savetxt(p, a, delimiter=\",\", header=\"time_s,ch1_V,ch2_V\", comments=\"\")\n"
        "save()\n"
        "load = lambda: numpy.loadtxt(p, delimiter=\",\", skiprows=1)\n"
        "print(statistics.median(timeit.repeat(" + std::string(work) + ", number=1, repeat=20)))\n";
    const std::string scriptPath = Scratch("numpy.py");
    if (std::FILE *f = std::fopen(scriptPath.c_str(), "w")) {
        std::fputs(script.c_str(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        std::FILE *pipe = ::popen((std::string(TRAXIS_DATA_PYTHON) + " " + scriptPath).c_str(), "r");
        double seconds = 0;
        // Fails when no number could be read, for instance because python or numpy is missing, or
        // when the script ended with an error. Writing !(seconds > 0) rejects NaN as well as zero
        // and negative values.
        if (pipe == nullptr || std::fscanf(pipe, "%lf", &seconds) != 1 || ::pclose(pipe) != 0 || !(seconds > 0)) {
            state.SkipWithError("no python with numpy");
            break;
        }
        // Only the printed median is reported, so starting python, importing numpy and building
        // the array do not count. A printed 0.05 appears as 50 ms.
        state.SetIterationTime(seconds);
    }
    std::remove(path.c_str());
    std::remove(scriptPath.c_str());
}

// The string must match a lambda name in the script, here save and below load.
void BM_NumpySavetxt(benchmark::State &state) { Numpy(state, "save"); }
void BM_NumpyLoadtxt(benchmark::State &state) { Numpy(state, "load"); }

} // namespace

BENCHMARK(BM_CsvWrite)->Unit(benchmark::kMillisecond);
// UseManualTime makes the library take the time set in Numpy. One iteration is enough, as it is
// already a median of 20 calls; each further one would start python again.
BENCHMARK(BM_NumpySavetxt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NumpyLoadtxt)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WavWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WavOneWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NpyWrite)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NpyOneWrite)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    std::vector<char *> args = withMedianRuns(argc, argv, false);
    // The last element of args is not an argument and is left out of the count. Initialize then
    // takes out the flags it knows and lowers count, so whatever remains is unknown and ends the
    // program before a benchmark runs.
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
