/*
 * Runs tables of small inputs through the text helpers, counts files in a real folder tree and
 * compares calibration constants. The cutting and replacing helpers change their argument in
 * place, so the loops copy each input first and print the original when a row fails. The
 * comparison tests start from a base object and shift values by half the tolerance, which must
 * still be equal, or by twice the tolerance, which must not, so that a shifted field left out of
 * the comparison shows up.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "dataaccess/SORVHelper/StdFileHelper.h"
#include "dataaccess/SORVHelper/StringHelper.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace VEXA::SORV;
using namespace VEXA::QUOR;
namespace fs = platform::fs;
using S = CStringHelper;
using Pieces = std::vector<std::string>;

namespace {

TEST(StringAdditionsTest, CuttingAtDelimiters) {
    const std::vector<char> right = {'>'};
    const std::vector<char> lefts = {'<', '['};
    // The ends are handled apart: "[a>" loses its ">" though its first character is no match, and
    // "<<a>>" loses one character a side. ">" is empty after the first cut, so the second must
    // cope with an empty text.
    struct Case {
        std::string in, out;
    } inDelims[] = {{"<a>", "a"}, {">", ""}, {"a", "a"},   {"<<a>>", "<a>"},
                    {"", ""},     {"<", ""}, {"[a>", "[a"}};
    for (const auto& c : inDelims) {
        std::string t = c.in;
        S::substr_in_delims(t, '<', right);
        EXPECT_EQ(t, c.out) << c.in;
    }
    std::string t = "[a]";
    S::substr_in_delims(t, lefts, ']');
    EXPECT_EQ(t, "a");
    t = "(a>";
    S::substr_in_delims(t, lefts, right);
    EXPECT_EQ(t, "(a");

    struct ToDelim {
        std::string in, out;
    } toDelim[] = {{"key=value=x", "key"}, {"plain", "plain"}, {"=x", ""}};
    for (const auto& c : toDelim) {
        std::string s = c.in;
        S::substr_to_delim(s, '=');
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(StringAdditionsTest, SeparateAndSubstrings) {
    // The old entry must go: each call replaces the vector's content, also when the text is empty.
    Pieces pieces = {"old"};
    S::separate(pieces, ',', ",a,,b,");
    EXPECT_EQ(pieces, (Pieces{"a", "b"}));
    S::separate(pieces, ',', "");
    EXPECT_TRUE(pieces.empty());
    S::separate(pieces, ',', ",,,");
    EXPECT_TRUE(pieces.empty());
    S::separate(pieces, ' ', "one");
    EXPECT_EQ(pieces, (Pieces{"one"}));

    struct Find {
        std::string text, sub;
        size_t at;
    } finds[] = {{"xab", "ab", 1},
                 {"xaxab", "ab", 3},
                 {"abc", "", std::string::npos},
                 {"ab", "abc", std::string::npos},
                 {"", "a", std::string::npos},
                 {"abc", "d", std::string::npos}};
    for (const auto& c : finds)
        EXPECT_EQ(S::GetSubstring(c.text, c.sub), c.at) << c.text << "/" << c.sub;

    // Erasing in "aabb" leaves "ab", which goes too, while a text that is "ab" from the start
    // stays. The length test therefore applies to the original text only, not again after each
    // erasure.
    struct Edit {
        std::string text, sub, out;
    } erases[] = {{"aabb", "ab", ""},
                  {"axab", "ab", "ax"},
                  {"ab", "ab", "ab"},
                  {"abc", "", "abc"},
                  {"xaabby", "ab", "xy"}};
    for (const auto& c : erases) {
        std::string s = c.text;
        S::EraseSubstring(s, c.sub);
        EXPECT_EQ(s, c.out) << c.text;
    }

    // Replacements stand only between pieces: the ", " after "a" in the first row is one run and
    // gives one "-", and the blanks at the ends of " a b " give none.
    struct Replace {
        std::string text, delimiters, replacement, out;
    } replaces[] = {{"a, b,,c", ", ", "-", "a-b-c"}, {",,", ",", "-", ""},
                    {"abc", "", "-", "abc"},         {"a, b", ", ", "", "ab"},
                    {" a b ", " ", "+", "a+b"},      {"", ",", "-", ""}};
    for (const auto& c : replaces) {
        std::string s = c.text;
        S::ReplaceSubstring(s, c.delimiters, c.replacement);
        EXPECT_EQ(s, c.out) << c.text;
    }
}

TEST(FileAdditionsTest, MakeStandardPathDropsOneBackslash) {
    EXPECT_EQ(CFileHelper::MakeStandardPath("C:\\data\\\\"), "C:\\data\\");
    EXPECT_EQ(CFileHelper::MakeStandardPath("C:\\data\\"), "C:\\data");
    EXPECT_EQ(CFileHelper::MakeStandardPath("C:\\data"), "C:\\data");
    EXPECT_EQ(CFileHelper::MakeStandardPath(""), "");
}

TEST(FileAdditionsTest, GetNumberOfFilesCountsNestedFilesNotFoldersAndEndsOnLinkCycles) {
    CSORVErrorHandler::SetErrorThrow(false);
    suite::test::TempDir dir;
    const std::string root = dir.path();
    for (const char* folder : {"a/1", "a/2/deep", "b/fid"})
        ASSERT_TRUE(fs::CreateDirectories(root + "/" + folder));
    for (const char* file :
         {"a/1/fid", "a/2/FID", "a/2/deep/Fid", "b/fid/fid", "b/other", "fid.txt"})
        ASSERT_TRUE(fs::WriteFile(root + "/" + file, "x"));
    // A link back to the top would make an endless walk if followed, and a linked file
    // still counts as a file.
    ASSERT_EQ(0, symlink(root.c_str(), (root + "/a/1/up").c_str()));
    // Beside the folder "b/fid" this name needs a file system that tells case apart.
    ASSERT_EQ(0, symlink((root + "/a/1/fid").c_str(), (root + "/b/FID").c_str()));
    // Counted are a/1/fid, a/2/FID, a/2/deep/Fid, b/fid/fid and the link b/FID; the folder b/fid
    // itself and fid.txt are not.
    EXPECT_EQ(CFileHelper::GetNumberOfFiles(root, "fid"), 5);
    // The link a/1/up must not bring in the files under b.
    EXPECT_EQ(CFileHelper::GetNumberOfFiles(root + "/a", "FID"), 3);
    EXPECT_EQ(CFileHelper::GetNumberOfFiles(root + "/missing", "fid"), 0);
}

using Ptr = CQUORHelper::ConstantsPtr;

// Builds constants with shift added to the field at index which, 3 being m_timebase; the default
// -1 matches no index and gives the base values.
CTOFCalibrationConstants Tof(double shift = 0, int which = -1) {
    CTOFCalibrationConstants t;
    double* fields[] = {&t.c0, &t.c1, &t.c2, &t.m_timebase, &t.m_delay};
    const double base[] = {0.1, 2.0, 1e-3, 5e-9, 1e-6};
    for (int i = 0; i < 5; ++i)
        *fields[i] = base[i] + (i == which ? shift : 0.0);
    return t;
}

TEST(QUORHelperEqualityTest, ToleranceAndKinds) {
    const double t = CQUORHelper::dAccuracy;
    const Ptr tof(new CTOFCalibrationConstants(Tof()));
    // The bound is absolute: the same t decides for a field of 2.0 and for one of 5e-9, in both
    // directions.
    for (int field = 0; field < 5; ++field) {
        EXPECT_TRUE(CQUORHelper::IsEqual(tof, Ptr(new CTOFCalibrationConstants(Tof(t / 2, field)))))
            << field;
        EXPECT_FALSE(
            CQUORHelper::IsEqual(tof, Ptr(new CTOFCalibrationConstants(Tof(2 * t, field)))))
            << field;
        EXPECT_FALSE(
            CQUORHelper::IsEqual(tof, Ptr(new CTOFCalibrationConstants(Tof(-2 * t, field)))))
            << field;
    }
    // Comparisons with NaN are false, so a test that only asks whether the difference exceeds the
    // tolerance would call these equal.
    EXPECT_FALSE(CQUORHelper::IsEqual(tof, Ptr(new CTOFCalibrationConstants(Tof(NAN, 1)))));
    auto* linear = new CLinearCalibrationConstants();
    linear->c1 = 2.0;
    const Ptr lin(linear);
    EXPECT_FALSE(CQUORHelper::IsEqual(tof, lin));
    EXPECT_FALSE(CQUORHelper::IsEqual(tof, Ptr()));
    // Two null pointers are not equal either, so a caller cannot take false to mean two differing
    // objects.
    EXPECT_FALSE(CQUORHelper::IsEqual(Ptr(), Ptr()));
    auto* linear2 = new CLinearCalibrationConstants(*linear);
    linear2->c0 += t / 2;
    EXPECT_TRUE(CQUORHelper::IsEqual(lin, Ptr(linear2)));
    // For this kind even two default objects compare unequal.
    EXPECT_FALSE(CQUORHelper::IsEqual(Ptr(new CTraplinCalibrationConstants()),
                                      Ptr(new CTraplinCalibrationConstants())));
}

TEST(QUORHelperEqualityTest, FragmentConstantsCompareTheirVectorsAndReals) {
    const double t = CQUORHelper::dAccuracy;
    auto psd = [&](double coefficientShift, double parentShift) {
        auto* p = new CPSDCalibrationConstants();
        p->Init(Tof(), {1.0, 0.5 + coefficientShift, 0.25}, 20.0, 14.0, 1000.0 + parentShift, 1,
                99);
        return Ptr(p);
    };
    EXPECT_TRUE(CQUORHelper::IsEqual(psd(0, 0), psd(t / 2, t / 2)));
    EXPECT_FALSE(CQUORHelper::IsEqual(psd(0, 0), psd(2 * t, 0)));
    EXPECT_FALSE(CQUORHelper::IsEqual(psd(0, 0), psd(0, 2 * t)));
    auto* mode3 = new CPSDCalibrationConstants();
    mode3->Init(Tof(), 20.0, 14.0, 1000.0, 1, 99);
    EXPECT_FALSE(CQUORHelper::IsEqual(psd(0, 0), Ptr(mode3))); // another PSD mode

    // count sets only the length of a vector of equal numbers, so 3 against 4 differ in size
    // alone.
    auto vrek = [&](double timeShift, size_t count) {
        auto* v = new CVREKCalibrationConstants();
        v->Set_Data(std::vector<double>(count, 0.5), 1200.0, 10.0, 1100.0, Tof(), 1000.0,
                    0.01 + timeShift);
        return Ptr(v);
    };
    EXPECT_TRUE(CQUORHelper::IsEqual(vrek(0, 3), vrek(t / 2, 3)));
    EXPECT_FALSE(CQUORHelper::IsEqual(vrek(0, 3), vrek(2 * t, 3)));
    EXPECT_FALSE(CQUORHelper::IsEqual(vrek(0, 3), vrek(0, 4)));

    const CWQHData w({1.0, 2.0}, 0.1, 0.2, 100.0, 4000.0, true);
    EXPECT_TRUE(
        CQUORHelper::IsEqual(w, CWQHData({1.0, 2.0 + t / 2}, 0.1, 0.2, 100.0, 4000.0, true)));
    EXPECT_FALSE(
        CQUORHelper::IsEqual(w, CWQHData({1.0, 2.0}, 0.1, 0.2, 100.0, 4000.0 + 2 * t, true)));
    EXPECT_FALSE(CQUORHelper::IsEqual(w, CWQHData({1.0, 2.0}, 0.1, 0.2, 100.0, 4000.0, false)));
    // The extra 0.0 counts: vectors of different length are unequal even if the added value is
    // zero.
    EXPECT_FALSE(CQUORHelper::IsEqual(w, CWQHData({1.0, 2.0, 0.0}, 0.1, 0.2, 100.0, 4000.0, true)));
}

} // namespace
