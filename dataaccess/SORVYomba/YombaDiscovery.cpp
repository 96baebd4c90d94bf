// Finding the spectrum folders of an analysis and the kind of collection they form.

#include <cstdlib>
#include <istream>
#include <memory>
#include <string>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaUtil";

// Raises for a null stream as well as for one in a failed state, so callers may use the result
// without a test. The line comes from the caller, since __LINE__ used here would be the same for
// every failure.
std::unique_ptr<std::istream> OpenOrThrow(const std::string& path, int32_t line) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, false, kParameterFileLimit);
    if (!in || !*in)
        throw CFileOpenException(eFAULT_FILE_OPEN, kSource, line, path, false,
                                 ErrorConstants::s_sFileOpen_Default);
    return in;
}

// An integer parameter read as the discovery reads it: present or not, the value left
// as it was when the text does not read as an integer.
bool ReadInteger(int& value, const std::string& name, std::istream& in) {
    boost::shared_ptr<std::stringstream> text = CYombaUtil::ReadSingleParameter(name, in);
    if (!text)
        return false;
    // The result is ignored on purpose of the contract above: only presence counts, so a caller's
    // preset of -1 survives an unreadable text.
    CYombaUtil::ExtractSingleValueFromStream(value, text->rdbuf());
    return true;
}

} // namespace

// Reverses GetSpectrumType for the codes 0 to 3. A code outside them, such as the preset -1 of an
// unreadable entry, gives eSC_NONE.
eSPECTRUM_COLLECTION CYombaUtil::GetTOFCollectionType(int spectrumType) {
    switch (spectrumType) {
    case 0:
        return eSC_TOF;
    case 1:
        return eSC_PSD;
    case 2:
        return eSC_VREK;
    case 3:
        return eSC_ZOLT_SEGMENT;
    default:
        return eSC_NONE;
    }
}

// The data type is numbered differently from the spectrum type: 1 means segments here unless psd
// is 1, but PSD there. Type 2 decides alone; for 0 and 1 a psd other than 0 or 1 gives eSC_NONE.
eSPECTRUM_COLLECTION CYombaUtil::GetCollectionType(int dataType, int psd) {
    switch (dataType) {
    case 0:
        return psd == 0 ? eSC_TOF : psd == 1 ? eSC_PSD : eSC_NONE;
    case 1:
        return psd == 0 ? eSC_ZOLT_SEGMENT : psd == 1 ? eSC_PSD : eSC_NONE;
    case 2:
        return eSC_VREK;
    default:
        return eSC_NONE;
    }
}

eSPECTRUM_COLLECTION CYombaUtil::GetCollectionType_old(bool zolt, int psd) {
    // Tested before zolt, so psd 1 gives eSC_PSD whether zolt is set or not.
    if (psd == 1)
        return eSC_PSD;
    if (psd == 0)
        return zolt ? eSC_ZOLT_SEGMENT : eSC_TOF;
    return eSC_NONE;
}

// Tries the entries in order of precedence: the data type, then the ZOLTON flag, then psd alone. A
// data type that is present but unreadable still ends the search, with eSC_NONE. Each lookup reads
// the stream from its start, so the order of the entries in the file does not matter.
eSPECTRUM_COLLECTION CYombaUtil::GetTOFCollectionType_old(int psd, std::istream& acquisition) {
    int dataType = -1;
    if (ReadInteger(dataType, YombaConstants::s_sDataType, acquisition))
        return GetCollectionType(dataType, psd);
    bool zolt = false;
    if (ReadSingleParameter(zolt, YombaConstants::s_sZOLTON, acquisition)) {
        // The preset -1 keeps an unreadable voltage text from passing as the 0.0 tested below,
        // which gives eSC_TOF before psd is considered.
        double refFull = -1.0;
        if (zolt && ReadSingleParameter(refFull, YombaConstants::s_sUReflectorFull, acquisition) &&
            refFull == 0.0)
            return eSC_TOF;
        return GetCollectionType_old(zolt, psd);
    }
    return psd == 1 ? eSC_PSD : eSC_NONE;
}

// Rebuilds the set from the folders found under the parent of first, keeping those named by a
// plain number plus the marker. The result may be empty.
void CYombaUtil::GetZOLTSegmentPathNames(NumericPathSet& paths, const std::string& first) {
    paths.clear();
    std::string folder = first;
    std::string name;
    std::string parent;
    CStringHelper::extract_name(folder, name, parent);

    PlainPathSet candidates;
    CFileHelper::GetPathOf(candidates, parent, YombaConstants::s_sFID);
    const std::string marker = "SREF";
    for (const std::string& candidate : candidates) {
        std::string last = candidate;
        CStringHelper::extract_name(last);
        CStringHelper::upper(last);
        const std::string::size_type at = last.find(marker);
        if (at == std::string::npos)
            continue;
        last.erase(at, marker.size());
        // Comparing the number's text with the name rejects whatever atoi would forgive: "1SRef"
        // leaves "1" and is kept, "01SRef" leaves "01", which differs from "1", and "SRef" leaves
        // an empty text, which differs from "0".
        if (std::to_string(std::atoi(last.c_str())) == last)
            paths.insert(candidate);
    }
}

void CYombaUtil::GetPathOfCollection(NumericPathSet& paths, eSPECTRUM_COLLECTION& kind,
                                     const std::string& path, int scratch) {
    // Set before the search, so a path without spectra returns an empty set and eSC_NONE.
    kind = eSC_NONE;
    CFileHelper::GetPathOf(paths, path, YombaConstants::s_sFID);
    if (paths.empty())
        return;

    // A copy, not a reference: GetZOLTSegmentPathNames clears the set before it uses this path.
    const std::string first = *paths.begin();
    const std::string typePath = first + CFileHelper::s_sBackslash + YombaConstants::s_sTYPE;
    std::unique_ptr<std::istream> typeFile = OpenOrThrow(typePath, __LINE__);
    try {
        std::string word;
        ReadLine(word, typeFile->rdbuf());
        typeFile.reset();
        CStringHelper::upper(word);

        // A single folder is settled by its type file alone. With several folders the same word
        // falls through to the parameter files.
        if (word == YombaConstants::s_sICR && paths.size() == 1) {
            kind = eSC_ICR;
            return;
        }

        const std::string acquPath = first + CFileHelper::s_sBackslash + YombaConstants::s_sACQU;
        const std::string procPath = first + CFileHelper::s_sBackslash + YombaConstants::s_sPDATA +
                                     CFileHelper::s_sBackslash + YombaConstants::s_s1 +
                                     CFileHelper::s_sBackslash + YombaConstants::s_sPROC;
        std::unique_ptr<std::istream> acqu = OpenOrThrow(acquPath, __LINE__);
        std::unique_ptr<std::istream> proc = OpenOrThrow(procPath, __LINE__);

        // The newest source of the kind wins: the spectrum type, then the old processing type from
        // the acquisition file, then that from the processing file, and last the word of the type
        // file.
        scratch = -1;
        if (ReadInteger(scratch, YombaConstants::s_sSpectrumType, *acqu)) {
            kind = GetTOFCollectionType(scratch);
        } else if (ReadInteger(scratch, YombaConstants::s_sProcessingType_old, *acqu) ||
                   ReadInteger(scratch, YombaConstants::s_sProcessingType_old, *proc)) {
            // The type file outranks a processing type of 0: with the PSD word, 0 becomes 1 before
            // the kind is derived.
            if (word == YombaConstants::s_sPSD && scratch == 0)
                scratch = 1;
            kind = GetTOFCollectionType_old(scratch, *acqu);
        } else if (word == YombaConstants::s_sTOF) {
            kind = GetTOFCollectionType_old(0, *acqu);
        } else if (word == YombaConstants::s_sPSD) {
            kind = GetTOFCollectionType_old(1, *acqu);
        }
        acqu.reset();
        proc.reset();
        // Only now is the set narrowed to the numbered segment folders; for the other kinds it
        // stays as found.
        if (kind == eSC_ZOLT_SEGMENT)
            GetZOLTSegmentPathNames(paths, first);
    } catch (const CFileReadException& fault) {
        CSORVLog::Record(CFileReadException(fault.GetID(), fault.GetExcepSourceFileName(),
                                            fault.GetExcepSourceLine(), typePath, false,
                                            fault.what()),
                         eLOG_ERROR);
    }
}

} // namespace VEXA::SORV::YOMBA
