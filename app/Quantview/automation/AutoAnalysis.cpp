/*
 * Turns the calls an automation client makes on one open analysis into work on the document. The
 * dispatch table picks a member by dispatch id and kind of call, and the member finds the analysis
 * through the link, acts on it and answers with an HRESULT. Names and the title come from the
 * analysis's metadata, the selection from the main window's list, and the parent mass from the
 * analysis's items. The three cached spectra collections serve the client, the update pass and the
 * look-ups of spectrum objects, and they have to be unlinked while this object still holds them.
 */
#include "app/Quantview/automation/AutoAnalysis.h"

#include "app/Quantview/views/AnalysisListBar.h"

#include "analysis/objects/SpectrumKinds.h"

#include <cmath>

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;

namespace {

// Null both for a null object and for one without the interface, so a caller needs one test for
// the two cases.
const VEXA::PELT::IModified* ModifiedFacet(const VEXA::PELT::IObject* object) {
    return dynamic_cast<const VEXA::PELT::IModified*>(object);
}

// The main window's analysis list, or null while there is none.
CAnalysisListBar* AnalysisList() {
    IQuantviewFrame* frame = GetQuantviewFrame();
    // The cast also gives null when the frame has no list bar or has one of another type.
    return frame ? dynamic_cast<CAnalysisListBar*>(frame->GetAnalysisListBar()) : nullptr;
}

// Ownership of the string moves into the variant without a copy, so a caller must not free it
// afterwards. On failure the variant is left as it came.
HRESULT TextResult(HRESULT hr, BSTR text, Variant& result) {
    if (SUCCEEDED(hr)) {
        result.vt = VT_BSTR;
        result.bstrVal = text;
    }
    return hr;
}

// The comparison hands Variant a C++ bool instead of the raw VARIANT_BOOL, which is a 16-bit
// integer and could be stored as a number.
HRESULT BoolResult(HRESULT hr, VARIANT_BOOL value, Variant& result) {
    if (SUCCEEDED(hr))
        result = Variant(value != VARIANT_FALSE);
    return hr;
}

// Uses up the reference the member returned, on success and on failure. A failing member can still
// have made an object: E_Paste sets its output first and then returns the result of the script
// run, and without the release here that reference would leak. The variant is filled before the
// release, while the object is certain to be alive.
HRESULT ObjectResult(HRESULT hr, IDispatch* object, Variant& result) {
    if (SUCCEEDED(hr))
        result = Variant(object);
    if (object)
        object->Release();
    return hr;
}

// VARIANT_TRUE is -1, not 1, so a plain cast of true would give a value that clients comparing
// with VARIANT_TRUE do not recognise.
VARIANT_BOOL AsBool(bool value) {
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

// The table is a function-local static, built on the first call and shared by all objects of the
// class; the entries therefore capture nothing and get the object as self. A property that can be
// written has two entries under one id, told apart only by get or put, as with Title and Enabled.
const CAutomationTable<CSIAnalysis>& CSIAnalysis::Table() {
    using Self = CSIAnalysis;
    using namespace Peakora;
    constexpr auto get = MemberKind::PropertyGet;
    constexpr auto put = MemberKind::PropertyPut;
    constexpr auto method = MemberKind::Method;
    static const CAutomationTable<Self> table{
        AnalysisDescription(),
        {
            {DISPID_Analysis_Name, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_Name(&text);
                 return TextResult(hr, text, r);
             }},
            {DISPID_Analysis_FullName, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_FullName(&text);
                 return TextResult(hr, text, r);
             }},
            {DISPID_Analysis_Path, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_Path(&text);
                 return TextResult(hr, text, r);
             }},
            {DISPID_Analysis_Title, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_Title(&text);
                 return TextResult(hr, text, r);
             }},
            {DISPID_Analysis_Title, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Title(a.Bstr(0)); }},
            {DISPID_Analysis_Spectra, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* made = nullptr;
                 const HRESULT hr = self.E_get_Spectra(&made);
                 return ObjectResult(hr, made, r);
             }},
            {DISPID_Analysis_RawSpectra, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* made = nullptr;
                 const HRESULT hr = self.E_get_RawSpectra(&made);
                 return ObjectResult(hr, made, r);
             }},
            {DISPID_Analysis_ResultSpectra, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* made = nullptr;
                 const HRESULT hr = self.E_get_ResultSpectra(&made);
                 return ObjectResult(hr, made, r);
             }},
            {DISPID_Analysis_Enabled, get,
             [](Self& self, DispArgs&, Variant& r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 const HRESULT hr = self.E_get_Enabled(&value);
                 return BoolResult(hr, value, r);
             }},
            {DISPID_Analysis_Enabled, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Enabled(a[0].boolVal); }},
            {DISPID_Analysis_Selected, get,
             [](Self& self, DispArgs&, Variant& r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 const HRESULT hr = self.E_get_Selected(&value);
                 return BoolResult(hr, value, r);
             }},
            {DISPID_Analysis_Selected, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Selected(a[0].boolVal); }},
            {DISPID_Analysis_Modified, get,
             [](Self& self, DispArgs&, Variant& r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 const HRESULT hr = self.E_get_Modified(&value);
                 return BoolResult(hr, value, r);
             }},
            {DISPID_Analysis_ResetModified, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_ResetModified(); }},
            {DISPID_Analysis_ParentMass, get,
             [](Self& self, DispArgs&, Variant& r) {
                 double value = 0.0;
                 const HRESULT hr = self.E_get_ParentMass(&value);
                 // The number reaches the client only on success; otherwise the initial 0.0 would
                 // look like a real mass.
                 if (SUCCEEDED(hr))
                     r = Variant(value);
                 return hr;
             }},
            {DISPID_Analysis_ParentMass, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_ParentMass(a.R8(0)); }},
            {DISPID_Analysis_RunScript, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_RunScript(); }},
            {DISPID_Analysis_MascotSearch, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_MascotSearch(); }},
            {DISPID_Analysis_Close, method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_Close(a.I4(0)); }},
            {DISPID_Analysis_LoadMethod, method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_LoadMethod(a.Bstr(0)); }},
            {DISPID_Analysis_UndoAllProcessing, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_UndoAllProcessing(); }},
            {DISPID_Analysis_CopyCalibration, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_CopyCalibration(); }},
            {DISPID_Analysis_ReplaceCalibration, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_ReplaceCalibration(); }},
            {DISPID_Analysis_ApplyCalibration, method,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.E_ApplyCalibration(a.Dispatch(0));
             }},
            {DISPID_Analysis_Paste, method,
             [](Self& self, DispArgs& a, Variant& r) {
                 // Paste is a method that answers with an object, so it goes through ObjectResult
                 // like the collection getters.
                 IDispatch* made = nullptr;
                 const HRESULT hr = self.E_Paste(a.Bstr(0), &made);
                 return ObjectResult(hr, made, r);
             }},
            {DISPID_Analysis_Save, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_Save(); }},
            {DISPID_Analysis_SendToCarrowhold, method,
             [](Self& self, DispArgs& a, Variant& r) {
                 BSTR answer = nullptr;
                 const HRESULT hr = self.E_SendToCarrowhold(a.Bstr(0), &answer);
                 return TextResult(hr, answer, r);
             }},
        }};
    return table;
}

// ---------------------------------------------------------------- links and look-ups

CQuantviewDoc::AnalysisPtr CSIAnalysis::GetAnalysis() const {
    if (!IsLinked())
        return {};
    // The position is the analysis's creation number, not an index into the open ones, so closing
    // another analysis does not make this link point elsewhere. The result is empty once the
    // document no longer has that number.
    return m_Link.m_pDoc->GetAnalysis(m_Link.m_nAnalysisPosition);
}

CPELTPtr<VEXA::PELT::IAnalysisMetaData> CSIAnalysis::GetAnalysisMetaData() const {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    return analysis ? analysis->GetMetaData() : CPELTPtr<VEXA::PELT::IAnalysisMetaData>();
}

// Only collections a client or a look-up has already asked for are updated; the pass creates none.
void CSIAnalysis::Update() {
    // An update may run nested calls that let go of this object's collections: each one
    // is held while it updates.
    for (ComPtr<CSISpectra> collection : {m_pSpectra, m_pRawSpectra, m_pResultSpectra})
        if (collection)
            collection->Update();
}

// The collections go with the object: a client holding one of them, or one of their
// spectra, is told that it was deleted instead of reaching a closed analysis.
void CSIAnalysis::UnlinkFromObject() {
    // The list holds its own references, so a collection stays alive through its unlinking even if
    // this object's field is cleared meanwhile. The base class comes last because it invalidates
    // the link.
    for (ComPtr<CSISpectra> collection : {m_pSpectra, m_pRawSpectra, m_pResultSpectra})
        if (collection)
            collection->UnlinkFromObject();
    CComLinkedObject<CSIAnalysisLink>::UnlinkFromObject();
}

// Drops only this object's own references. A collection that a client still holds lives on until
// the client releases it.
void CSIAnalysis::FinalRelease() {
    m_pSpectra.Reset();
    m_pRawSpectra.Reset();
    m_pResultSpectra.Reset();
}

// The key has to name this very analysis and a spectrum in it. With the link at position 3, a key
// for position 4 gives null before any collection is made.
CSISpectrum* CSIAnalysis::GetSpectrumObject(const CDataDescriptor& key) {
    if (!IsLinked() || key.m_nAnalysisPosition != m_Link.m_nAnalysisPosition ||
        !key.HasAnalysis() || !key.HasSpectrum())
        return nullptr;
    if (!m_pSpectra) {
        // Through the member, as a client would make it (traced while logging is on).
        IDispatch* made = nullptr;
        Wrap(Table().TraceOf(Peakora::DISPID_Analysis_Spectra, MemberKind::PropertyGet),
             [&] { return E_get_Spectra(&made); });
        // The getter returned a reference for a client. There is none here, and m_pSpectra keeps
        // the collection alive without it.
        if (made)
            made->Release();
        // The getter may have failed, in which case the field is still empty.
        if (!m_pSpectra)
            return nullptr;
    }
    // Spectra is searched first; the raw and result collections take part only if they already
    // exist. The pointer found is borrowed, so a caller that keeps it must add a reference.
    for (CSISpectra* collection : {m_pSpectra.Get(), m_pRawSpectra.Get(), m_pResultSpectra.Get()})
        if (collection)
            if (CSISpectrum* found = collection->GetSpectrumObject(key))
                return found;
    return nullptr;
}

// Makes no collection, unlike the look-up by key: a pointer a client holds can only match an
// object in a collection that already exists.
CSISpectrum* CSIAnalysis::GetSpectrumObject(IUnknown* spectrum) {
    if (!IsLinked() || !spectrum)
        return nullptr;
    for (CSISpectra* collection : {m_pSpectra.Get(), m_pRawSpectra.Get(), m_pResultSpectra.Get()})
        if (collection)
            if (CSISpectrum* found = collection->GetSpectrumObject(spectrum))
                return found;
    return nullptr;
}

// ---------------------------------------------------------------- spectra collections

HRESULT CSIAnalysis::GetSpectraCollection(ComPtr<CSISpectra>& field, ESpectraKind kind,
                                          IDispatch** out) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Checked on each call, even when the collection is cached, so that a closed analysis does not
    // hand out its old collection.
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!field) {
        // Built in a local and moved into the field only on success. After a failure the field
        // stays empty and the next call tries again.
        ComPtr<CSISpectra> made;
        if (FAILED(CreateSpectraCollection(m_Link.m_pDoc, m_Link.m_nAnalysisPosition, kind, made)))
            return ReportError(IDS_AUTO_CREATE_OBJECT_FAILED, E_FAIL);
        field = std::move(made);
    }
    // QueryInterface adds the reference the caller receives; the one in the field remains this
    // object's own.
    const HRESULT hr =
        field->QueryInterface(Peakora::IID_ISISpectra, reinterpret_cast<void**>(out));
    return FAILED(hr) ? ReportError(IDS_AUTO_INVALID_OBJECT, hr) : S_OK;
}

HRESULT CSIAnalysis::E_get_Spectra(IDispatch** ppISISpectra) {
    return GetSpectraCollection(m_pSpectra, ESpectraKind::All, ppISISpectra);
}

HRESULT CSIAnalysis::E_get_RawSpectra(IDispatch** ppISISpectra) {
    return GetSpectraCollection(m_pRawSpectra, ESpectraKind::Raw, ppISISpectra);
}

HRESULT CSIAnalysis::E_get_ResultSpectra(IDispatch** ppISISpectra) {
    return GetSpectraCollection(m_pResultSpectra, ESpectraKind::Result, ppISISpectra);
}

// ---------------------------------------------------------------- names and title

HRESULT CSIAnalysis::MetaText(BSTR* out,
                              bool (VEXA::PELT::IAnalysisMetaData::*get)(std::string&) const) {
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The metadata pointer is held in a local for the whole call, and an empty one stands for a
    // closed analysis.
    const CPELTPtr<VEXA::PELT::IAnalysisMetaData> meta = GetAnalysisMetaData();
    if (!meta)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Starts empty, so a getter that supplies nothing gives the client an empty string and S_OK.
    std::string text;
    (meta.Get()->*get)(text);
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

HRESULT CSIAnalysis::E_get_Title(BSTR* pbstrName) {
    return MetaText(pbstrName, &VEXA::PELT::IAnalysisMetaData::GetTitle);
}

HRESULT CSIAnalysis::E_put_Title(BSTR newVal) {
    const CPELTPtr<VEXA::PELT::IAnalysisMetaData> meta = GetAnalysisMetaData();
    if (!meta)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Counted in characters as the client wrote them, not in bytes of their encoding.
    if (SysStringLen(newVal) > Peakora::MAX_TITLE_LENGTH)
        return ReportErrorFormat(IDS_AUTO_INVALID_TITLE_LENGTH, E_FAIL,
                                 static_cast<int>(Peakora::MAX_TITLE_LENGTH));
    // A title of exactly MAX_TITLE_LENGTH characters gets here, as does a null BSTR, whose length
    // counts as 0.
    meta->SetTitle(BstrToUtf8(newVal));
    // The document's title is set again from the selected analysis, which need not be the one just
    // renamed.
    CQuantviewDoc* doc = m_Link.m_pDoc;
    doc->SetTitle(CPELTPtr<IPKAnalysis>(doc->GetSelectedAnalysis()));
    return S_OK;
}

// ---------------------------------------------------------------- enabled and selected

HRESULT CSIAnalysis::E_get_Enabled(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    *pVal = AsBool(analysis->IsEnabled());
    return S_OK;
}

HRESULT CSIAnalysis::E_put_Enabled(VARIANT_BOOL newVal) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Any non-zero value counts as true, so a client passing 1 instead of -1 is understood.
    const bool wanted = newVal != VARIANT_FALSE;
    // The document is called only for a real change; setting the present state again succeeds
    // without any work.
    if (analysis->IsEnabled() != wanted)
        m_Link.m_pDoc->EnableAnalysis(CDataDescriptor(m_Link.m_nAnalysisPosition), wanted, true);
    return S_OK;
}

// Compares creation numbers, so position must come from a link and not from a place in the list.
bool CSIAnalysis::IsAnalysisSelected(uint32_t position) const {
    CAnalysisListBar* list = AnalysisList();
    if (!list)
        return false;
    CDataDescriptorArray keys;
    list->GetAllSelectedAnalyses(keys);
    for (int i = 0; i < keys.GetSize(); ++i)
        if (keys[i].m_nAnalysisPosition == position)
            return true;
    return false;
}

// The node and its selected spectra leave the selection: with a spectrum left selected
// the analysis would still read as selected.
void CSIAnalysis::DeselectAnalysis(uint32_t position) {
    CAnalysisListBar* list = AnalysisList();
    if (!list)
        return;
    list->DeselectAnalysis(position);
    CDataDescriptorArray spectra;
    m_Link.m_pDoc->GetAllSpectrumDescriptors(position, spectra);
    for (int i = 0; i < spectra.GetSize(); ++i)
        list->DeselectData(spectra[i]);
    // Sent once, after the node and all its spectra have been taken out, so that listeners see the
    // finished selection and not the steps between.
    list->SelectionChanged();
}

HRESULT CSIAnalysis::E_get_Selected(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    *pVal = AsBool(IsAnalysisSelected(m_Link.m_nAnalysisPosition));
    return S_OK;
}

HRESULT CSIAnalysis::E_put_Selected(VARIANT_BOOL newVal) {
    if (!GetAnalysis())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Without the analysis list there is no selection to change: saying so beats a
    // success that did nothing.
    if (!AnalysisList())
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    const uint32_t position = m_Link.m_nAnalysisPosition;
    // Acts only when the wish differs from the present state. An analysis that is already selected
    // and is set to true gets no call, and neither does an unselected one set to false.
    const bool selected = IsAnalysisSelected(position);
    if (selected && newVal == VARIANT_FALSE)
        DeselectAnalysis(position);
    else if (!selected && newVal != VARIANT_FALSE)
        m_Link.m_pDoc->SelectData(8, CDataDescriptor(position));
    return S_OK;
}

// ---------------------------------------------------------------- modified

HRESULT CSIAnalysis::E_get_Modified(VARIANT_BOOL* pVal) {
    // The look-up comes before the pointer test, so a closed analysis reports its deletion even
    // when pVal is null.
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!pVal)
        return E_POINTER;
    // An analysis without the modified interface reads as not modified and is no error.
    const VEXA::PELT::IModified* modified = ModifiedFacet(analysis.Get());
    *pVal = AsBool(modified && modified->IsModified());
    return S_OK;
}

HRESULT CSIAnalysis::E_ResetModified() {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // Without the interface there is no flag to clear, and the call still succeeds, in line with
    // E_get_Modified answering false.
    if (auto* modified = dynamic_cast<VEXA::PELT::IModified*>(analysis.Get()))
        modified->ResetModified();
    return S_OK;
}

// ---------------------------------------------------------------- parent mass

HRESULT CSIAnalysis::E_get_ParentMass(double* pVal) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!pVal)
        return E_POINTER;
    // The first item with MS/MS parameters decides. With items {plain, MS/MS 500.0, MS/MS 700.0}
    // the answer is 500.0; with none, or with an empty analysis, the call ends in the error below.
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        if (const auto* msms =
                dynamic_cast<const VEXA::PELT::IMSMSParameter*>(analysis->GetItem(i).Get())) {
            *pVal = msms->GetParentMass();
            return S_OK;
        }
    return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
}

HRESULT CSIAnalysis::E_put_ParentMass(double newVal) {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    if (!analysis)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    // 1.0 is accepted and 0.5 refused. The test is made before any item is touched, so a refused
    // value changes nothing.
    if (!(newVal >= 1.0)) // NaN too
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 1);
    bool found = false;
    // Unlike the getter, this does not stop at the first match: each item with MS/MS parameters
    // gets the mass, so they all agree afterwards.
    for (uint32_t i = 0; i < analysis->GetSize(); ++i)
        if (auto* msms = dynamic_cast<VEXA::PELT::IMSMSParameter*>(analysis->GetItem(i).Get())) {
            msms->SetParentMass(newVal);
            found = true;
        }
    // Reached without a match only if no item was changed, so the error leaves the analysis as it
    // was.
    if (!found)
        return ReportError(IDS_AUTO_INVALID_ANALYSIS, E_FAIL);
    // Redrawn once, after the last item has its new mass.
    m_Link.m_pDoc->UpdateDisplay(analysis);
    return S_OK;
}

} // namespace VEXA::PEAKORA
