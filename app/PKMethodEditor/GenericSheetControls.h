#pragma once
// General sheet controls offered to the dialogs that need them (the method sheets do not
// use them): a tab control whose tabs can be disabled and the property sheet that uses
// it, a property page holding a nested sheet of sub-pages, a list box whose lines wrap
// over several rows, and ActivateApplication.
//
// A tab is disabled exactly when its item state has TCIS_HIGHLIGHTED set; the control
// draws its tabs itself, so the highlighted look never shows, and a disabled tab is
// drawn engraved. Neither the mouse nor the keys select a disabled tab: a click on one
// changes nothing, Left and Right move to the previous / next enabled tab without wrap,
// and in the sheet Ctrl+Tab / Ctrl+Page Down (next) and Ctrl+Shift+Tab / Ctrl+Page Up
// (previous) move with wrap. These keys are consumed even where no enabled tab is
// found. A page that refuses to be left keeps its tab.

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

#include <string>

namespace VEXA::PKMETHODEDITOR {

class CTabCtrlWithDisable : public platform::ui::CTabCtrl {
public:
    // Takes over an existing tab control, draws it itself, and leaves a disabled first
    // tab for the first enabled one.
    platform::ui::BOOL SubclassDlgItem(platform::ui::UINT nID, platform::ui::CWnd* pParent);

    void EnableTab(int nTab, platform::ui::BOOL bEnable = platform::ui::TRUE);
    bool IsTabEnabled(int nTab) const;
    // Asks the parent (TCN_SELCHANGING; a nonzero answer refuses), then selects the tab
    // and tells the parent (TCN_SELCHANGE). FALSE when refused or not a tab.
    platform::ui::BOOL SetActiveTab(int nTab);
    // The first enabled tab after nTab (before it), going round past the end when
    // bWrap; -1 when there is none. Each tab is looked at once at most.
    int NextEnabledTab(int nTab, platform::ui::BOOL bWrap) const;
    int PrevEnabledTab(int nTab, platform::ui::BOOL bWrap) const;
    // The sheet's keys (Ctrl+Tab, Ctrl+Page Down, Ctrl+Page Up); TRUE when consumed.
    platform::ui::BOOL TranslatePropSheetMsg(platform::ui::MSG* pMsg);

    void DrawItem(platform::ui::DRAWITEMSTRUCT* dis) override;
    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;

protected:
    virtual void OnDrawText(platform::ui::CDC& dc, platform::ui::CRect rc, const std::string& text,
                            platform::ui::BOOL bDisabled);
    // TCN_SELCHANGING from a click: refused when the click is on a disabled tab.
    platform::ui::BOOL OnSelChanging(platform::ui::LRESULT* pResult);
    platform::ui::BOOL OnChildNotify(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                     platform::ui::LPARAM lParam,
                                     platform::ui::LRESULT* pResult) override;
    void OnLButtonDown(platform::ui::UINT nFlags, platform::ui::CPoint point) override;

private:
    int FindEnabledTab(int nTab, platform::ui::BOOL bWrap, int step) const;
    platform::ui::CPoint m_ptPress; // where the button last went down on the tabs
};

class CPropertySheetWithDisable : public platform::ui::CPropertySheet {
public:
    CPropertySheetWithDisable() : CPropertySheet("") {}
    explicit CPropertySheetWithDisable(const char* caption, platform::ui::CWnd* parent = nullptr,
                                       platform::ui::UINT selectPage = 0)
        : CPropertySheet(caption, parent, selectPage) {}

    platform::ui::BOOL OnInitDialog() override;
    platform::ui::BOOL PreTranslateMessage(platform::ui::MSG* pMsg) override;

    CTabCtrlWithDisable m_tabCtrl;
};

// A page that holds a sheet of sub-pages below its own controls (at the vertical offset).
class CPropertyPagesInPage : public platform::ui::CPropertyPage {
public:
    explicit CPropertyPagesInPage(platform::ui::UINT nIDTemplate);

    // Before the page is created.
    void AddPage(platform::ui::CPropertyPage* page) { m_Sheet.AddPage(page); }
    void SetSubPage(int index);
    void EnableSubPage(int index, platform::ui::BOOL bEnable = platform::ui::TRUE);
    // The page's exchange (the active sub-page's included), then the active sub-page's
    // once more.
    platform::ui::BOOL UpdateData(platform::ui::BOOL bSaveAndValidate = platform::ui::TRUE);
    platform::ui::BOOL OnApply() override;

    int m_iVerticalOffset = 0;
    CPropertySheetWithDisable m_Sheet;

protected:
    platform::ui::BOOL OnInitDialog() override;
    void DoDataExchange(platform::ui::CDataExchange* pDX) override;
    platform::ui::BOOL OnWndMsg(platform::ui::UINT message, platform::ui::WPARAM wParam,
                                platform::ui::LPARAM lParam,
                                platform::ui::LRESULT* pResult) override;
};

// An owner-drawn list box (LBS_OWNERDRAWVARIABLE, strings kept) whose lines wrap in its
// width, each line after the first under a separator.
class CMultiLineListBox : public platform::ui::CListBox {
public:
    void MeasureItem(platform::ui::MEASUREITEMSTRUCT* mis) override;
    void DrawItem(platform::ui::DRAWITEMSTRUCT* dis) override;
    // The pieces of the text between separators as lines, the piece after the last one
    // included even when it is empty.
    void FillListBox(const std::string& text, char separator);
};

// Brings the window's application to the front: restores a minimised window, else puts
// the window's last active popup in the foreground. False without a window.
bool ActivateApplication(platform::ui::HWND hWnd);

} // namespace VEXA::PKMETHODEDITOR
