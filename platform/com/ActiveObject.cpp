#include "platform/com/Activation.h"

#include <mutex>
#include <vector>

namespace platform::com {

namespace {

struct Entry {
    uint32_t cookie;
    CLSID clsid;
    IUnknown* object;
    bool strong;
};

std::mutex& TableMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

uint32_t g_nextCookie = 1;

} // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, uint32_t flags, uint32_t* cookie) {
    if (!object || !cookie)
        return E_INVALIDARG;
    const bool strong = (flags & ACTIVEOBJECT_WEAK) == 0;
    if (strong)
        object->AddRef();
    std::lock_guard<std::mutex> lock(TableMutex());
    *cookie = g_nextCookie++;
    Table().push_back({*cookie, clsid, object, strong});
    return S_OK;
}

HRESULT RevokeActiveObject(uint32_t cookie) {
    Entry removed{};
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        auto& table = Table();
        auto at = table.begin();
        while (at != table.end() && at->cookie != cookie)
            ++at;
        if (at == table.end())
            return E_INVALIDARG;
        removed = *at;
        table.erase(at);
    }
    // Released outside the lock: the object's destruction may use the table.
    if (removed.strong)
        removed.object->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    ComPtr<IUnknown> found;
    {
        std::lock_guard<std::mutex> lock(TableMutex());
        for (const Entry& entry : Table())
            if (entry.clsid == clsid) {
                found = entry.object;
                break;
            }
    }
    if (!found)
        return MK_E_UNAVAILABLE;
    return found->QueryInterface(iid, object);
}

} // namespace platform::com
