/*
 * Puts a header band with buttons above an existing list box and lets its lines be added, changed,
 * deleted and reordered in place. The list is subclassed by a helper that turns keys, clicks and
 * child notifications into calls on the editor, which opens a drop-down over the chosen line. The
 * drop-down writes its result into the line and then reports back through a synchronous WM_NOTIFY,
 * on which the editor closes it and decides whether the line was added, renamed or removed. The
 * owning dialog is told through WM_COMMAND messages carrying the list's own id.
 */
#include "controls/listboxeditor/ListBoxEditor.h"

#include "platform/gdi/Resources.h"
#include "platform/ui/Application.h"
#include "platform/ui/PaintDC.h"

#include <algorithm>
#include <cctype>

namespace ui = platform::ui;

namespace VEXA::LISTBOXEDITOR {

namespace {

constexpr UINT WM_LBE_CHECKFOCUS = ui::WM_USER + 0x101;
// The position of a button is its identity throughout: the style bits, the bitmaps, the
// rectangles, the tooltip string ids and the cases of DoAction all use the order new, delete, up,
// down. Changing the order in one place means changing it in all of them.
constexpr int kButtonCount = 4;
constexpr UINT kButtonStyleBits[kButtonCount] = {LBE_NEWBUTTON, LBE_DELBUTTON, LBE_UPBUTTON,
                                                 LBE_DOWNBUTTON};
constexpr UINT kButtonBitmaps[kButtonCount] = {IDB_LBE_NEW, IDB_LBE_DELETE, IDB_LBE_UP,
                                               IDB_LBE_DOWN};

bool IsEditField(CWnd* wnd) {
    return dynamic_cast<ui::CEdit*>(wnd) != nullptr;
}

// The next (or previous) tab stop after the list in its dialog, wrapping; null when none.
CWnd* TabStopAfter(CWnd* list, bool previous) {
    CWnd* dialog = list ? list->GetParent() : nullptr;
    if (!dialog)
        return nullptr;
    // The list is entered even if it is not a tab stop itself, because its own position is needed
    // to find its neighbours.
    std::vector<CWnd*> stops;
    int at = -1;
    for (CWnd* child : dialog->GetChildren()) {
        if (child == list)
            at = static_cast<int>(stops.size());
        if (child == list || ((child->GetStyle() & ui::WS_TABSTOP) && child->IsWindowVisible() &&
                              child->IsWindowEnabled()))
            stops.push_back(child);
    }
    if (at < 0 || stops.size() < 2)
        return nullptr;
    const int n = static_cast<int>(stops.size());
    // Going back adds n - 1 instead of subtracting 1, which keeps the operand of % from becoming
    // negative. With three stops and the list at 0, backwards gives (0 + 2) % 3 = 2, the last one.
    return stops[(at + (previous ? n - 1 : 1)) % n];
}

void FocusTabStop(CWnd* list, bool previous) {
    CWnd* next = TabStopAfter(list, previous);
    if (!next)
        return;
    // An edit field gets its whole text selected, as dialog keyboard navigation does, so that
    // typing replaces it.
    next->SetFocus();
    if (IsEditField(next))
        static_cast<ui::CEdit*>(next)->SetSel(0, -1);
}

// Tells the list box (and through it the editor) that the in-place editor finished.
void ReportDone(CWnd* editor, ui::CListBox* list) {
    // The header may live on the stack because SendMessage returns only after the list has handled
    // it. By then StopEditing has run, so callers must have written their text and escape state
    // beforehand.
    ui::NMHDR header;
    header.hwndFrom = editor->m_hWnd;
    header.idFrom = kInPlaceEditorId;
    header.code = kInPlaceEditorDone;
    list->SendMessage(ui::WM_NOTIFY, kInPlaceEditorId, reinterpret_cast<LPARAM>(&header));
}

bool IsNavigationKey(UINT vk) {
    return vk == ui::VK_UP || vk == ui::VK_DOWN || vk == ui::VK_PRIOR || vk == ui::VK_NEXT ||
           vk == ui::VK_HOME || vk == ui::VK_END;
}

} // namespace

// ---------------------------------------------------------------- free helpers

int GetRectangleHitCode(const CRect& rect, CPoint point) {
    // Returns 0 for a point inside, otherwise one bit for each side it lies beyond. Right and
    // bottom edges count as outside. For a rectangle from (0, 0) to (10, 10), the point (12, -1)
    // gives 4 | 2 = 6.
    int code = 0;
    if (point.x < rect.left)
        code |= 1;
    if (point.y < rect.top)
        code |= 2;
    if (point.x >= rect.right)
        code |= 4;
    if (point.y >= rect.bottom)
        code |= 8;
    return code;
}

// Walks down from the top line to the first one whose bottom edge passes the item area and returns
// the line before it, so a partly visible line does not count. The result is -1 when no line
// passes the edge, which includes an empty list.
int GetBottomIndex(const ui::CListBox* list) {
    CRect area;
    list->GetItemAreaRect(&area);
    const int count = list->GetCount();
    for (int i = list->GetTopIndex(); i < count; ++i) {
        CRect r;
        list->GetItemRect(i, &r);
        if (r.bottom > area.bottom)
            return i - 1;
    }
    return -1;
}

// Replaces the text by deleting and reinserting the line, so everything tied to the old line has
// to be put back: the item data from the argument and the selection from the index saved before
// the deletion. Callers that want to keep the data read it from the line while passing it in,
// before the line goes.
void ReplaceListBoxItem(ui::CListBox* list, int index, const std::string& text, uintptr_t data) {
    const int sel = list->GetCurSel();
    list->DeleteString(index);
    list->InsertString(index, text.c_str());
    list->SetItemData(index, data);
    if (sel >= 0)
        list->SetCurSel(sel);
}

// Searches downwards from 32767, the largest positive 16-bit id, so it takes the highest id that
// no child of the window uses. A result of 0 means that none was free.
UINT FindUnusedCtrlID(const CWnd* wnd) {
    std::vector<int> used;
    for (CWnd* child : wnd->GetChildren())
        used.push_back(child->GetDlgCtrlID());
    for (UINT id = 32767; id > 0; --id)
        if (std::find(used.begin(), used.end(), static_cast<int>(id)) == used.end())
            return id;
    return 0;
}

std::string TrimRight(const std::string& text) {
    size_t end = text.size();
    // The cast matters: isspace is undefined for negative values, which a plain char above 0x7F
    // can be.
    while (end > 0 && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(0, end);
}

std::string TrimLeft(const std::string& text) {
    size_t begin = 0;
    while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    return text.substr(begin);
}

// ---------------------------------------------------------------- list helper

std::string QVSECListBoxEditorHelper::GetItemText(int index) const {
    std::string text;
    GetText(index, text);
    return text;
}

// Filters the list's messages before its normal handling. Returning TRUE with *pResult set ends
// the processing; everything not claimed here reaches CListBox at the bottom.
BOOL QVSECListBoxEditorHelper::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam,
                                        LRESULT* pResult) {
    // While a drag runs, the mouse and the keys belong to it; key messages are swallowed.
    if (m_pDrag) {
        switch (message) {
        case ui::WM_MOUSEMOVE:
            m_pDrag->DragMouseMove(CPoint{ui::GET_X_LPARAM(lParam), ui::GET_Y_LPARAM(lParam)});
            *pResult = 0;
            return ui::TRUE;
        case ui::WM_LBUTTONUP:
            m_pDrag->DragButtonUp();
            *pResult = 0;
            return ui::TRUE;
        case ui::WM_KEYDOWN:
        case ui::WM_SYSKEYDOWN:
            // The drag sees the key first, then the message joins the swallowed ones below, so
            // that the list does not also move its selection or start an edit.
            m_pDrag->DragKey(static_cast<UINT>(wParam));
            [[fallthrough]];
        case ui::WM_KEYUP:
        case ui::WM_SYSKEYUP:
        case ui::WM_CHAR:
            *pResult = 0;
            return ui::TRUE;
        default:
            break;
        }
    }
    if (message == WM_LBE_ESCAPESTATE) {
        // The drop-down sends 0 at the start of each key it handles and 1 for Escape. StopEditing
        // reads the value to tell a cancelled edit from a confirmed one.
        m_pEditor->m_iEscapeState = static_cast<int>(wParam);
        *pResult = 0;
        return ui::TRUE;
    }
    if (message == ui::WM_NOTIFY) {
        const auto* header = reinterpret_cast<const ui::NMHDR*>(lParam);
        if (header && header->idFrom == kInPlaceEditorId && header->code == kInPlaceEditorDone) {
            m_pEditor->StopEditing();
            *pResult = 0;
            return ui::TRUE;
        }
    }
    // An entry picked in the open drop-down (its list has the keys while it is open, so
    // Enter there arrives as this) confirms the edit as Enter does.
    if (message == ui::WM_COMMAND && ui::LOWORD(wParam) == kInPlaceEditorId &&
        ui::HIWORD(wParam) == ui::CBN_SELENDOK) {
        // The drop-down is a child of the list, so its notifications arrive here and not at the
        // dialog. HandleKey refuses a second call once the edit has finished.
        if (QVSECListBoxCombo* combo = m_pEditor->GetInPlaceEditor())
            combo->HandleKey(ui::VK_RETURN);
        *pResult = 0;
        return ui::TRUE;
    }
    if (message == ui::WM_COMMAND && ui::LOWORD(wParam) == kBrowseButtonId &&
        ui::HIWORD(wParam) == ui::BN_CLICKED) {
        m_pEditor->OnBrowse();
        *pResult = 0;
        return ui::TRUE;
    }
    return CListBox::OnWndMsg(message, wParam, lParam, pResult);
}

// Maps the shortcut keys to editor actions. The result says that the key was taken, not that the
// action succeeded: Alt+Up on the first line moves nothing, yet is still kept from the list. The
// alt flag follows from the message, as Windows delivers keys pressed with Alt as WM_SYSKEYDOWN.
bool QVSECListBoxEditorHelper::EditorKey(UINT nChar, bool alt) {
    const int style = m_pEditor->m_iStyle;
    if (style & LBE_SHORTCUTS) {
        if (!alt && nChar == ui::VK_INSERT)
            return m_pEditor->DoAdd(), true;
        if (!alt && nChar == ui::VK_DELETE)
            return m_pEditor->DoDelete(), true;
        if (alt && nChar == ui::VK_UP)
            return m_pEditor->DoMoveUp(), true;
        if (alt && nChar == ui::VK_DOWN)
            return m_pEditor->DoMoveDown(), true;
    }
    if ((style & LBE_BROWSE) && !alt && nChar == 0x71 /* F2 */)
        return m_pEditor->StartEditing(0), true;
    return false;
}

void QVSECListBoxEditorHelper::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!EditorKey(nChar, false))
        CListBox::OnKeyDown(nChar, nRepCnt, nFlags);
}

void QVSECListBoxEditorHelper::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!EditorKey(nChar, true))
        CListBox::OnSysKeyDown(nChar, nRepCnt, nFlags);
}

void QVSECListBoxEditorHelper::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // With auto-edit on, a printable character or a backspace opens the edit and is passed on as
    // its first character. Characters typed with Ctrl held are left to the list.
    if ((m_pEditor->m_iStyle & LBE_AUTOEDIT) && !(ui::GetKeyState(ui::VK_CONTROL) & 0x8000) &&
        ((nChar >= 0x20 && nChar < 0x100) || nChar == '\b')) {
        m_pEditor->StartEditing(static_cast<char>(nChar));
        return;
    }
    CListBox::OnChar(nChar, nRepCnt, nFlags);
}

void QVSECListBoxEditorHelper::OnLButtonDblClk(UINT, CPoint point) {
    // StartEditing works on the current selection, so the line under the mouse has to be selected
    // first.
    SelectAtPoint(point);
    m_pEditor->StartEditing(0);
}

// A click first ends an open edit, then selects the line and, if the style allows it, runs a drag
// from there. The order matters because ending the edit can delete or insert lines, which would
// shift the line found under the mouse.
void QVSECListBoxEditorHelper::OnLButtonDown(UINT, CPoint point) {
    const bool wasEditing = m_pEditor->IsEditing();
    if (wasEditing) {
        QVSECListBoxCombo* combo = m_pEditor->GetInPlaceEditor();
        // Without a chosen entry the click cancels, which also removes a line that was just added;
        // with one it confirms.
        combo->HandleKey(combo->GetText().empty() ? ui::VK_ESCAPE : ui::VK_RETURN);
        if (m_pEditor->IsEditing())
            m_pEditor->StopEditing();
    }
    const int before = GetCurSel();
    // The list's own handling of the click: the line under it becomes the selection.
    SetFocus();
    SelectAtPoint(point);
    if (m_pEditor->m_iStyle & LBE_DRAGDROP) {
        QVSECListBoxDragWnd drag(this, m_pEditor->HasTrailingBlank());
        // OnWndMsg forwards mouse and key messages through this pointer while PerformDragNDrop
        // runs. The drag object is local, so the pointer must be cleared before the block ends.
        m_pDrag = &drag;
        int from = -1, to = -1;
        const bool moved = drag.PerformDragNDrop(point, from, to);
        m_pDrag = nullptr;
        if (moved)
            m_pEditor->OnItemMoved(from, to, GetItemText(to), 1);
    }
    const int sel = GetCurSel();
    // The selection was read after the edit closed and may equal the new one, so a click that
    // ended an edit is reported even when the index did not change.
    if (sel >= 0 && (wasEditing || sel != before))
        m_pEditor->Notify(ui::LBN_SELCHANGE, false);
}

void QVSECListBoxEditorHelper::OnSetFocus(CWnd* pOldWnd) {
    CListBox::OnSetFocus(pOldWnd);
    if (m_pEditor->m_hWnd)
        m_pEditor->Invalidate();
}

void QVSECListBoxEditorHelper::OnKillFocus(CWnd* pNewWnd) {
    CListBox::OnKillFocus(pNewWnd);
    if (m_pEditor->m_hWnd)
        m_pEditor->Invalidate();
}

// ---------------------------------------------------------------- in-place drop-down

QVSECListBoxCombo::QVSECListBoxCombo(int index, BOOL isNew, int selectionBefore, UINT browseId,
                                     BOOL quick, int spacesToTab)
    : m_bNewLine(isNew), m_iIndex(index), m_iSelectionBefore(selectionBefore),
      m_uBrowseId(browseId), m_bQuick(quick), m_iSpacesToTab(spacesToTab) {
    // Connects the private message that OnKillFocus posts to the handler that decides whether the
    // lost focus ends the edit.
    MapMessage(WM_LBE_CHECKFOCUS, &QVSECListBoxCombo::OnCheckFocus);
}

// Opens the control as a child of the list, which becomes the receiver of its notifications.
// CBS_DROPDOWNLIST allows no free typing, and CBS_SORT orders the entries, so an entry's index
// need not match its place in the choices array. The edited line is selected because StopEditing
// later finds it through the selection.
BOOL QVSECListBoxCombo::CreateOver(ui::CListBox* list, const CRect& rect, const std::string& text) {
    m_pList = list;
    const ui::DWORD style = ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::WS_VSCROLL |
                            ui::CBS_DROPDOWNLIST | ui::CBS_SORT;
    if (!Create(style, rect, list, kInPlaceEditorId))
        return ui::FALSE;
    list->SetCurSel(m_iIndex);
    if (!text.empty()) {
        AddString(text.c_str());
        SetCurSel(0);
    }
    return ui::TRUE;
}

std::string QVSECListBoxCombo::GetText() const {
    const int sel = GetCurSel();
    return sel >= 0 ? GetLBText(sel) : std::string();
}

// Writes the chosen entry into the list line and keeps that line's item data. With nothing chosen
// the line becomes empty. The line is selected again so that StopEditing looks at the right one.
void QVSECListBoxCombo::Confirm() {
    const std::string text = GetText();
    ReplaceListBoxItem(m_pList, m_iIndex, text, m_pList->GetItemData(m_iIndex));
    m_pList->SetCurSel(m_iIndex);
}

void QVSECListBoxCombo::Finish() {
    if (m_bFinished)
        return;
    // Set before the report because StopEditing, which runs inside it, hides and destroys this
    // window. Messages caused by that, such as the loss of focus, must find the edit already
    // finished.
    m_bFinished = true;
    ReportDone(this, m_pList);
}

void QVSECListBoxCombo::MoveToTabStop(bool previous) {
    FocusTabStop(m_pList, previous);
}

// Ends or continues the edit according to the key and returns true when the key was used up. The
// text or the escape state must reach the list before Finish, since Finish runs StopEditing before
// it returns. The object itself survives that call because the editor retires it instead of
// deleting it at once.
bool QVSECListBoxCombo::HandleKey(UINT vk) {
    if (!m_pList || m_bFinished)
        return false;
    m_pList->SendMessage(WM_LBE_ESCAPESTATE, 0);
    ui::CListBox* list = m_pList;
    switch (vk) {
    case ui::VK_RETURN:
        Confirm();
        Finish();
        return true;
    case ui::VK_ESCAPE:
        // Escape on a line made for this edit removes the line again and restores the earlier
        // selection. An existing line was never touched, so it needs no undoing.
        if (m_bNewLine) {
            list->DeleteString(m_iIndex);
            list->SetCurSel(m_iSelectionBefore);
        }
        list->SendMessage(WM_LBE_ESCAPESTATE, 1);
        Finish();
        return true;
    case ui::VK_TAB: {
        const bool previous = (ui::GetKeyState(ui::VK_SHIFT) & 0x8000) != 0;
        Confirm();
        Finish();
        // Must come after Finish: StopEditing gives the focus back to the list, which would undo a
        // move made earlier.
        FocusTabStop(list, previous);
        return true;
    }
    default:
        break;
    }
    if (vk == 0x71 /* F2 */ && m_uBrowseId != 0) {
        // Focusing the button before the click is posted keeps the edit open, because OnCheckFocus
        // accepts the browse button as a place for the focus to go.
        if (CWnd* browse = list->GetDlgItem(static_cast<int>(m_uBrowseId)))
            browse->SetFocus();
        list->PostMessage(ui::WM_COMMAND, ui::MAKEWPARAM(m_uBrowseId, ui::BN_CLICKED), 0);
        return true;
    }
    if (IsNavigationKey(vk)) {
        // Arrow and paging keys confirm the edit and are then posted to the list, which moves its
        // selection once this handler has returned and the edit is closed.
        Confirm();
        Finish();
        list->PostMessage(ui::WM_KEYDOWN, vk, 1);
        return true;
    }
    return false;
}

BOOL QVSECListBoxCombo::PreTranslateMessage(ui::MSG* pMsg) {
    // The in-place editor wants all keys: the dialog's Enter, Escape and Tab are its own.
    if (pMsg->message == ui::WM_KEYDOWN &&
        (pMsg->wParam == ui::VK_RETURN || pMsg->wParam == ui::VK_ESCAPE ||
         pMsg->wParam == ui::VK_TAB))
        return HandleKey(static_cast<UINT>(pMsg->wParam)) ? ui::TRUE : ui::FALSE;
    return CComboBox::PreTranslateMessage(pMsg);
}

void QVSECListBoxCombo::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!HandleKey(nChar))
        CComboBox::OnKeyDown(nChar, nRepCnt, nFlags);
}

void QVSECListBoxCombo::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_bQuick && nChar == ' ' && !m_bFinished) {
        // Quick mode: blanks typed after the text move on as Tab does.
        const std::string text = GetText();
        const int caret = static_cast<int>(text.size());
        // Counts the blanks at the end of the text plus the one being typed. With m_iSpacesToTab =
        // 2 and the text "abc ", 4 - 3 + 1 = 2 reaches the limit, so this blank acts as Tab.
        if (caret - static_cast<int>(TrimRight(text).size()) + 1 >= m_iSpacesToTab) {
            HandleKey(ui::VK_TAB);
            return;
        }
    }
    CComboBox::OnChar(nChar, nRepCnt, nFlags);
}

void QVSECListBoxCombo::OnKillFocus(CWnd* pNewWnd) {
    CComboBox::OnKillFocus(pNewWnd);
    // Where the focus went is known only once the change is complete.
    if (!m_bFinished)
        PostMessage(WM_LBE_CHECKFOCUS);
}

LRESULT QVSECListBoxCombo::OnCheckFocus(WPARAM, LPARAM) {
    // The message was posted, so the edit may have been finished or hidden before it arrived.
    if (m_bFinished || !IsWindowVisible())
        return 0;
    CWnd* focus = CWnd::GetFocus();
    // Focus to no window (its own drop-down list) leaves the edit open; to the browse
    // button too.
    if (!focus || focus == this ||
        (m_uBrowseId != 0 && focus->GetDlgCtrlID() == static_cast<int>(m_uBrowseId)))
        return 0;
    // Moving the focus to another window accepts the edit, just as Enter does.
    Confirm();
    Finish();
    return 0;
}

// ---------------------------------------------------------------- edit-field variant

QVSECListBoxEdit::QVSECListBoxEdit(int index, BOOL isNew, int selectionBefore, UINT browseId,
                                   BOOL quick, int spacesToTab)
    : m_bNewLine(isNew), m_iIndex(index), m_iSelectionBefore(selectionBefore),
      m_uBrowseId(browseId), m_bQuick(quick), m_iSpacesToTab(spacesToTab) {}

BOOL QVSECListBoxEdit::CreateOver(ui::CListBox* list, const CRect& lineRect,
                                  const char* initialText) {
    m_pList = list;
    CRect r = lineRect;
    // Two more pixels above and below make room for the border around the line's text.
    r.top -= 2;
    r.bottom += 2;
    if (!Create(ui::WS_CHILD | ui::WS_VISIBLE | ui::WS_BORDER | ui::ES_AUTOHSCROLL, r, list,
                kInPlaceEditorId))
        return ui::FALSE;
    // A given starting text replaces the line's text and puts the caret after it, so typing goes
    // on from there. Otherwise the line's present text is loaded and fully selected, so the first
    // key overwrites it.
    if (initialText && *initialText) {
        SetWindowText(initialText);
        const int n = static_cast<int>(std::string(initialText).size());
        SetSel(n, n);
    } else {
        std::string text;
        list->GetText(m_iIndex, text);
        SetWindowText(text.c_str());
        SetSel(0, -1);
    }
    SetFocus();
    return ui::TRUE;
}

bool QVSECListBoxEdit::HandleKey(UINT vk) {
    if (!m_pList)
        return false;
    m_pList->SendMessage(WM_LBE_ESCAPESTATE, 0);
    ui::CListBox* list = m_pList;
    // Copies the field's text into the line and keeps its item data. It has to run before
    // ReportDone, because the receiver judges the edit by the line's content.
    const auto confirm = [&] {
        ReplaceListBoxItem(list, m_iIndex, GetWindowText(), list->GetItemData(m_iIndex));
        list->SetCurSel(m_iIndex);
    };
    switch (vk) {
    case ui::VK_RETURN:
        confirm();
        ReportDone(this, list);
        return true;
    case ui::VK_ESCAPE:
        if (m_bNewLine) {
            list->DeleteString(m_iIndex);
            list->SetCurSel(m_iSelectionBefore);
        }
        list->SendMessage(WM_LBE_ESCAPESTATE, 1);
        ReportDone(this, list);
        return true;
    case ui::VK_TAB: {
        const bool previous = (ui::GetKeyState(ui::VK_SHIFT) & 0x8000) != 0;
        confirm();
        ReportDone(this, list);
        FocusTabStop(list, previous);
        return true;
    }
    default:
        break;
    }
    if (IsNavigationKey(vk)) {
        confirm();
        ReportDone(this, list);
        list->PostMessage(ui::WM_KEYDOWN, vk, 1);
        return true;
    }
    return false;
}

BOOL QVSECListBoxEdit::PreTranslateMessage(ui::MSG* pMsg) {
    if (pMsg->message == ui::WM_KEYDOWN &&
        (pMsg->wParam == ui::VK_RETURN || pMsg->wParam == ui::VK_ESCAPE ||
         pMsg->wParam == ui::VK_TAB))
        return HandleKey(static_cast<UINT>(pMsg->wParam)) ? ui::TRUE : ui::FALSE;
    return CEdit::PreTranslateMessage(pMsg);
}

void QVSECListBoxEdit::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!HandleKey(nChar))
        CEdit::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---------------------------------------------------------------- the editor

QVSECListBoxEditor::QVSECListBoxEditor() {
    // The resources must be loaded before Initialize, which measures the button bitmaps to find
    // the header height.
    LoadListBoxEditorResources();
}

// Takes the windows down from the inside out: first the controls living in the list, then the
// subclassing, then the header. The list window belongs to the dialog and stays; unsubclassing
// detaches it before the helper object is freed.
QVSECListBoxEditor::~QVSECListBoxEditor() {
    if (m_pCombo) {
        m_pCombo->DestroyWindow();
        delete m_pCombo;
        m_pCombo = nullptr;
    }
    m_pRetired.reset();
    m_pBrowse.reset();
    if (m_pHelper && m_pHelper->m_hWnd)
        m_pHelper->UnsubclassWindow();
    m_pHelper.reset();
    if (m_hWnd)
        DestroyWindow();
}

// Keeps the pointers only, so both arrays must outlive the editor's use of them. The items are
// read by Initialize and therefore have to be set before it; the choices are read afresh at every
// edit.
void QVSECListBoxEditor::SetListPointer(StringArray* choices, StringArray* items) {
    m_pChoices = choices;
    m_pItems = items;
}

BOOL QVSECListBoxEditor::Initialize(UINT listId, CWnd* parent, int style) {
    return Initialize(parent, listId, style);
}

// Carves the header out of the top of the list's rectangle, then subclasses and fills the list. It
// returns FALSE, with the list still unchanged, when the control does not exist or the header
// window cannot be created.
BOOL QVSECListBoxEditor::Initialize(CWnd* parent, UINT listId, int style) {
    CWnd* list = parent ? parent->GetDlgItem(static_cast<int>(listId)) : nullptr;
    if (!list)
        return ui::FALSE;
    m_iStyle = style;
    m_uListId = listId;
    // A window of our own paints the header band (the layer's statics are text labels).
    if (!CreateEx(0, "QVSECListBoxEditor", "", ui::WS_CHILD, CRect{0, 0, 1, 1}, parent,
                  FindUnusedCtrlID(parent)))
        return ui::FALSE;
    m_iHeaderHeight = CalculateHeight();

    CRect listRect;
    list->GetWindowRect(&listRect);
    parent->ScreenToClient(&listRect);
    MoveWindow(listRect.left, listRect.top, listRect.Width(), m_iHeaderHeight);
    // With a list from 10 to 110, a header of 20 and a border of 1, the list now starts at 10 + 20
    // + 2 = 32 and is 78 high. The max keeps the height from going negative in a very short list.
    const int listTop = listRect.top + m_iHeaderHeight + 2 * BorderHeight();
    list->MoveWindow(listRect.left, listTop, listRect.Width(),
                     std::max(listRect.bottom - listTop, 0));

    SetButtonVisibility(style);
    m_pHelper = std::make_unique<QVSECListBoxEditorHelper>(this);
    m_pHelper->SubclassWindow(list->m_hWnd);
    if (m_pItems)
        for (const std::string& text : *m_pItems)
            m_pHelper->AddString(text.c_str());
    CalculateButtonRectangles();
    if ((style & LBE_BUTTONS) && (style & LBE_TOOLTIPS)) {
        m_pTips = std::make_unique<ui::CToolTipCtrl>();
        m_pTips->Create(this);
        RecycleTooltips();
        m_pTips->Activate(ui::TRUE);
    }
    if (HasTrailingBlank())
        EnsureTrailingBlank();
    Notify(ui::LBN_SELCHANGE, false);
    ShowWindow(ui::SW_SHOW);
    // Set last, because OnSize and OnMove ignore everything before it; the MoveWindow call above
    // would otherwise start a new layout on a half-built editor.
    m_bInitialised = true;
    return ui::TRUE;
}

int QVSECListBoxEditor::CalculateHeight() {
    // The height fits the dialog font plus four borders, or the tallest bitmap plus 2 if that is
    // more. A font of 13 with a border of 1 gives 17, and a bitmap 16 high raises it to 18.
    // Bitmaps of absent buttons count too.
    int height = ui::GetDialogFontPixelHeight(GetParent()) + 4 * BorderHeight();
    for (UINT id : kButtonBitmaps) {
        int w = 0, h = 0;
        if (platform::gdi::GetBitmapSize(id, w, h))
            height = std::max(height, h + 2);
    }
    return height;
}

void QVSECListBoxEditor::SetButtonVisibility(int style) {
    for (int i = 0; i < kButtonCount; ++i)
        m_bButtonPresent[i] = (style & kButtonStyleBits[i]) != 0;
}

// Places the buttons from the right edge inwards, last one first, so they read new, delete, up,
// down from left to right. Absent buttons get an empty rectangle and take no room. With a right
// edge of 200 and widths of 22, down covers 178 to 200 and up 156 to 178.
void QVSECListBoxEditor::CalculateButtonRectangles() {
    CRect client;
    GetClientRect(&client);
    int right = client.right;
    for (int i = kButtonCount - 1; i >= 0; --i) {
        if (!m_bButtonPresent[i]) {
            m_rcButtons[i] = CRect{};
            continue;
        }
        int w = 22, h = 20;
        platform::gdi::GetBitmapSize(kButtonBitmaps[i], w, h);
        m_rcButtons[i] = CRect{right - w, 0, right, m_iHeaderHeight};
        right -= w;
    }
}

// Rebuilds the table of button areas and their texts, so it must follow CalculateButtonRectangles.
// The string ids have to be consecutive from IDS_LBE_NEW in button order. Removing the tool drops
// the old text until the next mouse move sets a new one.
void QVSECListBoxEditor::RecycleTooltips() {
    if (!m_pTips)
        return;
    m_tools.clear();
    for (int i = 0; i < kButtonCount; ++i)
        if (m_bButtonPresent[i])
            m_tools.emplace_back(m_rcButtons[i], IDS_LBE_NEW + static_cast<UINT>(i));
    m_pTips->DelTool(this);
}

std::string QVSECListBoxEditor::GetToolTipAt(CPoint point) const {
    for (const auto& [rect, textId] : m_tools)
        if (rect.PtInRect(point))
            return LoadListBoxEditorString(textId);
    return {};
}

// The whole header is one tool whose text changes with the button under the mouse; between buttons
// the tool is removed so that no tip shows.
void QVSECListBoxEditor::UpdateTip(CPoint point) {
    if (!m_pTips)
        return;
    const std::string tip = GetToolTipAt(point);
    if (tip.empty())
        m_pTips->DelTool(this);
    else
        m_pTips->UpdateTipText(tip.c_str(), this);
}

BOOL QVSECListBoxEditor::PreTranslateMessage(ui::MSG* pMsg) {
    const BOOL eaten = CWnd::PreTranslateMessage(pMsg);
    if (m_pTips && pMsg->message == ui::WM_MOUSEMOVE && pMsg->hwnd == m_hWnd)
        UpdateTip(CPoint{ui::GET_X_LPARAM(pMsg->lParam), ui::GET_Y_LPARAM(pMsg->lParam)});
    return eaten;
}

// Splits the window's new rectangle into header and list again, as Initialize did, after the owner
// has given the header window a larger area. From 0 to 100 with a header of 20 and a border of 1,
// the list gets 22 to 100. A window no taller than the header has nothing to share out, so the
// list stays where it is.
void QVSECListBoxEditor::ResetEditorSizePos() {
    CWnd* parent = GetParent();
    if (!parent || !m_pHelper || !m_pHelper->m_hWnd)
        return;
    CRect r;
    GetWindowRect(&r);
    parent->ScreenToClient(&r);
    if (r.Height() <= m_iHeaderHeight)
        return;
    // The MoveWindow call on the header raises OnSize and OnMove, which would enter this method
    // again without the flag.
    m_bResizing = true;
    MoveWindow(r.left, r.top, r.Width(), m_iHeaderHeight);
    const int listTop = r.top + m_iHeaderHeight + 2 * BorderHeight();
    m_pHelper->MoveWindow(r.left, listTop, r.Width(), std::max(r.bottom - listTop, 0));
    m_bResizing = false;
    CalculateButtonRectangles();
    if ((m_iStyle & LBE_BUTTONS) && (m_iStyle & LBE_TOOLTIPS))
        RecycleTooltips();
    Invalidate();
    m_pHelper->Invalidate();
}

void QVSECListBoxEditor::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    if (m_bInitialised && !m_bResizing)
        ResetEditorSizePos();
}

void QVSECListBoxEditor::OnMove(int x, int y) {
    CWnd::OnMove(x, y);
    if (m_bInitialised && !m_bResizing)
        ResetEditorSizePos();
}

// Speaks to the dialog as if the list box itself did, with the list's id and window handle.
// Sending waits until the dialog has reacted, so it can read the changed line numbers while they
// are current; posting lets the present operation finish first.
void QVSECListBoxEditor::Notify(UINT code, bool send) {
    CWnd* parent = GetParent();
    if (!parent || !m_pHelper)
        return;
    const WPARAM w = ui::MAKEWPARAM(m_uListId, code);
    const LPARAM l = reinterpret_cast<LPARAM>(m_pHelper->m_hWnd);
    if (send)
        parent->SendMessage(ui::WM_COMMAND, w, l);
    else
        parent->PostMessage(ui::WM_COMMAND, w, l);
}

void QVSECListBoxEditor::EnsureTrailingBlank() {
    const int count = m_pHelper->GetCount();
    if (count == 0 || !m_pHelper->GetItemText(count - 1).empty())
        m_pHelper->AddString("");
}

// The blank line at the end must stay last, so it is left out: with four lines the result is 2
// instead of 3. For an empty list the result is negative, and both move methods refuse.
int QVSECListBoxEditor::LastMovable() const {
    const int count = m_pHelper->GetCount();
    return HasTrailingBlank() ? count - 2 : count - 1;
}

// ---------------------------------------------------------------- painting and the buttons

void QVSECListBoxEditor::OnPaint() {
    ui::CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CRect band = client;
    band.bottom = std::max(band.top, band.bottom - 2);
    dc.FillSolidRect(band, ui::GetSysColor(ui::COLOR_BTNFACE));
    dc.SetBkMode(ui::TRANSPARENT);
    dc.SetTextColor(ui::GetSysColor(ui::COLOR_WINDOWTEXT));
    CRect text = band;
    text.left += 2 * BorderHeight();
    dc.DrawText(GetWindowText(), text,
                ui::DT_LEFT | ui::DT_VCENTER | ui::DT_SINGLELINE | ui::DT_NOPREFIX);
    if (!(m_iStyle & LBE_BUTTONS))
        return;
    // Maps the three greys and white drawn in the bitmaps to the system's button colours, so the
    // buttons follow the user's colour scheme.
    const std::vector<std::pair<ui::COLORREF, ui::COLORREF>> colours = {
        {ui::RGB(192, 192, 192), ui::GetSysColor(ui::COLOR_BTNFACE)},
        {ui::RGB(128, 128, 128), ui::GetSysColor(ui::COLOR_BTNSHADOW)},
        {ui::RGB(255, 255, 255), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT)}};
    for (int i = 0; i < kButtonCount; ++i) {
        if (!m_bButtonPresent[i])
            continue;
        const CRect& r = m_rcButtons[i];
        // While a button is tracked, the press object tells whether the mouse is still over it, so
        // the button springs back when the mouse leaves.
        const bool pressed = m_pPress && m_pPress->GetRect() == r && m_pPress->IsPressedInside();
        if (pressed) {
            // The sunken look: dark shadow and highlight outside, shadow and face inside.
            dc.FillSolidRect(r, ui::GetSysColor(ui::COLOR_BTNFACE));
            // The picture moves one pixel right and down to look pushed in. The edges are drawn
            // after it because it would cover them.
            dc.DrawBitmapResource(kButtonBitmaps[i],
                                  CRect{r.left + 1, r.top + 1, r.right, r.bottom}, colours);
            dc.FillSolidRect(r.left, r.top, r.Width(), 1, ui::GetSysColor(ui::COLOR_3DDKSHADOW));
            dc.FillSolidRect(r.left, r.top, 1, r.Height(), ui::GetSysColor(ui::COLOR_3DDKSHADOW));
            dc.FillSolidRect(r.left, r.bottom - 1, r.Width(), 1,
                             ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
            dc.FillSolidRect(r.right - 1, r.top, 1, r.Height(),
                             ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
            dc.FillSolidRect(r.left + 1, r.top + 1, r.Width() - 2, 1,
                             ui::GetSysColor(ui::COLOR_BTNSHADOW));
            dc.FillSolidRect(r.left + 1, r.top + 1, 1, r.Height() - 2,
                             ui::GetSysColor(ui::COLOR_BTNSHADOW));
        } else {
            dc.DrawBitmapResource(kButtonBitmaps[i], r, colours);
            dc.FillSolidRect(r.left, r.top, r.Width(), 1, ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
            dc.FillSolidRect(r.left, r.top, 1, r.Height(), ui::GetSysColor(ui::COLOR_BTNHIGHLIGHT));
        }
    }
}

int QVSECListBoxEditor::ButtonAt(CPoint point) const {
    for (int i = 0; i < kButtonCount; ++i)
        if (m_bButtonPresent[i] && m_rcButtons[i].PtInRect(point))
            return i;
    return -1;
}

void QVSECListBoxEditor::OnLButtonDown(UINT, CPoint point) {
    if (!(m_iStyle & LBE_BUTTONS) || IsEditing())
        return;
    const int index = ButtonAt(point);
    if (index < 0)
        return;
    // The press object is local and reachable through m_pPress only while Track runs; OnMouseMove
    // and OnLButtonUp feed it through that pointer. It is cleared before the action, so any
    // repainting the action causes shows the button released. Letting go outside the button
    // triggers nothing.
    QVSECFakeButton press(this, m_rcButtons[index]);
    m_pPress = &press;
    const bool released = press.Track();
    m_pPress = nullptr;
    if (released)
        DoAction(index);
}

void QVSECListBoxEditor::OnLButtonUp(UINT nFlags, CPoint point) {
    if (m_pPress)
        m_pPress->ButtonUp(point);
    else
        CWnd::OnLButtonUp(nFlags, point);
}

void QVSECListBoxEditor::OnMouseMove(UINT nFlags, CPoint point) {
    if (m_pPress)
        m_pPress->MouseMove(point);
    else
        CWnd::OnMouseMove(nFlags, point);
}

// Goes through the same path as a mouse click, using the centre of the button, so an open edit or
// a missing button style blocks it in the same way.
void QVSECListBoxEditor::PressButton(int index) {
    if (index < 0 || index >= kButtonCount || !m_bButtonPresent[index])
        return;
    const CRect& r = m_rcButtons[index];
    OnLButtonDown(ui::MK_LBUTTON, CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

void QVSECListBoxEditor::DoAction(int index) {
    switch (index) {
    case 0:
        DoAdd();
        break;
    case 1:
        DoDelete();
        break;
    case 2:
        DoMoveUp();
        break;
    case 3:
        DoMoveDown();
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------- editing

int QVSECListBoxEditor::StartEditing(char first) {
    if (!m_pHelper || IsEditing())
        return 0;
    // In quick mode a blank goes to the next tab stop and a backspace to the previous one, without
    // opening an edit. Otherwise both open the edit with the line's own text.
    if (first == ' ' || first == '\b') {
        if (m_bQuick) {
            FocusTabStop(m_pHelper.get(), first == '\b');
            return 0;
        }
        first = 0;
    }
    const int sel = m_pHelper->GetCurSel();
    if (sel < 0)
        return 0;
    // StopEditing compares the line with this copy to see whether it was renamed, so it must be
    // taken before the edit can change the line.
    m_sOldText = m_pHelper->GetItemText(sel);
    const char initial[2] = {first, 0};
    EditCore(sel, ui::FALSE, first ? initial : nullptr);
    return 1;
}

void QVSECListBoxEditor::OnEditingJustStarted() {
    Notify(ui::LBN_SELCHANGE, false);
}

void QVSECListBoxEditor::EditCore(int index, BOOL isNew, const char* initialText) {
    OnEditingJustStarted();
    // Clears the mark of an earlier Escape, which would otherwise make StopEditing ignore the
    // result of this edit.
    m_iEscapeState = 0;
    CRect line;
    m_pHelper->GetItemRect(index, &line);
    CRect rect{line.left, line.top - 2, line.right, (line.Height() + 4) * (index + 26)};
    const UINT browseId = (m_iStyle & LBE_BROWSE) ? kBrowseButtonId : 0;
    // Read before the edited line is selected, so that Escape on a new line can return to the line
    // chosen earlier.
    const int before = m_pHelper->GetCurSel();
    // The drop-down of the previous edit is freed only now, when its own handlers have returned.
    m_pRetired.reset();
    auto combo = std::make_unique<QVSECListBoxCombo>(index, isNew, before, browseId, m_bQuick,
                                                     m_iSpacesToTab);
    const std::string text = initialText ? std::string(initialText) : m_pHelper->GetItemText(index);
    if (!combo->CreateOver(m_pHelper.get(), rect, ""))
        return;
    // From here the raw pointer owns the drop-down, until StopEditing hands it to m_pRetired or
    // the destructor deletes it.
    m_pCombo = combo.release();
    m_pHelper->SetCurSel(index);
    if (m_pChoices)
        for (const std::string& choice : *m_pChoices)
            m_pCombo->AddString(choice.c_str());
    // The entry that the text starts (not case-sensitive), from the second entry on, then
    // the first; an empty text selects nothing, so an unchosen line stays empty.
    if (!text.empty()) {
        const int found = m_pCombo->FindString(0, text.c_str());
        if (found >= 0)
            m_pCombo->SetCurSel(found);
    }
    if (m_iStyle & LBE_BROWSE) {
        // With a border of 1 the browse button is 18 + 2 + 8 = 28 wide. It takes the right end of
        // the line, and the drop-down is narrowed by the same amount.
        const int width = 3 * 6 + 2 * BorderHeight() + 2 * 4;
        CRect combo{rect.right - width, line.top - 2, rect.right, line.bottom + 2};
        m_pBrowse = std::make_unique<ui::CButton>();
        m_pBrowse->Create("...", ui::WS_CHILD | ui::WS_VISIBLE, combo, m_pHelper.get(),
                          kBrowseButtonId);
        m_pCombo->MoveWindow(rect.left, rect.top, rect.Width() - width, rect.Height());
    }
    m_pCombo->SetFocus();
    m_pCombo->ShowDropDown(ui::TRUE);
}

// Closes the drop-down and works out what the edit meant by comparing the list line with
// m_sOldText. It is reached from the drop-down's own report as well as directly, and a call with
// no edit open changes nothing.
void QVSECListBoxEditor::StopEditing() {
    if (m_pBrowse) {
        m_pBrowse->DestroyWindow();
        m_pBrowse.reset();
    }
    if (!m_pCombo)
        return;
    // The editor may be inside one of its own handlers now: its object goes at the next
    // edit or with the editor.
    m_pRetired.reset(m_pCombo);
    m_pCombo = nullptr;
    // Hiding and destroying the window can send further messages. m_pCombo is already null, so a
    // nested call returns at the check above.
    m_pRetired->ShowDropDown(ui::FALSE);
    m_pRetired->DestroyWindow();

    const int sel = m_pHelper->GetCurSel();
    const bool last = sel >= 0 && sel == m_pHelper->GetCount() - 1;
    const bool trailing = last && HasTrailingBlank();
    // A cancelled edit reports nothing. Otherwise a last line that had text and changed is a
    // rename, an added line or the filled trailing blank is an addition, and any other changed
    // line is a rename. Filling the trailing blank appends a new one, so an empty line remains at
    // the end.
    if (sel >= 0 && m_iEscapeState != 1) {
        const std::string text = m_pHelper->GetItemText(sel);
        const std::string old = m_sOldText;
        if (last && text != old && !old.empty()) {
            OnItemRenamed(sel, old, text);
        } else if (m_bAdding || trailing) {
            OnItemAdded(sel, text);
            if (trailing && !TrimLeft(text).empty())
                m_pHelper->AddString("");
        } else if (text != old) {
            OnItemRenamed(sel, old, text);
        }
    }
    m_sOldText.clear();
    m_bAdding = ui::FALSE;
    OnEditingStopped();
    if (m_pHelper->m_hWnd && IsWindowVisible())
        m_pHelper->SetFocus();
}

void QVSECListBoxEditor::StopEditingWithOK() {
    // Return normally leads to StopEditing through the done notification, and the call below then
    // finds nothing open. It still closes the edit if the key was refused.
    if (m_pCombo)
        m_pCombo->HandleKey(ui::VK_RETURN);
    StopEditing();
}

void QVSECListBoxEditor::OnEditingStopped() {
    // Removing the edited line can leave nothing selected; the last line is then chosen before the
    // dialog is told about the selection.
    if (m_pHelper->GetCurSel() < 0 && m_pHelper->GetCount() > 0)
        m_pHelper->SetCurSel(m_pHelper->GetCount() - 1);
    Notify(ui::LBN_SELCHANGE, false);
}

void QVSECListBoxEditor::OnItemRenamed(int index, std::string, std::string newText) {
    // Renaming a line to blanks means deleting it. If the line was the last one and a trailing
    // blank is kept, a new blank is added below it.
    if (TrimRight(newText).empty())
        DeleteItem(index);
    else if (index == m_pHelper->GetCount() - 1 && HasTrailingBlank())
        m_pHelper->AddString("");
}

void QVSECListBoxEditor::OnItemAdded(int index, std::string text) {
    if (TrimRight(text).empty())
        DeleteItem(index);
}

void QVSECListBoxEditor::OnItemMoved(int from, int to, std::string, int) {
    // Both line numbers are stored before the notification, because the dialog handles it during
    // the call and may ask for them.
    m_iChangedLine = from;
    m_iNewLine = to;
    Notify(LBE_NOTIFY_MOVED, true);
}

// Gives the permission that DeleteItem asks for before it removes a line; FALSE would keep the
// line, and this implementation always agrees.
BOOL QVSECListBoxEditor::OnItemDelete(int, std::string) {
    return ui::TRUE;
}

// ---------------------------------------------------------------- add, delete, move

BOOL QVSECListBoxEditor::DoAdd() {
    if (!m_pHelper || IsEditing())
        return ui::FALSE;
    // Without a kept trailing blank, the blank line made here is the one to edit. With it, a
    // second blank is added and the first of the two is edited: A, B, blank becomes four lines and
    // index 2 is edited, so an empty line stays last.
    EnsureTrailingBlank();
    int index;
    if (!HasTrailingBlank()) {
        index = m_pHelper->GetCount() - 1;
    } else {
        m_pHelper->AddString("");
        index = m_pHelper->GetCount() - 2;
    }
    // Tells StopEditing that the line is an addition. The old text is cleared so that the result
    // is not taken for a rename.
    m_bAdding = ui::TRUE;
    m_sOldText.clear();
    EditCore(index, ui::TRUE, nullptr);
    return ui::TRUE;
}

BOOL QVSECListBoxEditor::DoDelete() {
    if (!m_pHelper || IsEditing())
        return ui::FALSE;
    if (!(m_pHelper->GetStyle() & (ui::LBS_MULTIPLESEL | ui::LBS_EXTENDEDSEL))) {
        const int sel = m_pHelper->GetCurSel();
        return sel >= 0 ? DeleteItem(sel) : ui::FALSE;
    }
    BOOL any = ui::FALSE;
    // Each deletion shifts the lines below it, so the first selected line is looked up anew every
    // time. A refused deletion leaves its line selected, and without the break the loop would
    // never end.
    while (m_pHelper->GetSelCount() > 0) {
        int first = -1;
        m_pHelper->GetSelItems(1, &first);
        if (!DeleteItem(first))
            break;
        any = ui::TRUE;
    }
    return any;
}

BOOL QVSECListBoxEditor::DeleteItem(int index) {
    const int count = m_pHelper->GetCount();
    if (index < 0 || index >= count)
        return ui::FALSE;
    const std::string text = m_pHelper->GetItemText(index);
    // The empty line kept at the end cannot be deleted, since new entries are typed there.
    if (index == count - 1 && text.empty() && HasTrailingBlank())
        return ui::FALSE;
    if (!OnItemDelete(index, text))
        return ui::FALSE;
    m_pHelper->DeleteString(index);
    if (!(m_pHelper->GetStyle() & (ui::LBS_MULTIPLESEL | ui::LBS_EXTENDEDSEL)))
        m_pHelper->SetCurSel(index);
    // The dialog learns only the index; the line is already gone from the list when the
    // notification arrives.
    m_iChangedLine = index;
    Notify(LBE_NOTIFY_DELETED, true);
    return ui::TRUE;
}

// Swaps a line with the one above it by deleting and reinserting it, so text and item data are
// read first. The index must be at least 1. The selection is not kept, and callers set it
// afterwards.
void QVSECListBoxEditor::MoveUpCore(int index) {
    const std::string text = m_pHelper->GetItemText(index);
    const uintptr_t data = m_pHelper->GetItemData(index);
    m_pHelper->DeleteString(index);
    m_pHelper->InsertString(index - 1, text.c_str());
    m_pHelper->SetItemData(index - 1, data);
}

BOOL QVSECListBoxEditor::DoMoveUp() {
    if (!m_pHelper || IsEditing())
        return ui::FALSE;
    if ((m_pHelper->GetStyle() & (ui::LBS_MULTIPLESEL | ui::LBS_EXTENDEDSEL)) &&
        m_pHelper->GetSelCount() != 1)
        return ui::FALSE;
    const int sel = m_pHelper->GetCurSel();
    if (sel <= 0 || sel > LastMovable())
        return ui::FALSE;
    const std::string text = m_pHelper->GetItemText(sel);
    MoveUpCore(sel);
    m_pHelper->SetCurSel(sel - 1);
    OnItemMoved(sel, sel - 1, text, 0);
    return ui::TRUE;
}

BOOL QVSECListBoxEditor::DoMoveDown() {
    if (!m_pHelper || IsEditing())
        return ui::FALSE;
    if ((m_pHelper->GetStyle() & (ui::LBS_MULTIPLESEL | ui::LBS_EXTENDEDSEL)) &&
        m_pHelper->GetSelCount() != 1)
        return ui::FALSE;
    const int sel = m_pHelper->GetCurSel();
    if (sel < 0 || sel >= LastMovable())
        return ui::FALSE;
    const std::string text = m_pHelper->GetItemText(sel);
    // Moving a line down equals moving the line below it up, so the same helper serves both
    // directions. For A, B, C with A selected, B moves up and the result is B, A, C with the
    // selection on index 1.
    MoveUpCore(sel + 1);
    m_pHelper->SetCurSel(sel + 1);
    OnItemMoved(sel, sel + 1, text, 0);
    return ui::TRUE;
}

// Copies the lines of the list back into the caller's item array, replacing its content. Empty
// lines are skipped, so the trailing blank never gets there. Edits reach that array only through
// this call, as the other methods change just the list box.
void QVSECListBoxEditor::ResultsWndSetColumnLayout() {
    if (!m_pItems || !m_pHelper)
        return;
    m_pItems->clear();
    const int count = m_pHelper->GetCount();
    for (int i = 0; i < count; ++i) {
        std::string text = m_pHelper->GetItemText(i);
        if (!text.empty())
            m_pItems->push_back(std::move(text));
    }
}

} // namespace VEXA::LISTBOXEDITOR
