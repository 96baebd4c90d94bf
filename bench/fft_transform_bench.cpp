// Real transforms through the FFT facade for 2^10 .. 2^20 points: one forward and one
// backward transform per iteration (split half-complex vectors in and out). The reference
// runs the same two FFTW transforms directly on aligned arrays, without the facade's
// copies and layout conversion. Items are points; the counter ratio = facade time /
// reference time of the same run. A second benchmark makes a fresh facade per transform.
#include <benchmark/benchmark.h>

#include <fftw3.h>

#include <chrono>
#include <random>
#include <vector>

#include "toolbox/numerics/FFT.h"

using namespace VEXA::QUOR;

namespace {

using Clock = std::chrono::steady_clock;

void BM_RealForwardBackward(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::mt19937 random(7);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    std::vector<double> input(static_cast<size_t>(n));
    for (double& v : input)
        v = uniform(random);

    CFFT fft;
    std::vector<double> re, im, out;
    int error = 0;
    fft.RealForward(n, &input, &re, &im, error); // plans made before timing
    fft.RealBackward(n, &re, &im, &out, error);

    double* a = fftw_alloc_real(static_cast<size_t>(n));
    double* b = fftw_alloc_real(static_cast<size_t>(n));
    double* c = fftw_alloc_real(static_cast<size_t>(n));
    const fftw_plan forward = fftw_plan_r2r_1d(n, a, b, FFTW_R2HC, FFTW_ESTIMATE);
    const fftw_plan backward = fftw_plan_r2r_1d(n, b, c, FFTW_HC2R, FFTW_ESTIMATE);
    std::copy(input.begin(), input.end(), a);

    double facadeSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        fft.RealForward(n, &input, &re, &im, error);
        fft.RealBackward(n, &re, &im, &out, error);
        benchmark::DoNotOptimize(out.data());
        const auto middle = Clock::now();
        fftw_execute_r2r(forward, a, b);
        fftw_execute_r2r(backward, b, c);
        benchmark::DoNotOptimize(c);
        const auto end = Clock::now();
        const double facadeTime = std::chrono::duration<double>(middle - start).count();
        facadeSeconds += facadeTime;
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(facadeTime);
    }
    if (error != 1)
        state.SkipWithError("transform failed");
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ratio"] = referenceSeconds > 0.0 ? facadeSeconds / referenceSeconds : 0.0;
    fftw_destroy_plan(forward);
    fftw_destroy_plan(backward);
    fftw_free(a);
    fftw_free(b);
    fftw_free(c);
}

} // namespace

// A fresh facade per backward transform, as the isotope distributions use it: the
// process-wide plan cache makes this a lookup instead of a planning. Reference: the same
// backward transform on an existing FFTW plan.
void BM_FreshFacadeBackward(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const size_t h = static_cast<size_t>(n / 2 + 1);
    std::vector<double> re(h, 1.0), im(h, 0.5), out;
    int error = 0;
    {
        CFFT warm;
        warm.RealBackward(n, &re, &im, &out, error);
    }
    double* b = fftw_alloc_real(static_cast<size_t>(n));
    double* c = fftw_alloc_real(static_cast<size_t>(n));
    const fftw_plan backward = fftw_plan_r2r_1d(n, b, c, FFTW_HC2R, FFTW_ESTIMATE);
    double facadeSeconds = 0.0, referenceSeconds = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        {
            CFFT fft;
            fft.RealBackward(n, &re, &im, &out, error);
            benchmark::DoNotOptimize(out.data());
        }
        const auto middle = Clock::now();
        std::copy(re.begin(), re.end(), b);
        fftw_execute_r2r(backward, b, c);
        benchmark::DoNotOptimize(c);
        const auto end = Clock::now();
        const double facadeTime = std::chrono::duration<double>(middle - start).count();
        facadeSeconds += facadeTime;
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(facadeTime);
    }
    if (error != 1)
        state.SkipWithError("transform failed");
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ratio"] = referenceSeconds > 0.0 ? facadeSeconds / referenceSeconds : 0.0;
    fftw_destroy_plan(backward);
    fftw_free(b);
    fftw_free(c);
}

BENCHMARK(BM_RealForwardBackward)->RangeMultiplier(2)->Range(1 << 10, 1 << 20)->UseManualTime();
BENCHMARK(BM_FreshFacadeBackward)->RangeMultiplier(4)->Range(1 << 8, 1 << 14)->UseManualTime();
