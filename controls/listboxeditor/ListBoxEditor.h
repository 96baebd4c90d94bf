#pragma once
// The list-box editor: turns a dialog's list box into an editable, reorderable list of
// text lines. A header band above the list shows a caption and up to four image buttons
// (new, delete, move up, move down); a line is edited in place with a sorted drop-down of
// the allowed texts; lines are added, deleted and moved with the buttons, the keyboard
// and by dragging. The dialog hears of every change as WM_COMMAND from the list box:
// code 1 (posted) when the selection or the editing state changed, 10 (sent) when a line
// was deleted, 11 (sent) when a line was moved (GetChangedLine, GetNewLine).
//
// Unless style bit 0x0040 is set the list always ends with one empty line, where a new
// line is typed: it cannot be deleted, dragged or moved and is no drop target.
// Operations answer FALSE when they do nothing; nothing shows a message.

#include "controls/listboxeditor/ListBoxTrackers.h"
#include "platform/ui/Controls.h"

#include <memory>
#include <string>
#include <vector>

namespace VEXA::LISTBOXEDITOR {

using platform::ui::BOOL;
using platform::ui::CPoint;
using platform::ui::CRect;
using platform::ui::CWnd;
using platform::ui::LPARAM;
using platform::ui::LRESULT;
using platform::ui::UINT;
using platform::ui::WPARAM;
using StringArray = std::vector<std::string>;

// Style bits of Initialize.
inline constexpr int LBE_BROWSE = 0x0001;      // "..." button on the in-place editor, F2
inline constexpr int LBE_AUTOEDIT = 0x0002;    // typing in the list starts editing
inline constexpr int LBE_BUTTONS = 0x0004;     // the header shows and answers its buttons
inline constexpr int LBE_TOOLTIPS = 0x0008;    // tips on the buttons (with LBE_BUTTONS)
inline constexpr int LBE_SHORTCUTS = 0x0010;   // Insert, Delete, Alt+Up, Alt+Down
inline constexpr int LBE_DRAGDROP = 0x0020;    // lines can be dragged
inline constexpr int LBE_NOEMPTYITEM = 0x0040; // no trailing blank line
inline constexpr int LBE_NEWBUTTON = 0x0100;
inline constexpr int LBE_DELBUTTON = 0x0200;
inline constexpr int LBE_UPBUTTON = 0x0400;
inline constexpr int LBE_DOWNBUTTON = 0x0800;

// Notification codes besides LBN_SELCHANGE (1).
inline constexpr UINT LBE_NOTIFY_DELETED = 10;
inline constexpr UINT LBE_NOTIFY_MOVED = 11;

// Resources: the button images (22 x 20) and their tooltip texts.
inline constexpr UINT IDB_LBE_NEW = 20516, IDB_LBE_DELETE = 20517, IDB_LBE_UP = 20518,
                      IDB_LBE_DOWN = 20519;
inline constexpr UINT IDS_LBE_NEW = 20531, IDS_LBE_DELETE = 20532, IDS_LBE_UP = 20533,
                      IDS_LBE_DOWN = 20534;
// Registers the images and texts above (once per process).
void LoadListBoxEditorResources();
std::string LoadListBoxEditorString(UINT id);

// Messages inside the family.
inline constexpr UINT WM_LBE_ESCAPESTATE =
    platform::ui::WM_USER + 0x100; // wParam 0 before a key, 1 after Escape
inline constexpr UINT kInPlaceEditorId = 100;
inline constexpr int kInPlaceEditorDone = 1000; // WM_NOTIFY code when the in-place editor finished
inline constexpr UINT kBrowseButtonId = 101;

class QVSECListBoxEditor;

// The list box as the editor sees it: subclasses the dialog's list box and forwards its
// keys and clicks to the editor.
class QVSECListBoxEditorHelper : public platform::ui::CListBox {
public:
    explicit QVSECListBoxEditorHelper(QVSECListBoxEditor* editor) : m_pEditor(editor) {}
    std::string GetItemText(int index) const;
    // Kept for callers of the original family: it does nothing.
    void SetResultsWndColumnLayout() {}
    // The drag running now (for the drag loop's input), null outside a drag.
    QVSECListBoxDragWnd* ActiveDrag() const { return m_pDrag; }

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnKillFocus(CWnd* pNewWnd) override;

private:
    friend class QVSECListBoxEditor;
    // Keys shared by key-down and system-key-down; true when the editor took it.
    bool EditorKey(UINT nChar, bool alt);
    QVSECListBoxEditor* m_pEditor;
    QVSECListBoxDragWnd* m_pDrag = nullptr;
};

// The in-place drop-down over the edited line (control id 100, a child of the list box).
class QVSECListBoxCombo : public platform::ui::CComboBox {
public:
    QVSECListBoxCombo(int index, BOOL isNew, int selectionBefore, UINT browseId, BOOL quick,
                      int spacesToTab);
    // Creates the drop-down over the line of the list and gives it the focus.
    BOOL CreateOver(platform::ui::CListBox* list, const CRect& rect, const std::string& text);
    // The key handling of the in-place editor; true when it handled the key.
    bool HandleKey(UINT vk);
    int GetIndex() const { return m_iIndex; }
    BOOL IsNewLine() const { return m_bNewLine; }
    std::string GetText() const;

protected:
    BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;

private:
    void Confirm();
    void Finish();
    void MoveToTabStop(bool previous);
    LRESULT OnCheckFocus(WPARAM, LPARAM);
    platform::ui::CListBox* m_pList = nullptr;
    BOOL m_bNewLine;
    int m_iIndex;
    int m_iSelectionBefore;
    UINT m_uBrowseId;
    BOOL m_bQuick;
    int m_iSpacesToTab;
    bool m_bFinished = false;
};

// The edit-field variant of the in-place editor, which the editor itself does not create.
class QVSECListBoxEdit : public platform::ui::CEdit {
public:
    QVSECListBoxEdit(int index, BOOL isNew, int selectionBefore, UINT browseId, BOOL quick,
                     int spacesToTab);
    // A bordered, horizontally scrolling edit over the line enlarged by 2 pixels above and
    // below: the initial text with the caret after it, else the line's text all selected.
    BOOL CreateOver(platform::ui::CListBox* list, const CRect& lineRect, const char* initialText);
    bool HandleKey(UINT vk);
    int GetIndex() const { return m_iIndex; }

protected:
    BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

private:
    platform::ui::CListBox* m_pList = nullptr;
    BOOL m_bNewLine;
    int m_iIndex;
    int m_iSelectionBefore;
    UINT m_uBrowseId;
    BOOL m_bQuick;
    int m_iSpacesToTab;
};

class QVSECListBoxEditor : public CWnd {
public:
    QVSECListBoxEditor();
    ~QVSECListBoxEditor() override;

    virtual BOOL Initialize(UINT listId, CWnd* parent, int style);
    virtual BOOL Initialize(CWnd* parent, UINT listId, int style);
    virtual void SetQuick(BOOL quick) { m_bQuick = quick; }
    virtual void StopEditing();
    virtual void OnEditingJustStarted();
    virtual void OnEditingStopped();
    virtual void OnItemRenamed(int index, std::string oldText, std::string newText);
    virtual void OnItemAdded(int index, std::string text);
    virtual void OnItemMoved(int from, int to, std::string text, int byDragging);
    virtual BOOL OnItemDelete(int index, std::string text);
    virtual BOOL DoAdd();
    virtual BOOL DoDelete();
    virtual BOOL DoMoveDown();
    virtual BOOL DoMoveUp();
    virtual int StartEditing(char first);
    virtual int CalculateHeight();
    virtual void CalculateButtonRectangles();
    virtual void RecycleTooltips();
    virtual void ResetEditorSizePos();
    virtual void SetButtonVisibility(int style);
    virtual void EditCore(int index, BOOL isNew, const char* initialText);
    virtual void MoveUpCore(int index);
    virtual BOOL DeleteItem(int index);
    virtual void SetSpacesToTab(int count) { m_iSpacesToTab = count; }
    virtual void OnBrowse() {}
    BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;

    BOOL GetQuick() const { return m_bQuick; }
    int GetSpacesToTab() const { return m_iSpacesToTab; }
    int GetChangedLine() const { return m_iChangedLine; }
    int GetNewLine() const { return m_iNewLine; }
    QVSECListBoxEditorHelper* GetListBoxPtr() const { return m_pHelper.get(); }
    void StopEditingWithOK();
    void SetListPointer(StringArray* choices, StringArray* items);
    // Copies every non-empty line back into the item list (when one is set).
    void ResultsWndSetColumnLayout();

    // State the dialogs and tests look at.
    QVSECListBoxCombo* GetInPlaceEditor() const { return m_pCombo; }
    bool IsEditing() const { return m_pCombo != nullptr; }
    int GetStyleWord() const { return m_iStyle; }
    int GetHeaderHeight() const { return m_iHeaderHeight; }
    CRect GetButtonRect(int index) const { return m_rcButtons[index]; }
    bool IsButtonPresent(int index) const { return m_bButtonPresent[index]; }
    // The tooltip text of the button under a header point, empty when none.
    std::string GetToolTipAt(CPoint point) const;
    // The button under a header point (0 new .. 3 move down), -1 for none.
    int ButtonAt(CPoint point) const;
    // The press tracker running now, null outside a press.
    QVSECFakeButton* ActivePress() const { return m_pPress; }
    // A header button pressed as the user presses it (the press tracker runs).
    void PressButton(int index);

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnMove(int x, int y) override;

private:
    friend class QVSECListBoxEditorHelper;
    void Notify(UINT code, bool send);
    bool HasTrailingBlank() const { return (m_iStyle & LBE_NOEMPTYITEM) == 0; }
    // The last line that may move, -1 when none.
    int LastMovable() const;
    void EnsureTrailingBlank();
    void DoAction(int index);
    void UpdateTip(CPoint point);
    int BorderHeight() const { return 1; }

    StringArray* m_pItems = nullptr;
    StringArray* m_pChoices = nullptr;
    std::unique_ptr<platform::ui::CButton> m_pBrowse;
    std::unique_ptr<platform::ui::CToolTipCtrl> m_pTips;
    std::vector<std::pair<CRect, UINT>> m_tools;
    QVSECListBoxCombo* m_pCombo = nullptr;
    std::unique_ptr<QVSECListBoxCombo> m_pRetired;
    std::unique_ptr<QVSECListBoxEditorHelper> m_pHelper;
    CRect m_rcButtons[4];
    bool m_bButtonPresent[4] = {true, true, true, true};
    int m_iStyle = 0;
    int m_iHeaderHeight = 0;
    BOOL m_bAdding = platform::ui::FALSE;
    std::string m_sOldText;
    int m_iEscapeState = 0;
    int m_iChangedLine = -1;
    int m_iNewLine = -1;
    BOOL m_bQuick = platform::ui::FALSE;
    int m_iSpacesToTab = 1;
    bool m_bInitialised = false;
    bool m_bResizing = false;
    UINT m_uListId = 0;
    QVSECFakeButton* m_pPress = nullptr;
};

// Free helpers of the family.
// Bits 1 left, 2 above, 4 right, 8 below of a point outside the rectangle; 0 inside.
int GetRectangleHitCode(const CRect& rect, CPoint point);
// From the top line on, the line before the first whose rectangle reaches below the
// item area; -1 when every line from the top one to the end fits.
int GetBottomIndex(const platform::ui::CListBox* list);
// Replaces a line's text, keeping its item data and the list's selection.
void ReplaceListBoxItem(platform::ui::CListBox* list, int index, const std::string& text,
                        uintptr_t data);
// The highest control id from 32767 downward that no child of the window uses.
UINT FindUnusedCtrlID(const CWnd* wnd);
// Text without trailing (or leading) blanks.
std::string TrimRight(const std::string& text);
std::string TrimLeft(const std::string& text);

} // namespace VEXA::LISTBOXEDITOR
