/*
 * Checks which button a message box falls back to, what an exception shows when it is reported,
 * and how message texts are cut to a buffer. The message box handler is shared state: BoxRecorder
 * replaces it for the length of a test and puts the former one back, which the check of the
 * console box relies on.
 */
#include "platform/framework/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace platform::framework;

namespace {

// Records the boxes shown and answers them with a chosen button. The handler keeps a pointer to
// this object, so it must stay at its address while installed.
struct BoxRecorder {
    std::vector<std::pair<std::string, uint32_t>> shown;
    int answer = IDOK;
    MessageBoxHandler old;
    BoxRecorder() {
        old = SetMessageBoxHandler([this](const std::string& text, uint32_t type) {
            shown.emplace_back(text, type);
            return answer;
        });
    }
    ~BoxRecorder() { SetMessageBoxHandler(old); }
};

// An exception with a text of its own; returning true is what tells the caller that there is one.
struct Texted : CException {
    std::string text;
    bool GetErrorMessage(char* buffer, uint32_t maxChars, uint32_t* help) const override {
        if (help)
            *help = 0;
        CopyToBuffer(text, buffer, maxChars);
        return true;
    }
};

} // namespace

TEST(FrameworkMessageBox, DefaultButtonOfEveryBoxType) {
    struct Case {
        uint32_t type;
        int button;
    };
    for (Case c : {Case{MB_OK, IDOK},
                   {MB_OKCANCEL, IDOK},
                   {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                   {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
                   {MB_YESNOCANCEL, IDYES},
                   {MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, IDNO},
                   {MB_RETRYCANCEL, IDRETRY},
                   // a default button beyond the box's buttons is its first
                   {MB_YESNO | MB_DEFBUTTON3, IDYES},
                   {0xE, IDOK}})
        EXPECT_EQ(c.button, DefaultButton(c.type)) << std::hex << c.type;
    // Without an installed box the console box answers with the default button.
    testing::internal::CaptureStderr();
    // Expects no handler to be installed, as a leftover one would answer instead and leave stderr
    // empty.
    EXPECT_EQ(IDNO, ShowMessageBox("question", MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ("question\n", testing::internal::GetCapturedStderr());
}

TEST(FrameworkException, ReportErrorShowsTheTextOrTheNoMessageText) {
    BoxRecorder box;
    // Differs from the default OK, so the results below must come from the handler.
    box.answer = IDCANCEL;
    Texted e;
    e.text = "something failed";
    EXPECT_EQ(IDCANCEL, e.ReportError(MB_OKCANCEL | MB_ICONERROR));
    CException plain;
    EXPECT_EQ(IDCANCEL, plain.ReportError());
    // Guards the indexing that follows.
    ASSERT_EQ(2u, box.shown.size());
    EXPECT_EQ("something failed", box.shown[0].first);
    EXPECT_EQ(MB_OKCANCEL | MB_ICONERROR, box.shown[0].second);
    EXPECT_EQ(kNoErrorMessageAvailable, box.shown[1].first);
    EXPECT_EQ("CException", plain.GetRuntimeClassName());
}

TEST(FrameworkException, HeapExceptionsEndWithDeleteAndBuffersAreCut) {
    CException* e = new Texted;
    e->Delete(); // leak and sanitizer checks see the object freed
    char buffer[6];
    // Leaves no zero byte in the buffer, so the terminator found later was written by the copy:
    // six bytes hold five letters and the zero.
    std::memset(buffer, 'x', sizeof buffer);
    CopyToBuffer("abcdefgh", buffer, 6);
    EXPECT_STREQ("abcde", buffer);
    CopyToBuffer("abc", buffer, 0);
    EXPECT_STREQ("abcde", buffer); // a zero-sized buffer is left alone
    uint32_t help = 7;
    CException plain;
    // Even without a text the call resets the help number and empties the buffer, so no old
    // content can pass for a message.
    EXPECT_FALSE(plain.GetErrorMessage(buffer, 6, &help));
    EXPECT_EQ(0u, help);
    EXPECT_STREQ("", buffer);
}
