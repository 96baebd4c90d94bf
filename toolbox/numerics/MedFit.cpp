/*
 * Finds medians, quantiles and least-absolute-deviation lines by selection instead of full
 * sorting. The line fit starts from least squares, then brackets and bisects the slope at which
 * the sign sum of rofunc changes sign; each rofunc call gets its intercept as the median residual
 * through select. The quantile overloads pass through Quantile to QuantileOf, which tries the
 * sampled selection first and falls back to select on a copy. The switch for sampled selections is
 * the only state shared between calls.
 */
#include "toolbox/numerics/MedFit.h"

#include "toolbox/numerics/QUORVersion.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace VEXA::QUOR {

namespace {

// Residuals this small, relative to their ordinate, count as on the line.
constexpr double kOnLine = 1e-7;

// Brings a caller's count into 0..size: -1 gives 0, and 10 with 4 values gives 4.
int Limit(int n, size_t size) {
    return static_cast<int>(std::min<size_t>(n < 0 ? 0 : static_cast<size_t>(n), size));
}

std::atomic<bool> g_sampledSelections{true};

} // namespace

// The switch acts on the whole process, including selections other threads start afterwards.
void CMedFit::SetSampledSelections(bool on) {
    g_sampledSelections = on;
}

bool CMedFit::SampledSelections() {
    // Relaxed order is enough because no other data is published through the flag.
    return g_sampledSelections.load(std::memory_order_relaxed);
}

// Needs 1 <= k <= n; with n = 0 the unsigned n - 1 would wrap around. Each pass puts one pivot at
// its final rank and keeps only the side that holds the target.
double CMedFit::select(unsigned int k, unsigned int n, double* arr) {
    // Partition around the median of three (first, middle, last) until the block holding
    // rank k has at most two values.
    size_t lo = 0;
    size_t hi = n - 1;
    const size_t target = k - 1;
    for (;;) {
        if (hi <= lo + 1) {
            if (hi == lo + 1 && arr[hi] < arr[lo])
                std::swap(arr[lo], arr[hi]);
            return arr[target];
        }
        // The median of three goes to lo + 1, out of the way of the scans, which start just inside
        // both ends.
        std::swap(arr[(lo + hi) / 2], arr[lo + 1]);
        if (arr[lo] > arr[hi])
            std::swap(arr[lo], arr[hi]);
        if (arr[lo + 1] > arr[hi])
            std::swap(arr[lo + 1], arr[hi]);
        if (arr[lo] > arr[lo + 1])
            std::swap(arr[lo], arr[lo + 1]);
        // arr[lo] <= pivot <= arr[hi] bound both scans.
        const double pivot = arr[lo + 1];
        size_t i = lo + 1;
        size_t j = hi;
        for (;;) {
            // Both scans stop on values equal to the pivot, so long runs of duplicates are still
            // split between the two sides.
            do
                ++i;
            while (arr[i] < pivot);
            do
                --j;
            while (arr[j] > pivot);
            if (j < i)
                break;
            std::swap(arr[i], arr[j]);
        }
        arr[lo + 1] = arr[j];
        arr[j] = pivot;
        // If j is the target, both bounds move and cross; the next pass ends and returns the
        // pivot. Otherwise just one side is kept.
        if (j >= target)
            hi = j - 1;
        if (j <= target)
            lo = i;
    }
}

// For a fixed slope the best intercept is the median of y - b * x. The sign sum returned falls as
// b grows, and its change of sign marks the best slope.
double CMedFit::rofunc(double b, LineFit& fit) {
    const int n = fit.n;
    double* res = fit.residuals.data();
    for (int i = 0; i < n; ++i)
        res[i] = fit.y[i] - b * fit.x[i];
    double a;
    if (n % 2 == 1) {
        a = select(static_cast<unsigned int>((n + 1) / 2), static_cast<unsigned int>(n), res);
    } else {
        // An even count takes the mean of the two middle ranks, 2 and 3 for n = 4. The second
        // selection may work on the order the first one left, since rank does not depend on order.
        const unsigned int half = static_cast<unsigned int>(n / 2);
        a = 0.5 * (select(half, static_cast<unsigned int>(n), res) +
                   select(half + 1, static_cast<unsigned int>(n), res));
    }
    double signSum = 0.0;
    double absSum = 0.0;
    // Residuals are calculated afresh because select has rearranged res, so its entries no longer
    // match the points.
    for (int i = 0; i < n; ++i) {
        double d = fit.y[i] - (a + b * fit.x[i]);
        absSum += std::fabs(d);
        // At y = 200 a residual of 1e-5 becomes 5e-8 and gets no vote in the sign sum. With y = 0
        // the residual is compared unscaled.
        if (fit.y[i] != 0.0)
            d /= std::fabs(fit.y[i]);
        if (std::fabs(d) > kOnLine)
            signSum += d >= 0.0 ? fit.x[i] : -fit.x[i];
    }
    fit.intercept = a;
    fit.absSum = absSum;
    return signSum;
}

int CMedFit::medfit(const std::vector<double>& x, const std::vector<double>& y, int n, double* a,
                    double* b, double* abdev) {
    n = Limit(n, std::min(x.size(), y.size()));
    if (n < 1) {
        CQUORError::Log(7, "CMedFit::medfit, no data points");
        return EMPTY_SAMPLE;
    }
    LineFit fit;
    fit.x = x.data();
    fit.y = y.data();
    fit.n = n;
    try {
        fit.residuals.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return NO_WORK_COPY;
    }

    // Least-squares line as the start and its slope error as the bracket width.
    double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
    for (int i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
        sxx += x[i] * x[i];
    }
    // D is n times the summed squared deviation of x from its mean, so the line needs at least two
    // different abscissae.
    const double D = n * sxx - sx * sx;
    const double a0 = (sxx * sy - sx * sxy) / D;
    const double b0 = (n * sxy - sx * sy) / D;
    double chisq = 0.0;
    for (int i = 0; i < n; ++i) {
        const double r = y[i] - (a0 + b0 * x[i]);
        chisq += r * r;
    }
    const double sigmaB = std::sqrt(chisq / D);
    const double width = 3.0 * std::fabs(sigmaB);

    // Bracket the root of the sign sum, one bracket width further per step. A bracket of
    // zero width (an exact least-squares fit) cannot grow and ends the search at b0.
    double slope = b0;
    double b1 = b0;
    double f1 = rofunc(b1, fit);
    // A positive sign sum means the slope is still too small, so the search moves up; a negative
    // one sends it down.
    double b2 = b0 + (f1 >= 0.0 ? width : -width);
    double f2 = rofunc(b2, fit);
    while (f1 * f2 > 0.0 && b2 != b1) {
        const double trial = 2.0 * b2 - b1;
        b1 = b2;
        f1 = f2;
        b2 = trial;
        f2 = rofunc(b2, fit);
        slope = b2;
    }

    // Bisection down to a hundredth of the slope error.
    const double tolerance = 0.01 * sigmaB;
    // The bracket starts three slope errors wide, so about nine halvings reach the tolerance: 3 /
    // 512 is below 0.01.
    while (std::fabs(b2 - b1) > tolerance) {
        const double mid = (b1 + b2) / 2.0;
        slope = mid;
        // When the midpoint rounds to one of the ends, no double lies between them and halving
        // could go on forever.
        if (mid == b1 || mid == b2)
            break;
        const double f = rofunc(mid, fit);
        // b1 keeps the side whose sign sum agrees with f1, so the change of sign stays between b1
        // and b2.
        if (f * f1 >= 0.0) {
            b1 = mid;
            f1 = f;
        } else {
            b2 = mid;
        }
    }
    *a = fit.intercept;
    *b = slope;
    *abdev = fit.absSum / n;
    return CQUORError::OK;
}

int CMedFit::Quantile(const std::vector<double>& data, int n, double* quantile, double* abdev,
                      double level) {
    n = Limit(n, data.size());
    // Work space of this call only (left unfilled: the selection writes before it reads).
    std::unique_ptr<double[]> room;
    // If this allocation fails, room stays null and the plain selection is used instead of
    // reporting an error.
    if (static_cast<size_t>(n) >= SAMPLED_MINIMUM && SampledSelections())
        room.reset(new (std::nothrow) double[static_cast<size_t>(n) + 1]);
    std::vector<double> work;
    return QuantileOf(data.data(), n, quantile, abdev, level, room.get(), work);
}

int CMedFit::QuantileOf(const double* data, int n, double* quantile, double* abdev, double level,
                        double* room, std::vector<double>& work) {
    // The negated range test also turns away a NaN level. On any error code the outputs are left
    // as they were.
    if (!(level >= 0.0 && level <= 1.0)) {
        CQUORError::Log(7, "medianLevel %f out of range [0.0,1.0]", level);
        return LEVEL_OUT_OF_RANGE;
    }
    if (n < 1) {
        CQUORError::Log(7, "CMedFit::medfit, no values for the quantile");
        return EMPTY_SAMPLE;
    }
    // Rank 0 (level * n below one half) has no value; the smallest value stands for it.
    const auto rank = [level](size_t count) {
        // Level 0.5 gives index 2 of 5 values and index 1 of 4 values: an even count yields the
        // lower middle value, not a mean as in rofunc.
        return static_cast<size_t>(
                   std::max(1, static_cast<int>(level * static_cast<double>(count) + 0.5))) -
               1;
    };
    double q = 0.0;
    size_t count = 0;
    try {
        if (!SelectAmongSample(
                data, static_cast<size_t>(n), [](double) { return true; },
                [](double v) { return v; }, rank, room, q, count)) {
            // select rearranges its input, so it gets a copy; data must keep its order for the
            // caller.
            work.assign(data, data + n);
            const int k = std::max(1, static_cast<int>(level * n + 0.5));
            q = select(static_cast<unsigned int>(k), static_cast<unsigned int>(n), work.data());
        }
    } catch (const std::bad_alloc&) {
        return NO_WORK_COPY;
    }
    *quantile = q;
    // A null abdev saves the second pass over the data.
    if (abdev != nullptr) {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += std::fabs(data[i] - q);
        *abdev = sum / n;
    }
    return CQUORError::OK;
}

int CMedFit::medfit(const std::vector<double>& data, int n, double* quantile, double* abdev,
                    double level) {
    return Quantile(data, n, quantile, abdev, level);
}

int CMedFit::medfit(const std::vector<double>& data, int n, double* quantile, double level) {
    return Quantile(data, n, quantile, nullptr, level);
}

} // namespace VEXA::QUOR
