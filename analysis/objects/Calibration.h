#pragma once
// The faces of the calibration objects. A calibration is one toolbox calibrator with what
// the analysis keeps beside it (count of calibration peaks, reference list and source
// names, date of the last calibration, deviations before and after it); spectra and
// their data hold calibrations through this interface and convert with it. A constants
// object holds one set of toolbox calibration constants.

#include "analysis/objects/Containers.h"
#include "analysis/objects/DateTime.h"
#include "toolbox/calibration/Calibrator.h"

#include <string>
#include <vector>

namespace VEXA::PELT {

class ICalibration;

class ICalibrationConstants : public IObject {
public:
    // Throws 0xC8300005 when no constants are held.
    virtual const VEXA::QUOR::CCalibrationConstants& GetCalibrationConstants() const = 0;
    // Stores a copy; marks the object modified.
    virtual void SetCalibrationConstants(const VEXA::QUOR::CCalibrationConstants& constants) = 0;
    // A calibration made from the constants; null when none are held.
    virtual CPELTPtr<ICalibration> CreateCalibration() const = 0;
};

class ICalibration : public IObject {
public:
    virtual const VEXA::QUOR::CCalibrator& GetCalibrator() const = 0;
    // Copies the calibrator; marks the object modified.
    virtual void SetCalibrator(const VEXA::QUOR::CCalibrator& calibrator) = 0;
    // The calibrator in the toolbox's text form ("V3.0CCalibrator ...").
    virtual std::string GetCalibratorAsString() = 0;
    virtual void SetCalibratorAsString(const std::string& text) = 0;
    virtual int GetCountOfCalibrationPeaks() const = 0;
    virtual void SetCountOfCalibrationPeaks(int count) = 0;
    virtual const std::string& GetReferenceListName() const = 0;
    virtual void SetReferenceListName(const std::string& name) = 0;
    virtual const std::string& GetSourceName() const = 0;
    virtual void SetSourceName(const std::string& name) = 0;
    virtual const CPELTPtr<IDateTime>& GetDateTime() const = 0;
    virtual void SetDateTime(const CPELTPtr<IDateTime>& dateTime) = 0;
    virtual CPELTPtr<ICalibrationConstants> CreateCalibrationConstants() const = 0;

    virtual double IndexToRaw(int index) const = 0;
    virtual int RawToIndex(double raw) const = 0;
    virtual double IndexToMass(int index) const = 0;
    virtual int MassToIndex(double mass) const = 0;
    // Fills the vector with the masses of the indexes from..to; a null vector throws
    // 0xC8300005. A calibrator in an error state gives its fill values.
    virtual void IndexRangeToMass(int from, int to,
                                  const CPELTPtr<IVector<double>>& masses) const = 0;
    virtual double DIndexToMass(double dIndex) const = 0;
    virtual double MassToDIndex(double mass) const = 0;
    virtual double RawToMass(double raw) const = 0;
    virtual double MassToRaw(double mass) const = 0;

    virtual bool GetWQHUse() const = 0;
    virtual void SetWQHUse(bool use) = 0;
    virtual void SetCalibMode(int mode) = 0;
    virtual bool Calibrate(int mode, std::vector<double>& raw, std::vector<double>& reference) = 0;
    virtual double GetErrorInPPM(double raw, double referenceMass) const = 0;
    virtual bool GetStandardDeviation(double& before, double& after) const = 0;
};

} // namespace VEXA::PELT
