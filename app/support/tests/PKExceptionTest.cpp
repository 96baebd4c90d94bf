/*
 * Checks how a CPKException is built from a data access fault and how it produces its text. The
 * fault id selects the message code, and the first insert is either the file name or the fault's
 * own text. For the text, the first insert serves as a pattern whose %s directives are filled from
 * the other four.
 */
#include "app/support/PKException.h"
#include "dataaccess/SORVGeneric/SORVException.h"

#include <gtest/gtest.h>

using VEXA::PEAKORA::CPKException;
using VEXA::PEAKORA::PKMessageCode;
using namespace VEXA::SORV;

namespace {

TEST(PKExceptionFromDataAccess, FaultIdsToMessageCodes) {
    // `fileName` tells which text the first insert must hold. The last six rows show the general
    // code 0xC8200026 for ids without one of their own: 100 and 102 have specific codes, 101
    // between them does not.
    const struct {
        int32_t id;
        uint32_t code;
        bool fileName;
    } cases[] = {
        {4, 0xC8200024, false},   {16, 0xC8200025, false},  {17, 0xC8200023, false},
        {18, 0xC8200023, false},  {19, 0xC8200020, false},  {21, 0xC8200020, false},
        {64, 0xC8200020, false},  {66, 0xC8200020, false},  {33, 0xC8200022, false},
        {37, 0xC8200022, false},  {48, 0xC8200021, false},  {81, 0xC8200099, true},
        {96, 0xC820001F, true},   {97, 0xC820001F, true},   {98, 0xC820001D, true},
        {99, 0xC820001E, true},   {100, 0xC820001E, true},  {102, 0xC8200036, true},
        {105, 0xC8200036, true},  {113, 0xC8200036, true},  {115, 0xC8200036, true},
        {1, 0xC8200026, false},   {22, 0xC8200026, false},  {67, 0xC8200026, false},
        {101, 0xC8200026, false}, {106, 0xC8200026, false}, {4098, 0xC8200026, false},
    };
    for (const auto& c : cases) {
        const CSORVFileException fault(static_cast<eFAULT_ID>(c.id), "SORV/SORVGeneric/Test", 10,
                                       "C:\\x.fid", "the fault's text");
        const CPKException e(fault);
        EXPECT_EQ(PKMessageCode(c.code), e.GetMessageId()) << c.id;
        EXPECT_EQ(3, e.GetCategory());
        EXPECT_EQ(c.fileName ? "C:\\x.fid" : "the fault's text", e.GetMessage1()) << c.id;
        EXPECT_EQ("", e.GetMessage2());
        EXPECT_EQ("", e.GetMessage5());
    }
    // A fault that carries no file gives an empty name.
    const CPKException noFile(CSORVBaseException(eFAULT_FILE_OPEN, "SORV/X", 1, "text"));
    // The code still follows from the id; the missing name is not replaced by the fault's text.
    EXPECT_EQ(PKMessageCode(0xC820001D), noFile.GetMessageId());
    EXPECT_EQ("", noFile.GetMessage1());
}

TEST(PKException, ErrorMessageReplacesOnlyPercentS) {
    // The first string is the pattern, the others fill it from left to right. There is no escape:
    // in "%%s" the first percent sign stays and the %s after it is replaced, which gives "%A".
    const struct {
        const char* inserts[5];
        const char* message;
    } cases[] = {
        {{"no directive", "a", "b", "c", "d"}, "no directive"},
        {{"%s and %s", "one", "two", "", ""}, "one and two"},
        {{"%s%s%s%s%s", "1", "2", "3", "4"}, "1234%s"}, // a fifth %s stays
        {{"%n %d %x %%s %1", "A", "", "", ""}, "%n %d %x %A %1"},
        {{"file %s", "C:\\100%s\\%n.fid", "x", "", ""},
         "file C:\\100%s\\%n.fid"}, // inserts are plain text
        {{"%s", "", "", "", ""}, ""},
        {{"%", "a", "", "", ""}, "%"},
    };
    for (const auto& c : cases) {
        const CPKException e(1, 3, c.inserts[0], c.inserts[1] ? c.inserts[1] : "",
                             c.inserts[2] ? c.inserts[2] : "", c.inserts[3] ? c.inserts[3] : "",
                             c.inserts[4] ? c.inserts[4] : "");
        // Both start with other contents, so the checks prove that they are overwritten, also
        // where the resulting text is empty.
        std::string text = "old";
        uint32_t help = 99;
        EXPECT_TRUE(e.GetErrorMessage(text, &help));
        EXPECT_EQ(c.message, text) << c.inserts[0];
        EXPECT_EQ(0u, help);
    }
}

TEST(PKException, ErrorMessageIntoABuffer) {
    const CPKException e(1, 3, "%s!", "hello", "", "", "");
    char buffer[16];
    uint32_t help = 5;
    // "hello!" has six characters and needs seven bytes with the closing zero, so 7 is the
    // smallest size that works and 6 fails below.
    EXPECT_TRUE(e.GetErrorMessage(buffer, 7, &help));
    EXPECT_STREQ("hello!", buffer);
    EXPECT_EQ(0u, help);
    EXPECT_FALSE(e.GetErrorMessage(buffer, 6));
    EXPECT_STREQ("", buffer) << "an empty text, not a cut one";
    // Without a buffer the call must return false and write nothing.
    EXPECT_FALSE(e.GetErrorMessage(nullptr, 0));
}

} // namespace
