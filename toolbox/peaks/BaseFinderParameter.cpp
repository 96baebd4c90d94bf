/*
 * Stores the settings shared by the peak finders as pairs of a value and a validity flag, and
 * copies them between parameter sets. Setters raise the flag, getters hand the value out only
 * while it is raised, and invalidating lowers the flags without wiping the numbers. The calibrator
 * is the one setting held by pointer: each set owns its own heap copy, so every path that replaces
 * it must delete the old one. The helpers at the end serve derived finders that also keep a noise
 * function, a baseline filter or a varying peak width.
 */
#include "toolbox/peaks/BaseFinderParameter.h"
#include "toolbox/numerics/BaseLineParameter.h"
#include "toolbox/numerics/Function.h"

#include <cmath>

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

CBaseFinderParameter::CBaseFinderParameter() {
    // Virtual calls do not reach derived classes from a constructor; the qualified name makes that
    // explicit. The delete inside relies on the null initializer of m_calibrator.
    CBaseFinderParameter::InvalidateParameter();
}

CBaseFinderParameter::CBaseFinderParameter(const CBaseFinderParameter& other) : CParameter() {
    // Start from a null calibrator and cleared flags, then let SetVariables make a separate
    // calibrator copy; sharing the pointer would delete it twice.
    CBaseFinderParameter::InvalidateParameter();
    SetVariables(other);
}

CBaseFinderParameter::~CBaseFinderParameter() {
    delete m_calibrator;
}

CBaseFinderParameter& CBaseFinderParameter::operator=(const CBaseFinderParameter& other) {
    if (this != &other)
        SetVariables(other);
    return *this;
}

// Only flags are lowered, so old numbers stay in the fields, out of the getters' reach. The three
// switches on the last line have no flag and go back to false, because their getters always report
// them.
void CBaseFinderParameter::InvalidateParameter() {
    delete m_calibrator;
    m_calibrator = nullptr;
    m_calibratorSet = m_threshSNSet = m_startMassSet = m_endMassSet = m_peakWidthSet = false;
    m_minimumIntensitySet = m_maximumIntensitySet = m_noiseSet = false;
    m_traplinAnalyticalNoiseSet = m_traplinElectronicNoiseSet = false;
    m_traplinAcqParameterSet = m_maxNumberOfPeaksSet = m_maxNumberOfPeaksCriteriaSet = false;
    m_relativeThresholdBasePeakSet = m_centroidPercentSet = false;
    m_centroidMultiplePeaks = m_considerValleys = m_limitCentroidWidth = false;
}

void CBaseFinderParameter::SetVariables(const CBaseFinderParameter& other) {
    // Copy first, then replace, so that a failed copy leaves this set as it was.
    CCalibrator* calibrator = (other.m_calibratorSet && other.m_calibrator)
                                  ? new CCalibrator(*other.m_calibrator)
                                  : nullptr;
    delete m_calibrator;
    m_calibrator = calibrator;
    // Taken from the pointer rather than from the other flag, so a raised flag guarantees a
    // non-null calibrator.
    m_calibratorSet = calibrator != nullptr;

    // An unset value in the source also becomes unset here. If the other set has no peak width
    // while this one holds 0.2, the flag drops and 0.2 merely stays in the field.
    auto take = [](auto& value, bool& flag, const auto& otherValue, bool otherFlag) {
        flag = otherFlag;
        if (otherFlag)
            value = otherValue;
    };
    take(m_threshSN, m_threshSNSet, other.m_threshSN, other.m_threshSNSet);
    take(m_peakWidth, m_peakWidthSet, other.m_peakWidth, other.m_peakWidthSet);
    take(m_startMass, m_startMassSet, other.m_startMass, other.m_startMassSet);
    take(m_endMass, m_endMassSet, other.m_endMass, other.m_endMassSet);
    take(m_minimumIntensity, m_minimumIntensitySet, other.m_minimumIntensity,
         other.m_minimumIntensitySet);
    take(m_maximumIntensity, m_maximumIntensitySet, other.m_maximumIntensity,
         other.m_maximumIntensitySet);
    take(m_noise, m_noiseSet, other.m_noise, other.m_noiseSet);
    take(m_traplinAnalyticalNoise, m_traplinAnalyticalNoiseSet, other.m_traplinAnalyticalNoise,
         other.m_traplinAnalyticalNoiseSet);
    take(m_traplinElectronicNoise, m_traplinElectronicNoiseSet, other.m_traplinElectronicNoise,
         other.m_traplinElectronicNoiseSet);
    take(m_maxNumberOfPeaks, m_maxNumberOfPeaksSet, other.m_maxNumberOfPeaks,
         other.m_maxNumberOfPeaksSet);
    take(m_relativeThresholdBasePeak, m_relativeThresholdBasePeakSet,
         other.m_relativeThresholdBasePeak, other.m_relativeThresholdBasePeakSet);
    take(m_centroidPercent, m_centroidPercentSet, other.m_centroidPercent,
         other.m_centroidPercentSet);
    take(m_maxNumberOfPeaksCriteria, m_maxNumberOfPeaksCriteriaSet,
         other.m_maxNumberOfPeaksCriteria, other.m_maxNumberOfPeaksCriteriaSet);
    take(m_traplinAcqParameter, m_traplinAcqParameterSet, other.m_traplinAcqParameter,
         other.m_traplinAcqParameterSet);
    m_centroidMultiplePeaks = other.m_centroidMultiplePeaks;
    m_considerValleys = other.m_considerValleys;
    m_limitCentroidWidth = other.m_limitCentroidWidth;
}

void CBaseFinderParameter::Set_Calibrator(const CCalibrator& calibrator) {
    // Copy before deleting: the argument may be the very calibrator held here, since
    // Get_Calibrator hands out that pointer. A copy that throws also leaves the old one in place.
    CCalibrator* copy = new CCalibrator(calibrator);
    delete m_calibrator;
    m_calibrator = copy;
    m_calibratorSet = true;
}

// Defines a setter and getter pair. The flag's name is pasted from the field's, m_threshSN giving
// m_threshSNSet, so a new field needs a flag named that way. An unset value leaves the caller's
// variable untouched, which lets callers preload a default.
#define QUOR_FINDER_VALUE(NAME, TYPE, FIELD)                                                       \
    void CBaseFinderParameter::Set_##NAME(TYPE value) {                                            \
        FIELD = value;                                                                             \
        FIELD##Set = true;                                                                         \
    }                                                                                              \
    bool CBaseFinderParameter::Get_##NAME(TYPE& value) const {                                     \
        if (FIELD##Set)                                                                            \
            value = FIELD;                                                                         \
        return FIELD##Set;                                                                         \
    }

QUOR_FINDER_VALUE(ThreshSN, double, m_threshSN)
QUOR_FINDER_VALUE(PeakWidth, double, m_peakWidth)
QUOR_FINDER_VALUE(StartMass, double, m_startMass)
QUOR_FINDER_VALUE(EndMass, double, m_endMass)
QUOR_FINDER_VALUE(MinimumIntensity, double, m_minimumIntensity)
QUOR_FINDER_VALUE(MaximumIntensity, double, m_maximumIntensity)
QUOR_FINDER_VALUE(TraplinAnalyticalNoise, double, m_traplinAnalyticalNoise)
QUOR_FINDER_VALUE(TraplinElectronicNoise, double, m_traplinElectronicNoise)
QUOR_FINDER_VALUE(MaxNumberOfPeaks, unsigned, m_maxNumberOfPeaks)
QUOR_FINDER_VALUE(RelativeThresholdBasePeak, double, m_relativeThresholdBasePeak)
QUOR_FINDER_VALUE(CentroidPercent, double, m_centroidPercent)
QUOR_FINDER_VALUE(MaxNumberOfPeaksCriteria, ENUM_SORTCRITERIA, m_maxNumberOfPeaksCriteria)
#undef QUOR_FINDER_VALUE

void CBaseFinderParameter::Set_Noise(double noise) {
    // This setter is virtual, but SetVariables writes m_noise directly, so an override does not
    // run when settings are copied.
    m_noise = noise;
    m_noiseSet = true;
}

bool CBaseFinderParameter::Get_Noise(double& value) const {
    if (m_noiseSet)
        value = m_noise;
    return m_noiseSet;
}

void CBaseFinderParameter::Unset_MaxNumberOfPeaks() {
    m_maxNumberOfPeaksSet = false;
    // The criterion goes with the count; otherwise a later Set_MaxNumberOfPeaks alone would bring
    // back the old ordering.
    m_maxNumberOfPeaksCriteriaSet = false;
}

void CBaseFinderParameter::Set_TraplinAcqParameter(const std::vector<double>& value) {
    m_traplinAcqParameter = value;
    m_traplinAcqParameterSet = true;
}

bool CBaseFinderParameter::Get_TraplinAcqParameter(std::vector<double>& value) const {
    if (m_traplinAcqParameterSet)
        value = m_traplinAcqParameter;
    return m_traplinAcqParameterSet;
}

// The pointer still belongs to this set: callers must not delete it, and it dangles once the
// calibrator is replaced, the set is invalidated or destroyed.
bool CBaseFinderParameter::Get_Calibrator(CCalibrator*& calibrator) const {
    if (m_calibratorSet)
        calibrator = m_calibrator;
    return m_calibratorSet;
}

bool CBaseFinderParameter::Get_CentroidMultiplePeaks(bool& value) const {
    // No validity flag exists for this switch, so the getter always writes and answers true; the
    // next two work alike.
    value = m_centroidMultiplePeaks;
    return true;
}

bool CBaseFinderParameter::Get_CentroidMultiplePeaksConsiderValleys(bool& value) const {
    value = m_considerValleys;
    return true;
}

bool CBaseFinderParameter::Get_LimitCentroidWidthToCutoffWidth(bool& value) const {
    value = m_limitCentroidWidth;
    return true;
}

bool CBaseFinderParameter::InitConstantNoise(CFunction& function, double noise) {
    int error = 0;
    // Minus and plus 2 to the power 1023: the same noise at every mass (the constant kind
    // takes one ordinate per support point).
    function.Init(CFunction::SPEC1D_CONST, {-8.98846567431158e307, 8.98846567431158e307},
                  {noise, noise}, error);
    // Init reports through its last argument, so this comparison is what tells the caller whether
    // the noise took.
    return error == CFunction::OK;
}

bool CBaseFinderParameter::CopyBaseLine(CBaseLineParameter*& member,
                                        const CBaseLineParameter* parameter) const {
    // The member must be null or own its object, and parameter must not be that same object, as it
    // is read after this delete. Nulling the member keeps it from dangling should Copy throw.
    delete member;
    member = nullptr;
    if (parameter == nullptr)
        return false;
    member = static_cast<CBaseLineParameter*>(parameter->Copy());
    CCalibrator* own = nullptr;
    CCalibrator* theirs = nullptr;
    // A calibrator that came with the baseline parameters wins; this set's is only the fallback.
    // The pointer in theirs is never used, just the answer.
    if (Get_Calibrator(own) && !member->Get_Calibrator(theirs))
        member->Set_Calibrator(*own);
    return true;
}

bool CBaseFinderParameter::VaryingWidth(double w1, double w2, int n, double& first, double& second,
                                        int& segments) {
    // Widths 0.1 and 0.3 over 5 segments are written out and answer true, leaving the constant
    // width as it was. With n = 1 the same widths set the constant 0.1 and answer false, and the
    // three outputs stay untouched, so callers must check the answer before reading them.
    if (w1 != w2 && n > 1) {
        first = std::fabs(w1);
        second = std::fabs(w2);
        segments = n;
        return true;
    }
    Set_PeakWidth(w1);
    return false;
}

} // namespace VEXA::QUOR
