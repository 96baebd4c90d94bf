#pragma once
// Opaque data as bytes. CBinary is a growable byte buffer that converts to and from byte
// arrays, byte-array variants, strings and files, and compresses itself with zlib.
// Values are serialised into a CBinary with operator<< and read back with operator>> on
// a CBinaryReader, a cursor over a buffer. Every item is appended in order without
// alignment or separators; numbers are little-endian (bool 1 byte, short 2, int 4,
// 64-bit integers 8, float 4, double 8). A class's record starts with the CMagicNumber
// of its name and a CVersionNumber, so that a reader detects a record of the wrong kind
// or version.
//
// Failures raise CKivSuppException without a source location: 2 null output pointer,
// 20 empty buffer, 21 reading past the end ("Trying to read 4 bytes from buffer of size
// 5 at offset 2"), 22 wrong magic number, 23 to 28 an uninitialised version number,
// 29 wrong version ("Found V1.0 but expecting V1.1"), 16 to 19 a variant that is no
// one-dimensional byte array. File errors raise CMFCException. A failed read leaves the
// reader's position unchanged; a record that fails part-way leaves it after the parts
// already read.

#include "platform/com/Variant.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VEXA::KIV::GENERIC {

class CBinary {
public:
    CBinary() = default;
    // A copy's capacity equals its size.
    CBinary(const CBinary& other);
    explicit CBinary(const std::vector<uint8_t>& bytes);
    // All bytes of the string, no terminator.
    explicit CBinary(const std::string& bytes);
    // The characters of a zero-terminated text, up to its first zero.
    explicit CBinary(const char* text);
    // CopyFromVariant.
    explicit CBinary(const platform::com::VARIANT* variant);
    // Empties this buffer and appends the other's bytes; the capacity grows as for Append.
    CBinary& operator=(const CBinary& other);

    // Raises code 20 for an empty buffer.
    const uint8_t* GetData() const;
    uint8_t* GetData();
    uint32_t GetSize() const { return static_cast<uint32_t>(m_Bytes.size()); }
    size_t GetCapacity() const { return m_Bytes.capacity(); }
    bool IsEmpty() const { return m_Bytes.empty(); }

    // Size 0, capacity kept.
    void MakeEmpty() { m_Bytes.clear(); }
    // Ensures a capacity of at least n: twice the old capacity plus 8192, or n when that
    // is still smaller, so that long runs of small appends copy only logarithmically often.
    void SuggestSize(size_t n);
    void Append(const void* bytes, size_t count);
    void Append(const std::string& bytes) { Append(bytes.data(), bytes.size()); }
    void Append(const CBinary& other) { Append(other.m_Bytes.data(), other.m_Bytes.size()); }

    // Replaces the content by the bytes of a one-dimensional VT_ARRAY|VT_UI1 variant.
    void CopyFromVariant(const platform::com::VARIANT* variant);
    // A one-dimensional byte array, lower bound 0, one element per byte.
    platform::com::Variant MakeVariant() const;
    void MakeVariant(platform::com::Variant& out) const;
    void CopyTo(std::vector<uint8_t>& out) const { out.assign(m_Bytes.begin(), m_Bytes.end()); }
    // All the bytes as text (length = size).
    std::string MakeCString() const { return std::string(m_Bytes.begin(), m_Bytes.end()); }

    // The whole file; a short read raises code 3, a file that cannot be opened
    // CMFCException.
    static void ReadFromFile(const std::string& path, CBinary& out);
    // Writes all bytes to a new or truncated file; failures raise CMFCException.
    void SaveInFile(const std::string& path) const;

    // zlib's stream format (header and check value) at the given level, produced in
    // chunks of 100000 bytes. False for an empty input (empty output) and on any zlib
    // error (the output is then a copy of the input).
    bool Compress(CBinary& out, int level) const;
    // Inflates one zlib stream; data after its end are ignored. Input that is no zlib
    // stream or ends before the stream does gives false and a copy of the input.
    bool Decompress(CBinary& out) const;

    bool operator==(const CBinary& other) const { return m_Bytes == other.m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

// A cursor over a buffer it does not own: the buffer must outlive the reader and stay
// unchanged while it is read.
class CBinaryReader {
public:
    // Raises code 20 for an empty buffer.
    explicit CBinaryReader(const CBinary& buffer);
    CBinaryReader(const CBinaryReader&) = default;
    CBinaryReader& operator=(const CBinaryReader&) = default;

    uint32_t GetCurrentPosition() const { return m_Position; }
    uint32_t GetSize() const { return m_Size; }
    void SkipData(uint32_t count);
    void ReadData(void* out, uint32_t count);
    // The next count bytes in place, after the same checks as ReadData.
    const uint8_t* Take(uint32_t count);
    // Puts the cursor back to a position read before.
    void Rewind(uint32_t position);

private:
    void CheckRange(uint32_t count, const char* verb) const;

    const uint8_t* m_Data;
    uint32_t m_Size;
    uint32_t m_Position;
};

// A 32-bit tag computed from a class name; 0 means not initialised. A process-wide
// registry maps values to the names they were made from, for the texts of code 22.
class CMagicNumber {
public:
    CMagicNumber() : m_Value(0) {}
    // The value of the name, registered under it.
    explicit CMagicNumber(const std::string& name);
    // The value given, registered under the name (replacing a name known before).
    CMagicNumber(uint32_t value, const std::string& name);

    uint32_t GetValue() const { return m_Value; }
    std::string GetName() const { return FindNameForNum(m_Value); }
    // "<unknown number>" for a value never registered.
    static std::string FindNameForNum(uint32_t value);
    // The value a name gives, without registering it.
    static uint32_t ValueOfName(const std::string& name);
    bool IsEqualTo(const CMagicNumber& other) const {
        return this == &other || m_Value == other.m_Value;
    }

    // Reads 4 bytes; an uninitialised object adopts them, an initialised one checks them.
    void ReadFrom(CBinaryReader& reader);
    // Frees the registry; registered to run at process exit.
    static void ReleaseRegistry();

    // Raises code 22 naming both values when found differs from this value.
    void AssertMagicIs(uint32_t found) const;

private:
    uint32_t m_Value;
};

class CVersionNumber {
public:
    CVersionNumber() : m_Major(0), m_Minor(0), m_Initialised(false) {}
    CVersionNumber(uint16_t major, uint16_t minor)
        : m_Major(major), m_Minor(minor), m_Initialised(true) {}

    bool IsInitialised() const { return m_Initialised; }
    // "%d.%d"; each raising its own code (23 to 27) when uninitialised.
    std::string AsString() const;
    int32_t AsLong() const;
    uint16_t GetMajorNumber() const;
    uint16_t GetMinorNumber() const;
    bool IsEqualTo(const CVersionNumber& other) const;
    bool IsGreaterThan(const CVersionNumber& other) const { return AsLong() > other.AsLong(); }

private:
    friend CBinary& operator<<(CBinary& out, const CVersionNumber& v);
    friend CBinaryReader& operator>>(CBinaryReader& in, CVersionNumber& v);

    uint16_t m_Major;
    uint16_t m_Minor;
    bool m_Initialised;
};

CBinary& operator<<(CBinary& out, bool v);
CBinary& operator<<(CBinary& out, char v);
CBinary& operator<<(CBinary& out, signed char v);
CBinary& operator<<(CBinary& out, unsigned char v);
CBinary& operator<<(CBinary& out, int16_t v);
CBinary& operator<<(CBinary& out, uint16_t v);
CBinary& operator<<(CBinary& out, int32_t v);
CBinary& operator<<(CBinary& out, uint32_t v);
CBinary& operator<<(CBinary& out, int64_t v);
CBinary& operator<<(CBinary& out, uint64_t v);
CBinary& operator<<(CBinary& out, float v);
CBinary& operator<<(CBinary& out, double v);
// A byte count, then the bytes.
CBinary& operator<<(CBinary& out, const CBinary& v);
// The "CString-ASCII" form: magic number, count L + 1, the L characters, one zero.
CBinary& operator<<(CBinary& out, const std::string& v);
CBinary& operator<<(CBinary& out, const char* v);
// The value, also 0.
CBinary& operator<<(CBinary& out, const CMagicNumber& v);
// Major then minor; raises code 28 when uninitialised.
CBinary& operator<<(CBinary& out, const CVersionNumber& v);

CBinaryReader& operator>>(CBinaryReader& in, bool& v);
CBinaryReader& operator>>(CBinaryReader& in, char& v);
CBinaryReader& operator>>(CBinaryReader& in, signed char& v);
CBinaryReader& operator>>(CBinaryReader& in, unsigned char& v);
CBinaryReader& operator>>(CBinaryReader& in, int16_t& v);
CBinaryReader& operator>>(CBinaryReader& in, uint16_t& v);
CBinaryReader& operator>>(CBinaryReader& in, int32_t& v);
CBinaryReader& operator>>(CBinaryReader& in, uint32_t& v);
CBinaryReader& operator>>(CBinaryReader& in, int64_t& v);
CBinaryReader& operator>>(CBinaryReader& in, uint64_t& v);
CBinaryReader& operator>>(CBinaryReader& in, float& v);
CBinaryReader& operator>>(CBinaryReader& in, double& v);
CBinaryReader& operator>>(CBinaryReader& in, CBinary& v);
// Either string form: "CString-ASCII", else the older "std_string_ascii" (magic number,
// count L, the L characters, no terminator).
CBinaryReader& operator>>(CBinaryReader& in, std::string& v);
// Reads 4 bytes and checks them against the expected value (code 22).
CBinaryReader& operator>>(CBinaryReader& in, const CMagicNumber& expected);
// An uninitialised version takes the numbers read; an initialised one checks them
// (code 29).
CBinaryReader& operator>>(CBinaryReader& in, CVersionNumber& v);

// Byte order of little-endian words to the host's, in place or copying; return the
// pointer written. Nothing changes on a little-endian host.
uint32_t* Long32FromLittleEndian(uint32_t* words, size_t count);
uint32_t* Long32FromLittleEndian(uint32_t* destination, const uint32_t* source, size_t count);
uint16_t* Short16FromLittleEndian(uint16_t* words, size_t count);

} // namespace VEXA::KIV::GENERIC
