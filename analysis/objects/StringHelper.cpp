/*
 * Cuts pieces out of a stored path without changing it. Drive, folder and file name come from
 * SplitPath, while the numbered, first and last parts come from searching for backslashes, so
 * forward slashes do not separate parts there.
 */
#include "analysis/objects/StringHelper.h"

#include "platform/crt/Format.h"

#include <algorithm>

namespace VEXA::PELT {

std::string CStringHelper::GetPath(const std::string& path) {
    std::string drive, dir;
    platform::crt::SplitPath(path, &drive, &dir, nullptr, nullptr);
    return drive + dir;
}

std::string CStringHelper::RemoveBackslashAtEnd(const std::string& path) {
    // Removes one backslash at most.
    if (!path.empty() && path.back() == '\\')
        return path.substr(0, path.size() - 1);
    return path;
}

std::string CStringHelper::GetPath() const {
    return GetPath(m_sPath);
}

std::string CStringHelper::GetFileName() const {
    std::string name, ext;
    platform::crt::SplitPath(m_sPath, nullptr, nullptr, &name, &ext);
    return name + ext;
}

std::string CStringHelper::RemoveBackslashAtEnd() const {
    return RemoveBackslashAtEnd(m_sPath);
}

std::string CStringHelper::GetDir() const {
    return RemoveBackslashAtEnd(GetPath(m_sPath));
}

std::string CStringHelper::GetUpperDir() const {
    // The end is trimmed first, otherwise a folder path would yield itself: "C:\a\b\" becomes
    // "C:\a\b", then "C:\a\", then "C:\a".
    return RemoveBackslashAtEnd(GetPath(RemoveBackslashAtEnd(m_sPath)));
}

std::string CStringHelper::GetFirstPartOfPath() const {
    // Without a backslash the whole string is returned; a leading backslash gives an empty part.
    return m_sPath.substr(0, m_sPath.find('\\'));
}

std::string CStringHelper::GetPartOfPath(int32_t number) const {
    size_t start = 0;
    // Parts count from 1, and a smaller number also gives the first. For part 2 of "a\b\c" the
    // start moves to 2 and the end is 3, giving "b".
    for (int32_t skipped = 1; skipped < number; ++skipped) {
        const size_t at = m_sPath.find('\\', start);
        if (at == std::string::npos)
            return std::string();
        start = at + 1;
    }
    const size_t end = m_sPath.find('\\', start);
    return m_sPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string CStringHelper::GetLastPartOfPath() const {
    const std::string trimmed = RemoveBackslashAtEnd(m_sPath);
    // A path ending in two backslashes is returned unchanged.
    if (!trimmed.empty() && trimmed.back() == '\\')
        return m_sPath;
    const size_t at = trimmed.rfind('\\');
    return at == std::string::npos ? trimmed : trimmed.substr(at + 1);
}

uint32_t CStringHelper::GetCountOf(char character) const {
    return static_cast<uint32_t>(std::count(m_sPath.begin(), m_sPath.end(), character));
}

} // namespace VEXA::PELT
