/*
 * Tells complete paths from relative ones and switches between native and system form through
 * platform::fs.
 */
#include "app/support/PathHelpers.h"

#include "platform/fs/FileSystem.h"

#include "foundation/KivGeneric/FileSpec.h"

bool IsSubPathName(const std::string& path) {
    // The second character decides: "/srv" is native and complete, while "/" alone and "//host" go
    // on to the drive test.
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return false;
    try {
        return VEXA::KIV::GENERIC::CFileSpec(path).GetDrive().empty();
    } catch (...) {
        return false; // no usable drive part either: take the path as it stands
    }
}

std::string SystemFormOf(const std::string& path) {
    return path.size() >= 2 && path[0] == '/' && path[1] != '/' ? platform::fs::ToSystem(path)
                                                                : path;
}

std::string NativeFormOf(const std::string& path) {
    return platform::fs::ForDisplay(path);
}
