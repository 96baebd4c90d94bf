/*
 * Finds peaks in a spectrum by handing it to a detection engine and converting what comes back
 * into rows with noise ratio, area and goodness. Two paths share the completed settings in
 * m_Parameter. Detect runs a local engine over the whole spectrum and stores sorted rows in
 * m_Result, which GetResult copies out and EnhanceResult refines. PreparePointDetect loads the
 * member engine once, and each PointDetect then searches a small mass window on it and fills the
 * caller's object without touching m_Result. Settings belong before both paths, and preparation
 * before the first point request.
 */
#include "toolbox/peaks/StandardFinderImp.h"

#include <cmath>

#include "toolbox/numerics/QUORError.h"

namespace VEXA::QUOR {

namespace {
constexpr int OK = CQUORError::OK;
// The point request's window around the two neighbours of the mass: a part of the mass
// plus a constant, and more for centroids of peak groups.
constexpr double WINDOW_RELATIVE = 0.01;
// In mass units and independent of the mass, so that the window keeps some width at low masses,
// where the relative part shrinks: at mass 10 the relative part gives 0.1 and this constant 0.3.
constexpr double WINDOW_CONSTANT = 0.3;
// Added to the relative part when multiple-peak centroids are on, which makes 0.05 of the mass per
// side instead of 0.01.
constexpr double WINDOW_GROUPS = 0.04;
} // namespace

// The prepared x values sit behind a unique_ptr, so they are duplicated and each finder owns its
// own. A null pointer stays null, which keeps "not prepared" true for the copy as well.
CStandardFinderImp::CStandardFinderImp(const CStandardFinderImp& other)
    : CFinderBaseImp(other), m_nPreparedPoints(other.m_nPreparedPoints),
      m_pPreparedXValues(other.m_pPreparedXValues
                             ? std::make_unique<std::vector<double>>(*other.m_pPreparedXValues)
                             : nullptr),
      m_PeakFinder(other.m_PeakFinder), m_Parameter(other.m_Parameter), m_Result(other.m_Result) {
    // The derivatives of the point requests are not part of a finder's copy; they come
    // along so that the copy answers the same requests.
    m_PeakFinder.m_FirstDerivative = other.m_PeakFinder.m_FirstDerivative;
    m_PeakFinder.m_SecondDerivative = other.m_PeakFinder.m_SecondDerivative;
}

// Mirrors the copy constructor and has to be extended together with it when a member is added.
// m_Service is left out, so the target goes on using its own service.
CStandardFinderImp& CStandardFinderImp::operator=(const CStandardFinderImp& other) {
    if (this == &other)
        return *this;
    CFinderBaseImp::operator=(other);
    m_nPreparedPoints = other.m_nPreparedPoints;
    m_pPreparedXValues = other.m_pPreparedXValues
                             ? std::make_unique<std::vector<double>>(*other.m_pPreparedXValues)
                             : nullptr;
    m_PeakFinder = other.m_PeakFinder;
    // Has to follow the assignment of the engine, which does not bring the derivatives along.
    // Without these two lines the target would hold prepared x values but not the matching
    // derivatives.
    m_PeakFinder.m_FirstDerivative = other.m_PeakFinder.m_FirstDerivative;
    m_PeakFinder.m_SecondDerivative = other.m_PeakFinder.m_SecondDerivative;
    m_Parameter = other.m_Parameter;
    m_Result = other.m_Result;
    return *this;
}

// Completes the finder's own copy; the caller's object is not written. After a rejected class the
// previous settings remain in force, because the check comes before the first change.
void CStandardFinderImp::SetParameter(CParameter& parameter, int& error) {
    auto* given = dynamic_cast<CStandardFinderParameter*>(&parameter);
    // Both the identifier and the actual type must fit, since SetVariables below reads members
    // that exist in CStandardFinderParameter alone.
    if (parameter.GetClassID() != CParameter::STANDARDFINDER_PARAMETER || given == nullptr) {
        CQUORError::Log(9, "Wrong parameter class given to CStandardFinderImp::SetParameter");
        error = WRONG_PARAMETER;
        return;
    }
    m_Parameter.SetVariables(*given);

    // Here value merely receives what the getters return; their return value tells whether the
    // setting was given. A default therefore never replaces a given number, not even a given 0.
    double value = 0.0;
    if (!m_Parameter.Get_PeakWidth(value))
        m_Parameter.Set_PeakWidth(0.0);
    if (!m_Parameter.Get_RelativeThresholdBasePeak(value))
        m_Parameter.Set_RelativeThresholdBasePeak(0.0);
    if (!m_Parameter.Get_MinimumIntensity(value))
        m_Parameter.Set_MinimumIntensity(0.0);
    if (!m_Parameter.Get_MaximumIntensity(value))
        m_Parameter.Set_MaximumIntensity(NO_MAXIMUM_INTENSITY);
    if (!m_Parameter.Get_CentroidPercent(value))
        m_Parameter.Set_CentroidPercent(80.0);
    uint32_t algorithm = 0;
    if (!m_Parameter.Get_PeakDetectionAlgorithm(algorithm))
        m_Parameter.Set_PeakDetectionAlgorithm(CStandardFinderParameter::DETECT_DERIVATIVE);
    if (!m_Parameter.Get_Noise(value))
        m_Parameter.Set_Noise(-1.0);

    std::vector<double> acquisition;
    // Both noises are stored together, and just when the service reports OK. After a failure they
    // are left as SetVariables put them, and the failure is not passed to the caller.
    if (m_Parameter.Get_TraplinAcqParameter(acquisition)) {
        double analytical = 0.0, electronic = 0.0;
        if (m_Service.service.CalcTraplinNoises(CCentralService::TRAPLIN_V1, acquisition,
                                                analytical, electronic) == OK) {
            m_Parameter.Set_TraplinAnalyticalNoise(analytical);
            m_Parameter.Set_TraplinElectronicNoise(electronic);
        }
    }

    // The initial value is a placeholder for the getter. An unset mode becomes
    // LEVELBASELINE_ENDPOINTS, while a given LEVELBASELINE_NONE is kept.
    CArea::ENUM_LEVELBASELINE baseline = CArea::LEVELBASELINE_NONE;
    if (!m_Parameter.Get_AreaBaseline(baseline))
        m_Parameter.Set_AreaBaseline(CArea::LEVELBASELINE_ENDPOINTS);
    // A criterion is filled in just when a maximum was given. Detect shortens its list when both
    // are set, so a maximum alone would otherwise have no effect.
    unsigned maximum = 0;
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion = CBaseFinderParameter::GOODNESS_DESC;
    if (m_Parameter.Get_MaxNumberOfPeaks(maximum) &&
        !m_Parameter.Get_MaxNumberOfPeaksCriteria(criterion))
        m_Parameter.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::GOODNESS_DESC);
    error = OK;
}

template <class TRow>
void CStandardFinderImp::FillRow(const CPeakFinder& finder, const CMSPeakEntry& peak,
                                 TRow& row) const {
    // The row type is a template parameter because Detect fills tagStandardFinderResult rows and
    // PointDetect a tagPeakFinderResult; both offer the same setters.
    row.Set_Mass(peak.m_dMass);
    row.Set_Width(peak.m_dWidth);
    row.Set_Intensity(peak.m_dIntensity);
    // The larger of the engine's background and the analytical noise counts. With intensity 500,
    // background 10 and analytical noise 25 the ratio is 500 / 25 = 20; without an analytical
    // noise it is 50.
    double noise = finder.m_dBackground;
    double analytical = 0.0;
    if (m_Parameter.Get_TraplinAnalyticalNoise(analytical) && analytical > noise)
        noise = analytical;
    row.Set_SNRatio(peak.m_dIntensity / noise);
    // Goodness is points times area per width: indices 10 to 14 are 5 points, so area 200 and
    // width 0.5 give 5 * 200 / 0.5 = 2000. A peak whose area is NaN or infinite gets no area at
    // all, but still a goodness of 0, so that it can be sorted by that criterion.
    if (std::isfinite(peak.m_dArea)) {
        row.Set_Area(peak.m_dArea);
        row.Set_Goodness((peak.m_EndIdx - peak.m_StartIdx + 1) * peak.m_dArea / peak.m_dWidth);
    } else {
        row.Set_Goodness(0.0);
    }
    row.Set_StartIdx(peak.m_StartIdx);
    row.Set_EndIdx(peak.m_EndIdx);
}

// Uses an engine of its own instead of m_PeakFinder, so data prepared for point requests survive a
// full detection in between.
void CStandardFinderImp::Detect(std::vector<double>* x, std::vector<double>* y, int& error) {
    CPeakFinder finder;
    const std::vector<double> none;
    const std::vector<double>& intensities = y != nullptr ? *y : none;
    // The finder lives for this call only and writes neither: it reads them in place.
    if (x != nullptr)
        finder.ReadInPlace(*x, intensities);
    else
        finder.SetData(intensities);
    finder.m_PeakList.ClearPeakList();
    finder.MakeMSPeakList(m_Parameter);

    const CSLArray<CMSPeakEntry>& peaks = finder.m_PeakList.m_PeakList;
    std::vector<tagStandardFinderResult> rows(static_cast<size_t>(peaks.GetSize()));
    for (int k = 0; k < peaks.GetSize(); ++k)
        FillRow(finder, peaks[k], rows[static_cast<size_t>(k)]);
    m_Result.SetResult(rows);

    // Cutting the list needs both a maximum and a criterion, and leaves the rows in the order of
    // that criterion. In the other case all rows stay, sorted by descending mass.
    unsigned maximum = 0;
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion = CBaseFinderParameter::GOODNESS_DESC;
    if (m_Parameter.Get_MaxNumberOfPeaksCriteria(criterion) &&
        m_Parameter.Get_MaxNumberOfPeaks(maximum))
        m_Result.PartialSortResize(criterion, maximum);
    else
        m_Result.Sort(CBaseFinderParameter::MASS_DESC);
    error = OK;
}

// Replaces data from an earlier preparation. The derivatives are computed with the settings held
// at this moment; SetParameter does not renew them, so call this again after a change that affects
// them.
void CStandardFinderImp::PreparePointDetect(std::vector<double>* x, std::vector<double>* y,
                                            int& error) {
    const std::vector<double> none;
    const std::vector<double>& intensities = y != nullptr ? *y : none;
    if (x != nullptr)
        m_PeakFinder.SetData(*x, intensities, 0.0);
    else
        m_PeakFinder.SetData(intensities);
    // The kept x are those of the data the engine holds (the shorter vector bounds both).
    m_pPreparedXValues = std::make_unique<std::vector<double>>(m_PeakFinder.XValues());
    // Counted from the kept vector and not from the caller's x, since PointDetect uses it as the
    // bound for indexing that vector.
    m_nPreparedPoints = static_cast<int>(m_pPreparedXValues->size());
    m_PeakFinder.m_dMeasPerMass = 0.0;
    m_PeakFinder.m_PeakList.ClearPeakList();
    m_PeakFinder.PrepareData(m_Parameter);
    error = OK;
}

// The caller's result is written just before true is returned; every false leaves it as it was.
// The error value separates the cases: NOT_PREPARED, WRONG_RESULT, or OK when there is simply no
// peak.
bool CStandardFinderImp::PointDetect(double mass, CResult& result, int& error) {
    if (!m_pPreparedXValues) {
        CQUORError::Log(9, "PreparePointDetect has not been called!");
        error = NOT_PREPARED;
        return false;
    }
    // At most one of the two pointers becomes non-null, and the same pointer decides at the end
    // which assignment is used.
    const CResult::E_RESULT_CLASSES id = result.GetClassID();
    auto* generic =
        id == CResult::PEAKFINDER_RESULT ? dynamic_cast<CPeakFinderResult*>(&result) : nullptr;
    auto* standard = id == CResult::STANDARDFINDER_RESULT
                         ? dynamic_cast<CStandardFinderResult*>(&result)
                         : nullptr;
    if (generic == nullptr && standard == nullptr) {
        CQUORError::Log(9, "Wrong result class given to CStandardFinderImp::GetResult");
        error = WRONG_RESULT;
        return false;
    }
    error = OK;
    const std::vector<double>& x = *m_pPreparedXValues;
    const int n = m_nPreparedPoints;
    // An empty spectrum must leave here: hi would become -1 below and index outside the vector.
    if (n == 0)
        return false;

    // The neighbours on both sides of index j are taken as the base of the window, so it widens
    // where the points lie far apart. At either end of the data the clamping makes the end point
    // its own neighbour.
    int j = 0;
    m_PeakFinder.RetToIdx(mass, &j);
    const int lo = std::max(j - 1, 0);
    const int hi = std::min(j + 1, n - 1);
    // For mass 1000 with neighbours at 999.9 and 1000.1 the window runs from 999.9 - 10 - 0.3 =
    // 989.6 to 1000.1 + 10 + 0.3 = 1010.4. With peak groups another 40 is added per side, giving
    // 949.6 to 1050.4.
    double start = x[static_cast<size_t>(lo)] - WINDOW_RELATIVE * mass - WINDOW_CONSTANT;
    double end = x[static_cast<size_t>(hi)] + WINDOW_RELATIVE * mass + WINDOW_CONSTANT;
    bool groups = false;
    if (m_Parameter.Get_CentroidMultiplePeaks(groups) && groups) {
        start -= WINDOW_GROUPS * mass;
        end += WINDOW_GROUPS * mass;
    }
    // The window is this request's own: the stored settings keep their mass range, so a
    // later Detect works on the whole range it was given.
    CStandardFinderParameter window(m_Parameter);
    window.Set_StartMass(start);
    window.Set_EndMass(end);
    m_PeakFinder.m_PeakList.ClearPeakList();
    m_PeakFinder.DetectMSPeak(window);

    const CSLArray<CMSPeakEntry>& peaks = m_PeakFinder.m_PeakList.m_PeakList;
    if (peaks.GetSize() == 0)
        return false;
    // The comparison is strict, so of two peaks equally far from mass the one earlier in the
    // engine's list wins.
    int nearest = 0;
    for (int k = 1; k < peaks.GetSize(); ++k)
        if (std::fabs(peaks[k].m_dMass - mass) < std::fabs(peaks[nearest].m_dMass - mass))
            nearest = k;
    // The row goes through a CPeakFinderResult for both targets. Assigning it to a
    // CStandardFinderResult uses the conversion there, which also rounds the indices.
    tagPeakFinderResult row;
    FillRow(m_PeakFinder, peaks[nearest], row);
    CPeakFinderResult found;
    found.push_back_PeakItem(row);
    if (standard != nullptr)
        *standard = found;
    else
        *generic = found;
    m_PeakFinder.m_PeakList.ClearPeakList();
    return true;
}

// Converts or copies the stored rows into the caller's object and leaves m_Result unchanged, so it
// can be called repeatedly. An identifier without the matching type falls through to WRONG_RESULT.
void CStandardFinderImp::GetResult(CResult& result, int& error) {
    const CResult::E_RESULT_CLASSES id = result.GetClassID();
    if (id == CResult::PEAKFINDER_RESULT) {
        if (auto* generic = dynamic_cast<CPeakFinderResult*>(&result)) {
            *generic = m_Result;
            error = OK;
            return;
        }
    } else if (id == CResult::STANDARDFINDER_RESULT) {
        if (auto* standard = dynamic_cast<CStandardFinderResult*>(&result)) {
            *standard = m_Result;
            error = OK;
            return;
        }
    }
    CQUORError::Log(9, "Wrong result class given to CStandardFinderImp::GetResult");
    error = WRONG_RESULT;
}

// Without x or y neither the result nor error is touched, so the caller's earlier status stays.
// Otherwise error carries the outcome of LocEnhanceResult.
void CStandardFinderImp::EnhanceResult(const std::vector<double>* x, const std::vector<double>* y,
                                       int& error) {
    if (x == nullptr || y == nullptr)
        return;
    std::vector<double> masses, widths, intensities;
    LocEnhanceResult(*x, *y, masses, widths, intensities, error);
    // The assignment below pairs values and rows by position alone, so the rows must be in
    // descending mass order first.
    m_Result.Sort(CBaseFinderParameter::MASS_DESC);
    std::vector<tagStandardFinderResult>& rows = m_Result.GetResultRef();
    const size_t count = rows.size();
    // The shortest of the three vectors sets the limit. When there are fewer fits than rows, the
    // rows left over are those with the highest masses, and they keep their detected values.
    const size_t values = std::min({masses.size(), widths.size(), intensities.size()});
    // Ascending fitted values onto the rows in descending mass order; the flags stay.
    for (size_t i = 0; i < count && i < values; ++i) {
        // With 3 rows, i = 0 addresses row 2, the lowest mass, and i = 2 addresses row 0.
        tagStandardFinderResult& row = rows[count - 1 - i];
        row.Mass = masses[i];
        // The fit yields a standard deviation, whereas rows hold full widths: 0.1 becomes
        // 0.235482.
        row.Width = SIGMA_TO_FWHM * widths[i];
        row.Intensity = intensities[i];
    }
}

} // namespace VEXA::QUOR
