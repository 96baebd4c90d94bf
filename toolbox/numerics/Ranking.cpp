/*
 * Sorts a window of an index buffer by values read either at the window's own positions or at the
 * positions its entries name. Both methods check their buffers, then hand SortWindow a small
 * function that fetches the value; it sorts value-index pairs with PairLess and writes only the
 * indices back. The value buffer is never reordered.
 */
#include "toolbox/numerics/Ranking.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/numerics/QUORVersion.h"

namespace VEXA::QUOR {

namespace {

// (value, index) ascending. A NaN would break the ordering the sort relies on (and let it
// run outside the buffer): it counts as larger than every number and equal to any NaN.
template <class TValue, class TIndex>
bool PairLess(const std::pair<TValue, TIndex>& a, const std::pair<TValue, TIndex>& b) {
    if constexpr (std::is_floating_point_v<TValue>) {
        const bool nanA = std::isnan(a.first), nanB = std::isnan(b.first);
        if (nanA || nanB) {
            // With one NaN, a comes first exactly when b is the NaN; two NaNs fall back to the
            // index, which keeps the ordering strict.
            if (nanA != nanB)
                return nanB;
            return a.second < b.second;
        }
    }
    if (a.first != b.first)
        return a.first < b.first;
    return a.second < b.second;
}

template <class TIndex, class TValue, class ValueOf>
void SortWindow(std::vector<TIndex>& indexBuffer, size_t first, size_t count, ValueOf valueOf) {
    std::vector<std::pair<TValue, TIndex>> pairs(count);
    for (size_t k = 0; k < count; ++k) {
        const TIndex index = indexBuffer[first + k];
        pairs[k] = {valueOf(first + k, index), index};
    }
    std::sort(pairs.begin(), pairs.end(), PairLess<TValue, TIndex>);
    for (size_t k = 0; k < count; ++k)
        indexBuffer[first + k] = pairs[k].second;
}

} // namespace

template <class TIndex, class TValue>
int CRanking<TIndex, TValue>::SortIndexByValue(std::vector<TIndex>& indexBuffer,
                                               const std::vector<TValue>& valueBuffer,
                                               unsigned nSort, unsigned firstIndex) {
    if (indexBuffer.size() != valueBuffer.size()) {
        CQUORError::Log(6, "indexBuffer.size() != valueBuffer.size()");
        return 3100;
    }
    const size_t length = indexBuffer.size();
    // A start equal to length is accepted as an empty window; the check also keeps the subtraction
    // below from wrapping. With length 10, a start of 8 and nSort 5, two entries are sorted.
    if (firstIndex > length)
        return 3100;
    size_t count = nSort;
    if (size_t(firstIndex) + count > length)
        count = length - firstIndex;
    SortWindow<TIndex, TValue>(indexBuffer, firstIndex, count,
                               [&](size_t position, TIndex) { return valueBuffer[position]; });
    return 1;
}

template <class TIndex, class TValue>
int CRanking<TIndex, TValue>::SortIndexByIndexedValue(std::vector<TIndex>& indexBuffer,
                                                      const std::vector<TValue>& valueBuffer,
                                                      unsigned nSort, unsigned firstIndex) {
    if (indexBuffer.size() < size_t(nSort) + firstIndex) {
        CQUORError::Log(6, "indexBuffer.size() < nSort+firstIndex");
        return 3100;
    }
    // The whole window is checked before the sort, so a rejected call leaves indexBuffer
    // unchanged.
    for (size_t k = firstIndex; k < size_t(firstIndex) + nSort; ++k) {
        const TIndex index = indexBuffer[k];
        bool outside = false;
        if constexpr (std::is_signed_v<TIndex>)
            outside = index < 0;
        if (outside || static_cast<size_t>(index) >= valueBuffer.size()) {
            CQUORError::Log(6, "element of indexBuffer larger than valueBuffer size");
            return 3100;
        }
    }
    // Entries {2, 0, 1} with values {3.0, 1.0, 2.0} stand for 2.0, 3.0 and 1.0 and come out as {1,
    // 2, 0}.
    SortWindow<TIndex, TValue>(indexBuffer, firstIndex, nSort, [&](size_t, TIndex index) {
        return valueBuffer[static_cast<size_t>(index)];
    });
    return 1;
}

// The member templates are defined in this source file, so another type pair needs its own
// instantiation here to link.
template class CRanking<unsigned, float>;
template class CRanking<unsigned, double>;
template class CRanking<unsigned, unsigned>;
template class CRanking<unsigned, int>;
template class CRanking<int, int>;

} // namespace VEXA::QUOR
