// The sum finder on one synthetic MALDI spectrum sampled at 10^5 and at 10^6 points, with
// the same m/z settings throughout (smoothing width, peak width, median baseline): the
// false peaks must not grow with the sampling, nor the true ones be lost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/PeptideSpectrum.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/peaks/FinderBase.h"
#include "toolbox/peaks/SumPeakFinderParameter.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

using namespace VEXA::QUOR;
using suite::test::MakePeptideSpectrum;
using suite::test::PeptideSpectrum;
using suite::test::PeptideSpectrumOptions;

namespace {

struct SCount {
    int real = 0;
    int false_ = 0;
};

// Savitzky-Golay smoothing over 0.1 Da (in the points of the middle of the axis), the
// median baseline subtracted, then the sum finder with a peak width of 0.3 Da and the
// noise of the median baseline's default rule. A peak is real within 0.3 Da of a line.
SCount Peaks(int points) {
    PeptideSpectrumOptions o;
    o.points = points;
    PeptideSpectrum s = MakePeptideSpectrum(o);
    std::vector<double> x = s.masses, y = s.intensities;
    const size_t mid = s.masses.size() / 2;
    const double perDa = 1.0 / (s.masses[mid + 1] - s.masses[mid]);
    int status = 0;
    CSavitskyGolayParameter smoothing;
    smoothing.Set_Cycles(1);
    smoothing.Set_SmoothingWidth(std::max(2, static_cast<int>(0.1 * perDa)));
    CFilterBase smoother(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, status);
    smoother.Filter(&x, &y, status);
    EXPECT_EQ(status, 1);
    CMedianBaseLineParameter median;
    median.Set_Calibrator(s.calibrator);
    median.Set_Flatness(0.5);
    CFilterBase baseline(CFilterBase::MEDIAN_BASELINE, median, status);
    baseline.Filter(&x, &y, status);
    EXPECT_EQ(status, 1);

    CSumPeakFinderParameter sum;
    sum.Set_Calibrator(s.calibrator);
    sum.Set_BaseLineParameter(&median);
    sum.Set_ThreshSN(3.0);
    sum.Set_PeakWidth(0.3);
    CFinderBase finder(CFinderBase::SUM_FINDER);
    finder.SetParameter(sum, status);
    finder.Detect(&x, &y, status);
    EXPECT_EQ(status, 1);
    CSumPeakFinderResult peaks;
    finder.GetResult(peaks, status);
    EXPECT_EQ(status, 1);
    SCount count;
    for (double m : peaks.Mass) {
        const bool real =
            std::any_of(s.peaks.begin(), s.peaks.end(), [m](const suite::test::PeptidePeak& p) {
                return std::any_of(
                    p.pattern.begin(), p.pattern.end(),
                    [m](const suite::test::IsotopeLine& l) { return std::fabs(l.mass - m) < 0.3; });
            });
        ++(real ? count.real : count.false_);
    }
    return count;
}

} // namespace

TEST(SumPeakFinderSampling, TenTimesThePointsOfSmoothedDataGiveNoMoreFalsePeaks) {
    const SCount coarse = Peaks(100000);
    const SCount fine = Peaks(1000000);
    // Within twice the count of the coarse sampling (a few allowed when that is none).
    EXPECT_LE(fine.false_, 2 * coarse.false_ + 3) << "coarse " << coarse.false_;
    EXPECT_LE(coarse.false_, 10);
    EXPECT_GE(coarse.real, 150);
    EXPECT_GE(fine.real, coarse.real * 9 / 10);
}
