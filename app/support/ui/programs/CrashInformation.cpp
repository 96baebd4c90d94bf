// The crash dialog program. The crash handler of a program started by a person runs it
// with the crash's texts ("--crash-reason", "--registers", one "--stack" per line) and
// waits until it ends. In the headless mode of the window layer (tests, machines
// without a person) it shows nothing and writes what the dialog holds to standard
// output instead, one "reason=", "registers=" and "stack=" line each.

#include "app/support/ui/CrashInformationDlg.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessageBox.h"

#include <cstdio>

int main(int argc, char** argv) {
    std::string reason, registers;
    std::vector<std::string> stack;
    if (!CCrashInformationDlg::ParseArguments(argc, argv, reason, registers, stack)) {
        std::fprintf(stderr, "usage: %s --crash-reason TEXT --registers TEXT [--stack LINE]...\n",
                     argv[0]);
        return 2;
    }
    platform::ui::InitUi(argc, argv);
    CCrashInformationDlg dialog(reason, registers, stack);
    if (!platform::ui::Headless::Enabled()) {
        dialog.DoModal();
        return 0;
    }
    if (!dialog.Create(CCrashInformationDlg::IDD))
        return 1;
    std::printf("reason=%s\nregisters=%s\n", dialog.ShownReason().c_str(),
                dialog.ShownRegisters().c_str());
    for (const auto& line : dialog.ShownStackTrace())
        std::printf("stack=%s\n", line.c_str());
    std::fflush(stdout);
    dialog.DestroyWindow();
    return 0;
}
