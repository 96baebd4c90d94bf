/*
 * Finds, checks and starts the outside programs whose paths come from the registry, and serves the
 * Layoutsmith menu command. The free functions take a registered path as text, and the
 * application's methods fetch that path through CRegistryIO and pass it on. RegisteredProgram
 * comes first in both the installed check and the start, so the two look at the same native path.
 * Whether the designer is running is judged by its published window class alone, not by its path.
 */
#include "app/Quantview/tools/QuantviewTools.h"

#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/support/RegistryIO.h"
#include "platform/ui/MessageBox.h"

#include "foundation/KivWinGeneric/VersionInfo.h"
#include "platform/fs/FileSystem.h"
#include "platform/resource/Resource.h"
#include "platform/ui/Shell.h"
#include "platform/ui/TopLevelWindows.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace VEXA::PEAKORA {

namespace ui = platform::ui;

std::string RegisteredProgram(const std::string& registered) {
    if (registered.empty())
        return {};
    // A path that has no native conversion is used as it was registered.
    return platform::fs::ToNative(registered).value_or(registered);
}

bool IsProgramInstalled(const std::string& registered, int major, int minor) {
    const std::string program = RegisteredProgram(registered);
    struct stat info {};
    if (program.empty() || stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(program.c_str(), X_OK) != 0)
        return false;
    std::string record;
    if (!platform::resource::ReadVersionRecord(program, record))
        return true; // not one of ours: no version to compare
    int fileMajor = 0, fileMinor = 0;
    const std::string version = KIV::WINGENERIC::CVersionInfo(program).FileVersion();
    // Both numbers must be read, otherwise the version counts as 0.0, which passes only when 0.0
    // is asked for.
    if (std::sscanf(version.c_str(), "%d.%d", &fileMajor, &fileMinor) != 2)
        fileMajor = fileMinor = 0;
    // The minor number matters only when the major numbers are equal: asked for 2.1, a file of 2.0
    // fails while 2.1 and 3.0 pass.
    return fileMajor > major || (fileMajor == major && fileMinor >= minor);
}

bool StartRegisteredProgram(const std::string& registered,
                            const std::vector<std::string>& arguments) {
    const std::string program = RegisteredProgram(registered);
    // As with ShellExecute, a result of 32 or less means the start failed.
    return !program.empty() && ui::ShellStartProgram(program, arguments) > 32;
}

ui::HWND FindProgramWindow(const std::string& className) {
    struct Search {
        const std::string* name;
        ui::HWND found = nullptr;
    } search{&className};
    ui::EnumWindows(
        [](ui::HWND hwnd, ui::LPARAM data) -> ui::BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            char name[256];
            if (ui::GetClassName(hwnd, name, sizeof name) > 0 && *s->name == name) {
                s->found = hwnd;
                // FALSE ends the enumeration, so the first window with a matching class wins.
                return ui::FALSE;
            }
            return ui::TRUE;
        },
        reinterpret_cast<ui::LPARAM>(&search));
    return search.found;
}

// The application's side.

namespace {
constexpr const char* kDesignerClass = "Layoutsmith";
constexpr unsigned kDesignerNotStarted = 4007;
} // namespace

bool CQuantviewApp::IsLayoutsmithInstalled() const {
    return IsProgramInstalled(CRegistryIO::GetLayoutsmithAppPath());
}

bool CQuantviewApp::IsMolbenchInstalled() const {
    return IsProgramInstalled(CRegistryIO::GetMolbenchAppPath(), 2, 1);
}

bool CQuantviewApp::IsChainworksInstalled() const {
    return IsProgramInstalled(CRegistryIO::GetChainworksAppPath());
}

void CQuantviewApp::OnToolsLayoutsmith() {
    // A designer that is already running is brought to the front instead of being started a second
    // time.
    if (ui::HWND running = FindProgramWindow(kDesignerClass)) {
        ui::ActivateTopLevelWindow(running);
        return;
    }
    if (!StartRegisteredProgram(CRegistryIO::GetLayoutsmithAppPath(), {"-nologo", "-nosound"}))
        ui::AfxMessageBox(LoadQuantviewString(kDesignerNotStarted), ui::MB_ICONINFORMATION);
}

void CQuantviewApp::OnUpdateToolsLayoutsmith(ui::CCmdUI* cmdUI) {
    const bool installed = IsLayoutsmithInstalled();
    cmdUI->Enable(installed);
    if (installed)
        cmdUI->SetCheck(FindProgramWindow(kDesignerClass) ? 1 : 0);
}

} // namespace VEXA::PEAKORA
