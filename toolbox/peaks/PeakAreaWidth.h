#pragma once
// Areas, area limits and half-height widths of a whole peak list. For every peak the
// limits of its area come from the first derivative of the spectrum (sliding sums over
// about half a peak width): from the flank's steepest point outwards to the next minimum
// of the derivative or to its zero crossing in the valley, or, when the neighbour is too
// close, from the second derivative. Neighbours whose limits overlap share the index in
// the middle. The width is the distance of the half-height crossings in mass units,
// interpolated linearly, or estimated from a Gaussian where a flank stays above half
// height. Areas are in intensity x mass units unless the calibration is the identity.
//
// The facade works on any peak list that offers what the generic peak list offers:
//   list.GetCount(), list.GetResultRef() (a vector of rows), list.IsSorted(),
//   list.GetSortCriteria(), list.Sort(CBaseFinderParameter::ENUM_SORTCRITERIA) -> bool;
//   rows with the values PeakIndex (int), DoubleIndex, Mass, Intensity, StartIdx, EndIdx,
//   Width, Area, their validity flags bPeakIndex, bDoubleIndex, bMass, bIntensity,
//   bStartIdx, bEndIdx, bWidth, bArea, and the setters Set_StartIdx, Set_EndIdx,
//   Set_Width, Set_Area.
// The list is worked on in ascending mass; a list sorted by another criterion is sorted
// back to it at the end. Rows whose peak index is unset or outside the data are left as
// they are.
//
// Status codes: 1 done; 902 an exception; 903 the list could not be sorted by mass. A
// failed area or width leaves that row's value as it was; the other rows still get theirs.

#include "toolbox/numerics/FilterBase.h"
#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/peaks/PeakArea.h"

#include <vector>

namespace VEXA::QUOR {

class CCalibrator;

// One peak as the area and width pass sees it; copied in from and out to the list rows.
struct SAreaWidthPeak {
    int peakIndex = 0;
    double position = 0.0; // fractional index of the peak (its peak index when it has none)
    bool usable = false;   // a peak index inside the data
    bool hasMassAndIntensity = false;
    double startIdx = 0.0;
    double endIdx = 0.0;
    bool hasLimits = false;
    double area = 0.0;
    bool hasArea = false;
    double width = 0.0;
    // Written by this pass.
    bool limitsSet = false;
    bool areaSet = false;
    bool widthSet = false;
    // Zero-crossing bracket of the derivative around the peak.
    int bracketLeft = 0;
    int bracketRight = 0;
};

class CAreaWidthImp {
public:
    CAreaWidthImp() = default;
    CAreaWidthImp(const CAreaWidthImp&) = delete;
    CAreaWidthImp& operator=(const CAreaWidthImp&) = delete;
    virtual ~CAreaWidthImp() = default;

    // The peaks in ascending mass; the answer is a status code.
    virtual int FindAreaAndWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                                 std::vector<SAreaWidthPeak>& peaks, double peakWidth,
                                 CArea::ENUM_LEVELBASELINE baseline,
                                 CArea::ENUM_STRATEGY areaStrategy, bool computeArea,
                                 bool computeWidth) = 0;
};

class CAreaWidthV1Imp : public CAreaWidthImp {
public:
    CAreaWidthV1Imp();
    ~CAreaWidthV1Imp() override;

    int FindAreaAndWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                         std::vector<SAreaWidthPeak>& peaks, double peakWidth,
                         CArea::ENUM_LEVELBASELINE baseline, CArea::ENUM_STRATEGY areaStrategy,
                         bool computeArea, bool computeWidth) override;

private:
    void FindAreaAndWidthCore(const CCalibrator& calibrator, const std::vector<double>& y,
                              std::vector<SAreaWidthPeak>& peaks, double peakWidth,
                              bool computeArea, bool computeWidth);
    // Start s and end e of a peak's area, starting from the derivative's bracket.
    void CalcLeftAndRightAreaIndex(int k, int next, int previous, int n,
                                   const CCalibrator& calibrator, int& s, int& e);
    double CalculateWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                          double position, double half, int i, int j, bool identity) const;
    void CalculateSlidingSumDerivative(const CCalibrator& calibrator, std::vector<double>& v,
                                       double peakWidth);
    // The area of [s, e] into the peak; false when the integration fails.
    bool Integrate(const std::vector<double>& y, int s, int e, double& area);

    CFilterBase* m_filter; // sliding-sum derivative
    CArea m_area;
    CArea::ENUM_LEVELBASELINE m_baseline = CArea::LEVELBASELINE_NONE;
    std::vector<double> m_derivative;
    std::vector<double> m_secondDerivative; // made when a peak first needs it
    bool m_secondReady = false;
};

class CAreaWidth {
public:
    static constexpr int EXCEPTION = 902;
    static constexpr int SORT_FAILED = 903;

    // Every number selects CAreaWidthV1Imp; the number is kept and returned.
    explicit CAreaWidth(int strategy = 0) : m_strategy(strategy) {}
    // The copy takes the number and the status; its strategy object is made on first use.
    CAreaWidth(const CAreaWidth& other) : m_strategy(other.m_strategy), m_error(other.m_error) {}
    CAreaWidth& operator=(const CAreaWidth& other);
    virtual ~CAreaWidth();

    // Fills in the area (with its start and end index) and the width (in mass units) of
    // every row of the list; peakWidth is the expected peak width in mass units.
    template <class PeakList>
    void FindAreaAndWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                          PeakList* list, int& status, double peakWidth, bool computeArea,
                          bool computeWidth, CArea::ENUM_LEVELBASELINE baseline,
                          CArea::ENUM_STRATEGY areaStrategy);

    int GetStrategyID() const { return m_strategy; }
    int GetErrorCode() const { return m_error; }

private:
    CAreaWidthImp* GetStrategy();
    template <class PeakList>
    int Run(const CCalibrator& calibrator, const std::vector<double>& y, PeakList& list,
            double peakWidth, bool computeArea, bool computeWidth,
            CArea::ENUM_LEVELBASELINE baseline, CArea::ENUM_STRATEGY areaStrategy);

    int m_strategy;
    CAreaWidthImp* m_imp = nullptr;
    int m_error = 1;
    std::vector<SAreaWidthPeak> m_peaks; // kept between calls
};

template <class PeakList>
void CAreaWidth::FindAreaAndWidth(const CCalibrator& calibrator, const std::vector<double>& y,
                                  PeakList* list, int& status, double peakWidth, bool computeArea,
                                  bool computeWidth, CArea::ENUM_LEVELBASELINE baseline,
                                  CArea::ENUM_STRATEGY areaStrategy) {
    status = CQUORError::OK;
    if (computeArea || computeWidth) {
        try {
            if (list != nullptr && list->GetCount() > 0)
                status = Run(calibrator, y, *list, peakWidth, computeArea, computeWidth, baseline,
                             areaStrategy);
        } catch (...) {
            status = EXCEPTION;
        }
    }
    m_error = status;
}

template <class PeakList>
int CAreaWidth::Run(const CCalibrator& calibrator, const std::vector<double>& y, PeakList& list,
                    double peakWidth, bool computeArea, bool computeWidth,
                    CArea::ENUM_LEVELBASELINE baseline, CArea::ENUM_STRATEGY areaStrategy) {
    const bool wasSorted = list.IsSorted();
    const auto criterion = list.GetSortCriteria();
    {
        const auto& rows = list.GetResultRef();
        const bool inMassOrder = wasSorted && criterion == CBaseFinderParameter::MASS_ASC &&
                                 (rows.size() < 2 || !(rows[0].Mass > rows[1].Mass));
        if (!inMassOrder && !list.Sort(CBaseFinderParameter::MASS_ASC))
            return SORT_FAILED;
    }
    auto& rows = list.GetResultRef();
    const int n = static_cast<int>(y.size());
    m_peaks.assign(rows.size(), SAreaWidthPeak());
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        SAreaWidthPeak& peak = m_peaks[r];
        peak.peakIndex = row.PeakIndex;
        peak.usable = row.bPeakIndex && row.PeakIndex >= 0 && row.PeakIndex < n;
        peak.position = row.bDoubleIndex ? row.DoubleIndex : static_cast<double>(row.PeakIndex);
        peak.hasMassAndIntensity = row.bMass && row.bIntensity;
        peak.hasLimits = row.bStartIdx && row.bEndIdx;
        peak.startIdx = row.StartIdx;
        peak.endIdx = row.EndIdx;
        peak.hasArea = row.bArea;
        peak.area = row.Area;
    }
    CAreaWidthImp* imp = GetStrategy();
    const int status = imp->FindAreaAndWidth(calibrator, y, m_peaks, peakWidth, baseline,
                                             areaStrategy, computeArea, computeWidth);
    for (size_t r = 0; r < rows.size(); ++r) {
        auto& row = rows[r];
        const SAreaWidthPeak& peak = m_peaks[r];
        if (peak.limitsSet) {
            row.Set_StartIdx(peak.startIdx);
            row.Set_EndIdx(peak.endIdx);
        }
        if (peak.areaSet)
            row.Set_Area(peak.area);
        if (peak.widthSet)
            row.Set_Width(peak.width);
    }
    if (wasSorted && criterion != CBaseFinderParameter::MASS_ASC)
        list.Sort(criterion);
    return status;
}

} // namespace VEXA::QUOR
