/*
 * Implements the processing method, its conversion to and from method file text, and the factory
 * that picks a method type for a spectrum type. GetXML writes the type, the parameter object's
 * element and the script; Create builds a new method from such text, while SetXML refills an
 * existing one and keeps its type. Modified state lives in three places: the parameter object, the
 * script flag and the method's own flag, which ResetModified clears together. The parameter object
 * must exist throughout, so both constructors and SetParams throw rather than leave it null.
 */
#include "analysis/QVMethodParams/ProcessingMethod/ProcessingMethod.h"

#include "analysis/QVMethodParams/MethodParamConstants.h"
#include "analysis/QVMethodParams/MethodParamsErrors.h"
#include "analysis/QVMethodParams/QVMethodParamsStrings.h"
#include "app/support/XMLDocument.h"
#include "foundation/KivGeneric/FileSpec.h"
#include "platform/xml/Dom.h"

#include <vector>

namespace VEXA::PEAKORA {

using VEXA::PKMETHODPARAMS::kSeverityError;
using VEXA::PKMETHODPARAMS::MethodParamConstants;

// GetXML writes these names and the two readers look some of them up, so changing "method",
// "type", "script" or a type text makes existing files unreadable or turns their type into
// unspecified.
const std::string MethodConstants::s_sMethod = "method";
const std::string MethodConstants::s_sType = "type";
const std::string MethodConstants::s_sVersion = "version";
const std::string MethodConstants::s_sCreator = "creator";
const std::string MethodConstants::s_sScript = "script";
const std::string MethodConstants::s_sLanguage = "language";
const std::string MethodConstants::s_sSaxBasic = "SaxBasic";
const std::string MethodConstants::s_sTypeUnknown = "Unknown";
const std::string MethodConstants::s_sTypeMS = "MS";
const std::string MethodConstants::s_sTypeZOLTSegment = "ZOLTSegment";
const std::string MethodConstants::s_sTypeZOLT = "ZOLT";
const std::string MethodConstants::s_sTypeVREK = "VREK";

// Written to the "version" attribute; neither Create nor SetXML looks at it when reading.
const std::string CProcessingMethod::s_sXMLVersion = "1.0";

namespace {

// The exception carries the missing element's name, which tells a text without a root from one
// without parameters.
[[noreturn]] void ThrowElementNotFound(const std::string& name) {
    throw CPKException(PKMessageCode(VEXA::PKMETHODPARAMS::MSG_XML_ELEMENT_NOT_FOUND),
                       kSeverityError, name, std::string(), std::string(), std::string(),
                       std::string());
}

// Every line end becomes exactly one CR LF: CR LF pairs first become LF, then every LF
// becomes CR LF.
std::string ConvertLFToCRLF(const std::string& text) {
    std::string lf;
    lf.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops just the CR of a pair. Thus "a", CR LF, "b", LF, "c" becomes "a", LF, "b", LF, "c"
        // and then gets CR LF at both places; without this step the first would end as CR CR LF. A
        // CR with no LF after it is copied as it is.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lf += text[i];
    }
    std::string crlf;
    crlf.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// The script as the CDATA sections of the file. Line ends are stored as LF, which is
// what any XML reader makes of them (a CR LF inside CDATA reads as LF); the reader turns
// them back into CR LF. "]]>" cannot stand inside one section, so the text is cut after
// each "]]" that a ">" follows and goes on in the next section; a reader joins them.
std::vector<std::string> ScriptSections(const std::string& script) {
    std::string lf;
    lf.reserve(script.size());
    for (size_t i = 0; i < script.size(); ++i) {
        // The CR of a pair is skipped because its LF follows in the next round; a lone CR becomes
        // an LF itself.
        if (script[i] == '\r') {
            if (i + 1 < script.size() && script[i + 1] == '\n')
                continue;
            lf += '\n';
            continue;
        }
        lf += script[i];
    }
    std::vector<std::string> sections;
    size_t start = 0;
    size_t pos;
    // For "a]]>b" the match is at 1, so the first section is substr(0, 3) = "a]]" and start
    // becomes 3; the rest, ">b", is the last section. Starting again at the ">" means the same
    // match cannot be found twice.
    while ((pos = lf.find("]]>", start)) != std::string::npos) {
        sections.push_back(lf.substr(start, pos + 2 - start));
        start = pos + 2;
    }
    // Runs for an empty script too, which gives one empty section, so the result holds at least
    // one entry.
    sections.push_back(lf.substr(start));
    return sections;
}

// The inverse of TypeText. The comparison is exact and case-sensitive, and "Unknown" ends in the
// unspecified type like any other unlisted text.
EMethodType TypeFromText(const std::string& text) {
    if (text == MethodConstants::s_sTypeMS)
        return eMethodTypeMS;
    if (text == MethodConstants::s_sTypeZOLTSegment)
        return eMethodTypeZOLTSegment;
    if (text == MethodConstants::s_sTypeZOLT)
        return eMethodTypeZOLT;
    if (text == MethodConstants::s_sTypeVREK)
        return eMethodTypeVrek;
    return eMethodTypeUnspecified;
}

} // namespace

// ================================================================== construction

CProcessingMethod::CProcessingMethod(const EMethodType& type)
    : m_eMethodType(type), m_sName(VEXA::PKMETHODPARAMS::LoadMethodParamsString(
                               VEXA::PKMETHODPARAMS::IDS_DEFAULT_METHOD_NAME)),
      m_bScriptModified(true) {
    // The cast relies on EMethodParamsType using the same numbers as method types 1 to 4;
    // renumbering either enum would create the wrong kind of parameters. Type 0 and values outside
    // the range get the general kind, though m_eMethodType keeps the value as passed.
    const auto kind = type >= eMethodTypeMS && type <= eMethodTypeVrek
                          ? static_cast<IPKTOFMethodParams::EMethodParamsType>(type)
                          : IPKTOFMethodParams::eGeneral;
    m_pParams = IPKTOFMethodParams::Create(kind);
    if (!m_pParams)
        VEXA::PKMETHODPARAMS::ThrowNoMethodParams(__FILE__, __LINE__);
}

CProcessingMethod::CProcessingMethod(const CProcessingMethod& other)
    : CPELT(other), CModifiedFlagHandler(other), IModified(), IEvent(), IMethod(),
      m_eMethodType(other.m_eMethodType), m_sName(other.m_sName), m_sFilePath(other.m_sFilePath),
      m_sScript(other.m_sScript), m_bScriptModified(other.m_bScriptModified) {
    if (!other.m_pParams)
        VEXA::PKMETHODPARAMS::ThrowNoMethodParams(__FILE__, __LINE__);
    // Cloned, not shared: GetParams hands out the live object, and an edit to the copy's
    // parameters would otherwise show in the original.
    m_pParams = other.m_pParams->Clone();
    if (!m_pParams)
        VEXA::PKMETHODPARAMS::ThrowNoMethodParams(__FILE__, __LINE__);
}

CProcessingMethod::~CProcessingMethod() = default;

CPELTPtr<IMethod> CProcessingMethod::Create(const EMethodType& type) {
    auto* method = new CProcessingMethod(type);
    CPELTPtr<IMethod> held(static_cast<IMethod*>(method));
    // Only once the object is held: an event fired before would count it down to zero.
    method->SwitchNotificationOn();
    return held;
}

CPELTPtr<IMethod> CProcessingMethod::Create(const std::string& xml) {
    CXMLDocument document;
    CXMLElement root;
    if (!document.SetXMLString(xml) || !document.GetElement(MethodConstants::s_sMethod, root, 0))
        ThrowElementNotFound(MethodConstants::s_sMethod);
    std::string typeText;
    // The type is settled before the object is made because it cannot change later and decides the
    // kind of parameter object that will read the "MethodParameter" element.
    const EMethodType type = root.GetAttributeValue(MethodConstants::s_sType, typeText)
                                 ? TypeFromText(typeText)
                                 : eMethodTypeUnspecified;
    CPELTPtr<IMethod> method = Create(type);
    CXMLElement parameters;
    // A missing parameter element leaves the defaults of the type in place here, whereas SetXML
    // refuses such a text.
    if (root.GetElement(MethodParamConstants::s_sMethodParameter, parameters, 0))
        method->GetParams()->FromXMLElement(parameters);
    CXMLElement script;
    // SetScript raises the modified flag, so the caller has to reset it if the new method should
    // count as unmodified, as CReadMethod does.
    if (root.GetElement(MethodConstants::s_sScript, script, 0))
        method->SetScript(ConvertLFToCRLF(script.GetText()));
    return method;
}

CPELTPtr<IObject> CProcessingMethod::Clone() const {
    auto* copy = new CProcessingMethod(*this);
    // IObject is a base of IMethod and is also reached through IModified, so the cast goes by way
    // of IMethod to say which one is meant.
    CPELTPtr<IObject> held(static_cast<IObject*>(static_cast<IMethod*>(copy)));
    copy->SwitchNotificationOn();
    return held;
}

CPELTPtr<IObject> CProcessingMethod::GetModifiedObject() {
    return CPELTPtr<IObject>(static_cast<IObject*>(static_cast<IModified*>(this)));
}

// ================================================================== state

void CProcessingMethod::ResetModified() {
    // The method's own flag goes last, so that whoever reacts to its change finds the parameters
    // and the script already reset.
    m_pParams->ResetModified();
    m_bScriptModified = false;
    SetModifiedFlag(false);
}

void CProcessingMethod::SetName(const std::string& name) {
    m_sName = name;
    SetModifiedFlag(true);
}

void CProcessingMethod::SetFilePath(const std::string& path) {
    m_sFilePath = path;
    // Going through SetName also marks the method modified, even if path and name are the same as
    // before.
    SetName(VEXA::KIV::GENERIC::CFileSpec(path).GetFilename());
}

void CProcessingMethod::SetParams(const boost::shared_ptr<IPKTOFMethodParams>& params) {
    if (!params)
        VEXA::PKMETHODPARAMS::ThrowNoMethodParams(__FILE__, __LINE__);
    // The pointer is stored, not cloned, so the caller and the method share the object. The
    // method's type stays as it was, whatever kind of parameters arrives.
    m_pParams = params;
    SetModifiedFlag(true);
}

// Raises the method's own flag only; the separate script flag is raised by
// SetMethodScriptModified.
void CProcessingMethod::SetScript(const std::string& script) {
    m_sScript = script;
    SetModifiedFlag(true);
}

void CProcessingMethod::SetMethodParamsModified() {
    // The flag is kept in the parameter object, which AreMethodParamsModified asks, so everyone
    // sharing that object sees it.
    m_pParams->SetModified();
    SetModifiedFlag(true);
}

void CProcessingMethod::SetMethodScriptModified() {
    m_bScriptModified = true;
    SetModifiedFlag(true);
}

// ================================================================== the file text

const std::string& CProcessingMethod::TypeText(int32_t type) {
    switch (type) {
    case eMethodTypeMS:
        return MethodConstants::s_sTypeMS;
    case eMethodTypeZOLTSegment:
        return MethodConstants::s_sTypeZOLTSegment;
    case eMethodTypeZOLT:
        return MethodConstants::s_sTypeZOLT;
    case eMethodTypeVrek:
        return MethodConstants::s_sTypeVREK;
    default:
        return MethodConstants::s_sTypeUnknown;
    }
}

// Neither name nor file path goes into the text; a reader has to get them from elsewhere, as
// FromFile does with SetFilePath. Modified flags are left alone, so producing the text does not
// count as saving.
std::string CProcessingMethod::GetXML() const {
    CXMLDocument document;
    CXMLElement root = document.CreateElement(MethodConstants::s_sMethod);
    root.AddAttribute(MethodConstants::s_sType, TypeText(m_eMethodType));
    root.AddAttribute(MethodConstants::s_sVersion, s_sXMLVersion);
    root.AddAttribute(MethodConstants::s_sCreator, PEAKORA_APPNAME);
    root.AddElement(m_pParams->ToXMLElement(document));
    CXMLElement script = document.CreateElement(MethodConstants::s_sScript);
    script.AddAttribute(MethodConstants::s_sLanguage, MethodConstants::s_sSaxBasic);
    // The wrapper has no CDATA operation; the sections go onto its node directly.
    platform::xml::Node scriptNode = script.GetNode();
    for (const std::string& section : ScriptSections(m_sScript))
        scriptNode.AppendChild(platform::xml::Document::CreateCDATASection(section));
    root.AddElement(script);
    document.AddElement(root);
    return document.GetXMLString();
}

// Both required elements are looked up before anything is assigned, so a text lacking either
// leaves the method as it was. The "type" attribute is not read: the method keeps its type, name
// and path.
void CProcessingMethod::SetXML(const std::string& xml) {
    CXMLDocument document;
    // A text that does not parse is read as an empty document: it has no "method".
    (void)document.SetXMLString(xml);
    CXMLElement root;
    if (!document.GetElement(MethodConstants::s_sMethod, root, 0))
        ThrowElementNotFound(MethodConstants::s_sMethod);
    CXMLElement parameters;
    if (!root.GetElement(MethodParamConstants::s_sMethodParameter, parameters, 0))
        ThrowElementNotFound(MethodParamConstants::s_sMethodParameter);
    m_pParams->FromXMLElement(parameters);
    CXMLElement script;
    // Assigned directly, without SetScript, so this line raises no modified flag. If the text has
    // no script element, the previous script stays.
    if (root.GetElement(MethodConstants::s_sScript, script, 0))
        m_sScript = ConvertLFToCRLF(script.GetText());
}

// ================================================================== factory

CPELTPtr<IMethodFactory> CPKMethodFactory::Create() {
    return CPELTPtr<IMethodFactory>(static_cast<IMethodFactory*>(new CPKMethodFactory()));
}

CPELTPtr<IObject> CPKMethodFactory::Clone() const {
    return CPELTPtr<IObject>(static_cast<IObject*>(new CPKMethodFactory(*this)));
}

// The eMethodType constants select the other overload by their enum type, so these calls do not
// come back here.
CPELTPtr<IMethod> CPKMethodFactory::CreateMethod(VEXA::PELT::_ESpectrumType spectrumType) {
    switch (spectrumType) {
    case VEXA::PELT::eMSSpectrum:
        return CreateMethod(eMethodTypeMS);
    case VEXA::PELT::eZoltSegmentSpectrum:
        return CreateMethod(eMethodTypeZOLTSegment);
    case VEXA::PELT::eZoltSpectrum:
        return CreateMethod(eMethodTypeZOLT);
    case VEXA::PELT::eVrekSpectrum:
        return CreateMethod(eMethodTypeVrek);
    default:
        return CreateMethod(eMethodTypeUnspecified);
    }
}

// The value is not checked here; the CProcessingMethod constructor gives unlisted types general
// parameters.
CPELTPtr<IMethod> CPKMethodFactory::CreateMethod(EMethodType methodType) {
    return CProcessingMethod::Create(methodType);
}

// The class's one virtual member: deleting a derived object through a base pointer runs the
// derived destructor as well.
CMSRecalibrationInfo::~CMSRecalibrationInfo() = default;

} // namespace VEXA::PEAKORA
