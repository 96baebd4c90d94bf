/*
 * Shows the document's analyses and their spectra as a tree with check boxes, and turns clicks,
 * menu commands and clipboard data into calls on the document. Top-level items are analyses and
 * the items below them spectra; item data holds the document's position numbers, so descriptors
 * and tree items convert both ways. A selection change passes from the tree notification to
 * SelectionChanged, which compares it with the previous selection and tells the document. Changes
 * made by the code itself run under the m_bUpdating flag, which keeps those notifications from
 * being handled. The image lists must exist before analyses are added.
 */
#include "app/Quantview/views/AnalysisListBar.h"

#include "app/Quantview/dialogs/DlgAskForSave.h"
#include "app/Quantview/document/QuantviewDoc.h"
#include "app/Quantview/program/QuantviewApp.h"
#include "app/Quantview/program/QuantviewStrings.h"
#include "app/Quantview/views/ColorMenu.h"

#include "analysis/AnalysisCore/ColorObject.h"
#include "analysis/QVMethodParams/ProcessingMethod/MethodFile.h"
#include "app/support/PKException.h"
#include "app/support/exception/ExceptionHandling.h"
#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PasteSpecial.h"

#include <algorithm>
#include <set>

namespace ui = platform::ui;
namespace gdi = platform::gdi;

using VEXA::PELT::CPELTPtr;
using VEXA::PELT::ICreationCounter;
using VEXA::PELT::ISpectrumCollection;

namespace VEXA::PEAKORA {

namespace {

// Pixels of the mask colour become transparent in the image lists. Green takes over for a symbol
// whose own line is red, which would otherwise vanish.
constexpr ui::COLORREF kMaskRed = ui::RGB(255, 0, 0);
constexpr ui::COLORREF kMaskGreen = ui::RGB(0, 255, 0);

// The creation number of an object, or the invalid position when it is null or has no counter.
// FillAnalysis searches the item data for this number, so it finds a spectrum only if the document
// gave the item the same number as its position.
uint32_t NumberOf(const VEXA::PELT::IObject* object) {
    const auto* counter = dynamic_cast<const ICreationCounter*>(object);
    return counter ? counter->GetCreationID() : CDataDescriptor::s_InvalidPosition;
}

ui::UINT StateImage(const ui::CTreeCtrl& tree, ui::HTREEITEM item) {
    // The state image number sits in bits 12 to 15 of the item state: image 2 is stored as 0x2000
    // and comes back as 2.
    return tree.GetItemState(item, ui::TVIS_STATEIMAGEMASK) >> 12;
}

// The stick-spectrum symbol: black lines of several heights on the mask colour, with
// black mapped to the line colour.
void DrawSpectrumSymbol(gdi::CBitmap& bitmap, ui::COLORREF line, ui::COLORREF mask) {
    bitmap.CreateBitmap(16, 16);
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 16, mask);
    const int heights[] = {4, 11, 6, 14, 8, 3, 10};
    // Bars stand on every second column and end just above the base line in row 15. The fourth bar
    // (i = 3, height 14) is at x = 7 and covers rows 1 to 14.
    for (int i = 0; i < 7; ++i)
        dc.FillSolidRect(1 + 2 * i, 15 - heights[i], 1, heights[i], line);
    dc.FillSolidRect(0, 15, 16, 1, line);
    // The bitmap is taken out of the device context before the context goes, so that the caller
    // can hand it to an image list.
    dc.SelectObject(old);
}

// Index 0 white (unused), 1 an empty box with a grey frame, 2 the box with a check mark.
void DrawStateImage(gdi::CBitmap& bitmap, int index) {
    bitmap.CreateBitmap(16, 16);
    gdi::CDC dc;
    dc.CreateCompatibleDC(nullptr);
    gdi::CBitmap* old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 16, index == 0 ? ui::RGB(255, 255, 255) : kMaskRed);
    if (index > 0) {
        const ui::COLORREF grey = ui::RGB(128, 128, 128);
        // A white square of 10 by 10 inside a grey one of 12 by 12 leaves a frame one pixel wide.
        dc.FillSolidRect(2, 2, 12, 12, grey);
        dc.FillSolidRect(3, 3, 10, 10, ui::RGB(255, 255, 255));
        if (index == 2) {
            // Top rows of the check mark's seven columns, each three pixels high. It falls to its
            // lowest point at x = 7 (rows 9 to 11) and then rises to x = 11 (rows 5 to 7), staying
            // inside the white square.
            const int ys[] = {7, 8, 9, 8, 7, 6, 5};
            for (int i = 0; i < 7; ++i)
                dc.FillSolidRect(5 + i, ys[i], 1, 3, ui::RGB(0, 0, 0));
        }
    }
    dc.SelectObject(old);
}

} // namespace

// Marks a stretch of code that changes the tree itself. While the flag is set, OnSelChangedTree
// ignores notifications and ShowImplicitSelection does nothing. The destructor puts back the
// earlier value rather than false, so that methods using it can call each other and the flag stays
// set until the outermost one ends.
class CAnalysisListBar::CUpdating {
public:
    explicit CUpdating(CAnalysisListBar& bar) : m_bar(bar), m_old(bar.m_bUpdating) {
        bar.m_bUpdating = true;
    }
    ~CUpdating() { m_bar.m_bUpdating = m_old; }

private:
    CAnalysisListBar& m_bar;
    bool m_old;
};

// Runs the body of a handler through the shared exception handling; the context is the name of the
// handler it came from.
template <class Body> void CAnalysisListBar::Guarded(const char* context, Body&& body) {
    VEXA::PEAKORA::EXCEPTION::CallGuarded(context, std::forward<Body>(body));
}

// The three format methods register their name on each call, and callers compare the ids with ==.
// This relies on one name giving the same id each time.
ui::UINT CAnalysisListBar::MethodFormat() {
    return ui::RegisterClipboardFormat("Peakora Method");
}
ui::UINT CAnalysisListBar::MethodParamsFormat() {
    return ui::RegisterClipboardFormat("Peakora MethodParams");
}
ui::UINT CAnalysisListBar::MethodScriptFormat() {
    return ui::RegisterClipboardFormat("Peakora MethodScript");
}

// Ties the edit commands to their handlers. Whether a command is enabled is decided separately in
// OnCmdMsg, so a new command needs an entry in both places.
CAnalysisListBar::CAnalysisListBar() {
    MapCommand(ID_EDIT_COPY, &CAnalysisListBar::OnEditCopy);
    MapCommand(ID_EDIT_PASTE, &CAnalysisListBar::OnEditPaste);
    MapCommand(ID_EDIT_PASTE_SPECIAL, &CAnalysisListBar::OnEditPasteSpecial);
    MapCommand(ID_EDIT_SELECT_ALL, &CAnalysisListBar::SelectAll);
    MapCommand(ID_EDIT_SELECT_NONE, &CAnalysisListBar::SelectNone);
    MapCommand(ID_EDIT_DELETE, &CAnalysisListBar::OnEditDelete);
}

CAnalysisListBar::~CAnalysisListBar() = default;

ui::BOOL CAnalysisListBar::Create(ui::CWnd* parent, ui::UINT id) {
    return CreateEx(0, nullptr, "Analysis List", ui::WS_CHILD | ui::WS_VISIBLE,
                    ui::CRect{0, 0, 220, 300}, parent, id);
}

// ---------------------------------------------------------------- window

int CAnalysisListBar::OnCreate(ui::CREATESTRUCT* cs) {
    // Returning -1 makes the creation of the window fail, here and when the tree cannot be
    // created.
    if (CControlBar::OnCreate(cs) == -1)
        return -1;
    ui::CRect client;
    GetClientRect(&client);
    const ui::DWORD style = ui::WS_CHILD | ui::WS_VISIBLE | ui::TVS_HASBUTTONS | ui::TVS_HASLINES |
                            ui::TVS_LINESATROOT | ui::TVS_SHOWSELALWAYS;
    if (!m_Tree.Create(style, client, this, IDC_TREE))
        return -1;
    m_Tree.EnableMultiSelect(ui::TRUE);
    m_Tree.ShowWindow(ui::SW_SHOW);
    // Sets the image numbers that the filling methods use, so it has to run before the first
    // analysis is added.
    BuildImageLists();
    return 0;
}

void CAnalysisListBar::BuildImageLists() {
    auto* app = dynamic_cast<CQuantviewApp*>(ui::AfxGetApp());
    // The application's colour manager is preferred, so that the bar takes its colours from the
    // same source as the rest of the program; without one the bar makes its own.
    m_pColorManager = app && app->m_pColorManager ? app->m_pColorManager : CColorManager::Create();
    m_Images.Create(16, 16, gdi::ILC_COLOR24 | gdi::ILC_MASK, 2, 8);
    gdi::CBitmap symbol;
    DrawSpectrumSymbol(symbol, ui::RGB(0, 0, 0), kMaskRed);
    // Analyses and uncoloured spectra get the same drawing but separate entries, so that either
    // picture can be changed alone.
    m_nAnalysisImage = m_Images.Add(&symbol, kMaskRed);
    m_nSpectrumImage = m_Images.Add(&symbol, kMaskRed);
    m_ColorImages.clear();
    for (uint32_t i = 0; i < m_pColorManager->GetNumColors(); ++i) {
        const ui::COLORREF colour = m_pColorManager->GetColor(i);
        // A red line needs another mask colour.
        const ui::COLORREF mask = colour == kMaskRed ? kMaskGreen : kMaskRed;
        gdi::CBitmap mapped;
        DrawSpectrumSymbol(mapped, colour, mask);
        // m_ColorImages turns a colour index into an image number. The two plain symbols come
        // first, so in a fresh list colour 0 has image 2 and colour 1 has image 3.
        m_ColorImages.push_back(m_Images.Add(&mapped, mask));
    }
    m_StateImages.Create(16, 16, gdi::ILC_COLOR24 | gdi::ILC_MASK, 3, 0);
    // The place of a picture in this list is the state number kept in the item, so the order must
    // agree with kDisabledImage and kEnabledImage.
    for (int i = 0; i < 3; ++i) {
        gdi::CBitmap state;
        DrawStateImage(state, i);
        m_StateImages.Add(&state, kMaskRed);
    }
    // The tree is given pointers to the two lists, which are members so that they outlast this
    // method.
    m_Tree.SetImageList(&m_Images, ui::TVSIL_NORMAL);
    m_Tree.SetImageList(&m_StateImages, ui::TVSIL_STATE);
}

int CAnalysisListBar::ColorImage(uint32_t colorIndex) const {
    // An index beyond the colours known when the images were built falls back to the plain black
    // symbol.
    return colorIndex < m_ColorImages.size() ? m_ColorImages[colorIndex] : m_nSpectrumImage;
}

void CAnalysisListBar::OnSize(ui::UINT nType, int cx, int cy) {
    CControlBar::OnSize(nType, cx, cy);
    // A size message can arrive before OnCreate has made the tree.
    if (m_Tree.m_hWnd)
        m_Tree.MoveWindow(0, 0, cx, cy);
}

ui::BOOL CAnalysisListBar::OnNotify(ui::WPARAM wParam, ui::LPARAM lParam, ui::LRESULT* pResult) {
    auto* header = reinterpret_cast<ui::NMHDR*>(lParam);
    // Notifications of the tree are dealt with here and end with TRUE; other senders and codes go
    // on to the base class.
    if (header && header->idFrom == IDC_TREE) {
        switch (header->code) {
        case ui::NM_CLICK:
            OnClickTree();
            return ui::TRUE;
        case ui::TVN_SELCHANGED:
            OnSelChangedTree();
            return ui::TRUE;
        case ui::TVN_ITEMEXPANDED:
            OnTreeExpanded();
            return ui::TRUE;
        default:
            break;
        }
    }
    return CControlBar::OnNotify(wParam, lParam, pResult);
}

ui::BOOL CAnalysisListBar::OnCmdMsg(ui::UINT nID, int nCode, void* pExtra,
                                    ui::AFX_CMDHANDLERINFO* pHandlerInfo) {
    // Only the requests to update a menu item or button are answered here. The commands themselves
    // go on to the base class.
    if (nCode == ui::CN_UPDATE_COMMAND_UI && pExtra) {
        auto* ui_ = static_cast<ui::CCmdUI*>(pExtra);
        switch (nID) {
        case ID_EDIT_COPY:
            // Copy needs exactly one analysis, as PutData does; a selected spectrum counts for the
            // analysis it belongs to.
            ui_->Enable(IsOnlyOneAnalysisSelected(false));
            return ui::TRUE;
        case ID_EDIT_PASTE:
        case ID_EDIT_PASTE_SPECIAL:
            // Both paste commands depend on the whole-method format, because PasteMethod reads the
            // clipboard data under that format whichever part is wanted.
            ui_->Enable(ui::IsClipboardFormatAvailable(MethodFormat()));
            return ui::TRUE;
        case ID_EDIT_SELECT_ALL:
            ui_->Enable(m_Tree.GetCount() > 0);
            return ui::TRUE;
        case ID_EDIT_SELECT_NONE:
            ui_->Enable(IsAnyAnalysisSelected(false));
            return ui::TRUE;
        case ID_EDIT_DELETE:
            ui_->Enable(CanDeleteAny());
            return ui::TRUE;
        default:
            break;
        }
    }
    return CControlBar::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// One deletable spectrum in the selection is enough to enable the command, since OnEditDelete
// leaves out those that cannot be deleted.
bool CAnalysisListBar::CanDeleteAny() {
    if (!m_pDoc)
        return false;
    CDataDescriptorArray spectra;
    if (!GetAllSelectedItems(spectra, kSpectra, nullptr, false))
        return false;
    return std::any_of(spectra.begin(), spectra.end(), [this](const CDataDescriptor& key) {
        return m_pDoc->CanDeleteSpectrum(key);
    });
}

void CAnalysisListBar::OnContextMenu(ui::CWnd*, ui::CPoint pos) {
    std::unique_ptr<ui::CMenu> menu = MakeContextMenu();
    // The menu object owns the popup and stays alive until tracking has ended. Its commands go to
    // the main window, not to this bar.
    if (menu)
        if (ui::CMenu* popup = menu->GetSubMenu(0))
            popup->TrackPopupMenu(ui::TPM_RIGHTBUTTON, pos.x, pos.y, ui::AfxGetMainWnd());
}

// Builds the context menu and replaces its colour entry with a submenu of the manager's colours.
// Gives null when the menu cannot be loaded, and the menu unchanged when it has no popup.
std::unique_ptr<ui::CMenu> CAnalysisListBar::MakeContextMenu() {
    LoadQuantviewResources();
    auto menu = std::make_unique<ui::CMenu>();
    if (!menu->LoadMenu(IDR_CONTEXT_MENU))
        return nullptr;
    ui::CMenu* popup = menu->GetSubMenu(0);
    if (!popup)
        return menu;
    for (ui::UINT i = 0; i < popup->GetMenuItemCount(); ++i) {
        if (popup->GetMenuItemID(static_cast<int>(i)) != ID_SET_COLOR)
            continue;
        // The text has to be read before the entry is deleted, because the submenu is inserted at
        // the same place under the same text.
        const std::string text = popup->GetMenuString(i, ui::MF_BYPOSITION);
        auto colours = std::make_unique<CColorMenu>();
        colours->Create(m_pColorManager, CColorMenu::kFirstColorCommand);
        popup->DeleteMenu(i, ui::MF_BYPOSITION);
        popup->InsertPopup(i, ui::MF_BYPOSITION, std::move(colours), text.c_str());
        // The popup has just been changed under the loop, and one colour entry is all that is
        // replaced.
        break;
    }
    return menu;
}

// ---------------------------------------------------------------- nodes

ui::HTREEITEM CAnalysisListBar::FindAnalysisNode(uint32_t position) const {
    // Top-level items are analyses, so a walk along the root's siblings is enough; spectra may
    // carry equal numbers and must not be searched here.
    for (HTREEITEM top = m_Tree.GetRootItem(); top; top = m_Tree.GetNextSiblingItem(top))
        if (m_Tree.GetItemData(top) == position)
            return top;
    return nullptr;
}

// Gives the analysis item for a key without a spectrum, otherwise the spectrum's item below it, or
// null when either is gone. Callers keep descriptors rather than item handles, because
// UpdateAnalysis replaces the handles.
ui::HTREEITEM CAnalysisListBar::FindNode(const CDataDescriptor& key) const {
    HTREEITEM analysis = FindAnalysisNode(key.m_nAnalysisPosition);
    if (!analysis || !key.HasSpectrum())
        return analysis;
    return m_Tree.GetChildItemByItemData(analysis, key.m_nSpectrumPosition, true);
}

// The reverse of FindNode. However deep a spectrum lies, its key holds just the analysis and its
// own number: an item with data 7 somewhere below a top-level item with data 2 gives (2, 7). A
// null item gives an empty descriptor.
CDataDescriptor CAnalysisListBar::GetItemDescriptor(HTREEITEM item) const {
    if (!item)
        return CDataDescriptor();
    HTREEITEM top = item;
    while (HTREEITEM parent = m_Tree.GetParentItem(top))
        top = parent;
    if (top == item)
        return CDataDescriptor(static_cast<uint32_t>(m_Tree.GetItemData(item)));
    return CDataDescriptor(static_cast<uint32_t>(m_Tree.GetItemData(top)),
                           static_cast<uint32_t>(m_Tree.GetItemData(item)));
}

void CAnalysisListBar::AddAnalysis(const AnalysisPtr& analysis) {
    if (!m_pDoc || !analysis)
        return;
    // The item goes in empty because the filling methods need its handle; text, image, position
    // and check box follow at once.
    HTREEITEM node = m_Tree.InsertItem("", m_nAnalysisImage, m_nAnalysisImage);
    FillTreeViewItemWithAnalysisInformation(node, analysis);
    FillAnalysis(node, analysis);
}

void CAnalysisListBar::FillTreeViewItemWithAnalysisInformation(HTREEITEM item,
                                                               const AnalysisPtr& analysis) {
    m_Tree.SetItemText(item, m_pDoc->GetAnalysisText(analysis).c_str());
    m_Tree.SetItemImage(item, m_nAnalysisImage, m_nAnalysisImage);
    // FindAnalysisNode looks for this number, so the item cannot be found by position before it is
    // set.
    m_Tree.SetItemData(item, m_pDoc->GetAnalysisPosition(analysis));
    // The mask limits the change to the check box, leaving selection, expansion and bold as they
    // are.
    m_Tree.SetItemState(
        item, ui::INDEXTOSTATEIMAGEMASK(analysis->IsEnabled() ? kEnabledImage : kDisabledImage),
        ui::TVIS_STATEIMAGEMASK);
}

void CAnalysisListBar::FillTreeViewItemWithSpectrumInformation(HTREEITEM item,
                                                               const SpectrumPtr& spectrum) {
    int image = m_nSpectrumImage;
    // Empty when the spectrum has no colour interface; it then keeps the plain symbol.
    if (CPELTPtr<IColorObject> coloured{spectrum}) {
        // A spectrum takes its colour when the tree first shows it.
        if (!coloured->GetColorItem() && m_pColorManager)
            coloured->SetColorItem(m_pColorManager->GetLineColorItem());
        // Asked again, because the spectrum may have been given its colour just above.
        if (coloured->GetColorItem())
            image = ColorImage(coloured->GetColorIndex());
    }
    m_Tree.SetItemText(item, m_pDoc->GetSpectrumText(spectrum).c_str());
    m_Tree.SetItemImage(item, image, image);
    m_Tree.SetItemData(item, m_pDoc->GetSpectrumPosition(spectrum));
    m_Tree.SetItemState(
        item, ui::INDEXTOSTATEIMAGEMASK(spectrum->IsEnabled() ? kEnabledImage : kDisabledImage),
        ui::TVIS_STATEIMAGEMASK);
}

// Adds a spectrum and, by recursion, everything derived from it. The document must be set, as the
// texts and positions come from it.
void CAnalysisListBar::AppendSpectrum(HTREEITEM parent, const AnalysisPtr& analysis,
                                      const SpectrumPtr& spectrum) {
    HTREEITEM item = m_Tree.InsertItem("", m_nSpectrumImage, m_nSpectrumImage, parent);
    FillTreeViewItemWithSpectrumInformation(item, spectrum);
    CPELTPtr<ISpectrumCollection> children;
    // With false only the direct children are wanted; the deeper levels come from the recursion
    // and would otherwise appear twice.
    analysis->GetChildSpectra(spectrum, false, children);
    if (children)
        for (uint32_t i = 0; i < children->GetSize(); ++i)
            AppendSpectrum(item, analysis, children->GetItem(i));
}

// Adds the spectra below an analysis item that has no children yet. A root spectrum is shown only
// when nothing is derived from it; otherwise its children take its place on the first level. A
// root with children A and B thus shows as A and B side by side. Afterwards the result spectra are
// marked bold where there is more than one candidate.
void CAnalysisListBar::FillAnalysis(HTREEITEM node, const AnalysisPtr& analysis) {
    if (!m_pDoc || !CPELTPtr<IPKAnalysis>(analysis))
        return;
    CPELTPtr<ISpectrumCollection> roots;
    analysis->GetRootSpectra(roots);
    for (uint32_t r = 0; roots && r < roots->GetSize(); ++r) {
        const SpectrumPtr& root = roots->GetItem(r);
        CPELTPtr<ISpectrumCollection> children;
        analysis->GetChildSpectra(root, false, children);
        if (!children || children->GetSize() == 0) {
            AppendSpectrum(node, analysis, root);
            continue;
        }
        // The root is not shown: it gives back the colour a child took over from it. A
        // colour given to the root itself (over automation) stays, so that it reads back.
        if (CPELTPtr<IColorObject> coloured{root}; coloured && coloured->GetColorItem()) {
            bool sharedWithChild = false;
            // A child without a colour holds null and cannot match, since the root's colour item
            // is known to be set here.
            for (uint32_t c = 0; c < children->GetSize(); ++c)
                if (CPELTPtr<IColorObject> child{children->GetItem(c)})
                    sharedWithChild |= child->GetColorItem() == coloured->GetColorItem();
            if (sharedWithChild)
                coloured->ResetColorItem();
        }
        for (uint32_t c = 0; c < children->GetSize(); ++c)
            AppendSpectrum(node, analysis, children->GetItem(c));
    }
    CPELTPtr<ISpectrumCollection> results;
    analysis->GetResultSpectra(results);
    for (uint32_t i = 0; results && i < results->GetSize(); ++i) {
        const SpectrumPtr& result = results->GetItem(i);
        HTREEITEM item = m_Tree.GetChildItemByItemData(node, NumberOf(result.Get()), true);
        // A result that is a hidden root has no item and so gets no mark.
        if (!item)
            continue;
        // Bold type picks out the result among several spectra, so it is left off where there is
        // nothing to choose between.
        bool ambiguous = false;
        if (result->GetSpectrumType() == VEXA::PELT::eZoltSpectrum) {
            HTREEITEM first = m_Tree.GetChildItem(node);
            // For this type the whole analysis counts: a second item on the first level, or a
            // child below the first item, means there are several spectra.
            ambiguous = (first && m_Tree.GetNextSiblingItem(first)) ||
                        (first && m_Tree.ItemHasChildren(first));
        } else {
            SpectrumPtr root = result;
            // Other types count within their own family. From the topmost ancestor all descendants
            // are fetched: a root with one derived spectrum gives 1 and no bold, one with two
            // gives 2 and bold.
            while (root->GetParentSpectrum())
                root = root->GetParentSpectrum();
            CPELTPtr<ISpectrumCollection> descendants;
            analysis->GetChildSpectra(root, true, descendants);
            ambiguous = descendants && descendants->GetSize() > 1;
        }
        if (ambiguous)
            m_Tree.SetItemState(item, ui::TVIS_BOLD, ui::TVIS_BOLD);
    }
}

// Rebuilds the items below an analysis and brings back what the user saw. Selection and expansion
// are saved as descriptors first, because the old item handles die with the items. The document is
// not told of the selection from here.
void CAnalysisListBar::UpdateAnalysis(const AnalysisPtr& analysis, bool reselect) {
    if (!m_pDoc || !analysis)
        return;
    HTREEITEM node = FindAnalysisNode(m_pDoc->GetAnalysisPosition(analysis));
    if (!node)
        return;
    m_Tree.SetItemText(node, m_pDoc->GetAnalysisText(analysis).c_str());
    // Read before the rebuild, because restoring the selection can leave the caret on another
    // item.
    const bool wasSelected = m_Tree.IsSelected(node);
    CDataDescriptorArray restore;
    GetAllSelectedItems(restore, kAll, nullptr, false);
    const bool expanded = (m_Tree.GetItemState(node, ui::TVIS_EXPANDED) & ui::TVIS_EXPANDED) != 0;
    std::vector<CDataDescriptor> keepExpanded;
    if (expanded) {
        // Open branches are looked for among the visible items, and the analysis item itself is
        // left out because it is expanded separately.
        std::vector<HTREEITEM> visible;
        GetVisibleItemsOfAnalysis(visible, node);
        for (HTREEITEM item : visible)
            if (item != node && (m_Tree.GetItemState(item, ui::TVIS_EXPANDED) & ui::TVIS_EXPANDED))
                keepExpanded.push_back(GetItemDescriptor(item));
    }
    {
        CUpdating updating(*this);
        // Deleting the first child until none is left avoids stepping on from an item that no
        // longer exists.
        while (HTREEITEM child = m_Tree.GetChildItem(node))
            m_Tree.DeleteItem(child);
        FillAnalysis(node, analysis);
        if (expanded) {
            m_Tree.Expand(node, ui::TVE_EXPAND);
            m_Tree.DeselectAll();
            // Spectra that have vanished in the meantime are not found and are passed over.
            for (const CDataDescriptor& key : keepExpanded)
                if (HTREEITEM item = FindNode(key))
                    m_Tree.Expand(item, ui::TVE_EXPAND);
        }
    }
    SelectItems(restore);
    {
        CUpdating updating(*this);
        m_Tree.SelectAdditional();
    }
    // Stands outside the updating blocks on purpose, because ShowImplicitSelection returns at once
    // while the flag is set.
    if (!m_bImplicitSelectionShown)
        ShowImplicitSelection(restore);
    if (wasSelected && reselect) {
        CUpdating updating(*this);
        m_Tree.SelectAsCaret(node);
    }
    // The rebuilt selection becomes the one to compare with, so the next SelectionChanged reports
    // only what differs from it.
    m_PreviousSelection.RemoveAll();
    GetAllSelectedItems(m_PreviousSelection, kAll, nullptr, false);
    // Nothing propagates this selection, so the flag would otherwise keep the next
    // click on an analysis from selecting its spectra.
    m_bImplicitSelectionShown = false;
    m_Tree.Invalidate();
}

// Refreshes text and check box without touching the spectra below. The key must name an analysis:
// with a spectrum in it, FindNode would give the spectrum's item and the analysis text would land
// there.
void CAnalysisListBar::ModifyAnalysis(const CDataDescriptor& key, const AnalysisPtr& analysis) {
    HTREEITEM node = FindNode(key);
    if (!node || !m_pDoc || !analysis)
        return;
    m_Tree.SetItemText(node, m_pDoc->GetAnalysisText(analysis).c_str());
    m_Tree.SetItemState(
        node, ui::INDEXTOSTATEIMAGEMASK(analysis->IsEnabled() ? kEnabledImage : kDisabledImage),
        ui::TVIS_STATEIMAGEMASK);
}

// Refreshes text and check box of one spectrum; its image and the items below it stay as they are.
void CAnalysisListBar::ModifySpectrum(const CDataDescriptor& key, const SpectrumPtr& spectrum) {
    HTREEITEM node = FindNode(key);
    if (!node || !m_pDoc || !spectrum)
        return;
    m_Tree.SetItemText(node, m_pDoc->GetSpectrumText(spectrum).c_str());
    m_Tree.SetItemState(
        node, ui::INDEXTOSTATEIMAGEMASK(spectrum->IsEnabled() ? kEnabledImage : kDisabledImage),
        ui::TVIS_STATEIMAGEMASK);
}

void CAnalysisListBar::DeleteAnalysis(uint32_t analysisPosition) {
    if (HTREEITEM node = FindAnalysisNode(analysisPosition)) {
        // Removing a selected item can move the selection, and the notification of that must not
        // reach the document.
        CUpdating updating(*this);
        m_Tree.DeleteItem(node);
    }
}

// ---------------------------------------------------------------- selection

bool CAnalysisListBar::GetAllSelectedItems(CDataDescriptorArray& keys, int filter,
                                           bool* severalAnalyses, bool enabledOnly) {
    // Answers are kept for as long as the tree's change count stays the same, since menu updates
    // ask the same questions again and again. This holds only if the count moves with each change
    // of selection, check box or structure.
    const uint64_t now = m_Tree.GetChangeCount();
    auto answer = std::find_if(
        m_SelectionAnswers.begin(), m_SelectionAnswers.end(), [&](const SelectionAnswer& a) {
            return a.change == now && a.filter == filter && a.enabledOnly == enabledOnly;
        });
    if (answer == m_SelectionAnswers.end()) {
        // The kept answers share one change count, so looking at the first is enough. Two filters
        // asked at count 40 leave two entries; the first question at count 41 drops both.
        if (!m_SelectionAnswers.empty() && m_SelectionAnswers.front().change != now)
            m_SelectionAnswers.clear();
        SelectionAnswer made;
        made.change = now;
        made.filter = filter;
        made.enabledOnly = enabledOnly;
        CollectSelectedItems(made.keys, filter, made.severalAnalyses, enabledOnly);
        // Clearing or inserting makes the old iterator invalid, so the one returned here is used
        // from now on.
        answer = m_SelectionAnswers.insert(m_SelectionAnswers.end(), std::move(made));
    }
    if (severalAnalyses)
        *severalAnalyses = answer->severalAnalyses;
    keys = answer->keys;
    // The result says whether the filter left anything, not whether the tree has a selection.
    return !keys.IsEmpty();
}

// Works out the selected keys from the tree. A selected analysis brings in all spectra below it,
// shown or collapsed. When nothing is selected, keys is left as it was, so the caller passes an
// empty array.
void CAnalysisListBar::CollectSelectedItems(CDataDescriptorArray& keys, int filter,
                                            bool& severalAnalyses, bool enabledOnly) const {
    severalAnalyses = false;
    std::vector<HTREEITEM> selected = m_Tree.GetSelectedItems();
    if (selected.empty())
        return;
    // With several analyses selected, the last one in the tree's list becomes the anchor.
    HTREEITEM anchor = nullptr;
    for (HTREEITEM item : selected)
        if (!m_Tree.GetParentItem(item))
            anchor = item;
    // The anchor analysis stands for its enabled selected descendants.
    if (anchor)
        selected.erase(std::remove_if(selected.begin(), selected.end(),
                                      [&](HTREEITEM item) {
                                          // An item whose box is empty stays in the list. What is
                                          // removed here is not lost, because the anchor's
                                          // descendants are gathered again below.
                                          if (item == anchor || StateImage(m_Tree, item) == 1)
                                              return false;
                                          for (HTREEITEM up = m_Tree.GetParentItem(item); up;
                                               up = m_Tree.GetParentItem(up))
                                              if (up == anchor)
                                                  return true;
                                          return false;
                                      }),
                       selected.end());
    std::vector<HTREEITEM> items;
    // A std::function, because the lambda has to call itself by name.
    std::function<void(HTREEITEM)> descendants = [&](HTREEITEM parent) {
        for (HTREEITEM child = m_Tree.GetChildItem(parent); child;
             child = m_Tree.GetNextSiblingItem(child)) {
            items.push_back(child);
            descendants(child);
        }
    };
    for (HTREEITEM item : selected) {
        items.push_back(item);
        if (!m_Tree.GetParentItem(item))
            descendants(item);
    }
    // Duplicates go; the order follows the item handles.
    std::sort(items.begin(), items.end(), [](HTREEITEM a, HTREEITEM b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b);
    });
    // unique removes only neighbours that are equal, hence the sort before it. A spectrum selected
    // together with its analysis would otherwise be listed twice.
    items.erase(std::unique(items.begin(), items.end()), items.end());

    CDataDescriptorArray result;
    bool taken = false;
    uint32_t lastAnalysis = 0;
    for (HTREEITEM item : items) {
        if (enabledOnly && StateImage(m_Tree, item) == kDisabledImage)
            continue;
        const CDataDescriptor key = GetItemDescriptor(item);
        // Counted before the filter is applied, so an analysis item matters even when only spectra
        // are wanted. Comparing neighbours is enough: if two analyses occur, the number changes
        // somewhere along the list.
        if (taken && key.m_nAnalysisPosition != lastAnalysis)
            severalAnalyses = true;
        taken = true;
        lastAnalysis = key.m_nAnalysisPosition;
        if (!key.HasSpectrum()) {
            if (filter & kAnalyses)
                result.Add(key);
        } else if (filter & kSpectra) {
            HTREEITEM analysisNode = FindAnalysisNode(key.m_nAnalysisPosition);
            // A checked spectrum below an unchecked analysis does not count as enabled.
            if (!enabledOnly || (analysisNode && StateImage(m_Tree, analysisNode) == kEnabledImage))
                result.Add(key);
        }
    }
    keys = result;
}

bool CAnalysisListBar::GetAllSelectedSpectra(CDataDescriptorArray& keys, int enabledOnly) {
    return GetAllSelectedItems(keys, kSpectra, nullptr, enabledOnly != 0);
}

bool CAnalysisListBar::GetAllSelectedAnalyses(CDataDescriptorArray& keys) {
    // The analyses selected themselves or through a spectrum below them, in tree order.
    const uint64_t now = m_Tree.GetChangeCount();
    // Kept under the change count like the other selection answers, but with a single entry, as
    // there is no filter.
    if (!m_SelectedAnalyses || m_SelectedAnalyses->first != now) {
        std::vector<HTREEITEM> touched;
        for (HTREEITEM item : m_Tree.GetSelectedItems()) {
            HTREEITEM top = item;
            while (HTREEITEM up = m_Tree.GetParentItem(top))
                top = up;
            touched.push_back(top);
        }
        // Sorted for the binary search only. The order of the result comes from the walk over the
        // top-level items, which also lists an analysis once when several of its spectra are
        // selected.
        std::sort(touched.begin(), touched.end());
        CDataDescriptorArray found;
        for (HTREEITEM top = m_Tree.GetRootItem(); top; top = m_Tree.GetNextSiblingItem(top))
            if (std::binary_search(touched.begin(), touched.end(), top))
                found.Add(GetItemDescriptor(top));
        m_SelectedAnalyses.emplace(now, std::move(found));
    }
    keys = m_SelectedAnalyses->second;
    return !keys.IsEmpty();
}

bool CAnalysisListBar::GetAllAnalyses(CDataDescriptorArray& keys) {
    // The array is replaced, not extended; the keys follow the order of the tree.
    keys.RemoveAll();
    for (HTREEITEM top = m_Tree.GetRootItem(); top; top = m_Tree.GetNextSiblingItem(top))
        keys.Add(GetItemDescriptor(top));
    return !keys.IsEmpty();
}

// Spectra count as well as analyses: two spectra of one analysis give true, one spectrum from each
// of two analyses gives false.
bool CAnalysisListBar::IsOnlyOneAnalysisSelected(bool enabledOnly) {
    CDataDescriptorArray keys;
    bool several = false;
    return GetAllSelectedItems(keys, kAll, &several, enabledOnly) && !several;
}

bool CAnalysisListBar::IsAnyAnalysisSelected(bool enabledOnly) {
    CDataDescriptorArray keys;
    return GetAllSelectedItems(keys, kAll, nullptr, enabledOnly);
}

// A selected analysis contributes its spectra, so one that holds a single spectrum also gives
// true.
bool CAnalysisListBar::IsOnlyOneSpectrumSelected(bool enabledOnly) {
    CDataDescriptorArray keys;
    return GetAllSelectedItems(keys, kSpectra, nullptr, enabledOnly) && keys.GetSize() == 1;
}

bool CAnalysisListBar::IsAnySpectrumSelected(bool enabledOnly) {
    CDataDescriptorArray keys;
    return GetAllSelectedItems(keys, kSpectra, nullptr, enabledOnly);
}

// Answers from the selection last taken by SelectionChanged, not from the tree. That list includes
// the spectra below a selected analysis, so these count as selected too.
bool CAnalysisListBar::IsSelected(const CDataDescriptor& key) const {
    return std::find(m_CurrentSelection.begin(), m_CurrentSelection.end(), key) !=
           m_CurrentSelection.end();
}

// Reads the check box in the tree, not the document; an unknown key gives false.
bool CAnalysisListBar::IsEnabled(const CDataDescriptor& key) {
    HTREEITEM node = FindNode(key);
    return node && StateImage(m_Tree, node) == kEnabledImage;
}

// Selects as a mouse click elsewhere would, with bits 4 and 8 as in the Windows mouse flags. Shift
// is tested first, so flags of 12 extend the range. Without either key the old selection is
// cleared first. The caller has to see to it that the document learns of the change.
void CAnalysisListBar::SelectData(unsigned flags, const CDataDescriptor& key) {
    ui::CWnd* focus = ui::CWnd::GetFocus();
    const bool shift = (flags & 4) != 0, control = (flags & 8) != 0;
    {
        CUpdating updating(*this);
        if (shift) {
            SelectRange(key);
        } else if (control) {
            if (HTREEITEM node = FindNode(key))
                m_Tree.SelectAsCaret(node);
        } else {
            m_Tree.DeselectAll();
            SelectData(key);
            m_Tree.SelectAdditional();
        }
    }
    // Selecting may move the focus to the tree; it goes back to where it was, provided that window
    // still exists.
    if (focus && ui::IsWindow(focus->m_hWnd))
        focus->SetFocus();
}

// Adds one item to the selection without clearing it here, which lets SelectItems call it key by
// key.
void CAnalysisListBar::SelectData(const CDataDescriptor& key) {
    CUpdating updating(*this);
    if (!key.HasSpectrum()) {
        if (HTREEITEM node = FindNode(key))
            m_Tree.SelectAsCaret(node);
    } else {
        SelectSingleSpectrumData(key);
    }
    m_Tree.Invalidate();
}

void CAnalysisListBar::SelectSingleSpectrumData(const CDataDescriptor& key) {
    HTREEITEM analysis = FindAnalysisNode(key.m_nAnalysisPosition);
    if (!analysis)
        return;
    CUpdating updating(*this);
    m_Tree.ExpandAndSelectChildItemByItemData(analysis, key.m_nSpectrumPosition);
}

// Opens the analysis only if it really holds the spectrum, and leaves the selection alone.
void CAnalysisListBar::ExpandSingleSpectrumData(const CDataDescriptor& key) {
    HTREEITEM analysis = FindAnalysisNode(key.m_nAnalysisPosition);
    if (analysis && m_Tree.GetChildItemByItemData(analysis, key.m_nSpectrumPosition, true)) {
        CUpdating updating(*this);
        m_Tree.Expand(analysis, ui::TVE_EXPAND);
    }
}

void CAnalysisListBar::SelectRange(const CDataDescriptor& key) {
    HTREEITEM node = FindNode(key);
    HTREEITEM caret = m_Tree.GetCaretItem();
    if (!node)
        return;
    CUpdating updating(*this);
    // Without a caret the range shrinks to the item itself.
    m_Tree.SelectRange(caret ? caret : node, node);
}

void CAnalysisListBar::SelectAnalysis(uint32_t analysisPosition) {
    CUpdating updating(*this);
    // Cleared before the search, so an unknown position leaves nothing selected.
    m_Tree.DeselectAll();
    if (HTREEITEM node = FindAnalysisNode(analysisPosition))
        m_Tree.SelectAsCaret(node);
}

void CAnalysisListBar::DeselectAnalysis(uint32_t analysisPosition) {
    DeselectData(CDataDescriptor(analysisPosition));
}

void CAnalysisListBar::DeselectData(const CDataDescriptor& key) {
    if (HTREEITEM node = FindNode(key)) {
        CUpdating updating(*this);
        // Takes away just this item; spectra selected below an analysis stay selected.
        m_Tree.SetItemSelected(node, ui::FALSE);
    }
}

void CAnalysisListBar::DeSelectCurrentSelection() {
    CUpdating updating(*this);
    m_Tree.DeselectAll();
}

void CAnalysisListBar::SelectItems(const CDataDescriptorArray& keys) {
    // Held over the whole loop, so that the flag does not drop between two keys.
    CUpdating updating(*this);
    for (const CDataDescriptor& key : keys)
        SelectData(key);
}

void CAnalysisListBar::SelectAll() {
    Guarded("CAnalysisListBar::SelectAll", [&] {
        {
            // The block ends before SelectionChanged, which must run with the flag cleared to show
            // the implicit selection. The document then gets one report for the whole change.
            CUpdating updating(*this);
            m_Tree.SelectAll();
        }
        SelectionChanged();
    });
}

void CAnalysisListBar::SelectNone() {
    Guarded("CAnalysisListBar::SelectNone", [&] {
        {
            // As in SelectAll, the flag is cleared before the single report.
            CUpdating updating(*this);
            m_Tree.SelectNone();
        }
        SelectionChanged();
    });
}

// Highlights the visible spectra below each analysis that is itself selected, so the user sees
// what the selection covers. Spectra in a collapsed branch are left out here; OnTreeExpanded calls
// again when they appear.
void CAnalysisListBar::ShowImplicitSelection(const CDataDescriptorArray& keys) {
    if (m_bUpdating)
        return;
    CUpdating updating(*this);
    m_bImplicitSelectionShown = true;
    // Neighbouring keys of one analysis are handled once: (1), (1, 4), (1, 5), (2) leads to one
    // pass for analysis 1 and one for 2. The invalid start value keeps the first key from being
    // taken for a repeat.
    uint32_t run = CDataDescriptor::s_InvalidPosition;
    for (const CDataDescriptor& key : keys) {
        if (key.m_nAnalysisPosition == run)
            continue;
        run = key.m_nAnalysisPosition;
        HTREEITEM node = FindAnalysisNode(run);
        if (!node || !m_Tree.IsSelected(node))
            continue;
        std::vector<HTREEITEM> visible;
        GetVisibleItemsOfAnalysis(visible, node);
        for (HTREEITEM item : visible)
            if (item != node)
                m_Tree.SetItemSelected(item, ui::TRUE);
    }
}

// Takes the selection from the tree, highlights what it implies and tells the document if the keys
// differ from last time. Without a document nothing is recorded.
void CAnalysisListBar::SelectionChanged() {
    if (!m_pDoc)
        return;
    if (m_bUpdating)
        m_Tree.SelectAdditional();
    m_CurrentSelection.RemoveAll();
    // Taken before the implicit selection is shown, which loses nothing: the spectra below a
    // selected analysis are already among the keys.
    GetAllSelectedItems(m_CurrentSelection, kAll, nullptr, false);
    if (!m_bImplicitSelectionShown)
        ShowImplicitSelection(m_CurrentSelection);
    if (!(m_CurrentSelection == m_PreviousSelection)) {
        // A copy, because m_PreviousSelection changes if UpdateAnalysis runs while the document
        // handles the call.
        CDataDescriptorArray previous = m_PreviousSelection;
        m_pDoc->SelectionChanged(previous, m_CurrentSelection);
    }
    m_PreviousSelection = m_CurrentSelection;
    m_Tree.SetFocus();
    // Cleared last, so the next change of selection highlights its spectra afresh.
    m_bImplicitSelectionShown = false;
}

// Forgets both lists, so that the next SelectionChanged reports any selection it finds as new.
void CAnalysisListBar::ResetOldSelections() {
    m_CurrentSelection.RemoveAll();
    m_PreviousSelection.RemoveAll();
}

void CAnalysisListBar::GetVisibleItemsOfAnalysis(std::vector<HTREEITEM>& items,
                                                 HTREEITEM analysis) const {
    items.clear();
    if (!analysis)
        return;
    HTREEITEM next = m_Tree.GetNextSiblingItem(analysis);
    // Starts with the analysis itself and stops at the next one; for the last analysis next is
    // null and the walk runs to the end of the tree. A collapsed analysis gives just its own item.
    for (HTREEITEM item = analysis; item && item != next; item = m_Tree.GetNextVisibleItem(item))
        items.push_back(item);
}

void CAnalysisListBar::OnSelChangedTree() {
    Guarded("CAnalysisListBar::OnSelChangedTree", [&] {
        if (!m_bUpdating)
            SelectionChanged();
    });
}

// Opening a selected analysis brings spectra into view that must be highlighted too.
// SelectionChanged then sees the flag set, does not repeat the work and clears it.
void CAnalysisListBar::OnTreeExpanded() {
    CDataDescriptorArray keys;
    if (GetAllSelectedItems(keys, kAll, nullptr, false)) {
        ShowImplicitSelection(keys);
        SelectionChanged();
    }
}

void CAnalysisListBar::OnClickTree() {
    Guarded("CAnalysisListBar::OnClickTree", [&] {
        ui::UINT flags = 0;
        HTREEITEM item = m_Tree.HitTest(m_Tree.GetLastClickPoint(), &flags);
        // Clicks beside the check box are left to the selection handling.
        if (!item || (flags & ui::TVHT_ONITEMSTATEICON) == 0 || !m_pDoc)
            return;
        const CDataDescriptor key = GetItemDescriptor(item);
        CDataDescriptorArray keys;
        {
            CUpdating updating(*this);
            // A click on the box of an unselected item affects that item alone. On a selected one
            // it acts on the selection: the selected analyses if an analysis was clicked,
            // otherwise the keys found with the spectrum filter.
            if (!m_Tree.IsSelected(item))
                keys.Add(key);
            else if (key.HasSpectrum())
                GetAllSelectedItems(keys, 254, nullptr, false);
            else
                GetAllSelectedAnalyses(keys);
        }
        m_pDoc->Enable(keys);
    });
}

// ---------------------------------------------------------------- edit commands

std::unique_ptr<ui::COleDataSource> CAnalysisListBar::PutData() {
    CDataDescriptorArray analyses;
    if (!m_pDoc || !GetAllSelectedAnalyses(analyses) || analyses.GetSize() != 1)
        return nullptr;
    const CPELTPtr<IPKAnalysis> analysis(m_pDoc->GetAnalysis(analyses[0]));
    if (!analysis)
        return nullptr;
    platform::framework::CMemFile file;
    if (!CWriteMethod::ToCFileAsXML(analysis->GetMethod(), &file))
        return nullptr;
    std::vector<uint8_t> block = file.Detach();
    auto source = std::make_unique<ui::COleDataSource>();
    // The same XML block is stored under each format; the format chosen when pasting decides which
    // part of the method is used.
    for (ui::UINT format : {MethodFormat(), MethodParamsFormat(), MethodScriptFormat()})
        source->CacheGlobalData(format, block);
    return source;
}

void CAnalysisListBar::OnEditCopy() {
    Guarded("CAnalysisListBar::OnEditCopy", [&] {
        // When PutData gives nothing, the clipboard keeps its content.
        if (const std::unique_ptr<ui::COleDataSource> source = PutData())
            source->SetClipboard(this);
    });
}

void CAnalysisListBar::OnEditPaste() {
    Guarded("CAnalysisListBar::OnEditPaste", [&] { PasteMethod(MethodFormat()); });
}

void CAnalysisListBar::OnEditPasteSpecial() {
    Guarded("CAnalysisListBar::OnEditPasteSpecial", [&] {
        ui::CWnd* focus = ui::CWnd::GetFocus();
        ui::COlePasteSpecialDialog dialog(ui::PSF_SELECTPASTE, nullptr, this);
        dialog.AddFormat(MethodFormat(), LoadQuantviewString(4512));
        dialog.AddFormat(MethodParamsFormat(), LoadQuantviewString(4513));
        dialog.AddFormat(MethodScriptFormat(), LoadQuantviewString(4514));
        const intptr_t answer = dialog.DoModal();
        if (focus && ui::IsWindow(focus->m_hWnd))
            focus->SetFocus();
        // The choice counts only after OK and only if it is one of the three formats offered.
        const ui::UINT format = dialog.GetSelectedFormat();
        if (answer == ui::IDOK && (format == MethodFormat() || format == MethodParamsFormat() ||
                                   format == MethodScriptFormat()))
            PasteMethod(format);
    });
}

// Puts the clipboard's method, or the part that the format names, into each selected analysis. The
// data is read and checked completely before the first target changes, so an unreadable clipboard
// alters nothing.
void CAnalysisListBar::PasteMethod(ui::UINT format) {
    if (!m_pDoc)
        return;
    ui::COleDataObject data;
    if (!data.AttachClipboard())
        return;
    // Read under the whole-method format whatever was asked for, since PutData stores the same
    // block under each.
    std::unique_ptr<platform::framework::CMemFile> file = data.GetFileData(MethodFormat());
    if (!file)
        return;
    CPELTPtr<IMethod> pasted;
    const bool read = CReadMethod::FromCFileAsXML(file.get(), pasted);
    file->Close();
    if (!read || !pasted || format == 0)
        return;
    CDataDescriptorArray analyses;
    GetAllSelectedAnalyses(analyses);
    for (const CDataDescriptor& key : analyses) {
        const CPELTPtr<IPKAnalysis> analysis(m_pDoc->GetAnalysis(key));
        // An analysis without a method is skipped and the others still get theirs.
        if (!analysis || !analysis->GetMethod())
            continue;
        const CPELTPtr<IMethod>& method = analysis->GetMethod();
        if (format == MethodFormat()) {
            // The target keeps its own file: a later save must not write over the
            // method file of the analysis the method was copied from.
            method->SetName(pasted->GetName());
            method->SetXML(pasted->GetXML());
            if (IQuantviewFrame* frame = GetQuantviewFrame())
                frame->SetStatusBarMethodName(method->GetName());
        } else if (format == MethodParamsFormat()) {
            // Parameters are copied only when both methods have them.
            if (method->GetParams() && pasted->GetParams())
                method->GetParams()->Copy(pasted->GetParams());
        } else if (format == MethodScriptFormat()) {
            method->SetScript(pasted->GetScript());
        }
    }
}

// Asks once, deletes the selected spectra that allow it and then selects the neighbours the
// document proposes.
void CAnalysisListBar::OnEditDelete() {
    Guarded("CAnalysisListBar::OnEditDelete", [&] {
        if (!m_pDoc)
            return;
        ui::CWaitCursor wait;
        CDataDescriptorArray selected;
        if (!GetAllSelectedItems(selected, kSpectra, nullptr, false))
            return;
        CDataDescriptorArray deletable;
        for (const CDataDescriptor& key : selected)
            if (m_pDoc->CanDeleteSpectrum(key))
                deletable.Add(key);
        // Remembered before the message box takes the focus.
        ui::CWnd* focus = ui::CWnd::GetFocus();
        const int answer = ui::MessageBox(ui::AfxGetMainWnd(),
                                          LoadQuantviewString(selected.GetSize() > 1 ? 4001 : 4002),
                                          "Peakora", ui::MB_YESNO | ui::MB_ICONQUESTION);
        if (focus && ui::IsWindow(focus->m_hWnd))
            focus->SetFocus();
        if (answer != ui::IDYES)
            return;
        CDataDescriptorArray toSelect;
        for (int i = deletable.GetUpperBound(); i >= 0; --i) {
            // Checked again in each round, because the document is called in between and the bar
            // may have lost it.
            if (!m_pDoc)
                throw CPKException(PKMessageCode(0xC8200073u), 3, "", "", "", "", "");
            CDataDescriptor next;
            if (m_pDoc->DeleteProfileSpectrum(deletable[i], next, false) && next.HasAnalysis())
                toSelect.Add(next);
            // A proposed neighbour may itself be next to go. With 4 and 5 to delete, removing 5
            // may propose 4; once 4 is deleted it is dropped here and only its own proposal
            // remains.
            for (int j = toSelect.GetUpperBound(); j >= 0; --j)
                if (toSelect[j] == deletable[i])
                    toSelect.RemoveAt(j);
        }
        // The display is updated once after the loop and before the selection, because SelectItems
        // looks the keys up in the tree.
        m_pDoc->UpdateDisplay(nullptr);
        SelectItems(toSelect);
        SelectionChanged();
    });
}

} // namespace VEXA::PEAKORA
