/*
 * Converts between data positions, raw values and masses with a straight line, and fits that line
 * to reference points. A position becomes a raw value by adding the index offset; the raw value
 * goes through the line and then through MassToPreciseMass, and the inverse undoes these steps in
 * reverse order. The conversions read the current constants in m_cc, while m_saved holds a second
 * set for save, restore and switch. Until m_calibrated is set, raw-mass conversions give 0 and set
 * an error state.
 */
#include "toolbox/calibration/LinearCalibImp.h"

#include "toolbox/calibration/CalibStatus.h"
#include "toolbox/numerics/CentralService.h"
#include "toolbox/numerics/Conditioning.h"

#include <cmath>
#include <utility>

namespace VEXA::QUOR {

CLinearCalibImp::CLinearCalibImp(const CLinearCalibImp& other)
    : CCalibratorImp(other), m_cc(other.m_cc), m_saved(other.m_saved) {
    CopyState(other);
}

CLinearCalibImp& CLinearCalibImp::operator=(const CLinearCalibImp& other) {
    if (this != &other) {
        SetVariables(other);
        m_cc = other.m_cc;
        m_saved = other.m_saved;
        CopyState(other);
    }
    return *this;
}

double CLinearCalibImp::IndexToRaw(int index) const {
    return static_cast<double>(index) + m_indexOffset;
}

double CLinearCalibImp::DIndexToRaw(double dIndex) const {
    return dIndex + m_indexOffset;
}

double CLinearCalibImp::RawToDIndex(double raw) const {
    return raw - m_indexOffset;
}

int CLinearCalibImp::RawToIndex(double raw) const {
    // Adding 0.5 before the truncation picks the nearest position: with offset 3, raw 10.6 gives
    // 7.6, then 8.1 and position 8.
    return ToIndex(RawToDIndex(raw) + 0.5);
}

double CLinearCalibImp::RawToMass(double raw) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CLinearCalibImp::RawToMass: object not calibrated");
        return 0.0;
    }
    if (m_cc.c1 == 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "ClinearCalibImp::RawToMass: m_cc.c1 = 0");
        return 0.0;
    }
    return MassToPreciseMass(m_cc.c1 * raw + m_cc.c0);
}

double CLinearCalibImp::MassToRaw(double mass) const {
    if (!m_calibrated) {
        SetCalibrationError(CalibStatus::NOT_CALIBRATED);
        CQUORError::Log(1, "CLinearCalibImp::MassToRaw: object not calibrated");
        return 0.0;
    }
    if (m_cc.c1 <= 0.0) {
        SetCalibrationError(CalibStatus::IMPOSSIBLE);
        CQUORError::Log(1, "ClinearCalibImp::MassToRaw: m_cc.c1 <= 0.0");
        return 0.0;
    }
    return (PreciseMassToMass(mass) - m_cc.c0) / m_cc.c1;
}

void CLinearCalibImp::ApplyRawBounds(double lower, double /*upper*/) {
    // The lower bound becomes the new c0, cut to a whole number and held at zero or above: 12.7
    // gives 12 and -3.2 gives 0. The slope and the saved constants stay.
    const double offset = std::trunc(lower);
    m_cc.c0 = offset < 0.0 ? 0.0 : offset;
}

bool CLinearCalibImp::Calibrate(const std::vector<double>& raw,
                                const std::vector<double>& refMasses) {
    if (raw.size() != refMasses.size()) {
        SetCalibrationError(CalibStatus::BAD_INPUT);
        CQUORError::Log(1, "CLinearCalibImp::Calibrate: nDatapoints != arRefMass.size()");
        return false;
    }
    if (raw.empty()) {
        CQUORError::Log(1, "CLinearCalibImp::Calibrate: no data points");
        return false;
    }
    // RawToMass applies MassToPreciseMass after the line, so the references first go back through
    // its counterpart and the line is fitted on the scale it works on.
    std::vector<double> masses(refMasses.size());
    for (size_t i = 0; i < refMasses.size(); ++i)
        masses[i] = PreciseMassToMass(refMasses[i]);

    const char* const operation = "CLinearCalibImp::Calibrate";
    double c0 = m_cc.c0, c1 = m_cc.c1;
    if (raw.size() == 1) {
        if (raw[0] <= 0.0) {
            SetCalibrationError(CalibStatus::IMPOSSIBLE);
            CQUORError::Log(1, "CLinearCalibImp::Calibrate: x0 <= 0");
            return false;
        }
        c1 = masses[0] / (raw[0] - c0);
    } else if (raw.size() == 2) {
        // Two references at one position give no slope (a division by zero before).
        if (DistinctAbscissae(raw, 2) < 2)
            return RefuseFit(operation, "two references at one position do not make a line");
        // Raw 100 and 200 with masses 1000 and 3000 give c1 = 20 and c0 = (300000 - 200000) / -100
        // = -1000.
        c1 = (masses[1] - masses[0]) / (raw[1] - raw[0]);
        c0 = (masses[1] * raw[0] - masses[0] * raw[1]) / (raw[0] - raw[1]);
    } else {
        CCentralService service;
        double correlation = 0.0;
        if (service.DoLinearRegression(raw, masses, &c0, &c1, &correlation) != CQUORError::OK)
            return RefuseFit(operation, "the regression is singular for these positions");
    }
    if (!std::isfinite(c0) || !std::isfinite(c1))
        return RefuseFit(operation, "the calibration points do not determine the line");
    // Starting from a copy of m_cc carries over the fields the fit does not determine, such as
    // m_calibMode.
    CLinearCalibrationConstants fitted(m_cc);
    fitted.c0 = c0;
    fitted.c1 = c1;
    std::vector<double> residuals(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        residuals[i] = masses[i] - (c0 + c1 * raw[i]);
    if (!CommitFit(m_cc, fitted, FitSpace::Mass, raw, refMasses, residuals, operation))
        return false;
    // A successful fit lifts the not-calibrated state first; the recheck then replaces only the
    // listed states, so another error still set here survives.
    if (m_calibError == CalibStatus::NOT_CALIBRATED)
        m_calibError = CQUORError::OK;
    if (CalibStatus::OneOf(m_calibError,
                           {CQUORError::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    return true;
}

// The base class call runs before the cast is tried, so a failed cast leaves m_cc unchanged but
// not necessarily the base part. IMPOSSIBLE is among the rechecked states, so valid constants can
// clear an error left by a zero slope.
void CLinearCalibImp::SetCalibConstants(const CCalibrationConstants& constants) {
    CCalibratorImp::SetCalibConstants(constants);
    // Constants of another class are refused here by a failed conversion (bad_cast),
    // which the calibrator turns into its exception state.
    m_cc = dynamic_cast<const CLinearCalibrationConstants&>(constants);
    if (CalibStatus::OneOf(m_calibError, {CQUORError::OK, CalibStatus::NOT_CALIBRATED,
                                          CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
    m_calibrated = true;
}

void CLinearCalibImp::GetCalibConstants(CCalibrationConstants& target) const {
    // The pointer form of the cast gives null for constants of another class, and the target then
    // stays unchanged.
    if (auto* linear = dynamic_cast<CLinearCalibrationConstants*>(&target))
        *linear = m_cc;
}

void CLinearCalibImp::GetSavedCalibConstants(CCalibrationConstants& target) const {
    if (auto* linear = dynamic_cast<CLinearCalibrationConstants*>(&target))
        *linear = m_saved;
}

void CLinearCalibImp::SetMainCalibConstants(double c0, double c1, double /*c2*/, int calibMode) {
    m_cc.c0 = c0;
    m_cc.c1 = c1;
    m_cc.m_calibMode = calibMode;
    // NOT_CALIBRATED is not in this list: setting the main constants does not by itself make the
    // object calibrated.
    if (CalibStatus::OneOf(m_calibError,
                           {CQUORError::OK, CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
}

void CLinearCalibImp::GetMainCalibConstants(double& c0, double& c1, double& c2,
                                            int& calibMode) const {
    c0 = m_cc.c0;
    c1 = m_cc.c1;
    c2 = 0.0;
    calibMode = m_cc.m_calibMode;
}

// The qualified call runs the base class part alone; a virtual call would land in this class's
// SetCalibConstants, which also rechecks IMPOSSIBLE and sets m_calibrated.
void CLinearCalibImp::InstallCurrent() {
    const CLinearCalibrationConstants current(m_cc);
    CCalibratorImp::SetCalibConstants(current);
    if (CalibStatus::OneOf(m_calibError,
                           {CQUORError::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
        m_calibError = m_cc.CheckCalibData();
}

void CLinearCalibImp::RestoreCalibConstants() {
    m_cc = m_saved;
    InstallCurrent();
    m_calibrated = true;
}

// Unlike restore, a switch does not set m_calibrated; a second switch swaps both sets of constants
// back.
void CLinearCalibImp::SwitchCalibConstants() {
    std::swap(m_cc, m_saved);
    InstallCurrent();
}

} // namespace VEXA::QUOR
