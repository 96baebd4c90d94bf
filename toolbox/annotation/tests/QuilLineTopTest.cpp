// The tops of a pattern's lines: the weighted parabola over a line's logarithm, and the
// rows moved to where their lines stand in the data.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "toolbox/annotation/QuilLineTop.h"
#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/numerics/IsotopePatternFunctor.h"

using namespace VEXA::QUOR;

namespace {

constexpr double kSigma = 0.05; // Da, the lines' sigma
constexpr double kFwhm = 2.3548200450309493 * kSigma;

std::vector<double> Axis(double from, double step, int n) {
    std::vector<double> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = from + step * i;
    return x;
}

std::vector<double> Gaussian(const std::vector<double>& x, double centre, double height) {
    std::vector<double> y;
    for (double m : x)
        y.push_back(height * std::exp(-0.5 * (m - centre) * (m - centre) / (kSigma * kSigma)));
    return y;
}

} // namespace

TEST(QuilLineTop, TheTopOfAGaussianLineIsItsCentreWhereverThePointsFall) {
    // About five points to the width, as 1e5 points give at 1000 Da; the points above a
    // tenth of the top, the centre anywhere between two of them.
    for (const double phase : {0.0, 0.13, 0.5, 0.77}) {
        const double step = 0.023, centre = 1000.0 + phase * step;
        std::vector<double> x, y, model;
        for (double m : Axis(1000.0 - 5 * step, step, 11)) {
            const double v = Gaussian({m}, centre, 5000.0)[0];
            if (v >= 500.0)
                x.push_back(m), y.push_back(v), model.push_back(v);
        }
        const SLineTop top = FitLineTop(x, y, model, 12.0, 0.02);
        ASSERT_TRUE(top.ok) << phase;
        EXPECT_NEAR(top.position, centre, 1e-9) << phase;
        EXPECT_GT(top.error, 0.0);
    }
}

TEST(QuilLineTop, NoTopWithoutAMaximumOrWithTooFewPoints) {
    const std::vector<double> x = Axis(1000.0, 0.02, 6);
    const std::vector<double> rising{1, 2, 4, 8, 16, 32}, three{10, 20, 10};
    EXPECT_FALSE(FitLineTop(x, rising, rising, 1.0, 0.02).ok);
    EXPECT_FALSE(FitLineTop({x[0], x[1], x[2]}, three, three, 1.0, 0.02).ok);
    // Points at or below zero say nothing: four of six left do not make a top here.
    const std::vector<double> holes{0, -1, 10, 20, 10, 0};
    EXPECT_FALSE(FitLineTop(x, holes, holes, 1.0, 0.02).ok);
}

TEST(QuilLineTop, RowsMoveToWhereTheirLinesStandInTheData) {
    // A two-line pattern whose data stand moved by a little; symmetric lines and lines with a
    // real tail (a tailed shape's own top stands off its maximum toward the tail, and the
    // move is measured against it); a move beyond a tenth of the width is not followed, nor
    // are lines the data do not hold (a labelled partner added where none was measured).
    struct Case {
        double tau; // over sigma; 0: the Gaussian shape
        double move;
        double expected;
        double dataHeight; // of the data's lines, over the row's
    };
    const Case cases[] = {{0.0, 0.002, 0.002, 1.0},
                          {0.0, -0.003, -0.003, 1.0},
                          {1.0, 0.002, 0.002, 1.0},
                          {0.0, 0.2 * kFwhm, 0.0, 1.0},
                          {0.0, 0.002, 0.0, 0.05}};
    const CCalibrator calibrator = VEXA::QUOR::testing::LinearAxis(995.0, 0.01);
    const std::vector<double> x = Axis(995.0, 0.01, 1000);
    for (const Case& c : cases) {
        tagQuilFinderResult row;
        row.Set_Mass(1000.0);
        row.Set_MassMIso(1000.0);
        row.Set_Width(kFwhm);
        row.Set_Sigma(kSigma);
        row.Set_PatternMasses({1000.0, 1001.002862});
        row.Set_PatternIntensities({4000.0, 2500.0});
        std::unique_ptr<CPatternFunctor> shape;
        std::unique_ptr<CPatternFunctor> moved;
        if (c.tau > 0.0) {
            row.Set_MassEMG(1000.0);
            row.Set_SigmaEMG(kSigma);
            row.Set_TauEMG(c.tau * kSigma);
            shape = std::make_unique<CEMGPatternFunctor>(row.m_vPatternMasses, kSigma,
                                                         c.tau * kSigma, row.m_vPatternIntensities);
            moved = std::make_unique<CEMGPatternFunctor>(
                std::vector<double>{1000.0 + c.move, 1001.002862 + c.move}, kSigma, c.tau * kSigma,
                row.m_vPatternIntensities);
        } else {
            shape = std::make_unique<CGaussPatternFunctor>(row.m_vPatternMasses, kSigma,
                                                           row.m_vPatternIntensities);
            moved = std::make_unique<CGaussPatternFunctor>(
                std::vector<double>{1000.0 + c.move, 1001.002862 + c.move}, kSigma,
                row.m_vPatternIntensities);
        }
        // The row's simulated values over points 300 to 799 (998 to 1003 Da).
        const std::vector<double> window(x.begin() + 300, x.begin() + 800);
        std::vector<double> sim, data;
        (*shape)(window, sim);
        (*moved)(x, data);
        for (double& v : data)
            v *= c.dataHeight;
        row.Set_LeftIndex(300.0);
        row.Set_SimValues(sim);
        std::vector<double> simPeaks(x.size(), 0.0);
        for (size_t j = 0; j < window.size(); ++j)
            simPeaks[300 + j] = sim[j];
        std::vector<tagQuilFinderResult> rows{row};
        RefineMonoisotopicLines(rows, calibrator, data.data(), data.size(), simPeaks);
        // Within 0.05 ppm: a tailed line's parabola moves a little with the points under it.
        EXPECT_NEAR(rows[0].m_dMass - 1000.0, c.expected, 5e-5) << c.tau << " " << c.move;
        EXPECT_NEAR(rows[0].m_dMassMIso, rows[0].m_dMass, 1e-12);
        EXPECT_NEAR(rows[0].m_vPatternMasses[1] - rows[0].m_vPatternMasses[0], 1.002862, 1e-12);
    }
}
