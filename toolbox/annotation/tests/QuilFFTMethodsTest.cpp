#include "toolbox/annotation/QuilFFTMethods.h"
#include "toolbox/annotation/MrqQuil.h"
#include "toolbox/annotation/QuilWorkingRecords.h"
#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/peaks/PerioTab.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

TEST(QuilFFTMethodsTest, TransformSizeIsThePowerOfTwoAboveTheSegment) {
    const int cases[][2] = {{0, 1}, {1, 2}, {15, 16}, {16, 32}, {31, 32}, {64, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(CQuilFFTMethods::TransformSize(c[0]), c[1]) << c[0];
}

TEST(QuilFFTMethodsTest, SegmentIsPaddedWithTheLastValue) {
    const double data[] = {1, 2, 3, 4, 5};
    V segment;
    CQuilFFTMethods::FillSegment(data, 5, 2, 6, segment);
    EXPECT_EQ(segment, (V{3, 4, 5, 5, 5, 5}));
}

// Peaks of the given heights at the given positions of a flat zero line, data everywhere 1.
V Line(int n, std::vector<std::pair<int, double>> peaks) {
    V v(n, 0.0);
    for (auto [k, h] : peaks)
        v[k] = h;
    return v;
}

TEST(QuilFFTMethodsTest, MaximumPersistsAfterTenPositions) {
    const V data(64, 1.0);
    struct Case {
        const char* what;
        V out;
        int kBest;
    } cases[] = {
        {"within ten positions a larger value wins", Line(64, {{20, 5.0}, {29, 6.0}}), 29},
        {"twelve positions on, 1.9 times is not enough", Line(64, {{20, 5.0}, {32, 9.5}}), 20},
        {"twelve positions on, above twice wins", Line(64, {{20, 5.0}, {32, 10.5}}), 32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQuilFFTMethods::FindMaximum(c.out, data, 20, 63).kBest, c.kBest) << c.what;

    V consumed = data;
    consumed[29] = 0.0; // data of an earlier annotation
    EXPECT_EQ(
        CQuilFFTMethods::FindMaximum(Line(64, {{20, 5.0}, {29, 1e9}}), consumed, 20, 63).kBest, 20);
}

TEST(QuilFFTMethodsTest, FirstSelectionMovesOnlyAheadOrFar) {
    const V data(64, 1.0);
    const V out = Line(64, {{30, 5.0}});
    // 30 points per mass unit: 0.1 mass units are 3 points.
    CQuilFFTMethods::SDeconvolved d{&out, &out, &data, 63, 30.0, 1};
    struct Case {
        int p;
        bool ahead;
        int expected;
    } cases[] = {
        {25, true, 30},  // ahead of the index
        {32, true, 30},  // two points back lies within the allowance
        {33, true, 33},  // three points back does not
        {33, false, 30}, // without the rule any maximum is taken
    };
    for (const Case& c : cases) {
        int p = c.p;
        EXPECT_EQ(CQuilFFTMethods::Decide1(d, c.ahead, p), 1);
        EXPECT_EQ(p, c.expected) << c.p << " " << c.ahead;
    }
    // A segment shorter than 20 points is not searched.
    const V shortOut = Line(64, {{15, 5.0}});
    CQuilFFTMethods::SDeconvolved s{&shortOut, &shortOut, &data, 19, 10.0, 1};
    int p = 3;
    EXPECT_EQ(CQuilFFTMethods::Decide1(s, true, p), 1);
    EXPECT_EQ(p, 3);
}

TEST(QuilFFTMethodsTest, SecondSelectionKeepsAStrongCurrentPosition) {
    const V data(64, 1.0);
    // The overall maximum is at the current position 40; the persistent one at 25.
    const V out = Line(64, {{25, 5.0}, {40, 9.0}});
    CQuilFFTMethods::SDeconvolved d{&out, &out, &data, 63, 10.0, 1};
    int p = 40;
    EXPECT_EQ(CQuilFFTMethods::Decide2(d, true, p), 1);
    EXPECT_EQ(p, 40);

    // Current position weak: the accepted maximum 10 points back (within 1.1 units) is taken.
    const V weak = Line(64, {{25, 5.0}, {35, 0.5}});
    CQuilFFTMethods::SDeconvolved w{&weak, &weak, &data, 63, 10.0, 1};
    p = 35;
    EXPECT_EQ(CQuilFFTMethods::Decide2(w, true, p), 1);
    EXPECT_EQ(p, 25);
}

TEST(QuilFFTMethodsTest, UnacceptedMaximumLeavesTheIndex) {
    const V data(64, 1.0);
    // Remaining data show a maximum at 45 where the untouched data are weak (2% of
    // their maximum at 25, and not far enough on either side).
    const V out = Line(64, {{45, 5.0}});
    const V out0 = Line(64, {{25, 100.0}, {45, 2.0}});
    CQuilFFTMethods::SDeconvolved d{&out, &out0, &data, 63, 10.0, 1};
    for (int p : {20, 30}) { // both search from 20, where the untouched maximum lies
        int q = p;
        EXPECT_EQ(CQuilFFTMethods::Decide2(d, true, q), CQuilFFTMethods::NOT_ACCEPTED);
        EXPECT_EQ(q, p);
        EXPECT_EQ(CQuilFFTMethods::Decide3(d, true, q), CQuilFFTMethods::NOT_ACCEPTED);
        EXPECT_EQ(q, p);
    }
    // Far enough above the untouched maximum (more than 3 units) it is accepted.
    const V out0Far = Line(64, {{20, 100.0}, {55, 4.0}});
    const V outFar = Line(64, {{55, 5.0}});
    CQuilFFTMethods::SDeconvolved f{&outFar, &out0Far, &data, 63, 10.0, 1};
    int q = 50;
    EXPECT_EQ(CQuilFFTMethods::Decide3(f, true, q), 1);
    EXPECT_EQ(q, 55);
}

} // namespace

namespace {

// A record over a doubly charged three-line pattern at 1050 Da on a flat noisy spectrum.
struct SCorrelationRecord {
    CPerioTab table;
    CCalibrator cal = VEXA::QUOR::testing::LinearAxis(1000.0, 0.01);
    CQuilInputData input{table, cal};
    CMrqQuil fitter;
    explicit SCorrelationRecord(bool withLines = true) {
        const int n = 10000;
        input.AllocateDatapoints(n);
        for (int i = 0; i < n; ++i) {
            const double mass = 1000.0 + 0.01 * i;
            double y = 0.5 * std::sin(i * 1.7) + 0.3 * std::cos(i * 0.37);
            if (withLines)
                for (int k = 0; k < 3; ++k)
                    y += (100.0 - 30.0 * k) *
                         std::exp(-0.5 * std::pow((mass - 1050.0 - 0.5 * k) / 0.02, 2));
            input.datapoints[i] = input.datapoints0[i] = y;
        }
        CQuilInputDataPattern p;
        p.charge = 2;
        p.massesTheory = {1050.0, 1050.5, 1051.0};
        p.intensitiesTheory = {1.0, 0.7, 0.4};
        input.patterns = {CQuilInputDataPattern{}, p};
        input.iActualWorkingPattern = 1;
        cal.SetIndexOffset(3);
    }
};

} // namespace

TEST(QuilFFTMethodsTest, CorrelationAnalysisOfTheWorkingPatternRestoresTheOffset) {
    CQuilFFTMethods methods;
    EXPECT_EQ(methods.GetCorrelationCalls(), 0);
    SCorrelationRecord lines;
    EXPECT_EQ(methods.CorrelationChargeAnalysis(&lines.input, lines.fitter, 0.0), 1);
    EXPECT_EQ(lines.cal.GetIndexOffset(), 3);
    EXPECT_EQ(methods.GetCorrelationCalls(), 1);

    // A segment of zeros has no correlation: the first analysis fails and its code comes
    // back, with the offset restored all the same.
    SCorrelationRecord flat;
    for (int i = 0; i < flat.input.nDatapoints; ++i)
        flat.input.datapoints[i] = 0.0;
    const CQUORError::ERRORCODES code =
        methods.CorrelationChargeAnalysis(&flat.input, flat.fitter, 0.0);
    EXPECT_NE(code, 1);
    EXPECT_EQ(flat.cal.GetIndexOffset(), 3);

    // A pattern beyond the data gives an empty segment: refused, nothing read outside.
    SCorrelationRecord outside;
    outside.input.patterns[1].massesTheory = {5000.0, 5000.5};
    outside.input.patterns[1].intensitiesTheory = {1.0, 0.5};
    EXPECT_NE(methods.CorrelationChargeAnalysis(&outside.input, outside.fitter, 0.0), 1);
    EXPECT_EQ(outside.cal.GetIndexOffset(), 3);

    SCorrelationRecord noPattern;
    noPattern.input.iActualWorkingPattern = 5;
    EXPECT_EQ(methods.CorrelationChargeAnalysis(&noPattern.input, noPattern.fitter, 0.0), 417);
    EXPECT_EQ(methods.CorrelationChargeAnalysis(nullptr, noPattern.fitter, 0.0), 417);
    EXPECT_EQ(methods.GetCorrelationCalls(), 5);
    EXPECT_EQ(CQuilFFTMethods(methods).GetCorrelationCalls(), 0);
}
