#pragma once
// The internal recalibration of MS spectra at analysis level: calibrators that fit a
// spectrum's time-of-flight calibration anew to peaks of known reference masses. The
// automatic one matches the peak list against the reference mass list the method names;
// the manual one fits the peak-to-reference pairs a user assigned and finds the peak at
// a clicked mass. The result is a calibration that the caller applies with
// IPKAnalysis::Calibrate. The calibrator's XML form ("PKCalibrator") carries the
// calibration between analyses.
//
// Failures are CPKException (severity 3).

#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"

#include <string>
#include <vector>

namespace VEXA::PEAKORA {

using VEXA::PELT::IPeakList;

class IPKCalibrator : public IObject {
public:
    enum PKCALIBRATORTYPE : int32_t { eAutomaticTOF = 0, eManualTOF = 1 };

    // Type 0 the automatic, 1 the manual calibrator; any other 0xC820009C.
    static CPELTPtr<IPKCalibrator> Create(const PKCALIBRATORTYPE& type);
    // An automatic calibrator with the program's two assignment tolerances (ppm).
    static CPELTPtr<IPKCalibrator> Create(const double& nearNeighbourTolerance,
                                          const double& distantTolerance);

    virtual CPELTPtr<ICalibration> GetCalibrator() const = 0;
    virtual void SetCalibrator(const CPELTPtr<ICalibration>& calibration) = 0;
    virtual std::string GetCalibratorAsXML() const = 0;
    virtual void SetCalibratorAsXML(const std::string& xml) = 0;
    virtual void GetMainCalibConstants(double& c0, double& c1, double& c2) const = 0;
    virtual bool GetStandardDeviation(double& before, double& after) const = 0;
    virtual void SetQuadraticCalibMode(int quadratic) = 0;
    virtual void SetRefMassListName(const std::string& name) = 0;
    virtual void SetSourceName(const std::string& name) = 0;
    virtual bool Calibrate(std::vector<CMSRecalibrationInfo*>& rows) = 0;
    virtual void Calibrate(CPELTPtr<IPKAnalysis>& analysis, CPELTPtr<ISpectrum>& spectrum) = 0;
    // Recalibrates statistically from the peaks alone (peptide-mass statistics).
    virtual bool CalibrateStatistic(const CPELTPtr<IPeakList>& peaks, double tolerancePPM) = 0;
    virtual bool GetPeakForCalibration(CPELTPtr<IPKAnalysis>& analysis,
                                       CPELTPtr<ISpectrum>& spectrum, double mass, double& peakMass,
                                       double& raw) = 0;
};

// The common base: the calibration being fitted (at first a zero TOF calibration), the
// deviations of the last fit and the XML form.
class CPKTOFCalibrator : public IPKCalibrator {
public:
    CPELTPtr<ICalibration> GetCalibrator() const override { return m_pCalibration; }
    void SetCalibrator(const CPELTPtr<ICalibration>& calibration) override {
        m_pCalibration = calibration;
    }
    // Without a calibration 0xC82000B0. "DateTime" only when the calibration has a date.
    std::string GetCalibratorAsXML() const override;
    // Without a calibration 0xC82000B0; no "PKCalibrator" element 0xC82000B1. Each
    // element present sets its value, the date included; absent ones change nothing.
    void SetCalibratorAsXML(const std::string& xml) override;
    void GetMainCalibConstants(double& c0, double& c1, double& c2) const override;
    bool GetStandardDeviation(double& before, double& after) const override;
    void SetQuadraticCalibMode(int quadratic) override;
    void SetRefMassListName(const std::string& name) override;
    void SetSourceName(const std::string& name) override;
    // Not supported here: 0xC820009B; GetPeakForCalibration 0xC820009D.
    bool Calibrate(std::vector<CMSRecalibrationInfo*>& rows) override;
    void Calibrate(CPELTPtr<IPKAnalysis>& analysis, CPELTPtr<ISpectrum>& spectrum) override;
    bool GetPeakForCalibration(CPELTPtr<IPKAnalysis>& analysis, CPELTPtr<ISpectrum>& spectrum,
                               double mass, double& peakMass, double& raw) override;
    // Without calibration 0xC82000B0, without peaks 0xC82000AF. On success the
    // calibration becomes the recalibrated one; the deviations are stored either way.
    bool CalibrateStatistic(const CPELTPtr<IPeakList>& peaks, double tolerancePPM) override;

protected:
    CPKTOFCalibrator();
    CPKTOFCalibrator(const CPKTOFCalibrator& other);
    void StoreDeviations();

    CPELTPtr<ICalibration> m_pCalibration;
    double m_dStdDevBefore = -1.0;
    double m_dStdDevAfter = -1.0;
};

class CPKTOFAutomaticCalibrator : public VEXA::PELT::CPELT, public CPKTOFCalibrator {
public:
    // The options' defaults: 50 ppm for near-neighbour pre-calibration, 300 ppm for a
    // distant calibrant.
    inline static constexpr double s_dNearNeighbourTolerance = 50.0;
    inline static constexpr double s_dDistantCalibrantTolerance = 300.0;

    static CPELTPtr<IPKCalibrator> Create(double nearNeighbour = s_dNearNeighbourTolerance,
                                          double distant = s_dDistantCalibrantTolerance);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // Fits the analysis's calibration to the spectrum's peaks with the method's MS
    // recalibration record: against its reference mass list (strategy 1). Null analysis
    // 0xC8200088, null spectrum 0xC8200089, no or an empty peak list 0xC820009A, no MS
    // method parameters 0xC82000A5, no calibrant found 0xC820008C, a failed fit
    // 0xC820008D. Strategy 0 recalibrates statistically; its failure is 0xC820008D.
    void Calibrate(CPELTPtr<IPKAnalysis>& analysis, CPELTPtr<ISpectrum>& spectrum) override;
    using CPKTOFCalibrator::Calibrate;

    double GetNearNeighbourTolerance() const { return m_dNearNeighbourTolerance; }
    double GetDistantCalibrantTolerance() const { return m_dDistantCalibrantTolerance; }

protected:
    CPKTOFAutomaticCalibrator(double nearNeighbour, double distant)
        : m_dNearNeighbourTolerance(nearNeighbour), m_dDistantCalibrantTolerance(distant) {}
    CPKTOFAutomaticCalibrator(const CPKTOFAutomaticCalibrator&) = default;

private:
    // Reference masses and raw positions of the calibrants that have a peak within the
    // tolerance; false when none has.
    bool AutoSelectCalibrants(const CPELTPtr<IPeakList>& list, const std::string& listName,
                              std::vector<double>& references, std::vector<double>& raw,
                              double tolerance) const;

    double m_dNearNeighbourTolerance;
    double m_dDistantCalibrantTolerance;
};

class CPKTOFManualCalibrator : public VEXA::PELT::CPELT, public CPKTOFCalibrator {
public:
    static CPELTPtr<IPKCalibrator> Create();
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // Fits the pairs of the rows; rows without an assigned peak (raw position -1) take
    // no part. True on success, when every row's peak mass and error are updated
    // (unassigned rows keep theirs). No calibration 0xC820009E, a null row 0xC820009F.
    bool Calibrate(std::vector<CMSRecalibrationInfo*>& rows) override;
    using CPKTOFCalibrator::Calibrate;
    // The peak at a clicked mass (found first when the list has none there) and its raw
    // position under the spectrum's calibration.
    bool GetPeakForCalibration(CPELTPtr<IPKAnalysis>& analysis, CPELTPtr<ISpectrum>& spectrum,
                               double mass, double& peakMass, double& raw) override;

protected:
    CPKTOFManualCalibrator() = default;
    CPKTOFManualCalibrator(const CPKTOFManualCalibrator&) = default;
};

} // namespace VEXA::PEAKORA
