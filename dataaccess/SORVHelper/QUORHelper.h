#pragma once
// Calibration constants for fragment spectra, built from the values the backend reads
// from a spectrum's parameter files and from fragment-calibration files ("*.PSD" text
// files or the fragment-calibration XML), and the check which calibrator strategy suits
// which kind of spectrum collection.
//
// Every builder starts from the TOF constants currently held and replaces them by new
// PSD or Vrek constants; when it answers false (or raises) the constants held stay as
// they were.

#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "dataaccess/SORVGeneric/SORVTypes.h"
#include "toolbox/calibration/CalibrationConstants.h"

namespace VEXA::SORV {

class CQUORHelper {
public:
    using ConstantsPtr = boost::shared_ptr<QUOR::CCalibrationConstants>;

    CQUORHelper() = delete;

    // PSD constants are rebuilt from the new calibration file for the same voltages,
    // parent mass and range; other constants are left alone. Raises CCalibrationException
    // (65) when the file gives no calibration for them.
    static void ResetCalibConstants(ConstantsPtr& constants, const std::string& calibFile);

    // Mode-1 (PSD file) or mode-2 (XML file) PSD constants for the segment whose
    // reflector voltage is segmentVoltage. False when the file is not a regular file,
    // does not hold the full reflector voltage referenceVoltage (within 0.01) or no
    // segment of that voltage, or the constants held are not TOF constants. A PSD file
    // whose coefficient count is negative or larger than the file could hold raises
    // CFileReadException (99).
    static bool GetZOLTCalib(ConstantsPtr& constants, const std::string& calibFile,
                             double referenceVoltage, double segmentVoltage, double parentMass,
                             int first, int last);

    // Mode 2: SPC and OCP constants.
    static bool InitPSDCalibConst(ConstantsPtr& constants, const std::vector<double>& spc,
                                  const std::vector<double>& ocp, double referenceVoltage,
                                  double segmentVoltage, double parentMass, double calibParentMass,
                                  int first, int last);
    // Mode 3: the voltages alone.
    static bool InitPSDCalibConst(ConstantsPtr& constants, double referenceVoltage,
                                  double segmentVoltage, double parentMass, int first, int last);

    static bool GetVrekCalib(ConstantsPtr& constants, double parentMass, double timeCorrection,
                             const std::vector<double>& coefficients, double calibParentMass,
                             double lowerBound, double upperBound, int first, int last);

    // Whether the calibrator strategy of that id suits spectra of the collection kind.
    static bool CheckCalibratorType(int strategy, eSPECTRUM_COLLECTION kind);

    // Absolute tolerance of the comparisons below.
    static constexpr double dAccuracy = 0.00001;
    // Same class (TOF, linear, PSD or TOF/TOF) and every real within the tolerance;
    // false for an empty pointer and for any other class.
    static bool IsEqual(const boost::shared_ptr<QUOR::CCalibrationConstants>& a,
                        const boost::shared_ptr<QUOR::CCalibrationConstants>& b);
    static bool IsEqual(const QUOR::CWQHData& a, const QUOR::CWQHData& b);

private:
    static bool IsEqual(const QUOR::CLinearCalibrationConstants& a,
                        const QUOR::CLinearCalibrationConstants& b);
    static bool IsEqual(const QUOR::CTOFCalibrationConstants& a,
                        const QUOR::CTOFCalibrationConstants& b);
    static bool IsEqual(const QUOR::CPSDCalibrationConstants& a,
                        const QUOR::CPSDCalibrationConstants& b);
    static bool IsEqual(const QUOR::CVREKCalibrationConstants& a,
                        const QUOR::CVREKCalibrationConstants& b);

    static void ResetPSDCalibConstants(ConstantsPtr& constants, const std::string& calibFile);
    static bool GetZOLTCalibFromPSDFile(ConstantsPtr& constants, const std::string& calibFile,
                                        double referenceVoltage, double segmentVoltage,
                                        double parentMass, int first, int last);
    static bool GetZOLTCalibFromXML(ConstantsPtr& constants, const std::string& calibFile,
                                    double referenceVoltage, double segmentVoltage,
                                    double parentMass, int first, int last);
    // Mode 1: one PSD coefficient list.
    static bool InitPSDCalibConst(ConstantsPtr& constants, const std::vector<double>& coefficients,
                                  double referenceVoltage, double segmentVoltage, double parentMass,
                                  int first, int last);
};

} // namespace VEXA::SORV
