#pragma once
// The automation object of one spectrum of an open analysis. It holds no spectrum: its
// link names the document and the spectrum's key (the creation numbers of the analysis
// and of the spectrum) and every call looks the spectrum up again. A spectrum that is
// gone, or an object that its collection unlinked, answers "The object was deleted.".
//
// Colour, enabled state and the result designation change through the analysis objects
// and are redrawn through the document; the selection goes through the analysis list of
// the main window, so the views and the list follow.

#include "app/Quantview/automation/AutoLinks.h"
#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/document/QuantviewDoc.h"

#include "interfaces/PeakoraSpectrum.h"

#include <cstdint>
#include <string>
#include <utility>

namespace VEXA::PEAKORA {

class CSIMassList;
class CSIAcquisitionParameters;

// The document and the key of a spectrum; invalid unless both positions are set.
class CSISpectrumLink : public CComLink {
public:
    CSISpectrumLink() = default;
    CSISpectrumLink(CQuantviewDoc* doc, const CDataDescriptor& key) : m_pDoc(doc), m_Key(key) {}

    bool IsValid() const override { return m_pDoc && m_Key.HasAnalysis() && m_Key.HasSpectrum(); }
    void Invalidate() override {
        m_pDoc = nullptr;
        m_Key = CDataDescriptor();
    }
    bool operator==(const CSISpectrumLink& other) const {
        return m_pDoc == other.m_pDoc && m_Key == other.m_Key;
    }

    CQuantviewDoc* m_pDoc = nullptr;
    CDataDescriptor m_Key;
};

// The document a link names, while the automation tree still follows it (the collection
// of analyses links it): after the main window and its document went, a held object's
// link must not reach the freed document.
CQuantviewDoc* LiveAutomationDocument(CQuantviewDoc* doc);

class CSISpectrum final : public CAutomationObject<CSISpectrum, Peakora::Spectrum>,
                          public CComLinkedObject<CSISpectrumLink> {
public:
    using BSTR = platform::com::BSTR;
    using VARIANT_BOOL = platform::com::VARIANT_BOOL;
    using IDispatch = platform::com::IDispatch;
    static const CAutomationTable<CSISpectrum>& Table();

    // The look-ups; empty when not linked or when the document no longer holds it.
    CQuantviewDoc::SpectrumPtr GetSpectrum() const;
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;
    CQuantviewDoc* GetDoc() const {
        return IsLinked() ? LiveAutomationDocument(m_Link.m_pDoc) : nullptr;
    }
    uint32_t GetSpectrumPosition() const {
        return IsLinked() ? m_Link.m_Key.m_nSpectrumPosition : 0;
    }

    HRESULT E_get_Name(BSTR* pVal);
    HRESULT E_get_ParentSpectrum(IDispatch** ppISISpectrum);
    HRESULT E_get_Color(int32_t* pVal);
    HRESULT E_put_Color(int32_t newVal);
    HRESULT E_get_Enabled(VARIANT_BOOL* pVal);
    HRESULT E_put_Enabled(VARIANT_BOOL newVal);
    HRESULT E_get_Selected(VARIANT_BOOL* pVal);
    HRESULT E_put_Selected(VARIANT_BOOL newVal);
    HRESULT E_get_ColorIndex(int32_t* pVal);
    HRESULT E_put_ColorIndex(int32_t newVal);
    HRESULT E_ResetColor();
    HRESULT E_get_IsRawSpectrum(VARIANT_BOOL* pVal);
    HRESULT E_get_IsResultSpectrum(VARIANT_BOOL* pVal);
    HRESULT E_put_IsResultSpectrum(VARIANT_BOOL newVal);
    HRESULT E_get_MinimumX(double* pVal);
    HRESULT E_get_MaximumX(double* pVal);
    HRESULT E_get_SpectrumType(int32_t* pVal);
    // The spectrum's mass list, made and linked on the first request, then kept.
    HRESULT E_get_MassList(IDispatch** ppISIMassList);
    // Processing and export (AutoSpectrumProcess.cpp). Range: missing, or 2 or 4 bounds.
    HRESULT E_Process(int32_t algorithm, const platform::com::VARIANT& range,
                      IDispatch** ppISISpectrum);
    HRESULT E_Export(const std::string& fileName, int32_t precisionX, int32_t precisionY);
    HRESULT E_get_Parameters(IDispatch** ppISISpectrumParameters);

    // The update pass reaches the mass list and the parameters through their spectrum, and
    // they are unlinked with it.
    void Update() override;
    void UnlinkFromObject() override;

    // Takes the key's node out of the analysis list's selection and tells the change.
    static void DeselectData(const CDataDescriptor& key);

protected:
    void FinalRelease() override;

private:
    // The spectrum and its analysis, both found, or false after reporting "The object
    // was deleted.".
    bool Resolve(CQuantviewDoc::SpectrumPtr& spectrum, CQuantviewDoc::AnalysisPtr& analysis);
    // Runs body(spectrum, analysis) on the two Resolve finds and answers what it answers,
    // or E_FAIL when Resolve fails.
    template <class Body> HRESULT OnSpectrum(Body&& body);
    HRESULT GetMinMax(double* pVal, bool maximum);
    // Redraws the spectrum's analysis.
    void Redraw(const CQuantviewDoc::AnalysisPtr& analysis);

    CSIMassList* m_pMassList = nullptr;                // one reference held while made
    CSIAcquisitionParameters* m_pParameters = nullptr; // one reference, made on first use
};

} // namespace VEXA::PEAKORA
