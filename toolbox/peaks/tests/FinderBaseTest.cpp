/*
 * Tests two layers of peak finding. CFinderBase is a handle that makes its strategy through a
 * factory on first use, forwards calls to it, and clones it when copied; Probe stands in as the
 * strategy and records what arrives. The refinement tests use Refiner, which feeds prepared peaks
 * to LocEnhanceResult and intercepts FitGaussSum. There the peaks are sorted by mass, gathered
 * into groups of close neighbours, given a data window and fitted as a sum of Gaussians, and each
 * fitted triple of position, width and height is then accepted or rejected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "toolbox/numerics/LevenbergMarquardt.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/StandardFinderResult.h"

using namespace VEXA::QUOR;
using V = std::vector<double>;

namespace {

// Carries nothing but a class identifier, which is all that Probe looks at when it accepts or
// refuses a parameter.
struct ParameterOf : CParameter {
    explicit ParameterOf(E_PARAMETER_CLASSES id) : id(id) {}
    E_PARAMETER_CLASSES GetClassID() const override { return id; }
    E_PARAMETER_CLASSES id;
};

// A strategy that records what reaches it; its one peak carries the number of detections
// as its mass, so copies show whose detection state they hold.
struct Probe : CFinderBaseImp {
    // Counts strategies made from scratch. It is shared by all probes, so a test that reads it
    // must first set it to 0.
    static inline int made = 0;
    Probe() { ++made; }
    // Copying does not touch the counter, which lets the tests tell a clone from a newly made
    // strategy.
    Probe(const Probe&) = default;

    void SetParameter(CParameter& parameter, int& error) override {
        // An accepted parameter leaves error alone, so a 1 seen by the caller was put there by
        // CFinderBase and not by the strategy.
        if (parameter.GetClassID() != CParameter::SUMPEAKFINDER_PARAMETER)
            error = 1302;
    }
    void PreparePointDetect(V*, V*, int&) override { prepared = true; }
    void Detect(V* x, V*, int&) override {
        ++detections;
        points = x ? x->size() : 0;
    }
    bool PointDetect(double mass, CResult&, int& error) override {
        if (!prepared)
            error = 1202;
        return prepared && mass > 0.0;
    }
    void GetResult(CResult& result, int& error) override {
        // This check must come before the static_cast below, which does not verify the type by
        // itself.
        if (result.GetClassID() != CResult::PEAKFINDER_RESULT) {
            error = 1301;
            return;
        }
        auto& list = static_cast<CPeakFinderResult&>(result);
        list.ClearResult();
        tagPeakFinderResult row;
        row.Set_Mass(detections);
        list.push_back_PeakItem(row);
    }
    CFinderBaseImp* Clone() const override { return new Probe(*this); }

    bool prepared = false;
    int detections = 0;
    size_t points = 0;
};

// Returns null for every identifier but SUM_FINDER; a finder left without a strategy answers
// NO_STRATEGY.
CFinderBaseImp* MakeProbe(CFinderBase::STRATEGY_ID id) {
    return id == CFinderBase::SUM_FINDER ? new Probe : nullptr;
}

// Reads the detection count back through the mass of the single peak, or gives -1 if there is not
// exactly one. The call goes through GetResult, so it makes the strategy if the finder has none
// yet; check HasStrategy before using it, not after.
double DetectionsSeenBy(CFinderBase& finder) {
    CPeakFinderResult result;
    int error = 1;
    finder.GetResult(result, error);
    return result.GetCount() == 1 ? result.GetResultRef()[0].Mass : -1.0;
}

} // namespace

TEST(FinderBase, IdentifiersWithoutAStrategyAnswerNoStrategy) {
    // Numbers of finders this library does not hold select none, like 3 (1 is the standard
    // finder, 2 the annotation, 4 to 6 the sum, enhanced sum and centroid-type finders).
    for (int id : {0, 3, 7, -1}) {
        SCOPED_TRACE(id);
        CFinderBase finder(static_cast<CFinderBase::STRATEGY_ID>(id));
        EXPECT_EQ(finder.GetStrategyID(), id);
        ParameterOf parameter(CParameter::SUMPEAKFINDER_PARAMETER);
        V x{1.0}, y{2.0};
        CPeakFinderResult result;
        int error = 1;
        finder.SetParameter(parameter, error);
        EXPECT_EQ(error, CFinderBase::NO_STRATEGY);
        // Wrapping the calls in one function type lets forwarders with different signatures share
        // the same check.
        for (auto call : std::vector<std::function<void(int&)>>{
                 [&](int& e) { finder.PreparePointDetect(&x, &y, e); },
                 [&](int& e) { finder.Detect(&x, &y, e); },
                 [&](int& e) { finder.GetResult(result, e); },
                 [&](int& e) { finder.EnhanceResult(&x, &y, e); },
                 [&](int& e) { EXPECT_FALSE(finder.PointDetect(1.0, result, e)); },
             }) {
            // Reset before each call, so that NO_STRATEGY must come from this call and not from
            // the one before.
            error = 1;
            call(error);
            EXPECT_EQ(error, CFinderBase::NO_STRATEGY);
        }
        EXPECT_FALSE(finder.HasStrategy());
    }
}

TEST(FinderBase, MakesItsStrategyOnFirstUseAndKeepsIt) {
    Probe::made = 0;
    CFinderBase finder(CFinderBase::SUM_FINDER, &MakeProbe);
    EXPECT_FALSE(finder.HasStrategy());
    EXPECT_EQ(Probe::made, 0);

    ParameterOf parameter(CParameter::SUMPEAKFINDER_PARAMETER);
    // Any value other than 1 will do here; it shows that SetParameter overwrites what the caller
    // passed in.
    int error = 77;
    finder.SetParameter(parameter, error);
    EXPECT_EQ(error, 1); // set to 1 before forwarding
    EXPECT_TRUE(finder.HasStrategy());
    V x(5, 1.0), y(5, 2.0);
    finder.Detect(&x, &y, error);
    // A second SetParameter between the detections must not replace the strategy. If it did, the
    // count would start again and read 1 instead of 2.
    finder.SetParameter(parameter, error);
    finder.Detect(&x, &y, error);
    EXPECT_EQ(Probe::made, 1);
    EXPECT_EQ(DetectionsSeenBy(finder), 2.0);

    ParameterOf other(CParameter::STANDARDFINDER_PARAMETER);
    finder.SetParameter(other, error);
    EXPECT_EQ(error, 1302); // the strategy's refusal, not 1

    CStandardFinderResult wrongKind;
    error = 1;
    finder.GetResult(wrongKind, error);
    EXPECT_EQ(error, 1301);

    // Forwarders other than SetParameter leave error to the strategy.
    error = 55;
    finder.PreparePointDetect(&x, &y, error);
    // The result kind that GetResult refused does no harm here, because Probe's PointDetect
    // ignores its result argument. It returns true since the finder was prepared and the mass is
    // positive.
    EXPECT_TRUE(finder.PointDetect(10.0, wrongKind, error));
    EXPECT_EQ(error, 55);
    finder.EnhanceResult(&x, &y, error); // the base does nothing
    EXPECT_EQ(error, 55);

    CFinderBase none(static_cast<CFinderBase::STRATEGY_ID>(3), &MakeProbe);
    none.SetParameter(parameter, error);
    EXPECT_EQ(error, CFinderBase::NO_STRATEGY);
    // Still 1: the finder with identifier 3 had the same factory but made no probe.
    EXPECT_EQ(Probe::made, 1);
}

TEST(FinderBase, CopiesCloneOnlyAnExistingStrategy) {
    Probe::made = 0;
    CFinderBase unused(CFinderBase::SUM_FINDER, &MakeProbe);
    CFinderBase early(unused);
    EXPECT_FALSE(early.HasStrategy());
    EXPECT_EQ(early.GetStrategyID(), CFinderBase::SUM_FINDER);
    // Reading the count makes the strategy, first in the source and then in the copy, so two
    // probes exist although nothing was detected.
    EXPECT_EQ(DetectionsSeenBy(unused), 0.0);
    EXPECT_EQ(DetectionsSeenBy(early), 0.0);
    EXPECT_EQ(Probe::made, 2); // each made its own

    V x(3, 0.0);
    int error = 1;
    unused.Detect(&x, &x, error);
    // Copied after one detection, so the clone starts at 1. From here on the two counts must move
    // apart, which shows that the strategy is not shared.
    CFinderBase late(unused);
    EXPECT_EQ(Probe::made, 2); // a copy, not a new strategy
    EXPECT_EQ(DetectionsSeenBy(late), 1.0);
    unused.Detect(&x, &x, error);
    EXPECT_EQ(DetectionsSeenBy(unused), 2.0);
    EXPECT_EQ(DetectionsSeenBy(late), 1.0);
    late.Detect(&x, &x, error);
    late.Detect(&x, &x, error);
    EXPECT_EQ(DetectionsSeenBy(late), 3.0);
    EXPECT_EQ(DetectionsSeenBy(unused), 2.0);

    // Assignment: the target drops its strategy and takes the source's identifier and
    // state; a source without a strategy leaves the target without one.
    CFinderBase target(CFinderBase::STANDARD_FINDER, &MakeProbe);
    // The target's own identifier would get no strategy from MakeProbe, so the count of 2 can only
    // come from the assigned state.
    target = unused;
    EXPECT_EQ(target.GetStrategyID(), CFinderBase::SUM_FINDER);
    EXPECT_EQ(DetectionsSeenBy(target), 2.0);
    // Self-assignment must keep the state; dropping the strategy before cloning it would lose the
    // two detections.
    target = target;
    EXPECT_EQ(DetectionsSeenBy(target), 2.0);
    CFinderBase fresh(CFinderBase::SUM_FINDER, &MakeProbe);
    target = fresh;
    // Tested with HasStrategy, because asking for the detections would make a strategy on the
    // spot.
    EXPECT_FALSE(target.HasStrategy());
}

// ---------------------------------------------------------------------------------------
// Peak refinement.

namespace {

// Data points 0.01 mass units apart from 990.
constexpr double X0 = 990.0;
constexpr double DX = 0.01;
// With this many points the axis ends at 1009.99; peaks beyond that have no data under them.
constexpr size_t POINTS = 2000;

V Axis() {
    V x(POINTS);
    for (size_t i = 0; i < POINTS; ++i)
        x[i] = X0 + DX * static_cast<double>(i);
    return x;
}

// Adding 0.5 before floor rounds to the nearest point. Plain truncation could turn 999.7, which is
// index 970, into 969 when the division falls slightly short. The result is not limited to the
// axis.
double IndexOf(double mass) {
    return std::floor((mass - X0) / DX + 0.5);
}

// The window limits lie 0.3 on either side of the mass, or 30 points, whatever the fwhm. Tests
// that need other limits overwrite the indices afterwards.
tagPeakFinderResult Peak(double mass, double intensity, double fwhm = 0.3) {
    tagPeakFinderResult r;
    r.Set_Mass(mass);
    r.Set_Intensity(intensity);
    r.Set_Width(fwhm);
    r.Set_StartIdx(IndexOf(mass - 0.3));
    r.Set_EndIdx(IndexOf(mass + 0.3));
    return r;
}

// A strategy whose detection parts are empty. It hands out the peaks a test gives it, and it
// overrides the virtual FitGaussSum to record each group that the refinement wants fitted.
struct Refiner : CFinderBaseImp {
    struct Call {
        // Here start holds the parameters as they were before the fit, three per Gaussian:
        // position, width, height.
        V x, y, start;
        double tolerance;
        int maxSteps, printMode;
    };
    // The fit a test puts in place of the central service: it changes the parameters
    // and returns the stop information.
    using Fit = std::function<int(const V& x, const V& y, V& parameters)>;

    void SetParameter(CParameter&, int&) override {}
    void PreparePointDetect(V*, V*, int&) override {}
    void Detect(V*, V*, int&) override {}
    bool PointDetect(double, CResult&, int&) override { return false; }
    void GetResult(CResult& result, int& error) override {
        ++getResultCalls;
        error = 1;
        static_cast<CPeakFinderResult&>(result) = peaks;
    }
    CFinderBaseImp* Clone() const override { return new Refiner(*this); }
    // The fit of the central service, as the refinement uses it without a stand-in.
    int ServiceFit(const V& x, const V& y, V& parameters, int& steps, int& stopInfo) {
        // The qualified name bypasses the override below, so these calls are neither recorded nor
        // replaced by a test's fit.
        return CFinderBaseImp::FitGaussSum(x, y, parameters, 1e-8, 175, 0, steps, stopInfo);
    }

    int FitGaussSum(const V& x, const V& y, V& parameters, double tolerance, int maxSteps,
                    int printMode, int& steps, int& stopInfo) override {
        // Recorded before fitting, because the fit overwrites the parameters in place.
        calls.push_back({x, y, parameters, tolerance, maxSteps, printMode});
        if (!fit)
            return CFinderBaseImp::FitGaussSum(x, y, parameters, tolerance, maxSteps, printMode,
                                               steps, stopInfo);
        // The return value of 1 reports that the call itself worked; whether the fit converged is
        // told by stopInfo alone.
        stopInfo = fit(x, y, parameters);
        return 1;
    }

    struct Output {
        V masses, widths, intensities;
    };
    Output Run(const V& x, const V& y) {
        // The outputs start with a leftover entry each, so a test notices if the refinement
        // appends to them instead of replacing their contents.
        Output out{{7.0}, {7.0}, {7.0}};
        int error = 0;
        LocEnhanceResult(x, y, out.masses, out.widths, out.intensities, error);
        return out;
    }

    CPeakFinderResult peaks;
    // When left empty, the fit goes to the base class implementation.
    Fit fit;
    std::vector<Call> calls;
    int getResultCalls = 0;
};

Refiner WithPeaks(const std::vector<tagPeakFinderResult>& rows) {
    Refiner r;
    r.peaks.SetResult(rows);
    return r;
}

// Sizes of the fitted groups, in Gaussians.
std::vector<size_t> GroupSizes(const Refiner& r) {
    // Each Gaussian takes three parameters, so a start vector of 6 values means a group of two
    // peaks.
    std::vector<size_t> sizes;
    for (const auto& c : r.calls)
        sizes.push_back(c.start.size() / 3);
    return sizes;
}

} // namespace

TEST(PeakRefinement, NoPeaksGiveEmptyOutputs) {
    Refiner r;
    const auto out = r.Run(Axis(), V(POINTS, 0.0));
    EXPECT_TRUE(out.masses.empty() && out.widths.empty() && out.intensities.empty());
    EXPECT_TRUE(r.calls.empty());
    // The peaks are fetched once even when there turn out to be none.
    EXPECT_EQ(r.getResultCalls, 1);
}

TEST(PeakRefinement, WithoutAFitServiceThePeaksComeBackAscendingAsSigmas) {
    // Given out of order and at least 2 mass units apart, so the test covers both the sorting and
    // the split into single groups.
    Refiner r =
        WithPeaks({Peak(1002.0, 40.0, 0.5), Peak(1000.0, 20.0, 0.2), Peak(1005.0, 30.0, 0.4)});
    const auto out = r.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(out.masses, (V{1000.0, 1002.0, 1005.0}));
    EXPECT_EQ(out.intensities, (V{20.0, 40.0, 30.0}));
    ASSERT_EQ(out.widths.size(), 3u);
    // The factor is 1 / (2 * sqrt(2 * ln 2)), which turns a full width at half maximum into a
    // sigma: 0.2 becomes about 0.085.
    EXPECT_DOUBLE_EQ(out.widths[0], 0.2 * 0.42466090826475056);
    EXPECT_DOUBLE_EQ(out.widths[2], 0.4 * 0.42466090826475056);
    // Each peak was its own group and reached the (unconnected) fit with the settings.
    ASSERT_EQ(r.calls.size(), 3u);
    EXPECT_EQ(r.calls[0].tolerance, 1e-8);
    EXPECT_EQ(r.calls[0].maxSteps, 175);
    EXPECT_EQ(r.calls[0].printMode, 0);
    EXPECT_EQ(r.calls[0].start, (V{1000.0, 0.2, 20.0}));
}

TEST(PeakRefinement, NeighboursCloserThanOneAndAHalfAreFittedTogether) {
    Refiner together = WithPeaks({Peak(1000.0, 10.0), Peak(1001.4, 20.0)});
    together.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(GroupSizes(together), (std::vector<size_t>{2}));
    // The starting width is 0.2 although these peaks have a fwhm of 0.3, so it is a fixed value
    // and not taken from the peak.
    EXPECT_EQ(together.calls[0].start, (V{1000.0, 0.2, 10.0, 1001.4, 0.2, 20.0}));
    // The window spans both peaks' windows: points start(first) .. end(last) - 1.
    EXPECT_DOUBLE_EQ(together.calls[0].x.front(), X0 + DX * IndexOf(999.7));
    // The end index is exclusive. The window runs from 970 to 1169, which is 200 points.
    EXPECT_DOUBLE_EQ(together.calls[0].x.back(), X0 + DX * (IndexOf(1001.7) - 1));
    EXPECT_EQ(together.calls[0].x.size(), together.calls[0].y.size());

    // A distance of exactly 1.5 already separates two peaks; both masses are exact in binary, so
    // rounding does not blur the limit.
    Refiner apart = WithPeaks({Peak(1000.0, 10.0), Peak(1001.5, 20.0)});
    apart.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(GroupSizes(apart), (std::vector<size_t>{1, 1}));
}

TEST(PeakRefinement, GroupsAreCutAtTheLowestPeakOfOffsetsFourToNine) {
    // Twelve neighbours: intensities fall to the seventh peak and rise after it.
    std::vector<tagPeakFinderResult> twelve;
    // Offsets 4 to 9 hold 50, 40, 30, 35, 45 and 55. The lowest, 30 at offset 6, still belongs to
    // the first group, which gives 7 peaks and leaves 5.
    const double falling[] = {90, 80, 70, 60, 50, 40, 30, 35, 45, 55, 65, 75};
    for (int k = 0; k < 12; ++k)
        twelve.push_back(Peak(1000.0 + 1.4 * k, falling[k]));
    Refiner r = WithPeaks(twelve);
    r.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(GroupSizes(r), (std::vector<size_t>{7, 5}));

    // Rising intensities keep the cut at offset 4: groups of five.
    std::vector<tagPeakFinderResult> rising;
    for (int k = 0; k < 10; ++k)
        rising.push_back(Peak(1000.0 + 1.0 * k, 10.0 + k));
    Refiner up = WithPeaks(rising);
    up.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(GroupSizes(up), (std::vector<size_t>{5, 5}));
}

TEST(PeakRefinement, ShortRunsAtTheEndOfTheListFormOneGroup) {
    // Fewer than five peaks from the group's start: offsets beyond the last take no part.
    for (int count = 1; count <= 4; ++count) {
        SCOPED_TRACE(count);
        std::vector<tagPeakFinderResult> rows;
        for (int k = 0; k < count; ++k)
            rows.push_back(Peak(1000.0 + 1.0 * k, 50.0 - k));
        Refiner r = WithPeaks(rows);
        r.Run(Axis(), V(POINTS, 1.0));
        EXPECT_EQ(GroupSizes(r), (std::vector<size_t>{static_cast<size_t>(count)}));
    }
    // Seven neighbours, the lowest at offset 6: one group of seven, nothing read past it.
    std::vector<tagPeakFinderResult> seven;
    // Of offsets 4 to 6, holding 41, 44 and 30, the last is lowest. The 40 at offset 1 is lower
    // than 41 but lies before the range and plays no part.
    const double seq[] = {50, 40, 45, 42, 41, 44, 30};
    for (int k = 0; k < 7; ++k)
        seven.push_back(Peak(1000.0 + 1.0 * k, seq[k]));
    Refiner r = WithPeaks(seven);
    r.Run(Axis(), V(POINTS, 1.0));
    EXPECT_EQ(GroupSizes(r), (std::vector<size_t>{7}));
}

TEST(PeakRefinement, WeakPeaksStayOutOfTheFitAndRejectedTriplesZeroTheIntensity) {
    Refiner r =
        WithPeaks({Peak(1000.0, 1.0, 0.3), Peak(1000.5, 50.0, 0.3), Peak(1001.0, 60.0, 0.3)});
    r.fit = [](const V&, const V&, V& p) {
        // Six values for three neighbouring peaks: the one with intensity 1.0 was left out of the
        // fit.
        EXPECT_EQ(p.size(), 6u);
        p = {1000.52, 0.6, 55.0,  // width 0.6: rejected
             1001.01, 0.1, 61.0}; // accepted
        return 1;
    };
    const auto out = r.Run(Axis(), V(POINTS, 1.0));
    const double sigma = 0.3 * 0.42466090826475056;
    EXPECT_EQ(out.masses, (V{1000.0, 1000.5, 1001.01}));
    // The two unfitted outcomes differ. The weak peak keeps its intensity of 1.0, while the peak
    // with the rejected triple is set to 0 but keeps its original mass and converted width.
    EXPECT_EQ(out.intensities, (V{1.0, 0.0, 61.0}));
    EXPECT_DOUBLE_EQ(out.widths[0], sigma);
    EXPECT_DOUBLE_EQ(out.widths[1], sigma);
    EXPECT_DOUBLE_EQ(out.widths[2], 0.1);
}

// A triple counts if its position lies within the window, the magnitude of its width lies between
// 0.05 and 0.5, and its height lies between 0 and four times the peak's intensity, here 400. The
// limits themselves are accepted. A comparison with NaN is false, so the check has to ask whether
// a value is inside the range; asking whether it is outside would let NaN through.
TEST(PeakRefinement, AcceptanceOfFittedTriples) {
    const double intensity = 100.0;
    const double low = X0 + DX * IndexOf(999.7);         // first window mass
    // The window ends before index 1030, so its last mass is 1000.29 and not 1000.3.
    const double high = X0 + DX * (IndexOf(1000.3) - 1); // last window mass
    struct Case {
        double position, width, height;
        bool accepted;
        double storedWidth;
    } cases[] = {
        {1000.01, 0.1, 120.0, true, 0.1},
        {1000.01, -0.1, 120.0, true, 0.1}, // the magnitude of a negative width
        {1000.01, 0.05, 0.0, true, 0.05},
        {1000.01, -0.5, 400.0, true, 0.5},
        {low, 0.1, 10.0, true, 0.1},
        {high, 0.1, 10.0, true, 0.1},
        {low - 1e-6, 0.1, 10.0, false, 0.0},
        {high + 1e-6, 0.1, 10.0, false, 0.0},
        {1000.01, 0.049, 10.0, false, 0.0},
        {1000.01, 0.51, 10.0, false, 0.0},
        {1000.01, 0.1, -1e-9, false, 0.0},
        {1000.01, 0.1, 400.001, false, 0.0},
        {NAN, 0.1, 10.0, false, 0.0},
        {1000.01, NAN, 10.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << " " << c.width << " " << c.height);
        Refiner r = WithPeaks({Peak(1000.0, intensity, 0.3)});
        r.fit = [&](const V&, const V&, V& p) {
            p = {c.position, c.width, c.height};
            return 1;
        };
        const auto out = r.Run(Axis(), V(POINTS, 1.0));
        if (c.accepted) {
            EXPECT_EQ(out.masses[0], c.position);
            // Compared with the stored width because a negative fitted width comes back as its
            // magnitude; the sign has no effect in a Gaussian, where the width is squared.
            EXPECT_EQ(out.widths[0], c.storedWidth);
            EXPECT_EQ(out.intensities[0], c.height);
        } else {
            EXPECT_EQ(out.masses[0], 1000.0);
            EXPECT_DOUBLE_EQ(out.widths[0], 0.3 * 0.42466090826475056);
            EXPECT_EQ(out.intensities[0], 0.0);
        }
    }
}

// The triples below would pass the acceptance limits, so only the stop information keeps them out.
// Unlike a rejected triple, an unconverged fit leaves the intensities as they were instead of
// setting them to 0.
TEST(PeakRefinement, AFitThatDidNotConvergeChangesNothing) {
    for (int stop : {0, 2, 3, 9, 10}) {
        Refiner r = WithPeaks({Peak(1000.0, 100.0, 0.3), Peak(1001.0, 80.0, 0.3)});
        r.fit = [stop](const V&, const V&, V& p) {
            p = {1000.01, 0.1, 90.0, 1001.01, 0.1, 70.0};
            return stop;
        };
        const auto out = r.Run(Axis(), V(POINTS, 1.0));
        EXPECT_EQ(out.masses, (V{1000.0, 1001.0})) << stop;
        EXPECT_EQ(out.intensities, (V{100.0, 80.0})) << stop;
    }
    // A fit that hands back fewer triples than it was given is no usable fit either.
    Refiner r = WithPeaks({Peak(1000.0, 100.0, 0.3), Peak(1001.0, 80.0, 0.3)});
    r.fit = [](const V&, const V&, V& p) {
        p.resize(3);
        return 1;
    };
    EXPECT_EQ(r.Run(Axis(), V(POINTS, 1.0)).intensities, (V{100.0, 80.0}));
}

TEST(PeakRefinement, WindowsMoveInStepsOfTenUntilTheyHoldThePeak) {
    // Limits far below the peak at index 300: the window moves up 10 points at a time,
    // keeping its width, until its end reaches the mass.
    tagPeakFinderResult low = Peak(993.0, 50.0);
    // The window starts as 0 to 5. After 29 steps its end is at 295, still below the peak at 300;
    // the 30th step gives 300 to 305, which holds points 300 to 304.
    low.Set_StartIdx(0.0);
    low.Set_EndIdx(5.9); // truncated to 5
    Refiner up = WithPeaks({low});
    up.Run(Axis(), V(POINTS, 1.0));
    ASSERT_EQ(up.calls.size(), 1u);
    EXPECT_EQ(up.calls[0].x.size(), 5u);
    EXPECT_DOUBLE_EQ(up.calls[0].x.front(), X0 + DX * 300);
    EXPECT_DOUBLE_EQ(up.calls[0].x.back(), X0 + DX * 304);

    // Limits above the peak move down until the start lies at or below the mass.
    tagPeakFinderResult high = Peak(990.5, 50.0);
    // The peak sits at index 50, so 95 steps bring the window from 1000..1020 down to 50..70.
    high.Set_StartIdx(1000.0);
    high.Set_EndIdx(1020.0);
    Refiner down = WithPeaks({high});
    down.Run(Axis(), V(POINTS, 1.0));
    ASSERT_EQ(down.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(down.calls[0].x.front(), X0 + DX * 50);
    EXPECT_EQ(down.calls[0].x.size(), 20u);

    // A peak beyond the data: the window stops at the last point; limits outside the
    // data are taken at its ends.
    tagPeakFinderResult beyond = Peak(2000.0, 50.0);
    beyond.Set_StartIdx(1990.0);
    beyond.Set_EndIdx(5000.0);
    Refiner edge = WithPeaks({beyond});
    edge.Run(Axis(), V(POINTS, 1.0));
    ASSERT_EQ(edge.calls.size(), 1u);
    EXPECT_DOUBLE_EQ(edge.calls[0].x.front(), X0 + DX * 1990);
    // The end limit of 5000 is taken as 1999 and is exclusive, which leaves the nine points 1990
    // to 1998.
    EXPECT_EQ(edge.calls[0].x.size(), POINTS - 1 - 1990);

    // No data: no window, no fit.
    Refiner empty = WithPeaks({Peak(1000.0, 50.0)});
    const auto out = empty.Run(V{}, V{});
    EXPECT_TRUE(empty.calls.empty());
    EXPECT_EQ(out.intensities, (V{50.0}));
}

namespace {

// Sum of Gaussians (position, sigma, height per peak) for the solver; numerical Jacobian.
class GaussSum : public CParameterFunctorImp {
public:
    double operator()(double x) const override {
        double sum = 0.0;
        // Written as k + 2 < size, the loop does nothing for an empty vector. Subtracting from the
        // unsigned size instead would wrap around.
        for (size_t k = 0; k + 2 < m_p.size(); k += 3) {
            // The sigma must not be 0. Its sign does not matter, because z is squared below.
            const double z = (x - m_p[k]) / m_p[k + 1];
            sum += m_p[k + 2] * std::exp(-0.5 * z * z);
        }
        return sum;
    }
    void GetFreeParameters(V& p) const override { p = m_p; }
    int SetFreeParameters(const V& p) override {
        m_p = p;
        return static_cast<int>(p.size());
    }

private:
    V m_p;
};

} // namespace

TEST(PeakRefinement, RecoversTwoOverlappingGaussiansThroughALeastSquaresFit) {
    const V x = Axis();
    V y(POINTS);
    for (size_t i = 0; i < POINTS; ++i) {
        const double a = (x[i] - 1000.2) / 0.08, b = (x[i] - 1001.5) / 0.1;
        y[i] = 500.0 * std::exp(-0.5 * a * a) + 300.0 * std::exp(-0.5 * b * b);
    }
    // The peaks are given in descending order and slightly off the true values. They are 1.26
    // apart, below the limit of 1.5, so one fit must recover both.
    Refiner r = WithPeaks({Peak(1001.48, 310.0, 0.25), Peak(1000.22, 480.0, 0.2)});
    // Stand-in for the central service: the solver over a Gaussian-sum model; a
    // converged solve reports stop information 1.
    r.fit = [](const V& wx, const V& wy, V& p) {
        CParameterFunctor model(std::make_unique<GaussSum>());
        model.SetFreeParameters(p);
        CLevMarqu solver;
        solver.SetEpsFNorm(1e-8);
        solver.SetMaxSteps(175);
        solver.SolveLeastSquare(wx, wy, model);
        // The refinement reads the fitted triples from p, so the solution has to be copied back
        // out of the model.
        model.GetFreeParameters(p);
        const int stop = solver.StopInfo();
        // The refinement uses a fit only when the stop information is 1. Solver codes 1 to 4 and 9
        // are therefore mapped to 1, and other codes pass through and leave the peaks unchanged.
        return (stop >= 1 && stop <= 4) || stop == 9 ? 1 : stop;
    };
    const auto out = r.Run(x, y);
    ASSERT_EQ(r.calls.size(), 1u);
    ASSERT_EQ(out.masses.size(), 2u);
    EXPECT_NEAR(out.masses[0], 1000.2, 1e-7);
    EXPECT_NEAR(out.masses[1], 1001.5, 1e-7);
    EXPECT_NEAR(out.widths[0], 0.08, 1e-7);
    EXPECT_NEAR(out.widths[1], 0.1, 1e-7);
    EXPECT_NEAR(out.intensities[0], 500.0, 1e-5);
    EXPECT_NEAR(out.intensities[1], 300.0, 1e-5);
}

TEST(PeakRefinement, TheCentralServiceFitsTwoOverlappingGaussians) {
    const V x = Axis();
    V y(POINTS);
    for (size_t i = 0; i < POINTS; ++i) {
        // The peaks are 0.25 apart with sigmas of 0.08 and 0.1, so their flanks overlap and
        // neither can be fitted well without the other.
        const double a = (x[i] - 1000.2) / 0.08, b = (x[i] - 1000.45) / 0.1;
        y[i] = 500.0 * std::exp(-0.5 * a * a) + 300.0 * std::exp(-0.5 * b * b);
    }
    Refiner r;
    V p = {1000.18, 0.1, 520.0, 1000.5, 0.12, 280.0};
    int steps = 0, stop = 0;
    ASSERT_EQ(r.ServiceFit(x, y, p, steps, stop), 1);
    EXPECT_GE(stop, 1);
    EXPECT_LE(stop, 9);
    EXPECT_GT(steps, 1);
    ASSERT_EQ(p.size(), 6u);
    EXPECT_NEAR(p[0], 1000.2, 1e-6);
    EXPECT_NEAR(p[1], 0.08, 1e-6);
    EXPECT_NEAR(p[2], 500.0, 1e-3);
    EXPECT_NEAR(p[3], 1000.45, 1e-6);
    EXPECT_NEAR(p[4], 0.1, 1e-6);
    EXPECT_NEAR(p[5], 300.0, 1e-3);
    // The model is kept for the same count and made anew for another; copies start afresh.
    V one = {1000.21, 0.09, 450.0};
    V single(POINTS);
    for (size_t i = 0; i < POINTS; ++i)
        single[i] = 400.0 * std::exp(-0.5 * std::pow((x[i] - 1000.2) / 0.08, 2));
    // Copied after a fit of two Gaussians. The original must then change its model from two to
    // one, while the copy has to build its own.
    Refiner copy = r;
    for (Refiner* fitter : {&r, &copy}) {
        // A fresh copy of the start values for each fitter; otherwise the second would begin at
        // the first one's solution and prove little.
        V q = one;
        ASSERT_EQ(fitter->ServiceFit(x, single, q, steps, stop), 1);
        EXPECT_NEAR(q[0], 1000.2, 1e-6);
        EXPECT_NEAR(q[2], 400.0, 1e-3);
    }
    // The earlier fit overwrote p, so the start values are set again. Going back from one Gaussian
    // to two shows that the model also changes in this direction.
    p = {1000.18, 0.1, 520.0, 1000.5, 0.12, 280.0};
    ASSERT_EQ(r.ServiceFit(x, y, p, steps, stop), 1);
    EXPECT_NEAR(p[3], 1000.45, 1e-6);
}
