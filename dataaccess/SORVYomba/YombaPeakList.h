#pragma once
// The peak list of a processing folder ("PEAKLIST.XML"), read through the data-access
// read interface: a thin layer over CXMLPeakList that adds the list's id, the date as a
// date-time value, the set of attribute names and the layer's error convention.
// Built so far for reading only; the write half comes with the raw-data writer.

#include <set>
#include <string>
#include <vector>

#include "dataaccess/SORVGeneric/SORVRead.h"
#include "dataaccess/SORVXML/XMLPeakList.h"

namespace VEXA::SORV::YOMBA {

class CYombaPeakList : public READ::IPeakList {
public:
    // Loads folder\fileName; CXMLParseException 81 when it is missing or does not parse.
    CYombaPeakList(const std::string& folder, const std::string& fileName, int id);

    CRetCode GetID(int& id) const override;
    CRetCode GetNumberOfPeaks(int& count) const override;
    CRetCode GetDateTime(READ::CDateTime& time) const override;
    CRetCode GetCreator(std::string& creator) const override;
    CRetCode GetNumberOfSummedSpectra(int& count) const override;
    CRetCode GetPeakAttributes(std::set<std::string>& names) const override;
    CRetCode GetAllPeaks(std::vector<CAttribMap<double>>& peaks) const override;

private:
    int m_nID;
    // The document's getters select its root, so they are not const.
    mutable CXMLPeakList m_XML;
};

} // namespace VEXA::SORV::YOMBA
