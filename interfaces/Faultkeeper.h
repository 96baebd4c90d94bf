#pragma once
// The error manager's automation class and its dispatch interface, shared by the error
// manager and its clients.
//
// Faultkeeper serves one document per client; a client creates the document class by
// its class identifier and calls it through IDispatch with the fixed dispatch
// identifiers below. IFaultkeeper is the client's typed view of that dispatch
// interface: one method per dispatch identifier, texts in the ANSI code page (UTF-8),
// and a failed call raised as platform::com::_com_error, as the dispatch wrappers of
// the original clients do.

#include "platform/com/Types.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Faultkeeper {

inline constexpr platform::com::CLSID CLSID_FaultkeeperDocument =
    platform::com::MakeGuid("BC9DDB30-A05B-11D0-BABA-0000C096B6CE");
inline constexpr platform::com::IID IID_IFaultkeeper =
    platform::com::MakeGuid("DBC4B281-A101-11D0-BABD-0000C096B6CE");
inline constexpr const char* kDocumentClassId = "{BC9DDB30-A05B-11D0-BABA-0000C096B6CE}";
inline constexpr const char* kDispatchInterfaceId = "{DBC4B281-A101-11D0-BABD-0000C096B6CE}";
inline constexpr const char* kProgId = "zkp.Faultkeeper.Document";
inline constexpr const char* kDocumentProgId = kProgId;
inline constexpr const char* kTypeName = "Faultkeeper Document";

enum DispId : int32_t {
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
using FaultkeeperDispId = DispId;

// Answers of RegisterClient.
inline constexpr int32_t kRegistered = 0;
inline constexpr int32_t kLibraryCannotBeLoaded = 1;
inline constexpr int32_t kFacilityBoundElsewhere = 3;

class IFaultkeeper {
public:
    virtual ~IFaultkeeper() = default;

    virtual std::string GetMessageText(int32_t code) = 0;
    virtual int32_t RegisterClient(int32_t flags, int32_t code, const std::string& programPath) = 0;
    virtual std::string WriteKELMLogFile(int32_t code, int32_t severity) = 0;
    virtual std::string WriteEventLog(int32_t code, int32_t severity) = 0;
    virtual std::string PopUpASync(int32_t code, int32_t severity, bool flag) = 0;
    virtual int16_t PopUpSync(int32_t code, int32_t severity, int16_t boxType, bool flag) = 0;
    virtual std::string GetMessageTextP(int32_t code, const std::string& insert1,
                                        const std::string& insert2, const std::string& insert3,
                                        const std::string& insert4, const std::string& insert5) = 0;
    virtual int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t boxType, bool flag,
                               const std::string& insert1, const std::string& insert2,
                               const std::string& insert3, const std::string& insert4,
                               const std::string& insert5) = 0;
    virtual std::string WriteKELMLogFileP(int32_t code, int32_t severity,
                                          const std::string& insert1, const std::string& insert2,
                                          const std::string& insert3, const std::string& insert4,
                                          const std::string& insert5) = 0;
    virtual std::string WriteEventLogP(int32_t code, int32_t severity, const std::string& insert1,
                                       const std::string& insert2, const std::string& insert3,
                                       const std::string& insert4, const std::string& insert5) = 0;
    virtual std::string PopUpASyncP(int32_t code, int32_t severity, bool flag,
                                    const std::string& insert1, const std::string& insert2,
                                    const std::string& insert3, const std::string& insert4,
                                    const std::string& insert5) = 0;
    virtual void QuitWatchDog(int32_t seconds) = 0;
    virtual void DeRegisterClient() = 0;
};

// A client's connection: the document lives while a pointer to it is held.
using IFaultkeeperPtr = std::shared_ptr<IFaultkeeper>;

} // namespace Faultkeeper
