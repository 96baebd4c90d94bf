#pragma once
// Ion-trap calibration (strategy 2): the raw value is a scan value and the mass a
// polynomial of degree at most 2 in it, m = c0 + c1 t + c2 t^2. Data positions lie on a
// regular grid of the scan axis: x = t * m_indexPerRaw - m_indexOffset - index offset.
//
// The fit takes the line through two points, or the regression of three or more (the
// straight line in calibration mode 1). A quadratic term whose share of the slope at the
// farthest calibrant, c2 t / c1, is at most 1e-6 (every negative one included) is dropped
// and the line fitted again. One point or none: false, nothing changes; scan values that
// do not determine the law, or a law that misses its calibrants: false with state 102.

#include "toolbox/calibration/ConstantsCalibImp.h"

namespace VEXA::QUOR {

class CTraplinCalibImp : public CConstantsCalibImp<CTraplinCalibrationConstants> {
public:
    CTraplinCalibImp() = default;
    CTraplinCalibImp(const CTraplinCalibImp& other);
    CTraplinCalibImp& operator=(const CTraplinCalibImp& other);

    CCalibratorImp* Clone() const override { return new CTraplinCalibImp(*this); }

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

    void ApplyRawBounds(double lower, double upper) override;

private:
};

} // namespace VEXA::QUOR
