#pragma once
// The outside programs of the Tools menu: the report designer "Layoutsmith", the
// spectrum-interpretation program "Molbench" and the polymer-analysis program
// "Chainworks". Each is installed when the registry names its program, the path as it
// is registered (system or native form) names an executable file, and, for a file that
// carries a version record of ours, that version is at least the one asked for; a
// program without such a record (not one of ours) counts as installed.
//
// Programs are started with their arguments as separate words, never through a shell
// or a command line (platform::ui::ShellStartProgram).

#include "platform/ui/Window.h"

#include <string>
#include <vector>

namespace VEXA::PEAKORA {

// The registered path in the native form (a system form such as "C:\..." converted), or
// empty when nothing is registered.
std::string RegisteredProgram(const std::string& registered);

// True when the registered path names an executable file whose version record, when it
// has one, says at least major.minor (read with "%d.%d"; an unreadable version is 0.0).
bool IsProgramInstalled(const std::string& registered, int major = 0, int minor = 0);

// Starts the registered program with the arguments; false when it could not be started.
bool StartRegisteredProgram(const std::string& registered,
                            const std::vector<std::string>& arguments);

// The published top-level window of the class (of any program on this desktop), or null.
platform::ui::HWND FindProgramWindow(const std::string& className);

} // namespace VEXA::PEAKORA
