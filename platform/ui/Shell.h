#pragma once
// The shell's "open" of a document or address: xdg-open started with the target as its
// own argument (no command line is built, so the target cannot add commands).

#include <functional>
#include <string>

namespace platform::ui {

// The shell's result: above 32 when the opener was started, 2 when it could not be.
int ShellOpen(const std::string& target);
// For tests: a function that takes the place of the opener (empty restores xdg-open);
// it returns whether the open succeeded.
void SetShellOpenHandler(std::function<bool(const std::string&)> handler);

} // namespace platform::ui
