#pragma once
// Connection points: how an object fires events to the sinks its container advised.
// A source object answers IConnectionPointContainer and hands out one IConnectionPoint
// per event interface; a sink advises its IDispatch and gets a cookie. Events are fired
// synchronously, to every sink in the order they were advised, by DISPID.
//
// Enumeration of points and connections is not offered (E_NOTIMPL): the suite's
// containers ask for the point of a known event interface.

#include <span>
#include <vector>

#include "platform/com/Dispatch.h"

namespace platform::com {

inline constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHResult(0x80040200u);
inline constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHResult(0x80040202u);

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
    static constexpr IID kIid = MakeGuid("B196B286-BAB4-101A-B69C-00AA00341D07");
    using BaseInterface = IUnknown;
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    // The sink must answer the event interface or IDispatch; cookies start at 1.
    virtual HRESULT Advise(IUnknown* sink, uint32_t* cookie) = 0;
    virtual HRESULT Unadvise(uint32_t cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
    static constexpr IID kIid = MakeGuid("B196B284-BAB4-101A-B69C-00AA00341D07");
    using BaseInterface = IUnknown;
    virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

// The connection point of one event interface, owned by its source object (it holds no
// reference to it; its lifetime is the source's).
class ConnectionPoint final : public IConnectionPoint {
public:
    ConnectionPoint(IConnectionPointContainer* owner, const IID& eventIid)
        : owner_(owner), iid_(eventIid) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;

    // Invokes the event on every sink (arguments in natural order); a sink that fails
    // does not keep the others from the event.
    void Fire(DISPID event, std::span<const Variant> args);
    size_t SinkCount() const { return sinks_.size(); }

private:
    IConnectionPointContainer* owner_;
    IID iid_;
    uint32_t next_ = 1;
    std::vector<std::pair<uint32_t, ComPtr<IDispatch>>> sinks_;
};

} // namespace platform::com
