#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VEXA::SORV::YOMBA {
// The tests' way to the private readers.
class CYombaUtilProbe {
public:
    static bool Enum(std::vector<std::pair<int, std::string>>& items, std::streambuf* source) {
        return CYombaUtil::ExtractEnumFromStream(items, source);
    }
    static bool Value(std::string& value, std::streambuf* source) {
        return CYombaUtil::ExtractSingleValueFromStream(value, source);
    }
};
} // namespace VEXA::SORV::YOMBA

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// The fault of a read that is expected to fail, or a message saying it did not.
std::string ShortReadMessage(std::vector<int32_t>& values, const std::string& bytes, int count,
                             bool littleEndian) {
    std::stringbuf source(bytes);
    try {
        CYombaUtil::ReadRawYData(values, &source, count, littleEndian);
    } catch (const CFileReadException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_TOO_SHORT);
        EXPECT_EQ(e.GetFileName(), "");
        EXPECT_TRUE(e.IsBinary());
        return e.what();
    }
    return "no fault";
}

TEST(AcquisitionRawData, ByteOrdersFromTheStartOfTheBuffer) {
    using Bytes = std::string;
    struct Case {
        Bytes bytes;
        int count;
        bool littleEndian;
        std::vector<int32_t> values;
    } cases[] = {
        {Bytes("\x00\x00\x01\x02", 4), 1, false, {258}},
        {Bytes("\x02\x01\x00\x00", 4), 1, true, {258}},
        {Bytes("\xFF\xFF\xFF\xFE\x80\x00\x00\x00", 8), 2, false, {-2, INT32_MIN}},
        {Bytes("\xFE\xFF\xFF\xFF\x00\x00\x00\x80", 8), 2, true, {-2, INT32_MIN}},
        // Bytes behind the count are not read.
        {Bytes("\x01\x00\x00\x00\x02\x00\x00\x00\x03", 9), 2, true, {1, 2}},
        {Bytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12),
         3,
         false,
         {0x01020304, 0x05060708, 0x090A0B0C}},
    };
    for (const Case& c : cases) {
        std::stringbuf source(c.bytes);
        // Read from a buffer that was already consumed: it is taken from its start.
        source.pubseekoff(0, std::ios_base::end, std::ios_base::in);
        std::vector<int32_t> values{99, 99, 99, 99, 99};
        CYombaUtil::ReadRawYData(values, &source, c.count, c.littleEndian);
        EXPECT_EQ(values, c.values) << c.count << " " << c.littleEndian;
    }
}

TEST(AcquisitionRawData, CountsTheSourceCannotHoldAndNoCount) {
    std::vector<int32_t> values{7};
    EXPECT_EQ(ShortReadMessage(values, std::string(10, '\x01'), 3, true), "expected 12 | read 10");
    EXPECT_EQ(ShortReadMessage(values, std::string(10, '\x01'), 3, false), "expected 12 | read 10");
    // Counts whose byte size does not fit 32 bits are computed whole and refused before
    // memory is taken for them (2^30 values would be 4 GB).
    EXPECT_EQ(ShortReadMessage(values, std::string(10, '\x01'), 1 << 30, true),
              "expected 4294967296 | read 10");
    EXPECT_LE(values.size(), 3u);
    EXPECT_EQ(ShortReadMessage(values, std::string(), 536870913, true),
              "expected 2147483652 | read 0");
    EXPECT_EQ(ShortReadMessage(values, std::string(), 2147483647, false),
              "expected 8589934588 | read 0");

    // No count: the vector is emptied and nothing is read, not even a missing buffer.
    for (int count : {0, -1, INT32_MIN}) {
        values = {1, 2};
        std::stringbuf source(std::string(8, '\x05'));
        CYombaUtil::ReadRawYData(values, &source, count, true);
        EXPECT_TRUE(values.empty());
        values = {1, 2};
        CYombaUtil::ReadRawYData(values, static_cast<std::streambuf*>(nullptr), count, true);
        EXPECT_TRUE(values.empty());
    }
    try {
        CYombaUtil::ReadRawYData(values, static_cast<std::streambuf*>(nullptr), 1, true);
        ADD_FAILURE() << "no fault";
    } catch (const CFileReadException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_READ);
    }
}

class AcquisitionFileTest : public ::testing::Test {
protected:
    // The map read from a file of these bytes, and the reader's answer.
    std::pair<bool, CYombaUtil::ParameterMap> Records(const std::string& bytes,
                                                      CYombaUtil::ParameterMap map = {}) {
        const std::string path = dir / "acqus";
        EXPECT_TRUE(fs::WriteFile(path, bytes));
        std::ifstream file(path);
        const bool read = CYombaUtil::ReadParameter(map, file);
        return {read, map};
    }
    suite::test::TempDir dir;
};

TEST_F(AcquisitionFileTest, RecordsByNameWithTheLastValueKept) {
    using Map = CYombaUtil::ParameterMap;
    struct Case {
        std::string text;
        bool read;
        Map map;
    } cases[] = {
        {"##TITLE= a\n##$TD= 5\n##$TD= 6\n##END=\n",
         true,
         {{"TITLE", "a"}, {"TD", "6"}, {"END", ""}}},
        {"##.SPECTROMETER TYPE=  TOF\n", true, {{"SPECTROMETER TYPE", "TOF"}}},
        // Only one leading character goes, and only "." or "$".
        {"##$$X= 1\n##..Y= 2\n##%Z= 3\n", true, {{"$X", "1"}, {".Y", "2"}, {"%Z", "3"}}},
        // The files the writer makes have CR LF line ends.
        {"##TITLE=  YOMBA Parameter file\r\n##$DW= 0.08 \r\n##END=\r\n\r\n",
         true,
         {{"TITLE", "YOMBA Parameter file"}, {"DW", "0.08"}, {"END", ""}}},
        // The name ends at the first "="; an array keeps its following lines.
        {"##$A= (0..2) \n1 2 3 \n##$B=x=y\n", true, {{"A", "(0..2) \n1 2 3"}, {"B", "x=y"}}},
        {"##no equals sign\n", true, {{"", "no equals sign"}}},
        {"", false, {}},
        {"##", false, {}},
    };
    for (const Case& c : cases) {
        const auto [read, map] = Records(c.text);
        EXPECT_EQ(read, c.read) << c.text;
        EXPECT_EQ(map, c.map) << c.text;
    }
    // A file without records leaves the map as it was; records add to it.
    const Map before = {{"KEEP", "1"}, {"TD", "0"}};
    EXPECT_EQ(Records("", before).second, before);
    EXPECT_EQ(Records("##$TD= 9\n", before).second, (Map{{"KEEP", "1"}, {"TD", "9"}}));
}

// Every prefix of a file the writer makes: the records that end inside the prefix read
// as in the whole file, and the whole file reads back every record.
TEST_F(AcquisitionFileTest, EveryPrefixOfAWrittenFile) {
    const std::string text =
        "##TITLE=  YOMBA Parameter file\r\n##.SPECTROMETER TYPE=  TOF\r\n##$AQ_mod= 0 \r\n"
        "##$CMT1= <a text> \r\n##$WEND= (0..2) \r\n1 2 3 \r\n##END=\r\n\r\n";
    const auto [allRead, all] = Records(text);
    ASSERT_TRUE(allRead);
    const CYombaUtil::ParameterMap expected = {{"TITLE", "YOMBA Parameter file"},
                                               {"SPECTROMETER TYPE", "TOF"},
                                               {"AQ_mod", "0"},
                                               {"CMT1", "<a text>"},
                                               {"WEND", "(0..2) \n1 2 3"},
                                               {"END", ""}};
    EXPECT_EQ(all, expected);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        const std::string prefix = text.substr(0, cut);
        const auto [read, map] = Records(prefix);
        EXPECT_EQ(read, cut > 2) << cut;
        // A record is whole when the next record's "#" is inside the prefix.
        for (size_t start = prefix.find("##"); start != std::string::npos;
             start = prefix.find("##", start + 2)) {
            const size_t next = prefix.find('#', start + 2);
            if (next == std::string::npos)
                break;
            std::string name = prefix.substr(start + 2, prefix.find('=', start) - start - 2);
            if (name[0] == '$' || name[0] == '.')
                name.erase(0, 1);
            ASSERT_TRUE(map.count(name)) << cut << " " << name;
            EXPECT_EQ(map.at(name), expected.at(name)) << cut << " " << name;
        }
    }
}

TEST_F(AcquisitionFileTest, SingleParameterOfAFile) {
    const std::string path = dir / "acqus";
    ASSERT_TRUE(fs::WriteFile(path, "##TITLE=  run\n##$TD= 4096 \n##$DW= 0.5 \n##END=\n"));
    auto td = CYombaUtil::ReadSingleParameter("TD", path);
    ASSERT_TRUE(td);
    int value = 0;
    *td >> value;
    EXPECT_EQ(value, 4096);
    EXPECT_FALSE(CYombaUtil::ReadSingleParameter("NOPE", path));

    const std::string missing = dir / "no-such-file";
    try {
        CYombaUtil::ReadSingleParameter("TD", missing);
        ADD_FAILURE() << "no fault";
    } catch (const CFileOpenException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_OPEN);
        EXPECT_EQ(e.GetFileName(), missing);
        EXPECT_FALSE(e.IsBinary());
        EXPECT_STREQ(e.what(), "file open exception");
    }
}

TEST(AcquisitionLines, NextLinesUntilAnEmptyOneAndAgainAfterReadLine) {
    std::stringbuf text("first\r\nsecond\nthird\n\nafter the gap\n");
    std::string line;
    CYombaUtil::ReadLine(line, &text);
    EXPECT_EQ(line, "first");
    const char* const expected[] = {"second", "third", "", "", ""};
    for (const char* want : expected) {
        CYombaUtil::ReadNextLine(line);
        EXPECT_EQ(line, want);
    }
    std::stringbuf other("a\nb");
    CYombaUtil::ReadLine(line, &other);
    EXPECT_EQ(line, "a");
    CYombaUtil::ReadNextLine(line);
    EXPECT_EQ(line, "b");
    CYombaUtil::ReadNextLine(line); // the end of the text
    EXPECT_EQ(line, "");
}

TEST(AcquisitionValues, EnumerationsAndSingleValues) {
    using Items = std::vector<std::pair<int, std::string>>;
    struct Case {
        std::string text;
        Items items;
    } cases[] = {
        {"(0..2)\n4 5 6", {{4, ""}, {5, ""}, {6, ""}}},
        {"(0..3) 1 -2 x 3", {{1, ""}, {-2, ""}}}, // up to the first word that is no integer
        {"7", {{7, ""}}},
        {"  12abc rest", {{12, ""}}},
        {"x", {{0, ""}}},
        {"", {{0, ""}}},
    };
    for (const Case& c : cases) {
        std::stringbuf source(c.text);
        Items items{{-9, "kept"}}; // appended to, not emptied
        EXPECT_TRUE(CYombaUtilProbe::Enum(items, &source)) << c.text;
        Items expected{{-9, "kept"}};
        expected.insert(expected.end(), c.items.begin(), c.items.end());
        EXPECT_EQ(items, expected) << c.text;
    }
    Items none;
    EXPECT_FALSE(CYombaUtilProbe::Enum(none, nullptr));
    EXPECT_TRUE(none.empty());

    struct Text {
        std::string text, value;
    } texts[] = {
        {"<abc>\n", "abc"}, {"abc", "abc"}, {" \t<a b>  ", "a b"}, {"<<x>>", "<x>"}, {"", ""},
    };
    for (const Text& t : texts) {
        std::stringbuf source(t.text);
        std::string value = "old";
        EXPECT_TRUE(CYombaUtilProbe::Value(value, &source));
        EXPECT_EQ(value, t.value) << t.text;
    }
    std::string value = "old";
    EXPECT_FALSE(CYombaUtilProbe::Value(value, nullptr));
    EXPECT_EQ(value, "old");
    // From the buffer's position on.
    std::stringbuf source("skip<v>");
    source.pubseekoff(4, std::ios_base::beg, std::ios_base::in);
    EXPECT_TRUE(CYombaUtilProbe::Value(value, &source));
    EXPECT_EQ(value, "v");
}

} // namespace
