/*
 * Checks the tick arithmetic in two stages: choosing a step and then walking a range with it.
 * CalcTicDelta and CalcLogTicDelta turn a range and a label limit into a major step plus a rule
 * for the minor ticks. RunLinearTicks and RunLogTicks take such a step and report each tick
 * through one of two callbacks, major or minor, so the tests collect ticks in vectors without a
 * window. FormatTicLabel and WidenForLabels are checked alone, for the label text and for the
 * pixels that text needs.
 */
#include "controls/scales/ScaleHelper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace scales {
namespace {

// The first three fields go into CalcTicDelta; the last three are the step it must return and the
// two values it must write through its pointers.
struct TicCase {
    double range;
    int maxTicks, maxDecimals;
    double step;
    int decimals, minorCount;
};

TEST(ScaleHelper, CalcTicDeltaChoosesTheStep) {
    const TicCase cases[] = {
        {100, 10, 3, 10, 0, 4},   // trunc(10f) = 10 fits: one tenth of the decade
        {7, 5, 3, 2, 0, 1},       // nothing of the decade fits: twice the decade
        {1, 10, 2, 0.1, 1, 4},    // range exactly one decade
        {100, 8, 3, 20, 0, 1},    // 0..100 on 400 pixels: fifths
        {0.5, 10, 3, 0.05, 2, 4}, // below one: p = -1
        {0.5, 10, 1, 0.1, 1, 1},  // maxDecimals 1 turns 0.05 into 0.1
        {250, 4, 3, 100, 0, 4},   // one step per decade
    };
    for (const auto& c : cases) {
        // No case expects -9, so an output that the call leaves unwritten fails the comparison.
        int decimals = -9, minors = -9;
        EXPECT_DOUBLE_EQ(
            CScaleHelper::CalcTicDelta(c.range, c.maxTicks, c.maxDecimals, &decimals, &minors),
            c.step)
            << "range " << c.range << " maxTicks " << c.maxTicks;
        EXPECT_EQ(decimals, c.decimals) << "range " << c.range;
        // The count is of minor ticks between two major ones: step 10 with 4 puts them 2 apart,
        // step 20 with 1 puts one halfway.
        EXPECT_EQ(minors, c.minorCount) << "range " << c.range;
    }
}

TEST(ScaleHelper, CalcTicDeltaRefusesRangesTooSmallOrNotFinite) {
    int decimals = 0, minors = 0;
    // -1 is the refusal value, and 0.01 itself is still refused. NaN needs its own case because
    // every ordered comparison with it is false, so a plain lower limit would not catch it.
    for (double range : {0.01, 0.001, 0.0, -5.0, std::nan(""), HUGE_VAL})
        EXPECT_EQ(CScaleHelper::CalcTicDelta(range, 10, 3, &decimals, &minors), -1.0) << range;
    // 0.011 lies above the one-hundredth decade and is labelled.
    EXPECT_GT(CScaleHelper::CalcTicDelta(0.011, 10, 3, &decimals, &minors), 0.0);
}

TEST(ScaleHelper, CalcLogTicDeltaByDecades) {
    struct {
        double decades;
        int maxLabels, g, minorMode;
    } const cases[] = {
        {0.2, 10, 0, 0}, {3, 10, 1, 9}, {9, 10, 1, 2}, {25, 10, 4, 0}, {NAN, 10, 0, 0}};
    for (const auto& c : cases) {
        // The cases without a decade step (0.2 decades and NaN) must still write mode 0, which a
        // start value of -1 makes visible.
        int mode = -1;
        EXPECT_EQ(CScaleHelper::CalcLogTicDelta(c.decades, c.maxLabels, &mode), c.g) << c.decades;
        EXPECT_EQ(mode, c.minorMode) << c.decades;
    }
}

TEST(ScaleHelper, FormatTicLabelIsFixedPointInTheCLocale) {
    struct {
        double value;
        int decimals;
        const char* text;
    } const cases[] = {{0.05, 2, "0.05"},       {12.5, 1, "12.5"},  {3, 0, "3"},
                       {-1.5, 1, "-1.5"},       {-0.04, 1, "-0.0"}, {0.0, 2, "0.00"},
                       {1234567, 0, "1234567"}, {0.001, 3, "0.001"}};
    // One string serves all cases, so each call must replace the earlier text and not append to
    // it.
    std::string text;
    for (const auto& c : cases) {
        CScaleHelper::FormatTicLabel(text, c.value, c.decimals);
        EXPECT_EQ(text, c.text);
    }
}

TEST(ScaleHelper, LinearLoopLabelsAnExactZeroAcrossZero) {
    LinearTicks ticks;
    // The step and both tick properties come from one call, so the loop runs with values that
    // belong together.
    ticks.step = CScaleHelper::CalcTicDelta(2.0, 10, 3, &ticks.decimals, &ticks.minorCount);
    ASSERT_DOUBLE_EQ(ticks.step, 0.2);
    std::vector<std::string> labels;
    int minors = 0;
    RunLinearTicks(
        std::floor(-1.0 / ticks.step) * ticks.step, -1.0, 1.0, ticks, false,
        [&](double, const std::string& text) { labels.push_back(text); },
        [&](double) { ++minors; });
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front(), "-1.0");
    // Steps of 0.2 have no exact binary form, so a running sum can end slightly below zero, and
    // FormatTicLabel would then print "-0.0". The loop must deliver a clean zero.
    EXPECT_NE(std::find(labels.begin(), labels.end(), "0.0"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "-0.0"), labels.end());
    // This holds because both ends of the range are major ticks, which leaves one gap fewer than
    // there are labels.
    EXPECT_EQ(minors, static_cast<int>(labels.size() - 1) * ticks.minorCount);
}

TEST(ScaleHelper, LinearLoopRunsBackwardsOverAReversedRange) {
    LinearTicks ticks{20, 0, 1};
    std::vector<std::string> labels;
    RunLinearTicks(
        100.0, 100.0, 0.0, ticks, true, [&](double, const std::string& t) { labels.push_back(t); },
        [](double) {});
    EXPECT_EQ(labels, (std::vector<std::string>{"100", "80", "60", "40", "20", "0"}));
}

TEST(ScaleHelper, LogLoopLabelsDecadesAndCollectsEveryPower) {
    std::vector<int> powers;
    std::vector<double> minors;
    RunLogTicks(
        1.0, 1000.0, 1, 2, false, [&](int k, double) { powers.push_back(k); },
        [&](double v) { minors.push_back(v); });
    EXPECT_EQ(powers, (std::vector<int>{0, 1, 2, 3}));
    // Minor mode 2 gives the ticks at 2 and 5 times each power. The vectors are compared exactly,
    // and none may appear beyond 1000.
    EXPECT_EQ(minors, (std::vector<double>{2, 5, 20, 50, 200, 500}));

    // The callbacks append to the same vectors, so the results of the first run must go before the
    // next.
    powers.clear();
    minors.clear();
    RunLogTicks(
        1.0, 1e8, 4, 0, false, [&](int k, double) { powers.push_back(k); },
        [&](double v) { minors.push_back(v); });
    // With a step of 4 decades the powers in between are not labelled; they arrive as minor ticks
    // instead.
    EXPECT_EQ(powers, (std::vector<int>{0, 4, 8}));
    EXPECT_EQ(minors.size(), 6u); // 10, 100, 1000 and 1e5, 1e6, 1e7
    powers.clear();
    RunLogTicks(
        1.0, 1e8, 4, 0, true, [&](int k, double) { powers.push_back(k); }, [](double) { FAIL(); });
    // With the flag set, all powers from 0 to 8 count as major despite the step of 4, and the
    // minor callback must not run at all.
    EXPECT_EQ(powers.size(), 9u);
}

TEST(ScaleHelper, LabelWidthRuleDoublesTheStep) {
    // Step 10 at 4 px per unit is 40 px; "100" needs 5 characters of 6 px = 30: fits.
    EXPECT_DOUBLE_EQ(WidenForLabels(10, 0, 4, 6), 10);
    // At 1 px per unit 30 px need three doublings of 5 (40 px).
    EXPECT_DOUBLE_EQ(WidenForLabels(5, 0, 1, 6), 40);
    // One decimal needs 8 characters.
    EXPECT_DOUBLE_EQ(WidenForLabels(0.5, 1, 100, 6), 0.5 * 1);
    // 0.5 is 20 px here and 1 is 40 px, both short of the 48 px needed; 2 gives 80 px.
    EXPECT_DOUBLE_EQ(WidenForLabels(0.5, 1, 40, 6), 2);
}

} // namespace
} // namespace scales
