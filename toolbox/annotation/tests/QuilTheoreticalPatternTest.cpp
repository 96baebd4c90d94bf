/*
 * Checks how a theoretical isotope pattern is computed for a building block, an m/z and a charge.
 * A pattern object first takes its parameters, then builds its block from the element table in
 * Prepare, and only then yields masses and intensities. The tests pin down when the quick
 * polynomial replaces the exact distribution, how a spacing correction moves the peaks, and which
 * status codes report an unusable block.
 */
#include "toolbox/annotation/QuilTheoreticalPattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/crt/Format.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

class QuilTheoreticalPatternTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on an unfilled table.
    void SetUp() override { ASSERT_EQ(table.InitPerioTab(), 1); }

    // The averagine block with extra hydrogen worth `extra` Da of block mass.
    static std::string Averagine(double extra) {
        // Dividing by the mass of one hydrogen turns daltons into an atom count: 0.01 Da adds
        // about 0.00992 H, giving 7.76822.
        return "C 4.9384 N 1.3577 O 1.4773 S 0.0417 H " +
               platform::crt::Format("%.12f", 7.7583 + extra / 1.0078250321);
    }

    struct Pattern {
        int code = 0;
        V masses, intensities;
        int most = -1;
    };
    Pattern Compute(CQuilTheoreticalPattern& p, double mz, int z, double c = 0.0) {
        Pattern r;
        // Callers must check code before indexing masses, as a failed call need not have filled
        // the vectors.
        r.code = p.Compute(mz, z, c, r.masses, r.intensities, r.most);
        return r;
    }

    CPerioTab table;
};

TEST_F(QuilTheoreticalPatternTest, DefaultBlockWithinTheTolerance) {
    // The cases bracket a limit of about 0.0001 Da, and the negative one shows that the deviation
    // counts in both directions.
    struct Case {
        double extra;
        bool isDefault;
    } cases[] = {{0.0, true}, {0.00009, true}, {-0.00009, true}, {0.000101, false}, {0.01, false}};
    for (const Case& c : cases) {
        CQuilTheoreticalPattern p;
        p.SetParameter(Averagine(c.extra), "", 0.05);
        ASSERT_EQ(p.Prepare(table), 1);
        EXPECT_EQ(p.IsDefaultBlock(), c.isDefault) << c.extra;
    }
}

TEST_F(QuilTheoreticalPatternTest, PolynomialOnlyForTheDefaultBlockBelow4000) {
    CQuilTheoreticalPattern averagine;
    averagine.SetParameter(CBldBlock::kAveragine, "", 0.05);
    ASSERT_EQ(averagine.Prepare(table), 1);

    // Polynomial: peaks 1.002862 / z apart from the given m/z.
    Pattern a = Compute(averagine, 3999.9, 1);
    ASSERT_EQ(a.code, 1);
    ASSERT_GE(a.masses.size(), 2u);
    EXPECT_DOUBLE_EQ(a.masses[0], 3999.9);
    EXPECT_DOUBLE_EQ(a.masses[1], 3999.9 + 1.002862);

    // 2 x 2000.0 = 4000: the exact distribution, first peak on the m/z, spacing near 1.0024 / 2.
    Pattern b = Compute(averagine, 2000.0, 2);
    ASSERT_EQ(b.code, 1);
    ASSERT_GE(b.masses.size(), 2u);
    EXPECT_EQ(b.masses[0], 2000.0);
    EXPECT_NEAR(b.masses[1] - b.masses[0], 1.0024 / 2, 0.001);
    // The two spacings, 0.5012 and 0.501431, differ by only 0.00023, so the tolerance of 0.001
    // above would accept either. This line is what rules out the polynomial.
    EXPECT_GT(std::abs(b.masses[1] - b.masses[0] - 1.002862 / 2), 1e-7);
    EXPECT_EQ(b.most, 2); // the third peak is the largest near 4000 Da

    // Another block always takes its exact distribution.
    CQuilTheoreticalPattern own;
    own.SetParameter(Averagine(0.01), "", 0.05);
    ASSERT_EQ(own.Prepare(table), 1);
    EXPECT_FALSE(own.UsesPolynomial(500.0));
    Pattern c = Compute(own, 500.0, 1);
    ASSERT_EQ(c.code, 1);
    EXPECT_EQ(c.masses[0], 500.0);
    EXPECT_NEAR(c.masses[1] - c.masses[0], 1.0025, 0.002);
}

TEST_F(QuilTheoreticalPatternTest, SpacingCorrectionOfFragmentSpectra) {
    // The input 2.0 gives the same as 1.3 - 1.0023 = 0.2977, while 1.3 itself gives no correction.
    const double cases[][2] = {
        {1.1, 1.1 - 1.0023}, {2.0, 0.2977}, {1.0, 0.0}, {1.3, 0.0}, {0.5, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(CQuilTheoreticalPattern::SpacingCorrection(c[0]), c[1]) << c[0];

    CQuilTheoreticalPattern p;
    p.SetParameter(CBldBlock::kAveragine, "", 0.01);
    ASSERT_EQ(p.Prepare(table), 1);
    for (double mz : {1500.0, 5000.0}) { // both paths
        const Pattern plain = Compute(p, mz, 1);
        const Pattern shifted = Compute(p, mz, 1, CQuilTheoreticalPattern::SpacingCorrection(1.1));
        ASSERT_EQ(shifted.masses.size(), plain.masses.size());
        ASSERT_GE(plain.masses.size(), 3u);
        EXPECT_DOUBLE_EQ(shifted.masses[0], plain.masses[0]);
        // The correction of 1.1 - 1.0023 = 0.0977 builds up with the peak number: none for the
        // first peak, once for the second, twice for the third.
        EXPECT_NEAR(shifted.masses[1] - plain.masses[1], 0.0977, 1e-9);
        EXPECT_NEAR(shifted.masses[2] - plain.masses[2], 0.1954, 1e-9);
        EXPECT_EQ(shifted.intensities, plain.intensities);
    }
}

TEST_F(QuilTheoreticalPatternTest, MissingBlockOrFormulaIs417) {
    CQuilTheoreticalPattern bad;
    bad.SetParameter("Xq 3", "", 0.05); // not an element
    EXPECT_EQ(bad.Prepare(table), 417);

    CQuilTheoreticalPattern p;
    p.SetParameter(Averagine(0.01), "", 0.05);
    EXPECT_EQ(Compute(p, 1000.0, 1).code, 417); // not prepared
    ASSERT_EQ(p.Prepare(table), 1);
    EXPECT_EQ(Compute(p, 1000.0, 1).code, 1);

    // A copy makes its block anew, keeping the settings.
    CQuilTheoreticalPattern copy(p);
    EXPECT_EQ(copy.GetIsoDistLevel(), 0.05);
    // Settings are copied but the prepared block is not, so a copy needs its own Prepare before
    // Compute.
    EXPECT_EQ(Compute(copy, 1000.0, 1).code, 417);
    ASSERT_EQ(copy.Prepare(table), 1);
    EXPECT_EQ(Compute(copy, 1000.0, 1).masses, Compute(p, 1000.0, 1).masses);
}

} // namespace
