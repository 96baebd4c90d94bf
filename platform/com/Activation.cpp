/*
 * Keeps the process's registered class objects and loaded server libraries, creates objects from
 * them, and counts module locks. Creation looks in the class table first, then in the library the
 * class store names, then asks the local server transport, as far as the context allows. A
 * registered object remembers its home apartment, and callers elsewhere get it wrapped. The class
 * table and the library map each have their own mutex; the transport and a library's
 * DllGetClassObject are called with neither held, so they may call back in here.
 */
#include "platform/com/Activation.h"

#include <dlfcn.h>

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/com/Apartment.h"
#include "platform/fs/FileSystem.h"

namespace platform::com {

// ---------------------------------------------------------------- module lock

namespace {
std::atomic<long> g_moduleLocks{0};
std::mutex g_moduleMutex;
std::function<void()> g_moduleEmpty;
} // namespace

void ModuleLock() {
    ++g_moduleLocks;
}

// The callback runs on the thread that drops the count from 1 to 0, and again at each later drop
// to 0. It is copied under the mutex and called after release, so it may itself set a new callback
// without a deadlock.
void ModuleUnlock() {
    if (--g_moduleLocks == 0) {
        std::function<void()> callback;
        {
            std::lock_guard lock(g_moduleMutex);
            callback = g_moduleEmpty;
        }
        if (callback)
            callback();
    }
}

long ModuleLockCount() {
    return g_moduleLocks.load();
}

void SetModuleEmptyCallback(std::function<void()> callback) {
    std::lock_guard lock(g_moduleMutex);
    g_moduleEmpty = std::move(callback);
}

HRESULT FunctionClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (outer)
        return CLASS_E_NOAGGREGATION;
    // The maker's result is passed on unchanged; the maker must answer for the interface asked and
    // set *object itself.
    return maker_(iid, object);
}

HRESULT FunctionClassFactory::LockServer(bool lock) {
    if (lock)
        ModuleLock();
    else
        ModuleUnlock();
    return S_OK;
}

// ---------------------------------------------------------------- class table

namespace {

// One registration. The reference in object keeps the class object alive until it is revoked, and
// home is the apartment that was current at registration, where creations are carried out.
struct Registered {
    CLSID clsid;
    ComPtr<IUnknown> object;
    uint32_t context;
    uint32_t flags;
    std::shared_ptr<Apartment> home;
    bool used = false;
};

struct ClassTable {
    std::mutex mutex;
    std::map<uint32_t, Registered> entries;
    // Raised before use, so cookies start at 1 and 0 can stand for no registration.
    uint32_t next = 0;
    // Not owned: whoever installs the transport must keep it alive while it is set.
    ILocalServerTransport* transport = nullptr;
};

ClassTable& Table() {
    // Never freed, so the table stays usable for code that still runs while static objects are
    // destroyed at exit.
    static ClassTable* t = new ClassTable();
    return *t;
}

struct InprocLibrary {
    void* handle = nullptr;
    DllGetClassObjectFn getClassObject = nullptr;
    DllCanUnloadNowFn canUnloadNow = nullptr;
};

std::mutex g_libraryMutex;
std::map<std::string, InprocLibrary>& Libraries() {
    static auto* libs = new std::map<std::string, InprocLibrary>();
    return *libs;
}

// The path part of a server command line: a quoted path, or the text up to the first
// blank when the whole text is not an existing file.
std::string ServerPath(const std::string& value) {
    if (!value.empty() && value.front() == '"') {
        // For "/opt/a b/s.so" -x in its quotes, the closing quote is at index 14 and 13 characters
        // are taken from index 1. Without a closing quote the rest of the text is the path.
        const size_t end = value.find('"', 1);
        return value.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    }
    if (platform::fs::IsFile(value))
        return value;
    const size_t blank = value.find(' ');
    return blank == std::string::npos ? value : value.substr(0, blank);
}

// The callers read REGDB_E_CLASSNOTREG as "not known here"; a library that is named but cannot be
// used gives a different error, so that the cause is not lost.
HRESULT InprocClassObject(REFCLSID clsid, REFIID iid, void** object) {
    auto store = GetClassStore();
    if (!store)
        return REGDB_E_CLASSNOTREG;
    const auto value = store->ReadString(ClassKey(clsid) + "\\InprocServer32", "");
    if (!value || value->empty())
        return REGDB_E_CLASSNOTREG;
    const std::string path = ServerPath(*value);
    const auto native = platform::fs::Resolve(path);
    if (!native || !platform::fs::IsFile(*native))
        return CO_E_DLLNOTFOUND;
    DllGetClassObjectFn get = nullptr;
    {
        std::lock_guard lock(g_libraryMutex);
        auto& libs = Libraries();
        auto it = libs.find(*native);
        if (it == libs.end()) {
            // RTLD_NOW makes a library with missing symbols fail here, not at a later call.
            // RTLD_LOCAL keeps its symbols out of the lookup for libraries loaded afterwards.
            void* handle = dlopen(native->c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!handle)
                return CO_E_DLLNOTFOUND;
            InprocLibrary lib;
            lib.handle = handle;
            lib.getClassObject =
                reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
            lib.canUnloadNow =
                reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
            // Only DllGetClassObject is required. A library without DllCanUnloadNow is accepted,
            // but CoFreeUnusedLibraries then leaves it loaded.
            if (!lib.getClassObject) {
                dlclose(handle);
                return CO_E_ERRORINDLL;
            }
            it = libs.emplace(*native, lib).first;
        }
        get = it->second.getClassObject;
    }
    // Called after the lock is released: the library may create other classes here, which would
    // need the same mutex.
    return get(clsid, iid, object);
}

} // namespace

void SetLocalServerTransport(ILocalServerTransport* transport) {
    std::lock_guard lock(Table().mutex);
    Table().transport = transport;
}

ILocalServerTransport* GetLocalServerTransport() {
    std::lock_guard lock(Table().mutex);
    return Table().transport;
}

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, uint32_t context,
                              uint32_t flags, uint32_t* cookie) {
    if (!classObject || !cookie)
        return E_INVALIDARG;
    *cookie = 0;
    ILocalServerTransport* transport = nullptr;
    uint32_t c;
    {
        auto& t = Table();
        std::lock_guard lock(t.mutex);
        // Registrations of one class clash only where their contexts overlap: after 0x1, a second
        // one for 0x4 is accepted, one for 0x5 is refused.
        for (const auto& [k, e] : t.entries)
            if (e.clsid == clsid && (e.context & context))
                return CO_E_OBJISREG;
        c = ++t.next;
        t.entries[c] =
            Registered{clsid, ComPtr<IUnknown>(classObject), context, flags, Apartment::Current()};
        if (context & CLSCTX_LOCAL_SERVER)
            transport = t.transport;
    }
    if (transport) {
        // The entry is already in the table while the transport publishes it. If that fails, the
        // entry is taken out again and the caller's cookie stays 0.
        const HRESULT hr = transport->Publish(clsid, classObject, flags);
        if (FAILED(hr)) {
            std::lock_guard lock(Table().mutex);
            Table().entries.erase(c);
            return hr;
        }
    }
    *cookie = c;
    return S_OK;
}

HRESULT CoRevokeClassObject(uint32_t cookie) {
    Registered entry;
    ILocalServerTransport* transport;
    {
        auto& t = Table();
        std::lock_guard lock(t.mutex);
        auto it = t.entries.find(cookie);
        if (it == t.entries.end())
            return CO_E_OBJNOTREG;
        // Moved out so that the class object's reference is released when the function returns,
        // not under the table lock, where a destructor that used the table would deadlock.
        entry = std::move(it->second);
        t.entries.erase(it);
        transport = t.transport;
    }
    if (transport && (entry.context & CLSCTX_LOCAL_SERVER))
        transport->Withdraw(entry.clsid);
    return S_OK;
}

namespace {
// A class object registered in this process for one of the contexts.
bool FindRegistered(REFCLSID clsid, uint32_t context, ComPtr<IUnknown>& object,
                    std::shared_ptr<Apartment>& home) {
    auto& t = Table();
    std::lock_guard lock(t.mutex);
    for (auto& [k, e] : t.entries) {
        if (!(e.clsid == clsid) || !(e.context & context))
            continue;
        // A single-use class object serves one creation from outside; inside the
        // process it keeps serving, as the original does.
        object = e.object;
        // The caller gets its own references to object and home, so both stay valid if the entry
        // is revoked right after the lock is released.
        home = e.home;
        return true;
    }
    return false;
}
} // namespace

HRESULT CoGetClassObject(REFCLSID clsid, uint32_t context, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IUnknown> registered;
    std::shared_ptr<Apartment> home;
    // The in-process bit is added here, so an object registered for that context is found even
    // when the caller asks only for a local server. CoCreateInstance searches with the caller's
    // context as it stands.
    if (FindRegistered(clsid, context | CLSCTX_INPROC_SERVER, registered, home))
        return home->IsCurrent() ? registered->QueryInterface(iid, object)
                                 : WrapForApartment(registered.Get(), home, iid, object);
    if (context & CLSCTX_INPROC_SERVER) {
        const HRESULT hr = InprocClassObject(clsid, iid, object);
        if (hr != REGDB_E_CLASSNOTREG)
            return hr;
    }
    return REGDB_E_CLASSNOTREG;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, uint32_t context, REFIID iid,
                         void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    // This class is built in and needs no registration; the context is not looked at.
    if (clsid == CLSID_StdGlobalInterfaceTable) {
        ComPtr<IGlobalInterfaceTable> git;
        GetGlobalInterfaceTable(git.Put());
        return git->QueryInterface(iid, object);
    }
    ComPtr<IUnknown> registered;
    std::shared_ptr<Apartment> home;
    if (FindRegistered(clsid, context, registered, home)) {
        // The object is made in the class object's apartment and reaches the caller
        // through a proxy when that is another thread.
        ComPtr<IUnknown> made;
        // Only IUnknown is asked for in the home apartment. The wanted interface is queried
        // afterwards, directly or through the wrapper, depending on where the caller is.
        HRESULT hr = CallInApartment(home, [&] {
            ComPtr<IClassFactory> factory;
            HRESULT h = registered->QueryInterface(IID_IClassFactory, factory.PutVoid());
            if (FAILED(h))
                return h;
            return factory->CreateInstance(outer, IID_IUnknown, made.PutVoid());
        });
        if (FAILED(hr))
            return hr;
        if (home->IsCurrent())
            return made->QueryInterface(iid, object);
        return WrapForApartment(made.Get(), home, iid, object);
    }
    // Keeps a library's failure while the local server is tried. If the library gave
    // CO_E_DLLNOTFOUND and the transport does not know the class, the caller gets
    // CO_E_DLLNOTFOUND; any other answer of the transport wins.
    HRESULT last = REGDB_E_CLASSNOTREG;
    if (context & CLSCTX_INPROC_SERVER) {
        ComPtr<IClassFactory> factory;
        HRESULT hr = InprocClassObject(clsid, IID_IClassFactory, factory.PutVoid());
        // Once a factory is found its result is final, even a failure; the local server is not
        // tried after it.
        if (SUCCEEDED(hr))
            return factory->CreateInstance(outer, iid, object);
        if (hr != REGDB_E_CLASSNOTREG)
            last = hr;
    }
    if (context & CLSCTX_LOCAL_SERVER) {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ILocalServerTransport* transport = GetLocalServerTransport();
        if (!transport) {
            if (last != REGDB_E_CLASSNOTREG)
                return last;
            auto store = GetClassStore();
            // Tests only that the LocalServer32 value exists: a class that has one but cannot be
            // reached without a transport is reported differently from an unknown class.
            const bool registeredLocal =
                store && store->ReadString(ClassKey(clsid) + "\\LocalServer32", "");
            return registeredLocal ? CO_E_SERVER_EXEC_FAILURE : REGDB_E_CLASSNOTREG;
        }
        HRESULT hr = transport->Create(clsid, iid, object);
        if (hr != REGDB_E_CLASSNOTREG || last == REGDB_E_CLASSNOTREG)
            return hr;
    }
    return last;
}

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
    if (!clsid)
        return E_POINTER;
    if (!progId.empty() && progId.front() == '{')
        return CLSIDFromString(progId, clsid);
    auto store = GetClassStore();
    if (!store || progId.empty())
        return CO_E_CLASSSTRING;
    const std::string key(progId);
    auto read = [&](const std::string& k) -> bool {
        const auto text = store->ReadString(k + "\\CLSID", "");
        return text && SUCCEEDED(CLSIDFromString(*text, clsid));
    };
    if (read(key))
        return S_OK;
    // CurVer is followed one step only: if App.Doc has no CLSID but names App.Doc.2, that key's
    // CLSID is read, but not its CurVer.
    if (const auto cur = store->ReadString(key + "\\CurVer", "");
        cur && !cur->empty() && read(*cur))
        return S_OK;
    return CO_E_CLASSSTRING;
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, std::string* progId) {
    if (!progId)
        return E_POINTER;
    // Cleared before the look-up, so the text is empty after a failure, not left over from an
    // earlier call.
    progId->clear();
    auto store = GetClassStore();
    if (!store)
        return REGDB_E_CLASSNOTREG;
    const auto text = store->ReadString(ClassKey(clsid) + "\\ProgID", "");
    if (!text || text->empty())
        return REGDB_E_CLASSNOTREG;
    *progId = *text;
    return S_OK;
}

void CoFreeUnusedLibraries() {
    std::lock_guard lock(g_libraryMutex);
    auto& libs = Libraries();
    for (auto it = libs.begin(); it != libs.end();) {
        // DllCanUnloadNow runs with the library lock held, so it must not create in-process
        // classes. The entry is erased together with the dlclose because its function pointers are
        // dead from then on; the next request loads the library anew.
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = libs.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace platform::com
