/*
 * Holds the constants of each calibration law, one class per kind of instrument, and decides
 * whether they can be used. SetVariables copies an object field by field, and CheckCalibData runs
 * the base check first, then tests for usable scales and finite numbers. The PSD, TOF/TOF and
 * orthogonal TOF classes also derive working coefficients from stored inputs, so their setters
 * store the inputs first and recompute afterwards. Those derived values are what the checks look
 * at, while the inputs stay available for a later recomputation.
 */
#include "toolbox/calibration/CalibrationConstants.h"

#include "toolbox/calibration/CalibStatus.h"

#include <cmath>

namespace VEXA::QUOR {

namespace {

// The validity threshold of the checks: the double nearest to 1e-12.
constexpr double kTiny = 1e-12;

// A constants object holding NaN or an infinity would pass the ordering tests below
// (every comparison with NaN is false), and the conversions would then spread it.
bool AllFinite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// An empty list counts as finite, so callers that need coefficients test the size as well.
bool AllFinite(const std::vector<double>& values) {
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Shared by the TOF, PSD and TOF/TOF checks. A delay of zero is allowed, but the timebase must
// reach kTiny. The coefficients are tested only for being finite; their relative sizes are left to
// the TOF class's own check.
bool TofAxisInvalid(const CTOFCalibrationConstants& tof) {
    return tof.m_delay < 0.0 || tof.m_timebase < kTiny ||
           !AllFinite({tof.m_delay, tof.m_timebase, tof.c0, tof.c1, tof.c2});
}

// Range ends arrive as int but are stored as double. Adding 0.5 before the truncating cast gives
// the nearest integer for values from zero up: 41.9999 becomes 42, where a bare cast would give
// 41.
int RangeValue(double stored) {
    return static_cast<int>(stored + 0.5);
}

} // namespace

// The derived checks call this first and return its code at once on failure, so an object without
// a class is rejected before its numbers are looked at.
CQUORError::ERRORCODES CCalibrationConstants::CheckCalibData() const {
    return GetClassID() == NONE ? CalibStatus::INVALID : CQUORError::OK;
}

// ---- TOF ----

void CTOFCalibrationConstants::SetVariables(const CTOFCalibrationConstants& other) {
    // The base part has to be copied explicitly, here and in the other SetVariables methods. A
    // field added to a class must be added to its SetVariables too, or the target keeps its old
    // value.
    CCalibrationConstants::SetVariables(other);
    m_delay = other.m_delay;
    m_timebase = other.m_timebase;
    c0 = other.c0;
    c1 = other.c1;
    c2 = other.c2;
}

CQUORError::ERRORCODES CTOFCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    if (TofAxisInvalid(*this))
        result = CalibStatus::INVALID;
    // The linear term must dominate: with c1 = 2, a c0 of -2 passes and one of -3 fails. A NaN
    // slips through these comparisons, but TofAxisInvalid has already set INVALID for it, and
    // nothing below resets the result.
    if (c1 < kTiny || std::fabs(c0) > c1 || std::fabs(c2) > c1)
        result = CalibStatus::INVALID;
    return result;
}

// ---- ion trap ----

void CTraplinCalibrationConstants::SetVariables(const CTraplinCalibrationConstants& other) {
    CCalibrationConstants::SetVariables(other);
    c0 = other.c0;
    c1 = other.c1;
    c2 = other.c2;
    m_indexOffset = other.m_indexOffset;
    m_indexPerRaw = other.m_indexPerRaw;
}

CQUORError::ERRORCODES CTraplinCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    // Only the two scale factors, c1 and m_indexPerRaw, must be positive, and the offset may be
    // zero. c0 and c2 may have either sign as long as they are finite.
    if (m_indexOffset < 0.0 || m_indexPerRaw < kTiny || c1 < kTiny ||
        !AllFinite({c0, c1, c2, m_indexOffset, m_indexPerRaw}))
        return CalibStatus::INVALID;
    return CQUORError::OK;
}

// ---- ICR ----

void CICRCalibrationConstants::SetVariables(const CICRCalibrationConstants& other) {
    CCalibrationConstants::SetVariables(other);
    c0 = other.c0;
    c1 = other.c1;
    c2 = other.c2;
    m_otherRoot = other.m_otherRoot;
    m_numPoints = other.m_numPoints;
    m_rawFromZero = other.m_rawFromZero;
    m_rawStart = other.m_rawStart;
    m_rawSpan = other.m_rawSpan;
}

CQUORError::ERRORCODES CICRCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    // Finite numbers are the only demand here, with no sign or size required, so a c1 of zero
    // passes. m_otherRoot, m_numPoints and m_rawFromZero are not tested.
    return AllFinite({c0, c1, c2, m_rawStart, m_rawSpan}) ? CQUORError::OK : CalibStatus::INVALID;
}

// ---- linear ----

void CLinearCalibrationConstants::SetVariables(const CLinearCalibrationConstants& other) {
    CCalibrationConstants::SetVariables(other);
    c0 = other.c0;
    c1 = other.c1;
}

CQUORError::ERRORCODES CLinearCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    // Unlike the ion trap's, this c0 must not be negative; zero is accepted.
    if (c1 < kTiny || c0 < 0.0 || !AllFinite({c0, c1}))
        return CalibStatus::INVALID;
    return CQUORError::OK;
}

// ---- PSD ----

void CPSDCalibrationConstants::SetVariables(const CPSDCalibrationConstants& other) {
    CCalibrationConstants::SetVariables(other);
    m_tofConstants = other.m_tofConstants;
    m_psdMode = other.m_psdMode;
    m_uReference = other.m_uReference;
    m_uSegment = other.m_uSegment;
    m_mParent = other.m_mParent;
    m_mCalParent = other.m_mCalParent;
    m_rangeFirst = other.m_rangeFirst;
    m_rangeLast = other.m_rangeLast;
    m_coefficients = other.m_coefficients;
    m_psdCoefficients = other.m_psdCoefficients;
    m_spcCoefficients = other.m_spcCoefficients;
    m_ocpCoefficients = other.m_ocpCoefficients;
}

CQUORError::ERRORCODES CPSDCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    // A bad axis is only noted here and returned at the end; the tests in between can add a
    // failure but cannot clear this one.
    if (TofAxisInvalid(m_tofConstants))
        result = CalibStatus::INVALID;
    if (m_coefficients.size() < 2 || m_psdMode <= 0)
        return CalibStatus::INVALID;
    // The calibration parent mass must be positive only in the SPCOCP mode, the one that divides
    // by it, though the test below wants it finite in every mode. A range whose two ends are equal
    // is valid.
    if (m_mParent < kTiny || (m_psdMode == PSD_MODE_SPCOCP && m_mCalParent < kTiny) ||
        m_rangeLast < m_rangeFirst || m_uReference < kTiny || m_uSegment < kTiny)
        return CalibStatus::INVALID;
    if (!AllFinite(
            {m_uReference, m_uSegment, m_mParent, m_mCalParent, m_rangeFirst, m_rangeLast}) ||
        !AllFinite(m_coefficients))
        return CalibStatus::INVALID;
    return result;
}

void CPSDCalibrationConstants::StoreCommon(const CTOFCalibrationConstants& tof, double uReference,
                                           double uSegment, double mParent, int first, int last) {
    // Must run before ComputeMode1 or ComputeMode2, which take the masses and voltages from the
    // members and not from arguments.
    m_tofConstants = tof;
    m_uReference = uReference;
    m_uSegment = uSegment;
    m_mParent = mParent;
    m_rangeFirst = first;
    m_rangeLast = last;
}

void CPSDCalibrationConstants::Init(const CTOFCalibrationConstants& tof, double uReference,
                                    double uSegment, double mParent, int first, int last) {
    m_psdMode = PSD_MODE_SCALING;
    StoreCommon(tof, uReference, uSegment, mParent, first, last);
    // Only the third coefficient is set, for example {0, 0, 0.5} for a segment of 14 and a
    // reference of 28. With a zero or negative reference or parent mass, m_coefficients keeps its
    // former content and CheckCalibData reports INVALID because of the stored value.
    if (uReference > kTiny && mParent > kTiny)
        m_coefficients = {0.0, 0.0, uSegment / uReference};
}

void CPSDCalibrationConstants::Init(const CTOFCalibrationConstants& tof,
                                    const std::vector<double>& psdCoefficients, double uReference,
                                    double uSegment, double mParent, int first, int last) {
    m_psdMode = PSD_MODE_PSD;
    StoreCommon(tof, uReference, uSegment, mParent, first, last);
    m_psdCoefficients = psdCoefficients;
    // ComputeMode1 divides by the reference, hence the guard. The inputs are stored even when it
    // fails, so CheckCalibData can see them.
    if (uReference > kTiny && mParent > kTiny)
        ComputeMode1();
}

void CPSDCalibrationConstants::Init(const CTOFCalibrationConstants& tof,
                                    const std::vector<double>& spc, const std::vector<double>& ocp,
                                    double uReference, double uSegment, double mParent,
                                    double mCalParent, int first, int last) {
    // Unlike the other two forms, this one returns before storing anything, so an unusable mass or
    // segment leaves the object's mode, inputs and coefficients as they were. The reference is not
    // tested because ComputeMode2 only compares it and does not divide by it.
    if (mCalParent < kTiny || mParent < kTiny || uSegment < kTiny)
        return;
    m_psdMode = PSD_MODE_SPCOCP;
    StoreCommon(tof, uReference, uSegment, mParent, first, last);
    m_spcCoefficients = spc;
    m_ocpCoefficients = ocp;
    m_mCalParent = mCalParent;
    ComputeMode2();
}

// Scales coefficient i by r^(1 - i/2) and by the segment value. With r = 4 and a segment of 10,
// coefficients {1, 1, 1, 1} become {40, 20, 10, 5}. The third does not depend on the parent mass,
// as its exponent is zero.
void CPSDCalibrationConstants::ComputeMode1() {
    const double r = m_mParent / m_uReference;
    const size_t n = m_psdCoefficients.size();
    m_coefficients.assign(n, 0.0);
    for (size_t i = 0; i < n; ++i)
        m_coefficients[i] =
            std::pow(r, 1.0 - static_cast<double>(i) / 2.0) * m_psdCoefficients[i] * m_uSegment;
}

// Scales the SPC coefficients like ComputeMode1, but relative to the calibration parent, and
// replaces the segment value by f, which carries the OCP correction.
void CPSDCalibrationConstants::ComputeMode2() {
    const size_t n = m_spcCoefficients.size();
    m_coefficients.assign(n, 0.0);
    double h = 0.0;
    // A segment equal to the reference needs no correction, so h stays zero and the OCP
    // coefficients have no effect. Otherwise they form a polynomial in the square root of 1000
    // times the segment: for a segment of 2.5 the root is 50, so OCP coefficients {10, 2} give 10
    // + 100 = 110, h = 0.11 and f = 2.61.
    if (std::fabs(m_uSegment - m_uReference) > 1e-10) {
        double sum = 0.0;
        for (size_t j = 0; j < m_ocpCoefficients.size(); ++j)
            sum +=
                m_ocpCoefficients[j] * std::pow(1000.0 * m_uSegment, static_cast<double>(j) / 2.0);
        h = 0.001 * sum;
    }
    const double f = m_uSegment + h;
    const double r = m_mParent / m_mCalParent;
    for (size_t i = 0; i < n; ++i)
        m_coefficients[i] =
            std::pow(r, 1.0 - static_cast<double>(i) / 2.0) * m_spcCoefficients[i] * f;
}

void CPSDCalibrationConstants::Set_PSDCoefficients(const std::vector<double>& coefficients) {
    // Init takes its lists and TOF constants by reference and assigns them to the members, so it
    // is given copies that do not alias what it overwrites. The object ends in the PSD mode
    // whatever mode it had before.
    const std::vector<double> copy = coefficients;
    Init(CTOFCalibrationConstants(m_tofConstants), copy, m_uReference, m_uSegment, m_mParent,
         RangeValue(m_rangeFirst), RangeValue(m_rangeLast));
}

void CPSDCalibrationConstants::Set_SPCOCPCoefficients(const std::vector<double>& spc,
                                                      const std::vector<double>& ocp,
                                                      double mCalParent) {
    // Mode, lists and calibration parent are stored ahead of Init, so they change even when Init
    // returns early. In that case m_coefficients still holds its former values.
    m_psdMode = PSD_MODE_SPCOCP;
    m_spcCoefficients = spc;
    m_ocpCoefficients = ocp;
    m_mCalParent = mCalParent;
    const std::vector<double> spcCopy = m_spcCoefficients, ocpCopy = m_ocpCoefficients;
    Init(CTOFCalibrationConstants(m_tofConstants), spcCopy, ocpCopy, m_uReference, m_uSegment,
         m_mParent, m_mCalParent, RangeValue(m_rangeFirst), RangeValue(m_rangeLast));
}

// Goes through Init again so that the working coefficients follow the new segment. Modes other
// than PSD and SPCOCP match no branch, and the object stays unchanged.
void CPSDCalibrationConstants::Set_USegment(double uSegment) {
    const CTOFCalibrationConstants tof(m_tofConstants);
    if (m_psdMode == PSD_MODE_PSD) {
        const std::vector<double> psd = m_psdCoefficients;
        Init(tof, psd, m_uReference, uSegment, m_mParent, RangeValue(m_rangeFirst),
             RangeValue(m_rangeLast));
    } else if (m_psdMode == PSD_MODE_SPCOCP) {
        const std::vector<double> spc = m_spcCoefficients, ocp = m_ocpCoefficients;
        Init(tof, spc, ocp, m_uReference, uSegment, m_mParent, m_mCalParent,
             RangeValue(m_rangeFirst), RangeValue(m_rangeLast));
    }
}

// A parent mass below kTiny is treated differently by the two modes. In the PSD mode it is stored
// and CheckCalibData then fails; in the SPCOCP mode Init returns first and the old mass stays.
void CPSDCalibrationConstants::Set_MParent(double mParent) {
    const CTOFCalibrationConstants tof(m_tofConstants);
    if (m_psdMode == PSD_MODE_PSD) {
        const std::vector<double> psd = m_psdCoefficients;
        Init(tof, psd, m_uReference, m_uSegment, mParent, RangeValue(m_rangeFirst),
             RangeValue(m_rangeLast));
    } else if (m_psdMode == PSD_MODE_SPCOCP) {
        const std::vector<double> spc = m_spcCoefficients, ocp = m_ocpCoefficients;
        Init(tof, spc, ocp, m_uReference, m_uSegment, mParent, m_mCalParent,
             RangeValue(m_rangeFirst), RangeValue(m_rangeLast));
    }
}

// Returns the inputs as they were given, not the derived m_coefficients. Neither Get_Data form
// looks at the mode, so callers should ask Get_PSDMode which of them applies.
void CPSDCalibrationConstants::Get_Data(CTOFCalibrationConstants& tof,
                                        std::vector<double>& psdCoefficients, double& uReference,
                                        double& uSegment, double& mParent, int& first,
                                        int& last) const {
    tof = m_tofConstants;
    psdCoefficients = m_psdCoefficients;
    uReference = m_uReference;
    uSegment = m_uSegment;
    mParent = m_mParent;
    first = RangeValue(m_rangeFirst);
    last = RangeValue(m_rangeLast);
}

void CPSDCalibrationConstants::Get_Data(CTOFCalibrationConstants& tof, std::vector<double>& spc,
                                        std::vector<double>& ocp, double& uReference,
                                        double& uSegment, double& mParent, double& mCalParent,
                                        int& first, int& last) const {
    tof = m_tofConstants;
    spc = m_spcCoefficients;
    ocp = m_ocpCoefficients;
    uReference = m_uReference;
    uSegment = m_uSegment;
    mParent = m_mParent;
    mCalParent = m_mCalParent;
    first = RangeValue(m_rangeFirst);
    last = RangeValue(m_rangeLast);
}

int32_t CPSDCalibrationConstants::Get_PSDMode() const {
    // A stored number outside the known modes is reported as PSD_MODE_NONE. This relies on
    // PSD_MODE_PSD and PSD_MODE_SCALING being the lowest and highest valid modes.
    return (m_psdMode >= PSD_MODE_PSD && m_psdMode <= PSD_MODE_SCALING) ? m_psdMode : PSD_MODE_NONE;
}

// ---- TOF/TOF ----

void CVREKCalibrationConstants::SetVariables(const CVREKCalibrationConstants& other) {
    // The scaled coefficients and both flags are copied along with the inputs, so the copy needs
    // no InitInternalData call.
    CCalibrationConstants::SetVariables(other);
    m_tofConstants = other.m_tofConstants;
    m_order = other.m_order;
    m_rangeFirst = other.m_rangeFirst;
    m_rangeLast = other.m_rangeLast;
    m_rangeUnset = other.m_rangeUnset;
    m_boundLo = other.m_boundLo;
    m_boundHi = other.m_boundHi;
    m_measTimeCorr = other.m_measTimeCorr;
    m_timeCorr = other.m_timeCorr;
    m_mCalParent = other.m_mCalParent;
    m_mParent = other.m_mParent;
    m_calibCoefficients = other.m_calibCoefficients;
    m_scaledCoefficients = other.m_scaledCoefficients;
    m_calibDataSet = other.m_calibDataSet;
    m_measDataSet = other.m_measDataSet;
}

CQUORError::ERRORCODES CVREKCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    if (TofAxisInvalid(m_tofConstants))
        result = CalibStatus::INVALID;
    // Both halves of the data must have arrived and the scaled coefficients must exist, at least
    // two of them. The range and the bounds are not part of the test.
    const bool complete =
        m_calibDataSet != 0 && m_measDataSet != 0 && m_scaledCoefficients.size() >= 2 &&
        m_order != 0 && m_mCalParent >= kTiny && m_mParent >= kTiny &&
        AllFinite({m_mCalParent, m_mParent, m_timeCorr}) && AllFinite(m_scaledCoefficients);
    return complete ? result : CalibStatus::INVALID;
}

void CVREKCalibrationConstants::InitInternalData() {
    // Each setter calls this method, and it does nothing until both halves are present, so they
    // may come in either order. Written as !(x > kTiny), the test also stops a NaN mass, which x <
    // kTiny would let through.
    if (m_calibDataSet != 1 || m_measDataSet != 1 || !(m_mParent > kTiny) ||
        !(m_mCalParent > kTiny))
        return;
    // An empty list wraps to the largest uint32_t here; the check still rejects such an object for
    // having fewer than two scaled coefficients.
    m_order = static_cast<uint32_t>(m_calibCoefficients.size()) - 1u;
    // Coefficient i is multiplied by s0 * q^i, where q is the fourth root of the inverse mass
    // ratio. For a calibration parent of 1600 and a parent of 100, s0 is 0.0625 and q is 2, so the
    // factors run 0.0625, 0.125, 0.25.
    const double s0 = std::fabs(m_mParent / m_mCalParent);
    const double q = std::sqrt(std::sqrt(std::fabs(m_mCalParent / m_mParent)));
    m_scaledCoefficients.assign(m_calibCoefficients.size(), 0.0);
    // Carries q^i from one round to the next, starting at q^0 = 1.
    double qi = 1.0;
    for (size_t i = 0; i < m_calibCoefficients.size(); ++i) {
        m_scaledCoefficients[i] = m_calibCoefficients[i] * s0 * qi;
        qi *= q;
    }
}

void CVREKCalibrationConstants::Set_CalibData(const std::vector<double>& coefficients,
                                              double mCalParent, double boundLo, double boundHi) {
    m_calibCoefficients = coefficients;
    m_mCalParent = mCalParent;
    m_boundLo = boundLo;
    m_boundHi = boundHi;
    // The flag has to be set before InitInternalData, which tests it.
    m_calibDataSet = 1;
    InitInternalData();
}

void CVREKCalibrationConstants::Set_MeasData(const CTOFCalibrationConstants& tof, double mParent,
                                             double timeCorr, int first, int last) {
    m_tofConstants = tof;
    m_mParent = mParent;
    m_rangeFirst = first;
    m_rangeLast = last;
    m_measTimeCorr = timeCorr;
    m_timeCorr = timeCorr;
    // A range was given, so a mark left by an earlier call without one is cleared.
    m_rangeUnset = false;
    m_measDataSet = 1;
    InitInternalData();
}

void CVREKCalibrationConstants::Set_MeasData(const CTOFCalibrationConstants& tof, double mParent,
                                             double timeCorr) {
    Set_MeasData(tof, mParent, timeCorr, 0, 0);
    // Has to follow the call above, which clears the flag. It tells the placeholder range 0 to 0
    // from one that was really given.
    m_rangeUnset = true;
}

void CVREKCalibrationConstants::Set_Data(const std::vector<double>& coefficients, double mCalParent,
                                         double boundLo, double boundHi,
                                         const CTOFCalibrationConstants& tof, double mParent,
                                         double timeCorr, int first, int last) {
    // On an object already holding measurement data, this call scales with the old parent mass;
    // the next one scales again with the new mass, so the intermediate result does not last.
    Set_CalibData(coefficients, mCalParent, boundLo, boundHi);
    Set_MeasData(tof, mParent, timeCorr, first, last);
}

void CVREKCalibrationConstants::Set_Data(const std::vector<double>& coefficients, double mCalParent,
                                         double boundLo, double boundHi,
                                         const CTOFCalibrationConstants& tof, double mParent,
                                         double timeCorr) {
    Set_CalibData(coefficients, mCalParent, boundLo, boundHi);
    Set_MeasData(tof, mParent, timeCorr);
}

void CVREKCalibrationConstants::Get_CalibData(CTOFCalibrationConstants& tof,
                                              std::vector<double>& coefficients,
                                              double& mCalParent) const {
    tof = m_tofConstants;
    // These are the coefficients as passed to Set_CalibData, not the scaled ones. The TOF
    // constants beside them come from Set_MeasData.
    coefficients = m_calibCoefficients;
    mCalParent = m_mCalParent;
}

void CVREKCalibrationConstants::Get_CalibData(CTOFCalibrationConstants& tof,
                                              std::vector<double>& coefficients, double& mCalParent,
                                              double& boundLo, double& boundHi) const {
    Get_CalibData(tof, coefficients, mCalParent);
    boundLo = m_boundLo;
    boundHi = m_boundHi;
}

// ---- orthogonal TOF ----

void CZentoqCalibrationConstants::SetVariables(const CZentoqCalibrationConstants& other) {
    CCalibrationConstants::SetVariables(other);
    m_zentoqMode = other.m_zentoqMode;
    m_tofConstants = other.m_tofConstants;
    m_temperature = other.m_temperature;
    m_refTemperature = other.m_refTemperature;
    m_tempCoefficient = other.m_tempCoefficient;
    m_rawC0 = other.m_rawC0;
    m_rawC1 = other.m_rawC1;
    m_rawC2 = other.m_rawC2;
    m_tempCorrected = other.m_tempCorrected;
}

CQUORError::ERRORCODES CZentoqCalibrationConstants::CheckCalibData() const {
    CQUORError::ERRORCODES result = CCalibrationConstants::CheckCalibData();
    if (result != CQUORError::OK)
        return result;
    // The embedded TOF constants decide alone, including the rule that c1 dominates; the
    // temperatures are not tested.
    return m_tofConstants.CheckCalibData();
}

// The coefficient counts in millionths per degree: 30 against a reference of 20 with a coefficient
// of 50 gives 1.0005. Callers divide by the factor, so one too close to zero, or NaN, is returned
// as 0.0, which they take as "no correction".
double CZentoqCalibrationConstants::CorrectionFactor() const {
    const double f = (m_temperature - m_refTemperature) * m_tempCoefficient * 1e-6 + 1.0;
    return std::fabs(f) > 1e-8 ? f : 0.0;
}

void CZentoqCalibrationConstants::Init(const CTOFCalibrationConstants& tof, bool alreadyCorrected,
                                       ENUM_ZENTOQ_MODE mode, double temperature,
                                       double refTemperature, double tempCoefficient) {
    m_tofConstants = tof;
    m_temperature = temperature;
    m_refTemperature = refTemperature;
    m_tempCoefficient = tempCoefficient;
    m_rawC0 = tof.c0;
    m_rawC1 = tof.c1;
    m_rawC2 = tof.c2;
    m_tempCorrected = alreadyCorrected;
    m_zentoqMode = mode;
    const double f = CorrectionFactor();
    // Constants that arrive corrected are turned back to obtain the raw values: with f = 1.0005, a
    // c1 of 2001 gives a raw c1 of 2000. This is the inverse of TempCorrection, and c0 takes no
    // part in either.
    if (alreadyCorrected && mode == ZENTOQ_MODE_TEMPERATURE && f != 0.0) {
        m_rawC1 = m_rawC1 / f;
        m_rawC2 = m_rawC2 * f;
    }
    // Does nothing for constants that arrived corrected, because m_tempCorrected is already set.
    TempCorrection();
}

void CZentoqCalibrationConstants::TempCorrection() {
    const double f = CorrectionFactor();
    // The flag keeps the factor from being applied twice when the method is called again. The raw
    // copies are left alone, so the uncorrected values remain available.
    if (!m_tempCorrected && m_zentoqMode == ZENTOQ_MODE_TEMPERATURE && f != 0.0) {
        m_tofConstants.c1 *= f;
        m_tofConstants.c2 /= f;
        m_tempCorrected = true;
    }
}

// ---- high-precision data ----

CWQHData::CWQHData(const std::vector<double>& coefficients, double c2In, double c0In,
                   double minMassIn, double maxMassIn, bool use)
    : vCoeff(coefficients), c2(c2In), c0(c0In), minMass(minMassIn), maxMass(maxMassIn), bUse(use) {
    // Without coefficients there is nothing to apply, so use is switched off whatever the caller
    // asked for. Otherwise the order is one less than the count: three coefficients give order 2.
    if (vCoeff.empty()) {
        Order = 0;
        bUse = false;
    } else {
        Order = static_cast<uint32_t>(vCoeff.size() - 1);
    }
}

void CWQHData::SetWQHUse(bool use) {
    // The flag must be set before the check, since CheckCalibData returns OK for data not in use.
    // If the data fail, the flag is taken back without an error code, so callers have to read it
    // to learn the outcome.
    bUse = use;
    if (use && CheckCalibData() != CQUORError::OK)
        bUse = false;
}

CQUORError::ERRORCODES CWQHData::CheckCalibData() const {
    if (!bUse)
        return CQUORError::OK;
    // The range test is written so that a NaN at either end fails it. Equal ends pass, and c2 and
    // c0 are not tested.
    if (!vCoeff.empty() && maxMass >= minMass && AllFinite(vCoeff))
        return CQUORError::OK;
    return CalibStatus::INVALID;
}

void CWQHData::Get_Data(uint32_t& order, std::vector<double>& coefficients, double& c2Out,
                        double& c0Out, double& minMassOut, double& maxMassOut, bool& useOut) const {
    order = Order;
    coefficients = vCoeff;
    c2Out = c2;
    c0Out = c0;
    minMassOut = minMass;
    maxMassOut = maxMass;
    useOut = bUse;
}

} // namespace VEXA::QUOR
