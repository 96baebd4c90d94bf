/*
 * Turns the sum result into and out of the other two result forms, and supplies PeakIndex's share
 * of the operations the base class runs over its columns. Assignment from another form clears this
 * object and lets the source fill it; the way back clears the target and fills it row by row or
 * column by column. The base calls the Own hooks before it touches its double columns, so
 * PeakIndex goes through the same erase, sort and cut as they do.
 */
#include "toolbox/peaks/SumPeakFinderResult.h"

#include <algorithm>

#include "toolbox/peaks/EnhSumPeakFinderResult.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/SumResultSorter.h"

namespace VEXA::QUOR {

namespace {
// Removes entries first .. last - 1 of a column, limited to its own length.
template <class T> void EraseRange(std::vector<T>& column, int first, int last) {
    // Both ends are limited before use: first = -2 and last = 3 on five entries remove entries 0
    // to 2, and an empty or reversed range removes nothing.
    const size_t size = column.size();
    const size_t a = static_cast<size_t>(std::clamp<int64_t>(first, 0, static_cast<int64_t>(size)));
    const size_t b = static_cast<size_t>(std::clamp<int64_t>(last, 0, static_cast<int64_t>(size)));
    if (a < b)
        column.erase(column.begin() + static_cast<std::ptrdiff_t>(a),
                     column.begin() + static_cast<std::ptrdiff_t>(b));
}

template <class T> void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}
} // namespace

CSumPeakFinderResult::CSumPeakFinderResult(const CPeakFinderResult& other) {
    *this = other;
}
CSumPeakFinderResult::CSumPeakFinderResult(const CEnhSumPeakFinderResult& other) {
    *this = other;
}

CSumPeakFinderResult& CSumPeakFinderResult::operator=(const CPeakFinderResult& other) {
    Clear();
    other.ConvertToSumPeakFinderResult(*this);
    return *this;
}

CSumPeakFinderResult& CSumPeakFinderResult::operator=(const CEnhSumPeakFinderResult& other) {
    Clear();
    other.ConvertToSumPeakFinderResult(*this);
    return *this;
}

void CSumPeakFinderResult::ClearOwn() {
    PeakIndexValid = false;
    PeakIndex.clear();
}

void CSumPeakFinderResult::EraseOwn(int first, int last) {
    EraseRange(PeakIndex, first, last);
}

void CSumPeakFinderResult::SortOwn(CSumResultSorter& sorter) {
    if (PeakIndexValid)
        sorter.SortVector(PeakIndex);
}

void CSumPeakFinderResult::PartialSortOwn(CSumResultSorter& sorter, unsigned n, size_t limit) {
    if (!PeakIndexValid)
        return;
    sorter.PartialSortVector(PeakIndex, n);
    // Taking the smaller value keeps resize from growing a column that is already shorter than the
    // limit.
    PeakIndex.resize(std::min(limit, PeakIndex.size()));
}

size_t CSumPeakFinderResult::RowsLimit(unsigned n) const {
    return std::min<size_t>(n, Get_Size());
}

void CSumPeakFinderResult::Push_back(const CSumPeakFinderResult& other) {
    // A vector must not be given its own range to insert, since growth invalidates the source
    // iterators. The copy is another object, so the nested call takes the path below.
    if (this == &other) {
        const CSumPeakFinderResult copy(other);
        Push_back(copy);
        return;
    }
    Append(PeakIndex, other.PeakIndex);
    Append(DoubleIndex, other.DoubleIndex);
    Append(Mass, other.Mass);
    Append(Intensity, other.Intensity);
    Append(Width, other.Width);
    Append(Area, other.Area);
    Append(StartIdx, other.StartIdx);
    Append(EndIdx, other.EndIdx);
    Append(SNRatio, other.SNRatio);
    Append(Goodness, other.Goodness);
    Append(Baseline, other.Baseline);
    SetSorted(false);
    SetSortCriteria(CBaseFinderParameter::GOODNESS_DESC);
}

void CSumPeakFinderResult::Get_Peak(unsigned i, tagPeakFinderResult& row) const {
    // The bound is the length of DoubleIndex even when its flag is off, so rows beyond that column
    // cannot be read.
    if (i >= Get_Size())
        return;
    if (PeakIndexValid && i < PeakIndex.size())
        row.Set_PeakIndex(PeakIndex[i]);
    FillRow(i, row);
}

void CSumPeakFinderResult::ConvertToPeakFinderResult(CPeakFinderResult& target) const {
    target.ClearResult();
    if (IsSorted()) {
        target.SetSorted(true);
        target.SetSortCriteria(GetSortCriteria());
    }
    const unsigned n = Get_Size();
    target.GetResultRef().reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        tagPeakFinderResult row;
        Get_Peak(i, row);
        target.push_back_PeakItem(row);
    }
}

void CSumPeakFinderResult::ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const {
    // CopyColumnsTo skips unflagged columns and an unsorted state, so old contents of the target
    // would survive without this step.
    target.Clear();
    CopyColumnsTo(target);
}

} // namespace VEXA::QUOR
