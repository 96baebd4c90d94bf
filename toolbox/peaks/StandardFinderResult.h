#pragma once
// The standard finder's own result kind: rows with whole-number peak limits. Converts to
// and from the generic peak list, sorts and cuts like it and writes the same XML list.

#include <cstdint>
#include <ostream>
#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

class CPeakFinderResult;

struct tagStandardFinderResult {
    double SNRatio = 0.0;
    double Intensity = 0.0;
    double Mass = 0.0;
    double Width = 0.0; // full width at half maximum
    double Area = 0.0;
    double Goodness = 0.0;
    int32_t StartIdx = 0; // data index where the peak starts
    int32_t EndIdx = 0;   // data index where the peak ends

    bool SNRatioValid = false;
    bool IntensityValid = false;
    bool MassValid = false;
    bool WidthValid = false;
    bool AreaValid = false;
    bool GoodnessValid = false;
    bool StartIdxValid = false;
    bool EndIdxValid = false;

    // Clears the flags; the values stay.
    void Invalidate();

    void Set_SNRatio(double v) {
        SNRatio = v;
        SNRatioValid = true;
    }
    void Set_Intensity(double v) {
        Intensity = v;
        IntensityValid = true;
    }
    void Set_Mass(double v) {
        Mass = v;
        MassValid = true;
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
    void Set_StartIdx(int32_t v) {
        StartIdx = v;
        StartIdxValid = true;
    }
    void Set_EndIdx(int32_t v) {
        EndIdx = v;
        EndIdxValid = true;
    }

    // As for the generic rows: true only when both rows have the value and the first is
    // strictly greater (Desc) or smaller (Asc).
    static bool cmp_MassDesc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_MassAsc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_AreaDesc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_AreaAsc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_IntensityDesc(const tagStandardFinderResult& a,
                                  const tagStandardFinderResult& b);
    static bool cmp_IntensityAsc(const tagStandardFinderResult& a,
                                 const tagStandardFinderResult& b);
    static bool cmp_SNRatioDesc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_SNRatioAsc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
    static bool cmp_GoodnessDesc(const tagStandardFinderResult& a,
                                 const tagStandardFinderResult& b);
    static bool cmp_GoodnessAsc(const tagStandardFinderResult& a, const tagStandardFinderResult& b);
};

class CStandardFinderResult : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    CStandardFinderResult() = default;
    CStandardFinderResult(const CStandardFinderResult& other) = default;
    CStandardFinderResult& operator=(const CStandardFinderResult& other);
    CStandardFinderResult(const CPeakFinderResult& other);
    CStandardFinderResult& operator=(const CPeakFinderResult& other);
    ~CStandardFinderResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return STANDARDFINDER_RESULT; }

    int GetCount() const { return static_cast<int>(m_PeakList.size()); }
    std::vector<tagStandardFinderResult> GetResult() const { return m_PeakList; }
    std::vector<tagStandardFinderResult>& GetResultRef() { return m_PeakList; }
    const std::vector<tagStandardFinderResult>& GetResultRef() const { return m_PeakList; }
    void ClearResult();
    // Replaces the rows; sorted false, criterion 8.
    void SetResult(const std::vector<tagStandardFinderResult>& rows);

    bool IsSorted() const { return m_bSorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    // The rows have no fractional index: criteria 10 and 11 order by mass.
    bool SortCriteriaAvailable() const;
    bool Sort(ENUM_SORTCRITERIA criterion);
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);

    // The "pklist" XML form without "ind" and "fwhm".
    void GetAsXML(std::ostream& out) const;

    static bool HasSortValue(const tagStandardFinderResult& row, ENUM_SORTCRITERIA criterion);
    using Comparator = bool (*)(const tagStandardFinderResult&, const tagStandardFinderResult&);
    static Comparator GetComparator(ENUM_SORTCRITERIA criterion);

private:
    std::vector<tagStandardFinderResult> m_PeakList;
    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

} // namespace VEXA::QUOR
