/*
 * Implements how parameter sets are cleared, copied and assigned, level by level along their class
 * chain. Each level first calls the one above it and then treats its own values, so one call on a
 * concrete set covers the whole object. The base level also owns a private copy of the calibrator,
 * whose pointer is non-null exactly when its flag is true. Assignment clears all levels first and
 * then copies those that both sides share.
 */
#include "toolbox/numerics/FilterParameter.h"

#include "toolbox/calibration/Calibrator.h"

namespace VEXA::QUOR {

// ---- CBaseFilterParameter ----

CBaseFilterParameter::CBaseFilterParameter() {
    // Virtual dispatch does not reach derived classes during construction, so each concrete
    // constructor calls the version of its own level again.
    CBaseFilterParameter::InvalidateParameter();
}

CBaseFilterParameter::CBaseFilterParameter(const CBaseFilterParameter& other) : CParameter() {
    CBaseFilterParameter::InvalidateParameter();
    SetVariables(other);
}

CBaseFilterParameter::~CBaseFilterParameter() {
    delete m_calibrator;
}

// Runs more than once while a concrete set is built, so the pointer must be reset after the
// delete; otherwise the next run would delete it twice.
void CBaseFilterParameter::InvalidateParameter() {
    delete m_calibrator;
    m_calibrator = nullptr;
    m_calibratorValid = false;
    m_startMass.Clear();
    m_endMass.Clear();
}

void CBaseFilterParameter::SetVariables(const CBaseFilterParameter& other) {
    m_startMass = other.m_startMass;
    m_endMass = other.m_endMass;
    // The copy is made before the old calibrator is deleted, so an exception from new leaves the
    // old one intact. The two masses have been taken over by then.
    CCalibrator* copy = (other.m_calibratorValid && other.m_calibrator)
                            ? new CCalibrator(*other.m_calibrator)
                            : nullptr;
    delete m_calibrator;
    m_calibrator = copy;
    m_calibratorValid = copy != nullptr;
}

// Zero is accepted, a negative mass is refused. NaN is refused too, because its comparison with
// 0.0 is false.
bool CBaseFilterParameter::Set_StartMass(double mass) {
    return m_startMass.Set(mass, mass >= 0.0);
}

bool CBaseFilterParameter::Set_EndMass(double mass) {
    return m_endMass.Set(mass, mass >= 0.0);
}

// Stores a copy, so the caller keeps its own calibrator. Copying before the delete also allows
// passing the calibrator that this set already holds.
bool CBaseFilterParameter::Set_Calibrator(const CCalibrator& calibrator) {
    if (calibrator.GetStrategyID() == CCalibrator::STRATEGY_NONE)
        return false;
    CCalibrator* copy = new CCalibrator(calibrator);
    delete m_calibrator;
    m_calibrator = copy;
    m_calibratorValid = true;
    return true;
}

// Hands out the owned object, not a copy: the caller must not delete it, and the pointer dies with
// the next accepted Set_Calibrator, assignment or destruction of the set.
bool CBaseFilterParameter::Get_Calibrator(CCalibrator*& calibrator) const {
    if (m_calibratorValid)
        calibrator = m_calibrator;
    return m_calibratorValid;
}

// ---- CSmoothingParameter ----

CBaseFilterParameter& CSmoothingParameter::operator=(const CBaseFilterParameter& other) {
    if (this == &other)
        return *this;
    // The call is virtual, so values of a derived class are cleared as well, while SetVariables
    // below copies only the base level. A set assigned from another class therefore ends with the
    // masses and calibrator of the source and its own values unset.
    InvalidateParameter(); // every level of the dynamic class
    SetVariables(other);
    return *this;
}

// ---- the concrete sets: invalidation and copy of their own level ----

#define QUOR_LEVEL(CLASS, INVALIDATE, COPY)                                                        \
    void CLASS::InvalidateParameter() {                                                            \
        CSmoothingParameter::InvalidateParameter();                                                \
        INVALIDATE                                                                                 \
    }                                                                                              \
    void CLASS::SetVariables(const CLASS& other) {                                                 \
        CSmoothingParameter::SetVariables(other);                                                  \
        COPY                                                                                       \
    }

// Each use defines both methods of one class. The second argument holds the statements that clear,
// the third those that copy; they may contain semicolons but no bare commas, which would split the
// argument. A value added to a class must be entered in both lists, or it is lost on copying or
// survives an invalidation.
QUOR_LEVEL(CSavitskyGolayParameter, m_cycles.Clear(); m_smoothingWidth.Clear();
           , m_cycles = other.m_cycles; m_smoothingWidth = other.m_smoothingWidth;)
QUOR_LEVEL(CGaussParameter, m_cycles.Clear(); m_sigmaWidth.Clear(); m_gaussWidth.Clear();
           , m_cycles = other.m_cycles; m_sigmaWidth = other.m_sigmaWidth;
           m_gaussWidth = other.m_gaussWidth;)
QUOR_LEVEL(CSquareParameter, m_cycles.Clear(); m_smoothingWidth.Clear();, m_cycles = other.m_cycles;
           m_smoothingWidth = other.m_smoothingWidth;)
QUOR_LEVEL(CFourierParameter, m_cycles.Clear(); m_fourierWidth.Clear(); m_upperCutOff.Clear();
           , m_cycles = other.m_cycles; m_fourierWidth = other.m_fourierWidth;
           m_upperCutOff = other.m_upperCutOff;)
QUOR_LEVEL(CChemNoiseParameter, m_daAnalysisWidth.Clear(); m_dataDamping.Clear();
           , m_daAnalysisWidth = other.m_daAnalysisWidth; m_dataDamping = other.m_dataDamping;
           m_noiseLevelWanted = other.m_noiseLevelWanted;)
QUOR_LEVEL(CLaplaceParameter, m_cycles.Clear();, m_cycles = other.m_cycles;)
QUOR_LEVEL(CHaarSmoothParameter, m_compressionRate.Clear();
           , m_compressionRate = other.m_compressionRate;)
QUOR_LEVEL(CLaplaceRoughParameter, m_cycles.Clear(); m_scaling.Clear();, m_cycles = other.m_cycles;
           m_scaling = other.m_scaling;)
QUOR_LEVEL(CAutoCorrParameter, m_cycles.Clear(); m_pointWidth.Clear(); m_massWidth.Clear();
           , m_cycles = other.m_cycles; m_pointWidth = other.m_pointWidth;
           m_massWidth = other.m_massWidth;)
QUOR_LEVEL(CSlidingSumParameter, m_summationWidth.Clear();
           , m_summationWidth = other.m_summationWidth;)
QUOR_LEVEL(CSGDerivativeParameter, m_smoothingWidth.Clear(); m_order.Clear();
           , m_smoothingWidth = other.m_smoothingWidth; m_order = other.m_order;)
#undef QUOR_LEVEL

} // namespace VEXA::QUOR
