#pragma once
// A client's message library: per language, the texts of its codes. On this system a
// library is a data file of our own format that lies beside its program (the program's
// path plus "MSG.DLL"); it is read as data and never loaded as code.
//
// File format (UTF-8 text):
//   # comment lines and empty lines are skipped
//   KLMSG 1                 first line: format and version
//   LANGUAGE 1033           starts the table of a language
//   0x48200001 "text"       one message: code and text with the escapes \r \n \t \" \\ \xHH

#include "services/faultkeeper/MessageCode.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

namespace Faultkeeper {

class CMessageLibrary {
public:
    // False, with the reason in *error, for a missing, unreadable or malformed file.
    bool Load(const std::string& path, std::string* error = nullptr);
    bool LoadFromText(const std::string& text, std::string* error = nullptr);

    const std::string& GetPath() const { return m_Path; }
    bool HasLanguage(uint32_t language) const { return m_Tables.count(language) != 0; }
    size_t CountMessages(uint32_t language) const;

    // The stored text of a code in a language; 0x0800 is the system default language,
    // and a library without a table for it answers from its English table.
    const std::string* FindText(uint32_t code, uint32_t language) const;

    // Looks the code up and expands its inserts as the platform's message formatter does.
    // False when there is no text for the code or it names an insert beyond the fifth.
    bool FormatMessage(uint32_t code, uint32_t language, const Inserts& inserts,
                       std::string& out) const;

private:
    std::string m_Path;
    std::map<uint32_t, std::unordered_map<uint32_t, std::string>> m_Tables;
};

// The message formatter's expansion: %1..%99 inserts (an optional "!fmt!" behind the
// number is accepted and the insert is taken as a plain string), %0 ends the text,
// %r carriage return, %n line break (CR LF), %t tab, %% percent; any other character
// behind "%" stands for itself. False for an insert number above five.
bool ExpandMessage(const std::string& text, const Inserts& inserts, std::string& out);

} // namespace Faultkeeper
