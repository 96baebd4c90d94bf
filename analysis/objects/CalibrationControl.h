#pragma once
// Statistical recalibration of a calibration from a peak list alone, without reference
// masses, through the toolbox's recalibration control: the peak masses are matched
// against the statistics of peptide masses, and the fitted calibrator replaces the
// calibration's own when the control reports success.

#include "analysis/objects/Calibration.h"
#include "analysis/objects/PeakList.h"
#include "analysis/objects/ReCalibrationAlgorithm.h"

namespace VEXA::PELT {

// A list of calibrants that a control keeps for its callers; the statistical
// recalibration does not read it.
class ICalibrantList : public IObject {};

class ICalibrationControl : public IObject {
public:
    virtual _EReCalibrationAlgorithm GetCalibrationAlgorithm() const = 0;
    virtual void SetCalibrationAlgorithm(const _EReCalibrationAlgorithm& algorithm) = 0;
    virtual const CPELTPtr<ICalibrantList>& GetCalibrantList() const = 0;
    virtual void SetCalibrantList(const CPELTPtr<ICalibrantList>& list) = 0;
    virtual const CPELTPtr<IPeakList>& GetPeakList() const = 0;
    virtual void SetPeakList(const CPELTPtr<IPeakList>& list) = 0;
    virtual const CPELTPtr<ICalibration>& GetCalibrator() const = 0;
    virtual void SetCalibrator(const CPELTPtr<ICalibration>& calibration) = 0;
    virtual double GetTolerancePPM() const = 0;
    virtual void SetTolerancePPM(const double& ppm) = 0;
    // False, and nothing changed, without a peak list or calibration, for an algorithm
    // outside 0 to 11, or when the toolbox's recalibration does not succeed.
    virtual bool RecalibrateStatistic() = 0;
    // The deviations in ppm of the last successful recalibration; false (arguments
    // untouched) unless both are above 0.
    virtual bool GetStandardDeviation(double& before, double& after) const = 0;
};

// Not change-tracked.
class CCalibrationControl : public CPELT, public ICalibrationControl {
public:
    // Algorithm 5, no list, no calibration, tolerance 0, deviations -1.
    static CPELTPtr<ICalibrationControl> Create();
    // The algorithm, tolerance and deviations; clones of the lists and the calibration.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    _EReCalibrationAlgorithm GetCalibrationAlgorithm() const override { return m_eAlgorithm; }
    void SetCalibrationAlgorithm(const _EReCalibrationAlgorithm& algorithm) override {
        m_eAlgorithm = algorithm;
    }
    const CPELTPtr<ICalibrantList>& GetCalibrantList() const override { return m_pCalibrantList; }
    void SetCalibrantList(const CPELTPtr<ICalibrantList>& list) override {
        m_pCalibrantList = list;
    }
    const CPELTPtr<IPeakList>& GetPeakList() const override { return m_pPeakList; }
    void SetPeakList(const CPELTPtr<IPeakList>& list) override { m_pPeakList = list; }
    const CPELTPtr<ICalibration>& GetCalibrator() const override { return m_pCalibration; }
    void SetCalibrator(const CPELTPtr<ICalibration>& calibration) override {
        m_pCalibration = calibration;
    }
    double GetTolerancePPM() const override { return m_dTolerancePPM; }
    void SetTolerancePPM(const double& ppm) override { m_dTolerancePPM = ppm; }
    bool RecalibrateStatistic() override;
    bool GetStandardDeviation(double& before, double& after) const override;

protected:
    CCalibrationControl() = default;
    CCalibrationControl(const CCalibrationControl& other);

private:
    _EReCalibrationAlgorithm m_eAlgorithm = kDefaultReCalibrationAlgorithm;
    CPELTPtr<ICalibrantList> m_pCalibrantList;
    CPELTPtr<IPeakList> m_pPeakList;
    CPELTPtr<ICalibration> m_pCalibration;
    // Callers set it before they recalibrate; 0 until then.
    double m_dTolerancePPM = 0.0;
    double m_dStdDevBefore = -1.0;
    double m_dStdDevAfter = -1.0;
};

} // namespace VEXA::PELT
