#include "toolbox/annotation/ChargeEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;
constexpr double kSigma = 0.0849321800288019;

struct Scored {
    std::vector<int> assignment;
    double score = 0, mass = 0, intensity = 0, shift = 42.0, factor = 0;
};

Scored Score(const V& t, const V& It, const V& m, const V& Im, unsigned first, unsigned last) {
    Scored s;
    CChargeEstimation().Scoring(t, It, m, Im, first, last, kSigma, 1.5, s.assignment, s.score, s.mass, s.intensity,
                                s.shift, s.factor);
    return s;
}

class OneAssignment : public CChargeEstimation {
public:
    Scored Run(const V& t, const V& It, const V& m, const V& Im, const std::vector<int>& a) {
        Scored s;
        ScoreCalculation(t, It, m, Im, a, kSigma, s.mass, s.intensity, s.shift, s.factor);
        return s;
    }
};

TEST(ChargeEstimationTest, TwoExactAdjacentPeaksScoreFive) {
    const Scored s = Score({1000.0, 1001.0}, {1.0, 0.5}, {1000.1, 1001.1}, {8.0, 4.0}, 0, 1);
    EXPECT_EQ(s.assignment, (std::vector<int>{0, 1}));
    EXPECT_NEAR(s.mass, 5.0, 1e-12);
    EXPECT_NEAR(s.intensity, 1.0, 1e-12);
    EXPECT_NEAR(s.score, 5.0, 1e-12);
    EXPECT_NEAR(s.shift, 0.1, 1e-9);
    EXPECT_EQ(s.factor, 1.0);
}

TEST(ChargeEstimationTest, PicksTheBestOfCompetingCandidates) {
    // A noise peak at 1000.6 lies in the window of every theoretical peak.
    const Scored s = Score({1000, 1001, 1002}, {1.0, 0.6, 0.3}, {1000, 1000.6, 1001, 1002}, {10, 6, 6, 3}, 0, 3);
    EXPECT_EQ(s.assignment, (std::vector<int>{0, 2, 3}));
    EXPECT_NEAR(s.mass, 2.0 * std::sqrt(2.0) * 2.5 * 2.5 * 0.25, 1e-9); // measured 1 skipped (g = 2)
}

TEST(ChargeEstimationTest, GapsAndAMissingStrongFirstPeakArePenalised) {
    struct Case {
        const char* what;
        V t, It, m;
        std::vector<int> a;
        double mass, factor;
    } cases[] = {
        {"theoretical peak skipped", {1000, 1001, 1002}, {1.0, 0.5, 0.2}, {1000, 1002}, {0, -1, 1}, 2 * 2.5 * 0.5, 3},
        {"measured peak skipped", {1000, 1001}, {1.0, 0.5}, {1000, 1000.5, 1001}, {0, 2}, 2 * 2.5 * 0.25, 2},
        {"strong first peak missing", {1000, 1001, 1002}, {0.3, 1.0, 0.5}, {1001, 1002}, {-1, 0, 1}, 2 * 2.5 * 0.5, -1},
        {"weak first peak missing", {1000, 1001, 1002}, {0.2, 1.0, 0.5}, {1001, 1002}, {-1, 0, 1}, 2 * 2.5, 1},
    };
    for (const Case& c : cases) {
        V Im(c.m.size(), 0.0);
        for (size_t i = 0; i < c.a.size(); ++i)
            if (c.a[i] >= 0)
                Im[c.a[i]] = 10.0 * c.It[i];
        const Scored s = OneAssignment().Run(c.t, c.It, c.m, Im, c.a);
        EXPECT_NEAR(s.mass, c.mass, 1e-12) << c.what;
        EXPECT_EQ(s.factor, c.factor) << c.what;
        EXPECT_NEAR(s.shift, 0.0, 1e-12) << c.what;
    }
}

TEST(ChargeEstimationTest, IntensityScoreIsMatchedShareAndMismatch) {
    // Matched share 1.5 / 1.8; the scale 10 fits the first peak, the second is off by 2.
    const Scored s = OneAssignment().Run({1000, 1001, 1002}, {1.0, 0.5, 0.3}, {1000, 1001}, {10.0, 10.0}, {0, 1, -1});
    const double scale = (10.0 * 1.0 + 10.0 * 0.5) / (1.0 + 0.25);
    const double r0 = 10.0 / scale, r1 = 10.0 / (scale * 0.5);
    EXPECT_NEAR(s.intensity, std::pow(1.5 / 1.8, 4) * r0 * r0 / (r1 * r1), 1e-12);
    const Scored none = OneAssignment().Run({1000}, {1.0}, {1000}, {1.0}, {-1});
    EXPECT_EQ(none.mass, 0.0);
    EXPECT_EQ(none.intensity, 0.0);
}

TEST(ChargeEstimationTest, SingleMatchUsesTheStrongestPeaks) {
    // Only one measured peak: every admissible assignment has one peak and is replaced
    // by strongest theoretical to strongest measured.
    // (A weak first peak, so that its absence costs nothing.)
    const Scored s = Score({1000, 1001, 1002}, {0.2, 1.0, 0.3}, {1000.2}, {7.0}, 0, 0);
    EXPECT_EQ(s.assignment, (std::vector<int>{-1, 0, -1}));
    EXPECT_NEAR(s.mass, 1.0, 1e-12); // sqrt(2) limited to 1
    EXPECT_NEAR(s.shift, 1000.2 - 1001.0, 1e-9);
    EXPECT_NEAR(s.intensity, std::pow(1.0 / 1.5, 4), 1e-12);
}

TEST(ChargeEstimationTest, RangeLimitsTheMeasuredPeaks) {
    const V t{1000, 1001}, It{1.0, 0.5}, m{1000, 1001, 1002}, Im{10, 5, 2.5};
    // Measured 0 left out: the pattern matches one mass unit higher.
    Scored s = Score(t, It, m, Im, 1, 2);
    EXPECT_EQ(s.assignment, (std::vector<int>{1, 2}));
    EXPECT_NEAR(s.shift, 1.0, 1e-12);
    // A last peak past the list is limited to it.
    s = Score(t, It, m, Im, 0, 99);
    EXPECT_EQ(s.assignment, (std::vector<int>{0, 1}));
    EXPECT_NEAR(s.score, 5.0, 1e-12);
}

TEST(ChargeEstimationTest, BadInputLeavesScoresZeroAndShiftUntouched) {
    const Scored cases[] = {
        Score({1000, 1001}, {1.0, 0.5}, {1000, 1001}, {1, 1}, 1, 0),
        Score({1000, 1001}, {1.0}, {1000, 1001}, {1, 1}, 0, 1),
        Score({}, {}, {1000}, {1}, 0, 0),
        Score({1000}, {1.0}, {}, {}, 0, 0),
    };
    for (const Scored& s : cases) {
        EXPECT_EQ(s.score, 0.0);
        EXPECT_EQ(s.mass, 0.0);
        EXPECT_EQ(s.shift, 42.0);
        EXPECT_TRUE(s.assignment.empty());
    }
}

} // namespace
