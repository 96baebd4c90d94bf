/*
 * Runs a text editor dialog on one file at a time. The constructor maps menu commands to handlers,
 * and accelerator keys reach the same handlers through PreTranslateMessage. Handlers that would
 * drop the text ask QueryDiscard first; reading and writing go through Load and Save, which keep
 * m_path, m_modified and the caption in step and leave them alone when the file access fails.
 * While m_loading is set, change notifications are ignored, so filling the edit from code does not
 * count as an edit.
 */
#include "app/support/ui/DlgEdit.h"

#include "platform/fs/FileSystem.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageBox.h"

namespace ui = platform::ui;

namespace {
constexpr uintptr_t kMenuTimer = 1;

// Cuts after the last slash of either kind. A path without one comes back whole; one that ends in
// a slash gives an empty name.
std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
} // namespace

namespace {

// U+2400 SYMBOL FOR NULL in UTF-8: how a NUL byte of the file shows in the edit.
constexpr const char* kNulSign = "\xE2\x90\x80";

} // namespace

CDlgEdit::CDlgEdit(const std::string& title, const std::string& path, const std::string& defExt,
                   const std::string& filter, ui::CWnd* parent)
    : CDialog(IDD, parent), m_title(title), m_path(path), m_defExt(defExt), m_filter(filter) {
    // The template and the accelerator table are looked up by id, so the resources must be
    // registered first.
    PKSupport::LoadAppSupportUiResources();
    MapCommand(ID_NEW, &CDlgEdit::OnNew);
    MapCommand(ID_OPEN, &CDlgEdit::OnOpen);
    MapCommand(ID_SAVE, &CDlgEdit::OnSave);
    MapCommand(ID_SAVEAS, &CDlgEdit::OnSaveAs);
    MapCommand(ID_EXIT, &CDlgEdit::OnExit);
    MapCommand(ID_UNDO, &CDlgEdit::OnUndo);
    MapCommand(ID_CUT, &CDlgEdit::OnCut);
    MapCommand(ID_COPY, &CDlgEdit::OnCopy);
    MapCommand(ID_PASTE, &CDlgEdit::OnPaste);
    MapCommand(ID_DELETE, &CDlgEdit::OnDelete);
    MapCommand(ID_SELECTALL, &CDlgEdit::OnSelectAll);
    MapControl(ui::EN_CHANGE, IDC_EDIT, &CDlgEdit::OnEditChange);
}

ui::CEdit* CDlgEdit::Edit() {
    return ui::GetDlgItemAs<ui::CEdit>(this, IDC_EDIT);
}

BOOL CDlgEdit::OnInitDialog() {
    CDialog::OnInitDialog();
    m_accel = ui::LoadAccelerators(IDR_ACCEL);
    ui::CRect r;
    GetClientRect(&r);
    // Lays the edit out for the present client area without waiting for a size message.
    OnSize(0, r.Width(), r.Height());
    if (!m_path.empty())
        Load(m_path);
    UpdateCaption();
    // No handler here is told when the selection or the clipboard changes, so the menu states are
    // polled every 100 ms. The direct call below sets them before the first tick.
    SetTimer(kMenuTimer, 100);
    UpdateEditMenu();
    if (ui::CWnd* e = GetDlgItem(IDC_EDIT))
        e->SetFocus();
    return FALSE; // the focus is set
}

// The accelerator table goes first: a key found in it becomes a command and does not reach the
// base's key handling.
BOOL CDlgEdit::PreTranslateMessage(ui::MSG* msg) {
    if (m_accel && ui::TranslateAccelerator(this, m_accel, msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDlgEdit::OnSize(UINT, int cx, int cy) {
    // The edit fills the client area (the menu bar lies outside it).
    ui::CWnd* e = GetDlgItem(IDC_EDIT);
    if (!e)
        return;
    e->MoveWindow(0, 0, cx, cy);
}

void CDlgEdit::OnTimer(uintptr_t id) {
    if (id == kMenuTimer)
        UpdateEditMenu();
}

void CDlgEdit::UpdateEditMenu() {
    ui::CMenu* menu = GetMenu();
    ui::CEdit* e = Edit();
    if (!menu || !e)
        return;
    int start = 0, end = 0;
    e->GetSel(start, end);
    // Equal positions mean a bare caret, with nothing to cut, copy or delete.
    bool selection = end > start;
    auto enable = [&](UINT id, bool on) {
        menu->EnableMenuItem(id, ui::MF_BYCOMMAND | (on ? ui::MF_ENABLED : ui::MF_GRAYED));
    };
    enable(ID_UNDO, e->CanUndo());
    enable(ID_CUT, selection);
    enable(ID_COPY, selection);
    enable(ID_PASTE, ui::IsClipboardFormatAvailable(ui::CF_TEXT));
    enable(ID_DELETE, selection);
}

// With title "Notes", path "/tmp/a.txt" and unsaved changes the caption is "Notes - a.txt *". It
// is built from the members, so callers set those first.
void CDlgEdit::UpdateCaption() {
    std::string caption = m_title;
    if (!m_path.empty())
        caption += " - " + FileNameOf(m_path);
    if (m_modified)
        caption += " *";
    SetWindowText(caption.c_str());
}

void CDlgEdit::CaretToEnd() {
    if (ui::CEdit* e = Edit()) {
        // An empty selection at the text length puts the caret behind the last character.
        int len = e->GetWindowTextLength();
        e->SetSel(len, len);
    }
}

void CDlgEdit::OnEditChange() {
    // Once the text is marked as modified, further changes need no new caption.
    if (m_loading || m_modified)
        return;
    m_modified = true;
    UpdateCaption();
}

// The file is read completely before the edit is touched, so a failure leaves the current text in
// place.
bool CDlgEdit::Load(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) {
        MessageBox(("Cannot open " + path + ".").c_str(), m_title.c_str(),
                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    // The edit holds text up to a NUL byte: each NUL is shown as its sign instead.
    m_nulShown = bytes.find('\0') != std::string::npos;
    std::string shown;
    shown.reserve(bytes.size());
    // One NUL byte grows to the three bytes of its sign: "a\0b" is shown as five bytes. The
    // reserved size is therefore only a starting point.
    for (char c : bytes) {
        if (c == '\0')
            shown += kNulSign;
        else
            shown += c;
    }
    // Setting the text raises EN_CHANGE, and OnEditChange would mark the fresh text as modified
    // without this flag.
    m_loading = true;
    SetDlgItemText(IDC_EDIT, shown.c_str());
    m_loading = false;
    m_path = path;
    m_modified = false;
    if (ui::CEdit* e = Edit())
        e->SetModify(FALSE);
    UpdateCaption();
    return true;
}

std::string CDlgEdit::Text() const {
    std::string text = GetDlgItemText(IDC_EDIT);
    // If the loaded file had no NUL, a U+2400 in the edit is an ordinary character and is kept.
    if (!m_nulShown)
        return text;
    const std::string sign(kNulSign);
    // Each replacement shrinks three bytes to one, so the search goes on one byte further, right
    // behind the NUL just put in.
    for (size_t at = text.find(sign); at != std::string::npos; at = text.find(sign, at + 1))
        text.replace(at, sign.size(), 1, '\0');
    return text;
}

// m_nulShown is left as it is, because the edit still shows the signs and the next save must
// convert them again.
bool CDlgEdit::Save(const std::string& path) {
    if (!platform::fs::ReplaceFile(path, Text())) {
        MessageBox(("Cannot save " + path + ".").c_str(), m_title.c_str(),
                   ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    }
    m_path = path;
    m_modified = false;
    if (ui::CEdit* e = Edit())
        e->SetModify(FALSE);
    UpdateCaption();
    return true;
}

bool CDlgEdit::SaveAs() {
    // Replacing an existing file is asked first.
    ui::CFileDialog dlg(FALSE, m_defExt.c_str(), m_path.c_str(),
                        ui::OFN_PATHMUSTEXIST | ui::OFN_LONGNAMES | ui::OFN_ENABLESIZING |
                            ui::OFN_HIDEREADONLY | ui::OFN_OVERWRITEPROMPT,
                        m_filter.c_str(), this);
    if (dlg.DoModal() != ui::IDOK)
        return false;
    // A successful save makes the chosen file the current one, so later saves go there.
    return Save(dlg.GetPathName());
}

// True means the text may be dropped: it is unchanged, the user answered No, or it has been saved.
// Cancel gives false, and so does Yes when the save fails or its file dialog is cancelled.
bool CDlgEdit::QueryDiscard() {
    if (!m_modified)
        return true;
    std::string what = m_path.empty() ? m_title : FileNameOf(m_path);
    int answer = MessageBox(
        ("The text of " + what + " has changed.\n\nDo you want to save the changes?").c_str(),
        m_title.c_str(), ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
    if (answer == ui::IDNO)
        return true;
    if (answer != ui::IDYES)
        return false;
    return m_path.empty() ? SaveAs() : Save(m_path);
}

void CDlgEdit::OnNew() {
    if (!QueryDiscard())
        return;
    m_loading = true;
    SetDlgItemText(IDC_EDIT, "");
    m_loading = false;
    // The new text has no signs put in by Load, so Text must not convert any.
    m_nulShown = false;
    m_path.clear();
    m_modified = false;
    UpdateCaption();
}

void CDlgEdit::OnOpen() {
    // Answering No changes nothing by itself: if the file dialog is then cancelled, the text and
    // its modified mark remain.
    if (!QueryDiscard())
        return;
    ui::CFileDialog dlg(TRUE, m_defExt.c_str(), m_path.c_str(),
                        ui::OFN_FILEMUSTEXIST | ui::OFN_PATHMUSTEXIST | ui::OFN_LONGNAMES |
                            ui::OFN_ENABLESIZING | ui::OFN_HIDEREADONLY,
                        m_filter.c_str(), this);
    if (dlg.DoModal() != ui::IDOK)
        return;
    if (Load(dlg.GetPathName()))
        CaretToEnd();
}

void CDlgEdit::OnSave() {
    // A text without a path has no file to write to yet, so the user is asked for one.
    bool saved = m_path.empty() ? SaveAs() : Save(m_path);
    if (saved)
        CaretToEnd();
}

void CDlgEdit::OnSaveAs() {
    if (SaveAs())
        CaretToEnd();
}

void CDlgEdit::OnExit() {
    if (QueryDiscard())
        EndDialog(ui::IDOK);
}

void CDlgEdit::OnOK() {
    // Enter belongs to the edit; the dialog ends through Exit.
}

// Escape and the window's close box arrive here; they ask the same question as Exit but end with
// IDCANCEL.
void CDlgEdit::OnCancel() {
    if (QueryDiscard())
        EndDialog(ui::IDCANCEL);
}

void CDlgEdit::OnUndo() {
    if (ui::CEdit* e = Edit())
        e->Undo();
}
void CDlgEdit::OnCut() {
    if (ui::CEdit* e = Edit())
        e->Cut();
}
void CDlgEdit::OnCopy() {
    if (ui::CEdit* e = Edit())
        e->Copy();
}
void CDlgEdit::OnPaste() {
    if (ui::CEdit* e = Edit())
        e->Paste();
}
// Removes the selected text without putting it on the clipboard, unlike Cut.
void CDlgEdit::OnDelete() {
    if (ui::CEdit* e = Edit())
        e->Clear();
}

void CDlgEdit::OnSelectAll() {
    // By the edit control's convention, 0 and -1 select everything.
    if (ui::CEdit* e = Edit())
        e->SetSel(0, -1);
}
