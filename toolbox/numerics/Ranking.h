#pragma once
// Sorting of a window of an index buffer by values. Ties are broken by the smaller index;
// NaN values sort after every number. Codes: 1 success; 3100 index and value buffers that
// do not fit together (also a window starting beyond the index buffer).

#include <vector>

namespace VEXA::QUOR {

template <class TIndex, class TValue> class CRanking {
public:
    // Reorders the entries firstIndex .. firstIndex + nSort - 1 of indexBuffer by the
    // values at the same positions of valueBuffer (same length required). A window
    // reaching beyond the buffers is cut at their end.
    int SortIndexByValue(std::vector<TIndex>& indexBuffer, const std::vector<TValue>& valueBuffer,
                         unsigned nSort, unsigned firstIndex);
    // Reorders the same window by the values its entries point to; the whole window must
    // lie in indexBuffer and every entry must name a position of valueBuffer.
    int SortIndexByIndexedValue(std::vector<TIndex>& indexBuffer,
                                const std::vector<TValue>& valueBuffer, unsigned nSort,
                                unsigned firstIndex);
};

extern template class CRanking<unsigned, float>;
extern template class CRanking<unsigned, double>;
extern template class CRanking<unsigned, unsigned>;
extern template class CRanking<unsigned, int>;
extern template class CRanking<int, int>;

} // namespace VEXA::QUOR
