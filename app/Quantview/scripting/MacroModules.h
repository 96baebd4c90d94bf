#pragma once
// Macro modules: Basic macro files ("*.obm") in the program's macro-module folder. Each
// names itself through its property "Name" and does its work in its method "Execute".
// The main window lists them in its Tools menu and runs one when the user picks it.
//
// A module runs on the engine without the editor, on the calling (main) thread, with the
// program's application object as its unnamed default object and the program's type
// library known. Every GetName and Execute uses an engine of its own that lives only for
// that call, so modules keep no state between runs.

#include "platform/basic/Engine.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace VEXA::PEAKORA {

// A module's Execute that failed: its error as the engine reports it.
class CMacroModuleError : public std::runtime_error {
public:
    CMacroModuleError(const std::string& text, platform::basic::ScriptError error)
        : std::runtime_error(text), m_error(std::move(error)) {}
    const platform::basic::ScriptError& GetScriptError() const { return m_error; }

private:
    platform::basic::ScriptError m_error;
};

class CMacroModule {
public:
    explicit CMacroModule(std::string path);
    virtual ~CMacroModule() = default;

    const std::string& GetPath() const { return m_strPath; }
    // The module's "Name"; empty when the file does not load or the name cannot be read.
    std::string GetName() const;
    // Runs the module's "Execute". Its errors are thrown as CMacroModuleError.
    void Execute() const;

private:
    // A fresh engine made ready for a module: the application object as default object
    // (when it can be made), the type library, boxes through the window layer.
    static void InitBasicEngine(platform::basic::Engine& engine);

    std::string m_strPath; // full path of the file
};

class CMacroModules {
public:
    CMacroModules() = default;
    virtual ~CMacroModules() = default;

    // Appends the modules of the macro-module folder with a name, in the order the
    // folder lists them; a missing folder adds none. Does not empty the list first.
    void Init();
    // The same for another folder (a system or native path).
    void Init(const std::string& folder);

    size_t size() const { return m_vecModules.size(); }
    bool empty() const { return m_vecModules.empty(); }
    const CMacroModule& operator[](size_t index) const { return m_vecModules[index]; }

private:
    std::vector<CMacroModule> m_vecModules;
};

} // namespace VEXA::PEAKORA
