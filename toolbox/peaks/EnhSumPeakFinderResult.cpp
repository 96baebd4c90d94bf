/*
 * Converts the enhanced sum finder's result to and from the generic row result and the sum result.
 * Incoming data is filled in by the source's own conversion method after a Clear here, and the
 * converting constructors go through the same assignments. Outgoing data is written row by row or
 * column by column, with the integer peak index made from DoubleIndex.
 */
#include "toolbox/peaks/EnhSumPeakFinderResult.h"

#include "toolbox/peaks/IndexRounding.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumPeakFinderResult.h"

namespace VEXA::QUOR {

CEnhSumPeakFinderResult::CEnhSumPeakFinderResult(const CPeakFinderResult& other) {
    *this = other;
}
CEnhSumPeakFinderResult::CEnhSumPeakFinderResult(const CSumPeakFinderResult& other) {
    *this = other;
}

CEnhSumPeakFinderResult& CEnhSumPeakFinderResult::operator=(const CPeakFinderResult& other) {
    Clear();
    other.ConvertToEnhSumPeakFinderResult(*this);
    return *this;
}

CEnhSumPeakFinderResult& CEnhSumPeakFinderResult::operator=(const CSumPeakFinderResult& other) {
    Clear();
    other.ConvertToEnhSumPeakFinderResult(*this);
    return *this;
}

void CEnhSumPeakFinderResult::ConvertToPeakFinderResult(CPeakFinderResult& target) const {
    target.ClearResult();
    if (IsSorted()) {
        target.SetSorted(true);
        target.SetSortCriteria(GetSortCriteria());
    }
    // The row count comes from DoubleIndex alone, so an empty one gives no rows even when other
    // columns hold values.
    const size_t n = DoubleIndex.size();
    target.GetResultRef().reserve(n);
    for (size_t i = 0; i < n; ++i) {
        tagPeakFinderResult row;
        // The peak index is the double index truncated.
        if (DoubleIndexValid)
            row.Set_PeakIndex(TruncIndex(DoubleIndex[i]));
        FillRow(i, row);
        target.push_back_PeakItem(row);
    }
}

void CEnhSumPeakFinderResult::ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const {
    target.Clear();
    CopyColumnsTo(target);
    // A double index of 12.7 becomes peak index 12; without the flag no peak indexes are written.
    if (DoubleIndexValid) {
        target.PeakIndex.reserve(DoubleIndex.size());
        for (double d : DoubleIndex)
            target.PeakIndex.push_back(TruncIndex(d));
        target.PeakIndexValid = true;
    }
}

} // namespace VEXA::QUOR
