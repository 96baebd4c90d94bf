/*
 * Checks how theoretical isotope patterns are matched to measured peaks and scored, and how one
 * pattern is chosen among several. Score runs the whole search for an assignment, while
 * OneAssignment is handed the assignment, so the score formulas are tested apart from the search;
 * both answer with a Scored. SCandidates passes three patterns to PatternScoring, and what comes
 * back is compared with Score's result for the chosen pattern. An assignment holds, for each
 * theoretical peak, the index of its measured peak or -1.
 */
#include "toolbox/annotation/ChargeEstimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;
// One width shared by all calls, so that scores from Score and from PatternScoring can be compared
// for exact equality.
constexpr double kSigma = 0.0849321800288019;

// Receives what the estimator writes through its reference arguments. The shift starts at 42.0,
// which no case here yields, so a test can tell a shift that was left alone from one that was
// computed.
struct Scored {
    std::vector<int> assignment;
    double score = 0, mass = 0, intensity = 0, shift = 42.0, factor = 0;
};

// Both first and last are inclusive indices into the measured list m, not into the theoretical
// one.
Scored Score(const V& t, const V& It, const V& m, const V& Im, unsigned first, unsigned last) {
    Scored s;
    CChargeEstimation().Scoring(t, It, m, Im, first, last, kSigma, 1.5, s.assignment, s.score,
                                s.mass, s.intensity, s.shift, s.factor);
    return s;
}

// Calls ScoreCalculation directly with a given assignment. The search could otherwise pick a
// better assignment than the one whose penalty is being tested.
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
    const Scored s =
        Score({1000, 1001, 1002}, {1.0, 0.6, 0.3}, {1000, 1000.6, 1001, 1002}, {10, 6, 6, 3}, 0, 3);
    // The noise peak is as high as the true second peak (6), so intensity alone cannot rule it
    // out; its mass has to.
    EXPECT_EQ(s.assignment, (std::vector<int>{0, 2, 3}));
    // Three matches give 2.828 * 6.25, and passing over measured peak 1 multiplies by 0.25, about
    // 4.42 in all.
    EXPECT_NEAR(s.mass, 2.0 * std::sqrt(2.0) * 2.5 * 2.5 * 0.25,
                1e-9); // measured 1 skipped (g = 2)
}

TEST(ChargeEstimationTest, GapsAndAMissingStrongFirstPeakArePenalised) {
    struct Case {
        const char* what;
        V t, It, m;
        std::vector<int> a;
        double mass, factor;
    } cases[] = {
        {"theoretical peak skipped",
         {1000, 1001, 1002},
         {1.0, 0.5, 0.2},
         {1000, 1002},
         {0, -1, 1},
         2 * 2.5 * 0.5,
         3},
        {"measured peak skipped",
         {1000, 1001},
         {1.0, 0.5},
         {1000, 1000.5, 1001},
         {0, 2},
         2 * 2.5 * 0.25,
         2},
        {"strong first peak missing",
         {1000, 1001, 1002},
         {0.3, 1.0, 0.5},
         {1001, 1002},
         {-1, 0, 1},
         2 * 2.5 * 0.5,
         -1},
        {"weak first peak missing",
         {1000, 1001, 1002},
         {0.2, 1.0, 0.5},
         {1001, 1002},
         {-1, 0, 1},
         2 * 2.5,
         1},
    };
    // Intensities are built from the assignment as ten times the theoretical ones, and unmatched
    // measured peaks stay 0. For the strong first peak missing, {-1, 0, 1} gives Im = {10, 5}.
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
    const Scored s = OneAssignment().Run({1000, 1001, 1002}, {1.0, 0.5, 0.3}, {1000, 1001},
                                         {10.0, 10.0}, {0, 1, -1});
    // Least-squares scale over the matched peaks: 15 / 1.25 = 12. The ratios of measured to scaled
    // height are then 10 / 12 = 0.83 and 10 / 6 = 1.67.
    const double scale = (10.0 * 1.0 + 10.0 * 0.5) / (1.0 + 0.25);
    const double r0 = 10.0 / scale, r1 = 10.0 / (scale * 0.5);
    // A ratio below 1 enters as its square and one above 1 as its inverse square, so both
    // directions lower the score: 0.482 * 0.694 / 2.778 is about 0.12.
    EXPECT_NEAR(s.intensity, std::pow(1.5 / 1.8, 4) * r0 * r0 / (r1 * r1), 1e-12);
    // With nothing matched there is no scale to fit, and both scores must come out as 0.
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
    // The single match is fitted exactly by its own scale, so only the matched share remains: 1.0
    // of 0.2 + 1.0 + 0.3.
    EXPECT_NEAR(s.intensity, std::pow(1.0 / 1.5, 4), 1e-12);
}

TEST(ChargeEstimationTest, RangeLimitsTheMeasuredPeaks) {
    const V t{1000, 1001}, It{1.0, 0.5}, m{1000, 1001, 1002}, Im{10, 5, 2.5};
    // Measured 0 left out: the pattern matches one mass unit higher.
    Scored s = Score(t, It, m, Im, 1, 2);
    // Assigned indices count from the start of the whole measured list, not from the first peak of
    // the range.
    EXPECT_EQ(s.assignment, (std::vector<int>{1, 2}));
    EXPECT_NEAR(s.shift, 1.0, 1e-12);
    // A last peak past the list is limited to it.
    s = Score(t, It, m, Im, 0, 99);
    EXPECT_EQ(s.assignment, (std::vector<int>{0, 1}));
    EXPECT_NEAR(s.score, 5.0, 1e-12);
}

// The cases in turn: a range whose first lies after its last, theoretical lists of unequal length,
// no theoretical peaks, and no measured peaks.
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

namespace {

// Three patterns scored against the same peaks: the exact one, one with a shifted line,
// one with only its first line matched.
struct SCandidates {
    std::vector<V> masses{
        {1000.0, 1001.0, 1002.0}, {1000.0, 1001.3, 1002.0}, {1000.0, 1004.0, 1008.0}};
    std::vector<V> intensities{{1.0, 0.6, 0.3}, {1.0, 0.6, 0.3}, {1.0, 0.6, 0.3}};
    V peaks{1000.0, 1001.0, 1002.0};
    V heights{10.0, 6.0, 3.0};
    std::vector<double> scores;
    // The scores are taken once, at construction; changing masses or intensities afterwards does
    // not update them.
    SCandidates() {
        for (size_t i = 0; i < masses.size(); ++i)
            scores.push_back(Score(masses[i], intensities[i], peaks, heights, 0, 2).score);
    }
    // Start values that no successful choice produces, so a test can see which outputs
    // PatternScoring left unwritten.
    struct Out {
        std::vector<int> matched{-7};
        unsigned pattern = 99;
        double score = -1, shift = -1;
    };
    Out Run(unsigned preferred, unsigned protectedPattern, double factor, double divisor) {
        Out o;
        CChargeEstimation().PatternScoring(masses, intensities, peaks, heights, preferred,
                                           protectedPattern, factor, divisor, kSigma, 1.5,
                                           o.matched, o.pattern, o.score, o.shift, 1);
        return o;
    }
};

} // namespace

TEST(ChargeEstimationTest, PatternScoringKeepsTheBestUnlessThePreferredSecondIsCloseEnough) {
    SCandidates c;
    // The case table relies on pattern 0 being best and pattern 1 second, so the test stops here
    // if that order does not hold.
    ASSERT_GT(c.scores[0], c.scores[1]);
    ASSERT_GT(c.scores[1], c.scores[2]);
    ASSERT_GT(c.scores[2], 0.0);
    // The cases sit one percent either side of this ratio. A factor of ratio * 2.02 with divisor 2
    // leaves ratio * 1.01, just enough to switch to the preferred second; ratio * 1.98 leaves
    // ratio * 0.99, and the best stays.
    const double ratio = c.scores[0] / c.scores[1];
    struct Case {
        unsigned preferred, protectedPattern;
        double factor, divisor;
        unsigned chosen;
    } cases[] = {
        {1, 2, ratio * 1.01, 1, 1}, // best / second below factor / divisor: the preferred second
        {1, 2, ratio * 0.99, 1, 0}, {1, 2, ratio * 2.02, 2, 1}, // factor / divisor is what counts
        {1, 2, ratio * 1.98, 2, 0}, {1, 2, 1.01, 0, 1},         // divisor 0: no ratio test
        {1, 2, 1.0, 0, 0},                                      // factor must exceed 1
        {1, 0, ratio * 1.01, 1, 0},                             // the best is protected
        {2, 1, ratio * 1.01, 1, 0}, // the preferred pattern is not the second best
        {0, 2, ratio * 1.01, 1, 0},
    };
    for (const Case& k : cases) {
        const SCandidates::Out o = c.Run(k.preferred, k.protectedPattern, k.factor, k.divisor);
        SCOPED_TRACE(::testing::Message() << k.preferred << " " << k.protectedPattern << " "
                                          << k.factor << " " << k.divisor);
        ASSERT_EQ(o.pattern, k.chosen);
        // Score, shift and assignment must all belong to the chosen pattern, also when it is not
        // the best one. Exact equality is asked for because the same inputs are scored again.
        const Scored chosen =
            Score(c.masses[k.chosen], c.intensities[k.chosen], c.peaks, c.heights, 0, 2);
        EXPECT_EQ(o.score, chosen.score);
        EXPECT_EQ(o.shift, chosen.shift);
        EXPECT_EQ(o.matched, chosen.assignment);
    }
}

TEST(ChargeEstimationTest, PatternScoringOfOneOrNoGoodPatternAndBadLists) {
    SCandidates c;
    // One pattern: only the pattern number is set.
    SCandidates::Out one;
    CChargeEstimation().PatternScoring({c.masses[0]}, {c.intensities[0]}, c.peaks, c.heights, 0, 0,
                                       2, 0, kSigma, 1.5, one.matched, one.pattern, one.score,
                                       one.shift, 1);
    EXPECT_EQ(one.pattern, 0u);
    EXPECT_EQ(one.score, -1);
    EXPECT_EQ(one.shift, -1);
    EXPECT_EQ(one.matched, std::vector<int>{-7});

    // Bad lists leave everything as it was.
    const std::vector<V> shortIntensities{{1.0, 0.6}, {1.0, 0.6, 0.3}};
    // In turn: fewer intensity lists than mass lists, no patterns at all, and a pattern whose
    // intensities are shorter than its masses.
    const struct {
        std::vector<V> masses, intensities;
    } bad[] = {
        {c.masses, {c.intensities[0]}}, {{}, {}}, {{c.masses[0], c.masses[1]}, shortIntensities}};
    for (const auto& b : bad) {
        SCandidates::Out o;
        CChargeEstimation().PatternScoring(b.masses, b.intensities, c.peaks, c.heights, 0, 0, 2, 0,
                                           kSigma, 1.5, o.matched, o.pattern, o.score, o.shift, 1);
        EXPECT_EQ(o.pattern, 99u);
        EXPECT_EQ(o.score, -1);
        EXPECT_EQ(o.matched, std::vector<int>{-7});
    }

    // Only the third pattern scores: a divisor of 0 does not switch to the empty second
    // record, even though its pattern number (0) is the preferred one.
    SCandidates far;
    // The first two patterns lie about 1000 or more above the measured peaks at 1000 to 1002, so
    // they match nothing.
    far.masses = {{2000.0, 2001.0}, {3000.0, 3001.0}, {1000.0, 1001.0}};
    far.intensities = {{1.0, 0.5}, {1.0, 0.5}, {1.0, 0.5}};
    const SCandidates::Out o = far.Run(0, 1, 1.5, 0);
    EXPECT_EQ(o.pattern, 2u);
    EXPECT_GT(o.score, 0.0);
}

// The whole captured text is compared, so anything else ScoringTest prints to standard output,
// even a blank line, fails the test.
TEST(ChargeEstimationTest, ScoringDemonstrationPrintsItsFourHeadings) {
    ::testing::internal::CaptureStdout();
    CChargeEstimation().ScoringTest();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Test1\n\n\nTest2\n\n\nTest3\n\n\nTest4\n");
}
