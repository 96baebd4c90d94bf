#include "toolbox/annotation/QuilChargeGuess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::QuilChargeGuess;

namespace {

// Candidates by (mass, width, intensity), made into a list sorted by mass as the
// detection leaves it.
struct Peak {
    double dMass, dWidth, dIntensity;
};
CPeaks2 List(const std::vector<Peak>& peaks) {
    CPeaks2 L;
    for (const Peak& p : peaks)
        L.push_back({0.0, p.dMass, p.dWidth, p.dIntensity, 0.0});
    L.SortMass();
    return L;
}

constexpr double kCarrier = 1.0078250321;

TEST(QuilChargeGuessTest, MeanOfDataPointsStaysInTheData) {
    const double data[] = {1, 2, 3, 4, 5, 6};
    EXPECT_DOUBLE_EQ(MeanOfDataPoints(data, 6, 0, 2), 2.0); // points 0 .. 2
    EXPECT_DOUBLE_EQ(MeanOfDataPoints(data, 6, 5, 2), 5.0); // the last three
    EXPECT_DOUBLE_EQ(MeanOfDataPoints(data, 6, 3, 1), 4.0);
}

TEST(QuilChargeGuessTest, SpacingAdmitsOneCharge) {
    struct Case {
        double spacing;
        unsigned zMax, z;
    } cases[] = {{0.5, 4, 2}, {0.4, 4, 3},  {0.4, 2, 0}, {0.75, 4, 0},
                 {0.9, 4, 0}, {0.26, 4, 4}, {0.26, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(SpacingCharge(c.spacing, c.zMax), c.z) << c.spacing << " up to " << c.zMax;
}

TEST(QuilChargeGuessTest, TimeOfFlightGuessCountsPartnersAtOtherCharges) {
    const double mz = 2001.0;
    const double A = mz - kCarrier;
    auto at = [&](int charge) { return A / charge + kCarrier; };
    struct Case {
        const char* what;
        std::vector<Peak> partners;
        double score;
        unsigned guess;
    } cases[] = {
        {"no partner", {}, 0.0, 1},
        {"a weaker partner at charge 2", {{at(2) + 0.5, 0.2, 50.0}}, 1.0, 1},
        {"and one at charge 3", {{at(3), 0.2, 40.0}, {at(2), 0.2, 50.0}}, 3.0, 1},
        // As charge 2 the candidate has a partner at charge 1, as charge 3 one at charge 2.
        {"equal scores for charges 2 and 3",
         {{3 * A / 2 + kCarrier, 0.2, 50.0}, {2 * A + kCarrier, 0.2, 50.0}},
         1.0 - 0.5 * 1.0,
         3},
        {"partner too far", {{at(2) + 0.7, 0.2, 50.0}}, 0.0, 1},
        {"partner stronger in width times intensity", {{at(2), 0.4, 60.0}}, 0.0, 1},
    };
    for (const Case& c : cases) {
        std::vector<Peak> peaks = c.partners;
        peaks.push_back({mz, 0.2, 100.0});
        const CPeaks2 L = List(peaks);
        unsigned limit = 3;
        double score = -1.0;
        unsigned guess = 0;
        GlobalChargeGuessTOF(L, mz, limit, kCarrier, 0.7, 500.0, 3000.0, score, guess);
        EXPECT_DOUBLE_EQ(score, c.score) << c.what;
        EXPECT_EQ(guess, c.guess) << c.what;
        EXPECT_EQ(limit, 1u) << c.what; // (3000 - carrier) / A truncates to 1
    }
}

TEST(QuilChargeGuessTest, LowestChargeFollowsTheEndMass) {
    const CPeaks2 L = List({{1001.0, 0.2, 100.0}});
    unsigned limit = 4;
    double score = 0;
    unsigned guess = 0;
    GlobalChargeGuessTOF(L, 1001.0, limit, kCarrier, 0.7, 500.0, 3500.0, score, guess);
    EXPECT_EQ(limit, 3u);
    const CPeaks2 empty;
    limit = 4;
    GlobalChargeGuessTOF(empty, 1001.0, limit, kCarrier, 0.7, 500.0, 3500.0, score, guess);
    EXPECT_EQ(guess, 1u);
    EXPECT_EQ(score, 0.0);
}

TEST(QuilChargeGuessTest, IonTrapGuessRewardsIsotopeNeighbours) {
    const double mz = 1201.0;
    const double A = mz - kCarrier;
    const double p2 = A / 2 + kCarrier;
    // The charge-2 partner with its isotope neighbours half a unit on both sides; no
    // width or intensity test in this form.
    const CPeaks2 L = List({{p2 - 0.5, 0.2, 300.0},
                            {p2, 0.2, 900.0},
                            {p2 + 0.5, 0.2, 300.0},
                            {mz, 0.2, 100.0},
                            {2 * A + kCarrier, 0.2, 10.0}});
    unsigned limit = 2;
    double score = 0, second = 0;
    unsigned guess = 0, secondCharge = 0;
    std::vector<double> scores;
    GlobalChargeGuessTraplin(L, mz, limit, kCarrier, 0.7, 300.0, 2000.0, score, guess, second,
                             secondCharge, scores);
    // Charge 1 finds its partner at charge 2: (0 + 4 + 4) * 2 + 1. Charge 2 finds its
    // partner at charge 1, whose neighbours 1.0 away are missing: 1.
    ASSERT_EQ(scores.size(), 2u);
    EXPECT_EQ(scores[0], 17.0);
    EXPECT_EQ(scores[1], 1.0);
    EXPECT_EQ(guess, 1u);
    EXPECT_EQ(score, 17.0);
    EXPECT_EQ(secondCharge, 2u);
    EXPECT_EQ(second, 1.0);
}

TEST(QuilChargeGuessTest, SpacingDecisionRules) {
    SSpacingEvidence base;
    base.z = 2;
    base.limit = 4;
    base.guess = 1;
    base.th1 = 0.5;
    base.thZ = 0.5;
    base.first = base.first0 = 100.0;
    base.second = base.second0 = 60.0;

    SSpacingEvidence e = base;
    e.exp1 = 0.5, e.exp2 = 0.5, e.massDiff = 0.5; // a = b = 0
    EXPECT_TRUE(KeepSpacingCharge(e));
    e.limit = 2; // neither above z nor the guess
    EXPECT_FALSE(KeepSpacingCharge(e));
    e.guess = 2;
    EXPECT_TRUE(KeepSpacingCharge(e));

    e = base;
    e.exp1 = 1.0, e.exp2 = 0.5, e.massDiff = 0.56; // a = 0 < b; spacing off by 0.06 > 0.05
    EXPECT_FALSE(KeepSpacingCharge(e));
    e.massDiff = 0.52; // within 0.1 / z, but 0.6 b > a with the first peak untouched
    EXPECT_FALSE(KeepSpacingCharge(e));
    e.first = 40.0; // first peak partly consumed: spacing within 0.05 / z keeps z
    EXPECT_TRUE(KeepSpacingCharge(e));

    // A one-peak pattern has no ratio to weigh.
    double ratio = -1.0;
    EXPECT_FALSE(SecondToFirst({1.0}, ratio));
    EXPECT_FALSE(SecondToFirst({0.0, 1.0}, ratio));
    EXPECT_EQ(ratio, -1.0);
    EXPECT_TRUE(SecondToFirst({0.8, 1.0}, ratio));
    EXPECT_DOUBLE_EQ(ratio, 1.25);
}

} // namespace

namespace {

// Three theoretical peaks at points 10, 20, 30 of 40, noise 1, threshold 3.
struct Significance {
    std::vector<double> avedev = std::vector<double>(40, 1.0);
    std::vector<double> data = std::vector<double>(40, 0.0);
    std::vector<double> data0;
    Significance() {
        for (int c : {10, 20, 30})
            for (int i = c - 2; i <= c + 2; ++i)
                data[i] = 10.0;
        data0 = data;
    }
    bool Test(int charge = 1, int strict = 0, std::vector<int> positions = {10, 20, 30}) const {
        CCurveAtPoints noise;
        noise.SetStored(&avedev);
        SSignificanceData d{&noise, data.data(), data0.data(), 40, 3.0, strict};
        const bool whole = PatternSignificant(d, positions, {1.0, 0.8, 0.4}, 0, charge, false);
        // The same answer with the untouched data held as the changed block's originals
        // beside the working data, as the candidate loop holds them.
        std::vector<double> working = data0;
        CChangedBlocks blocks;
        blocks.Reset(working.data(), 40);
        blocks.Keep(0, 40);
        std::copy(data.begin(), data.end(), working.begin());
        SSignificanceData held{&noise, working.data(), CUntouchedPoints(&blocks), 40, 3.0, strict};
        EXPECT_EQ(PatternSignificant(held, positions, {1.0, 0.8, 0.4}, 0, charge, false), whole);
        return whole;
    }
};

TEST(QuilChargeGuessTest, PatternSignificance) {
    Significance s;
    EXPECT_TRUE(s.Test());

    Significance weak; // strongest peak within the noise: 3 x 1 x 1 > mean 2.5
    for (double& v : weak.data0)
        v = std::min(v, 2.5);
    weak.data = weak.data0;
    EXPECT_FALSE(weak.Test());

    Significance consumed; // the neighbour's data largely taken by an earlier pattern
    for (int i = 18; i <= 22; ++i)
        consumed.data[i] = 1.0;
    EXPECT_FALSE(consumed.Test());

    Significance half; // 40% left at the strongest peak: only strict mode rejects
    for (int i = 8; i <= 12; ++i)
        half.data[i] = 4.0;
    EXPECT_TRUE(half.Test(1, 0));
    EXPECT_TRUE(half.Test(2, 0));
    EXPECT_FALSE(half.Test(1, 1));
    for (int i = 8; i <= 12; ++i) // 10% left: charges above 1 are rejected too
        half.data[i] = 1.0;
    EXPECT_TRUE(half.Test(1, 0));
    EXPECT_FALSE(half.Test(2, 0));

    // A theoretical peak outside the data is judged at the edge instead of read past it.
    EXPECT_FALSE(s.Test(1, 0, {10, 20, 400}));
    EXPECT_FALSE(s.Test(1, 0, {}));
}

} // namespace
