/*
 * Reads message libraries kept as text and expands their messages with the caller's inserts. A
 * library has a header line, then LANGUAGE sections whose lines pair a hexadecimal code with a
 * quoted text; blank lines and lines starting with "#" are skipped. Loading parses into local
 * tables and replaces the members only when the whole text is good, so a failed load leaves the
 * earlier content in place. Formatting looks up the text by language and code and hands it to
 * ExpandMessage, which fills in the inserts.
 */
#include "services/faultkeeper/MessageLibrary.h"

#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

#include <sstream>

namespace Faultkeeper {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects the opening quote exactly at pos and resolves the backslash escapes up to the closing
// quote. An unknown escape, a missing closing quote or anything but blanks after it fails the
// line; out may then hold part of the text.
bool ParseQuoted(const std::string& line, size_t pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"')
        return false;
    out.clear();
    for (size_t i = pos + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            // Only blanks may follow the closing quote.
            for (size_t j = i + 1; j < line.size(); ++j)
                if (line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
                    return false;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= line.size())
            return false;
        switch (line[i]) {
        case 'r':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case 'x': {
            // Both hex digits must lie within the line. "\x41" gives 4 * 16 + 1 = 65, the single
            // byte "A".
            if (i + 2 >= line.size())
                return false;
            int hi = HexValue(line[i + 1]), lo = HexValue(line[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false; // no closing quote
}

} // namespace

bool CMessageLibrary::Load(const std::string& path, std::string* error) {
    std::string text;
    // A message library is tens of kilobytes; a larger file (or a device) is no library.
    constexpr uint64_t kMessageLibraryLimit = uint64_t{16} << 20;
    if (!platform::fs::ReadTextFile(path, text, kMessageLibraryLimit)) {
        if (error)
            *error = platform::crt::Format("cannot read '%s' (error %d)", path,
                                           platform::fs::LastError());
        return false;
    }
    if (!LoadFromText(text, error))
        return false;
    // Set only after a successful parse, so that the path keeps matching the tables in use.
    m_Path = path;
    return true;
}

bool CMessageLibrary::LoadFromText(const std::string& text, std::string* error) {
    std::map<uint32_t, std::unordered_map<uint32_t, std::string>> tables;
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    bool sawHeader = false;
    // Points into the map above, whose elements stay in place when further languages are added.
    // Null until the first LANGUAGE line.
    std::unordered_map<uint32_t, std::string>* table = nullptr;
    // Returns false so that each error exit can report the line and leave in one statement.
    auto fail = [&](const char* why) {
        if (error)
            *error = platform::crt::Format("line %d: %s", lineNo, why);
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // getline strips only "\n", so files with Windows line ends still carry a "\r" here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        if (!sawHeader) {
            std::string head = line.substr(first);
            while (!head.empty() && (head.back() == ' ' || head.back() == '\t'))
                head.pop_back();
            if (head != "KLMSG 1")
                return fail("not a message library");
            sawHeader = true;
            continue;
        }
        if (line.compare(first, 9, "LANGUAGE ") == 0) {
            char* end = nullptr;
            // Base 0 accepts decimal as well as 0x-prefixed numbers, so 1033 and 0x409 name the
            // same language.
            uint32_t lang = platform::crt::StrToUL(line.c_str() + first + 9, &end, 0);
            if (end == line.c_str() + first + 9 || lang == 0)
                return fail("bad language");
            // A language that appears again continues its existing table instead of starting a new
            // one.
            table = &tables[lang];
            continue;
        }
        if (!table)
            return fail("message before LANGUAGE");
        char* end = nullptr;
        uint32_t code = platform::crt::StrToUL(line.c_str() + first, &end, 16);
        if (end == line.c_str() + first)
            return fail("bad code");
        size_t pos = static_cast<size_t>(end - line.c_str());
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t'))
            ++pos;
        // A code repeated within one language replaces the earlier text.
        std::string message;
        if (!ParseQuoted(line, pos, message))
            return fail("bad text");
        (*table)[code] = std::move(message);
    }
    // Reached with no header when the text holds nothing but blank and comment lines.
    if (!sawHeader)
        return fail("empty file");
    m_Tables = std::move(tables);
    return true;
}

size_t CMessageLibrary::CountMessages(uint32_t language) const {
    auto it = m_Tables.find(language);
    return it == m_Tables.end() ? 0 : it->second.size();
}

// The pointer refers to the library's own table, so it is valid only until the next successful
// load or the end of the library.
const std::string* CMessageLibrary::FindText(uint32_t code, uint32_t language) const {
    auto table = m_Tables.find(language);
    // Only the system default falls back to English, and only when the whole table is missing: a
    // code absent from an existing German table is not looked up in English. An explicitly named
    // language has no fallback.
    if (language == kLanguageSystemDefault) {
        table = m_Tables.find(SystemDefaultLanguage());
        if (table == m_Tables.end())
            table = m_Tables.find(kLanguageEnglish);
    }
    if (table == m_Tables.end())
        return nullptr;
    auto it = table->second.find(code);
    return it == table->second.end() ? nullptr : &it->second;
}

// False means either that no text was found or that the text names an insert above 5; out is
// unchanged in both cases.
bool CMessageLibrary::FormatMessage(uint32_t code, uint32_t language, const Inserts& inserts,
                                    std::string& out) const {
    const std::string* text = FindText(code, language);
    if (!text)
        return false;
    return ExpandMessage(*text, inserts, out);
}

bool ExpandMessage(const std::string& text, const Inserts& inserts, std::string& out) {
    // Built separately so that out changes only on success.
    std::string result;
    result.reserve(text.size() + 64);
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c != '%') {
            result += c;
            continue;
        }
        // A "%" at the very end of the text is dropped.
        if (++i >= n)
            break;
        char k = text[i];
        if (k >= '1' && k <= '9') {
            int number = k - '0';
            // At most two digits belong to the number, so "%10" means insert 10, not insert 1
            // followed by "0". With five inserts that makes the expansion fail.
            if (i + 1 < n && text[i + 1] >= '0' && text[i + 1] <= '9')
                number = number * 10 + (text[++i] - '0');
            // Skips a format specification: "%1!s!" yields just insert 1. The index stops on the
            // closing "!" and the loop steps past it; without a closing "!" the rest stays as
            // ordinary text.
            if (i + 1 < n && text[i + 1] == '!') {
                size_t close = text.find('!', i + 2);
                if (close != std::string::npos)
                    i = close;
            }
            if (number > static_cast<int>(inserts.size()))
                return false;
            // Inserts are appended without being scanned, so a "%" inside one appears unchanged.
            result += inserts[static_cast<size_t>(number - 1)];
            continue;
        }
        switch (k) {
        // "%0" ends the message here, and whatever follows it in the text is discarded.
        case '0':
            out = std::move(result);
            return true;
        case 'r':
            result += '\r';
            break;
        // Gives a full CR LF pair, unlike the "\n" escape of the library file, which gives a
        // single LF.
        case 'n':
            result += "\r\n";
            break;
        case 't':
            result += '\t';
            break;
        // The "%" goes and the character stays, so "%%" gives "%" and "%." gives ".".
        default:
            result += k;
            break;
        }
    }
    out = std::move(result);
    return true;
}

} // namespace Faultkeeper
