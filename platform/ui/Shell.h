#pragma once
// The shell's "open" of a document or address: xdg-open started with the target as its
// own argument (no command line is built, so the target cannot add commands).

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

// The shell's result: above 32 when the opener was started, 2 when it could not be.
int ShellOpen(const std::string& target);
// Starts a program with its arguments, each handed over as one argument as it stands
// (no command line, no shell: quotes and shell characters in them stay plain text). A
// program without a folder is looked up in PATH. Does not wait for the program; it is
// reaped when it ends. Above 32 when it was started, 2 when it could not be.
int ShellStartProgram(const std::string& program, const std::vector<std::string>& arguments);

// For tests: a function that takes the place of the opener (empty restores xdg-open);
// it returns whether the open succeeded.
void SetShellOpenHandler(std::function<bool(const std::string&)> handler);

} // namespace platform::ui
