#include <gtest/gtest.h>

#include <cmath>

#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Row = tagQuilFinderResult;
using Kind = CBaseFinderParameter::ENUM_SPECTRUMTYPE;

namespace {
// A strategy after a candidate loop: 20 data points, the data minus baseline at 5..9 are
// 0, 3, 5, 1, 0 and every pattern simulates 0, 2, 4, 2, 0.01 there, so the residuals of
// the points above 1 % of the maximum are 1, 1, -1.
struct SRated {
    CQuilFinderImp imp;
    std::vector<double> sim = std::vector<double>(20, 0.0);
    explicit SRated(Kind kind, double widthFragments = -1.0) {
        CQuilParameter p = Parameters(kind);
        if (widthFragments > 0)
            p.Set_WidthFragments(widthFragments);
        int error = 0;
        imp.SetParameter(p, error);
        EXPECT_TRUE(error == 1);
        CPerioTab* table = nullptr;
        CCalibrator* cal = nullptr;
        imp.m_parameter.Get_PerioTab(table);
        imp.m_parameter.Get_Calibrator(cal);
        imp.m_inputData = new CQuilInputData(*table, *cal);
        imp.m_inputData->AllocateDatapoints(20);
        const double data[] = {0, 3, 5, 1, 0};
        const double model[] = {0, 2, 4, 2, 0.01};
        for (int j = 0; j < 5; ++j) {
            imp.m_inputData->datapoints0[5 + j] = data[j];
            sim[static_cast<size_t>(5 + j)] = model[j];
        }
        imp.m_detectPeaks.SetParameter(imp, &sim, 100, 0.0, 3.0, 0.0, 1e300, 0, 19);
    }
    void Add(Row row) {
        row.Set_LeftIndex(5.0);
        row.Set_SimValues({0, 2, 4, 2, 0.01});
        imp.m_result.push_back_PeakItem(row);
    }
    const std::vector<Row>& Rows() const { return imp.m_result.GetResultRef(); }
};

Row Pattern(double mass, double area = 10.0, double width = 0.5, double noise = 2.0) {
    Row r;
    r.Set_Mass(mass);
    r.Set_Area(area);
    r.Set_Width(width);
    r.Set_AveAbsDev(noise);
    r.Set_SNRatioPeak(20.0);
    r.Set_Charge(1);
    r.Set_ChargeAssured(true);
    r.Set_SigmaGauss(0.1);
    r.Set_SigmaErrorGauss(0.2);
    r.Set_WidthGauss(0.3);
    return r;
}
} // namespace

TEST(QuilGoodness, FitQualityOfThePatternInClosedForm) {
    SRated rated(CBaseFinderParameter::SPECTRUM_PSD);
    rated.Add(Pattern(1000.0));
    ASSERT_EQ(rated.imp.m_detectPeaks.CalcGoodness(rated.imp), 1);
    const Row& r = rated.Rows().at(0);
    // n = 3, S = 8, A = 3, Q = 3: rel = 3/8, chi = 1; g1 = 10 / (0.5 * 2) = 10.
    const double g = std::sqrt(3.0) * 2.0 * 10.0 / 0.375;
    EXPECT_TRUE(r.IsValid(Row::V_ChiSq) && r.IsValid(Row::V_ChiSqGoodness));
    EXPECT_DOUBLE_EQ(r.m_dChiSq, 1.0);
    ASSERT_EQ(r.m_vGoodnessAlt.size(), 2u);
    EXPECT_DOUBLE_EQ(r.m_vGoodnessAlt[0], 10.0);
    EXPECT_DOUBLE_EQ(r.m_vGoodnessAlt[1], g);
    // Fragment spectra re-weight by exp(-sigma error / its mean), here exp(-1) for one row.
    EXPECT_NEAR(r.m_dGoodness, 10.0 * g * std::exp(-1.0), 1e-9);

    SRated weak(CBaseFinderParameter::SPECTRUM_PSD);
    Row low = Pattern(1000.0);
    low.Set_SNRatioPeak(5.0);
    weak.Add(low);
    weak.imp.m_detectPeaks.CalcGoodness(weak.imp);
    EXPECT_NEAR(weak.Rows()[0].m_dGoodness, 10.0 * g * 0.5 * std::exp(-1.0), 1e-9);
}

TEST(QuilGoodness, DegenerateFitsRateZeroNotInfinite) {
    // Zero noise, a perfect fit (zero chi and zero deviation) and a pattern with no
    // simulated values: the goodness must be a number, and low.
    SRated rated(CBaseFinderParameter::SPECTRUM_ICR);
    rated.Add(Pattern(1000.0, 10.0, 0.5, 0.0));
    rated.imp.m_inputData->datapoints0[6] = 2.0;
    rated.imp.m_inputData->datapoints0[7] = 4.0;
    rated.imp.m_inputData->datapoints0[8] = 2.0;
    Row perfect = Pattern(1001.0);
    rated.Add(perfect);
    Row empty = Pattern(1002.0);
    empty.Set_LeftIndex(5.0);
    empty.Set_SimValues({0.0, 0.0});
    rated.imp.m_result.push_back_PeakItem(empty);
    ASSERT_EQ(rated.imp.m_detectPeaks.CalcGoodness(rated.imp), 1);
    ASSERT_EQ(rated.Rows().size(), 3u);
    for (const Row& r : rated.Rows()) {
        EXPECT_TRUE(std::isfinite(r.m_dGoodness)) << r.m_dMass;
        EXPECT_LE(r.m_dGoodness, 0.01) << r.m_dMass;
        EXPECT_TRUE(std::isfinite(r.m_dChiSq));
    }

    SRated missing(CBaseFinderParameter::SPECTRUM_ICR);
    missing.Add(Pattern(1000.0));
    missing.imp.m_detectPeaks.SetParameter(missing.imp, nullptr, 100, 0, 3, 0, 1e300, 0, 19);
    // SetParameter without a vector gives the step one of its own, so this still rates.
    EXPECT_EQ(missing.imp.m_detectPeaks.CalcGoodness(missing.imp), 1);
}

TEST(QuilGoodness, BroadPatternsAndTheirNeighboursAreFragments) {
    SRated rated(CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE, 0.75);
    rated.Add(Pattern(1000.0, 100.0, 0.8)); // broad: a fragment
    rated.Add(Pattern(1001.5, 50.0));       // 1.5 Da above with a smaller area
    rated.Add(Pattern(1003.0, 60.0));       // 3 Da above, more than half the area: kept
    rated.Add(Pattern(1003.2, 40.0));       // 3.2 Da above, less than half: a fragment
    rated.Add(Pattern(999.0, 10.0));        // below the broad one: kept
    ASSERT_EQ(rated.imp.m_detectPeaks.CalcGoodness(rated.imp), 1);
    std::vector<double> masses;
    for (const Row& r : rated.Rows()) {
        masses.push_back(r.m_dMass);
        EXPECT_TRUE(r.IsValid(Row::V_KnownPSD));
        EXPECT_FALSE(IsKnownPSDfun(r));
    }
    EXPECT_EQ(masses, (std::vector<double>{1003.0, 999.0}));
}

TEST(QuilGoodness, FragmentSpectraClearTheMarkForWideSpacings) {
    struct Case {
        std::vector<double> candidates;
        bool cleared;
    };
    const Case cases[] = {
        {{1000.0, 1001.06, 1002.13}, true}, // two spacings averaging 1.065
        {{1000.0, 1001.06, 1003.5}, false}, // one spacing of 1.06
        {{1000.0, 1001.09, 1003.5}, true},  // one spacing of 1.09
        {{1000.0, 1001.2}, false},          // two candidates never
    };
    for (const Case& c : cases) {
        SRated rated(CBaseFinderParameter::SPECTRUM_PSD);
        for (double m : c.candidates)
            rated.imp.m_inputData->peaks0.push_back({0.0, m, 0.1, 10.0, 5.0});
        Row r = Pattern(1000.0);
        r.Set_LeftMass(999.5);
        r.Set_RightMass(1004.0);
        rated.Add(r);
        rated.imp.m_detectPeaks.CalcGoodness(rated.imp);
        const Row& out = rated.Rows().at(0);
        EXPECT_EQ(out.IsValid(Row::V_KnownPSD), c.cleared) << c.candidates[1];
        EXPECT_FALSE(IsKnownPSDfun(out));
    }
}

TEST(QuilGoodness, IonTrapWidthPenaltiesAndTheAssuredCharge) {
    auto rate = [](double width, double area) {
        SRated rated(CBaseFinderParameter::SPECTRUM_TRAPLIN);
        rated.Add(Pattern(1000.0, area, width));
        EXPECT_EQ(rated.imp.m_detectPeaks.CalcGoodnessTraplin(rated.imp), 1);
        return rated.Rows().at(0);
    };
    // Same g1 for each width (area proportional to width), so the ratios are the penalties.
    const Row plain = rate(0.4, 8.0), broad = rate(0.7, 14.0), narrow = rate(0.15, 3.0);
    const double g = std::sqrt(3.0) * 2.0 * 10.0 / 0.375;
    EXPECT_NEAR(plain.m_dGoodness, g, 1e-9);
    EXPECT_NEAR(broad.m_dGoodness / plain.m_dGoodness, 0.01, 1e-12);
    EXPECT_NEAR(narrow.m_dGoodness / plain.m_dGoodness, 0.04, 1e-12);
    EXPECT_FALSE(plain.IsValid(Row::V_ChargeAssured) && !plain.m_bChargeAssured); // 92 keeps it
    EXPECT_TRUE(broad.IsValid(Row::V_ChargeAssured));
    EXPECT_FALSE(broad.m_bChargeAssured); // 0.92 < 25
}

TEST(QuilGoodness, CrazyPatternsNextToMuchBetterOnesGo) {
    struct Case {
        std::vector<std::tuple<double, double, int>> rows;
        std::vector<double> kept;
    };
    const Case cases[] = {
        {{{1000.0, 100, 2}, {1000.3, 15, 2}}, {1000.0}},
        {{{1000.0, 100, 2}, {1000.3, 25, 2}}, {1000.0, 1000.3}},
        {{{1000.0, 100, 1}, {1001.0, 9, 2}}, {1000.0}},
        {{{1000.0, 100, 2}, {1001.0, 9, 2}}, {1000.0, 1001.0}},
        {{{1000.3, 15, 2}, {1000.0, 100, 2}, {1000.6, 2, 2}}, {1000.0}}, // marked rows still judge
    };
    for (const Case& c : cases) {
        SRated rated(CBaseFinderParameter::SPECTRUM_TRAPLIN);
        for (auto [m, g, z] : c.rows) {
            Row r;
            r.Set_Mass(m);
            r.Set_Goodness(g);
            r.Set_Charge(z);
            rated.imp.m_result.push_back_PeakItem(r);
        }
        ASSERT_EQ(rated.imp.m_detectPeaks.RemoveCrazyPatterns(rated.imp), 1);
        std::vector<double> kept;
        for (const Row& r : rated.Rows())
            kept.push_back(r.m_dMass);
        EXPECT_EQ(kept, c.kept);
    }
}
