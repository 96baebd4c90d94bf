#pragma once
// The enhanced sum finder's result, kept column by column like the sum result, but with
// no PeakIndex column and Area before Width. Its rows are counted by the DoubleIndex
// column while that column is flagged.

#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CPeakFinderResult;
class CSumPeakFinderResult;

class CEnhSumPeakFinderResult : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    CEnhSumPeakFinderResult() = default;
    CEnhSumPeakFinderResult(const CEnhSumPeakFinderResult& other) = default;
    CEnhSumPeakFinderResult& operator=(const CEnhSumPeakFinderResult& other);
    CEnhSumPeakFinderResult(const CPeakFinderResult& other);
    CEnhSumPeakFinderResult(const CSumPeakFinderResult& other);
    CEnhSumPeakFinderResult& operator=(const CPeakFinderResult& other);
    CEnhSumPeakFinderResult& operator=(const CSumPeakFinderResult& other);
    ~CEnhSumPeakFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return ENHSUMPEAKFINDER_RESULT; }

    void Clear();
    // Every column to n entries (new ones 0.0); a negative n does nothing.
    void Resize(int n);
    void Reserve(int n);
    void Erase(int first, int last);

    // Length of the DoubleIndex column when it is flagged, else 0.
    unsigned Get_Size() const { return DoubleIndexValid ? static_cast<unsigned>(DoubleIndex.size()) : 0u; }

    // One generic row per DoubleIndex entry, whatever that column's flag.
    void ConvertToPeakFinderResult(CPeakFinderResult& target) const;
    void ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const;

    bool IsSorted() const { return m_bSorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    bool Sort(ENUM_SORTCRITERIA criterion);
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);

    bool DoubleIndexValid = false;
    bool MassValid = false;
    bool IntensityValid = false;
    bool AreaValid = false;
    bool WidthValid = false;
    bool StartIdxValid = false;
    bool EndIdxValid = false;
    bool SNRatioValid = false;
    bool GoodnessValid = false;
    bool BaselineValid = false;

    std::vector<double> DoubleIndex;
    std::vector<double> Mass;
    std::vector<double> Intensity;
    std::vector<double> Area;
    std::vector<double> Width;
    std::vector<double> StartIdx;
    std::vector<double> EndIdx;
    std::vector<double> SNRatio;
    std::vector<double> Goodness;
    std::vector<double> Baseline;

private:
    template <class F>
    void ForEachColumn(F f);
    const std::vector<double>* KeyColumn(ENUM_SORTCRITERIA criterion) const;

    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

} // namespace VEXA::QUOR
