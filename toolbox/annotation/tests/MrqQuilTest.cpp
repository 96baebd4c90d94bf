// The pattern fitter on synthetic isotope patterns: recovery of position, width and tail,
// the reported masses, widths, areas, resolution and chi-square, the segment, the tries
// and the width limits.
#include "toolbox/annotation/MrqQuil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/PeakShapes.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;

namespace {

using Vec = std::vector<double>;

constexpr double kMass0 = 1000.0;    // mass of index 0
constexpr double kDaPerPoint = 0.01; // 100 points per Da
constexpr double kSpacing = 1.00235; // isotope spacing, Da

double MassOf(double index) {
    return kMass0 + kDaPerPoint * index;
}
double IndexOf(double mass) {
    return (mass - kMass0) / kDaPerPoint;
}

CCalibrator Linear() {
    CLinearCalibrationConstants k;
    k.c0 = kMass0;
    k.c1 = kDaPerPoint;
    CCalibrator cal(CCalibrator::STRATEGY_LINEAR);
    cal.SetCalibConstants(k);
    return cal;
}

enum class Shape { GAUSS, EMG };

// A spectrum (already baseline-free) with one isotope pattern and the input record over
// it, as candidate detection and the pattern step leave it for the fitter.
struct Fixture {
    CPerioTab table;
    CCalibrator cal = Linear();
    CQuilInputData input{table, cal};
    CQuilOutputData output;
    CMrqQuil fitter;
    Vec pattern{0.8, 1.0, 0.55, 0.2};
    Vec data;

    // Lines of the given shape at firstMass + k * spacing (sigma and tau in Da), height of
    // the most intense line `height`, Gaussian noise of `noise`.
    Fixture(double firstMass, double sigmaDa, double height, double noise,
            Shape shape = Shape::GAUSS, double tauDa = 0.0, int points = 4000, unsigned seed = 17) {
        data.assign(static_cast<size_t>(points), 0.0);
        CSpectrumFunction f(1u);
        for (size_t k = 0; k < pattern.size(); ++k) {
            const double centre = firstMass + k * kSpacing;
            for (int j = 0; j < points; ++j) {
                const double m = MassOf(j);
                data[static_cast<size_t>(j)] +=
                    shape == Shape::GAUSS
                        ? height * pattern[k] * std::exp(-0.5 * std::pow((m - centre) / sigmaDa, 2))
                        : height * pattern[k] * f.EMGaussian(m, centre, sigmaDa, tauDa, 1.0);
            }
        }
        std::mt19937 rng(seed);
        std::normal_distribution<double> n(0.0, noise);
        for (double& v : data)
            v += noise > 0.0 ? n(rng) : 0.0;
        input.AllocateDatapoints(points);
        std::copy(data.begin(), data.end(), input.datapoints);
        std::copy(data.begin(), data.end(), input.datapoints0);
        input.avedevAtIndex = noise > 0.0 ? noise : 1.0;
        input.patternModel = shape == Shape::EMG ? 1 : 0;
        SetPattern(firstMass, sigmaDa * 2.35482);
    }

    // The theoretical pattern starting at firstMass and the candidate (its most intense
    // peak) with the given FWHM.
    void SetPattern(double firstMass, double fwhm, size_t peaks = 4) {
        CQuilInputDataPattern p;
        p.charge = 1;
        for (size_t k = 0; k < peaks; ++k) {
            p.massesTheory.push_back(firstMass + k * kSpacing);
            p.intensitiesTheory.push_back(pattern[k]);
        }
        p.iMostIntens = peaks > 1 ? 1 : 0;
        input.patterns = {p};
        input.iActualWorkingPattern = 0;
        CPeakInfo2 c;
        c.dMass = p.massesTheory[static_cast<size_t>(p.iMostIntens)];
        c.dIndex = IndexOf(c.dMass);
        c.dWidth = fwhm;
        c.dIntensity = 100.0;
        c.dSNRatio = 50.0;
        input.peaks0.items = {c};
        input.peakIndexMostIntensivePeak = 0;
    }

    int Fit() { return fitter.Quil_pattern(&input, &output); }
};

double Sum(const Vec& v) {
    double s = 0.0;
    for (double x : v)
        s += x;
    return s;
}

} // namespace

TEST(MrqQuil, GaussianFitRecoversThePatternAndReportsItsMeasures) {
    const double first = 1015.237, sigmaDa = 0.03, height = 200.0, noise = 2.0;
    Fixture fx(first, sigmaDa, height, noise);
    fx.SetPattern(first + 0.004, 0.9 * sigmaDa * 2.35482); // theory a little off, width guessed low
    ASSERT_EQ(fx.Fit(), 1);
    const CQuilOutputData& out = fx.output;
    EXPECT_NEAR(MassOf(out.dPosition), first, 0.001);
    EXPECT_EQ(out.dPosition, out.dPositionGauss);
    EXPECT_NEAR(out.dSigma, sigmaDa / kDaPerPoint, 0.03 * sigmaDa / kDaPerPoint);
    EXPECT_EQ(out.dSigmaGauss, out.dSigma);
    // Height of the monoisotopic peak: the amplitude of the pattern times its first intensity.
    EXPECT_NEAR(out.dHeight, height * fx.pattern[0], 0.02 * height);
    EXPECT_EQ(out.dOffset, 0.0);
    EXPECT_EQ(out.dTauEMG, 0.0);
    EXPECT_GT(out.dPositionError, 0.0);
    EXPECT_LT(out.dPositionError, 0.2);
    EXPECT_GT(out.dSigmaError, 0.0);
    EXPECT_EQ(out.dReferenceIntensity, noise);

    const double sigmaFit = out.dSigma * kDaPerPoint;
    EXPECT_NEAR(out.dFWHM, 2.35482 * sigmaFit, 1e-12);
    EXPECT_NEAR(out.dResolution, MassOf(out.dPosition) / out.dFWHM, 1e-6);
    // The area as the fitter forms it: sqrt(2 pi) * sum b_k * height * sigma. The height
    // already carries b_0, so this is b_0 (here 0.8) times the area of the fitted pattern.
    EXPECT_NEAR(out.dArea, 2.506628274631001 * Sum(fx.pattern) * out.dHeight * sigmaFit,
                1e-9 * out.dArea);
    const double trueArea = std::sqrt(2.0 * M_PI) * sigmaDa * height * Sum(fx.pattern);
    EXPECT_NEAR(out.dArea / trueArea, fx.pattern[0], 0.03);

    // Segment and curve: the curve is the model over the segment; chi-square per point
    // with the points within 0.5 Da of the first pattern mass counted 16 times.
    ASSERT_EQ(out.fitValues.size(), 2u * static_cast<size_t>(out.numPoints));
    const int u = static_cast<int>(std::trunc(IndexOf(first + 0.004 - 0.5) - out.startIndex + 0.5));
    const int e = static_cast<int>(std::trunc(IndexOf(first + 0.004 + 0.5) - out.startIndex + 0.5));
    double chi = 0.0, peak = 0.0;
    for (int j = 0; j < out.numPoints; ++j) {
        const double sigma = (u < j && j < e) ? 0.25 : 1.0;
        const double r = (fx.data[static_cast<size_t>(out.startIndex + j)] -
                          out.fitValues[static_cast<size_t>(j)]) /
                         sigma;
        chi += r * r;
        peak = std::max(peak, out.fitValues[static_cast<size_t>(j)]);
    }
    EXPECT_NEAR(out.dChiSq, chi / out.numPoints, 1e-6 * out.dChiSq);
    EXPECT_NEAR(peak, height, 0.03 * height);
    // Six sigmas of the widened candidate width around the pattern, plus half a Da.
    const double h = 2.547966 * (0.9 * sigmaDa * 2.35482 + 1.0);
    EXPECT_EQ(out.startIndex, static_cast<int>(std::lround(IndexOf(first + 0.004 - h - 0.5))));
    EXPECT_EQ(out.startIndex + out.numPoints - 1,
              static_cast<int>(std::lround(IndexOf(first + 0.004 + 3 * kSpacing + h + 0.5))));
}

TEST(MrqQuil, TailedRefitRecoversPositionWidthAndTail) {
    const double first = 1012.5, sigmaDa = 0.03, tauDa = 0.025, height = 150.0;
    Fixture fx(first, sigmaDa, height, 1.0, Shape::EMG, tauDa);
    ASSERT_EQ(fx.Fit(), 1);
    const CQuilOutputData& out = fx.output;
    EXPECT_NEAR(MassOf(out.dPositionEMG), first, 0.002);
    EXPECT_NEAR(out.dSigmaEMG * kDaPerPoint, sigmaDa, 0.1 * sigmaDa);
    EXPECT_NEAR(out.dTauEMG * kDaPerPoint, tauDa, 0.15 * tauDa);
    EXPECT_GT(out.dChiSqEMG, 0.0);
    EXPECT_LT(out.dChiSqEMG, out.dChiSq); // the tailed shape fits better than the Gaussian
    EXPECT_GT(out.dTauErrorEMG, 0.0);
    // Height and area at the maximum of the tailed first peak.
    CSpectrumFunction f(1u);
    double at = 0.0, top = 0.0, fwhm = 0.0;
    f.EMGCharacteristics(at, top, fwhm, first, sigmaDa, tauDa, 1.0);
    const double trueHeight = height * fx.pattern[0] * top;
    EXPECT_NEAR(out.dHeight, trueHeight, 0.05 * trueHeight);
    EXPECT_EQ(out.dHeightEMG, out.dHeight);
    EXPECT_EQ(out.dArea, out.dAreaEMG);
    EXPECT_NEAR(out.dArea, out.dHeight * Sum(fx.pattern) / (top * 1.0), 0.03 * out.dArea);
}

// Long real tails stay tailed refits; a refit whose tail ends on its bound (twice the
// Gaussian width) because the lines of a second pattern stand half a spacing above this
// one's is dropped, and the row keeps the Gaussian fit's position.
TEST(MrqQuil, ATailOnItsBoundIsNoTailedRefit) {
    for (const double tauDa : {0.06, 0.1}) {
        SCOPED_TRACE(tauDa);
        Fixture fx(1012.5, 0.02, 150.0, 1.0, Shape::EMG, tauDa);
        ASSERT_EQ(fx.Fit(), 1);
        EXPECT_GT(fx.output.dTauEMG, 0.0);
        EXPECT_NEAR(MassOf(fx.output.dPositionEMG), 1012.5, 0.004);
    }
    // Lines as wide as at 2800 Da: the second pattern's lines stand 5 sigma from this one's.
    const double first = 1012.5, sigmaDa = 0.1;
    Fixture fx(first, sigmaDa, 150.0, 1.0);
    fx.input.patternModel = 1;
    for (size_t k = 0; k < fx.pattern.size(); ++k) {
        const double centre = first + 1.5 + k * kSpacing;
        for (int j = 0; j < static_cast<int>(fx.data.size()); ++j) {
            const double d = (MassOf(j) - centre) / sigmaDa;
            const double v = 110.0 * fx.pattern[k] * std::exp(-0.5 * d * d);
            fx.input.datapoints[j] += v;
            fx.input.datapoints0[j] += v;
        }
    }
    ASSERT_EQ(fx.Fit(), 1);
    EXPECT_EQ(fx.output.dTauEMG, 0.0);
    EXPECT_NEAR(MassOf(fx.output.dPosition), first, 0.002);
}

TEST(MrqQuil, IonTrapFitSeparatesTheFirstPeakFromTheGroup) {
    // Ion-trap widths (FWHM 0.22 Da, near the fit's start of 0.2 Da: its loop ends after
    // ten iterations); the first line sits 0.06 Da above its place in the group.
    const double group = 1010.3, sigmaDa = 0.22 / 2.35482;
    Fixture fx(group, sigmaDa, 100.0, 0.5);
    fx.data.assign(fx.data.size(), 0.0);
    std::mt19937 rng(5);
    std::normal_distribution<double> n(0.0, 0.5);
    for (size_t k = 0; k < fx.pattern.size(); ++k) {
        const double centre = group + k * kSpacing + (k == 0 ? 0.06 : 0.0);
        for (size_t j = 0; j < fx.data.size(); ++j)
            fx.data[j] += 100.0 * fx.pattern[k] *
                          std::exp(-0.5 * std::pow((MassOf(j) - centre) / sigmaDa, 2));
    }
    for (double& v : fx.data)
        v += n(rng);
    std::copy(fx.data.begin(), fx.data.end(), fx.input.datapoints);
    std::copy(fx.data.begin(), fx.data.end(), fx.input.datapoints0);
    fx.input.patternModel = 2;
    ASSERT_EQ(fx.Fit(), 1);
    const CQuilOutputData& out = fx.output;
    EXPECT_NEAR(out.dMassGroup, group, 0.01);
    EXPECT_NEAR(out.dMassFirstPeak, group + 0.06, 0.01);
    EXPECT_NEAR(out.dMassShift, out.dMassFirstPeak - out.dMassGroup, 1e-12);
    EXPECT_NEAR(out.dSigma * kDaPerPoint, sigmaDa, 0.05 * sigmaDa);
    // The position is the intensity-weighted mean of the first peak's and the group's.
    const double S = Sum(fx.pattern), b0 = fx.pattern[0];
    EXPECT_NEAR(out.dPosition,
                ((S - b0) * IndexOf(out.dMassGroup) + b0 * IndexOf(out.dMassFirstPeak)) / S, 1e-6);
    // The ion-trap lines are Gaussians divided by sigma, and the reported height is the
    // fitted amplitude times b_0: sigma (in points) times the first line's height.
    EXPECT_NEAR(out.dHeight, 100.0 * b0 * out.dSigma, 0.03 * out.dHeight);
}

TEST(MrqQuil, SegmentStaysInsideTheData) {
    struct Case {
        double first;
        int points;
    };
    for (const Case c : {Case{1000.05, 4000}, Case{1036.2, 4000}}) {
        Fixture fx(c.first, 0.03, 100.0, 1.0, Shape::GAUSS, 0.0, c.points);
        int first = -5, last = -5;
        fx.fitter.CalcSegmentSize(fx.input, 0.5, first, last);
        if (c.first < 1001.0) {
            EXPECT_EQ(first, 0);
        } else {
            EXPECT_EQ(last, c.points - 1);
        }
        ASSERT_EQ(fx.Fit(), 1) << c.first;
        EXPECT_GE(fx.output.startIndex, 0);
        EXPECT_LE(fx.output.startIndex + fx.output.numPoints, c.points);
        EXPECT_NEAR(MassOf(fx.output.dPosition), c.first, 0.002);
    }
}

TEST(MrqQuil, SinglePeakPatternFitsAtItsPosition) {
    Fixture fx(1020.4, 0.03, 80.0, 1.0);
    fx.SetPattern(1020.41, 0.07, 1);
    ASSERT_EQ(fx.Fit(), 1);
    EXPECT_NEAR(MassOf(fx.output.dPosition), 1020.4, 0.002);
    EXPECT_EQ(fx.output.dMassShift, 0.0);
}

// With nothing assigned at the first pattern peak the fitter also starts one and two
// isotope spacings lower and keeps the best; once the data there has been cleared by an
// earlier pattern only the start at the pattern itself is made.
TEST(MrqQuil, LowerStartsOnlyWhileTheFirstPeakIsUntouched) {
    const double truth = 1010.0;
    for (bool cleared : {false, true}) {
        Fixture fx(truth, 0.03, 200.0, 1.0);
        fx.SetPattern(truth + 2 * kSpacing, 0.07); // the theory lies two spacings too high
        const int at = static_cast<int>(std::trunc(IndexOf(truth + 2 * kSpacing) + 0.5));
        if (cleared)
            fx.input.datapoints[at] = 0.0;
        ASSERT_EQ(fx.Fit(), 1);
        EXPECT_NEAR(MassOf(fx.output.dPosition), cleared ? truth + 2 * kSpacing : truth, 0.003)
            << cleared;
    }
    // The Fourier single-peak selection also suppresses the lower starts.
    Fixture fx(truth, 0.03, 200.0, 1.0);
    fx.SetPattern(truth + 2 * kSpacing, 0.07);
    fx.input.bUseFFT = true;
    ASSERT_EQ(fx.Fit(), 1);
    EXPECT_NEAR(MassOf(fx.output.dPosition), truth + 2 * kSpacing, 0.003);
}

// The width limit: the upper width bound becomes the sigma of the FWHM limit when that is
// below 1.2 start sigmas, or 0.5 of it when that is above; the start width is then 1/1.2
// of the bound and the lower bound 0.7 of the start.
TEST(MrqQuil, WidthLimitBoundsTheFittedSigma) {
    const double sigmaIndex = 3.0; // 0.03 Da
    struct Case {
        bool limit;
        double fwhmLimit;
        double low, high; // expected range of the fitted sigma, index units
    };
    const double tight = 0.05 / kDaPerPoint * 0.42466090826475056; // 2.12
    const double wide = 0.5 / kDaPerPoint * 0.21233045413237528;   // 10.6
    for (const Case c : {Case{false, 0.0, 0.97 * sigmaIndex, 1.03 * sigmaIndex},
                         Case{true, 0.05, 0.95 * tight, tight * (1 + 1e-9)},
                         Case{true, 0.5, 0.7 * wide / 1.2 * (1 - 1e-9), 1.05 * 0.7 * wide / 1.2}}) {
        Fixture fx(1015.0, 0.03, 200.0, 1.0);
        fx.input.bLimitWidth = c.limit;
        fx.input.dWidthLimit = c.fwhmLimit;
        ASSERT_EQ(fx.Fit(), 1) << c.fwhmLimit;
        EXPECT_GE(fx.output.dSigma, c.low) << c.fwhmLimit;
        EXPECT_LE(fx.output.dSigma, c.high) << c.fwhmLimit;
    }
}

// The start sigma comes from the explicit width when one is set, else from the
// candidate's FWHM; with a width limit that leaves the bounds at 0.7 .. 1.2 start sigmas
// the start decides where the width can go.
TEST(MrqQuil, ExplicitWidthGivesTheStartSigma) {
    for (bool explicitWidth : {true, false}) {
        Fixture fx(1015.0, 0.03, 200.0, 1.0);
        fx.input.bExplicitWidth = explicitWidth;
        fx.input.dExplicitSigma = 0.03;
        fx.input.peaks0.items[0].dWidth = 0.5; // a start far too wide
        fx.input.bLimitWidth = true;
        // A limit that keeps the bounds at 0.7 .. 1.2 times the start sigma of the case.
        fx.input.dWidthLimit = explicitWidth ? 0.12 : 0.9;
        ASSERT_EQ(fx.Fit(), 1);
        if (explicitWidth)
            EXPECT_NEAR(fx.output.dSigma, 3.0, 0.1);
        else
            EXPECT_GE(fx.output.dSigma, 0.7 * 0.5 * 0.4246609001440095 / kDaPerPoint * (1 - 1e-9));
    }
}

TEST(MrqQuil, RefusesMissingInputAndBadPatterns) {
    Fixture fx(1015.0, 0.03, 200.0, 1.0);
    EXPECT_EQ(fx.fitter.Quil_pattern(nullptr, &fx.output), 417);
    fx.input.iActualWorkingPattern = 1;
    EXPECT_EQ(fx.Fit(), 432);
    fx.input.iActualWorkingPattern = 0;
    fx.input.peakIndexMostIntensivePeak = 3;
    EXPECT_EQ(fx.Fit(), 417);
    fx.input.peakIndexMostIntensivePeak = 0;
    fx.input.patterns[0].massesTheory.clear();
    fx.input.patterns[0].intensitiesTheory.clear();
    EXPECT_EQ(fx.Fit(), 432);
    // No signal at all: no fit.
    Fixture empty(1015.0, 0.03, 0.0, 0.0);
    EXPECT_EQ(empty.Fit(), 401);
}

TEST(MrqQuil, ArraysGrowToTwiceTheLargestSegmentAndResetSigmas) {
    // A pattern of 12 peaks over a segment of more than 800 points.
    Fixture fx(1005.0, 0.03, 100.0, 1.0);
    fx.pattern = {1.0, 0.9, 0.7, 0.5, 0.3, 0.2, 0.1, 0.07, 0.05, 0.03, 0.02, 0.01};
    fx.SetPattern(1005.0, 0.07, 12);
    ASSERT_EQ(fx.Fit(), 1);
    const int segment = fx.fitter.GetSegmentSize();
    EXPECT_GT(segment, 800);
    EXPECT_EQ(fx.fitter.GetPointCapacity(), segment);
    EXPECT_EQ(fx.fitter.GetPatternCapacity(), 12);
    for (int j = 0; j < segment; ++j)
        ASSERT_EQ(fx.fitter.GetSigmaData(j), 1.0);
    // A smaller pattern afterwards keeps the arrays.
    fx.pattern = {0.8, 1.0, 0.55, 0.2};
    fx.SetPattern(1015.0, 0.07);
    ASSERT_EQ(fx.Fit(), 1);
    EXPECT_EQ(fx.fitter.GetPointCapacity(), segment);
    EXPECT_EQ(fx.fitter.GetPatternCapacity(), 12);
}

// A one-line pattern gives the ion-trap model no group: its group-position column is 0,
// the system of the step is singular, and the fit reports no fit rather than a made-up
// one.
TEST(MrqQuil, SinglePeakIonTrapPatternHasNoFit) {
    Fixture fx(1020.4, 0.1, 80.0, 1.0);
    fx.SetPattern(1020.41, 0.2, 1);
    fx.input.patternModel = 2;
    EXPECT_EQ(fx.Fit(), 401);
}

// The model curve taken from the Marquardt routine's values at the fit's last parameters
// is the curve a new evaluation gives, and every other number of the fit stays: Gaussian,
// tailed and ion-trap fits, narrow and wide lines, with and without noise.
TEST(MrqQuil, CurveFromTheSettledValuesIsTheEvaluatedOne) {
    struct Case {
        Shape shape;
        int model;
        double sigmaDa, tauDa, noise;
    };
    const Case cases[] = {{Shape::GAUSS, 0, 0.03, 0.0, 1.0}, {Shape::GAUSS, 0, 0.08, 0.0, 0.0},
                          {Shape::EMG, 1, 0.03, 0.025, 1.0}, {Shape::EMG, 1, 0.05, 0.01, 0.3},
                          {Shape::EMG, 1, 0.02, 0.06, 2.0},  {Shape::GAUSS, 2, 0.093, 0.0, 0.5}};
    using Field = double CQuilOutputData::*;
    const Field fields[] = {&CQuilOutputData::dPosition,      &CQuilOutputData::dPositionError,
                            &CQuilOutputData::dMassShift,     &CQuilOutputData::dHeight,
                            &CQuilOutputData::dSigma,         &CQuilOutputData::dSigmaError,
                            &CQuilOutputData::dOffset,        &CQuilOutputData::dChiSq,
                            &CQuilOutputData::dPositionEMG,   &CQuilOutputData::dPositionErrorEMG,
                            &CQuilOutputData::dHeightEMG,     &CQuilOutputData::dSigmaEMG,
                            &CQuilOutputData::dSigmaErrorEMG, &CQuilOutputData::dTauEMG,
                            &CQuilOutputData::dTauErrorEMG,   &CQuilOutputData::dChiSqEMG,
                            &CQuilOutputData::dArea,          &CQuilOutputData::dAreaEMG,
                            &CQuilOutputData::dResolution,    &CQuilOutputData::dFWHM};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.model << " " << c.sigmaDa << " " << c.tauDa << " " << c.noise);
        Fixture reused(1012.5, c.sigmaDa, 150.0, c.noise, c.shape, c.tauDa);
        Fixture evaluated(1012.5, c.sigmaDa, 150.0, c.noise, c.shape, c.tauDa);
        reused.input.patternModel = evaluated.input.patternModel = c.model;
        evaluated.fitter.SetReuseSettledValues(false);
        ASSERT_EQ(reused.Fit(), 1);
        ASSERT_EQ(evaluated.Fit(), 1);
        const CQuilOutputData &r = reused.output, &e = evaluated.output;
        for (Field f : fields)
            EXPECT_EQ(std::memcmp(&(r.*f), &(e.*f), sizeof(double)), 0) << r.*f << " " << e.*f;
        EXPECT_EQ(r.startIndex, e.startIndex);
        ASSERT_EQ(r.fitValues.size(), e.fitValues.size());
        ASSERT_GT(r.numPoints, 0);
        EXPECT_EQ(std::memcmp(r.fitValues.data(), e.fitValues.data(),
                              sizeof(double) * r.fitValues.size()),
                  0);
        EXPECT_GT(*std::max_element(r.fitValues.begin(), r.fitValues.end()), 0.0);
    }
}
