/*
 * Checks the text given for different HRESULTs, the mapping of Win32 codes to HRESULTs, and that a
 * _com_error carries a description and source only when error information came with it.
 */
#include "platform/com/ComError.h"

#include <gtest/gtest.h>

using namespace platform::com;

TEST(ComError, MessagesByKindOfCode) {
    EXPECT_EQ(_com_error(E_POINTER).ErrorMessage(), "Invalid pointer");
    EXPECT_EQ(_com_error(HResultFromWin32(2)).ErrorMessage(),
              "The system cannot find the file specified.");
    // Interface-specific codes from 0x200 on are numbered from there.
    EXPECT_EQ(_com_error(MakeHResult(0x80040205u)).ErrorMessage(), "IDispatch error #5");
    // 0x0105 lies below 0x200, so the code gets no "#" number and falls back to the hexadecimal
    // text.
    EXPECT_EQ(_com_error(MakeHResult(0x80040105u)).ErrorMessage(), "Unknown error 0x80040105");
}

TEST(ComError, ErrorInfoIsOptional) {
    _com_error bare(E_FAIL);
    EXPECT_EQ(bare.GetErrorInfo(), nullptr);
    EXPECT_EQ(bare.Description(), "");
    try {
        IssueError(E_INVALIDARG, "bad name", "DOM");
        FAIL() << "IssueError returned";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_INVALIDARG);
        ASSERT_NE(e.GetErrorInfo(), nullptr);
        EXPECT_EQ(e.Description(), "bad name");
        EXPECT_EQ(e.Source(), "DOM");
    }
}

TEST(ComError, Win32CodesMapToFacility7) {
    // Zero is the success code and stays S_OK; wrapping it like 5 would give 0x80070000, a
    // failure.
    EXPECT_EQ(HResultFromWin32(0), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(HResultFromWin32(5)), 0x80070005u);
    EXPECT_EQ(HResultFromWin32(5), E_ACCESSDENIED);
    EXPECT_EQ(HResultFacility(E_INVALIDARG), FACILITY_WIN32);
    EXPECT_TRUE(Failed(E_FAIL));
    EXPECT_TRUE(Succeeded(S_FALSE));
}
