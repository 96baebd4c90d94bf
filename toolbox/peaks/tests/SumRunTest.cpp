#include "toolbox/peaks/SumRun.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "toolbox/numerics/Function.h"

using namespace VEXA::QUOR;

namespace {

using V = std::vector<double>;

// Gaussians of the given half width at half maximum (points) on a zero line.
V Peaks(int n, double halfWidth, const std::vector<std::pair<double, double>>& peaks) {
    V v(static_cast<size_t>(n), 0.0);
    for (int k = 0; k < n; ++k)
        for (const auto& [centre, height] : peaks)
            v[static_cast<size_t>(k)] += height * std::exp(-std::log(2.0) * (k - centre) *
                                                           (k - centre) / (halfWidth * halfWidth));
    return v;
}

struct SRun {
    CSumRun run;
    CEnhSumPeakFinderResult result;
    double maxSeen = -DBL_MAX;
    CFunction none;
    explicit SRun(int sizeIn, double artifact = 0.0, int sWidth = 3, double halfWidth = 3.0) {
        tagEnhSumPeakFinderCoreParameter core;
        core.SetSWidth(sWidth);
        core.SetPeakHWdth(halfWidth);
        core.SetArtifactLevel(artifact);
        core.SetSizeIn(sizeIn);
        run.SetStaticParameter(core);
    }
    // Noise level 1 known, threshold 3, no calibrator.
    int Slide(const V& v, double minIntensity = -DBL_MAX, int offset = 0, double minNoise = 1.0) {
        return run.SlideThrough(v.data(), static_cast<int>(v.size()), offset, result, nullptr, true,
                                false, 1.0, none, minIntensity, DBL_MAX, -DBL_MAX, DBL_MAX,
                                minNoise, 3.0, maxSeen, -1);
    }
};

} // namespace

TEST(SumRun, LocatesAPeakBetweenPointsAndItsHeight) {
    for (double centre : {80.0, 80.3, 80.5, 80.8}) {
        SCOPED_TRACE(centre);
        const V v = Peaks(200, 3.0, {{centre, 100.0}});
        SRun r(199);
        ASSERT_EQ(r.Slide(v, -DBL_MAX, 1000), 1);
        ASSERT_EQ(r.result.DoubleIndex.size(), 1u);
        EXPECT_NEAR(r.result.DoubleIndex[0], centre + 1000.0, 0.05); // the offset is added
        EXPECT_NEAR(r.result.Intensity[0], 100.0, 2.0);
        EXPECT_NEAR(r.result.SNRatio[0], r.result.Intensity[0], 1e-12); // noise level 1
        EXPECT_EQ(r.result.Mass[0], -1.0);                              // no calibrator
        EXPECT_EQ(r.result.Area[0], -1.0);
        EXPECT_EQ(r.result.Baseline[0], 0.0);
        EXPECT_DOUBLE_EQ(r.maxSeen, r.result.Intensity[0]);
    }
}

TEST(SumRun, ShortRunsAndMissingNoise) {
    const V v = Peaks(40, 3.0, {{20.0, 100.0}});
    SRun r(16); // L = 16 - 13 - 3 - 1 < 1
    EXPECT_EQ(r.Slide(v), 1);
    EXPECT_TRUE(r.result.DoubleIndex.empty());
    SRun noNoise(39);
    EXPECT_EQ(noNoise.Slide(v, -DBL_MAX, 0, 0.0), CSumRun::NO_NOISE);
    // A size beyond the data is cut to the data: nothing is read past them.
    SRun beyond(100000);
    EXPECT_EQ(beyond.Slide(v), 1);
    EXPECT_EQ(beyond.result.DoubleIndex.size(), 1u);
}

// A neighbour within the subtraction half width passes only above the first peak's model
// residue there times the artifact level.
TEST(SumRun, ArtifactLevelAgainstThePreviousPeak) {
    tagEnhSumPeakFinderCoreParameter core;
    core.SetSWidth(3);
    core.SetPeakHWdth(3.0);
    core.SetSizeIn(1000);
    core.SetArtifactLevel(1.0);
    CSumRun run;
    run.SetStaticParameter(core);
    ASSERT_TRUE(run.EvaluateAgainstArtifactLevel(100.0, 50, 0.0)); // far from the start value
    const CModelConstantsBuffer& c = *run.GetModelConstants();
    const int k = 4;
    const double residue = (c.m_pCentralizedSums[c.m_nAnchorMinusSecondaryCoreOffset + k] +
                            c.m_pCentralizedSums[c.m_nAnchorMinusCoreOffset + k]) *
                           100.0;
    EXPECT_FALSE(run.EvaluateAgainstArtifactLevel(residue * 0.99, 50 + k, 0.0));
    EXPECT_EQ(run.GetLastPosition(), 50.0);
    EXPECT_TRUE(run.EvaluateAgainstArtifactLevel(residue * 1.01, 50 + k, 0.0));
    EXPECT_EQ(run.GetLastPosition(), 54.0);
    EXPECT_FALSE(run.EvaluateAgainstArtifactLevel(500.0, 50, 0.0)); // behind the last peak
    EXPECT_TRUE(
        run.EvaluateAgainstArtifactLevel(0.0, 54 + c.m_nSubtractionHalfWidth, 0.0)); // far enough

    // A position or amplitude that is not a number is refused and changes nothing.
    for (double bad : {NAN, INFINITY, -INFINITY}) {
        EXPECT_FALSE(run.EvaluateAgainstArtifactLevel(bad, 200, 0.0));
        EXPECT_FALSE(run.EvaluateAgainstArtifactLevel(10.0, 200, bad));
    }
    EXPECT_EQ(run.GetLastPosition(), 54.0 + c.m_nSubtractionHalfWidth);

    // In a run: with artifact level 0 a small peak on the big one's flank comes out, placed
    // and sized by the model; with level 1 it does not, while a taller one further out does.
    const V pair = Peaks(200, 3.0, {{80.0, 100.0}, {85.0, 10.0}});
    SRun open(199, 0.0), strict(199, 1.0);
    ASSERT_EQ(open.Slide(pair), 1);
    ASSERT_EQ(strict.Slide(pair), 1);
    ASSERT_EQ(open.result.DoubleIndex.size(), 2u);
    EXPECT_NEAR(open.result.DoubleIndex[1], 85.0, 0.05);
    EXPECT_NEAR(open.result.Intensity[1], 10.0, 0.2);
    EXPECT_EQ(strict.result.DoubleIndex.size(), 1u);
    SRun taller(199, 1.0);
    ASSERT_EQ(taller.Slide(Peaks(200, 3.0, {{80.0, 100.0}, {88.0, 30.0}})), 1);
    EXPECT_EQ(taller.result.DoubleIndex.size(), 2u);
}

// A peak refused for its intensity is still taken out of the ring.
TEST(SumRun, RefusedPeaksAreSubtractedAllTheSame) {
    const V v = Peaks(140, 3.0, {{100.0, 100.0}});
    SRun kept(139), refused(139);
    ASSERT_EQ(kept.Slide(v), 1);
    ASSERT_EQ(refused.Slide(v, 1000.0), 1);
    EXPECT_EQ(kept.result.DoubleIndex.size(), 1u);
    EXPECT_TRUE(refused.result.DoubleIndex.empty());
    EXPECT_GT(refused.maxSeen, 90.0); // a refused row still counts for the highest intensity
    const int centre = 100;
    const double rawSum = v[centre - 1] + v[centre] + v[centre + 1];
    EXPECT_LT(std::fabs(refused.run.RingAt(centre - 1)), 0.05 * rawSum);
    EXPECT_DOUBLE_EQ(refused.run.RingAt(centre - 1), kept.run.RingAt(centre - 1));
}
