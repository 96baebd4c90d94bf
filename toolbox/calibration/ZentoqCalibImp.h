#pragma once
// Orthogonal-acceleration TOF calibration (strategy 8): the TOF law of the inner
// calibrator with a temperature correction of its constants (c1 times, c2 divided by
// f = 1 + (temperature - reference temperature) * coefficient * 1e-6), and the adaptation
// of the constants to a reference calibration measured at another temperature.

#include "toolbox/calibration/InnerTOFCalibImp.h"

namespace VEXA::QUOR {

class CZentoqCalibImp : public CInnerTOFConstantsImp<CZentoqCalibrationConstants> {
public:
    CZentoqCalibImp() = default;
    CZentoqCalibImp(const CZentoqCalibImp& other) = default;

    CCalibratorImp* Clone() const override { return new CZentoqCalibImp(*this); }

    using CCalibratorImp::Calibrate;
    // The inner TOF plain fit on the uncorrected reference masses, at the reference
    // temperature; marks the strategy calibrated. A refusal keeps the inner calibrator
    // usable and passes its state 102 on.
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) override;
    ERRORCODES AdaptToReference(const CCalibrator& reference,
                                CCalibrator::ENUM_ADAPT_MODE mode) override;

    ERRORCODES RawToMass(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToMass(double raw) const override;
    ERRORCODES MassToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double MassToRaw(double mass) const override;

    ERRORCODES GetCalibrationError() const override { return CombinedError(); }

    void SetCalibConstants(const CCalibrationConstants& constants) override;

private:
    // The current constants to the inner calibrator, with the state rechecked for the
    // given states.
    void InstallCurrent(std::initializer_list<ERRORCODES> recheck) override;
};

} // namespace VEXA::QUOR
