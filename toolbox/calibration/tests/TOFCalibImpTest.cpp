#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/TOFCalibImp.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/Centroid.h"

using namespace VEXA::QUOR;

namespace {

// Flight times in ns: about 30 us at 1000 Da.
CTOFCalibrationConstants Tof(double c0 = 12.5, double c1 = 1108033.240997230, double c2 = 0.3) {
    CTOFCalibrationConstants k;
    k.m_delay = 5000.0;
    k.m_timebase = 0.5;
    k.c0 = c0;
    k.c1 = c1;
    k.c2 = c2;
    k.m_calibMode = 2;
    return k;
}

CTOFCalibImp Strategy(const CTOFCalibrationConstants& k) {
    CTOFCalibImp imp;
    imp.SetCalibConstants(k);
    return imp;
}

// The generating law, written out independently of the strategy.
double TimeOf(const CTOFCalibrationConstants& k, double m) {
    return std::sqrt(m * 1e12 / k.c1) + k.c2 * m + k.c0;
}

double Relative(double a, double b) {
    return std::fabs(a - b) / std::max(std::fabs(b), 1.0);
}

} // namespace

TEST(TOFCalibImp, MassAndTimeAreInversesOnTheWholeAxis) {
    // Quadratic term positive, negative, at the edge of the linear law and below it.
    for (double c2 : {0.3, -0.2, 1e-32, 9.99e-33, 0.0}) {
        const CTOFCalibrationConstants k = Tof(12.5, 1108033.240997230, c2);
        const CTOFCalibImp imp = Strategy(k);
        for (double m = -20000.0; m <= 200000.0; m += 137.25) {
            const double t = imp.MassToRaw(m);
            EXPECT_LT(Relative(imp.RawToMass(t), m), 1e-9) << "c2 " << c2 << " m " << m;
            if (m >= 0.0) {
                EXPECT_LT(Relative(t, TimeOf(k, m)), 1e-12) << "c2 " << c2 << " m " << m;
            }
        }
        // Times before c0 are negative masses, and come back as the same times.
        for (double t = -2000.0; t <= 450000.0; t += 911.5) {
            const double m = imp.RawToMass(t);
            EXPECT_EQ(m < 0.0, t < k.c0) << t;
            EXPECT_LT(Relative(imp.MassToRaw(m), t), 1e-9) << "c2 " << c2 << " t " << t;
        }
        EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK) << c2;
    }
}

TEST(TOFCalibImp, ClosedFormsOfTheLaw) {
    const CTOFCalibImp imp = Strategy(Tof(12.5, 1e6, 0.0));
    EXPECT_EQ(imp.RawToMass(12.5), 0.0);
    EXPECT_DOUBLE_EQ(imp.RawToMass(12.5 + 1000.0), 1.0); // sqrt(1e12 / c1) = 1000
    EXPECT_DOUBLE_EQ(imp.RawToMass(12.5 - 1000.0), -1.0);
    EXPECT_DOUBLE_EQ(imp.MassToRaw(4.0), 2012.5);
    // Symmetric around 0 when c0 and c2 are 0: a negative mass has a negative time.
    const CTOFCalibImp centred = Strategy(Tof(0.0, 1e6, 0.0));
    EXPECT_DOUBLE_EQ(centred.MassToRaw(-4.0), -2000.0);

    // The linear law below |c2| = 1e-32, the quadratic one from there on: with c1 = 1e12
    // (A = 1) a time difference of -1e32 has the discriminant 1 - 4 < 0 only under the latter.
    const CTOFCalibImp linear = Strategy(Tof(0.0, 1e12, 9.99e-33));
    EXPECT_DOUBLE_EQ(linear.RawToMass(-1e32), -1e64);
    EXPECT_EQ(linear.GetCalibrationError(), CalibStatus::OK);
    const CTOFCalibImp quadratic = Strategy(Tof(0.0, 1e12, 1e-32));
    EXPECT_EQ(quadratic.RawToMass(-1e32), 0.0);
    EXPECT_EQ(quadratic.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
}

TEST(TOFCalibImp, RefusalsAndVectorForms) {
    CTOFCalibImp fresh;
    EXPECT_EQ(fresh.RawToMass(1000.0), 0.0);
    EXPECT_EQ(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(fresh.MassToRaw(1000.0), 0.0);
    EXPECT_EQ(fresh.RawToDIndex(1000.0), 0.0);
    std::vector<double> out{42.0};
    EXPECT_EQ(fresh.MassToRaw({1.0, 2.0}, out), CalibStatus::NOT_CALIBRATED);
    EXPECT_EQ(out, (std::vector<double>{42.0}));
    EXPECT_EQ(fresh.RawToDIndex({1.0}, out), CalibStatus::NOT_CALIBRATED);

    // c1 = 0 (or below): nothing converts.
    CTOFCalibImp zero = Strategy(Tof(0.0, 0.0, 0.0));
    EXPECT_EQ(zero.MassToRaw(100.0), 0.0);
    EXPECT_EQ(zero.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(zero.RawToMass({100.0}, out), CalibStatus::IMPOSSIBLE);

    // A non-positive discriminant: 0 with 103; the vector form goes on past the element.
    const CTOFCalibrationConstants k = Tof(0.0, 1e6, -1.0); // D = 1e6 - 4 d
    CTOFCalibImp imp = Strategy(k);
    EXPECT_EQ(imp.RawToMass(250000.0), 0.0); // D = 0
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    imp = Strategy(k);
    std::vector<double> masses;
    EXPECT_EQ(imp.RawToMass({1000.0, 300000.0, 2000.0}, masses), CalibStatus::OK);
    ASSERT_EQ(masses.size(), 3u);
    EXPECT_EQ(masses[1], 0.0);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    CTOFCalibImp good = Strategy(k);
    EXPECT_DOUBLE_EQ(masses[0], good.RawToMass(1000.0));
    EXPECT_DOUBLE_EQ(masses[2], good.RawToMass(2000.0));
    std::vector<double> times;
    EXPECT_EQ(good.MassToRaw(masses, times), CalibStatus::OK);
    EXPECT_NEAR(times[2], 2000.0, 1e-6);
}

TEST(TOFCalibImp, DataIndicesOnTheTimeAxis) {
    CTOFCalibImp imp = Strategy(Tof());
    imp.SetIndexOffset(3);
    EXPECT_DOUBLE_EQ(imp.RawToDIndex(5010.0), 17.0); // (5010 - 5000) / 0.5 - 3
    EXPECT_DOUBLE_EQ(imp.DIndexToRaw(17.0), 5010.0);
    EXPECT_DOUBLE_EQ(imp.IndexToRaw(17), 5010.0);
    EXPECT_EQ(imp.RawToIndex(5010.2), 17);
    EXPECT_EQ(imp.RawToIndex(5010.3), 18); // 17.6 rounds up
    const std::vector<double> raw{5001.5, 5010.3, 6234.56};
    std::vector<double> d, back;
    std::vector<int> i;
    ASSERT_EQ(imp.RawToDIndex(raw, d), CalibStatus::OK);
    ASSERT_EQ(imp.RawToIndex(raw, i), CalibStatus::OK);
    ASSERT_EQ(imp.DIndexToRaw(d, back), CalibStatus::OK);
    for (size_t n = 0; n < raw.size(); ++n) {
        EXPECT_DOUBLE_EQ(d[n], imp.RawToDIndex(raw[n]));
        EXPECT_EQ(i[n], imp.RawToIndex(raw[n]));
        EXPECT_DOUBLE_EQ(back[n], raw[n]);
    }

    // No time base: 103 for the checked forms.
    CTOFCalibrationConstants flat = Tof();
    flat.m_timebase = 0.0;
    CTOFCalibImp noBase = Strategy(flat);
    EXPECT_EQ(noBase.RawToDIndex(5010.0), 0.0);
    EXPECT_EQ(noBase.GetCalibrationError(), CalibStatus::IMPOSSIBLE);
    EXPECT_EQ(noBase.RawToIndex(raw, i), CalibStatus::IMPOSSIBLE);

    // Raw bounds move the delay onto the grid at or just below the lower bound.
    CTOFCalibrationConstants grid = Tof();
    grid.m_delay = 0.0;
    CTOFCalibImp moved = Strategy(grid);
    moved.ApplyRawBounds(10.3, 99.0);
    CTOFCalibrationConstants result;
    moved.GetCalibConstants(result);
    EXPECT_DOUBLE_EQ(result.m_delay, 10.0);
    moved.ApplyRawBounds(10.0, 99.0);
    moved.GetCalibConstants(result);
    EXPECT_DOUBLE_EQ(result.m_delay, 10.0);
}

TEST(TOFCalibImp, PlainFitReproducesTheGeneratingConstants) {
    // Five calibrant peaks on a known law, found at their exact flight times.
    const std::vector<double> masses{1046.542, 1296.685, 2093.086, 2465.198, 3147.471};
    for (int mode : {2, 1}) {
        const CTOFCalibrationConstants truth =
            Tof(-35.0, 1108033.240997230, mode == 1 ? 0.0 : 0.25);
        std::vector<double> times;
        for (double m : masses)
            times.push_back(TimeOf(truth, m));
        CTOFCalibrationConstants start = Tof(0.0, 1e6, 0.0);
        start.m_calibMode = mode;
        CCalibrator cal(start);
        ASSERT_TRUE(cal.Calibrate(times, masses)) << mode;
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
        double c0, c1, c2;
        cal.GetMainCalibConstants(c0, c1, c2);
        EXPECT_NEAR(c0, truth.c0, 1e-6) << mode;
        EXPECT_LT(Relative(c1, truth.c1), 1e-10) << mode;
        EXPECT_NEAR(c2, truth.c2, 1e-9) << mode;
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_LT(Relative(cal.RawToMass(times[i]), masses[i]), 1e-10);
    }
}

TEST(TOFCalibImp, PlainFitWithOneOrTwoPointsAndItsRefusals) {
    // One point: the offset stays, the quadratic term goes.
    CTOFCalibImp one = Strategy(Tof(10.0, 1e6, 0.4));
    ASSERT_TRUE(one.Calibrate(std::vector<double>{2010.0}, std::vector<double>{4.0}));
    double c0, c1, c2;
    int mode;
    one.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c0, 10.0);
    EXPECT_DOUBLE_EQ(c1, 1e6);
    EXPECT_EQ(c2, 0.0);

    // Two points: exact line in sqrt(m).
    CTOFCalibImp two = Strategy(Tof());
    ASSERT_TRUE(two.Calibrate(std::vector<double>{2012.5, 3012.5}, std::vector<double>{4.0, 9.0}));
    two.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_DOUBLE_EQ(c0, 12.5);
    EXPECT_DOUBLE_EQ(c1, 1e6);
    EXPECT_EQ(c2, 0.0);

    // Points that do not determine a scale are refused and change no constant: two
    // identical points, a point at the offset, three points of one mass, and a point
    // before the offset (its scale would come out positive, but no law through it); those
    // that reach a fit say why with 102.
    struct Case {
        const char* name;
        std::vector<double> raw, masses;
        int state;
    };
    const Case refused[] = {
        {"two identical", {2012.5, 2012.5}, {4.0, 4.0}, 102},
        {"one at c0", {12.5}, {4.0}, 102},
        {"one before c0", {2.5}, {4.0}, 102},
        {"one at mass 0", {2012.5}, {0.0}, CalibStatus::OK},
        {"three of one mass", {2012.5, 2013.0, 2014.0}, {4.0, 4.0, 4.0}, 102},
        {"empty", {}, {}, CalibStatus::OK},
    };
    for (const Case& c : refused) {
        CTOFCalibImp imp = Strategy(Tof());
        EXPECT_FALSE(imp.Calibrate(c.raw, c.masses)) << c.name;
        imp.GetMainCalibConstants(c0, c1, c2, mode);
        EXPECT_EQ(c0, 12.5) << c.name;
        EXPECT_EQ(c1, 1108033.240997230) << c.name;
        EXPECT_EQ(imp.GetCalibrationError(), c.state) << c.name;

        CCalibrator cal(Tof());
        EXPECT_FALSE(cal.Calibrate(c.raw, c.masses)) << c.name;
        EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::NOT_CALIBRATED)
            << c.name; // a failed raw fit: unusable
    }
    CTOFCalibImp imp = Strategy(Tof());
    EXPECT_FALSE(imp.Calibrate(std::vector<double>{1.0, 2.0}, std::vector<double>{4.0, -9.0}));
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    imp = Strategy(Tof());
    EXPECT_FALSE(imp.Calibrate(std::vector<double>{1.0, 2.0}, std::vector<double>{4.0}));
    EXPECT_EQ(imp.GetCalibrationError(), 102);
}

TEST(TOFCalibImp, ConstantsOperations) {
    CTOFCalibImp imp;
    imp.SetMainCalibConstants(1.0, 1e6, 0.0, 3);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OUT_OF_RANGE);
    double c0, c1, c2;
    int mode;
    imp.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c1, 0.0);

    imp.SetCalibConstants(Tof());
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK);
    imp.SaveCalibConstants();
    imp.SetMainCalibConstants(20.0, 2e6, 0.1, 1);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK);
    const double newMass = imp.RawToMass(30000.0);
    imp.SwitchCalibConstants();
    EXPECT_DOUBLE_EQ(imp.RawToMass(30000.0), Strategy(Tof()).RawToMass(30000.0));
    imp.SwitchCalibConstants();
    EXPECT_DOUBLE_EQ(imp.RawToMass(30000.0), newMass);
    imp.RestoreCalibConstants();
    imp.GetMainCalibConstants(c0, c1, c2, mode);
    EXPECT_EQ(c0, 12.5);
    EXPECT_EQ(mode, 2);

    // Another class of constants is refused by the conversion (the facade records 101).
    EXPECT_THROW(imp.SetCalibConstants(CLinearCalibrationConstants()), std::bad_cast);
    std::unique_ptr<CCalibratorImp> copy(imp.Clone());
    EXPECT_DOUBLE_EQ(copy->RawToMass(30000.0), imp.RawToMass(30000.0));
}

namespace {

CCalibrator::ENUM_CALIB_MODE Mode(int mode) {
    return static_cast<CCalibrator::ENUM_CALIB_MODE>(mode);
}

const std::vector<double> kCalibrants{1046.542, 1296.685, 2093.086, 2465.198, 3147.471};

std::vector<double> TimesOf(const CTOFCalibrationConstants& k, const std::vector<double>& masses) {
    std::vector<double> times;
    for (double m : masses)
        times.push_back(TimeOf(k, m));
    return times;
}

struct Main {
    double c0, c1, c2;
    int mode;
};

Main MainOf(const CTOFCalibImp& imp) {
    Main m{};
    imp.GetMainCalibConstants(m.c0, m.c1, m.c2, m.mode);
    return m;
}

} // namespace

TEST(TOFCalibImp, ModeFitsMoveWhatTheirModeFrees) {
    const CTOFCalibrationConstants start = Tof(12.5, 1108033.24, 0.3);
    struct Case {
        int mode;
        CTOFCalibrationConstants truth; // differs from start only in what the mode fits
    };
    const Case cases[] = {
        {1, Tof(20.0, 1108033.24, 0.3)}, // offset
        {2, Tof(12.5, 1100000.0, 0.3)},  // scale
        {3, Tof(20.0, 1100000.0, 0.3)},  // offset and scale
        {5, Tof(20.0, 1100000.0, 0.25)}, // full
        {6, Tof(20.0, 1100000.0, 0.25)}, // full
        {7, Tof(20.0, 1100000.0, 0.25)}, // full, a1 > 0
        {4, Tof(20.0, 1100000.0, 0.25)}, // fewer than 10 points: as mode 6
    };
    for (const Case& c : cases) {
        CTOFCalibImp imp = Strategy(start);
        ASSERT_TRUE(imp.Calibrate(Mode(c.mode), TimesOf(c.truth, kCalibrants), kCalibrants))
            << c.mode;
        const Main m = MainOf(imp);
        EXPECT_NEAR(m.c0, c.truth.c0, 1e-6) << c.mode;
        EXPECT_LT(Relative(m.c1, c.truth.c1), 1e-10) << c.mode;
        EXPECT_NEAR(m.c2, c.truth.c2, 1e-9) << c.mode;
        EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK) << c.mode;
    }

    // Two points: offset and scale at the held quadratic term; mode 7 holds the offset
    // and fits scale and curvature, even under the linear law (calibration mode 1).
    const CTOFCalibrationConstants two = Tof(20.0, 1100000.0, 0.3);
    const std::vector<double> pair{1046.542, 3147.471};
    CTOFCalibImp three = Strategy(start);
    ASSERT_TRUE(three.Calibrate(CCalibrator::CALIB_OFFSET_SCALE, TimesOf(two, pair), pair));
    EXPECT_NEAR(MainOf(three).c0, 20.0, 1e-6);
    EXPECT_LT(Relative(MainOf(three).c1, 1100000.0), 1e-10);
    CTOFCalibrationConstants linearStart = Tof(20.0, 1108033.24, 0.0);
    linearStart.m_calibMode = 1;
    CTOFCalibImp seven = Strategy(linearStart);
    ASSERT_TRUE(seven.Calibrate(CCalibrator::CALIB_FULL_KEEP_OFFSET, TimesOf(two, pair), pair));
    EXPECT_EQ(MainOf(seven).c0, 20.0);
    EXPECT_NEAR(MainOf(seven).c2, 0.3, 1e-9);
    EXPECT_LT(Relative(MainOf(seven).c1, 1100000.0), 1e-10);
    // The same data with mode 5 under the linear law: the quadratic term is dropped.
    CTOFCalibImp five = Strategy(linearStart);
    ASSERT_TRUE(
        five.Calibrate(CCalibrator::CALIB_FULL_OFFSET_ONE, TimesOf(two, kCalibrants), kCalibrants));
    EXPECT_EQ(MainOf(five).c2, 0.0);

    // One point: offset (modes 1, 5) or scale (the others) through it.
    const std::vector<double> single{2093.086};
    CTOFCalibImp offset = Strategy(start);
    ASSERT_TRUE(offset.Calibrate(CCalibrator::CALIB_OFFSET,
                                 TimesOf(Tof(20.0, 1108033.24, 0.3), single), single));
    EXPECT_NEAR(MainOf(offset).c0, 20.0, 1e-9);
    CTOFCalibImp scale = Strategy(start);
    ASSERT_TRUE(scale.Calibrate(CCalibrator::CALIB_FULL, TimesOf(Tof(12.5, 1100000.0, 0.3), single),
                                single));
    EXPECT_LT(Relative(MainOf(scale).c1, 1100000.0), 1e-12);
}

TEST(TOFCalibImp, ModeFitRefusalsAndTheRobustFit) {
    // Mode 1 with c1 = 0 and mode 2 with its one point at t = c0 (c2 = 0) have no answer.
    CTOFCalibImp noScale = Strategy(Tof(12.5, 0.0, 0.0));
    EXPECT_FALSE(noScale.Calibrate(CCalibrator::CALIB_OFFSET, std::vector<double>{30000.0, 40000.0},
                                   std::vector<double>{1000.0, 1800.0}));
    EXPECT_FALSE(noScale.Calibrate(CCalibrator::CALIB_OFFSET, std::vector<double>{30000.0},
                                   std::vector<double>{1000.0}));
    CTOFCalibImp atOffset = Strategy(Tof(12.5, 1e6, 0.0));
    EXPECT_FALSE(atOffset.Calibrate(CCalibrator::CALIB_SCALE, std::vector<double>{12.5},
                                    std::vector<double>{1000.0}));
    EXPECT_EQ(MainOf(atOffset).c1, 1e6);
    // Two identical points leave offset and scale undetermined.
    CTOFCalibImp same = Strategy(Tof());
    EXPECT_FALSE(same.Calibrate(CCalibrator::CALIB_OFFSET_SCALE,
                                std::vector<double>{30000.0, 30000.0},
                                std::vector<double>{1000.0, 1000.0}));
    EXPECT_EQ(MainOf(same).c1, 1108033.240997230);

    // Mode 8 is no fit, but the strategy counts as calibrated afterwards.
    CTOFCalibImp fresh;
    EXPECT_FALSE(
        fresh.Calibrate(Mode(8), std::vector<double>{30000.0}, std::vector<double>{1000.0}));
    EXPECT_TRUE(fresh.GetCalibrationStatus());
    EXPECT_NE(fresh.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
    CTOFCalibImp negative = Strategy(Tof());
    EXPECT_FALSE(negative.Calibrate(CCalibrator::CALIB_OFFSET_SCALE, std::vector<double>{1.0, 2.0},
                                    std::vector<double>{1000.0, -1.0}));
    EXPECT_EQ(negative.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);

    // Through the facade a refused mode fit leaves the calibrator usable (facade state 1;
    // the strategy says why) with the constants it had.
    CCalibrator cal(Tof());
    const double before = cal.RawToMass(30000.0);
    EXPECT_FALSE(cal.Calibrate(CCalibrator::CALIB_OFFSET_SCALE,
                               std::vector<double>{30000.0, 30000.0},
                               std::vector<double>{1000.0, 1000.0}));
    EXPECT_EQ(cal.GetCalibrationError(), 102);
    EXPECT_EQ(cal.RawToMass(30000.0), before);

    // Ten points with one bad calibrant: mode 4 fits robustly and sees past it, mode 6
    // is pulled away.
    std::vector<double> masses;
    for (int i = 0; i < 10; ++i)
        masses.push_back(800.0 + 350.0 * i);
    const CTOFCalibrationConstants truth = Tof(20.0, 1100000.0, 0.25);
    std::vector<double> times = TimesOf(truth, masses);
    times[6] += 40.0;
    CTOFCalibImp robust = Strategy(Tof());
    CTOFCalibImp plain = Strategy(Tof());
    ASSERT_TRUE(robust.Calibrate(CCalibrator::CALIB_FULL_ROBUST, times, masses));
    ASSERT_TRUE(plain.Calibrate(CCalibrator::CALIB_FULL, times, masses));
    EXPECT_LT(Relative(MainOf(robust).c1, truth.c1), 1e-6);
    EXPECT_GT(Relative(MainOf(plain).c1, truth.c1), 1e-5);
    // Nine points: mode 4 is mode 6.
    masses.pop_back();
    times.pop_back();
    CTOFCalibImp nine4 = Strategy(Tof()), nine6 = Strategy(Tof());
    ASSERT_TRUE(nine4.Calibrate(CCalibrator::CALIB_FULL_ROBUST, times, masses));
    ASSERT_TRUE(nine6.Calibrate(CCalibrator::CALIB_FULL, times, masses));
    EXPECT_EQ(MainOf(nine4).c1, MainOf(nine6).c1);
    EXPECT_EQ(MainOf(nine4).c0, MainOf(nine6).c0);
}

TEST(TOFCalibImp, CalibrationFromPeaksOfASyntheticSpectrum) {
    // Five calibrant peaks placed on a TOF axis by a known law, found again by their
    // centroids, and the law fitted to the found positions.
    const CTOFCalibrationConstants truth = Tof(-35.0, 1108033.240997230, 0.25);
    const CCalibrator generator(truth);
    const std::vector<double> masses{700.0, 850.0, 1000.5, 1150.0, 1296.685};
    CTestSpectrum spectrum(0.0, 1.0, 60000);
    for (double m : masses)
        spectrum.AddGaussian(generator.MassToDIndex(m), 1000.0, 3.0);
    std::vector<double> x, y;
    spectrum.Generate(x, y);

    std::vector<double> found;
    for (double m : masses) {
        int pos = static_cast<int>(generator.MassToDIndex(m));
        double centre = 0, height = 0, left = 0, right = 0, leftWidth = 0, rightWidth = 0;
        ASSERT_EQ(CCentroid().StdCentroid(y, pos - 30, pos + 30, pos, 50.0, centre, height, left,
                                          right, leftWidth, rightWidth, 0.0, true, false, false,
                                          false, 0.0, nullptr),
                  1);
        found.push_back(centre);
    }
    CTOFCalibrationConstants start = Tof(0.0, 1e6, 0.0);
    CCalibrator cal(start);
    ASSERT_TRUE(cal.CalibrateDIndex(found, masses));
    EXPECT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
    double c0, c1, c2;
    cal.GetMainCalibConstants(c0, c1, c2);
    EXPECT_LT(Relative(c1, truth.c1), 1e-5);
    for (size_t i = 0; i < masses.size(); ++i)
        EXPECT_LT(std::fabs(cal.DIndexToMass(found[i]) - masses[i]) / masses[i], 1e-7) << i;
    // Between the calibrants the fitted law agrees with the generating one.
    for (double m = 720.0; m < 1290.0; m += 57.0)
        EXPECT_LT(std::fabs(cal.RawToMass(generator.MassToRaw(m)) - m) / m, 1e-6) << m;
}
