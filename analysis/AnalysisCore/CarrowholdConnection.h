#pragma once
// The upload of one spectrum to the maker's proteomics database: an XML document that
// describes the spectrum (identifiers, instrument, target position, dates, calibration
// constants) with its peak list, posted over HTTP; the server's answer is read into a
// CCarrowholdResult, and the identifier under which the spectrum was stored is written
// back into its variable table, so that the next upload of it names that row.
//
// The document declares ISO8859-1 and is sent as Latin-1 bytes (a character outside
// Latin-1 becomes "?"). The login and the time limit come from the settings
// (CRegistryIO) unless the caller gives them. A failing exchange, a reply beyond the
// time limit, a reply whose status is not 2xx, one larger than the reply limit of the
// settings (CRegistryIO::GetCarrowholdReplyLimit) and a 2xx reply that is not the
// database's XML raise platform::com::_com_error; an answer that reports an error is no
// failure here but a result in its error state.

#include "analysis/AnalysisCore/CarrowholdResult.h"
#include "analysis/objects/SpectrumCollection.h"

#include <cstdint>
#include <string>

class CXMLDocument;
class CXMLElement;

namespace VEXA::PEAKORA {

using VEXA::PELT::IAnalysis;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;
using VEXA::PELT::ISpectrum;

extern const std::string s_sVERSION_1_0;   // "1.0"
extern const std::string s_sTOF_USER;      // "TOFUser", the login when none is set
extern const std::string s_sMSDataAddress; // "extensions/kvxInsertExt.dll?MSData"
extern const std::string s_s1RSubPath;     // "pdata\1r"

struct DBConstants {
    inline static const std::string s_sDB = "db";
    inline static const std::string s_sFlavor = "flavor";
};

struct FileInfoConstants {
    inline static const std::string s_sFileInfo = "fileinfo";
    inline static const std::string s_sType = "type";
    inline static const std::string s_sTypeVersion = "typeversion";
    inline static const std::string s_sAppName = "appname";
    inline static const std::string s_sAppVersion = "appversion";
    inline static const std::string s_sMSData = "msdata";
};

struct MSDataConstants {
    inline static const std::string s_sMSData = "MSData";
    inline static const std::string s_sID = "id";
    inline static const std::string s_sMSDataID = "MSDataId";
    inline static const std::string s_sSpectrumID = "idstr";
    inline static const std::string s_sSpectrumRefID = "idrefstr";
    inline static const std::string s_sInstrumentType = "instrumenttype";
    inline static const std::string s_sInstrumentTypeString = "instrumenttypestr";
    inline static const std::string s_sInstrumentHost = "instrumenthost";
    inline static const std::string s_sAppType = "apptype";
    inline static const std::string s_sLogin = "Login";
    inline static const std::string s_sMSDataNumber = "MSDataNumber";
    inline static const std::string s_sMSDataString = "MSDataString";
    inline static const std::string s_sAcquisitionDate = "MSAcqDate";
    inline static const std::string s_sProcessingDate = "MSProcDate";
    inline static const std::string s_sSourceFile = "MSDataSourceFile";
    inline static const std::string s_sMassSpectrometer = "MassSpectrometer";
    inline static const std::string s_sComment1 = "DataComment1";
    inline static const std::string s_sComment2 = "DataComment2";
    inline static const std::string s_sComment3 = "DataComment3";
    inline static const std::string s_sMSDataType = "MSDataType";
    inline static const std::string s_sChipNo = "ChipNo";
    inline static const std::string s_sPatchNo = "PatchNo";
    inline static const std::string s_sRunID = "runidstr";
    inline static const std::string s_sTargetName = "TargetName";
    inline static const std::string s_sTargetCounter = "TgCount";
    inline static const std::string s_sTarvoCode = "TarvoCode";
    inline static const std::string s_sGelCode = "Gelcode";
    inline static const std::string s_sParentMass = "ParentMass";
    inline static const std::string s_sML1 = "ml1";
    inline static const std::string s_sML2 = "ml2";
    inline static const std::string s_sML3 = "ml3";
    inline static const std::string s_sTimeBase = "dw";
    inline static const std::string s_sDelay = "delay";
    inline static const std::string s_sShots = "shots";
};

class ICarrowholdConnection : public IObject {
public:
    virtual CPELTPtr<ICarrowholdResult> SendSpectrum(const CPELTPtr<IAnalysis>& analysis,
                                                     const CPELTPtr<ISpectrum>& spectrum) const = 0;
};

class CCarrowholdConnection : public CPELT, public ICarrowholdConnection {
public:
    // Login and time limit from the settings (CRegistryIO::GetCarrowholdLogin and
    // GetCarrowholdTimeout), read now. Nothing is contacted at creation.
    static CPELTPtr<ICarrowholdConnection> Create(const std::string& baseAddress,
                                                  const std::string& appName,
                                                  const std::string& appVersion);
    // A time limit of 0 or less is taken as the default of 60 seconds, one beyond a day
    // as a day.
    static CPELTPtr<ICarrowholdConnection> Create(const std::string& baseAddress,
                                                  const std::string& appName,
                                                  const std::string& appVersion,
                                                  const std::string& login, int32_t timeoutSeconds);
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // A peak that is not a value map raises CPKException 0xC8200004 before anything is
    // sent. The analysis is the one that holds the spectrum.
    CPELTPtr<ICarrowholdResult> SendSpectrum(const CPELTPtr<IAnalysis>& analysis,
                                             const CPELTPtr<ISpectrum>& spectrum) const override;

    // The request document as text (UTF-8, declaring ISO8859-1), and the address it goes to.
    std::string CreateXMLDataBaseString(const CPELTPtr<IAnalysis>& analysis,
                                        const CPELTPtr<ISpectrum>& spectrum) const;
    std::string GetRequestAddress() const;

protected:
    CCarrowholdConnection(std::string baseAddress, std::string appName, std::string appVersion,
                          std::string login, int32_t timeoutSeconds);
    CCarrowholdConnection(const CCarrowholdConnection&) = default;

private:
    CXMLElement CreateDBElement(CXMLDocument& document, const CPELTPtr<IAnalysis>& analysis,
                                const CPELTPtr<ISpectrum>& spectrum) const;
    CXMLElement CreateFileInfoElement(CXMLDocument& document) const;
    CXMLElement CreateMSDataElement(CXMLDocument& document, const CPELTPtr<IAnalysis>& analysis,
                                    const CPELTPtr<ISpectrum>& spectrum) const;
    CXMLElement CreatePeakListElement(CXMLDocument& document,
                                      const CPELTPtr<IPeakList>& peakList) const;
    CXMLElement CreatePeakElement(CXMLDocument& document, const CPELTPtr<IPeak>& peak) const;
    static bool GetSpectrumDateTimeString(const CPELTPtr<ISpectrum>& spectrum, std::string& text);
    // Posts the request; the reply text with the server's status and its text.
    std::string SendXMLToCarrowhold(const std::string& request, int32_t& status,
                                    std::string& statusText) const;
    static bool SetMSDataIDToSpectrum(const CPELTPtr<ISpectrum>& spectrum,
                                      const CPELTPtr<ICarrowholdResult>& result);

    std::string m_sBaseAddress;
    std::string m_sAppName;
    std::string m_sAppVersion;
    std::string m_sLogin;
    int32_t m_nTimeoutSeconds;
};

} // namespace VEXA::PEAKORA
