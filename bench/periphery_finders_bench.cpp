// The enhanced sum (5) and centroid-type (6) peak finders on a synthetic spectrum (1e5 and
// 1e6 points, a Gaussian every 250 points, noise): points per second, each against a plain
// loop doing the arithmetic of its pass over the points.
//
// Strategy 5 is measured as its sum run, as the finder drives it: the ring of window sums,
// the difference of two windows against the slope threshold, the following of each
// candidate with the crossing and edge tests, and at every detection the amplitude, the
// artifact test, the row and the model subtraction over the ring. The run's model takes
// absolute window sums for peak signal, so on a spectrum whose offset is not removed
// (second argument 20: the raw spectrum, 20 plus noise of mean 4) each subtraction leaves
// the sums behind below the fresh ones ahead, the slope test re-arms and the offset itself
// is found as a detection every few points; with the offset removed, as the finder's
// baseline step leaves it (argument -4), only peaks and noise spikes are detections. The
// reference does the same arithmetic per point and per detection on plain arrays, and
// must find the same rows. Its area and width step is the shared area service, measured
// on its own.
//
// Strategy 6: the whole detection against the lowest value (the centroids' baseline) and
// the walk of the running maximum and minimum with their noise confirmation; the
// centroid of each peak is the shared centroid service and not repeated in the reference.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ReferenceRatio.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/peaks/EnhSumPeakFinderImp.h"
#include "toolbox/peaks/YombaFinderImp.h"

using namespace VEXA::QUOR;

namespace {

std::vector<double> Spectrum(int n, double offset = 20.0) {
    std::vector<double> y(static_cast<size_t>(n));
    uint32_t state = 12345u;
    for (int i = 0; i < n; ++i) {
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 24) / 32.0; // 0 .. 8
        const double d = (i % 250) - 125.0;
        y[static_cast<size_t>(i)] = offset + noise + 400.0 * std::exp(-d * d / 18.0);
    }
    return y;
}

CCalibrator Calibrator() {
    CLinearCalibrationConstants k;
    k.c0 = 100.0;
    k.c1 = 0.001;
    k.m_calibMode = 1;
    CCalibrator calibrator(CCalibrator::STRATEGY_LINEAR);
    calibrator.SetCalibConstants(k);
    return calibrator;
}

// The rows the reference finds: position and intensity.
struct ReferenceRows {
    std::vector<double> index, mass, intensity, sn;
    void Clear() {
        index.clear();
        mass.clear();
        intensity.clear();
        sn.clear();
    }
};

// The sum run's arithmetic on plain arrays: linear masses c0 + c1 x, a constant noise and
// no limits but the signal-to-noise threshold (what the benchmark's run is given).
size_t ReferenceRun(const double* v, int n, const CModelConstantsBuffer& c, double K, double noise,
                    double threshSN, double c0, double c1, std::vector<double>& ringBuffer,
                    ReferenceRows& rows) {
    const int w = c.m_nSWidth, H = c.m_nSubtractionHalfWidth, m = c.m_nRingBufferIndexMask;
    const int sec = c.m_nSecondaryCoreOffset, core = c.m_nCoreOffset, edge = c.m_nEdgeOneOffset;
    double* ring = ringBuffer.data();
    std::fill(ring, ring + m + 1, 0.0);
    double partial = 0.0;
    for (int i = 0; i < w; ++i) {
        ring[(m + 1 - w + i) & m] = partial;
        partial += v[i];
    }
    double s = 0.0;
    for (int k = 0; k < w; ++k)
        s += v[k];
    ring[0] = s;
    for (int j = 0; j < H; ++j) {
        s += v[j + w] - v[j];
        ring[(j + 1) & m] = s;
    }
    const int L = (n - 1) - H - w - 1;
    double lastPosition = -10000.0, lastAmplitude = 0.0;
    int p = H, a = 0;
    double D = 0.0;
    auto step = [&] {
        ++p;
        s += v[p - 1 + w] - v[p - 1];
        ring[p & m] = s;
        ++a;
        D = ring[a & m] - ring[(a - w - 1) & m];
    };
    auto evaluate = [&](double A, int i, double t) {
        const double x = i - t;
        const int k = static_cast<int>(x - lastPosition + 0.5);
        if (k < H) {
            if (k < 0)
                return;
            const double residue = (c.m_pCentralizedSums[c.m_nAnchorMinusSecondaryCoreOffset + k] +
                                    c.m_pCentralizedSums[c.m_nAnchorMinusCoreOffset + k]) *
                                   c.m_dArtifactLevel * lastAmplitude;
            if (residue > A || !(A > 0.0))
                return;
        }
        lastPosition = x, lastAmplitude = A;
        const double I = A * c.m_dIntensityToAreaSum;
        if (I / noise > threshSN) {
            rows.index.push_back(x);
            rows.mass.push_back(c0 + c1 * x);
            rows.intensity.push_back(I);
            rows.sn.push_back(I / noise);
        }
        // The model subtraction, bounded by the sums left and right of the peak.
        const double SL =
            ring[(i + c.m_nAreaLeftOffset) & m] + ring[(i + c.m_nSecondaryAreaLeftOffset) & m];
        const double SR =
            ring[(i + c.m_nAreaRightOffset) & m] + ring[(i + c.m_nSecondaryAreaRightOffset) & m];
        const double g = 1.0 - t * (t - 1.0) * c.m_dGammaIntegral;
        double o = g * A;
        if (o * c.m_dLeftAreaSumToAreaSum - SL > c.m_dMaxBufferResiduum)
            o = SL * c.m_dAreaSumToLeftAreaSum;
        if (o * c.m_dRightAreaSumToAreaSum - SR > c.m_dMaxBufferResiduum)
            o = SR * c.m_dAreaSumToRightAreaSum;
        const double F = o / g * c.m_dPeakSumToAreaSum *
                         std::exp(t * ((t - 1.0) * c.m_dAlphaSum + c.m_dLogS13oneS13zero));
        const int J = i + core;
        if (!(ring[(J + 1) & m] > 0.0) || !(ring[(J - 1) & m] > 0.0))
            return;
        ring[J & m] -= F;
        double y = F, f = std::exp(2.0 * c.m_dAlphaSum * t) * c.m_dFwdFactor;
        for (int j = J + 1; j <= i + H; ++j) {
            y *= f;
            f *= c.m_dProgressionFactor;
            double& b = ring[j & m];
            b = y > b ? 0.0 : b - y;
        }
        y = F, f = std::exp(-2.0 * c.m_dAlphaSum * t) * c.m_dBwdFactor;
        for (int j = J - 1; j >= i - 2 * w; --j) {
            y *= f;
            f *= c.m_dProgressionFactor;
            double& b = ring[j & m];
            b = y > b ? 0.0 : b - y;
        }
    };
    if (L < 1)
        return 0;
    for (;;) {
        step();
        if (!(D > K)) {
            if (a < L)
                continue;
            break;
        }
        const int candidate = a - 1;
        double t = 0.0, A = 0.0;
        int i = candidate;
        while (a < L) {
            const double P = D;
            step();
            if (D <= 0.0) {
                t = D - P < 0.0 ? D / (D - P) : 0.0;
                i = a - 1;
                A = (ring[(i - sec) & m] + ring[(i - core) & m]) /
                    (1.0 - (t - 1.0) * t * c.m_dGammaIntegral);
                break;
            }
            const double E = ring[(a - edge) & m];
            if (E > K) {
                const double Sc = ring[(a - sec) & m], Sf = ring[(a + core) & m];
                const double d = Sc - c.m_dk2 * Sf;
                if (d > K && Sf > K) {
                    const double r = (E - c.m_dk1 * Sc) / d;
                    if (r > c.m_dLowerEdgeRatioLimit && r < c.m_dUpperEdgeRatioLimit) {
                        const double alpha2 = (c.m_dk2 * Sf - Sc) * c.m_dq2 * c.m_dq1;
                        const double beta = (E - c.m_dk1 * c.m_dk2 * Sf) * c.m_dq2;
                        const double disc =
                            beta * beta - 4.0 * (c.m_dk1 * Sc - E) * c.m_dk2 * alpha2;
                        const double x =
                            disc > 0.0 ? (-beta - std::sqrt(disc)) / (2.0 * alpha2) : 0.0;
                        const double amp = d / (c.m_dq2 * x - c.m_dk2);
                        if (amp > 0.0) {
                            i = a;
                            t = std::log(x) / c.m_dPeakShiftExponentialFactor;
                            A = std::exp(t * ((1.0 - t) * c.m_dAlphaSum - c.m_dLogS13oneS13zero)) *
                                amp * c.m_dAreaSumToPeakSum;
                            break;
                        }
                    }
                }
            }
            if (a >= L) {
                t = 0.0, A = 0.0, i = candidate;
                break;
            }
        }
        evaluate(A, i, t);
        if (a >= L)
            break;
    }
    return rows.index.size();
}

void BM_EnhSumFinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> spectrum = Spectrum(n, static_cast<double>(state.range(1)));
    CEnhSumPeakFinderParameter p;
    p.Set_Calibrator(Calibrator());
    p.Set_Noise(4.0);
    p.Set_ThreshSN(3.0);
    p.Set_PeakWidth(0.007);
    CEnhSumPeakFinderImp finder(p);
    finder.EvaluateCoreParameter(0, n - 1);
    tagEnhSumPeakFinderCoreParameter core = finder.GetParameters().GetCoreParameter();
    core.SetDetLimit(12.0);
    core.SetSizeIn(n - 1);
    const int w = core.GetSWidth();
    CSumRun run;
    CEnhSumPeakFinderResult result;
    CFunction noise;
    int error = 0;
    noise.Init(CFunction::SPEC1D_CONST, {-1e300, 1e300}, {4.0, 4.0}, error);
    const CCalibrator calibrator = Calibrator();
    run.SetStaticParameter(core);
    const CModelConstantsBuffer constants = *run.GetModelConstants();
    std::vector<double> y, ring(static_cast<size_t>(core.GetRingBufferSize()));
    ReferenceRows rows;
    const double K = 4.0 * (w + 1) * 3.0 * 0.25;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            y = spectrum;
            result.Clear();
            run.SetStaticParameter(core);
            double seen = -1e300;
            const int code =
                run.SlideThrough(y.data(), n, 0, result, &calibrator, false, true, 0.0, noise,
                                 -1e300, 1e300, -1e300, 1e300, 4.0, 3.0, seen, -1);
            benchmark::DoNotOptimize(code);
        },
        [&] {
            y = spectrum;
            rows.Clear();
            benchmark::DoNotOptimize(
                ReferenceRun(y.data(), n, constants, K, 4.0, 3.0, 100.0, 0.001, ring, rows));
        });
    if (rows.index != result.DoubleIndex || rows.intensity != result.Intensity)
        state.SkipWithError("the reference found other rows than the run");
    state.counters["rows"] = static_cast<double>(result.DoubleIndex.size());
}

void BM_YombaFinder(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> spectrum = Spectrum(n);
    CYombaPeakFinderParameter p;
    p.Set_Calibrator(Calibrator());
    p.Set_Noise(4.0);
    int error = 0;
    CYombaFinderImp finder(p, error);
    std::vector<double> y;
    const double limit = 3.0 * 4.0;
    suite::bench::RunAgainstReference(
        state, n,
        [&] {
            y = spectrum;
            finder.Detect(nullptr, &y, error);
            benchmark::DoNotOptimize(error);
        },
        [&] {
            y = spectrum;
            const double* v = y.data();
            int lowest = 0; // the centroids' baseline
            double low = v[0];
            for (int k = 1; k < n; ++k)
                if (v[k] < low)
                    low = v[k], lowest = k;
            benchmark::DoNotOptimize(lowest);
            double top = v[0], bottom = v[0];
            bool rising = true;
            size_t found = 0;
            for (int k = 1; k < n; ++k) {
                if (rising) {
                    if (v[k] >= top)
                        top = v[k];
                    else if (top - v[k] > limit)
                        rising = false, bottom = v[k], ++found;
                } else {
                    if (v[k] < bottom)
                        bottom = v[k];
                    else if (v[k] - bottom > limit)
                        rising = true, top = v[k];
                }
            }
            benchmark::DoNotOptimize(found);
        });
}

} // namespace

BENCHMARK(BM_EnhSumFinder)
    ->Args({100000, 20})
    ->Args({1000000, 20})
    ->Args({100000, -4})
    ->Args({1000000, -4})
    ->UseManualTime();
BENCHMARK(BM_YombaFinder)->Arg(100000)->Arg(1000000)->UseManualTime();
