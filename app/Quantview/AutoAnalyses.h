#pragma once
// The automation collection of the analyses open in the main program's document, in the
// document's order, 1-based. The application object makes one and hands it out; it opens
// further analyses and closes all of them. The rest of the program keeps the object tree
// in step through Update (after each change of the open analyses), which rebuilds the
// items position by position: an item whose position now holds another analysis is
// unlinked and replaced, so a client holding it gets "The object was deleted.".

#include "app/Quantview/AutoAnalysis.h"

#include "platform/com/EnumVariant.h"

#include <vector>

namespace VEXA::PEAKORA {

inline constexpr platform::com::CLSID CLSID_Analyses =
    platform::com::MakeGuid("56391AA9-95C0-11D3-AE4A-00E02927B08F");

// The save options of Close and Quit.
enum PKSaveOptions : int32_t {
    pkDoNotSaveChanges = 0,
    pkPromptToSaveChanges = 1,
    pkSaveChanges = 2,
};

struct ISIAnalyses : platform::com::IDispatch {
    static constexpr platform::com::IID kIid =
        platform::com::MakeGuid("401D9F80-D386-4829-B6C8-A2263F501D4C");
    using BaseInterface = platform::com::IDispatch;
};

class CSIAnalyses final
    : public platform::com::ComObject<platform::com::DispatchImpl<CSIAnalyses, ISIAnalyses>,
                                      platform::com::ISupportErrorInfo> {
public:
    using HRESULT = platform::com::HRESULT;
    static const platform::com::DispatchTable<CSIAnalyses>& Table();
    // The live collection, or null.
    static CSIAnalyses* ms_pcSIAnalyses;

    CSIAnalyses();
    ~CSIAnalyses() override;

    HRESULT InterfaceSupportsErrorInfo(const platform::com::IID& iid) override;

    // Follows the document (null: none; every item is unlinked).
    void LinkToObject(CQuantviewDoc* doc);
    CQuantviewDoc* GetDocument() const { return m_pDoc; }
    // The items rebuilt from the document's analyses.
    void UpdateCollection();
    // UpdateCollection, then every item's Update.
    void Update();
    // The item of an analysis of the document (no reference added), or null.
    CSIAnalysis* GetAnalysisObject(const CQuantviewDoc::AnalysisPtr& analysis) const;

    // The members.
    HRESULT get__NewEnum(platform::com::IUnknown** enumerator);
    HRESULT get_Item(int32_t position, ISIAnalysis** item);
    HRESULT get_Count(int32_t* count);
    HRESULT Open(platform::com::BSTR fileName, ISIAnalysis** analysis);
    HRESULT Close(int32_t saveOptions = pkPromptToSaveChanges);

    HRESULT E_Open(platform::com::BSTR fileName, ISIAnalysis** analysis);
    HRESULT E_Close(int32_t saveOptions);

private:
    HRESULT ReportError(uint32_t textId, HRESULT hr) const;
    void UpdateCollectionObjects(const std::vector<CSIAnalysisLink>& links);
    void ReleaseCollectionObjects();
    void ItemRemovedFromCollection(CSIAnalysis* item);

    std::vector<CSIAnalysis*> m_Items; // each holds one reference
    CQuantviewDoc* m_pDoc = nullptr;
};

} // namespace VEXA::PEAKORA
