#pragma once
// The docking bar with the tree of open analyses and their spectra, and the program's
// selection model: the document, views, dialogs and automation ask it what is selected,
// by key. One top-level node per analysis; below it the spectra a user works on (a raw
// spectrum without processed children, else its children, depth first). Check boxes
// (state images 1 off, 2 on) enable and disable items. The bar carries the Edit commands
// of the list: copy and paste of a processing method under the three method formats,
// select all or none, delete processed spectra; and the context menu with the colours.
//
// Selection changes the bar makes itself run with the updating flag set, so that the
// tree's own notifications do not propagate them again; SelectionChanged tells the
// document only when the selection differs from the one it was told last.

#include "app/Quantview/document/DataDescriptor.h"
#include "app/Quantview/frame/QuantviewFrame.h"
#include "app/Quantview/views/QVTreeCtrl.h"

#include "analysis/AnalysisCore/ColorManager.h"
#include "platform/gdi/ImageList.h"
#include "platform/ui/Controls.h"
#include "platform/ui/OleData.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace VEXA::PEAKORA {

class CQuantviewDoc;

class CAnalysisListBar : public platform::ui::CControlBar, public IAnalysisListBar {
public:
    using HTREEITEM = platform::ui::HTREEITEM;
    using AnalysisPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::IAnalysis>;
    using SpectrumPtr = VEXA::PELT::CPELTPtr<VEXA::PELT::ISpectrum>;

    // Which selected keys GetAllSelectedItems returns.
    enum FilterType : int { kAnalyses = 1, kSpectra = 2, kAll = 255 };
    enum : platform::ui::UINT {
        IDC_TREE = 101,
        ID_EDIT_COPY = 57634,
        ID_EDIT_PASTE = 57637,
        ID_EDIT_PASTE_SPECIAL = 57639,
        ID_EDIT_SELECT_ALL = 57642,
        ID_EDIT_SELECT_NONE = 1021,
        ID_EDIT_DELETE = 1020,
        ID_SET_COLOR = 1024,
        IDR_CONTEXT_MENU = 14
    };
    static constexpr int kDisabledImage = 1, kEnabledImage = 2;

    CAnalysisListBar();
    ~CAnalysisListBar() override;

    platform::ui::BOOL Create(platform::ui::CWnd* parent, platform::ui::UINT id = 1500);
    void SetDocument(CQuantviewDoc* doc) { m_pDoc = doc; }
    CQuantviewDoc* GetDocument() const { return m_pDoc; }
    CQVTreeCtrl& GetTree() { return m_Tree; }
    // The three registered method formats, in the order they are offered.
    static platform::ui::UINT MethodFormat();
    static platform::ui::UINT MethodParamsFormat();
    static platform::ui::UINT MethodScriptFormat();

    // The document's calls.
    void AddAnalysis(const AnalysisPtr& analysis) override;
    void UpdateAnalysis(const AnalysisPtr& analysis, bool reselect) override;
    void ModifyAnalysis(const CDataDescriptor& key, const AnalysisPtr& analysis) override;
    void ModifySpectrum(const CDataDescriptor& key, const SpectrumPtr& spectrum) override;
    void DeleteAnalysis(uint32_t analysisPosition) override;
    HTREEITEM FindNode(const CDataDescriptor& key) const;
    CDataDescriptor GetItemDescriptor(HTREEITEM item) const;

    // The selection.
    bool GetAllSelectedItems(CDataDescriptorArray& keys, int filter, bool* severalAnalyses,
                             bool enabledOnly);
    bool GetAllSelectedSpectra(CDataDescriptorArray& keys, int enabledOnly) override;
    bool GetAllSelectedAnalyses(CDataDescriptorArray& keys) override;
    bool GetAllAnalyses(CDataDescriptorArray& keys) override;
    bool IsOnlyOneAnalysisSelected(bool enabledOnly);
    bool IsAnyAnalysisSelected(bool enabledOnly);
    bool IsOnlyOneSpectrumSelected(bool enabledOnly);
    bool IsAnySpectrumSelected(bool enabledOnly);
    // From the last propagated selection, not the live tree.
    bool IsSelected(const CDataDescriptor& key) const;
    bool IsEnabled(const CDataDescriptor& key) override;
    // Mouse-key flags 4 shift, 8 control, as a click in a view gives them.
    void SelectData(unsigned flags, const CDataDescriptor& key) override;
    void SelectData(const CDataDescriptor& key);
    void SelectSingleSpectrumData(const CDataDescriptor& key);
    void ExpandSingleSpectrumData(const CDataDescriptor& key);
    void SelectRange(const CDataDescriptor& key);
    void SelectAnalysis(uint32_t analysisPosition) override;
    void DeselectAnalysis(uint32_t analysisPosition);
    void DeselectData(const CDataDescriptor& key);
    void DeSelectCurrentSelection() override;
    void SelectItems(const CDataDescriptorArray& keys) override;
    void SelectAll();
    void SelectNone();
    void SelectionChanged() override;
    void ShowImplicitSelection(const CDataDescriptorArray& keys);
    void ResetOldSelections();
    void GetVisibleItemsOfAnalysis(std::vector<HTREEITEM>& items, HTREEITEM analysis) const;

    // The Edit commands.
    std::unique_ptr<platform::ui::COleDataSource> PutData();
    void PasteMethod(platform::ui::UINT format);
    void OnEditCopy();
    void OnEditPaste();
    void OnEditPasteSpecial();
    void OnEditDelete();
    // The context menu as it is shown (with the colour sub-menu in place).
    std::unique_ptr<platform::ui::CMenu> MakeContextMenu();

    // The normal image of a colour index (the default spectrum image outside them).
    int ColorImage(uint32_t colorIndex) const;
    int AnalysisImage() const { return m_nAnalysisImage; }
    int DefaultSpectrumImage() const { return m_nSpectrumImage; }

protected:
    int OnCreate(platform::ui::CREATESTRUCT* cs) override;
    void OnSize(platform::ui::UINT nType, int cx, int cy) override;
    void OnContextMenu(platform::ui::CWnd* pWnd, platform::ui::CPoint pos) override;
    platform::ui::BOOL OnNotify(platform::ui::WPARAM wParam, platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
    platform::ui::BOOL OnCmdMsg(platform::ui::UINT nID, int nCode, void* pExtra,
                                platform::ui::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    // Keeps the updating flag set for a scope and gives back its old value.
    class CUpdating;

    void FillAnalysis(HTREEITEM node, const AnalysisPtr& analysis);
    void AppendSpectrum(HTREEITEM parent, const AnalysisPtr& analysis, const SpectrumPtr& spectrum);
    void FillTreeViewItemWithAnalysisInformation(HTREEITEM item, const AnalysisPtr& analysis);
    void FillTreeViewItemWithSpectrumInformation(HTREEITEM item, const SpectrumPtr& spectrum);
    HTREEITEM FindAnalysisNode(uint32_t position) const;
    void OnClickTree();
    void OnSelChangedTree();
    void OnTreeExpanded();
    void BuildImageLists();
    bool CanDeleteAny();
    // GetAllSelectedItems without the kept answers: the keys and whether they span several
    // analyses.
    void CollectSelectedItems(CDataDescriptorArray& keys, int filter, bool& severalAnalyses,
                              bool enabledOnly) const;
    // Runs a handler inside the program's catch sequence with its context text.
    template <class Body> void Guarded(const char* context, Body&& body);

    // The answers of GetAllSelectedItems while the tree stands still (its change count): one
    // menu update asks the same few questions dozens of times.
    struct SelectionAnswer {
        uint64_t change = 0;
        int filter = 0;
        bool enabledOnly = false;
        bool severalAnalyses = false;
        CDataDescriptorArray keys;
    };
    std::vector<SelectionAnswer> m_SelectionAnswers;
    std::optional<std::pair<uint64_t, CDataDescriptorArray>> m_SelectedAnalyses; // likewise
    CDataDescriptorArray m_CurrentSelection;
    CDataDescriptorArray m_PreviousSelection;
    CQuantviewDoc* m_pDoc = nullptr;
    bool m_bUpdating = false;
    bool m_bImplicitSelectionShown = false;
    CQVTreeCtrl m_Tree;
    int m_nAnalysisImage = 0;
    int m_nSpectrumImage = 1;
    std::vector<int> m_ColorImages;
    platform::gdi::CImageList m_StateImages;
    platform::gdi::CImageList m_Images;
    CPELTPtr<IColorManager> m_pColorManager;
};

} // namespace VEXA::PEAKORA
