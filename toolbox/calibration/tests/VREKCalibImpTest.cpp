/*
 * Checks a calibration whose mass is a polynomial in the square root of t', the raw value less a
 * time correction: conversion, inversion between search bounds, fitting, recalibration and the
 * choice of calibrants in a spectrum. Vrek builds the constants on an axis where raw value and
 * data index coincide, and MassOf evaluates the law independently for comparison. Calls go through
 * CCalibrator or straight to CVREKCalibImp, which keeps constants, search bounds and error state
 * between calls. Some checks therefore depend on order: an inversion can widen the bounds, and a
 * calibrant search rewrites the lists passed to it.
 */
#include "tests/support/PeptideSpectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/VREKCalibImp.h"
#include "toolbox/peaks/FinderBase.h"

using namespace VEXA::QUOR;

namespace {

// Seven coefficients, a_0 to a_6, all positive, so the mass rises with t' and an inversion has one
// answer.
const std::vector<double> kA{0.5, 0.3, 0.2, 0.05, 0.01, 0.002, 0.0001};
constexpr double kTimeCorr = 50.0;

// Raw value = data index; the parent law plays no part in the fragment masses.
CTOFCalibrationConstants Axis() {
    CTOFCalibrationConstants k;
    k.m_delay = 0.0;
    k.m_timebase = 1.0;
    k.c1 = 1e6;
    k.m_calibMode = 2;
    return k;
}

// Without withRange the index range 0 to 500 is left out, which changes the bounds MassToRaw
// starts from. The fit range, t' from 1 to 400, and the correction of 50 are the same either way.
CVREKCalibrationConstants Vrek(double mParent = 1000.0, bool withRange = true,
                               const std::vector<double>& a = kA) {
    CVREKCalibrationConstants k;
    if (withRange)
        k.Set_Data(a, 1000.0, 1.0, 400.0, Axis(), mParent, kTimeCorr, 0, 500);
    else
        k.Set_Data(a, 1000.0, 1.0, 400.0, Axis(), mParent, kTimeCorr);
    return k;
}

// The law written out on its own: sum b_i t'^(i/2).
double MassOf(const std::vector<double>& b, double tPrime) {
    // With kA and t' = 100 the terms are 0.5 + 3 + 20 + 50 + 100 + 200 + 100 = 473.5.
    double m = 0.0;
    for (size_t i = 0; i < b.size(); ++i)
        m += b[i] * std::pow(tPrime, 0.5 * static_cast<double>(i));
    return m;
}

// Divides by b with no lower limit, so b must not be zero; the masses compared here are all
// positive.
double Relative(double a, double b) {
    return std::fabs(a - b) / std::fabs(b);
}

} // namespace

TEST(VREKCalibImp, MassesFollowTheScaledPolynomialAndInvertOverTheRange) {
    // A parent equal to the calibration parent has ratio 1 and leaves the coefficients as they
    // are, so the first pass tests the plain law and the second the scaling. For the second, b_3 =
    // 16 * 0.05 / 8 = 0.1.
    for (double parent : {1000.0, 16000.0}) {
        const CVREKCalibrationConstants k = Vrek(parent);
        // Parent 16 times the calibration parent: b_i = 16 a_i / 2^i.
        for (size_t i = 0; i < kA.size(); ++i)
            EXPECT_NEAR(k.m_scaledCoefficients[i],
                        kA[i] * (parent / 1000.0) / std::pow(parent / 1000.0, i / 4.0),
                        1e-15 * parent);
        if (parent == 16000.0) {
            EXPECT_NEAR(k.m_scaledCoefficients[3], 16.0 * kA[3] / 8.0, 1e-15);
        }

        CCalibrator cal(k);
        ASSERT_EQ(cal.GetStrategyID(), 7);
        ASSERT_EQ(cal.GetCalibrationError(), CalibStatus::OK);
        ASSERT_TRUE(cal.GetCalibrationStatus());
        std::vector<double> masses, raw;
        // The sweep stays inside the fit range of 1 to 400, where the polynomial itself applies,
        // and its raw values stay below 450, inside the index range.
        for (double tPrime = 1.5; tPrime < 400.0; tPrime *= 1.3) {
            const double t = tPrime + kTimeCorr;
            const double m = cal.RawToMass(t);
            EXPECT_LT(Relative(m, MassOf(k.m_scaledCoefficients, tPrime)), 1e-13) << tPrime;
            EXPECT_NEAR(cal.MassToRaw(m), t, 1e-7) << tPrime;
            masses.push_back(m);
        }
        ASSERT_EQ(cal.MassToRaw(masses, raw), CalibStatus::OK);
        for (size_t i = 0; i < masses.size(); ++i)
            EXPECT_NEAR(cal.RawToMass(raw[i]), masses[i], 1e-9 * masses[i]);
        // Data index and raw value: the inner TOF axis.
        EXPECT_EQ(cal.IndexToRaw(123), 123.0);
        EXPECT_EQ(cal.RawToIndex(122.7), 123);
    }
}

TEST(VREKCalibImp, BeyondTheFitRangeTheLawContinuesWithItsEndSlope) {
    CCalibrator cal(Vrek());
    const double hi = 400.0, h = 1e-5;
    // The difference is taken backwards, from inside the range: past 400 MassOf would go on
    // curving, while the calibration continues as a straight line.
    const double slope = (MassOf(kA, hi) - MassOf(kA, hi - h)) / h;
    const double m = cal.RawToMass(kTimeCorr + hi + 30.0);
    EXPECT_NEAR(m, MassOf(kA, hi) + 30.0 * slope, 1e-3);
    // It inverts there too, as far as the search bounds reach (index 500 + 1).
    EXPECT_NEAR(cal.MassToRaw(m), kTimeCorr + hi + 30.0, 1e-6);
    // Raw 480 above lies below the limit of 501, but this one is 550. With an index range given,
    // the search does not follow the mass outwards and answers 0.
    EXPECT_EQ(cal.MassToRaw(cal.RawToMass(kTimeCorr + hi + 100.0)), 0.0);
}

TEST(VREKCalibImp, WithoutIndexRangeTheSearchBoundsWidenToTheMass) {
    CVREKCalibImp imp;
    imp.SetCalibConstants(Vrek(1000.0, false));
    // Range 0, 0: the bounds start around index 0 less the correction.
    EXPECT_EQ(imp.GetLowerSearchBound(), -kTimeCorr - 1.0);
    // Search bounds are held as t', not as raw values, with a margin of one on either side: 0 - 50
    // + 1 = -49.
    EXPECT_EQ(imp.GetUpperSearchBound(), -kTimeCorr + 1.0);
    const double m = MassOf(kA, 300.0);
    EXPECT_NEAR(imp.MassToRaw(m), 300.0 + kTimeCorr, 1e-7);
    // -49 + 1000 = 951 held the mass; the widened bound stays.
    EXPECT_EQ(imp.GetUpperSearchBound(), 951.0);
    // An absurd mass ends the widening at finite bounds: later conversions still work.
    imp.MassToRaw(1e308);
    EXPECT_TRUE(std::isfinite(imp.GetUpperSearchBound()));
    // The mass from before must still convert on the same object, since the bounds widened by the
    // absurd mass are carried into this call.
    EXPECT_NEAR(imp.MassToRaw(m), 300.0 + kTimeCorr, 1e-6);
}

TEST(VREKCalibImp, FitNeedsSixPointsAndReproducesTheCoefficients) {
    std::vector<double> raw, masses;
    // Gives 18 points, from t' = 2 up to about 329, more than the seven coefficients need.
    for (double tPrime = 2.0; tPrime <= 400.0; tPrime *= 1.35) {
        raw.push_back(tPrime + kTimeCorr);
        masses.push_back(MassOf(kA, tPrime));
    }
    // Differs from kA on purpose: a refused fit must leave these values in place, and a successful
    // one must visibly replace them.
    const std::vector<double> other{1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    {
        CVREKCalibImp imp;
        imp.SetCalibConstants(Vrek(1000.0, true, other));
        const std::vector<double> r5(raw.begin(), raw.begin() + 5),
            m5(masses.begin(), masses.begin() + 5);
        EXPECT_FALSE(imp.Calibrate(r5, m5));
        CVREKCalibrationConstants k;
        imp.GetCalibConstants(k);
        EXPECT_EQ(k.m_calibCoefficients, other);

        // Six points: a polynomial through all six.
        const std::vector<double> r6(raw.begin(), raw.begin() + 6),
            m6(masses.begin(), masses.begin() + 6);
        ASSERT_TRUE(imp.Calibrate(r6, m6));
        // Six points cannot settle seven coefficients, so the check is on the masses at the points
        // and not on the coefficients.
        for (size_t i = 0; i < 6; ++i)
            EXPECT_LT(Relative(imp.RawToMass(r6[i]), m6[i]), 1e-8) << i;
    }
    CVREKCalibImp imp;
    imp.SetCalibConstants(Vrek(1000.0, true, other));
    ASSERT_TRUE(imp.Calibrate(raw, masses));
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::OK);
    CVREKCalibrationConstants k;
    imp.GetCalibConstants(k);
    ASSERT_EQ(k.m_calibCoefficients.size(), kA.size());
    for (size_t i = 0; i < kA.size(); ++i)
        EXPECT_NEAR(k.m_calibCoefficients[i], kA[i], 1e-6 * (1.0 + kA[i])) << i;
    EXPECT_EQ(k.m_order, 6u);
    // A fit also resets its range to the t' of the calibrants: 52 - 50 = 2 at the low end,
    // replacing the 1 set by Vrek.
    EXPECT_NEAR(k.m_boundLo, 2.0, 1e-12);
    EXPECT_EQ(k.m_boundHi, raw.back() - kTimeCorr);

    // A time before the correction has no root to fit.
    std::vector<double> early = raw;
    // Its t' is 49 - 50 = -1, and this one point is enough to refuse the whole fit.
    early[0] = kTimeCorr - 1.0;
    EXPECT_FALSE(imp.Calibrate(early, masses));
}

TEST(VREKCalibImp, RecalibrationShiftsTheTimeCorrection) {
    CCalibrator cal(Vrek());
    const double trueMass = MassOf(kA, 200.0);
    const double measured = trueMass * 1.002;
    // Has to be taken before Recalibrate, because afterwards the same mass belongs to another raw
    // value. The measured mass is 0.2 % too high, so the correction must grow: a smaller t' at
    // this raw value gives the smaller true mass.
    const double rawOfMeasured = cal.MassToRaw(measured);
    EXPECT_EQ(cal.Recalibrate({trueMass}, {measured}, 0), CalibStatus::OK);
    EXPECT_NEAR(cal.RawToMass(rawOfMeasured), trueMass, 1e-9 * trueMass);
    CVREKCalibrationConstants k;
    cal.GetCalibConstants(&k);
    EXPECT_NE(k.m_timeCorr, kTimeCorr);

    // A true mass the law cannot reach is a failure, and nothing moves.
    CCalibrator other(Vrek());
    EXPECT_EQ(other.Recalibrate({-1e9}, {measured}, 0), CalibStatus::IMPOSSIBLE);
    other.GetCalibConstants(&k);
    EXPECT_EQ(k.m_timeCorr, kTimeCorr);
    // The failure is only in the return value of Recalibrate; the stored error state stays OK, so
    // a caller who reads just the state would miss it.
    EXPECT_EQ(other.GetCalibrationError(), CalibStatus::OK);
    // Empty lists: nothing to do.
    EXPECT_EQ(other.Recalibrate({}, {measured}, 0), CalibStatus::OK);
}

TEST(VREKCalibImp, IncompleteConstantsLeaveAFreshStrategyUncalibrated) {
    CVREKCalibrationConstants k;
    // Supplies coefficients, calibration parent and fit range, but no TOF axis, parent mass or
    // time correction.
    k.Set_CalibData(kA, 1000.0, 1.0, 400.0);
    CVREKCalibImp imp;
    imp.SetCalibConstants(k);
    EXPECT_FALSE(imp.GetCalibrationStatus());
    EXPECT_EQ(imp.RawToMass(100.0), 0.0);
    EXPECT_EQ(imp.GetCalibrationError(), CalibStatus::NOT_CALIBRATED);
}

TEST(VREKCalibImp, CalibrantChoiceWeighsIntensityAgainstGoodness) {
    auto peak = [](double mass, double intensity, double goodness) {
        CCalibrantPeak p;
        p.mass = mass;
        p.intensity = intensity;
        p.goodness = goodness;
        p.hasMass = p.hasIntensity = p.hasGoodness = true;
        return p;
    };
    struct Case {
        const char* name;
        std::vector<CCalibrantPeak> peaks;
        bool found;
        double mass;
    };
    const double m = 1000.0, tol = 0.5;
    // Intensity times goodness accounts for both contests: 100 * 0.5 = 50 loses to 60 * 0.9 = 54,
    // while 100 * 0.6 = 60 beats it. Distance is a strict limit checked apart from that: 1000.5 is
    // exactly 0.5 away and is not accepted, and an intense peak outside does not hide a weak one
    // inside.
    const std::vector<Case> cases{
        {"one peak", {peak(1000.2, 10, 0.5)}, true, 1000.2},
        {"better fit wins", {peak(1000.1, 100, 0.5), peak(999.9, 60, 0.9)}, true, 999.9},
        {"intensity wins", {peak(1000.1, 100, 0.6), peak(999.9, 60, 0.9)}, true, 1000.1},
        {"intense peak outside", {peak(1003.0, 500, 0.9), peak(999.8, 5, 0.1)}, true, 999.8},
        {"only outside", {peak(1001.0, 5, 0.1)}, false, 0.0},
        {"at the tolerance", {peak(1000.5, 5, 0.1)}, false, 0.0},
        {"none", {}, false, 0.0}};
    for (const Case& c : cases) {
        double found = -1.0;
        EXPECT_EQ(CVREKCalibImp::ChooseCalibrant(c.peaks, m, tol, found), c.found) << c.name;
        // The mass is compared only on success; what the output holds after a failed choice is not
        // fixed here.
        if (c.found) {
            EXPECT_EQ(found, c.mass) << c.name;
        }
    }
}

TEST(VREKCalibImp, FindCalibMassesSearchesAWindowPerReference) {
    const CVREKCalibrationConstants k = Vrek();
    CCalibrator spectrum(k);
    // One intensity for each data index from 0 to 500.
    const std::vector<double> intensities(501, 1.0);

    // Flat data find no calibrant at the first reference; the second lies above 6000 Da,
    // where the isotope-pattern finder does not search (434): the refusal is reported
    // and no pair is kept.
    ASSERT_GT(MassOf(kA, 300.0) - 20.5, 6000.0);
    // The 7.0 is a leftover that the call has to clear. The second reference is about 7043, so its
    // window starts near 7023, above the finder's limit.
    std::vector<double> refs{MassOf(kA, 100.0), MassOf(kA, 300.0)}, found{7.0};
    EXPECT_EQ(spectrum.FindCalibMasses(intensities, refs, found, 0, 0.5), 434);
    EXPECT_TRUE(refs.empty());
    EXPECT_TRUE(found.empty());

    // With a search that finds one peak near each reference.
    CVREKCalibImp imp;
    imp.SetCalibConstants(k);
    std::vector<std::pair<double, double>> windows;
    size_t axisSize = 0;
    double firstMass = 0.0;
    // Stands in for the finder: it records what it is given and returns one peak 0.1 above the
    // middle of the window, inside the tolerance of 0.5. It captures locals by reference, so imp
    // may search only while they are in scope.
    imp.SetCalibrantSearch([&](const CCalibrator&, std::vector<double>& masses,
                               std::vector<double>&, double start, double end,
                               std::vector<CCalibrantPeak>& peaks) {
        windows.emplace_back(start, end);
        axisSize = masses.size();
        firstMass = masses.front();
        CCalibrantPeak p;
        p.mass = 0.5 * (start + end) + 0.1;
        p.hasMass = p.hasIntensity = p.hasGoodness = true;
        p.intensity = 1.0;
        peaks = {p};
        return CalibStatus::OK;
    });
    // The refused call above emptied the list, so the references are filled in again.
    refs = {MassOf(kA, 100.0), MassOf(kA, 300.0)};
    EXPECT_EQ(imp.FindCalibMasses(spectrum, intensities, refs, found, 0, 0.5), CalibStatus::OK);
    ASSERT_EQ(windows.size(), 2u);
    // The window reaches 20.5 to each side of the reference: for 473.5 that is 453 to 494.
    EXPECT_DOUBLE_EQ(windows[0].first, MassOf(kA, 100.0) - 20.5);
    EXPECT_DOUBLE_EQ(windows[0].second, MassOf(kA, 100.0) + 20.5);
    EXPECT_EQ(axisSize, intensities.size());
    // The mass axis handed to the search comes from the spectrum's calibrator, one mass per
    // intensity, starting at index 0.
    EXPECT_EQ(firstMass, spectrum.DIndexToMass(0.0));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_DOUBLE_EQ(found[1], MassOf(kA, 300.0) + 0.1);
    EXPECT_EQ(refs.size(), 2u);

    // A negative tolerance finds nothing.
    refs = {MassOf(kA, 100.0)};
    // No distance can be below -1, so the peak that the search still offers is not accepted. That
    // counts as a normal outcome with status OK, and both lists come back empty.
    EXPECT_EQ(imp.FindCalibMasses(spectrum, intensities, refs, found, 0, -1.0), CalibStatus::OK);
    EXPECT_TRUE(refs.empty());
    EXPECT_TRUE(found.empty());
}

TEST(VREKCalibImp, TheDefaultSearchFindsIsotopePatternsAsCalibrants) {
    // A synthetic peptide spectrum on a TOF axis: the isotope-pattern finder, searched
    // in a window around each true monoisotopic mass, gives that mass as a calibrant.
    suite::test::PeptideSpectrumOptions options;
    options.points = 40000;
    options.peptides = 6;
    // The mass range of 1000 to 2500 keeps the windows below the 6000 Da above which the finder
    // refuses to search.
    options.lowMass = 1000.0;
    options.highMass = 2500.0;
    const suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    // Working copies: the search takes its data by non-const reference, and the untouched spectrum
    // is needed for the comparison at the end.
    std::vector<double> masses = s.masses, intensities = s.intensities;
    for (const auto& truth : s.peaks) {
        std::vector<CCalibrantPeak> peaks;
        ASSERT_EQ(CVREKCalibImp::SearchIsotopePatternPeaks(s.calibrator, masses, intensities,
                                                           truth.monoisotopicMass - 20.5,
                                                           truth.monoisotopicMass + 20.5, peaks),
                  CalibStatus::OK);
        double chosen = 0.0;
        // Neighbouring isotope peaks of a singly charged ion lie about 1 Da apart, so a tolerance
        // of 0.5 keeps the next isotope from being chosen in place of the monoisotopic mass.
        ASSERT_TRUE(CVREKCalibImp::ChooseCalibrant(peaks, truth.monoisotopicMass, 0.5, chosen))
            << truth.monoisotopicMass;
        EXPECT_NEAR(chosen, truth.monoisotopicMass, 0.05);
    }
    // The data given to the search stay as they were.
    EXPECT_EQ(intensities, s.intensities);
}
