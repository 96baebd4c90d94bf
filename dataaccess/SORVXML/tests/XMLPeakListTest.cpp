/*
 * Runs CXMLPeakList against real PEAKLIST.XML files in a temporary directory and compares either
 * the exact bytes written or the values read back. Tests that inspect a saved file keep the list
 * in an inner block, because its destructor saves pending changes, and read the file only once
 * that block has ended. Reading tests put a handmade document in place first, then call
 * SetFileName, which loads it. Faults are checked by id and by the source file they name, and the
 * last test sends generated peaks through writing and reading.
 */
#include "dataaccess/SORVXML/XMLPeakList.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVGeneric/SORVLog.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <random>
#include <string>
#include <vector>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

const std::string kDecl = "<?xml version=\"1.0\"?>\r\n";

// Pairs are set in the order given, but the map hands its keys out sorted, so the order of a
// literal here has no effect on the file.
CAttribMap<double> Peak(std::initializer_list<std::pair<const char*, double>> values) {
    CAttribMap<double> peak;
    for (const auto& [key, value] : values)
        peak.SetAttrib(key, value);
    return peak;
}

class XMLPeakListTest : public ::testing::Test {
protected:
    std::string Path() const { return dir / "PEAKLIST.XML"; }
    // A failed read is recorded without stopping the test, because a fatal assertion can only be
    // used in a function returning void.
    std::string Bytes() const {
        std::string bytes;
        EXPECT_TRUE(fs::ReadFile(Path(), bytes));
        return bytes;
    }
    // The fatal assertion leaves only this helper; the calling test carries on after a failed
    // write.
    void Write(const std::string& bytes) { ASSERT_TRUE(fs::WriteFile(Path(), bytes)); }

    // Passes only if the action raises a CSORVBaseException with this id that names the peak
    // list's own source. Any other exception type leaves the helper and ends the test as a
    // failure.
    template <class F> void ExpectFault(eFAULT_ID id, F&& action) {
        try {
            action();
            ADD_FAILURE() << "nothing raised";
        } catch (const CSORVBaseException& e) {
            EXPECT_EQ(id, e.GetID());
            EXPECT_EQ("SORV/SORVXML/XMLPeakList", e.GetExcepSourceFileName());
        }
    }

    // The framework builds a new fixture object for each test, so no test sees a PEAKLIST.XML left
    // by another.
    suite::test::TempDir dir;
};

TEST_F(XMLPeakListTest, UntouchedWriteListLeavesTheSkeleton) {
    {
        CXMLPeakList list(eXML_WRITE);
        list.SetFileName(Path());
    }
    EXPECT_EQ(kDecl + "<pklist>\r\n</pklist>\r\n", Bytes());
}

// Setting any one root value is enough to bring in the version attribute, which comes first;
// creator and shots stay absent until they are set.
TEST_F(XMLPeakListTest, OnlyADateGivesVersionAndDateOnTheRoot) {
    {
        CXMLPeakList list(eXML_WRITE);
        list.SetFileName(Path());
        EXPECT_TRUE(list.SetDateTime("2004-03-17 10:25:02"));
    }
    EXPECT_EQ(kDecl + "<pklist version=\"1.0\" date=\"2004-03-17 10:25:02\">\r\n</pklist>\r\n",
              Bytes());
}

// Pins the number format. Values carry 16 significant digits, so 1234.5 becomes 1234.500000000000,
// and exponents have at least three digits, as in e-005. The keys meth and type are the exception:
// they are written as integers cut toward zero, so 2.9 gives 2 and -2.9 gives -2.
TEST_F(XMLPeakListTest, PeaksAreWrittenOneLinePerElementInKeyOrder) {
    {
        CXMLPeakList list(eXML_WRITE);
        list.SetFileName(Path());
        EXPECT_TRUE(list.AddPeak(Peak({{"mass", 1234.5}, {"absi", 100}, {"meth", 3}})));
        EXPECT_TRUE(list.AddPeak(Peak({{"ind", 512},
                                       {"meth", 2.9},
                                       {"type", -2.9},
                                       {"s2n", 0.00001},
                                       {"reli", 0.5},
                                       {"area", -1e300}})));
        // A peak without attributes still counts as a peak and becomes an empty pk element.
        EXPECT_TRUE(list.AddPeak(CAttribMap<double>()));
        // Root values may be set after peaks were added; they still land on the root element, and
        // later peaks still follow the earlier ones.
        EXPECT_TRUE(list.SetDateTime("first"));
        EXPECT_TRUE(list.SetCreator("a&b <\"c\"> 'd'"));
        EXPECT_TRUE(list.SetNumberOfSummedSpectra(-25));
        EXPECT_TRUE(list.SetDateTime("later")); // replaces the value, keeps the place
        // Neither value fits a 32-bit integer, and both come out as the smallest one, -2147483648.
        EXPECT_TRUE(list.AddPeak(Peak({{"type", 1e10}, {"meth", std::nan("")}})));
    }
    EXPECT_EQ(kDecl + "<pklist version=\"1.0\" date=\"later\""
                      " creator=\"a&amp;b &lt;&quot;c&quot;&gt; &apos;d&apos;\" shots=\"-25\">\r\n"
                      "<pk>\r\n"
                      "<absi>100.0000000000000</absi>\r\n"
                      "<mass>1234.500000000000</mass>\r\n"
                      "<meth>3</meth>\r\n"
                      "</pk>\r\n"
                      "<pk>\r\n"
                      "<area>-1.000000000000000e+300</area>\r\n"
                      "<ind>512.0000000000000</ind>\r\n"
                      "<meth>2</meth>\r\n"
                      "<reli>0.5000000000000000</reli>\r\n"
                      "<s2n>1.000000000000000e-005</s2n>\r\n"
                      "<type>-2</type>\r\n"
                      "</pk>\r\n"
                      "<pk/>\r\n"
                      "<pk>\r\n"
                      "<meth>-2147483648</meth>\r\n"
                      "<type>-2147483648</type>\r\n"
                      "</pk>\r\n"
                      "</pklist>\r\n",
              Bytes());
}

// Reading is lenient about numbers. Blanks around 1000.25 are accepted, while "abc", an empty
// text, "1 2" and a nested element each drop just that attribute and keep the peak. The shots text
// " 250abc" yields its leading 250.
TEST_F(XMLPeakListTest, ReadsTheRootAttributesAndThePeaks) {
    Write(kDecl + "<pklist version=\"1.0\" date=\"2004-03-17 10:25:02\" creator=\"x &amp; y\" "
                  "shots=\" 250abc\">\r\n"
                  "<pk><mass> 1000.25 </mass><absi>7</absi><ind>abc</ind><lind></lind>"
                  "<rind>1 2</rind><ly><q/></ly><area>1e5</area><area>2</area></pk>\r\n"
                  "<other><pk><mass>9</mass></pk></other>\r\n"
                  "<pk><mass>2000.5</mass><meth>4</meth><noise>1.5e-005</noise></pk>\r\n"
                  "<pk/>\r\n"
                  "</pklist>\r\n");
    CXMLPeakList list(eXML_READ);
    list.SetFileName(Path());
    int count = -1;
    EXPECT_TRUE(list.GetNumberOfPeaks(count));
    EXPECT_EQ(3, count) << "only pk children of the root count";
    std::string text;
    EXPECT_TRUE(list.GetDateTime(text));
    EXPECT_EQ("2004-03-17 10:25:02", text);
    EXPECT_TRUE(list.GetCreator(text));
    EXPECT_EQ("x & y", text);
    int shots = 0;
    EXPECT_TRUE(list.GetNumberOfSummedSpectra(shots));
    EXPECT_EQ(250, shots);

    std::vector<CAttribMap<double>> peaks;
    EXPECT_TRUE(list.GetAllPeaks(peaks));
    ASSERT_EQ(3u, peaks.size());
    EXPECT_EQ(Peak({{"mass", 1000.25}, {"absi", 7}, {"area", 2}}), peaks[0])
        << "texts that are not one number are skipped; the later of two names wins";
    EXPECT_EQ(Peak({{"mass", 2000.5}, {"meth", 4}, {"noise", 1.5e-5}}), peaks[1]);
    EXPECT_EQ(CAttribMap<double>(), peaks[2]);
    // The vector still holds the first three peaks, so the second call brings it to six; callers
    // who want only the file's peaks must pass an empty vector.
    EXPECT_TRUE(list.GetAllPeaks(peaks));
    EXPECT_EQ(6u, peaks.size()) << "the vector is not emptied";
}

// An empty date is treated like an absent one: the getter answers false, and it also overwrites
// the caller's old text with an empty string.
TEST_F(XMLPeakListTest, MissingRootValuesAnswerFalse) {
    Write("<pklist date=\"\">\r\n</pklist>");
    CXMLPeakList list(eXML_READ);
    list.SetFileName(Path());
    std::string text = "old";
    EXPECT_FALSE(list.GetDateTime(text));
    EXPECT_EQ("", text);
    EXPECT_FALSE(list.GetCreator(text));
    // Three ways to have no usable count: no attribute, no leading digits, and a number above the
    // int limit of 2147483647. The value starts at 0, so finding -1 proves that the getter set it
    // on failure.
    for (const char* shots : {"", " shots=\"x1\"", " shots=\"99999999999\""}) {
        Write(std::string("<pklist") + shots + "/>");
        CXMLPeakList other(eXML_READ);
        other.SetFileName(Path());
        int value = 0;
        EXPECT_FALSE(other.GetNumberOfSummedSpectra(value)) << shots;
        EXPECT_EQ(-1, value) << shots;
    }
}

// Removing a peak also removes the line break after it, so no blank lines remain around the
// untouched note element.
TEST_F(XMLPeakListTest, SetAllPeaksReplacesOnlyThePeaks) {
    Write(kDecl + "<pklist version=\"1.0\">\r\n<pk><mass>1</mass></pk>\r\n<note/>\r\n"
                  "<pk><mass>2</mass></pk>\r\n</pklist>\r\n");
    {
        CXMLPeakList list(eXML_READ);
        list.SetFileName(Path());
        EXPECT_TRUE(list.SetAllPeaks({}));
        int count = -1;
        list.GetNumberOfPeaks(count);
        EXPECT_EQ(0, count);
    }
    EXPECT_EQ(kDecl + "<pklist version=\"1.0\">\r\n<note/>\r\n</pklist>\r\n", Bytes())
        << "a read list that was changed is written back when it goes";
    {
        // Starts from the file the first block saved. The new peaks go to the end of the root,
        // after note, not to where the old ones stood.
        CXMLPeakList list(eXML_READ);
        list.SetFileName(Path());
        EXPECT_TRUE(list.SetAllPeaks({Peak({{"mass", 3}}), Peak({{"mass", 4}})}));
    }
    EXPECT_EQ(kDecl + "<pklist version=\"1.0\">\r\n<note/>\r\n"
                      "<pk>\r\n<mass>3.000000000000000</mass>\r\n</pk>\r\n"
                      "<pk>\r\n<mass>4.000000000000000</mass>\r\n</pk>\r\n</pklist>\r\n",
              Bytes());
}

// The root name is checked on access, not on loading, so SetFileName succeeds here and both
// getters and setters raise afterwards.
TEST_F(XMLPeakListTest, ARootOtherThanPklistLoadsButEveryAccessFails) {
    Write("<other shots=\"3\"/>");
    CXMLPeakList list(eXML_READ);
    list.SetFileName(Path());
    int count = 0;
    std::string text;
    std::vector<CAttribMap<double>> peaks;
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.GetNumberOfPeaks(count); });
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.GetDateTime(text); });
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.GetNumberOfSummedSpectra(count); });
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.GetAllPeaks(peaks); });
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.SetCreator("x"); });
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.SetAllPeaks({}); });
}

// Covers an empty file, an unclosed root, a mismatched end tag and text without markup. A missing
// file raises the same fault in read mode, unlike write mode, where a path that cannot be created
// raises CFileOpenException.
TEST_F(XMLPeakListTest, FilesThatDoNotLoadRaiseTheParseFault) {
    for (const char* bytes : {"", "<pklist>", "<pklist></pk>", "plain text"}) {
        Write(bytes);
        CXMLPeakList list(eXML_READ);
        ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.SetFileName(Path()); });
    }
    CXMLPeakList missing(eXML_READ);
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { missing.SetFileName(dir / "missing.xml"); });

    // A read list on which nothing else was called has no current element to add to.
    Write("<pklist/>");
    CXMLPeakList list(eXML_READ);
    list.SetFileName(Path());
    ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.AddPeak(Peak({{"mass", 1}})); });
}

TEST_F(XMLPeakListTest, AKeyThatCannotBeAnElementNameIsRefused) {
    CXMLPeakList list(eXML_WRITE);
    list.SetFileName(Path());
    // With sorted keys, "" and "a<b" come before the valid mass, while "two words" and "x/y" come
    // after it. The later two show that a peak is dropped whole even when a good attribute
    // precedes the bad one.
    for (const char* key : {"", "two words", "a<b", "x/y"})
        ExpectFault(eFAULT_XML_PEAKLIST, [&] { list.AddPeak(Peak({{"mass", 1}, {key, 2}})); });
    int count = -1;
    list.GetNumberOfPeaks(count);
    EXPECT_EQ(0, count) << "nothing of a refused peak is written";
}

// Keeps text and level at the same index in two vectors, so a test can check both for one logged
// line.
class RecordingLog : public CSORVLogHandler {
public:
    void OnLog(const std::string& line, eLOG_LEVEL level) override {
        lines.push_back(line);
        levels.push_back(level);
    }
    std::vector<std::string> lines;
    std::vector<eLOG_LEVEL> levels;
};

TEST_F(XMLPeakListTest, WriteFailuresRaiseOrAreLoggedByTheDestructor) {
    CXMLPeakList uncreatable(eXML_WRITE);
    try {
        uncreatable.SetFileName(dir / "no\\folder\\PEAKLIST.XML");
        ADD_FAILURE() << "nothing raised";
    } catch (const CFileOpenException& e) {
        EXPECT_EQ(eFAULT_FILE_OPEN, e.GetID());
        EXPECT_EQ(dir / "no\\folder\\PEAKLIST.XML", e.GetFileName());
    }

    const std::string folder = dir / "gone";
    ASSERT_TRUE(fs::CreateDirectory(folder));
    auto log = boost::make_shared<RecordingLog>();
    // The handler is shared by the whole process, so the previous one is kept and put back once
    // the list is gone.
    auto previous = CSORVLog::SetLogHandler(log);
    {
        CXMLPeakList list(eXML_WRITE);
        list.SetFileName(folder + "/PEAKLIST.XML");
        list.AddPeak(Peak({{"mass", 1}}));
        // Removing the folder after the list accepted its path makes the save fail, not the
        // opening.
        ASSERT_TRUE(fs::RemoveTree(folder));
        try {
            // A failed flush leaves the list unsaved, so the destructor tries again. Flush raises
            // without logging and the destructor logs without raising, which is why exactly one
            // line is expected below.
            list.Flush();
            ADD_FAILURE() << "nothing raised";
        } catch (const CFileWriteException& e) {
            EXPECT_EQ(eFAULT_WRITE_PEAKLIST, e.GetID());
            EXPECT_EQ(folder + "/PEAKLIST.XML", e.GetFileName());
        }
    } // the destructor's own attempt is logged
    CSORVLog::SetLogHandler(previous);
    ASSERT_EQ(1u, log->lines.size());
    EXPECT_NE(std::string::npos,
              log->lines[0].find(" SORV error: could not flush peak list in ~CXMLPeakList()"));
    EXPECT_EQ(eLOG_ERROR, log->levels[0]);
}

// The destructor writes only what a flush has not written yet: a list flushed and left alone
// is put in place once; a change after the flush reaches the file at the end.
TEST_F(XMLPeakListTest, AFlushedListIsNotWrittenAgainByTheDestructor) {
    // The expected writes are the explicit flush plus, if a peak was added afterwards, one more
    // from the destructor; lastMass is the mass text of the final peak.
    struct Case {
        const char* what;
        bool changeAfterFlush;
        int writes;
        const char* lastMass;
    };
    for (const Case& c : {Case{"flushed, left alone", false, 1, "1.000000000000000"},
                          Case{"flushed, then another peak", true, 2, "2.000000000000000"}}) {
        SCOPED_TRACE(c.what);
        // Must be created before the list and outlive it, so that both the flush and the
        // destructor's write are counted.
        suite::test::FileWrites writes({dir.path()});
        {
            CXMLPeakList list(eXML_WRITE);
            list.SetFileName(Path());
            list.SetDateTime("2026-12-28 01:00:00");
            list.AddPeak(Peak({{"mass", 1}}));
            list.Flush();
            EXPECT_EQ(1, writes.Count("PEAKLIST.XML"));
            if (c.changeAfterFlush)
                list.AddPeak(Peak({{"mass", 2}}));
        }
        EXPECT_EQ(c.writes, writes.Count("PEAKLIST.XML"));
        const std::string bytes = Bytes();
        // The searched text runs from the mass to the closing root tag, so it matches only if that
        // peak is the last one in the file.
        EXPECT_NE(std::string::npos,
                  bytes.rfind(std::string("<mass>") + c.lastMass + "</mass>\r\n</pk>\r\n</pklist>"))
            << bytes;
    }
}

// Values that survive 16 significant digits: doubles nearest to decimals of 15 digits.
double Decimal15(double x) {
    // A double can need 17 digits to be restored exactly, but the file holds 16. Rounding first
    // avoids the loss: 1/3 becomes 0.333333333333333, which is written as 0.3333333333333330 and
    // reads back as the same double.
    return platform::crt::StrToD(platform::crt::Format("%.15g", x).c_str());
}

std::vector<CAttribMap<double>> SyntheticPeaks(int count) {
    // The fixed seed repeats the same values on every run, so a failing peak number can be
    // reproduced.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CAttribMap<double>> peaks;
    peaks.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double mass = 500.0 + 4000.0 * i / count;
        const double index = 1000.0 + 9.0 * i;
        CAttribMap<double> p;
        p.SetAttrib("mass", Decimal15(mass + unit(rng)));
        p.SetAttrib("ind", Decimal15(index + unit(rng)));
        // The limits are whole numbers around index and need no rounding: for i = 1, index is
        // 1009, lind 1005 and rind 1014.
        p.SetAttrib("lind", index - 4);
        p.SetAttrib("rind", index + 5);
        p.SetAttrib("absi", Decimal15(1e4 * unit(rng)));
        p.SetAttrib("reli", Decimal15(unit(rng)));
        p.SetAttrib("area", Decimal15(1e6 * unit(rng)));
        p.SetAttrib("reso", Decimal15(8000 + 4000 * unit(rng)));
        p.SetAttrib("s2n", Decimal15(1e-7 * unit(rng)));
        p.SetAttrib("noise", Decimal15(-3.0 * unit(rng)));
        p.SetAttrib("chisq", Decimal15(1e12 * unit(rng)));
        p.SetAttrib("goodn", Decimal15(unit(rng)));
        p.SetAttrib("ly", 0.0);
        // Values near 1e-300 check that very small exponents survive the text form.
        p.SetAttrib("ry", Decimal15(unit(rng) * 1e-300));
        // Both keys are written as integers, so only whole values such as these, 0 to 6 and 0 to
        // 2, can read back equal.
        p.SetAttrib("meth", static_cast<double>(i % 7));
        p.SetAttrib("type", static_cast<double>(i % 3));
        peaks.push_back(p);
    }
    return peaks;
}

TEST_F(XMLPeakListTest, TenThousandPeaksReadBackEqual) {
    const std::vector<CAttribMap<double>> peaks = SyntheticPeaks(10000);
    {
        CXMLPeakList list(eXML_WRITE);
        list.SetFileName(Path());
        list.SetDateTime("2024-01-02 03:04:05");
        list.SetCreator("synthetic");
        list.SetNumberOfSummedSpectra(1000);
        EXPECT_TRUE(list.SetAllPeaks(peaks));
        list.Flush();
    }
    CXMLPeakList list(eXML_READ);
    list.SetFileName(Path());
    int count = 0;
    list.GetNumberOfPeaks(count);
    EXPECT_EQ(10000, count);
    std::vector<CAttribMap<double>> read;
    list.GetAllPeaks(read);
    // Stops the test on a size mismatch, because the loop below indexes both vectors; it also
    // requires the peaks to keep their order.
    ASSERT_EQ(peaks.size(), read.size());
    for (size_t i = 0; i < peaks.size(); ++i)
        ASSERT_EQ(peaks[i], read[i]) << "peak " << i;
    int shots = 0;
    EXPECT_TRUE(list.GetNumberOfSummedSpectra(shots));
    EXPECT_EQ(1000, shots);
}

} // namespace
