#pragma once
// Controls: static texts and icons, edits, push buttons, check boxes and radio buttons,
// combo and list boxes (sorted, item data), spin buttons, progress bars, tab controls
// and tooltips. Each notifies its parent as the window system's controls do
// (WM_COMMAND with BN_CLICKED, EN_CHANGE, CBN_SELCHANGE, LBN_SELCHANGE, ...; WM_NOTIFY
// with UDN_DELTAPOS, TCN_SELCHANGE, ...).
//
// A control made from a dialog template belongs to the layer; GetDlgItemAs<CEdit>(id)
// gives the typed object (made on first use and kept as long as the control lives).

#include "platform/ui/PaintDC.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

class QImage;
class QToolButton;

namespace platform::ui {

// Button messages the framework sends to controls (CCmdUI::SetCheck, DDX).
inline constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1;
inline constexpr int BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
inline constexpr int CB_ERR = -1, LB_ERR = -1;

class CStatic : public CWnd {
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id = 0xFFFF);
    // An icon of the resource table (Resource.h icons) shown by an SS_ICON static.
    void SetIcon(UINT iconId);
};

class CEdit : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void GetSel(int& start, int& end) const;
    void SetSel(int start, int end, BOOL bNoScroll = FALSE);
    void ReplaceSel(const char* text, BOOL bCanUndo = FALSE);
    void Clear();
    void Copy();
    void Cut();
    void Paste();
    BOOL Undo();
    BOOL CanUndo() const;
    void SetReadOnly(BOOL bReadOnly = TRUE);
    void LimitText(int nChars = 0);
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    int GetLineCount() const;
    int GetWindowTextLength() const;
};

class CButton : public CWnd {
public:
    BOOL Create(const char* text, DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int nCheck);
    // Makes the button the dialog's default push button (or not).
    void SetButtonStyle(UINT style, BOOL bRedraw = TRUE);
    UINT GetButtonStyle() const;
    // Simulates a click as the user would make it (tests, keyboard handlers).
    void Click();
    // Owner-drawn buttons (BS_OWNERDRAW): the button paints itself here; the base
    // leaves it to the parent's OnDrawItem.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    bool drawItemOverridden_ = true;
};

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    // Sorted boxes (CBS_SORT) insert in case-insensitive order. Returns the index.
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetLBText(int index, std::string& text) const;
    std::string GetLBText(int index) const;
    int GetLBTextLen(int index) const;
    uintptr_t GetItemData(int index) const;
    int SetItemData(int index, uintptr_t data);
    int FindStringExact(int start, const char* text) const;
    // Prefix search (case-insensitive), as the window system's FindString.
    int FindString(int start, const char* text) const;
    int SelectString(int start, const char* text);
    // Opens (TRUE) or closes the list of a drop-down box; whether it is open.
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const;
    // Owner-drawn boxes (CBS_OWNERDRAWFIXED): the item painted by the box itself; the
    // base draws the item's text.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CListBox : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    int AddString(const char* text);
    int InsertString(int index, const char* text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    int GetText(int index, std::string& text) const;
    uintptr_t GetItemData(int index) const;
    int SetItemData(int index, uintptr_t data);
    int FindStringExact(int start, const char* text) const;
    // Multiple-selection boxes.
    int GetSel(int index) const;
    int SetSel(int index, BOOL bSelect = TRUE);
    int GetSelCount() const;
    int GetSelItems(int maxItems, int* items) const;
    // Owner-drawn boxes (LBS_OWNERDRAWFIXED), as for combo boxes.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);
    virtual void MeasureItem(MEASUREITEMSTRUCT* mis);

    // Geometry of the lines, in the coordinates of the list's item area (where its mouse
    // messages are): a line's rectangle (LB_ERR outside the list), the height of a line,
    // the first line shown and scrolling to it, and the item area itself.
    int GetItemRect(int index, CRect* rect) const;
    int GetItemHeight(int index) const;
    int GetTopIndex() const;
    int SetTopIndex(int index);
    void GetItemAreaRect(CRect* rect) const;
    // The line under a point of the item area; outside is TRUE when the point lies below
    // the last line or beside the lines (the nearest line is answered then), -1 when
    // the list is empty.
    int ItemFromPoint(CPoint point, BOOL& outside) const;
    // Selects the line under the point as a click does, without notifying.
    void SelectAtPoint(CPoint point);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

// The spin button: arrows that step a position and notify the parent with UDN_DELTAPOS
// (NMUPDOWN, iPos and iDelta) and then WM_VSCROLL (SB_THUMBPOSITION).
struct UDACCEL {
    UINT nSec;
    UINT nInc;
};
class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetRange(int lower, int upper);
    void SetRange32(int lower, int upper) { SetRange(lower, upper); }
    void GetRange(int& lower, int& upper) const;
    int SetPos(int pos);
    int GetPos() const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    BOOL SetAccel(int count, const UDACCEL* accel);
    // One step up (+1) or down (-1) as a click on an arrow makes it.
    void Step(int direction);
};

class CProgressCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    int SetPos(int pos);
    int GetPos() const;
    int SetStep(int step);
    int StepIt();
    int OffsetPos(int delta);
};

// Tab styles, item states and hit-test answers.
inline constexpr DWORD TCS_FIXEDWIDTH = 0x0400, TCS_OWNERDRAWFIXED = 0x2000;
inline constexpr DWORD TCIS_BUTTONPRESSED = 0x0001, TCIS_HIGHLIGHTED = 0x0002;
inline constexpr UINT TCHT_NOWHERE = 0x1, TCHT_ONITEMICON = 0x2, TCHT_ONITEMLABEL = 0x4,
                      TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
struct TCHITTESTINFO {
    CPoint pt;
    UINT flags = TCHT_NOWHERE;
};

class CTabCtrl : public CWnd {
public:
    BOOL Create(DWORD style, const CRect& rect, CWnd* parent, UINT id);
    BOOL InsertItem(int index, const char* text);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    int GetItemCount() const;
    int GetCurSel() const;
    int SetCurSel(int index); // no notification, as the window system's
    std::string GetItemText(int index) const;
    // The item state bits (TCIS_*) under the mask; SetItemState changes those of dwMask.
    DWORD GetItemState(int nItem, DWORD dwMask) const;
    BOOL SetItemState(int nItem, DWORD dwMask, DWORD dwState);
    // The tab's rectangle in the control's client coordinates.
    BOOL GetItemRect(int nItem, CRect* rect) const;
    // The tab under the point, or -1 (flags TCHT_NOWHERE).
    int HitTest(TCHITTESTINFO* info) const;
    // TCS_OWNERDRAWFIXED: every tab is painted through WM_DRAWITEM (ODT_TAB, the tab's
    // rectangle, ODS_SELECTED for the current one) to the parent, which lets the control
    // draw it first here. The base draws nothing.
    virtual void DrawItem(DRAWITEMSTRUCT* dis);

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
};

class CToolTipCtrl : public CCmdTarget {
public:
    BOOL Create(CWnd* parent, DWORD style = 0);
    BOOL AddTool(CWnd* wnd, const char* text);
    void UpdateTipText(const char* text, CWnd* wnd);
    void DelTool(CWnd* wnd);
    void Activate(BOOL bActivate);
    std::string GetText(CWnd* wnd) const;

private:
    CWnd* parent_ = nullptr;
    bool active_ = true;
};

// The typed object for a control of a window (see above); null when there is no control
// of that id.
template <class T> T* GetDlgItemAs(CWnd* parent, int id) {
    CWnd* item = parent ? parent->GetDlgItem(id) : nullptr;
    if (!item)
        return nullptr;
    if (auto* typed = dynamic_cast<T*>(item))
        return typed;
    struct Owned final : T {
        Owned() { this->MarkLayerOwned(); }
        void PostNcDestroy() override { delete this; }
    };
    auto* typed = new Owned;
    if (!typed->SubclassWindow(item->m_hWnd)) {
        delete typed;
        return nullptr;
    }
    return typed;
}

// Key state as GetKeyState reports it: the high bit set while the key is down. VK_SHIFT,
// VK_CONTROL and VK_MENU from the modifiers of the last input, every other key from the
// last key message the program's windows received for it.
int16_t GetKeyState(int vk);
// The state of a key or mouse button now rather than at the message being handled: the
// modifiers and keys of the latest input the program saw (also outside its windows' messages
// already handled), the buttons (VK_LBUTTON, VK_RBUTTON, VK_MBUTTON) as the latest mouse
// input left them. High bit set while down.
int16_t GetAsyncKeyState(int vk);

} // namespace platform::ui

namespace platform::ui {

class CFrameWnd;
class CMiniFrameWnd;

// Bar styles: the sides a bar may dock on, the edges it draws a border on, tips and
// status-bar prompts, and whether it floats. The values are the framework's, so that a
// style the code gives as a number (0x2830: top, bottom border, prompts, tips) means
// the same here.
inline constexpr DWORD CBRS_ALIGN_LEFT = 0x1000, CBRS_ALIGN_TOP = 0x2000, CBRS_ALIGN_RIGHT = 0x4000,
                       CBRS_ALIGN_BOTTOM = 0x8000, CBRS_ALIGN_ANY = 0xF000,
                       CBRS_TOP = CBRS_ALIGN_TOP, CBRS_BOTTOM = CBRS_ALIGN_BOTTOM,
                       CBRS_LEFT = CBRS_ALIGN_LEFT, CBRS_RIGHT = CBRS_ALIGN_RIGHT,
                       CBRS_BORDER_LEFT = 0x0100, CBRS_BORDER_TOP = 0x0200,
                       CBRS_BORDER_RIGHT = 0x0400, CBRS_BORDER_BOTTOM = 0x0800,
                       CBRS_BORDER_ANY = 0x0F00, CBRS_FLOAT_MULTI = 0x0040, CBRS_TOOLTIPS = 0x0010,
                       CBRS_FLYBY = 0x0020, CBRS_SIZE_DYNAMIC = 0x0004;
// The dock sites of a frame (MFC's dock bar identifiers).
inline constexpr UINT AFX_IDW_TOOLBAR = 0xE800, AFX_IDW_STATUS_BAR = 0xE801,
                      AFX_IDW_DOCKBAR_TOP = 0xE81B, AFX_IDW_DOCKBAR_LEFT = 0xE81C,
                      AFX_IDW_DOCKBAR_RIGHT = 0xE81D, AFX_IDW_DOCKBAR_BOTTOM = 0xE81E,
                      AFX_IDW_DOCKBAR_FLOAT = 0xE81F;

// A bar a frame lays out along one of its sides (docked) or shows in a small window of
// its own (floating). Its thickness is taken from its size when it was created.
class CControlBar : public CWnd {
public:
    DWORD GetBarStyle() const { return barStyle_; }
    void SetBarStyle(DWORD style) { barStyle_ = style; }
    // The sides the bar may dock on (CBRS_ALIGN_*); 0: it never docks.
    void EnableDocking(DWORD dockStyle) { dockStyle_ = dockStyle; }
    DWORD GetEnabledAlignment() const { return dockStyle_; }
    BOOL IsFloating() const { return floatFrame_ != nullptr; }
    // The dock site (AFX_IDW_DOCKBAR_*), or AFX_IDW_DOCKBAR_FLOAT while floating, 0 when
    // the frame lays it out by its own style (status bars).
    UINT GetDockSite() const { return floatFrame_ ? AFX_IDW_DOCKBAR_FLOAT : dockSite_; }
    BOOL IsHorz() const {
        return GetDockSite() != AFX_IDW_DOCKBAR_LEFT && GetDockSite() != AFX_IDW_DOCKBAR_RIGHT;
    }
    // Width and height the bar takes when docked horizontally or vertically.
    virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
    CFrameWnd* GetDockingFrame() const { return frame_; }
    CMiniFrameWnd* GetFloatingFrame() const { return floatFrame_; }

protected:
    // Remembers the thickness the bar was made with.
    int OnCreate(CREATESTRUCT* cs) override;
    // The frame (and a floating bar's small window) forget the bar, so that a bar may
    // go before its frame.
    void OnDestroy() override;

private:
    friend class CFrameWnd;
    DWORD barStyle_ = 0;
    DWORD dockStyle_ = 0;
    UINT dockSite_ = 0;
    CControlBar* rowWith_ = nullptr; // docked in the row (or column) of this bar, after it
    CFrameWnd* frame_ = nullptr;
    CMiniFrameWnd* floatFrame_ = nullptr;
    CSize made_{0, 0};
};

// Toolbar resources: the command ids whose images a bitmap holds side by side (0 is a
// separator and has no image), in two sizes: small images of 16 x 15 pixels and large
// ones of 32 x 32. Light grey (192, 192, 192) is the transparent colour of both.
struct ToolBarResource {
    UINT smallBitmap = 0;
    UINT largeBitmap = 0;
    std::vector<UINT> ids;
};
// A later registration of the same id replaces the earlier one.
void RegisterToolBarResource(UINT id, const ToolBarResource& resource);
const ToolBarResource* FindToolBarResource(UINT id);

// Tooltip requests (WM_NOTIFY to the bar's owner, idFrom the command id): the owner
// fills szText (or points lpszText at a text) and answers TRUE.
inline constexpr int TTN_NEEDTEXTA = -520;
inline constexpr UINT TTF_IDISHWND = 0x0001;
struct TOOLTIPTEXTA {
    NMHDR hdr;
    const char* lpszText = nullptr;
    char szText[80] = {};
    UINT uFlags = 0;
};

// A bar of command buttons (the toolbar's role): each button sends WM_COMMAND with its
// command id to the bar's owner, and at idle (WM_IDLEUPDATECMDUI) every button takes
// the enabled and checked state that the owner's command routing gives it, disabled
// when nothing handles the command. Buttons show the images of their command ids from
// a toolbar resource in the small or the large size; their tooltips come from the
// owner's TTN_NEEDTEXTA answer, else from the second line of the command's string
// resource ("prompt\ntip"); with CBRS_FLYBY the frame's status bar shows the prompt
// while the pointer is on a button.
class CToolBar : public CControlBar {
public:
    static constexpr int SmallImageWidth = 16, SmallImageHeight = 15;
    static constexpr int LargeImageWidth = 32, LargeImageHeight = 32;
    // The button is its image plus 7 pixels each way.
    static constexpr int ButtonMargin = 7;

    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE, UINT id = 0xE800);
    // The buttons and images of a toolbar resource.
    BOOL LoadToolBar(UINT resourceId);
    // The images of a toolbar resource for whatever buttons the bar has.
    BOOL SetImageSource(UINT resourceId);
    // The images of a bitmap strip for whatever buttons the bar has: one image of
    // 16 x 15 per button, in button order, separators taking none; a button beyond the
    // strip shows its text. The bar keeps its own copy of the pixels, so the caller may
    // delete the bitmap; null or a bitmap of another kind gives false.
    BOOL SetBitmap(gdi::HBITMAP bitmap);
    // Ids in order; 0 is a separator.
    BOOL SetButtons(const UINT* ids, int count);
    const std::vector<UINT>& GetButtons() const { return ids_; }
    int GetCount() const { return static_cast<int>(ids_.size()); }
    void SetButtonText(int index, const char* text);
    int CommandToIndex(UINT id) const;
    UINT GetItemID(int index) const;
    BOOL IsButtonEnabled(UINT id) const;
    BOOL IsButtonChecked(UINT id) const;
    // Whether the command's button shows an image of the resource.
    BOOL HasButtonImage(UINT id) const;
    // What a click on the button does.
    BOOL PressButton(UINT id);
    // The two button sizes.
    void SetLargeButtons(BOOL bLarge);
    BOOL IsLargeButtons() const { return large_; }
    CSize GetButtonSize() const;
    CSize GetImageSize() const;
    // Tooltips on or off, and the text a button shows.
    void EnableToolTips(BOOL bEnable);
    BOOL IsToolTipsEnabled() const { return tips_; }
    std::string GetToolTipText(UINT id) const;
    // The idle update (OnUpdateCmdUI in the framework).
    virtual void OnUpdateCmdUI(CCmdTarget* target, BOOL bDisableIfNoHandler);
    // A row (or column) of the buttons at their size.
    CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;

protected:
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    void Rebuild();
    void Relayout();
    // A button without an image is as wide as its text.
    static void FitText(QToolButton* b, CSize button);
    std::vector<UINT> ids_;
    UINT images_ = 0;
    std::shared_ptr<const QImage> strip_; // SetBitmap's images, before the resource's
    bool large_ = false;
    bool tips_ = true;
};

} // namespace platform::ui

namespace platform::ui {

// Looks of text controls: colour and underline of the text (hyperlink statics).
void SetTextLook(CWnd* control, COLORREF colour, bool underline);
// The character height in pixels of the window's font (the dialog font of a dialog).
int GetDialogFontPixelHeight(const CWnd* wnd);
// The average character width in pixels of the window's font (the text metrics'
// average width); 7 without a window.
int GetAverageCharWidth(const CWnd* wnd);
// Gives a control a font: the face (empty: the window's own face, mapped as the
// faces the code names are), the character height in pixels, bold or not.
void SetItemFont(CWnd* parent, int id, const std::string& face, int pixelHeight, bool bold);
// The face and pixel height a control shows its text in.
std::string GetItemFontFace(const CWnd* control);
int GetItemFontPixelHeight(const CWnd* control);
bool IsItemFontBold(const CWnd* control);

} // namespace platform::ui
