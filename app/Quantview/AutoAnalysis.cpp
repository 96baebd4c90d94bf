/*
 * Answers automation calls on one open analysis: its name, its path and whether it has unsaved
 * changes. A call arrives through the member table or straight on an E_ method, and each of them
 * looks the analysis up again through the link before reading anything. The texts share one route
 * through the metadata, while the modified flag asks the analysis object itself. When the lookup
 * finds nothing, the client gets the deleted-object error and no value.
 */
#include "app/Quantview/AutoAnalysis.h"

namespace VEXA::PEAKORA {

using namespace platform::com;

namespace {
// An object that does not offer IModified counts as unmodified, as does a null pointer, since
// dynamic_cast then gives null.
bool IsModifiedObject(const VEXA::PELT::IObject* object) {
    const auto* modified = dynamic_cast<const VEXA::PELT::IModified*>(object);
    return modified && modified->IsModified();
}

// Runs a text getter and moves its string into the result without a copy. On failure the result
// stays as it was and only the code goes back.
template <class Worker> HRESULT GetText(Worker&& worker, Variant& result) {
    BSTR text = nullptr;
    const HRESULT hr = worker(&text);
    if (SUCCEEDED(hr)) {
        result.vt = VT_BSTR;
        result.bstrVal = text;
    }
    return hr;
}
} // namespace

const CAutomationTable<CSIAnalysis>& CSIAnalysis::Table() {
    using Self = CSIAnalysis;
    static const CAutomationTable<Self> table{
        Peakora::AnalysisDescription(),
        {
            {Peakora::DISPID_Analysis_Name, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetText([&](BSTR* p) { return self.E_get_Name(p); }, r);
             }},
            {Peakora::DISPID_Analysis_FullName, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetText([&](BSTR* p) { return self.E_get_FullName(p); }, r);
             }},
            {Peakora::DISPID_Analysis_Path, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetText([&](BSTR* p) { return self.E_get_Path(p); }, r);
             }},
            {Peakora::DISPID_Analysis_Modified, MemberKind::PropertyGet,
             [](Self& self, DispArgs&, Variant& r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 const HRESULT hr = self.E_get_Modified(&value);
                 // The result is filled only on success, so a failed call hands no made-up False
                 // to the client.
                 if (SUCCEEDED(hr))
                     r = Variant(value != VARIANT_FALSE);
                 return hr;
             }},
        }};
    return table;
}

CQuantviewDoc::AnalysisPtr CSIAnalysis::GetAnalysis() const {
    // The link is tested first because an invalidated one has a null document pointer, which the
    // lookup would dereference.
    if (!IsLinked())
        return {};
    return m_Link.m_pDoc->GetAnalysis(m_Link.m_nAnalysisPosition);
}

HRESULT CSIAnalysis::MetaText(BSTR* out,
                              bool (VEXA::PELT::IAnalysisMetaData::*get)(std::string&) const) {
    // The deleted check comes before the pointer check, so an unlinked object answers
    // IDS_AUTO_OBJECT_DELETED even when out is null.
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis || !analysis->GetMetaData())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!out)
        return E_POINTER;
    // The member pointer picks which metadata text is read. The string allocated from it belongs
    // to the caller.
    std::string text;
    (analysis->GetMetaData().Get()->*get)(text);
    *out = SysAllocStringUtf8(text);
    return S_OK;
}

HRESULT CSIAnalysis::E_get_Name(BSTR* pbstrName) {
    return MetaText(pbstrName, &VEXA::PELT::IAnalysisMetaData::GetName);
}

HRESULT CSIAnalysis::E_get_FullName(BSTR* pbstrFullName) {
    return MetaText(pbstrFullName, &VEXA::PELT::IAnalysisMetaData::GetPathName);
}

HRESULT CSIAnalysis::E_get_Path(BSTR* pbstrPath) {
    return MetaText(pbstrPath, &VEXA::PELT::IAnalysisMetaData::GetPathName);
}

HRESULT CSIAnalysis::E_get_Modified(VARIANT_BOOL* pVal) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!pVal)
        return E_POINTER;
    *pVal = IsModifiedObject(analysis.Get()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

} // namespace VEXA::PEAKORA
