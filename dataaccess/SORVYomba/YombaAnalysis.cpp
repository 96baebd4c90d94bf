/*
 * Serves one acquisition folder as an analysis with a single spectrum collection, and hands
 * parameter descriptions to whatever reads or writes its spectra. The constructor loads the
 * description tables once, and GetVarTabOfCollection picks the table that goes to the collection
 * or spectrum factory. GetVarTabDescription instead reads the file again and wraps the result in a
 * CVarTabDescImpl. Public calls are bracketed by Begin and End: faults are recorded with CSORVLog
 * in between, and the return code is fetched at the end.
 */
#include "dataaccess/SORVYomba/YombaAnalysis.h"

#include <iterator>

#include <boost/make_shared.hpp>

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/ParameterConstants.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "dataaccess/SORVGeneric/YombaConstants.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"
#include "dataaccess/SORVYomba/YombaUtil.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaAnalysisImpl";

// Clears the code held by CSORVErrorHandler, so that End answers for this call and not for an
// earlier one. It has to come before anything that may record a fault.
CRetCode Begin() {
    CSORVErrorHandler::ClearReturnCode();
    return CRetCode();
}

CRetCode End() {
    return CSORVErrorHandler::GetReturnCode();
}

// The line comes from the caller because __LINE__ written here would give the same number for
// every operation.
void ReportNotImplemented(const char* operation, int32_t line) {
    CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_IMPLEMENTED, kSource, line,
                                           std::string("CYombaAnalysis::") + operation),
                     eLOG_ERROR);
}

// A name that stays one folder below the analysis: not empty, not "." or "..", no
// separator.
bool IsPlainFolderName(const std::string& name) {
    // Only the whole names "." and ".." are refused, so "run.1" passes, while "a/b" fails on its
    // separator.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("\\/") == std::string::npos;
}

} // namespace

// ---- construction ----

CYombaAnalysis::CYombaAnalysis(const std::string& path, const std::string& definitionFile,
                               const IPrivatSpecCollYM* collectionFactory,
                               const IPrivatSpecYM* spectrumFactory,
                               const IPrivatProxiesYM* proxyFactory)
    : m_sPath(path), m_sDefinitionFile(definitionFile), m_pCollectionFactory(collectionFactory),
      m_pSpectrumFactory(spectrumFactory), m_pProxyFactory(proxyFactory) {
    // Without a definition file the analysis still works: m_Descriptions stays empty and each
    // lookup gives a null table.
    if (m_sDefinitionFile.empty())
        return;
    try {
        DefinitionMap common;
        // A missing common section ends the loading quietly, with no tables and no warning; a
        // missing MS section below is treated as a parse error.
        if (!CYombaUtil::GetXMLParameterList(common, m_sDefinitionFile,
                                             ParameterConstants::s_sCOMMON_COLLECTION))
            return;
        // The MS table starts from a copy of the common entries, while common itself stays as it
        // is for the s_sZOLT_PAST_COLLECTION table.
        DefinitionMap ms = common;
        if (!CYombaUtil::GetXMLParameterList(ms, m_sDefinitionFile,
                                             ParameterConstants::s_sMS_COLLECTION))
            throw CXMLParseException(eFAULT_XML_DEFINITION, kSource, __LINE__,
                                     ErrorConstants::s_sXML_Base_Default);
        m_Descriptions[ParameterConstants::s_sMS_COLLECTION] =
            boost::make_shared<DefinitionMap>(ms);
        // Each kind gets a map object of its own, even where the content is the same as that of
        // the MS table.
        m_Descriptions[ParameterConstants::s_sZOLT_SEGMENT_COLLECTION] =
            boost::make_shared<DefinitionMap>(ms);
        m_Descriptions[ParameterConstants::s_sZOLT_PAST_COLLECTION] =
            boost::make_shared<DefinitionMap>(common);
        m_Descriptions[ParameterConstants::s_sVREK_COLLECTION] =
            boost::make_shared<DefinitionMap>(ms);
    } catch (const CXMLParseException&) {
        // A parse error does not leave the constructor. It leaves no tables at all, so a partly
        // filled set is never served.
        m_Descriptions.clear();
        CSORVLog::Record("yomba xml file could not be opened/parsed", eLOG_WARNING);
    }
}

DefinitionPtr CYombaAnalysis::GetVarTabOfCollection(eSPECTRUM_COLLECTION kind) const {
    if (m_Descriptions.empty())
        return {};
    // Points at one of the constant names, so choosing a key copies no string. TOF and ICR share
    // the MS table; eSC_PSD leads to the table built from the common section alone.
    const std::string* key = nullptr;
    switch (kind) {
    case eSC_TOF:
    case eSC_ICR:
        key = &ParameterConstants::s_sMS_COLLECTION;
        break;
    case eSC_ZOLT_SEGMENT:
        key = &ParameterConstants::s_sZOLT_SEGMENT_COLLECTION;
        break;
    case eSC_PSD:
        key = &ParameterConstants::s_sZOLT_PAST_COLLECTION;
        break;
    case eSC_VREK:
        key = &ParameterConstants::s_sVREK_COLLECTION;
        break;
    default:
        return {};
    }
    // A null pointer is a normal answer here, and both callers pass it on to their factory
    // unchecked.
    auto found = m_Descriptions.find(*key);
    return found == m_Descriptions.end() ? DefinitionPtr() : found->second;
}

// ---- READ::IAnalysis ----

CRetCode CYombaAnalysis::GetNumberOfCollections(int& count) const {
    Begin();
    // A fixed answer that does not look at the folder; it matches GetSpecCollection, which accepts
    // index 0 only.
    count = 1;
    return End();
}

CRetCode CYombaAnalysis::GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>& out,
                                           eINSTRUMENT_FAMILY) const {
    Begin();
    out.reset();
    ReportNotImplemented("GetSpecCollection", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetSpecCollection(boost::shared_ptr<const READ::ISpecCollection>& out,
                                           int index) const {
    Begin();
    if (index != 0) {
        // The folder holds exactly one collection: any other index names none.
        CSORVLog::Record(CSORVInvalidIndex(eFAULT_INVALID_SPECTRUM_INDEX, kSource, __LINE__,
                                           ErrorConstants::s_sSORV_InvalidIndex),
                         eLOG_ERROR);
        return End();
    }
    try {
        NumericPathSet folders;
        // Starts as eSC_NONE so that a discovery that determines no kind can be told apart below.
        eSPECTRUM_COLLECTION kind = eSC_NONE;
        CYombaUtil::GetPathOfCollection(folders, kind, m_sPath, 0);
        if (kind == eSC_NONE) {
            CSORVLog::Record(CSORVBaseException(eFAULT_UNKNOWN_SPECTRUM_KIND, kSource, __LINE__,
                                                "unknown spectrum collection"),
                             eLOG_WARNING);
            // Set before the table lookup, so the fallback also brings the MS descriptions; with
            // eSC_NONE the lookup would give null.
            kind = eSC_TOF;
        }
        DefinitionPtr definitions = GetVarTabOfCollection(kind);
        // The output is assigned as the last step, so an exception from discovery or lookup leaves
        // the caller's pointer as it was.
        out = m_pCollectionFactory->GetYMSpecCollection(folders, kind, definitions);
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaAnalysis::GetVarTabDescription(boost::shared_ptr<const READ::IVarTab>& out) const {
    Begin();
    try {
        DefinitionMap all;
        // The sections are read straight from the file and not taken from m_Descriptions, so the
        // result does not depend on what the constructor managed to load.
        if (!CYombaUtil::GetXMLParameterLists(all, m_sDefinitionFile,
                                              {ParameterConstants::s_sCOMMON_COLLECTION,
                                               ParameterConstants::s_sMS_COLLECTION,
                                               ParameterConstants::s_sZOLT_SEGMENT_COLLECTION,
                                               ParameterConstants::s_sVREK_COLLECTION}))
            throw CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__,
                                         "no parameter description available");
        out = boost::make_shared<CVarTabDescImpl>(boost::make_shared<const DefinitionMap>(all));
    } catch (const CSORVBaseException& fault) {
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaAnalysis::GetSample(boost::shared_ptr<const READ::ISample>& out) const {
    Begin();
    out.reset();
    ReportNotImplemented("GetSample", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetInstr(boost::shared_ptr<const READ::ISingleInstr>& out) const {
    Begin();
    out.reset();
    ReportNotImplemented("GetInstr", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetName(std::string& name) const {
    Begin();
    // The path doubles as the name. SetName does not change it.
    name = m_sPath;
    return End();
}

CRetCode CYombaAnalysis::GetSystemName(std::string& name) const {
    Begin();
    name.clear();
    ReportNotImplemented("GetSystemName", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetSystemID(int& id) const {
    Begin();
    // -1 stands for no system ID, so a caller that ignores the return code does not keep an old
    // number.
    id = -1;
    ReportNotImplemented("GetSystemID", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetDateTime(READ::CDateTimeTZI& time) const {
    Begin();
    time = READ::CDateTimeTZI();
    ReportNotImplemented("GetDateTime", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::GetOperatorName(std::string& name) const {
    Begin();
    name.clear();
    ReportNotImplemented("GetOperatorName", __LINE__);
    return End();
}

// ---- WRITE::IAnalysis ----

CRetCode CYombaAnalysis::SetName(const std::string&) {
    Begin();
    ReportNotImplemented("SetName", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::SetDateTime(const WRITE::CDateTimeTZI&) {
    Begin();
    ReportNotImplemented("SetDateTime", __LINE__);
    return End();
}

CRetCode CYombaAnalysis::AddSpectrum(boost::shared_ptr<WRITE::ISpectrum>& out,
                                     eSPECTRUM_COLLECTION kind, const CAny& name) {
    Begin();
    std::string folder;
    // The name has to come out of the CAny as a string; another content ends here, before a
    // spectrum is made, and leaves out unchanged.
    if (!name.GetValue(folder) || name.IsEmpty()) {
        CSORVLog::Record(CSORVNotImplException(eFAULT_NOT_AVAILABLE, kSource, __LINE__,
                                               ErrorConstants::s_sSORV_Warning_NotAvailable),
                         eLOG_ERROR);
        return End();
    }
    if (!IsPlainFolderName(folder)) {
        // The name becomes a folder below the analysis: it must not lead elsewhere.
        CSORVLog::Record(CSORVBaseException(eFAULT_NOT_AVAILABLE, kSource, __LINE__,
                                            "invalid spectrum name: " + folder),
                         eLOG_ERROR);
        return End();
    }
    // May be null for a kind without a table; the spectrum factory receives it as it is.
    DefinitionPtr definitions = GetVarTabOfCollection(kind);
    CYombaSpectrum* spectrum = m_pSpectrumFactory->GetYMSpectrum(
        m_sPath, folder, YombaConstants::s_s1, kind, eST_RAW, -1, definitions);
    out = m_pProxyFactory->GetYMWriteSpectrumProxy(spectrum);
    return End();
}

// ---- CVarTabDescImpl ----

CYombaAnalysis::CVarTabDescImpl::CVarTabDescImpl(DefinitionPtr definitions)
    : m_pDefinitions(std::move(definitions)) {
    // The test is on the member because the argument has already been moved from. Once it passes,
    // the other methods can use m_pDefinitions without checking it.
    if (!m_pDefinitions)
        throw CSORVBaseException(eFAULT_NULL_POINTER, kSource, __LINE__,
                                 "NULL pointer to parameter map");
}

CRetCode CYombaAnalysis::CVarTabDescImpl::GetNumberOfParameters(int& count) const {
    Begin();
    count = static_cast<int>(m_pDefinitions->size());
    return End();
}

// Common end of both GetParameter overloads. It relies on their Begin and calls End itself; entry
// points into the map that m_pDefinitions keeps alive.
CRetCode CYombaAnalysis::CVarTabDescImpl::Deliver(CParameter& out,
                                                  const DefinitionMap::value_type* entry) const {
    try {
        // The default is applied to a copy, so the stored description stays as read and each
        // request starts from the same state.
        DefinitionMap::value_type copy = *entry;
        CYombaUtil::SetParameterDefaults(copy);
        out = copy.second;
    } catch (const CSORVBaseException& fault) {
        out = CParameter();
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

CRetCode CYombaAnalysis::CVarTabDescImpl::GetParameter(CParameter& out, int index) const {
    Begin();
    // The sign is tested before the cast to the unsigned size. With 3 parameters, indexes 0 to 2
    // pass, while 3 and -1 give an empty parameter.
    if (index < 0 || static_cast<size_t>(index) >= m_pDefinitions->size()) {
        out = CParameter();
        CSORVLog::Record(CSORVInvalidIndex(eFAULT_INVALID_PARAMETER_INDEX, kSource, __LINE__,
                                           ErrorConstants::s_sSORV_InvalidIndex),
                         eLOG_WARNING);
        return End();
    }
    // A map has no direct access by position, so this walks index entries from the start; a name
    // lookup is cheaper on a large table.
    return Deliver(out, &*std::next(m_pDefinitions->begin(), index));
}

CRetCode CYombaAnalysis::CVarTabDescImpl::GetParameter(CParameter& out,
                                                       const std::string& name) const {
    Begin();
    auto found = m_pDefinitions->find(name);
    if (found == m_pDefinitions->end()) {
        out = CParameter();
        CSORVLog::Record(CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, name),
                         eLOG_WARNING);
        return End();
    }
    return Deliver(out, &*found);
}

CRetCode CYombaAnalysis::CVarTabDescImpl::GetEnum(std::string& text, int value,
                                                  const std::string& name) const {
    Begin();
    try {
        auto found = m_pDefinitions->find(name);
        if (found == m_pDefinitions->end())
            throw CSORVNotFoundException(eFAULT_NOT_FOUND, kSource, __LINE__, name);
        // Taken from the stored entry without applying defaults, since the value names are what is
        // needed. If names stays empty, any number ends as an invalid enum value.
        EnumMap names;
        found->second.GetValue(names);
        auto entry = names.find(value);
        if (entry == names.end())
            throw CSORVNotFoundException(eFAULT_NOT_CONVERTIBLE, kSource, __LINE__,
                                         "invalid enum value");
        text = entry->second;
    } catch (const CSORVBaseException& fault) {
        text.clear();
        CSORVLog::Record(fault, eLOG_WARNING);
    } catch (const std::exception& fault) {
        CSORVLog::Record(fault, eLOG_ERROR);
    }
    return End();
}

} // namespace VEXA::SORV::YOMBA
