/*
 * Checks self calibration, which replaces measured masses with the nearest expected ones and can
 * then fit a calibrator to the pairs. Recalibrate has three uses here: with an output vector it
 * returns the projected masses, with a calibrator it adjusts that calibrator, and with annotation
 * results it moves whole rows. The mode given to the constructor selects the grid of expected
 * masses, and the projection type decides whether the difference of earlier masses influences the
 * next one. Expected and kC1 give the tests their own copy of the grids.
 */
#include <gtest/gtest.h>

#include <vector>

#include "toolbox/annotation/QuilResult.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/calibration/ProtSelfCalibration.h"

using namespace VEXA::QUOR;

namespace {

using Mode = CProtSelfCalibration::ENUM_SELF_CALIB_MODE;
// Two close but different slopes: the statistic modes use kSlope plus a table correction, the
// fixed-slope mode uses kC1 alone.
constexpr double kSlope = 1.00048;
constexpr double kC1 = 1.000482558983119;

// The expected peptide mass of the built-in statistic at nominal mass k.
double Expected(int k) {
    // The table holds millionths to add to the slope, so k = 1000 with entry 42 gives 1.000522 *
    // 1000 = 1000.522. The index is not checked, so k must lie within 0 to 5000.
    const SwissStatRKData table;
    return (kSlope + table.table[k] * 1e-6) * k;
}

std::vector<double> Project(CProtSelfCalibration& self, const std::vector<double>& masses) {
    // The -1 is a marker: if a projection that yields nothing left the output alone, the tests for
    // an empty result would fail.
    std::vector<double> out{-1.0};
    self.Recalibrate(masses, out);
    return out;
}

CCalibrator Identity() {
    CLinearCalibrationConstants k;
    k.c0 = 0.0;
    k.c1 = 1.0;
    return CCalibrator(k);
}

} // namespace

TEST(SwissStatistic, BuiltInTableHoldsTheKnownRows) {
    const SwissStatRKData data;
    EXPECT_EQ(data.first, 60);
    EXPECT_EQ(data.last, 5000);
    EXPECT_EQ(data.slope, kSlope);
    EXPECT_EQ(data.offset, 0.0);
    // Nominal masses index the table directly, so it needs last + 1 entries, including the unused
    // ones below first.
    ASSERT_EQ(data.table.size(), 5001u);
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(data.table[k], 0) << k;
    const std::pair<int, int> rows[] = {{60, 269},  {61, 0},    {70, 458},  {72, 649},  {100, 0},
                                        {500, 118}, {1000, 42}, {1001, 40}, {1500, 21}, {2000, 16},
                                        {2500, 14}, {3000, 8},  {4000, 9},  {4999, 16}, {5000, 26}};
    for (auto [k, t] : rows)
        EXPECT_EQ(data.table[k], t) << k;
    // A copy is a statistic of the same kind with the same values.
    SwissStatData* copy = data.Copy();
    ASSERT_NE(dynamic_cast<SwissStatRKData*>(copy), nullptr);
    EXPECT_EQ(copy->table, data.table);
    EXPECT_EQ(copy->first, 60);
    // The copy belongs to the caller and is released through the base class pointer.
    delete copy;
}

TEST(ProtSelfCalibration, StatisticProjection) {
    const CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    EXPECT_DOUBLE_EQ(self.Proj(1000.5), (kSlope + 42e-6) * 1000);
    // Outside the table's nominal masses the plain slope applies.
    EXPECT_DOUBLE_EQ(self.Proj(50.2), 50 * kSlope);
    // 6000 / 1.00048 is 5997.1, so the nominal mass is 5997, beyond the last table row at 5000.
    EXPECT_DOUBLE_EQ(self.Proj(6000.0), 5997 * kSlope);
    // A statistic of one's own replaces the built-in one; copies keep their own.
    CProtSelfCalibration custom(CProtSelfCalibration::STATISTIC_ANCHORED);
    std::vector<int> table(11, 0);
    table[10] = 500;
    // The arguments are offset, slope, first, last and table. Mass 21.2 gives (21.2 - 1) / 2 =
    // 10.1, so nominal 10 and a projection of 2.0005 * 10 + 1 = 21.005.
    custom.Set_SwissData(1.0, 2.0, 5, 10, table);
    const CProtSelfCalibration copy(custom);
    EXPECT_DOUBLE_EQ(copy.Proj(21.2), (2.0 + 500e-6) * 10 + 1.0);
    EXPECT_DOUBLE_EQ(copy.Proj(25.0), 2.0 * 12 + 1.0); // nominal 12 lies beyond last
    CProtSelfCalibration assigned(CProtSelfCalibration::FIXED_SLOPE);
    assigned = custom;
    // Changes the source after the assignment; the unchanged projection below shows that the
    // assigned object does not share its statistic.
    custom.Set_SwissData(0.0, kSlope, 60, 5000, table);
    EXPECT_DOUBLE_EQ(assigned.Proj(21.2), (2.0 + 500e-6) * 10 + 1.0);
    EXPECT_EQ(assigned.Get_Type(), CProtSelfCalibration::STATISTIC_ANCHORED);
}

TEST(ProtSelfCalibration, ProjectionTypeZeroIsPureRounding) {
    const std::vector<double> masses{999.8, 1001.9, 1203.3, 1500.6};
    // Limits from negative to very wide must all give the same result, because type 0 does not use
    // the running difference.
    for (double diff : {-1.0, 0.1, 5.0}) {
        CProtSelfCalibration fixed(CProtSelfCalibration::FIXED_SLOPE);
        CProtSelfCalibration statistic(CProtSelfCalibration::STATISTIC_TRACKED);
        fixed.Set_LocMassDiff(diff);
        statistic.Set_LocMassDiff(diff);
        statistic.Set_ProjectionType(2); // ignored: stays 0
        EXPECT_EQ(statistic.Get_ProjectionType(), 0);
        const std::vector<double> a = Project(fixed, masses);
        const std::vector<double> b = Project(statistic, masses);
        ASSERT_EQ(a.size(), masses.size());
        ASSERT_EQ(b.size(), masses.size());
        for (size_t i = 0; i < masses.size(); ++i) {
            // For 1203.3 the quotient is 1202.72, which rounds to 1203 and projects to about
            // 1203.58.
            EXPECT_DOUBLE_EQ(a[i], static_cast<long long>(masses[i] / kC1 + 0.5) * kC1);
            EXPECT_DOUBLE_EQ(b[i], statistic.Proj(masses[i]));
        }
    }
}

TEST(ProtSelfCalibration, DifferenceTrackingFollowsTheRunningDifference) {
    // The second mass rounds one nominal mass up (difference +0.40 against -0.40 before);
    // with tracking it is pulled one Da down to stay near the running difference.
    const std::vector<double> masses{1000 * kC1 + 0.4, 1001 * kC1 + 0.6};
    CProtSelfCalibration self(CProtSelfCalibration::FIXED_SLOPE);
    self.Set_LocMassDiff(0.5);
    self.Set_ProjectionType(1);
    const std::vector<double> tracked = Project(self, masses);
    ASSERT_EQ(tracked.size(), 2u);
    EXPECT_DOUBLE_EQ(tracked[0], 1000 * kC1);
    // The jump from -0.40 to +0.40 exceeds the limit of 0.5. One Da lower, the difference is about
    // -0.60, only 0.20 from the running value. The correction is exactly 1.0, not one grid step of
    // kC1.
    EXPECT_DOUBLE_EQ(tracked[1], 1002 * kC1 - 1.0);
    self.Set_ProjectionType(0);
    EXPECT_DOUBLE_EQ(Project(self, masses)[1], 1002 * kC1);

    CProtSelfCalibration statistic(CProtSelfCalibration::STATISTIC_TRACKED);
    statistic.Set_LocMassDiff(0.5);
    statistic.Set_ProjectionType(1);
    // The differences are +0.3 and -0.1. Their change of 0.4 stays under the limit of 0.5, so
    // neither mass is moved off its grid value.
    const std::vector<double> peptides{Expected(1500) - 0.3, Expected(1601) + 0.1};
    const std::vector<double> p = Project(statistic, peptides);
    EXPECT_DOUBLE_EQ(p[0], Expected(1500));
    EXPECT_DOUBLE_EQ(p[1], Expected(1601));
}

TEST(ProtSelfCalibration, SeriesGridsAndOtherModes) {
    const std::vector<double> masses{1000.0, 1500.0, 2000.0};
    // Mode 2 without a reference list projects nothing.
    CProtSelfCalibration two(CProtSelfCalibration::REFERENCE_MASSES);
    EXPECT_TRUE(Project(two, masses).empty());

    // Series of 44.0262 from 41.0003: the third mass departs from the running difference
    // by 0.4 and gives 0.0; the fourth is compared with the unchanged difference.
    auto S = [](int k) { return 41.0003 + k * 44.0262; };
    CProtSelfCalibration series(CProtSelfCalibration::SERIES_44);
    const std::vector<double> s =
        Project(series, {S(10) + 0.1, S(12) + 0.1, S(13) + 0.5, S(15) + 0.15});
    // A rejected mass keeps its place as 0.0, so results still match the input by position.
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s[0], S(10), 1e-9);
    EXPECT_NEAR(s[1], S(12), 1e-9);
    EXPECT_EQ(s[2], 0.0);
    // The difference of 0.15 is 0.05 away from the running 0.1. Had the rejected mass updated it
    // to 0.5, the distance would be 0.35.
    EXPECT_NEAR(s[3], S(15), 1e-9);
    CProtSelfCalibration series58(CProtSelfCalibration::SERIES_58);
    const std::vector<double> one = Project(series58, {41.0003 + 3 * 58.041864 - 0.2});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0], 41.0003 + 3 * 58.041864, 1e-9);
    EXPECT_TRUE(Project(series58, {}).empty());

    CProtSelfCalibration unknown(static_cast<Mode>(6));
    EXPECT_TRUE(Project(unknown, masses).empty());
    CProtSelfCalibration five(CProtSelfCalibration::STATISTIC_ANCHORED);
    const std::vector<double> p = Project(five, masses);
    for (size_t i = 0; i < masses.size(); ++i)
        EXPECT_DOUBLE_EQ(p[i], five.Proj(masses[i]));
}

TEST(ProtSelfCalibration, AnchoredCalibrationFindsTheExpectedMasses) {
    // Peptides measured 100 ppm too heavy: the anchored projection follows the growing
    // difference, and the calibration maps every measured mass onto its expected mass.
    const int nominal[] = {812, 1045, 1377, 1702, 2211, 2805, 3340};
    // The error grows with the mass, from about 0.08 Da at nominal 812 to about 0.33 Da at 3340.
    std::vector<double> measured;
    for (int k : nominal)
        measured.push_back(Expected(k) * (1.0 + 100e-6));
    CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    CCalibrator cal = Identity();
    // A pure scale error is a straight line through zero with slope 1 / 1.0001, so a linear
    // calibrator can remove it almost exactly.
    self.Recalibrate(measured, cal);
    EXPECT_EQ(self.Get_ProjectionType(), 0);
    for (size_t i = 0; i < measured.size(); ++i)
        EXPECT_NEAR(cal.RawToMass(measured[i]), Expected(nominal[i]), 1e-6) << nominal[i];

    // No projection: the calibrator stays as it was.
    CProtSelfCalibration none(static_cast<Mode>(7));
    CCalibrator untouched = Identity();
    none.Recalibrate(measured, untouched);
    EXPECT_TRUE(untouched == Identity());
}

TEST(ProtSelfCalibration, AnnotationResultsFollowTheProjection) {
    using Row = tagQuilFinderResult;
    const double carrier = 1.00727646688;
    // Builds a row for a peptide of singly charged mass M, off by the given ppm. Charge z divides
    // the distance to the carrier mass: M = 2401 with z = 2 gives about 1201, while z = 1 gives M
    // itself.
    auto charged = [&](int k, int z, double ppm) {
        Row row;
        const double M = Expected(k) * (1.0 + ppm * 1e-6);
        row.Set_Mass(carrier + (M - carrier) / z);
        row.Set_MassMIso(row.m_dMass - 0.5);
        row.Set_Charge(z);
        row.Set_ChargeAssured(true);
        return row;
    };
    Row loose;
    loose.Set_Mass(1500.3);
    loose.Set_Charge(1); // charge not assured: not projected
    CQuilResult in;
    // The row without an assured charge sits between the two projected ones, so a result written
    // back to the wrong position would show.
    in.SetResult({charged(2400, 2, 90.0), loose, charged(1205, 1, 90.0)});

    CProtSelfCalibration self(CProtSelfCalibration::STATISTIC_ANCHORED);
    CCalibrator cal = Identity();
    CQuilResult out;
    self.Recalibrate(in, out, cal, carrier, CProtSelfCalibration::PROJECT_PEAKS);
    const std::vector<Row>& rows = out.GetResultRef();
    ASSERT_EQ(rows.size(), 3u);
    const double expected0 = carrier + (Expected(2400) - carrier) / 2;
    EXPECT_NEAR(rows[0].m_dMass, expected0, 1e-9);
    EXPECT_NEAR(rows[0].m_dMassMIso, expected0 - 0.5, 1e-9); // moved by the same shift
    EXPECT_EQ(rows[1].m_dMass, 1500.3);
    EXPECT_NEAR(rows[2].m_dMass, Expected(1205), 1e-9);
    // Projecting moves the rows but must leave the calibrator as it was.
    EXPECT_TRUE(cal == Identity());

    // Calibrating: the two charged peaks drive a line, and every row follows it.
    CLinearCalibrationConstants shifted;
    // Starting with an offset of 10 separates raw values from masses. With the identity, a fit
    // that mistook one for the other would go unnoticed.
    shifted.c0 = 10.0;
    shifted.c1 = 1.0;
    cal = CCalibrator(shifted);
    CQuilResult calibrated;
    self.Recalibrate(in, calibrated, cal, carrier, CProtSelfCalibration::CALIBRATE_PEAKS);
    EXPECT_EQ(cal.GetCalibrationError(), 1);
    const std::vector<Row>& c = calibrated.GetResultRef();
    EXPECT_NEAR(c[0].m_dMass, expected0, 1e-6);
    EXPECT_NEAR(c[2].m_dMass, Expected(1205), 1e-6);
    // Under the old calibrator 1500.3 came from raw 1490.3, and that raw value has to go through
    // the new line. This row did not help to determine the line but still follows it.
    EXPECT_NEAR(c[1].m_dMass, cal.RawToMass(1500.3 - 10.0), 1e-9);
    EXPECT_NE(c[1].m_dMass, 1500.3);
}
