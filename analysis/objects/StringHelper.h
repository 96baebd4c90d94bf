#pragma once
// Pieces of one path of the raw-data folder: the read filters and the acquisition-folder
// tables take analysis, spectrum and sample names from folder names. Paths use "\" as
// separator; nothing here touches the file system.

#include <cstdint>
#include <string>

namespace VEXA::PELT {

class CStringHelper {
public:
    explicit CStringHelper(const std::string& path) : m_sPath(path) {}
    virtual ~CStringHelper() = default;

    // Drive and directory as the run time's path splitter gives them, the directory
    // with its trailing separator: the folder of a file path.
    std::string GetPath() const;
    // File name and extension as the splitter gives them.
    std::string GetFileName() const;
    // The path without one trailing "\" (only one).
    std::string RemoveBackslashAtEnd() const;
    // GetPath without its trailing "\".
    std::string GetDir() const;
    // The parent of a folder path ending in "\", the folder of a file path.
    std::string GetUpperDir() const;
    // The text before the first "\"; the whole path without one.
    std::string GetFirstPartOfPath() const;
    // Component number (from 1; 1 or less is the first); empty when the path has fewer.
    std::string GetPartOfPath(int32_t number) const;
    // The last component, one trailing "\" ignored; the path itself when it ends in two.
    std::string GetLastPartOfPath() const;
    uint32_t GetCountOf(char character) const;

private:
    static std::string RemoveBackslashAtEnd(const std::string& path);
    static std::string GetPath(const std::string& path);

    std::string m_sPath;
};

} // namespace VEXA::PELT
