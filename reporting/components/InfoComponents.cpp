// The file-information component and the iterators.
#include "reporting/components/InfoComponents.h"
#include "reporting/components/QVReportComponentsApp.h"

#include <cstring>

namespace VEXA::PKREPORT {

using namespace platform::com;
using namespace PKReportIFaceLib;
using C = CFileInfoConstants;

// Offers a fixed list of file-information items, prints the chosen one and steps the server's
// iterators. The array order is the order in which SPGetItem offers the items. SPSetItems stores
// the selection, and SCGetText prints its label or sends its key, label and group to the server.
// The iterators share one Step method and differ only in the kind they pass.
const std::array<FileInfoItem, 12> Items{{
    {C::s_sName, "Analysis Name"},
    {C::s_sComment1, "Comment 1"},
    {C::s_sComment2, "Comment 2"},
    {C::s_sComment3, "Comment 3"},
    {C::s_sPathName, "File Name"},
    {C::s_sInstrumentName, "Instrument"},
    {C::s_sMethodName, "Method"},
    {C::s_sUserName, "User"},
    {C::s_sSampleName, "Sample"},
    {C::s_sTitle, "Title"},
    {C::s_sCountOfSpectra, "Count of Spectra"},
    {C::s_sDate, "Date"},
}};

namespace {
// Element 0 of a one-dimensional text array; false for anything else.
bool FirstText(const VARIANT& v, Bstr& out) {
    // The null test comes before SafeArrayGetDim, and masking off VT_ARRAY must leave exactly
    // VT_BSTR, so an array passed by reference is refused as well.
    if (!(v.vt & VT_ARRAY) || (v.vt & ~VT_ARRAY) != VT_BSTR || !v.parray ||
        SafeArrayGetDim(v.parray) != 1)
        return false;
    // Element 0 means the one at the lower bound, whatever its index. Bounds 0 to -1 describe an
    // empty array, which high < low turns away.
    int32_t low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(v.parray, 1, &low)) ||
        FAILED(SafeArrayGetUBound(v.parray, 1, &high)) || high < low)
        return false;
    BSTR text = nullptr;
    if (FAILED(SafeArrayGetElement(v.parray, &low, &text)))
        return false;
    // The element arrives as a copy of its own, so the Bstr takes it over and frees it later.
    out = Bstr::Attach(text);
    return true;
}
} // namespace

HRESULT CAnalysisInfo::SPGetNumItems(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(Items.size());
    return S_OK;
}

HRESULT CAnalysisInfo::SPGetItem(int32_t index, BSTR* key, BSTR* label, BSTR* group) {
    if (!key || !label || !group)
        return E_POINTER;
    if (index < 0 || static_cast<size_t>(index) >= Items.size())
        return E_INVALIDARG;
    const FileInfoItem& item = Items[static_cast<size_t>(index)];
    *key = SysAllocStringUtf8(item.key);
    *label = SysAllocStringUtf8(item.label);
    *group = SysAllocStringUtf8(s_szFileInfoGroup);
    return S_OK;
}

HRESULT CAnalysisInfo::SPSetItems(VARIANT keys, VARIANT labels, VARIANT groups) {
    // Read into locals first. If the keys and labels are good but the groups array is empty, the
    // else branch clears all three members instead of leaving a mixture.
    Bstr key, label, group;
    // The selection is taken whole or not at all.
    if ((keys.vt & VT_ARRAY) && (labels.vt & VT_ARRAY) && (groups.vt & VT_ARRAY) &&
        FirstText(keys, key) && FirstText(labels, label) && FirstText(groups, group)) {
        m_key = std::move(key);
        m_label = std::move(label);
        m_group = std::move(group);
    } else {
        m_key = nullptr;
        m_label = nullptr;
        m_group = nullptr;
    }
    return S_OK;
}

HRESULT CAnalysisInfo::SPAllowMultiSelection(char* allowed) {
    if (!allowed)
        return E_POINTER;
    *allowed = 0;
    return S_OK;
}

HRESULT CAnalysisInfo::SPGetSelectionPropertyName(BSTR* name) {
    if (!name)
        return E_POINTER;
    return E_NOTIMPL;
}

HRESULT CAnalysisInfo::SPShowNameValue(char* offered) {
    if (!offered)
        return E_POINTER;
    *offered = 1;
    return S_OK;
}

HRESULT CAnalysisInfo::SPSetNameValue(char showName) {
    m_showName = showName != 0;
    return S_OK;
}

// Name mode needs no server. In value mode the server's result is passed on unchanged, so a
// success code such as S_FALSE reaches the caller too.
HRESULT CAnalysisInfo::SCGetText(BSTR* text) {
    if (!text)
        return E_POINTER;
    if (m_showName) {
        *text = m_label.Copy();
        return S_OK;
    }
    ComPtr<IPKReportInterface> server;
    const HRESULT hr = theApp().GetPKReport(server);
    if (FAILED(hr))
        return hr;
    GetSingleParameter record;
    // Clears the padding and the fields not set below, so it has to precede the assignments.
    std::memset(&record, 0, sizeof record);
    record.nFlag = 0;
    record.eSingle = eSingleAnalysisInfo;
    // The record borrows the selection's texts for the call.
    record.param.parameter.bstrKey = m_key.Get();
    record.param.parameter.bstrName = m_label.Get();
    record.param.parameter.bstrGroup = m_group.Get();
    return server->GetSingle(record, text);
}

// Moves the server's own position, so what the next value request returns can depend on the steps
// made before it.
HRESULT CIteratorComponent::Step(EStep step, char* positioned) {
    if (!positioned)
        return E_POINTER;
    ComPtr<IPKReportInterface> server;
    HRESULT hr = theApp().GetPKReport(server);
    if (FAILED(hr))
        return hr;
    int32_t answer = 1;
    // The kind chosen in the constructor tells the server which position to move, and the step
    // says whether to start over or go on.
    hr = server->Iterate(IteratorParameter{m_kind, step}, &answer);
    *positioned = FAILED(hr) ? 0 : static_cast<char>(answer & 0xFF);
    return hr;
}

} // namespace VEXA::PKREPORT
