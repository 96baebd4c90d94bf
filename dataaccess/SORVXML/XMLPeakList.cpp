/*
 * Keeps a peak list as an XML document in memory: a root whose attributes hold date, creator and
 * shot count, with one child per peak and, inside it, one element per key and value. SetFileName
 * comes first and either builds an empty skeleton for writing or loads the file. Most getters and
 * setters return to the root through SelectRoot, while AddPeak works from the current position.
 * Setters change only the document and mark it modified; Flush writes it out, and the destructor
 * does so for changes still pending.
 */
#include "dataaccess/SORVXML/XMLPeakList.h"

#include <cmath>

#include "dataaccess/SORVGeneric/PeakListConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVXML/TextNumber.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV {

namespace {

const char* const kSource = "SORV/SORVXML/XMLPeakList";
constexpr int32_t kLineCreate = 58;
constexpr int32_t kLineLoadNew = 63;
constexpr int32_t kLineRootNew = 68;
constexpr int32_t kLineLoad = 77;
constexpr int32_t kLineRoot = 91;
constexpr int32_t kLineAddPeak = 236;
constexpr int32_t kLineFlush = 282;

using PLC = PeakListConstants;

// "meth" and "type" are whole numbers: truncated toward zero to 32 bits. A value that has
// no 32-bit integer (out of range, not a number) becomes the run time's "integer
// indefinite", the lowest 32-bit integer.
int32_t TruncateToInt32(double value) {
    // The bounds are exclusive and the test is negated: -2147483648.9 passes and truncates to
    // -2147483648, 2147483648.0 does not pass, and a NaN fails both comparisons and so is caught
    // as well. Casting such values directly would be undefined behaviour.
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// "a.xml" gives ".", "/a.xml" gives "/" and "data/a.xml" gives "data". Both kinds of slash count
// as separators.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? path.substr(0, 1)
                                      : path.substr(0, slash);
}

// The skeleton as a text file holds it, with CR LF line ends.
std::string CrLf(const std::string& text) {
    // The input must have bare LF line ends: an existing CR LF would come out as CR CR LF.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace

CXMLPeakList::CXMLPeakList(eXML_MODE mode) : m_eMode(mode) {}

CXMLPeakList::~CXMLPeakList() {
    if (!m_bModified && m_sSkeleton.empty())
        return;
    try {
        // A list opened for writing but never changed still leaves a file behind: the skeleton,
        // which only a successful Flush clears, is written as it is.
        if (m_bModified)
            Flush();
        else if (!platform::fs::ReplaceFile(m_sFileName, m_sSkeleton))
            throw CFileWriteException(eFAULT_WRITE_PEAKLIST, kSource, kLineFlush, m_sFileName, true,
                                      ErrorConstants::s_sFileWrite_Default);
    } catch (...) {
        try {
            CSORVLog::Record(std::string("could not flush peak list in ~CXMLPeakList()"),
                             eLOG_ERROR);
        } catch (...) {
            // A destructor never passes an exception on.
        }
    }
}

void CXMLPeakList::SetFileName(const std::string& path) {
    m_sFileName = path;
    if (m_eMode == eXML_WRITE) {
        const std::string skeleton = PLC::sXML_VERSION + "\n" + PLC::s_sXMLTAG_PEAKLIST_TAGOPEN +
                                     "\n" + PLC::s_sXMLTAG_PEAKLIST_TAGCLOSE + "\n";
        // The skeleton is built in memory: the file on disk keeps its earlier list until
        // the new one is written whole (Flush).
        if (!platform::fs::IsDirectory(FolderOf(path)))
            throw CFileOpenException(eFAULT_FILE_OPEN, kSource, kLineCreate, path, false,
                                     ErrorConstants::s_sFileOpen_Default);
        m_sSkeleton = CrLf(skeleton);
        if (!m_Document.SetDoc(m_sSkeleton.c_str()))
            throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineLoadNew,
                                     ErrorConstants::s_sXML_Base_Default);
        m_Document.ResetPos();
        if (!m_Document.FindElem(PLC::s_sXMLTAG_PEAKLIST.c_str()))
            throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineRootNew,
                                     ErrorConstants::s_sXML_Base_Default);
        // Set on the document directly, so m_bModified stays false and a list nobody changes still
        // takes the skeleton path in the destructor.
        m_Document.SetAttrib(PLC::s_sXMLATTR_VERSION.c_str(), s_sVERSION_1_0.c_str());
        return;
    }
    if (!m_Document.Load(path))
        throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineLoad,
                                 ErrorConstants::s_sXML_Base_Default, path);
}

// Makes the outcome independent of where an earlier call left the position. The FindChildElem
// loops of the callers count on this to start at the first child.
void CXMLPeakList::SelectRoot() {
    m_Document.ResetPos();
    if (!m_Document.FindElem(PLC::s_sXMLTAG_PEAKLIST.c_str()))
        throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineRoot,
                                 ErrorConstants::s_sXML_Base_Default, m_sFileName);
}

bool CXMLPeakList::GetNumberOfPeaks(int& count) {
    SelectRoot();
    count = 0;
    while (m_Document.FindChildElem(PLC::s_sXMLTAG_PEAK.c_str()))
        ++count;
    return true;
}

bool CXMLPeakList::GetDateTime(std::string& date) {
    SelectRoot();
    date = m_Document.GetAttrib(PLC::s_sXMLATTR_DATE.c_str());
    return !date.empty();
}

bool CXMLPeakList::GetCreator(std::string& creator) {
    SelectRoot();
    creator = m_Document.GetAttrib(PLC::s_sXMLATTR_CREATOR.c_str());
    return !creator.empty();
}

// -1 stands for a missing or unreadable count, so a stored "-1" is reported as missing too.
bool CXMLPeakList::GetNumberOfSummedSpectra(int& shots) {
    SelectRoot();
    shots = -1;
    int32_t value = 0;
    if (TextToInt32(m_Document.GetAttrib(PLC::s_sXMLATTR_SHOTS.c_str()), value))
        shots = value;
    return shots != -1;
}

// Appends to peaks without clearing it first. A child whose text is not wholly one number is left
// out of its peak, and the peak itself is still added.
bool CXMLPeakList::GetAllPeaks(std::vector<CAttribMap<double>>& peaks) {
    SelectRoot();
    while (m_Document.FindChildElem(PLC::s_sXMLTAG_PEAK.c_str())) {
        CAttribMap<double> peak;
        m_Document.IntoElem();
        while (m_Document.FindChildElem()) {
            double value = 0.0;
            if (TextToDouble(m_Document.GetChildData(), value))
                peak.SetAttrib(m_Document.GetChildTagName(), value);
        }
        // Goes back up to the root level, so that the next FindChildElem carries on with the peak
        // after this one.
        m_Document.OutOfElem();
        peaks.push_back(std::move(peak));
    }
    return true;
}

bool CXMLPeakList::SetDateTime(const std::string& date) {
    // Raised before the change, so the destructor still saves the document if a later step throws.
    m_bModified = true;
    SelectRoot();
    return m_Document.SetAttrib(PLC::s_sXMLATTR_DATE.c_str(), date.c_str());
}

bool CXMLPeakList::SetCreator(const std::string& creator) {
    m_bModified = true;
    SelectRoot();
    return m_Document.SetAttrib(PLC::s_sXMLATTR_CREATOR.c_str(), creator.c_str());
}

bool CXMLPeakList::SetNumberOfSummedSpectra(int shots) {
    m_bModified = true;
    SelectRoot();
    return m_Document.SetAttrib(PLC::s_sXMLATTR_SHOTS.c_str(),
                                platform::crt::Format("%d", shots).c_str());
}

// Needs the root as the current element, since it does not call SelectRoot itself. It returns to
// that level at the end, so calls can follow one another.
bool CXMLPeakList::AddPeak(const CAttribMap<double>& peak) {
    m_bModified = true;
    // A key that cannot be written as an element name would be read back as another
    // key or break the file: refuse the peak before anything is written.
    for (const auto& entry : peak.GetMap()) {
        if (!CTagDocument::IsValidName(entry.first))
            throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineAddPeak,
                                     ErrorConstants::s_sXML_Base_Default);
    }
    if (!m_Document.AddChildElem(PLC::s_sXMLTAG_PEAK.c_str()))
        throw CXMLParseException(eFAULT_XML_PEAKLIST, kSource, kLineAddPeak,
                                 ErrorConstants::s_sXML_Base_Default);
    m_Document.IntoElem();
    std::string text;
    for (const auto& [key, value] : peak.GetMap()) {
        // These two keys hold whole numbers and are written without a fraction, 2.0 as "2". For
        // the others "#" keeps the point and the trailing zeros: 1.5 becomes "1.500000000000000",
        // 16 significant digits.
        if (key == PLC::s_sXMLTAG_PPICKER || key == PLC::s_sXMLTAG_TYPE)
            text = platform::crt::Format("%d", TruncateToInt32(value));
        else
            text = platform::crt::Format("%#.16g", value);
        m_Document.AddChildElem(key.c_str(), text.c_str());
    }
    m_Document.OutOfElem();
    return true;
}

bool CXMLPeakList::SetAllPeaks(const std::vector<CAttribMap<double>>& peaks) {
    m_bModified = true;
    SelectRoot();
    // The old peaks go first, so the call replaces the list, and an empty vector leaves none. The
    // root selected above is the position AddPeak relies on.
    m_Document.RemoveChildElems(PLC::s_sXMLTAG_PEAK.c_str());
    bool result = true;
    for (const CAttribMap<double>& peak : peaks) {
        result = AddPeak(peak);
        if (!result)
            break;
    }
    return result;
}

void CXMLPeakList::Flush() {
    if (!m_Document.Save(m_sFileName))
        throw CFileWriteException(eFAULT_WRITE_PEAKLIST, kSource, kLineFlush, m_sFileName, true,
                                  ErrorConstants::s_sFileWrite_Default);
    // Skeleton and flag are dropped only after a successful save. If Save fails, both stay, and
    // the destructor tries once more.
    m_sSkeleton.clear();
    // The file holds the list as it stands: the destructor has nothing more to write.
    m_bModified = false;
}

} // namespace VEXA::SORV
