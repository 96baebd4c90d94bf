/*
 * Exposes the document's open analyses as an automation collection. Each item is identified by a
 * link made of the document and the analysis's position key, and UpdateCollection brings the items
 * into line with the document's present list. Opening and closing go through the document first
 * and then refresh the collection, so clients see the new state as soon as the call returns.
 * Without a linked document the collection is emptied, and Open and Close report the object as
 * deleted.
 */
#include "app/Quantview/automation/AutoAnalyses.h"

namespace VEXA::PEAKORA {

// Translates an automation save option into the document's answer mode. An unknown value returns
// false and leaves mode untouched; E_Close then reports parameter 1 as invalid.
bool DocumentCloseMode(int32_t saveOptions, int& mode) {
    switch (saveOptions) {
    case Peakora::pkDoNotSaveChanges:
        mode = CQuantviewDoc::ANSWER_NO_TO_ALL;
        return true;
    case Peakora::pkPromptToSaveChanges:
        mode = CQuantviewDoc::ANSWER_YES;
        return true;
    case Peakora::pkSaveChanges:
        mode = CQuantviewDoc::ANSWER_YES_TO_ALL;
        return true;
    default:
        return false;
    }
}

using namespace platform::com;

CSIAnalyses* CSIAnalyses::ms_pcSIAnalyses = nullptr;

const CAutomationTable<CSIAnalyses>& CSIAnalyses::Table() {
    using Self = CSIAnalyses;
    static const CAutomationTable<Self> table{
        Peakora::AnalysesDescription(),
        CollectionBindings({
            {Peakora::DISPID_Analyses_Open, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant& r) {
                 // Starts as null because E_Open can return before it sets the pointer, and the
                 // release below tests it.
                 IDispatch* item = nullptr;
                 const HRESULT hr = self.E_Open(a.Bstr(0), &item);
                 if (SUCCEEDED(hr))
                     r = Variant(item);
                 // Gives back the reference that E_Open obtained through QueryInterface, once the
                 // result has been built.
                 if (item)
                     item->Release();
                 return hr;
             }},
            {Peakora::DISPID_Analyses_Close, MemberKind::Method,
             [](Self& self, DispArgs& a, Variant&) { return self.E_Close(a.I4(0)); }},
        })};
    return table;
}

HRESULT CSIAnalyses::FinalConstruct() {
    ms_pcSIAnalyses = this;
    SetAutomationUpdateRoot([this] { Update(); });
    return S_OK;
}

// Every item made here is unlinked and let go: a client still holding one is told that
// it was deleted.
void CSIAnalyses::FinalRelease() {
    // A newer collection may have registered itself since; releasing an older one must not remove
    // the newer one's pointer and update callback.
    if (ms_pcSIAnalyses == this) {
        ms_pcSIAnalyses = nullptr;
        SetAutomationUpdateRoot(nullptr);
    }
    ReleaseCollectionObjects();
}

void CSIAnalyses::LinkToObject(CQuantviewDoc* doc) {
    m_pDoc = doc;
    UpdateCollection();
}

void CSIAnalyses::UpdateCollection() {
    if (!m_pDoc || !m_pDoc->GetAnalyses()) {
        ReleaseCollectionObjects();
        return;
    }
    const auto analyses = m_pDoc->GetAnalyses(); // held while the links are made
    std::vector<CSIAnalysisLink> links;
    links.reserve(analyses->Vector().size());
    for (const auto& analysis : analyses->Vector())
        links.emplace_back(m_pDoc, m_pDoc->GetAnalysisPosition(analysis));
    UpdateCollectionObjects(links);
}

// Membership first, then the items, so the second pass runs over the current set.
void CSIAnalyses::Update() {
    UpdateCollection();
    UpdateItems();
}

// Returns a borrowed pointer; a caller that passes it on must take its own reference, as E_Open
// does.
CSIAnalysis* CSIAnalyses::GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const {
    if (!m_pDoc || !analysis)
        return nullptr;
    const uint32_t key = m_pDoc->GetAnalysisPosition(analysis);
    // Key 0 stands for an analysis without a position in the document, so no link is built from
    // it.
    if (key == 0)
        return nullptr;
    const CSIAnalysisLink wanted(m_pDoc, key);
    for (CSIAnalysis* item : Items())
        if (item && item->GetLinkObject() == wanted)
            return item;
    return nullptr;
}

HRESULT CSIAnalyses::Close(int32_t saveOptions) {
    return Wrap(Table().TraceOf(Peakora::DISPID_Analyses_Close, MemberKind::Method),
                [&] { return E_Close(saveOptions); });
}

HRESULT CSIAnalyses::E_Open(BSTR bstrFilename, IDispatch** ppAnalysis) {
    if (!m_pDoc)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    if (!ppAnalysis)
        return E_POINTER;
    *ppAnalysis = nullptr;
    const CQuantviewDoc::AnalysisPtr opened = m_pDoc->OpenFile(BstrToUtf8(bstrFilename));
    if (!opened)
        return ReportError(IDS_AUTO_OPEN_FILE_FAILED, E_FAIL);
    // The document's update pass has normally made the item already; one more pass costs
    // little and does not depend on it.
    UpdateCollection();
    CSIAnalysis* item = GetAnalysisObject(opened);
    if (!item)
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    // Adds the reference the client will own, and supplies the interface it expects.
    if (FAILED(
            item->QueryInterface(Peakora::IID_ISIAnalysis, reinterpret_cast<void**>(ppAnalysis))))
        return ReportError(IDS_AUTO_UNKNOWN_ERROR, E_FAIL);
    return S_OK;
}

HRESULT CSIAnalyses::E_Close(int32_t eSaveOptions) {
    if (!m_pDoc)
        return ReportError(IDS_AUTO_OBJECT_DELETED, E_FAIL);
    int mode = 0;
    if (!DocumentCloseMode(eSaveOptions, mode))
        return ReportErrorFormat(IDS_AUTO_INVALID_PARAMETER, E_INVALIDARG, 1);
    m_pDoc->CloseAllAnalyses(mode);
    // Drops the items of closed analyses at once; any analysis still in the document keeps its
    // link.
    UpdateCollection();
    return S_OK;
}

} // namespace VEXA::PEAKORA
