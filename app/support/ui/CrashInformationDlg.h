#pragma once
// The crash dialog: the fault reason in the "Crash Explanation" group, the registers in
// the "Registers" group and one list entry per stack-trace line. It is shown by the
// crash dialog program, which the crash handler starts in a process of its own, so that
// nothing of the crashed program's window state is needed.

#include "app/support/ui/UiHelpers.h"

#include <string>
#include <vector>

class CCrashInformationDlg : public platform::ui::CDialog {
public:
    enum {
        IDD = 25100,
        IDC_CRASH_EXPLANATION = 25300,
        IDC_REGISTERS = 25301,
        IDC_STACK_TRACE = 25302
    };

    CCrashInformationDlg(std::string reason, std::string registers,
                         std::vector<std::string> stackTrace, platform::ui::CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    // What the dialog's controls show (read back from them).
    std::string ShownReason() const;
    std::string ShownRegisters() const;
    std::vector<std::string> ShownStackTrace() const;

    // The crash dialog program's arguments: "--crash-reason" text, "--registers" text,
    // and "--stack" text once per line. False for anything else.
    static bool ParseArguments(int argc, char** argv, std::string& reason, std::string& registers,
                               std::vector<std::string>& stackTrace);

private:
    std::string m_Reason;
    std::string m_Registers;
    std::vector<std::string> m_StackTrace;
};
