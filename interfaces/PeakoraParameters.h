/*
 * Describes a single parameter object and the collection that holds such objects, each as a
 * constant table built on first use. The single object has five getters and nothing to set. The
 * collection takes its common entries from CollectionMembers("Index") and adds a search method
 * whose trace text shows it handing back one of the single objects.
 */
#pragma once
// The member tables of ISISpectrumParameter (one acquisition parameter of a spectrum) and
// ISISpectrumParameters (all of them, in the table's name order) in the automation type
// library.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// Id 0 is the automation default member, so a client that names just the object gets its Value.
enum SpectrumParameterDispid : DISPID {
    DISPID_SpectrumParameter_Value = 0,
    DISPID_SpectrumParameter_Group = 1,
    DISPID_SpectrumParameter_Info = 2,
    DISPID_SpectrumParameter_Name = 3,
    DISPID_SpectrumParameter_Units = 4,
};

enum SpectrumParametersDispid : DISPID {
    DISPID_SpectrumParameters_Find = 2,
};

inline const InterfaceDescription& SpectrumParameterDescription() {
    using platform::com::MemberKind;
    constexpr auto get = MemberKind::PropertyGet;
    // The ids are written as plain numbers here and must agree with SpectrumParameterDispid, since
    // no compiler check ties the two together.
    static const InterfaceDescription d{
        "ISISpectrumParameter",
        IID_ISISpectrumParameter,
        {
            {0, "Value", get, {}, "get_Value(VARIANT *pVal)", "property Value"},
            {1, "Group", get, {}, "get_Group(BSTR *pVal)", "property Group"},
            {2, "Info", get, {}, "get_Info(BSTR *pVal)", "property Info"},
            {3, "Name", get, {}, "get_Name(BSTR *pVal)", "property Name"},
            {4, "Units", get, {}, "get_Units(BSTR *pVal)", "property Units"},
        }};
    return d;
}

inline const InterfaceDescription& SpectrumParametersDescription() {
    using platform::com::MemberKind;
    using platform::com::Param;
    using platform::com::VT_BSTR;
    using platform::com::VT_I4;
    static const InterfaceDescription d = [] {
        InterfaceDescription made{"ISISpectrumParameters", IID_ISISpectrumParameters,
                                  CollectionMembers("Index")};
        // Group and Type carry defaults and therefore stand after Name, which has none. The found
        // object appears in the trace text only, because a dispatch call returns it as the result
        // and not as an argument.
        made.members.push_back({DISPID_SpectrumParameters_Find,
                                "Find",
                                MemberKind::Method,
                                {Param("Name", VT_BSTR), Param("Group", VT_BSTR, true, ""),
                                 Param("Type", VT_I4, true, int32_t{0})},
                                "Find(BSTR bstrName, BSTR bstrGroup, long iType, "
                                "ISISpectrumParameter** ppISISpectrumParameter)",
                                "method Find"});
        return made;
    }();
    return d;
}

} // namespace Peakora
