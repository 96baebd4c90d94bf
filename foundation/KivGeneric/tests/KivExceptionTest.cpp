/*
 * Pins the message texts of CKivSuppException, the way what() joins kind, message, line and file,
 * and the catching of it through its base types. The error code picks the text and the argument is
 * set into it. KIV_THROW takes the bare enumerator name and the argument.
 */
#include "foundation/KivGeneric/KivException.h"

#include <gtest/gtest.h>

#include <cstring>

using VEXA::KIV::GENERIC::CKivException;
using VEXA::KIV::GENERIC::CKivSuppException;
using Code = CKivSuppException::EErrorCode;

namespace {

// How the argument is used depends on the code: 1 returns it as the whole message, 5 sets it
// inside the text, 16 ignores it, and 34 appends it without a blank, hence "keyPath". Codes
// outside the table are printed in hexadecimal, 50 as 0x32 and -1 as 0xffffffff.
TEST(KivSuppException, ErrorTextTable) {
    struct Case {
        int code;
        const char* arg;
        const char* text;
    } cases[] = {
        {0, "x", "Unknown error"},
        {1, "whole message", "whole message"},
        {1, "", ""},
        {5, "a.txt", "File a.txt exists"},
        {9, "CD", "'CD' is not a valid drive name"},
        {12, "C:\\x", "Cannot get information for file/directory 'C:\\x'."},
        {13, "C:\\x", "Cannot get information for file/directory 'C:\\x' -- access denied."},
        {16, "ignored", "The variant passed to CBinary constructor is not of type VT_ARRAY|VT_UI1"},
        {21, "7", "Reading from CBinaryReader out of bounds (7)"},
        {31, "Software\\X", "CRegistryHelper: Cannot create key Software\\X"},
        {34, "Path", "CRegistryHelper: Cannot set value for keyPath"},
        {46, "", "DateTime: Illegal values"},
        {49, "D:\\", "Cannot get disk free information for directory 'D:\\'."},
        {50, "x", "Error code 0x32 without known error code"},
        {-1, "x", "Error code 0xffffffff without known error code"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, CKivSuppException::FindErrorCodeText(static_cast<Code>(c.code), c.arg))
            << c.code;
}

TEST(KivSuppException, WhatComposesKindMessageLineAndFile) {
    CKivSuppException e(CKivSuppException::eDateTimeIllegalValues, "", "src\\DateTime.cpp", 42);
    EXPECT_EQ("DateTime: Illegal values", e.GetErrorText());
    EXPECT_EQ(-1, e.GetErrorNumber());
    EXPECT_EQ(CKivSuppException::eDateTimeIllegalValues, e.GetErrorCode());
    const char* first = e.what();
    EXPECT_STREQ("CKivSuppException::DateTime: Illegal values in line 42 of file src\\DateTime.cpp",
                 first);
    // This compares addresses, not texts: a caller may hold the pointer across a second call.
    EXPECT_EQ(first, e.what()); // composed once, kept
    CKivSuppException copy(e);
    EXPECT_STREQ(first, copy.what());
    EXPECT_EQ(CKivSuppException::eDateTimeIllegalValues, copy.GetErrorCode());
}

TEST(KivSuppException, CaughtAsTheBaseAndAsStdException) {
    try {
        KIV_THROW(eInvalidDriveName, "CD");
    } catch (const std::exception& e) {
        // The line number behind this text changes with every edit above the throw, so the
        // comparison stops before it.
        EXPECT_NE(
            nullptr,
            std::strstr(e.what(), "CKivSuppException::'CD' is not a valid drive name in line "));
    }
    try {
        KIV_THROW(eFileExists, "f");
    } catch (const CKivException& e) {
        EXPECT_EQ("File f exists", e.GetErrorText());
        // Catching by reference keeps the derived object, so the kind name is still that of the
        // thrown class.
        EXPECT_EQ("CKivSuppException", e.GetKindName());
    }
}

} // namespace
