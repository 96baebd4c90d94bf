#include "toolbox/calibration/ZentoqCalibImp.h"

#include <utility>

namespace VEXA::QUOR {

namespace {
constexpr CQUORError::ERRORCODES kOK = CQUORError::OK;
constexpr CQUORError::ERRORCODES kNotCalibrated = 100;
constexpr CQUORError::ERRORCODES kBadInput = 102;
constexpr CQUORError::ERRORCODES kImpossible = 103;
constexpr CQUORError::ERRORCODES kInvalid = 109;

bool OneOf(CQUORError::ERRORCODES code, std::initializer_list<CQUORError::ERRORCODES> codes) {
    for (auto c : codes)
        if (c == code)
            return true;
    return false;
}
} // namespace

// ---- mass and raw value ----

double CZentoqCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(kNotCalibrated);
        CQUORError::Log(1, "CZentoqCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    const double raw = m_inner.MassToRaw(PreciseMassToMass(mass));
    TakeInnerState();
    return raw;
}

double CZentoqCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(kNotCalibrated);
        CQUORError::Log(1, "CZentoqCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    if (m_cc.m_tofConstants.c1 == 0.0) {
        SetCalibrationError(kImpossible);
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
        SetCalibrationError(kNotCalibrated);
        return kNotCalibrated;
    }
    std::vector<double> masses;
    PreciseMassToMass(in, masses);
    m_calibError = m_inner.MassToRaw(masses, out);
    return GetCalibrationError();
}

CQUORError::ERRORCODES CZentoqCalibImp::RawToMass(const std::vector<double>& in,
                                                  std::vector<double>& out) const {
    if (!m_calibrated) {
        SetCalibrationError(kNotCalibrated);
        return kNotCalibrated;
    }
    if (GetCalibrationError() != kOK)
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
    if (!m_inner.Calibrate(static_cast<CCalibrator::ENUM_CALIB_MODE>(0), raw, masses)) {
        CQUORError::Log(1, "CZentoqCalibImp::Calibrate: TOF Calibrate failed");
        // The inner fit's reason for refusing the calibrants is this fit's reason too.
        if (m_inner.GetCalibrationError() == kBadInput)
            SetCalibrationError(kBadInput);
        return false;
    }
    // The fit holds at the reference temperature: the correction factor is now 1.
    m_cc.m_temperature = m_cc.m_refTemperature;
    m_inner.GetCalibConstants(&m_cc.m_tofConstants);
    m_cc.TempCorrection();
    InstallInner(m_cc.m_tofConstants);
    // A fit that answers true leaves a law that converts: the strategy is calibrated.
    m_calibrated = true;
    if (m_calibError == kNotCalibrated)
        m_calibError = kOK;
    if (OneOf(m_calibError, {kOK, kNotCalibrated, kInvalid}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

CQUORError::ERRORCODES CZentoqCalibImp::AdaptToReference(const CCalibrator& reference,
                                                         CCalibrator::ENUM_ADAPT_MODE mode) {
    CZentoqCalibrationConstants ref;
    reference.GetCalibConstants(&ref);
    if (ref.m_zentoqMode != CZentoqCalibrationConstants::ZENTOQ_MODE_TEMPERATURE || mode != 1)
        return kOK;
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
    return kOK;
}

// ---- constants ----

void CZentoqCalibImp::SetCalibConstants(const CCalibrationConstants& constants) {
    CCalibratorImp::SetCalibConstants(constants);
    m_cc = dynamic_cast<const CZentoqCalibrationConstants&>(constants);
    m_cc.TempCorrection();
    InstallCurrent({kOK, kNotCalibrated, kImpossible, kInvalid});
    m_calibrated = true;
}

void CZentoqCalibImp::InstallCurrent(std::initializer_list<ERRORCODES> recheck) {
    InstallInner(m_cc.m_tofConstants);
    if (OneOf(m_calibError, recheck)) {
        m_calibError = m_cc.CheckCalibData();
        if (OneOf(m_calibError, {kOK, kInvalid}))
            m_calibError = m_cc.m_tofConstants.CheckCalibData();
    }
}

} // namespace VEXA::QUOR
