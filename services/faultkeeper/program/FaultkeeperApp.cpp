#include "services/faultkeeper/program/FaultkeeperApp.h"

#include "foundation/KivWinGeneric/Registry.h"
#include "platform/crt/Format.h"

namespace Faultkeeper {

using VEXA::KIV::WINGENERIC::CRegistryHelper;

namespace {

const char* const kAllKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll";
const char* const kSubDirKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll\\InstallRootSubDir";
const char* const kOwnKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper";

bool ValueExists(const char* key, const char* name) {
    VEXA::KIV::WINGENERIC::CRegistry registry;
    if (!registry.Connect(platform::registry::HKEY_LOCAL_MACHINE)) return false;
    if (!registry.Open(key, VEXA::KIV::WINGENERIC::CRegistry::permissionQueryValue)) return false;
    std::string value;
    return registry.GetStringValue(name, value);
}

} // namespace

std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return std::string();
    if (cut == 0) return path.substr(0, 1);
    return path.substr(0, cut);
}

ProgramSettings ProgramSettings::Read(const std::string& programPath) {
    ProgramSettings s;
    std::string defaultRoot = FolderOf(FolderOf(programPath));
    if (ValueExists(kAllKey, "InstallRoot")) {
        s.installRoot = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, kAllKey, "InstallRoot", "", false);
        if (!s.installRoot.empty() && (s.installRoot.back() == '\\' || s.installRoot.back() == '/'))
            s.installRoot.pop_back();
    } else {
        s.installRoot = defaultRoot;
    }
    std::string binPath = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, kSubDirKey, "BinPath", "", false);
    s.binFolder = s.installRoot + LogSettings::NormaliseFolder(binPath, "\\BIN");
    s.log = LogSettings::FromRegistry();
    s.automationOnly = CRegistryHelper::GetNumValue(CRegistryHelper::eLocalMachine, kOwnKey, "AutomationOnly", 1, false);
    return s;
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string bare = (!a.empty() && (a[0] == '-' || a[0] == '/')) ? a.substr(1) : a;
        std::string upper = platform::crt::ToUpper(bare);
        if (upper == "REG") c.reg = true;
        else if (upper == "EMBEDDING" || upper == "AUTOMATION") c.byCom = true;
    }
    return c;
}

} // namespace Faultkeeper
