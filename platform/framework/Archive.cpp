/*
 * Moves numbers, strings and object graphs between memory and a CFile through one buffer, with
 * m_cur as the position in it and m_max as its end. Storing gathers bytes in WriteRaw, which
 * empties a full buffer into the file; loading refills the buffer in FillBuffer or ReadSlowly.
 * Strings, counts and tags are built from the integer operators, and objects from tags plus their
 * own Serialize. Writer and reader number classes and objects from the counter m_nMapCount, so a
 * load must repeat the calls of the store in the same order. Errors leave through Fail as thrown
 * pointers.
 */
#include "platform/framework/Archive.h"

#include "platform/crt/Utf8.h"

#include <algorithm>
#include <cstring>

namespace platform::framework {

namespace {

constexpr uint16_t kNullTag = 0x0000;
// Has the class bit set, so it passes the class test in ReadClass. As a class index it would mean
// 0x7FFF, which WriteTagIndex puts in the long form, so the two cannot be confused.
constexpr uint16_t kNewClassTag = 0xFFFF;
constexpr uint16_t kClassTag = 0x8000;
constexpr uint16_t kBigObjectTag = 0x7FFF;
// The class bit of the 32-bit form. ReadClass widens 16-bit tags to this form, so one test serves
// both.
constexpr uint32_t kBigClassTag = 0x80000000u;
// The framework's limit of classes and objects in one archive.
constexpr uint32_t kMaxMapCount = 0x3FFFFFFE;
// Strings are read in pieces of this size, so a corrupt length cannot make the reader
// ask for more memory than the data hold.
constexpr uint32_t kStringChunk = 65536;

// Indexed by the Cause value: order and number must follow the enum, with badSchema last. The
// first two entries serve none and genericException.
const char* const kArchiveTexts[] = {
    "Unexpected file format.",
    "Unexpected file format.",
    "Tried to write to %1 while it was being read.",
    "Unexpected end of file while reading %1.",
    "Tried to read from %1 while it was being written.",
    "%1 has a bad format.",
    "%1 contained an unexpected object.",
    "%1 contains an incorrect schema.",
};

// Shifting instead of copying memory keeps the stored order the same on any host: 0x1234 becomes
// 34 12.
template <class T> void PutLittle(uint8_t* out, T value) {
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

template <class T> T GetLittle(const uint8_t* in) {
    // Collected in 64 unsigned bits, so that the shift of up to 56 for the last byte of an 8-byte
    // value is well defined.
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= static_cast<uint64_t>(in[i]) << (8 * i);
    return static_cast<T>(v);
}

} // namespace

std::string CArchiveException::Message() const {
    // m_cause is a plain int that may hold any number; one outside the table falls back to the
    // generic text instead of indexing past the end.
    const int cause = (m_cause >= 0 && m_cause <= badSchema) ? m_cause : genericException;
    std::string out = kArchiveTexts[cause];
    const size_t at = out.find("%1");
    if (at != std::string::npos)
        out.replace(at, 2, m_strFileName.empty() ? "an unnamed file" : m_strFileName);
    return out;
}

bool CArchiveException::GetErrorMessage(char* buffer, uint32_t maxChars,
                                        uint32_t* helpContext) const {
    if (helpContext)
        *helpContext = 0;
    CopyToBuffer(Message(), buffer, maxChars);
    return true;
}

// A bufferSize below 128, zero and negative included, becomes 128. The comparison is made on the
// signed value, because -1 converted to size_t first would ask for a huge buffer. The minimum also
// guarantees that FillBuffer can hold the widest number, 8 bytes.
CArchive::CArchive(CFile* file, uint32_t mode, int32_t bufferSize)
    : m_pFile(file), m_nMode(mode),
      m_buffer(static_cast<size_t>(std::max<int32_t>(bufferSize, 128))) {
    if (file)
        m_strFileName = file->GetFilePath();
    // When loading, m_max stays 0, so the first read finds an empty buffer and goes to the file.
    if (IsStoring())
        m_max = m_buffer.size();
    // Keeps the array in step with m_nMapCount, which starts at 1.
    m_loadArray.resize(1); // index 0 is "no object"
}

CArchive::~CArchive() {
    if (m_closed || !m_pFile)
        return;
    if (IsStoring() && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Flush();
        } catch (CException* e) {
            // The exception was thrown as a pointer, so the handler has to release it.
            e->Delete();
        }
    }
    m_closed = true;
}

void CArchive::Fail(int cause) const {
    throw new CArchiveException(cause, m_strFileName);
}

// The closed state is tested first, so a closed archive reports genericException whatever its
// direction.
void CArchive::CheckStoring() const {
    if (m_closed)
        Fail(CArchiveException::genericException);
    if (IsLoading())
        Fail(CArchiveException::readOnly);
}

void CArchive::CheckLoading() const {
    if (m_closed)
        Fail(CArchiveException::genericException);
    if (IsStoring())
        Fail(CArchiveException::writeOnly);
}

void CArchive::Flush() {
    if (m_closed)
        return;
    if (IsStoring()) {
        // A partly filled buffer goes out at its real length, then the file is told to flush as
        // well.
        if (m_cur > 0)
            m_pFile->Write(m_buffer.data(), static_cast<uint32_t>(m_cur));
        m_cur = 0;
        m_pFile->Flush();
    } else if (m_max > m_cur) {
        // With 4096 bytes read ahead and 100 consumed, this seeks by -3996. The cast comes before
        // the minus because negating a size_t would wrap round.
        m_pFile->Seek(-static_cast<int64_t>(m_max - m_cur), CFile::current);
        // Drops the bytes just handed back; the next read fetches them from the file again.
        m_cur = m_max = 0;
    }
}

void CArchive::Close() {
    if (m_closed)
        return;
    Flush();
    // Set after Flush returns: if Flush throws, the archive still counts as open.
    m_closed = true;
}

void CArchive::Abort() {
    m_cur = 0;
    // The destructor returns early on this flag, so the dropped bytes are not flushed later.
    m_closed = true;
}

// Copies in pieces and writes a full buffer out only when more bytes arrive. With a 128-byte
// buffer, 300 bytes cause two file writes and leave 44 bytes waiting for the next write or Flush.
// Callers check the direction beforehand.
void CArchive::WriteRaw(const uint8_t* data, uint32_t count) {
    while (count > 0) {
        if (m_cur == m_buffer.size()) {
            m_pFile->Write(m_buffer.data(), static_cast<uint32_t>(m_cur));
            m_cur = 0;
        }
        const size_t n = std::min<size_t>(count, m_buffer.size() - m_cur);
        std::memcpy(m_buffer.data() + m_cur, data, n);
        m_cur += n;
        data += n;
        count -= static_cast<uint32_t>(n);
    }
}

// Makes at least needed bytes available in one piece from m_cur, or throws. needed must not exceed
// the buffer size; the number readers ask for at most 8.
void CArchive::FillBuffer(uint32_t needed) {
    if (m_max - m_cur >= needed)
        return;
    const size_t left = m_max - m_cur;
    // With 3 bytes left and 8 needed, the 3 move to the front and new data are appended behind
    // them. The two ranges can overlap, hence memmove.
    std::memmove(m_buffer.data(), m_buffer.data() + m_cur, left);
    m_cur = 0;
    m_max = left;
    // One Read may deliver less than asked for, so it is repeated until enough has come or the
    // file ends.
    while (m_max < needed) {
        const uint32_t got =
            m_pFile->Read(m_buffer.data() + m_max, static_cast<uint32_t>(m_buffer.size() - m_max));
        if (got == 0)
            break;
        m_max += got;
    }
    if (m_max < needed)
        Fail(CArchiveException::endOfFile);
}

// For data whose length was promised by a prefix: a short read is an error here, while Read merely
// reports it.
void CArchive::ReadRaw(uint8_t* data, uint32_t count) {
    if (Read(data, count) != count)
        Fail(CArchiveException::endOfFile);
}

void CArchive::Write(const void* data, uint32_t count) {
    CheckStoring();
    WriteRaw(static_cast<const uint8_t*>(data), count);
}

// Takes over from Read when the buffer holds too little or the state is wrong. It uses up the
// buffered bytes first, then refills as often as needed, so count may exceed the buffer size. The
// end of the file gives a smaller result, not an exception.
uint32_t CArchive::ReadSlowly(void* data, uint32_t count) {
    CheckLoading();
    auto* out = static_cast<uint8_t*>(data);
    uint32_t done = 0;
    while (done < count) {
        if (m_cur == m_max) {
            m_cur = 0;
            m_max = m_pFile->Read(m_buffer.data(), static_cast<uint32_t>(m_buffer.size()));
            if (m_max == 0)
                break;
        }
        const size_t n = std::min<size_t>(count - done, m_max - m_cur);
        std::memcpy(out + done, m_buffer.data() + m_cur, n);
        m_cur += n;
        done += static_cast<uint32_t>(n);
    }
    return done;
}

// Defines the store operator and the slow load path for one integer type. ReadNumber comes here
// when its fast path does not apply; the state is tested again so that CheckLoading throws before
// the file is touched. If FillBuffer throws, v keeps its old value.
#define PLATFORM_ARCHIVE_INTEGER(T)                                                                \
    CArchive& CArchive::operator<<(T v) {                                                          \
        CheckStoring();                                                                            \
        uint8_t bytes[sizeof(T)];                                                                  \
        PutLittle(bytes, v);                                                                       \
        WriteRaw(bytes, sizeof(T));                                                                \
        return *this;                                                                              \
    }                                                                                              \
    void CArchive::ReadNumberSlowly(T& v) {                                                        \
        if (m_closed || IsStoring())                                                               \
            CheckLoading();                                                                        \
        if (m_max - m_cur < sizeof(T))                                                             \
            FillBuffer(sizeof(T));                                                                 \
        v = GetLittle<T>(m_buffer.data() + m_cur);                                                 \
        m_cur += sizeof(T);                                                                        \
    }

PLATFORM_ARCHIVE_INTEGER(uint8_t)
PLATFORM_ARCHIVE_INTEGER(uint16_t)
PLATFORM_ARCHIVE_INTEGER(int16_t)
PLATFORM_ARCHIVE_INTEGER(uint32_t)
PLATFORM_ARCHIVE_INTEGER(int32_t)
PLATFORM_ARCHIVE_INTEGER(uint64_t)
PLATFORM_ARCHIVE_INTEGER(int64_t)
#undef PLATFORM_ARCHIVE_INTEGER

CArchive& CArchive::operator>>(char& v) {
    uint8_t b = 0;
    *this >> b;
    v = static_cast<char>(b);
    return *this;
}

CArchive& CArchive::operator>>(bool& v) {
    uint8_t b = 0;
    *this >> b;
    // Any nonzero byte counts as true, although storing writes just 0 or 1.
    v = b != 0;
    return *this;
}

// Stores the bit pattern, not a converted number: 1.0f is 0x3F800000 and goes out as 00 00 80 3F.
// Copying the bits also avoids the undefined behaviour of a pointer cast.
CArchive& CArchive::operator<<(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator<<(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return *this << bits;
}

CArchive& CArchive::operator>>(float& v) {
    uint32_t bits = 0;
    *this >> bits;
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    uint64_t bits = 0;
    *this >> bits;
    std::memcpy(&v, &bits, sizeof v);
    return *this;
}

// Picks the shortest form: 5 gives 05, and 300 gives FF 2C 01. A wide string of 2 units starts
// with FF FE FF 02. A length of exactly 0xFFFE takes the 32-bit form, because in 16 bits it would
// read as the wide marker.
void CArchive::WriteStringLength(uint32_t length, bool wide) {
    if (wide)
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFE);
    if (length < 0xFF) {
        *this << static_cast<uint8_t>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(length);
    } else {
        *this << static_cast<uint8_t>(0xFF) << static_cast<uint16_t>(0xFFFF) << length;
    }
}

// Undoes WriteStringLength and reports the width found in charSize, 1 or 2. The length counts
// characters of that width, not bytes.
uint32_t CArchive::ReadStringLength(int& charSize) {
    charSize = 1;
    uint8_t b = 0;
    *this >> b;
    if (b < 0xFF)
        return b;
    uint16_t w = 0;
    *this >> w;
    if (w == 0xFFFE) {
        // The marker of a UTF-16 string; its length follows in the same form.
        charSize = 2;
        *this >> b;
        if (b < 0xFF)
            return b;
        *this >> w;
    }
    // After the marker, a second 0xFFFE ends up here as a plain length; it is not taken for
    // another marker.
    if (w < 0xFFFF)
        return w;
    uint32_t d = 0;
    *this >> d;
    if (d == 0xFFFFFFFFu)
        Fail(CArchiveException::badIndex); // beyond what a 32-bit program stores
    return d;
}

void CArchive::WriteString8(const std::string& s) {
    // Keeps the size within 32 bits and below 0xFFFFFFFF, the length that ReadStringLength
    // refuses.
    if (s.size() >= 0xFFFFFFFFu)
        Fail(CArchiveException::genericException);
    WriteStringLength(static_cast<uint32_t>(s.size()), false);
    Write(s.data(), static_cast<uint32_t>(s.size()));
}

void CArchive::WriteString16(const std::u16string& s) {
    if (s.size() >= 0x7FFFFFFFu)
        Fail(CArchiveException::genericException);
    WriteStringLength(static_cast<uint32_t>(s.size()), true);
    // Goes unit by unit through the integer operator, which fixes the byte order.
    for (char16_t c : s)
        *this << static_cast<uint16_t>(c);
}

// The width comes from the data, not from the caller, so strings stored by WriteString16 are
// accepted too.
std::string CArchive::ReadString8() {
    int charSize = 1;
    const uint32_t length = ReadStringLength(charSize);
    if (charSize == 2) {
        std::u16string wide;
        // The string grows with the units actually read; a false length ends in endOfFile and not
        // in one large allocation.
        for (uint32_t i = 0; i < length; ++i) {
            uint16_t c = 0;
            *this >> c;
            wide.push_back(static_cast<char16_t>(c));
        }
        return platform::crt::Utf16ToUtf8(wide);
    }
    std::string out;
    for (uint32_t done = 0; done < length;) {
        // A length of 100000 is read as 65536 and then 34464 bytes. Each piece is added to the
        // string before ReadRaw writes into it.
        const uint32_t n = std::min(kStringChunk, length - done);
        out.resize(done + n);
        ReadRaw(reinterpret_cast<uint8_t*>(out.data()) + done, n);
        done += n;
    }
    return out;
}

// Mirror of ReadString8: narrow data are gathered whole before the conversion, so a multi-byte
// character split between two pieces stays intact.
std::u16string CArchive::ReadString16() {
    int charSize = 1;
    const uint32_t length = ReadStringLength(charSize);
    if (charSize == 1) {
        std::string narrow;
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = std::min(kStringChunk, length - done);
            narrow.resize(done + n);
            ReadRaw(reinterpret_cast<uint8_t*>(narrow.data()) + done, n);
            done += n;
        }
        return platform::crt::Utf8ToUtf16(narrow);
    }
    std::u16string out;
    for (uint32_t i = 0; i < length; ++i) {
        uint16_t c = 0;
        *this >> c;
        out.push_back(static_cast<char16_t>(c));
    }
    return out;
}

void CArchive::WriteString(const std::string& text) {
    Write(text.data(), static_cast<uint32_t>(text.size()));
}

bool CArchive::ReadString(std::string& line) {
    CheckLoading();
    line.clear();
    // Tells an empty line from the end of the data. "a", CR LF, CR LF, "b" gives "a", an empty
    // line and "b", each with true, and then false. A last line without a line feed is returned as
    // it stands, including a CR at its end.
    bool any = false;
    for (;;) {
        uint8_t c = 0;
        if (Read(&c, 1) == 0)
            return any;
        any = true;
        if (c == '\n')
            break;
        line.push_back(static_cast<char>(c));
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

// 65534 still fits in 16 bits; 65535 needs the long form, since 0xFFFF announces it.
void CArchive::WriteCount(uint32_t count) {
    if (count < 0xFFFF) {
        *this << static_cast<uint16_t>(count);
    } else {
        *this << static_cast<uint16_t>(0xFFFF) << count;
    }
}

uint32_t CArchive::ReadCount() {
    uint16_t w = 0;
    *this >> w;
    if (w != 0xFFFF)
        return w;
    uint32_t d = 0;
    *this >> d;
    return d;
}

// Class 5 becomes 0x8005 and object 5 becomes 0x0005. Index 0x7FFF becomes the tag 0x7FFF followed
// by 32 bits. kMaxMapCount keeps indexes below bit 31, which marks a class there.
void CArchive::WriteTagIndex(uint32_t index, bool isClass) {
    if (index < kBigObjectTag) {
        *this << static_cast<uint16_t>(isClass ? (kClassTag | index) : index);
    } else {
        *this << kBigObjectTag << (isClass ? (kBigClassTag | index) : index);
    }
}

// Writes a full description the first time a class appears and its index from then on. A null
// class or one that is not serializable throws before anything is written.
void CArchive::WriteClass(const CRuntimeClass* cls) {
    CheckStoring();
    if (!cls || !cls->IsSerializable())
        Fail(CArchiveException::badClass);
    auto it = m_storeMap.find(cls);
    if (it != m_storeMap.end()) {
        WriteTagIndex(it->second, true);
        return;
    }
    if (m_nMapCount >= kMaxMapCount)
        Fail(CArchiveException::badIndex);
    *this << kNewClassTag;
    cls->Store(*this);
    // The class takes its index after its description is out, at the same point where ReadClass
    // adds its entry.
    m_storeMap.emplace(cls, m_nMapCount++);
}

// Writes null, a reference or a full record. For two new objects of one new class, the class gets
// index 1 and the first object 2; the second object is written with class tag 0x8001 and gets 3.
void CArchive::WriteObject(const CObject* object) {
    CheckStoring();
    if (!object) {
        *this << kNullTag;
        return;
    }
    // Objects are recognised by address, so a stored object must stay alive while the archive is
    // in use: another one created at the same address would be written as a reference to it.
    auto it = m_storeMap.find(object);
    if (it != m_storeMap.end()) {
        WriteTagIndex(it->second, false);
        return;
    }
    WriteClass(object->GetRuntimeClass());
    if (m_nMapCount >= kMaxMapCount)
        Fail(CArchiveException::badIndex);
    // Registered before Serialize, so objects nested in the record get higher indexes, and a
    // pointer back to this object becomes a reference instead of endless recursion.
    m_storeMap.emplace(object, m_nMapCount++);
    // Serialize is not const in the framework's design; storing does not change the object.
    const_cast<CObject*>(object)->Serialize(*this);
}

// Reads one tag. A class tag yields the class; for null or an object reference the result is
// nullptr and the index goes to objectTag, so a caller that passes no objectTag accepts classes
// alone.
const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* expected, uint32_t* schema,
                                         uint32_t* objectTag) {
    CheckLoading();
    uint16_t tag = 0;
    *this >> tag;
    uint32_t obTag = 0;
    if (tag == kBigObjectTag) {
        *this >> obTag;
    } else {
        // Moves the class bit from position 15 to 31: 0x8003 becomes 0x80000003, while 0x0003
        // stays 3.
        obTag = (static_cast<uint32_t>(tag & kClassTag) << 16) | (tag & ~kClassTag);
    }
    if (!(obTag & kBigClassTag)) {
        // A reference to an object (or to none): no class follows.
        if (!objectTag)
            Fail(CArchiveException::badIndex);
        *objectTag = obTag;
        return nullptr;
    }
    const CRuntimeClass* cls = nullptr;
    uint32_t storedSchema = 0;
    if (tag == kNewClassTag) {
        cls = CRuntimeClass::Load(*this, &storedSchema);
        if (!cls)
            Fail(CArchiveException::badClass);
        // The stored schema must equal that of the class, unless the class carries
        // VERSIONABLE_SCHEMA; then any schema passes and Serialize can ask for it with
        // GetObjectSchema.
        if ((cls->m_wSchema & ~VERSIONABLE_SCHEMA) != storedSchema &&
            !(cls->m_wSchema & VERSIONABLE_SCHEMA))
            Fail(CArchiveException::badSchema);
        if (m_nMapCount >= kMaxMapCount)
            Fail(CArchiveException::badIndex);
        GrowLoadArray();
        m_loadArray[m_nMapCount++] = LoadEntry{cls, nullptr, storedSchema};
    } else {
        const uint32_t index = obTag & ~kBigClassTag;
        // Classes and objects share the array, so an index within range may still name an object.
        // Index 0 is the null entry.
        if (index == 0 || index >= m_nMapCount || !m_loadArray[index].cls ||
            m_loadArray[index].object)
            Fail(CArchiveException::badIndex);
        cls = m_loadArray[index].cls;
        storedSchema = m_loadArray[index].schema;
    }
    if (expected && !cls->IsDerivedFrom(expected))
        Fail(CArchiveException::badClass);
    if (schema)
        *schema = storedSchema;
    if (objectTag)
        *objectTag = obTag;
    return cls;
}

void CArchive::GrowLoadArray() {
    // Entries beyond m_nMapCount are unused; the array doubles, so that a load of many
    // objects does not grow it one entry at a time.
    if (m_loadArray.size() <= m_nMapCount)
        m_loadArray.resize(std::max<size_t>(m_nMapCount + 1, 2 * m_loadArray.size()));
}

void CArchive::SerializeClass(const CRuntimeClass* cls) {
    if (IsStoring()) {
        WriteClass(cls);
    } else {
        ReadClass(cls);
    }
}

CObject* CArchive::ReadObject(const CRuntimeClass* expected) {
    // No object, the reference most records hold somewhere: answered from the buffer.
    if (!m_closed && IsLoading() && m_max - m_cur >= 2 && m_buffer[m_cur] == 0 &&
        m_buffer[m_cur + 1] == 0) {
        // Two zero bytes are kNullTag. If fewer than two bytes are buffered, the normal path below
        // gives the same answer.
        m_cur += 2;
        return nullptr;
    }
    uint32_t schema = 0;
    uint32_t obTag = 0;
    const CRuntimeClass* cls = ReadClass(expected, &schema, &obTag);
    if (!cls) {
        if (obTag == 0)
            return nullptr;
        // The reference must name an object entry whose record has been read completely.
        if (obTag >= m_nMapCount || !m_loadArray[obTag].object || m_loadArray[obTag].reading)
            Fail(CArchiveException::badIndex);
        CObject* object = m_loadArray[obTag].object;
        // ReadClass checks expected for class tags only, so a reference to an earlier object is
        // checked here.
        if (expected && !object->IsKindOf(expected))
            Fail(CArchiveException::badClass);
        return object;
    }
    if (m_readDepth >= kMaxReadDepth)
        Fail(CArchiveException::badIndex);
    CObject* object = cls->CreateObject();
    if (!object)
        Fail(CArchiveException::badClass);
    if (m_nMapCount >= kMaxMapCount) {
        // The object is not in m_loadArray yet and nobody else knows it, so it is deleted before
        // the throw.
        delete object;
        Fail(CArchiveException::badIndex);
    }
    GrowLoadArray();
    const uint32_t index = m_nMapCount++;
    // Entered before Serialize, to match the numbering of WriteObject. The entry is addressed by
    // index afterwards, because nested reads can enlarge the array and move its entries.
    m_loadArray[index] = LoadEntry{nullptr, object, schema, true};
    // Nested objects set their own schema; the outer value is put back once this record is done.
    const uint32_t saved = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_readDepth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_readDepth;
        throw;
    }
    --m_readDepth;
    m_loadArray[index].reading = false;
    m_nObjectSchema = saved;
    // The archive holds a plain pointer for later references and its destructor does not delete
    // the object, so that is left to the caller.
    return object;
}

uint32_t CArchive::GetObjectSchema() {
    const uint32_t schema = m_nObjectSchema;
    m_nObjectSchema = 0xFFFFFFFFu;
    return schema;
}

void CArchive::MapObject(const CObject* object) {
    if (IsStoring()) {
        // emplace reports whether the object was new; one already known keeps its index and uses
        // up no number.
        if (object && m_storeMap.emplace(object, m_nMapCount).second)
            ++m_nMapCount;
    } else {
        GrowLoadArray();
        // reading stays false here, so references to the object are accepted at once.
        m_loadArray[m_nMapCount++] = LoadEntry{nullptr, const_cast<CObject*>(object), 0};
    }
}

// One function for both directions. Loading replaces the old contents.
void SerializeStringArray(CArchive& ar, std::vector<std::string>& strings) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint32_t>(strings.size()));
        for (const auto& s : strings)
            ar << s;
    } else {
        const uint32_t count = ar.ReadCount();
        strings.clear();
        // Strings are appended one by one and nothing is reserved from count, so a false count
        // fails at the end of the data. After such an exception the vector holds the strings read
        // so far.
        for (uint32_t i = 0; i < count; ++i) {
            std::string s;
            ar >> s;
            strings.push_back(std::move(s));
        }
    }
}

} // namespace platform::framework
