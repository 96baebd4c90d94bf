/*
 * Reads a file's version record once, at construction, and answers each later query from that
 * stored copy. Every constructor ends in Init, which keeps the record and the path prefix of one
 * language block; the getters append a value name to that prefix. When the file has no readable
 * record or no block can be chosen, the object is still usable and its getters return empty
 * strings.
 */
#include "foundation/KivWinGeneric/VersionInfo.h"

#include "platform/crt/Format.h"

#include <vector>

namespace VEXA::KIV::WINGENERIC {

CVersionInfo::CVersionInfo(platform::resource::ModuleHandle module, const char* languageBlock) {
    Init(platform::resource::ModuleFileName(module), languageBlock);
}

CVersionInfo::CVersionInfo(const std::string& filePath, const char* languageBlock) {
    Init(filePath, languageBlock);
}

void CVersionInfo::Init(const std::string& filePath, const char* languageBlock) {
    std::string record;
    if (filePath.empty() || !platform::resource::ReadVersionRecord(filePath, record))
        return;
    m_VersionData = std::move(record);
    if (languageBlock) {
        m_StringTablePrefix = std::string("\\StringFileInfo\\") + languageBlock + "\\";
        return;
    }
    std::vector<uint32_t> translations;
    if (!platform::resource::QueryTranslations(*m_VersionData, translations))
        return;
    // The low word of the entry is printed first, then the high word, each as four hexadecimal
    // digits: 0x04b00409 gives "\StringFileInfo\040904b0\".
    m_StringTablePrefix = platform::crt::Format("\\StringFileInfo\\%04x%04x\\",
                                                translations[0] & 0xffffu, translations[0] >> 16);
}

std::string CVersionInfo::Value(const std::string& name) const {
    std::string value;
    if (!m_VersionData || m_StringTablePrefix.empty())
        return value;
    // Clearing on failure keeps a partly filled result from reaching the caller.
    if (!platform::resource::QueryVersionValue(*m_VersionData, m_StringTablePrefix + name, value))
        value.clear();
    return value;
}

std::string CVersionInfo::FormatVersionText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ',')
            out += '.';
        else if (c != ' ' && c != '\t')
            out += c;
    }
    return out;
}

std::string CVersionInfo::FileVersion() const {
    return FormatVersionText(Value("FileVersion"));
}
std::string CVersionInfo::ProductVersion() const {
    return FormatVersionText(Value("ProductVersion"));
}
std::string CVersionInfo::ProductName() const {
    return Value("ProductName");
}
std::string CVersionInfo::Copyright() const {
    return Value("LegalCopyright");
}
std::string CVersionInfo::InternalName() const {
    return Value("InternalName");
}

} // namespace VEXA::KIV::WINGENERIC
