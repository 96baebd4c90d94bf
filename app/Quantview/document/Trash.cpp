/*
 * Sends a folder or file to a desktop trash by renaming it, so no contents are copied. MoveToTrash
 * strips and checks the path, then gives it to MoveInto with the home trash; if that rename ends
 * in EXDEV, it finds the mount point with TopFolderOf and calls MoveInto again with a trash there.
 * MoveInto reserves a name by creating the info file, renames the entry, and removes the info file
 * when the rename fails. Failures go through Fail, which fills in the error number and reason and
 * returns false.
 */
#include "app/Quantview/document/Trash.h"

#include "platform/crt/Format.h"
#include "platform/crt/Time.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VEXA::PEAKORA {

namespace {

bool MakeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return false;
}

// Makes the parents from the top down, then the folder itself. The search starts at index 1 to
// skip the leading slash: "/a/b/c" makes "/a", "/a/b" and last "/a/b/c". After a failure errno
// still belongs to the failing mkdir, and MoveInto reports it.
bool MakeFolders(const std::string& path) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (!MakeFolder(path.substr(0, at)))
            return false;
    return MakeFolder(path);
}

// The "Path" key: the absolute path with every byte outside the unreserved set and "/"
// written as %XX, as the desktops read it back.
std::string EncodePath(const std::string& path) {
    std::string out;
    // The unsigned type keeps bytes above 127 from turning negative, which isalnum does not
    // accept. A space becomes %20 and a percent sign %25.
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += platform::crt::Format("%%%02X", static_cast<unsigned>(c));
    }
    return out;
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    platform::crt::LocalTime(now, local);
    return platform::crt::Format("%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                                 local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                                 local.tm_sec);
}

// A lone "/" survives. MoveInto needs the stripped form: it takes the text after the last slash as
// the entry's name, which a trailing slash would leave empty.
std::string Strip(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The slash test after the prefix keeps "/a/Trash2" from counting as inside "/a/Trash". The
// comparison is purely textual and resolves no links.
bool Inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool Fail(int number, const char* what, int& errorNumber, std::string& reason) {
    errorNumber = number;
    reason = std::string(what) + ": " + std::strerror(number);
    return false;
}

} // namespace

std::string HomeTrashFolder() {
    // A relative value is ignored, as an unset one is.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return Strip(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return Strip(home && home[0] == '/' ? home : "/") + "/.local/share/Trash";
}

namespace {

// Moves path into the trash folder trash; key is the info file's "Path" value. False with
// EXDEV in errorNumber when the trash lies on another file system.
bool MoveInto(const std::string& trash, const std::string& path, const std::string& key,
              int& errorNumber, std::string& reason) {
    const std::string files = trash + "/files";
    const std::string infos = trash + "/info";
    if (!MakeFolders(files) || !MakeFolders(infos))
        return Fail(errno, "the trash cannot be made", errorNumber, reason);

    const std::string base = path.substr(path.rfind('/') + 1);
    const std::string text =
        "[Trash Info]\nPath=" + EncodePath(key) + "\nDeletionDate=" + LocalTimeText() + "\n";
    // A folder "report" tries "report", then "report.2", "report.3" and so on up to "report.9999".
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoFile = infos + "/" + name + ".trashinfo";
        // The info file is made exclusively first: it reserves the name.
        const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Fail(errno, "the trash information cannot be written", errorNumber, reason);
        }
        // A short write counts as a failure too, and close is checked because a write error may
        // surface only there.
        const bool written =
            ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            const int number = errno ? errno : EIO;
            ::unlink(infoFile.c_str());
            return Fail(number, "the trash information cannot be written", errorNumber, reason);
        }
        const std::string target = files + "/" + name;
        struct stat taken {};
        // rename would replace an existing file, so a taken target means trying the next number.
        // lstat also notices a link whose target is gone.
        if (::lstat(target.c_str(), &taken) == 0) { // a stray entry without info
            ::unlink(infoFile.c_str());
            continue;
        }
        if (::rename(path.c_str(), target.c_str()) != 0) {
            // Saved first, since unlink may overwrite errno and MoveToTrash must be able to see
            // EXDEV.
            const int number = errno;
            ::unlink(infoFile.c_str());
            return Fail(number, "the folder cannot be moved to the trash", errorNumber, reason);
        }
        return true;
    }
    return Fail(EEXIST, "the trash has no free name", errorNumber, reason);
}

// The top folder of the file system that holds path (its mount point).
std::string TopFolderOf(const std::string& path, dev_t device) {
    // Climbs while the parent is still on the same device. If "/media/usb" is a mount point,
    // "/media/usb/a/b" climbs to "/media/usb" and stops there, because "/media" has another device
    // number.
    std::string top = path;
    while (top != "/") {
        const size_t slash = top.rfind('/');
        const std::string parent = slash == 0 ? "/" : top.substr(0, slash);
        struct stat info {};
        if (::lstat(parent.c_str(), &info) != 0 || info.st_dev != device)
            break;
        top = parent;
    }
    return top;
}

} // namespace

bool MoveToTrash(const std::string& nativePath, int& errorNumber, std::string& reason) {
    const std::string path = Strip(nativePath);
    const std::string trash = HomeTrashFolder();
    // Paths with ".." are refused because Inside and TopFolderOf work on the text of the path and
    // would misjudge them.
    if (path.empty() || path[0] != '/' || path == "/" || Inside(path, trash) ||
        path.find("/../") != std::string::npos || path.ends_with("/.."))
        return Fail(EINVAL, "not a path that can go to the trash", errorNumber, reason);
    struct stat info {};
    // lstat looks at a link itself, not its target, which matches rename: the link is what gets
    // moved.
    if (::lstat(path.c_str(), &info) != 0)
        return Fail(errno, "the folder cannot be found", errorNumber, reason);
    if (MoveInto(trash, path, path, errorNumber, reason))
        return true;
    // From here on errorNumber and reason hold the EXDEV failure even if the second attempt
    // succeeds, so they mean something only when the result is false.
    if (errorNumber != EXDEV)
        return false;

    // Another file system than the home: its own trash in its top folder, the shared
    // ".Trash/<uid>" when the administrator made one (sticky, no link), else ".Trash-<uid>".
    const std::string top = TopFolderOf(path, info.st_dev);
    // The path is itself a mount point, so there is no folder above it on the same file system to
    // hold its trash.
    if (top == path)
        return Fail(EINVAL, "not a path that can go to the trash", errorNumber, reason);
    const std::string uid = std::to_string(::getuid());
    // An empty prefix for the root avoids a double slash and keeps the cut below right: with top
    // "/media/usb" (10 characters), "/media/usb/a/b" is cut at 11 and gives "a/b"; with top "/",
    // "/data/x" gives "data/x".
    const std::string prefix = top == "/" ? "" : top;
    std::string topTrash = prefix + "/.Trash-" + uid;
    struct stat shared {};
    if (::lstat((prefix + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX))
        topTrash = prefix + "/.Trash/" + uid;
    if (Inside(path, topTrash))
        return Fail(EINVAL, "not a path that can go to the trash", errorNumber, reason);
    // There the path is kept relative to the top folder.
    return MoveInto(topTrash, path, path.substr(prefix.size() + 1), errorNumber, reason);
}

} // namespace VEXA::PEAKORA
