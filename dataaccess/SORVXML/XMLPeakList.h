#pragma once
// The XML peak list ("PEAKLIST.XML" of a processed-data folder): the one reader and writer
// of that file. The root "pklist" carries the format version, the date, the creator and
// the number of summed spectra; every peak is a "pk" element with one child element per
// attribute of the peak (CAttribMap<double>), in the byte order of the keys.
//
// In read use SetFileName loads an existing file; in write use it starts from a
// three-line skeleton in memory and the list is built there. A modified (or new) list
// replaces the file whole when it is flushed or destroyed, so that the earlier list stays
// until the new one is complete. A list flushed and not changed since is not written again
// when it is destroyed: the file already holds it.

#include <cstdint>
#include <string>
#include <vector>

#include "dataaccess/SORVGeneric/AttribMap.h"
#include "dataaccess/SORVXML/TagDocument.h"

namespace VEXA::SORV {

enum eXML_MODE : int32_t {
    eXML_READ = 1,
    eXML_WRITE = 2,
};

class CXMLPeakList {
public:
    explicit CXMLPeakList(eXML_MODE mode);
    CXMLPeakList(const CXMLPeakList&) = delete;
    CXMLPeakList& operator=(const CXMLPeakList&) = delete;
    // Writes the file first when the list was modified since it was last flushed (or its
    // flush failed); a failure is logged, not thrown.
    virtual ~CXMLPeakList();

    // Write use: starts the skeleton in memory (CFileOpenException 98 when the folder of
    // the file does not exist). Read use: loads the file. CXMLParseException 81 when the
    // document does not load (or, in write use, has no root).
    void SetFileName(const std::string& path);

    // Each of these selects the root first; CXMLParseException 81 when it is not "pklist".
    bool GetNumberOfPeaks(int& count);
    bool GetDateTime(std::string& date);
    bool GetCreator(std::string& creator);
    bool GetNumberOfSummedSpectra(int& shots);
    // Appends one map per "pk" element; the vector is not emptied first.
    bool GetAllPeaks(std::vector<CAttribMap<double>>& peaks);

    bool SetDateTime(const std::string& date);
    bool SetCreator(const std::string& creator);
    bool SetNumberOfSummedSpectra(int shots);
    // Appends a "pk" after the current child of the current element (the root after
    // SetFileName in write use and after any getter or setter). CXMLParseException 81
    // without a current element, or for a key that cannot be an element name (empty, or
    // holding a blank, a double quote or one of "<>=\/?!"); the document is then unchanged.
    bool AddPeak(const CAttribMap<double>& peak);
    // Replaces every "pk" of the root by the given peaks.
    bool SetAllPeaks(const std::vector<CAttribMap<double>>& peaks);

    // Saves the document; CFileWriteException 115 when the file cannot be written.
    void Flush();

    inline static const std::string s_sVERSION_1_0 = "1.0";

private:
    void SelectRoot();

    eXML_MODE m_eMode;
    std::string m_sFileName;
    CTagDocument m_Document;
    // Changed since the last successful flush.
    bool m_bModified = false;
    // Write use: the skeleton a list left untouched writes at its end, as it stood
    // before the root got its version.
    std::string m_sSkeleton;
};

} // namespace VEXA::SORV
