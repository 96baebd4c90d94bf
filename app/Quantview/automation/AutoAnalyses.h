#pragma once
// The automation collection of the analyses open in the main program's document, in the
// document's order, 1-based. The application object makes one and hands it out; it opens
// further analyses and closes all of them. It is the root of the update pass that the
// document runs after each change: the items are rebuilt position by position, so an
// item whose position now holds another analysis is unlinked and replaced, and a client
// holding it gets "The object was deleted.".

#include "app/Quantview/automation/AutoAnalysis.h"

#include "interfaces/PeakoraApplication.h"

#include <vector>

namespace VEXA::PEAKORA {

// The document's close mode for a save option of the automation (false: not one).
bool DocumentCloseMode(int32_t saveOptions, int& mode);

class CSIAnalyses final
    : public CAutomationObject<CSIAnalyses, Peakora::Analyses>,
      public CComLinkedObjectCollection<CSIAnalyses, CSIAnalysis, CSIAnalysisLink> {
public:
    using BSTR = platform::com::BSTR;
    static const CAutomationTable<CSIAnalyses>& Table();
    // The live collection, or null.
    static CSIAnalyses* ms_pcSIAnalyses;

    HRESULT FinalConstruct() override;

    // Follows the document (null: none, every item unlinked) and rebuilds the items.
    void LinkToObject(CQuantviewDoc* doc);
    CQuantviewDoc* GetDocument() const { return m_pDoc; }
    // The items rebuilt from the document's analyses.
    void UpdateCollection();
    // UpdateCollection, then every item's Update.
    void Update() override;
    // The item of an analysis of the document (no reference added), or null.
    CSIAnalysis* GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const;

    // Close as its interface answers it: the wrapped member (traced).
    HRESULT Close(int32_t saveOptions);

    HRESULT E_Open(BSTR bstrFilename, platform::com::IDispatch** ppAnalysis);
    HRESULT E_Close(int32_t eSaveOptions);

protected:
    void FinalRelease() override;

private:
    CQuantviewDoc* m_pDoc = nullptr;
};

} // namespace VEXA::PEAKORA
