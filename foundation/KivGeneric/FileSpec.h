#pragma once
// Path values and the small static helpers around them. A CFileSpec holds a
// path as drive, directory, file name and extension, normalising each part as it is set;
// the full path is always their plain concatenation. Network paths
// ("\\server\share\...") keep the host in the drive part.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::KIV::GENERIC {

// The folders and files a CFileSpec can be set to. Any other value leaves the parts as
// they are. The Windows and system folders have no counterpart here and leave them too.
enum FS_BUILTINS : int32_t {
    FS_NONE = 0,
    FS_EXECUTABLE = 1,     // the running program's executable file
    FS_EXECUTABLE_DIR = 2, // its folder (drive and path only)
    FS_WINDOWS_DIR = 3,
    FS_SYSTEM_DIR = 4,
    FS_TEMP_DIR = 5,  // the folder for temporary files
    FS_DESKTOP = 6,   // the user's desktop folder
    FS_FAVORITES = 7, // the user's favourites folder
    FS_TEMP_FILE = 8, // a new, unique temporary file ("~" prefix), created empty
};

class CFileSpec {
public:
    explicit CFileSpec(FS_BUILTINS builtin = FS_NONE);
    explicit CFileSpec(const std::string& path);
    explicit CFileSpec(const char* path) : CFileSpec(std::string(path)) {}

    void SetFullSpec(FS_BUILTINS builtin);
    void SetFullSpec(const std::string& path);
    std::string GetFullSpec() const { return m_Drive + m_Path + m_Filename + m_Extension; }
    std::string GetFullSpecNoExtension() const { return m_Drive + m_Path + m_Filename; }
    std::string GetFullSpecNoFilename() const { return m_Drive + m_Path; }
    std::string GetFilenameExtension() const { return m_Filename + m_Extension; }
    // File name and extension from the text split as a path; its drive and folder are ignored.
    void SetFilenameExtension(const std::string& text);

    const std::string& GetDrive() const { return m_Drive; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetFilename() const { return m_Filename; }
    const std::string& GetExtension() const { return m_Extension; }

    // Throws CKivSuppException code 9 for a text that names no drive or host.
    void SetDrive(const std::string& drive);
    void SetPath(const std::string& path);
    // SetPath of the current folder followed by the text.
    void AddPath(const std::string& path);
    void SetFilename(const std::string& filename);
    void SetExtension(const std::string& extension);

    // True when the full path names an existing file or folder; never throws.
    bool Exists() const;

private:
    // Reserves room for typical parts so that the setters of a split do not grow them
    // piecemeal; UnLock hands the spare room back.
    void Initialise();
    void UnLock();

    std::string m_Drive;
    std::string m_Path;
    std::string m_Filename;
    std::string m_Extension;
};

class CDateTimeTZI;

// File-system operations and path texts. Failures raise CKivSuppException with the codes
// of the foundation library's table; the bool members answer false instead.
class CFileHelper {
public:
    // The answer of CheckObjectType.
    enum ObjectTypes : int32_t {
        OT_DIRECTORY = 0,
        OT_FILE = 1,
        OT_NOT_FOUND = 2,
        OT_ACCESS_DENIED = 3,
        OT_OTHER = 4, // another kind of object (pipe, device, ...) or another failure
    };

    // True when the path (or file URL) exists, false when it does not; throws code 13
    // when access is refused and code 12 for any other failure.
    static bool CheckExists(const std::string& path);
    // As CheckExists, reporting instead of raising: status 0 exists, 2 not found, 13
    // access denied; any other failure answers false and leaves the status.
    static bool CheckExistsNoThrow(const std::string& path, int32_t& status);
    static bool CheckFileExists(const std::string& path);
    // A folder, or the root of a drive ("C:", "C:\").
    static bool CheckDirectoryExists(const std::string& path);

    // Every missing level of the path. Code 8 for an empty path (or a network path
    // without a share), 10 when a level is no folder, 11 when one cannot be made, 12
    // when a level's status cannot be had. The server and share of a network path are
    // not examined.
    static void MakeDirectory(const std::string& path);
    // Removes a folder without files: code 14 when it holds a file (or, without
    // recursion, a subfolder), code 1 when the folder cannot be removed. Links are
    // entries like files, never followed.
    static void RemoveDirectory(const std::string& path, bool recursive);
    // Removes the folder with everything in it; with force, read-only entries are made
    // writable first. Stops at the first failure (what was removed stays removed).
    static bool RemoveDirRecursively(const std::string& path, bool forceReadOnly = false);

    // Names (without the folder) of the subfolders / files; hidden entries (a name that
    // begins with ".") only when asked for.
    static void FindAllSubdirectoriesOf(const std::string& folder, std::vector<std::string>& names,
                                        bool includeHiddenAndSystem);
    static void FindAllFilesOf(const std::string& folder, std::vector<std::string>& names,
                               bool includeHiddenAndSystem);
    // folder\name, or folder\name0, name1, ... (the counter after the extension), the
    // first that does not exist; makes the folder.
    static std::string MakeUniqueFileName(const std::string& folder, const std::string& name);
    // Bytes free for the caller on the volume of the path's folder (a last component
    // without separator is a file name). Code 7 without such a folder, 49 when the
    // query fails.
    static void GetFreeBytesOn(const std::string& path, uint64_t& freeBytes);
    // The attribute bits of platform/fs (kAttribute...); code 12 on failure.
    static uint32_t GetAttributes(const std::string& name);
    static void SetAttributes(const std::string& name, uint32_t attributes);
    // Times with the machine's zone offset in force at each time, size and attributes;
    // any out argument may be null, a null path does nothing. Code 12 without status,
    // code 15 for a size of 4 GB or more.
    static void GetFileInformationEx(const char* path, CDateTimeTZI* creation,
                                     CDateTimeTZI* lastWrite, CDateTimeTZI* lastAccess,
                                     uint32_t* size, uint32_t* attributes);
    // On a mount of an optical file system (ISO 9660, UDF).
    static bool IsCDROM(const std::string& path);
    // A temporary file can be created (and is deleted at once) in the folder.
    static bool CanWriteTo(const std::string& folder);
    static bool EqualFileContents(const std::string& a, const std::string& b);
    static ObjectTypes CheckObjectType(const std::string& path);
    // Copies the files and subfolders (linked folders are skipped, so that link loops
    // end); a file that cannot be copied makes the answer false and the rest goes on.
    // Without overwrite an existing target file is left as it is.
    static bool CopyDirectoryAndContents(const std::string& source, const std::string& target,
                                         bool overwrite);

    static std::string RemoveTrailingDirSeparator(const std::string& path);
    // Runs of "/" become one "\", runs of "\" are halved, a leading "\\" is kept.
    static std::string Canonicalize(const std::string& path);
    // "file://C|/x/y.txt" becomes "C:\x\y.txt"; other texts are returned unchanged.
    // "file:///C|/dir/a.txt" too; "file:///data/a.txt" gives "\data\a.txt".
    static std::string ConvertURLtoFilename(const std::string& text);
    // One leading separator of the name dropped; "\" between folder and name unless the
    // folder is empty or already ends with a separator.
    static std::string ConcatFilenameParts(const std::string& folder, const std::string& name);
    // The lower-cased path up to and including the last "\folder\" in it (without the
    // closing "\"); empty when the folder does not occur followed by a separator.
    static std::string GetPartOfPathEndingWith(const std::string& path, const std::string& folder);
    // name inside subPath below the part of the program's folder that ends with folder;
    // empty when the program's folder has no such part.
    static std::string GetFullPathForRelativeTo(const std::string& name, const std::string& folder,
                                                const std::string& subPath);
};

class CStringHelper {
public:
    static std::string ToLower(const std::string& text);
    // EncodeBase64 of the MD5 digest of the text: 24 symbols, the last two "=".
    static std::string CalcFingerprint(const std::string& text);
    // Base64 in the library's own symbol order (kSymbols in FileSpec.cpp): four
    // symbols per three bytes, "=" or "==" after a short last group, no line breaks.
    static std::string EncodeBase64(const uint8_t* bytes, size_t count);
    static int FindCI(const std::string& text, const std::string& part);
    // From the start index on; -1 when the start lies outside the text.
    static int FindCI(const std::string& text, const std::string& part, int start);
    static std::string ReplaceCI(const std::string& text, const std::string& find,
                                 const std::string& replacement);
    static int CountInstancesOf(const std::string& text, const std::string& part);
    static int CountInstancesOfCI(const std::string& text, const std::string& part);
    static bool EqualNoCase(const std::string& a, const std::string& b);
    static bool BeginsWith(const std::string& text, const std::string& prefix);
    static bool EndsWith(const std::string& text, const std::string& suffix);
    static std::string RemoveLeading(const std::string& text, const std::string& prefix);
    static std::string RemoveTrailing(const std::string& text, const std::string& suffix);
    // h = h * 33 + c over the bytes taken as signed 8-bit values, modulo 2^32.
    static uint32_t Hash(const std::string& text);
    static std::string Format(int32_t number, const std::string& format);
};

// The hash of the foundation library's string-keyed maps.
inline uint32_t HashKey(const std::string& key) {
    return CStringHelper::Hash(key);
}
inline uint32_t HashKey(std::string& key) {
    return CStringHelper::Hash(key);
}

// Whole-text matching with "*", "?" and bracketed sets ("[a-c]", "[!x]"), byte-wise and
// case-sensitive.
class CWildcard {
public:
    static bool wildcardfit(const char* pattern, const char* text);
    static bool wildcardfit(const std::string& pattern, const std::string& text) {
        return wildcardfit(pattern.c_str(), text.c_str());
    }
    // The pattern cursor stands behind the opening "["; it is left on the closing "]"
    // and the text cursor moves by one on a match.
    static bool set(const char*& pattern, const char*& text);
    // The pattern cursor stands on an "*"; on success both cursors are left at the ends.
    static bool asterisk(const char*& pattern, const char*& text);
    // True when the text holds any of "*", "?", "[", "]".
    static bool wildcardcontained(const std::string& text);
};

} // namespace VEXA::KIV::GENERIC
