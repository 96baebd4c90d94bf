#pragma once
// The member table of ISIAnalysis (one open analysis) in the automation type library:
// the members the analysis object answers so far, with their DISPIDs.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

enum AnalysisDispid : DISPID {
    DISPID_Analysis_Name = 0,
    DISPID_Analysis_FullName = 1,
    DISPID_Analysis_Path = 2,
    DISPID_Analysis_Modified = 10,
};

inline const InterfaceDescription& AnalysisDescription() {
    using platform::com::MemberKind;
    constexpr auto get = MemberKind::PropertyGet;
    static const InterfaceDescription d{
        "ISIAnalysis",
        IID_ISIAnalysis,
        {
            {0, "Name", get, {}, "get_Name(BSTR* pbstrName)", "property Name"},
            {1, "FullName", get, {}, "get_FullName(BSTR* pbstrFullName)", "property FullName"},
            {2, "Path", get, {}, "get_Path(BSTR* pbstrPath)", "property Path"},
            {10, "Modified", get, {}, "get_Modified(VARIANT_BOOL *pVal)", "property Modified"},
        }};
    return d;
}

} // namespace Peakora
