/*
 * Keeps the sinks advised for one event interface and fires events to them through DispInvoke.
 * Advise stores a sink's dispatch pointer under a cookie, which Unadvise uses to find and drop it.
 * Reference counts are forwarded to the owning source, so a held point keeps the source alive.
 */
#include "platform/com/ConnectionPoint.h"

namespace platform::com {

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IConnectionPoint::kIid) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The point lives inside its source: counting goes to the source.
ULONG ConnectionPoint::AddRef() {
    return owner_->AddRef();
}
ULONG ConnectionPoint::Release() {
    return owner_->Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container)
        return E_POINTER;
    *container = owner_;
    owner_->AddRef();
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, uint32_t* cookie) {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    ComPtr<IDispatch> dispatch;
    // The event interface is tried first and its pointer is held as an IDispatch, so that
    // interface must derive from IDispatch.
    if (FAILED(sink->QueryInterface(iid_, dispatch.PutVoid())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid())))
        return CONNECT_E_CANNOTCONNECT;
    *cookie = next_++;
    sinks_.emplace_back(*cookie, std::move(dispatch));
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(uint32_t cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it)
        if (it->first == cookie) {
            sinks_.erase(it);
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

void ConnectionPoint::Fire(DISPID event, std::span<const Variant> args) {
    // A sink may unadvise while it handles the event: fire to a copy.
    const auto sinks = sinks_;
    // The copy holds references, so a sink unadvised midway still gets this event and one advised
    // midway does not. Results are ignored.
    for (const auto& [cookie, sink] : sinks)
        DispInvoke(sink.Get(), event, DISPATCH_METHOD, args);
}

} // namespace platform::com
