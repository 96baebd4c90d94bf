/*
 * Keeps the process-wide class store and writes or removes a class's registration in it. The store
 * is made on first use and guarded by a mutex; the overloads without a store argument fetch it and
 * pass it on. Registration writes the ProgID keys first and then rebuilds the class key, and both
 * directions fold the store's answers into one HRESULT.
 */
#include "platform/com/ClassStore.h"

#include <mutex>

namespace platform::com {

namespace {
std::mutex g_storeMutex;
std::shared_ptr<IClassStore> g_store;
} // namespace

std::shared_ptr<IClassStore> MakeRegistryClassStore();

std::shared_ptr<IClassStore> GetClassStore() {
    std::lock_guard lock(g_storeMutex);
    if (!g_store)
        g_store = MakeRegistryClassStore();
    return g_store;
}

// Returns null when no store had been set or made yet. The shared pointer keeps a replaced store
// alive for callers that still hold it.
std::shared_ptr<IClassStore> SetClassStore(std::shared_ptr<IClassStore> store) {
    std::lock_guard lock(g_storeMutex);
    auto old = std::move(g_store);
    g_store = std::move(store);
    return old;
}

std::string ClassKey(REFCLSID clsid) {
    return "CLSID\\" + GuidToString(clsid);
}

HRESULT RegisterClassEntries(IClassStore& store, const ClassRegistration& reg) {
    const std::string clsidText = GuidToString(reg.clsid);
    const std::string classKey = ClassKey(reg.clsid);
    bool ok = true;
    auto write = [&](const std::string& key, const std::string& value, const std::string& data) {
        // After the first failure ok stays false and the store is not called again; entries
        // written before it remain.
        ok = ok && store.WriteString(key, value, data);
    };
    if (!reg.progId.empty()) {
        write(reg.progId, "", reg.description);
        write(reg.progId + "\\CLSID", "", clsidText);
    }
    if (!reg.versionIndependentProgId.empty()) {
        write(reg.versionIndependentProgId, "", reg.description);
        write(reg.versionIndependentProgId + "\\CLSID", "", clsidText);
        if (!reg.progId.empty())
            write(reg.versionIndependentProgId + "\\CurVer", "", reg.progId);
    }
    // Must come before the class key's writes, which it would otherwise erase. Values left by an
    // earlier registration, such as an old LocalServer32, go with it.
    ok = ok && store.DeleteTree(classKey); // ForceRemove: the class key is written whole
    write(classKey, "", reg.description);
    if (!reg.progId.empty())
        write(classKey + "\\ProgID", "", reg.progId);
    if (!reg.versionIndependentProgId.empty())
        write(classKey + "\\VersionIndependentProgID", "", reg.versionIndependentProgId);
    if (!reg.localServer32.empty())
        write(classKey + "\\LocalServer32", "", reg.localServer32);
    if (!reg.inprocServer32.empty()) {
        write(classKey + "\\InprocServer32", "", reg.inprocServer32);
        if (!reg.threadingModel.empty())
            write(classKey + "\\InprocServer32", "ThreadingModel", reg.threadingModel);
    }
    if (!reg.typeLib.empty())
        write(classKey + "\\TypeLib", "", reg.typeLib);
    if (!reg.appId.empty())
        write(classKey, "AppID", reg.appId);
    if (reg.programmable)
        ok = ok && store.CreateKey(classKey + "\\Programmable");
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT UnregisterClassEntries(IClassStore& store, const ClassRegistration& reg) {
    const std::string clsidText = GuidToString(reg.clsid);
    bool ok = store.DeleteTree(ClassKey(reg.clsid));
    // A ProgID key goes only when it still names this class.
    for (const std::string& id : {reg.progId, reg.versionIndependentProgId}) {
        if (id.empty())
            continue;
        const auto named = store.ReadString(id + "\\CLSID", "");
        // A CLSID value that does not equal this class keeps the key; a key with no such value is
        // deleted too.
        if (named && !(ParseGuid(*named) == std::optional<GUID>(reg.clsid)))
            continue;
        // DeleteTree stands first in the expression so that it still runs after an earlier
        // failure.
        ok = store.DeleteTree(id) && ok;
    }
    return ok ? S_OK : REGDB_E_WRITEREGDB;
}

HRESULT RegisterClassEntries(const ClassRegistration& reg) {
    auto store = GetClassStore();
    return store ? RegisterClassEntries(*store, reg) : REGDB_E_WRITEREGDB;
}

HRESULT UnregisterClassEntries(const ClassRegistration& reg) {
    auto store = GetClassStore();
    return store ? UnregisterClassEntries(*store, reg) : REGDB_E_WRITEREGDB;
}

} // namespace platform::com
