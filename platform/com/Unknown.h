#pragma once
// IUnknown: reference counting and QueryInterface by IID, a smart pointer for it, and a
// small base that gives a C++ class both from a list of the interfaces it implements.
//
// An interface is a struct of pure virtual functions that derives from its base
// interface and names its IID as `static constexpr IID kIid` and that base as
// `using BaseInterface = ...`. QueryInterface answers every interface in the chain.

#include <atomic>
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/com/Types.h"

namespace platform::com {

struct IUnknown {
    static constexpr IID kIid = MakeGuid("00000000-0000-0000-C000-000000000046");
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::kIid;

// Marks an object that may be called from any thread directly (the bus proxies); the
// global interface table hands such objects out without an apartment proxy.
struct IAgileObject : IUnknown {
    static constexpr IID kIid = MakeGuid("94EA2B94-E9CC-49E0-C0FF-EE64CA8F5B90");
    using BaseInterface = IUnknown;
};

template <class I> inline constexpr const IID& IidOf = I::kIid;

// Owning pointer to an interface: AddRef on copy, Release on destruction.
template <class T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    ComPtr(T* p) : p_(p) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    ~ComPtr() {
        if (p_)
            p_->Release();
    }
    ComPtr& operator=(const ComPtr& o) {
        ComPtr(o).Swap(*this);
        return *this;
    }
    ComPtr& operator=(ComPtr&& o) noexcept {
        ComPtr(std::move(o)).Swap(*this);
        return *this;
    }
    ComPtr& operator=(T* p) {
        ComPtr(p).Swap(*this);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already owns.
    static ComPtr Attach(T* p) {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    void Reset() {
        if (T* p = std::exchange(p_, nullptr))
            p->Release();
    }
    void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out parameters: releases what is held and gives the address to fill.
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

    template <class U> HRESULT As(ComPtr<U>& out) const {
        if (!p_)
            return E_POINTER;
        return p_->QueryInterface(IidOf<U>, out.PutVoid());
    }
    template <class U> ComPtr<U> As() const {
        ComPtr<U> out;
        if (p_)
            p_->QueryInterface(IidOf<U>, out.PutVoid());
        return out;
    }

private:
    T* p_ = nullptr;
};

// Module lock: the count of live objects and server locks of this program. A local
// server ends when it falls to zero (it sets the callback at start).
void ModuleLock();
void ModuleUnlock();
long ModuleLockCount();
// Called (on the thread of the last unlock) each time the count reaches zero.
void SetModuleEmptyCallback(std::function<void()> callback);

namespace detail {
template <class I> void* MatchInterface(I* self, REFIID iid) {
    if (iid == I::kIid)
        return self;
    if constexpr (!std::is_same_v<typename I::BaseInterface, IUnknown>)
        return MatchInterface<typename I::BaseInterface>(self, iid);
    else
        return nullptr;
}
} // namespace detail

enum class ModuleLocking { Lock, NoLock };

// Base of a C++ class implementing interfaces: interlocked count, delete at zero,
// QueryInterface over the listed interfaces and their bases. IUnknown is always the
// first interface's, so identity holds. Derived classes may answer more IIDs by
// overriding FindInterface. Objects lock the module for their lifetime unless built
// with ModuleLocking::NoLock (class objects do not keep a server alive).
template <class... Interfaces> class ComObject : public Interfaces... {
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

public:
    explicit ComObject(ModuleLocking locking = ModuleLocking::Lock)
        : locks_(locking == ModuleLocking::Lock) {
        if (locks_)
            ModuleLock();
    }
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = FindInterface(iid);
        if (!*object)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }

    IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }
    ULONG RefCount() const { return refs_; }

protected:
    virtual ~ComObject() {
        if (locks_)
            ModuleUnlock();
    }
    virtual void* FindInterface(REFIID iid) {
        if (iid == IID_IUnknown)
            return GetUnknown();
        void* found = nullptr;
        ((found = found ? found
                        : detail::MatchInterface<Interfaces>(static_cast<Interfaces*>(this), iid)),
         ...);
        return found;
    }

private:
    std::atomic<ULONG> refs_{0};
    bool locks_;
};

// Creates an object with one reference held by the returned pointer.
template <class T, class... Args> ComPtr<T> MakeObject(Args&&... args) {
    return ComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace platform::com
