// The block conversions of whole mass axes (on several cores) against the conversions
// they stand for, computed in the same run: the same doubles bit for bit, and where a
// block declines, the same values and recorded states as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/Parallel.h"

using namespace VEXA::QUOR;

namespace {

struct Law {
    const char* name;
    double c0, c1, c2;
    int indexOffset = 0;
    bool precise = false; // high-precision correction in use
};

// The TOF laws the road and the tests use: quadratic terms positive and negative, at the
// edge of the linear law and below it, an index offset, the high-precision correction.
const Law kLaws[] = {
    {"road", 12.5, 1108033.240997230, 0.3},
    {"negative c2", 12.5, 1108033.240997230, -0.2},
    {"c2 at the edge", 12.5, 1108033.240997230, 1e-32},
    {"c2 below the edge", 12.5, 1108033.240997230, 9.99e-33},
    {"linear", -3.25, 998001.5, 0.0},
    {"index offset", 12.5, 1108033.240997230, 0.3, 7},
    {"precise", 12.5, 1108033.240997230, 0.3, 0, true},
};

CCalibrator Make(const Law& law, double scale = 1.0) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = law.c0;
    k.c1 = law.c1 * scale;
    k.c2 = law.c2;
    k.m_calibMode = 2;
    CCalibrator cal(k);
    if (law.indexOffset != 0)
        cal.SetIndexOffset(law.indexOffset);
    if (law.precise)
        cal.SetWQHData(CWQHData({0.02, 1e-6}, 0.0, 0.0, 500.0, 4000.0, true));
    return cal;
}

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Masses over the whole axis: negative (times before c0), zero, below the first and far
// beyond the last calibrant.
std::vector<double> Masses(size_t n) {
    std::vector<double> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = -50.0 + 60000.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    m[n / 3] = 0.0;
    return m;
}

class WorkerCounts : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetWorkerCount(GetParam()); }
    void TearDown() override { SetWorkerCount(0); }
};

} // namespace

TEST(CalibratorBlocks, SingleAndVectorFormsKeepTheirOwnArithmetic) {
    // The law written out as the conversions have always computed it: the single forms
    // scale by 1e12 / c1 per value, the vectors by the scale computed once.
    const auto sign = [](double v) { return v < 0.0 ? -1.0 : 1.0; };
    for (const Law& law : kLaws) {
        if (law.precise)
            continue; // the correction is its own arithmetic, compared through the blocks
        const CCalibrator cal = Make(law);
        const std::vector<double> masses = Masses(4001);
        std::vector<double> times, back;
        ASSERT_EQ(cal.MassToRaw(masses, times), CalibStatus::OK);
        ASSERT_EQ(cal.RawToMass(times, back), CalibStatus::OK);
        for (size_t i = 0; i < masses.size(); ++i) {
            const double m = masses[i], a = std::fabs(m);
            const double single = law.c0 + a * law.c2 + sign(m) * std::sqrt(a * 1e12 / law.c1);
            const double vector = law.c0 + a * law.c2 + sign(m) * std::sqrt(a * (1e12 / law.c1));
            ASSERT_EQ(cal.MassToRaw(m), single) << law.name << " " << m;
            ASSERT_EQ(times[i], vector) << law.name << " " << m;
            const double d = times[i] - law.c0;
            double singleMass = 0.0, vectorMass = 0.0;
            if (std::fabs(law.c2) < 1e-32) {
                singleMass = sign(d) * law.c1 * d * d * 1e-12;
                vectorMass = sign(d) * (law.c1 * 1e-12) * d * d;
            } else {
                const auto root = [&](double A) {
                    const double x = 2.0 * d / (A + std::sqrt(A * A + 4.0 * law.c2 * d));
                    return sign(x) * x * x;
                };
                singleMass = root(std::sqrt(1e12 / law.c1));
                vectorMass = root(std::sqrt(1.0 / (law.c1 * 1e-12)));
            }
            ASSERT_EQ(cal.RawToMass(times[i]), singleMass) << law.name << " " << m;
            ASSERT_EQ(back[i], vectorMass) << law.name << " " << m;
        }
    }
}

TEST_P(WorkerCounts, IndexRangeGivesTheMassesOfTheIndexVector) {
    // Ranges from before the delay (times before c0: negative masses) to far beyond the
    // calibrants, given in either order; the last one takes the negative quadratic term's
    // discriminant below zero, where the block declines and the vectors record the state.
    const std::pair<int, int> ranges[] = {{0, 99999}, {80002, -20000}, {5, 5}, {2300000, 2200000}};
    for (const Law& law : kLaws) {
        for (const auto& [first, last] : ranges) {
            const CCalibrator blocks = Make(law);
            const CCalibrator vectors = Make(law);
            std::vector<int> indices;
            for (int i = std::min(first, last); i <= std::max(first, last); ++i)
                indices.push_back(i);
            std::vector<double> fast, old;
            const auto fastCode = blocks.IndexToMass(first, last, fast);
            const auto oldCode = vectors.IndexToMass(indices, old);
            const std::string what =
                std::string(law.name) + " " + std::to_string(first) + ".." + std::to_string(last);
            EXPECT_EQ(fastCode, oldCode) << what;
            EXPECT_TRUE(SameBits(fast, old)) << what;
            EXPECT_EQ(blocks.GetCalibrationError(), vectors.GetCalibrationError()) << what;
        }
    }
    // The discriminant case did decline: the vectors recorded it.
    const CCalibrator negative = Make(kLaws[1]);
    std::vector<double> masses;
    negative.IndexToMass(2200000, 2300000, masses);
    EXPECT_EQ(negative.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
}

TEST_P(WorkerCounts, MassesMoveToAnotherLawAsMassByMass) {
    const std::vector<double> masses = Masses(100003);
    struct Move {
        const Law& from;
        const Law& to;
        double scale; // of the target's c1
    };
    const Move moves[] = {
        {kLaws[0], kLaws[0], 1.0 + 2e-4}, // the road's recalibration
        {kLaws[0], kLaws[4], 1.0},        // quadratic to linear
        {kLaws[4], kLaws[2], 1.0},        // linear to the edge of the quadratic law
        {kLaws[3], kLaws[0], 0.999},
        {kLaws[6], kLaws[6], 1.0 + 2e-4}, // both with the correction
        {kLaws[0], kLaws[5], 1.0},
    };
    for (const Move& move : moves) {
        const CCalibrator from = Make(move.from), to = Make(move.to, move.scale);
        std::vector<double> fast(masses.size()), old(masses.size());
        ASSERT_TRUE(from.ConvertMassesTo(to, masses.data(), fast.data(), masses.size()))
            << move.from.name << " to " << move.to.name;
        for (size_t i = 0; i < masses.size(); ++i)
            old[i] = to.RawToMass(from.MassToRaw(masses[i]));
        EXPECT_TRUE(SameBits(fast, old)) << move.from.name << " to " << move.to.name;
        EXPECT_EQ(from.GetCalibrationError(), CalibStatus::OK);
        EXPECT_EQ(to.GetCalibrationError(), CalibStatus::OK);
    }
    // Signed zeros, NaN, the tiniest and infinite masses, pairwise and alone, where the
    // linear law converts them all.
    const std::vector<double> odd{-0.0, std::nan(""), -1e-300, 1e-300, -5.0, HUGE_VAL, 0.0};
    const CCalibrator from = Make(kLaws[4]), to = Make(kLaws[4], 1.001);
    std::vector<double> fast(odd.size()), old(odd.size());
    ASSERT_TRUE(from.ConvertMassesTo(to, odd.data(), fast.data(), odd.size()));
    for (size_t i = 0; i < odd.size(); ++i)
        old[i] = to.RawToMass(from.MassToRaw(odd[i]));
    EXPECT_TRUE(SameBits(fast, old));
}

TEST_P(WorkerCounts, MassesMoveOnlyWhereNothingWouldBeRecorded) {
    std::vector<double> masses = Masses(100003);
    std::vector<double> out(masses.size());
    // Masses whose times take the negative quadratic term's discriminant below zero:
    // declined without a trace; the mass by mass conversion records the state.
    const CCalibrator from = Make(kLaws[0]), negative = Make(kLaws[1]);
    masses.back() = 2.0e6;
    EXPECT_FALSE(from.ConvertMassesTo(negative, masses.data(), out.data(), masses.size()));
    EXPECT_EQ(negative.GetCalibrationError(), CalibStatus::OK);
    EXPECT_EQ(from.GetCalibrationError(), CalibStatus::OK);
    negative.RawToMass(from.MassToRaw(masses.back()));
    EXPECT_EQ(negative.GetCalibrationError(), CalibStatus::IMPOSSIBLE);

    // Calibrators the single conversions refuse, and a strategy without block forms.
    const CCalibrator fresh(CCalibrator::STRATEGY_TOF);
    EXPECT_FALSE(fresh.ConvertMassesTo(from, masses.data(), out.data(), masses.size()));
    EXPECT_FALSE(from.ConvertMassesTo(fresh, masses.data(), out.data(), masses.size()));
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    CLinearCalibrationConstants linear;
    linear.c1 = 2.0;
    const CCalibrator other(linear);
    ASSERT_EQ(other.GetCalibrationError(), CalibStatus::OK);
    EXPECT_FALSE(other.ConvertMassesTo(from, masses.data(), out.data(), masses.size()));
}

INSTANTIATE_TEST_SUITE_P(OneAndSeveral, WorkerCounts, ::testing::Values(1, 6));

TEST(CalibratorBlocks, EachMassRecalibratedAsOneByOne) {
    std::vector<double> masses = Masses(2001);
    masses.push_back(2.0e6); // beyond what the negative quadratic term converts
    struct Case {
        const char* name;
        CCalibrator calibrator;
    };
    // Saved constants, then the current ones: the road's recalibration, one onto the
    // negative quadratic term (a mass fails), one from constants that do not check (the
    // exchange leaves state 2), the correction on, a strategy without blocks, a
    // calibrator that converts nothing.
    const auto moved = [](const Law& saved, const Law& current, double scale) {
        CCalibrator cal = Make(saved);
        cal.SaveCalibConstants();
        cal.SetMainCalibConstants(current.c0, current.c1 * scale, current.c2, 2);
        return cal;
    };
    const Law tiny{"tiny c1", 12.5, 1e-40, 0.3};
    CLinearCalibrationConstants linear;
    linear.c1 = 2.0;
    CCalibrator linearMoved(linear);
    linearMoved.SaveCalibConstants();
    linearMoved.SetMainCalibConstants(0.5, 2.001, 0.0, 1);
    const Case cases[] = {
        {"road", moved(kLaws[0], kLaws[0], 1.0 + 2e-4)},
        {"onto negative c2", moved(kLaws[0], kLaws[1], 1.0)},
        {"from constants that do not check", moved(tiny, kLaws[0], 1.0)},
        {"precise", moved(kLaws[6], kLaws[6], 0.999)},
        {"linear strategy", linearMoved},
        {"converts nothing", CCalibrator(CCalibrator::STRATEGY_TOF)},
    };
    bool declined = false, blocks = false;
    for (const Case& c : cases) {
        const CCalibrator each = c.calibrator, single = c.calibrator;
        std::vector<double> fast = masses, old = masses;
        const auto code = each.RecalibrateEachMass(fast);
        CQUORError::ERRORCODES lastCode = CalibStatus::OK;
        for (double& m : old)
            lastCode = single.RecalibrateMass(m);
        EXPECT_EQ(code, lastCode) << c.name;
        EXPECT_TRUE(SameBits(fast, old)) << c.name;
        EXPECT_EQ(each.GetCalibrationError(), single.GetCalibrationError()) << c.name;
        EXPECT_TRUE(each == single) << c.name; // constants, saved constants and state
        (code == CalibStatus::OK ? blocks : declined) = true;
    }
    EXPECT_TRUE(blocks && declined);
}

// Two calibrators have the same block law exactly when every value their blocks read is
// the same, bit for bit: one step of one of them to the next double, another index offset,
// the correction, an uncalibrated or another strategy make them differ. Where they are the
// same, the axis of a range and a mass moved to another law come out the same through
// either, so a caller may keep one's answer for the other.
TEST(CalibratorBlocks, TheSameBlockLawIsEveryValueTheBlocksReadBitForBit) {
    const auto next = [](double v) { return std::nextafter(v, HUGE_VAL); };
    struct Change {
        const char* what;
        std::function<void(CTOFCalibrationConstants&)> constants;
        std::function<void(CCalibrator&)> calibrator;
        bool same;
    };
    const Change changes[] = {
        {"nothing", {}, {}, true},
        {"c0", [&](CTOFCalibrationConstants& k) { k.c0 = next(k.c0); }, {}, false},
        {"c1", [&](CTOFCalibrationConstants& k) { k.c1 = next(k.c1); }, {}, false},
        {"c2", [&](CTOFCalibrationConstants& k) { k.c2 = next(k.c2); }, {}, false},
        {"time base",
         [&](CTOFCalibrationConstants& k) { k.m_timebase = next(k.m_timebase); },
         {},
         false},
        {"delay", [&](CTOFCalibrationConstants& k) { k.m_delay = next(k.m_delay); }, {}, false},
        {"index offset",
         {},
         [](CCalibrator& c) { c.SetIndexOffset(c.GetIndexOffset() + 1); },
         false},
        {"the correction",
         {},
         [](CCalibrator& c) {
             c.SetWQHData(CWQHData({0.02, 1e-6}, 0.0, 0.0, 500.0, 4000.0, true));
         },
         false},
        {"another strategy",
         {},
         [](CCalibrator& c) { c = CCalibrator(CLinearCalibrationConstants()); },
         false},
        {"no constants", {}, [](CCalibrator& c) { c = CCalibrator(1); }, false},
    };
    const auto make = [](const Law& law, const Change& change) {
        CTOFCalibrationConstants k;
        k.m_delay = 5000.0;
        k.m_timebase = 0.5;
        k.c0 = law.c0;
        k.c1 = law.c1;
        k.c2 = law.c2;
        k.m_calibMode = 2;
        if (change.constants)
            change.constants(k);
        CCalibrator cal(k);
        cal.SetIndexOffset(law.indexOffset);
        if (law.precise)
            cal.SetWQHData(CWQHData({0.02, 1e-6}, 0.0, 0.0, 500.0, 4000.0, true));
        if (change.calibrator)
            change.calibrator(cal);
        return cal;
    };
    const std::vector<double> masses = Masses(4001);
    const CCalibrator target = Make(kLaws[0], 1.0 + 2e-4);
    for (const Law& law : kLaws)
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(law.name) + ", changed: " + change.what);
            const CCalibrator one = make(law, {"nothing", {}, {}, true}), other = make(law, change);
            const bool same = change.same && !law.precise;
            EXPECT_EQ(same, one.HasSameBlockLaw(other));
            EXPECT_EQ(same, other.HasSameBlockLaw(one));
            if (!same)
                continue;
            std::vector<double> axisOne, axisOther;
            ASSERT_EQ(CalibStatus::OK, one.IndexToMass(0, 4000, axisOne));
            ASSERT_EQ(CalibStatus::OK, other.IndexToMass(0, 4000, axisOther));
            EXPECT_TRUE(SameBits(axisOne, axisOther));
            std::vector<double> movedOne(masses.size()), movedOther(masses.size());
            ASSERT_TRUE(one.ConvertMassesTo(target, masses.data(), movedOne.data(), masses.size()));
            ASSERT_TRUE(
                other.ConvertMassesTo(target, masses.data(), movedOther.data(), masses.size()));
            EXPECT_TRUE(SameBits(movedOne, movedOther));
        }
}
