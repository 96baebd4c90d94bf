// The file-system operations of CFileHelper; its path texts are in FileSpec.cpp.
#include "foundation/KivGeneric/DateTime.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <istream>
#include <memory>
#include <optional>

namespace VEXA::KIV::GENERIC {

namespace fs = platform::fs;

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// The callers append "*" to the result, so it must end in exactly the separator it already has or
// in a new "\". An empty path becomes "\".
std::string WithSeparator(const std::string& path) {
    if (!path.empty() && IsSeparator(path.back()))
        return path;
    return path + "\\";
}

// A name that begins with "." is this system's hidden entry.
bool IsHidden(const std::string& name) {
    return !name.empty() && name[0] == '.';
}

// The entries of a folder (hidden ones included); empty when it has none or cannot be read.
std::vector<fs::DirEntry> Entries(const std::string& folder) {
    std::vector<fs::DirEntry> entries;
    // The result is dropped, so a failed search looks like an empty folder. RemoveDirRecursively
    // calls FindFiles itself because it has to tell the two apart.
    fs::FindFiles(WithSeparator(folder) + "*", entries);
    return entries;
}

void ListEntries(const std::string& folder, std::vector<std::string>& names, bool includeHidden,
                 bool directories) {
    // Earlier contents of the caller's list are lost, even when the folder turns out to be
    // unreadable.
    names.clear();
    for (const fs::DirEntry& e : Entries(folder)) {
        if (e.isDirectory != directories)
            continue;
        if (!includeHidden && IsHidden(e.name))
            continue;
        names.push_back(e.name);
    }
}

// A file time as the platform's 100-ns count from 1601 would carry it: empty unless both
// halves of that count are nonzero and it converts to a calendar time; the offset is the
// machine zone's at that instant.
CDateTimeTZI ToDateTime(const fs::FileTime& t) {
    if (!t.valid)
        return CDateTimeTZI();
    constexpr int64_t kSecondsFrom1601 = 11644473600LL;
    const int64_t seconds = t.seconds + kSecondsFrom1601;
    // The bound keeps the multiplication by 10,000,000 inside 64 bits; the "- 1" leaves room for
    // the fraction of a second added afterwards.
    if (seconds < 0 || seconds > INT64_MAX / 10000000 - 1)
        return CDateTimeTZI();
    const uint64_t ticks =
        static_cast<uint64_t>(seconds) * 10000000u + static_cast<uint64_t>(t.nanoseconds / 100);
    // The low half is zero once every 2^32 ticks, about every 429.5 seconds, and such an exact
    // moment also counts as empty. The high half is zero only during the first 429.5 seconds of
    // 1601.
    if (static_cast<uint32_t>(ticks) == 0 || static_cast<uint32_t>(ticks >> 32) == 0)
        return CDateTimeTZI();
    const std::time_t moment = static_cast<std::time_t>(t.seconds);
    std::tm utc{};
    // The year is limited before it is cast to int16_t, which could not hold a year above 32767.
    if (!gmtime_r(&moment, &utc) || utc.tm_year + 1900 > 30827)
        return CDateTimeTZI();
    // The constructor raises on a field out of range and WithLocalOffset raises when the zone is
    // unknown. Both end as the empty value, so one odd time stamp does not fail a whole
    // GetFileInformationEx call.
    try {
        const CDateTime time(static_cast<int16_t>(utc.tm_year + 1900),
                             static_cast<unsigned>(utc.tm_mon + 1),
                             static_cast<unsigned>(utc.tm_mday), static_cast<unsigned>(utc.tm_hour),
                             static_cast<unsigned>(utc.tm_min), static_cast<unsigned>(utc.tm_sec),
                             static_cast<unsigned>(t.nanoseconds / 1000000));
        return CDateTimeTZI::WithLocalOffset(time);
    } catch (const CKivSuppException&) {
        return CDateTimeTZI();
    }
}

} // namespace

// The counterpart of CheckExists that reports through status instead of raising. On any outcome
// other than the three named ones, status keeps the value the caller put there, so set it
// beforehand if it is to be read after a false result.
bool CFileHelper::CheckExistsNoThrow(const std::string& path, int32_t& status) {
    switch (fs::Stat(ConvertURLtoFilename(path))) {
    case fs::StatOutcome::Exists:
        status = 0;
        return true;
    case fs::StatOutcome::NotFound:
        status = 2;
        return false;
    case fs::StatOutcome::AccessDenied:
        status = 13;
        return false;
    default:
        return false;
    }
}

bool CFileHelper::CheckFileExists(const std::string& path) {
    uint32_t attributes = 0;
    return fs::GetAttributes(path, attributes) && (attributes & fs::kAttributeDirectory) == 0;
}

// Walks the separators from left to right and makes each missing level. The separator added at the
// end lets the loop reach the last level too: "C:\data\log" is examined as "C:" (passed over),
// "C:\data" and "C:\data\log". When a level fails, the levels already made remain.
void CFileHelper::MakeDirectory(const std::string& path) {
    if (path.empty())
        KIV_THROW(eInvalidDirectoryName, path);
    const std::string full = WithSeparator(path);
    size_t from = 0;
    if (full.size() >= 2 && full[0] == '\\' && full[1] == '\\') {
        // "\\server\share\...": neither the server nor the share is examined or made.
        const size_t server = full.find_first_of("\\/", 2);
        // A server without a share is refused. For "\\srv\share\x" the separators are found at 5
        // and 11, from becomes 12, and the first level examined is "\\srv\share\x".
        if (server == std::string::npos || server + 1 >= full.size())
            KIV_THROW(eInvalidDirectoryName, path);
        const size_t share = full.find_first_of("\\/", server + 1);
        from = share == std::string::npos ? full.size() : share + 1;
    }
    for (size_t i = full.find_first_of("\\/", from); i != std::string::npos;
         i = full.find_first_of("\\/", i + 1)) {
        const std::string level = full.substr(0, i);
        if (level.size() < 2 || (level.size() == 2 && level[1] == ':'))
            continue;
        const fs::StatOutcome outcome = fs::Stat(level);
        // Anything but a clear "not found" is treated as present and must prove by its attributes
        // that it is a directory or a volume. A level that cannot be queried therefore raises
        // instead of being created.
        if (outcome != fs::StatOutcome::NotFound) {
            uint32_t attributes = 0;
            if (!fs::GetAttributes(level, attributes))
                KIV_THROW(eFileInformation, level);
            if ((attributes & (fs::kAttributeDirectory | fs::kAttributeVolume)) == 0)
                KIV_THROW(eNotADirectory, level);
            continue;
        }
        // Made meanwhile by another process counts as made.
        if (!fs::CreateDirectory(level) && !fs::IsDirectory(level))
            KIV_THROW(eMakeDirectoryFailed, level);
    }
}

// Removes a folder, and with recursive set also subfolders, but never a file or a link: finding
// one raises. Each level is checked before anything in it is removed, yet deeper levels are
// checked only when reached, so empty sibling folders may already be gone when the exception
// comes.
void CFileHelper::RemoveDirectory(const std::string& path, bool recursive) {
    if (path.empty())
        KIV_THROW(eInvalidDirectoryName, path);
    const std::vector<fs::DirEntry> entries = Entries(path);
    for (const fs::DirEntry& e : entries)
        if (!e.isDirectory || e.isSymlink)
            KIV_THROW(eDirectoryNotEmpty, path);
    if (!recursive && !entries.empty())
        KIV_THROW(eDirectoryNotEmpty, path);
    for (const fs::DirEntry& e : entries)
        RemoveDirectory(ConcatFilenameParts(path, e.name), true);
    if (!fs::RemoveDirectory(path)) {
        char text[32];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(fs::LastError()));
        KIV_THROW(eMessage, "couldn't remove " + path + " (error-code: " + text + ")");
    }
}

// Unlike RemoveDirectory this deletes files as well and reports by its result. It stops at the
// first failure, and what was deleted up to then stays deleted.
bool CFileHelper::RemoveDirRecursively(const std::string& path, bool forceReadOnly) {
    if (path.empty())
        return false;
    const std::string folder = RemoveTrailingDirSeparator(path);
    std::vector<fs::DirEntry> entries;
    // A search that ends with "file not found" only means there is nothing to list, so the work
    // goes on to removing the folder itself. Any other error gives up before something is touched.
    if (!fs::FindFiles(WithSeparator(folder) + "*", entries) &&
        fs::LastError() != fs::kErrorFileNotFound)
        return false;
    if (forceReadOnly)
        fs::SetReadOnly(folder, false); // the entry "." of the enumeration
    for (const fs::DirEntry& e : entries) {
        const std::string entry = ConcatFilenameParts(folder, e.name);
        if (e.readOnly && forceReadOnly && !e.isSymlink && !fs::SetReadOnly(entry, false))
            return false;
        // A link to a directory goes to RemoveFile instead, so the tree it points to is not
        // entered and keeps its contents.
        if (e.isDirectory && !e.isSymlink) {
            if (!RemoveDirRecursively(entry, forceReadOnly))
                return false;
        } else if (!fs::RemoveFile(entry)) {
            return false;
        }
    }
    return fs::RemoveDirectory(folder);
}

// Gives bare names, not paths; join them with ConcatFilenameParts. Despite the name of the flag,
// only a leading "." decides what is left out.
void CFileHelper::FindAllSubdirectoriesOf(const std::string& folder,
                                          std::vector<std::string>& names,
                                          bool includeHiddenAndSystem) {
    ListEntries(folder, names, includeHiddenAndSystem, true);
}

void CFileHelper::FindAllFilesOf(const std::string& folder, std::vector<std::string>& names,
                                 bool includeHiddenAndSystem) {
    ListEntries(folder, names, includeHiddenAndSystem, false);
}

// Tries the plain name first and then appends 0, 1, 2 and so on behind the whole name, so "a.txt"
// is followed by "a.txt0". The folder is made if needed, but the file is not; CheckExists raises
// when a candidate cannot be examined.
std::string CFileHelper::MakeUniqueFileName(const std::string& folder, const std::string& name) {
    MakeDirectory(folder);
    std::string candidate = ConcatFilenameParts(folder, name);
    for (uint64_t counter = 0; CheckExists(candidate); ++counter)
        candidate = ConcatFilenameParts(folder, name + std::to_string(counter));
    return candidate;
}

void CFileHelper::GetFreeBytesOn(const std::string& path, uint64_t& freeBytes) {
    std::string folder = CFileSpec(path).GetFullSpecNoFilename();
    // A path without a folder part, such as a bare file name, is measured at the current folder.
    if (folder.empty())
        folder = ".";
    if (!CheckDirectoryExists(folder))
        KIV_THROW(eDirectoryDoesNotExist, folder);
    if (!fs::DiskFreeBytes(folder, freeBytes))
        KIV_THROW(eDiskFreeInformation, folder);
}

uint32_t CFileHelper::GetAttributes(const std::string& name) {
    const std::string path = ConvertURLtoFilename(name);
    uint32_t attributes = 0;
    if (!fs::GetAttributes(path, attributes))
        KIV_THROW(eFileInformation, path);
    return attributes;
}

void CFileHelper::SetAttributes(const std::string& name, uint32_t attributes) {
    if (!fs::SetAttributes(name, attributes))
        KIV_THROW(eFileInformation, name);
}

// Each output may be null and is then skipped; a null path leaves all of them untouched. A time
// that cannot be expressed comes back as the empty value, not as an exception.
void CFileHelper::GetFileInformationEx(const char* path, CDateTimeTZI* creation,
                                       CDateTimeTZI* lastWrite, CDateTimeTZI* lastAccess,
                                       uint32_t* size, uint32_t* attributes) {
    if (!path)
        return;
    fs::ExtendedInfo info;
    if (!fs::GetExtendedInfo(path, info))
        KIV_THROW(eFileInformation, path);
    if (creation)
        *creation = ToDateTime(info.creation);
    if (lastWrite)
        *lastWrite = ToDateTime(info.lastWrite);
    if (lastAccess)
        *lastAccess = ToDateTime(info.lastAccess);
    if (size) {
        // Sizes up to 4294967295 fit; at 4294967296 the shifted value is 1 and the call raises.
        // The check runs only when the size is asked for, and by then the requested times have
        // been written while the attributes have not.
        if (info.size >> 32)
            KIV_THROW(eFileTooLarge, path);
        *size = static_cast<uint32_t>(info.size);
    }
    if (attributes)
        *attributes = info.attributes;
}

bool CFileHelper::IsCDROM(const std::string& path) {
    return fs::IsOpticalFileSystem(fs::FileSystemTypeOf(path));
}

// Finds out by really creating a temporary file and deleting it again, so the folder changes
// briefly. Whether the deletion worked does not affect the answer.
bool CFileHelper::CanWriteTo(const std::string& folder) {
    std::string file;
    if (!fs::CreateTempFile(folder, "FHCW", file))
        return false;
    fs::RemoveFile(file);
    return true;
}

// Compares the sizes first and then the bytes in blocks. False also covers files that cannot be
// opened or read, so it does not prove that the contents differ; two empty files are equal because
// the loop does not run.
bool CFileHelper::EqualFileContents(const std::string& a, const std::string& b) {
    std::unique_ptr<std::istream> first = fs::OpenInput(a, true);
    std::unique_ptr<std::istream> second = fs::OpenInput(b, true);
    if (!first || !second)
        return false;
    first->seekg(0, std::ios::end);
    second->seekg(0, std::ios::end);
    const std::streamoff sizeA = first->tellg(), sizeB = second->tellg();
    if (!*first || !*second || sizeA < 0 || sizeA != sizeB)
        return false;
    first->seekg(0);
    second->seekg(0);
    char blockA[4096], blockB[4096];
    for (std::streamoff left = sizeA; left > 0;) {
        // Asks for no more than what is left, so a file of 5000 bytes is read as 4096 and 904. A
        // short count then means that reading failed or that the file changed meanwhile.
        const std::streamsize want =
            static_cast<std::streamsize>(std::min<std::streamoff>(left, sizeof blockA));
        first->read(blockA, want);
        second->read(blockB, want);
        if (first->gcount() != want || second->gcount() != want)
            return false;
        if (std::memcmp(blockA, blockB, static_cast<size_t>(want)) != 0)
            return false;
        left -= want;
    }
    return true;
}

CFileHelper::ObjectTypes CFileHelper::CheckObjectType(const std::string& path) {
    if (path.empty())
        return OT_NOT_FOUND;
    std::string p = path;
    // One trailing "\" is dropped before the query. A path of just "\" would become empty that
    // way, so it is put back as the root.
    if (p.back() == '\\')
        p.pop_back();
    if (p.empty())
        p = "\\";
    fs::FileInfo info;
    switch (fs::Stat(p, &info)) {
    case fs::StatOutcome::Exists:
        return info.isDirectory ? OT_DIRECTORY : info.isRegular ? OT_FILE : OT_OTHER;
    case fs::StatOutcome::NotFound:
        return OT_NOT_FOUND;
    case fs::StatOutcome::AccessDenied:
        return OT_ACCESS_DENIED;
    default:
        return OT_OTHER;
    }
}

namespace {

// rootTarget: the resolved folder the whole copy goes to; a source folder that is it
// (a target inside the source) is not copied into itself.
bool CopyTree(const std::string& source, const std::string& target, bool overwrite,
              const std::optional<std::string>& rootTarget) {
    CFileHelper::MakeDirectory(target);
    // The list is taken after the target was made, so a target directly inside the source appears
    // in it. That is why the folders below are compared with rootTarget.
    const std::vector<fs::DirEntry> entries = Entries(source);
    bool allCopied = true;
    for (const fs::DirEntry& e : entries) {
        if (e.isDirectory)
            continue;
        const std::string from = CFileHelper::ConcatFilenameParts(source, e.name);
        const std::string to = CFileHelper::ConcatFilenameParts(target, e.name);
        // The read-only mark is cleared so that the existing file can be replaced. Failing here
        // raises and ends the whole copy, whereas a failed CopyFile is only remembered and the
        // next file follows.
        if (overwrite && fs::Exists(to)) {
            const uint32_t attributes = CFileHelper::GetAttributes(to);
            CFileHelper::SetAttributes(to, attributes & ~fs::kAttributeReadOnly);
        }
        if (!fs::CopyFile(from, to, !overwrite))
            allCopied = false;
    }
    for (const fs::DirEntry& e : entries) {
        // Linked directories are passed over in both loops and do not turn the result to false.
        if (!e.isDirectory || e.isSymlink)
            continue;
        const std::string from = CFileHelper::ConcatFilenameParts(source, e.name);
        // Copying "C:\a" to "C:\a\b" skips "C:\a\b" here; otherwise the copy would keep descending
        // into what it has just made. If the target could not be resolved, this test does not
        // apply.
        if (rootTarget && fs::Resolve(from) == rootTarget)
            continue;
        if (!CopyTree(from, CFileHelper::ConcatFilenameParts(target, e.name), overwrite,
                      rootTarget))
            allCopied = false;
    }
    return allCopied;
}

} // namespace

bool CFileHelper::CopyDirectoryAndContents(const std::string& source, const std::string& target,
                                           bool overwrite) {
    // The target is made before it is resolved, because rootTarget has to stand for an existing
    // folder. True means that no file copy failed; a folder that cannot be made raises.
    MakeDirectory(target);
    return CopyTree(source, target, overwrite, fs::Resolve(RemoveTrailingDirSeparator(target)));
}

} // namespace VEXA::KIV::GENERIC
