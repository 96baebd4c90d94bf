#pragma once
// The automation object of one open analysis. It does not hold the analysis: its link
// names the document and the analysis's creation number, and every call looks the
// analysis up again, so that an analysis closed meanwhile answers "The object was
// deleted." instead of reaching a dead object.

#include "app/Quantview/QuantviewDoc.h"

#include "platform/com/Dispatch.h"
#include "platform/com/ErrorInfo.h"

#include <cstdint>

namespace VEXA::PEAKORA {

inline constexpr platform::com::CLSID CLSID_Analysis =
    platform::com::MakeGuid("FC043AA1-2EB6-11D3-ADBC-00E02927B08F");

struct ISIAnalysis : platform::com::IDispatch {
    static constexpr platform::com::IID kIid =
        platform::com::MakeGuid("E6E9DADF-B84D-4A62-9615-37ACBCC7838E");
    using BaseInterface = platform::com::IDispatch;
};

// The document and the analysis's creation number; both zero when not linked.
struct CSIAnalysisLink {
    CQuantviewDoc* m_pDoc = nullptr;
    uint32_t m_nAnalysisPosition = 0;

    bool IsValid() const { return m_pDoc && m_nAnalysisPosition != 0; }
    void Invalidate() {
        m_pDoc = nullptr;
        m_nAnalysisPosition = 0;
    }
    bool operator==(const CSIAnalysisLink&) const = default;
};

class CSIAnalysis final
    : public platform::com::ComObject<platform::com::DispatchImpl<CSIAnalysis, ISIAnalysis>,
                                      platform::com::ISupportErrorInfo> {
public:
    using HRESULT = platform::com::HRESULT;
    static const platform::com::DispatchTable<CSIAnalysis>& Table();

    HRESULT InterfaceSupportsErrorInfo(const platform::com::IID& iid) override;

    void LinkToObject(const CSIAnalysisLink& link) { m_Link = link; }
    void UnlinkFromObject() { m_Link.Invalidate(); }
    bool IsLinked() const { return m_Link.IsValid(); }
    const CSIAnalysisLink& GetLinkObject() const { return m_Link; }
    // The analysis while the document still holds it, else empty.
    CQuantviewDoc::AnalysisPtr GetAnalysis() const;
    // Refreshes the child objects (none are made yet).
    void Update() {}

    // The members (wrapped workers).
    HRESULT get_Name(platform::com::BSTR* name);
    HRESULT get_FullName(platform::com::BSTR* name);
    HRESULT get_Modified(platform::com::VARIANT_BOOL* modified);

    HRESULT E_get_Name(platform::com::BSTR* name);
    HRESULT E_get_FullName(platform::com::BSTR* name);
    HRESULT E_get_Modified(platform::com::VARIANT_BOOL* modified);

private:
    HRESULT ReportError(uint32_t textId, HRESULT hr) const;
    CSIAnalysisLink m_Link;
};

} // namespace VEXA::PEAKORA
