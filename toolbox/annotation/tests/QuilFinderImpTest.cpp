/*
 * Checks a peak finder from the completion of its parameters through to its result rows, directly
 * and once through CFinderBase. SetParameter has to come before Detect, and PointDetect needs
 * PreparePointDetect as well; each call reports through an error argument in which 1 means
 * success. The tests read m_parameter, m_result and m_inputData to see the state a call leaves
 * behind. CWindowFinder puts fixed rows in place of a real detection, so that the narrowed search
 * of PointDetect can be watched alone. The last three tests run real detections on generated
 * spectra and compare doubles byte by byte, so a change in the last bit already fails them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/support/PeptideSpectrum.h"
#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Kind = CBaseFinderParameter::ENUM_SPECTRUMTYPE;

namespace {
// Completes a parameter set over a calibrator of the given strategy.
CQuilFinderImp Completed(CQuilParameter p, int& error) {
    // The parameter set comes in by value, so the caller's own set stays as it was, and the finder
    // goes back by value with the completed set in m_parameter. The error starts at 1, the success
    // code, and SetParameter may replace it.
    CQuilFinderImp imp;
    error = 1;
    imp.SetParameter(p, error);
    return imp;
}
} // namespace

TEST(QuilFinderSetParameter, DefaultsFollowTheKindOfSpectrum) {
    struct Case {
        int strategy;
        int kind;        // -1: none given
        int chargeLimit; // -1: none given
        int wantKind, wantLimit, wantThreshold;
        double wantMedian, wantIsoLevel;
        bool wantTrapNoise;
    };
    // The columns are strategy, given kind and given charge limit, then the expected kind, limit,
    // threshold, median level, isotope level and trap noise. A given charge limit can change the
    // kind too: strategy 1 yields kind 1 with limit 2 by default, but kind 8 with limit and
    // threshold 3 when a limit of 3 is given.
    const Case cases[] = {
        {3, -1, -1, 9, 20, 20, 0.5, 0.01, false}, // ion-cyclotron
        {1, -1, 3, 8, 3, 3, 0.5, 0.01, false},    // TOF with a charge limit above 2
        {1, -1, -1, 1, 2, 1, 0.5, 0.01, false},   // TOF
        {2, -1, -1, 5, 4, 4, 0.5, 0.05, true},    // ion trap
        {4, -1, -1, 4, 1, 1, 0.1, 0.01, false},   // linear: fragment spectrum
        {6, -1, -1, 4, 1, 1, 0.1, 0.01, false},   {7, -1, -1, 10, 1, 1, 0.1, 0.01, false},
        {4, 3, -1, 3, 2, 1, 0.1, 0.01, false}, // a given kind wins
        {4, 6, -1, 6, 2, 2, 0.5, 0.05, true},     {4, 7, -1, 7, 4, 4, 0.5, 0.05, true},
    };
    for (const Case& c : cases) {
        // Strategy and kind become one number in the failure message: strategy 4 with kind 3 shows
        // as 403, and with no kind given as 399.
        SCOPED_TRACE(c.strategy * 100 + c.kind);
        CQuilParameter p;
        p.Set_Calibrator(CCalibrator(c.strategy));
        // A value of -1 must not reach the setter: only an unset entry lets SetParameter choose
        // its default.
        if (c.kind >= 0)
            p.Set_KindOfSpectrum(static_cast<Kind>(c.kind));
        if (c.chargeLimit >= 0)
            p.Set_ChargeLimit(c.chargeLimit);
        int error = 0;
        CQuilFinderImp imp = Completed(p, error);
        ASSERT_EQ(error, 1);
        const CQuilParameter& q = imp.m_parameter;
        Kind kind;
        int limit = 0, threshold = 0;
        double median = 0, iso = 0, trap = 0;
        ASSERT_TRUE(q.Get_KindOfSpectrum(kind));
        EXPECT_EQ(kind, c.wantKind);
        ASSERT_TRUE(q.Get_ChargeLimit(limit) && q.Get_ChargeThreshold(threshold));
        EXPECT_EQ(limit, c.wantLimit);
        EXPECT_EQ(threshold, c.wantThreshold);
        ASSERT_TRUE(q.Get_MedianLevel(median) && q.Get_IsoDistLevel(iso));
        EXPECT_EQ(median, c.wantMedian);
        EXPECT_EQ(iso, c.wantIsoLevel);
        // The getter's return value tells whether an entry is set at all. Outside the ion-trap
        // kinds 5, 6 and 7 the table expects it to stay unset, not to be zero, so the value is
        // compared only in the branch below.
        EXPECT_EQ(q.Get_TraplinAnalyticalNoise(trap), c.wantTrapNoise);
        if (c.wantTrapNoise) {
            EXPECT_EQ(trap, 100.0);
        }
    }
}

TEST(QuilFinderSetParameter, FixedDefaultsAndCorrections) {
    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF);
    // The values given here are ones that SetParameter corrects instead of refusing: a
    // signal-to-noise threshold of 1.0 comes back as 1.5 and a baseline start of 100 comes back as
    // 0, while the error stays 1.
    p.Set_ThreshSN(1.0);
    p.Set_FromBaseline(100);
    p.Set_BuildingBlockStrings({"C 6 H 12 O 6"});
    std::vector<double> curve;
    p.Set_SimPeaks(&curve);
    int error = 0;
    CQuilFinderImp imp = Completed(p, error);
    ASSERT_EQ(error, 1);
    const CQuilParameter& q = imp.m_parameter;
    double d = 0;
    int i = -1;
    unsigned u = 0;
    bool b = false;
    EXPECT_TRUE(q.Get_ThreshSN(d));
    EXPECT_EQ(d, 1.5);
    EXPECT_TRUE(q.Get_FromBaseline(i));
    EXPECT_EQ(i, 0);
    std::vector<std::string> blocks;
    EXPECT_TRUE(q.Get_BuildingBlockStrings(blocks));
    EXPECT_EQ(blocks, (std::vector<std::string>{"C 6 H 12 O 6", ""}));
    EXPECT_TRUE(q.Get_StartMass(d));
    EXPECT_DOUBLE_EQ(d, SLines::kStart); // the mass of the first point
    EXPECT_TRUE(q.Get_FlatnessBaseline(d));
    EXPECT_EQ(d, 0.5);
    EXPECT_TRUE(q.Get_ChargeCarrierMass(d));
    EXPECT_EQ(d, 1.0078250321);
    EXPECT_TRUE(q.Get_MaxNumberOfPeaks(u));
    EXPECT_EQ(u, 1000u);
    EXPECT_TRUE(q.Get_MaximumIntensity(d));
    // This is 2 to the power 1023, the largest power of two a double can hold. It is exact, so a
    // plain equality check is enough.
    EXPECT_EQ(d, std::ldexp(1.0, 1023));
    EXPECT_TRUE(q.Get_WidthFragments(d));
    EXPECT_EQ(d, 0.75);
    EXPECT_TRUE(q.Get_AdditionalVectorsIntoResults(b));
    EXPECT_TRUE(b); // only one of the three curves was given
    EXPECT_TRUE(q.Get_UseEMGForTOF(b) && b);
    EXPECT_TRUE(q.Get_RemoveFragments(b) && b);
    CPerioTab* table = nullptr;
    EXPECT_TRUE(q.Get_PerioTab(table) && table != nullptr); // the built-in table

    // A set without these entries shows that default and correction differ: a missing threshold
    // becomes 3.0, whereas the given 1.0 above became 1.5.
    CQuilParameter unset = Parameters(CBaseFinderParameter::SPECTRUM_TOF);
    CQuilFinderImp other = Completed(unset, error);
    other.m_parameter.Get_ThreshSN(d);
    EXPECT_EQ(d, 3.0);
    other.m_parameter.Get_BuildingBlockStrings(blocks);
    EXPECT_EQ(blocks,
              (std::vector<std::string>{"C 4.9384 N 1.3577 O 1.4773 S 0.0417 H 7.7583", ""}));

    // The axis starts at 2.0, so the mass of the first point would be too low as a start mass and
    // 10.0 is used. In the first set of this test the first point was high enough to be taken as
    // it is.
    CQuilParameter low;
    low.Set_Calibrator(LinearAxis(2.0, 0.01));
    CQuilFinderImp raised = Completed(low, error);
    raised.m_parameter.Get_StartMass(d);
    EXPECT_EQ(d, 10.0);
}

// One finder goes through the refusals in turn, so every step meets the state the previous one
// left. The error is set back to 1 before each call; otherwise an old code could pass for a new
// one.
TEST(QuilFinderSetParameter, RefusalsAndTheirCodes) {
    CQuilFinderImp imp;
    CSumPeakFinderParameter wrong;
    int error = 1;
    imp.SetParameter(wrong, error);
    EXPECT_EQ(error, 404);

    CQuilParameter none;
    none.Set_Calibrator(CCalibrator(CCalibrator::STRATEGY_NONE));
    error = 1;
    imp.SetParameter(none, error);
    EXPECT_EQ(error, 407);
    // The refusal is also kept in the finder, where Get_State returns it after the call.
    EXPECT_EQ(imp.Get_State(), 407);

    CQuilParameter noCalibrator;
    error = 1;
    imp.SetParameter(noCalibrator, error);
    EXPECT_EQ(error, 407);

    CQuilParameter odd = Parameters(CBaseFinderParameter::SPECTRUM_TOF);
    // Three limits do not make up whole pairs of from and to, which gives 408. Unlike a wrong
    // parameter class, this refusal comes after the set has been taken over and completed.
    odd.Set_ExclusionMassRanges({100, 200, 300});
    error = 1;
    imp.SetParameter(odd, error);
    EXPECT_EQ(error, 408);
    double d = 0;
    EXPECT_TRUE(imp.m_parameter.Get_WidthFragments(d)); // the defaults still came in

    // A refused class leaves the parameters as they were.
    error = 1;
    // The finder still holds the set with the odd ranges. If the 404 came only after the old set
    // had been cleared, the width read next would be gone.
    imp.SetParameter(wrong, error);
    EXPECT_TRUE(imp.m_parameter.Get_WidthFragments(d));
}

// The order of the checks matters here. A null vector gives 414 even though the finder has no
// parameters yet, and only with both vectors present does the missing set show as 407.
TEST(QuilFinderDetect, RefusesMissingDataAndSpectraAbove6000Da) {
    CQuilFinderImp imp;
    std::vector<double> x(100), y(100);
    int error = 0;
    imp.Detect(nullptr, &y, error);
    EXPECT_EQ(error, 414);
    imp.Detect(&x, &y, error);
    EXPECT_EQ(error, 407); // no parameters yet

    CQuilParameter high;
    // The first point already lies above the limit of 6000, so nothing is left to annotate and
    // Detect refuses. A spectrum that only ends above the limit is cut short instead, as the next
    // case shows.
    high.Set_Calibrator(LinearAxis(6000.5, 0.1));
    high.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_ICR);
    imp.SetParameter(high, error);
    ASSERT_EQ(error, 1);
    imp.Detect(&x, &y, error);
    EXPECT_EQ(error, 434);

    // 1000 to 8000 Da: the annotation ends at 6000 Da.
    CQuilParameter wide;
    wide.Set_Calibrator(LinearAxis(1000.0, 1.0));
    wide.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_ICR);
    std::vector<double> xw(7001), yw(7001, 10.0);
    imp.SetParameter(wide, error);
    imp.Detect(&xw, &yw, error);
    EXPECT_EQ(error, 1);
    double end = 0;
    int to = 0;
    EXPECT_TRUE(imp.m_parameter.Get_EndMass(end));
    EXPECT_EQ(end, 6000.0);
    EXPECT_TRUE(imp.m_parameter.Get_ToBaseline(to));
    // The baseline range is not cut with the end mass: 7000 is the last index of the 7001 points,
    // at 8000 Da, although the annotation stops at 6000 Da.
    EXPECT_EQ(to, 7000);
}

TEST(QuilFinderDetect, TheFacadeRunsStrategyTwoAndTheCallersDataStayUntouched) {
    SLines s(6000, {{1030.0, 800.0}, {1070.0, 1500.0}});
    // This copy is the reference for the later check that Detect leaves the intensities alone,
    // although this kind of spectrum is filtered on the way.
    const std::vector<double> before = s.y;
    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF); // chemical-noise filtering
    std::vector<double> baseline, noise;
    // Baseline and noise vectors are handed over empty and must come back with one value per data
    // point. No vector is given for the simulated peaks, so that curve has to be found in the
    // result object instead.
    p.Set_AbInitioBaseline(&baseline);
    p.Set_AverageDeviations(&noise);
    CFinderBase finder(CFinderBase::QUIL_FINDER);
    int error = 0;
    finder.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    finder.Detect(&s.x, &s.y, error);
    EXPECT_EQ(error, 1);
    EXPECT_EQ(s.y, before);
    ASSERT_EQ(baseline.size(), s.y.size()); // the caller's vectors were filled
    EXPECT_NEAR(baseline[3000], 100.0, 10.0);
    EXPECT_GT(noise[3000], 0.0);

    CQuilResult rows;
    finder.GetResult(rows, error);
    EXPECT_EQ(error, 1);
    // Each line is taken as the monoisotopic peak of a pattern of charge 1.
    ASSERT_EQ(rows.GetCount(), 2u);
    std::vector<double> masses;
    for (const tagQuilFinderResult& row : rows.GetResultRef())
        masses.push_back(row.m_dMass);
    // The order of the rows is not part of what is tested, so the masses are sorted before they
    // are matched with the two lines.
    std::sort(masses.begin(), masses.end());
    EXPECT_NEAR(masses[0], 1030.0, 0.05);
    EXPECT_NEAR(masses[1], 1070.0, 0.05);
    EXPECT_TRUE(rows.GetSimPeaks().size() == s.y.size()); // a sim-peak curve was not given
    CPeakFinderResult list;
    finder.GetResult(list, error);
    EXPECT_EQ(error, 1);
    // The finder can fill a CQuilResult and a CPeakFinderResult, but this result class is refused
    // with 405.
    CSumPeakFinderResult wrongKind;
    finder.GetResult(wrongKind, error);
    EXPECT_EQ(error, 405);
}

namespace {
// Records the window PointDetect gives to Detect and answers with fixed rows.
class CWindowFinder : public CQuilFinderImp {
public:
    // These fields keep what Detect saw. PointDetect puts the caller's threshold and peak limit
    // back before it returns, so reading m_parameter afterwards would not show the values used in
    // the search.
    double start = 0, end = 0, threshSN = 0;
    unsigned maxPeaks = 0;
    // The test sets the rows and the code before it calls PointDetect. Both stay in place between
    // calls, so a test can change one value and search again.
    std::vector<tagQuilFinderResult> rows;
    int code = 1;
    void Detect(std::vector<double>*, std::vector<double>*, int& error) override {
        m_parameter.Get_StartMass(start);
        m_parameter.Get_EndMass(end);
        m_parameter.Get_ThreshSN(threshSN);
        m_parameter.Get_MaxNumberOfPeaks(maxPeaks);
        // The rows go into m_result, where a real detection leaves its own, so PointDetect chooses
        // among them in the usual way.
        m_result.SetResult(rows);
        error = code;
    }
};

// Builds a row with just the entries these tests need. The default signal-to-noise ratio of 10
// keeps a row clear of the thresholds, so that a test about distance or height is not decided by
// noise.
tagQuilFinderResult PatternRow(double mass, std::vector<double> masses,
                               std::vector<double> intensities, double sn = 10.0) {
    tagQuilFinderResult r;
    r.Set_Mass(mass);
    r.Set_SNRatio(sn);
    // The count has to be read before the masses are moved into the row on the next line; after
    // the move the vector's size can no longer be relied on.
    r.Set_PatternPeaks(static_cast<int>(masses.size()));
    r.Set_PatternMasses(std::move(masses));
    r.Set_PatternIntensities(std::move(intensities));
    return r;
}

// Brings a finder to the point where PointDetect may be called: parameters first, then the data.
// An ASSERT that fails in here ends only this helper, and the calling test goes on.
void Prepare(CWindowFinder& finder, const CQuilParameter& p) {
    int error = 0;
    CQuilParameter copy = p;
    finder.SetParameter(copy, error);
    ASSERT_EQ(error, 1);
    std::vector<double> x(10000), y(10000); // 1000 .. 1199.98 Da
    finder.PreparePointDetect(&x, &y, error);
    ASSERT_EQ(error, 1);
}
} // namespace

TEST(QuilFinderPointDetect, WindowAroundTheMass) {
    struct Case {
        double startMass;
        double mass;
        double wantStart, wantEnd;
    };
    // The window reaches 20 Da to either side of the mass and is then cut to the data. For 1410 it
    // would begin at 1390 and is moved up to 1400; for 1590 it would end at 1610 and stops at the
    // last point, 1400 + 9999 * 0.02 = 1599.98.
    const Case cases[] = {
        {-1, 1500, 1480, 1520},   // no start mass given
        {1490, 1500, 1490, 1520}, // between mass - 20 and mass - 8: kept
        {1495, 1500, 1480, 1520}, // closer than 8 Da: replaced
        {-1, 1410, 1400, 1430},   // clipped to the data (1400 .. 1599.98 Da)
        {-1, 1590, 1570, 1599.98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startMass + c.mass);
        CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_ICR);
        p.Set_Calibrator(LinearAxis(1400.0, 0.02));
        if (c.startMass > 0)
            p.Set_StartMass(c.startMass);
        p.Set_ThreshSN(5.0);
        p.Set_MaxNumberOfPeaks(300);
        CWindowFinder finder;
        Prepare(finder, p);
        CQuilResult result;
        int error = 0;
        // The finder's rows are empty, so nothing can be found; what counts is the window recorded
        // during the call.
        EXPECT_FALSE(finder.PointDetect(c.mass, result, error)); // no rows
        EXPECT_NEAR(finder.start, c.wantStart, 1e-9);
        EXPECT_NEAR(finder.end, c.wantEnd, 1e-6);
        // The search runs with a lower threshold of 2.0 and at most 50 peaks, whatever the caller
        // set. The caller's 5.0 and 300 must be back afterwards, or the next detection with this
        // finder would use the narrow settings.
        EXPECT_EQ(finder.threshSN, 2.0);
        EXPECT_EQ(finder.maxPeaks, 50u);
        double sn = 0, start = 0;
        unsigned maxPeaks = 0;
        finder.m_parameter.Get_ThreshSN(sn);
        finder.m_parameter.Get_MaxNumberOfPeaks(maxPeaks);
        EXPECT_EQ(sn, 5.0);
        EXPECT_EQ(maxPeaks, 300u);
        finder.m_parameter.Get_StartMass(start);
        // Only a start mass that the caller gave is checked for being put back, for instance 1495
        // after a search that began at 1480.
        if (c.startMass > 0) {
            EXPECT_EQ(start, c.startMass);
        }
    }
}

TEST(QuilFinderPointDetect, MonoisotopicPeaksCountEightTimes) {
    // For a mass of 1100.0 the first peak of this row is 0.1 Da away, so its height of 100 counts
    // as 800. The second peak, 1.1 Da away, is out of reach.
    const tagQuilFinderResult a =
        PatternRow(1100.1, {1100.1, 1101.1}, {100, 60}); // mono near the mass
    // The first peak is 0.7 Da away and out of reach, so only the second one, at 0.3 Da, counts,
    // with its plain height of 500.
    const tagQuilFinderResult b =
        PatternRow(1099.3, {1099.3, 1100.3}, {400, 500});                  // second peak near it
    const tagQuilFinderResult far = PatternRow(1100.65, {1100.65}, {1e6}); // farther than 0.6 Da
    struct Case {
        std::vector<tagQuilFinderResult> rows;
        double want;
    };
    // The order of the rows is part of the expectation. With a first, b is chosen, its 500 being
    // above a's plain 100; with b first, a is chosen, its 800 being above 500. The far row is not
    // chosen even with a height of 1e6, and alone it gives no result, written as -1.
    const Case cases[] = {{{a, b}, 1099.3}, {{b, a}, 1100.1}, {{far}, -1}, {{a, far}, 1100.1}};
    for (const Case& c : cases) {
        CWindowFinder finder;
        Prepare(finder, Parameters(CBaseFinderParameter::SPECTRUM_ICR));
        finder.rows = c.rows;
        CQuilResult result;
        int error = 0;
        const bool found = finder.PointDetect(1100.0, result, error);
        EXPECT_EQ(found, c.want > 0);
        if (found) {
            ASSERT_EQ(result.GetCount(), 1u);
            EXPECT_EQ(result.GetResultRef()[0].m_dMass, c.want);
        }
    }
}

TEST(QuilFinderPointDetect, RowsBelowTheThresholdAndFailuresFindNothing) {
    CWindowFinder finder;
    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_ICR);
    p.Set_ThreshSN(4.0);
    Prepare(finder, p);
    // The ratio 3.9 passes the lowered threshold of 2.0 used for the search but not the caller's
    // 4.0, which is applied to the rows afterwards. A ratio equal to the threshold, as set below,
    // is accepted.
    finder.rows = {PatternRow(1100.0, {1100.0}, {100}, 3.9)};
    CQuilResult result;
    int error = 0;
    EXPECT_FALSE(finder.PointDetect(1100.0, result, error));
    finder.rows[0].md_SNRatio = 4.0;
    EXPECT_TRUE(finder.PointDetect(1100.0, result, error));
    CSumPeakFinderResult wrong;
    // The return value and the error answer different questions: a row was found, hence true, but
    // it cannot be written into this result class, hence 405.
    EXPECT_TRUE(finder.PointDetect(1100.0, wrong, error));
    EXPECT_EQ(error, 405);
    // The row would still qualify, but a failed detection makes the search return false and passes
    // its code on unchanged.
    finder.code = 417;
    EXPECT_FALSE(finder.PointDetect(1100.0, result, error));
    EXPECT_EQ(error, 417);

    // Parameters alone are not enough: without PreparePointDetect there are no data to search, and
    // the call ends with 417.
    CQuilFinderImp unprepared;
    CQuilParameter q = p;
    unprepared.SetParameter(q, error);
    EXPECT_FALSE(unprepared.PointDetect(1100.0, result, error));
    EXPECT_EQ(error, 417);
    unprepared.PreparePointDetect(nullptr, nullptr, error);
    EXPECT_EQ(error, 414);
}

// On a TOF spectrum the untouched data points are made in the place of the chemical-noise
// filtered intensities: they are those intensities minus the ab-initio baseline, bit for
// bit, and no filtered copy is left behind the detection.
TEST(QuilFinderDetect, UntouchedDataPointsAreTheFilteredIntensitiesLessTheBaseline) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    CQuilParameter p;
    p.Set_Calibrator(s.calibrator);
    CQuilFinderImp imp;
    int error = 0;
    imp.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    // The comparison below holds only for a kind that goes through the chemical-noise filter, so
    // the default choice is confirmed first.
    ASSERT_EQ(imp.KindOfSpectrum(), 1);
    std::vector<double> x = s.masses, y = s.intensities;
    imp.Detect(&x, &y, error);
    ASSERT_EQ(error, 1);
    EXPECT_FALSE(imp.m_result.GetResultRef().empty());
    EXPECT_EQ(y, s.intensities);
    EXPECT_TRUE(imp.TakeFilteredIntensities().empty());

    // The filtering as the detection does it, on a copy of its own.
    CCalibrator* cal = nullptr;
    ASSERT_TRUE(imp.m_parameter.Get_Calibrator(cal) && cal);
    CChemNoiseParameter chem;
    // The analysis width and the calibrator must match those of the detection. With another width
    // the filtered values, and so the expected differences, would no longer agree.
    ASSERT_TRUE(chem.Set_DaAnalysisWidth(5) && chem.Set_Calibrator(*cal));
    CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH);
    int code = 1;
    filter.SetParameter(chem, code);
    ASSERT_EQ(code, 1);
    std::vector<double> filtered = s.intensities;
    filter.Filter(&x, &filtered, code);
    ASSERT_TRUE(code == 1 || code == 1902) << code;

    // Both references point into the finder, so they are valid only while it lives and runs no
    // further detection.
    const CCurveAtPoints& baseline = imp.m_abInitioBaseline.BaselineAtPoints();
    const CQuilInputData& record = *imp.m_inputData;
    ASSERT_EQ(record.nDatapoints, static_cast<int>(filtered.size()));
    ASSERT_GE(baseline.size(), filtered.size());
    size_t differing = 0;
    for (size_t i = 0; i < filtered.size(); ++i) {
        const double expected = filtered[i] - baseline[i];
        // Differences are counted and checked once after the loop, so a fault across the 20000
        // points gives one failure, not thousands. Comparing bytes also tells 0.0 from -0.0, which
        // == would not.
        differing += std::memcmp(&record.datapoints0[i], &expected, sizeof(double)) != 0;
    }
    EXPECT_EQ(differing, 0u);
    // Without this check the test would also pass if the filter did nothing and the raw
    // intensities had been used.
    EXPECT_NE(filtered, s.intensities); // the filter did change the intensities
}

// A detection that gives the filter's plans back leaves no more plans in the cache than one
// that keeps them (the chemical-noise filter makes none; the candidate loop's stay) and the
// same rows, baseline and noise, bit for bit.
TEST(QuilFinderDetect, FilterPlansGivenBackChangeNoValue) {
    suite::test::PeptideSpectrumOptions options;
    options.points = 20000;
    suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    struct Outcome {
        std::vector<tagQuilFinderResult> rows;
        std::vector<double> baseline, noise;
        int plans = 0;
    };
    auto detect = [&](bool release) {
        // The switch is static and would carry over into later tests. As the first local object
        // this one is destroyed last, so the switch keeps its value until the finder of this run
        // is gone.
        struct Restore {
            ~Restore() { CQuilFinderImp::SetReleaseFilterPlans(false); }
        } restore;
        // Both runs start from a cache without unheld plans; otherwise the second would count
        // plans left by the first.
        CFFTPlan::DropUnheldPlans();
        CQuilFinderImp::SetReleaseFilterPlans(release);
        Outcome out;
        CQuilParameter p;
        p.Set_Calibrator(s.calibrator);
        p.Set_AbInitioBaseline(&out.baseline);
        p.Set_AverageDeviations(&out.noise);
        CQuilFinderImp imp;
        int error = 0;
        imp.SetParameter(p, error);
        EXPECT_EQ(error, 1);
        std::vector<double> x = s.masses, y = s.intensities;
        imp.Detect(&x, &y, error);
        EXPECT_EQ(error, 1);
        out.rows = imp.m_result.GetResultRef();
        // The count is taken while the finder still exists, so plans it holds at the end of the
        // detection are included.
        out.plans = CFFTPlan::CachedPlanCount();
        return out;
    };
    const Outcome kept = detect(false), released = detect(true);
    // Shows that the guard in the lambda has turned the switch off again after the run that had it
    // on.
    EXPECT_FALSE(CQuilFinderImp::ReleasesFilterPlans());
    EXPECT_LE(released.plans, kept.plans);
    ASSERT_FALSE(kept.rows.empty());
    ASSERT_EQ(kept.rows.size(), released.rows.size());
    for (size_t i = 0; i < kept.rows.size(); ++i) {
        const tagQuilFinderResult &a = kept.rows[i], &b = released.rows[i];
        SCOPED_TRACE(::testing::Message() << "row " << i);
        // Only the first entry names its type; the braced ones after it take the same pair of
        // doubles.
        for (auto [u, v] : {std::pair{a.m_dMass, b.m_dMass},
                            {a.m_dIntensity, b.m_dIntensity},
                            {a.m_dMassEMG, b.m_dMassEMG},
                            {a.m_dArea, b.m_dArea},
                            {a.m_dChiSq, b.m_dChiSq},
                            {a.m_dGoodness, b.m_dGoodness},
                            {a.md_SNRatio, b.md_SNRatio}})
            EXPECT_EQ(std::memcmp(&u, &v, sizeof(double)), 0) << u << " " << v;
        EXPECT_EQ(a.m_nCharge, b.m_nCharge);
    }
    // The sizes are asserted first because memcmp reads as many bytes from both vectors as the
    // first one holds.
    ASSERT_EQ(kept.baseline.size(), released.baseline.size());
    EXPECT_EQ(std::memcmp(kept.baseline.data(), released.baseline.data(),
                          kept.baseline.size() * sizeof(double)),
              0);
    ASSERT_EQ(kept.noise.size(), released.noise.size());
    EXPECT_EQ(
        std::memcmp(kept.noise.data(), released.noise.data(), kept.noise.size() * sizeof(double)),
        0);
}

// The ab-initio baseline and noise curves read where they are needed, in place of the
// step's own spectrum-long series, give what the caller's filled series give: every row,
// and both curves at every data point, bit for bit, on spectra of several shapes and kinds.
TEST(QuilFinderDetect, CurvesReadWhereNeededGiveWhatTheFilledSeriesGive) {
    struct Case {
        const char* name;
        suite::test::PeptideSpectrumOptions options;
        int kind = -1;          // -1: the strategy's default
        double flatness = -1.0; // -1: the default
        double medianLevel = -1.0;
    };
    auto options = [](double baseline, double decay) {
        suite::test::PeptideSpectrumOptions o;
        o.points = 20000;
        o.baseline = baseline;
        o.baselineDecay = decay;
        return o;
    };
    suite::test::PeptideSpectrumOptions ionTrap = suite::test::IonTrapOptions();
    ionTrap.points = 20000;
    // The segment counts in the names are fifty times the flatness given: 0.04 stands for 2
    // segments and 1.0 for 50. A kind, flatness or median level left at -1 is not passed on, so
    // the finder's default applies.
    const Case cases[] = {
        {"time-of-flight", options(1500.0, 900.0)},
        {"flat", options(300.0, 1e12)},
        {"steep", options(40000.0, 40.0)},
        {"two segments", options(1500.0, 900.0), -1, 0.04},
        {"fifty segments, median level", options(1500.0, 300.0),
         CBaseFinderParameter::SPECTRUM_TOF_3, 1.0, 0.3},
        {"ion cyclotron", options(800.0, 2000.0), CBaseFinderParameter::SPECTRUM_ICR},
        {"ion trap", ionTrap, CBaseFinderParameter::SPECTRUM_TRAPLIN},
    };
    struct Outcome {
        std::vector<tagQuilFinderResult> rows;
        std::vector<double> baseline, noise, sim;
        size_t pointsDiffering = 0;
        bool held = false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(c.options);
        // Runs the same spectrum in one of two ways. If filled is true, the caller's vectors
        // receive the three curves; if not, no vectors are given and the curves are taken from the
        // result object.
        auto detect = [&](bool filled) {
            Outcome out;
            CQuilParameter p;
            p.Set_Calibrator(s.calibrator);
            if (c.kind >= 0)
                p.Set_KindOfSpectrum(static_cast<Kind>(c.kind));
            if (c.flatness >= 0.0)
                p.Set_FlatnessBaseline(c.flatness);
            if (c.medianLevel >= 0.0)
                p.Set_MedianLevel(c.medianLevel);
            if (filled) {
                p.Set_AbInitioBaseline(&out.baseline);
                p.Set_AverageDeviations(&out.noise);
                p.Set_SimPeaks(&out.sim);
            }
            p.Set_AdditionalVectorsIntoResults(!filled);
            CQuilFinderImp imp;
            int error = 0;
            imp.SetParameter(p, error);
            EXPECT_EQ(error, 1);
            std::vector<double> x = s.masses, y = s.intensities;
            imp.Detect(&x, &y, error);
            EXPECT_EQ(error, 1);
            out.rows = imp.m_result.GetResultRef();
            const CQuilP_AbInitioBaseline& step = imp.m_abInitioBaseline;
            // True as soon as one of four places holds a whole series: the stored form behind
            // either curve, or either of the step's own vectors. The run without caller vectors
            // must therefore leave all four empty.
            out.held = step.BaselineAtPoints().Stored() != nullptr ||
                       step.NoiseAtPoints().Stored() != nullptr || !step.Get_Baseline()->empty() ||
                       !step.Get_AverageDeviations()->empty();
            if (!filled) {
                out.baseline = imp.m_result.GetAbInitioBaseline();
                out.noise = imp.m_result.GetAverageDeviations();
                out.sim = imp.m_result.GetSimPeaks();
                // Point by point, as the candidate loop reads them.
                for (size_t i = 0; i < out.baseline.size() && i < out.noise.size(); ++i) {
                    // Nothing is stored in this run, so the index operator has to produce the
                    // value for the single point. Reading after the detection also shows that what
                    // it needs for that is still there.
                    const double b = step.BaselineAtPoints()[i], a = step.NoiseAtPoints()[i];
                    out.pointsDiffering += std::memcmp(&b, &out.baseline[i], sizeof b) != 0;
                    out.pointsDiffering += std::memcmp(&a, &out.noise[i], sizeof a) != 0;
                }
            }
            return out;
        };
        const Outcome filled = detect(true), read = detect(false);
        EXPECT_TRUE(filled.held);
        EXPECT_FALSE(read.held);
        // Counted only in the run without caller vectors, over baseline and noise together; the
        // other run leaves it at zero.
        EXPECT_EQ(read.pointsDiffering, 0u);
        ASSERT_FALSE(filled.rows.empty());
        ASSERT_EQ(filled.rows.size(), read.rows.size());
        for (size_t i = 0; i < filled.rows.size(); ++i) {
            const tagQuilFinderResult &a = filled.rows[i], &b = read.rows[i];
            SCOPED_TRACE(::testing::Message() << "row " << i);
            for (auto [u, v] : {std::pair{a.m_dMass, b.m_dMass},
                                {a.m_dMassMIso, b.m_dMassMIso},
                                {a.m_dIntensity, b.m_dIntensity},
                                {a.m_dBaseline, b.m_dBaseline},
                                {a.m_dMassEMG, b.m_dMassEMG},
                                {a.m_dArea, b.m_dArea},
                                {a.m_dChiSq, b.m_dChiSq},
                                {a.m_dGoodness, b.m_dGoodness},
                                {a.md_SNRatio, b.md_SNRatio}})
                EXPECT_EQ(std::memcmp(&u, &v, sizeof(double)), 0) << u << " " << v;
            EXPECT_EQ(a.m_nCharge, b.m_nCharge);
            EXPECT_EQ(a.m_nIndex, b.m_nIndex);
        }
        // The pairs hold pointers, so the long curves are compared in place without copying them.
        for (auto [u, v] : {std::pair{&filled.baseline, &read.baseline},
                            {&filled.noise, &read.noise},
                            {&filled.sim, &read.sim}}) {
            // Checking against the number of masses rules out a match between two curves that are
            // both empty or both cut short.
            ASSERT_EQ(u->size(), s.masses.size());
            ASSERT_EQ(u->size(), v->size());
            EXPECT_EQ(std::memcmp(u->data(), v->data(), u->size() * sizeof(double)), 0);
        }
    }
}
