/*
 * Builds the header text by appending label lines to one stream owned by the base class, so the
 * TOF lines follow the base lines and a repeated CreateHeader call adds them all again.
 */
#include "dataaccess/SORVYomba/JDXHeader.h"

namespace VEXA::SORV::YOMBA {

CJDXHeader::CJDXHeader() = default;
CJDXHeader::~CJDXHeader() = default;

void CJDXHeader::WriteLine(const std::string& label, const std::string& value) {
    m_Stream << "##" << label << "=  " << value << '\n';
}

void CJDXHeader::CreateHeader() {
    WriteLine("TITLE", m_sTitle);
    WriteLine("JCAMPDX", m_sJcampDX);
    WriteLine("DATATYPE", m_sDataType);
    WriteLine("ORIGIN", m_sOrigin);
    WriteLine("OWNER", m_sOwner);
}

CJDXHeaderTOF::CJDXHeaderTOF() = default;
CJDXHeaderTOF::~CJDXHeaderTOF() = default;

// Hides the base method, which is not virtual: a call through a CJDXHeader reference writes only
// the base lines.
void CJDXHeaderTOF::CreateHeader() {
    CJDXHeader::CreateHeader();
    WriteLine("SPECTROMETER/DATASYSTEM", m_sSpectrometer);
    WriteLine(".SPECTROMETER TYPE", m_sSpectrometerType);
    WriteLine(".INLET", m_sInlet);
    WriteLine(".IONIZATION MODE", m_sIonizationMode);
}

} // namespace VEXA::SORV::YOMBA
