#include "toolbox/annotation/QuilPeakStep.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/numerics/TestSpectrum.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Kind = CBaseFinderParameter::ENUM_SPECTRUMTYPE;

namespace {

constexpr double kCarrier = 1.0078250321;

// The step with its inner operations reachable.
struct Probe : CQuilP_QuilPeak {
    using CQuilP_QuilPeak::CalcAndSetIndexRange;
    using CQuilP_QuilPeak::CalcIsotopicPattern;
    using CQuilP_QuilPeak::FindMonoisotopicPeakTOF;
    using CQuilP_QuilPeak::FindMonoisotopicPeakTraplinMultPattern;
    using CQuilP_QuilPeak::IsMonoisotopicMassAnalysed;
    using CQuilP_QuilPeak::m_pattern;
    using CQuilP_QuilPeak::PatternSignificantTraplin;
    using CQuilP_QuilPeak::QuilCorrectPatternmassesMIso;
    using CQuilP_QuilPeak::QuilCorrectPatternmassesMIso2;
    Probe() { SetParameter(CBldBlock::kAveragine, "", 0.01); }
};

// A working record over mass = c0 + c1 * index as candidate detection leaves it: data
// minus baseline at `level` everywhere (so that every pattern is significant) unless a
// test puts a spectrum in, noise 1, threshold 3.
struct SRecord {
    double c0, c1;
    int n;
    CPerioTab table;
    CCalibrator cal;
    CQuilInputData input;
    std::vector<double> noise;
    CCurveAtPoints noiseAtPoints;
    CQuilParameter parameter;
    tagQuilFinderResult row;
    std::vector<tagQuilFinderResult> reported;

    SRecord(double start, double step, int points, Kind kind = CBaseFinderParameter::SPECTRUM_TOF,
            double level = 1000.0)
        : c0(start), c1(step), n(points), cal(LinearAxis(start, step)), input(table, cal),
          noise(points, 1.0) {
        EXPECT_EQ(table.InitPerioTab(), 1);
        cal.SetIndexLimits(0, n - 1);
        input.AllocateDatapoints(n);
        std::fill(input.datapoints, input.datapoints + n, level);
        std::fill(input.datapoints0, input.datapoints0 + n, level);
        noiseAtPoints.SetStored(&noise);
        input.avedev = &noiseAtPoints;
        input.threshSN = 3.0;
        input.strictMode = 0;
        input.bUseFFT = false;
        parameter.Set_KindOfSpectrum(kind);
        parameter.Set_StartMass(start);
        parameter.Set_EndMass(start + step * (n - 1));
    }

    double Index(double mass) const { return (mass - c0) / c1; }
    double Mass(int index) const { return c0 + c1 * index; }

    // Candidates (mass, intensity) sorted by mass, in all three lists; the candidate at
    // position `most` is the current one.
    void Candidates(const std::vector<std::pair<double, double>>& peaks, int most,
                    double width = 0.1) {
        CPeaks2 list;
        for (auto [m, h] : peaks)
            list.push_back({Index(m), m, width, h, h});
        input.peaks0 = input.peaks1 = input.peaks = list;
        input.peakIndexMostIntensivePeak = most;
        input.index =
            static_cast<int>(std::floor(list.items[static_cast<size_t>(most)].dIndex + 0.5));
    }

    // The data of Gaussian lines (sigma in Da) in place of the flat level.
    void Lines(const std::vector<std::pair<double, double>>& peaks, double sigma) {
        CTestSpectrum s(c0, c1, n);
        for (auto [m, h] : peaks)
            s.AddGaussian(m, h, sigma);
        const std::vector<double> y = s.Signal();
        std::copy(y.begin(), y.end(), input.datapoints);
        std::copy(y.begin(), y.end(), input.datapoints0);
    }

    SQuilPeakWork Work() { return {parameter, input, row, reported}; }
    const CQuilInputDataPattern& Working() const {
        return input.patterns[static_cast<size_t>(input.iActualWorkingPattern)];
    }
};

// The charge-z pattern of m/z mz from the step's own calculation.
CQuilInputDataPattern Theory(double mz, int z) {
    Probe step;
    SRecord r(mz - 5.0, 0.01, 1001);
    r.input.patterns.assign(1, {});
    r.input.patterns[0].charge = z;
    EXPECT_EQ(step.m_pattern.Prepare(r.table), 1);
    EXPECT_EQ(step.CalcIsotopicPattern(r.Work(), mz), 1);
    return r.input.patterns[0];
}

} // namespace

TEST(QuilPeakStep, CandidatesAtOrBelow10DaAreRefused) {
    struct Case {
        double c0;
        bool refused;
    } cases[] = {{10.0, true}, {9.0, true}, {10.0001, false}};
    for (const Case& c : cases) {
        SRecord r(c.c0, 0.0001, 2000);
        r.Candidates({{c.c0, 100.0}}, 0);
        Probe step;
        const CQUORError::ERRORCODES code = step.QuilPeak(r.Work());
        if (c.refused) {
            EXPECT_EQ(code, 412) << c.c0;
            EXPECT_EQ(r.row.m_nStatus, 412);
            EXPECT_TRUE(r.input.patterns.empty()); // nothing else changes
        } else {
            EXPECT_EQ(code, 1) << c.c0;
            EXPECT_EQ(r.row.m_nStatus, 0);
        }
    }
}

TEST(QuilPeakStep, OnePatternPerChargeUpToTheLimit) {
    // The multi-pattern kinds keep one pattern per charge.
    struct Case {
        bool set;
        int limit;
        std::vector<int> charges;
    } cases[] = {{false, 0, {1, 2, 3, 4}}, {true, -3, {1, 2, 3}}, {true, 2, {1, 2}}};
    for (const Case& c : cases) {
        SRecord r(990.0, 0.01, 2001, CBaseFinderParameter::SPECTRUM_TRAPLIN);
        if (c.set)
            r.parameter.Set_ChargeLimit(c.limit);
        r.Candidates({{1000.0, 100.0}}, 0);
        Probe step;
        ASSERT_EQ(step.QuilPeak(r.Work()), 1) << c.limit;
        std::vector<int> charges;
        for (const CQuilInputDataPattern& p : r.input.patterns)
            charges.push_back(p.charge);
        EXPECT_EQ(charges, c.charges) << c.limit;
    }
}

TEST(QuilPeakStep, ChargeLimitZeroPlacesNoPattern) {
    // A method may give 0; the later steps must not read from an empty pattern list.
    for (Kind kind : {CBaseFinderParameter::SPECTRUM_TOF, CBaseFinderParameter::SPECTRUM_TRAPLIN}) {
        SRecord r(990.0, 0.01, 2001, kind);
        r.parameter.Set_ChargeLimit(0);
        r.Candidates({{1000.0, 100.0}}, 0);
        Probe step;
        EXPECT_EQ(step.QuilPeak(r.Work()), 403);
        EXPECT_EQ(r.row.m_nStatus, 403);
        EXPECT_TRUE(r.input.patterns.empty());
    }
}

TEST(QuilPeakStep, MissingSpectrumRangeOrKindPlacesNoPattern) {
    SRecord noEnd(990.0, 0.01, 2001);
    noEnd.parameter.InvalidateParameter();
    noEnd.parameter.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_TOF);
    noEnd.parameter.Set_StartMass(990.0);
    noEnd.Candidates({{1000.0, 100.0}}, 0);
    Probe step;
    EXPECT_EQ(step.QuilPeak(noEnd.Work()), 403);
    EXPECT_EQ(noEnd.row.m_nStatus, 403);

    // Without a kind the step does all its work and then reports 403 without a status.
    SRecord noKind(990.0, 0.01, 2001);
    noKind.parameter.InvalidateParameter();
    noKind.parameter.Set_StartMass(990.0);
    noKind.parameter.Set_EndMass(1010.0);
    noKind.Candidates({{1000.0, 100.0}}, 0);
    EXPECT_EQ(step.QuilPeak(noKind.Work()), 403);
    EXPECT_EQ(noKind.row.m_nStatus, 0);
    ASSERT_EQ(noKind.input.patterns.size(), 1u);
    EXPECT_EQ(noKind.input.patterns[0].massesTheory.front(), 1000.0);
}

TEST(QuilPeakStep, FragmentSpectraSpaceThePatternByTheNextCandidate) {
    // Second and third theoretical peak moved by 1 x and 2 x the correction.
    struct Case {
        Kind kind;
        double next; // distance of the next candidate, 0 for none
        double shift;
    } cases[] = {
        {CBaseFinderParameter::SPECTRUM_PSD, 1.1, 0.0977},
        {CBaseFinderParameter::SPECTRUM_VREK, 1.1, 0.0977},
        {CBaseFinderParameter::SPECTRUM_PSD, 2.0, 0.2977},
        {CBaseFinderParameter::SPECTRUM_PSD, 1.0, 0.0},
        {CBaseFinderParameter::SPECTRUM_PSD, 0.0, 0.0},
        {CBaseFinderParameter::SPECTRUM_TOF, 1.1, 0.0},
        {CBaseFinderParameter::SPECTRUM_TRAPLIN, 2.0, 0.0},
    };
    const CQuilInputDataPattern plain = Theory(1500.0, 1);
    ASSERT_GE(plain.massesTheory.size(), 3u);
    for (const Case& c : cases) {
        SRecord r(1490.0, 0.01, 2001, c.kind);
        if (c.next > 0.0)
            r.Candidates({{1500.0, 100.0}, {1500.0 + c.next, 80.0}}, 0);
        else
            r.Candidates({{1500.0, 100.0}}, 0);
        r.input.patterns.assign(1, {});
        r.input.patterns[0].charge = 1;
        Probe step;
        ASSERT_EQ(step.m_pattern.Prepare(r.table), 1);
        ASSERT_EQ(step.CalcIsotopicPattern(r.Work(), 1500.0), 1);
        const std::vector<double>& m = r.input.patterns[0].massesTheory;
        ASSERT_EQ(m.size(), plain.massesTheory.size());
        EXPECT_DOUBLE_EQ(m[0], plain.massesTheory[0]);
        EXPECT_NEAR(m[1] - plain.massesTheory[1], c.shift, 1e-9) << c.kind << " " << c.next;
        EXPECT_NEAR(m[2] - plain.massesTheory[2], 2 * c.shift, 1e-9) << c.kind << " " << c.next;
    }
}

TEST(QuilPeakStep, PatternsFollowTheBlockAndTheMolecularMass) {
    // Charge 1 at 3999.9 is below 4000 Da: the polynomial model, 1.002862 apart. Charge 2
    // at 2000.0 is 4000 Da: the exact distribution, first peak on the m/z.
    const CQuilInputDataPattern low = Theory(3999.9, 1);
    EXPECT_NEAR(low.massesTheory[1] - low.massesTheory[0], 1.002862, 1e-9);
    const CQuilInputDataPattern high = Theory(2000.0, 2);
    EXPECT_EQ(high.massesTheory[0], 2000.0);
    EXPECT_GT(std::fabs(high.massesTheory[1] - high.massesTheory[0] - 1.002862 / 2), 1e-7);

    // A pattern without peaks (none reaches the level) leaves 413 in the row; a block
    // that cannot be made is 417 and leaves the row alone.
    SRecord r(990.0, 0.01, 2001);
    r.Candidates({{1000.0, 100.0}}, 0);
    Probe step;
    step.SetParameter(CBldBlock::kAveragine, "", 2.0);
    EXPECT_EQ(step.QuilPeak(r.Work()), 413);
    EXPECT_EQ(r.row.m_nStatus, 413);
    r.row.m_nStatus = 0;
    step.SetParameter("Xq 3", "", 0.01); // no such element
    EXPECT_EQ(step.QuilPeak(r.Work()), 417);
    EXPECT_EQ(r.row.m_nStatus, 0);
}

TEST(QuilPeakStep, ShiftsPutTheFirstTheoreticalPeakOnTheSeries) {
    SRecord r(990.0, 0.01, 2001);
    r.Candidates({{999.0, 50.0}, {1000.0, 100.0}}, 1);
    r.input.patterns.assign(1, {});
    r.input.patterns[0].massesTheory = {998.5, 999.5, 1000.5};
    r.input.patterns[0].peakIndexFirstOfSeries = 0;
    Probe::QuilCorrectPatternmassesMIso(&r.input);
    EXPECT_EQ(r.input.patterns[0].massesTheory, (std::vector<double>{999.0, 1000.0, 1001.0}));
    Probe::QuilCorrectPatternmassesMIso2(&r.input, 1000.25);
    EXPECT_EQ(r.input.patterns[0].massesTheory, (std::vector<double>{1000.25, 1001.25, 1002.25}));
}

TEST(QuilPeakStep, IndexRangesReachOneUnitAndThreeWidthsBelowTheSeries) {
    // mass = 990 + 0.01 i; the series starts at 1000 (width 0.1), the pattern ends at 1002.
    SRecord r(990.0, 0.01, 2001);
    r.Candidates({{1000.0, 100.0}}, 0);
    r.input.patterns.assign(2, {});
    for (CQuilInputDataPattern& p : r.input.patterns)
        p.massesTheory = {1000.0, 1001.0, 1002.0};
    Probe step;
    ASSERT_EQ(step.CalcAndSetIndexRange(&r.input, 990.0, 1010.0), 1);
    ASSERT_EQ(r.input.patterns.size(), 2u);
    EXPECT_EQ(r.input.patterns[0].start_index, 870); // 1000 - 1 - 0.3
    EXPECT_EQ(r.input.patterns[0].end_index, 1230);  // 1002 + 0.3
    // The spectrum's range and the data bound it.
    ASSERT_EQ(step.CalcAndSetIndexRange(&r.input, 999.5, 1001.0), 1);
    EXPECT_EQ(r.input.patterns[0].start_index, 950);
    EXPECT_EQ(r.input.patterns[0].end_index, 1100);
    r.input.nDatapoints = 1200;
    ASSERT_EQ(step.CalcAndSetIndexRange(&r.input, 990.0, 1010.0), 1);
    EXPECT_EQ(r.input.patterns[0].end_index, 1200);

    // A range collapsed to one index removes its pattern and the next moves up: a
    // pattern ending at 998.4 ends at index 870 (998.7), where its range starts.
    r.input.nDatapoints = 2001;
    r.input.patterns[0].massesTheory = {998.0, 998.4};
    r.input.patterns[0].charge = 7;
    r.input.patterns[1].charge = 8;
    ASSERT_EQ(step.CalcAndSetIndexRange(&r.input, 990.0, 1010.0), 1);
    ASSERT_EQ(r.input.patterns.size(), 1u);
    EXPECT_EQ(r.input.patterns[0].charge, 8);
    r.input.patterns[0].massesTheory = {998.0, 998.4};
    EXPECT_EQ(step.CalcAndSetIndexRange(&r.input, 990.0, 1010.0), 403);
    EXPECT_TRUE(r.input.patterns.empty());
}

TEST(QuilPeakStep, ReportedRowsCoverTheirWidth) {
    std::vector<tagQuilFinderResult> rows(1);
    rows[0].Set_Mass(1000.0);
    rows[0].Set_Width(0.25);
    EXPECT_TRUE(Probe::IsMonoisotopicMassAnalysed(rows, 1000.125));
    EXPECT_TRUE(Probe::IsMonoisotopicMassAnalysed(rows, 999.8));
    EXPECT_FALSE(Probe::IsMonoisotopicMassAnalysed(rows, 1000.25)); // the bound is strict
    EXPECT_FALSE(Probe::IsMonoisotopicMassAnalysed({}, 1000.0));
    tagQuilFinderResult noWidth;
    noWidth.Set_Mass(1000.0);
    EXPECT_FALSE(Probe::IsMonoisotopicMassAnalysed({noWidth}, 1000.0));
}

TEST(QuilMonoisotopicPeak, SeriesWalkDownTheCandidates) {
    const CQuilInputDataPattern theory = Theory(1500.0, 1);
    // A lower peak is accepted when it has at least 0.35 x I[0] / I[1] of the current one.
    const double bound = 100.0 * 0.35 * theory.intensitiesTheory[0] / theory.intensitiesTheory[1];
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> peaks;
        int most, start;
        bool strict = false; // data under the lower candidate consumed, strict mode
    } cases[] = {
        {"1.25 below is examined", {{1498.75, 100.0}, {1500.0, 100.0}}, 1, 0},
        {"1.5 below ends the walk", {{1498.5, 100.0}, {1500.0, 100.0}}, 1, 1},
        {"first in the list: no walk", {{1500.0, 100.0}, {1501.0, 50.0}}, 0, 0},
        {"strong enough", {{1499.0, bound + 0.5}, {1500.0, 100.0}}, 1, 0},
        {"too weak", {{1499.0, bound - 0.5}, {1500.0, 100.0}}, 1, 1},
        {"used up", {{1499.0, 0.0}, {1500.0, 100.0}}, 1, 1},
        {"two steps down", {{1498.0, 100.0}, {1499.0, 100.0}, {1500.0, 100.0}}, 2, 0},
        {"a gap ends it", {{1497.6, 100.0}, {1499.0, 100.0}, {1500.0, 100.0}}, 2, 1},
        {"its data consumed", {{1499.0, 100.0}, {1500.0, 100.0}}, 1, 1, true},
    };
    for (const Case& c : cases) {
        SRecord r(1480.0, 0.01, 4001);
        r.Candidates(c.peaks, c.most);
        if (c.strict) {
            r.input.strictMode = 1;
            const int at = static_cast<int>(r.Index(c.peaks[0].first) + 0.5);
            std::fill(r.input.datapoints + at - 5, r.input.datapoints + at + 6, 0.0);
        }
        Probe step;
        ASSERT_EQ(step.QuilPeak(r.Work()), 1) << c.what;
        ASSERT_EQ(r.input.patterns.size(), 1u);
        const CQuilInputDataPattern& p = r.Working();
        const double startMass = c.peaks[static_cast<size_t>(c.start)].first;
        EXPECT_EQ(p.peakIndexFirstOfSeries, c.start) << c.what;
        EXPECT_EQ(r.input.peakIndexMostIntensivePeak, c.start) << c.what;
        EXPECT_EQ(r.input.index, static_cast<int>(std::floor(r.Index(startMass) + 0.5))) << c.what;
        EXPECT_NEAR(p.massesTheory.front(), startMass, 1e-9) << c.what;
        EXPECT_EQ(p.charge, 1);
        bool assured = false;
        EXPECT_TRUE(r.row.Get_ChargeAssured(assured) && assured);
    }
}

TEST(QuilMonoisotopicPeak, SpacingOfTheNextPeaksDecidesTheCharge) {
    // mz 1000.5 on 400 .. 2400 Da. A candidate of the same molecule at another charge
    // makes the global guess; the next two peaks give the spacing.
    const double mz = 1000.5;
    const double A = mz - kCarrier;
    const std::pair<double, double> asCharge1 = {2 * A + kCarrier, 60.0};   // guess 2
    const std::pair<double, double> asCharge2 = {1.5 * A + kCarrier, 60.0}; // guess 3
    const CQuilInputDataPattern z1 = Theory(mz, 1), z2 = Theory(mz, 2), z3 = Theory(mz, 3);
    auto ratio = [](const CQuilInputDataPattern& p) {
        return p.intensitiesTheory[1] / p.intensitiesTheory[0];
    };
    struct Case {
        const char* what;
        double spacing;
        double second; // intensity of the next peak, the first is 100
        std::vector<std::pair<double, double>> partners;
        int limit; // 0: unset
        int charge;
        bool rowCharge;
    } cases[] = {
        {"0.5 gives 2", 0.5, 100 * ratio(z2), {asCharge1}, 4, 2, true},
        {"0.4 gives 3", 0.4, 100 * ratio(z3), {asCharge2}, 4, 3, true},
        {"0.75 gives none", 0.75, 100 * ratio(z2), {asCharge1}, 4, 1, false},
        {"no partner, no test", 0.5, 100 * ratio(z2), {}, 4, 1, false},
        {"unset limit tests charge 2 only", 0.4, 100 * ratio(z3), {asCharge2}, 0, 1, false},
        // Spacing 0.1 off and intensities that fit charge 1 better: back to 1.
        {"withdrawn", 0.6, 100 * ratio(z1) * 3, {asCharge1}, 4, 1, true},
    };
    for (const Case& c : cases) {
        SRecord r(400.0, 0.01, 200001);
        std::vector<std::pair<double, double>> peaks = {
            {mz, 100.0},
            {mz + c.spacing, c.second},
            {mz + 2 * c.spacing, 100 * ratio(z1) * ratio(z1) * 0.5}};
        if (c.what == std::string("withdrawn"))
            peaks[2].second = 100 * ratio(z1);
        peaks.insert(peaks.end(), c.partners.begin(), c.partners.end());
        r.Candidates(peaks, 0);
        if (c.limit != 0)
            r.parameter.Set_ChargeLimit(c.limit);
        Probe step;
        ASSERT_EQ(step.QuilPeak(r.Work()), 1) << c.what;
        const CQuilInputDataPattern& p = r.Working();
        EXPECT_EQ(p.charge, c.charge) << c.what;
        int32_t charge = 0;
        EXPECT_EQ(r.row.Get_Charge(charge), c.rowCharge) << c.what;
        if (c.rowCharge) {
            EXPECT_EQ(charge, c.charge) << c.what;
        }
        ASSERT_GE(p.massesTheory.size(), 2u);
        EXPECT_NEAR(p.massesTheory.front(), mz, 1e-9) << c.what;
        EXPECT_NEAR(p.massesTheory[1] - p.massesTheory[0], 1.002862 / c.charge, 1e-9) << c.what;
    }

    // Patterns of one peak (none other reaches 0.9 of the strongest at 700 and 1400 Da)
    // have no second peak to weigh: the charge stays 1 and nothing is read past them.
    const double low = 700.0;
    SRecord r(400.0, 0.01, 200001);
    r.Candidates({{low, 100.0},
                  {low + 0.5, 70.0},
                  {low + 1.0, 20.0},
                  {2 * (low - kCarrier) + kCarrier, 60.0}},
                 0);
    r.parameter.Set_ChargeLimit(2);
    Probe step;
    step.SetParameter(CBldBlock::kAveragine, "", 0.9);
    ASSERT_EQ(step.QuilPeak(r.Work()), 1);
    ASSERT_EQ(r.Working().intensitiesTheory.size(), 1u);
    EXPECT_EQ(r.Working().charge, 1);
    int32_t charge = 0;
    EXPECT_FALSE(r.row.Get_Charge(charge));
}

TEST(QuilMonoisotopicPeak, MultiPatternSearchScoresEveryCharge) {
    const double mz = 1000.0;
    const CQuilInputDataPattern z2 = Theory(mz, 2);

    // A charge-2 series of four peaks: the charge-2 pattern scores best and works on.
    SRecord r(990.0, 0.01, 3001, CBaseFinderParameter::SPECTRUM_TRAPLIN);
    // The peaks stand where the charge-2 pattern puts its lines.
    std::vector<std::pair<double, double>> series;
    for (size_t k = 0; k < 4; ++k)
        series.emplace_back(z2.massesTheory[k],
                            100.0 * z2.intensitiesTheory[k] / z2.intensitiesTheory[0]);
    r.Candidates(series, 0);
    Probe step;
    ASSERT_EQ(step.QuilPeak(r.Work()), 1);
    ASSERT_EQ(r.input.patterns.size(), 4u);
    EXPECT_EQ(r.Working().charge, 2);
    for (const CQuilInputDataPattern& p : r.input.patterns) {
        if (p.charge != 2) {
            EXPECT_LT(p.score, r.Working().score) << p.charge;
        }
        EXPECT_EQ(p.peakIndexFirstOfSeries, 0);
    }
    EXPECT_NEAR(r.Working().massesTheory.front(), mz, 1e-6);
    bool assured = false;
    EXPECT_TRUE(r.row.Get_ChargeAssured(assured) && assured);

    // One candidate only: no scoring, every pattern keeps 1.0 and the first works on. A
    // lower candidate already handed on is not examined.
    SRecord one(990.0, 0.01, 3001, CBaseFinderParameter::SPECTRUM_TRAPLIN_7);
    one.Candidates({{999.0, 100.0}, {mz, 100.0}}, 1);
    one.input.peaks1.items[0].dIntensity = 0.0;
    one.input.peaks.items[0].dIntensity = 0.0;
    ASSERT_EQ(step.QuilPeak(one.Work()), 1);
    ASSERT_EQ(one.input.patterns.size(), 4u);
    EXPECT_EQ(one.input.iActualWorkingPattern, 0);
    for (const CQuilInputDataPattern& p : one.input.patterns) {
        EXPECT_EQ(p.score, 1.0);
        EXPECT_EQ(p.peakIndexFirstOfSeries, 1);
    }

    // Every pattern already reported: 403; no pattern at all: 432.
    SRecord seen(990.0, 0.01, 3001, CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE);
    seen.Candidates({{mz, 100.0}}, 0);
    seen.reported.resize(1);
    seen.reported[0].Set_Mass(mz + 0.1);
    seen.reported[0].Set_Width(0.2);
    EXPECT_EQ(step.QuilPeak(seen.Work()), 403);
    EXPECT_TRUE(seen.input.patterns.empty());
    EXPECT_EQ(step.FindMonoisotopicPeakTraplinMultPattern(seen.Work()), 432);
}

TEST(QuilMonoisotopicPeak, AReportedMassEndsTheTimeOfFlightSearch) {
    SRecord r(990.0, 0.01, 3001);
    r.Candidates({{1000.0, 100.0}}, 0);
    r.reported.resize(1);
    r.reported[0].Set_Mass(1000.0);
    r.reported[0].Set_Width(0.25);
    Probe step;
    EXPECT_EQ(step.QuilPeak(r.Work()), 403);
    EXPECT_EQ(r.row.m_nStatus, 0); // the search's failure leaves the row alone
    r.reported[0].Set_Mass(1000.25);
    r.row.Invalidate();
    EXPECT_EQ(step.QuilPeak(r.Work()), 1);
}

namespace {

// The charge-1 pattern of 1500 Da as Gaussian lines of two points (0.02 Da) on
// 1480 .. 1520 Da, the candidates at its peaks; the fitter's segment for peaks 2 Da wide.
struct SPatternData : SRecord {
    CQuilInputDataPattern theory = Theory(1500.0, 1);
    CMrqQuil fitter;
    CQuilFFTMethods fft;
    explicit SPatternData(double height = 1000.0) : SRecord(1480.0, 0.01, 4001) {
        std::vector<std::pair<double, double>> lines;
        for (size_t k = 0; k < theory.massesTheory.size(); ++k)
            lines.emplace_back(theory.massesTheory[k], height * theory.intensitiesTheory[k]);
        Lines(lines, 0.02);
        Candidates(lines, 0);
        input.patterns.assign(1, theory);
        input.iActualWorkingPattern = 0;
    }
    int At(double mass) const { return static_cast<int>(std::floor(Index(mass) + 0.5)); }
};

} // namespace

TEST(QuilSinglePeakSelection, SegmentsBelow32PointsAreRefused) {
    SPatternData d;
    struct Case {
        int left, right, code;
    } cases[] = {{2000, 2015, 416}, {2000, 2000, 416}, {2000, 2016, 1}};
    for (const Case& c : cases) {
        d.input.index = 2008;
        const CQUORError::ERRORCODES code =
            d.fft.SelectSinglePeak(d.input, c.left, c.right, CQuilFFTMethods::SELECT_PLAIN, true);
        EXPECT_EQ(code, c.code) << c.right - c.left;
        if (code == 416) {
            EXPECT_EQ(d.input.index, 2008);
        }
    }
    // The segment always holds the current index.
    d.input.index = 2100;
    EXPECT_EQ(d.fft.SelectSinglePeak(d.input, 2095, 2099, CQuilFFTMethods::SELECT_PLAIN, true),
              416);
    d.input.index = 2130;
    EXPECT_NE(d.fft.SelectSinglePeak(d.input, 2100, 2101, CQuilFFTMethods::SELECT_PLAIN, true),
              416);
}

TEST(QuilSinglePeakSelection, DeconvolutionFindsTheFirstPeakOfThePattern) {
    const double mono = 1500.0;
    {
        // From half a unit below, the plain selection moves onto the monoisotopic peak.
        SPatternData d;
        d.input.index = d.At(mono - 0.5);
        EXPECT_EQ(d.fft.GetSinglePeak(&d.input, d.fitter, true), 1);
        EXPECT_NEAR(d.input.index, d.At(mono), 2);
    }
    {
        // From the second peak, the charge-1 selection moves back within 1.1 units.
        SPatternData d;
        d.input.index = d.At(d.theory.massesTheory[1]);
        EXPECT_EQ(d.fft.GetSinglePeak2(&d.input, d.fitter, true), 1);
        EXPECT_NEAR(d.input.index, d.At(mono), 2);
        // The multi-pattern one only within 0.55 units: it stays.
        SPatternData e;
        e.input.index = e.At(e.theory.massesTheory[1]);
        const CQUORError::ERRORCODES code = e.fft.GetSinglePeak3(&e.input, e.fitter, true);
        EXPECT_TRUE(code == 1 || code == 415) << code;
        EXPECT_EQ(e.input.index, e.At(e.theory.massesTheory[1]));
    }
    {
        // Data of the monoisotopic peak used up by an earlier pattern: never chosen.
        SPatternData d;
        const int at = d.At(mono);
        std::fill(d.input.datapoints + at - 8, d.input.datapoints + at + 9, 0.0);
        d.input.index = d.At(mono - 0.5);
        d.fft.GetSinglePeak(&d.input, d.fitter, true);
        EXPECT_GT(std::abs(d.input.index - at), 8);
    }
    // No record, or no working pattern: 417.
    SPatternData d;
    EXPECT_EQ(d.fft.GetSinglePeak(nullptr, d.fitter, true), 417);
    d.input.patterns.clear();
    EXPECT_EQ(d.fft.GetSinglePeak3(&d.input, d.fitter, true), 417);
}

TEST(QuilMonoisotopicPeak, FourierRefinementKeepsTheMonoisotopicPeak) {
    SPatternData d;
    d.input.bUseFFT = true;
    Probe step;
    ASSERT_EQ(step.QuilPeak(d.Work()), 1);
    const int mono = d.At(1500.0);
    EXPECT_NEAR(d.input.index, mono, 2);
    EXPECT_NEAR(d.Working().massesTheory.front(), d.Mass(d.input.index), 1e-9);
    EXPECT_EQ(d.Working().charge, 1);
    EXPECT_EQ(d.input.avedevAtIndex, 1.0);
}

TEST(QuilPeakStep, RunsOnTheStrategysRecords) {
    CQuilFinderImp imp;
    EXPECT_EQ(imp.m_quilPeak.Do_QuilPeak(imp), 417); // no working record yet

    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF);
    int error = 0;
    imp.SetParameter(p, error);
    ASSERT_EQ(error, 1);
    CPerioTab* table = nullptr;
    CCalibrator* cal = nullptr;
    ASSERT_TRUE(imp.m_parameter.Get_PerioTab(table) && imp.m_parameter.Get_Calibrator(cal));
    const int n = 2001; // 1000 .. 1040 Da
    cal->SetIndexLimits(0, n - 1);
    imp.m_parameter.Set_EndMass(SLines::kStart + SLines::kStep * (n - 1));
    imp.m_inputData = new CQuilInputData(*table, *cal);
    CQuilInputData& record = *imp.m_inputData;
    std::vector<double> noise(n, 1.0);
    CCurveAtPoints noiseAtPoints;
    noiseAtPoints.SetStored(&noise);
    record.AllocateDatapoints(n);
    std::fill(record.datapoints, record.datapoints + n, 1000.0);
    std::fill(record.datapoints0, record.datapoints0 + n, 1000.0);
    record.avedev = &noiseAtPoints;
    record.threshSN = 3.0;
    CPeaks2 list;
    list.push_back({1000.0, 1020.0, 0.1, 100.0, 100.0});
    record.peaks0 = record.peaks1 = record.peaks = list;
    record.peakIndexMostIntensivePeak = 0;
    record.index = 1000;
    imp.m_quilPeak.SetParameter(CBldBlock::kAveragine, "", 0.01);
    EXPECT_EQ(imp.m_quilPeak.Do_QuilPeak(imp), 1);
    ASSERT_EQ(record.patterns.size(), 1u);
    EXPECT_DOUBLE_EQ(record.patterns[0].massesTheory.front(), 1020.0);

    // A row of the result already covers the mass.
    tagQuilFinderResult row;
    row.Set_Mass(1020.05);
    row.Set_Width(0.1);
    imp.m_result.push_back_PeakItem(row);
    EXPECT_EQ(imp.m_quilPeak.Do_QuilPeak(imp), 403);
}

namespace {

// The strategy with its own pattern step and a stand-in fit that turns the series the
// step placed into a row at its first candidate and uses up 5 Da on either side.
class CPatternFinder : public CQuilFinderImp {
public:
    CFakeFitStep fit;
    CPatternFinder() { fit.halfWidth = 250; }
    CQuilImpParameter& FitStep() override { return fit; }
};

} // namespace

TEST(QuilPeakStep, CandidateLoopGetsTheMonoisotopicPeaks) {
    // Three charge-1 averagine series; the candidate loop starts at each one's most
    // intense peak (the second above 1800 Da) and the step walks down to the first.
    // (Away from the candidate builder's segment borders every 100 Da.)
    const double monos[] = {1130.0, 1420.0, 2130.0};
    std::vector<std::pair<double, double>> lines;
    for (double m : monos) {
        const CQuilInputDataPattern p = Theory(m, 1);
        for (size_t k = 0; k < p.massesTheory.size(); ++k)
            lines.emplace_back(p.massesTheory[k], 2000.0 * p.intensitiesTheory[k]);
    }
    SLines s(60000, lines, 100.0, 1.0); // 1000 .. 2200 Da
    CPatternFinder finder;
    int error = 0;
    CQuilParameter parameter = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
    finder.SetParameter(parameter, error);
    ASSERT_EQ(error, 1);
    finder.Detect(&s.x, &s.y, error);
    ASSERT_EQ(error, 1);
    // The stand-in fit leaves the weaker isotope peaks in the data, which give rows of
    // their own with less area: the first three rows (by goodness, then area) are the
    // three series.
    const std::vector<tagQuilFinderResult>& rows = finder.m_result.GetResultRef();
    ASSERT_GE(rows.size(), 3u);
    std::vector<double> masses;
    for (size_t i = 0; i < 3; ++i)
        masses.push_back(rows[i].m_dMass);
    std::sort(masses.begin(), masses.end());
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(masses[i], monos[i], 0.05) << i;
}

TEST(QuilPeakStep, CopiesBuildTheirBlockAnew) {
    Probe step;
    step.SetParameter(CBldBlock::kAveragine, "", 0.02);
    SRecord a(1490.0, 0.01, 2001);
    a.Candidates({{1500.0, 100.0}}, 0);
    ASSERT_EQ(step.QuilPeak(a.Work()), 1);
    EXPECT_TRUE(step.IsDefaultBlock());

    Probe copy;
    copy = step;
    EXPECT_EQ(copy.Get_IsoDistLevel(), 0.02);
    EXPECT_EQ(copy.Get_BuildStr1(), CBldBlock::kAveragine);
    EXPECT_TRUE(copy.IsDefaultBlock());
    EXPECT_EQ(copy.Get_StepNumber(), 3);
    EXPECT_EQ(copy.GetClassID(), CParameter::QUILP_QUILPEAK);
    SRecord b(1490.0, 0.01, 2001);
    b.Candidates({{1500.0, 100.0}}, 0);
    ASSERT_EQ(copy.QuilPeak(b.Work()), 1);
    EXPECT_EQ(b.Working().massesTheory, a.Working().massesTheory);
    EXPECT_EQ(b.Working().intensitiesTheory, a.Working().intensitiesTheory);
}

TEST(QuilMonoisotopicPeak, IonTrapSignificanceOverAllPatterns) {
    // Data only from 1495 to 1505 Da: a pattern there passes, one at 1485 Da does not.
    SRecord r(1480.0, 0.01, 3001, CBaseFinderParameter::SPECTRUM_TRAPLIN, 0.0);
    std::fill(r.input.datapoints + 1500, r.input.datapoints + 2500, 1000.0);
    std::fill(r.input.datapoints0 + 1500, r.input.datapoints0 + 2500, 1000.0);
    CQuilInputDataPattern inside = Theory(1500.0, 2), outside = Theory(1485.0, 1);
    r.input.patterns = {outside, inside, outside};
    r.input.iActualWorkingPattern = 1;
    EXPECT_TRUE(Probe::PatternSignificantTraplin(&r.input, true));
    r.input.iActualWorkingPattern = 0;
    EXPECT_FALSE(Probe::PatternSignificantTraplin(&r.input, true));
    ASSERT_EQ(r.input.patterns.size(), 3u); // the working form removes nothing
    EXPECT_TRUE(Probe::PatternSignificantTraplin(&r.input, false));
    ASSERT_EQ(r.input.patterns.size(), 1u);
    EXPECT_EQ(r.input.patterns[0].charge, 2);
    r.input.patterns = {outside, outside};
    EXPECT_FALSE(Probe::PatternSignificantTraplin(&r.input, false));
    EXPECT_TRUE(r.input.patterns.empty());
}

TEST(QuilMonoisotopicPeak, AFailedRefinementRestoresTheIndex) {
    // One data point per Da: the fitter's segment is far below 32 points, the selection
    // refuses with 416, the index goes back and the step places no pattern.
    SRecord r(950.0, 1.0, 101);
    r.Candidates({{1000.0, 100.0}}, 0);
    r.input.bUseFFT = true;
    r.input.patterns.assign(1, Theory(1000.0, 1));
    Probe step;
    EXPECT_EQ(step.FindMonoisotopicPeakTOF(r.Work()), 416);
    EXPECT_EQ(r.input.index, 50);
    EXPECT_NEAR(r.Working().massesTheory.front(), 1000.0, 1e-9);
    r.input.patterns.clear();
    EXPECT_EQ(step.QuilPeak(r.Work()), 403);
    EXPECT_EQ(r.row.m_nStatus, 0);
}
