#pragma once
// The annotation's result: one row per accepted isotope pattern, with the monoisotopic
// mass, charge, fit values and goodness, plus the baseline, noise and simulated-peak
// curves of the run. Rows sort by twelve criteria and write as a "pklist" XML peak list
// or as a fixed-width ASCII table.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/Result.h"

namespace VEXA::QUOR {

// One annotated peak. Every member has a validity flag (m_bValid[k], k from E_VALID);
// m_nStatus has none. The Set_ accessors store the value and set its flag; the Get_
// accessors write their out value only when the flag is set and return the flag.
struct tagQuilFinderResult {
    // Positions of the validity flags. GoodnessAlt is declared last but flagged at 44.
    enum E_VALID : int {
        V_SNRatio,
        V_Intensity,
        V_Mass,
        V_Width,
        V_Charge,
        V_ChargeAssured,
        V_ChargeFuzzy,
        V_ChargeFuzzyAssured,
        V_WidthSpare,
        V_IntensityMIso,
        V_Spare1,
        V_IntensityEMG,
        V_Spare2,
        V_Index,
        V_IndexEMG,
        V_MassMIso,
        V_WidthMIso,
        V_MassGauss,
        V_WidthGauss,
        V_MassEMG,
        V_WidthEMG,
        V_MassAverage,
        V_MzShift,
        V_AreaSpare1,
        V_Area,
        V_AreaSpare2,
        V_AreaEMG,
        V_AreaSpare3,
        V_Sigma,
        V_SigmaAlt,
        V_SigmaGauss,
        V_SigmaErrorGauss,
        V_SigmaEMG,
        V_SigmaErrorEMG,
        V_TauEMG,
        V_TauErrorEMG,
        V_SNRatioPeak,
        V_Baseline,
        V_Spare3,
        V_ChiSq,
        V_ChiSqEMG,
        V_ChiSqGoodness,
        V_AveAbsDev,
        V_Goodness,
        V_GoodnessAlt,
        V_Resolution,
        V_KnownPSD,
        V_LeftIndex,
        V_RightIndex,
        V_LeftMass,
        V_RightMass,
        V_StartIndex,
        V_EndIndex,
        V_PatternPeaks,
        V_WidthSpare2,
        V_PatternMasses,
        V_PatternIntensities,
        V_SimValues,
        V_SimMasses,
        V_ICATIntensities,
        V_ICATAreas,
        V_COUNT
    };

    // What a member measures, for recalibrating a row: masses and widths in Da, areas,
    // data indices, or anything else.
    enum E_KIND : int { KIND_OTHER, KIND_MASS, KIND_WIDTH, KIND_AREA, KIND_INDEX };
    static E_KIND KindOf(E_VALID member);

    double md_SNRatio;
    double m_dIntensity;
    double m_dMass;
    double m_dWidth;
    int32_t m_nCharge;
    bool m_bChargeAssured;
    int32_t m_nChargeFuzzy;
    bool m_bChargeFuzzyAssured;
    double m_dWidthSpare;
    double m_dIntensityMIso;
    double m_dSpare1;
    double m_dIntensityEMG;
    double m_dSpare2;
    int32_t m_nIndex;
    int32_t m_nIndexEMG;
    double m_dMassMIso;
    double m_dWidthMIso;
    double m_dMassGauss;
    double m_dWidthGauss;
    double m_dMassEMG;
    double m_dWidthEMG;
    double m_dMassAverage;
    double m_dMzShift;
    double m_dAreaSpare1;
    double m_dArea;
    double m_dAreaSpare2;
    double m_dAreaEMG;
    double m_dAreaSpare3;
    double m_dSigma;
    double m_dSigmaAlt;
    double m_dSigmaGauss;
    double m_dSigmaErrorGauss;
    double m_dSigmaEMG;
    double m_dSigmaErrorEMG;
    double m_dTauEMG;
    double m_dTauErrorEMG;
    double m_dSNRatioPeak;
    double m_dBaseline;
    double m_dSpare3;
    double m_dChiSq;
    double m_dChiSqEMG;
    double m_dChiSqGoodness;
    double m_dAveAbsDev;
    double m_dGoodness;
    double m_dResolution;
    bool m_bKnownPSD;
    double m_dLeftIndex;
    double m_dRightIndex;
    double m_dLeftMass;
    double m_dRightMass;
    int32_t m_nStartIndex;
    int32_t m_nEndIndex;
    int32_t m_nPatternPeaks;
    double m_dWidthSpare2;
    std::vector<double> m_vPatternMasses;
    std::vector<double> m_vPatternIntensities;
    std::vector<double> m_vSimValues;
    std::vector<double> m_vSimMasses;
    std::vector<double> m_vICATIntensities;
    std::vector<double> m_vICATAreas;
    std::vector<double> m_vGoodnessAlt;

    bool m_bValid[V_COUNT];

    int32_t m_nStatus = 0;

    // Copy and move are the compiler's (none declared here): a row's series move when the
    // result list grows or sorts, instead of being copied.
    tagQuilFinderResult() { Invalidate(); }

    // Clears every flag, zeroes every number and bool, empties the vectors; m_nStatus stays.
    void Invalidate();

    bool IsValid(E_VALID member) const { return m_bValid[member]; }
    void SetValid(E_VALID member, bool valid) { m_bValid[member] = valid; }

#define QUIL_ROW_ACCESSORS(Type, Member, Name)                                                     \
    void Set_##Name(Type value) {                                                                  \
        Member = std::move(value), m_bValid[V_##Name] = true;                                      \
    }                                                                                              \
    bool Get_##Name(Type& out) const {                                                             \
        if (m_bValid[V_##Name])                                                                    \
            out = Member;                                                                          \
        return m_bValid[V_##Name];                                                                 \
    }
    QUIL_ROW_ACCESSORS(double, md_SNRatio, SNRatio)
    QUIL_ROW_ACCESSORS(double, m_dIntensity, Intensity)
    QUIL_ROW_ACCESSORS(double, m_dMass, Mass)
    QUIL_ROW_ACCESSORS(double, m_dWidth, Width)
    QUIL_ROW_ACCESSORS(int32_t, m_nCharge, Charge)
    QUIL_ROW_ACCESSORS(bool, m_bChargeAssured, ChargeAssured)
    QUIL_ROW_ACCESSORS(int32_t, m_nChargeFuzzy, ChargeFuzzy)
    QUIL_ROW_ACCESSORS(bool, m_bChargeFuzzyAssured, ChargeFuzzyAssured)
    QUIL_ROW_ACCESSORS(double, m_dWidthSpare, WidthSpare)
    QUIL_ROW_ACCESSORS(double, m_dIntensityMIso, IntensityMIso)
    QUIL_ROW_ACCESSORS(double, m_dSpare1, Spare1)
    QUIL_ROW_ACCESSORS(double, m_dIntensityEMG, IntensityEMG)
    QUIL_ROW_ACCESSORS(double, m_dSpare2, Spare2)
    QUIL_ROW_ACCESSORS(int32_t, m_nIndex, Index)
    QUIL_ROW_ACCESSORS(int32_t, m_nIndexEMG, IndexEMG)
    QUIL_ROW_ACCESSORS(double, m_dMassMIso, MassMIso)
    QUIL_ROW_ACCESSORS(double, m_dWidthMIso, WidthMIso)
    QUIL_ROW_ACCESSORS(double, m_dMassGauss, MassGauss)
    QUIL_ROW_ACCESSORS(double, m_dWidthGauss, WidthGauss)
    QUIL_ROW_ACCESSORS(double, m_dMassEMG, MassEMG)
    QUIL_ROW_ACCESSORS(double, m_dWidthEMG, WidthEMG)
    QUIL_ROW_ACCESSORS(double, m_dMassAverage, MassAverage)
    QUIL_ROW_ACCESSORS(double, m_dMzShift, MzShift)
    QUIL_ROW_ACCESSORS(double, m_dAreaSpare1, AreaSpare1)
    QUIL_ROW_ACCESSORS(double, m_dArea, Area)
    QUIL_ROW_ACCESSORS(double, m_dAreaSpare2, AreaSpare2)
    QUIL_ROW_ACCESSORS(double, m_dAreaEMG, AreaEMG)
    QUIL_ROW_ACCESSORS(double, m_dAreaSpare3, AreaSpare3)
    QUIL_ROW_ACCESSORS(double, m_dSigma, Sigma)
    QUIL_ROW_ACCESSORS(double, m_dSigmaAlt, SigmaAlt)
    QUIL_ROW_ACCESSORS(double, m_dSigmaGauss, SigmaGauss)
    QUIL_ROW_ACCESSORS(double, m_dSigmaErrorGauss, SigmaErrorGauss)
    QUIL_ROW_ACCESSORS(double, m_dSigmaEMG, SigmaEMG)
    QUIL_ROW_ACCESSORS(double, m_dSigmaErrorEMG, SigmaErrorEMG)
    QUIL_ROW_ACCESSORS(double, m_dTauEMG, TauEMG)
    QUIL_ROW_ACCESSORS(double, m_dTauErrorEMG, TauErrorEMG)
    QUIL_ROW_ACCESSORS(double, m_dSNRatioPeak, SNRatioPeak)
    QUIL_ROW_ACCESSORS(double, m_dBaseline, Baseline)
    QUIL_ROW_ACCESSORS(double, m_dSpare3, Spare3)
    QUIL_ROW_ACCESSORS(double, m_dChiSq, ChiSq)
    QUIL_ROW_ACCESSORS(double, m_dChiSqEMG, ChiSqEMG)
    QUIL_ROW_ACCESSORS(double, m_dChiSqGoodness, ChiSqGoodness)
    QUIL_ROW_ACCESSORS(double, m_dAveAbsDev, AveAbsDev)
    QUIL_ROW_ACCESSORS(double, m_dGoodness, Goodness)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vGoodnessAlt, GoodnessAlt)
    QUIL_ROW_ACCESSORS(double, m_dResolution, Resolution)
    QUIL_ROW_ACCESSORS(bool, m_bKnownPSD, KnownPSD)
    QUIL_ROW_ACCESSORS(double, m_dLeftIndex, LeftIndex)
    QUIL_ROW_ACCESSORS(double, m_dRightIndex, RightIndex)
    QUIL_ROW_ACCESSORS(double, m_dLeftMass, LeftMass)
    QUIL_ROW_ACCESSORS(double, m_dRightMass, RightMass)
    QUIL_ROW_ACCESSORS(int32_t, m_nStartIndex, StartIndex)
    QUIL_ROW_ACCESSORS(int32_t, m_nEndIndex, EndIndex)
    QUIL_ROW_ACCESSORS(int32_t, m_nPatternPeaks, PatternPeaks)
    QUIL_ROW_ACCESSORS(double, m_dWidthSpare2, WidthSpare2)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vPatternMasses, PatternMasses)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vPatternIntensities, PatternIntensities)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vSimValues, SimValues)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vSimMasses, SimMasses)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vICATIntensities, ICATIntensities)
    QUIL_ROW_ACCESSORS(std::vector<double>, m_vICATAreas, ICATAreas)
#undef QUIL_ROW_ACCESSORS

    // False unless both rows have the key's flag. Desc: a > b, Asc: a < b. The goodness
    // comparators break ties on the area (flag not looked at).
    static bool cmp_MassDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_MassAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_AreaDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_AreaAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_IntensityDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_IntensityAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_SNRatioDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_SNRatioAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_GoodnessDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_GoodnessAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_DoubleIndexDesc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
    static bool cmp_DoubleIndexAsc(const tagQuilFinderResult& a, const tagQuilFinderResult& b);
};

class CQuilResult : public CResult {
public:
    using ENUM_SORTCRITERIA = CBaseFinderParameter::ENUM_SORTCRITERIA;

    CQuilResult() = default;
    CQuilResult(const CQuilResult&) = default;
    CQuilResult& operator=(const CQuilResult&) = default;
    ~CQuilResult() override = default;

    E_RESULT_CLASSES GetClassID() const override { return QUIL_RESULT; }

    unsigned GetCount() const { return static_cast<unsigned>(m_QuilResultList.size()); }
    std::vector<tagQuilFinderResult> GetResult() const { return m_QuilResultList; }
    std::vector<tagQuilFinderResult>* GetResultPointer() { return &m_QuilResultList; }
    std::vector<tagQuilFinderResult>& GetResultRef() { return m_QuilResultList; }
    const std::vector<tagQuilFinderResult>& GetResultRef() const { return m_QuilResultList; }
    // Replaces the rows; sorted false, criterion 8.
    void SetResult(const std::vector<tagQuilFinderResult>& rows);
    // Each vector becomes a copy of its argument, or empty for a null one.
    void SetResult(const std::vector<double>* baseline,
                   const std::vector<double>* averageDeviations,
                   const std::vector<double>* simPeaks);
    // The same, taking the baseline and noise over.
    void SetResult(std::vector<double>&& baseline, std::vector<double>&& averageDeviations,
                   const std::vector<double>* simPeaks);
    void SetResultSimPeaks(const std::vector<double>* simPeaks);
    std::vector<double> GetAbInitioBaseline() const { return m_AbInitioBaseline; }
    std::vector<double> GetAverageDeviations() const { return m_AverageDeviations; }
    std::vector<double> GetSimPeaks() const { return m_SimPeaks; }
    // Appends the row (copied, or moved from an rvalue); sorted false, criterion unchanged.
    void push_back_PeakItem(const tagQuilFinderResult& row);
    void push_back_PeakItem(tagQuilFinderResult&& row);
    void ClearResult();
    // Invalidates every row (the count stays); sorted false, criterion 8.
    void InvalidateResult();

    bool IsSorted() const { return m_bSorted; }
    void SetSorted(bool sorted) { m_bSorted = sorted; }
    ENUM_SORTCRITERIA GetSortCriteria() const { return m_SortCriteria; }
    void SetSortCriteria(ENUM_SORTCRITERIA criterion) { m_SortCriteria = criterion; }

    // There are rows, the stored criterion is 0..11 and the first row has its key.
    bool SortCriteriaAvailable() const;
    // Empty: true, nothing stored. Otherwise stores the criterion and sorts when it is
    // available. Rows lacking the key (or whose key is not a number) follow the others in
    // their previous order.
    bool Sort(ENUM_SORTCRITERIA criterion);
    // As Sort, then keeps the best min(n, rows) rows in order.
    bool PartialSortResize(ENUM_SORTCRITERIA criterion, unsigned n);

    void GetAsXML(std::ostream& out, bool header) const;
    void GetAsXML(std::ostream& out, const std::string& xmlVersion, const std::string& date,
                  const std::string& creator, const std::string& version, bool header) const;
    // Layout 9, 10 or any other value (with the m/z shift column).
    void GetAsAscii(std::ostream& out, unsigned layout) const;

    using Comparator = bool (*)(const tagQuilFinderResult&, const tagQuilFinderResult&);
    // Null for a criterion outside 0..11.
    static Comparator GetComparator(ENUM_SORTCRITERIA criterion);
    // The row has the criterion's key and it is a number.
    static bool HasSortValue(const tagQuilFinderResult& row, ENUM_SORTCRITERIA criterion);

private:
    void OrderRows(ENUM_SORTCRITERIA criterion, size_t count);

    std::vector<tagQuilFinderResult> m_QuilResultList;
    std::vector<double> m_AbInitioBaseline;
    std::vector<double> m_AverageDeviations;
    std::vector<double> m_SimPeaks;
    bool m_bSorted = false;
    ENUM_SORTCRITERIA m_SortCriteria = CBaseFinderParameter::GOODNESS_DESC;
};

} // namespace VEXA::QUOR
