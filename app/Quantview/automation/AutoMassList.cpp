/*
 * Offers the peak list of a document's spectrum to automation clients as a collection of peak
 * objects. List and peak objects hold link records, and their calls first follow the link to the
 * live document and its spectrum, reporting a deleted object when that path ends. UpdateCollection
 * compares the document's peaks with the items and rebuilds the items only when they differ. The
 * editing methods change the document's peak list and redraw the analysis; the items come back in
 * step through UpdateCollection.
 */
#include "app/Quantview/automation/AutoMassList.h"

#include "analysis/AnalysisCore/MassControlListFile.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::IPeak;
using VEXA::PELT::IPeakList;

// ---------------------------------------------------------------- peak object

namespace {

// A value the peak lacks comes back as S_FALSE with an empty result.
template <HRESULT (CSIMassPeakInfo::*Worker)(double*)>
HRESULT Number(CSIMassPeakInfo& self, DispArgs&, Variant& r) {
    double value = 0;
    const HRESULT hr = (self.*Worker)(&value);
    // S_FALSE also counts as success, so a test with SUCCEEDED would hand out the 0 start value as
    // if the peak had it.
    if (hr == S_OK)
        r = Variant(value);
    return hr;
}

} // namespace

const CAutomationTable<CSIMassPeakInfo>& CSIMassPeakInfo::Table() {
    using Self = CSIMassPeakInfo;
    constexpr auto get = MemberKind::PropertyGet;
    static const CAutomationTable<Self> table{
        Peakora::MassPeakInfoDescription(),
        {
            {Peakora::DISPID_MassPeakInfo_Area, get, &Number<&Self::E_get_Area>},
            {Peakora::DISPID_MassPeakInfo_ChiSquare, get, &Number<&Self::E_get_ChiSquare>},
            {Peakora::DISPID_MassPeakInfo_QualityFactor, get, &Number<&Self::E_get_QualityFactor>},
            {Peakora::DISPID_MassPeakInfo_Intensity, get, &Number<&Self::E_get_Intensity>},
            {Peakora::DISPID_MassPeakInfo_MassToChargeValue, get,
             &Number<&Self::E_get_MassToChargeValue>},
            {Peakora::DISPID_MassPeakInfo_PeakWidth, get, &Number<&Self::E_get_PeakWidth>},
            {Peakora::DISPID_MassPeakInfo_RelativIntensity, get,
             &Number<&Self::E_get_RelativIntensity>},
            {Peakora::DISPID_MassPeakInfo_Resolution, get, &Number<&Self::E_get_Resolution>},
            {Peakora::DISPID_MassPeakInfo_SignalToNoiseRatio, get,
             &Number<&Self::E_get_SignalToNoiseRatio>},
            {Peakora::DISPID_MassPeakInfo_Background, get,
             [](Self& self, DispArgs&, Variant& r) {
                 VARIANT_BOOL value = VARIANT_FALSE;
                 const HRESULT hr = self.E_get_Background(&value);
                 // VARIANT_BOOL is a 16-bit integer with -1 for true; the comparison turns it into
                 // a bool, so the result is not built from a number.
                 if (SUCCEEDED(hr))
                     r = Variant(value != VARIANT_FALSE);
                 return hr;
             }},
        }};
    return table;
}

// The stored document pointer is used only after LiveAutomationDocument has answered for it. An
// unlinked record, a closed document and a missing spectrum all come back as an empty pointer.
CQuantviewDoc::SpectrumPtr CSIMassPeakInfo::GetSpectrum() const {
    CQuantviewDoc* doc = IsLinked() ? LiveAutomationDocument(m_Link.m_pDoc) : nullptr;
    return doc ? doc->GetSpectrum(m_Link.m_Key) : CQuantviewDoc::SpectrumPtr();
}

// Returns the link's peak without adding a reference, provided the spectrum still has a peak list;
// whether the peak is still in that list is not tested. On null the error information is already
// set, so callers just return E_FAIL.
IPeak* CSIMassPeakInfo::Resolve() {
    const CQuantviewDoc::SpectrumPtr spectrum = GetSpectrum();
    if (spectrum && spectrum->GetPeakList())
        return m_Link.m_pPeak.Get();
    ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    return nullptr;
}

// The shared path of the plain numeric properties, with the getter passed as a member pointer.
// pVal is written only together with S_OK; a value the peak lacks gives S_FALSE.
HRESULT CSIMassPeakInfo::GetValue(double* pVal, bool (IPeak::*getter)(double&) const) {
    if (!pVal)
        return E_POINTER;
    IPeak* peak = Resolve();
    if (!peak)
        return E_FAIL;
    double value = 0;
    if (!(peak->*getter)(value))
        return S_FALSE;
    *pVal = value;
    return S_OK;
}

HRESULT CSIMassPeakInfo::E_get_Area(double* pVal) {
    return GetValue(pVal, &IPeak::GetArea);
}
HRESULT CSIMassPeakInfo::E_get_ChiSquare(double* pVal) {
    return GetValue(pVal, &IPeak::GetChiSquare);
}
HRESULT CSIMassPeakInfo::E_get_QualityFactor(double* pVal) {
    return GetValue(pVal, &IPeak::GetGoodness);
}
HRESULT CSIMassPeakInfo::E_get_Intensity(double* pVal) {
    return GetValue(pVal, &IPeak::GetIntensity);
}
HRESULT CSIMassPeakInfo::E_get_MassToChargeValue(double* pVal) {
    return GetValue(pVal, &IPeak::GetMass);
}
HRESULT CSIMassPeakInfo::E_get_PeakWidth(double* pVal) {
    return GetValue(pVal, &IPeak::GetWidth);
}
HRESULT CSIMassPeakInfo::E_get_Resolution(double* pVal) {
    return GetValue(pVal, &IPeak::GetResolution);
}
HRESULT CSIMassPeakInfo::E_get_SignalToNoiseRatio(double* pVal) {
    return GetValue(pVal, &IPeak::GetSignalToNoiseRatio);
}

// Does not use GetValue because it also needs the list's maximum. An intensity of 250 with a
// maximum of 1000 gives 0.25; with a maximum of 0 it gives 250. The unchecked calls to GetSpectrum
// and GetPeakList rely on Resolve having just found both.
HRESULT CSIMassPeakInfo::E_get_RelativIntensity(double* pVal) {
    if (!pVal)
        return E_POINTER;
    IPeak* peak = Resolve();
    if (!peak)
        return E_FAIL;
    double intensity = 0;
    if (!peak->GetIntensity(intensity))
        return S_FALSE;
    // A fraction of the list's largest intensity; without a positive one, the
    // absolute intensity.
    const double highest = GetSpectrum()->GetPeakList()->GetMinMaxIntensity().second;
    *pVal = highest > 0 ? intensity / highest : intensity;
    return S_OK;
}

HRESULT CSIMassPeakInfo::E_get_Background(VARIANT_BOOL* pVal) {
    if (!pVal)
        return E_POINTER;
    IPeak* peak = Resolve();
    if (!peak)
        return E_FAIL;
    bool background = false;
    // The return value is not tested: if the getter leaves the flag alone, the answer is
    // VARIANT_FALSE with S_OK, not S_FALSE as for the numbers.
    peak->GetBackgroundFlag(background);
    *pVal = background ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---------------------------------------------------------------- mass list

const CAutomationTable<CSIMassList>& CSIMassList::Table() {
    using Self = CSIMassList;
    // The shared collection members check the link through BeforeCollectionMember; the methods
    // added here check it in ResolvePeakList.
    static const CAutomationTable<Self> table{
        Peakora::MassListDescription(),
        CollectionBindings({
            {Peakora::DISPID_MassList_Remove, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_Remove(a.I4(0)); }},
            {Peakora::DISPID_MassList_RemoveAll, MemberKind::Method,
             [](Self& self, DispArgs&, Variant&) { return self.E_RemoveAll(); }},
            {Peakora::DISPID_MassList_FilterBackgroundPeaks, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) {
                 return self.E_FilterBackgroundPeaks(a.Utf8(0));
             }},
            {Peakora::DISPID_MassList_RemoveBackgroundPeaks, MemberKind::Method,
             [](Self& self, DispArgs&, Variant&) { return self.E_RemoveBackgroundPeaks(); }},
        })};
    return table;
}

// The record must be stored first, because UpdateCollection builds the items from m_Link.
void CSIMassList::LinkToObject(const CSISpectrumLink& link) {
    CComLinkedObject<CSISpectrumLink>::LinkToObject(link);
    UpdateCollection();
}

// Dropping the items also unlinks them by the collection's default hook, so a peak object that a
// client still holds answers as deleted.
void CSIMassList::UnlinkFromObject() {
    ReleaseCollectionObjects();
    CComLinkedObject<CSISpectrumLink>::UnlinkFromObject();
}

// The items are raw pointers with one reference each, and the collection's destructor does not
// release them, so it has to happen here.
void CSIMassList::FinalRelease() {
    ReleaseCollectionObjects();
}

CQuantviewDoc::SpectrumPtr CSIMassList::GetSpectrum() const {
    CQuantviewDoc* doc = GetDoc();
    return doc ? doc->GetSpectrum(m_Link.m_Key) : CQuantviewDoc::SpectrumPtr();
}

// The same key finds both the spectrum and its analysis, so one link record serves both look-ups.
CQuantviewDoc::AnalysisPtr CSIMassList::GetAnalysis() const {
    CQuantviewDoc* doc = GetDoc();
    return doc ? doc->GetAnalysis(m_Link.m_Key) : CQuantviewDoc::AnalysisPtr();
}

// Tells whether the spectrum still exists and unlinks the list once it does not; only a new
// LinkToObject makes it valid again. After true, callers use GetSpectrum() without a null test.
bool CSIMassList::CheckLink() {
    if (IsLinked() && !GetSpectrum())
        UnlinkFromObject();
    return IsLinked();
}

// The result can be ignored: a lost link has emptied the collection, so Count gives 0 and Item
// reports an invalid index.
void CSIMassList::BeforeCollectionMember() {
    CheckLink();
}

void CSIMassList::UpdateCollection() {
    if (!CheckLink()) {
        // Needed for a link that was already invalid, where CheckLink returns false without
        // unlinking anything.
        ReleaseCollectionObjects();
        return;
    }
    const CPELTPtr<IPeakList> peaks = GetSpectrum()->GetPeakList();
    if (peaks && Unchanged(*peaks.Get()))
        return;
    std::vector<CSIMassPeakInfoLink> links;
    // A missing peak list counts as no peaks, and the empty vector of links then drops every item.
    const uint32_t size = peaks ? peaks->GetSize() : 0;
    links.reserve(size);
    for (uint32_t i = 0; i < size; ++i)
        links.emplace_back(m_Link.m_pDoc, m_Link.m_Key, peaks->GetItem(i));
    // Items are matched by position. If the second of peaks A, B, C is removed, the links are A,
    // C: the first item stays, the second is replaced by a new object for C, and the old third
    // item is dropped and unlinked.
    UpdateCollectionObjects(links);
}

// Compares the peak objects by identity and position, so a changed order counts as a change. New
// values inside the same peak do not, and need no rebuild, since the items read the peak at each
// call.
bool CSIMassList::Unchanged(const IPeakList& peaks) const {
    const ItemVector& items = Items();
    const uint32_t size = peaks.GetSize();
    // An empty list is not called unchanged; the caller then goes on to drop the items that are
    // left.
    if (size == 0 || items.size() != size)
        return false;
    for (uint32_t i = 0; i < size; ++i) {
        const CSIMassPeakInfo* item = items[i];
        // A null entry stands for an item that could not be created; answering false lets this
        // update try again.
        if (!item)
            return false;
        const CSIMassPeakInfoLink& link = item->Link();
        if (link.m_pPeak.Get() != peaks.GetItem(i).Get() || link.m_pDoc != m_Link.m_pDoc ||
            !(link.m_Key == m_Link.m_Key))
            return false;
    }
    return true;
}

void CSIMassList::Update() {
    // A peak object's own Update does nothing (it has nothing below it), so the pass
    // does not walk the items; each would cost two atomic counts per peak.
    UpdateCollection();
}

// Null means a lost link or a spectrum without a peak list. The error information is set by then,
// so callers only return E_FAIL.
CPELTPtr<IPeakList> CSIMassList::ResolvePeakList() {
    CPELTPtr<IPeakList> peaks;
    if (CheckLink())
        peaks = GetSpectrum()->GetPeakList();
    if (!peaks)
        ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    return peaks;
}

void CSIMassList::Redraw() {
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis(); // held through the redraw
    if (CQuantviewDoc* doc = GetDoc(); doc && analysis)
        doc->UpdateDisplay(analysis);
}

// The index counts the items, not the document's current list, so the peak removed is the one the
// client sees at that position.
HRESULT CSIMassList::E_Remove(int32_t index) {
    const CPELTPtr<IPeakList> peaks = ResolvePeakList();
    if (!peaks)
        return E_FAIL;
    if (index < 1 || static_cast<size_t>(index) > Items().size())
        return ReportError(IDS_AUTO_INVALID_INDEX, E_FAIL);
    const CSIMassPeakInfo* item = Items()[static_cast<size_t>(index) - 1];
    // Held in a pointer of its own, so the peak does not depend on the item and its link while the
    // list changes.
    const CPELTPtr<IPeak> peak =
        item ? const_cast<CSIMassPeakInfo*>(item)->GetLinkObject().m_pPeak : nullptr;
    if (!peak)
        return ReportError(IDS_AUTO_INVALID_INDEX, E_FAIL);
    peaks->RemovePeak(peak);
    Redraw();
    return S_OK;
}

HRESULT CSIMassList::E_RemoveAll() {
    const CPELTPtr<IPeakList> peaks = ResolvePeakList();
    if (!peaks)
        return E_FAIL;
    peaks->RemoveAll();
    Redraw();
    return S_OK;
}

// The file is read before any peak is touched, so an invalid one leaves the list as it was and the
// error names its path.
HRESULT CSIMassList::E_FilterBackgroundPeaks(const std::string& massControlFile) {
    const CPELTPtr<IPeakList> peaks = ResolvePeakList();
    if (!peaks)
        return E_FAIL;
    const CPELTPtr<VEXA::PELT::IMassControlList> list =
        CReadMassControlList::FromFile(massControlFile);
    if (!list)
        return ReportErrorFormat(IDS_AUTO_INVALID_MASS_CONTROL_FILE, E_FAIL, massControlFile);
    peaks->FilterBackgroundPeaks(list);
    Redraw();
    return S_OK;
}

// Takes no control file: which peaks count as background is left to the peak list.
HRESULT CSIMassList::E_RemoveBackgroundPeaks() {
    const CPELTPtr<IPeakList> peaks = ResolvePeakList();
    if (!peaks)
        return E_FAIL;
    peaks->RemoveBackgroundPeaks();
    Redraw();
    return S_OK;
}

} // namespace VEXA::PEAKORA
