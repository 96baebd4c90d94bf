#pragma once
// Dialogs built from templates (Resource.h): modal (a nested message loop, the owner
// disabled meanwhile) and modeless; data exchange and validation (DDX/DDV) with the
// framework's messages; property sheets with their pages, Apply (12321), OK and Cancel
// in the order the window system's sheets use.

#include "platform/gdi/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Resource.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::ui {

class CDialog;
class CTabCtrl;

// A dialog window as it is shown: made from a template (templateId, 0 for a property
// sheet), modal or modeless.
struct ShownDialogWindow {
    UINT templateId = 0;
    std::string caption;
    CWnd* window = nullptr;
    bool modal = false;
};
// For tests that walk commands to their dialogs: the hook hears of every dialog and
// property sheet once it is on screen (a modal one from inside its loop, so that the
// hook may end it with EndDialog, as a person pressing Cancel does). An empty function
// removes it.
void SetDialogShownHook(std::function<void(const ShownDialogWindow&)> hook);

// Thrown by CDataExchange::Fail; caught by UpdateData.
struct CUserException {};

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    UINT m_idLastControl = 0;
    BOOL m_bEditLastControl = FALSE;

    CWnd* PrepareCtrl(int nIDC);
    CWnd* PrepareEditCtrl(int nIDC);
    // Puts the focus on the last prepared control (its text selected when it is an
    // edit) and throws CUserException.
    [[noreturn]] void Fail();
};

// Text of edits (and any control's window text).
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int16_t& value);
void DDX_Text(CDataExchange* pDX, int nIDC, uint8_t& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_Text(CDataExchange* pDX, int nIDC, float& value);
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// The radio group that starts at nIDC (WS_GROUP): index of the checked one, -1 none.
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_CBString(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_CBStringExact(CDataExchange* pDX, int nIDC, std::string& value);
void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_LBString(CDataExchange* pDX, int nIDC, std::string& value);
// Binds a window object to the control (once).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& control);

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxShort(CDataExchange* pDX, int16_t value, int16_t minVal, int16_t maxVal);
void DDV_MinMaxByte(CDataExchange* pDX, uint8_t value, uint8_t minVal, uint8_t maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
void DDV_MinMaxFloat(CDataExchange* pDX, const float& value, float minVal, float maxVal);
void DDV_MaxChars(CDataExchange* pDX, const std::string& value, int nChars);

// The faces the code names, mapped to installed metric-compatible faces.
using platform::gdi::MapFontFace;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog; returns the value given to EndDialog, or -1 when the dialog could
    // not be made (no template) or a quit message ended the loop.
    virtual intptr_t DoModal();
    // Modeless: makes the dialog (visible when its template says so).
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    BOOL IsModal() const { return loop_ != nullptr; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* pDX);
    // The default button (the BS_DEFPUSHBUTTON one, else IDOK).
    UINT GetDefID() const;
    void SetDefID(UINT id);
    void GotoDlgCtrl(CWnd* ctrl);
    void NextDlgCtrl();

    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    UINT TemplateId() const { return templateId_; }
    CWnd* m_pParentWnd = nullptr;

protected:
    void OnClose() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // Builds the window and its controls from the template: as a top-level dialog, or
    // as a child (property pages).
    BOOL CreateFromTemplate(CWnd* parent, bool child);
    // Dialog units in pixels with this dialog's font.
    CRect MapDialogRect(const CRect& dlu) const;

    UINT templateId_;
    CMessageLoop* loop_ = nullptr;
    int result_ = -1;
    bool initialised_ = false;
};

// Property sheets.
inline constexpr int PSBTN_BACK = 0, PSBTN_NEXT = 1, PSBTN_FINISH = 2, PSBTN_OK = 3,
                     PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5, PSBTN_HELP = 6;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x80, PSH_HASHELP = 0x200;
// Page flags: a Help button, and a page made together with its sheet's window rather than
// when it is first shown.
inline constexpr DWORD PSP_HASHELP = 0x20, PSP_PREMATURE = 0x400;
inline constexpr UINT AFX_IDC_TAB_CONTROL = 0x3020;

class CPropertySheet;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    // A page that goes before its sheet (a member of a derived sheet, or made after the
    // sheet) leaves the sheet first, so the sheet never touches it again.
    ~CPropertyPage() override;

    // Modified pages enable Apply.
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return modified_; }
    void CancelToClose();

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    // Default: OnOK, then true.
    virtual BOOL OnApply();
    // Default: OnCancel.
    virtual void OnReset();
    virtual BOOL OnQueryCancel() { return TRUE; }
    void OnOK() override {}
    void OnCancel() override {}

    std::string GetCaption() const;
    CPropertySheet* GetSheet() const { return sheet_; }

    struct {
        DWORD dwFlags = 0;
    } m_psp;

protected:
    BOOL OnInitDialog() override;

private:
    friend class CPropertySheet;
    CPropertySheet* sheet_ = nullptr;
    UINT captionId_ = 0;
    bool modified_ = false;
    bool firstSetActive_ = true;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(const char* caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(UINT nIDCaption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return active_; }
    int GetPageIndex(CPropertyPage* page) const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }
    void SetTitle(const char* title);
    // The sheet's tab control, as the window object that has taken it over last.
    CTabCtrl* GetTabControl() const;

    virtual intptr_t DoModal();
    // Modeless. With WS_CHILD in dwStyle the sheet is a child window of the parent (a
    // sheet inside a page): tabs and pages only, no buttons, and Enter and Escape are
    // left to the window around it.
    BOOL Create(CWnd* pParentWnd = nullptr, DWORD dwStyle = 0xFFFFFFFF, DWORD dwExStyle = 0);
    void EndDialog(int nResult);
    // The buttons as the user presses them: each goes through the sheet's command
    // handling, as a click does.
    BOOL PressButton(int nButton);
    // Makes the start page (the first one when the start index is out of range) and
    // shows it; a derived sheet loads its pages' data before calling it.
    virtual BOOL OnInitDialog();

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    struct {
        DWORD dwFlags = 0;
    } m_psh;
    // For the pages.
    void PageChanged();
    void CancelToClose();

protected:
    void OnClose() override;

private:
    friend class CPropertyPage;
    void Forget(CPropertyPage* page);
    BOOL Build(CWnd* parent, bool modal, DWORD childStyle = 0, DWORD childExStyle = 0);
    void ActivateStartPage();
    bool CreatePage(int index);
    bool Apply(bool close);
    void Cancel();
    void Layout();

    std::string caption_;
    CWnd* parentWnd_ = nullptr;
    std::vector<CPropertyPage*> pages_;
    int active_ = 0;
    UINT startPage_ = 0;
    CMessageLoop* loop_ = nullptr;
    int result_ = -1;
    bool switching_ = false;
    bool child_ = false; // a child window inside another window
};

} // namespace platform::ui
