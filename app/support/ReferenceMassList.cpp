/*
 * Lists, names and reads the reference mass lists. Listing and path building take the same folder
 * and extension, so a title from GetReferenceMassListNames can be handed to
 * GetReferenceMassListContent to read that file. The two pseudo-entries travel as names like real
 * lists and are told apart by their text before a file is touched. The methods are static and
 * share no state.
 */
#include "app/support/ReferenceMassList.h"

#include "app/support/AppSupportStrings.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivGeneric/KivException.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::QVSUPPORT {

using KIV::GENERIC::CKivSuppException;

std::string CReferenceMassList::GetDefaultName() {
    return LoadAppSupportString(25646);
}
std::string CReferenceMassList::GetNotAvailableSelection() {
    return LoadAppSupportString(25647);
}
std::string CReferenceMassList::GetRefMassListFileExtension() {
    return LoadAppSupportString(25648);
}
std::string CReferenceMassList::GetRefMassListFileFilter() {
    return LoadAppSupportString(25649);
}
std::string CReferenceMassList::GetRefMassListDlgTitle() {
    return LoadAppSupportString(25650);
}
std::string CReferenceMassList::GetEmptyListErrorText() {
    return LoadAppSupportString(25500);
}

void CReferenceMassList::GetReferenceMassListNames(std::vector<std::string>& names) {
    const std::string extension = "." + GetRefMassListFileExtension();
    std::vector<platform::fs::DirEntry> entries;
    // A search that finds nothing or fails is no error here: the pseudo-entries are still
    // appended.
    if (platform::fs::FindFiles(CQVSupportRegistryIO::GetRefMassListPath() + "\\*" + extension,
                                entries)) {
        for (const auto& entry : entries) {
            if (entry.isDirectory)
                continue;
            // Cuts at the last dot only: "pep.mix.ref" is listed as "pep.mix", and
            // GetRefMassListFullName puts the extension back.
            const size_t dot = entry.name.rfind('.');
            names.push_back(dot == std::string::npos ? entry.name : entry.name.substr(0, dot));
        }
    }
    names.push_back(GetDefaultName());
    names.push_back(GetNotAvailableSelection());
}

std::string CReferenceMassList::GetRefMassListFullName(const std::string& name) {
    return CQVSupportRegistryIO::GetRefMassListPath() + "\\" + name + "." +
           GetRefMassListFileExtension();
}

bool CReferenceMassList::IsSelectionDefaultEntry(const std::string& name) {
    return platform::crt::StrICmp(name, GetDefaultName()) == 0 ||
           platform::crt::StrICmp(name, GetNotAvailableSelection()) == 0;
}

bool CReferenceMassList::ParseLine(const std::string& line, CCalibrantInfo& calibrant) {
    // Reset first, so a rejected line leaves an empty name and the mass -1 instead of an earlier
    // calibrant's values.
    calibrant = CCalibrantInfo();
    const char* const blanks = " \t";
    const size_t start = line.find_first_not_of(blanks);
    if (start == std::string::npos || line[start] == '#')
        return false;
    // A name ends at its first blank and so cannot contain one. In "PepA 1046.54 note" the name is
    // "PepA", the mass text is "1046.54", and the rest is ignored.
    const size_t nameEnd = line.find_first_of(blanks, start);
    if (nameEnd == std::string::npos)
        return false; // a name alone
    const size_t massStart = line.find_first_not_of(blanks, nameEnd);
    if (massStart == std::string::npos)
        return false;
    const size_t massEnd = line.find_first_of(blanks, massStart);
    const std::string massText = line.substr(
        massStart, massEnd == std::string::npos ? std::string::npos : massEnd - massStart);
    const double mass = platform::crt::StrToD(massText.c_str());
    // Written as a negation so that a NaN is rejected too.
    if (!(mass > 0.0))
        return false;
    calibrant.m_Name = line.substr(start, nameEnd - start);
    calibrant.m_Mass = mass;
    return true;
}

bool CReferenceMassList::GetReferenceMassListContent(const std::string& name,
                                                     std::vector<CCalibrantInfo>& calibrants) {
    // Comes before the file checks because the pseudo-entries stand for no file and would
    // otherwise throw.
    if (IsSelectionDefaultEntry(name))
        return true;
    // The name comes from a user or a method file: it names a list of the folder and
    // never a path that leads out of it.
    if (name.empty() || name.find_first_of("\\/") != std::string::npos ||
        name.find("..") != std::string::npos)
        throw CKivSuppException(CKivSuppException::eFileDoesNotExist, name, __FILE__, __LINE__);
    const std::string path = GetRefMassListFullName(name);
    if (!platform::fs::IsFile(path))
        throw CKivSuppException(CKivSuppException::eFileDoesNotExist, path, __FILE__, __LINE__);
    std::string text;
    if (!platform::fs::ReadTextFile(path, text))
        throw CKivSuppException(CKivSuppException::eReadError, path, __FILE__, __LINE__);
    // Cleared only once the text has been read, so a throw above leaves the caller's vector as it
    // was.
    calibrants.clear();
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        CCalibrantInfo calibrant;
        if (ParseLine(text.substr(pos, end - pos), calibrant))
            calibrants.push_back(calibrant);
        // Steps over the newline; after a last line without one, this passes the text's end and
        // stops the loop.
        pos = end + 1;
    }
    return !calibrants.empty();
}

} // namespace VEXA::QVSUPPORT
