// Work split over cores: every part runs once, failures come back to the caller, and the
// filters that split their work give on many workers exactly what they give on one.

#include "toolbox/numerics/Parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/PeptideSpectrum.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"

using namespace VEXA::QUOR;

namespace {

// Sets the worker count for a scope.
struct Workers {
    // The destructor sets the count to 0, which brings back the default and not the count in force
    // before. A scope inside another would therefore end the outer one's setting too early.
    explicit Workers(int count) { SetWorkerCount(count); }
    ~Workers() { SetWorkerCount(0); }
};

} // namespace

// The expected number of parts is the range length divided by the minimum, rounded down, but at
// least one for a range that isn't empty and at most the 7 workers. 1000 indices with minimum 10
// would allow 100 parts and give 7; 5..25 holds 20 indices and gives 2; 19 indices give 1; an
// empty range runs nothing. A minimum of 0 acts like 1, so 5 indices give 5 parts.
TEST(ParallelFor, EveryIndexOnceInPartsOfAtLeastTheMinimum) {
    const Workers workers(7);
    struct Case {
        size_t first, last, minimum;
        size_t parts; // expected
    } cases[] = {{0, 1000, 10, 7}, {5, 25, 10, 2}, {0, 19, 10, 1}, {3, 3, 1, 0}, {0, 5, 0, 5}};
    for (const Case& c : cases) {
        // One slot more than the range needs, so that a part running on to the end index itself is
        // seen in the counts instead of writing past the vector.
        std::vector<std::atomic<int>> seen(c.last + 1);
        // The largest size_t stands for "no part yet"; the length of the first part to report
        // replaces it.
        std::atomic<size_t> parts{0}, shortest{~size_t{0}};
        ParallelFor(c.first, c.last, c.minimum, [&](size_t lo, size_t hi) {
            ++parts;
            size_t length = hi - lo, now = shortest.load();
            // A minimum kept without a lock. When the exchange fails, it loads the stored value
            // into now, so the loop ends either with this length stored or with another part's
            // length that is no longer than this one.
            while (length < now && !shortest.compare_exchange_weak(now, length)) {
            }
            for (size_t i = lo; i < hi; ++i)
                ++seen[i];
        });
        SCOPED_TRACE(testing::Message() << c.first << ".." << c.last << " minimum " << c.minimum);
        EXPECT_EQ(parts.load(), c.parts);
        for (size_t i = 0; i <= c.last; ++i)
            EXPECT_EQ(seen[i].load(), i >= c.first && i < c.last ? 1 : 0) << i;
        // Without any part, shortest still holds its start value, and a single part is simply the
        // whole range, so the bound is checked just for ranges that were split.
        if (c.parts > 1) {
            EXPECT_GE(shortest.load(), c.minimum);
        }
    }
}

TEST(ParallelFor, AFailingPartIsReportedAfterAllPartsEnded) {
    // Four workers cut 0..400 into parts that begin at 0, 100, 200 and 300. The part that begins
    // at 100 throws, which leaves three to count themselves.
    const Workers workers(4);
    std::atomic<int> finished{0};
    EXPECT_THROW(ParallelFor(0, 400, 1,
                             [&](size_t lo, size_t) {
                                 if (lo == 100)
                                     throw std::runtime_error("part");
                                 ++finished;
                             }),
                 std::runtime_error);
    // The count is read straight after the exception arrives. It is reliably 3 because the call
    // waits for the other parts before it throws; an early throw would also leave parts using
    // finished after the test had ended.
    EXPECT_EQ(finished.load(), 3);
}

TEST(ParallelFor, CallsFromSeveralThreadsAndFromInsideAPartEachCoverTheirRange) {
    const Workers workers(4);
    std::vector<std::thread> callers;
    std::vector<long long> sums(6, 0);
    for (size_t t = 0; t < sums.size(); ++t) {
        // t is captured by value because the loop goes on changing it while the threads run. Each
        // thread adds to its own element of sums, whose size is fixed by now, so no lock is needed
        // there.
        callers.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // Atomic because several parts of one call add to it at the same time. It is new
                // in each round, and its value is final once the outer call has returned.
                std::atomic<long long> sum{0};
                ParallelFor(0, 1000, 10, [&](size_t lo, size_t hi) {
                    // A call inside a part runs on the thread of that part.
                    ParallelFor(lo, hi, 1, [&](size_t a, size_t b) {
                        for (size_t i = a; i < b; ++i)
                            sum += static_cast<long long>(i);
                    });
                });
                sums[t] += sum.load();
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    // One round adds 0 + 1 + ... + 999 = 499500, so 50 rounds make 24975000. An index that was
    // left out or run twice in some round would show up here.
    for (long long sum : sums)
        EXPECT_EQ(sum, 50LL * 999 * 1000 / 2);
}

TEST(ParallelFor, WorkerCountOverridesAndReturnsToTheDefault) {
    SetWorkerCount(3);
    EXPECT_EQ(WorkerCount(), 3);
    // Zero takes the override away. The default depends on the machine, so a lower bound is all
    // that can be checked.
    SetWorkerCount(0);
    EXPECT_GE(WorkerCount(), 1);
}

namespace {

// The filtered series followed by the noise level the filter reports (if any).
std::vector<double> Filtered(CFilterBase::E_FilterMode type, const CParameter& parameter,
                             std::vector<double> y, int workers) {
    // Lives until the function returns, so that building the filter, running it and fetching its
    // result all happen under the same worker count.
    const Workers scope(workers);
    int error = 0;
    CFilterBase filter(type, parameter, error);
    EXPECT_EQ(error, 1);
    // Filters y in place. y is this function's own copy, so the caller can pass the same input
    // again with another worker count.
    filter.Filter(nullptr, &y, error);
    EXPECT_EQ(error, 1);
    if (type == CFilterBase::CHEMICAL_NOISE_SMOOTH) {
        CSmoothingResult result;
        filter.GetResult(result, error);
        const std::vector<double> noise = result.Get_NoiseLevel();
        EXPECT_EQ(noise.size(), y.size());
        // With the noise level appended, one vector comparison covers both outputs. The filtered
        // series stays at the front, where the chemical noise test picks it out again.
        y.insert(y.end(), noise.begin(), noise.end());
    }
    return y;
}

} // namespace

TEST(ParallelFilters, SavitzkyGolayOnManyWorkersIsBitForBitThatOfOne) {
    // A fixed seed gives the same series in every run.
    std::mt19937 random(3);
    std::normal_distribution<double> normal(100.0, 20.0);
    std::vector<double> y(300000);
    for (double& v : y)
        v = normal(random);
    for (int halfWidth : {5, 60}) {
        CSavitskyGolayParameter smoothing;
        smoothing.Set_SmoothingWidth(halfWidth);
        smoothing.Set_Cycles(2);
        // Comparing the vectors with EXPECT_EQ allows no tolerance: a sum whose terms were added
        // in another order on 8 workers could differ in its last bit and fail.
        EXPECT_EQ(Filtered(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, y, 1),
                  Filtered(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, y, 8))
            << halfWidth;
        CSGDerivativeParameter derivative;
        derivative.Set_SmoothingWidth(halfWidth);
        EXPECT_EQ(Filtered(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, derivative, y, 1),
                  Filtered(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, derivative, y, 8))
            << halfWidth;
    }
}

namespace {

// The plain two-series pass: every point's sum over the original inputs, in the order
// the filter adds them, written into a second series; wide windows' centre points by the
// sliding moments over the whole series at once.
std::vector<double> TwoSeriesPasses(std::vector<double> y, int halfWidth, int passes,
                                    bool derivative) {
    CSavitskyGolayCoefficients c;
    c.Compute(halfWidth, derivative, true);
    // The series must hold at least one full window of 2n+1 points, since the edge sums read that
    // many values from either end. With fewer points they would read outside y, and last - n could
    // wrap around, being unsigned.
    const size_t n = static_cast<size_t>(halfWidth), width = 2 * n + 1, last = y.size() - 1;
    std::vector<double> out(y.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (size_t p = 0; p < y.size(); ++p) {
            double sum = 0.0;
            // The first n points have no full window around them. They all use the first 2n+1
            // values, and point p takes its weights from row p of the edge table.
            if (p < n) {
                for (size_t k = 0; k < width; ++k)
                    sum += c.edge[p * width + k] * y[k];
            } else if (p > last - n) {
                // The right edge reuses the left rows mirrored: the last point takes row 0 and
                // counts its values backwards from the end. Mirroring the axis turns the sign of a
                // slope but not that of a smoothed value, hence the factor -1 for the derivative.
                for (size_t k = 0; k < width; ++k)
                    sum += c.edge[(last - p) * width + k] * y[last - k];
                sum *= derivative ? -1.0 : 1.0;
            } else {
                for (size_t k = 0; k < width; ++k)
                    sum += c.centre[k] * y[p - n + k];
            }
            out[p] = sum;
        }
        // Replaces the direct sums of the centre points n to size - n - 1. Sliding moments round
        // differently from direct sums, so the exact comparison needs the same method here from
        // the same window width on.
        if (width >= kSlidingFromWidth && y.size() > 2 * n)
            SavitskyGolaySlidingSums(c, y.data(), out.data() + n, y.size() - 2 * n);
        // The result becomes the input of the next pass. The old input left in out does no harm,
        // as the next pass writes all its points.
        y.swap(out);
    }
    return y;
}

} // namespace

TEST(ParallelFilters, SavitzkyGolayWritesIntoTheSeriesTheSumsOfATwoSeriesPass) {
    // With half width 5 a part has at least 381300 centre points, so 100007 points stay in one
    // part; with 60 the minimum is 34663, and with 1500 it is 1397, which is less than n. 11
    // points at half width 5 and 3001 at 1500 leave a single centre point.
    struct Case {
        size_t points;
        int halfWidth, passes, workers;
    };
    // Parts of 2^22 / (2n+1) centre points: one part, several, parts shorter than n, and a
    // series of exactly one window; the narrowest windows, with blocks that end on and off
    // the eight points summed side by side.
    const Case cases[] = {{100007, 5, 2, 1},   {300000, 60, 1, 8}, {300000, 60, 2, 3},
                          {20000, 1500, 1, 4}, {11, 5, 3, 2},      {3001, 1500, 1, 1},
                          {4107, 2, 2, 1},     {8213, 3, 1, 2},    {17, 2, 1, 1}};
    std::mt19937 random(5);
    std::normal_distribution<double> normal(100.0, 20.0);
    for (const Case& c : cases) {
        std::vector<double> y(c.points);
        for (double& v : y)
            v = normal(random);
        CSavitskyGolayParameter smoothing;
        smoothing.Set_SmoothingWidth(c.halfWidth);
        smoothing.Set_Cycles(c.passes);
        EXPECT_EQ(TwoSeriesPasses(y, c.halfWidth, c.passes, false),
                  Filtered(CFilterBase::SAVITSKY_GOLAY_SMOOTH, smoothing, y, c.workers))
            << c.points << " " << c.halfWidth;
        CSGDerivativeParameter derivative;
        derivative.Set_SmoothingWidth(c.halfWidth);
        EXPECT_EQ(TwoSeriesPasses(y, c.halfWidth, 1, true),
                  Filtered(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, derivative, y, c.workers))
            << c.points << " " << c.halfWidth;
        // The incremental filter over the whole series: the same sums into the caller's output.
        CSavitskyGolayDerivativeImp incremental;
        int error = 0;
        incremental.SetParameter(derivative, error);
        ASSERT_EQ(error, 1);
        std::vector<double> out(y.size(), 0.0);
        // The bounds are inclusive, so 0 to size - 1 is the whole series. The comparison below
        // computes its expected values from y again, which means the call must leave its input as
        // it was.
        incremental.IterativeFilter(nullptr, &y, &out, 0, static_cast<unsigned>(y.size() - 1),
                                    error);
        ASSERT_EQ(error, 1);
        EXPECT_EQ(TwoSeriesPasses(y, c.halfWidth, 1, true), out) << c.points << " " << c.halfWidth;
    }
}

TEST(ParallelFilters, ChemicalNoiseOnManyWorkersIsBitForBitThatOfOne) {
    // A time-of-flight spectrum: hundreds of segment lengths, several blocks of segments.
    suite::test::PeptideSpectrumOptions options;
    options.points = 300000;
    const suite::test::PeptideSpectrum s = suite::test::MakePeptideSpectrum(options);
    CChemNoiseParameter chem;
    ASSERT_TRUE(chem.Set_DaAnalysisWidth(5));
    ASSERT_TRUE(chem.Set_Calibrator(s.calibrator));
    // The same parameter object serves both rounds; just the damping changes between them.
    for (double damping : {0.0, 0.3}) {
        ASSERT_TRUE(chem.Set_DataDamping(damping));
        const std::vector<double> one =
            Filtered(CFilterBase::CHEMICAL_NOISE_SMOOTH, chem, s.intensities, 1);
        // Makes sure that the filter did something. If it returned its input, the comparisons
        // between worker counts would pass without testing anything. The noise level at the end of
        // one is left out here.
        EXPECT_NE(std::vector<double>(one.begin(), one.begin() + options.points), s.intensities);
        EXPECT_EQ(one, Filtered(CFilterBase::CHEMICAL_NOISE_SMOOTH, chem, s.intensities, 8))
            << damping;
        // Three workers put the borders between parts at other places than eight do, so a result
        // that depended on the borders would differ.
        EXPECT_EQ(one, Filtered(CFilterBase::CHEMICAL_NOISE_SMOOTH, chem, s.intensities, 3))
            << damping;
    }
}
