/*
 * Edits an ordered list of column headers and writes it back to the layout record. Assigning a
 * record fills two vectors with its chosen and its available headers, and OnInitDialog hands their
 * addresses to the list-box editor. On storing, SetLayout closes an open edit, lets the editor
 * refill the chosen headers from its lines and refuses an empty result; SaveData then converts the
 * headers to column types. The selected row is kept separately, so that it can be restored after
 * an apply.
 */
#include "app/PKMethodEditor/EditLayouts.h"

#include "app/support/exception/ExceptionHandling.h"
#include "platform/ui/MessageBox.h"

#include <strings.h>

namespace ui = platform::ui;
using namespace VEXA::PKMETHODPARAMS;
using VEXA::PEAKORA::EXCEPTION::CallGuarded;

namespace VEXA::PKMETHODEDITOR {

namespace {

constexpr const char* kGuardName = "CQVMethodEditLayouts::OnCheckModified";

// The list's own notifications the page follows: selection change, focus gained and
// lost, and the editor's line deleted and line moved.
bool IsCheckedCode(ui::UINT code) {
    return code == 1 || code == 4 || code == 5 || code == LISTBOXEDITOR::LBE_NOTIFY_DELETED ||
           code == LISTBOXEDITOR::LBE_NOTIFY_MOVED;
}

} // namespace

CQVMethodEditLayouts::CQVMethodEditLayouts(ui::UINT captionId, ui::UINT listTitleId,
                                           ui::UINT templateId)
    : CMethodEditorPage(templateId, captionId), m_uCaptionID(captionId),
      m_uListTitleID(listTitleId), m_sCaption(LoadEditorString(captionId)) {}

CQVMethodEditLayouts& CQVMethodEditLayouts::operator=(const CQVMethodLayoutParams& params) {
    params.GetSelectedDescriptionsString(m_aSelectedHeaders);
    params.GetAllHeaderNames(m_aAllHeaders);
    return *this;
}

ui::BOOL CQVMethodEditLayouts::OnInitDialog() {
    CMethodEditorPage::OnInitDialog();
    // The editor works on the page's own vectors: ResultsWndSetColumnLayout later changes
    // m_aSelectedHeaders through these addresses.
    m_ListBoxEditor.SetListPointer(&m_aAllHeaders, &m_aSelectedHeaders);
    m_ListBoxEditor.Initialize(IDC_LAYOUT_LIST, this, kEditorStyle);
    m_sListTitle = LoadEditorString(m_uListTitleID);
    m_ListBoxEditor.SetWindowText(m_sListTitle.c_str());
    return ui::TRUE;
}

void CQVMethodEditLayouts::DoDataExchange(ui::CDataExchange* pDX) {
    if (!pDX->m_bSaveAndValidate)
        return;
    // Names the list as the current control, so that Fail can return the focus to it.
    pDX->PrepareCtrl(IDC_LAYOUT_LIST);
    if (!SetLayout())
        pDX->Fail();
}

bool CQVMethodEditLayouts::SetLayout() {
    // Text in an open edit is not yet a list line; without this step the last typing would be
    // missing from the stored headers.
    if (m_ListBoxEditor.IsEditing())
        m_ListBoxEditor.StopEditingWithOK();
    m_ListBoxEditor.ResultsWndSetColumnLayout();
    if (m_aSelectedHeaders.empty()) {
        ui::AfxMessageBox(LoadEditorString(IDS_NO_COLUMN), ui::MB_OK);
        return false;
    }
    return true;
}

void CQVMethodEditLayouts::SaveData(CQVMethodLayoutParams& params) {
    if (!m_hWnd || !m_ListBoxEditor.m_hWnd)
        return;
    StoreSelection();
    // Throws for an empty list, so params keeps its old columns in that case.
    StoreControls();
    params.ConvertColumnStringToType(m_aSelectedHeaders);
}

void CQVMethodEditLayouts::StoreSelection() {
    if (auto* list = m_ListBoxEditor.GetListBoxPtr())
        m_iSelection = list->GetCurSel();
}

void CQVMethodEditLayouts::RecallSelection() {
    auto* list = m_ListBoxEditor.GetListBoxPtr();
    // The list may have become shorter since the index was stored; -1 means no selection.
    if (list && m_iSelection >= 0 && m_iSelection < list->GetCount())
        list->SetCurSel(m_iSelection);
}

void CQVMethodEditLayouts::CheckModified() {
    auto* list = m_ListBoxEditor.GetListBoxPtr();
    if (!list)
        return;
    const int n = static_cast<int>(m_aSelectedHeaders.size());
    const int m = list->GetCount();
    // Fewer lines than headers is a change at once. Surplus lines count only if they hold text:
    // with 3 headers and 4 lines, an empty fourth line leaves the page unmodified. Case
    // differences are ignored.
    bool modified = n > m;
    for (int i = 0; i < m && !modified; ++i) {
        const std::string line = list->GetItemText(i);
        if (i >= n)
            modified = !line.empty();
        else
            modified =
                strcasecmp(line.c_str(), m_aSelectedHeaders[static_cast<size_t>(i)].c_str()) != 0;
    }
    if (modified)
        OnSetModifiedFlag();
}

void CQVMethodEditLayouts::OnCheckModified() {
    CallGuarded(kGuardName, [&] { CheckModified(); });
}

ui::BOOL CQVMethodEditLayouts::OnKillActive() {
    ui::BOOL result = ui::FALSE;
    CallGuarded(kGuardName, [&] {
        StoreSelection();
        // The base call can rewrite the headers, so the comparison needs a copy from before it.
        // Unlike CheckModified, it is case-sensitive.
        const std::vector<std::string> before = m_aSelectedHeaders;
        result = CMethodEditorPage::OnKillActive();
        if (m_aSelectedHeaders != before)
            OnSetModifiedFlag();
    });
    return result;
}

ui::BOOL CQVMethodEditLayouts::OnApply() {
    const ui::BOOL result = CMethodEditorPage::OnApply();
    RecallSelection();
    return result;
}

ui::BOOL CQVMethodEditLayouts::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    if (ui::LOWORD(wParam) == IDC_LAYOUT_LIST && IsCheckedCode(ui::HIWORD(wParam))) {
        OnCheckModified();
        return ui::TRUE;
    }
    return CMethodEditorPage::OnCommand(wParam, lParam);
}

} // namespace VEXA::PKMETHODEDITOR
