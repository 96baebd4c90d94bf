#pragma once
// Robust fits: the straight line that minimises the sum of absolute deviations, and the
// quantile of a sample (the median at level 0.5) with the mean absolute deviation from it.
// The segmented median-fit baseline, the polynomial fits' re-weighting and the median
// noise estimator use them.

#include "toolbox/numerics/QUORError.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <vector>

namespace VEXA::QUOR {

class CMedFit {
public:
    static constexpr CQUORError::ERRORCODES LEVEL_OUT_OF_RANGE = 1801;
    static constexpr CQUORError::ERRORCODES NO_WORK_COPY = 2900;
    static constexpr CQUORError::ERRORCODES EMPTY_SAMPLE = 2401; // no value to fit

    // y = a + b*x over the first n points (n is limited to the data); abdev is the mean
    // absolute deviation from the line.
    int medfit(const std::vector<double>& x, const std::vector<double>& y, int n, double* a,
               double* b, double* abdev);
    // The value of rank trunc(level*n + 0.5) among the first n values in ascending order
    // (rank 1 at the least: a level near 0 gives the smallest value), and the mean
    // absolute deviation of the n values from it. level must lie in [0, 1].
    int medfit(const std::vector<double>& data, int n, double* quantile, double* abdev,
               double level);
    int medfit(const std::vector<double>& data, int n, double* quantile, double level);

    // The k-th smallest (k := rank(count), from 0) of key(v) over the count values v of
    // values[0..n-1] that keep(v) accepts, without moving the values: a sample of the
    // accepted keys gives two bounds about rank k, one pass counts the keys below the
    // lower bound and gathers those between the bounds, and only those are ordered. The
    // k-th smallest of a multiset is one value however it is found; only a zero could come
    // out +0 or -0. Answers false (and leaves kth) where it does not answer that way: too
    // few values for a sample, a key that is not a number (the plain selections order
    // those their own way), k not below count, the bounds missing rank k, or a zero at
    // rank k; the caller then selects the plain way. room is work space of at least n + 1
    // values the caller provides; count receives the accepted count when the answer is true.
    template <class Keep, class Key, class Rank>
    static bool SelectAmongSample(const double* values, size_t n, Keep keep, Key key, Rank rank,
                                  double* room, double& kth, size_t& count);
    // Fewer values than this are never selected through a sample (a sample of every fourth
    // value at most: with fewer values the copy's selection costs about as much). The median
    // baseline's segments of some ten thousand points are selected through one.
    static constexpr size_t SAMPLED_MINIMUM = 4 * 2048;

    // The quantile and mean absolute deviation of medfit above over data[0..n-1], with work
    // space the caller keeps: room for the sampled selection (n + 1 values, or null for the
    // plain selection) and work for the plain selection's copy. Work space of that size
    // given beforehand lets parts on other threads select without allocating.
    static int QuantileOf(const double* data, int n, double* quantile, double* abdev, double level,
                          double* room, std::vector<double>& work);

    // Sampled selections are on by default; off, every selection is made in a copy (the
    // tests' comparison runs).
    static void SetSampledSelections(bool on);
    static bool SampledSelections();

private:
    // The k-th smallest (k from 1) of arr[0..n-1]; rearranges arr.
    static double select(unsigned int k, unsigned int n, double* arr);

    // Work state of one line fit: the copy of the residuals for the medians.
    struct LineFit {
        const double* x;
        const double* y;
        int n;
        std::vector<double> residuals;
        double intercept = 0.0;
        double absSum = 0.0;
    };
    // Sign sum of the residuals of slope b weighted by the abscissae, with the median
    // intercept of that slope and the sum of absolute residuals left in fit.
    static double rofunc(double b, LineFit& fit);

    int Quantile(const std::vector<double>& data, int n, double* quantile, double* abdev,
                 double level);
};

template <class Keep, class Key, class Rank>
bool CMedFit::SelectAmongSample(const double* values, size_t n, Keep keep, Key key, Rank rank,
                                double* room, double& kth, size_t& count) {
    // 2048 samples place rank k within about 23 samples (one standard deviation); bounds
    // 90 samples either side gather a twelfth of the values and miss once in thousands.
    constexpr size_t kSamples = 2048;
    constexpr size_t kSpread = 90;
    static_assert(SAMPLED_MINIMUM == 4 * kSamples);
    if (n < SAMPLED_MINIMUM || room == nullptr || !SampledSelections())
        return false;
    double* const work = room;
    size_t m = 0;
    const size_t stride = n / kSamples;
    for (size_t i = stride / 2; i < n; i += stride) {
        const double v = values[i];
        if (!keep(v))
            continue;
        const double q = key(v);
        if (q != q)
            return false;
        work[m++] = q;
    }
    if (m < kSamples / 4)
        return false;
    const size_t at = std::min(rank(m), m - 1);
    // The bounds are order statistics of the sample; one beyond the sample's end leaves
    // that side open.
    double lower = -std::numeric_limits<double>::infinity();
    double upper = std::numeric_limits<double>::infinity();
    size_t from = 0;
    if (at > kSpread) {
        from = at - kSpread;
        std::nth_element(work, work + from, work + m);
        lower = work[from];
    }
    if (at + kSpread < m - 1) {
        std::nth_element(work + from, work + at + kSpread, work + m);
        upper = work[at + kSpread];
    }
    // No branch on the data (it would go either way at random about rank k): every key is
    // written, and the write position moves on only for keys between the bounds.
    size_t accepted = 0, below = 0, between = 0;
    bool notANumber = false;
    for (size_t i = 0; i < n; ++i) {
        const double v = values[i];
        const bool in = keep(v);
        const double q = key(v);
        accepted += static_cast<size_t>(in);
        notANumber |= in & (q != q);
        below += static_cast<size_t>(in & (q < lower));
        work[between] = q;
        between += static_cast<size_t>(in & (q >= lower) & (q <= upper));
    }
    const size_t k = rank(accepted);
    if (notANumber || k >= accepted || k < below || k - below >= between)
        return false;
    double* const middle = work + (k - below);
    std::nth_element(work, middle, work + between);
    if (*middle == 0.0)
        return false;
    kth = *middle;
    count = accepted;
    return true;
}

} // namespace VEXA::QUOR
