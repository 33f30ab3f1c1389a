// Our bit-exact radix-2 transform against FFTW's single-precision complex transform (planned
// with FFTW_MEASURE) and against the plain form of the same algorithm, N = 256 ... 8192.
#include "spectrum/calcspec.h"
#include "spectrum/fft_reference.h" // tests/spectrum

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

std::vector<float> testSignal(int n, float scale)
{
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) {
        v[i] = scale * std::sin(0.37f * i) + 0.25f * std::cos(1.7f * i);
    }
    return v;
}

// The transform as compute runs it: on the calculator's own arrays, at the size in force.
void BM_Transform(benchmark::State &state)
{
    const auto m = static_cast<int16_t>(state.range(0));
    const int n = 1 << m;
    SpectrumCalculator &calc = spectrumCalculator();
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

} // namespace

BENCHMARK(BM_Transform)->DenseRange(8, 13);
BENCHMARK(BM_Fftw)->DenseRange(8, 13);
BENCHMARK(BM_PlainTransform)->DenseRange(8, 13);
BENCHMARK(BM_Compute)->DenseRange(8, 13);
