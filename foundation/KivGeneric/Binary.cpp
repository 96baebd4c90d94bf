/*
 * Implements a growable byte buffer, a bounds-checked reader over it, and operators that write and
 * read values as little-endian records. Writing appends to a CBinary; reading moves a position
 * forward and raises before it would pass the end. Strings start with a magic number and a length;
 * a locked registry turns magic numbers back into names for error texts. Reads must follow the
 * order and types of the writes, because scalars carry no tag. A reader points into the buffer's
 * memory, so the CBinary must stay alive and unchanged.
 */
#include "foundation/KivGeneric/Binary.h"

#include "foundation/KivGeneric/KivException.h"
#include "foundation/KivGeneric/SyncObjects.h"
#include "platform/crt/Format.h"
#include "platform/framework/File.h"
#include "platform/fs/FileSystem.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <map>
#include <ostream>

namespace VEXA::KIV::GENERIC {

namespace {

using Code = CKivSuppException::EErrorCode;

// This library raises without a source location.
[[noreturn]] void Raise(Code code, const std::string& text = std::string()) {
    throw CKivSuppException(code, text, std::string(), -1);
}

// A framework file error carried out as a library exception.
[[noreturn]] void RaiseFileError(const std::string& path) {
    // Read first, before building the exception could make a system call that changes it.
    const int32_t osError = platform::fs::LastError();
    platform::framework::CFileException error(
        platform::framework::CFileException::OsErrorToException(osError), osError, path);
    throw CMFCException(&error, false, __FILE__, __LINE__);
}

constexpr size_t kZlibChunk = 100000;

// The output chunk of one compression or decompression call.
uint8_t* ZlibChunk() {
    // One chunk per thread, shared by Compress, Decompress and ReadFromFile. Its contents must be
    // appended elsewhere before it is filled again.
    thread_local std::vector<uint8_t> chunk(kZlibChunk);
    return chunk.data();
}

// zlib counts in 32 bits; longer input is fed in pieces.
void FeedInput(z_stream& stream, const uint8_t*& next, size_t& left) {
    // A new piece is handed over only when zlib has used up the last one; left counts what is not
    // handed over yet, so it is 0 while the final piece is still being worked on. 5000000000 bytes
    // go in as 4294967295 and then 705032705.
    if (stream.avail_in == 0 && left > 0) {
        const size_t piece = std::min<size_t>(left, UINT_MAX);
        stream.next_in = const_cast<Bytef*>(next);
        stream.avail_in = static_cast<uInt>(piece);
        next += piece;
        left -= piece;
    }
}

// The uint16_t 0x1234 is stored as the bytes 34 12 on either kind of machine; a big-endian one
// reverses its copy first.
template <class T> void AppendLittleEndian(CBinary& out, T v) {
    uint8_t bytes[sizeof(T)];
    std::memcpy(bytes, &v, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    out.Append(bytes, sizeof(T));
}

template <class T> void ReadLittleEndian(CBinaryReader& in, T& v) {
    uint8_t bytes[sizeof(T)];
    in.ReadData(bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    std::memcpy(&v, bytes, sizeof(T));
}

// The magic numbers in stored strings are computed from these texts; changing a letter would make
// strings already written unreadable.
const char* const kStringMagicName = "CString-ASCII";
const char* const kOldStringMagicName = "std_string_ascii";

} // namespace

// ---- CBinary --------------------------------------------------------------------------

CBinary::CBinary(const CBinary& other) : m_Bytes(other.m_Bytes) {}

CBinary::CBinary(const std::vector<uint8_t>& bytes) {
    Append(bytes.data(), bytes.size());
}

CBinary::CBinary(const std::string& bytes) {
    Append(bytes);
}

CBinary::CBinary(const char* text) {
    if (text)
        Append(text, std::strlen(text));
}

CBinary::CBinary(const platform::com::VARIANT* variant) {
    CopyFromVariant(variant);
}

// Without the self test, MakeEmpty would wipe the source before it is copied.
CBinary& CBinary::operator=(const CBinary& other) {
    if (this != &other) {
        MakeEmpty();
        Append(other);
    }
    return *this;
}

// An empty buffer raises instead of returning null, which also means that no CBinaryReader can be
// built over one.
const uint8_t* CBinary::GetData() const {
    if (m_Bytes.empty())
        Raise(Code::eBinaryNotAccessible);
    return m_Bytes.data();
}

uint8_t* CBinary::GetData() {
    if (m_Bytes.empty())
        Raise(Code::eBinaryNotAccessible);
    return m_Bytes.data();
}

// Grows in large steps so that many small appends do not reallocate each time: from capacity 0 a
// request for 10 reserves 8192, and from 8192 one for 8193 reserves 24576.
void CBinary::SuggestSize(size_t n) {
    const size_t capacity = m_Bytes.capacity();
    if (capacity < n)
        m_Bytes.reserve(std::max(2 * capacity + 8192, n));
}

// bytes may be null when count is 0. It must not point into this buffer, because growing can move
// the memory it points to.
void CBinary::Append(const void* bytes, size_t count) {
    if (count == 0)
        return;
    SuggestSize(m_Bytes.size() + count);
    const uint8_t* first = static_cast<const uint8_t*>(bytes);
    m_Bytes.insert(m_Bytes.end(), first, first + count);
}

void CBinary::CopyFromVariant(const platform::com::VARIANT* variant) {
    using namespace platform::com;
    if (!variant)
        Raise(Code::eNullPointer);
    if (variant->vt != (VT_ARRAY | VT_UI1))
        Raise(Code::eBinaryNotByteArray);
    SAFEARRAY* array = variant->parray;
    if (!array)
        Raise(Code::eBinaryNullData);
    if (SafeArrayGetDim(array) != 1)
        Raise(Code::eBinaryNotOneDimension);
    // The start values describe an empty array. Bounds are inclusive, so 1 to 4 gives 4 bytes and
    // 0 to -1 none; the count is taken in 64 bits because the full int32_t range would overflow.
    int32_t lower = 0, upper = -1;
    SafeArrayGetLBound(array, 1, &lower);
    SafeArrayGetUBound(array, 1, &upper);
    const int64_t count = static_cast<int64_t>(upper) - lower + 1;
    if (count <= 0) {
        MakeEmpty();
        return;
    }
    void* data = nullptr;
    if (platform::com::FAILED(SafeArrayAccessData(array, &data)) || !data)
        Raise(Code::eBinaryVariantNotAccessible);
    // Emptied only now, so a variant refused above leaves the old contents in place.
    MakeEmpty();
    Append(data, static_cast<size_t>(count));
    SafeArrayUnaccessData(array);
}

platform::com::Variant CBinary::MakeVariant() const {
    platform::com::Variant v;
    MakeVariant(v);
    return v;
}

void CBinary::MakeVariant(platform::com::Variant& out) const {
    out = platform::com::Variant::Bytes(m_Bytes.data(), m_Bytes.size());
}

void CBinary::ReadFromFile(const std::string& path, CBinary& out) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, true);
    if (!in)
        RaiseFileError(path);
    // The size is taken here and exactly that many bytes are read: a file that turns out shorter
    // raises eReadError, with the bytes read so far left in out, and bytes added to the file later
    // are ignored.
    platform::fs::FileInfo info;
    if (platform::fs::Stat(path, &info) != platform::fs::StatOutcome::Exists || !info.isRegular)
        Raise(Code::eReadError, path);
    out.MakeEmpty();
    out.SuggestSize(info.size);
    uint8_t* chunk = ZlibChunk();
    uint64_t left = info.size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, kZlibChunk));
        in->read(reinterpret_cast<char*>(chunk), static_cast<std::streamsize>(want));
        const size_t got = static_cast<size_t>(in->gcount());
        out.Append(chunk, got);
        if (got < want)
            Raise(Code::eReadError, path);
        left -= got;
    }
}

void CBinary::SaveInFile(const std::string& path) const {
    std::unique_ptr<std::ostream> stream = platform::fs::OpenOutput(path, true);
    if (!stream)
        RaiseFileError(path);
    stream->write(reinterpret_cast<const char*>(m_Bytes.data()),
                  static_cast<std::streamsize>(m_Bytes.size()));
    // A full disk shows here, at the close, not as a short file nobody was told about.
    if (!platform::fs::CloseStream(stream))
        RaiseFileError(path);
}

// Writes a zlib stream to out and returns true. On failure out gets a copy of the plain bytes and
// the result is false, so the caller needs the result to know which form it holds. An empty buffer
// gives false and an empty out. out must not be this object, since it is emptied first.
bool CBinary::Compress(CBinary& out, int level) const {
    out.MakeEmpty();
    if (m_Bytes.empty())
        return false;
    z_stream stream{};
    if (deflateInit(&stream, level) != Z_OK) {
        out = *this;
        return false;
    }
    const uint8_t* next = m_Bytes.data();
    size_t left = m_Bytes.size();
    uint8_t* chunk = ZlibChunk();
    int status = Z_OK;
    do {
        FeedInput(stream, next, left);
        // Z_FINISH is passed once the last piece has been handed over, and again on each round
        // until Z_STREAM_END; a full output chunk just means another round.
        const int flush = (left == 0) ? Z_FINISH : Z_NO_FLUSH;
        stream.next_out = chunk;
        stream.avail_out = kZlibChunk;
        status = deflate(&stream, flush);
        // Z_BUF_ERROR with nothing written means no progress, and another round would not change
        // that.
        if (status == Z_STREAM_ERROR || (status == Z_BUF_ERROR && stream.avail_out == kZlibChunk))
            break;
        out.Append(chunk, kZlibChunk - stream.avail_out);
    } while (status != Z_STREAM_END);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) {
        out = *this;
        return false;
    }
    return true;
}

// Follows the same rules for out and the result as Compress. Output gathered before an error is
// dropped in favour of a copy of the input. Bytes behind the end of the stream are ignored.
bool CBinary::Decompress(CBinary& out) const {
    out.MakeEmpty();
    z_stream stream{};
    if (m_Bytes.empty() || inflateInit(&stream) != Z_OK) {
        out = *this;
        return false;
    }
    const uint8_t* next = m_Bytes.data();
    size_t left = m_Bytes.size();
    uint8_t* chunk = ZlibChunk();
    int status = Z_OK;
    for (;;) {
        FeedInput(stream, next, left);
        stream.next_out = chunk;
        stream.avail_out = kZlibChunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END)
            break; // includes input that ends early
        out.Append(chunk, kZlibChunk - stream.avail_out);
        if (status == Z_STREAM_END)
            break;
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) {
        out = *this;
        return false;
    }
    return true;
}

// ---- CBinaryReader --------------------------------------------------------------------

CBinaryReader::CBinaryReader(const CBinary& buffer)
    : m_Data(buffer.GetData()), m_Size(buffer.GetSize()), m_Position(0) {}

// The sum is made in 64 bits: at position 4 a count of 0xFFFFFFFF would wrap to 3 in 32 bits and
// pass. A count of 0 is accepted even at the very end, which reading an empty CBinary needs.
void CBinaryReader::CheckRange(uint32_t count, const char* verb) const {
    if (!m_Data || m_Size == 0)
        Raise(Code::eNullPointer);
    if (static_cast<uint64_t>(m_Position) + count > m_Size)
        Raise(Code::eBinaryReaderOutOfBounds,
              platform::crt::Format("Trying to %s %d bytes from buffer of size %d at offset %d",
                                    verb, count, m_Size, m_Position));
}

const uint8_t* CBinaryReader::Take(uint32_t count) {
    CheckRange(count, "read");
    const uint8_t* first = m_Data + m_Position;
    m_Position += count;
    return first;
}

void CBinaryReader::ReadData(void* out, uint32_t count) {
    if (!out)
        Raise(Code::eNullPointer);
    const uint8_t* first = Take(count);
    if (count)
        std::memcpy(out, first, count);
}

void CBinaryReader::SkipData(uint32_t count) {
    CheckRange(count, "skip");
    m_Position += count;
}

// A position behind the end is brought back to the end, where a read of one byte or more raises.
void CBinaryReader::Rewind(uint32_t position) {
    m_Position = std::min(position, m_Size);
}

// ---- CMagicNumber ---------------------------------------------------------------------

namespace {

// Bits 16 to 27 are the tag every magic number of this library carries in its top twelve
// bits; records are read only by builds with the same base.
constexpr uint32_t kMagicBase = 0xF4B70000;

using MagicNames = std::map<uint32_t, std::string>;

// These start as constants, so static CMagicNumber objects of other source files can register
// before the dynamic initialisation here has run.
std::atomic<MagicNames*> g_MagicNames{nullptr};
std::atomic<CriticalSection*> g_MagicLock{nullptr};
std::once_flag g_MagicReleaseRegistered;

// Created on first use without a race: each caller builds its own, the first to install
// it wins, the others drop theirs.
template <class T> T* Install(std::atomic<T*>& slot) {
    T* current = slot.load(std::memory_order_acquire);
    if (current)
        return current;
    T* mine = new T();
    // When the exchange fails it loads the winner's pointer into current, which the loser then
    // returns.
    if (slot.compare_exchange_strong(current, mine, std::memory_order_acq_rel)) {
        std::call_once(g_MagicReleaseRegistered,
                       [] { std::atexit(&CMagicNumber::ReleaseRegistry); });
        return mine;
    }
    delete mine;
    return current;
}

void Register(uint32_t value, const std::string& name) {
    MagicNames* names = Install(g_MagicNames);
    // The map has no locking of its own; Register and FindNameForNum both reach it under this
    // lock. A value registered again takes the later name.
    SingleLock lock(Install(g_MagicLock), true);
    (*names)[value] = name;
}

} // namespace

// Each character is xored into a 16-bit value, which is then rotated left by one; the base goes
// above it, the whole is shifted by 4 and the length xored in. For "A", 0x41 rotates to 0x82,
// 0xF4B70082 shifts to 0x4B700820, and length 1 makes it 0x4B700821. The results are stored in
// records, so the formula must stay as it is.
uint32_t CMagicNumber::ValueOfName(const std::string& name) {
    uint32_t h = 0;
    for (unsigned char c : name) {
        h ^= c;
        h = (h >= 0x8000) ? (((h & 0x7FFF) << 1) | 1) : (h << 1); // rotation of 16 bits
    }
    return ((h | kMagicBase) << 4) ^ static_cast<uint32_t>(name.size());
}

CMagicNumber::CMagicNumber(const std::string& name) : m_Value(ValueOfName(name)) {
    Register(m_Value, name);
}

CMagicNumber::CMagicNumber(uint32_t value, const std::string& name) : m_Value(value) {
    Register(value, name);
}

std::string CMagicNumber::FindNameForNum(uint32_t value) {
    MagicNames* names = Install(g_MagicNames);
    SingleLock lock(Install(g_MagicLock), true);
    const auto it = names->find(value);
    return it == names->end() ? std::string("<unknown number>") : it->second;
}

void CMagicNumber::ReleaseRegistry() {
    // The inner block ends the hold on the lock before the lock itself is deleted.
    CriticalSection* lock = g_MagicLock.exchange(nullptr);
    {
        SingleLock held(lock, true);
        delete g_MagicNames.exchange(nullptr);
    }
    delete lock;
}

void CMagicNumber::AssertMagicIs(uint32_t found) const {
    if (found != m_Value)
        Raise(Code::eBinaryReaderWrongMagic,
              platform::crt::Format("Found 0x%lx (%s) but expected 0x%lx (%s)", found,
                                    FindNameForNum(found), m_Value, FindNameForNum(m_Value)));
}

// A value of 0 means not yet known: the first number read is adopted, and later reads must match
// it.
void CMagicNumber::ReadFrom(CBinaryReader& reader) {
    uint32_t found = 0;
    reader >> found;
    if (m_Value == 0)
        m_Value = found;
    else
        AssertMagicIs(found);
}

// ---- CVersionNumber -------------------------------------------------------------------

std::string CVersionNumber::AsString() const {
    if (!m_Initialised)
        Raise(Code::eVersionAsString);
    return platform::crt::Format("%d.%d", m_Major, m_Minor);
}

// Puts major above minor so that one comparison covers both: 2.5 gives 2 * 65536 + 5 = 131077.
int32_t CVersionNumber::AsLong() const {
    if (!m_Initialised)
        Raise(Code::eVersionAsLong);
    return static_cast<int32_t>(m_Major) * 65536 + m_Minor;
}

uint16_t CVersionNumber::GetMajorNumber() const {
    if (!m_Initialised)
        Raise(Code::eVersionMajor);
    return m_Major;
}

uint16_t CVersionNumber::GetMinorNumber() const {
    if (!m_Initialised)
        Raise(Code::eVersionMinor);
    return m_Minor;
}

bool CVersionNumber::IsEqualTo(const CVersionNumber& other) const {
    if (!m_Initialised || !other.m_Initialised)
        Raise(Code::eVersionEquals);
    return AsLong() == other.AsLong();
}

// ---- stream operators -----------------------------------------------------------------

CBinary& operator<<(CBinary& out, bool v) {
    return out << static_cast<uint8_t>(v ? 1 : 0);
}
CBinary& operator<<(CBinary& out, char v) {
    return out << static_cast<uint8_t>(v);
}
CBinary& operator<<(CBinary& out, signed char v) {
    return out << static_cast<uint8_t>(v);
}
CBinary& operator<<(CBinary& out, unsigned char v) {
    out.Append(&v, 1);
    return out;
}
// Defines writer and reader of a type together, so both sides keep the same width and byte order.
#define KIV_BINARY_SCALAR(T)                                                                       \
    CBinary& operator<<(CBinary& out, T v) {                                                       \
        AppendLittleEndian(out, v);                                                                \
        return out;                                                                                \
    }                                                                                              \
    CBinaryReader& operator>>(CBinaryReader& in, T& v) {                                           \
        ReadLittleEndian(in, v);                                                                   \
        return in;                                                                                 \
    }
KIV_BINARY_SCALAR(int16_t)
KIV_BINARY_SCALAR(uint16_t)
KIV_BINARY_SCALAR(int32_t)
KIV_BINARY_SCALAR(uint32_t)
KIV_BINARY_SCALAR(int64_t)
KIV_BINARY_SCALAR(uint64_t)
KIV_BINARY_SCALAR(float)
KIV_BINARY_SCALAR(double)
#undef KIV_BINARY_SCALAR

CBinary& operator<<(CBinary& out, const CBinary& v) {
    out << v.GetSize();
    out.Append(v);
    return out;
}

CBinary& operator<<(CBinary& out, const std::string& v) {
    // The layout is magic, length with terminator, characters, zero byte: "ab" stores the length 3
    // and takes 4 + 4 + 2 + 1 = 11 bytes.
    static const CMagicNumber magic(kStringMagicName);
    out << magic << static_cast<uint32_t>(v.size() + 1);
    out.Append(v);
    return out << static_cast<uint8_t>(0);
}

CBinary& operator<<(CBinary& out, const char* v) {
    return out << std::string(v ? v : "");
}

CBinary& operator<<(CBinary& out, const CMagicNumber& v) {
    return out << v.GetValue();
}

CBinary& operator<<(CBinary& out, const CVersionNumber& v) {
    if (!v.m_Initialised)
        Raise(Code::eVersionStream);
    return out << v.m_Major << v.m_Minor;
}

CBinaryReader& operator>>(CBinaryReader& in, bool& v) {
    uint8_t b = 0;
    in >> b;
    v = b != 0;
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, char& v) {
    in.ReadData(&v, 1);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, signed char& v) {
    in.ReadData(&v, 1);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, unsigned char& v) {
    in.ReadData(&v, 1);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, CBinary& v) {
    uint32_t count = 0;
    in >> count;
    // Taking the bytes first checks count against the buffer, so a wrong count raises before v is
    // emptied. v must not be the buffer being read.
    const uint8_t* bytes = in.Take(count);
    v.MakeEmpty();
    v.Append(bytes, count);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, std::string& v) {
    static const CMagicNumber magic(kStringMagicName);
    static const CMagicNumber oldMagic(kOldStringMagicName);
    // Kept so that the older form can be tried from the same place when the first magic does not
    // match.
    const uint32_t start = in.GetCurrentPosition();
    uint32_t count = 0;
    try {
        in >> magic >> count;
        // count includes the terminating zero; a count of 0 is no string of this form.
        if (count == 0)
            Raise(Code::eBinaryReaderOutOfBounds, "string without terminator");
        const uint8_t* chars = in.Take(count - 1);
        in.SkipData(1);
        v.assign(reinterpret_cast<const char*>(chars), count - 1);
        return in;
    } catch (const CKivSuppException& e) {
        // Only a wrong magic points to the other form; a short record of the current form must not
        // be reread as an old one.
        if (e.GetErrorCode() != Code::eBinaryReaderWrongMagic)
            throw;
    }
    in.Rewind(start);
    in >> oldMagic >> count;
    // The old form stores the bare length, with no terminator to count or skip.
    const uint8_t* chars = in.Take(count);
    v.assign(reinterpret_cast<const char*>(chars), count);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, const CMagicNumber& expected) {
    uint32_t found = 0;
    in >> found;
    expected.AssertMagicIs(found);
    return in;
}

CBinaryReader& operator>>(CBinaryReader& in, CVersionNumber& v) {
    uint16_t major = 0, minor = 0;
    in >> major >> minor;
    // An unset version adopts what it finds; a set one must match exactly, so 1.2 refuses 1.3.
    if (!v.m_Initialised) {
        v.m_Major = major;
        v.m_Minor = minor;
        v.m_Initialised = true;
    } else if (major != v.m_Major || minor != v.m_Minor) {
        Raise(Code::eBinaryReaderWrongVersion,
              platform::crt::Format("Found V%d.%d but expecting V%d.%d", major, minor, v.m_Major,
                                    v.m_Minor));
    }
    return in;
}

// ---- byte order -----------------------------------------------------------------------

uint32_t* Long32FromLittleEndian(uint32_t* words, size_t count) {
    return Long32FromLittleEndian(words, words, count);
}

uint32_t* Long32FromLittleEndian(uint32_t* destination, const uint32_t* source, size_t count) {
    // Each word is read before its slot is written, so source and destination may be the same
    // array, as in the overload above. On little-endian machines this is a plain copy.
    for (size_t i = 0; i < count; ++i) {
        uint32_t w = source[i];
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap32(w);
        destination[i] = w;
    }
    return destination;
}

uint16_t* Short16FromLittleEndian(uint16_t* words, size_t count) {
    // On little-endian machines the loop is left out and the words stay as they are.
    if constexpr (std::endian::native == std::endian::big)
        for (size_t i = 0; i < count; ++i)
            words[i] = __builtin_bswap16(words[i]);
    return words;
}

} // namespace VEXA::KIV::GENERIC
