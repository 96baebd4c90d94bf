/*
 * Drives the filters through CFilterBase alone and checks the status each call leaves: 1 after a
 * run, 0 where no matching result is given, and codes from 1900 up for refusals and exceptions. A
 * filter is built from a type, takes a parameter at construction, by SetParameter or with the
 * Filter call, and then changes the series in place. The parameter stays in the filter for later
 * calls, so some tests prove what it holds by running the filter again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/SpectrumDataParameter.h"
#include "toolbox/numerics/FilterBase.h"

using namespace VEXA::QUOR;

namespace {
// Curved and free of random noise, so two filters that do the same work must agree exactly and
// whole vectors can be compared with EXPECT_EQ.
std::vector<double> Ramp(size_t n) {
    std::vector<double> y(n);
    for (size_t i = 0; i < n; ++i)
        y[i] = std::sin(0.3 * static_cast<double>(i)) + 0.01 * static_cast<double>(i * i);
    return y;
}

// Gives the mass c0 + c1 * index: Linear(500.0, 0.1) puts index 10 at mass 501.
CCalibrator Linear(double c0, double c1) {
    CCalibrator cal(4);
    CLinearCalibrationConstants k;
    k.c0 = c0;
    k.c1 = c1;
    cal.SetCalibConstants(k);
    return cal;
}

// Throws as soon as its class is asked for, which happens while a filter decides whether the
// parameter is one it takes.
struct ThrowingParameter : CParameter {
    E_PARAMETER_CLASSES GetClassID() const override { throw std::runtime_error("broken"); }
};

// A result class the smoothing filters do not report into.
struct OtherResult : CResult {
    E_RESULT_CLASSES GetClassID() const override { return BASELINE_RESULT; }
    int payload = 42;
};
} // namespace

TEST(FilterFacade, UnknownTypesSmoothLikeSavitzkyGolay) {
    const std::vector<double> input = Ramp(80);
    std::vector<double> reference = input;
    int error = 0;
    CFilterBase sg(CFilterBase::SAVITSKY_GOLAY_SMOOTH);
    sg.Filter(nullptr, &reference, error);
    ASSERT_EQ(error, 1);
    for (int type : {0, 20, -1}) {
        CFilterBase filter(static_cast<CFilterBase::E_FilterMode>(type));
        // Construction reports the unknown type, yet the object stays usable: the run below ends
        // with 1.
        EXPECT_EQ(filter.Get_Error(), 1901);
        std::vector<double> y = input;
        filter.Filter(nullptr, &y, error);
        EXPECT_EQ(error, 1) << type;
        EXPECT_EQ(y, reference) << type;
    }
}

TEST(FilterFacade, SpectraSequenceTypesTakeOnlyTheirOwnClasses) {
    for (int type : {18, 19}) {
        CFilterBase filter(static_cast<CFilterBase::E_FilterMode>(type));
        EXPECT_EQ(filter.Get_Error(), 1901);
        CSavitskyGolayParameter sg;
        int error = 0;
        filter.SetParameter(sg, error);
        EXPECT_EQ(error, 1920) << type;
        CSmoothingResult result;
        filter.GetResult(result, error);
        EXPECT_EQ(error, 0) << type;
    }
}

TEST(FilterFacade, WrongParameterClassIsRefusedAndValuesStay) {
    CSavitskyGolayParameter sg;
    // The width is small enough for the four-point series at the end; that run is what shows that
    // the two refused parameters left it in place.
    sg.Set_SmoothingWidth(2);
    int error = 0;
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_SMOOTH, sg, error);
    EXPECT_EQ(error, 1);

    CGaussParameter gauss;
    gauss.Set_Cycles(4);
    filter.SetParameter(gauss, error);
    EXPECT_EQ(error, 1920);
    EXPECT_EQ(filter.Get_Error(), 1920);
    CSmoothingParameter smoothing; // never owned by a strategy
    filter.SetParameter(smoothing, error);
    EXPECT_EQ(error, 1920);

    // Still smoothing with n = 2 (a width of 5 would need more than these 4 points).
    std::vector<double> y{1, 2, 3, 4};
    filter.Filter(nullptr, &y, error);
    EXPECT_EQ(error, 1);
}

TEST(FilterFacade, ExceptionsBecomeStatus1900) {
    ThrowingParameter broken;
    int error = 0;
    // The exception must not leave the constructor: the object exists afterwards and Get_Error
    // repeats the code.
    CFilterBase built(CFilterBase::SAVITSKY_GOLAY_SMOOTH, broken, error);
    EXPECT_EQ(error, 1900);
    EXPECT_EQ(built.Get_Error(), 1900);
    CFilterBase filter(CFilterBase::SLIDING_SUM_DERIVATIVE);
    filter.SetParameter(broken, error);
    EXPECT_EQ(error, 1900);
    std::vector<double> y{1, 2, 3};
    filter.Filter(nullptr, &y, broken, error);
    EXPECT_EQ(error, 1900);
    EXPECT_EQ(filter.Get_Error(), 1900);
}

TEST(FilterFacade, GetResultOfAnotherClassReportsZero) {
    CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE);
    std::vector<double> y = Ramp(30);
    int error = 0;
    filter.Filter(nullptr, &y, error);
    ASSERT_EQ(error, 1);
    OtherResult other;
    filter.GetResult(other, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(other.payload, 42);
    // The 0 goes to the caller's variable only; the filter still holds the status of its run.
    EXPECT_EQ(filter.Get_Error(), 1);

    CSmoothingResult result;
    result.Set_NoiseLevel({1.0, 2.0});
    filter.GetResult(result, error);
    EXPECT_EQ(error, 1);
    EXPECT_TRUE(result.Get_NoiseLevel().empty()); // emptied, then given the (empty) result
}

TEST(FilterFacade, SpectrumDataCalibratorIsTakenOver) {
    // Masses 0.1 apart and a mass width of 0.35: half widths of 3 points, the same as a
    // point width of 3. Without the calibrator the filter would use 10 points.
    CSpectrumDataParameter spectrum;
    // 0.35 over 0.1 per point is 3.5, cut to 3. A slope of 0.2 would give 1 point and no longer
    // match the reference.
    ASSERT_TRUE(spectrum.Set_Calibrator(Linear(500.0, 0.1)));
    const std::vector<double> input = Ramp(60);

    CFilterBase viaSpectrum(CFilterBase::AUTOCORRELATION);
    // Filter overwrites its series, so each of the two runs needs its own unfiltered copy.
    std::vector<double> first = input, later = input;
    int error = 0;
    viaSpectrum.Filter(nullptr, &first, spectrum, error);
    ASSERT_EQ(error, 1);
    viaSpectrum.Filter(nullptr, &later, error); // keeps the calibrator
    ASSERT_EQ(error, 1);

    CAutoCorrParameter threePoints;
    threePoints.Set_PointWidth(3);
    CFilterBase reference(CFilterBase::AUTOCORRELATION, threePoints, error);
    std::vector<double> expected = input;
    reference.Filter(nullptr, &expected, error);
    ASSERT_EQ(error, 1);
    EXPECT_EQ(first, expected);
    EXPECT_EQ(later, expected);

    CFilterBase plain(CFilterBase::AUTOCORRELATION);
    std::vector<double> tenPoints = input;
    plain.Filter(nullptr, &tenPoints, error);
    // Guards the comparisons above: if the point width made no difference, they would pass without
    // any calibrator.
    EXPECT_NE(tenPoints, expected);
}
