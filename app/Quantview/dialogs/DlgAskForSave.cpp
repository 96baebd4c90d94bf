/*
 * Asks the save question and returns the number of the chosen button, taken from a real window or,
 * in headless mode, from a scripted answer. SetText and SetAllButtons have to be called before
 * DoModal, because the text and the button state are read once, when the question is put.
 * LoadQuantviewResources also serves the other dialogs, whose constructors call it so that their
 * templates are loaded before a window is made.
 */
#include "app/Quantview/dialogs/DlgAskForSave.h"

#include "app/Quantview/program/QuantviewStrings.h"
#include "platform/crt/Format.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resource.h"

#include <mutex>
#include <string_view>

namespace ui = platform::ui;

namespace VEXA::PEAKORA {

std::string_view QuantviewResources();

// Each dialog constructor may call this: the first call loads the script, and a thread arriving
// meanwhile waits until it is loaded.
void LoadQuantviewResources() {
    static std::once_flag once;
    std::call_once(once, [] { ui::LoadResourceScript(QuantviewResources()); });
}

std::string AskForSaveText(const std::string& analysisName) {
    // The name is an insert, never a format.
    std::string text = LoadQuantviewString(4523);
    const size_t at = text.find("%s");
    // Only the first "%s" is replaced; a string without one comes back unchanged.
    if (at != std::string::npos)
        text.replace(at, 2, analysisName);
    return text;
}

CDlgAskForSave::CDlgAskForSave(ui::CWnd* parent) : CDialog(IDD, parent) {
    LoadQuantviewResources();
}

intptr_t CDlgAskForSave::DoModal() {
    if (ui::Headless::Enabled()) {
        int result = ui::IDCANCEL;
        std::string value;
        ui::Headless::AnswerDialog("asksave", "Peakora", m_strText, result, value);
        if (result != ui::IDOK)
            return ui::IDCANCEL;
        // The value has to match a button number exactly: "6" gives IDYES, while "06" falls
        // through to Cancel.
        for (int button :
             {ui::IDYES, static_cast<int>(IDYESTOALL), ui::IDNO, static_cast<int>(IDNOTOALL)})
            if (value == std::to_string(button) &&
                (m_bAllButtons || (button != IDYESTOALL && button != IDNOTOALL)))
                return button;
        return ui::IDCANCEL;
    }
    return CDialog::DoModal();
}

ui::BOOL CDlgAskForSave::OnInitDialog() {
    CDialog::OnInitDialog();
    // The window system's question icon beside the question.
    constexpr ui::UINT kQuestionIcon = 32514;
    if (m_wndIcon.m_hWnd || m_wndIcon.SubclassDlgItem(IDC_ICON, this))
        m_wndIcon.SetIcon(kQuestionIcon);
    SetDlgItemText(IDC_TEXT, m_strText.c_str());
    for (int id : {IDYESTOALL, IDNOTOALL})
        if (ui::CWnd* button = GetDlgItem(id))
            button->EnableWindow(m_bAllButtons ? ui::TRUE : ui::FALSE);
    return ui::TRUE;
}

ui::BOOL CDlgAskForSave::OnCommand(ui::WPARAM wParam, ui::LPARAM lParam) {
    const int id = static_cast<int>(wParam & 0xFFFF);
    // These four close the dialog with their own id as the result of DoModal; Cancel is left to
    // the base class.
    if (id == ui::IDYES || id == ui::IDNO || id == IDYESTOALL || id == IDNOTOALL) {
        EndDialog(id);
        return ui::TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

} // namespace VEXA::PEAKORA
