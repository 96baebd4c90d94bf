#pragma once
// The error manager's automation class and its dispatch interface, shared by the error
// manager and its clients. The DISPIDs are fixed: clients call by number.

#include "platform/com/Types.h"

namespace Faultkeeper {

inline constexpr platform::com::CLSID CLSID_FaultkeeperDocument =
    platform::com::MakeGuid("BC9DDB30-A05B-11D0-BABA-0000C096B6CE");
inline constexpr platform::com::IID IID_IFaultkeeper =
    platform::com::MakeGuid("DBC4B281-A101-11D0-BABD-0000C096B6CE");
inline constexpr const char* kProgId = "zkp.Faultkeeper.Document";
inline constexpr const char* kTypeName = "Faultkeeper Document";

enum FaultkeeperDispId : int32_t {
    DISPID_GetMessageText = 1,    // (long code) -> BSTR
    DISPID_RegisterClient = 2,    // (long flags, long code, string program path) -> long
    DISPID_WriteKELMLogFile = 3,  // (long code, long severity) -> BSTR
    DISPID_WriteEventLog = 4,     // (long code, long severity) -> BSTR
    DISPID_PopUpASync = 5,        // (long code, long severity, BOOL flag) -> BSTR
    DISPID_PopUpSync = 6,         // (long code, long severity, short box type, BOOL flag) -> short
    DISPID_GetMessageTextP = 7,   // (long code, string insert 1..5) -> BSTR
    DISPID_PopUpSyncP = 8,        // (long code, long severity, short type, BOOL, inserts) -> short
    DISPID_WriteKELMLogFileP = 9, // (long code, long severity, inserts) -> BSTR
    DISPID_WriteEventLogP = 10,   // the same as 9
    DISPID_PopUpASyncP = 11,      // (long code, long severity, BOOL, inserts) -> BSTR
    DISPID_QuitWatchDog = 12,     // (long seconds)
    DISPID_DeRegisterClient = 13, // ()
};

} // namespace Faultkeeper
