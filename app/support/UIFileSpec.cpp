/*
 * Splits a path into its four parts and moves a network host from folder to drive.
 */
#include "app/support/UIFileSpec.h"

#include "platform/crt/Format.h"

CFileSpec::CFileSpec(const std::string& path) {
    platform::crt::SplitPath(path, &m_Drive, &m_Path, &m_Filename, &m_Extension);
    if (m_Path.size() >= 2 && m_Path.compare(m_Path.size() - 2, 2, "\\\\") == 0)
        m_Path.pop_back();
    if (m_Path.compare(0, 2, "\\\\") == 0) {
        std::string rest = m_Path.substr(2);
        // For \\host\share\a.txt, i is 4: drive \\host, folder \share\.
        size_t i = rest.find('\\');
        if (i != std::string::npos) {
            m_Drive = m_Path.substr(0, i + 2);
            m_Path = rest.substr(i);
        }
    }
}
