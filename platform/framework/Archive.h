#pragma once
// The framework's object archive: typed values, strings and object graphs written to and
// read from a CFile in the framework's binary format, so that files and clipboard data
// made by the original programs read here and the other way round.
//
// Format (all numbers little-endian):
// - strings: the length, then the characters (UTF-8, the system's ANSI code page), no
//   terminator. The length is one byte below 255; else 0xFF and 16 bits below 0xFFFE;
//   else 0xFF, 0xFFFF and 32 bits. A UTF-16 string is marked by 0xFF 0xFFFE before its
//   length (counted in 16-bit units); reading turns it into UTF-8.
// - counts: 16 bits below 0xFFFF, else 0xFFFF and 32 bits.
// - objects: a 16-bit tag. 0: no object. 0xFFFF: a new class follows (16-bit schema,
//   16-bit name length, name), then the object's record. 0x8000 + n: the class of index
//   n, then the record. n (1..0x7FFE): the object of index n, stored before. 0x7FFF: a
//   32-bit value follows instead (0x80000000 + n for a class, n for an object). Classes
//   and objects share one index sequence from 1 in the order they first appear.
//
// Errors are thrown as heap-allocated CArchiveException (or CFileException) pointers.

#include "platform/framework/Exception.h"
#include "platform/framework/File.h"
#include "platform/framework/Object.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::framework {

class CArchiveException : public CException {
public:
    enum Cause {
        none = 0,
        genericException,
        readOnly,  // a write to an archive that loads
        endOfFile, // the data end inside a value
        writeOnly, // a read from an archive that stores
        badIndex,  // an object or class reference out of range
        badClass,  // a class that is unknown, not archivable or not the expected kind
        badSchema, // a stored schema that the class does not accept
    };

    explicit CArchiveException(int cause = none, std::string fileName = {})
        : m_cause(cause), m_strFileName(std::move(fileName)) {}

    const char* GetRuntimeClassName() const override { return "CArchiveException"; }
    // The framework's text for the cause, "%1" replaced by the file name (or "an unnamed
    // file").
    bool GetErrorMessage(char* buffer, uint32_t maxChars,
                         uint32_t* helpContext = nullptr) const override;
    std::string Message() const;

    int m_cause;
    std::string m_strFileName;
};

class CArchive {
public:
    enum Mode : uint32_t { store = 0, load = 1, bNoFlushOnDelete = 2, bNoByteSwap = 4 };
    static constexpr uint32_t kMaxReadDepth = 1000;

    // The file must stay open while the archive lives. bufferSize is the size of the
    // archive's own buffer (the framework's default is 4096).
    CArchive(CFile* file, uint32_t mode, int32_t bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // A storing archive that was not closed is flushed unless bNoFlushOnDelete was given;
    // errors are swallowed there (a destructor must not throw): call Close to see them.
    ~CArchive();

    bool IsLoading() const { return (m_nMode & load) != 0; }
    bool IsStoring() const { return !IsLoading(); }
    bool IsBufferEmpty() const { return m_cur == m_max; }
    CFile* GetFile() const { return m_pFile; }

    // Storing: writes the buffer to the file. Loading: hands the bytes read ahead but not
    // consumed back to the file, so its position is where the archive's reading stands.
    void Flush();
    // Flushes (when storing) and detaches from the file; the file stays open.
    void Close();
    // Detaches without writing what is buffered and without throwing.
    void Abort();

    void Write(const void* data, uint32_t count);
    // Reads up to count bytes; answers how many were there (less only at the end).
    uint32_t Read(void* data, uint32_t count) {
        if (m_closed || IsStoring() || m_max - m_cur < count)
            return ReadSlowly(data, count);
        if (count != 0)
            std::memcpy(data, m_buffer.data() + m_cur, count);
        m_cur += count;
        return count;
    }

    CArchive& operator<<(uint8_t v);
    CArchive& operator<<(uint16_t v);
    CArchive& operator<<(int16_t v);
    CArchive& operator<<(uint32_t v);
    CArchive& operator<<(int32_t v);
    CArchive& operator<<(uint64_t v);
    CArchive& operator<<(int64_t v);
    CArchive& operator<<(char v) { return *this << static_cast<uint8_t>(v); }
    CArchive& operator<<(bool v) { return *this << static_cast<uint8_t>(v ? 1 : 0); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(const std::string& s) {
        WriteString8(s);
        return *this;
    }
    CArchive& operator<<(const char* s) {
        WriteString8(s ? std::string(s) : std::string());
        return *this;
    }
    CArchive& operator<<(const std::u16string& s) {
        WriteString16(s);
        return *this;
    }
    CArchive& operator<<(const CObject* object) {
        WriteObject(object);
        return *this;
    }

    // Numbers that lie in the buffer are read here, in the caller; the rest out of line.
    CArchive& operator>>(uint8_t& v) { return ReadNumber(v); }
    CArchive& operator>>(uint16_t& v) { return ReadNumber(v); }
    CArchive& operator>>(int16_t& v) { return ReadNumber(v); }
    CArchive& operator>>(uint32_t& v) { return ReadNumber(v); }
    CArchive& operator>>(int32_t& v) { return ReadNumber(v); }
    CArchive& operator>>(uint64_t& v) { return ReadNumber(v); }
    CArchive& operator>>(int64_t& v) { return ReadNumber(v); }
    CArchive& operator>>(char& v);
    CArchive& operator>>(bool& v);
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(std::string& s) {
        s = ReadString8();
        return *this;
    }
    CArchive& operator>>(std::u16string& s) {
        s = ReadString16();
        return *this;
    }
    // Any archivable object, checked to be of the pointer's class.
    template <class T> CArchive& operator>>(T*& object) {
        object = static_cast<T*>(ReadObject(RUNTIME_CLASS(T)));
        return *this;
    }

    void WriteString8(const std::string& s);
    void WriteString16(const std::u16string& s);
    // Reads a string in either width; a UTF-16 one is turned into UTF-8 (and the other
    // way round for ReadString16).
    std::string ReadString8();
    std::u16string ReadString16();

    // Lines of text without a length prefix: WriteString writes the characters as they
    // are; ReadString reads up to a line feed, drops the CR LF or LF and answers false
    // when nothing was left to read.
    void WriteString(const std::string& text);
    bool ReadString(std::string& line);

    void WriteCount(uint32_t count);
    uint32_t ReadCount();

    void WriteObject(const CObject* object);
    // Reads an object reference; a new object is created by its class name. When
    // expected is given, the object must be of that class or one derived from it.
    // Records nest at most kMaxReadDepth deep, and a record cannot refer to an object
    // whose own record is still being read (one that contains it): both are files of a
    // bad format, which would otherwise overflow the stack or make a reference cycle.
    CObject* ReadObject(const CRuntimeClass* expected);

    // The class part of an object reference alone (for collections of one class).
    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClass(const CRuntimeClass* expected = nullptr,
                                   uint32_t* schema = nullptr, uint32_t* objectTag = nullptr);
    void SerializeClass(const CRuntimeClass* cls);

    // The stored schema of the object whose record is being read; answers it once, then
    // 0xFFFFFFFF, as the framework does.
    uint32_t GetObjectSchema();
    void SetObjectSchema(uint32_t schema) { m_nObjectSchema = schema; }

    // Registers an object as if it had been written or read, so later references point
    // to it.
    void MapObject(const CObject* object);

    std::string m_strFileName;

private:
    template <class T> CArchive& ReadNumber(T& v) {
        if (m_closed || IsStoring() || m_max - m_cur < sizeof(T)) {
            ReadNumberSlowly(v);
            return *this;
        }
        const uint8_t* p = m_buffer.data() + m_cur;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, p, sizeof(T));
        } else {
            uint64_t bits = 0;
            for (size_t i = 0; i < sizeof(T); ++i)
                bits |= static_cast<uint64_t>(p[i]) << (8 * i);
            v = static_cast<T>(bits);
        }
        m_cur += sizeof(T);
        return *this;
    }
    // Checks the direction, fills the buffer and reads (or throws).
    void ReadNumberSlowly(uint8_t& v);
    void ReadNumberSlowly(uint16_t& v);
    void ReadNumberSlowly(int16_t& v);
    void ReadNumberSlowly(uint32_t& v);
    void ReadNumberSlowly(int32_t& v);
    void ReadNumberSlowly(uint64_t& v);
    void ReadNumberSlowly(int64_t& v);

    uint32_t ReadSlowly(void* data, uint32_t count);
    // Room in m_loadArray for the entry m_nMapCount.
    void GrowLoadArray();
    void FillBuffer(uint32_t needed);
    void WriteRaw(const uint8_t* data, uint32_t count);
    void ReadRaw(uint8_t* data, uint32_t count);
    void CheckStoring() const;
    void CheckLoading() const;
    [[noreturn]] void Fail(int cause) const;
    uint32_t ReadStringLength(int& charSize);
    void WriteStringLength(uint32_t length, bool wide);
    void WriteTagIndex(uint32_t index, bool isClass);

    CFile* m_pFile;
    uint32_t m_nMode;
    std::vector<uint8_t> m_buffer;
    size_t m_cur = 0; // next byte to consume (load) or to fill (store)
    size_t m_max = 0; // end of valid bytes (load) or of the buffer (store)
    bool m_closed = false;
    uint32_t m_nObjectSchema = 0xFFFFFFFFu;

    // Storing: index of every class and object written. Loading: entries by index (0 is
    // no object); classes and objects share the numbering.
    std::unordered_map<const void*, uint32_t> m_storeMap;
    struct LoadEntry {
        const CRuntimeClass* cls = nullptr;
        CObject* object = nullptr;
        uint32_t schema = 0;
        bool reading = false; // its record is being read (a reference to it would be a cycle)
    };
    std::vector<LoadEntry> m_loadArray;
    uint32_t m_readDepth = 0;
    uint32_t m_nMapCount = 1;
};

// The framework's string-list record: a count, then the strings.
void SerializeStringArray(CArchive& ar, std::vector<std::string>& strings);

} // namespace platform::framework
