#pragma once
// The sum finder's result, kept column by column: one vector per peak attribute, one
// validity flag per column. A missing value inside a column is -1.0 (-1 for PeakIndex).
// The number of rows is the length of the DoubleIndex column.

#include <cstdint>
#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CPeakFinderResult;
class CEnhSumPeakFinderResult;
struct tagPeakFinderResult;

class CSumPeakFinderResult : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    CSumPeakFinderResult() = default;
    CSumPeakFinderResult(const CSumPeakFinderResult& other) = default;
    CSumPeakFinderResult& operator=(const CSumPeakFinderResult& other);
    CSumPeakFinderResult(const CPeakFinderResult& other);
    CSumPeakFinderResult(const CEnhSumPeakFinderResult& other);
    CSumPeakFinderResult& operator=(const CPeakFinderResult& other);
    CSumPeakFinderResult& operator=(const CEnhSumPeakFinderResult& other);
    ~CSumPeakFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return SUMPEAKFINDER_RESULT; }

    void Clear();
    // Every column, whatever its flag, to n entries (new ones 0); a negative n does nothing.
    void Resize(int n);
    void Reserve(int n);
    // Removes the entries first .. last - 1 of every column (limited to each column).
    void Erase(int first, int last);
    // Appends the other's columns; the flags stay, the order is lost (sorted false, 8).
    void Push_back(const CSumPeakFinderResult& other);

    unsigned Get_Size() const { return static_cast<unsigned>(DoubleIndex.size()); }
    // Sets in row the value of every flagged column at i (Width, Area, StartIdx, EndIdx,
    // SNRatio and Goodness only when not -1.0); nothing when i is not below Get_Size.
    void Get_Peak(unsigned i, tagPeakFinderResult& row) const;

    void ConvertToPeakFinderResult(CPeakFinderResult& target) const;
    void ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const;

    bool IsSorted() const { return m_bSorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    // False and nothing changed for a criterion outside 0..11, a key column without its
    // flag, or a flagged column of another length than the key.
    bool Sort(ENUM_SORTCRITERIA criterion);
    // As Sort, keeping min(n, rows) rows in every flagged column; false for n = 0.
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);

    bool PeakIndexValid = false;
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

    std::vector<int> PeakIndex;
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

private:
    // The ten double columns with their flags, in declared order.
    template <class F>
    void ForEachDoubleColumn(F f);
    const std::vector<double>* KeyColumn(ENUM_SORTCRITERIA criterion) const;

    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

} // namespace VEXA::QUOR
