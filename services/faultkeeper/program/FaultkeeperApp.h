#pragma once
// The error-manager program: settings, folders, threads and the class object of its
// documents. Started by the object layer ("-Embedding"/"-Automation") it serves until
// its last client's document is gone; started by hand it registers its class and ends
// (unless the "AutomationOnly" setting is 0); "REG" always ends after registering.

#include "services/faultkeeper/FaultkeeperCore.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace Faultkeeper {

struct ProgramSettings {
    std::string installRoot;
    std::string binFolder;
    LogSettings log;
    uint32_t automationOnly = 1;

    // From HKEY_LOCAL_MACHINE. The install root defaults to the folder above the one
    // that holds the program (the install's bin folder), where the original looked for
    // "c:\kelm", which does not exist here.
    static ProgramSettings Read(const std::string& programPath);
};

struct CommandLine {
    bool byCom = false; // "Embedding" / "Automation"
    bool reg = false;   // "REG", with or without "/" or "-", any case
};
CommandLine ParseCommandLine(int argc, char** argv);

// The folder of a path (without its last component and separator).
std::string FolderOf(const std::string& path);

} // namespace Faultkeeper
