#pragma once
// Time-of-flight calibration (strategy 1), for linear and reflector TOF spectra: the
// flight time of a mass m is t = sqrt(m * 1e12 / c1) + c2 * m + c0, that is the
// polynomial t = a0 + a1 x + a2 x^2 in x = sqrt(m) with a0 = c0, a1 = sqrt(1e12 / c1),
// a2 = c2. Data point i lies at the time m_delay + m_timebase * (i + index offset).
// Negative masses stand for times before c0: the law is mirrored at c0, so time and mass
// stay each other's inverse on the whole axis.

#include "toolbox/calibration/ConstantsCalibImp.h"

namespace VEXA::QUOR {

class CTOFCalibImp : public CConstantsCalibImp<CTOFCalibrationConstants> {
public:
    CTOFCalibImp() = default;
    CTOFCalibImp(const CTOFCalibImp& other);
    CTOFCalibImp& operator=(const CTOFCalibImp& other);

    CCalibratorImp* Clone() const override { return new CTOFCalibImp(*this); }

    // Fit modes 0 (the plain fit) to 7, which fit the offset, the scale or both, with or
    // without the quadratic term; the weights are not used.
    bool Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                   const std::vector<double>& refMasses,
                   const std::vector<double>& weights) override;
    bool Calibrate(CCalibrator::ENUM_CALIB_MODE mode, const std::vector<double>& raw,
                   const std::vector<double>& refMasses) override;
    using CCalibratorImp::Calibrate;
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) override;

    ERRORCODES IndexToRaw(const std::vector<int>& in, std::vector<double>& out) const override;
    double IndexToRaw(int index) const override;
    ERRORCODES RawToIndex(const std::vector<double>& in, std::vector<int>& out) const override;
    int RawToIndex(double raw) const override;
    ERRORCODES DIndexToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double DIndexToRaw(double dIndex) const override;
    ERRORCODES RawToDIndex(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToDIndex(double raw) const override;
    ERRORCODES RawToMass(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToMass(double raw) const override;
    ERRORCODES MassToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double MassToRaw(double mass) const override;
    bool HasBlockForms() const override { return true; }
    bool MassToRawBlock(const double* in, double* out, size_t n) const override;
    bool RawToMassBlock(const double* in, double* out, size_t n) const override;
    bool IndexRangeToMass(int first, size_t n, double* out) const override;
    bool SameBlockLaw(const CCalibratorImp& other) const override;

    void ApplyRawBounds(double lower, double upper) override;

private:
    // Runs loop(finish) with finish the precise-mass conversion of the results
    // (toPrecise) or of the inputs, or the identity where no correction applies.
    template <class Loop> bool WithPrecision(bool toPrecise, Loop loop) const;
    // The end of every fit that got as far as computing: calibrated, state from the check.
    void FinishFit();
    // Stores fitted constants when they describe a law (c1 > 0, all finite) whose times
    // reproduce the calibrants within the fit's residuals (time = c0 + a1 x + c2 x^2 at
    // x = sqrt(m'), a1 as fitted); otherwise refuses with state 102.
    bool AcceptFit(double c0, double c1, double a1, double c2, const std::vector<double>& raw,
                   const std::vector<double>& refMasses, const std::vector<double>& x,
                   const char* operation);
    // The mode fits' part after the checks: false when the fit is refused.
    bool FitMode(int mode, const std::vector<double>& raw, const std::vector<double>& refMasses,
                 const std::vector<double>& masses);
};

} // namespace VEXA::QUOR
