/*
 * Turns a raw command line into a table of switches that can be asked for by name, and finds the
 * folder for system data. SplitCommandLine cuts the text into arguments, ParseCommandLine hands
 * them in order to an info object, and ParseParam fills the table that GetOption reads later. The
 * folder lookup stands apart and shares no state with the parsing.
 */
#include "reporting/ReportSupport/CommandLineInfoEx.h"

#include "foundation/KivWinGeneric/Registry.h"

#include <cctype>
#include <cstdlib>

namespace VEXA::REPORT {

using VEXA::KIV::WINGENERIC::CRegistry;

namespace {

std::string Upper(std::string s) {
    // The cast to unsigned char matters: toupper is undefined for negative values, which a plain
    // char can hold for bytes above 127.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

void CCommandLineInfoEx::ParseParam(const char* param, platform::ui::BOOL isFlag,
                                    platform::ui::BOOL isLast) {
    if (isFlag) {
        m_strLastSwitch = Upper(param);
        m_flags[m_strLastSwitch] = "TRUE";
    }
    CCommandLineInfo::ParseParam(param, isFlag, isLast);
}

platform::ui::BOOL CCommandLineInfoEx::GetOption(const char* name, std::string& value) const {
    // A null name is looked up as the empty string, and value stays untouched when nothing is
    // found.
    auto it = m_flags.find(Upper(name ? name : ""));
    if (it == m_flags.end())
        return platform::ui::FALSE;
    value = it->second;
    return platform::ui::TRUE;
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string current;
    bool inArg = false, quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            // Quotes are dropped and only switch the grouping, so /a "b c"d gives /a and b cd.
            // Setting inArg here keeps an empty pair "" as an empty argument.
            quoted = !quoted;
            inArg = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArg)
                args.push_back(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(current);
    return args;
}

void ParseCommandLine(const std::vector<std::string>& args, platform::ui::CCommandLineInfo& info) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool flag = platform::ui::IsCommandLineSwitch(a);
        info.ParseParam(flag ? a.c_str() + 1 : a.c_str(), flag, i + 1 == args.size());
    }
}

std::string GetSystemDataFolder() {
    CRegistry key;
    std::string folder;
    // Read access is all a value needs: a user without write access to the machine key
    // still gets the configured folder.
    if (key.Connect(platform::registry::HKEY_LOCAL_MACHINE) &&
        key.Open("SOFTWARE\\Korvane Lumetrik\\KELMAll", CRegistry::permissionRead))
        key.GetStringValue("LogFiles", folder);
    if (folder.size() > 2048)
        folder.resize(2048);
    if (!folder.empty())
        return folder;
    // An unset or empty variable falls through to the next choice.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::string(data) + "/korvane-lumetrik/VEXASystemData";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.local/share/korvane-lumetrik/VEXASystemData";
    return "C:\\VEXASystemData";
}

} // namespace VEXA::REPORT
