#pragma once
// The error manager's automation document: one per client connection, created through
// the class object registered for multiple use. It answers the dispatch interface by
// its fixed DISPIDs and does the work through its client record.

#include "interfaces/Faultkeeper.h"
#include "platform/com/Dispatch.h"
#include "services/faultkeeper/FaultkeeperCore.h"

#include <functional>
#include <string>

namespace Faultkeeper {

// Shows a box for a client: style (icon | type | 0x50000), text, caption; answers the
// pressed button. The window layer installs it; without one no box is shown.
using SyncBoxFunction =
    std::function<int16_t(uint32_t style, const std::string& text, const std::string& caption)>;
// Shows an asynchronous box for the code; the caller goes on at once.
using AsyncBoxFunction = std::function<void(uint32_t code, uint32_t style, const std::string& text,
                                            const std::string& caption)>;

class CFaultkeeperDoc final
    : public platform::com::ComObject<platform::com::DispatchImpl<CFaultkeeperDoc>> {
public:
    CFaultkeeperDoc();
    ~CFaultkeeperDoc() override;

    static const platform::com::DispatchTable<CFaultkeeperDoc>& Table();
    void* FindInterface(const platform::com::IID& iid);

    CClientRecord& Client() { return m_Client; }

    // The application's core and boxes, set once at start-up before the class object
    // is registered.
    static void SetCore(CFaultkeeperCore* core);
    static void SetBoxes(SyncBoxFunction sync, AsyncBoxFunction async);

    // Box text and style of the pop-ups (icon by normalised severity, topmost and
    // foreground).
    static std::string BoxText(const std::string& text, uint32_t code);
    static uint32_t BoxStyle(uint32_t code, int32_t severity, uint32_t type);

private:
    int16_t PopUpSync(uint32_t code, int32_t severity, int16_t type, const Inserts& inserts);
    std::string PopUpASync(uint32_t code, int32_t severity, const Inserts& inserts);

    CClientRecord m_Client;
};

} // namespace Faultkeeper
