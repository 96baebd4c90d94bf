#pragma once
// The only code of the suite that touches the file system.
//
// The suite builds paths in their Windows form ("C:\data\run1\fid"). Every function here
// accepts such a system path as well as a native one that a person typed
// ("/home/a/run1/fid"): "\" and "/" both separate components, a leading drive "X:" is
// dropped, and "\\host\share\..." is refused as not found. Each existing component is
// resolved case-insensitively (the exact name first, else the first entry in byte order
// that equals it ignoring ASCII case), so a reader that opens "ACQUS" finds the file a
// writer created as "acqus". Components that do not exist yet keep the case given.
//
// Failures set a thread-local Win32-style error code (LastError) as the callers of the
// original platform expect.

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::fs {

// Win32 error codes used by the callers.
inline constexpr int32_t kErrorSuccess = 0;
inline constexpr int32_t kErrorFileNotFound = 2;
inline constexpr int32_t kErrorPathNotFound = 3;
inline constexpr int32_t kErrorAccessDenied = 5;
inline constexpr int32_t kErrorWriteProtect = 19;
inline constexpr int32_t kErrorGenFailure = 31;
inline constexpr int32_t kErrorSharingViolation = 32;
inline constexpr int32_t kErrorFileExists = 80;
inline constexpr int32_t kErrorInvalidParameter = 87;
inline constexpr int32_t kErrorDiskFull = 112;
inline constexpr int32_t kErrorInvalidName = 123;
inline constexpr int32_t kErrorDirNotEmpty = 145;
inline constexpr int32_t kErrorAlreadyExists = 183;
inline constexpr int32_t kErrorFileTooLarge = 223;
inline constexpr int32_t kErrorNoMoreFiles = 18;

int32_t LastError();
void SetLastError(int32_t code);

// Lexical mapping of a system path to a native one, without touching the disk.
// Returns nothing for a network path ("\\host\share").
std::optional<std::string> ToNative(std::string_view path);

// The system form of a native path, the inverse of ToNative: "/data/x" is "C:\data\x";
// a path that already has a drive keeps it.
std::string ToSystem(std::string_view path);

// ToNative plus case-insensitive resolution of every existing component.
std::optional<std::string> Resolve(std::string_view path);

// For tests of the resolution's folder listings: a folder's names are kept for later
// lookups when its last change is at least this old (50 ms by default; at least 2 s on
// file systems that stamp whole seconds); answers the previous value.
std::chrono::nanoseconds SetFolderListingSettleTime(std::chrono::nanoseconds age);
// How many folder listings the resolution has read so far in this process.
uint64_t FolderListingsRead();

enum class StatOutcome { Exists, NotFound, AccessDenied, Other };

struct FileInfo {
    bool isDirectory = false;
    bool isRegular = false; // a plain file (not a folder, device, pipe or socket)
    bool readOnly = false;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0; // since 1970, UTC
    int32_t modifiedNanoseconds = 0;
};

StatOutcome Stat(std::string_view path, FileInfo* info = nullptr);
bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);
// A regular file or a link to one. Devices, pipes and sockets are no files: a read from
// them may never end (/dev/zero, a pipe without writer), so every open below refuses
// them with kErrorAccessDenied, as it refuses a folder.
bool IsFile(std::string_view path);

// Whole-file reads and writes. Binary forms move bytes unchanged; text forms turn
// CR LF into LF on reading and LF into CR LF on writing. A read takes at most `limit`
// bytes: a larger file is refused with kErrorFileTooLarge before anything is allocated.
// Readers of one kind of file pass the limit that fits it.
inline constexpr uint64_t kDefaultReadLimit = uint64_t{256} << 20;
bool ReadFile(std::string_view path, std::string& bytes, uint64_t limit = kDefaultReadLimit);
bool WriteFile(std::string_view path, std::string_view bytes, bool append = false);
bool ReadTextFile(std::string_view path, std::string& text, uint64_t limit = kDefaultReadLimit);
bool WriteTextFile(std::string_view path, std::string_view text, bool append = false);

// Streams over a file. Without std::ios::binary in the mode a stream is in text mode,
// as on the original platform. Text streams seek only to the beginning or the end.
// The stream is null (and LastError set) when the file cannot be opened, or, for
// OpenInput, when it is larger than `limit` (kErrorFileTooLarge).
std::unique_ptr<std::istream> OpenInput(std::string_view path, bool binary = false,
                                        uint64_t limit = kDefaultReadLimit);
std::unique_ptr<std::ostream> OpenOutput(std::string_view path, bool binary = false,
                                         bool append = false);
std::unique_ptr<std::iostream> OpenStream(std::string_view path, unsigned openmode);

// Closes a stream from OpenOutput/OpenStream and reports whether everything written
// reached the file (a full disk is reported here, not lost).
bool CloseStream(std::unique_ptr<std::ostream>& stream);
bool CloseStream(std::unique_ptr<std::iostream>& stream);

struct DirEntry {
    std::string name;
    bool isDirectory = false; // also for a link to a folder
    bool isSymlink = false;   // tree walks skip linked folders so that link loops end
    bool readOnly = false;
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
};

// FindFirstFile/FindNextFile: the entries of the folder named by the pattern's folder
// part whose names match its last component ("*" any run, "?" one character, ASCII
// case ignored; "*.*" matches every entry, a trailing ".*" also names without a dot).
// "." and ".." are left out. Sorted by name ignoring case. False with
// kErrorPathNotFound when the folder does not exist, kErrorFileNotFound when nothing
// matches.
bool FindFiles(std::string_view pattern, std::vector<DirEntry>& out);
bool MatchFilePattern(std::string_view pattern, std::string_view name);

// One level: fails with kErrorAlreadyExists when the folder is there, with
// kErrorPathNotFound when its parent is missing.
bool CreateDirectory(std::string_view path);
// Every missing level; true when the folder exists afterwards.
bool CreateDirectories(std::string_view path);
bool RemoveFile(std::string_view path);
bool RemoveDirectory(std::string_view path); // empty folders only
bool RemoveTree(std::string_view path);
bool MoveFile(std::string_view from, std::string_view to, bool replaceExisting = false);
bool CopyFile(std::string_view from, std::string_view to, bool failIfExists);
bool SetReadOnly(std::string_view path, bool readOnly);
bool DiskFreeBytes(std::string_view path, uint64_t& freeBytes);

// GetTempFileName: creates a new empty file named prefix + 4 hexadecimal digits + ".tmp"
// in the folder and gives its native path. False (LastError set) when the folder is
// missing or not writable, or when no free name is left.
bool CreateTempFile(std::string_view folder, std::string_view prefix, std::string& path);
// A new folder in TempDirectory() named prefix + six random characters, that only its
// owner may list or enter (files written into it stay private whatever their own mode);
// its native path. False (LastError set) when it cannot be made.
bool CreatePrivateTempDirectory(std::string_view prefix, std::string& path);
// A new temporary file holding the bytes: named prefix + six random characters + ".tmp",
// made exclusively (never an existing file or link) and readable only by its owner, and
// written through the descriptor that made it, so nothing put in a shared folder
// meanwhile is written through. False (LastError set) when it cannot be made or written;
// a file that could not be written whole is removed.
bool CreateTempFileWith(std::string_view folder, std::string_view prefix, std::string_view bytes,
                        std::string& path);

// Win32 attribute bits. Read-only follows the owner's write permission, hidden a name
// that begins with "."; system, offline and temporary are never set here.
inline constexpr uint32_t kAttributeReadOnly = 0x1;
inline constexpr uint32_t kAttributeHidden = 0x2;
inline constexpr uint32_t kAttributeSystem = 0x4;
inline constexpr uint32_t kAttributeVolume = 0x8;
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
inline constexpr uint32_t kAttributeNormal = 0x80;
inline constexpr uint32_t kAttributeTemporary = 0x100;
inline constexpr uint32_t kAttributeOffline = 0x1000;

// A file time: seconds since 1970 (UTC) and nanoseconds; valid false when the file
// system does not keep that time (a creation time on many file systems).
struct FileTime {
    bool valid = false;
    int64_t seconds = 0;
    int32_t nanoseconds = 0;
};

// GetFileAttributesEx: attribute bits, the three times and the 64-bit size.
struct ExtendedInfo {
    uint32_t attributes = 0;
    FileTime creation;
    FileTime lastWrite;
    FileTime lastAccess;
    uint64_t size = 0;
};
bool GetExtendedInfo(std::string_view path, ExtendedInfo& info);
bool GetAttributes(std::string_view path, uint32_t& attributes);
// Only the read-only bit can be changed here; the other bits are accepted and ignored.
bool SetAttributes(std::string_view path, uint32_t attributes);

// A whole file mapped read-only. An empty file is "mapped" with no bytes (data() null).
class ReadOnlyMapping {
public:
    ReadOnlyMapping() = default;
    ~ReadOnlyMapping();
    ReadOnlyMapping(const ReadOnlyMapping&) = delete;
    ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;
    enum class Failure { None, Open, Map };
    // Opens the file for reading and maps it; false with LastError set on failure, and
    // failure() tells whether opening or mapping failed.
    bool Open(std::string_view path);
    void Close();
    Failure failure() const { return failure_; }
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    Failure failure_ = Failure::None;
};

// The type of the file system mounted where the path lies ("ext4", "iso9660", ...),
// from /proc/self/mountinfo; empty when it cannot be told. The path need not exist:
// its nearest existing folder counts.
std::string FileSystemTypeOf(std::string_view path);
// The same from a mountinfo text and an absolute native path, for tests.
std::string FileSystemTypeIn(std::string_view mountinfo, std::string_view nativePath);
// A CD-ROM or DVD: a mount of an optical file system (ISO 9660 or UDF).
bool IsOpticalFileSystem(std::string_view type);

// ---- Replacing files whole (saving) ----
// A replacement is written to a temporary file beside its target (the target's name
// with kReplacementSuffix appended), flushed to the disk, and renamed over the target
// only when it is complete, so that the target holds either its old or its new content,
// whatever happens meanwhile (a full disk, a killed process). The target keeps its
// permissions; a read-only target refuses the replacement (kErrorAccessDenied).
//
// Inside a SaveTransaction of this thread the complete replacements wait for the
// transaction's Commit, so that the files of one save appear together or not at all.
inline constexpr std::string_view kReplacementSuffix = ".~sav";
// The commit record of a transaction, in its folder.
inline constexpr std::string_view kSaveJournalName = "~save.journal";

// What is written goes to the temporary file; CloseStream puts it in place and reports
// whether it was complete. A stream dropped without CloseStream leaves the target as it
// was (and makes the current transaction fail).
std::unique_ptr<std::ostream> OpenReplacement(std::string_view path, bool binary = false);
bool ReplaceFile(std::string_view path, std::string_view bytes);
bool ReplaceTextFile(std::string_view path, std::string_view text); // LF written as CR LF

// One save of several files below a folder. Every replacement made on this thread while
// the transaction is current is kept back; Commit writes the commit record (the list of
// targets), renames every replacement over its target and removes the record. A save
// killed before the record exists leaves the old files (its temporaries are removed by
// RecoverSaves); one killed after it is completed by RecoverSaves. A transaction that
// ends without Commit, or in which a replacement failed, removes its temporaries and
// changes nothing. A transaction made while another is current joins the outer one:
// its Commit only reports whether everything so far succeeded. While it is current,
// reads and status queries on this thread see the files it has written as written.
class SaveTransaction {
public:
    explicit SaveTransaction(std::string_view folder);
    ~SaveTransaction();
    SaveTransaction(const SaveTransaction&) = delete;
    SaveTransaction& operator=(const SaveTransaction&) = delete;

    // True when every file of the save is in place; LastError tells why not.
    bool Commit();
    bool Failed() const { return m_failed; }

    static SaveTransaction* Current();
    // Used by the replacements: a complete temporary file (native paths), a failure.
    void Stage(const std::string& temporary, const std::string& target);
    void MarkFailed(int32_t error);
    // The temporary file holding the new bytes of a target of this save or an outer one
    // (native paths, ASCII case ignored); empty when the save has not written it.
    std::string StagedTemporary(const std::string& target) const;

private:
    void Discard();

    std::string m_folder; // as given; resolved at Commit
    SaveTransaction* m_outer = nullptr;
    std::vector<std::pair<std::string, std::string>> m_staged; // temporary, target
    bool m_failed = false;
    int32_t m_error = kErrorSuccess;
    bool m_done = false;
};

// At the opening of a folder: completes a save whose commit record is there or in the
// folder above (an analysis opened by one of its spectrum folders was saved from its
// parent), then removes the temporary files of saves that were interrupted before their
// record, in the folder and below. Not to be called while a save of the folder runs. False when the
// folder cannot be tidied (for example when it is read-only); the files there are then as the
// interrupted save left them, each one whole.
bool RecoverSaves(std::string_view folder);

std::string CurrentDirectory();
bool SetCurrentDirectory(std::string_view path);
// The folder for temporary files ($TMPDIR or /tmp), with a trailing "/".
std::string TempDirectory();
// A folder of the user's as the desktop names it: XDG_<name>_DIR of user-dirs.dirs (name
// "DOCUMENTS", "DESKTOP"), else $HOME/<fallback>; empty without a home folder.
std::string XdgUserDirectory(std::string_view name, std::string_view fallback);

} // namespace platform::fs
