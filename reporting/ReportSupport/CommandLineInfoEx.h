#pragma once
// The report programs' command line: every switch ("/x" or "-x", any letter case) is kept
// upper-cased so that GetOption answers whatever the case on either side; the standard
// switches and the file name keep their framework meaning as well. And the machine-wide
// system data folder.

#include "platform/ui/Application.h"

#include <map>
#include <string>
#include <vector>

namespace VEXA::REPORT {

class CCommandLineInfoEx : public platform::ui::CCommandLineInfo {
public:
    void ParseParam(const char* param, platform::ui::BOOL isFlag,
                    platform::ui::BOOL isLast) override;
    // True, with "TRUE" in value, when the switch was given.
    platform::ui::BOOL GetOption(const char* name, std::string& value) const;

    std::map<std::string, std::string> m_flags;
    std::string m_strLastSwitch;
};

// Splits a command line as the system does (blanks separate, double quotes group) and
// hands each argument to info, switches without their "/" or "-" (a path such as
// "/home/u/x.layout" is no switch: platform::ui::IsCommandLineSwitch).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
void ParseCommandLine(const std::vector<std::string>& args, platform::ui::CCommandLineInfo& info);

// HKEY_LOCAL_MACHINE "SOFTWARE\Korvane Lumetrik\KELMAll", value "LogFiles", read without
// asking for write access and without creating anything; as stored. When it is missing
// or empty: the system data folder "C:\VEXASystemData", which lives under the user's data
// folder here (${XDG_DATA_HOME:-$HOME/.local/share}/korvane-lumetrik/VEXASystemData).
std::string GetSystemDataFolder();

} // namespace VEXA::REPORT
