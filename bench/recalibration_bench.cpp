// Automatic recalibration against reference masses: one run of the recalibration control
// (reference mode 3, five damped passes, the checks of every pass) on a TOF spectrum's
// calibrants whose calibration is 200 ppm off. The reference loop does the arithmetic a
// run cannot do without, the same number of times: per pass the nearest-reference search
// of every measured mass, the masses to flight times, a least-squares line of time over
// the root of the reference masses, and every mass through the new law. Throughput is in
// recalibrations; the counter ratio = control / reference.
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ReCalibrationControl.h"

#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::CReCalibrationControl;
using VEXA::QUOR::CTOFCalibrationConstants;
using suite::bench::RunAgainstReference;

CTOFCalibrationConstants Constants(double c1, double c2) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = 12.5;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

void Recalibration(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const CCalibrator truth(Constants(1108033.24, 0.3));
    const CCalibrator starting(Constants(1108033.24 * (1.0 + 200e-6), 0.3004));
    std::vector<double> references(n), measured(n);
    for (int i = 0; i < n; ++i) {
        references[i] = 800.0 + 2700.0 * i / (n - 1) + 0.37 * (i % 3);
        measured[i] = starting.RawToMass(truth.MassToRaw(references[i]));
    }
    CReCalibrationControl control;
    control.Set_ProteinProjectionMode(CReCalibrationControl::ENUM_PROJECTION_MODE(0));
    control.Set_ReferenceMasses(CReCalibrationControl::PRIMARY_REFERENCES, references);
    const auto mode = CReCalibrationControl::RECAL_REFERENCES;
    std::vector<double> masses, times(n), roots(n), out(n);
    CCalibrator calibrator(starting);
    double sink = 0.0;
    const double a = std::sqrt(1e12 / 1108033.24);
    RunAgainstReference(
        state, 1,
        [&] {
            masses = measured;
            calibrator = starting;
            benchmark::DoNotOptimize(control.Recalibrate(mode, masses, calibrator));
        },
        [&] {
            double t0 = 12.5, t1 = a;
            for (int pass = 0; pass < 5; ++pass) {
                double sx = 0, sy = 0, sxx = 0, sxy = 0;
                for (int k = 0; k < n; ++k) {
                    const double m = pass == 0 ? measured[k] : out[k];
                    int best = 0;
                    for (int i = 1; i < n; ++i)
                        if (std::fabs(m - references[i]) < std::fabs(m - references[best]))
                            best = i;
                    times[k] = t0 + t1 * std::sqrt(measured[k]);
                    roots[k] = std::sqrt(references[best]);
                    sx += roots[k], sy += times[k], sxx += roots[k] * roots[k],
                        sxy += roots[k] * times[k];
                }
                const double d = n * sxx - sx * sx;
                t1 = (n * sxy - sx * sy) / d;
                t0 = (sy - t1 * sx) / n;
                for (int k = 0; k < n; ++k) {
                    const double r = (times[k] - t0) / t1;
                    out[k] = r * r;
                }
            }
            sink += out[0];
            benchmark::DoNotOptimize(sink);
        });
    // The protocol text a run writes (the reference writes none), and its numbers.
    const std::string protocol = control.Get_Protocol();
    state.counters["protocol_bytes"] = static_cast<double>(protocol.size());
    state.counters["protocol_lines"] =
        static_cast<double>(std::count(protocol.begin(), protocol.end(), '\n'));
}

BENCHMARK(Recalibration)->Arg(10)->Arg(50)->UseManualTime();

} // namespace
