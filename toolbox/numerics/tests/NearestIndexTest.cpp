/*
 * Runs NearestIndex over the samples 0 to 3 with both tie rules, for values on, between and
 * outside the samples and for NaN, then once without samples. The index comes back by reference,
 * the distance outside the range as the result.
 */
#include "toolbox/numerics/NearestIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using VEXA::QUOR::NearestIndex;
using VEXA::QUOR::NearestTie;

TEST(NearestIndex, FindsTheNearestSampleBreaksTiesAsToldAndMeasuresValuesOutside) {
    const std::vector<double> x{0, 1, 2, 3};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        int higher, lower; // index for each tie rule
        double outside;
    };
    const Case cases[] = {
        {1.5, 2, 1, 0.0},  {1.4, 1, 1, 0.0},   {1.6, 2, 2, 0.0},
        {2.0, 2, 2, 0.0},  {0.5, 1, 0, 0.0},   {0.0, 0, 0, 0.0},
        {-0.5, 0, 0, 0.5}, {-1e-9, 0, 0, 0.0}, // closer below the first than nearFirst
        {3.0, 3, 3, 0.0},  {3.25, 3, 3, 0.25}, {nan, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        for (NearestTie tie : {NearestTie::Higher, NearestTie::Lower}) {
            // -7 is not a valid index, so a call that fails to set the output is noticed.
            int index = -7;
            const double outside = NearestIndex(x, c.value, index, tie, 1e-7);
            EXPECT_EQ(tie == NearestTie::Higher ? c.higher : c.lower, index) << c.value;
            EXPECT_EQ(c.outside, outside) << c.value;
        }
    }
    int index = -7;
    EXPECT_EQ(0.0, NearestIndex({}, 5.0, index, NearestTie::Lower, 1e-7));
    EXPECT_EQ(0, index);
}
