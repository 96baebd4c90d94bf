#pragma once
// The ten double columns the sum and the enhanced-sum results share, each with its
// validity flag, and the operations that work on all of them at once. The sum result adds
// its PeakIndex column through the hooks; the enhanced-sum result has nothing more.

#include <cstddef>
#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CSumResultSorter;
struct tagPeakFinderResult;

class CSumResultColumns : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    bool IsSorted() const { return m_bSorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    void Clear();
    // Every column, whatever its flag, to n entries (new ones 0); a negative n does nothing.
    void Resize(int n);
    void Reserve(int n);
    // Removes the entries first .. last - 1 of every column (limited to each column).
    void Erase(int first, int last);

    // False and nothing changed for a criterion outside 0..11, a key column without its
    // flag, or a flagged column of another length than the key.
    bool Sort(ENUM_SORTCRITERIA criterion);
    // As Sort, keeping at most RowsLimit(n) rows in every flagged column; false for n = 0.
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);

    bool DoubleIndexValid = false;
    bool MassValid = false;
    bool IntensityValid = false;
    bool WidthValid = false;
    bool AreaValid = false;
    bool StartIdxValid = false;
    bool EndIdxValid = false;
    bool SNRatioValid = false;
    bool GoodnessValid = false;
    bool BaselineValid = false;

    std::vector<double> DoubleIndex;
    std::vector<double> Mass;
    std::vector<double> Intensity;
    std::vector<double> Width;
    std::vector<double> Area;
    std::vector<double> StartIdx;
    std::vector<double> EndIdx;
    std::vector<double> SNRatio;
    std::vector<double> Goodness;
    std::vector<double> Baseline;

protected:
    CSumResultColumns() = default;
    CSumResultColumns(const CSumResultColumns&) = default;
    CSumResultColumns& operator=(const CSumResultColumns&) = default;

    // The ten columns with their flags, in declared order.
    template <class F> void ForEachDoubleColumn(F f) {
        f(DoubleIndexValid, DoubleIndex);
        f(MassValid, Mass);
        f(IntensityValid, Intensity);
        f(WidthValid, Width);
        f(AreaValid, Area);
        f(StartIdxValid, StartIdx);
        f(EndIdxValid, EndIdx);
        f(SNRatioValid, SNRatio);
        f(GoodnessValid, Goodness);
        f(BaselineValid, Baseline);
    }

    // The flags and the flagged columns copied into another result (its other columns
    // emptied first by its Clear), with the sort state.
    void CopyColumnsTo(CSumResultColumns& target) const;
    // The values of row i into a generic row: DoubleIndex, Mass, Intensity and Baseline when
    // flagged and present, the others also only when not -1.0.
    void FillRow(size_t i, tagPeakFinderResult& row) const;

    // What the sum result's own column adds to the operations above.
    virtual void ClearOwn() {}
    virtual void ResizeOwn(size_t) {}
    virtual void ReserveOwn(size_t) {}
    virtual void EraseOwn(int, int) {}
    virtual bool OwnHaveLength(size_t) const { return true; }
    virtual void SortOwn(CSumResultSorter&) {}
    virtual void PartialSortOwn(CSumResultSorter&, unsigned /*n*/, size_t /*limit*/) {}
    // The most rows a partial sort of n keeps in a column, decided before sorting.
    virtual size_t RowsLimit(unsigned n) const { return n; }

private:
    const std::vector<double>* KeyColumn(ENUM_SORTCRITERIA criterion) const;
    bool ColumnsHaveLength(size_t rows);

    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

} // namespace VEXA::QUOR
