/*
 * Checks string lookup against a generated table and version reading against the test program's
 * own file. The record tests follow the full path from module to file, record, translations and
 * values. The expected texts depend on the strings and the version record built into this program,
 * so both must change together.
 */
#include "platform/resource/Resource.h"

#include <gtest/gtest.h>

namespace platform::resource::test {
const StringTable& TestStrings();
}

namespace {

using namespace platform::resource;

TEST(StringTable, GeneratedTableFindsEveryTextExactly) {
    const StringTable& table = test::TestStrings();
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(table.Load(300), "\"Quoted\" \\ back\tslash?? and |pipes||");
    EXPECT_EQ(table.Load(7), "Line one\nline two");
    EXPECT_EQ(table.Load(12), "\xC3\x9Cmlaut 25 %");
    // Starting from "x" shows that an entry with an empty text is found and stored, unlike a
    // missing id.
    std::string text = "x";
    EXPECT_TRUE(table.Find(20, text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(table.Load(21), "  two leading blanks");
    // Id 8 falls between the existing 7 and 12, where the search stops at a neighbour.
    EXPECT_FALSE(table.Find(8, text));
    EXPECT_EQ(table.Load(0), "");
}

TEST(VersionRecord, ReadFromTheProgramsOwnFile) {
    const std::string self = ModuleFileName(nullptr);
    ASSERT_FALSE(self.empty());
    // A function's address inside the program must lead to the same path as null.
    EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&test::TestStrings)), self);
    std::string record;
    ASSERT_TRUE(ReadVersionRecord(self, record));
    std::vector<uint32_t> translations;
    ASSERT_TRUE(QueryTranslations(record, translations));
    // The order is that of the record, with the language in the low half.
    EXPECT_EQ(translations, (std::vector<uint32_t>{0x04b00407u, 0x04b00409u}));
    std::string value;
    ASSERT_TRUE(QueryVersionValue(record, "\\StringFileInfo\\040904b0\\FileVersion", value));
    EXPECT_EQ(value, "3, 0, 0, 12");
    ASSERT_TRUE(QueryVersionValue(record, "\\stringfileinfo\\040904B0\\productname", value));
    EXPECT_EQ(value, "  Resource Tests  ");
    ASSERT_TRUE(QueryVersionValue(record, "\\StringFileInfo\\040704b0\\ProductName", value));
    EXPECT_EQ(value, "Ressourcen");
    // FileVersion exists under 040904b0 only; the search must not cross into another block.
    EXPECT_FALSE(QueryVersionValue(record, "\\StringFileInfo\\040704b0\\FileVersion", value));
    EXPECT_FALSE(QueryVersionValue(record, "\\StringFileInfo\\041104b0\\ProductName", value));
    EXPECT_FALSE(QueryVersionValue(record, "\\VarFileInfo\\Translation", value));
}

TEST(VersionRecord, FilesWithoutARecord) {
    // The old text shows that a failed read empties the record.
    std::string record = "stale";
    EXPECT_FALSE(ReadVersionRecord("/proc/self/status", record)); // not ELF
    EXPECT_TRUE(record.empty());
    EXPECT_FALSE(ReadVersionRecord("/nonexistent/file", record));
    std::vector<uint32_t> translations;
    EXPECT_FALSE(QueryTranslations("", translations));
    std::string value;
    // Without the magic line the text has no lines to search.
    EXPECT_FALSE(QueryVersionValue("no record", "\\StringFileInfo\\040904b0\\X", value));
}

} // namespace
