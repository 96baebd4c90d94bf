#pragma once
// A plain-text editor dialog: one edit filling the dialog, a File and Edit menu with
// their keys, the caption showing the file and a "*" while there are unsaved changes.
// It asks before it replaces an existing file and before it drops unsaved changes.
// The whole file is kept: NUL bytes, which the edit cannot hold, are shown as the sign
// for NUL (U+2400) and saved as NUL again, so a Save never shortens a file. A file is
// replaced whole (written beside it, then renamed over it).

#include "app/support/ui/UiHelpers.h"
#include "platform/ui/Menu.h"

#include <string>

class CDlgEdit : public platform::ui::CDialog {
public:
    enum { IDD = 25101, IDC_EDIT = 25303, IDR_MENU = 25000, IDR_ACCEL = 25001 };
    enum {
        ID_NEW = 25200,
        ID_OPEN = 25201,
        ID_SAVE = 25202,
        ID_SAVEAS = 25203,
        ID_UNDO = 25204,
        ID_CUT = 25206,
        ID_COPY = 25207,
        ID_PASTE = 25208,
        ID_DELETE = 25209,
        ID_SELECTALL = 25210,
        ID_EXIT = 25211
    };
    CDlgEdit(const std::string& title, const std::string& path, const std::string& defExt,
             const std::string& filter, platform::ui::CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(platform::ui::MSG* msg) override;
    void OnOK() override;
    void OnCancel() override;

    const std::string& PathName() const { return m_path; }
    bool IsModified() const { return m_modified; }
    // The text as it is saved: the edit's text, with the sign shown for each NUL byte of
    // the loaded file (U+2400) turned back into that byte.
    std::string Text() const;
    // The Edit menu's states as the timer sets them.
    void UpdateEditMenu();

protected:
    void OnTimer(uintptr_t id) override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    void OnNew();
    void OnOpen();
    void OnSave();
    void OnSaveAs();
    void OnExit();
    void OnUndo();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnDelete();
    void OnSelectAll();
    void OnEditChange();

    bool Load(const std::string& path);
    bool Save(const std::string& path);
    bool SaveAs();
    // Unsaved changes: asks whether to save them; false when the user stays.
    bool QueryDiscard();
    void UpdateCaption();
    void CaretToEnd();
    platform::ui::CEdit* Edit();

    std::string m_title, m_path, m_defExt, m_filter;
    platform::ui::HACCEL m_accel = nullptr;
    bool m_modified = false;
    bool m_loading = false;
    bool m_nulShown = false; // the loaded file held NUL bytes, shown as U+2400
};
