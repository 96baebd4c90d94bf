// Single-peak selection of the isotope-pattern step on segments of growing length: the
// segment cut, both deconvolutions and the maximum rules, against a plain loop that copies
// the two segments, runs the same two deconvolutions and takes the plain maximum.

#include <algorithm>
#include <vector>

#include "bench/ReferenceRatio.h"
#include "toolbox/annotation/QuilFFTMethods.h"
#include "toolbox/annotation/QuilTheoreticalPattern.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FFT.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {

// Mass on this axis is c0 + c1 * index, so with 1490.0 and 0.01 index 1000 lies at mass 1500.0.
CCalibrator LinearAxis(double c0, double c1) {
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

// The spectrum is built from the same theoretical pattern that both sides deconvolve with, so
// there is an isotope group to select. Setup stays outside the two lambdas and is not part of the
// compared work.
void BM_SinglePeakSelection(benchmark::State& state) {
    const int cnt = static_cast<int>(state.range(0));
    // The extra 2000 points leave 500 before the segment and the rest after it: for cnt 1000 the
    // segment runs from 500 to 1500 of 3000 points.
    const int n = cnt + 2000;
    const double c0 = 1490.0, c1 = 0.01;

    CPerioTab table;
    table.InitPerioTab();
    CCalibrator cal = LinearAxis(c0, c1);
    cal.SetIndexLimits(0, n - 1);
    CQuilTheoreticalPattern theory;
    theory.SetParameter(CBldBlock::kAveragine, "", 0.01);
    theory.Prepare(table);
    CQuilInputDataPattern pattern;
    pattern.charge = 1;
    theory.Compute(1500.0, 1, 0.0, pattern.massesTheory, pattern.intensitiesTheory,
                   pattern.iMostIntens);

    CTestSpectrum s(c0, c1, n);
    for (size_t k = 0; k < pattern.massesTheory.size(); ++k)
        s.AddGaussian(pattern.massesTheory[k], 1000.0 * pattern.intensitiesTheory[k], 0.02);
    s.SetNoise(1.0);
    std::vector<double> x, y;
    s.Generate(x, y);

    CQuilInputData input(table, cal);
    input.AllocateDatapoints(n);
    std::copy(y.begin(), y.end(), input.datapoints);
    std::copy(y.begin(), y.end(), input.datapoints0);
    input.patterns.assign(1, pattern);
    const int left = 500, right = left + cnt;
    // (1500 - 1490) / 0.01 is index 1000, so the search starts at 950, inside the segment and 0.5
    // mass units below 1500.
    const int start = static_cast<int>((1500.0 - c0) / c1) - 50;

    CQuilFFTMethods fft;
    CFFT reference;
    const int size = CQuilFFTMethods::TransformSize(cnt);
    double W = 0.0;
    // A width of 1.0 is 100 points at a step of 0.01. It is converted once here, so the reference
    // loop does not pay for it.
    cal.MassWidthToIndex(pattern.massesTheory.front(), 1.0, W);
    std::vector<double> seg(static_cast<size_t>(size)), seg0(static_cast<size_t>(size)), out, out0;
    int sink = 0;

    suite::bench::RunAgainstReference(
        state, cnt,
        [&] {
            // The index is read back after the call, so it is reset to give each run the same
            // start.
            input.index = start;
            sink += fft.SelectSinglePeak(input, left, right, CQuilFFTMethods::SELECT_CHARGE1, true);
            sink += input.index;
        },
        [&] {
            for (int k = 0; k < size; ++k) {
                // The transform length can run past the data; the clamp then repeats the last
                // point instead of reading beyond n - 1.
                const int i = std::min(left + k, n - 1);
                seg[static_cast<size_t>(k)] = input.datapoints[i];
                seg0[static_cast<size_t>(k)] = input.datapoints0[i];
            }
            int error = 0;
            reference.PatternDeconvolution(&seg, &pattern.intensitiesTheory, &out, W, 1, error, 2.0,
                                           2, 4, 0.5);
            reference.PatternDeconvolution(&seg0, &pattern.intensitiesTheory, &out0, W, 1, error,
                                           2.0, 2, 4, 0.5);
            int best = 20;
            // The first 20 positions are left out, and best starts at 20 so it is valid even if
            // nothing larger follows. Equal maxima keep the earliest position.
            for (int k = 20; k <= cnt; ++k)
                if (out[static_cast<size_t>(k)] > out[static_cast<size_t>(best)])
                    best = k;
            sink += best;
        });
    benchmark::DoNotOptimize(sink);
}

} // namespace

// The pattern stays near index 1000 at every size, so a larger argument only lengthens the
// segment.
BENCHMARK(BM_SinglePeakSelection)->Arg(1000)->Arg(4000)->Arg(16000)->UseManualTime();
