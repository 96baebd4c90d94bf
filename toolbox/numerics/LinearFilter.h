#pragma once
// Normalised finite-impulse-response filtering with an odd kernel of m = 2h + 1 elements:
// out[p] = sum of K[k] x[p - h + k] over the kernel elements lying over the data, divided
// by the sum of those elements. Inside the data (h <= p < n - h - 1) the kernel is taken
// as symmetric and only its elements 0..h are read; near the edges only the elements over
// the data count, so a constant signal stays constant at every position. An edge position
// whose elements sum to 0 keeps the value it had in out.
//
// Codes: 1 success; 2 no memory for the output or kernel; 1902 a Gaussian width of 0 or
// less; 1904 an even kernel length, fewer samples than kernel elements, or no data.

#include <vector>

#include "toolbox/numerics/MemoryRange.h"

namespace VEXA::QUOR {

template <class TKernel, class TData> class CLinearFilter {
public:
    CLinearFilter() = default;
    ~CLinearFilter() = default;

    // Fills kernel with a Gaussian of the given width summing to 1; an even length is
    // lengthened by one (an empty kernel becomes {1}).
    int CalcGaussFilter(std::vector<TKernel>& kernel, double sigma);

    // Filters n samples into out (resized to n). With statistics, minimum, maximum and sum
    // are those of the values written (1e20, -1e20 and 0 when none is); they are set on
    // every call that does not return 1904.
    int DoLinearFilter(const TData* data, unsigned n, std::vector<TKernel>& out,
                       std::vector<TKernel> kernel, bool statistics, TKernel& minimum,
                       TKernel& maximum, TKernel& sum);

    int DoLinearFilter(const CMemoryRange<TData>& data, std::vector<TKernel>& out,
                       const std::vector<TKernel>& kernel, TKernel& minimum, TKernel& maximum,
                       TKernel& sum);
    int DoLinearFilter(const CMemoryRange<TData>& data, std::vector<TKernel>& out,
                       const std::vector<TKernel>& kernel);
    int DoLinearFilter(const std::vector<TData>& data, std::vector<TKernel>& out,
                       const std::vector<TKernel>& kernel, TKernel& minimum, TKernel& maximum,
                       TKernel& sum);
    int DoLinearFilter(const std::vector<TData>& data, std::vector<TKernel>& out,
                       const std::vector<TKernel>& kernel);
};

extern template class CLinearFilter<double, double>;
extern template class CLinearFilter<double, float>;

} // namespace VEXA::QUOR
