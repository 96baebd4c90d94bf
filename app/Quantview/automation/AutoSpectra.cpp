/*
 * Presents the spectra of one analysis to automation clients as a list of item objects that is
 * matched against the document again on each update. UpdateCollection tests the link, has Source
 * pick the spectra of the collection's kind, turns them into position keys and hands these to the
 * collection base, which keeps the items. The kind must be set before linking, because linking
 * already fills the list. Removing goes the other way: the document or the analysis is changed
 * first, and its display update follows.
 */
#include "app/Quantview/automation/AutoSpectra.h"

#include "analysis/AnalysisCore/PKAnalysis.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ISpectrum;

const CAutomationTable<CSISpectra>& CSISpectra::Table() {
    using Self = CSISpectra;
    static const CAutomationTable<Self> table{
        Peakora::SpectraDescription(),
        CollectionBindings({
            {Peakora::DISPID_Spectra_Remove, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_Remove(a.I4(0)); }},
            {Peakora::DISPID_Spectra_RemoveAll, MemberKind::Method,
             [](Self& self, DispArgs&, Variant&) { return self.E_RemoveAll(); }},
        })};
    return table;
}

// The base stores the link first, since UpdateCollection finds the analysis through it.
void CSISpectra::LinkToObject(const CSISpectraLink& link) {
    CComLinkedObject<CSISpectraLink>::LinkToObject(link);
    UpdateCollection();
}

void CSISpectra::UnlinkFromObject() {
    ReleaseCollectionObjects();
    CComLinkedObject<CSISpectraLink>::UnlinkFromObject();
}

void CSISpectra::FinalRelease() {
    ReleaseCollectionObjects();
}

// The stored pointer is only compared with the current document until it proves to be that one, so
// a link that outlived its document gives null.
CQuantviewDoc* CSISpectra::GetDoc() const {
    return IsLinked() ? LiveAutomationDocument(m_Link.m_pDoc) : nullptr;
}

CQuantviewDoc::AnalysisPtr CSISpectra::GetAnalysis() const {
    CQuantviewDoc* doc = GetDoc();
    return doc ? doc->GetAnalysis(m_Link.m_Key) : CQuantviewDoc::AnalysisPtr();
}

// This test has a side effect: a link whose analysis is no longer found is cut here, and the items
// are released with it.
bool CSISpectra::CheckLink() {
    if (IsLinked() && !GetAnalysis())
        UnlinkFromObject();
    return IsLinked();
}

// With raw spectra A and B, and A1 made from A and chosen as its result, All lists A, A1 and B,
// Raw lists A and B, and Result lists A1 and B.
std::vector<CPELTPtr<ISpectrum>>
CSISpectra::Source(const CQuantviewDoc::AnalysisPtr& analysis) const {
    // As the analysis's GetRawSpectra and GetResultSpectra answer, without making (and
    // wiring to every spectrum) a collection object on each pass.
    const std::vector<CPELTPtr<ISpectrum>>& all = analysis->Vector();
    if (m_eKind == ESpectraKind::All)
        return all;
    std::vector<CPELTPtr<ISpectrum>> raw;
    for (const CPELTPtr<ISpectrum>& spectrum : all)
        if (spectrum && !spectrum->GetParentSpectrum())
            raw.push_back(spectrum);
    if (m_eKind == ESpectraKind::Raw)
        return raw;
    // A fragment-segment analysis has one result for all its raw spectra.
    if (!raw.empty() && raw.front()->GetSpectrumType() == VEXA::PELT::eZoltSpectrum)
        raw.resize(1);
    // Replacing in place keeps the order of the raw spectra, so entry n of the result list belongs
    // to entry n of the raw list.
    for (CPELTPtr<ISpectrum>& spectrum : raw)
        spectrum = analysis->GetResultSpectrum(spectrum);
    return raw;
}

void CSISpectra::UpdateCollection() {
    if (!CheckLink()) {
        ReleaseCollectionObjects();
        return;
    }
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    CQuantviewDoc* doc = GetDoc();
    const std::vector<CPELTPtr<ISpectrum>> source = Source(analysis);
    std::vector<CSISpectrumLink> links;
    links.reserve(source.size());
    // Items are tied to positions in the analysis, not to spectrum pointers, so the keys are
    // worked out again on each pass.
    for (const CPELTPtr<ISpectrum>& spectrum : source)
        links.emplace_back(doc, CDataDescriptor(m_Link.m_Key.m_nAnalysisPosition,
                                                doc->GetSpectrumPosition(spectrum)));
    UpdateCollectionObjects(links);
}

void CSISpectra::Update() {
    UpdateCollection();
    UpdateItems();
}

// The collection of all spectra unlinks every item it drops (it holds the one object of
// each position). The raw and result collections drop items whose spectrum merely left
// them (a new result spectrum): those stay linked; an item whose spectrum is gone is
// unlinked, so that it answers as deleted.
void CSISpectra::ItemRemovedFromCollection(CSISpectrum* item) {
    if (!item)
        return;
    if (m_eKind == ESpectraKind::All || !item->GetSpectrum())
        item->UnlinkFromObject();
}

// Only the spectrum position is compared; the caller must pass a key of this collection's own
// analysis.
CSISpectrum* CSISpectra::GetSpectrumObject(const CDataDescriptor& key) const {
    if (!IsLinked())
        return nullptr;
    for (CSISpectrum* item : Items())
        if (item && item->GetSpectrumPosition() == key.m_nSpectrumPosition)
            return item;
    return nullptr;
}

CSISpectrum* CSISpectra::GetSpectrumObject(IUnknown* spectrum) const {
    if (!IsLinked() || !spectrum)
        return nullptr;
    // COM guarantees one fixed pointer per object only for IUnknown, so both sides are asked for
    // it before they are compared.
    ComPtr<IUnknown> wanted;
    if (FAILED(spectrum->QueryInterface(IID_IUnknown, wanted.PutVoid())))
        return nullptr;
    for (CSISpectrum* item : Items()) {
        if (!item)
            continue;
        ComPtr<IUnknown> own;
        if (SUCCEEDED(item->QueryInterface(IID_IUnknown, own.PutVoid())) &&
            own.Get() == wanted.Get())
            return item;
    }
    return nullptr;
}

void CSISpectra::BeforeCollectionMember() {
    // A collection whose analysis is gone empties itself first.
    CheckLink();
}

// The index counts from 1: with three items 1 to 3 are valid, and 1 reads Items()[0].
HRESULT CSISpectra::E_Remove(int32_t index) {
    if (!CheckLink())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (index < 1 || static_cast<size_t>(index) > Items().size())
        return ReportError(IDS_AUTO_INVALID_INDEX, E_FAIL);
    CSISpectrum* item = Items()[static_cast<size_t>(index) - 1];
    if (!item || !item->IsLinked())
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    // A copy, so that the key no longer depends on the item once the document starts to change.
    const CDataDescriptor key = item->GetLinkObject().m_Key;
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis(); // held through the redraw
    CQuantviewDoc* doc = GetDoc();
    CDataDescriptor next;
    if (doc->DeleteProfileSpectrum(key, next, true)) {
        doc->UpdateDisplay(analysis);
        return S_OK;
    }
    // A raw spectrum is never deleted: all processing of the analysis goes instead.
    const CPELTPtr<IPKAnalysis> processed(analysis);
    if (!processed)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    processed->UndoAllProcessing();
    doc->UpdateDisplay(analysis);
    return S_OK;
}

// The kind plays no part: called on the raw collection too, this undoes all processing of the
// analysis.
HRESULT CSISpectra::E_RemoveAll() {
    if (!CheckLink())
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    const CQuantviewDoc::AnalysisPtr analysis = GetAnalysis();
    const CPELTPtr<IPKAnalysis> processed(analysis);
    if (!processed)
        return ReportError(IDS_AUTO_INVALID_OBJECT, E_FAIL);
    processed->UndoAllProcessing();
    GetDoc()->UpdateDisplay(analysis);
    return S_OK;
}

HRESULT CreateSpectraCollection(CQuantviewDoc* doc, uint32_t analysisPosition, ESpectraKind kind,
                                ComPtr<CSISpectra>& out) {
    ComPtr<CSISpectra> made;
    const HRESULT hr = CSISpectra::CreateInstance(made);
    if (FAILED(hr))
        return hr;
    // The kind goes in before the link, which fills the list at once; out is set only after both.
    made->SetKind(kind);
    made->LinkToObject(CSISpectraLink(doc, analysisPosition));
    out = std::move(made);
    return S_OK;
}

} // namespace VEXA::PEAKORA
