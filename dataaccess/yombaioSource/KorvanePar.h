#pragma once
// The raw-data writer's typed parameter table. A table holds one record per known
// parameter with its type, size, class bits and value; CKorvanePar finds records by
// name, converts numbers and texts into the record's type, stores them and formats
// them as the parameter files write them.
//
// Records lie in storage order: the header record "A000" and the first level (every
// parameter, sorted by name in strcmp order; arrays and texts hold only the marker
// "ZZ00" there), then the second level (the data of the arrays and texts, again in
// name order), then the end record "ENDE".

#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataaccess/yombaioSource/KorvaneParTables.h"

namespace VEXA::SORV::YOMBA {

// Type codes (flag bits 16-19).
enum eKORVANE_PAR_TYPE : uint32_t {
    eKPT_INT = 1,    // signed 32-bit integer
    eKPT_FLOAT = 3,  // single-precision real
    eKPT_DOUBLE = 4, // double-precision real
    eKPT_ENUM = 5,   // enumeration, 32-bit ordinal
    eKPT_BOOL = 6,   // boolean, 32-bit 0 or 1
    eKPT_LONG = 7,   // converted like an integer; not in the built-in tables
    eKPT_CHAR = 8,   // character; with the second-level bit a text
};

// Flag bits.
inline constexpr uint32_t kParClassMask = 0xFFu;
inline constexpr uint32_t kParSetup = 0x01u, kParAcqu = 0x02u, kParProc = 0x04u, kParPlot = 0x08u,
                          kParDispl = 0x10u, kParCurd = 0x20u, kParOutd = 0x40u, kParMisc = 0x80u;
inline constexpr uint32_t kParSecondLevel = 0x100000u; // array or text, data in the second level
inline constexpr uint32_t kParModified = 0x200000u;    // stored since the marks were cleared
inline constexpr uint32_t kParModifiedMask = (1u << 21) | (1u << 23) | (1u << 24);

struct SKorvaneParRecord {
    std::string name;
    // Byte size of the value: 4 or 8 for scalars; for arrays and texts the byte size of
    // the data in the second level (a text holds size - 1 characters and its zero, and
    // grows when a longer text is stored).
    int32_t size = 0;
    uint32_t flags = 0;
    uint32_t code = 0;                  // carried along, never interpreted
    std::vector<std::string> enumNames; // empty in the built-in tables
    bool secondLevel = false;
    // First level: the 8 value bytes (little-endian), or "ZZ00" for arrays and texts.
    // Second level: size bytes of data.
    std::string data;
    // The record's limits block: two values of the record's type, little-endian; empty
    // when the record has none (the built-in tables give none).
    std::string limits;

    uint32_t TypeCode() const { return (flags >> 16) & 0xFu; }
    uint32_t ClassBits() const { return flags & kParClassMask; }
    bool HasSecondLevel() const { return (flags & kParSecondLevel) != 0; }
};

class CKorvaneParTable {
public:
    // An empty table: every lookup fails.
    CKorvaneParTable() = default;
    // Builds a table from records sorted by name, adding the header and end records.
    explicit CKorvaneParTable(std::span<const SKorvaneParDef> defs);

    std::vector<SKorvaneParRecord>& Records() { return m_records; }
    const std::vector<SKorvaneParRecord>& Records() const { return m_records; }

    // The number of first-level records, header included, as the header states it
    // (0 without a header).
    int32_t Count() const;
    // Byte length of the table block up to the end of the end record: 32 bytes per
    // first-level record, 24 + size per second-level record, 28 for the end record.
    int64_t BlockLength() const;
    // The block's size in the program's data, where each block starts on an 8-byte
    // boundary.
    int64_t StorageSize() const { return (BlockLength() + 7) / 8 * 8; }
    // Writes the count and the block length into the header record.
    void RefreshHeader();

    // Gives an enumeration record names for its ordinals; false when there is no such
    // enumeration record.
    bool SetEnumNames(std::string_view name, std::vector<std::string> names);

private:
    std::vector<SKorvaneParRecord> m_records;
};

// The relative-difference test of real stores: both 0 are equal, exactly one 0
// differs, otherwise (a - b) / max(a, b) beyond +-eps differs.
bool DifferentByEps(double a, double b, double eps);

class CKorvanePar {
public:
    // Selects the table that all further calls work on (not owned).
    void SetPnamArray(CKorvaneParTable* table) { m_pTable = table; }
    CKorvaneParTable* GetPnamArray() const { return m_pTable; }

    // Store a value into the named record (element index of an array, 0 for scalars
    // and whole texts). 0 on success, -1 when the name is not in the table, -2 when
    // the index is out of range.
    int SetNmDbl(std::string_view name, double value, int index);
    int SetNmAscii(std::string_view name, std::string_view text, int index);
    // Element 0 of the named record (the leading int of the four-argument forms is not
    // used): -1 when no record has the name, else the store's result.
    int SetNmDbl(int unused, std::string_view name, double value);
    int SetNmDbl(std::string_view name, double value);
    int SetNmAscii(int unused, std::string_view name, std::string_view text);
    int SetNmAscii(std::string_view name, std::string_view text);

    // The first record of the table, and the record after rec in storage order; none
    // when the walk reaches the end record.
    SKorvaneParRecord* FirstPar();
    SKorvaneParRecord* NextPar(SKorvaneParRecord* rec);

    // The record of a name: for arrays and texts the second-level record that holds the
    // data. None when the name is absent or the table has no valid header.
    SKorvaneParRecord* getParDef(std::string_view name);

    // The value text of element index as the parameter files write it ("%d", "%.8G",
    // "%.15G", "yes"/"no", "<text>"; "%c" for one character of a text). 0, or -1 for an
    // index out of range.
    int parToJcmpAscii(const SKorvaneParRecord& rec, int index, std::string& out);
    // The same with texts bare and enumerations by name where the record has names.
    int parToAscii(const SKorvaneParRecord& rec, int index, std::string& out, bool jcamp = false);

    // File output helpers. clearModified clears the modification marks of every record;
    // parMatchesClass tells whether a record belongs to a class ("$ACQU", "$PROC", ...,
    // "$ALL"); storeParAscii appends the record's lines of a parameter file (line ends
    // as "\n") and returns 1, or 0 for a first-level record whose data lie in the
    // second level.
    //
    // A text value is written on one line and never holds "##": a line break (CR or LF)
    // becomes a blank and a blank separates two "#" that would follow each other, so a
    // text cannot start a record or end the file when the file is read again.
    void clearModified();
    static bool parMatchesClass(const SKorvaneParRecord& rec, std::string_view className);
    int storeParAscii(const SKorvaneParRecord& rec, std::string& out);

    // Writes the parameter file of one class ("$ACQU", "$PROC", ... as parMatchesClass
    // takes them) at path, and when writeCopy also its copy at path + "s": the header,
    // the class's scalar records, then its arrays and texts, then "##END=", in text mode
    // (CR LF). Both files are written to temporary files beside them first and renamed
    // into place only when both are complete, so an existing file is replaced whole or
    // not at all. The number of records written, or -1 with a message on the error
    // stream. Defined with the parameter-file header in SORVYomba (JDXHeader.h).
    int Savepar(const std::string& path, const std::string& className, bool writeCopy);

    // The labelled-data text of one class ("$ACQU", "$ALL", ...): the parameter-file
    // header, then the class's records in table order as parAscii2Stream writes them.
    // Clears the modification marks. Defined beside Savepar.
    std::string GetJdxStr(const std::string& className);
    // One record as labelled-data text, without the "$" and the blank before the line
    // end that the parameter files have: "##NAME= value\n" for scalars and texts;
    // "##NAME= (0..n-1)\n" and the values, each followed by a blank, eight a line as
    // long as more than one value follows, for other arrays. 1 when written, 0 for a
    // first-level record whose data lie in the second level.
    int parAscii2Stream(std::ostream& out, const SKorvaneParRecord& rec);

    // Byte size of the table block from rec through the end record (28 bytes included),
    // counted as CKorvaneParTable::BlockLength counts; 0 for a record of another table.
    unsigned getStructSize(const SKorvaneParRecord* rec) const;
    // The two values of the record's limits block as doubles: int and float records
    // give the second and the first 4-byte value, double records the second and the
    // first 8-byte value, enumerations the second 4-byte value and 0. Nothing is
    // written for other types, without a block, or for a block too short to hold them.
    static void getRange(const SKorvaneParRecord& rec, double* first, double* second);
    // No range is checked: always 0.
    static int checkRange(const SKorvaneParRecord& rec, std::string_view text);

    // A number text with an optional scale suffix (G M K k m u n p), parsed by parsnum.
    static double asciiToDbl(std::string_view text);
    // Element size of a type code: 4 for 1, 3, 5 and 6, 8 for 4, 0 otherwise.
    static int parTypeSize(uint32_t typeCode);

private:
    struct SParValue {
        int32_t word = 0;
        float single = 0.0f;
        double real = 0.0;
        std::string text;
    };

    SKorvaneParRecord* getParDefFirst(std::string_view name);
    SKorvaneParRecord* getParDefSecond(std::string_view name);
    int getIdxByteOffset(const SKorvaneParRecord& rec, int index);
    SParValue dblToPar(const SKorvaneParRecord& rec, double value);
    SParValue asciiToPar(const SKorvaneParRecord& rec, std::string_view text);
    int setPar(SKorvaneParRecord& rec, int offset, const SParValue& value);
    std::string getEnuName(const SKorvaneParRecord& rec, int32_t ordinal);
    int32_t getEnuOrd(const SKorvaneParRecord& rec, std::string_view text);
    int store(std::string_view name, int index, bool fromText, double value, std::string_view text);

    CKorvaneParTable* m_pTable = nullptr;
};

} // namespace VEXA::SORV::YOMBA
