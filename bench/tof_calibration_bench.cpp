// Mass axis of a whole TOF spectrum through the calibrator: the vector index-to-mass
// conversion (index -> flight time -> mass by the cancellation-free root), the vector
// mass-to-time conversion, and the whole axes of the road (the index range at open, an
// axis moved onto a new calibration) on one worker and on all. Each benchmark runs the
// calibrator and a plain reference loop doing the same arithmetic on the same data in turn
// (the index-to-mass one is the road's mass-axis reference, TofMassAxisReference), reports
// the calibrator's throughput in points and the counter ratio = calibrator / reference.
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Parallel.h"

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

// The reference loops of the whole axes: the law written out one value at a time, as a
// plain loop would compute it (the single conversions' scale for the recalibration).
double RootMass(double d, double a, double c2) {
    const double D = a * a + 4.0 * c2 * d;
    if (!(D > 0.0))
        return 0.0;
    const double x = 2.0 * d / (a + std::sqrt(D));
    return (x < 0.0 ? -1.0 : 1.0) * x * x;
}

// The mass axis of a spectrum of n points at open: the index range to masses, on one
// worker (second argument 1) or all.
void IndexRangeToMass(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VEXA::QUOR::SetWorkerCount(static_cast<int>(state.range(1)));
    const CTOFCalibrationConstants k = Constants();
    const CCalibrator cal(k);
    std::vector<double> masses, reference(static_cast<size_t>(n));
    RunAgainstReference(
        state, n,
        [&] {
            cal.IndexToMass(0, n - 1, masses);
            benchmark::DoNotOptimize(masses.data());
        },
        [&] {
            const double a = std::sqrt(1.0 / (k.c1 * 1e-12));
            for (int i = 0; i < n; ++i)
                reference[static_cast<size_t>(i)] =
                    RootMass(k.m_timebase * (i + 0.0) + k.m_delay - k.c0, a, k.c2);
            benchmark::DoNotOptimize(reference.data());
        });
    state.counters["workers"] = VEXA::QUOR::WorkerCount();
    VEXA::QUOR::SetWorkerCount(0);
}

// A spectrum's mass axis moved onto a new calibration (the road's calibrate step, per
// spectrum): each mass to its flight time under the old law and back under the new one.
void RecalibrateAxis(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    VEXA::QUOR::SetWorkerCount(static_cast<int>(state.range(1)));
    const CTOFCalibrationConstants k = Constants();
    CTOFCalibrationConstants moved = k;
    moved.c1 *= 1.0 + 2e-4;
    moved.c2 = 0.3004;
    const CCalibrator from(k), to(moved);
    std::vector<double> axis;
    from.IndexToMass(0, n - 1, axis);
    std::vector<double> masses(axis.size()), reference(axis.size());
    RunAgainstReference(
        state, n,
        [&] {
            from.ConvertMassesTo(to, axis.data(), masses.data(), axis.size());
            benchmark::DoNotOptimize(masses.data());
        },
        [&] {
            const double a = std::sqrt(1e12 / moved.c1);
            for (size_t i = 0; i < axis.size(); ++i) {
                const double m = axis[i], abs = std::fabs(m);
                const double t =
                    k.c0 + abs * k.c2 + (m < 0.0 ? -1.0 : 1.0) * std::sqrt(abs * 1e12 / k.c1);
                reference[i] = RootMass(t - moved.c0, a, moved.c2);
            }
            benchmark::DoNotOptimize(reference.data());
        });
    state.counters["workers"] = VEXA::QUOR::WorkerCount();
    VEXA::QUOR::SetWorkerCount(0);
}

} // namespace

BENCHMARK(IndexToMass)->Arg(100000)->UseManualTime();
BENCHMARK(MassToRaw)->Arg(100000)->UseManualTime();
BENCHMARK(IndexRangeToMass)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->UseManualTime();
BENCHMARK(RecalibrateAxis)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->UseManualTime();
