/*
 * Answers questions about files and folders by listing directories through platform/fs and
 * comparing names in upper case. The tree searches share one scheme: list a folder with the
 * wildcard pattern, drop the dot entries, descend into folders that are not links and test the
 * remaining names. A listing that fails because the folder is missing counts as empty, while other
 * listing failures go to CSORVLog. Folder creation relies on the status check, and the container
 * type is found by repeated tree searches. Nothing is kept between calls, so each answer reflects
 * the disk at that moment.
 */
#include "dataaccess/SORVHelper/StdFileHelper.h"

#include <optional>
#include <string_view>
#include <vector>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV {

namespace fs = platform::fs;

namespace {

const char* const kSource = "SORV/SORVHelper/StdFileHelper";
constexpr int32_t kLineStatus = 73;
// Shared by HasFile and CollectPathOf, so a logged listing fault is told apart by its pattern and
// not by this value.
constexpr int32_t kLineListing = 222;
constexpr int32_t kLineCounting = 268;

} // namespace

// Access denied is an ordinary answer here, not an exception, so callers that test only for
// eFDS_NOT_EXIST treat a forbidden path as present.
CFileHelper::eFILE_DIR_STATUS CFileHelper::Check(const std::string& path) {
    fs::FileInfo info;
    switch (fs::Stat(path, &info)) {
    case fs::StatOutcome::Exists:
        if (info.isDirectory)
            return eFDS_DIRECTORY;
        if (info.isRegular)
            return eFDS_FILE;
        // Something that exists but is neither folder nor regular file leaves the switch and
        // reaches the throw below.
        break;
    case fs::StatOutcome::NotFound:
        return eFDS_NOT_EXIST;
    case fs::StatOutcome::AccessDenied:
        return eFDS_ACCESS_DENIED;
    case fs::StatOutcome::Other:
        break;
    }
    throw CSORVFileException(eFAULT_FILE_STATUS, kSource, kLineStatus, path,
                             "could not get file status");
}

// Collects the missing levels from the bottom up, then creates them from the top down. With only
// "D:\a" present, "D:\a\b\c" gathers "D:\a\b\c" and "D:\a\b", then creates "D:\a\b" first. If a
// level fails, the folders already created stay.
bool CFileHelper::CreateDirectoryA(const std::string& path) {
    std::string target = path;
    if (!target.empty() && target.back() == '\\')
        target.pop_back();
    if (Check(target) != eFDS_NOT_EXIST)
        return false;
    // Guarantees that the first rfind in the loop finds a backslash; erase at npos would throw.
    if (target.find('\\') == std::string::npos)
        return false;

    // Walk up to the nearest folder that exists, remembering every missing level.
    std::vector<std::string> missing;
    missing.reserve(20);
    std::string current = target;
    for (;;) {
        missing.push_back(current);
        current.erase(current.rfind('\\'));
        // The second test stops the climb at a part without a backslash, such as "D:", which keeps
        // the next rfind valid. That leading part is never put on the list.
        if (Check(current) != eFDS_NOT_EXIST || current.find('\\') == std::string::npos)
            break;
    }
    // Reverse order, because a folder can be created only once its parent exists.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!fs::CreateDirectory(*it))
            return false;
    }
    return true;
}

// folder is both input and output. The recursion hands down the local full path, so a deeper match
// rewrites that local and the caller sees only the true result.
bool CFileHelper::HasFile(std::string& folder, const std::string& fileName) {
    std::string base = folder;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    const std::string pattern = base + s_sBackslash + s_sWildcard;
    std::string wanted = fileName;
    CStringHelper::upper(wanted);

    std::vector<fs::DirEntry> entries;
    if (!fs::FindFiles(pattern, entries)) {
        // Read straight after the failed listing, before another call can replace the error.
        int32_t error = fs::LastError();
        // A missing or empty folder simply holds nothing.
        if (error == fs::kErrorPathNotFound || error == fs::kErrorFileNotFound)
            return false;
        CSORVLog::Record(CSORVFileException(eFAULT_FILE_LISTING, kSource, kLineListing, pattern,
                                            ErrorConstants::s_sFile_Default),
                         eLOG_ERROR);
        return false;
    }
    for (const fs::DirEntry& entry : entries) {
        std::string full = base + s_sBackslash + entry.name;
        std::string name = full;
        CStringHelper::extract_name(name);
        // Without this the search would enter the folder itself or its parent again and never end.
        if (name == s_sDot || name == s_sDotDot)
            continue;
        if (entry.isDirectory) {
            // A linked folder may lead back up the tree: only real folders are walked.
            if (!entry.isSymlink && HasFile(full, fileName))
                return true;
            // A folder is never a match, even when it bears the wanted name.
            continue;
        }
        CStringHelper::upper(name);
        if (name == wanted) {
            // full still has the spelling from the listing, since only the separate name was
            // upper-cased.
            folder = full;
            return true;
        }
    }
    return false;
}

// One walk for both set types, which differ only in ordering. wanted must already be in upper
// case, because only the entry names are converted here; the GetPathOf overloads see to that once,
// before the recursion starts.
template <class TSet>
void CFileHelper::CollectPathOf(TSet& paths, const std::string& folder, const std::string& wanted) {
    std::string base = folder;
    if (!base.empty() && base.back() == '\\')
        base.pop_back();
    const std::string pattern = base + s_sBackslash + s_sWildcard;

    std::vector<fs::DirEntry> entries;
    if (!fs::FindFiles(pattern, entries)) {
        int32_t error = fs::LastError();
        if (error == fs::kErrorPathNotFound || error == fs::kErrorFileNotFound)
            return;
        // When the log does not throw, only this branch ends; the callers further up go on with
        // the sibling folders.
        CSORVLog::Record(CSORVFileException(eFAULT_FILE_LISTING, kSource, kLineListing, pattern,
                                            ErrorConstants::s_sFile_Default),
                         eLOG_ERROR);
        return;
    }
    for (const fs::DirEntry& entry : entries) {
        std::string name = entry.name;
        if (name == s_sDot || name == s_sDotDot)
            continue;
        if (entry.isDirectory) {
            if (!entry.isSymlink)
                CollectPathOf(paths, base + s_sBackslash + name, wanted);
            continue;
        }
        CStringHelper::upper(name);
        // Stores the folder, not the file, and without a trailing backslash, so a folder has one
        // spelling within a walk.
        if (name == wanted)
            paths.insert(base);
    }
}

void CFileHelper::GetPathOf(NumericPathSet& paths, const std::string& folder,
                            const std::string& fileName) {
    // An empty folder would otherwise produce the pattern "\*.*" and search from the root.
    if (folder.empty())
        return;
    std::string wanted = fileName;
    CStringHelper::upper(wanted);
    CollectPathOf(paths, folder, wanted);
}

// Same search as the numeric overload, but in plain byte order: "d\10" comes before "d\2" here and
// after it there.
void CFileHelper::GetPathOf(PlainPathSet& paths, const std::string& folder,
                            const std::string& fileName) {
    if (folder.empty())
        return;
    std::string wanted = fileName;
    CStringHelper::upper(wanted);
    CollectPathOf(paths, folder, wanted);
}

// The order of the tests is the priority: a tree with "fid" at the top and "analysis.baf" deep
// below answers eCT_BAF. A tree with none of the names is walked three times. HasFile may
// overwrite its argument, hence the working copy.
eCONTAINER_TYPE CFileHelper::GetFileType(const std::string& path) {
    std::string folder = path;
    if (HasFile(folder, s_sBAF))
        return eCT_BAF;
    folder = path;
    if (HasFile(folder, s_sYEP))
        return eCT_YEP;
    folder = path;
    if (HasFile(folder, s_sYOMBA))
        return eCT_YOMBA;
    return eCT_NONE;
}

std::string CFileHelper::MakeStandardPath(const std::string& path) {
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

// Each level adds the totals of its subfolders to its own matches. folder is joined as given, with
// no trailing backslash removed.
int CFileHelper::GetNumberOfFiles(const std::string& folder, const std::string& fileName) {
    const std::string pattern = folder + s_sBackslash + s_sWildcard;
    std::string wanted = fileName;
    CStringHelper::upper(wanted);

    std::vector<fs::DirEntry> entries;
    if (!fs::FindFiles(pattern, entries)) {
        const int32_t error = fs::LastError();
        if (error == fs::kErrorPathNotFound || error == fs::kErrorFileNotFound)
            return 0;
        CSORVLog::Record(CSORVFileException(eFAULT_FILE_LISTING, kSource, kLineCounting, pattern,
                                            ErrorConstants::s_sFile_Default),
                         eLOG_ERROR);
        return 0;
    }
    int count = 0;
    for (const fs::DirEntry& entry : entries) {
        std::string name = folder + s_sBackslash + entry.name;
        // Kept before extract_name shortens name, because the recursion needs the whole path.
        const std::string full = name;
        CStringHelper::extract_name(name);
        if (name == s_sDot || name == s_sDotDot)
            continue;
        if (entry.isDirectory) {
            // A linked folder may lead back up the tree and the count would never end.
            if (!entry.isSymlink)
                count += GetNumberOfFiles(full, fileName);
            continue;
        }
        CStringHelper::upper(name);
        if (name == wanted)
            ++count;
    }
    return count;
}

namespace {

// The non-empty components of a path, as spans of it.
std::vector<std::string_view> Components(std::string_view path, std::string_view separators) {
    // The views point into the caller's text, which must outlive them; AsOnDisk also uses their
    // addresses to compute offsets.
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = path.size();
        // Skips the empty spans left by a leading, trailing or doubled separator.
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

// Given "D:\Data\PDATA\1R" and a resolved "/mnt/data/pdata/1r", the pairs 1R/1r, PDATA/pdata and
// Data/data match from the end, then "D:" against "mnt" stops the loop. The result is
// "D:\data\pdata\1r".
std::string CFileHelper::AsOnDisk(const std::string& path) {
    const std::optional<std::string> resolved = fs::Resolve(path);
    if (!resolved)
        return path;
    // The resolved path has the same components, the existing ones in their own case;
    // matched from the end, so the drive and a leading part that maps differently stay.
    std::string out = path;
    const std::vector<std::string_view> given = Components(path, "\\/");
    const std::vector<std::string_view> found = Components(*resolved, "/");
    for (size_t i = given.size(), j = found.size(); i > 0 && j > 0; --i, --j) {
        const std::string_view a = given[i - 1], b = found[j - 1];
        // Equal length is required as well as equal letters, so each replacement leaves the length
        // of out unchanged.
        if (a.size() != b.size() || platform::crt::StrICmp(a, b) != 0)
            break;
        // The offset is measured in path but applied to out, which works because both keep the
        // same length.
        out.replace(static_cast<size_t>(a.data() - path.data()), a.size(), b);
    }
    return out;
}

} // namespace VEXA::SORV
