#pragma once
// The user's trash of the desktop (the home trash as freedesktop.org desktops keep
// it): a folder or file moves into "files" under a free name, and its
// ".trashinfo" in "info" records where it came from and when, so that the desktop's
// trash can put it back.

#include <string>

namespace VEXA::PEAKORA {

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::string HomeTrashFolder();

// Moves the native absolute path (a folder or file) into the home trash, or, when it
// lies on another file system, into the trash of that file system's top folder. False with the
// system error number and a reason when it could not be moved; nothing is left behind
// then (no info file without its entry). A path that is not absolute, names the root, or
// is the trash itself or lies inside it is refused (EINVAL).
bool MoveToTrash(const std::string& nativePath, int& errorNumber, std::string& reason);

} // namespace VEXA::PEAKORA
