/*
 * Estimates noise and removes baselines in three independent ways. The first histograms the
 * logarithms of scaled derivative values, takes a threshold from the histogram's peak and reports
 * the root mean square of the values inside it, leaving the data alone. The second joins low
 * points by straight lines and subtracts them in place. The third runs once through the points
 * with a slowly moving average and two noise bands that widen and shrink with the data. It keeps
 * its state between calls, so a growing series can be continued, and setting parameters discards
 * that state. Exceptions inside the main passes become an error code.
 */
#include "toolbox/numerics/SlidingBaseLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Distributions.h"
#include "toolbox/numerics/SavitskyGolayFilter.h"

namespace VEXA::QUOR {

// ---- ion-trap histogram noise ----

CTraplinHistBaseLineImp::CTraplinHistBaseLineImp() {
    m_parameter = new CTraplinHistBaseLineParameter();
}

namespace {

// Three bins per decade, so 40 bins reach from 1 to beyond 10^13; the last bin also takes
// everything larger.
constexpr int kBins = 40;
static_assert(sizeof(CTraplinHistBaseLineImp::SHistogram::raw) == kBins * sizeof(unsigned));

int LogarithmBin(double t) {
    return static_cast<int>(std::min(std::max(3.0 * std::log10(t), 0.0), 39.0));
}

// Bin k holds 10^(k/3) .. 10^((k+1)/3). A magnitude further than 2^-40 (relative) from a
// bound lies on the same side of it as its logarithm, whose error is some 10^-15: so only
// values that close to a bound need the logarithm. A binary exponent e spans less than one
// bin, so the bound next above 2^e decides the bin of every value with that exponent.
struct SBinBounds {
    double below[kBins + 1] = {}; // bound j less 2^-40 of it, j = 1..39
    double above[kBins + 1] = {}; // bound j plus 2^-40 of it
    // An exponent covers a factor of 2 and a bin a factor of about 2.154, so at most one bound
    // falls among the values of one exponent. For 2^4 = 16 the bounds 2.15, 4.64 and 10 lie below
    // and next is 4 (21.5): 20 goes to bin 3 and 30 to bin 4.
    int next[64] = {};            // first bound j whose upper edge reaches 2^e
    SBinBounds() {
        for (int j = 1; j < kBins; ++j) {
            const double bound = std::pow(10.0, j / 3.0);
            below[j] = bound * (1.0 - std::ldexp(1.0, -40));
            above[j] = bound * (1.0 + std::ldexp(1.0, -40));
        }
        for (int e = 0; e < 64; ++e) {
            int j = 1;
            // Stopping at 39 keeps the index on a bound that was filled in; entries 0 and 40 of
            // both tables stay 0.
            while (j < kBins - 1 && above[j] < std::ldexp(1.0, e))
                ++j;
            next[e] = j;
        }
    }
};

const SBinBounds& BinBounds() {
    // Built once, at the first use, and only read afterwards.
    static const SBinBounds bounds;
    return bounds;
}

int Bin(const SBinBounds& bounds, double t) {
    if (t < bounds.below[1])
        return 0;
    // Written as a negation so that infinity and NaN also end here and never reach the exponent
    // lookup, where they would index past the table.
    if (!(t <= bounds.above[kBins - 1]))
        return kBins - 1;
    // t is a normal double from 2 to 10^13 here: its exponent is 1..43.
    uint64_t bits = 0;
    std::memcpy(&bits, &t, sizeof bits);
    // Shifting out the 52 mantissa bits leaves the biased exponent, as the sign bit is 0 for a
    // magnitude; 1023 is the bias of a double.
    const int j = bounds.next[static_cast<int>(bits >> 52) - 1023];
    if (t < bounds.below[j])
        return j - 1;
    if (t > bounds.above[j])
        return j;
    return LogarithmBin(t);
}

} // namespace

int CTraplinHistBaseLineImp::HistogramBin(double t) {
    return Bin(BinBounds(), t);
}

// Adds to the counts already held, so a series may come in several pieces, provided each uses the
// same scale.
void CTraplinHistBaseLineImp::SHistogram::Add(double scale, const double* values, size_t count) {
    const SBinBounds& bounds = BinBounds();
    for (size_t i = 0; i < count; ++i) {
        const double t = std::fabs(scale * values[i]);
        // Zeros and NaN both fail this comparison and are not counted; if nothing is counted, any
        // stays false.
        if (!(t > 2.220446049250313e-16))
            continue;
        // Bin k holds 10^(k/3) .. 10^((k+1)/3); everything below 10^(1/3) is bin 0.
        ++raw[Bin(bounds, t)];
        any = true;
    }
}

double CTraplinHistBaseLineImp::GetHistMax(double scale, const std::vector<double>& values) {
    SHistogram histogram;
    histogram.Add(scale, values.data(), values.size());
    return histogram.Max(scale);
}

// Finds where the smoothed histogram falls to half its peak height on the side of larger values,
// and turns that bin position back into a magnitude in the unscaled units of the values. With
// nothing counted it gives the magnitude whose scaled value is 1.
double CTraplinHistBaseLineImp::SHistogram::Max(double scale) const {
    if (!any)
        return 1.0 / scale;
    // The two end bins keep a smoothed count of 0, so the peak is never the last bin; on a tie the
    // lowest bin wins.
    unsigned s[kBins] = {};
    for (int k = 1; k < kBins - 1; ++k)
        s[k] = raw[k] + (raw[k - 1] + raw[k + 1]) / 3;
    int p = 0;
    for (int k = 1; k < kBins; ++k)
        if (s[k] > s[p])
            p = k;
    int l = p;
    if (p < kBins - 1) {
        const unsigned half = static_cast<unsigned>(s[p] * 0.5);
        while (l < kBins - 1 && s[l + 1] > half)
            ++l;
    }
    double o = l;
    // Interpolates between the last bin above half height and the next. With a peak of 100 in bin
    // 10, then 60 and 20, l is 11 and o = 11 + (60 - 50) / (60 - 20) = 11.25, giving 10^3.75 /
    // scale. The counts are equal only when all smoothed counts are zero, where the division would
    // fail.
    if (l < kBins - 1 && s[l] != s[l + 1])
        o = l + (s[l] - 0.5 * s[p]) / (static_cast<double>(s[l]) - static_cast<double>(s[l + 1]));
    return std::pow(10.0, o / 3.0) / scale;
}

void CTraplinHistBaseLineImp::Filter(std::vector<double>*, std::vector<double>* y, int& error) {
    try {
        error = FilterStatus::OK;
        const auto& p = *static_cast<CTraplinHistBaseLineParameter*>(m_parameter);
        int current = 0, order = 2, width = 1;
        p.Get_CurrentDerivative(current);
        p.Get_Derivative(order);
        p.Get_SmoothingWidth(width);
        if (!y) {
            error = FilterStatus::NO_PARAMETER;
            return;
        }
        std::vector<double> copy;
        // y already holds the derivative of order current; if that is at or past the wanted order,
        // no pass is made and y is used as it stands.
        current = std::min(current, order);
        // The same factor scales the values for the histogram and the final noise, so the
        // threshold, which Max divides by it, compares directly with unscaled values.
        const double a = std::pow(static_cast<double>(width), order);
        double sum = 0.0, threshold = 0.0;
        size_t count = 0;
        // The values within the histogram's threshold, their squares summed in order.
        const auto addSquares = [&](const double* values, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                const double v = values[i];
                if (v >= -threshold && v <= threshold) {
                    sum += v * v;
                    ++count;
                }
            }
        };
        CSavitskyGolayDerivativePieces pieces;
        // If Start refuses the series, control falls through to the filter branch below.
        if (order == current + 1 && y->size() >= kDerivativeInPieces && pieces.Start(*y, width)) {
            // One derivative of a long series: made in pieces twice, for the histogram and
            // then for the squares, instead of held whole (the standard finder's third
            // derivative of ten million points is 80 MB beside its first two).
            SHistogram histogram;
            pieces.ForEachPiece([&](size_t lo, size_t hi, const double* values) {
                histogram.Add(a, values, hi - lo);
            });
            threshold = histogram.Max(a);
            pieces.ForEachPiece(
                [&](size_t lo, size_t hi, const double* values) { addSquares(values, hi - lo); });
        } else if (order > current) {
            CSGDerivativeParameter derivative;
            derivative.Set_SmoothingWidth(width);
            int ignored = 0;
            CFilterBase filter(CFilterBase::SAVITSKY_GOLAY_DERIVATIVE, derivative, ignored);
            // The first pass reads the intensities where they lie; a failed pass leaves
            // the copy as it is.
            filter.FilterInto(nullptr, *y, copy, ignored);
            for (int pass = current + 1; pass < order; ++pass)
                filter.Filter(nullptr, &copy, ignored);
            threshold = GetHistMax(a, copy);
            addSquares(copy.data(), copy.size());
        } else {
            threshold = GetHistMax(a, *y);
            addSquares(y->data(), y->size());
        }
        // With no value inside the threshold the noise is 0, and only the two lower limits below
        // can raise it.
        double noise = (count ? std::sqrt(sum / static_cast<double>(count)) : 0.0) * a * 2.5;
        double floor = 0.0;
        if (p.Get_TraplinAnalyticalNoise(floor) && floor > noise)
            noise = floor;
        if (p.Get_TraplinElectronicNoise(floor) && floor > noise)
            noise = floor;
        Result().Set_Noise(noise);
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- tangential baseline ----

CTangentialBaseLineImp::CTangentialBaseLineImp() {
    m_parameter = new CTangentialBaseLineParameter();
}

// Returns the distance from p to the point in p+1..q with the smallest slope as seen from p. No
// point of the range lies below that line, apart from rounding. The result is at least 1, which
// keeps the caller's loop moving. For 5, 3, 4, 1 from p = 0 the slopes are -2, -0.5 and -1.33, so
// it returns 1; from p = 1 they are 1 and -1, so it returns 2.
int CTangentialBaseLineImp::SearchTangential(const std::vector<double>& values, int p,
                                             int q) const {
    int k = 1;
    double best = 0.0;
    for (int j = p + 1; j <= q; ++j) {
        const double slope =
            (values[static_cast<size_t>(j)] - values[static_cast<size_t>(p)]) / (j - p);
        if (j == p + 1 || slope <= best) { // a later point wins a tie
            best = slope;
            k = j - p;
        }
    }
    return k;
}

// Chains the segments: each begins where the previous one ended and the last ends at point n - 1.
// Fewer than two points give no segment.
void CTangentialBaseLineImp::AllTangentials(const std::vector<double>& values, int count) {
    m_tangentials.clear();
    const int n = std::min(count, static_cast<int>(values.size()));
    if (n < 2)
        return;
    double f = 0.0;
    m_parameter&& static_cast<CBaseLineParameter*>(m_parameter)->Get_Flatness(f);
    // NaN would pass through clamp unchanged, so it is replaced by 0 first.
    f = std::clamp(std::isnan(f) ? 0.0 : f, 0.0, 1.0);
    // The search reaches over all n points at flatness 0 and shrinks to about a hundredth of them
    // at 1, but not below 10 points. A shorter reach lets the line follow the data more closely.
    const int w = static_cast<int>(std::max(10.0, (1.0 - 0.99 * f) * n));
    int p = 0;
    while (p < n - 1) {
        const int q = std::min(p + w, n - 1);
        const int k = SearchTangential(values, p, q);
        tagTangentialParameter t;
        t.SetFirstIndex(p);
        t.SetSecondIndex(p + k);
        t.SetFirstVal(values[static_cast<size_t>(p)]);
        t.SetSecondVal(values[static_cast<size_t>(p + k)]);
        m_tangentials.push_back(t);
        p += k;
    }
}

void CTangentialBaseLineImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    try {
        if (!x || !y) {
            error = FilterStatus::SLIDING_BAD_RANGE;
            return;
        }
        std::vector<double>& v = *y;
        AllTangentials(v, static_cast<int>(v.size()));
        for (const tagTangentialParameter& t : m_tangentials) {
            const double increment = t.GetIncrement();
            // The end point belongs to the next segment, so a shared point is subtracted once; the
            // series' last point has no next segment and is handled after the loop. The segments
            // hold their own end values, so changing v here does not disturb them.
            for (int i = t.firstIndex; i < t.secondIndex; ++i)
                v[static_cast<size_t>(i)] -= t.firstVal + (i - t.firstIndex) * increment;
        }
        if (!m_tangentials.empty())
            v.back() -= m_tangentials.back().secondVal;
        error = FilterStatus::OK;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

// ---- sliding baseline ----

CSldBaseLineImp::CSldBaseLineImp() {
    m_parameter = new CSlidingBaseLineParameter();
}

void CSldBaseLineImp::Reset() {
    m_lastIndex = 0;
    m_continuing = false;
    m_average = m_noise = m_above = m_below = m_upper = m_lower = m_sum = m_sumSquares = 0.0;
    m_count = 0;
    m_noiseToZero = false;
    m_widthFromParameters = false;
    m_width = 5000.0;
    m_segments = 0.0;
    m_relLower = 0.1;
    m_relUpper = 0.6;
    // Must follow the relative widths, from which SetWidth derives the two count limits.
    SetWidth(m_width);
}

void CSldBaseLineImp::SetParameter(const CParameter& parameter, int& error) {
    CBaseLineFilterImp::SetParameter(parameter, error);
    Reset(); // the next run starts afresh
}

// The counters gain 1 per hit and lose 1/width of themselves per point, so they settle near width
// times the share of recent hits. With width 5000 and shares 0.6 and 0.1 the limits are 3000 and
// 500.
void CSldBaseLineImp::SetWidth(double width) {
    m_width = width;
    m_invWidth = 1.0 / width;
    m_decay = 1.0 - m_invWidth;
    m_upperCount = width * m_relUpper;
    m_lowerCount = width * m_relLower;
}

// Sets up a new run from the parameters and, where these give no guesses, from the head of the
// data. error is read as well as written: it must be OK on entry, or the set-up stops early.
void CSldBaseLineImp::Initialize(const std::vector<double>& head, int& error) {
    const auto& p = *static_cast<CSlidingBaseLineParameter*>(m_parameter);
    m_noiseToZero = false;
    p.Get_NoiseToZero(m_noiseToZero);
    m_relLower = 0.1;
    m_relUpper = 0.6;
    p.Get_RelWidthLowerNoiseBand(m_relLower);
    p.Get_RelWidthUpperNoiseBand(m_relUpper);
    double width = 0.0;
    m_widthFromParameters = p.Get_AveragingWidth(width);
    if (m_widthFromParameters) {
        SetWidth(width);
        Result().Set_AveragingWidth(width);
    }
    double flatness = 0.0;
    if (p.Get_Flatness(flatness))
        m_segments = CCentralService().ConvertFlatnessToNumSegs(flatness);

    CCentralService service;
    const int n = static_cast<int>(head.size());
    double median = 0.0, medianNoise = 0.0;
    m_average = 0.0;
    m_noise = 0.0;
    if (!p.Get_GuessedAverage(m_average)) {
        error = service.MedianNoiseEst(head, n, median, medianNoise);
        m_average = median;
        m_noise = medianNoise;
    }
    if (error != FilterStatus::OK)
        return;
    if (!p.Get_GuessedNoise(m_noise)) {
        double sigma = 0.0;
        CDistributions distributions;
        // The pair moment is used only if it succeeds with a nonzero sigma; otherwise the median
        // estimate supplies the noise.
        if (distributions.PairFunctionMoment(head, 0, static_cast<unsigned>(n), 1, 1.0, 1.5,
                                             sigma) == 1 &&
            sigma != 0.0) {
            m_noise = sigma;
        } else {
            error = service.MedianNoiseEst(head, n, median, medianNoise);
            m_noise = medianNoise;
        }
    }
    if (error != FilterStatus::OK)
        return;
    Result().Set_GuessedNoise(m_noise);
    Result().Set_GuessedAverage(m_average);
    double minimal = 0.0;
    // Applied after the results are stored, so the reported guess is the value before this lower
    // limit.
    if (p.Get_MinimalNoise(minimal) && m_noise < minimal)
        m_noise = minimal;
}

void CSldBaseLineImp::IterativeFilter(std::vector<double>*, std::vector<double>* y,
                                      std::vector<double>* output, unsigned first, unsigned last,
                                      int& error) {
    try {
        if (!y || !m_parameter) {
            error = FilterStatus::SLIDING_NO_DATA;
            return;
        }
        const size_t size = y->size();
        if (first >= size || last >= size || last < first || (output && output->size() != size)) {
            error = FilterStatus::SLIDING_BAD_RANGE;
            return;
        }
        unsigned start = first;
        // A run continues only if first is at or before the last processed point. After 0..999, a
        // call with 0..1999 resumes at 1000, while 1000..1999 starts a new run.
        if (m_continuing && first < m_lastIndex + 1)
            start = m_lastIndex + 1;
        else
            m_continuing = false;
        if (start > last)
            return; // already processed
        const unsigned n = last - start + 1;
        // The head is a 25th of the points but at least 4000, or all if there are fewer: 200000
        // points give 8000, 50000 give 4000.
        const unsigned r = std::min(n, std::max(4000u, n / 25));
        if (!m_continuing) {
            const std::vector<double> head(y->begin() + start, y->begin() + start + r);
            Initialize(head, error);
            if (error != FilterStatus::OK)
                return;
        }
        if (!m_widthFromParameters) {
            // n counts just the points new in this call, so a continued run can change its width;
            // 200000 points in 20 segments give 10000.
            SetWidth(m_segments != 0.0 ? std::max(n / m_segments, 5000.0) : 5000.0);
            Result().Set_AveragingWidth(m_width);
        }
        if (!m_continuing) {
            // The counters start at their limits, so a first point outside a band widens that band
            // at once.
            m_above = m_upperCount;
            m_below = m_lowerCount;
            m_upper = m_lower = m_noise;
            m_sum = m_sumSquares = 0.0;
            m_count = 0;
            m_continuing = true;
        }
        // The running state in locals: the output may alias nothing of ours, but the
        // compiler cannot know that.
        const double* v = y->data();
        // Without an output only the average and noise results are produced.
        double* out = output ? output->data() : nullptr;
        double average = m_average, upper = m_upper, lower = m_lower, above = m_above,
               below = m_below;
        double sum = m_sum, squares = m_sumSquares;
        int accepted = m_count;
        const double noise = m_noise, invWidth = m_invWidth, decay = m_decay;
        const double upperCount = m_upperCount, lowerCount = m_lowerCount;
        const bool toZero = m_noiseToZero;
        for (unsigned k = start; k <= last; ++k) {
            const double value = v[k];
            const double d = value - average;
            double distance = d;
            // Points above the upper band keep their distance and stay out of the average, so
            // peaks do not pull the baseline up.
            if (d > upper) {
                above += 1.0;
                if (above > upperCount)
                    upper += noise;
            } else {
                if (toZero)
                    distance = 0.0;
                if (d < -lower) {
                    below += 1.0;
                    if (below > lowerCount)
                        lower += noise;
                } else {
                    // Only points within both bands move the average, each by 1/width of its
                    // distance, and only they enter the sums for the noise.
                    average += d * invWidth;
                    ++accepted;
                    sum += value;
                    squares += value * value;
                }
            }
            if (out)
                out[k] = distance;
            // A widened band shrinks again once its counter is under the limit, and stops when it
            // reaches the starting noise.
            if (lower > noise && below < lowerCount)
                lower *= decay;
            if (upper > noise && above < upperCount)
                upper *= decay;
            above *= decay;
            below *= decay;
        }
        m_average = average;
        m_upper = upper;
        m_lower = lower;
        m_above = above;
        m_below = below;
        m_sum = sum;
        m_sumSquares = squares;
        m_count = accepted;
        Result().Set_Average(m_average);
        double sigma = m_noise;
        if (m_count > 1) {
            // The sums cover all accepted points since the run began, not just this call's.
            const double mean = m_sum / m_count;
            const double s = m_sumSquares / m_count - mean * mean;
            sigma = s > 0.0 ? std::sqrt(s) : 0.0; // rounding can make s slightly negative
        }
        Result().Set_Noise(3.0 * sigma);
        m_lastIndex = last;
    } catch (...) {
        error = FilterStatus::EXCEPTION;
    }
}

void CSldBaseLineImp::Filter(std::vector<double>* x, std::vector<double>* y, int& error) {
    error = FilterStatus::OK;
    if (!y || y->empty()) {
        error = y ? FilterStatus::SLIDING_BAD_RANGE : FilterStatus::SLIDING_NO_DATA;
        return;
    }
    // Input and output are the same vector; this works because each point is read before it is
    // overwritten and earlier points are not read again.
    IterativeFilter(x, y, y, 0, static_cast<unsigned>(y->size() - 1), error);
}

} // namespace VEXA::QUOR
