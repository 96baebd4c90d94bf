// The crash dialog: filled from the crash's texts, and the crash dialog program's
// command line.
#include "app/support/ui/CrashInformationDlg.h"

#include <gtest/gtest.h>

namespace ui = platform::ui;

namespace {

// Create makes the dialog without a modal loop, so its controls can be read back while it is open
// and nothing waits for a person.
TEST(CrashInformationDlg, ShowsTheReasonTheRegistersAndOneEntryPerFrame) {
    CCrashInformationDlg dlg(
        "EXCEPTION_ACCESS_VIOLATION (SIGSEGV) at 0000000000401136", "RAX=0000000000000000 RIP=1",
        {"victim: 0000000000401136 Crash(), crash.cpp:7", "victim: 0000000000401150 main"});
    ASSERT_TRUE(dlg.Create(CCrashInformationDlg::IDD));
    EXPECT_EQ("Crash Information", dlg.GetWindowText());
    EXPECT_EQ("EXCEPTION_ACCESS_VIOLATION (SIGSEGV) at 0000000000401136", dlg.ShownReason());
    EXPECT_EQ("RAX=0000000000000000 RIP=1", dlg.ShownRegisters());
    EXPECT_EQ((std::vector<std::string>{"victim: 0000000000401136 Crash(), crash.cpp:7",
                                        "victim: 0000000000401150 main"}),
              dlg.ShownStackTrace());
    // These three ids belong to the dialog's template. Renumbering the captions there breaks the
    // lookups here.
    EXPECT_EQ("Crash Explanation", dlg.GetDlgItemText(25304));
    EXPECT_EQ("Registers", dlg.GetDlgItemText(25305));
    EXPECT_EQ("Stack Trace", dlg.GetDlgItemText(25306));
    dlg.DestroyWindow();
}

TEST(CrashInformationDlg, ProgramArguments) {
    std::string reason, registers;
    std::vector<std::string> stack;
    // The parser takes arguments as main does, as char**, so the words are writable arrays and not
    // string literals.
    char p[] = "CrashInformation", r[] = "--crash-reason", rv[] = "why", g[] = "--registers",
         gv[] = "RAX=1", s[] = "--stack", s1[] = "a", s2[] = "b", bad[] = "--other";
    // The count passed below must match these nine entries. Each --stack brings one line, and the
    // lines keep the order in which they came.
    char* good[] = {p, r, rv, g, gv, s, s1, s, s2};
    ASSERT_TRUE(CCrashInformationDlg::ParseArguments(9, good, reason, registers, stack));
    EXPECT_EQ("why", reason);
    EXPECT_EQ("RAX=1", registers);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), stack);
    // A switch the parser does not know is refused even when a value follows it.
    char* unknown[] = {p, bad, rv};
    EXPECT_FALSE(CCrashInformationDlg::ParseArguments(3, unknown, reason, registers, stack));
    // The array ends right after the switch and has no closing null pointer, so the parser has to
    // go by the count to notice that the value is absent.
    char* missingValue[] = {p, r};
    EXPECT_FALSE(CCrashInformationDlg::ParseArguments(2, missingValue, reason, registers, stack));
}

} // namespace
