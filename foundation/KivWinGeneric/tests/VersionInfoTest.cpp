/*
 * Checks how version texts are read from a module's or file's version record and how they are
 * brought into dotted form. The running test program supplies the record with known texts; other
 * sources must give empty texts and not fail.
 */
#include "foundation/KivWinGeneric/VersionInfo.h"

#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using VEXA::KIV::WINGENERIC::CVersionInfo;

TEST(VersionInfo, ReadsTheRecordOfTheRunningProgram) {
    // Null stands for the running program, so all three objects must reach the same record.
    const CVersionInfo byModule(nullptr);
    const CVersionInfo byPath(platform::resource::ModuleFileName(nullptr));
    const CVersionInfo byBlock(platform::resource::ModuleFileName(nullptr).c_str(), "040904b0");
    for (const CVersionInfo* info : {&byModule, &byPath, &byBlock}) {
        EXPECT_EQ(info->FileVersion(), "3.0.0.12");
        EXPECT_EQ(info->ProductVersion(), "2.0Beta");
        EXPECT_EQ(info->ProductName(), "Peakora Foundation Tests");
        EXPECT_EQ(info->Copyright(), "Copyright (C) Korvane Lumetrik");
        EXPECT_EQ(info->InternalName(), "KivWinGeneric_tests");
    }
}

// Uses EXPECT throughout, so one run reports each text that is not empty.
void ExpectAllEmpty(const CVersionInfo& info) {
    EXPECT_EQ(info.FileVersion(), "");
    EXPECT_EQ(info.ProductVersion(), "");
    EXPECT_EQ(info.ProductName(), "");
    EXPECT_EQ(info.Copyright(), "");
    EXPECT_EQ(info.InternalName(), "");
}

TEST(VersionInfo, EveryValueEmptyWithoutARecordOrItsLanguage) {
    // The program does have a record, but no other language block may stand in for the one asked
    // for.
    ExpectAllEmpty(CVersionInfo(nullptr, "040704b0")); // a block the record lacks
    // The C library is a module without a record.
    ExpectAllEmpty(CVersionInfo(reinterpret_cast<const void*>(&std::strlen)));
    suite::test::TempDir dir;
    // Text that merely looks like a version entry is not a record.
    ASSERT_TRUE(platform::fs::WriteFile(dir / "notes.txt", "FileVersion=1, 2"));
    ExpectAllEmpty(CVersionInfo(dir / "notes.txt"));
    ExpectAllEmpty(CVersionInfo(dir / "missing.so"));
}

TEST(VersionInfo, DottedForm) {
    // Commas become dots, and blanks and tabs are dropped wherever they stand.
    EXPECT_EQ(CVersionInfo::FormatVersionText("2, 0, 1, 48"), "2.0.1.48");
    EXPECT_EQ(CVersionInfo::FormatVersionText("2.0 Beta"), "2.0Beta");
    EXPECT_EQ(CVersionInfo::FormatVersionText("\t1,\t2 "), "1.2");
}

} // namespace
