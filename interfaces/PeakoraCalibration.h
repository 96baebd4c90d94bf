/*
 * Describes how a client obtains and inspects a mass calibration. CalculateCalibration on the
 * recalibrator takes a spectrum object and, by its trace text, yields an ISICalibration, the type
 * that ApplyCalibration of ISIAnalysis names in its own trace. Both tables are built on first use
 * and take their DISPIDs from the enums, so a number is changed in one place.
 */
#pragma once
// The member tables of ISICalibration (one mass calibration carried between calls) and
// ISIReCalibrator (computes a calibration for a spectrum object) in the automation type
// library.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

enum CalibrationDispid : DISPID {
    // Numbering begins at 1, so Find(0, PropertyGet) answers null and the object has no default
    // member.
    DISPID_Calibration_Calibrator = 1,
};

// Both deviations have a get row only, so a client can read but not set them.
enum ReCalibratorDispid : DISPID {
    DISPID_ReCalibrator_StdDeviationBefore = 0,
    DISPID_ReCalibrator_StdDeviationAfter = 1,
    DISPID_ReCalibrator_CalculateCalibration = 2,
};

inline const InterfaceDescription& CalibrationDescription() {
    static const InterfaceDescription d{"ISICalibration",
                                        IID_ISICalibration,
                                        {
                                            {DISPID_Calibration_Calibrator,
                                             "Calibrator",
                                             platform::com::MemberKind::PropertyGet,
                                             {},
                                             "get_Calibrator(BSTR *pVal)",
                                             "property Calibrator"},
                                        }};
    return d;
}

inline const InterfaceDescription& ReCalibratorDescription() {
    using platform::com::MemberKind;
    // The calculated calibration is a result, not a parameter, so CalculateCalibration's row lists
    // the spectrum alone, as a VT_DISPATCH.
    static const InterfaceDescription d{
        "ISIReCalibrator",
        IID_ISIReCalibrator,
        {
            {DISPID_ReCalibrator_StdDeviationBefore,
             "StdDeviationBefore",
             MemberKind::PropertyGet,
             {},
             "get_StdDeviationBefore(double* pVal)",
             "property StdDeviationBefore"},
            {DISPID_ReCalibrator_StdDeviationAfter,
             "StdDeviationAfter",
             MemberKind::PropertyGet,
             {},
             "get_StdDeviationAfter(double* pVal)",
             "property StdDeviationAfter"},
            {DISPID_ReCalibrator_CalculateCalibration,
             "CalculateCalibration",
             MemberKind::Method,
             {{"pISISpectrum", platform::com::VT_DISPATCH}},
             "CalculateCalibration(ISISpectrum* pISISpectrum, ISICalibration** ppCalibration)",
             "method CalculateCalibration"},
        }};
    return d;
}

} // namespace Peakora
