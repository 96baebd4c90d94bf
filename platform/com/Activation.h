#pragma once
// Class objects and creation: IClassFactory, the process's table of registered class
// objects, creation by CLSID (in this process, from a registered in-process server
// library, or from a local server program over the bus), ProgID look-ups.

#include <functional>
#include <string>

#include "platform/com/ClassStore.h"
#include "platform/com/Unknown.h"

namespace platform::com {

struct IClassFactory : IUnknown {
    static constexpr IID kIid = MakeGuid("00000001-0000-0000-C000-000000000046");
    using BaseInterface = IUnknown;
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
    virtual HRESULT LockServer(bool lock) = 0;
};
inline constexpr IID IID_IClassFactory = IClassFactory::kIid;

// Server contexts.
inline constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr uint32_t CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr uint32_t CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr uint32_t CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr uint32_t CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr uint32_t CLSCTX_SERVER =
    CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
inline constexpr uint32_t CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

// Class-object registration flags.
inline constexpr uint32_t REGCLS_SINGLEUSE = 0;
inline constexpr uint32_t REGCLS_MULTIPLEUSE = 1;
inline constexpr uint32_t REGCLS_MULTI_SEPARATE = 2;

// The factory of a class T with a default constructor; aggregation is refused.
template <class T> class ClassFactory final : public ComObject<IClassFactory> {
public:
    ClassFactory() : ComObject(ModuleLocking::NoLock) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<T> created;
        try {
            created = ComPtr<T>(new T());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return created->QueryInterface(iid, object);
    }
    HRESULT LockServer(bool lock) override {
        if (lock)
            ModuleLock();
        else
            ModuleUnlock();
        return S_OK;
    }
};

// A factory built from a function that makes the object (for classes whose objects need
// constructor arguments or that hand out one shared instance).
class FunctionClassFactory final : public ComObject<IClassFactory> {
public:
    using Maker = std::function<HRESULT(REFIID iid, void** object)>;
    explicit FunctionClassFactory(Maker maker)
        : ComObject(ModuleLocking::NoLock), maker_(std::move(maker)) {}
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(bool lock) override;

private:
    Maker maker_;
};

// The transport that reaches class objects of other programs; the bus layer installs it.
class ILocalServerTransport {
public:
    virtual ~ILocalServerTransport() = default;
    // Publishes a class object so that other programs can create the class.
    virtual HRESULT Publish(REFCLSID clsid, IUnknown* classObject, uint32_t flags) = 0;
    virtual HRESULT Withdraw(REFCLSID clsid) = 0;
    // Creates an object of a class served by another program, starting it when needed.
    virtual HRESULT Create(REFCLSID clsid, REFIID iid, void** object) = 0;
};
void SetLocalServerTransport(ILocalServerTransport* transport);
ILocalServerTransport* GetLocalServerTransport();

// Registers a class object in this process (CLSCTX_INPROC_SERVER) and, with
// CLSCTX_LOCAL_SERVER, publishes it for other programs. cookie identifies it for revoking.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, uint32_t context,
                              uint32_t flags, uint32_t* cookie);
HRESULT CoRevokeClassObject(uint32_t cookie);

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, REFIID iid, void** object);
// In order: a class object registered in this process; for CLSCTX_INPROC_SERVER the
// registered InprocServer32 library; for CLSCTX_LOCAL_SERVER the local server program.
// REGDB_E_CLASSNOTREG when none of the allowed contexts knows the class.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid,
                         void** object);
template <class I> HRESULT CoCreateInstance(REFCLSID clsid, uint32_t context, ComPtr<I>& out) {
    return CoCreateInstance(clsid, nullptr, context, IidOf<I>, out.PutVoid());
}

// "{...}" is read as the CLSID itself; otherwise HKCR\<ProgID>\CLSID, or the CLSID of
// the ProgID that CurVer names. CO_E_CLASSSTRING when neither gives one.
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
// HKCR\CLSID\{...}\ProgID; REGDB_E_CLASSNOTREG when the class has none.
HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId);

// The running-object table of this process: a program registers an object that clients
// should find running (RegisterActiveObject), GetActiveObject hands it out asked for the
// interface. A class served by another program is reached through CoCreateInstance,
// which connects to the running server when one owns the class's bus name.
// ACTIVEOBJECT_STRONG holds a reference until revoked; ACTIVEOBJECT_WEAK holds none, so
// the object must revoke itself before it goes.
inline constexpr uint32_t ACTIVEOBJECT_STRONG = 0x0;
inline constexpr uint32_t ACTIVEOBJECT_WEAK = 0x1;
inline constexpr HRESULT MK_E_UNAVAILABLE = MakeHResult(0x800401E3u);
// A second object for the same class is registered too; GetActiveObject answers the first.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, uint32_t flags, uint32_t* cookie);
// E_INVALIDARG for an unknown cookie.
HRESULT RevokeActiveObject(uint32_t cookie);
// MK_E_UNAVAILABLE when no object of the class is registered.
HRESULT GetActiveObject(REFCLSID clsid, REFIID iid, void** object);
template <class I> HRESULT GetActiveObject(REFCLSID clsid, ComPtr<I>& out) {
    return GetActiveObject(clsid, IidOf<I>, out.PutVoid());
}

// Unloads the in-process server libraries whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The exports an in-process server library gives (extern "C", default visibility).
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllCanUnloadNowFn = HRESULT (*)();

} // namespace platform::com
