#pragma once
// The peak list of a processing folder ("PEAKLIST.XML"), through the data-access read
// and write interfaces: a thin layer over CXMLPeakList that adds the list's id, the
// date as a date-time value, the set of attribute names and the layer's error
// convention. A write-mode list creates its file at once and writes the whole document
// when it is flushed, and again, when it was changed, when it is destroyed.

#include <set>
#include <string>
#include <vector>

#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVGeneric/SORVWrite.h"
#include "dataaccess/SORVXML/XMLPeakList.h"

namespace VEXA::SORV::YOMBA {

class CYombaPeakList : public READ::IPeakList, public WRITE::IPeakList {
public:
    // folder\fileName. Read mode loads it (CXMLParseException 81 when it is missing or
    // does not parse); write mode creates it (CFileOpenException 98 when it cannot).
    CYombaPeakList(const std::string& folder, const std::string& fileName, int id,
                   eXML_MODE mode = eXML_READ);

    // ---- READ::IPeakList ----
    CRetCode GetID(int& id) const override;
    CRetCode GetNumberOfPeaks(int& count) const override;
    CRetCode GetDateTime(READ::CDateTime& time) const override;
    CRetCode GetCreator(std::string& creator) const override;
    CRetCode GetNumberOfSummedSpectra(int& count) const override;
    CRetCode GetPeakAttributes(std::set<std::string>& names) const override;
    CRetCode GetAllPeaks(std::vector<CAttribMap<double>>& peaks) const override;

    // ---- WRITE::IPeakList ----
    // "%Y-%m-%d %H:%M:%S"; the empty date-time (all fields zero) writes no date.
    CRetCode SetDateTime(const WRITE::CDateTime& time) override;
    CRetCode SetCreator(const std::string& creator) override;
    CRetCode SetNumberOfSummedSpectra(int count) override;
    CRetCode AddPeak(const CAttribMap<double>& peak) override;
    CRetCode SetAllPeaks(const std::vector<CAttribMap<double>>& peaks) override;
    CRetCode Flush() override;

    ~CYombaPeakList() override = default;

private:
    int m_nID;
    // The document's getters select its root, so they are not const.
    mutable CXMLPeakList m_XML;
};

} // namespace VEXA::SORV::YOMBA
