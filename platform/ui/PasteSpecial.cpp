/*
 * Offers the user those of the caller's formats that the clipboard holds at that moment. DoModal
 * filters the added entries into m_listed, then takes a scripted answer in headless mode or runs
 * the window. The list box shows m_listed row for row, so a row number is also an index into it,
 * and the result text and the chosen format are both read that way. Formats must be added before
 * DoModal, which takes its snapshot on entry.
 */
#include "platform/ui/PasteSpecial.h"

#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include <mutex>

namespace platform::ui {

namespace {

// The ids repeat the header's enum by hand, 32100 for IDD and 32101 to 32104 for the controls, so
// a change on one side needs the same change on the other.
constexpr const char* kTemplate = R"(DIALOG 32100 0 0 250 132
STYLE 0x80C80880
CAPTION "Paste Special"
FONT 8 "MS Sans Serif"
CONTROL 0 STATIC "Source:" 0x50000000 7 9 30 10
CONTROL 32101 STATIC "" 0x50000000 40 9 150 10
CONTROL 32102 BUTTON "&Paste" 0x50030009 7 26 44 10
CONTROL 0 STATIC "&As:" 0x50000000 56 26 20 10
CONTROL 32103 LISTBOX "" 0x50A10001 56 38 134 48
CONTROL 0 BUTTON "Result" 0x50000007 7 90 183 34
CONTROL 32104 STATIC "" 0x50000000 14 101 170 20
CONTROL 1 BUTTON "OK" 0x50010001 196 7 47 14
CONTROL 2 BUTTON "Cancel" 0x50010000 196 24 47 14
END
)";

void LoadTemplate() {
    static std::once_flag once;
    // Parsing again would replace the registered template and destroy the old one while a dialog
    // might still use it. If parsing throws, the flag stays unset and the next constructor tries
    // again.
    std::call_once(once, [] { LoadResourceScript(kTemplate); });
}

} // namespace

COlePasteSpecialDialog::COlePasteSpecialDialog(DWORD, COleDataObject*, CWnd* parent)
    : CDialog(IDD, parent) {
    LoadTemplate();
}

void COlePasteSpecialDialog::AddFormat(UINT format, const std::string& text) {
    // "Text\nplain text" gives the name "Text" and the result "plain text". Without a line break,
    // npos makes both substr calls take the whole text.
    const size_t line = text.find('\n');
    m_entries.push_back({format, text.substr(0, line),
                         line == std::string::npos ? text.substr(0) : text.substr(line + 1)});
}

std::vector<COlePasteSpecialDialog::Entry> COlePasteSpecialDialog::Listed() const {
    std::vector<Entry> listed;
    for (const Entry& entry : m_entries)
        if (IsClipboardFormatAvailable(entry.format))
            listed.push_back(entry);
    return listed;
}

std::vector<std::string> COlePasteSpecialDialog::GetListedNames() const {
    std::vector<std::string> names;
    for (const Entry& entry : Listed())
        names.push_back(entry.name);
    return names;
}

intptr_t COlePasteSpecialDialog::DoModal() {
    // Cleared first, so a cancelled second run does not report the format of the first.
    m_selected = 0;
    m_listed = Listed();
    if (m_listed.empty())
        return IDCANCEL;
    if (Headless::Enabled()) {
        std::string names;
        for (const Entry& entry : m_listed)
            names += (names.empty() ? "" : "\n") + entry.name;
        int result = IDCANCEL;
        std::string value;
        Headless::AnswerDialog("pastespecial", "Paste Special", names, result, value);
        if (result != IDOK)
            return IDCANCEL;
        // An empty answer takes the first entry; a name that is not listed cancels.
        for (const Entry& entry : m_listed)
            if (value.empty() || value == entry.name) {
                m_selected = entry.format;
                return IDOK;
            }
        return IDCANCEL;
    }
    return CDialog::DoModal();
}

BOOL COlePasteSpecialDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    if (m_listed.empty())
        m_listed = Listed();
    SetDlgItemText(IDC_SOURCE, "Clipboard");
    if (CWnd* paste = GetDlgItem(IDC_PASTE))
        paste->SendMessage(BM_SETCHECK, BST_CHECKED, 0);
    if (auto* list = GetDlgItemAs<CListBox>(this, IDC_LIST)) {
        // Rows must keep the order of m_listed, as ShowResult and OnOK index it by row.
        for (const Entry& entry : m_listed)
            list->AddString(entry.name.c_str());
        list->SetCurSel(0);
    }
    ShowResult();
    return TRUE;
}

void COlePasteSpecialDialog::ShowResult() {
    const auto* list = GetDlgItemAs<CListBox>(this, IDC_LIST);
    const int at = list ? list->GetCurSel() : -1;
    const bool valid = at >= 0 && at < static_cast<int>(m_listed.size());
    SetDlgItemText(IDC_RESULT, valid ? ("Inserts the contents of the clipboard as " +
                                        m_listed[static_cast<size_t>(at)].result + ".")
                                           .c_str()
                                     : "");
    if (CWnd* ok = GetDlgItem(IDOK))
        ok->EnableWindow(valid ? TRUE : FALSE);
}

BOOL COlePasteSpecialDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if ((wParam & 0xFFFF) == IDC_LIST) {
        const UINT code = static_cast<UINT>(wParam >> 16);
        if (code == LBN_SELCHANGE)
            ShowResult();
        else if (code == LBN_DBLCLK)
            OnOK();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void COlePasteSpecialDialog::OnOK() {
    const auto* list = GetDlgItemAs<CListBox>(this, IDC_LIST);
    const int at = list ? list->GetCurSel() : -1;
    // A double click gets here without the OK button, so its disabled state is no guard and the
    // row is checked again.
    if (at < 0 || at >= static_cast<int>(m_listed.size()))
        return;
    m_selected = m_listed[static_cast<size_t>(at)].format;
    EndDialog(IDOK);
}

} // namespace platform::ui
