/*
 * Describes the read-only interface ISIMassPeakInfo as a table of property getters for automation
 * clients. A small local array holds what differs between the properties, and a loop turns each
 * row into a full member entry. The result is built on the first call and shared by reference
 * afterwards, so callers must treat it as a constant.
 */
#pragma once
// The member table of ISIMassPeakInfo (one read-only peak of a mass list) in the
// automation type library. DISPIDs 0, 2 and 7 are not used.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// The gaps in the numbering stay open: closing them would shift later ids and break clients that
// have stored them.
enum MassPeakInfoDispid : DISPID {
    DISPID_MassPeakInfo_Area = 1,
    DISPID_MassPeakInfo_ChiSquare = 3,
    DISPID_MassPeakInfo_QualityFactor = 4,
    DISPID_MassPeakInfo_Intensity = 5,
    DISPID_MassPeakInfo_MassToChargeValue = 6,
    DISPID_MassPeakInfo_PeakWidth = 8,
    DISPID_MassPeakInfo_RelativIntensity = 9,
    DISPID_MassPeakInfo_Resolution = 10,
    DISPID_MassPeakInfo_SignalToNoiseRatio = 11,
    DISPID_MassPeakInfo_Background = 12,
};

inline const InterfaceDescription& MassPeakInfoDescription() {
    using platform::com::MemberKind;
    static const InterfaceDescription d = [] {
        InterfaceDescription made{"ISIMassPeakInfo", IID_ISIMassPeakInfo, {}};
        // Only the varying columns are listed; the kind and the empty argument list are the same
        // for each row and are added in the loop. A property with a setter would not fit this
        // form.
        const struct {
            DISPID id;
            const char* name;
            const char* trace;
            const char* help;
        } properties[] = {
            {DISPID_MassPeakInfo_Area, "Area", "get_Area(double *pVal)", "property Area"},
            {DISPID_MassPeakInfo_ChiSquare, "ChiSquare", "get_ChiSquare(double *pVal)",
             "property ChiSquare"},
            {DISPID_MassPeakInfo_QualityFactor, "QualityFactor", "get_QualityFactor(double *pVal)",
             "property QualityFactor"},
            {DISPID_MassPeakInfo_Intensity, "Intensity", "get_Intensity(double *pVal)",
             "property Intensity"},
            {DISPID_MassPeakInfo_MassToChargeValue, "MassToChargeValue",
             "get_MassToChargeValue(double *pVal)", "property MassToChargeValue"},
            {DISPID_MassPeakInfo_PeakWidth, "PeakWidth", "get_PeakWidth(double *pVal)",
             "property PeakWidth"},
            {DISPID_MassPeakInfo_RelativIntensity, "RelativIntensity",
             "get_RelativIntensity(double *pVal)", "property RelativIntensity"},
            {DISPID_MassPeakInfo_Resolution, "Resolution", "get_Resolution(double *pVal)",
             "property Resolution"},
            {DISPID_MassPeakInfo_SignalToNoiseRatio, "SignalToNoiseRatio",
             "get_SignalToNoiseRatio(double *pVal)", "property SignalToNoiseRatio"},
            {DISPID_MassPeakInfo_Background, "Background", "get_Background(VARIANT_BOOL *pVal)",
             "property Background"},
        };
        // The Background row, for example, becomes id 12, a PropertyGet without arguments, whose
        // trace text names a VARIANT_BOOL where the other rows name a double.
        for (const auto& p : properties)
            made.members.push_back({p.id, p.name, MemberKind::PropertyGet, {}, p.trace, p.help});
        return made;
    }();
    return d;
}

} // namespace Peakora
