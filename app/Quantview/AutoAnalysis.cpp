#include "app/Quantview/AutoAnalysis.h"

#include "app/Quantview/AutoCommon.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using namespace AUTOMATION;

namespace {
bool IsModifiedObject(const VEXA::PELT::IObject* object) {
    const auto* modified = dynamic_cast<const VEXA::PELT::IModified*>(object);
    return modified && modified->IsModified();
}
} // namespace

const DispatchTable<CSIAnalysis>& CSIAnalysis::Table() {
    static const DispatchTable<CSIAnalysis> table{
        {0,
         "Name",
         MemberKind::PropertyGet,
         {},
         [](CSIAnalysis& self, DispArgs&, Variant& r) {
             BSTR text = nullptr;
             const HRESULT hr = self.get_Name(&text);
             r.vt = VT_BSTR;
             r.bstrVal = text;
             return hr;
         }},
        {1,
         "FullName",
         MemberKind::PropertyGet,
         {},
         [](CSIAnalysis& self, DispArgs&, Variant& r) {
             BSTR text = nullptr;
             const HRESULT hr = self.get_FullName(&text);
             r.vt = VT_BSTR;
             r.bstrVal = text;
             return hr;
         }},
        {10,
         "Modified",
         MemberKind::PropertyGet,
         {},
         [](CSIAnalysis& self, DispArgs&, Variant& r) {
             VARIANT_BOOL value = VARIANT_FALSE;
             const HRESULT hr = self.get_Modified(&value);
             r = Variant(value != VARIANT_FALSE);
             return hr;
         }},
    };
    return table;
}

HRESULT CSIAnalysis::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == ISIAnalysis::kIid ? S_OK : S_FALSE;
}

CQuantviewDoc::AnalysisPtr CSIAnalysis::GetAnalysis() const {
    if (!IsLinked())
        return {};
    return m_Link.m_pDoc->GetAnalysis(m_Link.m_nAnalysisPosition);
}

HRESULT CSIAnalysis::ReportError(uint32_t textId, HRESULT hr) const {
    return Report(CLSID_Analysis, ISIAnalysis::kIid, ErrorText(textId), hr);
}

HRESULT CSIAnalysis::get_Name(BSTR* name) {
    return RunMember(CLSID_Analysis, ISIAnalysis::kIid, "get_Name(BSTR* pbstrName)",
                     [&] { return E_get_Name(name); });
}

HRESULT CSIAnalysis::get_FullName(BSTR* name) {
    return RunMember(CLSID_Analysis, ISIAnalysis::kIid, "get_FullName(BSTR* pbstrFullName)",
                     [&] { return E_get_FullName(name); });
}

HRESULT CSIAnalysis::get_Modified(VARIANT_BOOL* modified) {
    return RunMember(CLSID_Analysis, ISIAnalysis::kIid, "get_Modified(VARIANT_BOOL *pVal)",
                     [&] { return E_get_Modified(modified); });
}

HRESULT CSIAnalysis::E_get_Name(BSTR* name) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis || !analysis->GetMetaData())
        return ReportError(kObjectDeleted, E_FAIL);
    if (!name)
        return E_POINTER;
    std::string text;
    analysis->GetMetaData()->GetName(text);
    PutBstr(name, text);
    return S_OK;
}

HRESULT CSIAnalysis::E_get_FullName(BSTR* name) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis || !analysis->GetMetaData())
        return ReportError(kObjectDeleted, E_FAIL);
    if (!name)
        return E_POINTER;
    std::string text;
    analysis->GetMetaData()->GetPathName(text);
    PutBstr(name, text);
    return S_OK;
}

HRESULT CSIAnalysis::E_get_Modified(VARIANT_BOOL* modified) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!modified)
        return E_POINTER;
    *modified = IsModifiedObject(analysis.Get()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace VEXA::PEAKORA
