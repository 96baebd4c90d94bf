/*
 * Checks ICR calibration of types 0 to 5: mass to frequency and back, the data index axis, the
 * fits and the failure codes. Icr builds a constant set, FrequencyOf recomputes the law
 * independently of the tested classes, and the tests feed both into CCalibrator or directly into
 * CICRCalibImp. Constants have to be loaded before converting, because a fresh CICRCalibImp
 * answers with failure values. The status is read straight after the call it belongs to, since a
 * failed conversion replaces an earlier OK.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ICRCalibImp.h"

using namespace VEXA::QUOR;

namespace {

// N points from F0 + W down to F0.
CICRCalibrationConstants Icr(int type, double c0, double c1, double c2, bool otherRoot = false) {
    CICRCalibrationConstants k;
    k.m_calibMode = type;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_otherRoot = otherRoot;
    // The axis includes both ends, so 4096 points make 4095 steps of 480000 / 4095, about 117.2
    // each.
    k.m_numPoints = 4096;
    k.m_rawStart = 20000.0;
    k.m_rawSpan = 480000.0;
    return k;
}

// The generating laws, written out on their own: frequency of a mass.
double FrequencyOf(const CICRCalibrationConstants& k, double m) {
    // Types 1 and 5 share one law, and the default branch serves types 0 and 4. For type 0 with c1
    // = 150 and c2 = 1.2e8, mass 1000 gives 120000 - 150 = 119850.
    switch (k.m_calibMode) {
    case 1:
    case 5:
        // Quadratic in 1/m, so one frequency can belong to two masses and the inverse needs
        // m_otherRoot to pick one.
        return k.c1 + k.c0 / (m * m) + k.c2 / m;
    case 2:
        return (m - k.c0) * k.m_numPoints / k.c1;
    case 3: // the root of (m - c1) f^2 - c2 f - c0 = 0
        // With c0 > 0 and m > c1 the two roots have opposite signs, so the plus sign gives the one
        // positive frequency. The mass must stay above c1, or the divisor reaches zero or changes
        // sign.
        return (k.c2 + std::sqrt(k.c2 * k.c2 + 4.0 * k.c0 * (m - k.c1))) / (2.0 * (m - k.c1));
    default:
        return k.c2 / m - k.c1;
    }
}

// The expected value goes second and must not be 0, because it is the divisor.
double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

struct LawCase {
    const char* name;
    CICRCalibrationConstants k;
};

// Types 1 and 5 come twice. With c0 = -3e8 the two roots in 1/m add up to -c2 / c0 = 0.4, so mass
// 1000 (0.001) has a rival at 0.399, a mass near 2.5, and the flag must select the right one. With
// c0 at 0 or 1e-33 the quadratic collapses to a line, where a plain division by 2 c0 would break
// down.
std::vector<LawCase> Laws() {
    return {{"type 0", Icr(0, 0.0, 150.0, 1.2e8)},
            {"type 1", Icr(1, -3.0e8, -40.0, 1.2e8, true)},
            {"type 1 without quadratic term", Icr(1, 0.0, -40.0, 1.2e8)},
            {"type 2", Icr(2, 10.0, 2.0, 0.0)},
            {"type 3", Icr(3, 2.0e9, 0.01, 1.2e8)},
            {"type 4", Icr(4, 0.0, 150.0, 1.2e8)},
            {"type 5", Icr(5, -3.0e8, -40.0, 1.2e8, true)},
            {"type 5 without quadratic term", Icr(5, 1e-33, 25.0, 1.2e8)}};
}

} // namespace

TEST(ICRCalibImp, MassAndFrequencyAreInversesForEveryType) {
    for (const LawCase& c : Laws()) {
        CCalibrator cal(c.k);
        ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK) << c.name;
        std::vector<double> masses, raw, back;
        // Steps geometrically, so twelve masses cover the range evenly in ratio and not in
        // distance.
        for (double m = 150.0; m <= 6000.0; m *= 1.37)
            masses.push_back(m);
        for (double m : masses) {
            const double f = cal.MassToRaw(m);
            // Comparing with the independent law first matters: two conversions that share the
            // same mistake would still pass the round trip below.
            EXPECT_LT(Relative(f, FrequencyOf(c.k, m)), 1e-12) << c.name << " m " << m;
            EXPECT_LT(Relative(cal.RawToMass(f), m), 1e-10) << c.name << " m " << m;
        }
        // The vector forms agree with the one-value forms.
        ASSERT_EQ(cal.MassToRaw(masses, raw), CalibStatus::OK) << c.name;
        ASSERT_EQ(cal.RawToMass(raw, back), CalibStatus::OK) << c.name;
        for (size_t i = 0; i < masses.size(); ++i) {
            EXPECT_EQ(raw[i], cal.MassToRaw(masses[i])) << c.name;
            EXPECT_LT(Relative(back[i], masses[i]), 1e-10) << c.name;
        }
    }
}

TEST(ICRCalibImp, DataIndicesRunDownTheFrequencyAxis) {
    for (int type : {0, 1, 3, 4, 5, 2}) {
        CICRCalibrationConstants k = Icr(type, 0.0, 150.0, 1.2e8);
        CICRCalibImp imp;
        imp.SetCalibConstants(k);
        const int n = k.m_numPoints;
        // Every index maps to its own frequency and back, the last one included.
        for (int i : {0, 1, 17, n / 2, n - 2, n - 1}) {
            const double f = imp.IndexToRaw(i);
            // The one-value form rounds to the nearest index, which absorbs rounding error and
            // allows an exact comparison; the fractional form below needs a tolerance.
            EXPECT_EQ(imp.RawToIndex(f), i) << "type " << type << " index " << i;
            EXPECT_NEAR(imp.RawToDIndex(f), i, 1e-9) << "type " << type << " index " << i;
        }
        // For these types index 0 is exactly 500000 and index 4095 exactly 20000. The other types
        // are held to the round trip and the end clamp, not to these end values.
        if (type == 0 || type == 1 || type == 3) {
            EXPECT_EQ(imp.IndexToRaw(0), k.m_rawStart + k.m_rawSpan);
            EXPECT_EQ(imp.IndexToRaw(n - 1), k.m_rawStart);
            EXPECT_EQ(imp.RawToDIndex(k.m_rawStart + k.m_rawSpan), 0.0);
            EXPECT_EQ(imp.RawToDIndex(k.m_rawStart), n - 1.0);
        }
        // Beyond the axis the positions are held at its ends.
        EXPECT_EQ(imp.IndexToRaw(n + 50), imp.IndexToRaw(n - 1)) << type;
    }

    CICRCalibImp imp;
    CICRCalibrationConstants k = Icr(0, 0.0, 150.0, 1.2e8);
    k.m_rawFromZero = 1; // the axis starts at 0 whatever the stored start
    imp.SetCalibConstants(k);
    EXPECT_EQ(imp.IndexToRaw(k.m_numPoints - 1), 0.0);
    imp.SetIndexOffset(10);
    // An offset of 10 makes index 0 stand for position 10, so 4095 - 10 = 4085 of the 4095 steps
    // remain above zero, about 478828.
    EXPECT_EQ(imp.IndexToRaw(0), k.m_rawSpan * (k.m_numPoints - 11.0) / (k.m_numPoints - 1.0));
    EXPECT_EQ(imp.RawToDIndex(0.0), k.m_numPoints - 1.0 - 10.0);

    // The vector form truncates the fractional indices, the one-value form rounds.
    imp.SetIndexOffset(0);
    // Frequency falls as the index rises, so subtracting 1 from the midpoint moves it to about
    // index 100.509, just past the rounding limit.
    const double f = 0.5 * (imp.IndexToRaw(100) + imp.IndexToRaw(101)) - 1.0; // index 100.5+
    std::vector<int> indices;
    ASSERT_EQ(imp.RawToIndex(std::vector<double>{f}, indices), CalibStatus::OK);
    EXPECT_EQ(indices, (std::vector<int>{100}));
    EXPECT_EQ(imp.RawToIndex(f), 101);
}

TEST(ICRCalibImp, FitsReproduceTheGeneratingConstants) {
    struct Case {
        CICRCalibrationConstants k;
        double tolerance;
    };
    for (const Case& c :
         {Case{Icr(0, 0.0, 150.0, 1.2e8), 1e-9}, Case{Icr(1, -3.0e8, -40.0, 1.2e8, true), 1e-6},
          Case{Icr(3, 2.0e9, 0.01, 1.2e8), 1e-6}}) {
        std::vector<double> raw, masses;
        for (double m = 300.0; m <= 4000.0; m += 410.0) {
            masses.push_back(m);
            raw.push_back(FrequencyOf(c.k, m));
        }
        // A point without a frequency takes no part.
        raw.push_back(-5.0);
        // At mass 1234 the type 0 law gives a frequency near 97095, so letting the -5 into the fit
        // would push the constants far outside the tolerances.
        masses.push_back(1234.0);

        // The start constants are far from the law and leave m_otherRoot false, so the type 1 case
        // passes only if the fit sets the flag itself.
        CICRCalibrationConstants start = Icr(c.k.m_calibMode, 0.0, 1.0, 1.0);
        CCalibrator cal(start);
        ASSERT_TRUE(cal.Calibrate(raw, masses)) << c.k.m_calibMode;
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
        CICRCalibrationConstants fitted;
        cal.GetCalibConstants(&fitted);
        EXPECT_NEAR(fitted.c2, c.k.c2, c.tolerance * std::fabs(c.k.c2)) << c.k.m_calibMode;
        EXPECT_NEAR(fitted.c1, c.k.c1, 1e-4 * std::fabs(c.k.c1) + 1e-6) << c.k.m_calibMode;
        // The added 1e-6 keeps the bound above zero when the true constant is 0, as c0 is in the
        // type 0 case.
        EXPECT_NEAR(fitted.c0, c.k.c0, 1e-4 * std::fabs(c.k.c0) + 1e-6) << c.k.m_calibMode;
        EXPECT_EQ(fitted.m_otherRoot, c.k.m_otherRoot) << c.k.m_calibMode;
        // Stops one short to leave out the appended point without a frequency.
        for (size_t i = 0; i + 1 < masses.size(); ++i)
            EXPECT_LT(Relative(cal.RawToMass(raw[i]), masses[i]), 1e-8) << c.k.m_calibMode;
    }
}

// The minimum is one point more than the law has constants: three for types 0 and 2, four for the
// three-constant types. A refused fit must leave the stored constants alone.
TEST(ICRCalibImp, FitsNeedEnoughPoints) {
    const std::vector<double> raw{4e5, 2e5, 1e5, 5e4}, masses{300, 600, 1200, 2400};
    struct Case {
        int type;
        size_t points;
        bool fits;
    };
    for (const Case& c :
         {Case{0, 2, false}, Case{0, 3, true}, Case{2, 2, false}, Case{2, 3, true},
          Case{1, 3, false}, Case{1, 4, true}, Case{3, 3, false}, Case{5, 4, true}}) {
        const CICRCalibrationConstants k = Icr(c.type, 7.0, 8.0, 9.0);
        CICRCalibImp imp;
        imp.SetCalibConstants(k);
        const std::vector<double> r(raw.begin(), raw.begin() + c.points);
        const std::vector<double> m(masses.begin(), masses.begin() + c.points);
        EXPECT_EQ(imp.Calibrate(r, m), c.fits) << c.type << " " << c.points;
        CICRCalibrationConstants after;
        imp.GetCalibConstants(after);
        // The start values 7, 8 and 9 lie far from what these points produce, so finding all three
        // again means that nothing was written.
        const bool unchanged = after.c0 == 7.0 && after.c1 == 8.0 && after.c2 == 9.0;
        EXPECT_EQ(unchanged, !c.fits) << c.type << " " << c.points;
    }
}

TEST(ICRCalibImp, TypeFiveChoosesTheRootThatFitsTheCalibrantMasses) {
    // Calibrants of a type-1 law, fitted as type 5 (the 1/f, m pairs): the chosen root is
    // the one whose masses lie closer to the calibrants' masses.
    const CICRCalibrationConstants law = Icr(1, -3.0e8, -40.0, 1.2e8, true);
    std::vector<double> raw, masses;
    for (double m = 300.0; m <= 4000.0; m += 410.0) {
        masses.push_back(m);
        raw.push_back(FrequencyOf(law, m));
    }
    CCalibrator cal(Icr(5, 0.0, 1.0, 1.0));
    ASSERT_TRUE(cal.Calibrate(raw, masses));
    CICRCalibrationConstants fitted;
    cal.GetCalibConstants(&fitted);
    // Sums the squared mass errors of the fitted constants with the root flag forced to one side.
    // A separate calibrator is built each time, so nothing but the flag differs between two calls.
    auto spread = [&](bool otherRoot) {
        CICRCalibrationConstants k = fitted;
        k.m_otherRoot = otherRoot;
        CCalibrator probe(k);
        double sum = 0.0;
        for (size_t i = 0; i < raw.size(); ++i)
            sum += std::pow(probe.RawToMass(raw[i]) - masses[i], 2);
        return sum;
    };
    EXPECT_LE(spread(fitted.m_otherRoot), spread(!fitted.m_otherRoot));
    // Without this check the comparison above would also pass if the flag had no effect and both
    // sums were equal.
    EXPECT_NE(spread(true), spread(false));
}

TEST(ICRCalibImp, ImpossibleMassesAndUncalibratedStrategy) {
    CICRCalibImp fresh;
    // Failure values differ by direction: an uncalibrated strategy returns -1 for a raw value and
    // 0 for a mass.
    EXPECT_EQ(fresh.MassToRaw(1000.0), -1.0);
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(fresh.RawToMass(1e5), 0.0);
    EXPECT_EQ(fresh.DIndexToRaw(3.0), -1.0);
    std::vector<double> out;
    EXPECT_EQ(fresh.RawToMass(std::vector<double>{1.0, 2.0}, out), CalibStatus::NOT_CALIBRATED);
    // The vector form still yields one element per input, but fills them with -1 where the
    // one-value form returns 0.
    EXPECT_EQ(out, (std::vector<double>{-1.0, -1.0}));

    CCalibrator cal(Icr(0, 0.0, 150.0, 1.2e8));
    // Mass 0 would divide by zero in c2 / m. On a calibrated strategy the failure value is 0, not
    // the -1 of an uncalibrated one.
    EXPECT_EQ(cal.MassToRaw(0.0), 0.0);
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NO_MASS);

    // Type 3 below its branch point: c2 f + 2 c0 < 0 has no mass.
    CCalibrator three(Icr(3, 2.0e9, 0.01, 1.2e8));
    // Here 1.2e8 * -1000 + 2 * 2e9 is about -1.16e11, well below the branch point.
    EXPECT_EQ(three.RawToMass(-1e3), 0.0);
    EXPECT_EQ(three.GetCalibrationError(), CalibStatus::NO_MASS);

    CICRCalibImp imp;
    imp.SetCalibConstants(Icr(0, 0.0, 150.0, 1.2e8));
    // Type 6 is outside 0 to 5, so the call is refused as a whole: neither the type nor the
    // constants passed with it are stored.
    imp.SetMainCalibConstants(1.0, 2.0, 3.0, 6);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OUT_OF_RANGE);
    double c0, c1, c2;
    int type;
    imp.GetMainCalibConstants(c0, c1, c2, type);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(c2, 1.2e8);
    // Starts again from valid constants, so that the OK checked at the end belongs to the accepted
    // type 5.
    imp.SetCalibConstants(Icr(0, 0.0, 150.0, 1.2e8));
    imp.SetMainCalibConstants(1.0, 2.0, 3.0, 5);
    imp.GetMainCalibConstants(c0, c1, c2, type);
    EXPECT_EQ(type, 5);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK);
}

TEST(ICRCalibImp, RawBoundsShortenTheAxis) {
    CICRCalibImp imp;
    CICRCalibrationConstants k = Icr(0, 0.0, 150.0, 1.2e8);
    k.m_numPoints = 1000;
    k.m_rawStart = 0.0;
    k.m_rawSpan = 1000.0; // step 1
    imp.SetCalibConstants(k);
    imp.ApplyRawBounds(600.5, 100.5);
    CICRCalibrationConstants after;
    imp.GetCalibConstants(after);
    // First point 101, last below 600.5: 500 points.
    EXPECT_EQ(after.m_numPoints, 500);
    // Start and span keep their stored values; the shortening shows in the point count.
    EXPECT_EQ(after.m_rawStart, 0.0);
    EXPECT_EQ(after.m_rawSpan, 1000.0);
}

TEST(ICRCalibImp, ThreeConstantsFromTwoDistinctMassesAreRefused) {
    // Four calibrants at two masses: enough points for the parabola of types 1, 3 and 5,
    // but not enough masses. Refused with 102; the old constants still convert.
    const std::vector<double> masses{1000.0, 1000.0, 3000.0, 3000.0};
    for (int type : {1, 3, 5}) {
        // Type 5 borrows the type 1 law because the two share one formula, while type 3 needs
        // constants of its own.
        const CICRCalibrationConstants law = Icr(type == 3 ? 3 : 1, type == 3 ? 1e10 : 3e8,
                                                 type == 3 ? 0.5 : -40.0, 1.2e8, type != 3);
        std::vector<double> raw;
        for (double m : masses)
            raw.push_back(FrequencyOf(law, m));
        CICRCalibrationConstants start = law;
        start.m_calibMode = type;
        // Moves the start away from the generating law. A fit that went through by mistake would
        // shift the mass by roughly a tenth and fail the exact comparison below.
        start.c2 *= 1.1;
        CCalibrator cal(start);
        const double before = cal.RawToMass(raw[0]);
        EXPECT_FALSE(cal.Calibrate(CCalibrator::CALIB_PLAIN, raw, masses)) << type;
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::BAD_INPUT) << type;
        EXPECT_EQ(cal.RawToMass(raw[0]), before) << type;
    }
}
