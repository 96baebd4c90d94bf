#pragma once
// TOF/TOF fragment calibration (strategy 7): the fragment mass is a polynomial of degree 6
// in the square root of the corrected flight time t' = t - dt,
//   m = b0 + b1 t'^(1/2) + b2 t' + ... + b6 t'^3,
// fitted on a calibration spectrum of a known parent mass and rescaled to the parent of
// each measured spectrum (b_i = a_i (M / Mcal) (Mcal / M)^(i/4)). Outside the fit range the
// law continues as a straight line with its end slope. Data indices and raw values are
// placed by the inner TOF calibrator. Recalibration shifts the time correction dt.

#include <functional>

#include "toolbox/calibration/InnerTOFCalibImp.h"
#include "toolbox/numerics/Function.h"

namespace VEXA::QUOR {

// One candidate calibrant peak of the isotope-pattern finder; a value without its flag
// counts as 0 (intensity, goodness) or as no peak (mass).
struct CCalibrantPeak {
    double mass = 0.0;
    double intensity = 0.0;
    double goodness = 0.0;
    bool hasMass = false;
    bool hasIntensity = false;
    bool hasGoodness = false;
};

class CVREKCalibImp : public CInnerTOFConstantsImp<CVREKCalibrationConstants> {
public:
    // The peak search FindCalibMasses runs for each reference mass: the peaks of the
    // spectrum (data-point masses, intensities) between the start and the end mass, found
    // with the spectrum calibrator. Answers the finder's code (1 = found rows).
    using CalibrantSearch = std::function<int(
        const CCalibrator& spectrum, std::vector<double>& masses, std::vector<double>& intensities,
        double startMass, double endMass, std::vector<CCalibrantPeak>& peaks)>;

    CVREKCalibImp();
    CVREKCalibImp(const CVREKCalibImp& other) = default;

    CCalibratorImp* Clone() const override { return new CVREKCalibImp(*this); }

    using CCalibratorImp::Calibrate;
    // At least six pairs (fewer: false, nothing changes); fits a0 ... a6 and the fit range
    // and marks the strategy calibrated. Fewer than six distinct times, or a law that
    // misses its calibrants: false with state 102, the constants and mass function kept.
    bool Calibrate(const std::vector<double>& raw, const std::vector<double>& refMasses) override;

    ERRORCODES RawToMass(const std::vector<double>& in, std::vector<double>& out) const override;
    double RawToMass(double raw) const override;
    ERRORCODES MassToRaw(const std::vector<double>& in, std::vector<double>& out) const override;
    double MassToRaw(double mass) const override;

    ERRORCODES FindCalibMasses(const CCalibrator& spectrum, const std::vector<double>& intensities,
                               std::vector<double>& refMasses, std::vector<double>& foundMasses,
                               int parameter, double tolerance) override;
    // Shifts the time correction so that the raw position of the first measured mass
    // converts to the first true mass. 103 when the law does not reach the true mass
    // (nothing changes then).
    ERRORCODES Recalibrate(CCalibrator& spectrum, const std::vector<double>& trueMasses,
                           const std::vector<double>& measuredMasses, int parameter) override;

    void SetCalibConstants(const CCalibrationConstants& constants) override;

    void SetCalibrantSearch(CalibrantSearch search) { m_search = std::move(search); }
    // The isotope-pattern finder of the finder facade (strategy 2).
    static int SearchIsotopePatternPeaks(const CCalibrator& spectrum, std::vector<double>& masses,
                                         std::vector<double>& intensities, double startMass,
                                         double endMass, std::vector<CCalibrantPeak>& peaks);
    // The calibrant among the peaks for a reference mass: the most intense peak strictly
    // within the tolerance, or the best-fitting one when goodness times intensity says it
    // is better. False when no peak lies within the tolerance.
    static bool ChooseCalibrant(const std::vector<CCalibrantPeak>& peaks, double reference,
                                double tolerance, double& found);

    double GetLowerSearchBound() const { return m_lower; }
    double GetUpperSearchBound() const { return m_upper; }

private:
    void BuildMassFunction();
    void SetSearchBounds();
    // Widens the search bounds until they hold the mass (only without an index range).
    void WidenSearchBounds(double mass) const;
    void InstallCurrent(std::initializer_list<ERRORCODES> recheck) override;

    CFunction m_massFunction;
    mutable double m_lower = 0.0;
    mutable double m_upper = 0.0;
    CalibrantSearch m_search;
};

} // namespace VEXA::QUOR
