#pragma once
// What the strategies whose law has three main constants (c0, c1, c2 and a calibration
// mode) share: the current and the saved constants of their class, and the operations
// that set, get, save, restore and switch them. TConstants is the strategy's constants
// class (CTOFCalibrationConstants, CTraplinCalibrationConstants).

#include "toolbox/calibration/CalibratorImp.h"

#include "toolbox/calibration/CalibStatus.h"

#include <utility>

namespace VEXA::QUOR {

template <class TConstants> class CConstantsCalibImp : public CCalibratorImp {
public:
    ERRORCODES CheckCalibData() const override { return m_cc.CheckCalibData(); }
    CCalibrationConstants* GetCalibConstants() const override { return m_cc.Copy(); }

    void SetCalibConstants(const CCalibrationConstants& constants) override {
        CCalibratorImp::SetCalibConstants(constants);
        // Constants of another class fail the conversion (bad_cast); the calibrator turns
        // that into its exception state.
        m_cc = dynamic_cast<const TConstants&>(constants);
        if (CalibStatus::OneOf(m_calibError, {CalibStatus::OK, CalibStatus::NOT_CALIBRATED,
                                              CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
            m_calibError = m_cc.CheckCalibData();
        m_calibrated = true;
    }
    void GetCalibConstants(CCalibrationConstants& target) const override {
        if (auto* own = dynamic_cast<TConstants*>(&target))
            *own = m_cc;
    }
    void GetSavedCalibConstants(CCalibrationConstants& target) const override {
        if (auto* own = dynamic_cast<TConstants*>(&target))
            *own = m_saved;
    }
    void SetMainCalibConstants(double c0, double c1, double c2, int calibMode) override {
        if (calibMode < 0 || calibMode > 2) {
            SetCalibrationError(CalibStatus::OUT_OF_RANGE);
            CQUORError::Log(1, "SetMainCalibConstants: calibration mode %d", calibMode);
            return;
        }
        m_cc.c0 = c0;
        m_cc.c1 = c1;
        m_cc.c2 = c2;
        m_cc.m_calibMode = calibMode;
        if (CalibStatus::OneOf(m_calibError,
                               {CalibStatus::OK, CalibStatus::IMPOSSIBLE, CalibStatus::INVALID}))
            m_calibError = m_cc.CheckCalibData();
    }
    void GetMainCalibConstants(double& c0, double& c1, double& c2, int& calibMode) const override {
        c0 = m_cc.c0;
        c1 = m_cc.c1;
        c2 = m_cc.c2;
        calibMode = m_cc.m_calibMode;
    }
    void SaveCalibConstants() override { m_saved = m_cc; }
    void RestoreCalibConstants() override {
        m_cc = m_saved;
        InstallCurrent();
        m_calibrated = true;
    }
    void SwitchCalibConstants() override {
        std::swap(m_cc, m_saved);
        InstallCurrent();
    }

protected:
    CConstantsCalibImp() = default;
    CConstantsCalibImp(const CConstantsCalibImp& other) = default;
    // Assignment of the strategy state the derived classes complete (SetVariables, CopyState).
    void AssignConstants(const CConstantsCalibImp& other) {
        m_saved = other.m_saved;
        m_cc = other.m_cc;
    }

    TConstants m_saved;
    TConstants m_cc;

private:
    // After restore and switch: the new current constants are set and rechecked.
    void InstallCurrent() {
        const TConstants current(m_cc);
        CCalibratorImp::SetCalibConstants(current);
        if (CalibStatus::OneOf(
                m_calibError, {CalibStatus::OK, CalibStatus::NOT_CALIBRATED, CalibStatus::INVALID}))
            m_calibError = m_cc.CheckCalibData();
    }
};

} // namespace VEXA::QUOR
