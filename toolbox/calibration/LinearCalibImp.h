#pragma once
// Linear calibration (strategy 4): mass = c1 * raw + c0, where the raw value of a data
// position is the position plus the index offset. Serves data already on a mass-like scale.
// The fit: one point scales at the present offset, two give the line through them, more
// the regression line; positions that do not determine the line (two at one raw value)
// or a line that misses its calibrants give false with state 102 and keep the constants.

#include "toolbox/calibration/CalibratorImp.h"

namespace VEXA::QUOR {

class CLinearCalibImp : public CCalibratorImp {
public:
    CLinearCalibImp() = default;
    CLinearCalibImp(const CLinearCalibImp& other);
    CLinearCalibImp& operator=(const CLinearCalibImp& other);

    CCalibratorImp* Clone() const override { return new CLinearCalibImp(*this); }

    using CCalibratorImp::Calibrate;
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) override;

    using CCalibratorImp::DIndexToRaw;
    using CCalibratorImp::IndexToRaw;
    using CCalibratorImp::MassToRaw;
    using CCalibratorImp::RawToDIndex;
    using CCalibratorImp::RawToIndex;
    using CCalibratorImp::RawToMass;
    double IndexToRaw(int index) const override;
    int RawToIndex(double raw) const override;
    double DIndexToRaw(double dIndex) const override;
    double RawToDIndex(double raw) const override;
    double RawToMass(double raw) const override;
    double MassToRaw(double mass) const override;

    void ApplyRawBounds(double lower, double upper) override;
    void SetCalibConstants(const CCalibrationConstants& constants) override;
    ERRORCODES CheckCalibData() const override { return m_cc.CheckCalibData(); }
    void GetCalibConstants(CCalibrationConstants& target) const override;
    CCalibrationConstants* GetCalibConstants() const override { return m_cc.Copy(); }
    void GetSavedCalibConstants(CCalibrationConstants& target) const override;
    void SetMainCalibConstants(double c0, double c1, double c2, int calibMode) override;
    void GetMainCalibConstants(double& c0, double& c1, double& c2, int& calibMode) const override;
    void SaveCalibConstants() override { m_saved = m_cc; }
    void RestoreCalibConstants() override;
    void SwitchCalibConstants() override;

private:
    // After restore and switch: set the new current constants and recheck.
    void InstallCurrent();

    CLinearCalibrationConstants m_cc;
    CLinearCalibrationConstants m_saved;
};

} // namespace VEXA::QUOR
