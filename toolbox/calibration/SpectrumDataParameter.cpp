/*
 * Keeps one calibrator on the heap beside three flagged numbers, and clones the calibrator
 * whenever one is set or a parameter is assigned, so two parameters do not share one.
 */
#include "toolbox/calibration/SpectrumDataParameter.h"

namespace VEXA::QUOR {

CSpectrumDataParameter::CSpectrumDataParameter(const CSpectrumDataParameter& other) : CParameter() {
    CSpectrumDataParameter::InvalidateParameter();
    *this = other;
}

void CSpectrumDataParameter::InvalidateParameter() {
    delete m_calibrator;
    m_calibrator = nullptr;
    m_calibratorSet = false;
    m_startMass.Clear();
    m_endMass.Clear();
    m_scaling.Clear();
    m_scaling.value = 1.0;
}

CSpectrumDataParameter& CSpectrumDataParameter::operator=(const CSpectrumDataParameter& other) {
    if (this == &other)
        return *this;
    // Cloned before the old state is dropped: if new throws, this object is still unchanged.
    CCalibrator* copy = (other.m_calibratorSet && other.m_calibrator)
                            ? new CCalibrator(*other.m_calibrator)
                            : nullptr;
    InvalidateParameter();
    m_calibrator = copy;
    m_calibratorSet = copy != nullptr;
    m_startMass = other.m_startMass;
    m_endMass = other.m_endMass;
    m_scaling = other.m_scaling;
    return *this;
}

bool CSpectrumDataParameter::Set_Calibrator(const CCalibrator& calibrator) {
    if (calibrator.GetStrategyID() == CCalibrator::STRATEGY_NONE)
        return false;
    // Copying before the delete lets a caller pass back the object obtained from Get_Calibrator.
    CCalibrator* copy = new CCalibrator(calibrator);
    delete m_calibrator;
    m_calibrator = copy;
    m_calibratorSet = true;
    return true;
}

bool CSpectrumDataParameter::Get_Calibrator(CCalibrator*& calibrator) const {
    // The caller's pointer stays untouched when no calibrator is set.
    if (m_calibratorSet)
        calibrator = m_calibrator;
    return m_calibratorSet;
}

} // namespace VEXA::QUOR
