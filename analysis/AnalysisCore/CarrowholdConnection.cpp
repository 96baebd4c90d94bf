/*
 * Builds an XML description of one spectrum, posts it and turns the answer into a result object.
 * SendSpectrum drives the sequence: the whole document is built first, then sent, then the status
 * is judged, and only a 2xx body is parsed. The element builders nest: the root takes a file info
 * and a data element, the data element takes the peak list, and that takes one element per peak.
 * The connection's own fields are set at construction and only read afterwards; what an upload
 * changes is the spectrum's variable table, which receives the identifier from the reply.
 */
#include "analysis/AnalysisCore/CarrowholdConnection.h"

#include "analysis/objects/SpectrumKinds.h"
#include "analysis/objects/VarTab.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "app/support/XMLDocument.h"
#include "dataaccess/SORVGeneric/PeakListConstants.h"
#include "platform/crt/Format.h"
#include "platform/http/HttpRequest.h"
#include "platform/xml/Dom.h"

#include <algorithm>

namespace VEXA::PEAKORA {

using VEXA::PELT::IAnalysisMetaData;
using VEXA::PELT::IMSMSParameter;
using VEXA::PELT::IPeakListMetaData;
using VEXA::PELT::ISpectrumMetaData;
using VEXA::PELT::IValue;
using VEXA::PELT::IValueMap;
using VEXA::PELT::IVarTab;
using VEXA::SORV::PeakListConstants;
using M = MSDataConstants;

const std::string s_sVERSION_1_0 = "1.0";
const std::string s_sTOF_USER = "TOFUser";
const std::string s_sMSDataAddress = "extensions/kvxInsertExt.dll?MSData";
const std::string s_s1RSubPath = "pdata\\1r";

namespace {

constexpr int32_t kDefaultTimeoutSeconds = 60;
// A day; the request layer counts the limit in 32-bit milliseconds.
constexpr int32_t kLongestTimeoutSeconds = 24 * 60 * 60;
constexpr uint32_t kInternalError = 0xC8200004u;

[[noreturn]] void ThrowInternalError() {
    throw CPKException(PKMessageCode(kInternalError), 3, "", "", "", "", "");
}

// The date must not be null; the callers test it before they come here.
std::string DateText(const CPELTPtr<VEXA::PELT::IDateTime>& date) {
    std::string text;
    date->ToString(text);
    return text;
}

} // namespace

// The limit is brought into range here, so the sending code can use it unchecked: 0 or -5 becomes
// 60, 90 stays 90, and 100000 becomes 86400.
CCarrowholdConnection::CCarrowholdConnection(std::string baseAddress, std::string appName,
                                             std::string appVersion, std::string login,
                                             int32_t timeoutSeconds)
    : m_sBaseAddress(std::move(baseAddress)), m_sAppName(std::move(appName)),
      m_sAppVersion(std::move(appVersion)), m_sLogin(std::move(login)),
      m_nTimeoutSeconds(timeoutSeconds <= 0 ? kDefaultTimeoutSeconds
                                            : std::min(timeoutSeconds, kLongestTimeoutSeconds)) {}

// Login and time limit are fixed for the life of the connection, so a later change in the settings
// needs a new one. The reply limit differs: it is read again at each send.
CPELTPtr<ICarrowholdConnection> CCarrowholdConnection::Create(const std::string& baseAddress,
                                                              const std::string& appName,
                                                              const std::string& appVersion) {
    return Create(baseAddress, appName, appVersion, CRegistryIO::GetCarrowholdLogin(),
                  CRegistryIO::GetCarrowholdTimeout());
}

CPELTPtr<ICarrowholdConnection> CCarrowholdConnection::Create(const std::string& baseAddress,
                                                              const std::string& appName,
                                                              const std::string& appVersion,
                                                              const std::string& login,
                                                              int32_t timeoutSeconds) {
    return CPELTPtr<ICarrowholdConnection>(static_cast<ICarrowholdConnection*>(
        new CCarrowholdConnection(baseAddress, appName, appVersion, login, timeoutSeconds)));
}

CPELTPtr<IObject> CCarrowholdConnection::Clone() const {
    return CPELTPtr<IObject>(static_cast<IObject*>(new CCarrowholdConnection(*this)));
}

// A null analysis or spectrum is not refused: the data element then goes out without content, and
// no identifier is written back.
CPELTPtr<ICarrowholdResult>
CCarrowholdConnection::SendSpectrum(const CPELTPtr<IAnalysis>& analysis,
                                    const CPELTPtr<ISpectrum>& spectrum) const {
    const std::string request = CreateXMLDataBaseString(analysis, spectrum);
    int32_t status = 0;
    std::string statusText;
    // Both out parameters are filled before the reply text is returned, so the status can be
    // checked before the text is looked at.
    const std::string reply = SendXMLToCarrowhold(request, status, statusText);
    // The server answered, but not with success: a failed upload in the server's own
    // terms (its status and the address), shown as the database's errors are, not as an
    // internal fault of the program.
    if (status < 200 || status > 299)
        return CCarrowholdResult::CreateFailure(
            status, platform::crt::Format("The proteomics database at %s answered %d %s.",
                                          GetRequestAddress().c_str(), status, statusText.c_str()));
    // Reached for 200 to 299 only; an error page sent with a 404 or 500 is not parsed, and its
    // status line goes into the failure result instead.
    CPELTPtr<ICarrowholdResult> result = CCarrowholdResult::Create(reply);
    // A 2xx answer that is not the database's XML (a proxy's page, a cut-off text) is
    // a failed upload, not a success without values.
    if (!result->IsReply())
        platform::com::IssueError(platform::http::INET_E_DOWNLOAD_FAILURE,
                                  "The proteomics database's answer is not its XML reply.",
                                  "CCarrowholdConnection");
    // The returned bool is not looked at: a reply without an identifier leaves the table as it
    // was, and the result still goes to the caller.
    SetMSDataIDToSpectrum(spectrum, result);
    return result;
}

std::string
CCarrowholdConnection::CreateXMLDataBaseString(const CPELTPtr<IAnalysis>& analysis,
                                               const CPELTPtr<ISpectrum>& spectrum) const {
    // Elements are created through this document, which is why it is handed down to each builder
    // by reference.
    CXMLDocument document;
    document.AddElement(CreateDBElement(document, analysis, spectrum));
    return document.GetXMLString();
}

// The separating slash is put in regardless, so the base address is expected without one at its
// end. The failure text in SendSpectrum shows this same address.
std::string CCarrowholdConnection::GetRequestAddress() const {
    return m_sBaseAddress + "/" + s_sMSDataAddress;
}

CXMLElement CCarrowholdConnection::CreateDBElement(CXMLDocument& document,
                                                   const CPELTPtr<IAnalysis>& analysis,
                                                   const CPELTPtr<ISpectrum>& spectrum) const {
    CXMLElement db = document.CreateElement(DBConstants::s_sDB);
    db.AddAttribute(DBConstants::s_sFlavor, int32_t{0});
    db.AddElement(CreateFileInfoElement(document));
    db.AddElement(CreateMSDataElement(document, analysis, spectrum));
    return db;
}

CXMLElement CCarrowholdConnection::CreateFileInfoElement(CXMLDocument& document) const {
    using F = FileInfoConstants;
    CXMLElement info = document.CreateElement(F::s_sFileInfo);
    info.AddAttribute(F::s_sType, F::s_sMSData);
    info.AddAttribute(F::s_sTypeVersion, s_sVERSION_1_0);
    info.AddAttribute(F::s_sAppName, m_sAppName);
    info.AddAttribute(F::s_sAppVersion, m_sAppVersion);
    return info;
}

CXMLElement CCarrowholdConnection::CreateMSDataElement(CXMLDocument& document,
                                                       const CPELTPtr<IAnalysis>& analysis,
                                                       const CPELTPtr<ISpectrum>& spectrum) const {
    CXMLElement data = document.CreateElement(M::s_sMSData);
    // Here and at the next test the element goes back empty instead of throwing, so the document
    // keeps its data element even when there is nothing to describe.
    if (!analysis || !spectrum)
        return data;
    const CPELTPtr<IVarTab>& table = spectrum->GetVarTab();
    const CPELTPtr<IAnalysisMetaData>& analysisInfo = analysis->GetMetaData();
    const CPELTPtr<ISpectrumMetaData>& spectrumInfo = spectrum->GetMetaData();
    if (!table || !analysisInfo || !spectrumInfo)
        return data;

    // Scratch variables shared by the three helpers below and by the getters that fill them. Each
    // holds a valid value only within the one statement that fills and uses it.
    std::string text;
    int number = 0;
    double real = 0.0;
    // The getter stands in the argument list, so it has run and filled the shared variable before
    // the helper's body reads it. This works because the variables are captured by reference;
    // captured by value, each element would carry the initial value. When the getter answers false
    // the element is left out, while a known but empty text still gives an element.
    auto textElement = [&](const std::string& tag, bool known) {
        if (known)
            data.AddElement(tag, text);
    };
    auto numberElement = [&](const std::string& tag, bool known) {
        if (known)
            data.AddElement(tag, int32_t{number});
    };
    auto realElement = [&](const std::string& tag, bool known) {
        if (known)
            data.AddElement(tag, real);
    };

    std::string id;
    // An empty identifier counts as none here, unlike the texts below. A known one is sent twice,
    // as an attribute and as a child element.
    if (table->GetMSDataID(id) && !id.empty()) {
        data.AddAttribute(M::s_sID, id);
        data.AddElement(M::s_sMSDataID, id);
    }
    textElement(M::s_sSpectrumID, table->GetSpectrumID(text));
    textElement(M::s_sSpectrumRefID, table->GetReferencedSpectrumID(text));
    numberElement(M::s_sInstrumentType, table->GetInstrumentType(number));
    textElement(M::s_sInstrumentTypeString, table->GetInstrumentTypeString(text));
    textElement(M::s_sInstrumentHost, table->GetInstrumentName(text));
    numberElement(M::s_sAppType, table->GetAppType(number));
    // Written unconditionally, even when the login is empty.
    data.AddElement(M::s_sLogin, m_sLogin);
    textElement(M::s_sMSDataNumber, table->GetTargetPartNr(text));

    std::string folder;
    std::string name;
    // Both results are kept because two elements need them, with the dates written in between. For
    // folder "D:\data\run7" and name "A1", the data string becomes "run7/A1" and the source file
    // "D:\data\run7\A1\pdata\1r". A folder without a backslash gives no data string but still a
    // source file.
    const bool hasFolder = analysisInfo->GetPathName(folder);
    const bool hasName = spectrumInfo->GetName(name);
    if (hasFolder && hasName) {
        if (const size_t slash = folder.rfind('\\'); slash != std::string::npos)
            data.AddElement(M::s_sMSDataString, folder.substr(slash + 1) + "/" + name);
    }
    // An analysis whose date was set empty sends no acquisition date.
    if (analysisInfo->GetDateTime())
        data.AddElement(M::s_sAcquisitionDate, DateText(analysisInfo->GetDateTime()));
    // Follows the same pattern as the table's getters: false leaves the element out.
    textElement(M::s_sProcessingDate, GetSpectrumDateTimeString(spectrum, text));
    if (hasFolder && hasName)
        data.AddElement(M::s_sSourceFile, folder + "\\" + name + "\\" + s_s1RSubPath);
    // The same value as the instrument host above, sent under a second tag.
    textElement(M::s_sMassSpectrometer, table->GetInstrumentName(text));
    textElement(M::s_sComment1, table->GetComment1(text));
    textElement(M::s_sComment2, table->GetComment2(text));
    textElement(M::s_sComment3, table->GetComment3(text));
    // The pointer is empty when the table does not offer the fragment interface. That one test
    // decides both the data type, 1 or 0, and whether a parent mass is sent further down.
    const CPELTPtr<IMSMSParameter> fragment(table);
    data.AddElement(M::s_sMSDataType, int32_t{fragment ? 1 : 0});
    textElement(M::s_sChipNo, table->GetChipNoName(text));
    textElement(M::s_sPatchNo, table->GetPatchNoName(text));
    textElement(M::s_sRunID, table->GetRunDefinitionID(text));
    textElement(M::s_sTargetName, table->GetTargetName(text));
    numberElement(M::s_sTargetCounter, table->GetTargetCounter(number));
    textElement(M::s_sTarvoCode, table->GetTarvoCode(text));
    textElement(M::s_sGelCode, table->GetGelCode(text));
    if (fragment)
        data.AddElement(M::s_sParentMass, fragment->GetParentMass());
    realElement(M::s_sML1, table->GetCalibrationML1(real));
    realElement(M::s_sML2, table->GetCalibrationML2(real));
    realElement(M::s_sML3, table->GetCalibrationML3(real));
    realElement(M::s_sTimeBase, table->GetCalibrationTimeBase(real));
    realElement(M::s_sDelay, table->GetCalibrationTimeDelay(real));
    // A variable of its own, because this getter fills an unsigned long, whose width differs
    // between platforms; the element takes 32 bits.
    unsigned long shots = 0;
    if (table->GetCountOfAveragedSpectra(shots))
        data.AddElement(M::s_sShots, static_cast<uint32_t>(shots));
    // Appended in any case: a spectrum without a peak list contributes an empty list element.
    data.AddElement(CreatePeakListElement(document, spectrum->GetPeakList()));
    return data;
}

CXMLElement
CCarrowholdConnection::CreatePeakListElement(CXMLDocument& document,
                                             const CPELTPtr<IPeakList>& peakList) const {
    CXMLElement list = document.CreateElement(PeakListConstants::s_sXMLTAG_PEAKLIST);
    // Without metadata the peaks are left out too, not just the attributes.
    if (!peakList || !peakList->GetMetaData())
        return list;
    const CPELTPtr<IPeakListMetaData>& info = peakList->GetMetaData();
    // Date, creator and shot count are optional, each left out when unknown; the version is always
    // written.
    if (info->GetDateTime())
        list.AddAttribute(PeakListConstants::s_sXMLATTR_DATE, DateText(info->GetDateTime()));
    list.AddAttribute(PeakListConstants::s_sXMLATTR_VERSION, s_sVERSION_1_0);
    std::string creator;
    if (info->GetCreatorName(creator))
        list.AddAttribute(PeakListConstants::s_sXMLATTR_CREATOR, creator);
    uint32_t shots = 0;
    if (info->GetCountOfAveragedSpectra(shots))
        list.AddAttribute(PeakListConstants::s_sXMLATTR_SHOTS, shots);
    for (uint32_t i = 0; i < peakList->GetSize(); ++i)
        list.AddElement(CreatePeakElement(document, peakList->GetItem(i)));
    return list;
}

// The tags are not fixed here: each entry of the peak's value map becomes a child element named
// after its key, so what is sent follows from what the peak holds.
CXMLElement CCarrowholdConnection::CreatePeakElement(CXMLDocument& document,
                                                     const CPELTPtr<IPeak>& peak) const {
    const CPELTPtr<IValueMap> values(peak);
    // Throwing here ends the upload while the document is still being built, so no incomplete peak
    // list is posted.
    if (!values)
        ThrowInternalError();
    CXMLElement element = document.CreateElement(PeakListConstants::s_sXMLTAG_PEAK);
    for (auto entry = values->Begin(); entry != values->End(); ++entry) {
        std::string text;
        // An entry with a null value keeps its tag and gets an empty text.
        if (entry->second)
            entry->second->ToString(text);
        element.AddElement(entry->first, text);
    }
    return element;
}

// On false the text is left untouched, so the caller must test the answer before using it.
bool CCarrowholdConnection::GetSpectrumDateTimeString(const CPELTPtr<ISpectrum>& spectrum,
                                                      std::string& text) {
    if (!spectrum || !spectrum->GetMetaData() || !spectrum->GetMetaData()->GetDateTime())
        return false;
    text = DateText(spectrum->GetMetaData()->GetDateTime());
    return true;
}

std::string CCarrowholdConnection::SendXMLToCarrowhold(const std::string& request, int32_t& status,
                                                       std::string& statusText) const {
    platform::http::HttpRequest http;
    http.Open("POST", GetRequestAddress(), false, "", "");
    http.SetRequestHeader("Content-Type", "text/xml");
    // Seconds become milliseconds. The constructor's cap keeps the product within 32 bits: at most
    // 86400 * 1000 = 86400000, whereas anything above 2147483 seconds would overflow.
    http.SetTimeout(m_nTimeoutSeconds * 1000);
    // A reply is a few rows; one beyond the limit of the settings is refused while it
    // arrives instead of filling the memory.
    http.SetMaxResponseBytes(CRegistryIO::GetCarrowholdReplyLimit());
    // The bytes match the document's declaration.
    http.Send(platform::xml::Utf8ToLatin1(request));
    // Status and body can be read only once Send has returned. The status is passed on unjudged;
    // SendSpectrum decides what counts as success.
    status = http.GetStatus();
    statusText = http.GetStatusText();
    return http.GetResponseText();
}

bool CCarrowholdConnection::SetMSDataIDToSpectrum(const CPELTPtr<ISpectrum>& spectrum,
                                                  const CPELTPtr<ICarrowholdResult>& result) {
    if (!spectrum || !result || !spectrum->GetVarTab())
        return false;
    // The reply carries the identifier as a number while the table keeps text, so 4711 is stored
    // as "4711". It replaces any earlier one, and CreateMSDataElement picks it up at the next
    // upload.
    int id = 0;
    if (!result->GetMSDataID(id))
        return false;
    spectrum->GetVarTab()->SetMSDataID(platform::crt::Format("%d", id));
    return true;
}

} // namespace VEXA::PEAKORA
