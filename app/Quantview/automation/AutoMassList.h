#pragma once
// The peaks of one spectrum's peak list as automation objects: the mass list collection
// (ISIMassList) made by the spectrum object, and one read-only peak object
// (ISIMassPeakInfo) per peak, in the list's order.
//
// The collection holds the spectrum's link and looks the spectrum up at every call; its
// edits (remove one peak, all peaks, flag or remove background peaks) go through the
// analysis objects and end with a redraw of the analysis, whose update pass brings the
// collection in step. A peak object holds a reference to its peak, so a peak that left
// the list keeps answering until that update pass unlinks it. An object whose spectrum
// or peak list is gone answers "The object was deleted.".

#include "app/Quantview/automation/AutoSpectrum.h"

#include "interfaces/PeakoraMassList.h"
#include "interfaces/PeakoraMassPeakInfo.h"

#include "analysis/objects/PeakList.h"

namespace VEXA::PEAKORA {

// The document, the spectrum's key and the peak itself (one reference held).
class CSIMassPeakInfoLink : public CComLink {
public:
    CSIMassPeakInfoLink() = default;
    CSIMassPeakInfoLink(CQuantviewDoc* doc, const CDataDescriptor& key,
                        VEXA::PELT::CPELTPtr<VEXA::PELT::IPeak> peak)
        : m_pDoc(doc), m_Key(key), m_pPeak(std::move(peak)) {}

    bool IsValid() const override {
        return m_pDoc && m_Key.HasAnalysis() && m_Key.HasSpectrum() && m_pPeak;
    }
    void Invalidate() override {
        m_pDoc = nullptr;
        m_Key = CDataDescriptor();
        m_pPeak = nullptr;
    }
    bool operator==(const CSIMassPeakInfoLink& other) const {
        return m_pDoc == other.m_pDoc && m_Key == other.m_Key && m_pPeak == other.m_pPeak;
    }

    CQuantviewDoc* m_pDoc = nullptr;
    CDataDescriptor m_Key;
    VEXA::PELT::CPELTPtr<VEXA::PELT::IPeak> m_pPeak;
};

class CSIMassPeakInfo final : public CAutomationObject<CSIMassPeakInfo, Peakora::MassPeakInfo>,
                              public CComLinkedObject<CSIMassPeakInfoLink> {
public:
    using VARIANT_BOOL = platform::com::VARIANT_BOOL;
    static const CAutomationTable<CSIMassPeakInfo>& Table();

    // The spectrum of the link; empty when not linked or no longer found.
    CQuantviewDoc::SpectrumPtr GetSpectrum() const;
    // The link as it stands, for the list's check of unchanged peaks.
    const CSIMassPeakInfoLink& Link() const { return m_Link; }

    HRESULT E_get_Area(double* pVal);
    HRESULT E_get_ChiSquare(double* pVal);
    HRESULT E_get_QualityFactor(double* pVal);
    HRESULT E_get_Intensity(double* pVal);
    HRESULT E_get_MassToChargeValue(double* pVal);
    HRESULT E_get_PeakWidth(double* pVal);
    HRESULT E_get_RelativIntensity(double* pVal);
    HRESULT E_get_Resolution(double* pVal);
    HRESULT E_get_SignalToNoiseRatio(double* pVal);
    HRESULT E_get_Background(VARIANT_BOOL* pVal);

private:
    // The peak when linked and its spectrum and peak list are still there; else null
    // after reporting "The object was deleted.".
    VEXA::PELT::IPeak* Resolve();
    // A value the peak may lack: S_FALSE (result untouched) when it does.
    HRESULT GetValue(double* pVal, bool (VEXA::PELT::IPeak::*getter)(double&) const);
};

class CSIMassList final
    : public CAutomationObject<CSIMassList, Peakora::MassList>,
      public CComLinkedObjectCollection<CSIMassList, CSIMassPeakInfo, CSIMassPeakInfoLink>,
      public CComLinkedObject<CSISpectrumLink> {
public:
    using BSTR = platform::com::BSTR;
    static const CAutomationTable<CSIMassList>& Table();

    void LinkToObject(const CSISpectrumLink& link) override;
    void UnlinkFromObject() override;
    // UpdateCollection (peak objects have no update of their own).
    void Update() override;
    // Rebuilds the peak objects from the spectrum's peak list, position by position.
    void UpdateCollection();

    CQuantviewDoc::SpectrumPtr GetSpectrum() const;
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;
    CQuantviewDoc* GetDoc() const {
        return IsLinked() ? LiveAutomationDocument(m_Link.m_pDoc) : nullptr;
    }

    // Before `_NewEnum`, `Item` and `Count`: a list whose spectrum is gone empties itself.
    void BeforeCollectionMember();

    HRESULT E_Remove(int32_t index);
    HRESULT E_RemoveAll();
    HRESULT E_FilterBackgroundPeaks(const std::string& massControlFile);
    HRESULT E_RemoveBackgroundPeaks();

protected:
    void FinalRelease() override;

private:
    // True when every item already stands for the peak at its position (the pass of
    // an unchanged list then makes no links at all).
    bool Unchanged(const VEXA::PELT::IPeakList& peaks) const;
    // Unlinks the list when its spectrum is gone; false when it is not linked then.
    bool CheckLink();
    // The peak list of the linked spectrum, or null after reporting "The object was
    // deleted." (spectrum gone or without peak list).
    VEXA::PELT::CPELTPtr<VEXA::PELT::IPeakList> ResolvePeakList();
    void Redraw();
};

} // namespace VEXA::PEAKORA
