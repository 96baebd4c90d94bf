#pragma once
// Post-source-decay fragment calibration (strategy 6): the inner TOF calibrator turns raw
// values into apparent masses (the mass a fragment would have as a parent ion); a
// polynomial in sqrt(apparent mass) with the segment's effective coefficients d0 ... dn
// turns those into fragment masses. Outside the polynomial range the law continues as a
// straight line with the slope at the range end. The constants always come from the
// acquisition parameters: this strategy does not fit.

#include "toolbox/calibration/InnerTOFCalibImp.h"

namespace VEXA::QUOR {

class CPSDCalibImp : public CInnerTOFConstantsImp<CPSDCalibrationConstants> {
public:
    CPSDCalibImp() = default;
    CPSDCalibImp(const CPSDCalibImp& other) = default;

    CCalibratorImp* Clone() const override { return new CPSDCalibImp(*this); }

    using CCalibratorImp::Calibrate;
    // Not available for fragment segments: state 100, false.
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) override;

    ERRORCODES RawToMass(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToMass(double raw) const override;
    ERRORCODES MassToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double MassToRaw(double mass) const override;

    using CCalibratorImp::AppMassToMass;
    using CCalibratorImp::MassToAppMass;
    ERRORCODES AppMassToMass(std::vector<double>& inOut) const override;
    double AppMassToMass(double appMass) const override;
    ERRORCODES MassToAppMass(std::vector<double>& inOut) const override;
    double MassToAppMass(double mass) const override;
    // The apparent mass of a fragment mass inside the data range, from a start value when
    // the flag is set. Never fails: without a root it gives the nearer range end or the
    // last iterate.
    virtual double MassToAppMass(double mass, bool useStart, double start) const;

    ERRORCODES GetCalibrationError() const override { return CombinedError(); }

    void SetCalibConstants(const CCalibrationConstants& constants) override;
    ERRORCODES CheckCalibData() const override;

    double GetPolynomialLower() const { return m_polyLower; }
    double GetPolynomialUpper() const { return m_polyUpper; }
    double GetDataLower() const { return m_dataLower; }
    double GetDataUpper() const { return m_dataUpper; }

private:
    // The polynomial itself, without the range: false (value and slope 0) where it cannot
    // be evaluated.
    bool Polynomial(double x, double& value) const;
    bool PolynomialSlope(double x, double& slope) const;
    // The law with its range and straight continuations.
    double Law(double x) const;
    double LawSlope(double x) const;
    bool CheckMonotonicity(double parent, double a, double b) const;
    // The range of the polynomial and the slopes beyond it, from the current constants.
    void FitRange();
    void InstallCurrent(std::initializer_list<ERRORCODES> recheck) override;

    double m_polyLower = 0.0;
    double m_polyUpper = 100000.0;
    double m_slopeBelow = 1.0;
    double m_slopeAbove = 1.0;
    double m_dataLower = 0.0;
    double m_dataUpper = 100000.0;
};

} // namespace VEXA::QUOR
