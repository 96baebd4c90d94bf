/*
 * Builds Gaussian kernels and runs odd-length kernels over sampled data. The range and vector
 * overloads only unpack their arguments and hand them to the pointer overload, which works through
 * the left edge, the interior and the right edge in turn. Results of all three regions go through
 * one writer that also keeps the statistics. The object holds no state between calls, and
 * CalcGaussFilter is needed only when the caller has no kernel yet.
 */
#include "toolbox/numerics/LinearFilter.h"

#include <cmath>
#include <new>

#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

// The header declares these two as extern templates, so their code has to be instantiated here.
template class CMemoryRange<float>;
template class CMemoryRange<double>;

// sigma is counted in kernel elements. The centre weight is exp(0) = 1, so the total is at least 1
// and the normalising division cannot be by zero, however narrow the curve.
template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::CalcGaussFilter(std::vector<TKernel>& kernel, double sigma) {
    // The negated test also rejects a NaN width.
    if (!(sigma > 0))
        return 1902;
    const size_t length = kernel.size();
    if (length % 2 == 0) {
        try {
            kernel.resize(length + 1);
        } catch (const std::bad_alloc&) {
            return 2;
        }
    }
    // Half the old length is the middle index in both cases: 4 elements grow to 5 with centre 2,
    // and 5 elements stay 5 with centre 2.
    const double centre = static_cast<double>(length / 2);
    TKernel total = 0;
    for (size_t i = 0; i < kernel.size(); ++i) {
        const double d = (static_cast<double>(i) - centre) / sigma;
        kernel[i] = static_cast<TKernel>(std::exp(-0.5 * d * d));
        total += kernel[i];
    }
    for (TKernel& k : kernel)
        k /= total;
    return 1;
}

// The kernel comes by value, so it survives the resize even if the caller passes the same vector
// as out. data must not lie inside out: the resize may move it, and later positions still read
// samples that earlier results would have replaced.
template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::DoLinearFilter(const TData* data, unsigned n,
                                                  std::vector<TKernel>& out,
                                                  std::vector<TKernel> kernel, bool statistics,
                                                  TKernel& minimum, TKernel& maximum,
                                                  TKernel& sum) {
    const size_t m = kernel.size();
    // An empty kernel counts as even and ends here too. n >= m = 2h + 1 is what keeps the index
    // arithmetic below from wrapping around.
    if (m % 2 == 0 || n < m || data == nullptr)
        return 1904;
    minimum = static_cast<TKernel>(1e20);
    maximum = static_cast<TKernel>(-1e20);
    sum = 0;
    try {
        out.resize(n);
    } catch (const std::bad_alloc&) {
        return 2;
    }
    auto x = [data](size_t i) { return static_cast<TKernel>(data[i]); };
    // A NaN fails both comparisons, so it leaves minimum and maximum alone but does enter sum.
    auto put = [&](size_t p, TKernel value) {
        out[p] = value;
        if (statistics) {
            if (value > maximum)
                maximum = value;
            if (value < minimum)
                minimum = value;
            sum += value;
        }
    };
    if (m == 1) {
        for (size_t p = 0; p < n; ++p)
            put(p, x(p));
        return 1;
    }
    const TKernel* K = kernel.data();
    const size_t h = m / 2;
    TKernel total = 0;
    for (size_t k = 0; k < m; ++k)
        total += K[k];

    // Left edge: kernel elements h - p .. 2h lie over samples 0 .. p + h.
    for (size_t p = 0; p < h; ++p) {
        TKernel acc = 0, norm = 0;
        // With m = 5 (h = 2), p = 0 pairs K[2..4] with samples 0..2, and p = 1 pairs K[1..4] with
        // samples 0..3.
        for (size_t j = 0; j <= p + h; ++j) {
            acc += K[h - p + j] * x(j);
            norm += K[h - p + j];
        }
        if (norm != 0)
            put(p, acc / norm);
    }

    // Interior: symmetric kernel, elements 0..h.
    const TKernel scale = total != 0 ? TKernel(1) / total : TKernel(1);
    // With n = 10 and h = 2 this is 7: positions 0..1 are left edge, 2..6 interior, 7..9 right
    // edge. It is never below h, and n = m leaves the interior empty.
    const size_t interiorEnd = n - h - 1; // first right-edge position
    // Lengths 3 and 5 are the general loop written out, so a change to the sum has to be made in
    // all three branches.
    if (m == 3) {
        const TKernel k0 = K[0], k1 = K[1];
        for (size_t p = h; p < interiorEnd; ++p)
            put(p, (k1 * x(p) + k0 * (x(p - 1) + x(p + 1))) * scale);
    } else if (m == 5) {
        const TKernel k0 = K[0], k1 = K[1], k2 = K[2];
        for (size_t p = h; p < interiorEnd; ++p)
            put(p, (k2 * x(p) + k0 * (x(p - 2) + x(p + 2)) + k1 * (x(p - 1) + x(p + 1))) * scale);
    } else {
        for (size_t p = h; p < interiorEnd; ++p) {
            TKernel acc = K[h] * x(p);
            for (size_t j = 0; j < h; ++j)
                acc += K[j] * (x(p - h + j) + x(p + h - j));
            put(p, acc * scale);
        }
    }

    // Right edge: kernel elements 0 .. n - 1 - p + h lie over samples p - h .. n - 1.
    for (size_t p = interiorEnd; p < n; ++p) {
        // For n = 10 and h = 2, p = 7 gives 4 (the whole kernel) and p = 9 gives 2, that is
        // K[0..2] over samples 7..9.
        const size_t last = n - 1 - p + h;
        TKernel acc = 0, norm = 0;
        for (size_t j = 0; j <= last; ++j) {
            acc += K[j] * x(p - h + j);
            norm += K[j];
        }
        if (norm != 0)
            put(p, acc / norm);
    }
    return 1;
}

template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::DoLinearFilter(const CMemoryRange<TData>& data,
                                                  std::vector<TKernel>& out,
                                                  const std::vector<TKernel>& kernel,
                                                  TKernel& minimum, TKernel& maximum,
                                                  TKernel& sum) {
    return DoLinearFilter(data.Get_DataPointer(), data.size(), out, kernel, true, minimum, maximum,
                          sum);
}

template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::DoLinearFilter(const CMemoryRange<TData>& data,
                                                  std::vector<TKernel>& out,
                                                  const std::vector<TKernel>& kernel) {
    // These only give the callee somewhere to write; their values are dropped.
    TKernel minimum, maximum, sum;
    return DoLinearFilter(data.Get_DataPointer(), data.size(), out, kernel, false, minimum, maximum,
                          sum);
}

template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::DoLinearFilter(const std::vector<TData>& data,
                                                  std::vector<TKernel>& out,
                                                  const std::vector<TKernel>& kernel,
                                                  TKernel& minimum, TKernel& maximum,
                                                  TKernel& sum) {
    return DoLinearFilter(data.data(), static_cast<unsigned>(data.size()), out, kernel, true,
                          minimum, maximum, sum);
}

template <class TKernel, class TData>
int CLinearFilter<TKernel, TData>::DoLinearFilter(const std::vector<TData>& data,
                                                  std::vector<TKernel>& out,
                                                  const std::vector<TKernel>& kernel) {
    TKernel minimum, maximum, sum;
    return DoLinearFilter(data.data(), static_cast<unsigned>(data.size()), out, kernel, false,
                          minimum, maximum, sum);
}

// The member bodies are defined in this source file, so another pair of types needs its own line
// here to link.
template class CLinearFilter<double, double>;
template class CLinearFilter<double, float>;

} // namespace VEXA::QUOR
