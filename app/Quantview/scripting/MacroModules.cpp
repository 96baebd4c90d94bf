#include "app/Quantview/scripting/MacroModules.h"

#include "app/Quantview/automation/AutomationObject.h"
#include "app/Quantview/scripting/ScriptFrame.h"
#include "interfaces/PeakoraAutomation.h"

#include "app/support/RegistryIO.h"
#include "platform/basic/ui/UiHost.h"
#include "platform/com/Activation.h"
#include "platform/com/Dispatch.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/Resource.h"

namespace VEXA::PEAKORA {

namespace com = platform::com;
namespace basic = platform::basic;

namespace {

// Message boxes and input boxes of a module show as the program's own; its Debug lines
// are kept with the engine.
basic::UiHost& ModuleHost() {
    thread_local basic::UiHost host;
    return host;
}

} // namespace

CMacroModule::CMacroModule(std::string path) : m_strPath(std::move(path)) {}

void CMacroModule::InitBasicEngine(basic::Engine& engine) {
    engine.SetHost(&ModuleHost());
    com::ComPtr<com::IDispatch> application;
    // Only this program's own application object: a program that does not serve it yet
    // would have the bus start another one, which lists its modules in turn, and so on.
    if (CAutomationModule::Instance().IsServing(Peakora::CLSID_Application) &&
        com::SUCCEEDED(com::CoCreateInstance(Peakora::CLSID_Application, nullptr, com::CLSCTX_ALL,
                                             com::IID_IDispatch, application.PutVoid())))
        engine.AddExtension("", application.Get());
    engine.AddTypeLibraryExtension(CScriptFrame::TypeLibraryExtension());
    // The engine holds its own reference; the program's goes here.
}

std::string CMacroModule::GetName() const {
    try {
        basic::Engine engine;
        InitBasicEngine(engine);
        com::ComPtr<com::IDispatch> module = engine.LoadModuleFile(m_strPath);
        if (!module)
            return {};
        com::DISPID id = 0;
        if (com::FAILED(com::DispIdOf(module.Get(), "Name", &id)))
            return {};
        com::Variant name;
        if (com::FAILED(com::DispGet(module.Get(), id, &name)))
            return {};
        return name.ToUtf8();
    } catch (...) {
        return {};
    }
}

void CMacroModule::Execute() const {
    basic::Engine engine;
    InitBasicEngine(engine);
    std::string title;
    if (!platform::ui::LoadString(57344, title) || title.empty())
        title = "Peakora";
    engine.SetCaption(title);
    basic::ScriptError error;
    com::ComPtr<com::IDispatch> module = engine.LoadModuleFile(m_strPath, &error);
    if (!module) {
        // A module that no longer loads (it was listed when it did).
        throw CMacroModuleError(error.description.empty()
                                    ? "The macro module " + m_strPath + " could not be loaded."
                                    : error.description,
                                error);
    }
    if (!engine.Call(module.Get(), "Execute"))
        throw CMacroModuleError(engine.LastError().description, engine.LastError());
}

void CMacroModules::Init() {
    Init(CRegistryIO::GetPeakoraMacroModulesPath());
}

void CMacroModules::Init(const std::string& folder) {
    if (folder.empty())
        return;
    std::vector<platform::fs::DirEntry> entries;
    const std::string separator = folder.find('\\') != std::string::npos ? "\\" : "/";
    if (!platform::fs::FindFiles(folder + separator + "*." + "obm", entries))
        return;
    for (const auto& entry : entries) {
        if (entry.isDirectory)
            continue;
        CMacroModule module(folder + separator + entry.name);
        if (!module.GetName().empty())
            m_vecModules.push_back(std::move(module));
    }
}

} // namespace VEXA::PEAKORA
