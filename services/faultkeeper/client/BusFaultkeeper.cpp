/*
 * Adapts the IFaultkeeper interface to CFaultkeeperClient, turning the HRESULT that the client
 * hands back through a pointer into a raised error. ConnectFaultkeeper connects a client first and
 * only then moves it into the adapter, so a connection starts out with an object behind it. Each
 * call goes down to the client with a local hr, which is checked before the result is returned.
 * FaultkeeperObject goes the other way and takes the dispatch object out of such a connection.
 */
#include "services/faultkeeper/client/BusFaultkeeper.h"

#include "platform/com/ComError.h"
#include "services/faultkeeper/client/FaultkeeperClient.h"

namespace Faultkeeper {

using platform::com::HRESULT;
using platform::com::IDispatch;

namespace {

// Has to run before a result is returned: on failure the client answers with fallback values
// (empty text, 0 or -1) that a caller could take for real ones. A call that succeeds but answers
// with an unexpected variant type passes here and still yields the fallback.
void Check(HRESULT hr) {
    if (platform::com::FAILED(hr))
        platform::com::IssueError(hr);
}

class CBusFaultkeeper final : public IFaultkeeper {
public:
    explicit CBusFaultkeeper(CFaultkeeperClient client) : m_Client(std::move(client)) {}

    std::string GetMessageText(int32_t code) override {
        // Left unset because every path through the client's methods stores a result in it, even
        // when there is no object.
        HRESULT hr;
        // Codes are signed in this interface and unsigned in the client; the cast keeps the bits,
        // so -937426943 arrives as 0xC8200001.
        std::string t = m_Client.GetMessageText(static_cast<uint32_t>(code), &hr);
        Check(hr);
        return t;
    }
    int32_t RegisterClient(int32_t flags, int32_t code, const std::string& programPath) override {
        HRESULT hr;
        int32_t r = m_Client.RegisterClient(flags, static_cast<uint32_t>(code), programPath, &hr);
        Check(hr);
        return r;
    }
    // The forms without inserts call their P counterparts with five empty texts, so the error
    // check happens there. GetMessageText differs: it has a dispatch method of its own.
    std::string WriteKELMLogFile(int32_t code, int32_t severity) override {
        return WriteKELMLogFileP(code, severity, "", "", "", "", "");
    }
    std::string WriteEventLog(int32_t code, int32_t severity) override {
        return WriteEventLogP(code, severity, "", "", "", "", "");
    }
    std::string PopUpASync(int32_t code, int32_t severity, bool flag) override {
        return PopUpASyncP(code, severity, flag, "", "", "", "", "");
    }
    int16_t PopUpSync(int32_t code, int32_t severity, int16_t boxType, bool flag) override {
        return PopUpSyncP(code, severity, boxType, flag, "", "", "", "", "");
    }
    std::string GetMessageTextP(int32_t code, const std::string& i1, const std::string& i2,
                                const std::string& i3, const std::string& i4,
                                const std::string& i5) override {
        HRESULT hr;
        std::string t =
            m_Client.GetMessageTextP(static_cast<uint32_t>(code), {i1, i2, i3, i4, i5}, &hr);
        Check(hr);
        return t;
    }
    int16_t PopUpSyncP(int32_t code, int32_t severity, int16_t boxType, bool, const std::string& i1,
                       const std::string& i2, const std::string& i3, const std::string& i4,
                       const std::string& i5) override {
        HRESULT hr;
        // Can block for as long as the box stays open, since the client lifts the time limit for
        // this call.
        int16_t r = m_Client.PopUpSyncP(static_cast<uint32_t>(code), severity, boxType,
                                        {i1, i2, i3, i4, i5}, &hr);
        Check(hr);
        return r;
    }
    std::string WriteKELMLogFileP(int32_t code, int32_t severity, const std::string& i1,
                                  const std::string& i2, const std::string& i3,
                                  const std::string& i4, const std::string& i5) override {
        HRESULT hr;
        std::string t = m_Client.WriteKELMLogFileP(static_cast<uint32_t>(code), severity,
                                                   {i1, i2, i3, i4, i5}, &hr);
        Check(hr);
        return t;
    }
    std::string WriteEventLogP(int32_t code, int32_t severity, const std::string& i1,
                               const std::string& i2, const std::string& i3, const std::string& i4,
                               const std::string& i5) override {
        HRESULT hr;
        std::string t = m_Client.WriteEventLogP(static_cast<uint32_t>(code), severity,
                                                {i1, i2, i3, i4, i5}, &hr);
        Check(hr);
        return t;
    }
    std::string PopUpASyncP(int32_t code, int32_t severity, bool, const std::string& i1,
                            const std::string& i2, const std::string& i3, const std::string& i4,
                            const std::string& i5) override {
        HRESULT hr;
        std::string t =
            m_Client.PopUpASyncP(static_cast<uint32_t>(code), severity, {i1, i2, i3, i4, i5}, &hr);
        Check(hr);
        return t;
    }
    void QuitWatchDog(int32_t seconds) override {
        HRESULT hr;
        m_Client.QuitWatchDog(seconds, &hr);
        Check(hr);
    }
    void DeRegisterClient() override {
        HRESULT hr;
        m_Client.DeRegisterClient(&hr);
        Check(hr);
    }

    IDispatch* Object() const { return m_Client.Object(); }

private:
    CFaultkeeperClient m_Client;
};

} // namespace

// Failure is answered with null here instead of a raised error, and only after the client has used
// up its attempts.
IFaultkeeperPtr ConnectFaultkeeper() {
    CFaultkeeperClient client;
    if (platform::com::FAILED(client.Connect()))
        return nullptr;
    return std::make_shared<CBusFaultkeeper>(std::move(client));
}

platform::com::IDispatch* FaultkeeperObject(const IFaultkeeperPtr& keeper) {
    // The cast yields null for a null keeper as well as for another implementation of the
    // interface.
    const auto* bus = dynamic_cast<const CBusFaultkeeper*>(keeper.get());
    return bus ? bus->Object() : nullptr;
}

} // namespace Faultkeeper
