/*
 * Turns typed calls into dispatch calls on one held object and turns the variant that comes back
 * into a plain value. Connect or the wrapping constructor supplies the object; without one, each
 * call method stores E_POINTER and returns its fallback without dispatching. The methods that
 * answer with a text share TextCall, while those with a numeric answer or none do the same steps
 * themselves. Errors travel only through the optional hr pointer.
 */
#include "services/faultkeeper/client/FaultkeeperClient.h"

#include "platform/com/Activation.h"
#include "platform/combus/Bus.h"

#include <chrono>
#include <thread>

namespace Faultkeeper {

using namespace platform::com;

namespace {

Variant Text(const std::string& s) {
    return Variant(s);
}

// Lets callers pass a null hr when the result doesn't interest them.
void Store(HRESULT* out, HRESULT hr) {
    if (out)
        *out = hr;
}

} // namespace

// A null object is accepted and leaves the client in the same state as a default-constructed one.
CFaultkeeperClient::CFaultkeeperClient(ComPtr<IDispatch> object) : m_Object(std::move(object)) {}

HRESULT CFaultkeeperClient::Connect() {
    // Several programs may start the error manager at the same moment; an attempt that
    // meets another one's start-up or shut-down is tried again, a few times.
    HRESULT hr = E_FAIL;
    // Each failed attempt is followed by the pause, so giving up takes at least 300 ms; the result
    // of the last attempt is the one returned.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ComPtr<IDispatch> object;
        hr = CoCreateInstance(CLSID_FaultkeeperDocument, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                              object);
        if (SUCCEEDED(hr)) {
            // The member is replaced only on success, so a failed Connect on a client that already
            // holds an object leaves that object in place.
            m_Object = std::move(object);
            return hr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return hr;
}

// Common path of the text methods. The arguments must stand in the order of the dispatch method's
// parameters, as nothing here names or reorders them.
std::string CFaultkeeperClient::TextCall(int32_t dispid, std::initializer_list<Variant> args,
                                         HRESULT* hr) {
    if (!m_Object) {
        Store(hr, E_POINTER);
        return std::string();
    }
    Variant result;
    HRESULT r = DispCall(m_Object.Get(), dispid, args, &result);
    // Stored before the type check, so hr reports the call alone: an answer that isn't a string
    // gives an empty text together with a success code. An empty text is therefore no proof of
    // failure.
    Store(hr, r);
    if (FAILED(r) || result.vt != VT_BSTR)
        return std::string();
    return result.ToUtf8();
}

int32_t CFaultkeeperClient::RegisterClient(int32_t flags, uint32_t code,
                                           const std::string& programPath, HRESULT* hr) {
    if (!m_Object) {
        Store(hr, E_POINTER);
        return -1;
    }
    Variant result;
    HRESULT r =
        DispCall(m_Object.Get(), DISPID_RegisterClient,
                 {Variant(flags), Variant(static_cast<int32_t>(code)), Text(programPath)}, &result);
    Store(hr, r);
    // Only a 32-bit integer is accepted and nothing is converted; a successful call with another
    // type also returns -1.
    if (FAILED(r) || result.vt != VT_I4)
        return -1;
    return result.lVal;
}

std::string CFaultkeeperClient::GetMessageText(uint32_t code, HRESULT* hr) {
    return TextCall(DISPID_GetMessageText, {Variant(static_cast<int32_t>(code))}, hr);
}

std::string CFaultkeeperClient::GetMessageTextP(uint32_t code, const Inserts& in, HRESULT* hr) {
    return TextCall(DISPID_GetMessageTextP,
                    {Variant(static_cast<int32_t>(code)), Text(in[0]), Text(in[1]), Text(in[2]),
                     Text(in[3]), Text(in[4])},
                    hr);
}

std::string CFaultkeeperClient::WriteKELMLogFileP(uint32_t code, int32_t severity,
                                                  const Inserts& in, HRESULT* hr) {
    return TextCall(DISPID_WriteKELMLogFileP,
                    {Variant(static_cast<int32_t>(code)), Variant(severity), Text(in[0]),
                     Text(in[1]), Text(in[2]), Text(in[3]), Text(in[4])},
                    hr);
}

std::string CFaultkeeperClient::WriteEventLogP(uint32_t code, int32_t severity, const Inserts& in,
                                               HRESULT* hr) {
    return TextCall(DISPID_WriteEventLogP,
                    {Variant(static_cast<int32_t>(code)), Variant(severity), Text(in[0]),
                     Text(in[1]), Text(in[2]), Text(in[3]), Text(in[4])},
                    hr);
}

int16_t CFaultkeeperClient::PopUpSyncP(uint32_t code, int32_t severity, int16_t boxType,
                                       const Inserts& in, HRESULT* hr) {
    // Must come before the time limit is changed, because that step already uses the object.
    if (!m_Object) {
        Store(hr, E_POINTER);
        return 0;
    }
    // The box waits for a person: no time limit on this call.
    platform::combus::SetCallTimeout(m_Object.Get(), platform::combus::kNoTimeLimit);
    Variant result;
    HRESULT r =
        DispCall(m_Object.Get(), DISPID_PopUpSyncP,
                 {Variant(static_cast<int32_t>(code)), Variant(severity), Variant(boxType),
                  Variant(false), Text(in[0]), Text(in[1]), Text(in[2]), Text(in[3]), Text(in[4])},
                 &result);
    Store(hr, r);
    // The answer is expected as a 16-bit integer, the width of the box type; 0 stands for a failed
    // call or any other type.
    if (FAILED(r) || result.vt != VT_I2)
        return 0;
    return result.iVal;
}

std::string CFaultkeeperClient::PopUpASyncP(uint32_t code, int32_t severity, const Inserts& in,
                                            HRESULT* hr) {
    // Eight arguments, one fewer than PopUpSyncP, as no box type is sent. The answer is a text, so
    // this goes through TextCall and leaves the object's time limit alone.
    return TextCall(DISPID_PopUpASyncP,
                    {Variant(static_cast<int32_t>(code)), Variant(severity), Variant(false),
                     Text(in[0]), Text(in[1]), Text(in[2]), Text(in[3]), Text(in[4])},
                    hr);
}

void CFaultkeeperClient::QuitWatchDog(int32_t seconds, HRESULT* hr) {
    if (!m_Object) {
        Store(hr, E_POINTER);
        return;
    }
    // No result variant is passed, so the HRESULT is all a caller learns from this call.
    Store(hr, DispCall(m_Object.Get(), DISPID_QuitWatchDog, {Variant(seconds)}));
}

void CFaultkeeperClient::DeRegisterClient(HRESULT* hr) {
    if (!m_Object) {
        Store(hr, E_POINTER);
        return;
    }
    // Tells the error manager only; m_Object is kept, so IsConnected stays true until Disconnect
    // releases it.
    Store(hr, DispCall(m_Object.Get(), DISPID_DeRegisterClient, {}));
}

} // namespace Faultkeeper
