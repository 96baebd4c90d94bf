/*
 * Keeps a disk file's whole content in a byte vector. Open loads it, Read, Write and Seek work on
 * the vector through one shared position, and Flush or Close writes it back when the dirty flag is
 * set. System error codes are translated into CFileException causes, and a cause selects the
 * message text. Open reports failure through its result, while Read, Write, Seek and Flush throw a
 * heap-allocated exception.
 */
#include "platform/framework/File.h"

#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cstring>

namespace platform::framework {

namespace {

// Indexed by CFileException::Cause, so the order must match the enum, from none (0) to endOfFile
// (14). A new cause needs its text at the same place.
const char* const kFileTexts[] = {
    "No error occurred.",
    "An unexpected error occurred while accessing %1.",
    "%1 was not found.",
    "%1 contains an incorrect path.",
    "%1 could not be opened because there are too many open files.",
    "Access to %1 was denied.",
    "An incorrect file handle was associated with %1.",
    "%1 could not be removed because it is the current directory.",
    "%1 could not be created because the directory is full.",
    "Seek failed on %1",
    "A hardware I/O error was reported while accessing %1.",
    "A sharing violation occurred while accessing %1.",
    "A locking violation occurred while accessing %1.",
    "Disk full while accessing %1.",
    "An attempt was made to access %1 past its end.",
};

std::string FillName(const char* text, const std::string& fileName) {
    std::string out = text;
    // Only the first %1 is replaced; a text without one, such as that for none, comes back
    // unchanged.
    const size_t at = out.find("%1");
    if (at != std::string::npos)
        out.replace(at, 2, fileName.empty() ? "an unnamed file" : fileName);
    return out;
}

} // namespace

bool CFileException::GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    // m_cause is a plain public int, so a value outside the table is replaced by genericException
    // before it serves as an index.
    const int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
    CopyToBuffer(FillName(kFileTexts[cause], m_strFileName), buffer, maxChars);
    return true;
}

// Several codes can share one cause: 3 and 123 both become badPath. Codes without a case become
// genericException, and the original number survives only in m_lOsError.
int CFileException::OsErrorToException(int32_t osError) {
    switch (osError) {
    case 0:
        return none;
    case 2:
        return fileNotFound;
    case 3:
    case 123:
    case 161:
    case 206:
        return badPath;
    case 4:
        return tooManyOpenFiles;
    case 5:
    case 19:
    case 65:
        return accessDenied;
    case 6:
        return invalidFile;
    case 16:
        return removeCurrentDir;
    case 18:
        return directoryFull;
    case 25:
    case 131:
        return badSeek;
    case 23:
    case 29:
    case 30:
        return hardIO;
    case 32:
        return sharingViolation;
    case 33:
    case 36:
        return lockViolation;
    case 39:
    case 112:
        return diskFull;
    case 38:
        return endOfFile;
    default:
        return genericException;
    }
}

void CFileException::ThrowOsError(int32_t osError, const std::string& fileName) {
    throw new CFileException(OsErrorToException(osError), osError, fileName);
}

CFile::CFile() : m_readLimit(platform::fs::kDefaultReadLimit) {}

CFile::CFile(const std::string& path, uint32_t openFlags) : CFile() {
    // Open fills this local object, and the copy on the heap is what the catcher can Delete.
    // Because the constructor delegates to CFile(), the destructor still runs after this throw;
    // m_open is false then, so it writes nothing.
    CFileException error;
    if (!Open(path, openFlags, &error))
        throw new CFileException(error);
}

CFile::~CFile() {
    // The destructor must not throw; Close reports a failed write to callers who ask.
    if (m_open && m_dirty)
        platform::fs::WriteFile(m_strFileName,
                                {reinterpret_cast<const char*>(m_data.data()), m_data.size()});
}

bool CFile::Open(const std::string& path, uint32_t openFlags, CFileException* error) {
    m_strFileName = path;
    m_data.clear();
    m_position = 0;
    m_dirty = false;
    m_writable = (openFlags & (modeWrite | modeReadWrite)) != 0;
    auto fail = [&](int32_t os) {
        if (error)
            *error = CFileException(CFileException::OsErrorToException(os), os, path);
        return false;
    };
    const bool exists = platform::fs::IsFile(path);
    // With modeCreate alone, an existing file is emptied. Adding modeNoTruncate loads an existing
    // file and creates only a missing one.
    if ((openFlags & modeCreate) && !((openFlags & modeNoTruncate) && exists)) {
        // Create (or empty) the file now, so that a folder that cannot take it fails here.
        if (!platform::fs::WriteFile(path, {}))
            return fail(platform::fs::LastError());
    } else {
        std::string bytes;
        if (!platform::fs::ReadFile(path, bytes, m_readLimit))
            return fail(platform::fs::LastError());
        m_data.assign(bytes.begin(), bytes.end());
    }
    m_open = true;
    return true;
}

uint32_t CFile::Read(void* buffer, uint32_t count) {
    if (!m_open)
        throw new CFileException(CFileException::invalidFile, 6, m_strFileName);
    if (m_position >= m_data.size() || count == 0)
        return 0;
    // A read near the end is short: at position 90 of 100 bytes, a count of 20 yields 10. The
    // result never exceeds count, so the cast to 32 bits loses nothing.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(count, m_data.size() - m_position));
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

void CFile::Write(const void* buffer, uint32_t count) {
    if (!m_open)
        throw new CFileException(CFileException::invalidFile, 6, m_strFileName);
    if (!m_writable)
        throw new CFileException(CFileException::accessDenied, 5, m_strFileName);
    if (count == 0)
        return;
    // Growing fills any gap left by a seek beyond the end with zeros. With 10 bytes held, writing
    // 5 at position 15 gives 20 bytes, of which 10 to 14 are zero.
    if (m_position + count > m_data.size())
        m_data.resize(m_position + count);
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position += count;
    m_dirty = true;
}

uint64_t CFile::Seek(int64_t offset, int from) {
    if (!m_open)
        throw new CFileException(CFileException::invalidFile, 6, m_strFileName);
    // A value of from other than begin or current counts from the end, so Seek(-4, end) in 100
    // bytes lands on 96.
    int64_t origin = from == begin     ? 0
                     : from == current ? static_cast<int64_t>(m_position)
                                       : static_cast<int64_t>(m_data.size());
    const int64_t target = origin + offset;
    // Only a target before the start is refused. A position past the end is allowed: Read returns
    // 0 there and Write extends the data.
    if (target < 0)
        throw new CFileException(CFileException::badSeek, 131, m_strFileName);
    m_position = static_cast<uint64_t>(target);
    return m_position;
}

uint64_t CFile::GetPosition() const {
    return m_position;
}

uint64_t CFile::GetLength() const {
    return m_data.size();
}

void CFile::SetLength(uint64_t length) {
    if (!m_writable)
        throw new CFileException(CFileException::accessDenied, 5, m_strFileName);
    // Growing appends zero bytes and shrinking cuts the tail. The position is not moved, so it may
    // lie past the end afterwards.
    m_data.resize(length);
    m_dirty = true;
}

void CFile::Flush() {
    if (!m_open || !m_dirty)
        return;
    if (!platform::fs::WriteFile(m_strFileName,
                                 {reinterpret_cast<const char*>(m_data.data()), m_data.size()}))
        CFileException::ThrowOsError(platform::fs::LastError(), m_strFileName);
    // Reached only after a successful write; when the write fails, the changes stay marked and a
    // later Flush tries again.
    m_dirty = false;
}

void CFile::Close() {
    if (!m_open)
        return;
    // Flush must come first, since it does nothing once m_open is false. If it throws, the file
    // stays open with its data, and the caller can retry Close or drop the changes with Abort.
    Flush();
    m_open = false;
    m_data.clear();
}

void CFile::Abort() {
    m_open = false;
    // Clearing the flags also keeps the destructor from writing the dropped changes.
    m_dirty = false;
    m_data.clear();
}

std::string CFile::GetFileName() const {
    // Both separators count, and a path that ends in one gives an empty name.
    const size_t at = m_strFileName.find_last_of("\\/");
    return at == std::string::npos ? m_strFileName : m_strFileName.substr(at + 1);
}

bool CMemFile::Open(const std::string&, uint32_t, CFileException* error) {
    // A memory file has no path to open.
    if (error)
        *error = CFileException(CFileException::genericException, -1, {});
    return false;
}

} // namespace platform::framework
