/*
 * Reads the log's folder, file name and size limit from two machine-wide registry keys and works
 * out the folder to use when none is configured. Each value has its own fallback, so a partly
 * filled registry still gives complete settings.
 */
#include "services/faultkeeper/LogWriter.h"

#include "foundation/KivWinGeneric/Registry.h"

#include <cstdlib>

namespace Faultkeeper {

namespace {
const char* const kAllKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll";
const char* const kOwnKey = "SOFTWARE\\Korvane Lumetrik\\KELMAll\\Faultkeeper";
} // namespace

LogSettings LogSettings::FromRegistry(const std::string& defaultFolder) {
    using VEXA::KIV::WINGENERIC::CRegistryHelper;
    LogSettings s;
    std::string folder = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, kAllKey,
                                                         "Logfiles", "", false);
    // An absent folder value arrives as an empty string, which NormaliseFolder replaces with the
    // default folder.
    s.folder = NormaliseFolder(folder, defaultFolder);
    std::string name = CRegistryHelper::GetStringValue(CRegistryHelper::eLocalMachine, kOwnKey,
                                                       "FileName", "", false);
    // An empty name keeps the struct's initial file name, as LogPath would otherwise end in a bare
    // "\".
    if (!name.empty())
        s.fileName = name;
    s.sizeLimit = CRegistryHelper::GetNumValue(CRegistryHelper::eLocalMachine, kOwnKey, "FileSize",
                                               0x100000, false);
    return s;
}

std::string LogSettings::DefaultFolder() {
    // The original default "c:\Logfiles" is the root of the disk here, which a user
    // cannot write: the suite's state folder takes its place.
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // A variable that is set but empty counts as unset.
    if (state && *state)
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.local/state";
    else
        base = "/tmp";
    return base + "/korvane-lumetrik/Logfiles";
}

} // namespace Faultkeeper
