// The chemical-noise smoothing (filter type 10) as the annotation runs it on time-of-flight
// spectra, on synthetic peptide spectra of 1e5 and 1e6 points: points per second, against
// a plain loop doing the same arithmetic (ChemicalNoiseWaves of RoadReference.h, its tables
// of cos and sin made before timing): for every segment (one per nominal mass, the
// filter's lengths), the harmonic's bin summed over the segment, its level, the changed
// share of its wave added to the input and the comparison with the input point by point,
// written in mass order with the segment's noise level. The first run of a process is
// reported apart as "first_ms" and over the mean of the later runs as "first_to_warm" (the
// filter makes no transform plans, so the first run pays only for its memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "ReferenceRatio.h"
#include "RoadReference.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/Parallel.h"

using namespace VEXA::QUOR;

namespace {

using Clock = std::chrono::steady_clock;

struct Segment {
    int start, n, q;
};

// The filter's segments: one per nominal mass, q mass units long (at least 20 points).
std::vector<Segment> Segments(const CCalibrator& calibrator, int N) {
    const double m0 = calibrator.IndexToMass(0), mN = calibrator.IndexToMass(N - 1);
    double a = std::trunc(m0);
    while (a - 0.25 < m0)
        a += 1.0;
    const int K = static_cast<int>(std::trunc(mN) - 2.0 - a) + 1;
    std::vector<double> nominal(static_cast<size_t>(K)), D;
    for (int j = 0; j < K; ++j)
        nominal[static_cast<size_t>(j)] = a + j - 0.25;
    calibrator.MassToDIndex(nominal, D);
    std::vector<Segment> segments;
    for (int j = 0; j + 1 < K; ++j) {
        const double p = D[static_cast<size_t>(j + 1)] - D[static_cast<size_t>(j)];
        int q = 2;
        while (q * p < 20.0)
            q *= 2;
        const int n = static_cast<int>(std::floor(q * p + 0.5));
        if (p < 1.0 || n + 1 > N || q > n / 2)
            continue;
        const int start =
            std::min(static_cast<int>(std::floor(D[static_cast<size_t>(j)] + 0.5)), N - n - 1);
        segments.push_back({start, n, q});
    }
    return segments;
}

class Reference {
public:
    Reference(const std::vector<double>& y, std::vector<Segment> segments)
        : m_y(y), m_out(y.size()), m_noise(y.size()), m_segments(std::move(segments)) {
        for (const Segment& s : m_segments)
            m_waves.Prepare(s.n);
    }
    double operator()() {
        std::copy(m_y.begin(), m_y.end(), m_out.begin());
        for (const Segment& s : m_segments) {
            const double* in = m_y.data() + s.start;
            double re = 0.0, im = 0.0;
            m_waves.Bin(in, s.n, s.q, re, im);
            const double amp = std::hypot(re, im) / std::sqrt(double(s.n));
            const double harmonic = amp > 100.0 ? 0.5 : 0.98;
            m_back.resize(std::max(m_back.size(), static_cast<size_t>(s.n)));
            m_waves.Back(in, s.n, s.q, 1.0, harmonic, re, im, m_back.data());
            double largest = 0.0;
            for (int k = 0; k < s.n; ++k) {
                const double o = in[k], value = m_back[static_cast<size_t>(k)];
                const double out = std::fabs(o - value) >= 2.0 ? value : o;
                m_out[static_cast<size_t>(s.start + k)] = out;
                largest = std::max(largest, std::fabs(out - o));
            }
            std::fill_n(m_noise.begin() + s.start, s.n, largest);
        }
        return m_out[m_out.size() / 2] + m_noise[m_noise.size() / 2];
    }

private:
    const std::vector<double>& m_y;
    std::vector<double> m_out, m_noise, m_back;
    std::vector<Segment> m_segments;
    suite::bench::ChemicalNoiseWaves m_waves;
};

void BM_ChemicalNoise(benchmark::State& state) {
    suite::test::PeptideSpectrumOptions options;
    options.points = static_cast<int32_t>(state.range(0));
    SetWorkerCount(static_cast<int>(state.range(1)));
    state.counters["workers"] = WorkerCount();
    const suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    CChemNoiseParameter parameter;
    parameter.Set_DaAnalysisWidth(5);
    parameter.Set_Calibrator(s.calibrator);
    std::vector<double> y;
    double warmSeconds = 0.0;
    bool warm = false;
    const auto smooth = [&] {
        y = s.intensities; // outside the timing
        const auto start = Clock::now();
        int error = 0;
        CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH, parameter, error);
        filter.Filter(nullptr, &y, error);
        if (error != 1)
            state.SkipWithError("filter failed");
        benchmark::DoNotOptimize(y.data());
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (warm)
            warmSeconds += seconds;
        return seconds;
    };
    // The benchmark library may call this function more than once per case; the first
    // run of the first call is the one that plans.
    static std::map<int64_t, double> firstOfProcess;
    const double thisFirstMs = 1e3 * smooth();
    const double firstMs = firstOfProcess.emplace(state.range(0), thisFirstMs).first->second;
    warm = true;

    Reference reference(s.intensities,
                        Segments(s.calibrator, static_cast<int>(s.intensities.size())));
    double checksum = 0.0;
    suite::bench::RunAgainstReference(state, static_cast<int64_t>(s.intensities.size()), smooth,
                                      [&] { checksum += reference(); });
    benchmark::DoNotOptimize(checksum);
    SetWorkerCount(0);
    suite::bench::ReportFirstRun(state, firstMs, warmSeconds);
}

} // namespace

BENCHMARK(BM_ChemicalNoise)->Apply(suite::bench::FirstRunCases);
