/*
 * Looks up texts in compiled-in string tables and reads version records out of ELF files. A caller
 * with a module address gets its file from ModuleFileName, passes that path to ReadVersionRecord,
 * and hands the resulting text to QueryVersionValue or QueryTranslations. Both queries split the
 * record into lines anew on each call, so nothing is cached or shared between calls. A record
 * without the magic line yields no lines, and both queries then return false.
 */
#include "platform/resource/Resource.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <elf.h>
#include <istream>
#include <link.h>
#include <unistd.h>

namespace platform::resource {

// Leaves text untouched when the id is missing; Load relies on this to return an empty text.
bool StringTable::Find(uint32_t id, std::string& text) const {
    const StringEntry* end = entries_ + count_;
    // The binary search needs ids in ascending order. It stops at the first id not below the
    // wanted one: with ids 7, 12 and 20, a search for 8 stops at 12, so the id must still be
    // compared.
    const StringEntry* it = std::lower_bound(
        entries_, end, id, [](const StringEntry& e, uint32_t v) { return e.id < v; });
    if (it == end || it->id != id)
        return false;
    text = it->text;
    return true;
}

std::string StringTable::Load(uint32_t id) const {
    std::string text;
    Find(id, text);
    return text;
}

namespace {

constexpr std::string_view kRecordMagic = "KORVANE-VERSION 1\n";
// A record larger than this is not one of ours.
constexpr uint64_t kMaxRecordSize = 1 << 20;

bool ReadAt(std::istream& in, uint64_t offset, void* buffer, size_t size) {
    // A short read leaves the stream in a failed state, in which the seek would fail too.
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<size_t>(in.gcount()) == size;
}

// The lines of a record after its magic line: "Translation <hex> ...", "Block <hex>",
// "<name>=<value>".
std::vector<std::string_view> Lines(const std::string& record) {
    std::vector<std::string_view> lines;
    std::string_view rest(record);
    if (rest.substr(0, kRecordMagic.size()) != kRecordMagic)
        return lines;
    rest.remove_prefix(kRecordMagic.size());
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        // Without a further line break end is npos, and substr takes all that is left as the last
        // line.
        lines.push_back(rest.substr(0, end));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

// The record is emptied first and filled only on success, so a failed call never leaves an older
// text behind.
bool ReadVersionRecord(std::string_view file, std::string& record) {
    record.clear();
    auto in = fs::OpenInput(file, true);
    if (!in)
        return false;
    Elf64_Ehdr header;
    if (!ReadAt(*in, 0, &header, sizeof header))
        return false;
    // The headers are read straight into the structs, so only 64-bit little-endian files with the
    // expected section header size fit. The last test keeps the index into sections below within
    // range.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shnum == 0 ||
        header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!ReadAt(*in, header.e_shoff, sections.data(), sections.size() * sizeof(Elf64_Shdr)))
        return false;
    const Elf64_Shdr& names = sections[header.e_shstrndx];
    // The size comes from the file, so it is limited to 16 MiB before memory is allocated for it.
    if (names.sh_size > kMaxRecordSize * 16)
        return false;
    std::string nameTable(names.sh_size, '\0');
    if (!ReadAt(*in, names.sh_offset, nameTable.data(), nameTable.size()))
        return false;
    for (const Elf64_Shdr& section : sections) {
        // The name offset must lie inside the table before strcmp starts there; the string's own
        // final zero ends the comparison.
        if (section.sh_name >= nameTable.size() || section.sh_type != SHT_PROGBITS)
            continue;
        if (std::strcmp(nameTable.c_str() + section.sh_name, kVersionSection) != 0)
            continue;
        if (section.sh_size > kMaxRecordSize)
            return false;
        std::string bytes(section.sh_size, '\0');
        if (!ReadAt(*in, section.sh_offset, bytes.data(), bytes.size()))
            return false;
        // The first record of the section, up to its terminating zero.
        bytes.resize(strnlen(bytes.c_str(), bytes.size()));
        if (bytes.compare(0, kRecordMagic.size(), kRecordMagic) != 0)
            return false;
        record = std::move(bytes);
        return true;
    }
    return false;
}

// Splits "\StringFileInfo\040904b0\FileVersion" into block "040904b0" and name "FileVersion", then
// takes the first match within that block. The value stays untouched when the result is false.
bool QueryVersionValue(const std::string& record, std::string_view subBlock, std::string& value) {
    constexpr std::string_view prefix = "\\StringFileInfo\\";
    if (subBlock.size() <= prefix.size() || crt::StrNICmp(subBlock, prefix, prefix.size()) != 0)
        return false;
    subBlock.remove_prefix(prefix.size());
    const size_t slash = subBlock.find('\\');
    if (slash == std::string_view::npos)
        return false;
    const std::string_view block = subBlock.substr(0, slash);
    const std::string_view name = subBlock.substr(slash + 1);
    bool inBlock = false;
    for (std::string_view line : Lines(record)) {
        if (line.substr(0, 6) == "Block ") {
            // Each Block line switches matching on or off, so a name counts only under its own
            // block.
            inBlock = crt::StrICmp(line.substr(6), block) == 0;
            continue;
        }
        if (!inBlock)
            continue;
        const size_t eq = line.find('=');
        if (eq != std::string_view::npos && crt::StrICmp(line.substr(0, eq), name) == 0) {
            // The line is split at its first '=', so the value keeps any later ones, and its
            // blanks too.
            value = std::string(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

bool QueryTranslations(const std::string& record, std::vector<uint32_t>& translations) {
    translations.clear();
    for (std::string_view line : Lines(record)) {
        if (line.substr(0, 12) != "Translation ")
            continue;
        // The copy ends with a zero where the line ends; the view itself runs on into the rest of
        // the record.
        std::string words(line.substr(12));
        const char* p = words.c_str();
        for (;;) {
            char* end = nullptr;
            const uint32_t block = crt::StrToUL(p, &end, 16);
            if (end == p)
                break;
            // The block "040904b0" is language 0x0409, code page 0x04b0.
            translations.push_back((block >> 16) | ((block & 0xffffu) << 16));
            p = end;
        }
    }
    return !translations.empty();
}

namespace {

// Carries the wanted address into FindModule and the answer back out.
struct ModuleSearch {
    uintptr_t address = 0;
    bool found = false;
    bool program = false;
    std::string name;
};

int FindModule(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<ModuleSearch*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        // Segment addresses in the header are relative to the object's load address.
        const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        if (search->address >= start && search->address < start + ph.p_memsz) {
            search->found = true;
            // The main program is listed with an empty name, so its path has to come from
            // elsewhere.
            search->program = !info->dlpi_name || !*info->dlpi_name;
            if (!search->program)
                search->name = info->dlpi_name;
            // A value other than zero ends the iteration.
            return 1;
        }
    }
    return 0;
}

} // namespace

std::string ModuleFileName(ModuleHandle module) {
    ModuleSearch search;
    search.address = reinterpret_cast<uintptr_t>(module);
    if (module)
        dl_iterate_phdr(FindModule, &search);
    if (module && search.found && !search.program)
        return search.name;
    // An address outside every loaded object must not be answered with the program's path.
    if (module && !search.found)
        return {};
    // readlink writes no terminating zero, so its result serves as the length; -1 on failure gives
    // an empty path.
    char buffer[PATH_MAX] = {};
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

} // namespace platform::resource
