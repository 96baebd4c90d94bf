#pragma once
// The member table of ISISpectra (the spectra of one analysis: all of them, its raw
// spectra or its result spectra) in the automation type library.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

enum SpectraDispid : DISPID {
    DISPID_Spectra_Remove = 2,
    DISPID_Spectra_RemoveAll = 3,
};

inline const InterfaceDescription& SpectraDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_I4;
    static const InterfaceDescription d = [] {
        InterfaceDescription made{"ISISpectra", IID_ISISpectra, CollectionMembers("Item")};
        made.members.push_back({DISPID_Spectra_Remove,
                                "Remove",
                                MemberKind::Method,
                                {{"Index", VT_I4}},
                                "Remove(long Index)",
                                "method Remove"});
        made.members.push_back({DISPID_Spectra_RemoveAll,
                                "RemoveAll",
                                MemberKind::Method,
                                {},
                                "RemoveAll()",
                                "method RemoveAll"});
        return made;
    }();
    return d;
}

} // namespace Peakora
