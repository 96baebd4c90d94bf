/*
 * Offers the analyses of a document to automation clients as a collection. Each entry of m_Items
 * is an object linked to a document and an analysis position, and the collection holds one
 * reference to it. Update passes compare these links with the document's current list and replace,
 * drop or add items, so Open and Close first change the document and then run a pass. Calls by
 * dispatch id arrive through the table, whose handlers unpack the arguments, call the matching
 * member and pack the result.
 */
#include "app/Quantview/AutoAnalyses.h"

#include "app/Quantview/AutoCommon.h"

namespace VEXA::PEAKORA {

using namespace platform::com;
using namespace AUTOMATION;

CSIAnalyses* CSIAnalyses::ms_pcSIAnalyses = nullptr;

namespace {
// When the member failed, object is null and the result is a dispatch variant holding null; the
// HRESULT carries the failure.
void PutObject(Variant& r, IDispatch* object) {
    r.vt = VT_DISPATCH;
    r.pdispVal = object; // takes the reference the member added
}
} // namespace

const DispatchTable<CSIAnalyses>& CSIAnalyses::Table() {
    // Built on the first call and shared by all collections, which is why the handlers receive the
    // instance as self. Id 0 is the default member in automation, so a client can index the
    // collection without naming Item.
    static const DispatchTable<CSIAnalyses> table{
        {DISPID_NEWENUM,
         "_NewEnum",
         MemberKind::PropertyGet,
         {},
         [](CSIAnalyses& self, DispArgs&, Variant& r) {
             IUnknown* enumerator = nullptr;
             const HRESULT hr = self.get__NewEnum(&enumerator);
             r.vt = VT_UNKNOWN;
             r.punkVal = enumerator;
             return hr;
         }},
        {0,
         "Item",
         MemberKind::PropertyGet,
         {{"Item", VT_I4}},
         [](CSIAnalyses& self, DispArgs& a, Variant& r) {
             ISIAnalysis* item = nullptr;
             const HRESULT hr = self.get_Item(a.I4(0), &item);
             PutObject(r, item);
             return hr;
         }},
        {1,
         "Count",
         MemberKind::PropertyGet,
         {},
         [](CSIAnalyses& self, DispArgs&, Variant& r) {
             int32_t count = 0;
             const HRESULT hr = self.get_Count(&count);
             r = Variant(count);
             return hr;
         }},
        {2,
         "Open",
         MemberKind::Method,
         {{"FileName", VT_BSTR}},
         [](CSIAnalyses& self, DispArgs& a, Variant& r) {
             ISIAnalysis* item = nullptr;
             const HRESULT hr = self.Open(a.Bstr(0), &item);
             PutObject(r, item);
             return hr;
         }},
        {3,
         "Close",
         MemberKind::Method,
         {{"SaveOptions", VT_I4, true, static_cast<int32_t>(pkPromptToSaveChanges)}},
         [](CSIAnalyses& self, DispArgs& a, Variant&) { return self.Close(a.I4(0)); }},
    };
    return table;
}

CSIAnalyses::CSIAnalyses() {
    ms_pcSIAnalyses = this;
}

CSIAnalyses::~CSIAnalyses() {
    // A collection created later has put itself in the pointer, and destroying the older one must
    // not clear that.
    if (ms_pcSIAnalyses == this)
        ms_pcSIAnalyses = nullptr;
    ReleaseCollectionObjects();
}

HRESULT CSIAnalyses::InterfaceSupportsErrorInfo(const IID& iid) {
    return iid == ISIAnalyses::kIid ? S_OK : S_FALSE;
}

HRESULT CSIAnalyses::ReportError(uint32_t textId, HRESULT hr) const {
    return Report(CLSID_Analyses, ISIAnalyses::kIid, ErrorText(textId), hr);
}

// Passing null detaches the collection: the pass below empties it, and Open and Close then report
// kObjectDeleted.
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
        links.push_back({m_pDoc, m_pDoc->GetAnalysisPosition(analysis)});
    UpdateCollectionObjects(links);
}

// The collection is brought into line first, so that only items still matching an analysis are
// asked to update. An entry can be null when its creation ran out of memory.
void CSIAnalyses::Update() {
    UpdateCollection();
    for (CSIAnalysis* item : m_Items)
        if (item)
            item->Update();
}

// Items are matched by position: one whose position now names another analysis goes
// (unlinked) and a new one takes its place.
void CSIAnalyses::UpdateCollectionObjects(const std::vector<CSIAnalysisLink>& links) {
    if (links.empty()) {
        ReleaseCollectionObjects();
        return;
    }
    // n is the wanted size and m the present one. With three items and two links, positions 0 and
    // 1 are compared and the third item is dropped; with two items and four links, two new ones
    // are appended.
    const size_t n = links.size(), m = m_Items.size();
    auto create = [](const CSIAnalysisLink& link) -> CSIAnalysis* {
        CSIAnalysis* item = nullptr;
        try {
            item = new CSIAnalysis();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // This is the collection's own reference, given back by the Release calls where an item
        // leaves m_Items.
        item->AddRef();
        item->LinkToObject(link);
        return item;
    };
    for (size_t i = 0; i < n && i < m; ++i) {
        if (m_Items[i] && !(m_Items[i]->GetLinkObject() == links[i])) {
            // A client may still hold the item after the collection's Release, so it is unlinked
            // first and no longer stands for an analysis.
            ItemRemovedFromCollection(m_Items[i]);
            m_Items[i]->Release();
            m_Items[i] = nullptr;
        }
        // This fills a slot just emptied, and also tries again where an earlier pass could not
        // allocate the item.
        if (!m_Items[i])
            m_Items[i] = create(links[i]);
    }
    if (n < m) {
        for (size_t i = n; i < m; ++i)
            if (m_Items[i]) {
                ItemRemovedFromCollection(m_Items[i]);
                m_Items[i]->Release();
            }
        m_Items.resize(n);
    }
    for (size_t i = m; i < n; ++i)
        if (CSIAnalysis* item = create(links[i]))
            m_Items.push_back(item);
}

void CSIAnalyses::ReleaseCollectionObjects() {
    std::vector<CSIAnalysis*> items;
    // The member vector is emptied before any item is unlinked or released, so code reached from
    // those calls sees an empty collection and not one with released pointers in it.
    items.swap(m_Items);
    for (CSIAnalysis* item : items) {
        ItemRemovedFromCollection(item);
        if (item)
            item->Release();
    }
}

void CSIAnalyses::ItemRemovedFromCollection(CSIAnalysis* item) {
    if (item)
        item->UnlinkFromObject();
}

CSIAnalysis* CSIAnalyses::GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const {
    if (!m_pDoc || !analysis)
        return nullptr;
    // Position 0 means that the document does not list this analysis. Otherwise the item is found
    // by comparing links, so it must already have been made by an update pass.
    const uint32_t key = m_pDoc->GetAnalysisPosition(analysis);
    if (key == 0)
        return nullptr;
    const CSIAnalysisLink wanted{m_pDoc, key};
    for (CSIAnalysis* item : m_Items)
        if (item && item->GetLinkObject() == wanted)
            return item;
    return nullptr;
}

// The enumerator walks a copy of the items taken now, so an update pass during the walk
// cannot leave it pointing into a vector that has moved.
HRESULT CSIAnalyses::get__NewEnum(IUnknown** enumerator) {
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    std::vector<Variant> items;
    items.reserve(m_Items.size());
    for (CSIAnalysis* item : m_Items)
        items.emplace_back(static_cast<IDispatch*>(item));
    IEnumVARIANT* made = nullptr;
    const HRESULT hr = CreateEnumVariant(std::move(items), GetUnknown(), &made);
    if (FAILED(hr))
        return hr;
    *enumerator = made;
    return S_OK;
}

HRESULT CSIAnalyses::get_Item(int32_t position, ISIAnalysis** item) {
    if (!item)
        return E_POINTER;
    *item = nullptr;
    // Positions count from 1: with three items, 3 reads m_Items[2], while 0 and 4 are refused.
    // Testing for less than 1 first keeps a negative number from becoming a huge size_t.
    if (position < 1 || static_cast<size_t>(position) > m_Items.size())
        return ReportError(kInvalidIndex, E_FAIL);
    CSIAnalysis* entry = m_Items[static_cast<size_t>(position) - 1];
    // An entry that could not be created gives success with a null item, unlike an invalid
    // position, which is an error.
    if (!entry)
        return S_OK;
    // QueryInterface adds the reference that the caller has to release.
    return entry->QueryInterface(ISIAnalysis::kIid, reinterpret_cast<void**>(item));
}

HRESULT CSIAnalyses::get_Count(int32_t* count) {
    if (!count)
        return E_POINTER;
    *count = static_cast<int32_t>(m_Items.size());
    return S_OK;
}

HRESULT CSIAnalyses::Open(BSTR fileName, ISIAnalysis** analysis) {
    return RunMember(CLSID_Analyses, ISIAnalyses::kIid,
                     "Open(BSTR bstrFilename, ISIAnalysis** ppAnalysis)",
                     [&] { return E_Open(fileName, analysis); });
}

HRESULT CSIAnalyses::Close(int32_t saveOptions) {
    return RunMember(CLSID_Analyses, ISIAnalyses::kIid, "Close(PKSaveOptions eSaveOptions)",
                     [&] { return E_Close(saveOptions); });
}

HRESULT CSIAnalyses::E_Open(BSTR fileName, ISIAnalysis** analysis) {
    if (!m_pDoc)
        return ReportError(kObjectDeleted, E_FAIL);
    if (!analysis)
        return E_POINTER;
    *analysis = nullptr;
    const CQuantviewDoc::AnalysisPtr opened = m_pDoc->OpenFile(BstrToUtf8(fileName));
    if (!opened)
        return ReportError(kOpenFileFailed, E_FAIL);
    // The document's own update pass has normally made the item already; one more pass
    // costs little and does not depend on it.
    Update();
    // The lookup goes by the opened analysis and not by the last position, so it does not matter
    // where the document has placed it.
    CSIAnalysis* item = GetAnalysisObject(opened);
    if (!item)
        return ReportError(kUnknownError, E_FAIL);
    if (FAILED(item->QueryInterface(ISIAnalysis::kIid, reinterpret_cast<void**>(analysis))))
        return ReportError(kUnknownError, E_FAIL);
    return S_OK;
}

HRESULT CSIAnalyses::E_Close(int32_t saveOptions) {
    if (!m_pDoc)
        return ReportError(kObjectDeleted, E_FAIL);
    int mode = 0;
    // Translates the client's option into the answer handed to the document. An unknown value
    // returns from here, before anything is closed.
    switch (saveOptions) {
    case pkDoNotSaveChanges:
        mode = CQuantviewDoc::ANSWER_NO_TO_ALL;
        break;
    case pkPromptToSaveChanges:
        mode = CQuantviewDoc::ANSWER_YES;
        break;
    case pkSaveChanges:
        mode = CQuantviewDoc::ANSWER_YES_TO_ALL;
        break;
    default:
        return Report(CLSID_Analyses, ISIAnalyses::kIid, ErrorText(kInvalidParameter, 1),
                      E_INVALIDARG);
    }
    m_pDoc->CloseAllAnalyses(mode);
    // The pass reads the document's list again, so items go only for analyses that were really
    // closed; those still open keep theirs or get a new one if their position changed.
    Update();
    return S_OK;
}

} // namespace VEXA::PEAKORA
