#pragma once
// The component servers of the installation, as the report designer and the report engine
// know them: the servers listed under HKEY_LOCAL_MACHINE
// "SOFTWARE\Korvane Lumetrik\Reporting\ComponentDLLs\" (value name: the server's ProgID
// or "{CLSID}"; REG_SZ or REG_EXPAND_SZ data, taken as stored: its display name), each
// created once with its components' class objects, toolbar bitmap and menu entries, kept
// until release.
//
// A broken entry or a server that fails any step of its loading is reported in an error
// box (messages 4000-4008 of ReportSupport.strings) and left out whole; the others load.
// ProgIDs compare ignoring case, display names exactly. Searches by ProgID go from the
// last server to the first, so the server that makes a layout's objects is also the one
// that is asked for the print-run bracket.
//
// Command ids (the designer's): component ids run from 2000 over all servers in list
// order, menu ids from 3001 over the servers that have menu entries (AssignCommandIds).

#include "interfaces/ReportComponents.h"
#include "platform/com/Activation.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::REPORT {

using platform::com::ComPtr;
using platform::com::IClassFactory;
using platform::com::IUnknown;
using plugface::IComponentDll;
using plugface::tagRCICOMPOTYPE;

// The registry key of the server list, below HKEY_LOCAL_MACHINE.
extern const char* const kComponentDLLsKey;

// ProgIDs compare without regard to letter case (bytes outside ASCII as they are, so a
// multi-byte character is never split).
bool EqualProgId(const std::string& a, const std::string& b);

class CComponentManager {
public:
    class CComponentDLL {
    public:
        class CComponent {
        public:
            // Stores the values and gets the component's class object; false (message 4008
            // shown) when the ProgID names no class or no class object is given.
            bool Init(const std::string& progId, const std::string& name, tagRCICOMPOTYPE type);

            std::string m_name;
            tagRCICOMPOTYPE m_type = plugface::RCI_GRAPHIC;
            std::string m_progId;
            ComPtr<IClassFactory> m_classObject;
        };
        class CMenuCommand {
        public:
            uint32_t m_id = 0xFFFF;
            std::string m_text;
        };

        // Creates the server object and reads what it offers; false, with its message
        // shown, at the first step that fails.
        bool Init(const std::string& identifier, const std::string& displayName);

        std::vector<CMenuCommand> m_menuEntries;
        int m_firstMenuCommand = 0;
        int m_firstComponentCommand = 0;
        std::string m_displayName;
        std::string m_identifier;
        ComPtr<IComponentDll> m_server;
        // The server's strip of button images (a platform::gdi HBITMAP), which the record
        // owns: the last copy of the record deletes it, before it lets go of the server
        // whose library made it.
        uintptr_t m_toolbarBitmap = 0;
        std::shared_ptr<void> m_toolbarOwner;
        std::vector<CComponent> m_components;

        // The component of a component command id, or null.
        const CComponent* ComponentFor(uint32_t command) const;
        bool Offers(const std::string& progId) const;
    };

    CComponentManager() = default;
    ~CComponentManager() { ReleaseComponentDLLs(); }
    CComponentManager(const CComponentManager&) = delete;
    CComponentManager& operator=(const CComponentManager&) = delete;

    // Loads the servers of the registry list; always true. A missing key loads nothing
    // and says nothing.
    bool LoadComponentDLLs();
    void ReleaseComponentDLLs();
    const std::vector<CComponentDLL>& GetComponentDLLs() const { return m_servers; }

    // Gives each server its command ranges (component ids from firstComponent, menu ids
    // from firstMenu), in list order, as the designer's main frame does.
    void AssignCommandIds(int firstComponent = 2000, int firstMenu = 3001);

    // "<server display name>: <component display name>", or empty.
    std::string GetCommandPrompt(uint32_t command) const;
    // The component of a command id with a new object of it (one reference for the
    // caller); true only when the object was created.
    bool GetComponentInfo(uint32_t command, tagRCICOMPOTYPE& type, std::string& progId,
                          std::string& name, IUnknown*& object) const;
    // Whether the server that owns the command id offers a component of that ProgID.
    bool HasComponentForCommand(uint32_t command, const std::string& progId) const;
    // Passes a menu command to its server with the main window's handle: the server's
    // answer, 0 when the id is no entry of the server whose range holds it, -1 when none
    // does. mainWindow 0 takes the application's main window.
    int ProcessMenuCommand(uint32_t command, uintptr_t mainWindow = 0) const;
    // A new object of the component with that ProgID from the last server that can make
    // one; false when none could.
    bool CreateComponentObject(const std::string& progId, IUnknown*& object) const;
    // The server object (a new reference for the caller) of the last server offering the
    // ProgID; null when none does.
    IComponentDll* GetComponentDLLInterface(const std::string& progId) const;
    // Whether the last server whose display name is exactly serverName offers the ProgID.
    bool IsComponentOfDLL(const std::string& progId, const std::string& serverName) const;

private:
    const CComponentDLL* ServerForComponentCommand(uint32_t command) const;
    std::vector<CComponentDLL> m_servers;
};

} // namespace VEXA::REPORT
