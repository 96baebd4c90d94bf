// The main program's first start: what an installation needs registered before the
// program works (the error manager, the report engine and components, the designer's
// path, the parameter definition, the data locations) is written when it is missing, so
// that neither an install nor a build needs a script to run first.
#include "app/Quantview/program/QuantviewStartup.h"

#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Installation.h"
#include "platform/com/Types.h"
#include "platform/fs/FileSystem.h"
#include "platform/registry/Registry.h"

#include <cstdio>
#include <cstring>

namespace VEXA::PEAKORA {

using KIV::WINGENERIC::CInstallation;
using KIV::WINGENERIC::CRegistryHelper;

namespace {

constexpr auto HKLM = CRegistryHelper::eLocalMachine;
constexpr const char* kReportComponentsProgId = "Vexa.PKReportComponents.PKReportComponents.1";
constexpr const char* kReportEngineProgId = "Vexa.Renderwell.Application";

// A folder the user may change, copied from the shipped one, named in the registry.
struct Location {
    const std::string& key;
    const std::string& value;
    const char* shipped;
    const char* folder;
};

void Report(const char* what) {
    std::fprintf(stderr, "Peakora: %s\n", what);
}

void RegisterServers(bool missingOnly) {
    // The error manager and the report engine register themselves with their own switches.
    const std::string keeperClsid =
        platform::com::GuidToString(Faultkeeper::CLSID_FaultkeeperDocument);
    if (CInstallation::ClassNeedsRegistration(keeperClsid, "LocalServer32", missingOnly) &&
        platform::fs::IsFile(CInstallation::Program("Faultkeeper")) &&
        !CInstallation::RunProgram(CInstallation::Program("Faultkeeper"), {"-REG"}))
        Report("the error manager could not register itself");
    if (CInstallation::ProgIdNeedsRegistration(kReportEngineProgId, "LocalServer32", missingOnly) &&
        platform::fs::IsFile(CInstallation::Program("Renderwell")) &&
        !CInstallation::RunProgram(CInstallation::Program("Renderwell"), {"-RegServer"}))
        Report("the report engine could not register itself");
    // The report components: their classes, and the server the report programs list.
    const std::string components = CInstallation::Library("libPKReportComponents.so");
    if (platform::fs::IsFile(components) &&
        !CInstallation::EnsureComponentServer(components, kReportComponentsProgId, "Peakora",
                                              missingOnly))
        Report("the report components could not be registered");
    // Where the print dialog finds the designer.
    if (platform::fs::IsFile(CInstallation::Program("Layoutsmith")))
        CInstallation::EnsureFileValue(HKLM, SUBKEY_LAYOUTSMITH_APPPATH, "",
                                       CInstallation::Program("Layoutsmith"), missingOnly);
}

void RegisterData(bool missingOnly) {
    // Only a program of an installation (or of the build tree, which mirrors it) has data
    // to name; a test program elsewhere leaves the locations alone.
    const std::string shared = CInstallation::SharedDataFolder();
    if (!platform::fs::IsDirectory(shared))
        return;
    // The acquisition-parameter definition ships read-only beside the programs.
    const std::string definition = shared + "/ParameterDefinitions/TOF.xml";
    if (platform::fs::IsFile(definition))
        CInstallation::EnsureFileValue(HKLM, SUBKEY_VARTABDEFFILES, ENTRY_YOMBAVARTABDEFFILE,
                                       platform::fs::ToSystem(definition), missingOnly);
    CInstallation::EnsureValue(HKLM, SUBKEY_HKLMLOCATIONS, ENTRY_APPDATA_PATH,
                               platform::fs::ToSystem(CInstallation::UserDataFolder()));
    static const std::string kBuildingBlocks = "BuildingBlocks";
    const Location locations[] = {
        {SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMETHODDEFAULTLOCATION, "Methods", "Methods"},
        {SUBKEY_HKLMPKLOCATIONS, ENTRY_PKREPORTLAYOUTSLOCATION, "layouts", "Report Layouts"},
        {SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMACROSLOCATION, "Macros", "Macros"},
        {SUBKEY_HKLMPKLOCATIONS, ENTRY_PKMACROMODULESLOCATION, "MacroModules", "Macro Modules"},
        {QVSUPPORT::SUBKEY_PUBLICTOFLOCATION, QVSUPPORT::ENTRY_REFERENCEMASSLISTLOCATION,
         "ReferenceMassLists", "Reference Mass Lists"},
        {SUBKEY_HKLMLOCATIONS, kBuildingBlocks, "BuildingBlocks", "Building Blocks"},
    };
    // A folder named already is the person's (or another installation's): it stays, and so
    // do the files in it.
    for (const Location& location : locations)
        CInstallation::EnsureUserFolderValue(HKLM, location.key, location.value, location.shipped,
                                             location.folder);
    // The default method of mass spectra: the one that ships, unless one is chosen.
    CInstallation::EnsureValue(HKLM, SUBKEY_CURRENTSETTINGS, ENTRY_DEFAULTPKMETHOD_MS,
                               "Default.PKMSMethod");
    (void)missingOnly;
}

} // namespace

void CPeakoraApp::RegisterInstallation(bool missingOnly) {
    try {
        RegisterServers(missingOnly);
        RegisterData(missingOnly);
    } catch (...) {
        // A registry that refuses writes leaves the program as it would be without them.
        Report("the installation could not be registered");
    }
}

} // namespace VEXA::PEAKORA
