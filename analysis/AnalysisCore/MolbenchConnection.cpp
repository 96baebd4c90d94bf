/*
 * Builds a search request from an analysis on disk and sends it to an automation server. Create
 * finds or starts the server; MascotSearch saves pending changes, derives the file paths from the
 * metadata, collects the search settings from the variable table, turns them into XML and makes
 * one dispatch call. The server is given file names and no data, so the analysis must be written
 * before the call. Missing parts of the analysis end the search with an exception before the
 * server is called.
 */
#include "analysis/AnalysisCore/MolbenchConnection.h"

#include "analysis/AnalysisCore/WriteAnalysis.h"
#include "analysis/objects/DateTime.h"
#include "analysis/objects/VarTab.h"
#include "app/support/PKException.h"
#include "app/support/RegistryIO.h"
#include "app/support/XMLDocument.h"
#include "platform/com/Activation.h"
#include "platform/crt/Format.h"

#include <cstdlib>

namespace VEXA::PEAKORA {

namespace com = platform::com;
using VEXA::PELT::CDateTime;
using VEXA::PELT::IModified;
using VEXA::PELT::ISpectrum;
using VEXA::PELT::ISpectrumCollection;
using VEXA::PELT::IVarTab;

const std::string _1R_SUBPATH = "pdata\\1";
const std::string _1R_FILENAME = "1r";
const std::string PEAKLIST_FILENAME = "peaklist.xml";
const std::string MOLBENCH_SEARCH_RESULT_EXTENSION = "tas";
// These names form the query as it is sent, so changing one changes what the server receives. The
// date is written as an attribute of the list; the others name elements.
const std::string XMLTAG_MB_QUERY_LIST = "query_list";
const std::string XMLTAG_MB_DATE = "date";
const std::string XMLTAG_MB_QUERY = "query";
const std::string XMLTAG_MB_FILENAMEXML = "FileNameXML";
const std::string XMLTAG_MB_FILENAME1R = "FileName1r";
const std::string XMLTAG_MB_SEARCHMETHOD = "SearchMethod";
const std::string XMLTAG_MB_CHIPONTARVO = "ChipOnTarvo";
const std::string XMLTAG_MB_POSONTARVO = "PosOnTarvo";
const std::string XMLTAG_MB_EXPNO = "ExpNo";
const std::string XMLTAG_MB_RESULTTASKNAME = "ResultTaskName";

namespace {

constexpr const char* kSourceFile = "MolbenchConnection.cpp";

[[noreturn]] void ThrowInternalError() {
    throw CPKException(PKMessageCode(0xC8200004u), 3, "", "", "", "", "");
}

[[noreturn]] void ThrowInvalidObject(const char* object, int line) {
    throw CPKException(PKMessageCode(0xC82000B4u), 3, object, kSourceFile, "", "", line);
}

// The leading number of a text, as atoi reads it.
int LeadingNumber(const std::string& text) {
    return std::atoi(text.c_str());
}

// Keeps a target name inside the folder it is put in.
std::string FileNameOnly(std::string name) {
    // Separators go first, then the dots: "..\a" becomes ".._a" and then "___a". The replacement
    // holds no dot, so the second loop moves forward and ends.
    for (char& c : name)
        if (c == '\\' || c == '/' || c == ':')
            c = '_';
    for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at))
        name.replace(at, 2, "__");
    return name;
}

CXMLElement CreateQuery(CXMLDocument& document, const CMolbenchConnection::CMolbenchInfo& info) {
    CXMLElement query = document.CreateElement(XMLTAG_MB_QUERY);
    query.AddElement(XMLTAG_MB_FILENAMEXML, info.m_sPeakListFileName);
    query.AddElement(XMLTAG_MB_FILENAME1R, info.m_s1RFileName);
    query.AddElement(XMLTAG_MB_SEARCHMETHOD, info.m_sSearchMethod);
    query.AddElement(XMLTAG_MB_CHIPONTARVO, info.m_sChipOnTarvo);
    query.AddElement(XMLTAG_MB_POSONTARVO, info.m_sPosOnTarvo);
    query.AddElement(XMLTAG_MB_EXPNO, info.m_sExpNo);
    query.AddElement(XMLTAG_MB_RESULTTASKNAME, info.m_sResultTaskName);
    return query;
}

CXMLElement CreateQueryList(CXMLDocument& document,
                            const CMolbenchConnection::CMolbenchInfo& info) {
    CXMLElement list = document.CreateElement(XMLTAG_MB_QUERY_LIST);
    std::string now;
    CDateTime::CreateNowUTC()->ToString(now);
    list.AddAttribute(XMLTAG_MB_DATE, now);
    list.AddElement(CreateQuery(document, info));
    return list;
}

bool IsTrue(const com::VARIANT& answer) {
    // A COM true is -1, so the flag is compared with VARIANT_FALSE and not with 1. The integer
    // types count as true when not zero; an empty answer, a text or another type counts as false.
    switch (answer.vt) {
    case com::VT_BOOL:
        return answer.boolVal != com::VARIANT_FALSE;
    case com::VT_I2:
        return answer.iVal != 0;
    case com::VT_I4:
        return answer.lVal != 0;
    case com::VT_UI4:
        return answer.ulVal != 0;
    case com::VT_UI1:
        return answer.bVal != 0;
    default:
        return false;
    }
}

} // namespace

CPELTPtr<IMolbenchConnection> CMolbenchConnection::Create() {
    com::ComPtr<com::IDispatch> server;
    // A running server is preferred, so that a search joins the program already open; the pointer
    // is emptied before the second attempt fills it again.
    if (com::Failed(com::GetActiveObject(CLSID_MascotServer, server)) || !server) {
        server.Reset();
        if (com::Failed(com::CoCreateInstance(CLSID_MascotServer, com::CLSCTX_ALL, server)) ||
            !server)
            return nullptr;
    }
    return CPELTPtr<IMolbenchConnection>(
        static_cast<IMolbenchConnection*>(new CMolbenchConnection(std::move(server))));
}

CPELTPtr<IObject> CMolbenchConnection::Clone() const {
    return CPELTPtr<IObject>(static_cast<IObject*>(new CMolbenchConnection(*this)));
}

bool CMolbenchConnection::MascotSearch(CPELTPtr<IAnalysis> analysis) const {
    if (!m_pServer || !analysis)
        ThrowInternalError();
    // Saving comes first because the query names files in the analysis folder, and the server
    // would otherwise work from their former content. An analysis without the IModified interface
    // is not saved here.
    if (const CPELTPtr<IModified> modified(analysis); modified && modified->IsModified())
        CWriteAnalysis::ToFile(analysis);

    if (!analysis->GetMetaData())
        ThrowInvalidObject("AnalysisMetaData", __LINE__);
    std::string folder;
    analysis->GetMetaData()->GetPathName(folder);

    CPELTPtr<ISpectrumCollection> results;
    analysis->GetResultSpectra(results);
    if (!results || results->GetSize() == 0)
        ThrowInternalError();
    const CPELTPtr<ISpectrum> spectrum = results->GetItem(0);
    if (!spectrum)
        ThrowInvalidObject("Spectrum", __LINE__);
    if (!spectrum->GetMetaData())
        ThrowInvalidObject("SpectrumMetaData", __LINE__);
    std::string name;
    spectrum->GetMetaData()->GetName(name);

    // For the folder "D:\run" and the spectrum name "A1" this gives "D:\run\A1\pdata\1\1r". The
    // peak list path keeps everything up to the last backslash and becomes
    // "D:\run\A1\pdata\1\peaklist.xml".
    const std::string processed = folder + "\\" + name + "\\" + _1R_SUBPATH + "\\" + _1R_FILENAME;
    const std::string peakList = processed.substr(0, processed.rfind('\\') + 1) + PEAKLIST_FILENAME;

    const CPELTPtr<IVarTab>& table = spectrum->GetVarTab();
    if (!table)
        ThrowInternalError();
    // What each getter leaves is taken, known or not: an empty text, experiment 1.
    CMolbenchInfo info;
    info.m_sPeakListFileName = peakList;
    info.m_s1RFileName = processed;
    table->GetMolbenchMethodName(info.m_sSearchMethod);
    table->GetChipNoName(info.m_sChipOnTarvo);
    table->GetPatchNoName(info.m_sPosOnTarvo);
    int experiment = 1;
    table->GetExpNo(experiment);
    info.m_sExpNo = platform::crt::Format("%d", experiment);
    std::string target;
    table->GetTargetName(target);
    info.m_sResultTaskName = GetSearchResultFullName(target);

    const std::string query = CreateMascotSearchXMLString(info);
    com::Variant answer;
    com::EXCEPINFO failure{};
    const com::HRESULT hr =
        com::DispCall(m_pServer.Get(), DISPID_SetXMLData, {com::Variant(query)}, &answer, &failure);
    if (com::Failed(hr)) {
        // The texts are copied before ClearExcepInfo releases the strings they come from. When the
        // call failed with DISP_E_EXCEPTION, the server's own code tells more than that general
        // result and is reported instead, unless it is 0.
        const std::string description = com::BstrToUtf8(failure.bstrDescription);
        const std::string source = com::BstrToUtf8(failure.bstrSource);
        const com::HRESULT code =
            hr == com::DISP_E_EXCEPTION && failure.scode != 0 ? failure.scode : hr;
        com::ClearExcepInfo(&failure);
        com::IssueError(code, description, source);
    }
    return IsTrue(answer);
}

std::string CMolbenchConnection::CreateMascotSearchXMLString(const CMolbenchInfo& info) {
    CXMLDocument document;
    document.AddElement(CreateQueryList(document, info));
    return document.GetXMLString();
}

std::string CMolbenchConnection::GetSearchResultFullName(const std::string& targetName) {
    std::string name = targetName;
    // A name like "T_12_3_45" is split at its first two underscores after the prefix and padded to
    // "0000012.0000003.0000000045". Missing parts count as 0, so "T_12" gives
    // "0000012.0000000.0000000000". The size test protects the access to the second character.
    if (name.size() > 1 && (name[0] == 'T' || name[0] == 't') && name[1] == '_') {
        const std::string rest = name.substr(2);
        const size_t first = rest.find('_');
        const size_t second =
            first == std::string::npos ? std::string::npos : rest.find('_', first + 1);
        const std::string a = rest.substr(0, first);
        const std::string b =
            first == std::string::npos
                ? ""
                : rest.substr(first + 1,
                              second == std::string::npos ? std::string::npos : second - first - 1);
        const std::string c = second == std::string::npos ? "" : rest.substr(second + 1);
        name = platform::crt::Format("%07d.%07d.%010d", LeadingNumber(a), LeadingNumber(b),
                                     LeadingNumber(c));
    } else {
        // Only this branch needs the cleaning, since the other one builds the name from formatted
        // numbers and points.
        name = FileNameOnly(name);
    }
    std::string folder = CRegistryIO::GetBatchrunRunLocation();
    // Without a configured folder no backslash is added, and the result is a bare file name.
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    return folder + name + "." + MOLBENCH_SEARCH_RESULT_EXTENSION;
}

} // namespace VEXA::PEAKORA
