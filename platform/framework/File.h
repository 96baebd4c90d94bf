#pragma once
// The framework's binary files: a file on disk (through platform/fs) and a file in
// memory, behind one interface that archives read and write.
//
// Failures are thrown as heap-allocated CFileException pointers, as the framework does;
// Open alone answers false instead (and fills the caller's exception object if given).

#include "platform/framework/Exception.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::framework {

class CFileException : public CException {
public:
    enum Cause {
        none = 0,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };

    explicit CFileException(int cause = none, int32_t osError = -1, std::string fileName = {})
        : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

    const char* GetRuntimeClassName() const override { return "CFileException"; }
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;

    // The cause for a Win32 error code (as platform::fs::LastError gives them).
    static int OsErrorToException(int32_t osError);
    [[noreturn]] static void ThrowOsError(int32_t osError, const std::string& fileName = {});

    int m_cause;
    int32_t m_lOsError;
    std::string m_strFileName;
};

class CFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    // Opens at once; throws CFileException on failure.
    CFile(const std::string& path, uint32_t openFlags);
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    // Opens a file on disk (a system path, as platform/fs takes them). The whole file is
    // held in memory while open and written back by Flush and Close, so a failed write is
    // seen there and not half way through an archive.
    // A file larger than the read limit (set before Open; platform::fs's default when not)
    // is refused, and so is anything that is not a regular file (a device, a pipe).
    virtual bool Open(const std::string& path, uint32_t openFlags, CFileException* error = nullptr);
    void SetReadLimit(uint64_t bytes) { m_readLimit = bytes; }
    virtual uint32_t Read(void* buffer, uint32_t count);
    virtual void Write(const void* buffer, uint32_t count);
    virtual uint64_t Seek(int64_t offset, int from);
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t length);
    virtual void Flush();
    virtual void Close();
    // Closes without throwing; a pending write is dropped.
    virtual void Abort();

    uint64_t SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    const std::string& GetFilePath() const { return m_strFileName; }
    // The last component of the path.
    std::string GetFileName() const;
    bool IsOpen() const { return m_open; }

protected:
    std::vector<uint8_t> m_data;
    uint64_t m_position = 0;
    bool m_open = false;
    bool m_writable = false;
    bool m_dirty = false;
    uint64_t m_readLimit;
    std::string m_strFileName;
};

// A file in memory; grows as it is written. Attach/Detach hand a block over.
class CMemFile : public CFile {
public:
    CMemFile() {
        m_open = true;
        m_writable = true;
    }
    explicit CMemFile(std::vector<uint8_t> bytes) : CMemFile() { m_data = std::move(bytes); }

    bool Open(const std::string&, uint32_t, CFileException* error = nullptr) override;
    void Flush() override {}
    void Close() override { m_open = false; }
    void Abort() override { m_open = false; }

    void Attach(std::vector<uint8_t> bytes) {
        m_data = std::move(bytes);
        m_position = 0;
        m_open = true;
    }
    std::vector<uint8_t> Detach() {
        m_position = 0;
        return std::move(m_data);
    }
    const std::vector<uint8_t>& Bytes() const { return m_data; }
};

} // namespace platform::framework
