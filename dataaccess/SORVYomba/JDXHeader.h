#pragma once
// The header lines of the parameter files ("##LABEL=  value"), as the acquisition
// software's readers expect them in front of the first parameter record.

#include <sstream>
#include <string>

namespace VEXA::SORV::YOMBA {

class CJDXHeader {
public:
    CJDXHeader();
    virtual ~CJDXHeader();

    // Writes the title, JCAMP-DX version, data type, origin and owner lines.
    void CreateHeader();
    // The lines written so far, each ended by "\n".
    operator std::string() const { return m_Stream.str(); }

    std::string m_sTitle = "YOMBA Parameter file";
    std::string m_sJcampDX = "5.0";
    std::string m_sDataType = "CONTINUOUS MASS SPECTRUM";
    std::string m_sOrigin = "YOMBA, Korvane-Lumetrix (USA) and Korvane-Lumetrik (GER)";
    std::string m_sOwner = "TOF User";

protected:
    void WriteLine(const std::string& label, const std::string& value);
    std::ostringstream m_Stream;
};

class CJDXHeaderTOF : public CJDXHeader {
public:
    CJDXHeaderTOF();
    ~CJDXHeaderTOF() override;

    // The base lines, then the spectrometer, type, inlet and ionization-mode lines.
    void CreateHeader();

    std::string m_sSpectrometer = "Korvane Tamsel Series";
    std::string m_sSpectrometerType = "TOF";
    std::string m_sInlet = "DIRECT";
    std::string m_sIonizationMode = "LD+";
};

} // namespace VEXA::SORV::YOMBA
