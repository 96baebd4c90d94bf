/*
 * Builds a parameter table in memory and then reads, changes and prints its records by name. The
 * constructor lays the records out in two levels; lookups rely on that order, using a binary
 * search in the first level and a scan in the second. A store runs name, byte offset, conversion
 * to the record's type, then setPar, which compares, writes and marks the record. Output goes the
 * other way, from bytes through parToAscii to file lines. Everything works on one table held by
 * pointer, which must be selected before storing and whose header must follow each change of size.
 */
#include "dataaccess/yombaioSource/KorvanePar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <limits>

#include "dataaccess/yombaioSource/Parsnum.h"
#include "platform/crt/Format.h"

namespace VEXA::SORV::YOMBA {

namespace crt = platform::crt;

namespace {

const char* const kHeaderName = "A000";
const char* const kEndName = "ENDE";
// Type code 1 in bits 16-19 and no class bits: the header reads as an integer record, and
// parMatchesClass leaves it out of every class, "$ALL" included.
constexpr uint32_t kHeaderFlags = 0x10000u;
const char kMarker[8] = {'Z', 'Z', '0', '0', 0, 0, 0, 0};

// Copying bytes avoids alignment trouble at odd offsets. A read that would pass the end gives zero
// instead of touching foreign memory.
template <class T> T Load(const std::string& data, size_t offset) {
    T value{};
    if (offset + sizeof(T) <= data.size())
        std::memcpy(&value, data.data() + offset, sizeof(T));
    return value;
}

// A write that would pass the end is dropped without notice; the data never grow here, so callers
// size them first.
template <class T> void Save(std::string& data, size_t offset, T value) {
    if (offset + sizeof(T) <= data.size())
        std::memcpy(data.data() + offset, &value, sizeof(T));
}

// Conversion of an already rounded or truncated real to a 32-bit word; values
// beyond the range saturate, NaN gives 0, so no conversion is undefined.
int32_t ToWord(double v) {
    if (std::isnan(v))
        return 0;
    // Both limits are tested before the cast, which also catches the infinities; a cast of a value
    // outside the range would be undefined.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

std::string ScalarBytes(uint32_t type, double number) {
    std::string data(8, '\0');
    switch (type) {
    case eKPT_FLOAT:
        Save(data, 0, static_cast<float>(number));
        break;
    case eKPT_DOUBLE:
        Save(data, 0, number);
        break;
    default:
        Save(data, 0, ToWord(number));
        break;
    }
    return data;
}

std::string SecondLevelBytes(const SKorvaneParDef& def) {
    const uint32_t type = (def.flags >> 16) & 0xFu;
    std::string data(static_cast<size_t>(def.size), '\0');
    if (type == eKPT_CHAR) {
        // One byte is kept back for the closing zero that later c_str() reads depend on: size 8
        // takes at most 7 characters. Size 0 takes none.
        size_t len = std::min(std::strlen(def.text), data.size() > 0 ? data.size() - 1 : 0);
        std::memcpy(data.data(), def.text, len);
        return data;
    }
    // Types without an element size keep zero bytes; with a step of 0 the loop below would never
    // end.
    const int elem = CKorvanePar::parTypeSize(type);
    if (elem == 0)
        return data;
    std::string one = ScalarBytes(type, def.number);
    // Only whole elements are filled: 20 bytes of doubles get two values, and the last 4 bytes
    // stay zero.
    for (size_t off = 0; off + static_cast<size_t>(elem) <= data.size();
         off += static_cast<size_t>(elem))
        std::memcpy(data.data() + off, one.data(), static_cast<size_t>(elem));
    return data;
}

} // namespace

// ---------------------------------------------------------------------------------
// Table

CKorvaneParTable::CKorvaneParTable(std::span<const SKorvaneParDef> defs) {
    // Each definition yields at most two records, plus header and end, so the vector does not
    // reallocate while it is filled.
    m_records.reserve(defs.size() * 2 + 2);
    SKorvaneParRecord header;
    header.name = kHeaderName;
    header.size = 4;
    header.flags = kHeaderFlags;
    // Two 32-bit words: the first-level count at byte 0 and the block length at byte 4, both
    // filled in at the end of the constructor.
    header.data.assign(8, '\0');
    m_records.push_back(std::move(header));
    // The order of defs is taken over unchecked. getParDefFirst searches by halves, so an unsorted
    // list would make some names impossible to find.
    for (const SKorvaneParDef& def : defs) {
        SKorvaneParRecord rec;
        rec.name = def.name;
        rec.size = def.size;
        rec.flags = def.flags;
        // For arrays and texts, size already states the length of the second-level data, while
        // data here holds just the 8 marker bytes; the two must not be taken for each other.
        if (rec.HasSecondLevel())
            rec.data.assign(kMarker, sizeof kMarker);
        else
            rec.data = ScalarBytes(rec.TypeCode(), def.number);
        m_records.push_back(std::move(rec));
    }
    // A separate pass, so that all first-level records come before the first second-level one;
    // getParDefSecond uses the count as its starting index.
    for (const SKorvaneParDef& def : defs) {
        if ((def.flags & kParSecondLevel) == 0)
            continue;
        SKorvaneParRecord rec;
        rec.name = def.name;
        rec.size = def.size;
        rec.flags = def.flags;
        rec.secondLevel = true;
        rec.data = SecondLevelBytes(def);
        m_records.push_back(std::move(rec));
    }
    SKorvaneParRecord end;
    end.name = kEndName;
    end.size = 4;
    // Marked as second level so that RefreshHeader does not count it among the first-level
    // records.
    end.secondLevel = true;
    end.data.assign(4, '\0');
    m_records.push_back(std::move(end));
    Save(m_records[0].data, 0, static_cast<int32_t>(defs.size() + 1));
    RefreshHeader();
}

int32_t CKorvaneParTable::Count() const {
    if (m_records.empty() || m_records[0].name != kHeaderName)
        return 0;
    return Load<int32_t>(m_records[0].data, 0);
}

// With three parameters, one of them a 16-byte text, there are four first-level records: 4 * 32 +
// (24 + 16) + 28 = 196.
int64_t CKorvaneParTable::BlockLength() const {
    int64_t length = 0;
    for (const SKorvaneParRecord& rec : m_records) {
        if (rec.name == kEndName && rec.secondLevel)
            length += 28;
        else if (rec.secondLevel)
            length += 24 + rec.size;
        else
            length += 32;
    }
    return length;
}

// Must run after any change to a second-level size or to the set of records, or the header states
// an outdated length or count. Without a header in front nothing is written.
void CKorvaneParTable::RefreshHeader() {
    if (m_records.empty() || m_records[0].name != kHeaderName)
        return;
    int32_t first = 0;
    for (const SKorvaneParRecord& rec : m_records)
        first += rec.secondLevel ? 0 : 1;
    Save(m_records[0].data, 0, first);
    int64_t length = BlockLength();
    // The header has only 32 bits for the length, so a longer block is stated as the largest
    // value.
    Save(m_records[0].data, 4, static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX)));
}

bool CKorvaneParTable::SetEnumNames(std::string_view name, std::vector<std::string> names) {
    for (SKorvaneParRecord& rec : m_records) {
        // The names go to the first-level record, which is the one getParDef returns for a scalar.
        // A name's position in the list is its ordinal.
        if (!rec.secondLevel && rec.name == name && rec.TypeCode() == eKPT_ENUM) {
            rec.enumNames = std::move(names);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Stores

bool DifferentByEps(double a, double b, double eps) {
    if (a == 0.0 && b == 0.0)
        return false;
    // Besides being the rule for a single zero, this keeps the divisor below from being 0, as it
    // would be for 0 and -5.
    if (a == 0.0 || b == 0.0)
        return true;
    // With a = 100, b = 100.0002 and eps = 3e-6 the quotient is about -2e-6, so the values count
    // as equal. Its sign depends on the order and signs of a and b, hence the test on both sides.
    double rel = (a - b) / (a > b ? a : b);
    return rel > eps || rel < -eps;
}

int CKorvanePar::parTypeSize(uint32_t typeCode) {
    switch (typeCode) {
    case eKPT_INT:
    case eKPT_FLOAT:
    case eKPT_ENUM:
    case eKPT_BOOL:
        return 4;
    case eKPT_DOUBLE:
        return 8;
    // Characters and eKPT_LONG have no element size here; callers take 0 to mean that the record
    // is not split into elements.
    default:
        return 0;
    }
}

// Returns the header record itself, not the first parameter. The pointer leads into the table's
// vector and is valid only until records are added or removed.
SKorvaneParRecord* CKorvanePar::FirstPar() {
    if (m_pTable == nullptr || m_pTable->Records().empty())
        return nullptr;
    return &m_pTable->Records().front();
}

SKorvaneParRecord* CKorvanePar::NextPar(SKorvaneParRecord* rec) {
    if (m_pTable == nullptr || rec == nullptr)
        return nullptr;
    std::vector<SKorvaneParRecord>& records = m_pTable->Records();
    // A record that is not part of the selected table, such as a copy, ends the walk instead of
    // being stepped from.
    if (records.empty() || rec < records.data() || rec >= records.data() + records.size())
        return nullptr;
    SKorvaneParRecord* next = rec + 1;
    // The end of the vector is tested before next is read. A walk passes through both levels, so
    // arrays and texts turn up twice.
    if (next == records.data() + records.size() || next->name == kEndName)
        return nullptr;
    return next;
}

SKorvaneParRecord* CKorvanePar::getParDefFirst(std::string_view name) {
    if (m_pTable == nullptr) {
        std::cout << "GetParDef: invalid parameter structure p\n";
        return nullptr;
    }
    std::vector<SKorvaneParRecord>& records = m_pTable->Records();
    const int32_t count = m_pTable->Count();
    // A count of 1 means the header alone, with nothing to find; ruling out lower counts also
    // keeps the cast to size_t below from seeing a negative number.
    if (records.empty() || records[0].name != kHeaderName || count <= 1) {
        std::cout << "GetParDef: invalid parameter structure p\n";
        return nullptr;
    }
    size_t lo = 0;
    // Limits the search to the records that exist, should the header state more.
    size_t hi = std::min(static_cast<size_t>(count), records.size());
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        // The range is half open, lo to hi - 1. Among A000, B, D, F a search for B probes D at
        // index 2, sets hi to 2 and finds B at index 1.
        int cmp = std::string_view(records[mid].name).compare(name);
        if (cmp == 0)
            return &records[mid];
        if (cmp < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

// Needs a selected table, since the pointer is not tested here; getParDef calls it only after
// getParDefFirst has succeeded.
SKorvaneParRecord* CKorvanePar::getParDefSecond(std::string_view name) {
    std::vector<SKorvaneParRecord>& records = m_pTable->Records();
    for (size_t i = static_cast<size_t>(m_pTable->Count()); i < records.size(); ++i) {
        SKorvaneParRecord& rec = records[i];
        if (rec.name == kEndName)
            break;
        // Comparing the first characters is a cheap filter before the full comparison, and the
        // tests for empty names keep the index 0 valid.
        if (!rec.name.empty() && !name.empty() && rec.name[0] == name[0] && rec.name == name)
            return &rec;
    }
    return nullptr;
}

// The first-level record of an array or text holds only the marker, so the search goes on to the
// record with the data. If that one is absent the result is null, not the marker record.
SKorvaneParRecord* CKorvanePar::getParDef(std::string_view name) {
    SKorvaneParRecord* rec = getParDefFirst(name);
    if (rec != nullptr && rec->HasSecondLevel())
        return getParDefSecond(name);
    return rec;
}

int CKorvanePar::getIdxByteOffset(const SKorvaneParRecord& rec, int index) {
    // Index 0 is accepted whatever the size, so the first element or whole value can be addressed
    // without a check.
    if (index == 0)
        return 0;
    int64_t offset;
    switch (rec.TypeCode()) {
    case eKPT_INT:
    case eKPT_FLOAT:
    case eKPT_ENUM:
    case eKPT_BOOL:
        // Multiplied in 64 bits, so a large index cannot wrap round and pass the range test below.
        offset = static_cast<int64_t>(index) * 4;
        break;
    case eKPT_DOUBLE:
        offset = static_cast<int64_t>(index) * 8;
        break;
    default:
        offset = index;
        break;
    }
    // For a double array of 16 bytes, index 1 gives offset 8 and passes, while index 2 gives 16
    // and is refused.
    if (index < 0 || offset >= rec.size) {
        std::cerr << "GetIdxByteOffset: "
                  << crt::Format("index (%d) out of range for parameter %s", index, rec.name)
                  << '\n';
        return -1;
    }
    return static_cast<int>(offset);
}

// Fills only the member that belongs to the record's type; setPar picks the member by the same
// type code, so the two switches must agree.
CKorvanePar::SParValue CKorvanePar::dblToPar(const SKorvaneParRecord& rec, double v) {
    SParValue out;
    switch (rec.TypeCode()) {
    case eKPT_INT:
        // Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        out.word = ToWord(v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5));
        break;
    case eKPT_FLOAT:
        out.single = static_cast<float>(v);
        break;
    case eKPT_DOUBLE:
        out.real = v;
        break;
    case eKPT_ENUM:
    case eKPT_BOOL:
    case eKPT_LONG:
        // Adds 0.5 whatever the sign, so 1.5 gives 2 but -1.5 gives -1.
        out.word = ToWord(std::trunc(v + 0.5));
        break;
    case eKPT_CHAR: {
        // The number is a character code, so 65 stores "A". Code 0 leaves the text empty, which
        // setPar writes as an empty value.
        char c = static_cast<char>(ToWord(std::trunc(v)));
        if (c != '\0')
            out.text.assign(1, c);
        break;
    }
    default:
        break;
    }
    return out;
}

// Case matters: "5M" is 5000000 and "5m" is 0.005. Only the last character is looked at.
double CKorvanePar::asciiToDbl(std::string_view text) {
    double factor = 1.0;
    if (!text.empty()) {
        switch (text.back()) {
        case 'G':
            factor = 1e9;
            break;
        case 'M':
            factor = 1e6;
            break;
        case 'K':
        case 'k':
            factor = 1e3;
            break;
        case 'm':
            factor = 1e-3;
            break;
        case 'u':
            factor = 1e-6;
            break;
        case 'n':
            factor = 1e-9;
            break;
        case 'p':
            factor = 1e-12;
            break;
        default:
            break;
        }
        if (factor != 1.0)
            text.remove_suffix(1);
    }
    // A string_view need not end in a zero byte, so parsnum gets a terminated copy.
    std::string copy(text);
    return parsnum(copy.c_str()) * factor;
}

// Names are tried before digits, so a name made of digits wins over the number it spells. A number
// is accepted without comparing it to the count of names.
int32_t CKorvanePar::getEnuOrd(const SKorvaneParRecord& rec, std::string_view text) {
    for (size_t i = 0; i < rec.enumNames.size(); ++i)
        if (crt::StrICmp(rec.enumNames[i], text) == 0)
            return static_cast<int32_t>(i);
    if (text.empty())
        return 0;
    bool digits = true;
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    if (digits)
        return crt::AtoI(std::string(text).c_str());
    if (rec.enumNames.empty())
        std::cerr << "CKorvanePar::getEnuOrd(), missing initialization\n";
    return -1;
}

std::string CKorvanePar::getEnuName(const SKorvaneParRecord& rec, int32_t ordinal) {
    if (ordinal >= 0 && static_cast<size_t>(ordinal) < rec.enumNames.size())
        return rec.enumNames[static_cast<size_t>(ordinal)];
    return std::string();
}

CKorvanePar::SParValue CKorvanePar::asciiToPar(const SKorvaneParRecord& rec,
                                               std::string_view text) {
    SParValue out;
    switch (rec.TypeCode()) {
    case eKPT_INT:
    case eKPT_LONG: {
        double value = asciiToDbl(text);
        // Texts are cut toward zero where dblToPar rounds: "2.7" stores 2, but the number 2.7
        // stores 3.
        out.word = ToWord(std::trunc(value));
        // The two suffixes treat fractions differently. "1.5k" becomes 1500, the integer division
        // leaves 1, and 1024 is stored; "1.5M" works on the real value and stores 1572864.
        if (rec.name == "TD" && !text.empty()) {
            // Sizes of the acquisition software: 16k points are 16384, 1M are 1048576.
            if (text.back() == 'K' || text.back() == 'k')
                out.word = ToWord(static_cast<double>(out.word / 1000) * 1024.0);
            else if (text.back() == 'M')
                out.word = ToWord(std::trunc(value * 1e-6 * 1048576.0));
        }
        break;
    }
    case eKPT_FLOAT:
        out.single = static_cast<float>(asciiToDbl(text));
        break;
    case eKPT_DOUBLE:
        out.real = asciiToDbl(text);
        break;
    case eKPT_ENUM:
        out.word = getEnuOrd(rec, text);
        break;
    case eKPT_BOOL: {
        char c = text.empty() ? '\0' : text.front();
        // Only the first character decides, so "yes", "True" and "10" give 1; an empty text gives
        // 0.
        out.word = c == 'T' || c == 't' || c == 'Y' || c == 'y' || c == '1' ? 1 : 0;
        break;
    }
    case eKPT_CHAR:
        out.text.assign(text);
        break;
    default:
        break;
    }
    return out;
}

// The offset must come from getIdxByteOffset, as a negative one is not caught here. Returns 0 also
// when the value was already there; only a real change sets the modified mark.
int CKorvanePar::setPar(SKorvaneParRecord& rec, int offset, const SParValue& value) {
    const size_t off = static_cast<size_t>(offset);
    bool changed = false;
    switch (rec.TypeCode()) {
    case eKPT_INT:
    case eKPT_ENUM:
    case eKPT_BOOL:
    case eKPT_LONG:
        changed = Load<int32_t>(rec.data, off) != value.word;
        Save(rec.data, off, value.word);
        break;
    case eKPT_FLOAT: {
        float old = Load<float>(rec.data, off);
        // A difference within the tolerance keeps the old bytes and leaves the record unmarked:
        // storing 100.0002 over 100 changes nothing.
        if (DifferentByEps(old, value.single, 3e-6)) {
            Save(rec.data, off, value.single);
            changed = true;
        }
        break;
    }
    case eKPT_DOUBLE: {
        double old = Load<double>(rec.data, off);
        if (DifferentByEps(old, value.real, 3e-13)) {
            Save(rec.data, off, value.real);
            changed = true;
        }
        break;
    }
    case eKPT_CHAR: {
        // A single character: either a character scalar or one position inside a text. An empty
        // value writes a zero byte, which ends a text at that position.
        if (offset > 0 || !rec.HasSecondLevel()) {
            char c = value.text.empty() ? '\0' : value.text.front();
            if (off < rec.data.size()) {
                changed = rec.data[off] != c;
                rec.data[off] = c;
            }
            break;
        }
        // A whole text. The file format has no length limit for texts, so a text longer
        // than its record is kept whole and the record grows; cutting it would leave a
        // truncated text (a calibrator, say) that still reads as valid.
        std::string_view stored(rec.data.c_str());
        // Both views stop at the first zero byte, so padding in the record does not count as a
        // difference.
        std::string_view text(value.text.c_str());
        if (stored == text)
            break;
        changed = true;
        // The extra byte is the closing zero: 7 characters fit a size of 8, while 10 characters
        // raise it to 11. A shorter text never shrinks the record.
        if (text.size() + 1 > static_cast<size_t>(rec.size)) {
            rec.size = static_cast<int32_t>(text.size() + 1);
            rec.data.assign(static_cast<size_t>(rec.size), '\0');
            // The first-level record repeats the size and has to follow, and the header's block
            // length depends on it. No record is added or moved, so rec stays valid throughout.
            if (SKorvaneParRecord* first = getParDefFirst(rec.name))
                first->size = rec.size;
            m_pTable->RefreshHeader();
        } else {
            // The copy below brings no closing zero; without this, "AB" stored over "LONGER" would
            // read back as "ABNGER".
            std::fill(rec.data.begin(), rec.data.end(), '\0');
        }
        std::memcpy(rec.data.data(), text.data(), text.size());
        break;
    }
    default:
        return -3;
    }
    if (changed)
        rec.flags |= kParModified;
    return 0;
}

// The common path of all the SetNm functions. Each check returns before the record is touched, so
// a failed name, index or range leaves the table as it was.
int CKorvanePar::store(std::string_view name, int index, bool fromText, double value,
                       std::string_view text) {
    SKorvaneParRecord* rec = getParDef(name);
    if (rec == nullptr)
        return -1;
    int offset = getIdxByteOffset(*rec, index);
    if (offset < 0)
        return -2;
    if (checkRange(*rec, text) < 0)
        return -1;
    SParValue converted = fromText ? asciiToPar(*rec, text) : dblToPar(*rec, value);
    return setPar(*rec, offset, converted);
}

// On a text record, index 0 replaces the whole text with the one character whose code is given.
int CKorvanePar::SetNmDbl(std::string_view name, double value, int index) {
    return store(name, index, false, value, {});
}

int CKorvanePar::SetNmAscii(std::string_view name, std::string_view text, int index) {
    return store(name, index, true, 0.0, text);
}

int CKorvanePar::SetNmDbl(int, std::string_view name, double value) {
    return SetNmDbl(name, value);
}

int CKorvanePar::SetNmDbl(std::string_view name, double value) {
    return store(name, 0, false, value, {});
}

int CKorvanePar::SetNmAscii(int, std::string_view name, std::string_view text) {
    return SetNmAscii(name, text);
}

int CKorvanePar::SetNmAscii(std::string_view name, std::string_view text) {
    return store(name, 0, true, 0.0, text);
}

// Sums from rec onward: starting at a last data record of 16 bytes gives 24 + 16 + 28 = 68.
unsigned CKorvanePar::getStructSize(const SKorvaneParRecord* rec) const {
    if (m_pTable == nullptr || rec == nullptr)
        return 0;
    const std::vector<SKorvaneParRecord>& records = m_pTable->Records();
    if (records.empty() || rec < records.data() || rec >= records.data() + records.size())
        return 0;
    int64_t length = 0;
    for (const SKorvaneParRecord* r = rec; r != records.data() + records.size(); ++r) {
        if (r->name == kEndName && r->secondLevel) {
            length += 28;
            break;
        }
        length += r->secondLevel ? 24 + r->size : 32;
    }
    return static_cast<unsigned>(std::min<int64_t>(length, UINT32_MAX));
}

// The values come out in reverse order: a block holding the integers 0 and 100 gives first = 100
// and second = 0. Early returns leave the outputs untouched, so callers should set them
// beforehand; either pointer may be null.
void CKorvanePar::getRange(const SKorvaneParRecord& rec, double* first, double* second) {
    double a = 0.0, b = 0.0;
    const std::string& block = rec.limits;
    switch (rec.TypeCode()) {
    case eKPT_INT:
        if (block.size() < 8)
            return;
        a = Load<int32_t>(block, 4);
        b = Load<int32_t>(block, 0);
        break;
    case eKPT_FLOAT:
        if (block.size() < 8)
            return;
        a = Load<float>(block, 4);
        b = Load<float>(block, 0);
        break;
    case eKPT_DOUBLE:
        if (block.size() < 16)
            return;
        a = Load<double>(block, 8);
        b = Load<double>(block, 0);
        break;
    case eKPT_ENUM:
        if (block.size() < 8)
            return;
        a = Load<int32_t>(block, 4);
        break;
    default:
        return;
    }
    if (first != nullptr)
        *first = a;
    if (second != nullptr)
        *second = b;
}

// store calls this before converting and treats a negative result as a refusal, so a range test
// put here would take effect for all stores.
int CKorvanePar::checkRange(const SKorvaneParRecord&, std::string_view) {
    return 0;
}

// ---------------------------------------------------------------------------------
// Formatting and file output

int CKorvanePar::parToAscii(const SKorvaneParRecord& rec, int index, std::string& out, bool jcamp) {
    // On a bad index out keeps its former content, so the result must be checked before out is
    // used.
    int offset = getIdxByteOffset(rec, index);
    if (offset < 0)
        return -1;
    const size_t off = static_cast<size_t>(offset);
    switch (rec.TypeCode()) {
    case eKPT_ENUM:
        if (!jcamp && !rec.enumNames.empty()) {
            std::string name = getEnuName(rec, Load<int32_t>(rec.data, off));
            // An ordinal without a name falls through to the plain number below.
            if (!name.empty()) {
                out = name;
                break;
            }
        }
        out = crt::Format("%d", Load<int32_t>(rec.data, off));
        break;
    case eKPT_INT:
    case eKPT_LONG:
        out = crt::Format("%d", Load<int32_t>(rec.data, off));
        break;
    case eKPT_FLOAT:
        // Eight significant digits hide the noise of single precision: 0.1 prints as 0.1, where
        // nine digits would give 0.100000001.
        out = crt::Format("%.8G", static_cast<double>(Load<float>(rec.data, off)));
        break;
    case eKPT_DOUBLE:
        out = crt::Format("%.15G", Load<double>(rec.data, off));
        break;
    case eKPT_BOOL:
        out = Load<int32_t>(rec.data, off) != 0 ? "yes" : "no";
        break;
    case eKPT_CHAR:
        // Index 0 of a text means the whole text, so its first character alone cannot be asked
        // for; higher indexes give one character.
        if (offset == 0 && rec.HasSecondLevel()) {
            std::string text(rec.data.c_str());
            out = jcamp ? "<" + text + ">" : text;
        } else {
            out = crt::Format("%c", off < rec.data.size() ? rec.data[off] : '\0');
        }
        break;
    default:
        out.clear();
        break;
    }
    return 0;
}

int CKorvanePar::parToJcmpAscii(const SKorvaneParRecord& rec, int index, std::string& out) {
    return parToAscii(rec, index, out, true);
}

void CKorvanePar::clearModified() {
    if (m_pTable == nullptr)
        return;
    // Covers both levels, since setPar marks an array or text on its second-level record.
    for (SKorvaneParRecord& rec : m_pTable->Records())
        rec.flags &= ~kParModifiedMask;
}

bool CKorvanePar::parMatchesClass(const SKorvaneParRecord& rec, std::string_view className) {
    const uint32_t bits = rec.ClassBits();
    // Tested before "$ALL", so records without class bits, such as the header and end records,
    // match no class at all.
    if (bits == 0 || className.empty() || className[0] != '$')
        return false;
    static const std::pair<std::string_view, uint32_t> kClasses[] = {
        {"$SETUP", kParSetup}, {"$ACQU", kParAcqu}, {"$PROC", kParProc}, {"$PLOT", kParPlot},
        {"$DISPL", kParDispl}, {"$CURD", kParCurd}, {"$OUTD", kParOutd}, {"$MISC", kParMisc}};
    if (className == "$ALL")
        return true;
    for (const auto& [name, bit] : kClasses)
        if (className == name)
            return (bits & bit) != 0;
    return false;
}

int CKorvanePar::storeParAscii(const SKorvaneParRecord& rec, std::string& out) {
    if (!rec.secondLevel && rec.HasSecondLevel())
        return 0; // only the marker; the data follow in the second level
    std::string value;
    const int elem = parTypeSize(rec.TypeCode());
    if (rec.HasSecondLevel() && rec.TypeCode() != eKPT_CHAR && elem > 0) {
        // A trailing part shorter than one element is not written.
        const int count = rec.size / elem;
        out += "##$" + rec.name + "= (0.." + crt::Format("%d", count - 1) + ") \n";
        for (int i = 0; i < count; ++i) {
            parToJcmpAscii(rec, i, value);
            out += value;
            out += ' ';
            // 17 values make lines of 8 and 9, because the break after the 16th is held back; 18
            // values make lines of 8, 8 and 2.
            const int written = i + 1;
            // Eight values a line, but a last line of one value joins the line before.
            if (written == count || (written % 8 == 0 && written < count - 1))
                out += '\n';
        }
        return 1;
    }
    parToJcmpAscii(rec, 0, value);
    out += "##$" + rec.name + "= ";
    if (rec.TypeCode() == eKPT_CHAR) {
        // A text is stored as typed by a person or copied from elsewhere; on one line and
        // without "##" it cannot end its record early or forge another one.
        for (char c : value) {
            // The test looks at the last character already written, so runs are split throughout:
            // "###" becomes "# # #". A CR LF pair becomes two blanks.
            if (c == '\n' || c == '\r')
                c = ' ';
            else if (c == '#' && !out.empty() && out.back() == '#')
                out += ' ';
            out += c;
        }
    } else {
        out += value;
    }
    out += " \n";
    return 1;
}

} // namespace VEXA::SORV::YOMBA
