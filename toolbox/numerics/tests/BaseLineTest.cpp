/*
 * Checks the baseline filters, their parameter and result classes, and the fits and helpers
 * underneath, against spectra whose true baseline and noise are known in advance. Most cases build
 * a synthetic spectrum, pass a copy through a filter that works in place, and take input minus
 * output as the estimated baseline; the noise and the fitted curves are read from the result
 * object afterwards. A second group compares faster or parallel computations with a plain
 * reference bit for bit, so there even a changed order of summation counts as a failure. Some of
 * those cases flip static switches such as the worker count, which have to be put back before the
 * next case runs. Status 1 means success throughout.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/SpectrumDataParameter.h"
#include "toolbox/numerics/BaseLine.h"
#include "toolbox/numerics/BaseLineFilters.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/HierarchBaseLine.h"
#include "toolbox/numerics/MedFit.h"
#include "toolbox/numerics/Parallel.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"
#include "toolbox/numerics/SlidingBaseLines.h"
#include "toolbox/numerics/TestSpectrum.h"

using namespace VEXA::QUOR;

namespace {

// Standard deviation of the noise added to the synthetic spectra; most tolerances are multiples of
// it, so changing it moves the data and the limits together.
constexpr double kSigma = 2.0;

// Index i maps to mass c0 + c1 * i: with c0 = 100 and c1 = 0.01, index 100 is mass 101. The
// calibrator is returned by value, so a test that passes its address to CBaseLine keeps it in a
// local that outlives the fit.
CCalibrator Linear(double c0, double c1) {
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    cal.SetCalibConstants(k);
    return cal;
}

// Peaks on an exponentially falling baseline with constant noise; the same spectrum
// without peaks and noise is the true baseline.
struct SSynthetic {
    // The three vectors run in parallel: y holds the noisy spectrum with peaks, truth the
    // noiseless baseline at the same index.
    std::vector<double> x, y, truth;
    std::vector<double> peaks{130.0, 170.0, 210.0, 250.0};
    // The axis covers 200 mass units from 100 whatever the count, so more points mean finer steps.
    // With the default 20000 the step is 0.01 and mass m sits at index (m - 100) / 0.01, for
    // example 200 at 10000; several tests use such indices directly.
    explicit SSynthetic(int count = 20000) {
        const double step = 200.0 / count;
        CTestSpectrum spectrum(100.0, step, count);
        CTestSpectrum baseline(100.0, step, count);
        // Both baseline terms must be the same here and in the next statement, otherwise truth no
        // longer describes what lies under the peaks.
        spectrum.SetBaseline(20.0).SetDecayingBaseline(200.0, 80.0).SetNoise(kSigma);
        baseline.SetBaseline(20.0).SetDecayingBaseline(200.0, 80.0);
        for (double p : peaks)
            spectrum.AddGaussian(p, 400.0, 0.08);
        spectrum.Generate(x, y);
        truth = baseline.Signal();
    }
    // One mass unit to each side is more than twelve times the peak width parameter of 0.08, so
    // what a Gaussian leaves beyond it is negligible and the points outside can be held to the
    // noise tolerance.
    bool NearPeak(double mass) const {
        for (double p : peaks)
            if (std::fabs(mass - p) < 1.0)
                return true;
        return false;
    }
};

// Builds the filter, runs it in place on y and returns the status of the filtering itself, so
// callers can also expect a failure code. With x null the filter has no masses, and start and end
// are then indices unless a calibrator is supplied. Fetching the result must succeed even after a
// failed run; what the result then holds is for the caller to check.
int RunBaseLine(CFilterBase::E_FilterMode type, const CParameter& parameter, std::vector<double>* x,
                std::vector<double>& y, CBaseLineResult* result = nullptr) {
    int error = 0;
    CFilterBase filter(type, parameter, error);
    EXPECT_EQ(error, 1);
    filter.Filter(x, &y, error);
    if (result) {
        int status = 0;
        filter.GetResult(*result, status);
        EXPECT_EQ(status, 1);
    }
    return error;
}

// The estimated baseline (input minus output) between the peaks and away from the ends
// stays within `tolerance` of the truth, and under each peak it stays near the truth.
void ExpectBaselineFollowsTruth(const SSynthetic& s, const std::vector<double>& filtered, double lo,
                                double hi, double tolerance) {
    double worst = 0.0;
    for (size_t i = 0; i < s.x.size(); ++i) {
        // The filters write input minus baseline back, so subtracting the output from the input
        // recovers the estimated baseline, for a point outside the filtered range exactly 0.
        const double estimate = s.y[i] - filtered[i];
        if (s.x[i] < lo || s.x[i] > hi)
            continue;
        const double error = std::fabs(estimate - s.truth[i]);
        // Under a peak the check is one-sided: an estimate pulled up by the peak fails, one that
        // runs low passes. Elsewhere the deviation counts in both directions and is collected, so
        // that one message reports the worst point.
        if (s.NearPeak(s.x[i]))
            EXPECT_LT(estimate, s.truth[i] + tolerance) << "under the peak at " << s.x[i];
        else
            worst = std::max(worst, error);
    }
    EXPECT_LT(worst, tolerance);
}

} // namespace

// ---- parameters and result ----

TEST(BaseLineParameter, FlatnessAndWidthClampButCountAsSet) {
    // Each row gives the input, the setter's return value and the value stored. The setter answers
    // false when it had to change the input, yet the clamped value is kept: 1.7 is stored as 1.0,
    // and a NaN as 0.
    struct {
        double in;
        bool accepted;
        double stored;
    } cases[] = {{-0.3, false, 0.0},
                 {1.7, false, 1.0},
                 {1.0, true, 1.0},
                 {0.25, true, 0.25},
                 {std::nan(""), false, 0.0}};
    for (const auto& c : cases) {
        CMedianBaseLineParameter p;
        double value = -9.0;
        // Before the first set the getter must answer false; after it, even after a refused input,
        // it answers true. That is what separates an unset value from one that was clamped.
        EXPECT_FALSE(p.Get_Flatness(value));
        EXPECT_EQ(p.Set_Flatness(c.in), c.accepted) << c.in;
        EXPECT_TRUE(p.Get_Flatness(value));
        EXPECT_EQ(value, c.stored);
    }
    CBaseLineParameter p;
    double width = -1.0;
    // A negative width is handled like a flatness out of range: refused by the return value, but
    // stored as 0 and counted as set.
    EXPECT_FALSE(p.Set_SegmentWidth(-4.0));
    EXPECT_TRUE(p.Get_SegmentWidth(width));
    EXPECT_EQ(width, 0.0);
}

TEST(BaseLineParameter, InitialValuesAreUnsetAndRefusalsKeepTheOldValue) {
    CMedianBaseLineParameter median;
    double level = -1.0;
    EXPECT_FALSE(median.Get_MedianLevel(level));
    // A getter that answers false leaves its output alone, so the -1 put in beforehand is still
    // there. Callers can rely on this to keep a default of their own.
    EXPECT_EQ(level, -1.0);
    median.Set_MedianLevel(0.3);
    EXPECT_TRUE(median.Get_MedianLevel(level));
    EXPECT_EQ(level, 0.3);

    CHierarchBaseLineParameter hierarch;
    double factor = -1.0;
    EXPECT_FALSE(hierarch.Get_NoiseFactor(factor));
    // An enumeration value out of range is not clamped: after 2 is accepted, 0 is refused and the
    // getter still gives 2. This differs from the flatness, where a refused input replaces the
    // stored value.
    EXPECT_TRUE(hierarch.Set_CalcMode(static_cast<ENUM_HIERARCH_BASELINE_CALC_MODUS>(2)));
    EXPECT_FALSE(hierarch.Set_CalcMode(static_cast<ENUM_HIERARCH_BASELINE_CALC_MODUS>(0)));
    ENUM_HIERARCH_BASELINE_CALC_MODUS mode{};
    EXPECT_TRUE(hierarch.Get_CalcMode(mode));
    EXPECT_EQ(static_cast<int>(mode), 2);

    // The request is held by address only. The copy made below hands out the same pointer, so the
    // object has to outlive every parameter set that refers to it.
    struct SRequest : IRequest {
        bool RequestIsOK() override { return true; }
    } request;
    IRequest* got = nullptr;
    EXPECT_TRUE(hierarch.Set_IRequest(&request));
    EXPECT_TRUE(hierarch.Get_IRequest(&got));
    EXPECT_EQ(got, &request);
    CHierarchBaseLineParameter copy(hierarch);
    got = nullptr;
    EXPECT_TRUE(copy.Get_IRequest(&got));
    EXPECT_EQ(got, &request);
    // Null is refused by the return value but also clears the stored request: the getter then
    // answers false instead of giving the old pointer.
    EXPECT_FALSE(hierarch.Set_IRequest(nullptr));
    EXPECT_FALSE(hierarch.Get_IRequest(&got));

    CTraplinHistBaseLineParameter traplin;
    int order = -1;
    // The derivative order clamps at the bottom: -2 is refused, 0 is stored and counts as set.
    EXPECT_FALSE(traplin.Set_Derivative(-2));
    EXPECT_TRUE(traplin.Get_Derivative(order));
    EXPECT_EQ(order, 0);
}

TEST(BaseLineParameter, AssignmentAcrossClassesCopiesOnlyTheSharedLevels) {
    CMedianBaseLineParameter median;
    median.Set_Flatness(0.4);
    median.Set_SegmentWidth(7.0);
    median.Set_StartMass(110.0);
    median.Set_EndMass(290.0);
    median.Set_MedianLevel(0.2);
    ASSERT_TRUE(median.Set_Calibrator(Linear(100.0, 0.01)));

    // Noise factor and flatness are set first so that the assignment has something to overwrite.
    // Afterwards the noise factor must be unset and the flatness must be 0.4, not 0.9.
    CHierarchBaseLineParameter hierarch;
    hierarch.Set_NoiseFactor(3.0);
    hierarch.Set_Flatness(0.9);
    // The cast hides the concrete class, so the assignment is made from a base reference. Only the
    // levels both classes share can come across; what belongs to the target's own class is reset
    // rather than kept.
    hierarch = static_cast<const CBaseFilterParameter&>(median);
    double value = -1.0;
    EXPECT_FALSE(hierarch.Get_NoiseFactor(value));
    EXPECT_TRUE(hierarch.Get_Flatness(value)); // shared by every baseline class
    EXPECT_EQ(value, 0.4);
    EXPECT_TRUE(hierarch.Get_SegmentWidth(value));
    EXPECT_EQ(value, 7.0);
    EXPECT_TRUE(hierarch.Get_StartMass(value));
    EXPECT_EQ(value, 110.0);
    EXPECT_TRUE(hierarch.Get_EndMass(value));
    EXPECT_EQ(value, 290.0);
    CCalibrator* calibrator = nullptr;
    EXPECT_TRUE(hierarch.Get_Calibrator(calibrator));
    ASSERT_NE(calibrator, nullptr);
    // The calibrator arrived with its constants: 100 + 0.01 * 100 = 101.
    EXPECT_DOUBLE_EQ(calibrator->IndexToMass(100), 101.0);

    CMedianBaseLineParameter other;
    // Between two objects of the same class the median level is copied too, which the assignment
    // across classes above cannot do.
    other = median;
    EXPECT_TRUE(other.Get_MedianLevel(value));
    EXPECT_EQ(value, 0.2);
    // The caller owns the object Copy returns, hence the unique_ptr. Its class ID shows that the
    // concrete class survives copying through the base, which makes the downcast below valid.
    std::unique_ptr<CBaseFilterParameter> copy(median.Copy());
    EXPECT_EQ(copy->GetClassID(), CParameter::MEDIAN_BASELINE_PARAMETER);
    EXPECT_TRUE(static_cast<CMedianBaseLineParameter&>(*copy).Get_Flatness(value));
    EXPECT_EQ(value, 0.4);
}

TEST(BaseLineResult, CopiesOnlyIntoItsOwnClass) {
    CBaseLineResult result;
    result.Set_Noise(4.5);
    int error = 0;
    // A straight line through (0, 1) and (10, 21) has slope 2, so its value at 5 is 1 + 2 * 5 =
    // 11, the number expected from the copy at the end.
    CFunction line(CFunction::SPEC1D_LINEAR, {0.0, 10.0}, {1.0, 21.0}, error);
    result.Set_BaseLineFunction(line);

    // A result object of another class is refused with status 0; the -1 set beforehand proves that
    // the status is written.
    CSmoothingResult other;
    int status = -1;
    result.GetResult(other, status);
    EXPECT_EQ(status, 0);

    CBaseLineResult target;
    // The average is set in the target but not in the source. A plain merge would let the 7
    // survive; the copy has to drop it, so that a reused result object cannot show values of an
    // earlier run.
    target.Set_Average(7.0);
    result.GetResult(target, status);
    EXPECT_EQ(status, 1);
    double value = 0.0;
    EXPECT_FALSE(target.Get_Average(value)); // invalidated before the copy
    EXPECT_TRUE(target.Get_Noise(value));
    EXPECT_EQ(value, 4.5);
    CFunction out;
    ASSERT_TRUE(target.Get_BaseLineFunction(out));
    EXPECT_DOUBLE_EQ(out(5.0), 11.0);
    EXPECT_FALSE(target.Get_NoiseFunction(out));
}

// ---- the segmented median fits ----

TEST(MedianFit, FixedWidthGivesBaselineAndNoiseFunctions) {
    SSynthetic s;
    // The calibrator is made from the first two masses, so it maps indices to the same axis as
    // s.x. It has to stay alive as long as the fits that hold its address.
    const CCalibrator cal = Linear(s.x[0], s.x[1] - s.x[0]);
    const int n = static_cast<int>(s.y.size());
    // The modes are passed as numbers to cover all five noise rules with one loop; the message
    // carries the number when one of them fails.
    for (int mode : {0, 1, 2, 3, 4}) {
        CBaseLine fit(&cal);
        CFunction baseLine, noise;
        double noiseLevel = -1.0;
        ASSERT_EQ(fit.CalcBaselineMedianFit(&s.y, baseLine, noise,
                                            static_cast<ENUM_MEDIAN_BASELINE_NOISE_MODUS>(mode), n,
                                            20, 0, n - 1, noiseLevel, 0.5),
                  1)
            << mode;
        // The baseline comes back as a cubic spline and the noise as a piecewise linear function,
        // whatever the noise rule.
        EXPECT_EQ(baseLine.Get_Mode(), CFunction::SPEC1D_CUBIC_SPLINE);
        EXPECT_EQ(noise.Get_Mode(), CFunction::SPEC1D_LINEAR);
        for (double m : {150.0, 190.0, 230.0})
            EXPECT_NEAR(baseLine(m), s.truth[static_cast<size_t>((m - 100.0) / 0.01)], 3 * kSigma)
                << mode << " at " << m;
        EXPECT_GT(noiseLevel, kSigma) << mode;
        EXPECT_GT(noise(200.0), 0.0);
    }
    // On a flat baseline the deviation noise is c x sqrt(2/pi) sigma = 3 sigma / sqrt(2).
    {
        // Same start, step and count as the synthetic spectrum, so the calibrator and n above
        // serve here as well. Without slope or peaks the expected noise has a closed form.
        CTestSpectrum flat(100.0, 0.01, 20000);
        flat.SetBaseline(50.0).SetNoise(kSigma);
        std::vector<double> fx, fy;
        flat.Generate(fx, fy);
        CBaseLine fit(&cal);
        CFunction baseLine, noise;
        double noiseLevel = -1.0;
        ASSERT_EQ(fit.CalcBaselineMedianFit(&fy, baseLine, noise, MEDIAN_NOISE_DEVIATION, n, 20, 0,
                                            n - 1, noiseLevel, 0.5),
                  1);
        // With a sigma of 2 the level expected is 6 / 1.414 = 4.243, and 0.1 is allowed either
        // way. The factor c in that rule is therefore 3 sqrt(pi) / 2, about 2.659.
        EXPECT_NEAR(noiseLevel, 3.0 * kSigma / std::sqrt(2.0), 0.05 * kSigma);
        EXPECT_NEAR(baseLine(200.0), 50.0, 0.2);
    }
    // Segments crowded with peaks on a sloping baseline: the deviation rule measures the
    // peaks and the slope, the robust rule the noise alone, on the same scale.
    {
        CTestSpectrum crowded(100.0, 0.01, 20000);
        crowded.SetBaseline(50.0, 0.2).SetNoise(kSigma);
        // A peak every 0.73 mass units is one every 73 points, with heights between 100 and 700,
        // so no segment is free of peaks.
        for (double m = 101.0; m < 299.0; m += 0.73)
            crowded.AddGaussian(m, 400.0 + 300.0 * std::sin(m), 0.04);
        std::vector<double> cx, cy;
        crowded.Generate(cx, cy);
        const double truth = 3.0 * kSigma / std::sqrt(2.0);
        double deviation = 0.0, robust = 0.0;
        // Each pair couples a noise rule with the variable its level is written to, so both rules
        // see the same data and can be compared after the loop.
        for (auto [mode, out] : {std::pair{MEDIAN_NOISE_DEVIATION, &deviation},
                                 std::pair{MEDIAN_NOISE_ROBUST_DEVIATION, &robust}}) {
            CBaseLine fit(&cal);
            CFunction baseLine, noise;
            ASSERT_EQ(
                fit.CalcBaselineMedianFit(&cy, baseLine, noise, mode, n, 20, 0, n - 1, *out, 0.5),
                1);
            if (mode == MEDIAN_NOISE_ROBUST_DEVIATION) {
                for (double m : {120.0, 200.0, 280.0})
                    EXPECT_NEAR(noise(m), truth, 0.3 * truth) << m;
            }
        }
        // A third of the points lie on peaks: they lift the median level a little, and the
        // noise with it, where the plain deviation is the peaks' own.
        EXPECT_NEAR(robust, truth, 0.3 * truth);
        // The plain deviation must come out above 5 * 4.243, about 21, on the same data. This
        // guards the comparison itself: were the peaks too weak to disturb the plain rule, the
        // robust result would prove nothing.
        EXPECT_GT(deviation, 5.0 * truth) << deviation;
    }
    // Zero segments count as one; bad arguments are refused.
    CBaseLine fit(&cal);
    // The functions are reused by the calls that follow. Three nodes show that zero segments were
    // taken as one, since a fit has two nodes more than segments.
    CFunction a, b;
    double level = 0.0;
    EXPECT_EQ(
        fit.CalcBaselineMedianFit(&s.y, a, b, MEDIAN_NOISE_DEVIATION, n, 0, 0, n - 1, level, 0.5),
        1);
    std::vector<double> nodes;
    a.GetXValues(nodes);
    EXPECT_EQ(nodes.size(), 3u);
    // The count of 10 contradicts the 20000 values and the end index 19999 and is refused with
    // 701. The call after it keeps the count right and fails on the median level 1.5, which lies
    // above 1.
    EXPECT_EQ(
        fit.CalcBaselineMedianFit(&s.y, a, b, MEDIAN_NOISE_DEVIATION, 10, 1, 0, n - 1, level, 0.5),
        701);
    EXPECT_EQ(
        fit.CalcBaselineMedianFit(&s.y, a, b, MEDIAN_NOISE_DEVIATION, n, 1, 0, n - 1, level, 1.5),
        701);
}

TEST(MedianFit, VariableWidthFollowsTheBaselineAndMeasuresTheNoise) {
    SSynthetic s;
    const CCalibrator cal = Linear(s.x[0], s.x[1] - s.x[0]);
    const int n = static_cast<int>(s.y.size());
    CBaseLine fit(&cal);
    CFunction baseLine, noise;
    double noiseLevel = -1.0;
    // Here the segment width is given in mass units, 10, instead of a number of segments, and the
    // fit takes the masses as well as the intensities.
    ASSERT_EQ(fit.CalcBaselineMedianFitVar(&s.x, &s.y, baseLine, noise, MEDIAN_NOISE_DEFAULT, 10.0,
                                           0, n - 1, noiseLevel, 0.5),
              1);
    for (double m : {150.0, 190.0, 230.0, 270.0})
        EXPECT_NEAR(baseLine(m), s.truth[static_cast<size_t>((m - 100.0) / 0.01)], kSigma) << m;
    // The default rule reports three times sigma, so 6 is expected, and 1.2 either way is allowed.
    EXPECT_NEAR(noiseLevel, 3 * kSigma, 0.2 * 3 * kSigma);
    EXPECT_NEAR(noise(200.0), 3 * kSigma, 0.3 * 3 * kSigma);

    // A mode without a noise rule leaves the segment noises 0: the level becomes 1.
    EXPECT_EQ(fit.CalcBaselineMedianFitVar(&s.x, &s.y, baseLine, noise,
                                           static_cast<ENUM_MEDIAN_BASELINE_NOISE_MODUS>(5), 10.0,
                                           0, n - 1, noiseLevel, 0.5),
              1);
    EXPECT_EQ(noiseLevel, 1.0);
    // Invalid arguments.
    std::vector<double> shortX(s.x.begin(), s.x.end() - 1);
    // The end index n - 2 is valid for both vectors, so it is the difference in length between
    // masses and intensities that is refused here.
    EXPECT_EQ(fit.CalcBaselineMedianFitVar(&shortX, &s.y, baseLine, noise, MEDIAN_NOISE_DEFAULT,
                                           10.0, 0, n - 2, noiseLevel, 0.5),
              701);
    // The end index is inclusive: n is one past the last point and is refused, where n - 1 was
    // accepted above. The next call does the same for a start below 0.
    EXPECT_EQ(fit.CalcBaselineMedianFitVar(&s.x, &s.y, baseLine, noise, MEDIAN_NOISE_DEFAULT, 10.0,
                                           0, n, noiseLevel, 0.5),
              701);
    EXPECT_EQ(fit.CalcBaselineMedianFitVar(&s.x, &s.y, baseLine, noise, MEDIAN_NOISE_DEFAULT, 10.0,
                                           -1, n - 1, noiseLevel, 0.5),
              701);
}

TEST(MedianFit, SparseSegmentsGiveAZeroBaseline) {
    // Mostly zeros (the global minimum) with isolated counts: every segment is sparse.
    std::vector<double> x(2000), y(2000, 0.0);
    // Every seventh value is a count of 5, 6 or 7 in turn, the rest are 0. That makes 286 counts
    // among 2000 values, so about 86 % of the points sit at the minimum.
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        if (i % 7 == 3)
            y[i] = 5.0 + static_cast<double>(i % 3);
    }
    const CCalibrator cal = Linear(0.0, 1.0);
    CBaseLine fit(&cal);
    CFunction baseLine, noise;
    double noiseLevel = 0.0;
    ASSERT_EQ(fit.CalcBaselineMedianFitVar(&x, &y, baseLine, noise, MEDIAN_NOISE_DEFAULT, 200.0, 0,
                                           1999, noiseLevel, 0.5),
              1);
    std::vector<double> nodes;
    baseLine.GetXValues(nodes);
    ASSERT_GE(nodes.size(), 3u);
    for (double m : nodes)
        EXPECT_NEAR(baseLine(m), 0.0, 1e-12) << m;
    // 98 % level 7 against 3 x mean of maxima 18: the noise is the 98 % level minus 0.
    EXPECT_NEAR(noiseLevel, 7.0, 1e-12);
}

// ---- the filters ----

TEST(MedianBaseLine, LiesUnderThePeaksAndReportsTheNoise) {
    SSynthetic s;
    // The filter overwrites what it is given, so it gets copies; s keeps the input for the
    // comparison.
    std::vector<double> x = s.x, y = s.y;
    CMedianBaseLineParameter p;
    CBaseLineResult result;
    ASSERT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, &x, y, &result), 1);
    EXPECT_EQ(x, s.x); // the caller's masses stay as they were
    ExpectBaselineFollowsTruth(s, y, 120.0, 280.0, 3 * kSigma);
    double noise = 0.0;
    ASSERT_TRUE(result.Get_Noise(noise));
    EXPECT_NEAR(noise, 3 * kSigma, 0.2 * 3 * kSigma);
    CFunction baseLine, noiseFunction;
    EXPECT_TRUE(result.Get_BaseLineFunction(baseLine));
    EXPECT_TRUE(result.Get_NoiseFunction(noiseFunction));
    // Index 10000 is mass 200, halfway between the peaks at 170 and 210 within 10 units of each,
    // so the curve is compared where no peak can pull on it.
    EXPECT_NEAR(baseLine(200.0), s.truth[10000], kSigma);
}

TEST(MedianBaseLine, WorksOnIndicesAndSubtractsOnlyInRange) {
    SSynthetic s;
    std::vector<double> y = s.y;
    CMedianBaseLineParameter p;
    // Both bounds belong to the range: 5000 and 15000 must change, while 4999 and 15001 must keep
    // their values exactly.
    p.Set_StartMass(5000.0); // indices: no masses and no calibrator
    p.Set_EndMass(15000.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, nullptr, y), 1);
    for (size_t i : {0u, 4999u, 15001u, 19999u})
        EXPECT_EQ(y[i], s.y[i]) << i;
    EXPECT_NE(y[5000], s.y[5000]);
    EXPECT_NE(y[15000], s.y[15000]);
    EXPECT_NEAR(s.y[10000] - y[10000], s.truth[10000], 3 * kSigma);
}

TEST(MedianBaseLine, ReportsAFailedFitAndLeavesTheData) {
    SSynthetic s;
    std::vector<double> y = s.y;
    CMedianBaseLineParameter p;
    // The parameter set takes the level 1.5 without complaint in this test; the fit refuses it,
    // and its code 701 comes out of the filter unchanged. The data must be untouched and the
    // result must hold no noise.
    p.Set_MedianLevel(1.5);
    CBaseLineResult result;
    EXPECT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, nullptr, y, &result), 701);
    EXPECT_EQ(y, s.y);
    double noise = 0.0;
    EXPECT_FALSE(result.Get_Noise(noise));

    int error = 0;
    // A parameter set of another baseline class is turned down in the constructor already, with
    // 1940 in the error argument rather than an exception.
    CFilterBase filter(CFilterBase::MEDIAN_BASELINE, CConvexHullBaseLineParameter(), error);
    EXPECT_EQ(error, 1940);
}

TEST(ConvexHullBaseLine, LiesUnderThePeaksAndNearTheBaseline) {
    SSynthetic s;
    std::vector<double> x = s.x, y = s.y;
    CConvexHullBaseLineParameter p;
    ASSERT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, p, &x, y), 1);
    EXPECT_EQ(x, s.x);
    // The check runs to within one mass unit of both ends, closer than for the median baseline
    // above, which is checked from 120 to 280.
    ExpectBaselineFollowsTruth(s, y, 101.0, 299.0, 3 * kSigma);
}

// The whole series (run on the caller's own arrays) gives the doubles the same points give as
// the range of a longer series (run on copies of that range), and leaves the masses as given.
TEST(ConvexHullBaseLine, TheWholeSeriesGivesWhatTheSameRangeOfALongerOneGives) {
    SSynthetic s;
    // Leaves out the last 500 points, so the short series has 19500 points and the long one goes
    // on beyond the range under test.
    const size_t count = s.x.size() - 500;
    std::vector<double> x(s.x.begin(), s.x.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<double> y(s.y.begin(), s.y.begin() + static_cast<std::ptrdiff_t>(count));
    ASSERT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, CConvexHullBaseLineParameter(), &x, y),
              1);
    EXPECT_EQ(x,
              std::vector<double>(s.x.begin(), s.x.begin() + static_cast<std::ptrdiff_t>(count)));
    std::vector<double> longX = s.x, longY = s.y;
    CConvexHullBaseLineParameter p;
    // The bounds are the exact masses of the first and last point of the short series, so both
    // runs see the same points. The comparison is for equal doubles, without a tolerance.
    p.Set_StartMass(s.x.front());
    p.Set_EndMass(s.x[count - 1]);
    ASSERT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, p, &longX, longY), 1);
    EXPECT_EQ(
        y, std::vector<double>(longY.begin(), longY.begin() + static_cast<std::ptrdiff_t>(count)));
    // The first point past the range keeps its input value, which shows that the end bound did not
    // spill over.
    EXPECT_EQ(longY[count], s.y[count]);
}

TEST(ConvexHullBaseLine, SearchesAndSubtractsTheSameInclusiveRange) {
    SSynthetic s;
    std::vector<double> x = s.x, y = s.y;
    CConvexHullBaseLineParameter p;
    p.Set_StartMass(150.0);
    p.Set_EndMass(250.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, p, &x, y), 1);
    const CCalibrator cal = Linear(s.x[0], s.x[1] - s.x[0]);
    // The bounds are converted with the same linear calibration the axis follows, so the
    // neighbours checked below are the points just inside and just outside the range.
    const auto first = static_cast<size_t>(cal.MassToIndex(150.0));
    const auto last = static_cast<size_t>(cal.MassToIndex(250.0));
    EXPECT_EQ(y[first - 1], s.y[first - 1]);
    EXPECT_EQ(y[last + 1], s.y[last + 1]);
    EXPECT_NE(y[first], s.y[first]);
    EXPECT_NE(y[last], s.y[last]);
    // Only points away from the peaks count here; unlike the shared helper, nothing is asked of
    // the estimate under a peak.
    double worst = 0.0;
    for (size_t i = first; i <= last; ++i)
        if (!s.NearPeak(s.x[i]))
            worst = std::max(worst, std::fabs(s.y[i] - y[i] - s.truth[i]));
    EXPECT_LT(worst, 3 * kSigma);
}

TEST(ConvexHullBaseLine, ConstantSpectrumBecomesZeroForEveryFlatness) {
    for (double f : {0.0, 0.8, 1.0}) {
        std::vector<double> y(300, 42.0);
        CConvexHullBaseLineParameter p;
        p.Set_Flatness(f);
        ASSERT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, p, nullptr, y), 1);
        for (double v : y)
            ASSERT_NEAR(v, 0.0, 1e-9) << f;
    }
    // One point cannot carry a hull: the filter answers 1902. The tangential strategy further down
    // accepts a single point instead and leaves it as it is.
    std::vector<double> single{3.0};
    EXPECT_EQ(RunBaseLine(CFilterBase::CONVEXHULL_BASELINE, CConvexHullBaseLineParameter(), nullptr,
                          single),
              1902);
}

TEST(CData, SkipZeroAndSquareSmooth) {
    CData data;
    data.SetData({0, 0, 0, 4, 0});
    // Returns the last zero before the first non-zero value, not that value's own index: the 4
    // lies at index 3, so the answer is 2. Starting on a non-zero value, or on the last index,
    // gives the start back.
    EXPECT_EQ(data.SkipZeroIntens(0, 4), 2);
    EXPECT_EQ(data.SkipZeroIntens(3, 4), 3);
    EXPECT_EQ(data.SkipZeroIntens(4, 4), 4);
    data.SquareSmooth(1);
    // Ends repeat: (0+0+0)/3, (0+0+0)/3, (0+0+4)/3, (0+4+0)/3, (4+0+0)/3.
    const std::vector<double> expected{0, 0, 4.0 / 3, 4.0 / 3, 4.0 / 3};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(data.Y()[i], expected[i], 1e-12);
    EXPECT_NEAR(data.Max(), 4.0 / 3, 1e-12);
    EXPECT_EQ(data.Min(), 0.0);
    // Masses and intensities of different lengths are cut to the shorter: three masses with two
    // intensities leave two pairs.
    CData paired;
    paired.SetData({1, 2, 3}, {5, 6});
    EXPECT_EQ(paired.X().size(), 2u);
}

TEST(CData, RetToIdxLocatesAPosition) {
    // The index is that of the nearest position, so 11.4 gives 1 and 11.6 gives 2. The return
    // value measures only how far the value lies outside the axis: 0 for anything inside, and 15.5
    // - 13 = 2.5 past the end.
    CData data;
    data.SetData({10.0, 11.0, 12.0, 13.0}, {0, 0, 0, 0});
    struct {
        double value;
        int index;
        double distance;
    } cases[] = {{9.0, 0, 1.0},  {10.0, 0, 0.0}, {11.4, 1, 0.0},
                 {11.6, 2, 0.0}, {13.0, 3, 0.0}, {15.5, 3, 2.5}};
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_DOUBLE_EQ(data.RetToIdx(c.value, index), c.distance) << c.value;
        EXPECT_EQ(index, c.index) << c.value;
    }
}

TEST(MedianBaseLine, SegmentWidthSetsTheSegmentCountFromTheMeanMass) {
    SSynthetic s; // masses 100 to 300: mean 200
    struct {
        double width;
        size_t nodes; // segments + 2
    } cases[] = {{20.0, 12}, {1000.0, 3}};
    // A width of 20 gives 200 / 20 = 10 segments and so 12 nodes. A width of 1000 is larger than
    // the whole axis; one segment then remains, with 3 nodes.
    for (const auto& c : cases) {
        std::vector<double> x = s.x, y = s.y;
        CMedianBaseLineParameter p;
        p.Set_SegmentWidth(c.width);
        CBaseLineResult result;
        ASSERT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, &x, y, &result), 1) << c.width;
        CFunction baseLine;
        ASSERT_TRUE(result.Get_BaseLineFunction(baseLine));
        std::vector<double> nodes;
        baseLine.GetXValues(nodes);
        EXPECT_EQ(nodes.size(), c.nodes) << c.width;
    }
}

TEST(MedianBaseLine, UsesTheParametersCalibratorForTheRange) {
    SSynthetic s;
    std::vector<double> y = s.y;
    CMedianBaseLineParameter p;
    // No masses are passed to the filter, so only this calibrator can turn 150 and 250 into
    // indices near 5000 and 15000. The checks stand ten points outside those bounds, so an index
    // rounded by one does not matter.
    ASSERT_TRUE(p.Set_Calibrator(Linear(s.x[0], s.x[1] - s.x[0])));
    p.Set_StartMass(150.0);
    p.Set_EndMass(250.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, nullptr, y), 1);
    EXPECT_EQ(y[4990], s.y[4990]);
    EXPECT_EQ(y[15010], s.y[15010]);
    EXPECT_NEAR(s.y[10000] - y[10000], s.truth[10000], 3 * kSigma);
}

TEST(MedianBaseLine, NeverRewritesAnUnevenMassAxis) {
    SSynthetic s;
    // The quadratic term makes the steps grow: at the last point it adds about 40 mass units. Such
    // an axis cannot be reproduced by a linear calibration, so writing calibrated masses back
    // would show at once.
    std::vector<double> x(s.x.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 100.0 + 0.01 * static_cast<double>(i) + 1e-7 * static_cast<double>(i * i);
    const std::vector<double> original = x;
    std::vector<double> y = s.y;
    ASSERT_EQ(RunBaseLine(CFilterBase::MEDIAN_BASELINE, CMedianBaseLineParameter(), &x, y), 1);
    EXPECT_EQ(x, original);
    EXPECT_NE(y, s.y);
}

TEST(MedianFit, ASegmentIsSparseWhenMoreThanTenValuesAndOverAFifthSitAtTheMinimum) {
    // Indices as masses; segments of 50 mass units, the first spans indices 0 to 50.
    const CCalibrator cal = Linear(0.0, 1.0);
    // The first segment has 51 values, a fifth of which is 10.2. Twelve zeros pass both limits,
    // more than 10 and more than 10.2, while ten pass neither, so the two runs stand on either
    // side of the rule.
    for (int zeros : {10, 12}) {
        std::vector<double> x(200), y(200);
        for (size_t i = 0; i < y.size(); ++i) {
            x[i] = static_cast<double>(i);
            y[i] = 10.0 + 0.5 * static_cast<double>(i % 3);
        }
        // The zeros go to indices 1, 5, 9 and so on, up to 45 for twelve of them, so they all lie
        // in the first segment. The other values are 10, 10.5 and 11, and a median at half level
        // stays among these even with ten zeros present.
        for (int k = 0; k < zeros; ++k)
            y[static_cast<size_t>(4 * k + 1)] = 0.0;
        CBaseLine fit(&cal);
        CFunction baseLine, noise;
        double noiseLevel = 0.0;
        ASSERT_EQ(fit.CalcBaselineMedianFitVar(&x, &y, baseLine, noise, MEDIAN_NOISE_DEVIATION,
                                               50.0, 0, 199, noiseLevel, 0.5),
                  1);
        // The node of the first segment lies at its centre, 25.
        if (zeros == 12)
            EXPECT_NEAR(baseLine(25.0), 0.0, 1e-12);
        else
            EXPECT_NEAR(baseLine(25.0), 10.5, 0.5);
    }
}

TEST(BaseLineFilters, TakeTheCalibratorOfASpectrumDataSet) {
    SSynthetic s;
    std::vector<double> y = s.y;
    CMedianBaseLineParameter p;
    p.Set_StartMass(150.0); // a mass, not an index, once the calibrator is there
    int error = 0;
    // The filter is built before any calibrator is known; it comes only with the data set in the
    // Filter call below, and the start mass must be interpreted then.
    CFilterBase filter(CFilterBase::MEDIAN_BASELINE, p, error);
    CSpectrumDataParameter spectrum;
    ASSERT_TRUE(spectrum.Set_Calibrator(Linear(s.x[0], s.x[1] - s.x[0])));
    filter.Filter(nullptr, &y, spectrum, error);
    ASSERT_EQ(error, 1);
    // Point 4990 is what tells the two readings apart: taken as an index, a start of 150 would
    // have put it inside the range and changed it.
    EXPECT_EQ(y[4990], s.y[4990]);
    EXPECT_NE(y[5010], s.y[5010]);
}

// ---- sliding, tangential and histogram strategies ----

namespace {
// Every peak keeps at least half its height above the estimated baseline.
void ExpectBelowPeaks(const SSynthetic& s, const std::vector<double>& filtered) {
    for (double p : s.peaks) {
        // Adding 0.5 before the cast rounds to the nearest index; a quotient that lands just under
        // a whole number would otherwise give the point before the apex. Mass 130 is index 3000.
        const size_t i = static_cast<size_t>((p - s.x.front()) / (s.x[1] - s.x[0]) + 0.5);
        const double estimate = s.y[i] - filtered[i];
        // The limit of 200 is half the peak height of 400. The estimate is compared with the true
        // baseline and the remaining height is checked separately, so both a raised baseline and a
        // flattened peak are caught.
        EXPECT_LT(estimate, s.truth[i] + 200.0) << "peak at " << p;
        EXPECT_GT(filtered[i], 200.0) << "peak at " << p;
    }
}

// White noise around a constant level on an axis of step 1, of which only the intensities are
// returned. The seed is fixed, so two calls with the same arguments give the same series and
// results can be compared between runs.
std::vector<double> FlatNoise(int count, double offset, double sigma, unsigned seed = 7) {
    CTestSpectrum spectrum(0.0, 1.0, count);
    spectrum.SetBaseline(offset).SetNoise(sigma).SetSeed(seed);
    std::vector<double> x, y;
    spectrum.Generate(x, y);
    return y;
}
} // namespace

// Every baseline lets the peaks of the synthetic spectrum stand: at each apex the
// estimated baseline stays under the peak and more than half its height remains.
TEST(BaseLineStrategies, EveryBaselineStaysBelowThePeaks) {
    SSynthetic s;
    struct SCase {
        CFilterBase::E_FilterMode type;
        std::unique_ptr<CParameter> parameter;
    };
    // The cases own their parameter sets through the base class, since each strategy needs a class
    // of its own. The histogram strategy is not among them because it only measures noise and
    // leaves the spectrum unchanged.
    std::vector<SCase> cases;
    cases.push_back({CFilterBase::SLIDING_BASELINE, std::make_unique<CSlidingBaseLineParameter>()});
    cases.push_back(
        {CFilterBase::TANGENTIAL_BASELINE, std::make_unique<CTangentialBaseLineParameter>()});
    cases.push_back(
        {CFilterBase::HIERARCH_BASELINE, std::make_unique<CHierarchBaseLineParameter>()});
    cases.push_back({CFilterBase::MEDIAN_BASELINE, std::make_unique<CMedianBaseLineParameter>()});
    cases.push_back(
        {CFilterBase::CONVEXHULL_BASELINE, std::make_unique<CConvexHullBaseLineParameter>()});
    for (const SCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::vector<double> x = s.x, y = s.y;
        ASSERT_EQ(RunBaseLine(c.type, *c.parameter, &x, y), 1);
        ExpectBelowPeaks(s, y);
    }
}

TEST(HistogramNoise, MeasuresGaussianNoiseAtEveryDerivative) {
    // The level is 2.5 times the rms of the values inside the histogram's half-maximum
    // magnitude; for Gaussian noise that magnitude is about 1.92 sigma, the rms inside it
    // 0.862 sigma, so the level is 2.155 sigma of the noise at the measured derivative.
    // That sigma is the input's times the norm of the derivative filter's impulse response.
    for (int d : {0, 1, 2, 3}) {
        SCOPED_TRACE(d);
        // A single 1 in a row of zeros: after d derivative passes it has become the impulse
        // response of those passes. White noise is amplified by the root of the sum of its
        // squares, which is the norm formed below.
        std::vector<double> impulse(41, 0.0);
        impulse[20] = 1.0;
        CSGDerivativeParameter sg;
        sg.Set_SmoothingWidth(1);
        int error = 0;
        CFilterBase derivative(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, sg, error);
        for (int pass = 0; pass < d; ++pass)
            derivative.Filter(nullptr, &impulse, error);
        double norm = 0.0;
        for (double v : impulse)
            norm += v * v;
        // With d = 0 the impulse stays as it is, the norm is 1 and the level expected is 2.155 * 2
        // = 4.31. Higher orders only change the norm, so one formula serves all four.
        const double expected = 2.155 * kSigma * std::sqrt(norm);

        const std::vector<double> input = FlatNoise(20000, 0.0, kSigma);
        std::vector<double> y = input;
        CTraplinHistBaseLineParameter p;
        p.Set_Derivative(d);
        CBaseLineResult result;
        ASSERT_EQ(RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, p, nullptr, y, &result), 1);
        EXPECT_EQ(y, input); // measures only
        double noise = 0.0;
        ASSERT_TRUE(result.Get_Noise(noise));
        EXPECT_NEAR(noise, expected, 0.2 * expected);
    }
    // Peaks on a falling baseline do not disturb the second-derivative noise.
    SSynthetic s;
    std::vector<double> y = s.y;
    CBaseLineResult plain, peaks;
    // Pure noise with the same sigma as the synthetic spectrum, measured with the same default
    // parameters, serves as the reference; the two levels may differ by a tenth.
    std::vector<double> flat = FlatNoise(20000, 0.0, kSigma);
    RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, CTraplinHistBaseLineParameter(), nullptr, flat,
                &plain);
    RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, CTraplinHistBaseLineParameter(), nullptr, y,
                &peaks);
    double a = 0.0, b = 0.0;
    plain.Get_Noise(a);
    peaks.Get_Noise(b);
    EXPECT_NEAR(b, a, 0.1 * a);
}

TEST(HistogramNoise, ZerosFloorsAndMissingData) {
    // All zeros: an empty histogram, noise 0 unless a floor is set.
    std::vector<double> zeros(100, 0.0);
    CTraplinHistBaseLineParameter p;
    CBaseLineResult result;
    ASSERT_EQ(RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, p, nullptr, zeros, &result), 1);
    double noise = -1.0;
    ASSERT_TRUE(result.Get_Noise(noise));
    EXPECT_EQ(noise, 0.0);
    // With no value in the histogram the threshold falls back to the reciprocal of the scale, 1 /
    // 4 = 0.25, so the search still ends with a defined number.
    EXPECT_EQ(CTraplinHistBaseLineImp::GetHistMax(4.0, zeros), 0.25);
    // Both floors are set, and the larger one decides: 5 is reported for a spectrum whose measured
    // noise is 0.
    p.Set_TraplinAnalyticalNoise(3.0);
    p.Set_TraplinElectronicNoise(5.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, p, nullptr, zeros, &result), 1);
    result.Get_Noise(noise);
    EXPECT_EQ(noise, 5.0);

    // Derivative equal to the current one: no derivative pass, the scale is s^d.
    std::vector<double> y = FlatNoise(5000, 0.0, kSigma);
    CTraplinHistBaseLineParameter same;
    // The data is declared to be a second derivative already and the second is asked for, so only
    // the scale is left: width 2 to the power of 2 is 4. The other set measures the same values
    // with order 0.
    same.Set_CurrentDerivative(2);
    same.Set_Derivative(2);
    same.Set_SmoothingWidth(2);
    CTraplinHistBaseLineParameter none;
    none.Set_Derivative(0);
    CBaseLineResult r1, r2;
    RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, same, nullptr, y, &r1);
    RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, none, nullptr, y, &r2);
    double scaled = 0.0, unscaled = 0.0;
    r1.Get_Noise(scaled);
    r2.Get_Noise(unscaled);
    EXPECT_NEAR(scaled, 4.0 * unscaled,
                0.1 * 4.0 * unscaled); // the bins of 4v, the values of v, times 4

    int error = 0;
    CFilterBase filter(CFilterBase::TRAPLINHIST_BASELINE, p, error);
    // Without intensities there is nothing to measure, and the status is 1901.
    filter.Filter(nullptr, nullptr, error);
    EXPECT_EQ(error, 1901);
}

TEST(TangentialBaseLine, FlatnessZeroSubtractsTheLowerConvexHull) {
    // A convex dip with two peaks: with the window over the whole spectrum the tangent
    // points are the lower hull, every output is at or above 0 and the hull points are 0.
    const int n = 200;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = i;
        const double t = (i - 100.0) / 100.0;
        // The dip itself is convex, so every point but the two raised ones can belong to the lower
        // hull. The peaks stand at indices 50 and 150, on opposite flanks.
        y[i] = 10.0 * t * t + (i == 50 ? 30.0 : 0.0) + (i == 150 ? 20.0 : 0.0);
    }
    // The strategy is used directly instead of through the filter class because the tangents it
    // found are inspected below.
    CTangentialBaseLineImp strategy;
    std::vector<double> out = y;
    int error = 0;
    strategy.Filter(&x, &out, error);
    ASSERT_EQ(error, 1);
    // The tangents have to form an unbroken chain from the first point to the last, each starting
    // where the one before ended, with slopes that do not fall. Together these make the polygon a
    // convex one.
    const auto& tangents = strategy.GetTangentials();
    ASSERT_FALSE(tangents.empty());
    EXPECT_EQ(tangents.front().firstIndex, 0);
    EXPECT_EQ(tangents.back().secondIndex, n - 1);
    for (size_t k = 1; k < tangents.size(); ++k) {
        EXPECT_EQ(tangents[k].firstIndex, tangents[k - 1].secondIndex);
        EXPECT_GE(tangents[k].GetIncrement(), tangents[k - 1].GetIncrement() - 1e-12); // convex
    }
    for (int i = 0; i < n; ++i)
        EXPECT_GE(out[i], -1e-9) << i;
    for (const auto& t : tangents)
        EXPECT_NEAR(out[t.firstIndex], 0.0, 1e-12);
    EXPECT_NEAR(out[n - 1], 0.0, 1e-12);
    // At a peak the hull is the chord between its neighbours, which lies 10 * 0.01 * 0.01 = 0.001
    // above the parabola. The peak therefore keeps 29.999 rather than 30, well inside the
    // tolerance.
    EXPECT_NEAR(out[50], 30.0, 0.1); // the peaks stand on the hull
    EXPECT_NEAR(out[150], 20.0, 0.1);
}

TEST(TangentialBaseLine, WindowEdgeCasesAndMissingData) {
    // Flatness 1: the window is 1 % of the points, at least 10; no step is longer.
    std::vector<double> y(3000);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = std::sin(0.01 * static_cast<double>(i)) * 50.0 + static_cast<double>(i);
    CTangentialBaseLineParameter p;
    p.Set_Flatness(1.0);
    CTangentialBaseLineImp strategy;
    int error = 0;
    strategy.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    // One percent of 3000 points is a window of 30, so no tangent may span more.
    strategy.AllTangentials(y, static_cast<int>(y.size()));
    for (const auto& t : strategy.GetTangentials())
        EXPECT_LE(t.secondIndex - t.firstIndex, 30);
    // One percent of 20 points would be less than one, so the lower limit of 10 applies. The
    // second call must also replace the tangents of the first, or the loop would still see those
    // of up to 30 points.
    strategy.AllTangentials(std::vector<double>(20, 1.0), 20);
    for (const auto& t : strategy.GetTangentials())
        EXPECT_LE(t.secondIndex - t.firstIndex, 10);

    // A single point is no error here: it stays as it is, and the list of tangents is empty
    // instead of showing those of the call before.
    std::vector<double> one{5.0}, mass{1.0};
    strategy.Filter(&mass, &one, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(one[0], 5.0);
    EXPECT_TRUE(strategy.GetTangentials().empty());
    // Unlike the strategies that fall back on indices, this one needs the masses and returns 701
    // without them.
    strategy.Filter(nullptr, &one, error);
    EXPECT_EQ(error, 701);
    strategy.SetParameter(CMedianBaseLineParameter(), error);
    EXPECT_EQ(error, 1940);
}

namespace {
// Gives the sliding baseline its average, noise and averaging width, so a test does not rest on
// values guessed from the data.
CSlidingBaseLineParameter KnownStart(double average, double noise, double width) {
    CSlidingBaseLineParameter p;
    p.Set_GuessedAverage(average);
    p.Set_GuessedNoise(noise);
    p.Set_AveragingWidth(width);
    return p;
}
} // namespace

TEST(SlidingBaseLine, TracksALevelAndReportsItsStart) {
    const std::vector<double> input = FlatNoise(20000, 50.0, kSigma);
    std::vector<double> y = input;
    CBaseLineResult result;
    ASSERT_EQ(RunBaseLine(CFilterBase::SLIDING_BASELINE, CSlidingBaseLineParameter(), nullptr, y,
                          &result),
              1);
    double average = 0.0, guessed = 0.0, width = 0.0, noise = 0.0, guessedNoise = 0.0;
    ASSERT_TRUE(result.Get_Average(average));
    EXPECT_NEAR(average, 50.0, 0.5);
    ASSERT_TRUE(result.Get_GuessedAverage(guessed));
    EXPECT_NEAR(guessed, 50.0, 0.5);
    ASSERT_TRUE(result.Get_GuessedNoise(guessedNoise));
    EXPECT_GT(guessedNoise, 0.0);
    ASSERT_TRUE(result.Get_AveragingWidth(width));
    EXPECT_EQ(width, 5000.0);
    ASSERT_TRUE(result.Get_Noise(noise));
    // The noise has no closed value here, so it is only bounded: above 0 and below 1.1 times three
    // sigma, which is 6.6.
    EXPECT_GT(noise, 0.0);
    EXPECT_LT(noise, 3.0 * kSigma * 1.1);
    for (size_t i = 0; i < y.size(); i += 997) // distances to a baseline near 50
        EXPECT_NEAR(y[i], input[i] - 50.0, 1.0) << i;

    // The flatness sets the averaging width: 20000 points / 15 segments < 5000.
    CSlidingBaseLineParameter flat;
    // 20000 points over 15 segments would be about 1333, less than 5000, so the width reported is
    // still 5000. The minimal noise of 100 lies far above the true noise, to show that the guess
    // in the result is the raw one.
    flat.Set_Flatness(0.14);
    flat.Set_MinimalNoise(100.0);
    y = input;
    ASSERT_EQ(RunBaseLine(CFilterBase::SLIDING_BASELINE, flat, nullptr, y, &result), 1);
    result.Get_AveragingWidth(width);
    EXPECT_EQ(width, 5000.0);
    result.Get_GuessedNoise(noise);
    EXPECT_LT(noise, 100.0); // the guess is reported before the bound
}

TEST(SlidingBaseLine, ContinuesOnGrowingDataLikeOneRun) {
    const std::vector<double> input = FlatNoise(3000, 10.0, kSigma, 3);
    // The start values are given, because a guess made from the first 1000 points could differ
    // from one made from all 3000, and the two ways could then not be compared for equality.
    const CSlidingBaseLineParameter p = KnownStart(10.0, kSigma, 300.0);
    int error = 0;
    CFilterBase whole(CFilterBase::SLIDING_BASELINE, p, error);
    std::vector<double> once = input;
    whole.Filter(nullptr, &once, error);
    ASSERT_EQ(error, 1);

    CSldBaseLineImp growing;
    growing.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    // The -99 marks outputs that have not been written: after the first call, which ends at 999
    // inclusive, output 1000 must still hold it.
    std::vector<double> data = input, out(input.size(), -99.0);
    growing.IterativeFilter(nullptr, &data, &out, 0, 999, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(out[1000], -99.0);
    // A second call with the same end must not feed the points through again. The strategy carries
    // its state from call to call, so processing them twice would spoil the comparison below.
    growing.IterativeFilter(nullptr, &data, &out, 0, 999, error); // nothing new
    // The first index is 0 again, but the run goes on behind the last point already done. The
    // result equals the single run exactly, double for double.
    growing.IterativeFilter(nullptr, &data, &out, 0, 2999, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(out, once);
    EXPECT_EQ(data, input); // an output vector of its own leaves the data

    // A new parameter set starts afresh; bad ranges and vectors are refused.
    growing.SetParameter(p, error);
    std::vector<double> again(input.size());
    growing.IterativeFilter(nullptr, &data, &again, 0, 2999, error);
    EXPECT_EQ(again, once);
    std::vector<double> shorter(10);
    // The rows are an end one past the data, a start past the data, a start above the end, and an
    // output vector of 10 values that cannot hold index 10.
    for (auto [first, last, output] :
         std::vector<std::tuple<unsigned, unsigned, std::vector<double>*>>{
             {0, 3000, nullptr}, {3000, 3000, nullptr}, {20, 10, nullptr}, {0, 10, &shorter}}) {
        int status = 1;
        growing.IterativeFilter(nullptr, &data, output, first, last, status);
        EXPECT_EQ(status, 701) << first << " " << last;
    }
    int status = 1;
    // Missing data has a code of its own, 700, apart from the 701 for bad ranges.
    growing.IterativeFilter(nullptr, nullptr, nullptr, 0, 0, status);
    EXPECT_EQ(status, 700);
}

TEST(SlidingBaseLine, NoiseToZeroAndIdenticalValues) {
    // Only points above the upper band keep their (positive) distance: the peaks and the
    // upper tail of the noise.
    std::vector<double> y = FlatNoise(2000, 10.0, kSigma, 5);
    // The two raised points stand 50 and 40 sigma above the level, so they must keep nearly their
    // full height: more than 90 of 100 and more than 70 of 80.
    y[700] += 100.0;
    y[1400] += 80.0;
    CSlidingBaseLineParameter p = KnownStart(10.0, kSigma, 500.0);
    p.Set_NoiseToZero(true);
    ASSERT_EQ(RunBaseLine(CFilterBase::SLIDING_BASELINE, p, nullptr, y), 1);
    EXPECT_GT(y[700], 90.0);
    EXPECT_GT(y[1400], 70.0);
    // Counts what is left of the noise: fewer than 500 of the 2000 points may stay above 0, and
    // none may be negative.
    int nonZero = 0;
    for (double v : y) {
        EXPECT_GE(v, 0.0);
        nonZero += v != 0.0;
    }
    EXPECT_LT(nonZero, 500);

    // Identical values: a variance that rounding may leave just below 0 gives noise 0,
    // never a negative noise.
    std::vector<double> same(7001, 0.1);
    CBaseLineResult result;
    ASSERT_EQ(RunBaseLine(CFilterBase::SLIDING_BASELINE, KnownStart(0.1, 0.01, 500.0), nullptr,
                          same, &result),
              1);
    // Adds up values and squares one by one, as a running sum would, because the rounding depends
    // on the order and number of additions. The assertion after it makes sure that 7001 values of
    // 0.1 really give a variance below 0 in this arithmetic; otherwise the check of the noise
    // would show nothing.
    double sum = 0.0, squares = 0.0;
    for (int i = 0; i < 7001; ++i) {
        sum += 0.1;
        squares += 0.01;
    }
    ASSERT_LT(squares / 7001 - (sum / 7001) * (sum / 7001), 0.0); // the case at hand
    double noise = -1.0;
    ASSERT_TRUE(result.Get_Noise(noise));
    EXPECT_EQ(noise, 0.0);
}

// ---- hierarchical baseline ----

TEST(HierarchBaseLine, LevelsReduceToTheSegmentCount) {
    struct SCase {
        int values, segments;
        size_t most; // nodes of the top level at most
    };
    // Each row holds the number of values, the segments asked for and the most nodes the top level
    // may have: 15 segments allow 16 nodes. The sizes include some that do not halve evenly, such
    // as 1001.
    for (const SCase c : {SCase{20000, 15, 16}, SCase{1001, 15, 16}, SCase{500, 1, 3},
                          SCase{64, 5, 6}, SCase{4000, 2, 2}}) {
        SCOPED_TRACE(c.values);
        std::vector<double> values(static_cast<size_t>(c.values)), masses(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            masses[i] = 100.0 + 0.5 * static_cast<double>(i);
            values[i] = 7.0;
        }
        int error = 0;
        // Values and masses are replaced by those of the top level. They must stay the same
        // length, with masses strictly rising and inside the original axis, because a curve is
        // later drawn through them.
        CHierarchBaseLineImp::HierarchAlgIter(values, masses, c.segments, error);
        EXPECT_EQ(error, 1);
        ASSERT_GE(values.size(), 2u);
        EXPECT_LE(values.size(), c.most);
        EXPECT_EQ(values.size(), masses.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_DOUBLE_EQ(values[i], 7.0); // a constant stays constant at every level
            if (i) {
                EXPECT_GT(masses[i], masses[i - 1]);
            }
        }
        EXPECT_GE(masses.front(), 100.0);
        EXPECT_LE(masses.back(), 100.0 + 0.5 * (c.values - 1));
    }
    // Below segments + 3 values nothing changes.
    std::vector<double> few{1, 5, 2, 8}, fewMasses{1, 2, 3, 4};
    int error = 0;
    CHierarchBaseLineImp::HierarchAlgIter(few, fewMasses, 2, error);
    EXPECT_EQ(few, (std::vector<double>{1, 5, 2, 8}));
    // Fewer than three segments: two nodes at the first and last node mass.
    std::vector<double> ramp(300), rampMasses(300);
    for (int i = 0; i < 300; ++i) {
        ramp[i] = i;
        rampMasses[i] = i;
    }
    // A rising ramp keeps its direction when it is reduced to two nodes: the first value must
    // remain below the last.
    CHierarchBaseLineImp::HierarchAlgIter(ramp, rampMasses, 1, error);
    ASSERT_EQ(ramp.size(), 2u);
    EXPECT_LT(ramp[0], ramp[1]);
}

TEST(HierarchBaseLine, SmoothingFavoursTheCloserNeighbour) {
    std::vector<double> out;
    // With an empty output the first value is the mean of the outer two, (1 + 3) / 2 = 2; the
    // middle value of 50 does not enter.
    CHierarchBaseLineImp::SmoothData(1.0, 50.0, 3.0, out, 2); // first value: the mean
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], 2.0);
    // i0 = i1: all weight on the previous output.
    CHierarchBaseLineImp::SmoothData(4.0, 4.0, 9.0, out, 2);
    EXPECT_EQ(out.back(), 2.0);
    // |i0 - i1| = 1, |i2 - i1| = 2: weights 16/17 on the previous output, 1/17 on i2.
    CHierarchBaseLineImp::SmoothData(3.0, 4.0, 6.0, out, 2);
    EXPECT_DOUBLE_EQ(out.back(), 16.0 / 17.0 * 2.0 + 1.0 / 17.0 * 6.0);
    // More than ten times the previous output is halved.
    std::vector<double> small{1.0};
    // The third value equals the middle one, so it takes all the weight and 100 is the candidate.
    // That is more than ten times the previous output of 1, so 50 is stored, and it also appears
    // at the front of the vector.
    CHierarchBaseLineImp::SmoothData(0.0, 100.0, 100.0, small, 1); // b = 0: w2 = 1, r = 100
    EXPECT_EQ(small, (std::vector<double>{50.0, 1.0, 50.0}));
    CHierarchBaseLineImp::SmoothData(0.0, 100.0, 100.0, small, 1);
    EXPECT_EQ(small.size(), 3u);
    EXPECT_EQ(small.back(), 100.0); // 100 is not above 10 * 50
}

TEST(HierarchBaseLine, PointNoiseMirrorsAtTheEnds) {
    const std::vector<double> v{1, 4, 2, 8, 5, 7};
    const std::vector<double> e = CHierarchBaseLineImp::PointNoise(v);
    // The weights are 20 for the point and -6, -3 and -1 for its neighbours at distance 1, 2 and
    // 3, over 27: the point minus three passes of a three-point mean. They sum to 0, so a constant
    // has no noise. At an end the missing neighbours are mirrored, which doubles the others: 20,
    // -12, -6, -2.
    EXPECT_DOUBLE_EQ(e[0], std::fabs(20 * 1 - 12 * 4 - 6 * 2 - 2 * 8) / 27.0);
    // One step in from the end the mirroring folds differently: the neighbour at distance 2 falls
    // on the point itself, 20 - 3 = 17, and the one at distance 3 on the right neighbour, 6 + 1 =
    // 7.
    EXPECT_DOUBLE_EQ(e[1], std::fabs(17 * 4 - 6 * 1 - 7 * 2 - 3 * 8 - 5) / 27.0);
    EXPECT_DOUBLE_EQ(e[2], std::fabs(20 * 2 - 7 * 4 - 3 * 1 - 6 * 8 - 3 * 5 - 7) / 27.0);
    EXPECT_DOUBLE_EQ(e[5], std::fabs(20 * 7 - 12 * 5 - 6 * 8 - 2 * 2) / 27.0);
    // Five values: three passes of the second difference.
    const std::vector<double> w{1, 2, 3, 4, 10};
    std::vector<double> u = w, d(5);
    for (int pass = 0; pass < 3; ++pass) {
        d[0] = (2 * u[0] - 2 * u[1]) / 3;
        d[4] = (2 * u[4] - 2 * u[3]) / 3;
        for (int i = 1; i < 4; ++i)
            d[i] = (2 * u[i] - u[i - 1] - u[i + 1]) / 3;
        u = d;
    }
    const std::vector<double> f = CHierarchBaseLineImp::PointNoise(w);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(f[i], std::fabs(w[i] - d[i])) << i;
}

TEST(HierarchBaseLine, FollowsTheBaselineAndReportsTheNoise) {
    SSynthetic s;
    std::vector<double> x = s.x, y = s.y;
    CHierarchBaseLineParameter p;
    CBaseLineResult result;
    ASSERT_EQ(RunBaseLine(CFilterBase::HIERARCH_BASELINE, p, &x, y, &result), 1);
    EXPECT_EQ(x, s.x);
    // The tolerance is 10 sigma, wider than the 3 sigma asked of the median and hull baselines.
    ExpectBaselineFollowsTruth(s, y, 110.0, 290.0, 10 * kSigma);
    CFunction baseLine, noiseFunction;
    ASSERT_TRUE(result.Get_BaseLineFunction(baseLine));
    ASSERT_TRUE(result.Get_NoiseFunction(noiseFunction));
    // The curve in the result must be the one that was subtracted: at point 15000 its value equals
    // input minus output to within 1e-9.
    EXPECT_NEAR(baseLine(s.x[15000]), s.y[15000] - y[15000], 1e-9);
    // The point noise of white noise has a mean magnitude of 0.6555 sigma; 5.75 times
    // that, lowered somewhat by the reduction that favours the smaller neighbour.
    double noise = 0.0;
    ASSERT_TRUE(result.Get_Noise(noise));
    // The weights 20, 6, 6, 3, 3, 1, 1 over 27 have the norm 22.18 / 27 = 0.8215, and times sqrt(2
    // / pi) this is the 0.6555. With sigma 2 the full level is 7.54, so the noise has to lie
    // between 4.52 and 8.29.
    EXPECT_GT(noise, 0.6 * 5.75 * 0.6555 * kSigma);
    EXPECT_LT(noise, 1.1 * 5.75 * 0.6555 * kSigma);
    // The noise factor scales the noise (up to the reduction's absolute thresholds).
    p.Set_NoiseFactor(2.0);
    std::vector<double> z = s.y;
    CBaseLineResult doubled;
    RunBaseLine(CFilterBase::HIERARCH_BASELINE, p, &x, z, &doubled);
    double twice = 0.0;
    doubled.Get_Noise(twice);
    EXPECT_NEAR(twice, 2.0 * noise, 1e-4 * noise);
    // The factor acts on the reported noise alone: the subtracted spectrum is equal to the first
    // one, value for value.
    EXPECT_EQ(z, y);
}

TEST(HierarchBaseLine, ConstantSpectraAndShortRanges) {
    std::vector<double> flat(3000, 12.5);
    ASSERT_EQ(
        RunBaseLine(CFilterBase::HIERARCH_BASELINE, CHierarchBaseLineParameter(), nullptr, flat),
        1);
    for (double v : flat)
        ASSERT_NEAR(v, 0.0, 1e-9);
    // Start above the end: a one-point range, nothing changes.
    CHierarchBaseLineParameter p;
    // With the start above the end the range shrinks to one point, which is accepted with status 1
    // and changes nothing. The data is still constant at 4 for the run with proper bounds below.
    p.Set_StartMass(2000.0);
    p.Set_EndMass(1000.0);
    std::vector<double> y(3000, 4.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::HIERARCH_BASELINE, p, nullptr, y), 1);
    EXPECT_EQ(y, std::vector<double>(3000, 4.0));
    // Only the range is touched.
    p.Set_StartMass(1000.0);
    p.Set_EndMass(2000.0);
    ASSERT_EQ(RunBaseLine(CFilterBase::HIERARCH_BASELINE, p, nullptr, y), 1);
    EXPECT_EQ(y[999], 4.0);
    EXPECT_EQ(y[2001], 4.0);
    EXPECT_NEAR(y[1500], 0.0, 1e-9);
}

TEST(BaseLineStrategies, FacadeRefusesOtherParameterClasses) {
    const CMedianBaseLineParameter median;
    const CSlidingBaseLineParameter sliding;
    const CTangentialBaseLineParameter tangential;
    const CTraplinHistBaseLineParameter histogram;
    const CHierarchBaseLineParameter hierarch;
    // The table holds only pointers, so the parameter sets above have to live until the loop has
    // ended.
    const std::vector<std::pair<CFilterBase::E_FilterMode, const CParameter*>> cases{
        {CFilterBase::SLIDING_BASELINE, &sliding},
        {CFilterBase::TANGENTIAL_BASELINE, &tangential},
        {CFilterBase::TRAPLINHIST_BASELINE, &histogram},
        {CFilterBase::HIERARCH_BASELINE, &hierarch}};
    for (const auto& [type, own] : cases) {
        SCOPED_TRACE(static_cast<int>(type));
        int error = 0;
        CFilterBase filter(type, *own, error);
        EXPECT_EQ(error, 1);
        // A refused parameter set leaves the filter usable: its own class is accepted again right
        // after. The result can be fetched although nothing has been filtered yet.
        filter.SetParameter(median, error);
        EXPECT_EQ(error, 1940);
        filter.SetParameter(*own, error);
        EXPECT_EQ(error, 1);
        CBaseLineResult result;
        filter.GetResult(result, error);
        EXPECT_EQ(error, 1);
    }
}

// The histogram bin found by comparison is the bin of the decimal logarithm, for values
// on and around every bin bound (a thousand doubles to each side), on and around every
// power of two, and spread over the whole range.
TEST(TraplinHistBaseLine, HistogramBinIsTheLogarithmsBin) {
    // The reference has three bins per decade, limited to 0 to 39. A value of 1000 gives bin 9,
    // anything up to 1 gives bin 0, and 1e14 would be 42 and is held at 39, as is infinity.
    const auto logarithmBin = [](double t) {
        return static_cast<int>(std::min(std::max(3.0 * std::log10(t), 0.0), 39.0));
    };
    std::vector<double> values = {2.220446049250313e-16 * 1.0000001,
                                  1e-3,
                                  1.0,
                                  2.0,
                                  1e13,
                                  1e14,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity()};
    for (int j = 0; j <= 40; ++j) {
        // The first centre is a bin bound, 10^(j/3), and the second a power of two from 16
        // upwards. These are the places where a bin found by comparison could be off by one.
        for (double centre : {std::pow(10.0, j / 3.0), std::ldexp(1.0, j + 4)}) {
            double up = centre, down = centre;
            for (int k = 0; k < 1000; ++k) {
                values.push_back(up);
                values.push_back(down);
                // Moves to the neighbouring double in each direction, so the thousand steps test
                // every representable value around the centre, without gaps.
                up = std::nextafter(up, std::numeric_limits<double>::infinity());
                down = std::nextafter(down, 0.0);
            }
        }
    }
    std::mt19937 rng(3);
    // The exponents reach below 0 and above 13, so values held at the first and the last bin are
    // drawn as well.
    std::uniform_real_distribution<double> exponent(-16.0, 14.0);
    for (int k = 0; k < 200000; ++k)
        values.push_back(std::pow(10.0, exponent(rng)));
    // The counter goes up only on a mismatch, because the second condition is evaluated only when
    // the first holds. All mismatches are counted, but just the first nine are printed.
    int wrong = 0;
    for (double t : values)
        if (CTraplinHistBaseLineImp::HistogramBin(t) != logarithmBin(t) && ++wrong < 10)
            ADD_FAILURE() << "t " << t << " bin " << CTraplinHistBaseLineImp::HistogramBin(t)
                          << " logarithm " << logarithmBin(t);
    EXPECT_EQ(wrong, 0);
}

// The noise read from a derivative computed from the intensities where they lie is the
// noise of the former way, which derived a copy in place: same doubles for every order
// still to go and for widths the data cannot carry.
TEST(TraplinHistBaseLine, NoiseOfDerivativesReadInPlaceIsTheCopiedDerivativesNoise) {
    std::mt19937 rng(17);
    std::normal_distribution<double> gauss(0.0, 3.0);
    // The longest is made in pieces when one derivative is left to take (not held whole).
    for (size_t count :
         {size_t{2}, size_t{40}, size_t{5001}, CTraplinHistBaseLineImp::kDerivativeInPieces + 3}) {
        std::vector<double> y(count);
        for (size_t i = 0; i < count; ++i)
            y[i] =
                gauss(rng) +
                400.0 * std::exp(-0.5 * std::pow((static_cast<double>(i % 500) - 250.0) / 4.0, 2));
        // A width of 43 is more than the series of 2 and 40 points can carry, and a width of 0
        // makes the scale 0 and with it the expected noise.
        for (int width : {0, 1, 7, 43}) {
            // The pairs are the current order and the order asked for, so 3, 1, 3 and 0 passes
            // remain. The second case, with one pass left, is the one made in pieces for the
            // longest series.
            for (auto [current, order] :
                 {std::pair{0, 3}, std::pair{2, 3}, std::pair{1, 4}, std::pair{3, 3}}) {
                CTraplinHistBaseLineParameter p;
                p.Set_CurrentDerivative(current);
                p.Set_Derivative(order);
                p.Set_SmoothingWidth(width);
                std::vector<double> input = y;
                CBaseLineResult result;
                ASSERT_EQ(
                    RunBaseLine(CFilterBase::TRAPLINHIST_BASELINE, p, nullptr, input, &result), 1);
                EXPECT_EQ(input, y);
                double noise = -1.0;
                ASSERT_TRUE(result.Get_Noise(noise));

                // The former arithmetic: a copy derived in place, pass by pass.
                std::vector<double> copy = y;
                CSGDerivativeParameter derivative;
                derivative.Set_SmoothingWidth(width);
                int ignored = 0;
                CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, derivative, ignored);
                for (int pass = current; pass < order; ++pass)
                    filter.Filter(nullptr, &copy, ignored);
                // The scale is the width to the power of the order asked for, not of the passes
                // made: width 7 and order 3 give 343 even when only one pass remains.
                const double a = std::pow(static_cast<double>(width), order);
                const double threshold = CTraplinHistBaseLineImp::GetHistMax(a, copy);
                double sum = 0.0;
                size_t inside = 0;
                for (double v : copy)
                    if (v >= -threshold && v <= threshold) {
                        sum += v * v;
                        ++inside;
                    }
                // The level is 2.5 times the rms of the values within the threshold, times the
                // scale; with no value inside, it is 0 instead of a division by zero. Equality is
                // demanded exactly, so the squares must be added in index order here as in the
                // filter.
                const double expected =
                    (inside ? std::sqrt(sum / static_cast<double>(inside)) : 0.0) * a * 2.5;
                EXPECT_EQ(noise, expected) << "count " << count << " width " << width << " current "
                                           << current << " order " << order;
            }
        }
    }
}

// ---- the same numbers by faster selections and on several cores ----

namespace {

// The robust noise rule as it was first written: every median a selection in a copy of
// the kept residuals.
double RobustDeviationByCopies(const std::vector<double>& residuals) {
    std::vector<double> scratch;
    // For an even count this is the upper of the two middle values, not their mean. A faster
    // selection has to pick the same one. It must not be called on an empty scratch, which the
    // loop below makes sure of.
    auto median = [&scratch] {
        const auto middle = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
        std::nth_element(scratch.begin(), middle, scratch.end());
        return *middle;
    };
    // In the first round the limit is infinite and the comparison strict, so all finite residuals
    // are kept, while infinities and values that are not numbers drop out because the comparison
    // is false for them.
    double centre = 0.0, limit = std::numeric_limits<double>::infinity(), sigma = 0.0;
    for (int round = 0; round < 10; ++round) {
        scratch.clear();
        for (double r : residuals)
            if (std::fabs(r - centre) < limit)
                scratch.push_back(r);
        if (scratch.empty())
            break;
        const double c = median();
        // Replaces the residuals by their distances from the median, so the next selection gives
        // the median absolute deviation. The factor 1.4826 turns that into the standard deviation
        // for Gaussian data.
        for (double& r : scratch)
            r = std::fabs(r - c);
        const double next = 1.482602218505602 * median();
        // Both the spread and the centre have to move by no more than a thousandth of the new
        // spread before the rounds stop early; otherwise ten rounds are the end.
        const bool settled =
            std::fabs(next - sigma) <= 1e-3 * next && std::fabs(c - centre) <= 1e-3 * next;
        centre = c;
        sigma = next;
        if (settled || !(sigma > 0.0))
            break;
        // Set only for a positive sigma. With sigma 0 the limit would be 0 and the next round
        // would keep no residual at all, so the loop leaves before this point.
        limit = 3.5 * sigma;
    }
    // No spread leaves the distance of the centre from 0: a constant 4.25 gives 4.25, and an empty
    // input gives 0.
    if (!(sigma > 0.0))
        return std::fabs(centre);
    // The mean magnitude of a Gaussian with this centre and sigma. With the centre at 0 the second
    // term vanishes and 0.798 sigma remains, the mean absolute deviation that the plain rule
    // measures on pure noise.
    return 0.7978845608028654 * sigma * std::exp(-0.5 * centre * centre / (sigma * sigma)) +
           centre * std::erf(centre / (sigma * std::sqrt(2.0)));
}

// Stricter than ==: 0.0 and -0.0 count as different, and a NaN equals itself when its bits agree.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(RobustDeviation, SameNumberAsSelectionsInCopies) {
    std::mt19937_64 random(17);
    std::normal_distribution<double> gauss(3.0, 2.0);
    // Raises the first 25 points of each period by 300. A period of 600 puts about 4 % of the
    // points on peaks, a period of 40 more than 60 %, so that the median itself lies on a peak; 0
    // leaves pure noise.
    auto noisy = [&](size_t n, double peakEvery) {
        std::vector<double> r(n);
        for (size_t i = 0; i < n; ++i) {
            r[i] = gauss(random);
            if (peakEvery > 0.0 && std::fmod(static_cast<double>(i), peakEvery) < 25.0)
                r[i] += 300.0;
        }
        return r;
    };
    struct Case {
        const char* name;
        std::vector<double> residuals;
    };
    std::vector<Case> cases{
        {"noise and peaks", noisy(40000, 600.0)},
        {"noise only", noisy(60000, 0.0)},
        {"few values", noisy(500, 60.0)},
        {"crowded", noisy(30000, 40.0)},
        {"empty", {}},
        {"constant", std::vector<double>(20000, 4.25)},
    };
    // Zeros at the median (signed zeros among them), values that are not numbers or not
    // finite among the residuals, whole numbers with many ties.
    std::vector<double> zeros = noisy(40000, 0.0);
    // A third of the values are zeros with alternating sign and another third is made negative
    // below, while the last third is mostly positive. The zeros thus take up the middle of the
    // sorted values and the median falls on one of them.
    for (size_t i = 0; i < zeros.size(); i += 3)
        zeros[i] = i % 2 ? -0.0 : 0.0;
    for (size_t i = 1; i < zeros.size(); i += 3)
        zeros[i] = -std::fabs(zeros[i]);
    cases.push_back({"zero median", zeros});
    std::vector<double> odd = noisy(40000, 500.0);
    odd[7] = std::nan("");
    odd[4000] = std::numeric_limits<double>::infinity();
    odd[9000] = -std::numeric_limits<double>::infinity();
    cases.push_back({"not finite", odd});
    std::vector<double> ties(50000);
    for (size_t i = 0; i < ties.size(); ++i)
        ties[i] = static_cast<double>((i * 7919) % 13) - 4.0;
    cases.push_back({"ties", ties});

    // The buffers are shared by all cases, so whatever a longer case leaves behind must not
    // influence a shorter one.
    std::vector<double> scratch, room;
    for (const Case& c : cases) {
        const double expected = RobustDeviationByCopies(c.residuals);
        const double got = CBaseLine::RobustDeviation(c.residuals, scratch, room);
        EXPECT_TRUE(SameBits(got, expected)) << c.name << ": " << got << " " << expected;
    }
}

// The segments' levels and noise on one core or several, with the sampled selections or
// with every selection in a copy, and the masses of the robust rule converted in parts or
// by the calibrator at once: the same curves and noise bit for bit.
TEST(MedianFit, OneCoreOrSeveralAndPlainSelectionsGiveTheSameCurvesAndNoise) {
    // Long enough for sampled selections in every segment and several segments per core.
    SSynthetic s(400000);
    const CCalibrator cal = Linear(s.x[0], s.x[1] - s.x[0]);
    const int n = static_cast<int>(s.y.size());
    struct SRun {
        std::vector<double> baseline, noise;
        double level = 0.0;
        int code = 0;
    };
    // Sets the worker count and the kind of selection, fits, evaluates both curves over the whole
    // axis and puts both settings back. They outlast the call, so an exit before the two resets
    // would carry them into later tests.
    auto run = [&](bool variable, int mode, int workers, bool sampled = true) {
        SetWorkerCount(workers);
        CMedFit::SetSampledSelections(sampled);
        CBaseLine fit(&cal);
        CFunction baseLine, noise;
        SRun out;
        const auto m = static_cast<ENUM_MEDIAN_BASELINE_NOISE_MODUS>(mode);
        out.code = variable ? fit.CalcBaselineMedianFitVar(&s.x, &s.y, baseLine, noise, m, 10.0, 0,
                                                           n - 1, out.level, 0.5)
                            : fit.CalcBaselineMedianFit(&s.y, baseLine, noise, m, n, 25, 0, n - 1,
                                                        out.level, 0.5);
        baseLine(s.x, out.baseline);
        noise(s.x, out.noise);
        SetWorkerCount(0);
        CMedFit::SetSampledSelections(true);
        return out;
    };
    for (bool variable : {false, true}) {
        for (int mode : {0, 1, 2, 3, 4}) {
            SCOPED_TRACE(testing::Message()
                         << (variable ? "variable" : "fixed") << " mode " << mode);
            // One worker with plain selections is the reference. It is checked with an assertion,
            // since comparing with a failed run would mean nothing.
            const SRun plain = run(variable, mode, 1, false);
            ASSERT_EQ(plain.code, 1);
            for (int workers : {1, 6}) {
                const SRun other = run(variable, mode, workers);
                EXPECT_EQ(other.code, 1) << workers;
                EXPECT_TRUE(SameBits(plain.level, other.level)) << workers;
                ASSERT_EQ(plain.baseline.size(), other.baseline.size());
                // Compares memory rather than values, so a difference in the last bit or in the
                // sign of a zero is found. The sizes are asserted equal first, because the length
                // is taken from the reference alone.
                EXPECT_EQ(0, std::memcmp(plain.baseline.data(), other.baseline.data(),
                                         plain.baseline.size() * sizeof(double)))
                    << workers;
                EXPECT_EQ(0, std::memcmp(plain.noise.data(), other.noise.data(),
                                         plain.noise.size() * sizeof(double)))
                    << workers;
            }
        }
    }
}

// The robust noise rule measures each segment's residuals about the baseline curve; they
// are converted and evaluated a block at a time per segment, and give the noise the
// residuals of the whole range converted and evaluated at once give, bit for bit, on one
// core and several, for ranges that start and end inside the data.
TEST(MedianFit, RobustNoiseIsThatOfTheWholeRangeConvertedAtOnce) {
    SSynthetic s(60000);
    const CCalibrator cal = Linear(s.x[0], s.x[1] - s.x[0]);
    const int n = static_cast<int>(s.y.size());
    struct Case {
        int segments, start, end;
    };
    // The second range spans 59872 points, which 7 segments do not divide evenly. The third starts
    // at 4095 and spans 3 * 4096 + 1 points, so segment and block bounds do not fall together.
    for (const Case c :
         {Case{25, 0, n - 1}, Case{7, 123, n - 5}, Case{2, 4095, 4095 + 3 * 4096 + 1}}) {
        for (int workers : {1, 6}) {
            SCOPED_TRACE(testing::Message()
                         << c.segments << " segments from " << c.start << ", workers " << workers);
            SetWorkerCount(workers);
            CBaseLine fit(&cal);
            CFunction baseLine, noise;
            double level = 0.0;
            ASSERT_EQ(fit.CalcBaselineMedianFit(&s.y, baseLine, noise,
                                                MEDIAN_NOISE_ROBUST_DEVIATION, n, c.segments,
                                                c.start, c.end, level, 0.5),
                      1);
            SetWorkerCount(0);
            std::vector<double> masses, curve, residuals, scratch, room;
            // The masses cover start to end inclusive, so entry 0 of the curve belongs to index
            // c.start, and the offset has to be subtracted when it is read below.
            ASSERT_EQ(cal.IndexToMass(c.start, c.end, masses), 1);
            baseLine(masses, curve);
            SFunctionSupport support;
            ASSERT_TRUE(noise.GetSupport(support));
            ASSERT_EQ(support.y.size(), static_cast<size_t>(c.segments) + 2);
            // The division rounds down and the last segment takes the remainder: 12289 points in 2
            // segments give 6144 and 6145. The stop is exclusive, so the end point itself enters
            // no segment.
            const int perSegment = (c.end - c.start) / c.segments;
            for (int k = 0; k < c.segments; ++k) {
                const int from = c.start + k * perSegment;
                const int stop = k == c.segments - 1 ? c.end : from + perSegment;
                residuals.clear();
                for (int i = from; i < stop; ++i)
                    residuals.push_back(s.y[static_cast<size_t>(i)] -
                                        curve[static_cast<size_t>(i - c.start)]);
                const double want =
                    CBaseLine::NOISE_FACTOR * CBaseLine::RobustDeviation(residuals, scratch, room);
                // Node 0 is the left edge of the curve, so the noise of segment k is at node k +
                // 1. The check covers the segment nodes, not the two at the edges.
                EXPECT_TRUE(SameBits(support.y[static_cast<size_t>(k) + 1], want)) << k;
            }
        }
    }
}

// The median baseline's curves replayed a block at a time give the numbers of their
// evaluation over the whole axis: the subtracted spectrum, the noise level and both curves.
TEST(MedianBaseLine, CurvesInBlocksGiveTheWholeAxisNumbers) {
    struct Case {
        const char* name;
        int count;
        double startMass, endMass; // 0: the whole range
        ENUM_MEDIAN_BASELINE_NOISE_MODUS mode;
    };
    const Case cases[] = {
        {"segments of several blocks", 200000, 0.0, 0.0, MEDIAN_NOISE_DEFAULT},
        {"part of the range", 200000, 131.3, 262.9, MEDIAN_NOISE_DEVIATION},
        {"robust noise", 60000, 0.0, 0.0, MEDIAN_NOISE_ROBUST_DEVIATION},
        {"short segments", 20000, 0.0, 0.0, MEDIAN_NOISE_MULTILAG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SSynthetic s(c.count);
        CMedianBaseLineParameter p;
        p.Set_MedianBaseLineNoiseModus(c.mode);
        // Zero stands for no limit here, so the parameter set keeps its bounds unset and the
        // filter takes the whole spectrum.
        if (c.startMass != 0.0) {
            p.Set_StartMass(c.startMass);
            p.Set_EndMass(c.endMass);
        }
        std::vector<double> y[2], x[2];
        CBaseLineResult result[2];
        for (int whole = 0; whole < 2; ++whole) {
            // A static switch that affects every later fit. Inside the loop the status is checked
            // with an expectation, which does not leave the function, so the reset after the loop
            // is reached even if a run fails.
            CBaseLine::SetWholeAxisCurves(whole == 1);
            x[whole] = s.x;
            y[whole] = s.y;
            EXPECT_EQ(
                RunBaseLine(CFilterBase::MEDIAN_BASELINE, p, &x[whole], y[whole], &result[whole]),
                1);
        }
        CBaseLine::SetWholeAxisCurves(false);
        ASSERT_EQ(y[0].size(), y[1].size());
        EXPECT_EQ(std::memcmp(y[0].data(), y[1].data(), y[0].size() * sizeof(double)), 0);
        // Rules out the empty success in which both runs leave the spectrum alone and so agree.
        EXPECT_NE(y[0], s.y);
        double noise[2] = {0.0, 0.0};
        ASSERT_TRUE(result[0].Get_Noise(noise[0]));
        ASSERT_TRUE(result[1].Get_Noise(noise[1]));
        EXPECT_EQ(std::memcmp(&noise[0], &noise[1], sizeof(double)), 0);
        for (bool baseline : {true, false}) {
            CFunction curve[2];
            std::vector<double> values[2];
            for (int k = 0; k < 2; ++k) {
                ASSERT_TRUE(baseline ? result[k].Get_BaseLineFunction(curve[k])
                                     : result[k].Get_NoiseFunction(curve[k]));
                // Evaluates the two stored curves on the same axis; equal values there show that
                // the curves handed out, not just the subtracted data, are independent of the way
                // they were computed.
                curve[k](s.x, values[k]);
            }
            EXPECT_EQ(
                std::memcmp(values[0].data(), values[1].data(), values[0].size() * sizeof(double)),
                0);
        }
    }
}

// Any piece of the derivative made in pieces is the whole derivative's there, also from
// inside a run of the sliding sums, for narrow and wide windows.
TEST(HistogramNoise, DerivativePiecesAreTheWholeDerivativesValues) {
    for (int width : {1, 3, 35, 400}) {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const size_t points = 200003;
        const std::vector<double> input = FlatNoise(static_cast<int>(points), 50.0, kSigma);
        CSGDerivativeParameter sg;
        sg.Set_SmoothingWidth(width);
        int error = 0;
        CFilterBase derivative(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, sg, error);
        std::vector<double> whole;
        // The whole derivative is written to a vector of its own in one call and serves as the
        // reference; the input stays intact, since the pieces are computed from it next.
        derivative.FilterInto(nullptr, input, whole, error);
        ASSERT_EQ(error, 1);
        CSavitskyGolayDerivativePieces pieces;
        ASSERT_TRUE(pieces.Start(input, width));
        // The ranges exclude their upper bound, so 0 to 7 is seven values. They cover the start, a
        // range just behind it, the middle and the very end, and each is requested without the
        // ones before it.
        for (auto [lo, hi] : {std::pair<size_t, size_t>{0, 7},
                              {1, 5000},
                              {points / 2 - 3, points / 2 + 9000},
                              {points - 4000, points}}) {
            std::vector<double> part(hi - lo);
            pieces.Values(lo, hi, part.data());
            EXPECT_TRUE(std::equal(part.begin(), part.end(),
                                   whole.begin() + static_cast<std::ptrdiff_t>(lo)))
                << lo << ".." << hi;
        }
        // Holds the index where the next piece has to begin. Each piece must start where the last
        // one stopped, and the final value must be the point count, so nothing is skipped,
        // repeated or out of order.
        size_t next = 0;
        pieces.ForEachPiece([&](size_t lo, size_t hi, const double* values) {
            EXPECT_EQ(lo, next);
            EXPECT_TRUE(std::equal(values, values + (hi - lo),
                                   whole.begin() + static_cast<std::ptrdiff_t>(lo)));
            next = hi;
        });
        EXPECT_EQ(next, points);
    }
}
