#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "toolbox/annotation/tests/QuilTestSupport.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/peaks/PerioTab.h"

using namespace VEXA::QUOR;
using namespace VEXA::QUOR::testing;
using Kind = CBaseFinderParameter::ENUM_SPECTRUMTYPE;

namespace {
// A strategy configured for a spectrum of n points on mass = c0 + c1 * index, with its
// working record made, as Detect leaves it before step 1 runs.
struct SPrepared {
    // The finder gets pointers to this struct's own x and y, so it can only be used while the
    // struct it sits in is alive.
    CQuilFinderImp imp;
    std::vector<double> x, y;
    // The order matters: the parameter must be in the finder before its table and calibrator can
    // be fetched, the working record is built from those two, and the baseline step takes its
    // settings from the finder's parameter last. A caller's baseline vector is optional; without
    // one the step uses its own.
    SPrepared(Kind kind, int n, double c0, double c1, double flatness = 0.5,
              std::vector<double>* callerBaseline = nullptr) {
        CTestSpectrum s(c0, c1, n);
        s.SetBaseline(50.0).SetNoise(1.0);
        s.Generate(x, y);
        CQuilParameter p;
        p.Set_Calibrator(LinearAxis(c0, c1));
        p.Set_KindOfSpectrum(kind);
        p.Set_FlatnessBaseline(flatness);
        if (callerBaseline)
            p.Set_AbInitioBaseline(callerBaseline);
        int error = 0;
        imp.SetParameter(p, error);
        EXPECT_EQ(error, 1);
        imp.m_x = &x;
        imp.m_y = &y;
        CPerioTab* table = nullptr;
        CCalibrator* cal = nullptr;
        imp.m_parameter.Get_PerioTab(table);
        imp.m_parameter.Get_Calibrator(cal);
        // Index limits are inclusive, so n points end at n - 1. The calibrator changed here is the
        // one the finder's parameter holds, not the one passed to Set_Calibrator above.
        cal->SetIndexLimits(0, n - 1);
        imp.m_inputData = new CQuilInputData(*table, *cal);
        // The end of the baseline is the last valid index too; an end of n is already beyond the
        // data and gives code 409, as a test below shows.
        imp.m_parameter.Set_ToBaseline(n - 1);
        imp.m_abInitioBaseline.Set_Arrays(&imp.m_parameter);
    }
};
} // namespace

TEST(QuilAbInitioBaseline, SegmentsFromTheFlatness) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The count is 50 times the flatness, rounded to the nearest whole number: 0.25 gives 12.5 and
    // so 13, while 0.005 gives 0.25 and so 0. A negative flatness or NaN must end as 0, because
    // converting such a value straight to unsigned is undefined.
    const std::pair<double, unsigned> cases[] = {{0.5, 25},  {1.0, 50}, {0.25, 13},
                                                 {0.005, 0}, {-0.3, 0}, {nan, 0}};
    for (auto [flatness, want] : cases) {
        SPrepared s(CBaseFinderParameter::SPECTRUM_ICR, 100, 1000.0, 0.1, flatness);
        EXPECT_EQ(s.imp.m_abInitioBaseline.Get_NumSegments(), want) << flatness;
    }
}

TEST(QuilAbInitioBaseline, FragmentSpectraGetAtLeast20DaPerSegment) {
    struct Case {
        int n;
        double step;
        unsigned want;
    };
    // The flatness of 0.5 asks for 25 segments, and the mass range may lower that. 3001 points
    // span 300 Da, and 300 / 20 = 15; 10001 points span 1000 Da, which would allow 50, so 25
    // stays; 301 points span 30 Da, and 1.5 is rounded to 2.
    const Case cases[] = {{3001, 0.1, 15}, {10001, 0.1, 25}, {301, 0.1, 2}};
    for (const Case& c : cases) {
        SPrepared s(CBaseFinderParameter::SPECTRUM_PSD, c.n, 1000.0, c.step);
        // The limit by mass range shows only after the step has run; before that, the count comes
        // from the flatness alone.
        s.imp.m_abInitioBaseline.Do_AbInitioBaseline(s.imp);
        EXPECT_EQ(s.imp.m_abInitioBaseline.Get_NumSegments(), c.want) << c.n;
    }
}

TEST(QuilAbInitioBaseline, MedianFitFillsBothCurvesOverTheData) {
    // Ten values are far too few for 5000 points, and -1.0 is far from the true baseline of 50, so
    // a value left unwritten would fail the check below.
    std::vector<double> caller(10, -1.0);
    SPrepared s(CBaseFinderParameter::SPECTRUM_ICR, 5000, 1000.0, 0.02, 0.5, &caller);
    EXPECT_EQ(s.imp.m_abInitioBaseline.Do_AbInitioBaseline(s.imp), 1);
    ASSERT_EQ(caller.size(), 5000u); // the caller's short vector was extended
    for (size_t i = 0; i < caller.size(); i += 250)
        EXPECT_NEAR(caller[i], 50.0, 1.5) << i;
    // The curve must be stored in the caller's vector itself, not in a copy, hence the comparison
    // of addresses.
    EXPECT_EQ(s.imp.m_abInitioBaseline.BaselineAtPoints().Stored(), &caller);
    // The step's own noise vector stays empty: the noise curve is read where needed.
    const CCurveAtPoints& noise = s.imp.m_abInitioBaseline.NoiseAtPoints();
    EXPECT_TRUE(s.imp.m_abInitioBaseline.Get_AverageDeviations()->empty());
    ASSERT_EQ(noise.size(), 5000u);
    EXPECT_GT(noise[2500], 0.0);
    // Later steps read the noise through the working record, so the record must point to this
    // step's curve.
    EXPECT_EQ(s.imp.m_inputData->avedev, &noise);

    std::vector<double> longer(6000, -1.0);
    SPrepared t(CBaseFinderParameter::SPECTRUM_TOF_3, 5000, 1000.0, 0.02, 0.5, &longer);
    EXPECT_EQ(t.imp.m_abInitioBaseline.Do_AbInitioBaseline(t.imp), 1);
    EXPECT_EQ(longer.size(), 6000u);
    EXPECT_EQ(longer[5999], -1.0); // the tail beyond the data stays
    EXPECT_NEAR(longer[100], 50.0, 1.5);
}

TEST(QuilAbInitioBaseline, EndBeyondTheDataIs409AfterAFullFit) {
    SPrepared s(CBaseFinderParameter::SPECTRUM_ICR, 2000, 1000.0, 0.02);
    // With 2000 points the last index is 1999, so this end is one too far. SPrepared has already
    // handed its settings to the step, so Set_Arrays is called again after the change.
    s.imp.m_parameter.Set_ToBaseline(2000);
    s.imp.m_abInitioBaseline.Set_Arrays(&s.imp.m_parameter);
    EXPECT_EQ(s.imp.m_abInitioBaseline.Do_AbInitioBaseline(s.imp), 409);
    EXPECT_EQ(s.imp.m_abInitioBaseline.Get_To(), 2000);
    // The code reports the bad end, yet the curve is still filled up to the last real point.
    EXPECT_NEAR(s.imp.m_abInitioBaseline.BaselineAtPoints()[1999], 50.0, 2.0);
}

TEST(QuilAbInitioBaseline, IonTrapSpectraGetAZeroBaselineAndTheFiltersNoise) {
    SPrepared s(CBaseFinderParameter::SPECTRUM_TRAPLIN, 3000, 200.0, 0.05);
    EXPECT_EQ(s.imp.m_abInitioBaseline.Do_AbInitioBaseline(s.imp), 1);

    // The expected noise comes from running the filter separately on the same spectrum, so the
    // test holds whatever number the filter finds. It works on copies because it takes pointers it
    // could write through.
    CTraplinHistBaseLineParameter histogram;
    histogram.Set_TraplinAnalyticalNoise(100.0); // the strategy's default for ion traps
    int code = 1;
    CFilterBase filter(CFilterBase::TRAPLINHIST_BASELINE, histogram, code);
    std::vector<double> x = s.x, y = s.y;
    filter.Filter(&x, &y, code);
    CBaseLineResult filtered;
    filter.GetResult(filtered, code);
    double want = 0.0;
    filtered.Get_Noise(want);

    const CCurveAtPoints& baseline = s.imp.m_abInitioBaseline.BaselineAtPoints();
    const CCurveAtPoints& noise = s.imp.m_abInitioBaseline.NoiseAtPoints();
    ASSERT_EQ(baseline.size(), 3000u);
    for (size_t i = 0; i < baseline.size(); ++i) {
        // Both curves are constant here, so they are compared exactly at every point; ASSERT stops
        // at the first difference instead of printing thousands.
        ASSERT_EQ(baseline[i], 0.0);
        ASSERT_EQ(noise[i], want);
    }
}

TEST(QuilAbInitioBaseline, CopiesBorrowTheVectors) {
    SPrepared s(CBaseFinderParameter::SPECTRUM_ICR, 100, 1000.0, 0.1);
    // The copy lives on the heap so that it can be destroyed while the original is still in use.
    auto copy = std::make_unique<CQuilP_AbInitioBaseline>(s.imp.m_abInitioBaseline);
    EXPECT_EQ(copy->Get_Baseline(), s.imp.m_abInitioBaseline.Get_Baseline());
    EXPECT_EQ(copy->Get_NumSegments(), 25u);
    EXPECT_EQ(copy->Get_StepNumber(), 1);
    copy.reset(); // must not free the original's vectors
    EXPECT_EQ(s.imp.m_abInitioBaseline.Do_AbInitioBaseline(s.imp), 1);
}

// ---- candidate detection ----

TEST(QuilDetectPeaks, SegmentsOf5000PointsReachTheLastPoint) {
    using Seg = std::vector<std::pair<int, int>>;
    // The second number of a pair is one past the segment's last point, so neighbours share a
    // number but no point. 10001 points leave a last segment holding only index 10000.
    EXPECT_EQ(CQuilP_DetectPeaks::Segments(10001), (Seg{{0, 5000}, {5000, 10000}, {10000, 10001}}));
    EXPECT_EQ(CQuilP_DetectPeaks::Segments(5000), (Seg{{0, 5000}}));
    EXPECT_EQ(CQuilP_DetectPeaks::Segments(12), (Seg{{0, 12}}));
    EXPECT_EQ(CQuilP_DetectPeaks::Segments(0), Seg{});
}

namespace {
// At 0.02 Da a point from 1000 Da, these lie at indices 1500 and 3500. The lines are 40 Da apart
// with a sigma of 0.05 Da, so clearing one cannot touch the other.
constexpr double kLow = 1030.0, kHigh = 1070.0;

// Two lines on 6000 points (1000 .. 1120 Da): the weaker first in mass order.
SLines TwoLines(double low = 800.0, double high = 1500.0) {
    return SLines(6000, {{kLow, low}, {kHigh, high}}, 100.0, 0.5);
}

struct SRun {
    CTestQuilFinder finder;
    int error = 0;
    // A failed ASSERT here leaves only this helper, not the test that called it, so tests that
    // depend on success check error themselves.
    void Detect(SLines& s, CQuilParameter p) {
        finder.SetParameter(p, error);
        ASSERT_EQ(error, 1);
        finder.Detect(&s.x, &s.y, error);
    }
    // Rows come in the order the loop and its final steps leave them, so the masses are sorted
    // before tests address them by position.
    std::vector<double> Masses() const {
        std::vector<double> m;
        for (const auto& r : finder.m_result.GetResultRef())
            m.push_back(r.m_dMass);
        std::sort(m.begin(), m.end());
        return m;
    }
};

struct SStopAfter : IRequest {
    int left;
    explicit SStopAfter(int n) : left(n) {}
    // The count falls with each call, and the answer turns false at the n-th: n = 1 refuses at the
    // first question, n = 3 says yes twice and then no.
    bool RequestIsOK() override { return --left > 0; }
};
} // namespace

TEST(QuilDetectPeaks, AcceptedPatternsAreSubtractedAndEachLineGivesOneRow) {
    SLines s = TwoLines();
    SRun run;
    run.Detect(s, Parameters(CBaseFinderParameter::SPECTRUM_TOF_3));
    EXPECT_EQ(run.error, 1);
    // The numbers are positions in the candidate list, which runs by mass: 1 is the line at 1070
    // Da, taken first because it is the higher one.
    EXPECT_EQ(run.finder.pattern.candidates, (std::vector<int>{1, 0}));
    const auto masses = run.Masses();
    ASSERT_EQ(masses.size(), 2u);
    EXPECT_NEAR(masses[0], kLow, 0.02);
    EXPECT_NEAR(masses[1], kHigh, 0.02);
    EXPECT_NEAR(run.finder.m_detectPeaks.Get_BasePeakIntensity(), 1500.0, 5.0);
    // The simulated curve holds both lines; the working data have them removed.
    const std::vector<double> sim = run.finder.m_result.GetSimPeaks();
    ASSERT_EQ(sim.size(), s.y.size());
    // Adding 0.5 before the cast rounds to the nearest index. Without it, a quotient that comes
    // out just below 3500 would be cut to 3499.
    const int at = static_cast<int>((kHigh - SLines::kStart) / SLines::kStep + 0.5);
    EXPECT_NEAR(sim[static_cast<size_t>(at)], 1500.0, 10.0);
    // After the loop the untouched data are whole again and the working data are held as
    // the blocks the loop changed.
    const CQuilInputData& record = *run.finder.m_inputData;
    // The working data must be read through WorkingAt, which finds the value whether its block was
    // changed or not; there is no whole working array any more, as the null pointer below shows.
    EXPECT_LT(record.WorkingAt(at), 10.0);
    EXPECT_NEAR(record.datapoints0[at], 1500.0, 10.0);
    EXPECT_EQ(record.datapoints, nullptr);
    EXPECT_GT(record.ChangedBlocks(), 0);
}

TEST(QuilDetectPeaks, ACandidateChosenAgainAndAgainIsDropped) {
    // Patterns that leave the data as they are: the same candidate comes back. The one
    // at list index 1 is dropped at its fifth choice, the one at index 0 (which counts as
    // a repeat at once) at its fourth.
    SLines s = TwoLines();
    SRun run;
    // Without simulated values there is nothing to subtract, so an accepted line stays in the
    // working data at full height and is chosen again. Only the count of repeats ends the loop.
    run.finder.fit.subtract = false;
    run.Detect(s, Parameters(CBaseFinderParameter::SPECTRUM_TOF_3));
    // The choice that drops a candidate never reaches the pattern step, so the record shows four
    // entries for index 1 and three for index 0.
    EXPECT_EQ(run.finder.pattern.candidates, (std::vector<int>{1, 1, 1, 1, 0, 0, 0}));
}

TEST(QuilDetectPeaks, RejectedCandidatesAreClearedOnce) {
    SLines s = TwoLines();
    SRun run;
    // The fit step now returns 401 for each candidate. That must cost only the candidate: the
    // detection itself still ends with code 1.
    run.finder.fit.accept = false;
    run.Detect(s, Parameters(CBaseFinderParameter::SPECTRUM_TOF_3));
    EXPECT_EQ(run.error, 1);
    EXPECT_EQ(run.finder.pattern.candidates, (std::vector<int>{1, 0}));
    EXPECT_EQ(run.finder.m_result.GetCount(), 0u);
    const int at = static_cast<int>((kLow - SLines::kStart) / SLines::kStep + 0.5);
    // A rejected candidate's range is set to exactly zero, not reduced by a model. This keeps it
    // from being chosen again.
    EXPECT_EQ(run.finder.m_inputData->WorkingAt(at), 0.0);
}

TEST(QuilDetectPeaks, LimitsEndTheLoop) {
    {
        SLines s = TwoLines();
        SRun run;
        // The request refuses at its first call, yet one candidate was worked on, so the loop asks
        // after a candidate and not before it.
        SStopAfter stop(1);
        CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
        p.Set_IRequest(&stop);
        run.Detect(s, p);
        EXPECT_EQ(run.finder.pattern.candidates, (std::vector<int>{1}));
        EXPECT_EQ(run.finder.m_result.GetCount(), 1u); // the rows so far are kept
    }
    {
        SLines s = TwoLines();
        SRun run;
        CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
        // Even a limit of 0 lets the first candidate through, because the limit too is checked
        // after the work on a candidate.
        p.Set_MaxNumberOfPeaks(0);
        run.Detect(s, p);
        EXPECT_EQ(run.finder.pattern.candidates, (std::vector<int>{1}));
    }
    {
        SLines s = TwoLines();
        SRun run;
        CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
        // The values are the lower and upper end of a range. The stronger line at 1070 Da falls
        // inside it and gives no row, but the loop must still go on to the weaker one.
        p.Set_ExclusionMassRanges({1060.0, 1080.0});
        run.Detect(s, p);
        ASSERT_EQ(run.Masses().size(), 1u);
        EXPECT_NEAR(run.Masses()[0], kLow, 0.02);
    }
}

TEST(QuilDetectPeaks, EachDetectionJudgesAgainstItsOwnBasePeak) {
    CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
    p.Set_RelativeThresholdBasePeak(50.0);
    SRun run;
    // The strong spectrum has to run first. Were its base peak of 8000 kept, the second run's
    // threshold would be 4000 and both lines would be lost; with its own base peak of 1500 the
    // threshold is 750, and 800 passes.
    SLines strong(6000, {{1050.0, 8000.0}}, 100.0, 0.5);
    run.Detect(strong, p);
    EXPECT_EQ(run.finder.m_result.GetCount(), 1u);
    SLines weaker = TwoLines();
    run.Detect(weaker, p);
    EXPECT_EQ(run.Masses().size(), 2u); // 800 > half of 1500, the base peak of this spectrum
}

TEST(QuilDetectPeaks, CheckPeakRules) {
    SPrepared s(CBaseFinderParameter::SPECTRUM_PSD, 100, 1000.0, 0.1);
    CQuilFinderImp& imp = s.imp;
    // The third value has no partner. It must not open a range without an end, which would also
    // exclude the rows at 1050 that are expected to pass.
    imp.m_parameter.Set_ExclusionMassRanges({100, 200, 300});
    // The settings that decide the cases below are the S/N threshold of 3.0 and the highest
    // intensity of 1e6.
    imp.m_detectPeaks.SetParameter(imp, nullptr, 100, 0.0, 3.0, 0.0, 1e6, 0, 99);
    auto row = [](double mass, double intensity, double sn) {
        tagQuilFinderResult r;
        r.Set_Mass(mass);
        r.Set_Intensity(intensity);
        r.Set_SNRatio(sn);
        r.Set_Width(0.1);
        r.Set_Charge(1);
        return r;
    };
    // CheckPeak only judges a row and does not add it to the result, so the cases do not influence
    // each other; rows to compare with are pushed into the result by hand.
    auto accepted = [&](tagQuilFinderResult r) {
        bool ok = false;
        imp.m_detectPeaks.CheckPeak(imp, &r, &ok);
        return ok;
    };
    // Comparisons with NaN are false, so a test that only rejects values below the threshold would
    // let NaN through. Infinity is above any threshold and needs a rule of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(accepted(row(1050, 100, 5)));
    EXPECT_FALSE(accepted(row(1050, 100, 2.9)));
    EXPECT_FALSE(accepted(row(1050, 100, nan))); // noise-free data must not pass as significant
    EXPECT_FALSE(accepted(row(1050, 100, inf)));
    EXPECT_FALSE(accepted(row(1050, nan, 5)));
    EXPECT_FALSE(accepted(row(1050, 2e6, 5)));
    EXPECT_FALSE(accepted(row(5, 100, 5)));   // below the start mass
    EXPECT_FALSE(accepted(row(150, 100, 5))); // excluded
    tagQuilFinderResult charged = row(1050, 100, 5);
    charged.Set_Charge(2);
    EXPECT_FALSE(accepted(charged)); // fragment spectra take charge 1 only

    // Fragment spectra: nothing within 1.2 Da of an accepted pattern, nothing weaker
    // than half of it within 2.2 Da.
    imp.m_result.push_back_PeakItem(row(1000, 100, 5));
    // At 1.1 Da the distance alone decides, even for a row ten times as strong. At 2.0 Da the
    // intensity counts, with the limit at half of 100, so 49 fails and 51 passes; at 2.3 Da
    // neither rule applies.
    EXPECT_FALSE(accepted(row(1001.1, 1000, 5)));
    EXPECT_FALSE(accepted(row(1002.0, 49, 5)));
    EXPECT_TRUE(accepted(row(1002.0, 51, 5)));
    EXPECT_TRUE(accepted(row(1002.3, 10, 5)));
}

TEST(QuilDetectPeaks, TooHighPeaksAreClearedToTheirBorders) {
    SPrepared s(CBaseFinderParameter::SPECTRUM_ICR, 100, 1000.0, 0.1);
    CQuilP_DetectPeaks& step = s.imp.m_detectPeaks;
    // A relative threshold of 150 percent could never be met, so it is turned into 0, which
    // switches it off; the negative one further down is treated the same way.
    step.SetParameter(s.imp, nullptr, 100, 150.0, 3.0, 5.0, 40.0, 0, 5);
    EXPECT_EQ(step.Get_RelativeThreshold(), 0.0);
    // Only 50 is above the maximum of 40. Clearing runs from it to both sides until it meets a
    // zero, so both 10s go as well, while the 20 behind the zero at index 1 stays.
    double data[] = {20, 0, 10, 50, 10, 0};
    step.RemoveTooHighPeaks(data, nullptr);
    EXPECT_EQ(std::vector<double>(data, data + 6), (std::vector<double>{20, 0, 0, 0, 0, 0}));

    // The maximum is now no higher than the 5.0 before it. No intensity could satisfy both, so the
    // maximum is dropped.
    step.SetParameter(s.imp, nullptr, 100, -1.0, 3.0, 5.0, 5.0, 0, 5);
    EXPECT_EQ(step.Get_RelativeThreshold(), 0.0);
    EXPECT_EQ(step.Get_MaximumIntensity(), CQuilP_DetectPeaks::NO_MAXIMUM);
}

TEST(QuilDetectPeaks, EveryKindBuildsItsCandidatesAndSwitches) {
    struct Case {
        int kind;
        int model, strict;
        bool fft;
    };
    const Case cases[] = {{1, 1, 0, true},  {3, 1, 0, true},  {4, 0, 0, true},
                          {10, 0, 0, true}, {5, 2, 1, false}, {6, 2, 0, false},
                          {8, 0, 1, false}, {9, 0, 1, true},  {0, 0, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        SLines s = TwoLines();
        SRun run;
        run.Detect(s, Parameters(static_cast<Kind>(c.kind)));
        EXPECT_EQ(run.error, 1);
        const CQuilInputData& record = *run.finder.m_inputData;
        EXPECT_EQ(record.patternModel, c.model);
        EXPECT_EQ(record.strictMode, c.strict);
        EXPECT_EQ(record.bUseFFT, c.fft);
        // Noise may add candidates of its own, so the list is only required to hold at least the
        // two lines; the rows after the loop must be exactly two.
        ASSERT_GE(record.peaks0.items.size(), 2u);
        const auto masses = run.Masses();
        ASSERT_EQ(masses.size(), 2u);
        EXPECT_NEAR(masses[0], kLow, 0.05);
        EXPECT_NEAR(masses[1], kHigh, 0.05);
    }
}

TEST(QuilDetectPeaks, LinesOnSegmentEdgesAreCandidatesOnce) {
    // Apexes on the first point of the second segment, the last point of the first and
    // in the middle: each line is a candidate, and only once.
    const double edge = SLines::kStart + 5000 * SLines::kStep, before = edge - SLines::kStep;
    // On 12000 points the segments start at indices 0, 5000 and 10000. The lines lie at 2500, 5000
    // and 9000, and the one before the edge at 4999; it gets a spectrum of its own because it
    // would merge with its neighbour one point away.
    const double middle = SLines::kStart + 2500 * SLines::kStep,
                 late = SLines::kStart + 9000 * SLines::kStep;
    SLines s(12000, {{middle, 900.0}, {edge, 900.0}, {late, 900.0}}, 100.0, 0.5);
    SLines t(12000, {{before, 900.0}}, 100.0, 0.5);
    for (SLines* lines : {&s, &t}) {
        SRun run;
        run.Detect(*lines, Parameters(static_cast<Kind>(1)));
        ASSERT_EQ(run.error, 1);
        std::vector<double> found;
        // The cut at 400 leaves out candidates made by noise but keeps the lines of height 900, so
        // a line found by both neighbouring segments would show as one entry too many.
        for (const auto& p : run.finder.m_inputData->peaks0.items)
            if (p.dIntensity > 400.0)
                found.push_back(p.dMass);
        std::sort(found.begin(), found.end());
        if (lines == &s) {
            ASSERT_EQ(found.size(), 3u);
            EXPECT_NEAR(found[0], middle, 0.02);
            EXPECT_NEAR(found[1], edge, 0.02);
            EXPECT_NEAR(found[2], late, 0.02);
        } else {
            ASSERT_EQ(found.size(), 1u);
            EXPECT_NEAR(found[0], before, 0.02);
        }
    }
}

TEST(QuilFinderImp, CopiesOwnTheirWorkingRecord) {
    SLines s = TwoLines();
    auto run = std::make_unique<SRun>();
    run->Detect(s, Parameters(CBaseFinderParameter::SPECTRUM_TOF_3));
    ASSERT_EQ(run->error, 1);
    CQuilFinderImp copy(run->finder);
    EXPECT_EQ(copy.m_x, nullptr);
    EXPECT_EQ(copy.m_y, nullptr);
    ASSERT_NE(copy.m_inputData, nullptr);
    EXPECT_NE(copy.m_inputData->datapoints0, run->finder.m_inputData->datapoints0);
    CCalibrator* own = nullptr;
    copy.m_parameter.Get_Calibrator(own);
    // The record refers to a calibrator it does not own. In a copy it must be the copy's own one,
    // or the reference would dangle once the original is gone.
    EXPECT_EQ(&copy.m_inputData->calibrator, own);
    EXPECT_EQ(copy.m_result.GetCount(), 2u);
    const int at = static_cast<int>((kHigh - SLines::kStart) / SLines::kStep + 0.5);
    // The value is read before the original is destroyed; afterwards only the copy's data may be
    // used.
    const double value = run->finder.m_inputData->datapoints0[at];
    run.reset();
    EXPECT_EQ(copy.m_inputData->datapoints0[at], value);
    std::unique_ptr<CFinderBaseImp> clone(copy.Clone());
    EXPECT_EQ(static_cast<CQuilFinderImp&>(*clone).m_result.GetCount(), 2u);
}

TEST(QuilDetectPeaks, TheGoodnessThresholdAndTheCutToMaxPeaksApplyLast) {
    struct Case {
        double threshold;
        unsigned maxPeaks;
        size_t rows;
    };
    // A threshold of -1 means that none is set and the default applies. 1e12 is out of reach and
    // removes both rows after the loop accepted them; a maximum of 1 leaves one of the two.
    const Case cases[] = {{-1.0, 1000, 2}, {1e12, 1000, 0}, {-1.0, 1, 1}};
    for (const Case& c : cases) {
        SLines s = TwoLines();
        SRun run;
        CQuilParameter p = Parameters(CBaseFinderParameter::SPECTRUM_TOF_3);
        if (c.threshold > 0)
            p.Set_GoodnessThreshold(c.threshold);
        p.Set_MaxNumberOfPeaks(c.maxPeaks);
        run.Detect(s, p);
        EXPECT_EQ(run.finder.m_result.GetCount(), c.rows) << c.threshold << " " << c.maxPeaks;
        for (const auto& r : run.finder.m_result.GetResultRef())
            EXPECT_GT(r.m_dGoodness, 0.01);
    }
}

TEST(QuilDetectPeaks, MonoIsotopicClearingAroundTheCurrentIndex) {
    SLines s = TwoLines();
    SRun run;
    run.Detect(s, Parameters(CBaseFinderParameter::SPECTRUM_TOF_3));
    ASSERT_EQ(run.error, 1);
    const CQuilInputData& record = *run.finder.m_inputData;
    CQuilInputData copy(record);
    const int at = static_cast<int>((kHigh - SLines::kStart) / SLines::kStep + 0.5);
    copy.index = at;
    // The array is filled with 3.0, so a zero found afterwards can only come from the clearing.
    std::vector<double> data(s.y.size(), 3.0);
    CPeaks2 list;
    for (double m : {kHigh - 1.0, kHigh - 0.2, kHigh, kHigh + 0.2, kHigh + 1.0})
        list.push_back({0, m, 0.1, 50.0, 0});
    run.finder.m_detectPeaks.ClearPeakRangeForMonoIso(list, &copy, data.data(), 1.0);
    // One Dalton around the index: 50 points at 0.02 Da a point.
    int cleared = 0, first = -1;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] == 0.0) {
            ++cleared;
            if (first < 0)
                first = static_cast<int>(i);
        }
    }
    EXPECT_NEAR(cleared, 50, 2);
    // The window of 1 Da is centred on the index, so it reaches 0.5 Da or 25 points to each side
    // and starts near index 3475.
    EXPECT_NEAR(first, at - 25, 2);
    std::vector<double> left;
    for (const CPeakInfo2& p : list.items)
        left.push_back(p.dIntensity);
    // Entries within 0.5 Da of the index lose their intensity but stay in the list, so positions
    // in it remain valid; the two at 1 Da keep their 50.
    EXPECT_EQ(left, (std::vector<double>{50, 0, 0, 0, 50}));
    // The record itself is not touched.
    EXPECT_EQ(copy.index, at);
}
