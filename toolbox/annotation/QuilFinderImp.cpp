/*
 * Turns a caller's parameter set and a spectrum into a list of annotated patterns. SetParameter
 * has to run first: it copies the set, fills its gaps and insists on a calibrator, which both
 * detections then read. Detect borrows the caller's vectors, filters a copy for some kinds of
 * spectrum, computes the baseline and lets the candidate step fill m_result, which GetResult hands
 * out. PointDetect runs the same Detect on the copies kept by PreparePointDetect, with a narrowed
 * mass window and relaxed limits that are put back on every exit. The steps share the members of
 * this object, so one object serves one detection at a time.
 */
#include "toolbox/annotation/QuilFinderImp.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include <atomic>

#include <malloc.h>

#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FFTPlanCache.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"
#include "toolbox/numerics/FourierSmoothingFilters.h"
#include "toolbox/peaks/PeakFinderResult.h"
#include "toolbox/peaks/PerioTab.h"

namespace VEXA::QUOR {

namespace {
// Shared by all objects of the process. It is atomic because the static setter may run while a
// Detect on another thread reads it.
std::atomic<bool> s_releaseFilterPlans{false};

// About half of the largest finite double. It stands for "no upper limit" in the parameter set,
// and its negative is the starting value when PointDetect looks for the strongest peak.
constexpr double kNoMaximum = 8.98846567431158e307;
// Elemental composition of an average amino acid residue, used as the first building block when
// the caller names none.
constexpr const char* kAveragine = "C 4.9384 N 1.3577 O 1.4773 S 0.0417 H 7.7583";

// Goes from index to raw value to mass; IndexOfMass takes the same two steps backwards, so both
// depend on the calibrator's current state.
double MassOfIndex(const CCalibrator& cal, int index) {
    return cal.RawToMass(cal.IndexToRaw(index));
}
int IndexOfMass(const CCalibrator& cal, double mass) {
    return cal.RawToIndex(cal.MassToRaw(mass));
}

// The kinds are compared as plain numbers. An unset kind is -1, which is in none of the lists used
// here, so it falls to the default branch of each choice.
bool KindIn(int kind, std::initializer_list<int> kinds) {
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}
} // namespace

CQuilFinderImp::CQuilFinderImp() {
    m_result.ClearResult();
    m_currentRow.Invalidate();
}

// The pointer members start as null through their initializers, and CopyFrom relies on that when
// it decides whether to allocate, reuse or delete.
CQuilFinderImp::CQuilFinderImp(const CQuilFinderImp& other) : CFinderBaseImp(other) {
    CopyFrom(other);
}

// The self-assignment test is needed because CopyFrom invalidates the own parameter set before it
// reads the other one; copying onto itself would lose the parameters.
CQuilFinderImp& CQuilFinderImp::operator=(const CQuilFinderImp& other) {
    if (this != &other) {
        CFinderBaseImp::operator=(other);
        CopyFrom(other);
    }
    return *this;
}

// Only the three owned objects are deleted. m_x, m_y and m_givenY are borrowed or point into this
// object.
CQuilFinderImp::~CQuilFinderImp() {
    delete m_inputData;
    delete m_preparedX;
    delete m_preparedY;
}

// Copies the parameters, steps and results by value, then makes own versions of the objects held
// by pointer. The input record must refer to the periodic table and calibrator of this object's
// own parameter set, not to those of the source, which may be destroyed earlier.
void CQuilFinderImp::CopyFrom(const CQuilFinderImp& other) {
    m_parameter.InvalidateParameter();
    m_parameter.SetVariables(other.m_parameter);
    m_abInitioBaseline = other.m_abInitioBaseline;
    m_detectPeaks = other.m_detectPeaks;
    m_quilPeak = other.m_quilPeak;
    m_peakFit = other.m_peakFit;
    m_result = other.m_result;
    m_currentRow = other.m_currentRow;
    m_outputData = other.m_outputData;
    m_state = other.m_state;
    // A source whose state is not OK passes on only the members copied above.
    if (other.m_state != CQUORError::OK)
        return;
    try {
        CPerioTab* table = nullptr;
        CCalibrator* cal = nullptr;
        if (other.m_inputData && m_parameter.Get_PerioTab(table) && table &&
            m_parameter.Get_Calibrator(cal) && cal) {
            if (!m_inputData)
                m_inputData = new CQuilInputData(*table, *cal);
            // The record's table and calibrator are compared by address. A record tied to other
            // objects is replaced by a new one, since assigning the contents alone is not relied
            // on to tie it to the right ones.
            if (&m_inputData->perioTab != table || &m_inputData->calibrator != cal) {
                delete m_inputData;
                m_inputData = new CQuilInputData(*table, *cal);
            }
            *m_inputData = *other.m_inputData;
        } else {
            delete m_inputData;
            m_inputData = nullptr;
        }
        // Three cases: no source vector frees the own one, an existing own vector is overwritten
        // in place, and otherwise a new one is allocated. The own pointer is passed by reference
        // so that it can be changed.
        auto copyVector = [](std::vector<double>*& own, const std::vector<double>* from) {
            if (!from) {
                delete own;
                own = nullptr;
            } else if (own) {
                *own = *from;
            } else {
                own = new std::vector<double>(*from);
            }
        };
        copyVector(m_preparedX, other.m_preparedX);
        copyVector(m_preparedY, other.m_preparedY);
        // These point at the data of a call running on the source, or into the source itself, so
        // the copy must not take them over.
        m_x = m_y = m_givenY = nullptr;
    } catch (...) {
        // Neither a copy constructor nor an assignment has an error argument, so a failed
        // allocation is reported through m_state, to be read with Get_State.
        m_state = NO_WORK_OBJECT;
    }
}

// The returned vector is dropped at once, and its destructor frees the memory.
void CQuilFinderImp::ReleaseFilteredIntensities() {
    TakeFilteredIntensities();
}

std::vector<double> CQuilFinderImp::TakeFilteredIntensities() {
    // All three conditions must hold: the filtered copy is in use, the caller's vector is known,
    // and both have the same length, because later steps still take the length from m_y.
    if (m_y != &m_filteredY || m_givenY == nullptr || m_givenY->size() != m_filteredY.size())
        return {};
    // m_y is redirected before the vector is emptied, so it does not name an empty vector. The
    // exchange leaves m_filteredY empty and without its old buffer.
    m_y = m_givenY;
    return std::exchange(m_filteredY, std::vector<double>());
}

// Two switches are kept in step: the own one controls the clean-up after the filter in Detect, the
// other makes the filter drop its plans while it works.
void CQuilFinderImp::SetReleaseFilterPlans(bool release) {
    s_releaseFilterPlans = release;
    CChemicalNoiseSmoothImp::SetReleasePlansAtLastUse(release);
}
bool CQuilFinderImp::ReleasesFilterPlans() {
    return s_releaseFilterPlans;
}

int CQuilFinderImp::KindOfSpectrum() const {
    CBaseFinderParameter::ENUM_SPECTRUMTYPE kind;
    return m_parameter.Get_KindOfSpectrum(kind) ? static_cast<int>(kind) : -1;
}

// ---- parameters ----

void CQuilFinderImp::SetParameter(CParameter& parameter, int& error) {
    // The class is checked before the static_cast below, which does no check of its own.
    if (parameter.GetClassID() != CParameter::QUIL_PARAMETER) {
        error = WRONG_PARAMETER_CLASS;
        CQUORError::Log(9, "Wrong parameter class given to CQuilFinderImp::SetParameter");
        return;
    }
    CQuilParameter& p = m_parameter;
    // The set is cleared first, so the defaults below depend on what the new parameters contain
    // and not on an earlier call.
    p.InvalidateParameter();
    p.SetVariables(static_cast<const CQuilParameter&>(parameter));

    CPerioTab* table = nullptr;
    if (!p.Get_PerioTab(table) || table == nullptr) {
        CPerioTab builtIn;
        if (builtIn.InitPerioTab() != CQUORError::OK) {
            error = PERIOTAB_FAILED;
            CQUORError::Log(9, "Initialization of PerioTab failed");
            return;
        }
        p.Set_PerioTab(&builtIn);
    }

    CCalibrator* cal = nullptr;
    if (!p.Get_Calibrator(cal) || cal == nullptr) {
        error = CALIBRATOR_MISSING;
        CQUORError::Log(9, "CQuilFinderImp::SetParameter: Calibrator missing");
        return;
    }

    // Read before any default is written, because the choice between the two TOF kinds needs to
    // know what the caller asked for. A limit of 3 gives the multi-charge kind, while a limit of 2
    // or none gives the plain one. The kind in turn decides the default limit further down, so
    // this order must stay.
    int chargeLimit = 0;
    const bool chargeLimitSet = p.Get_ChargeLimit(chargeLimit);
    // A kind given by the caller is kept; only a missing one is derived from the calibration
    // strategy.
    if (KindOfSpectrum() < 0) {
        switch (cal->GetStrategyID()) {
        case CCalibrator::STRATEGY_TOF:
            p.Set_KindOfSpectrum(chargeLimitSet && chargeLimit > 2
                                     ? CBaseFinderParameter::SPECTRUM_TOF_MULTICHARGE
                                     : CBaseFinderParameter::SPECTRUM_TOF);
            break;
        case CCalibrator::STRATEGY_TRAPLIN:
            p.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_TRAPLIN);
            break;
        case CCalibrator::STRATEGY_ICR:
            p.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_ICR);
            break;
        case CCalibrator::STRATEGY_LINEAR:
        case CCalibrator::STRATEGY_PSD:
            p.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_PSD);
            break;
        case CCalibrator::STRATEGY_NONE:
            error = m_state = CALIBRATOR_MISSING;
            CQUORError::Log(9, "CQuilFinderImp::SetParameter: Calibrator not defined");
            return;
        case CCalibrator::STRATEGY_VREK:
            p.Set_KindOfSpectrum(CBaseFinderParameter::SPECTRUM_VREK);
            break;
        default:
            break; // the kind stays unset
        }
    }
    const int kind = KindOfSpectrum();

    // Scratch targets. In most of the checks below only the return value of the getter counts:
    // false means the parameter was not set and gets its default.
    double d = 0.0;
    int i = 0;
    bool b = false;
    unsigned u = 0;
    if (!p.Get_FlatnessBaseline(d))
        p.Set_FlatnessBaseline(0.5);
    if (!p.Get_MedianLevel(d))
        p.Set_MedianLevel(KindIn(kind, {3, 4, 10}) ? 0.1 : 0.5);
    p.Set_FromBaseline(0); // the baseline always starts at the first point

    // Without a start mass the first point of the spectrum is used. In both cases the value is
    // raised to at least 10, so a spectrum beginning at mass 5 is annotated from 10.
    double startMass = 0.0;
    if (!p.Get_StartMass(startMass)) {
        startMass = MassOfIndex(*cal, 0);
        p.Set_StartMass(startMass);
    }
    if (startMass < 10.0)
        p.Set_StartMass(10.0);

    if (!chargeLimitSet) {
        // Default charge limit by kind: 1 for kinds 4 and 10, 4 for kinds 5, 7 and 8, 20 for kind
        // 9, and 2 for the rest, an unset kind included.
        chargeLimit = KindIn(kind, {4, 10}) ? 1 : KindIn(kind, {5, 7, 8}) ? 4 : kind == 9 ? 20 : 2;
        p.Set_ChargeLimit(chargeLimit);
    }
    // Must follow the charge limit, which is the default here for the remaining kinds. Kind 9 with
    // nothing set gets 20 for both values.
    if (!p.Get_ChargeThreshold(i))
        p.Set_ChargeThreshold(KindIn(kind, {1, 2, 3, 4, 10}) ? 1 : chargeLimit);
    if (!p.Get_ChargeCarrierMass(d))
        p.Set_ChargeCarrierMass(1.0078250321);

    // The list always leaves here with at least two entries, because Detect hands the first two to
    // the pattern step. A single block from the caller gets a second entry appended.
    std::vector<std::string> blocks;
    if (!p.Get_BuildingBlockStrings(blocks))
        blocks = {kAveragine, ""};
    if (blocks.empty())
        blocks = {kAveragine, ""};
    if (blocks.size() == 1)
        blocks.emplace_back();
    p.Set_BuildingBlockStrings(blocks);

    if (!p.Get_MaxNumberOfPeaks(u))
        p.Set_MaxNumberOfPeaks(1000);
    CBaseFinderParameter::ENUM_SORTCRITERIA criterion;
    if (!p.Get_MaxNumberOfPeaksCriteria(criterion))
        p.Set_MaxNumberOfPeaksCriteria(CBaseFinderParameter::GOODNESS_DESC);
    // A default noise is set only for these kinds and only when the caller gave neither of the two
    // noise values; one of them is enough to leave both alone.
    if (KindIn(kind, {5, 6, 7}) && !p.Get_TraplinAnalyticalNoise(d) &&
        !p.Get_TraplinElectronicNoise(d))
        p.Set_TraplinAnalyticalNoise(100.0);
    if (!p.Get_IsoDistLevel(d))
        p.Set_IsoDistLevel(KindIn(kind, {5, 6, 7}) ? 0.05 : 0.01);

    // An unset threshold becomes 3.0 and one below 1.5 is raised to 1.5, so 1.0 ends as 1.5 while
    // 2.0 stays.
    double threshSN = 3.0;
    if (!p.Get_ThreshSN(threshSN))
        threshSN = 3.0;
    if (!(threshSN >= 1.5)) { // also a threshold that is not a number
        threshSN = 1.5;
        CQUORError::Log(6, "CQuilFinderImp::SetParameter ThreshSN too small, set to %f", threshSN);
    }
    p.Set_ThreshSN(threshSN);
    // Together these defaults switch the intensity limits off: nothing below 0, no upper bound and
    // no threshold relative to the base peak.
    if (!p.Get_MinimumIntensity(d))
        p.Set_MinimumIntensity(0.0);
    if (!p.Get_MaximumIntensity(d))
        p.Set_MaximumIntensity(kNoMaximum);
    if (!p.Get_RelativeThresholdBasePeak(d))
        p.Set_RelativeThresholdBasePeak(0.0);

    std::vector<double>* v = nullptr;
    // Unless the caller decides, the curves are stored in the result when at least one of the
    // three output vectors was not supplied. A caller who gave all three already has the data, so
    // the default is then false.
    if (!p.Get_AdditionalVectorsIntoResults(b))
        p.Set_AdditionalVectorsIntoResults(
            !(p.Get_AbInitioBaseline(v) && p.Get_AverageDeviations(v) && p.Get_SimPeaks(v)));
    if (!p.Get_WidthFragments(d))
        p.Set_WidthFragments(0.75);
    if (!p.Get_RemoveFragments(b))
        p.Set_RemoveFragments(true);
    if (!p.Get_UseEMGForTOF(b))
        p.Set_UseEMGForTOF(true);

    // The ranges are stored flat as start, end, start, end, so an odd count leaves a start without
    // its end. Having no ranges at all is accepted.
    std::vector<double> ranges;
    if (p.Get_ExclusionMassRanges(ranges) && ranges.size() % 2 != 0) {
        CQUORError::Log(7, "The exclusionMassRanges vector must have an even number of entries for "
                           "the start/end of "
                           "ranges");
        error = ODD_EXCLUSION_RANGES;
        return;
    }
    error = m_state = CQUORError::OK;
}

// ---- detection ----

void CQuilFinderImp::Detect(std::vector<double>* x, std::vector<double>* y, int& error) {
    // Runs one full detection on borrowed vectors. They must stay alive while the steps run, and
    // the pointers to them remain set after the return. The result is emptied before the work
    // starts, so a failed call does not show rows of an earlier spectrum.
    error = CQUORError::OK;
    if (x == nullptr || y == nullptr) {
        error = NULL_DATA;
        CQUORError::Log(9, "CQuilFinderImp::Detect: One of the pointers transmitted is NULL");
        return;
    }
    m_result.ClearResult();
    m_x = x;
    m_y = m_givenY = y;

    CCalibrator* cal = nullptr;
    if (!m_parameter.Get_Calibrator(cal) || cal == nullptr) {
        error = CALIBRATOR_MISSING;
        CQUORError::Log(9, "CQuilFinderImp::Detect: calibrator missing");
        return;
    }
    const int n = static_cast<int>(y->size());
    // The calibrator comes from the parameter set and may have served a spectrum of another
    // length, so its index range is set before any index is converted to a mass.
    cal->SetIndexLimits(0, n - 1);
    const double firstMass = MassOfIndex(*cal, 0);
    // Only the return code matters here. It tests whether the calibrator can convert a width of 1
    // at the first point, and a failure ends the call before the costly filtering.
    double indexWidth = 0.0;
    const int widthCode = cal->MassWidthToIndex(firstMass, 1.0, indexWidth);
    if (widthCode != CQUORError::OK) {
        error = widthCode;
        CQUORError::Log(7, "CQuilFinderImp::Detect: MassWidthToIndex failed");
        return;
    }

    const int kind = KindOfSpectrum();
    if (kind == 1 || kind == 2) {
        // Chemical-noise filtering works on a copy: the caller's intensities stay as given.
        CChemNoiseParameter chem;
        // No noise level: the detection does not read it.
        chem.Set_NoiseLevelWanted(false);
        // If either setter refuses its value, the filter is skipped without an error and the
        // detection goes on with the caller's intensities.
        if (chem.Set_DaAnalysisWidth(5) && chem.Set_Calibrator(*cal)) {
            int code = CQUORError::OK;
            {
                // The filter is gone before the plans' room is given back.
                CFilterBase filter(CFilterBase::CHEMICAL_NOISE_SMOOTH);
                filter.SetParameter(chem, code);
                if (code != CQUORError::OK) {
                    error = code;
                    return;
                }
                m_filteredY = *y;
                code = CQUORError::OK;
                filter.Filter(x, &m_filteredY, code);
            }
            // Code 1902 does not stop the detection: the filtered vector is used just as after a
            // clean run.
            if (code != CQUORError::OK && code != 1902) {
                error = code;
                return;
            }
            // From here the steps see the filtered intensities through m_y, while m_givenY still
            // names the caller's vector for the later switch back.
            m_y = &m_filteredY;
            if (s_releaseFilterPlans) {
                // The filter gave its plans back as it went; the candidate loop transforms
                // segments of other lengths. The free room inside the heap goes back to the
                // system too.
                CFFTPlan::DropUnheldPlans();
                malloc_trim(0);
            }
        }
    }

    // Set anew for each spectrum, because the last index depends on its length.
    m_parameter.Set_ToBaseline(n - 1);
    double endMass = 0.0;
    if (!m_parameter.Get_EndMass(endMass)) {
        endMass = MassOfIndex(*cal, n - 1);
        m_parameter.Set_EndMass(endMass);
    }
    double startMass = 0.0;
    const bool startSet = m_parameter.Get_StartMass(startMass);
    // Beginning above the limit is an error, reaching beyond it is not: a spectrum from 800 to
    // 8000 is annotated up to 6000, and one that starts at 6500 is refused. Exactly 6000 still
    // passes.
    if (firstMass > MASS_LIMIT || (startSet && startMass > MASS_LIMIT)) {
        error = ABOVE_6000_DA;
        return;
    }
    if (endMass > MASS_LIMIT) {
        endMass = MASS_LIMIT;
        m_parameter.Set_EndMass(endMass);
    }

    try {
        // The pointer is cleared right after the delete. If the allocation below throws, the
        // destructor then finds null instead of a freed address.
        delete m_inputData;
        m_inputData = nullptr;
        CPerioTab* table = nullptr;
        if (!m_parameter.Get_PerioTab(table) || table == nullptr) {
            error = NO_WORK_OBJECT;
            return;
        }
        m_inputData = new CQuilInputData(*table, *cal);
        // The baseline needs the new input record and has to be complete before the candidate
        // search, since DoQuilStd reads its curves for the result.
        m_abInitioBaseline.Set_Arrays(&m_parameter);
        const int code = m_abInitioBaseline.Do_AbInitioBaseline(*this);
        if (code != CQUORError::OK) {
            error = code;
            CQUORError::Log(7, "CQuilFinderImp:: Do_AbInitioBaseline failed");
            return;
        }
    } catch (...) {
        error = NO_WORK_OBJECT;
        return;
    }

    // The search works on point indices, so both masses are converted after the end mass was cut
    // to the limit. An unset start counts as mass 0.
    const int startIndex = IndexOfMass(*cal, startSet ? startMass : 0.0);
    const int endIndex = IndexOfMass(*cal, endMass);

    // A null pointer tells the step that the caller supplied no vector for the simulated peaks.
    std::vector<double>* simPeaks = nullptr;
    if (!m_parameter.Get_SimPeaks(simPeaks))
        simPeaks = nullptr;
    unsigned maxPeaks = 0;
    double relative = 0.0, threshSN = 0.0, minimum = 0.0, maximum = 0.0;
    m_parameter.Get_MaxNumberOfPeaks(maxPeaks);
    m_parameter.Get_RelativeThresholdBasePeak(relative);
    m_parameter.Get_ThreshSN(threshSN);
    m_parameter.Get_MinimumIntensity(minimum);
    m_parameter.Get_MaximumIntensity(maximum);
    const int code =
        m_detectPeaks.SetParameter(*this, simPeaks, static_cast<int>(maxPeaks), relative, threshSN,
                                   minimum, maximum, startIndex, endIndex);
    if (code != CQUORError::OK) {
        error = code;
        return;
    }

    std::vector<std::string> blocks;
    m_parameter.Get_BuildingBlockStrings(blocks);
    // Guarantees that the two accesses below stay inside the list, whatever the parameter set
    // returns.
    blocks.resize(std::max<size_t>(blocks.size(), 2));
    double isoDistLevel = 0.01;
    m_parameter.Get_IsoDistLevel(isoDistLevel);
    m_quilPeak.SetParameter(blocks[0], blocks[1], isoDistLevel);

    // The filtered intensities are released only after the search has returned and the result is
    // filled.
    error = DoQuilStd();
    ReleaseFilteredIntensities();
}

// Runs the candidate step and adds the curves to the result if wanted. The returned code is that
// of the search; the curves are added even when it reports a failure.
CQUORError::ERRORCODES CQuilFinderImp::DoQuilStd() {
    m_result.ClearResult();
    const CQUORError::ERRORCODES code = m_detectPeaks.Do_DetectPeaks(*this);
    bool additional = false;
    if (m_parameter.Get_AdditionalVectorsIntoResults(additional) && additional) {
        // Curves evaluated where read are evaluated here at every point for the result.
        auto series = [](const CCurveAtPoints& at) {
            std::vector<double> values(at.size());
            at.Fill(0, values.size(), values.data());
            return values;
        };
        const CCurveAtPoints& baseline = m_abInitioBaseline.BaselineAtPoints();
        const CCurveAtPoints& noise = m_abInitioBaseline.NoiseAtPoints();
        // The stored vectors are used only if both curves have one. If one is missing, both are
        // evaluated point by point.
        if (baseline.Stored() != nullptr && noise.Stored() != nullptr)
            m_result.SetResult(baseline.Stored(), noise.Stored(), m_detectPeaks.Get_SimPeaks());
        else
            m_result.SetResult(series(baseline), series(noise), m_detectPeaks.Get_SimPeaks());
    }
    return code;
}

// ---- one mass ----

void CQuilFinderImp::PreparePointDetect(std::vector<double>* x, std::vector<double>* y,
                                        int& error) {
    error = CQUORError::OK;
    if (x == nullptr || y == nullptr) {
        error = NULL_DATA;
        return;
    }
    try {
        // Both copies are complete before the old pair is deleted. If memory runs out, the
        // previous pair stays and x and y still belong together.
        auto cx = std::make_unique<std::vector<double>>(*x);
        auto cy = std::make_unique<std::vector<double>>(*y);
        delete m_preparedX;
        delete m_preparedY;
        m_preparedX = cx.release();
        m_preparedY = cy.release();
    } catch (...) {
        error = NO_WORK_OBJECT;
    }
}

// Searches a window around one mass and delivers the best matching row. False with an OK error
// means that nothing suitable was found, false with another code means a failure. True can still
// come with an error if the result object has the wrong class.
bool CQuilFinderImp::PointDetect(double mass, CResult& result, int& error) {
    error = CQUORError::OK;
    CCalibrator* cal = nullptr;
    if (!m_parameter.Get_Calibrator(cal)) {
        error = CALIBRATOR_MISSING;
        CQUORError::Log(9, "CQuilFinderImp::PointDetect: Calibrator missing");
        return false;
    }
    if (cal == nullptr || m_preparedX == nullptr || m_preparedY == nullptr) {
        error = NO_WORK_OBJECT;
        return false;
    }

    // Every exit restores what the window and the search changed.
    double savedThreshSN = 0.0;
    const bool threshSet = m_parameter.Get_ThreshSN(savedThreshSN);
    unsigned savedMaxPeaks = 0;
    const bool maxPeaksSet = m_parameter.Get_MaxNumberOfPeaks(savedMaxPeaks);
    double savedStart = 0.0, savedEnd = 0.0;
    bool restoreStart = false, restoreEnd = false;
    // The guard holds references, not copies, so restoreStart and restoreEnd count with the values
    // they have on leaving, although they are set long after the guard is built.
    struct Restore {
        CQuilFinderImp& imp;
        const bool& threshSet;
        const double& thresh;
        const bool& maxSet;
        const unsigned& maxPeaks;
        const bool& restoreStart;
        const double& start;
        const bool& restoreEnd;
        const double& end;
        ~Restore() {
            if (threshSet)
                imp.m_parameter.Set_ThreshSN(thresh);
            if (maxSet)
                imp.m_parameter.Set_MaxNumberOfPeaks(maxPeaks);
            if (restoreStart)
                imp.m_parameter.Set_StartMass(start);
            if (restoreEnd)
                imp.m_parameter.Set_EndMass(end);
            imp.m_x = imp.m_y = imp.m_givenY = nullptr; // they pointed at this call's copies
        }
    } restore{*this,        threshSet,  savedThreshSN, maxPeaksSet, savedMaxPeaks,
              restoreStart, savedStart, restoreEnd,    savedEnd};

    // The search runs with a threshold of at most 2.0 to get more candidates, but the selection
    // below still asks for the saved one. With 3.0 set, a row at 2.5 is found and then passed
    // over.
    if (threshSet && savedThreshSN > 2.0)
        m_parameter.Set_ThreshSN(2.0);
    if (maxPeaksSet)
        m_parameter.Set_MaxNumberOfPeaks(50);

    const int n = static_cast<int>(m_preparedY->size());
    cal->SetIndexLimits(0, n - 1);
    const double firstMass = MassOfIndex(*cal, 0);
    const double lastMass = MassOfIndex(*cal, n - 1);

    // The window begins 20 below the mass, or at the caller's start if that lies closer, but
    // leaves at least 8. For mass 1000, a start of 985 is used, while 995 is too close and gives
    // 980. The limits of the spectrum and the minimum of 10 are applied afterwards.
    double start = mass - 20.0;
    if (m_parameter.Get_StartMass(savedStart)) {
        start = std::max(savedStart, mass - 20.0);
        if (start > mass - 8.0)
            start = mass - 20.0;
    }
    const bool startWasSet = m_parameter.Get_StartMass(savedStart);
    if (start < firstMass)
        start = firstMass;
    if (start < 10.0)
        start = 10.0;
    if (start > lastMass)
        return false;
    // Raised only now, because the exit just above leaves the start mass unchanged.
    restoreStart = startWasSet;
    m_parameter.Set_StartMass(start);

    // The upper side mirrors the lower one: for mass 1000, a set end of 1012 is used, while 1005
    // is too close and gives 1020. The last point of the spectrum then caps it.
    double end = mass + 20.0;
    const bool endWasSet = m_parameter.Get_EndMass(savedEnd);
    if (endWasSet) {
        end = std::min(savedEnd, mass + 20.0);
        if (end < mass + 8.0)
            end = mass + 20.0;
    }
    if (end > lastMass)
        end = lastMass;
    restoreEnd = endWasSet;
    m_parameter.Set_EndMass(end);
    if (end - start < 2.0)
        return false;

    m_result.ClearResult();
    // Detect gets fresh copies, so the prepared vectors serve any number of further calls. The
    // copies die with this call, which is why the guard clears the borrowed pointers.
    std::vector<double> x = *m_preparedX, y = *m_preparedY;
    int code = CQUORError::OK;
    Detect(&x, &y, code);
    if (code != CQUORError::OK) {
        error = code;
        return false;
    }

    double best = -kNoMaximum;
    const tagQuilFinderResult* choice = nullptr;
    for (const tagQuilFinderResult& row : m_result.GetResultRef()) {
        // The count is cut to the shorter of the two vectors, so the loop cannot read past either.
        const int peaks = std::min<int>(
            row.m_nPatternPeaks, static_cast<int>(std::min(row.m_vPatternMasses.size(),
                                                           row.m_vPatternIntensities.size())));
        for (int i = 0; i < peaks; ++i) {
            // Written as a negated comparison so that a mass that is not a number is skipped too.
            if (!(std::fabs(row.m_vPatternMasses[static_cast<size_t>(i)] - mass) < 0.6))
                continue;
            const double q = row.m_vPatternIntensities[static_cast<size_t>(i)];
            // The first peak of a pattern competes with eight times its intensity: 20 there beats
            // a best of 100 from a later peak, because 160 is larger. The value kept in best is
            // the plain intensity.
            const bool stronger = (i > 0 && q > best) || (i == 0 && 8.0 * q > best);
            if (stronger && row.md_SNRatio >= savedThreshSN) {
                choice = &row;
                best = q;
            }
        }
    }
    if (choice == nullptr)
        return false;

    // Only the chosen row is delivered; m_result keeps all rows of the window until the next
    // detection.
    CQuilResult chosen;
    chosen.push_back_PeakItem(*choice);
    Deliver(chosen, result, error, "Wrong result class given to CQuilFinderImp::PointDetect");
    return true;
}

// ---- result ----

void CQuilFinderImp::Deliver(const CQuilResult& from, CResult& to, int& error, const char* trace) {
    // The class ID decides which cast is valid, and the assignment converts the rows. An object of
    // another class stays untouched. The error is written only in that case, so on success the
    // caller's value remains.
    switch (to.GetClassID()) {
    case CResult::PEAKFINDER_RESULT:
        static_cast<CPeakFinderResult&>(to) = from;
        break;
    case CResult::QUIL_RESULT:
        static_cast<CQuilResult&>(to) = from;
        break;
    default:
        error = WRONG_RESULT_CLASS;
        CQUORError::Log(9, trace);
        break;
    }
}

void CQuilFinderImp::GetResult(CResult& result, int& error) {
    Deliver(m_result, result, error, "Wrong result class given to CQuilFinderImp::GetResult");
}

} // namespace VEXA::QUOR
