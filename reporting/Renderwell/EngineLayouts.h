#pragma once
// The engine's side of a layout: the model it reads a layout file into, the binding of
// every server-backed component to a fresh object of its server, the check that a layout
// was designed for the client's application, and the list of open layouts that LoadLayout
// takes a document from.
//
// Every server-backed component counts for the application check, those inside groups
// too, so a foreign server's components cannot pass hidden in a group. A file that is open
// for one application is not handed to another: the second caller is refused and the first
// keeps its document.

#include "platform/diagram/ODModel.h"
#include "reporting/ReportSupport/ComponentManager.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace VEXA::RENDERWELL {

using platform::com::HRESULT;
using VEXA::REPORT::CComponentManager;

class CRenderwellModel : public platform::diagram::CODModel {
public:
    CRenderwellModel();
    // Binds every server-backed component, groups included, to a new object of its
    // ProgID; a component without ProgID, without object or that refuses the object is
    // logged (texts 130 and 134) and removed. False when anything was removed.
    bool BindComponents(const CComponentManager& manager,
                        const std::function<void(const std::string&)>& log);
    // Whether every server-backed component belongs to the server of that display name.
    bool IsLayoutOfApplication(const CComponentManager& manager,
                               const std::string& application) const;
};

// One open layout of the engine.
class CRenderwellDoc {
public:
    std::string m_path;
    std::string m_applicationName;
    CRenderwellModel m_model;
    platform::diagram::ODGridSpacing m_grid;
    std::string m_lastError;
    bool m_loadProblem = false;
};

class COpenLayouts {
public:
    struct Result {
        HRESULT hr;
        std::shared_ptr<CRenderwellDoc> document; // null unless hr is S_OK or S_FALSE
        std::string errorText;
    };
    // routeBox: the message-box policy for what the framework would show (an unreadable or
    // malformed file); log: the free-text log of dropped components.
    COpenLayouts(const CComponentManager& manager, std::function<void(const std::string&)> routeBox,
                 std::function<void(const std::string&)> log)
        : m_manager(manager), m_routeBox(std::move(routeBox)), m_log(std::move(log)) {}

    // The document of a layout for the client's application: the open one for a file
    // already open, else the file read and bound. S_OK; S_FALSE (text 135) when
    // components were dropped; E_FAIL with the text of why otherwise.
    Result LoadLayout(const std::string& file, const std::string& application);
    // Forgets a document (its last client let it go).
    void Close(const std::shared_ptr<CRenderwellDoc>& document);
    size_t Count() const;

private:
    const CComponentManager& m_manager;
    std::function<void(const std::string&)> m_routeBox, m_log;
    std::map<std::string, std::weak_ptr<CRenderwellDoc>> m_open;
};

} // namespace VEXA::RENDERWELL
