#pragma once
// The programs' side of the error manager: creates its document (starting the error
// manager when none runs) and calls its dispatch interface by the fixed DISPIDs.
// Calls that show a box for a person have no time limit; the others the bus's default.

#include "interfaces/Faultkeeper.h"
#include "platform/com/Dispatch.h"
#include "services/faultkeeper/MessageCode.h"

#include <string>

namespace Faultkeeper {

class CFaultkeeperClient {
public:
    CFaultkeeperClient() = default;
    // Wraps an existing error-manager object (for example one taken from the global
    // interface table).
    explicit CFaultkeeperClient(platform::com::ComPtr<platform::com::IDispatch> object);

    // Creates a document of "zkp.Faultkeeper.Document" (by its class identifier).
    platform::com::HRESULT Connect();
    bool IsConnected() const { return static_cast<bool>(m_Object); }
    platform::com::IDispatch* Object() const { return m_Object.Get(); }
    void Disconnect() { m_Object.Reset(); }

    // The dispatch methods; hr, when given, receives the call's result (a failed call
    // answers an empty text, 0 or -1).
    int32_t RegisterClient(int32_t flags, uint32_t code, const std::string& programPath,
                           platform::com::HRESULT* hr = nullptr);
    std::string GetMessageText(uint32_t code, platform::com::HRESULT* hr = nullptr);
    std::string GetMessageTextP(uint32_t code, const Inserts& inserts,
                                platform::com::HRESULT* hr = nullptr);
    std::string WriteKELMLogFileP(uint32_t code, int32_t severity, const Inserts& inserts,
                                  platform::com::HRESULT* hr = nullptr);
    std::string WriteEventLogP(uint32_t code, int32_t severity, const Inserts& inserts,
                               platform::com::HRESULT* hr = nullptr);
    int16_t PopUpSyncP(uint32_t code, int32_t severity, int16_t boxType, const Inserts& inserts,
                       platform::com::HRESULT* hr = nullptr);
    std::string PopUpASyncP(uint32_t code, int32_t severity, const Inserts& inserts,
                            platform::com::HRESULT* hr = nullptr);
    void QuitWatchDog(int32_t seconds, platform::com::HRESULT* hr = nullptr);
    void DeRegisterClient(platform::com::HRESULT* hr = nullptr);

private:
    std::string TextCall(int32_t dispid, std::initializer_list<platform::com::Variant> args,
                         platform::com::HRESULT* hr);

    platform::com::ComPtr<platform::com::IDispatch> m_Object;
};

} // namespace Faultkeeper
