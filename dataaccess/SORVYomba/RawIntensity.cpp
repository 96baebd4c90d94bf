#include "dataaccess/SORVYomba/RawIntensity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VEXA::SORV::YOMBA {

namespace {

constexpr double kLow = 536870912.0;   // 2^29
constexpr double kHigh = 1503238554.0; // 1.4 * 2^30, rounded up

int32_t TruncToInt32(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// out[i] = TruncToInt32(values[i] * factor). Products strictly inside the 32-bit range
// truncate by the processor's conversion, two at a time; a stretch holding another one
// (NaN, an end of the range) is converted one by one.
void TruncateScaled(const double* values, size_t count, double factor, int32_t* out) {
    constexpr size_t kStretch = 4096;
    for (size_t first = 0; first < count; first += kStretch) {
        const size_t m = std::min(kStretch, count - first);
        const double* from = values + first;
        int32_t* to = out + first;
        size_t i = 0;
#if defined(__SSE2__)
        const __m128d f = _mm_set1_pd(factor), low = _mm_set1_pd(-2147483648.0),
                      high = _mm_set1_pd(2147483647.0);
        __m128d inside = _mm_castsi128_pd(_mm_set1_epi32(-1));
        for (; i + 2 <= m; i += 2) {
            const __m128d v = _mm_mul_pd(_mm_loadu_pd(from + i), f);
            inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpgt_pd(v, low), _mm_cmplt_pd(v, high)));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_cvttpd_epi32(v));
        }
        if (_mm_movemask_pd(inside) != 3)
            i = 0;
#endif
        for (; i < m; ++i)
            to[i] = TruncToInt32(from[i] * factor);
    }
}

} // namespace

int32_t calcAbsMax(const double* values, int32_t count, int32_t& scaledMax, int32_t& scaledMin) {
    scaledMax = 0;
    scaledMin = 0;
    if (values == nullptr || count < 1)
        return 0;
    // NaN values take no part in the extremes; infinite ones are held at the largest
    // finite value, so the halving below always ends.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four values at a time; lanes may keep another of the two zeros than one pass in
    // order would, which neither the exponent nor the truncated extremes can tell.
    __m128d lo0 = _mm_set1_pd(lo), lo1 = lo0, hi0 = _mm_set1_pd(hi), hi1 = hi0;
    for (; i + 4 <= count; i += 4) {
        const __m128d a = _mm_loadu_pd(values + i), b = _mm_loadu_pd(values + i + 2);
        lo0 = _mm_min_pd(a, lo0); // a < lo ? a : lo, so a NaN is passed over
        lo1 = _mm_min_pd(b, lo1);
        hi0 = _mm_max_pd(a, hi0);
        hi1 = _mm_max_pd(b, hi1);
    }
    alignas(16) double lanes[8];
    _mm_store_pd(lanes, lo0);
    _mm_store_pd(lanes + 2, lo1);
    _mm_store_pd(lanes + 4, hi0);
    _mm_store_pd(lanes + 6, hi1);
    for (int lane = 0; lane < 4; ++lane) {
        lo = lanes[lane] < lo ? lanes[lane] : lo;
        hi = lanes[4 + lane] > hi ? lanes[4 + lane] : hi;
    }
#endif
    for (; i < count; ++i) {
        lo = values[i] < lo ? values[i] : lo;
        hi = values[i] > hi ? values[i] : hi;
    }
    if (lo > hi)
        lo = hi = 0.0;
    double absMax = hi > std::fabs(lo) ? hi : std::fabs(lo);
    if (absMax > std::numeric_limits<double>::max())
        absMax = std::numeric_limits<double>::max();
    if (absMax < 1e-6)
        absMax = 1e-6;
    int32_t e = 0;
    double w = absMax;
    if (w < kLow) {
        while (w < kLow) {
            w *= 2.0;
            --e;
        }
    }
    while (w > kHigh) {
        w *= 0.5;
        ++e;
    }
    scaledMax = TruncToInt32(std::ldexp(absMax, -e));
    scaledMin = TruncToInt32(std::ldexp(lo, -e));
    return e;
}

int convReal2I(const double* values, std::vector<int32_t>& integers, int32_t count,
               int32_t exponent) {
    try {
        integers.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (values == nullptr)
        return 0;
    if (count > 0)
        TruncateScaled(values, static_cast<size_t>(count), std::ldexp(1.0, -exponent),
                       integers.data());
    return 0;
}

bool writeRawInts(std::ostream& out, const int32_t* values, size_t count) {
    if (count == 0)
        return static_cast<bool>(out);
    out.write(reinterpret_cast<const char*>(values),
              static_cast<std::streamsize>(count * sizeof(int32_t)));
    return static_cast<bool>(out);
}

bool writeReal2I(std::ostream& out, const double* values, int32_t count, int32_t exponent) {
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    if (n == 0)
        return writeRawInts(out, nullptr, 0);
    const double factor = std::ldexp(1.0, -exponent);
    constexpr size_t kBlock = 8192;
    int32_t block[kBlock];
    for (size_t first = 0; first < n; first += kBlock) {
        const size_t m = std::min(kBlock, n - first);
        if (values == nullptr)
            std::fill(block, block + m, 0);
        else
            TruncateScaled(values + first, m, factor, block);
        if (!writeRawInts(out, block, m))
            return false;
    }
    return true;
}

} // namespace VEXA::SORV::YOMBA
