#pragma once
// Where the running program's installation keeps its parts, and the first-start steps
// every program of the suite takes with them.
//
// A program lies in a bin folder; beside it are lib/korvane-lumetrik (our libraries and
// modules) and share/korvane-lumetrik (the data that ships). The build tree has the same
// layout (build/bin, build/lib/korvane-lumetrik, build/share/korvane-lumetrik), so a
// program started from either finds the same parts. What a person may change (methods,
// layouts, reference mass lists, macros) is copied into the user's data folder
// (${XDG_DATA_HOME:-$HOME/.local/share}/korvane-lumetrik) on first use.
//
// First start writes a registry value only when it is missing (absent or empty): a value a
// person set stays as it is. A value that names a program or library of an installation
// (a class's server, the designer's path) is also rewritten when the file it names is gone,
// unless the start writes only missing values (a start by the object layer).

#include "foundation/KivWinGeneric/Registry.h"

#include <string>
#include <vector>

namespace VEXA::KIV::WINGENERIC {

class CInstallation {
public:
    // Native folders, without a trailing separator.
    static std::string ProgramFolder();
    static std::string LibraryFolder();
    static std::string SharedDataFolder();
    static std::string UserDataFolder();
    // A program beside the running one, a module in the library folder.
    static std::string Program(const std::string& name);
    static std::string Library(const std::string& fileName);

    // Writes the value when it is missing; true when it wrote.
    static bool EnsureValue(CRegistryHelper::regtype root, const std::string& key,
                            const std::string& name, const std::string& value);
    // Writes the value when it is missing or, unless missingOnly, when the file or folder
    // it names (a command line's first word) does not exist; true when it wrote.
    static bool EnsureFileValue(CRegistryHelper::regtype root, const std::string& key,
                                const std::string& name, const std::string& value,
                                bool missingOnly);
    // Whether a registration value (a path or a command line) names an existing file.
    static bool NamesExistingFile(const std::string& value);
    // Whether the class's server entry ("LocalServer32" or "InprocServer32") is missing, or
    // (unless missingOnly) names a file that is gone.
    static bool ClassNeedsRegistration(const std::string& clsid, const char* serverKey,
                                       bool missingOnly);
    // The same for the class a ProgID names (a ProgID that names none needs it).
    static bool ProgIdNeedsRegistration(const std::string& progId, const char* serverKey,
                                        bool missingOnly);

    // The user's copy of a shipped folder: the files of shared/<shipped> that
    // user/<folder> lacks are copied; a file already there is kept as it is. Gives the
    // native user folder; empty when it cannot be made.
    static std::string ProvideUserFolder(const std::string& shipped, const std::string& folder);
    // A data location the user may change: when the value is missing and this program has
    // shipped data beside it, the user's copy of shared/<shipped> is made and named there
    // (in the system form). A value already set is the person's and stays. True when it wrote.
    static bool EnsureUserFolderValue(CRegistryHelper::regtype root, const std::string& key,
                                      const std::string& name, const std::string& shipped,
                                      const std::string& folder);

    // Runs a program with its arguments and waits for it; true when it ended with 0.
    static bool RunProgram(const std::string& program, const std::vector<std::string>& arguments);
    // Loads a module and calls its DllRegisterServer; true on success.
    static bool RegisterModule(const std::string& library);
    // A component server of the report programs: the module's classes registered when the
    // class its ProgID names needs it, and the server listed under the report programs'
    // ComponentDLLs key when it is not. False when the module is not installed or its
    // registration failed.
    static bool EnsureComponentServer(const std::string& library, const std::string& progId,
                                      const std::string& displayName, bool missingOnly);

    // The value the error manager reads as its log folder and the designer as its system
    // data folder (HKLM "KELMAll", "LogFiles"): written only when absent, with the folder
    // the log is written to now, so that the shared log never moves.
    static bool EnsureLogFolderValue(const std::string& folderInUse);
};

} // namespace VEXA::KIV::WINGENERIC
