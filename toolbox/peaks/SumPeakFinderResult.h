#pragma once
// The sum finder's result, kept column by column: one vector per peak attribute, one
// validity flag per column. A missing value inside a column is -1.0 (-1 for PeakIndex).
// The number of rows is the length of the DoubleIndex column.

#include <vector>

#include "toolbox/peaks/SumResultColumns.h"

namespace VEXA::QUOR {

class CPeakFinderResult;
class CEnhSumPeakFinderResult;
struct tagPeakFinderResult;

class CSumPeakFinderResult : public CSumResultColumns {
public:
    CSumPeakFinderResult() = default;
    CSumPeakFinderResult(const CSumPeakFinderResult& other) = default;
    CSumPeakFinderResult& operator=(const CSumPeakFinderResult& other) = default;
    CSumPeakFinderResult(const CPeakFinderResult& other);
    CSumPeakFinderResult(const CEnhSumPeakFinderResult& other);
    CSumPeakFinderResult& operator=(const CPeakFinderResult& other);
    CSumPeakFinderResult& operator=(const CEnhSumPeakFinderResult& other);
    ~CSumPeakFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return SUMPEAKFINDER_RESULT; }

    // Appends the other's columns; the flags stay, the order is lost (sorted false, 8).
    void Push_back(const CSumPeakFinderResult& other);

    unsigned Get_Size() const { return static_cast<unsigned>(DoubleIndex.size()); }
    // Sets in row the value of every flagged column at i (Width, Area, StartIdx, EndIdx,
    // SNRatio and Goodness only when not -1.0); nothing when i is not below Get_Size.
    void Get_Peak(unsigned i, tagPeakFinderResult& row) const;

    void ConvertToPeakFinderResult(CPeakFinderResult& target) const;
    void ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const;

    bool PeakIndexValid = false;
    std::vector<int> PeakIndex;

protected:
    void ClearOwn() override;
    void ResizeOwn(size_t n) override { PeakIndex.resize(n, 0); }
    void ReserveOwn(size_t n) override { PeakIndex.reserve(n); }
    void EraseOwn(int first, int last) override;
    bool OwnHaveLength(size_t rows) const override {
        return !PeakIndexValid || PeakIndex.size() == rows;
    }
    void SortOwn(CSumResultSorter& sorter) override;
    void PartialSortOwn(CSumResultSorter& sorter, unsigned n, size_t limit) override;
    // A partial sort keeps no more rows than the DoubleIndex column had.
    size_t RowsLimit(unsigned n) const override;
};

} // namespace VEXA::QUOR
