/*
 * Keeps a list of COM servers that supply report components and routes command ids and ProgIDs to
 * them. LoadComponentDLLs reads the registry and lets each record's Init create its server and
 * collect components, toolbar bitmap and menu entries; a record joins the list only when all of
 * that has worked. AssignCommandIds has to run after loading, because lookups by command id find
 * nothing while a record's first ids are zero. Lookups by ProgID need no ids. The lookups share
 * the one server list, so pointers into it last only until the list changes.
 */
#include "reporting/ReportSupport/ComponentManager.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"
#include "reporting/ReportSupport/ReportSupportStrings.h"

#include <algorithm>
#include <cstring>

namespace VEXA::REPORT {

using namespace platform::com;
using VEXA::KIV::WINGENERIC::CRegistry;

const char* const kComponentDLLsKey = "SOFTWARE\\Korvane Lumetrik\\Reporting\\ComponentDLLs\\";

namespace {

constexpr uint32_t kContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

template <class... A> void Report(uint32_t id, const A&... args) {
    const std::string text = platform::crt::Format(ReportSupportStrings().Load(id), args...);
    platform::ui::AfxMessageBox(text, platform::ui::MB_ICONERROR | platform::ui::MB_SETFOREGROUND |
                                          platform::ui::MB_TOPMOST);
}

// Takes a string the server allocated: copied, then freed.
std::string Take(BSTR& text) {
    std::string s = BstrToUtf8(text);
    SysFreeString(text);
    text = nullptr;
    return s;
}

// "{...}" is read as a CLSID, anything else as a ProgID.
HRESULT ToClsid(const std::string& identifier, CLSID& clsid) {
    return CLSIDFromProgID(identifier, &clsid);
}

// Maps just A to Z and ignores the locale: 'Q' becomes 'q', while a UTF-8 byte such as 0xC3 stays
// as it is.
char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool EqualProgId(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Fold(x) == Fold(y); });
}

bool CComponentManager::CComponentDLL::CComponent::Init(const std::string& progId,
                                                        const std::string& name,
                                                        tagRCICOMPOTYPE type) {
    m_progId = progId;
    m_name = name;
    m_type = type;
    CLSID clsid{};
    HRESULT hr = ToClsid(progId, clsid);
    // The class object is fetched once and kept, so later objects are made from it without another
    // ProgID lookup. A failed lookup skips this call, and its own error code reaches the message.
    if (SUCCEEDED(hr))
        hr = CoGetClassObject(clsid, kContext, IID_IClassFactory, m_classObject.PutVoid());
    if (FAILED(hr)) {
        Report(4008, name, static_cast<uint32_t>(hr));
        return false;
    }
    return true;
}

// Works in a fixed order: server object, components, toolbar bitmap, menu entries. A failure
// leaves the record partly filled, so the caller has to drop it when false comes back.
bool CComponentManager::CComponentDLL::Init(const std::string& identifier,
                                            const std::string& displayName) {
    m_identifier = identifier;
    m_displayName = displayName;
    const char* name = m_displayName.c_str();
    auto fail = [&](uint32_t id, HRESULT hr) {
        Report(id, name, static_cast<uint32_t>(hr));
        return false;
    };
    CLSID clsid{};
    HRESULT hr = ToClsid(identifier, clsid);
    ComPtr<IUnknown> unknown;
    if (SUCCEEDED(hr))
        hr = CoCreateInstance(clsid, nullptr, kContext, IID_IUnknown, unknown.PutVoid());
    // A local server would be put into the running state here; objects of this layer run
    // once created.
    if (SUCCEEDED(hr))
        hr = unknown.As(m_server);
    if (FAILED(hr))
        return fail(4002, hr);

    int32_t count = 0;
    if (FAILED(hr = m_server->GetNumComponents(&count)))
        return fail(4003, hr);
    m_components.clear();
    for (int32_t i = 0; i < count; ++i) {
        tagRCICOMPOTYPE type = plugface::RCI_GRAPHIC;
        BSTR progId = nullptr, componentName = nullptr;
        hr = m_server->GetComponent(i, &type, &progId, &componentName);
        // Both strings are taken before hr is checked, so they are freed on the failure path too.
        const std::string p = Take(progId), n = Take(componentName);
        if (FAILED(hr)) {
            Report(4004, i, name, static_cast<uint32_t>(hr));
            return false;
        }
        CComponent component;
        // The component has already shown its own message, so none is added here; one bad
        // component rejects the whole server.
        if (!component.Init(p, n, type))
            return false;
        m_components.push_back(std::move(component));
    }
    if (FAILED(hr = m_server->GetToolbarBitmap(&m_toolbarBitmap)))
        return fail(4005, hr);
    // The caller owns the bitmap; a record that fails below frees it as it goes.
    if (m_toolbarBitmap)
        m_toolbarOwner.reset(reinterpret_cast<void*>(m_toolbarBitmap), [](void* bitmap) {
            platform::gdi::DeleteObject(static_cast<platform::gdi::HGDIOBJ>(bitmap));
        });

    m_menuEntries.clear();
    int32_t entries = 0;
    if (FAILED(hr = m_server->GetNumMenuEntries(&entries)))
        return fail(4006, hr);
    for (int32_t i = 0; i < entries; ++i) {
        CMenuCommand entry;
        BSTR text = nullptr;
        // The id stored here is the server's own. The command id the application uses is the first
        // menu command plus this entry's position, so the order of the entries must stay as read.
        hr = m_server->GetMenuEntry(i, &entry.m_id, &text);
        entry.m_text = Take(text);
        if (FAILED(hr)) {
            Report(4007, i, name, static_cast<uint32_t>(hr));
            return false;
        }
        m_menuEntries.push_back(std::move(entry));
    }
    return true;
}

const CComponentManager::CComponentDLL::CComponent*
CComponentManager::CComponentDLL::ComponentFor(uint32_t command) const {
    // A first id of 0 means that no range has been assigned yet. The lower bound is tested before
    // subtracting because the unsigned difference would wrap for smaller commands. With a first id
    // of 2003 and two components, 2004 gives offset 1 and 2005 gives null.
    if (m_firstComponentCommand <= 0 || command < static_cast<uint32_t>(m_firstComponentCommand))
        return nullptr;
    const size_t offset = command - static_cast<uint32_t>(m_firstComponentCommand);
    return offset < m_components.size() ? &m_components[offset] : nullptr;
}

bool CComponentManager::CComponentDLL::Offers(const std::string& progId) const {
    return std::any_of(m_components.begin(), m_components.end(),
                       [&](const CComponent& c) { return EqualProgId(c.m_progId, progId); });
}

bool CComponentManager::LoadComponentDLLs() {
    CRegistry key;
    if (!key.Connect(platform::registry::HKEY_LOCAL_MACHINE) ||
        !key.Open(kComponentDLLsKey, CRegistry::permissionRead))
        return true;
    std::vector<uint8_t> data(0x10000);
    // The index advances on each skipped entry as well, so one bad value does not hide those after
    // it. An enumeration error other than the one tested below ends the list.
    for (uint32_t index = 0;; ++index) {
        std::string name;
        CRegistry::KeyValueTypes type = CRegistry::typeNone;
        // Set anew in each round: it goes in as the buffer's capacity and comes back as the length
        // of the data read, which would otherwise limit the next value.
        uint32_t size = static_cast<uint32_t>(data.size());
        if (!key.EnumerateValues(index, name, type, data.data(), size)) {
            if (key.GetErrorCode() == 234)
                continue; // data longer than any display name: not a server entry
            break;
        }
        if (name.empty()) {
            Report(4000);
            continue;
        }
        if (type != CRegistry::typeString && type != CRegistry::typeUnexpandedString) {
            Report(4001, name);
            continue;
        }
        // The text as stored, up to its terminator and at most 2048 bytes.
        const size_t length = std::min<size_t>(
            {size, 2048,
             static_cast<size_t>(std::find(data.begin(), data.begin() + size, 0) - data.begin())});
        CComponentDLL server;
        // Data of "Forms" with its terminator has size 6, the zero is found at 5, and the name
        // gets 5 bytes; without a terminator the search ends at size. A record whose Init fails is
        // destroyed at the end of this round, which releases what it had already obtained.
        if (server.Init(name, std::string(reinterpret_cast<const char*>(data.data()), length)))
            m_servers.push_back(std::move(server));
    }
    return true;
}

void CComponentManager::ReleaseComponentDLLs() {
    // Drops the records with their references to servers and class objects. Pointers from
    // GetComponentDLLs or ComponentFor are invalid afterwards, while an interface handed out by
    // GetComponentDLLInterface carries its own reference.
    m_servers.clear();
}

void CComponentManager::AssignCommandIds(int firstComponent, int firstMenu) {
    // With the default starts, a server with 3 components and no menu gets 2000 to 2002 and menu
    // start 0; the next, with 2 components and 2 entries, gets 2003 to 2004 and 3001 to 3002. The
    // ids depend on list order and counts, so they must be assigned again after a reload.
    for (auto& server : m_servers) {
        server.m_firstComponentCommand = firstComponent;
        firstComponent += static_cast<int>(server.m_components.size());
        server.m_firstMenuCommand = server.m_menuEntries.empty() ? 0 : firstMenu;
        firstMenu += static_cast<int>(server.m_menuEntries.size());
    }
}

const CComponentManager::CComponentDLL*
CComponentManager::ServerForComponentCommand(uint32_t command) const {
    for (const auto& server : m_servers)
        if (server.ComponentFor(command))
            return &server;
    return nullptr;
}

std::string CComponentManager::GetCommandPrompt(uint32_t command) const {
    const CComponentDLL* server = ServerForComponentCommand(command);
    // The second lookup cannot give null, since the server was chosen by the same test.
    return server ? server->m_displayName + ": " + server->ComponentFor(command)->m_name
                  : std::string();
}

bool CComponentManager::GetComponentInfo(uint32_t command, tagRCICOMPOTYPE& type,
                                         std::string& progId, std::string& name,
                                         IUnknown*& object) const {
    object = nullptr;
    const CComponentDLL* server = ServerForComponentCommand(command);
    if (!server)
        return false;
    const auto* component = server->ComponentFor(command);
    // These three are filled in before the object is created, so they are valid even when false is
    // returned because creation failed.
    type = component->m_type;
    progId = component->m_progId;
    name = component->m_name;
    return component->m_classObject &&
           SUCCEEDED(component->m_classObject->CreateInstance(nullptr, IID_IUnknown,
                                                              reinterpret_cast<void**>(&object))) &&
           object;
}

bool CComponentManager::HasComponentForCommand(uint32_t command, const std::string& progId) const {
    const CComponentDLL* server = ServerForComponentCommand(command);
    return server && server->Offers(progId);
}

int CComponentManager::ProcessMenuCommand(uint32_t command, uintptr_t mainWindow) const {
    for (const auto& server : m_servers) {
        // A start of 0 marks a server without menu entries or without assigned ids.
        if (server.m_firstMenuCommand <= 0 ||
            command < static_cast<uint32_t>(server.m_firstMenuCommand))
            continue;
        const size_t offset = command - static_cast<uint32_t>(server.m_firstMenuCommand);
        if (offset >= server.m_menuEntries.size())
            continue;
        // The main window is looked up only once the owning server is known; with no main window
        // the server gets handle 0.
        if (!mainWindow) {
            platform::ui::CWnd* main = platform::ui::AfxGetMainWnd();
            mainWindow = main ? reinterpret_cast<uintptr_t>(main->m_hWnd) : 0;
        }
        return server.m_server->ProcessMenuCommand(mainWindow, server.m_menuEntries[offset].m_id);
    }
    return -1;
}

bool CComponentManager::CreateComponentObject(const std::string& progId, IUnknown*& object) const {
    object = nullptr;
    for (auto server = m_servers.rbegin(); server != m_servers.rend(); ++server) {
        for (const auto& component : server->m_components) {
            // Servers are tried from last to first, but the components within one server from
            // first to last. A failed creation does not end the search; the next match gets its
            // turn.
            if (!EqualProgId(component.m_progId, progId) || !component.m_classObject)
                continue;
            if (SUCCEEDED(component.m_classObject->CreateInstance(
                    nullptr, IID_IUnknown, reinterpret_cast<void**>(&object))) &&
                object)
                return true;
            // Clears whatever a failed call may have left, so the caller never sees a stray
            // pointer next to false.
            object = nullptr;
        }
    }
    return false;
}

IComponentDll* CComponentManager::GetComponentDLLInterface(const std::string& progId) const {
    for (auto server = m_servers.rbegin(); server != m_servers.rend(); ++server) {
        if (server->Offers(progId)) {
            // The added reference belongs to the caller, who has to release it.
            server->m_server->AddRef();
            return server->m_server.Get();
        }
    }
    return nullptr;
}

bool CComponentManager::IsComponentOfDLL(const std::string& progId,
                                         const std::string& serverName) const {
    // The first name match from the end decides: an earlier server with the same display name is
    // not asked, even if it offers the ProgID.
    for (auto server = m_servers.rbegin(); server != m_servers.rend(); ++server)
        if (server->m_displayName == serverName)
            return server->Offers(progId);
    return false;
}

} // namespace VEXA::REPORT
