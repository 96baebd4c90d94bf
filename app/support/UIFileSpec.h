#pragma once
// The user-interface code's simpler path splitter: the four parts as the run
// time's path splitter gives them, with a network host moved into the drive. Unlike
// the foundation's CFileSpec it does not normalise the parts.

#include <string>

class CFileSpec {
public:
    CFileSpec() = default;
    explicit CFileSpec(const std::string& path);

    std::string GetFullSpec() const { return m_Drive + m_Path + m_Filename + m_Extension; }
    // Drive and folder with its trailing separator.
    std::string GetFullSpecNoFilename() const { return m_Drive + m_Path; }
    std::string GetFilenameExtension() const { return m_Filename + m_Extension; }

    const std::string& GetDrive() const { return m_Drive; }
    const std::string& GetPath() const { return m_Path; }
    const std::string& GetFilename() const { return m_Filename; }
    const std::string& GetExtension() const { return m_Extension; }

private:
    std::string m_Drive;
    std::string m_Path;
    std::string m_Filename;
    std::string m_Extension;
};
