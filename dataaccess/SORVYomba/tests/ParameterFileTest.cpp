/*
 * Saves parameter tables as text files and reads such files back, checking both directions down to
 * single blanks and line ends. The writing half fills a small table, hands its address to a
 * CKorvanePar and compares the bytes that Savepar leaves in a temporary folder, or the text from
 * GetJdxStr. The reading half puts hand-made files on disk and checks what CYombaUtil takes from
 * them, either as a map of names to raw values or one parameter at a time. CYombaDataHelper then
 * turns raw values into typed ones. One test joins the halves by saving an awkward text and
 * reading it again.
 */
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "dataaccess/yombaioSource/KorvanePar.h"
#include "dataaccess/yombaioSource/KorvaneParTables.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

// The nine header lines as the acquisition software's readers expect them.
std::string Header(const std::string& eol) {
    // Pairs of label and value. The loop joins them with "=" and two blanks, as in "##TITLE=
    // YOMBA Parameter file", whereas the table's own records are expected with one blank after the
    // "=".
    const char* const lines[][2] = {
        {"TITLE", "YOMBA Parameter file"},
        {"JCAMPDX", "5.0"},
        {"DATATYPE", "CONTINUOUS MASS SPECTRUM"},
        {"ORIGIN", "YOMBA, Korvane-Lumetrix (USA) and Korvane-Lumetrik (GER)"},
        {"OWNER", "TOF User"},
        {"SPECTROMETER/DATASYSTEM", "Korvane Tamsel Series"},
        {".SPECTROMETER TYPE", "TOF"},
        {".INLET", "DIRECT"},
        {".IONIZATION MODE", "LD+"}};
    std::string out;
    for (const auto& line : lines)
        out += std::string("##") + line[0] + "=  " + line[1] + eol;
    return out;
}

// A small table: scalars of every kind, arrays of 9 and 17 elements, a text, and records
// of another class and of no class.
const SKorvaneParDef kDefs[] = {
    {"AAA", 4, 0x010002u, -5.0, ""}, {"ARR", 72, 0x140002u, 0.0, ""},
    {"B17", 68, 0x110002u, 0.0, ""}, {"DW", 4, 0x030002u, 0.079999998f, ""},
    {"ENU", 4, 0x050002u, 3.0, ""},  {"NOCLS", 4, 0x010000u, 1.0, ""},
    {"PRO", 4, 0x010004u, 2.0, ""},  {"TXT", 16, 0x180002u, 0.0, "hi there"},
    {"Zb", 4, 0x060002u, 1.0, ""},   {"Zd", 8, 0x040006u, 1234.5678901234567, ""},
};

// GoogleTest builds a new fixture object for each test, so values changed in one test's table do
// not reach the next.
class ParameterFileTest : public ::testing::Test {
protected:
    // An ASSERT that fails here also skips the test body, so no test runs on a half-filled table.
    void SetUp() override {
        table = CKorvaneParTable(kDefs);
        par.SetPnamArray(&table);
        // ARR takes 72 bytes for nine elements, so 8 bytes each; halves from 0 to 4 show in the
        // output that fractions survive.
        for (int i = 0; i < 9; ++i)
            ASSERT_EQ(par.SetNmDbl("ARR", 0.5 * i, i), 0);
        // B17 has 68 bytes for 17 elements of 4 bytes. The values 1 to 17 differ, so a wrong line
        // break or order is visible.
        for (int i = 0; i < 17; ++i)
            ASSERT_EQ(par.SetNmDbl("B17", i + 1, i), 0);
    }
    std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(fs::ReadFile(path, bytes));
        return bytes;
    }
    // The names come back in the order FindFiles delivers them; nothing sorts them here, and the
    // expectations below name "acqu" before "acqus".
    std::vector<std::string> Names() {
        std::vector<fs::DirEntry> entries;
        fs::FindFiles(dir / "*", entries);
        std::vector<std::string> names;
        for (const auto& e : entries)
            names.push_back(e.name);
        return names;
    }

    // Declared before par and therefore destroyed after it, because par has been given this
    // object's address.
    CKorvaneParTable table;
    CKorvanePar par;
    suite::test::TempDir dir;
};

// The eight records are those whose flags end in 2 or 6. PRO ends in 4 and NOCLS in 0, so "$ACQU"
// leaves both out.
TEST_F(ParameterFileTest, WrittenFileIsByteExact) {
    const std::string path = dir / "acqu";
    EXPECT_EQ(par.Savepar(path, "$ACQU", true), 8);

    const std::string e = "\r\n";
    std::string expected = Header(e);
    // Scalars in name order, then arrays and texts in name order.
    expected += "##$AAA= -5 " + e;
    // The float appears with eight significant digits. The double Zd below gets fifteen, so
    // 1234.5678901234567 is rounded to 1234.56789012346.
    expected += "##$DW= 0.079999998 " + e;
    expected += "##$ENU= 3 " + e;
    // The number 1.0 in the table comes out as a word here, because Zb has a different type code
    // from AAA.
    expected += "##$Zb= yes " + e;
    expected += "##$Zd= 1234.56789012346 " + e;
    // Nine values stay on one line.
    expected += "##$ARR= (0..8) " + e + "0 0.5 1 1.5 2 2.5 3 3.5 4 " + e;
    // Seventeen values: a line of 8 and a line of 9.
    expected += "##$B17= (0..16) " + e + "1 2 3 4 5 6 7 8 " + e + "9 10 11 12 13 14 15 16 17 " + e;
    expected += "##$TXT= <hi there> " + e;
    // The end mark is followed by one more, empty line.
    expected += "##END=" + e + e;
    EXPECT_EQ(Read(path), expected);
    // The third argument asked for the copy: same bytes, with "s" added to the name.
    EXPECT_EQ(Read(dir / "acqus"), expected);
    // Nothing but the two files is left behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"acqu", "acqus"}));
}

// The text form of a class: the same header, then records without "$" and without the
// blank before the line end, line ends as "\n"; it also clears the modification marks.
TEST_F(ParameterFileTest, LabelledTextOfAClass) {
    // Sets the mark on AAA first, so that its absence after GetJdxStr proves that the call removed
    // it.
    ASSERT_EQ(par.SetNmDbl("AAA", 8.0), 0);
    ASSERT_NE(par.getParDef("AAA")->flags & kParModified, 0u);
    std::string expected = Header("\n");
    expected += "##AAA= 8\n";
    expected += "##DW= 0.079999998\n";
    expected += "##ENU= 3\n";
    expected += "##Zb= yes\n";
    expected += "##Zd= 1234.56789012346\n";
    // The blank is dropped after "(0..8)" but stays after the last value of a value line, unlike
    // in scalars and texts.
    expected += "##ARR= (0..8)\n0 0.5 1 1.5 2 2.5 3 3.5 4 \n";
    expected += "##B17= (0..16)\n1 2 3 4 5 6 7 8 \n9 10 11 12 13 14 15 16 17 \n";
    expected += "##TXT= <hi there>\n";
    EXPECT_EQ(par.GetJdxStr("$ACQU"), expected);
    // Asking for the text changes the object: code that looks for modified records has to do so
    // before this call.
    EXPECT_EQ(par.getParDef("AAA")->flags & kParModified, 0u);
    // Zd turns up under "$ACQU" and "$PROC" alike, since its flags end in 6, which holds both the
    // 2 of AAA and the 4 of PRO.
    EXPECT_EQ(par.GetJdxStr("$PROC"), Header("\n") + "##PRO= 2\n##Zd= 1234.56789012346\n");
    // "$ALL" takes every record with a class; one without any class belongs to none.
    const std::string all = par.GetJdxStr("$ALL");
    EXPECT_NE(all.find("##PRO= 2\n##Zb= yes\n"), std::string::npos);
    EXPECT_NE(all.find("##TXT= <hi there>\n"), std::string::npos);
    EXPECT_EQ(all.find("NOCLS"), std::string::npos);
    // The class name needs its "$". Without it no record matches and the header alone remains; the
    // text form has no "##END=" line in any case.
    EXPECT_EQ(par.GetJdxStr("ACQU"), Header("\n"));
}

// A line ends after eight values unless just one value would be left over. So 9 values make one
// line, 10 make 8 and 2, 16 make 8 and 8.
TEST(ParameterText, ArrayLinesOfEightUnlessOneValueIsLeft) {
    // The second number is the size in bytes: A10 has 40 for ten elements of 4, D3 has 24 for
    // three of 8. The single default fills each element, so A10 prints ten ones.
    const SKorvaneParDef defs[] = {
        {"A1", 4, 0x110002u, 7.0, ""},   {"A10", 40, 0x110002u, 1.0, ""},
        {"A16", 64, 0x110002u, 2.0, ""}, {"A9", 36, 0x110002u, 3.0, ""},
        {"D3", 24, 0x140002u, 0.25, ""}, {"S", 4, 0x010002u, 5.0, ""},
        {"T", 8, 0x180002u, 0.0, "ab"},
    };
    CKorvaneParTable table(defs);
    CKorvanePar par;
    par.SetPnamArray(&table);
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"A10", "##A10= (0..9)\n1 1 1 1 1 1 1 1 \n1 1 \n"},
        {"A9", "##A9= (0..8)\n3 3 3 3 3 3 3 3 3 \n"},
        {"A16", "##A16= (0..15)\n2 2 2 2 2 2 2 2 \n2 2 2 2 2 2 2 2 \n"},
        {"A1", "##A1= (0..0)\n7 \n"},
        {"D3", "##D3= (0..2)\n0.25 0.25 0.25 \n"},
        {"S", "##S= 5\n"},
        {"T", "##T= <ab>\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // The result counts written records. For an array, getParDef gives the record that carries
        // the values, not the marker record tried below.
        EXPECT_EQ(par.parAscii2Stream(out, *par.getParDef(c.name)), 1) << c.name;
        EXPECT_EQ(out.str(), c.text);
    }
    // The first-level record of an array holds only the marker: nothing is written.
    for (const SKorvaneParRecord& rec : table.Records()) {
        // An array has two records under one name, so the name alone does not pick out the marker.
        if (rec.name == "A10" && !rec.secondLevel) {
            std::ostringstream out;
            EXPECT_EQ(par.parAscii2Stream(out, rec), 0);
            EXPECT_EQ(out.str(), "");
        }
    }
}

// The count returned by Savepar follows the class: 2 for "$PROC", and 9 for "$ALL", which is the
// ten table entries without NOCLS.
TEST_F(ParameterFileTest, ClassesSelectTheRecordsAndTheCopyIsOptional) {
    EXPECT_EQ(par.Savepar(dir / "proc", "$PROC", false), 2);
    const std::string e = "\r\n";
    EXPECT_EQ(Read(dir / "proc"),
              Header(e) + "##$PRO= 2 " + e + "##$Zd= 1234.56789012346 " + e + "##END=" + e + e);
    EXPECT_FALSE(fs::Exists(dir / "procs"));
    // "$ALL" takes every record with a class; a record without class bits never.
    EXPECT_EQ(par.Savepar(dir / "all", "$ALL", false), 9);
    EXPECT_EQ(Read(dir / "all").find("NOCLS"), std::string::npos);
    // Selecting no record gives 0 and not the -1 of a failed save.
    EXPECT_EQ(par.Savepar(dir / "none", "ACQU", false), 0);
}

TEST_F(ParameterFileTest, BuiltInTableWritesItsDefaults) {
    CKorvaneParTable standard = StandardParTable();
    // Replaces the small table from SetUp, so from here on Savepar works on the built-in records.
    par.SetPnamArray(&standard);
    const std::string path = dir / "acqu";
    ASSERT_GT(par.Savepar(path, "$ACQU", false), 0);
    const std::string bytes = Read(path);
    EXPECT_EQ(bytes.compare(0, Header("\r\n").size(), Header("\r\n")), 0);
    EXPECT_NE(bytes.find("\r\n##$DW= 0.079999998 \r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n##$ACQMID= "), std::string::npos);
    // ACQMETH is a text: it comes after the last scalar, not among the scalars.
    EXPECT_LT(bytes.find("##$ZOLTON= "), bytes.find("##$ACQMETH= <"));
    // Ten characters: six for "##END=" and two for each of the two line ends.
    EXPECT_EQ(bytes.substr(bytes.size() - 10), "##END=\r\n\r\n");
}

// Main file and copy succeed or fail together: a copy that cannot be placed must be noticed before
// the main file is replaced.
TEST_F(ParameterFileTest, FailuresLeaveTheExistingFilesWhole) {
    const std::string path = dir / "acqu";
    ASSERT_TRUE(fs::WriteFile(path, "old main"));
    // The copy cannot be put in place (a folder has its name): nothing is replaced.
    ASSERT_TRUE(fs::CreateDirectory(dir / "acqus"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(par.Savepar(path, "$ACQU", true), -1);
    const std::string message = testing::internal::GetCapturedStderr();
    // The message names the file that failed, here the copy with its added "s", and not the path
    // that was passed in.
    EXPECT_NE(message.find("CKorvanePar::Savepar(): Can't create file " + path + "s"),
              std::string::npos);
    EXPECT_EQ(Read(path), "old main");
    EXPECT_TRUE(fs::IsDirectory(dir / "acqus"));
    // Also shows that no temporary file stays behind after the failure.
    EXPECT_EQ(Names(), (std::vector<std::string>{"acqu", "acqus"}));

    // A folder that does not exist.
    testing::internal::CaptureStderr();
    // Savepar does not create missing folders.
    EXPECT_EQ(par.Savepar(dir / "missing/acqu", "$ACQU", true), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't create file"), std::string::npos);
}

// A text containing line ends and "##" could end its own record and start another. On the way
// through the file each CR and LF becomes a blank and "##" becomes "# #", so the text stays inside
// one record. Its 19 characters are not cut, although the table entry says 16.
TEST_F(ParameterFileTest, TextsCannotForgeRecordsWhenReadAgain) {
    ASSERT_EQ(par.SetNmAscii("TXT", "x\r\n##$AAA= 7\n##END=", 0), 0);
    const std::string path = dir / "acqu";
    ASSERT_EQ(par.Savepar(path, "$ACQU", false), 8);
    CYombaUtil::ParameterMap map;
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, path));
    // Still the eight records that were saved: none added by the text and none lost behind its
    // "##END=".
    EXPECT_EQ(map.size(), 8u);
    EXPECT_EQ(map["AAA"], " -5 ");
    std::string text;
    CYombaDataHelper::ConvertTo(text, map["TXT"]);
    EXPECT_EQ(text, "x  # #$AAA= 7 # #END=");
}

// ---- reading ----

class ParameterReadTest : public ::testing::Test {
protected:
    // Returns the path so that a call can stand directly in the argument list of a reader.
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = dir / name;
        EXPECT_TRUE(fs::WriteFile(path, bytes));
        return path;
    }
    suite::test::TempDir dir;
};

TEST_F(ParameterReadTest, FilesOfTheOriginalPlatformReadWithoutCarriageReturns) {
    // Both kinds of line end must give the same map and the same single values.
    for (const std::string eol : {"\r\n", "\n"}) {
        SCOPED_TRACE(eol.size());
        const std::string path =
            Write("acqus", Header(eol) + "##$SPType= <TOF> " + eol + "##$ZOLTON= YES " + eol +
                               "##$ARR= (0..2) " + eol + "1 2 3 " + eol + "##END=" + eol + eol);
        CYombaUtil::ParameterMap map;
        ASSERT_TRUE(CYombaUtil::ReadParameter(map, path));
        // Labels without "$" do not enter the map. Values keep their blanks and inner line breaks,
        // but the CR is gone.
        EXPECT_EQ(map,
                  (CYombaUtil::ParameterMap{
                      {"SPType", " <TOF> "}, {"ZOLTON", " YES "}, {"ARR", " (0..2) \n1 2 3 "}}));
        std::string type;
        CYombaDataHelper::ConvertTo(type, map["SPType"]);
        EXPECT_EQ(type, "TOF");
        bool zolt = false;
        EXPECT_TRUE(CYombaDataHelper::ConvertTo(zolt, map["ZOLTON"]));
        EXPECT_TRUE(zolt);
        std::vector<double> values;
        // The "(0..2)" in front is the index range and does not count as data.
        EXPECT_TRUE(CYombaDataHelper::ConvertToVector(values, map["ARR"]));
        EXPECT_EQ(values, (std::vector<double>{1, 2, 3}));

        // The single-parameter reader on the open file.
        std::unique_ptr<std::istream> in = fs::OpenInput(path);
        ASSERT_TRUE(in);
        auto word = CYombaUtil::ReadSingleParameter("ZOLTON", *in);
        ASSERT_TRUE(word);
        EXPECT_EQ(word->str(), " YES \n");
        bool flag = false;
        // Finds ZOLTON a second time on the same stream, so a lookup does not depend on where the
        // previous one ended.
        EXPECT_TRUE(CYombaUtil::ReadSingleParameter(flag, "ZOLTON", *in));
        EXPECT_TRUE(flag);
        // Unlike the map, the single reader also finds header labels that have no "$".
        auto title = CYombaUtil::ReadSingleParameter("TITLE", *in);
        ASSERT_TRUE(title);
        EXPECT_EQ(title->str(), "  YOMBA Parameter file\n");
        std::string line;
        // Reads the first line of the file, which shows that the lookup before it left the stream
        // at the start.
        CYombaUtil::ReadLine(line, in->rdbuf());
        EXPECT_EQ(line, "##TITLE=  YOMBA Parameter file");
    }
}

TEST_F(ParameterReadTest, ValuesKeepTheirBlanksAndFollowingLines) {
    CYombaUtil::ParameterMap map;
    const std::string path = Write(
        "acqus", "##TITLE=  t\n##$A= 1 \n##OWNER=  x\n$$ comment\n##$B= 2 \n##$C=3\n##END=\n\n");
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, path));
    // A value runs on until the next "##$", so the OWNER line and the comment belong to A. C has
    // no blank after "=" and is still taken, unlike in the single reader.
    EXPECT_EQ(map, (CYombaUtil::ParameterMap{
                       {"A", " 1 \n##OWNER=  x\n$$ comment"}, {"B", " 2 "}, {"C", "3"}}));

    // A second file adds its names; one present in both takes the later value.
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, Write("procs", "##$B= 9 \n##$D= 4 \n##END=\n")));
    EXPECT_EQ(map["B"], " 9 ");
    EXPECT_EQ(map["D"], " 4 ");
    // A, B, C and D: the second file changed B and added D without removing the others.
    EXPECT_EQ(map.size(), 4u);

    // "END" only inside a value ends the records there.
    CYombaUtil::ParameterMap cut;
    ASSERT_TRUE(CYombaUtil::ReadParameter(cut, Write("x", "##$A= 1 \n##$E= THE END \n##$F= 2 \n")));
    EXPECT_EQ(cut.count("A"), 1u);
    EXPECT_EQ(cut.count("F"), 0u);
}

TEST_F(ParameterReadTest, FilesWithoutRecordsOrEndMark) {
    CYombaUtil::ParameterMap map{{"keep", "1"}};
    // A record without an end mark gives false, and so does an end mark without records in the
    // next line.
    EXPECT_FALSE(CYombaUtil::ReadParameter(map, Write("a", "##$A= 1 \n")));
    EXPECT_FALSE(CYombaUtil::ReadParameter(map, Write("b", "##TITLE=  t\n##END=\n")));
    // A missing file returns true and leaves the map alone, so the result does not tell a caller
    // whether the file was there.
    EXPECT_TRUE(CYombaUtil::ReadParameter(map, dir / "missing"));
    EXPECT_EQ(map, (CYombaUtil::ParameterMap{{"keep", "1"}}));

    try {
        CYombaUtil::ReadParameter(map, Write("empty", ""));
        FAIL() << "no read fault";
    } catch (const CFileReadException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_FILE_TOO_SHORT);
        EXPECT_STREQ(e.what(), "expected 0 | read 0");
    }
}

TEST_F(ParameterReadTest, SingleParameterLookup) {
    std::istringstream in("##TITLE=  t\n##$TD= 1024 \n##$DW=0.5 \n##$NAME= <abc> \n##$Flag= no \n"
                          "##$Bad= x \n##END=\n");
    int td = 0;
    EXPECT_TRUE(CYombaUtil::ReadSingleParameter(td, "TD", in));
    EXPECT_EQ(td, 1024);
    // A label whose "=" is not followed by white space is not found under its name.
    double dw = 7.0;
    // This search fails, yet the later lookups on the same stream still succeed.
    EXPECT_FALSE(CYombaUtil::ReadSingleParameter(dw, "DW", in));
    EXPECT_EQ(dw, 7.0);
    // Present but not a number: found, the target keeps its value.
    int bad = 3;
    // True says that the label was found, not that its value could be converted.
    EXPECT_TRUE(CYombaUtil::ReadSingleParameter(bad, "Bad", in));
    EXPECT_EQ(bad, 3);
    bool flag = true;
    EXPECT_TRUE(CYombaUtil::ReadSingleParameter(flag, "Flag", in));
    EXPECT_FALSE(flag);
    EXPECT_FALSE(CYombaUtil::ReadSingleParameter("Missing", in));
    EXPECT_FALSE(CYombaUtil::ReadSingleParameter("td", in)); // names compare exactly

    std::string line;
    // On a null buffer ReadLine throws, while ExtractSingleValueFromStream below reports false.
    EXPECT_THROW(CYombaUtil::ReadLine(line, nullptr), CFileReadException);
    int value = 0;
    EXPECT_FALSE(CYombaUtil::ExtractSingleValueFromStream(value, nullptr));
    std::istringstream rest(" 42 x");
    // Leading white space is skipped and reading stops at the first value; the "x" behind it does
    // no harm.
    EXPECT_TRUE(CYombaUtil::ExtractSingleValueFromStream(value, rest.rdbuf()));
    EXPECT_EQ(value, 42);
}

} // namespace
