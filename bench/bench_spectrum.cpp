// SPDX-License-Identifier: GPL-3.0-or-later
// Our bit-exact radix-2 transform against FFTW's single-precision complex transform (planned
// with FFTW_MEASURE, on arrays of its own) and against the plain form of the same algorithm,
// N = 256 ... 8192; at the end a table of the transform's time over FFTW's per size, as compute
// runs it and forced onto each narrower kind of vectors: medians of five alternating runs,
// unless other --benchmark_repetitions are asked for.
#include "spectrum/core/calcspec.h"
#include "spectrum/core/fft_reference.h" // tests/spectrum
#include "median_runs.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

std::vector<float> testSignal(int n, float scale)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = scale * std::sin(0.37f * i) + 0.25f * std::cos(1.7f * i);
    }
    return v;
}

// The vectors compute takes on this machine: the widest the processor has.
SpectrumCalculator::Vectors machineVectors()
{
    return SpectrumCalculator::machineVectors();
}

// The transform as compute runs it: on the calculator's own arrays, at the size in force.
void runTransform(benchmark::State &state, SpectrumCalculator::Vectors kind)
{
    const auto m = static_cast<int16_t>(state.range(0));
    const int n = 1 << m;
    SpectrumCalculator &calc = spectrumCalculator();
    if (!calc.useVectors(kind)) {
        state.SkipWithError("the processor lacks these vectors");
        return;
    }
    calc.setExponent(m);
    const std::vector<float> input = testSignal(n, 100.0f);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), calc.realPart);
        std::fill(calc.imagPart, calc.imagPart + n, 0.0f);
        calc.transform(calc.realPart, calc.imagPart, calc.fftExponent);
        benchmark::DoNotOptimize(calc.realPart);
        benchmark::DoNotOptimize(calc.imagPart);
    }
    state.SetItemsProcessed(state.iterations() * n);
    calc.useVectors(machineVectors());
}

void BM_Transform(benchmark::State &state)
{
    runTransform(state, machineVectors());
}

// The same transform forced onto the AVX2 vectors and onto the narrow (SSE) ones.
void BM_TransformWide(benchmark::State &state)
{
    runTransform(state, SpectrumCalculator::Vectors::Wide);
}

void BM_TransformNarrow(benchmark::State &state)
{
    runTransform(state, SpectrumCalculator::Vectors::Narrow);
}

void BM_PlainTransform(benchmark::State &state)
{
    const int m = static_cast<int>(state.range(0));
    const int n = 1 << m;
    const std::vector<float> input = testSignal(n, 100.0f);
    std::vector<float> re(n), im(n);
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), re.begin());
        std::fill(im.begin(), im.end(), 0.0f);
        plainTransform(re.data(), im.data(), m);
        benchmark::DoNotOptimize(re.data());
        benchmark::DoNotOptimize(im.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Fftw(benchmark::State &state)
{
    const int n = 1 << state.range(0);
    fftwf_complex *data = fftwf_alloc_complex(n);
    fftwf_plan plan = fftwf_plan_dft_1d(n, data, data, FFTW_FORWARD, FFTW_MEASURE);
    const std::vector<float> input = testSignal(n, 100.0f);
    for (auto _ : state) {
        for (int i = 0; i < n; ++i) {
            data[i][0] = input[i];
            data[i][1] = 0.0f;
        }
        fftwf_execute(plan);
        benchmark::DoNotOptimize(data);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(plan);
    fftwf_free(data);
}

// The whole spectrum of one block: scaling, window, transform, power, normalisation.
void BM_Compute(benchmark::State &state)
{
    const auto m = static_cast<int16_t>(state.range(0));
    const int n = 1 << m;
    SpectrumCalculator &calc = spectrumCalculator();
    calc.setExponent(m);
    calc.setWindow(5);
    calc.setScaling(0.0390625f, 0.0f, 1.0f);
    std::vector<int16_t> codes(n);
    for (int i = 0; i < n; ++i) {
        codes[i] = static_cast<int16_t>(100.0 * std::sin(0.37 * i));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(calc.compute(codes.data()));
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The console output, then per size the transform's time over FFTW's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            const bool median = aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (aggregate && !median)) {
                continue;
            }
            Figure &f = figures_[run.run_name.function_name][std::stoi(run.run_name.args)];
            if (median || !f.median) {
                f.ns = run.GetAdjustedRealTime() * 1e9 /
                       benchmark::GetTimeUnitMultiplier(run.time_unit);
                f.median = median;
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto &fftw = figures_["BM_Fftw"];
        // The transform as compute runs it, then forced onto the AVX2 and the SSE vectors; a
        // dash where that one was not run.
        const char *const families[] = {"BM_Transform", "BM_TransformWide", "BM_TransformNarrow"};
        std::printf("\n%6s %12s %12s %12s %12s %8s %8s %8s\n", "N", "transform", "wide", "narrow",
                    "FFTW", "ratio", "wide", "narrow");
        for (const auto &[args, ours] : figures_["BM_Transform"]) {
            const auto other = fftw.find(args);
            if (other == fftw.end()) {
                continue;
            }
            double ns[3] = {};
            for (int f = 0; f < 3; ++f) {
                const auto &figures = figures_[families[f]];
                const auto found = figures.find(args);
                ns[f] = found != figures.end() ? found->second.ns : 0.0;
            }
            std::printf("%6d", 1 << args);
            for (double t : ns) {
                t > 0.0 ? std::printf(" %9.0f ns", t) : std::printf(" %12s", "-");
            }
            std::printf(" %9.0f ns", other->second.ns);
            for (double t : ns) {
                t > 0.0 ? std::printf(" %7.2fx", t / other->second.ns) : std::printf(" %8s", "-");
            }
            std::printf("\n");
        }
        std::fflush(stdout);
    }

private:
    struct Figure {
        double ns = 0.0;
        bool median = false;
    };
    std::map<std::string, std::map<int, Figure>> figures_; // by family, then exponent
};

} // namespace

BENCHMARK(BM_Transform)->DenseRange(8, 13);
BENCHMARK(BM_TransformWide)->DenseRange(8, 13);
BENCHMARK(BM_TransformNarrow)->DenseRange(8, 13);
BENCHMARK(BM_Fftw)->DenseRange(8, 13);
BENCHMARK(BM_PlainTransform)->DenseRange(8, 13);
BENCHMARK(BM_Compute)->DenseRange(8, 13);

int main(int argc, char **argv)
{
    std::vector<char *> args = withMedianRuns(argc, argv, true);
    int count = static_cast<int>(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
