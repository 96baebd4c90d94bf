#pragma once
// The version record of a program or library file: product name, versions and legal
// notice for about boxes, splash screens, log entries and automation properties.

#include "platform/resource/Resource.h"

#include <cstddef>
#include <optional>
#include <string>

namespace VEXA::KIV::WINGENERIC {

class CVersionInfo {
public:
    // The module is named by an address inside it; null is the running program. The
    // language block, when given, is its eight hexadecimal digits ("040904b0");
    // otherwise the first translation of the record chooses it.
    explicit CVersionInfo(platform::resource::ModuleHandle module,
                          const char* languageBlock = nullptr);
    explicit CVersionInfo(const std::string& filePath, const char* languageBlock = nullptr);
    explicit CVersionInfo(const char* filePath, const char* languageBlock = nullptr)
        : CVersionInfo(std::string(filePath ? filePath : ""), languageBlock) {}
    // Null names the running program.
    explicit CVersionInfo(std::nullptr_t, const char* languageBlock = nullptr)
        : CVersionInfo(static_cast<platform::resource::ModuleHandle>(nullptr), languageBlock) {}
    CVersionInfo(const CVersionInfo&) = delete;
    CVersionInfo& operator=(const CVersionInfo&) = delete;

    // "2, 0, 1, 48" as "2.0.1.48".
    std::string FileVersion() const;
    std::string ProductVersion() const;
    std::string ProductName() const;
    std::string Copyright() const;
    std::string InternalName() const;

    // Commas become full stops; blanks and tabs go.
    static std::string FormatVersionText(const std::string& text);

private:
    void Init(const std::string& filePath, const char* languageBlock);
    std::string Value(const std::string& name) const;

    std::optional<std::string> m_VersionData;
    std::string m_StringTablePrefix;
};

} // namespace VEXA::KIV::WINGENERIC
