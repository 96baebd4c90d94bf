#pragma once
// The member table of ISIProcessQueuer (the queue of analyses that other programs hand
// the main program to process in the background) and its event interface
// _ISIProcessQueuerEvents in the automation type library. The queue's members run
// without the automation wrapper: they have no trace text.

#include "interfaces/PeakoraAutomation.h"

namespace Peakora {

enum ProcessQueuerDispid : DISPID {
    DISPID_ProcessQueuer_Entries = 0,
    DISPID_ProcessQueuer_Count = 1,
    DISPID_ProcessQueuer_Application = 2,
    DISPID_ProcessQueuer_ProcessAnalysis = 3,
};

// The one event: the waiting jobs changed (a job was added or taken), no arguments.
enum ProcessQueuerEventDispid : DISPID {
    DISPID_ProcessQueuerEvents_OnChange = 1,
};

inline const InterfaceDescription& ProcessQueuerDescription() {
    using platform::com::MemberKind;
    using platform::com::VT_BSTR;
    static const InterfaceDescription d{
        "ISIProcessQueuer",
        IID_ISIProcessQueuer,
        {
            {DISPID_ProcessQueuer_Entries,
             "Entries",
             MemberKind::PropertyGet,
             {},
             nullptr,
             "property Entries"},
            {DISPID_ProcessQueuer_Count,
             "Count",
             MemberKind::PropertyGet,
             {},
             nullptr,
             "property Count"},
            {DISPID_ProcessQueuer_Application,
             "Application",
             MemberKind::PropertyGet,
             {},
             nullptr,
             "property Application"},
            {DISPID_ProcessQueuer_ProcessAnalysis,
             "ProcessAnalysis",
             MemberKind::Method,
             {{"Analysis", VT_BSTR}, {"Method", VT_BSTR, true, std::string()}},
             nullptr,
             "method ProcessAnalysis"},
        }};
    return d;
}

inline const InterfaceDescription& ProcessQueuerEventsDescription() {
    static const InterfaceDescription d{"_ISIProcessQueuerEvents",
                                        DIID__ISIProcessQueuerEvents,
                                        {
                                            {DISPID_ProcessQueuerEvents_OnChange,
                                             "OnChange",
                                             platform::com::MemberKind::Method,
                                             {},
                                             nullptr,
                                             "method OnChange"},
                                        }};
    return d;
}

} // namespace Peakora
