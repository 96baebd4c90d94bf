#include "toolbox/calibration/ZentoqCalibImp.h"

#include "toolbox/calibration/CalibStatus.h"

#include <utility>

namespace VEXA::QUOR {

// ---- mass and raw value ----

double CZentoqCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CZentoqCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    const double raw = m_inner.MassToRaw(PreciseMassToMass(mass));
    TakeInnerState();
    return raw;
}

double CZentoqCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CZentoqCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    if (m_cc.m_tofConstants.c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "CZentoqCalibImp::RawToMass: m_cc.c1 = 0");
        return 0.0;
    }
    const double mass = m_inner.RawToMass(raw);
    TakeInnerState();
    return MassToPreciseMass(mass);
}

CQUORError::ERRORCODES CZentoqCalibImp::MassToRaw(const std::vector<double>& in,
                                                  std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    std::vector<double> masses;
    PreciseMassToMass(in, masses);
    m_calibError = m_inner.MassToRaw(masses, out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CZentoqCalibImp::RawToMass(const std::vector<double>& in,
                                                  std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        return CalibStatus::NOT_CALIBRATED;
    }
    if (GetCalibrationError() != CalibStatus::OK)
        return GetCalibrationError();
    m_inner.RawToMass(in, out);
    TakeInnerState();
    MassToPreciseMass(out);
    return GetCalibrationError();
}

// ---- fit and adaptation ----

bool CZentoqCalibImp::Calibrate(const std::vector<double>& raw,
                                const std::vector<double>& refMasses) {
    // The inner TOF law works on uncorrected masses; the high-precision correction is
    // this strategy's own and comes off the references first.
    std::vector<double> masses;
    PreciseMassToMass(refMasses, masses);
    // Fit mode 0 is the plain fit; through this form a refusal leaves the inner
    // calibrator usable with the constants it had, and its state tells why.
    if (!m_inner.Calibrate(CCalibrator::CALIB_PLAIN, raw, masses)) {
        CQUORError::Log(1, "CZentoqCalibImp::Calibrate: TOF Calibrate failed");
        // The inner fit's reason for refusing the calibrants is this fit's reason too.
        if (m_inner.GetCalibrationError() == CalibStatus::BAD_INPUT)
            SetCalibrationError(CalibStatus::BAD_INPUT);
        return false;
    }
    // The fit holds at the reference temperature: the correction factor is now 1.
    m_cc.m_temperature = m_cc.m_refTemperature;
    m_inner.GetCalibConstants(&m_cc.m_tofConstants);
    m_cc.TempCorrection();
    InstallInner(m_cc.m_tofConstants);
    // A fit that answers true leaves a law that converts: the strategy is calibrated.
    m_calibrated = true;
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        m_calibError = CalibStatus::OK;
    if (CalibStatus::OneOf(m_calibError,
                           {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

CQUORError::ERRORCODES CZentoqCalibImp::AdaptToReference(const CCalibrator& reference,
                                                         CCalibrator::ENUM_ADAPT_MODE mode) {
    CZentoqCalibrationConstants ref;
    reference.GetCalibConstants(&ref);
    if (ref.m_zentoqMode != CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE || mode != 1)
        return CalibStatus::OK;
    const CTOFCalibrationConstants& law = ref.m_tofConstants;
    CTOFCalibrationConstants& own = m_cc.m_tofConstants;
    own.c0 = law.c0;
    own.c1 = law.c1;
    own.c2 = law.c2;
    own.m_calibMode = law.m_calibMode;
    m_cc.m_rawC0 = law.c0;
    m_cc.m_rawC1 = law.c1;
    m_cc.m_rawC2 = law.c2;
    // The reference law holds at the reference's calibration temperature; it is carried
    // to this spectrum's reference temperature.
    m_cc.m_temperature = ref.m_refTemperature;
    m_cc.m_tempCorrected = false;
    m_cc.TempCorrection();
    InstallInner(own);
    return CalibStatus::OK;
}

// ---- constants ----

void CZentoqCalibImp::SetCalibConstants(const CCalibrationConstants& constants) {
    CCalibratorImp::SetCalibConstants(constants);
    m_cc = dynamic_cast<const CZentoqCalibrationConstants&>(constants);
    m_cc.TempCorrection();
    InstallCurrent({CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::IMPOSSIBLE,
                    CalibStatus::INVALID});
    m_calibrated = true;
}

void CZentoqCalibImp::InstallCurrent(std::initializer_list<ERRORCODES> recheck) {
    InstallInner(m_cc.m_tofConstants);
    if (CalibStatus::OneOf(m_calibError, recheck)) {
        m_calibError = m_cc.CheckCalibData();
        if (CalibStatus::OneOf(m_calibError, {CalibStatus::OK, CalibStatus::INVALID}))
            m_calibError = m_cc.m_tofConstants.CheckCalibData();
    }
}

} // namespace VEXA::QUOR
