/*
 * Shows a crash report in a dialog and reads such a report from command-line arguments. The
 * constructor takes the texts over and keeps them until OnInitDialog copies them into the
 * controls. The Shown methods read the controls rather than the members, so they give the report
 * only while the dialog's window exists.
 */
#include "app/support/ui/CrashInformationDlg.h"

#include <cstring>
#include <utility>

namespace ui = platform::ui;

CCrashInformationDlg::CCrashInformationDlg(std::string reason, std::string registers,
                                           std::vector<std::string> stackTrace, ui::CWnd* parent)
    : CDialog(IDD, parent), m_Reason(std::move(reason)), m_Registers(std::move(registers)),
      m_StackTrace(std::move(stackTrace)) {
    // The dialog resources have to be registered before the dialog is created from its IDD.
    PKSupport::LoadAppSupportUiResources();
}

BOOL CCrashInformationDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_CRASH_EXPLANATION, m_Reason.c_str());
    SetDlgItemText(IDC_REGISTERS, m_Registers.c_str());
    if (auto* list = ui::GetDlgItemAs<ui::CListBox>(this, IDC_STACK_TRACE)) {
        list->ResetContent();
        for (const auto& line : m_StackTrace)
            list->AddString(line.c_str());
    }
    return TRUE;
}

std::string CCrashInformationDlg::ShownReason() const {
    return GetDlgItemText(IDC_CRASH_EXPLANATION);
}

std::string CCrashInformationDlg::ShownRegisters() const {
    return GetDlgItemText(IDC_REGISTERS);
}

std::vector<std::string> CCrashInformationDlg::ShownStackTrace() const {
    std::vector<std::string> lines;
    auto* list =
        ui::GetDlgItemAs<ui::CListBox>(const_cast<CCrashInformationDlg*>(this), IDC_STACK_TRACE);
    if (!list)
        return lines;
    for (int i = 0; i < list->GetCount(); ++i) {
        std::string text;
        list->GetText(i, text);
        lines.push_back(text);
    }
    return lines;
}

// Takes the arguments after argv[0] in pairs. "--stack a --stack b" appends a, then b, while a
// repeated --registers keeps its last text. No arguments at all gives true. On false, values from
// earlier pairs are already in the outputs.
bool CCrashInformationDlg::ParseArguments(int argc, char** argv, std::string& reason,
                                          std::string& registers,
                                          std::vector<std::string>& stackTrace) {
    for (int i = 1; i < argc; ++i) {
        if (i + 1 >= argc)
            return false;
        const char* option = argv[i];
        const char* value = argv[++i];
        if (std::strcmp(option, "--crash-reason") == 0)
            reason = value;
        else if (std::strcmp(option, "--registers") == 0)
            registers = value;
        else if (std::strcmp(option, "--stack") == 0)
            stackTrace.emplace_back(value);
        else
            return false;
    }
    return true;
}
