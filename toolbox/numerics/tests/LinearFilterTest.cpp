/*
 * Holds the linear filter and the index ranking against slow, plain versions of the same
 * calculation, and pins down their return codes. Reference recomputes a filtered signal position
 * by position, and CheckAgainstSort sorts value and index pairs with std::sort. Accepted calls
 * return 1; for refused ones the tests expect a specific code and, where they look, unchanged
 * output. The view class that one filter overload accepts is tested for sharing memory with its
 * source.
 */
#include "toolbox/numerics/LinearFilter.h"
#include "toolbox/numerics/Ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

using namespace VEXA::QUOR;

namespace {

// The plain normalised convolution: every output over the kernel elements that lie over
// the data, divided by their sum.
std::vector<double> Reference(const std::vector<double>& x, const std::vector<double>& k) {
    // The sizes become signed so that p + j can drop below zero at the left edge. h is the half
    // width, which presumes an odd kernel of 2h + 1 elements.
    const long n = static_cast<long>(x.size()), h = static_cast<long>(k.size() / 2);
    std::vector<double> out(x.size());
    for (long p = 0; p < n; ++p) {
        double acc = 0, norm = 0;
        for (long j = -h; j <= h; ++j) {
            if (p + j < 0 || p + j >= n)
                continue;
            // For x = {3, -1, 7} and k = {1, 2, 1}, position 0 gives (2*3 + 1*(-1)) / 3 = 5/3 and
            // position 1 gives (3 - 2 + 7) / 4 = 2. The kernel is not mirrored, which makes no
            // difference for the symmetric kernels compared here.
            acc += k[j + h] * x[p + j];
            norm += k[j + h];
        }
        out[p] = acc / norm;
    }
    return out;
}

// Sine, sawtooth and parabola together give a signal with jumps, a trend and no symmetry, so a
// shifted or mirrored output would not match the reference. It is free of random numbers and
// therefore the same in each run.
std::vector<double> Signal(size_t n) {
    std::vector<double> x(n);
    for (size_t i = 0; i < n; ++i)
        x[i] = std::sin(0.37 * i) * 100 + (i % 7) * 3.5 - 0.01 * i * i;
    return x;
}

TEST(LinearFilter, GaussKernel) {
    CLinearFilter<double, double> filter;
    // An even size is raised to the next odd one, here from 4 to 5, so that the kernel has a
    // centre element.
    std::vector<double> kernel(4);
    EXPECT_EQ(filter.CalcGaussFilter(kernel, 1.0), 1);
    ASSERT_EQ(kernel.size(), 5u);
    EXPECT_NEAR(std::accumulate(kernel.begin(), kernel.end(), 0.0), 1.0, 1e-15);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(kernel[i], kernel[4 - i]);
    // Sigma counts in elements: one element from the centre with sigma 1 the weight falls by
    // exp(-1 / 2). The ratio is independent of the normalisation.
    EXPECT_NEAR(kernel[1] / kernel[2], std::exp(-0.5), 1e-15);

    std::vector<double> empty;
    EXPECT_EQ(filter.CalcGaussFilter(empty, 2.0), 1);
    EXPECT_EQ(empty, std::vector<double>{1.0});
    // A sigma of zero or below is refused before the kernel is touched, so both its size and its
    // values stay.
    std::vector<double> kept{7.0, 8.0};
    EXPECT_EQ(filter.CalcGaussFilter(kept, 0.0), 1902);
    EXPECT_EQ(filter.CalcGaussFilter(kept, -1.0), 1902);
    EXPECT_EQ(kept, (std::vector<double>{7.0, 8.0}));
}

TEST(LinearFilter, MatchesThePlainConvolutionEdgesIncluded) {
    CLinearFilter<double, double> filter;
    std::vector<std::vector<double>> kernels = {{1, 2, 1},
                                                {1, 4, 6, 4, 1},
                                                {0.5, 1, 3, 1, 0.5},
                                                {1, 1, 1, 1, 1, 1, 1},
                                                std::vector<double>(21)};
    filter.CalcGaussFilter(kernels.back(), 3.0);
    // With sigma 2 the 31 elements reach 15 / 2 = 7.5 sigma from the centre, where the weight is
    // about 6e-13 of the central one. This covers kernels whose outer elements hardly contribute.
    std::vector<double> wide(31);
    filter.CalcGaussFilter(wide, 2.0);
    kernels.push_back(wide);
    for (size_t n : {21u, 22u, 40u, 333u}) {
        const std::vector<double> x = Signal(n);
        for (const auto& k : kernels) {
            // A kernel longer than the data is refused with 1904, as the refusal test below shows.
            // The size 21 against n = 21 is the longest case that still has to work.
            if (k.size() > n)
                continue;
            std::vector<double> out;
            double lo, hi, sum;
            ASSERT_EQ(filter.DoLinearFilter(x, out, k, lo, hi, sum), 1);
            const std::vector<double> ref = Reference(x, k);
            ASSERT_EQ(out.size(), n);
            for (size_t p = 0; p < n; ++p)
                ASSERT_NEAR(out[p], ref[p], 1e-9 * (1 + std::fabs(ref[p])))
                    << "n " << n << " m " << k.size() << " p " << p;
            // The extremes are values taken from the output and so have to agree almost to the
            // bit. The sum may be added up in another order, so its tolerance grows with n: about
            // 3.3e-5 for n = 333.
            EXPECT_DOUBLE_EQ(lo, *std::min_element(out.begin(), out.end()));
            EXPECT_DOUBLE_EQ(hi, *std::max_element(out.begin(), out.end()));
            EXPECT_NEAR(sum, std::accumulate(out.begin(), out.end(), 0.0), 1e-9 * n * 100);
        }
    }
}

TEST(LinearFilter, FloatSamplesAndViews) {
    CLinearFilter<double, float> filter;
    std::vector<float> x(50);
    // The samples run from 0.25 to 4.25 in steps of 1 and are exact in float, so the copy in
    // double holds the same numbers and the reference sees no conversion error.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(i % 5) + 0.25f;
    std::vector<double> wide(x.begin(), x.end());
    std::vector<double> k(9);
    filter.CalcGaussFilter(k, 1.5);
    std::vector<double> out, viaView;
    ASSERT_EQ(filter.DoLinearFilter(x, out, k), 1);
    // The view refers to the memory of x, so x must neither be resized nor destroyed while it is
    // in use.
    const CMemoryRange<float> view(x.data(), static_cast<unsigned>(x.size()));
    ASSERT_EQ(filter.DoLinearFilter(view, viaView, k), 1);
    EXPECT_EQ(out, viaView);
    const std::vector<double> ref = Reference(wide, k);
    for (size_t p = 0; p < x.size(); ++p)
        EXPECT_NEAR(out[p], ref[p], 1e-12);
}

TEST(LinearFilter, ConstantSignalKeptAndRefusals) {
    CLinearFilter<double, double> filter;
    // Dividing by the sum of the weights in use keeps a constant at its value, at the edges too
    // and for kernels that do not sum to 1.
    const std::vector<double> flat(30, 4.25);
    for (const std::vector<double>& k :
         {std::vector<double>{1, 2, 1}, {1, 2, 3, 2, 1}, {0.1, 0.2, 0.3, 0.4, 0.3, 0.2, 0.1}}) {
        std::vector<double> out;
        ASSERT_EQ(filter.DoLinearFilter(flat, out, k), 1);
        for (double v : out)
            EXPECT_NEAR(v, 4.25, 1e-14);
    }
    std::vector<double> out{9.0};
    double lo = 5, hi = 5, sum = 5;
    // Three reasons for 1904: an even number of elements, an empty kernel, and five elements over
    // four samples. None of them may change out or the statistics.
    EXPECT_EQ(filter.DoLinearFilter(flat, out, {1.0, 1.0}, lo, hi, sum), 1904);
    EXPECT_EQ(filter.DoLinearFilter(flat, out, {}, lo, hi, sum), 1904);
    EXPECT_EQ(filter.DoLinearFilter(std::vector<double>(4, 1.0), out, {1, 1, 1, 1, 1}, lo, hi, sum),
              1904);
    EXPECT_EQ(out, std::vector<double>{9.0});
    EXPECT_EQ(lo, 5);

    // A single element copies the input, statistics included.
    const std::vector<double> x = {3, -1, 7};
    // The weight 2.0 cancels through the normalisation, so the output is x and not twice x.
    ASSERT_EQ(filter.DoLinearFilter(x, out, {2.0}, lo, hi, sum), 1);
    EXPECT_EQ(out, x);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(hi, 7);
    EXPECT_EQ(sum, 9);

    // Edge positions whose kernel elements sum to 0 keep what out held; with nothing
    // written the statistics stay at their start values.
    std::vector<double> kept(3, -8.0);
    // The middle position, where the whole kernel lies over the data, keeps its -8 as well.
    ASSERT_EQ(filter.DoLinearFilter(x, kept, {0.0, 0.0, 0.0}, lo, hi, sum), 1);
    EXPECT_EQ(kept, std::vector<double>(3, -8.0));
    EXPECT_EQ(lo, 1e20);
    EXPECT_EQ(hi, -1e20);
    EXPECT_EQ(sum, 0);
}

// Copying and assigning a view copy the pointer and the size, not the elements, so the write
// through copy shows up in data. Self-assignment has to leave both intact.
TEST(MemoryRange, ViewsShareTheMemory) {
    std::vector<double> data = {1, 2, 3};
    CMemoryRange<double> view(data.data(), 3);
    CMemoryRange<double> copy(view);
    copy[1] = 20;
    EXPECT_EQ(data[1], 20);
    CMemoryRange<double> other(nullptr, 0);
    other = view;
    other = other;
    EXPECT_EQ(other.size(), 3u);
    EXPECT_EQ(other.at(2), 3);
    EXPECT_EQ(other.Get_DataPointer(), data.data());
}

// Sorts the window from first to first + nSort by value, with ties going to the smaller index, and
// leaves entries outside it alone. Two meanings of an index are tested: a mere label that travels
// with the value at its own position, and a pointer into values. first must not exceed the number
// of values.
template <class TIndex, class TValue>
void CheckAgainstSort(const std::vector<TValue>& values, unsigned nSort, unsigned first) {
    CRanking<TIndex, TValue> ranking;
    const size_t n = values.size();
    std::vector<TIndex> byPosition(n), byPointer(n);
    for (size_t i = 0; i < n; ++i) {
        // Falling labels put equal values in the wrong order at the start, so ties really have to
        // be rearranged. The multiples of 7 modulo 12 hit each position once, which makes the
        // pointers a permutation.
        byPosition[i] = static_cast<TIndex>(n - 1 - i); // any labels
        byPointer[i] = static_cast<TIndex>((i * 7) % n);
    }
    // Adding as size_t avoids a wrap of the unsigned sum. A window of 100 from 4 over 12 values
    // ends at 12.
    const size_t end = std::min<size_t>(n, size_t(first) + nSort);
    // Reference: sort (value, index) pairs of the window.
    auto expect = [&](std::vector<TIndex> idx, auto valueAt) {
        std::vector<std::pair<TValue, TIndex>> pairs;
        for (size_t k = first; k < end; ++k)
            pairs.emplace_back(valueAt(k, idx[k]), idx[k]);
        // Pairs compare by value and then by index. For the doubles below with nSort 5 and first
        // 3, the values 3, 9, 1, 0, 3 with labels 8, 7, 6, 5, 4 become the labels 5, 6, 4, 8, 7.
        std::sort(pairs.begin(), pairs.end());
        for (size_t k = first; k < end; ++k)
            idx[k] = pairs[k - first].second;
        return idx;
    };
    const auto wantPosition = expect(byPosition, [&](size_t k, TIndex) { return values[k]; });
    ASSERT_EQ(ranking.SortIndexByValue(byPosition, values, nSort, first), 1);
    EXPECT_EQ(byPosition, wantPosition);
    // The two methods treat a window that runs past the end differently: sorting by position cuts
    // it off, while sorting by pointer refuses it.
    if (size_t(first) + nSort <= n) {
        const auto wantPointer =
            expect(byPointer, [&](size_t, TIndex i) { return values[static_cast<size_t>(i)]; });
        ASSERT_EQ(ranking.SortIndexByIndexedValue(byPointer, values, nSort, first), 1);
        EXPECT_EQ(byPointer, wantPointer);
    } else {
        EXPECT_EQ(ranking.SortIndexByIndexedValue(byPointer, values, nSort, first), 3100);
    }
}

TEST(Ranking, AgainstASortByValueThenIndex) {
    std::vector<double> d = {5, 1, 3, 3, 9, 1, 0, 3, 7, 2, 2, 8};
    // The -7 has to come first here, which an ordering that treated the bits as unsigned would
    // miss.
    std::vector<int> i = {5, 1, 3, 3, 9, 1, 0, 3, -7, 2, 2, 8};
    std::vector<unsigned> u = {5, 1, 3, 3, 9, 1, 0, 3, 7, 2, 2, 8};
    std::vector<float> f(d.begin(), d.end());
    // The windows are the whole range, an inner part, one that runs past the end, an empty one,
    // and the last element alone.
    for (auto [nSort, first] : {std::pair{12u, 0u}, {5u, 3u}, {100u, 4u}, {0u, 2u}, {1u, 11u}}) {
        CheckAgainstSort<unsigned, double>(d, nSort, first);
        CheckAgainstSort<unsigned, float>(f, nSort, first);
        CheckAgainstSort<unsigned, unsigned>(u, nSort, first);
        CheckAgainstSort<unsigned, int>(i, nSort, first);
        CheckAgainstSort<int, int>(i, nSort, first);
    }
}

TEST(Ranking, TiesAndRefusals) {
    CRanking<unsigned, double> ranking;
    std::vector<unsigned> idx = {4, 2, 9};
    EXPECT_EQ(ranking.SortIndexByValue(idx, {1.0, 1.0, 1.0}, 3, 0), 1);
    EXPECT_EQ(idx, (std::vector<unsigned>{2, 4, 9}));
    EXPECT_EQ(ranking.SortIndexByValue(idx, {1.0, 1.0}, 3, 0), 3100);
    EXPECT_EQ(ranking.SortIndexByValue(idx, {1.0, 1.0, 1.0}, 1, 4), 3100);
    // As labels 4 and 9 were acceptable above; as pointers they lie outside the three values, so
    // the call is refused.
    EXPECT_EQ(ranking.SortIndexByIndexedValue(idx, {1.0, 1.0, 1.0}, 3, 0), 3100); // 4 and 9
    idx = {1, 0, 2};
    EXPECT_EQ(ranking.SortIndexByIndexedValue(idx, {1.0, 1.0, 1.0}, 3, 1), 3100);
    EXPECT_EQ(idx, (std::vector<unsigned>{1, 0, 2}));
    CRanking<int, int> signedRanking;
    // A signed index type needs a check for values below zero as well as for the upper end.
    std::vector<int> negative = {0, -1};
    EXPECT_EQ(signedRanking.SortIndexByIndexedValue(negative, {5, 6}, 2, 0), 3100);

    // NaN values sort last and keep the sort within the buffer.
    std::vector<unsigned> withNan(40);
    std::vector<double> values(40);
    // Every third value is NaN and the others fall with k, so the finite ones must be reversed and
    // the NaNs moved behind them. Comparisons with NaN are false, so a plain less-than is no valid
    // ordering for a sort.
    for (unsigned k = 0; k < 40; ++k) {
        withNan[k] = k;
        values[k] = k % 3 == 0 ? std::nan("") : 40.0 - k;
    }
    ASSERT_EQ(ranking.SortIndexByValue(withNan, values, 40, 0), 1);
    for (unsigned k = 0; k + 1 < 40; ++k) {
        // Each label started out equal to its position, so it still finds its value after the
        // sort. The condition fails when a NaN stands before a finite value.
        const double a = values[withNan[k]], b = values[withNan[k + 1]];
        EXPECT_TRUE(std::isnan(b) || (!std::isnan(a) && a <= b)) << k;
    }
}

} // namespace
