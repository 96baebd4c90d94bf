#pragma once
// Resources as data compiled into the program or library that owns them.
//
// String tables are text files (".strings") kept beside the owner's sources; the
// build turns them into a StringTable that the owner reaches through a function of its
// own (suite_string_table in Resources.cmake). Version records (".version" files) are
// compiled into a section ".korvane_version" of the program or shared library
// (suite_version_record); the version reader reads them back from the file itself, so
// any copy of the file carries its version. Only programs and shared libraries get a
// record: a static library's record would merge with its program's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::resource {

struct StringEntry {
    uint32_t id;
    const char* text;
};

// Entries sorted by id (the generator sorts them and refuses duplicates).
class StringTable {
public:
    constexpr StringTable(const StringEntry* entries, size_t count)
        : entries_(entries), count_(count) {}
    // LoadString: false when the table has no such string.
    bool Find(uint32_t id, std::string& text) const;
    // The text, or the empty text when the table has no such string.
    std::string Load(uint32_t id) const;
    size_t size() const { return count_; }

private:
    const StringEntry* entries_;
    size_t count_;
};

// The name of the section that holds a version record.
inline constexpr const char* kVersionSection = ".korvane_version";

// The version record of a program or library file (system or native path); false
// when the file is no ELF file, cannot be read, or carries no record.
bool ReadVersionRecord(std::string_view file, std::string& record);

// Text of a value of a record: subBlock "\StringFileInfo\<8 hex digits>\<name>"
// (names and block compared ignoring case). False when there is no such value.
bool QueryVersionValue(const std::string& record, std::string_view subBlock, std::string& value);

// The record's "\VarFileInfo\Translation" entries: language in the low 16 bits, code
// page in the high 16. False when the record has none.
bool QueryTranslations(const std::string& record, std::vector<uint32_t>& translations);

// A module is named by an address inside it; null is the running program.
using ModuleHandle = const void*;
// The file of the module, as a native path; empty when it cannot be told.
std::string ModuleFileName(ModuleHandle module);

} // namespace platform::resource
