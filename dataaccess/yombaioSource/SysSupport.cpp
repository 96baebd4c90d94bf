/*
 * Derives the path separator from PATH and the list delimiter from that separator, each kept after
 * its first use, and creates folder paths with it. MkDir first splits and checks the whole path,
 * then walks down from the top and creates what is absent, reporting by codes alone. CreateDir
 * wraps it and turns a code plus errno into one message on the error stream.
 */
#include "dataaccess/yombaioSource/SysSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace fs = platform::fs;

char GetPathSep() {
    // Decided on first use and kept; a function-local static, so first calls from two
    // threads cannot race.
    static const char sep = [] {
        const char* path = std::getenv("PATH");
        if (path == nullptr)
            return '/';
        // Other characters are skipped, so the drive letter and colon of "C:\bin" do not decide;
        // its backslash does.
        for (const char* p = path; *p; ++p) {
            if (*p == '/')
                return '/';
            if (*p == '\\')
                return '\\';
        }
        return '/';
    }();
    return sep;
}

char GetPathDel() {
    static const char del = [] {
        switch (GetPathSep()) {
        case '/':
            return ':';
        case '\\':
            return ';';
        default:
            return ' ';
        }
    }();
    return del;
}

int MkDir(const std::string& path) {
    // The longest name one folder level may have (NAME_MAX of the file systems in use).
    constexpr size_t kMaxName = 255;
    const char sep = GetPathSep();
    if (path.empty() || path[0] != sep)
        return -2;
    // The names are gathered before anything is created, so a name that is too long (-3) leaves no
    // half-made path behind.
    std::vector<std::string> names;
    size_t pos = 1;
    while (pos <= path.size()) {
        size_t stop = path.find(sep, pos);
        if (stop == std::string::npos)
            stop = path.size();
        // Empty names are dropped: "/a//b/" yields a and b, and "/" alone yields none and returns
        // 0.
        if (stop > pos) {
            if (stop - pos > kMaxName)
                return -3;
            names.push_back(path.substr(pos, stop - pos));
        }
        pos = stop + 1;
    }
    std::string current;
    for (const std::string& name : names) {
        current += sep;
        current += name;
        fs::FileInfo info;
        switch (fs::Stat(current, &info)) {
        case fs::StatOutcome::Exists:
            if (!info.isDirectory)
                return -1;
            break;
        case fs::StatOutcome::NotFound:
            // When creation fails but the folder is there now, someone else made it after the
            // Stat, which counts as success.
            if (!fs::CreateDirectory(current) && !fs::IsDirectory(current))
                return -1;
            break;
        default:
            return -1;
        }
    }
    return 0;
}

int CreateDir(const std::string& path) {
    // Cleared so that an error left by an earlier call is not reported as the cause here.
    errno = 0;
    const int result = MkDir(path);
    if (result == 0)
        return 0;
    // The checks of the name itself fail before any system call; name their cause.
    int error = errno;
    if (error == 0)
        error = result == -3 ? ENAMETOOLONG : result == -2 ? EINVAL : EIO;
    const char* reason = std::strerror(error);
    switch (result) {
    case -1:
        std::cerr << "CreateDir(), cannot create :" << path << "  " << reason;
        break;
    case -2:
        std::cerr << "CreateDir(), path name error: " << path << "  " << reason;
        break;
    case -3:
        std::cerr << "CreateDir(), path name too long " << path << "  " << reason;
        break;
    default:
        break;
    }
    return result;
}

} // namespace VEXA::SORV::YOMBA
