#pragma once
// The generic peak list every finder strategy can deliver: one row per peak, each value
// optional. The finders with result kinds of their own convert to and from it.

#include <cstdint>
#include <ostream>
#include <vector>

#include "toolbox/numerics/QUORError.h"
#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CStandardFinderResult;
class CSumPeakFinderResult;
class CEnhSumPeakFinderResult;
class CQuilResult;

// One peak. The values are read directly; a value whose flag is clear has no meaning.
struct tagPeakFinderResult {
    int32_t PeakIndex;  // data index of the peak
    double DoubleIndex; // fractional data index of the peak position
    double Mass;
    double Intensity;
    double SNRatio;
    double StartIdx; // data index where the peak starts
    double EndIdx;   // data index where the peak ends
    double Width;    // full width at half maximum, mass units
    double Area;
    double Goodness;
    double Baseline; // baseline level under the peak

    bool PeakIndexValid;
    bool DoubleIndexValid;
    bool MassValid;
    bool IntensityValid;
    bool SNRatioValid;
    bool StartIdxValid;
    bool EndIdxValid;
    bool WidthValid;
    bool AreaValid;
    bool GoodnessValid;
    bool BaselineValid;

    tagPeakFinderResult() { Invalidate(); }

    // Every value 0, every flag clear.
    void Invalidate();

    void Set_PeakIndex(int32_t v) {
        PeakIndex = v;
        PeakIndexValid = true;
    }
    void Set_DoubleIndex(double v) {
        DoubleIndex = v;
        DoubleIndexValid = true;
    }
    void Set_Mass(double v) {
        Mass = v;
        MassValid = true;
    }
    void Set_Intensity(double v) {
        Intensity = v;
        IntensityValid = true;
    }
    void Set_SNRatio(double v) {
        SNRatio = v;
        SNRatioValid = true;
    }
    void Set_StartIdx(double v) {
        StartIdx = v;
        StartIdxValid = true;
    }
    void Set_EndIdx(double v) {
        EndIdx = v;
        EndIdxValid = true;
    }
    void Set_Width(double v) {
        Width = v;
        WidthValid = true;
    }
    void Set_Area(double v) {
        Area = v;
        AreaValid = true;
    }
    void Set_Goodness(double v) {
        Goodness = v;
        GoodnessValid = true;
    }
    void Set_Baseline(double v) {
        Baseline = v;
        BaselineValid = true;
    }

    // True only when both rows have the value and the first is strictly greater (Desc) or
    // smaller (Asc). Over rows that may lack the value they are no strict weak ordering:
    // the lists sort with them only among the rows that have it (KeyedSort.h).
    static bool cmp_MassDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_MassAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_AreaDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_AreaAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_IntensityDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_IntensityAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_SNRatioDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_SNRatioAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_GoodnessDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_GoodnessAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_DoubleIndexDesc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
    static bool cmp_DoubleIndexAsc(const tagPeakFinderResult& a, const tagPeakFinderResult& b);
};

class CPeakFinderResult : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    // An index of EraseIndexedPeaks lies outside the list.
    static constexpr CQUORError::ERRORCODES INDEX_OUT_OF_RANGE = 1460;

    CPeakFinderResult() = default;
    CPeakFinderResult(const CPeakFinderResult& other) = default;
    CPeakFinderResult& operator=(const CPeakFinderResult& other);
    CPeakFinderResult(const CStandardFinderResult& other);
    CPeakFinderResult(const CSumPeakFinderResult& other);
    CPeakFinderResult(const CEnhSumPeakFinderResult& other);
    // One row per annotation row: peak index, mass, width, intensity, S/N, area and
    // goodness, each marked valid; sorted false, criterion 8.
    CPeakFinderResult(const CQuilResult& other);
    CPeakFinderResult& operator=(const CStandardFinderResult& other);
    CPeakFinderResult& operator=(const CSumPeakFinderResult& other);
    CPeakFinderResult& operator=(const CEnhSumPeakFinderResult& other);
    CPeakFinderResult& operator=(const CQuilResult& other);
    ~CPeakFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return PEAKFINDER_RESULT; }

    unsigned GetCount() const { return static_cast<unsigned>(m_PeakList.size()); }
    std::vector<tagPeakFinderResult> GetResult() const { return m_PeakList; }
    std::vector<tagPeakFinderResult>& GetResultRef() { return m_PeakList; }
    const std::vector<tagPeakFinderResult>& GetResultRef() const { return m_PeakList; }
    // Replaces the rows; sorted flag and criterion stay.
    void SetResult(const std::vector<tagPeakFinderResult>& rows) { m_PeakList = rows; }
    void push_back_PeakItem(const tagPeakFinderResult& row) { m_PeakList.push_back(row); }
    // Cuts to n rows or appends invalid rows.
    void Resize(unsigned n) { m_PeakList.resize(n); }
    void ClearResult();
    // Keeps the number of rows, invalidates each.
    void InvalidateResult();

    bool IsSorted() const { return m_bSorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    // Copies the row at source over the row at destination; nothing when either is 0,
    // they are equal or either lies outside the list.
    void OverwritePeakAttributes(unsigned source, unsigned destination);

    // The list has rows, the stored criterion is 0..11 and the first row has its value.
    bool SortCriteriaAvailable() const;
    // Empty list: true, nothing stored. Otherwise stores the criterion; false (rows and
    // sorted flag unchanged) when it is not available. Rows lacking the value follow the
    // others in their previous order.
    bool Sort(ENUM_SORTCRITERIA criterion);
    // As Sort, but keeps only the best min(n, rows) rows, in order.
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);
    // Removes the rows at the indices (each counted once); sorts the caller's indices
    // ascending. 1460 and nothing removed when an index is not below the row count.
    CQUORError::ERRORCODES EraseIndexedPeaks(std::vector<unsigned>& indices);

    void ConvertToSumPeakFinderResult(CSumPeakFinderResult& target) const;
    void ConvertToEnhSumPeakFinderResult(CEnhSumPeakFinderResult& target) const;

    // The "pklist" XML form; the full width at half maximum only when withWidth.
    void GetAsXML(std::ostream& out, bool withWidth) const;

    // Whether a row has the value a criterion orders by (flag set, value not NaN), and
    // the comparator of a criterion 0..11 (null for any other).
    static bool HasSortValue(const tagPeakFinderResult& row, ENUM_SORTCRITERIA criterion);
    using Comparator = bool (*)(const tagPeakFinderResult&, const tagPeakFinderResult&);
    static Comparator GetComparator(ENUM_SORTCRITERIA criterion);

private:
    std::vector<tagPeakFinderResult> m_PeakList;
    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

// Thins a peak list by row index. Only used for CPeakFinderResult.
template <class TResult> class CPeakListFilter {
public:
    CPeakListFilter() = default;
    virtual ~CPeakListFilter() = default;
    // The filter holds no state: a copy copies nothing.
    CPeakListFilter(const CPeakListFilter&) = default;
    CPeakListFilter& operator=(const CPeakListFilter&) = default;

    CQUORError::ERRORCODES EraseIndexedPeaks(TResult& result, std::vector<unsigned>& indices);
};

extern template class CPeakListFilter<CPeakFinderResult>;

} // namespace VEXA::QUOR
