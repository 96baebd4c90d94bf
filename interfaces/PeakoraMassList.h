/*
 * Describes the collection interface ISIMassList as data that other code can read to expose the
 * object to automation clients. MassListDescription builds the table on its first call, starting
 * from the entries of CollectionMembers("Item") and appending four methods, and hands out the same
 * constant object from then on. Nothing here runs a member; the table only ties an id to a name,
 * arguments, trace text and help text.
 */
#pragma once
// The member table of ISIMassList (the peaks of one spectrum's peak list) in the
// automation type library.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

// Clients may store these numbers, so an existing one keeps its value; a new id must also stay
// clear of those that CollectionMembers brings in.
enum MassListDispid : DISPID {
    DISPID_MassList_Remove = 2,
    DISPID_MassList_RemoveAll = 3,
    DISPID_MassList_FilterBackgroundPeaks = 4,
    DISPID_MassList_RemoveBackgroundPeaks = 5,
};

inline const InterfaceDescription& MassListDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BSTR;
    using platform::com::VT_I4;
    // The lambda is needed because entries are appended to a list that already has contents, and
    // the finished table is const.
    static const InterfaceDescription d = [] {
        InterfaceDescription made{"ISIMassList", IID_ISIMassList, CollectionMembers("Item")};
        made.members.push_back({DISPID_MassList_Remove,
                                "Remove",
                                MemberKind::Method,
                                {{"Index", VT_I4}},
                                "Remove(long Index)",
                                "method Remove"});
        made.members.push_back({DISPID_MassList_RemoveAll,
                                "RemoveAll",
                                MemberKind::Method,
                                {},
                                "RemoveAll()",
                                "method RemoveAll"});
        made.members.push_back({DISPID_MassList_FilterBackgroundPeaks,
                                "FilterBackgroundPeaks",
                                MemberKind::Method,
                                {{"MassControlFile", VT_BSTR}},
                                "FilterBackgroundPeaks(BSTR bstrMassControlFile)",
                                "method FilterBackgroundPeaks"});
        made.members.push_back({DISPID_MassList_RemoveBackgroundPeaks,
                                "RemoveBackgroundPeaks",
                                MemberKind::Method,
                                {},
                                "RemoveBackgroundPeaks()",
                                "method RemoveBackgroundPeaks"});
        return made;
    }();
    return d;
}

} // namespace Peakora
