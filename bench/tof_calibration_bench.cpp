// Mass axis of a whole TOF spectrum through the calibrator: the vector index-to-mass
// conversion (index -> flight time -> mass by the cancellation-free root) and the vector
// mass-to-time conversion. Each benchmark runs the calibrator and a plain reference loop
// doing the same arithmetic on the same data in turn (the index-to-mass one is the road's
// mass-axis reference, TofMassAxisReference), reports the calibrator's throughput
// in points and the counter ratio = calibrator / reference.
#include "toolbox/calibration/Calibrator.h"

#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::CTOFCalibrationConstants;

using suite::bench::RunAgainstReference;

CTOFCalibrationConstants Constants() {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = 12.5;
    k.c1 = 1108033.24;
    k.c2 = 0.3;
    k.m_calibMode = 2;
    return k;
}

void IndexToMass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const CTOFCalibrationConstants k = Constants();
    const CCalibrator cal(k);
    std::vector<int> indices(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        indices[static_cast<size_t>(i)] = i;
    std::vector<double> masses, reference(indices.size());
    RunAgainstReference(
        state, n,
        [&] {
            cal.IndexToMass(indices, masses);
            benchmark::DoNotOptimize(masses.data());
        },
        [&] {
            suite::bench::TofMassAxisReference(k, indices.size(), reference);
            benchmark::DoNotOptimize(reference.data());
        });
}

void MassToRaw(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const CTOFCalibrationConstants k = Constants();
    const CCalibrator cal(k);
    std::vector<double> masses(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        masses[static_cast<size_t>(i)] = 100.0 + 0.1 * i;
    std::vector<double> raw, reference(masses.size());
    RunAgainstReference(
        state, n,
        [&] {
            cal.MassToRaw(masses, raw);
            benchmark::DoNotOptimize(raw.data());
        },
        [&] {
            const double scale = 1e12 / k.c1;
            for (size_t i = 0; i < masses.size(); ++i) {
                const double m = masses[i], a = std::fabs(m);
                reference[i] = k.c0 + a * k.c2 + (m < 0.0 ? -1.0 : 1.0) * std::sqrt(a * scale);
            }
            benchmark::DoNotOptimize(reference.data());
        });
}

} // namespace

BENCHMARK(IndexToMass)->Arg(100000)->UseManualTime();
BENCHMARK(MassToRaw)->Arg(100000)->UseManualTime();
