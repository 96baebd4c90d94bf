#pragma once
// The hand-over of an analysis to the maker's spectrum-interpretation program, which
// runs a Mascot database search on it: the analysis is saved when it has changes, and
// the processed-spectrum file and peak-list file of its first result spectrum, with the
// search settings of that spectrum's variable table and the name of the result file
// expected, go to the program's server as one small XML query ("SetXMLData").
//
// The server is the running object of its class, else a new one created for any server
// context; when neither exists the connection is empty (Create answers null). The
// result file lies in the automation sequence folder whatever the target name holds:
// path separators and drive colons in it become "_", and ".." becomes "__".

#include "analysis/objects/SpectrumCollection.h"
#include "platform/com/Dispatch.h"

#include <string>

namespace VEXA::PEAKORA {

using VEXA::PELT::CPELT;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IAnalysis;
using VEXA::PELT::IObject;

extern const std::string _1R_SUBPATH;                      // "pdata\1"
extern const std::string _1R_FILENAME;                     // "1r"
extern const std::string PEAKLIST_FILENAME;                // "peaklist.xml"
extern const std::string MOLBENCH_SEARCH_RESULT_EXTENSION; // "tas"
extern const std::string XMLTAG_MB_QUERY_LIST;
extern const std::string XMLTAG_MB_DATE;
extern const std::string XMLTAG_MB_QUERY;
extern const std::string XMLTAG_MB_FILENAMEXML;
extern const std::string XMLTAG_MB_FILENAME1R;
extern const std::string XMLTAG_MB_SEARCHMETHOD;
extern const std::string XMLTAG_MB_CHIPONTARVO;
extern const std::string XMLTAG_MB_POSONTARVO;
extern const std::string XMLTAG_MB_EXPNO;
extern const std::string XMLTAG_MB_RESULTTASKNAME;

// The search server's class and the dispatch identifier of its one method used here.
inline constexpr platform::com::CLSID CLSID_MascotServer =
    platform::com::MakeGuid("E46AB3E2-EAD5-11D4-A3C1-00E0293CC5A7");
inline constexpr platform::com::DISPID DISPID_SetXMLData = 1;

class IMolbenchConnection : public IObject {
public:
    virtual bool MascotSearch(CPELTPtr<IAnalysis> analysis) const = 0;
};

class CMolbenchConnection : public CPELT, public IMolbenchConnection {
public:
    struct CMolbenchInfo {
        std::string m_sPeakListFileName;
        std::string m_s1RFileName;
        std::string m_sSearchMethod;
        std::string m_sChipOnTarvo;
        std::string m_sPosOnTarvo;
        std::string m_sExpNo;
        std::string m_sResultTaskName;
    };

    // Null when no server can be reached; no error is raised.
    static CPELTPtr<IMolbenchConnection> Create();
    // Shares the server object.
    CPELTPtr<IObject> Clone() const override;
    PELT_IMPLEMENT_REFCOUNT

    // True when the server accepted the query. CPKException 0xC8200004 for a null
    // analysis, no result spectra or no variable table, 0xC82000B4 for missing metadata
    // or a null spectrum; a failing call of the server raises platform::com::_com_error.
    bool MascotSearch(CPELTPtr<IAnalysis> analysis) const override;

    // The query document as text (UTF-8, declaring ISO8859-1).
    static std::string CreateMascotSearchXMLString(const CMolbenchInfo& info);
    // The folder of automation sequences, the (formatted) target name and ".tas".
    static std::string GetSearchResultFullName(const std::string& targetName);

protected:
    explicit CMolbenchConnection(platform::com::ComPtr<platform::com::IDispatch> server)
        : m_pServer(std::move(server)) {}
    CMolbenchConnection(const CMolbenchConnection&) = default;

private:
    platform::com::ComPtr<platform::com::IDispatch> m_pServer;
};

} // namespace VEXA::PEAKORA
