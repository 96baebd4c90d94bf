/*
 * Answers automation calls on one spectrum without keeping the spectrum itself: the object holds a
 * document pointer and a position key and looks the spectrum up at each call. The dispatch table
 * unpacks the arguments and calls an E_ member, which does its work inside OnSpectrum; that
 * resolves the key or reports the object as deleted. After a change of colour, enabled state or
 * result choice the document redraws the analysis, while selection goes through the analysis list
 * of the main window. The mass list and the parameters are child objects that this object holds,
 * and updates and unlinks are passed on to them.
 */
#include "app/Quantview/automation/AutoSpectrum.h"

#include "app/Quantview/automation/AutoApplication.h"
#include "app/Quantview/automation/AutoMassList.h"
#include "app/Quantview/automation/AutoParameters.h"
#include "app/Quantview/automation/AutoSpectra.h"
#include "app/Quantview/frame/MainFrm.h"

#include "analysis/AnalysisCore/ColorObject.h"
#include "platform/ui/Application.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;
using SpectrumPtr = CQuantviewDoc::SpectrumPtr;
using AnalysisPtr = CQuantviewDoc::AnalysisPtr;

namespace {

// The analysis list of the application's main window, or null without one.
CAnalysisListBar* MainAnalysisList() {
    // The application object's frame is preferred. Without one the main window is tried, and the
    // cast gives null when that is some other kind of window, so callers must be ready for null.
    CMainFrame* frame = CSIApplication::ms_pcSIApplication
                            ? CSIApplication::ms_pcSIApplication->GetMainFrame()
                            : nullptr;
    if (!frame)
        frame = dynamic_cast<CMainFrame*>(platform::ui::AfxGetMainWnd());
    return frame ? &frame->GetAnalysisListBarWnd() : nullptr;
}

// These three adapters turn a getter with an out pointer into a dispatch result. The result is
// written only on success, so a failed call leaves it as it was; here any value other than
// VARIANT_FALSE becomes true.
template <class Worker> HRESULT GetBool(Worker&& worker, Variant& result) {
    VARIANT_BOOL value = VARIANT_FALSE;
    const HRESULT hr = worker(&value);
    if (SUCCEEDED(hr))
        result = Variant(value != VARIANT_FALSE);
    return hr;
}
template <class Worker> HRESULT GetLong(Worker&& worker, Variant& result) {
    int32_t value = 0;
    const HRESULT hr = worker(&value);
    if (SUCCEEDED(hr))
        result = Variant(value);
    return hr;
}
template <class Worker> HRESULT GetDouble(Worker&& worker, Variant& result) {
    double value = 0;
    const HRESULT hr = worker(&value);
    if (SUCCEEDED(hr))
        result = Variant(value);
    return hr;
}

} // namespace

// The pointer is compared and never followed, so it may belong to a document that is already gone.
// Null also comes back while there is no analyses object.
CQuantviewDoc* LiveAutomationDocument(CQuantviewDoc* doc) {
    const CSIAnalyses* analyses = CSIAnalyses::ms_pcSIAnalyses;
    return doc && analyses && analyses->GetDocument() == doc ? doc : nullptr;
}

// A property that can be read and written has two entries with the same DISPID, told apart by the
// member kind. The table is built at the first call and then shared by all spectrum objects.
const CAutomationTable<CSISpectrum>& CSISpectrum::Table() {
    using Self = CSISpectrum;
    using Peakora::SpectrumDispid;
    constexpr auto get = MemberKind::PropertyGet;
    constexpr auto put = MemberKind::PropertyPut;
    constexpr auto method = MemberKind::Method;
    static const CAutomationTable<Self> table{
        Peakora::SpectrumDescription(),
        {
            {Peakora::DISPID_Spectrum_Name, get,
             [](Self& self, DispArgs&, Variant& r) {
                 BSTR text = nullptr;
                 const HRESULT hr = self.E_get_Name(&text);
                 if (SUCCEEDED(hr)) {
                     // The string moves into the result without a copy, so it must not be freed
                     // here.
                     r.vt = VT_BSTR;
                     r.bstrVal = text;
                 }
                 return hr;
             }},
            {Peakora::DISPID_Spectrum_ParentSpectrum, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* parent = nullptr;
                 const HRESULT hr = self.E_get_ParentSpectrum(&parent);
                 // S_FALSE, the answer for a raw spectrum, counts as success too, so the result is
                 // then made from a null pointer.
                 if (SUCCEEDED(hr))
                     r = Variant(parent); // Nothing for a raw spectrum
                 // The getter hands out an added reference; it is given back once the result has
                 // been made. The other members that return an object follow the same pattern.
                 if (parent)
                     parent->Release();
                 return hr;
             }},
            {Peakora::DISPID_Spectrum_Color, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetLong([&](int32_t* p) { return self.E_get_Color(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_Color, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Color(a.I4(0)); }},
            {Peakora::DISPID_Spectrum_Enabled, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetBool([&](VARIANT_BOOL* p) { return self.E_get_Enabled(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_Enabled, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Enabled(a[0].boolVal); }},
            {Peakora::DISPID_Spectrum_Selected, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetBool([&](VARIANT_BOOL* p) { return self.E_get_Selected(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_Selected, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_Selected(a[0].boolVal); }},
            {Peakora::DISPID_Spectrum_ColorIndex, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetLong([&](int32_t* p) { return self.E_get_ColorIndex(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_ColorIndex, put,
             [](Self& self, DispArgs& a, Variant&) { return self.E_put_ColorIndex(a.I4(0)); }},
            {Peakora::DISPID_Spectrum_ResetColor, method,
             [](Self& self, DispArgs&, Variant&) { return self.E_ResetColor(); }},
            {Peakora::DISPID_Spectrum_IsRawSpectrum, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetBool([&](VARIANT_BOOL* p) { return self.E_get_IsRawSpectrum(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_IsResultSpectrum, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetBool([&](VARIANT_BOOL* p) { return self.E_get_IsResultSpectrum(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_IsResultSpectrum, put,
             [](Self& self, DispArgs& a, Variant&) {
                 // The value as it came: only -1 designates, 1 does not.
                 return self.E_put_IsResultSpectrum(a[0].boolVal);
             }},
            {Peakora::DISPID_Spectrum_MinimumX, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetDouble([&](double* p) { return self.E_get_MinimumX(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_MaximumX, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetDouble([&](double* p) { return self.E_get_MaximumX(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_SpectrumType, get,
             [](Self& self, DispArgs&, Variant& r) {
                 return GetLong([&](int32_t* p) { return self.E_get_SpectrumType(p); }, r);
             }},
            {Peakora::DISPID_Spectrum_MassList, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* list = nullptr;
                 const HRESULT hr = self.E_get_MassList(&list);
                 if (SUCCEEDED(hr))
                     r = Variant(list);
                 if (list)
                     list->Release();
                 return hr;
             }},
            {Peakora::DISPID_Spectrum_Export, method,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.E_Export(a.Utf8(0), a.I4(1), a.I4(2));
             }},
            {Peakora::DISPID_Spectrum_Process, method,
             [](Self& self, DispArgs& a, Variant& r) {
                 IDispatch* made = nullptr;
                 // The second argument is passed on as the variant it came in, so E_Process sees
                 // the type the client sent.
                 const HRESULT hr = self.E_Process(a.I4(0), a[1], &made);
                 if (SUCCEEDED(hr))
                     r = Variant(made);
                 if (made)
                     made->Release();
                 return hr;
             }},
            {Peakora::DISPID_Spectrum_Parameters, get,
             [](Self& self, DispArgs&, Variant& r) {
                 IDispatch* parameters = nullptr;
                 const HRESULT hr = self.E_get_Parameters(&parameters);
                 if (SUCCEEDED(hr))
                     r = Variant(parameters);
                 if (parameters)
                     parameters->Release();
                 return hr;
             }},
        }};
    return table;
}

// The lookup goes by position, so the answer is whatever spectrum stands at the key now, and it is
// empty when the document is no longer the live one.
CQuantviewDoc::SpectrumPtr CSISpectrum::GetSpectrum() const {
    CQuantviewDoc* doc = GetDoc();
    return doc ? doc->GetSpectrum(m_Link.m_Key) : CQuantviewDoc::SpectrumPtr();
}

CQuantviewDoc::AnalysisPtr CSISpectrum::GetAnalysis() const {
    CQuantviewDoc* doc = GetDoc();
    return doc ? doc->GetAnalysis(m_Link.m_Key) : CQuantviewDoc::AnalysisPtr();
}

// An object left linked after its spectrum went (a raw or result collection lets its
// dropped items go without unlinking them) ends up here too: it answers as deleted and
// never works on an empty spectrum.
bool CSISpectrum::Resolve(CQuantviewDoc::SpectrumPtr& spectrum,
                          CQuantviewDoc::AnalysisPtr& analysis) {
    spectrum = GetSpectrum();
    // The analysis is looked up only for a spectrum that was found; success means that both are
    // set, and callers use them without further tests.
    analysis = spectrum ? GetAnalysis() : CQuantviewDoc::AnalysisPtr();
    if (spectrum && analysis)
        return true;
    ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    return false;
}

// The two local pointers hold the spectrum and its analysis for as long as the body runs, so a
// body may start an update that changes the document. When the lookup fails, the body is not run
// and the error information is already set by Resolve; otherwise the body's own result is returned
// unchanged.
template <class Body> HRESULT CSISpectrum::OnSpectrum(Body&& body) {
    CQuantviewDoc::SpectrumPtr spectrum;
    CQuantviewDoc::AnalysisPtr analysis;
    if (!Resolve(spectrum, analysis))
        return E_FAIL;
    return body(spectrum, analysis);
}

// The document is looked up again instead of being passed in, so a redraw is skipped if it went
// away during the change.
void CSISpectrum::Redraw(const CQuantviewDoc::AnalysisPtr& analysis) {
    if (CQuantviewDoc* doc = GetDoc())
        doc->UpdateDisplay(analysis);
}

HRESULT CSISpectrum::E_get_Name(BSTR* pVal) {
    if (!pVal)
        return E_POINTER;
    *pVal = nullptr;
    // GetDoc cannot be null inside the body, because the spectrum was just found through it. On
    // failure the client's pointer stays null.
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        *pVal = SysAllocStringUtf8(GetDoc()->GetSpectrumText(spectrum));
        return S_OK;
    });
}

// A raw spectrum has no parent and answers S_FALSE with a null pointer, which is not an error. A
// parent whose automation object cannot be found is one.
HRESULT CSISpectrum::E_get_ParentSpectrum(IDispatch** ppISISpectrum) {
    if (!ppISISpectrum)
        return E_POINTER;
    *ppISISpectrum = nullptr;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        const CQuantviewDoc::SpectrumPtr& parent = spectrum->GetParentSpectrum();
        if (!parent)
            return S_FALSE;
        // The parent as the object the analysis's collections already hold for it.
        CSIApplication* application = CSIApplication::ms_pcSIApplication;
        CSIAnalysis* analysisObject =
            application ? application->GetAnalysisObject(analysis) : nullptr;
        if (!analysisObject)
            return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
        // The parent lies in the same analysis, so only the spectrum position differs: for a
        // spectrum with key (2, 3) whose parent stands at position 0 the key is (2, 0).
        const CDataDescriptor key(m_Link.m_Key.m_nAnalysisPosition,
                                  GetDoc()->GetSpectrumPosition(parent));
        CSISpectrum* found = analysisObject->GetSpectrumObject(key);
        if (!found)
            return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
        // The object found carries no added reference; QueryInterface adds the one that the client
        // must release.
        const HRESULT hr = found->QueryInterface(Peakora::IID_ISISpectrum,
                                                 reinterpret_cast<void**>(ppISISpectrum));
        return FAILED(hr) ? ReportError(IDS_AUTO_INVALID_OBJECT, hr) : S_OK;
    });
}

HRESULT CSISpectrum::E_get_Color(int32_t* pVal) {
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        // The conversion asks the spectrum for its colour interface and is empty when there is
        // none. Reading then gives 0, and the colour setters succeed without doing anything.
        const CPELTPtr<IColorObject> colour(spectrum);
        *pVal = colour ? static_cast<int32_t>(colour->GetColor()) : 0;
        return S_OK;
    });
}

HRESULT CSISpectrum::E_put_Color(int32_t newVal) {
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        const CPELTPtr<IColorObject> colour(spectrum);
        if (!colour)
            return S_OK;
        colour->SetColor(static_cast<COLORREF>(newVal)); // the nearest colour of the table
        Redraw(analysis);
        return S_OK;
    });
}

HRESULT CSISpectrum::E_get_Enabled(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        *pVal = spectrum->IsEnabled() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// Any value other than VARIANT_FALSE enables the spectrum, so a client's 1 works as well as -1.
// This differs from E_put_IsResultSpectrum.
HRESULT CSISpectrum::E_put_Enabled(VARIANT_BOOL newVal) {
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        spectrum->SetEnabled(newVal != VARIANT_FALSE);
        Redraw(analysis);
        return S_OK;
    });
}

HRESULT CSISpectrum::E_get_Selected(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    // The selection belongs to the list window, not to the spectrum, so it is asked for by key;
    // without a main window the answer is false. OnSpectrum is still needed, as it makes a deleted
    // spectrum answer with an error instead.
    return OnSpectrum([&](const SpectrumPtr&, const AnalysisPtr&) -> HRESULT {
        const CAnalysisListBar* list = MainAnalysisList();
        *pVal = list && list->IsSelected(m_Link.m_Key) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

// Acts only when the wanted state differs from the present one: setting true on a selected
// spectrum, or false on an unselected one, returns S_OK and leaves the list alone.
HRESULT CSISpectrum::E_put_Selected(VARIANT_BOOL newVal) {
    return OnSpectrum([&](const SpectrumPtr&, const AnalysisPtr&) -> HRESULT {
        const CAnalysisListBar* list = MainAnalysisList();
        const bool selected = list && list->IsSelected(m_Link.m_Key);
        const CDataDescriptor key = m_Link.m_Key; // the calls below run the update pass
        if (selected && newVal == VARIANT_FALSE)
            DeselectData(key);
        else if (!selected && newVal != VARIANT_FALSE)
            GetDoc()->SelectData(8, key); // as a control-click adds it
        return S_OK;
    });
}

void CSISpectrum::DeselectData(const CDataDescriptor& key) {
    if (CAnalysisListBar* list = MainAnalysisList()) {
        list->DeselectData(key);
        // The notification comes after the entry is deselected, so that whatever reacts to it
        // finds the new selection.
        list->SelectionChanged();
    }
}

// Clients count colours from 1, the colour table from 0: table index 0 is returned as 1. A
// spectrum without the colour interface gives 1 as well.
HRESULT CSISpectrum::E_get_ColorIndex(int32_t* pVal) {
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        const CPELTPtr<IColorObject> colour(spectrum);
        *pVal = static_cast<int32_t>(colour ? colour->GetColorIndex() : 0) + 1;
        return S_OK;
    });
}

HRESULT CSISpectrum::E_put_ColorIndex(int32_t newVal) {
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        const CPELTPtr<IColorObject> colour(spectrum);
        if (!colour)
            return S_OK;
        const CPELTPtr<IColorManager> manager = CColorManager::Create();
        // With 8 colours 1 to 8 pass, while 0 and 9 are refused. The test must come before the
        // subtraction below, where 0 would wrap round to 4294967295.
        if (newVal < 1 || static_cast<uint32_t>(newVal) > manager->GetNumColors())
            return ReportError(IDS_AUTO_INVALID_INDEX, E_FAIL);
        const uint32_t index = static_cast<uint32_t>(newVal) - 1;
        // The same colour again needs no redraw. The index alone does not decide this: a spectrum
        // that has no colour item yet must still be given one.
        if (colour->GetColorItem() && colour->GetColorIndex() == index)
            return S_OK;
        colour->SetColorItem(manager->GetColorItem(index));
        Redraw(analysis);
        return S_OK;
    });
}

HRESULT CSISpectrum::E_ResetColor() {
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        const CPELTPtr<IColorObject> colour(spectrum);
        if (!colour)
            return S_OK;
        // The old colour's use ends first, so it may come back as the least used one.
        colour->ResetColorItem();
        colour->SetColorItem(CColorManager::Create()->GetLineColorItem());
        Redraw(analysis);
        return S_OK;
    });
}

// Raw means having no parent, the same test by which CSISpectra::Source picks the raw spectra.
HRESULT CSISpectrum::E_get_IsRawSpectrum(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        *pVal = spectrum->GetParentSpectrum() ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    });
}

HRESULT CSISpectrum::E_get_IsResultSpectrum(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    // The analysis names the result spectrum that goes with this one, and the two are compared as
    // objects, so a spectrum with equal data does not count.
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        *pVal = analysis->GetResultSpectrum(spectrum).Get() == spectrum.Get() ? VARIANT_TRUE
                                                                              : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT CSISpectrum::E_put_IsResultSpectrum(VARIANT_BOOL newVal) {
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr& analysis) -> HRESULT {
        // Only VARIANT_TRUE (-1) designates; every other value, 1 included, takes the second
        // branch. That one resets only if this spectrum is the present result: if A1 is the result
        // and false is set on its sibling A2, the choice of A1 stays.
        if (newVal == VARIANT_TRUE)
            analysis->SetResultSpectrum(spectrum);
        else if (analysis->GetResultSpectrum(spectrum).Get() == spectrum.Get())
            analysis->ResetResultSpectrum(spectrum);
        Redraw(analysis);
        return S_OK;
    });
}

// One body for both ends of the x range. For a deleted object a null pointer therefore gives the
// deleted error and not E_POINTER. OnSpectrum still has to run after the link test, since a linked
// object may have lost its spectrum.
HRESULT CSISpectrum::GetMinMax(double* pVal, bool maximum) {
    // The link is tested before the pointer here.
    if (!IsLinked())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        const std::pair<double, double> range = spectrum->GetMinMaxX();
        *pVal = maximum ? range.second : range.first;
        return S_OK;
    });
}

HRESULT CSISpectrum::E_get_MinimumX(double* pVal) {
    return GetMinMax(pVal, false);
}
HRESULT CSISpectrum::E_get_MaximumX(double* pVal) {
    return GetMinMax(pVal, true);
}

HRESULT CSISpectrum::E_get_SpectrumType(int32_t* pVal) {
    if (!IsLinked())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!pVal)
        return E_POINTER;
    return OnSpectrum([&](const SpectrumPtr& spectrum, const AnalysisPtr&) -> HRESULT {
        // Types from pkMSSpectrum to pkVREKSpectrum, both included, are passed on as they are; a
        // value outside that range is reported as the general pkSpectrum.
        const int32_t type = spectrum->GetSpectrumType();
        *pVal = type >= Peakora::pkMSSpectrum && type <= Peakora::pkVREKSpectrum
                    ? type
                    : static_cast<int32_t>(Peakora::pkSpectrum);
        return S_OK;
    });
}

HRESULT CSISpectrum::E_get_MassList(IDispatch** ppISIMassList) {
    if (!ppISIMassList)
        return E_POINTER;
    *ppISIMassList = nullptr;
    return OnSpectrum([&](const SpectrumPtr&, const AnalysisPtr&) -> HRESULT {
        // The list is made at the first request and kept, so later calls hand out the same object.
        // If creation fails, the member stays null and the next call tries again.
        if (!m_pMassList) {
            ComPtr<CSIMassList> made;
            const HRESULT hr = CSIMassList::CreateInstance(made);
            if (FAILED(hr))
                return ReportError(IDS_AUTO_CREATE_OBJECT_FAILED, hr);
            // The list gets the same link as this object and so refers to the same position in the
            // document.
            made->LinkToObject(GetLinkObject());
            // Detach moves the creation reference into the plain member pointer; it is this
            // object's own and is given back in FinalRelease. The client's reference comes from
            // the QueryInterface below.
            m_pMassList = made.Detach();
        }
        return m_pMassList->QueryInterface(Peakora::IID_ISIMassList,
                                           reinterpret_cast<void**>(ppISIMassList));
    });
}

// Nothing of the spectrum is cached here that would need refreshing, so the update only goes on to
// the children that have been made.
void CSISpectrum::Update() {
    // An update may release the spectrum object: the children are held while they update.
    if (m_pMassList) {
        ComPtr<CSIMassList> held(m_pMassList);
        held->Update();
    }
    if (m_pParameters) {
        ComPtr<CSIAcquisitionParameters> held(m_pParameters);
        held->Update();
    }
}

// The children are cut off before this object's own link goes. Their references are kept, so the
// objects themselves last until FinalRelease or longer.
void CSISpectrum::UnlinkFromObject() {
    if (m_pMassList)
        m_pMassList->UnlinkFromObject();
    if (m_pParameters)
        m_pParameters->UnlinkFromObject();
    CComLinkedObject<CSISpectrumLink>::UnlinkFromObject();
}

void CSISpectrum::FinalRelease() {
    // The member is cleared before the list is touched, so nothing called from here can reach it
    // through this object again. Unlinking comes before the release because a client may still
    // hold the list and keep it alive after this object has gone.
    if (CSIMassList* list = std::exchange(m_pMassList, nullptr)) {
        list->UnlinkFromObject();
        list->Release();
    }
    if (CSIAcquisitionParameters* parameters = std::exchange(m_pParameters, nullptr))
        parameters->Release();
}

} // namespace VEXA::PEAKORA
