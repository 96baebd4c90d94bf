#pragma once
// The automation object of one open analysis. It does not hold the analysis: its link
// names the document and the analysis's creation number, and every call looks the
// analysis up again, so that an analysis closed meanwhile answers "The object was
// deleted." instead of reaching a dead object. It makes its three spectra collections
// (all, raw, result) on first use and keeps them; when it is unlinked they are unlinked
// with it, so that nothing reached through it still names the closed analysis.

#include "app/Quantview/automation/AutoLinks.h"
#include "app/Quantview/automation/AutoSpectra.h"
#include "app/Quantview/document/QuantviewDoc.h"

#include "interfaces/PeakoraAnalysis.h"

#include <cstdint>

namespace VEXA::PEAKORA {

// The document and the analysis's creation number; both zero when not linked.
class CSIAnalysisLink : public CComLink {
public:
    CSIAnalysisLink() = default;
    CSIAnalysisLink(CQuantviewDoc* doc, uint32_t position)
        : m_pDoc(doc), m_nAnalysisPosition(position) {}

    bool IsValid() const override { return m_pDoc && m_nAnalysisPosition != 0; }
    void Invalidate() override {
        m_pDoc = nullptr;
        m_nAnalysisPosition = 0;
    }
    bool operator==(const CSIAnalysisLink& other) const {
        return m_pDoc == other.m_pDoc && m_nAnalysisPosition == other.m_nAnalysisPosition;
    }

    CQuantviewDoc* m_pDoc = nullptr;
    uint32_t m_nAnalysisPosition = 0;
};

class CSIAnalysis final : public CAutomationObject<CSIAnalysis, Peakora::Analysis>,
                          public CComLinkedObject<CSIAnalysisLink> {
public:
    using BSTR = platform::com::BSTR;
    using VARIANT_BOOL = platform::com::VARIANT_BOOL;
    using IDispatch = platform::com::IDispatch;
    static const CAutomationTable<CSIAnalysis>& Table();

    // The analysis while linked and the document still holds it, else empty.
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;
    // Its metadata, else empty.
    VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysisMetaData> GetAnalysisMetaData() const;

    // The spectrum object of a key of this analysis within the collections (made on
    // demand through Spectra), or null; no reference added.
    CSISpectrum* GetSpectrumObject(const CDataDescriptor& key);
    // The spectrum object behind a client's pointer, or null; no reference added.
    CSISpectrum* GetSpectrumObject(platform::com::IUnknown* spectrum);

    // The update pass: the collections that exist, all, raw, result.
    void Update() override;
    // Unlinks the collections made here, then forgets the analysis.
    void UnlinkFromObject() override;

    HRESULT E_get_Name(BSTR* pbstrName);
    HRESULT E_get_FullName(BSTR* pbstrFullName);
    HRESULT E_get_Path(BSTR* pbstrPath);
    HRESULT E_get_Title(BSTR* pbstrName);
    HRESULT E_put_Title(BSTR newVal);
    HRESULT E_get_Spectra(IDispatch** ppISISpectra);
    HRESULT E_get_RawSpectra(IDispatch** ppISISpectra);
    HRESULT E_get_ResultSpectra(IDispatch** ppISISpectra);
    HRESULT E_get_Enabled(VARIANT_BOOL* pVal);
    HRESULT E_put_Enabled(VARIANT_BOOL newVal);
    HRESULT E_get_Selected(VARIANT_BOOL* pVal);
    HRESULT E_put_Selected(VARIANT_BOOL newVal);
    HRESULT E_get_Modified(VARIANT_BOOL* pVal);
    HRESULT E_ResetModified();
    HRESULT E_get_ParentMass(double* pVal);
    HRESULT E_put_ParentMass(double newVal);

    // The operations on the analysis as a whole (AutoAnalysisOps.cpp).
    HRESULT E_RunScript();
    HRESULT E_LoadMethod(BSTR bstrMethodName);
    HRESULT E_Paste(BSTR bstrMethodName, IDispatch** ppAnalysis);
    HRESULT E_Close(int32_t eSaveOptions);
    HRESULT E_Save();
    HRESULT E_UndoAllProcessing();
    HRESULT E_CopyCalibration();
    HRESULT E_ReplaceCalibration();
    HRESULT E_ApplyCalibration(IDispatch* pISICalibration);
    HRESULT E_SendToCarrowhold(BSTR bstrURL, BSTR* pbstrRespond);
    HRESULT E_MascotSearch();

    // The running RunScript calls one object allows.
    static constexpr uint32_t kMaxScriptDepth = 200;
    // The method file a name stands for, read for the kind: a name with a backslash (or a
    // slash) is the file's path, any other lies in the default-method folder, with "." and
    // the kind's extension appended when it has no dot. Empty when that is no file or the
    // reader cannot use it; a file that is no method file throws the reader's error.
    static VEXA::PELT::CPELTPtr<IMethod> LoadMethodFromFile(VEXA::PELT::_ESpectrumType kind,
                                                            const std::string& name);
    // The database server's address: the argument, else the setting; one that does not
    // begin with "http://" or "https://" (any case) becomes "http://" + it + "/carrowhold".
    static std::string CarrowholdAddress(const std::string& argument);

protected:
    void FinalRelease() override;

private:
    // One of the metadata's texts.
    HRESULT MetaText(BSTR* out, bool (VEXA::PELT::IAnalysisMetaData::*get)(std::string&) const);
    // The collection in the field, made and linked on first use.
    HRESULT GetSpectraCollection(platform::com::ComPtr<CSISpectra>& field, ESpectraKind kind,
                                 IDispatch** out);
    // Whether the analysis list's selection touches the analysis (node or spectrum).
    bool IsAnalysisSelected(uint32_t position) const;
    void DeselectAnalysis(uint32_t position);
    // The analysis's program facet while linked, else empty.
    VEXA::PELT::CPELTPtr<IPKAnalysis> GetPKAnalysis() const;
    // Hands the analysis to the interpretation program's Mascot search.
    HRESULT MolbenchSearch(const CQuantviewDoc::AnalysisPtr& analysis);

    // Each holds one reference while it exists.
    platform::com::ComPtr<CSISpectra> m_pSpectra;
    platform::com::ComPtr<CSISpectra> m_pRawSpectra;
    platform::com::ComPtr<CSISpectra> m_pResultSpectra;
    // The running RunScript calls of this object.
    uint32_t m_nScriptDepth = 0;
};

} // namespace VEXA::PEAKORA
