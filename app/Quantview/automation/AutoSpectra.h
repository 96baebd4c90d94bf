#pragma once
// The automation collection of the spectra of one open analysis: all of them in the
// analysis's order, its raw spectra, or its result spectra (one for each raw spectrum).
// The analysis object makes up to three, one of each kind (CreateSpectraCollection), and
// the update pass keeps them in step with the analysis position by position. Remove and
// RemoveAll delete processed spectra through the document; raw spectra stay.
//
// A collection whose analysis is gone (closed, or its analysis object let go of it)
// holds no items: Count is 0, Item fails with "Invalid index." and Remove and RemoveAll
// answer "The object was deleted.".

#include "app/Quantview/automation/AutoSpectrum.h"

#include "interfaces/PeakoraSpectra.h"

#include <vector>

namespace VEXA::PEAKORA {

// The link of a collection: the analysis's key, no spectrum.
class CSISpectraLink : public CSISpectrumLink {
public:
    CSISpectraLink() = default;
    CSISpectraLink(CQuantviewDoc* doc, uint32_t analysisPosition)
        : CSISpectrumLink(doc, CDataDescriptor(analysisPosition)) {}
    bool IsValid() const override { return m_pDoc && m_Key.HasAnalysis(); }
};

enum class ESpectraKind { All, Raw, Result };

class CSISpectra final
    : public CAutomationObject<CSISpectra, Peakora::Spectra>,
      public CComLinkedObjectCollection<CSISpectra, CSISpectrum, CSISpectrumLink>,
      public CComLinkedObject<CSISpectraLink> {
public:
    static const CAutomationTable<CSISpectra>& Table();

    // Set before linking: which spectra the collection lists.
    void SetKind(ESpectraKind kind) { m_eKind = kind; }
    ESpectraKind GetKind() const { return m_eKind; }

    void LinkToObject(const CSISpectraLink& link) override;
    void UnlinkFromObject() override;
    // UpdateCollection, then every item's Update.
    void Update() override;
    // Rebuilds the items from the analysis.
    void UpdateCollection();
    void ItemRemovedFromCollection(CSISpectrum* item) override;

    // The item of the key's spectrum, or of the object behind a client's pointer; null
    // when none (no reference added).
    CSISpectrum* GetSpectrumObject(const CDataDescriptor& key) const;
    CSISpectrum* GetSpectrumObject(platform::com::IUnknown* spectrum) const;

    // The analysis while linked and found, else empty.
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;
    CQuantviewDoc* GetDoc() const;

    // Before `_NewEnum`, `Item` and `Count`: a collection whose analysis is gone notices it
    // (see CComObjectDispatchCollection).
    void BeforeCollectionMember();

    HRESULT E_Remove(int32_t index);
    HRESULT E_RemoveAll();

protected:
    void FinalRelease() override;

private:
    // Unlinks the collection when its analysis is gone; false when it is not linked then.
    bool CheckLink();
    // The analysis's spectra of the collection's kind.
    std::vector<VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>>
    Source(const CQuantviewDoc::AnalysisPtr& analysis) const;

    ESpectraKind m_eKind = ESpectraKind::All;
};

// Makes a collection of the analysis's spectra of the kind, linked and filled, with one
// reference held by the result.
HRESULT CreateSpectraCollection(CQuantviewDoc* doc, uint32_t analysisPosition, ESpectraKind kind,
                                platform::com::ComPtr<CSISpectra>& out);

} // namespace VEXA::PEAKORA
