#include "platform/com/Apartment.h"

#include "platform/com/ConnectionPoint.h"
#include "platform/com/EnumVariant.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace platform::com {

struct Apartment::State {
    mutable std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    bool alive = true;
    IMessageLoop* loop = nullptr;
};

Apartment::Apartment(std::thread::id thread) : thread_(thread), state_(std::make_unique<State>()) {}
Apartment::~Apartment() = default;

namespace {
struct ThreadApartment {
    std::shared_ptr<Apartment> apartment;
    int initCount = 0;
    ~ThreadApartment() {
        if (apartment)
            apartment->End();
    }
};
thread_local ThreadApartment t_apartment;
} // namespace

std::shared_ptr<Apartment> Apartment::Current() {
    if (!t_apartment.apartment)
        t_apartment.apartment = std::make_shared<Apartment>(std::this_thread::get_id());
    return t_apartment.apartment;
}

bool Apartment::Post(std::function<void()> call) {
    IMessageLoop* loop = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->alive)
            return false;
        state_->queue.push_back(std::move(call));
        loop = state_->loop;
    }
    if (loop)
        loop->Wake();
    else
        state_->cv.notify_all();
    return true;
}

size_t Apartment::ServePending() {
    size_t n = 0;
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(state_->mutex);
            if (state_->queue.empty() || !state_->alive)
                return n;
            call = std::move(state_->queue.front());
            state_->queue.pop_front();
        }
        call();
        ++n;
    }
}

bool Apartment::WaitServing(const std::function<bool()>& done, uint32_t timeoutMs) {
    ++depth_;
    struct Depth {
        int& d;
        ~Depth() { --d; }
    } guard{depth_};
    IMessageLoop* loop;
    {
        std::lock_guard lock(state_->mutex);
        loop = state_->loop;
    }
    if (loop)
        return loop->RunUntil(done, timeoutMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        ServePending();
        if (done())
            return true;
        std::unique_lock lock(state_->mutex);
        if (!state_->queue.empty())
            continue;
        if (timeoutMs == kInfiniteWait) {
            state_->cv.wait(lock, [&] { return !state_->queue.empty() || !state_->alive; });
        } else if (state_->cv.wait_until(lock, deadline, [&] {
                       return !state_->queue.empty() || !state_->alive;
                   }) == false) {
            lock.unlock();
            ServePending();
            return done();
        }
        if (!state_->alive)
            return done();
    }
}

void Apartment::SetMessageLoop(IMessageLoop* loop) {
    std::lock_guard lock(state_->mutex);
    state_->loop = loop;
}

IMessageLoop* Apartment::GetMessageLoop() const {
    std::lock_guard lock(state_->mutex);
    return state_->loop;
}

bool Apartment::Alive() const {
    std::lock_guard lock(state_->mutex);
    return state_->alive;
}

void Apartment::End() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->alive = false;
        dropped.swap(state_->queue);
        state_->loop = nullptr;
    }
    state_->cv.notify_all();
}

HRESULT CallInApartment(const std::shared_ptr<Apartment>& target,
                        const std::function<HRESULT()>& call, uint32_t timeoutMs) {
    if (!target)
        return E_POINTER;
    if (target->IsCurrent())
        return call();
    struct Pending {
        std::mutex mutex;
        bool started = false;
        bool cancelled = false;
        std::atomic<bool> done{false};
        HRESULT hr = RPC_E_DISCONNECTED;
    };
    auto pending = std::make_shared<Pending>();
    std::shared_ptr<Apartment> caller = Apartment::Current();
    std::weak_ptr<Apartment> weakCaller = caller;
    // The call refers to the caller's stack: it runs only while the caller still waits.
    const bool posted = target->Post([pending, weakCaller, &call] {
        {
            std::lock_guard lock(pending->mutex);
            if (pending->cancelled)
                return;
            pending->started = true;
        }
        pending->hr = call();
        if (auto c = weakCaller.lock(); !(c && c->Post([pending] { pending->done = true; })))
            pending->done = true;
    });
    if (!posted)
        return RPC_E_DISCONNECTED;
    const auto finished = [&] { return pending->done.load() || !target->Alive(); };
    caller->WaitServing(finished, timeoutMs);
    if (pending->done.load())
        return pending->hr;
    {
        std::lock_guard lock(pending->mutex);
        if (!pending->started) {
            pending->cancelled = true;
            return target->Alive() ? RPC_E_TIMEOUT : RPC_E_DISCONNECTED;
        }
    }
    // Already running over there: its answer must be awaited, the call uses our stack.
    caller->WaitServing([&] { return pending->done.load(); });
    return pending->hr;
}

// ---------------------------------------------------------------- apartment proxy

namespace {

// Gives back a reference in the object's own apartment (at once when that has ended).
template <class I> void ReleaseAtHome(I* object, const std::shared_ptr<Apartment>& home) {
    if (!home->IsCurrent() && home->Post([object] { object->Release(); }))
        return;
    object->Release();
}

class ApartmentProxy final : public ComObject<IDispatch, IAgileObject> {
public:
    ApartmentProxy(IDispatch* target, std::shared_ptr<Apartment> home)
        : ComObject(ModuleLocking::NoLock), target_(target), home_(std::move(home)) {
        target_->AddRef();
    }
    // The connection-point container of the object (when it has one) answers through a
    // proxy of its own that calls it at home.
    HRESULT QueryInterface(REFIID iid, void** object) override;

    HRESULT GetTypeInfoCount(uint32_t* count) override {
        return CallInApartment(home_, [&] { return target_->GetTypeInfoCount(count); });
    }
    HRESULT GetTypeInfo(uint32_t, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return DISP_E_BADINDEX;
    }
    HRESULT GetIDsOfNames(REFIID iid, OLECHAR** names, uint32_t count, LCID lcid,
                          DISPID* ids) override {
        return CallInApartment(
            home_, [&] { return target_->GetIDsOfNames(iid, names, count, lcid, ids); });
    }
    HRESULT Invoke(DISPID member, REFIID iid, LCID lcid, uint16_t flags, DISPPARAMS* params,
                   VARIANT* result, EXCEPINFO* excepInfo, uint32_t* argErr) override;

    IDispatch* Target() const { return target_; }
    const std::shared_ptr<Apartment>& Home() const { return home_; }

protected:
    void* FindInterface(REFIID iid) override;
    ~ApartmentProxy() override { ReleaseAtHome(target_, home_); }

private:
    IDispatch* target_;
    std::shared_ptr<Apartment> home_;
};

constexpr IID kIidApartmentProxy = MakeGuid("6A1C2E51-3D0B-4C52-9E7B-20F1A5C3B001");

void* ApartmentProxy::FindInterface(REFIID iid) {
    if (iid == kIidApartmentProxy)
        return this;
    return ComObject::FindInterface(iid);
}

HRESULT WrapValue(VARIANT& v, const std::shared_ptr<Apartment>& home);

// Stands for an enumerator of another apartment: every call runs there, and the items
// it hands out are wrapped for that apartment.
class EnumProxy final : public ComObject<IEnumVARIANT, IAgileObject> {
public:
    EnumProxy(IEnumVARIANT* target, std::shared_ptr<Apartment> home)
        : ComObject(ModuleLocking::NoLock), target_(target), home_(std::move(home)) {
        target_->AddRef();
    }
    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override {
        if (!items)
            return E_POINTER;
        ULONG got = 0;
        HRESULT hr = CallInApartment(home_, [&] { return target_->Next(count, items, &got); });
        if (FAILED(hr))
            return hr;
        for (ULONG i = 0; i < got; ++i) {
            const HRESULT wrapped = WrapValue(items[i], home_);
            if (FAILED(wrapped)) {
                ReleaseItems(items, got);
                if (fetched)
                    *fetched = 0;
                return wrapped;
            }
        }
        if (fetched)
            *fetched = got;
        return hr;
    }
    HRESULT Skip(ULONG count) override {
        return CallInApartment(home_, [&] { return target_->Skip(count); });
    }
    HRESULT Reset() override {
        return CallInApartment(home_, [&] { return target_->Reset(); });
    }
    HRESULT Clone(IEnumVARIANT** copy) override {
        if (!copy)
            return E_POINTER;
        *copy = nullptr;
        ComPtr<IEnumVARIANT> made;
        HRESULT hr = CallInApartment(home_, [&] { return target_->Clone(made.Put()); });
        if (FAILED(hr))
            return hr;
        auto* proxy = new EnumProxy(made.Get(), home_);
        ReleaseAtHome(made.Detach());
        proxy->AddRef();
        *copy = proxy;
        return S_OK;
    }
    // A reference of the home apartment's is given back there.
    void ReleaseAtHome(IUnknown* object) {
        if (!object)
            return;
        if (!home_->IsCurrent() && home_->Post([object] { object->Release(); }))
            return;
        object->Release();
    }

protected:
    ~EnumProxy() override { ReleaseAtHome(target_); }

private:
    // Items already copied out belong to the home apartment: given back there.
    void ReleaseItems(VARIANT* items, ULONG count) {
        std::vector<Variant> copies(count);
        for (ULONG i = 0; i < count; ++i) {
            *static_cast<VARIANT*>(&copies[i]) = items[i];
            VariantInit(&items[i]);
        }
        auto shared = std::make_shared<std::vector<Variant>>(std::move(copies));
        if (!home_->IsCurrent())
            home_->Post([s = std::move(shared)]() mutable { s.reset(); });
    }

    IEnumVARIANT* target_;
    std::shared_ptr<Apartment> home_;
};

// Interfaces in a value that crosses to another apartment are wrapped for their home.
HRESULT WrapValue(VARIANT& v, const std::shared_ptr<Apartment>& home) {
    if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal) {
        void* wrapped = nullptr;
        HRESULT hr = WrapForApartment(v.punkVal, home,
                                      v.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &wrapped);
        if (FAILED(hr))
            return hr;
        v.punkVal->Release();
        v.punkVal = static_cast<IUnknown*>(wrapped);
    }
    return S_OK;
}

// An object's connection point, called at home. A sink advised from another apartment
// is the caller's object: the point gets a proxy that calls it in the caller's apartment
// (agile sinks, such as the bus's proxies, go as they are).
class ApartmentPointProxy final : public ComObject<IConnectionPoint, IAgileObject> {
public:
    ApartmentPointProxy(IConnectionPoint* target, std::shared_ptr<Apartment> home,
                        IConnectionPointContainer* container)
        : ComObject(ModuleLocking::NoLock), target_(target), home_(std::move(home)),
          container_(container) {
        target_->AddRef();
    }
    HRESULT GetConnectionInterface(IID* iid) override {
        return CallInApartment(home_, [&] { return target_->GetConnectionInterface(iid); });
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override {
        if (!container)
            return E_POINTER;
        *container = container_.Get();
        container_->AddRef();
        return S_OK;
    }
    HRESULT Advise(IUnknown* sink, uint32_t* cookie) override {
        if (!sink || !cookie)
            return E_POINTER;
        *cookie = 0;
        ComPtr<IDispatch> wrapped;
        HRESULT hr = WrapForApartment(sink, Apartment::Current(), IID_IDispatch, wrapped.PutVoid());
        if (FAILED(hr))
            return CONNECT_E_CANNOTCONNECT;
        return CallInApartment(home_, [&] { return target_->Advise(wrapped.Get(), cookie); });
    }
    HRESULT Unadvise(uint32_t cookie) override {
        return CallInApartment(home_, [&] { return target_->Unadvise(cookie); });
    }

protected:
    ~ApartmentPointProxy() override { ReleaseAtHome(target_, home_); }

private:
    IConnectionPoint* target_;
    std::shared_ptr<Apartment> home_;
    ComPtr<IConnectionPointContainer> container_;
};

class ApartmentContainerProxy final : public ComObject<IConnectionPointContainer, IAgileObject> {
public:
    ApartmentContainerProxy(IConnectionPointContainer* target, std::shared_ptr<Apartment> home,
                            IDispatch* object)
        : ComObject(ModuleLocking::NoLock), target_(target), home_(std::move(home)),
          object_(object) {
        target_->AddRef();
    }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        ComPtr<IConnectionPoint> found;
        const HRESULT hr =
            CallInApartment(home_, [&] { return target_->FindConnectionPoint(iid, found.Put()); });
        if (FAILED(hr))
            return hr;
        *point = new ApartmentPointProxy(found.Get(), home_, this);
        (*point)->AddRef();
        IConnectionPoint* raw = found.Detach();
        ReleaseAtHome(raw, home_);
        return S_OK;
    }

    // The object's dispatch proxy stands for the object.
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IDispatch)
            return object_->QueryInterface(iid, object);
        return ComObject::QueryInterface(iid, object);
    }

protected:
    ~ApartmentContainerProxy() override { ReleaseAtHome(target_, home_); }

private:
    IConnectionPointContainer* target_;
    std::shared_ptr<Apartment> home_;
    ComPtr<IDispatch> object_;
};

HRESULT ApartmentProxy::QueryInterface(REFIID iid, void** object) {
    if (!(iid == IConnectionPointContainer::kIid))
        return ComObject::QueryInterface(iid, object);
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IConnectionPointContainer> container;
    const HRESULT hr = CallInApartment(home_, [&] {
        return target_->QueryInterface(IConnectionPointContainer::kIid, container.PutVoid());
    });
    if (FAILED(hr))
        return hr;
    auto* proxy = new ApartmentContainerProxy(container.Get(), home_, this);
    proxy->AddRef();
    *object = static_cast<IConnectionPointContainer*>(proxy);
    ReleaseAtHome(container.Detach(), home_);
    return S_OK;
}

HRESULT ApartmentProxy::Invoke(DISPID member, REFIID iid, LCID lcid, uint16_t flags,
                               DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                               uint32_t* argErr) {
    std::shared_ptr<Apartment> caller = Apartment::Current();
    // Interface arguments are the caller's objects: the callee gets proxies to them.
    std::vector<Variant> args;
    DISPPARAMS wrapped{nullptr, nullptr, 0, 0};
    if (params) {
        wrapped = *params;
        bool any = false;
        for (uint32_t i = 0; i < params->cArgs; ++i)
            if ((params->rgvarg[i].vt == VT_DISPATCH || params->rgvarg[i].vt == VT_UNKNOWN) &&
                params->rgvarg[i].punkVal)
                any = true;
        if (any) {
            args.resize(params->cArgs);
            for (uint32_t i = 0; i < params->cArgs; ++i) {
                if (params->rgvarg[i].vt & VT_BYREF)
                    *static_cast<VARIANT*>(&args[i]) = params->rgvarg[i];
                else {
                    VariantCopy(&args[i], &params->rgvarg[i]);
                    WrapValue(args[i], caller);
                }
            }
            wrapped.rgvarg = args.data();
        }
    }
    Variant value;
    HRESULT hr = CallInApartment(home_, [&] {
        return target_->Invoke(member, iid, lcid, flags, &wrapped, result ? &value : nullptr,
                               excepInfo, argErr);
    });
    for (auto& a : args)
        if (a.vt & VT_BYREF)
            VariantInit(&a); // references are the caller's own storage
    if (SUCCEEDED(hr) && result) {
        const HRESULT wrapped = WrapValue(value, home_);
        if (FAILED(wrapped)) {
            // The bare value must not reach this thread; it is given back at home.
            auto bare = std::make_shared<Variant>(std::move(value));
            if (!home_->IsCurrent())
                home_->Post([b = std::move(bare)]() mutable { b.reset(); });
            return wrapped;
        }
        value.Detach(result);
    }
    return hr;
}

} // namespace

HRESULT WrapForApartment(IUnknown* object, const std::shared_ptr<Apartment>& home, REFIID iid,
                         void** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!object || !home)
        return E_POINTER;
    ComPtr<IAgileObject> agile;
    if (SUCCEEDED(object->QueryInterface(IAgileObject::kIid, agile.PutVoid())))
        return object->QueryInterface(iid, out);
    if (!(iid == IID_IDispatch) && !(iid == IID_IUnknown) && !(iid == IEnumVARIANT::kIid))
        return E_NOINTERFACE;
    // Asking the object for its interfaces must itself happen in its apartment.
    ComPtr<IDispatch> disp;
    ComPtr<IEnumVARIANT> enumerator;
    HRESULT hr = CallInApartment(home, [&] {
        if (!(iid == IEnumVARIANT::kIid) &&
            SUCCEEDED(object->QueryInterface(IID_IDispatch, disp.PutVoid())))
            return S_OK;
        return object->QueryInterface(IEnumVARIANT::kIid, enumerator.PutVoid());
    });
    if (FAILED(hr))
        return iid == IID_IDispatch ? E_NOINTERFACE : hr;
    if (enumerator) {
        auto* proxy = new EnumProxy(enumerator.Get(), home);
        proxy->AddRef();
        proxy->ReleaseAtHome(enumerator.Detach());
        hr = proxy->QueryInterface(iid, out);
        proxy->Release();
        return hr;
    }
    auto* proxy = new ApartmentProxy(disp.Get(), home);
    proxy->AddRef();
    IDispatch* raw = disp.Detach();
    // The proxy holds its own reference; ours is given back in the object's apartment (at
    // once when that is this thread's: a posted release would wait for the next serving).
    if (home->IsCurrent() || !home->Post([raw] { raw->Release(); }))
        raw->Release();
    hr = proxy->QueryInterface(iid, out);
    proxy->Release();
    return hr;
}

HRESULT CoInitializeEx(void*, uint32_t flags) {
    if (flags != COINIT_APARTMENTTHREADED && flags != 0)
        return E_INVALIDARG;
    Apartment::Current();
    return t_apartment.initCount++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() {
    if (t_apartment.initCount == 0)
        return;
    if (--t_apartment.initCount == 0 && t_apartment.apartment) {
        t_apartment.apartment->ServePending();
        t_apartment.apartment->End();
        t_apartment.apartment.reset();
    }
}

// ---------------------------------------------------------------- global interface table

namespace {

class GlobalInterfaceTable final : public ComObject<IGlobalInterfaceTable, IAgileObject> {
public:
    GlobalInterfaceTable() : ComObject(ModuleLocking::NoLock) {}
    ULONG Release() override { return 1; } // lives for the process

    HRESULT RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, uint32_t* cookie) override {
        if (!object || !cookie)
            return E_INVALIDARG;
        void* p = nullptr;
        HRESULT hr = object->QueryInterface(iid, &p);
        if (FAILED(hr))
            return hr;
        std::lock_guard lock(mutex_);
        const uint32_t c = ++next_;
        entries_[c] =
            Entry{ComPtr<IUnknown>::Attach(static_cast<IUnknown*>(p)), iid, Apartment::Current()};
        *cookie = c;
        return S_OK;
    }

    HRESULT RevokeInterfaceFromGlobal(uint32_t cookie) override {
        Entry e;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(cookie);
            if (it == entries_.end())
                return E_INVALIDARG;
            e = std::move(it->second);
            entries_.erase(it);
        }
        IUnknown* raw = e.object.Detach();
        if (e.home->IsCurrent() || !e.home->Post([raw] { raw->Release(); }))
            raw->Release();
        return S_OK;
    }

    HRESULT GetInterfaceFromGlobal(uint32_t cookie, REFIID iid, void** out) override {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        ComPtr<IUnknown> object;
        std::shared_ptr<Apartment> home;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(cookie);
            if (it == entries_.end())
                return E_INVALIDARG;
            object = it->second.object;
            home = it->second.home;
        }
        if (!home->Alive() && !home->IsCurrent()) {
            ComPtr<IAgileObject> agile;
            if (FAILED(object->QueryInterface(IAgileObject::kIid, agile.PutVoid())))
                return RPC_E_DISCONNECTED;
        }
        if (home->IsCurrent())
            return object->QueryInterface(iid, out);
        return WrapForApartment(object.Get(), home, iid, out);
    }

private:
    struct Entry {
        ComPtr<IUnknown> object;
        IID iid{};
        std::shared_ptr<Apartment> home;
    };
    std::mutex mutex_;
    std::unordered_map<uint32_t, Entry> entries_;
    uint32_t next_ = 0;
};

} // namespace

HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table) {
    if (!table)
        return E_POINTER;
    static GlobalInterfaceTable* git = [] {
        auto* t = new GlobalInterfaceTable();
        return t;
    }();
    *table = git;
    return S_OK;
}

} // namespace platform::com
