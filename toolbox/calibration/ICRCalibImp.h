#pragma once
// Ion-cyclotron-resonance calibration (strategy 3): the raw axis is a frequency f, the
// data points run down it from F0 + W to F0 over N points. Six calibration types relate
// f and a mass m through c0, c1, c2:
//   0, 4   f = c2/m - c1                      m = c2/(f + c1)
//   1, 5   f = c1 + c0/m^2 + c2/m             one root of the quadratic in m
//   2      f = (m - c0) N / c1                m = c0 + f c1 / N
//   3      f = (c2 + sqrt(D)) / (2 (m - c1))  m = c0/f^2 + c2/f + c1
// Any other type converts masses with the type-0 law.
//
// The fit works on the points with f > 0 and fits each type's own law: types 0 and 4 a
// line f = -c1 + c2 (1/m) (3 points), types 1 and 5 a parabola in 1/m (4 points, then
// the root that suits the calibrants), type 2 the line m = c0 + (c1/N) f (3 points),
// type 3 a parabola m = c1 + c2 (1/f) + c0 (1/f)^2 (4 points). Too few points: false,
// nothing changes. Calibrants that do not determine the law, a mass that cannot exist
// under it, or a law that misses its calibrants: false with state 102, constants kept.

#include "toolbox/calibration/ConstantsCalibImp.h"

namespace VEXA::QUOR {

class CICRCalibImp : public CConstantsCalibImp<CICRCalibrationConstants> {
public:
    CICRCalibImp() = default;
    CICRCalibImp(const CICRCalibImp& other);

    CCalibratorImp* Clone() const override { return new CICRCalibImp(*this); }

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
    // Types 0 to 5; another type sets 104 and changes nothing.
    void SetMainCalibConstants(double c0, double c1, double c2, int calibMode) override;

private:
    bool NotCalibrated() const;
    double FrequencyStart() const;
    // The laws on uncorrected masses; false (with the state to set) when the value does
    // not exist under the law.
    bool LawFrequency(double mass, double& frequency, ERRORCODES& failure) const;
    bool LawMass(double frequency, double& mass, ERRORCODES& failure) const;
    // The index tables without the state guard; false when N or W give no axis.
    bool PositionToFrequency(double dIndex, double& frequency) const;
    bool FrequencyToPosition(double frequency, double& dIndex) const;
    // The root of the type-1/5 law that fits the calibrants best (like with like: the
    // law's mass against the calibrant's mass).
    void ChooseRoot(const std::vector<double>& frequencies, const std::vector<double>& masses);
};

} // namespace VEXA::QUOR
