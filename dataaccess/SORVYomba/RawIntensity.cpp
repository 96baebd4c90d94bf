#include "dataaccess/SORVYomba/RawIntensity.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <ostream>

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
    for (int32_t i = 0; i < count; ++i) {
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

int convReal2I(const double* values, std::vector<int32_t>& integers, int32_t count, int32_t exponent) {
    try {
        integers.assign(count > 0 ? static_cast<size_t>(count) : 0, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (values == nullptr)
        return 0;
    const double factor = std::ldexp(1.0, -exponent);
    int32_t* out = integers.data();
    for (int32_t i = 0; i < count; ++i)
        out[i] = TruncToInt32(values[i] * factor);
    return 0;
}

bool writeRawInts(std::ostream& out, const int32_t* values, size_t count) {
    if (count == 0)
        return static_cast<bool>(out);
    out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(int32_t)));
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
        if (values == nullptr) {
            std::fill(block, block + m, 0);
        } else {
            const double* from = values + first;
            for (size_t i = 0; i < m; ++i)
                block[i] = TruncToInt32(from[i] * factor);
        }
        if (!writeRawInts(out, block, m))
            return false;
    }
    return true;
}

} // namespace VEXA::SORV::YOMBA
