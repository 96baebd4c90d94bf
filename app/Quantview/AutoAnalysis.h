#pragma once
// The automation object of one open analysis. It does not hold the analysis: its link
// names the document and the analysis's creation number, and every call looks the
// analysis up again, so that an analysis closed meanwhile answers "The object was
// deleted." instead of reaching a dead object.

#include "app/Quantview/AutoLinks.h"
#include "app/Quantview/QuantviewDoc.h"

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
    static const CAutomationTable<CSIAnalysis>& Table();

    // The analysis while linked and the document still holds it, else empty.
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;

    HRESULT E_get_Name(BSTR* pbstrName);
    HRESULT E_get_FullName(BSTR* pbstrFullName);
    HRESULT E_get_Path(BSTR* pbstrPath);
    HRESULT E_get_Modified(VARIANT_BOOL* pVal);

private:
    // One of the metadata's texts.
    HRESULT MetaText(BSTR* out, bool (VEXA::PELT::IAnalysisMetaData::*get)(std::string&) const);
};

} // namespace VEXA::PEAKORA
