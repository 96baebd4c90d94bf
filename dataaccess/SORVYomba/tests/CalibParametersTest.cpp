/*
 * Checks the conversion between named text parameters and calibration constants in both
 * directions. The loading tests hand a map of names to padded text to the Get functions and
 * compare the numbers that come out. The storing tests push values through a small writer around a
 * parameter table, then read them back as text or through a saved file. Each test builds its own
 * writer, because stored values stay in the writer's table for as long as it lives. The files
 * written by the round-trip tests go into a temporary directory.
 */
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaDataHelper.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "dataaccess/yombaioSource/KorvanePar.h"
#include "dataaccess/yombaioSource/KorvaneParTables.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include "toolbox/calibration/CalibrationText.h"

#include <gtest/gtest.h>

#include <sstream>

#include <memory>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
using VEXA::QUOR::CCalibrator;
using VEXA::QUOR::CTOFCalibrationConstants;
using VEXA::QUOR::CWQHData;
namespace fs = platform::fs;

namespace {

using Map = CYombaUtil::ParameterMap;

// Stands for the raw-data writer: its one parameter domain is a copy of a built-in table.
class TestWriter {
public:
    // The table is copied first and par is then pointed at that copy, so storing in one writer
    // leaves the built-in table and other writers untouched.
    explicit TestWriter(const CKorvaneParTable& builtIn = StandardParTable()) : table(builtIn) {
        par.SetPnamArray(&table);
    }
    // A copied writer would carry a par that was set up with the address of the other object's
    // table, so copying is ruled out.
    TestWriter(const TestWriter&) = delete;
    // CYombaUtil's storing functions reach the table through this method and StoreParA. Domain 1
    // is the one that exists here; another domain gives -1, the same result the tests expect for
    // an unknown name.
    int StoreParD(int domain, int index, const std::string& name, double value) {
        return domain == 1 ? par.SetNmDbl(name, value, index) : -1;
    }
    int StoreParA(int domain, int index, const std::string& name, const std::string& text) {
        return domain == 1 ? par.SetNmAscii(name, text, index) : -1;
    }
    // Gives one element as the text the table would write, so string parameters come back inside
    // angle brackets. An unknown name yields "<absent>" rather than an empty string, which keeps
    // it distinct from an empty value.
    std::string Value(const std::string& name, int index = 0) {
        SKorvaneParRecord* rec = par.getParDef(name);
        std::string out = "<absent>";
        if (rec != nullptr)
            par.parToJcmpAscii(*rec, index, out);
        return out;
    }
    // Declared ahead of par because members are destroyed in reverse order: the table outlives the
    // object that was given its address.
    CKorvaneParTable table;
    CKorvanePar par;
};

TEST(CalibParametersTest, TOFConstantsFromTheFiveKeys) {
    // The keys don't follow the order of the constants: DELAY and DW give the delay and time base,
    // ML2 gives c0, ML1 gives c1 and ML3 gives c2. The blanks around the numbers must not disturb
    // the parsing.
    const Map map{
        {"DELAY", " 100 "}, {"DW", " 0.5 "}, {"ML2", " 1.25 "}, {"ML1", " 2e6 "}, {"ML3", " -3 "}};
    double d = 0, tb = 0, c0 = 0, c1 = 0, c2 = 0;
    EXPECT_TRUE(CYombaUtil::GetTOFCalib(d, tb, c0, c1, c2, map, 3));
    EXPECT_EQ(std::vector<double>({d, tb, c0, c1, c2}),
              std::vector<double>({100, 0.5, 1.25, 2e6, -3}));

    // Two kinds of failure at once: ML3 is present but not a number, and DW is missing. The 9s set
    // below are markers showing that the outputs for both keys are left as they were when the call
    // returns false.
    Map partial = map;
    partial["ML3"] = " x ";
    partial.erase("DW");
    tb = 9;
    c2 = 9;
    EXPECT_FALSE(CYombaUtil::GetTOFCalib(d, tb, c0, c1, c2, partial, 3));
    EXPECT_EQ(tb, 9);
    EXPECT_EQ(c2, 9);
}

TEST(CalibParametersTest, LinearAxisFromFirstAndLastMass) {
    // The offset is ML1 and the slope is (ML2 - ML1) / (points - 1). With 11 points from 100 to
    // 200 that is 100 / 10 = 10.
    double offset = 0, slope = 0;
    EXPECT_TRUE(CYombaUtil::GetLinearCalib(
        offset, slope, Map{{"TD", " 11 "}, {"ML1", " 100 "}, {"ML2", " 200 "}}, 3));
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(slope, 10);
    // Processed spectra count "SI".
    EXPECT_TRUE(CYombaUtil::GetLinearCalib(offset, slope,
                                           Map{{"SI", " 5 "}, {"ML1", " 0 "}, {"ML2", " 8 "}}, 4));
    // Five points from 0 to 8 have four steps, so the slope is 8 / 4 = 2. The last argument picks
    // the count: 3 reads "TD" and 4 reads "SI".
    EXPECT_EQ(slope, 2);
    // One point has no step: no division by zero.
    EXPECT_TRUE(CYombaUtil::GetLinearCalib(
        offset, slope, Map{{"TD", " 1 "}, {"ML1", " 50 "}, {"ML2", " 50 "}}, 3));
    EXPECT_EQ(offset, 50);
    EXPECT_EQ(slope, 0);
    // A missing ML2 is reported by the return value, unlike the missing point count below, which
    // throws.
    EXPECT_FALSE(CYombaUtil::GetLinearCalib(offset, slope, Map{{"TD", " 3 "}, {"ML1", " 1 "}}, 3));

    // The map holds "TD" but the call asks for processed data, so there is no fallback from "SI"
    // to "TD". The exception's text is the bare name of the missing key.
    try {
        CYombaUtil::GetLinearCalib(offset, slope, Map{{"TD", " 3 "}, {"ML1", " 1 "}}, 4);
        FAIL() << "no fault";
    } catch (const CSORVNotFoundException& e) {
        EXPECT_EQ(e.GetID(), eFAULT_NOT_FOUND);
        EXPECT_STREQ(e.what(), "SI");
    }
}

TEST(CalibParametersTest, ICRConstants) {
    // Here the constants run the other way from TOF: ML3 gives c0, ML2 gives c1 and ML1 gives c2.
    // Mixing up the two orders would still parse but would give wrong masses.
    Map map{{"TD", " 64 "},   {"DM", " 2 "},    {"Calmet", " 4 "}, {"FR_low", " 10 "},
            {"SW_h", " 90 "}, {"ML3", " 0.1 "}, {"ML2", " 0.2 "},  {"ML1", " 0.3 "}};
    int points = 0, method = 0, mode = 0;
    bool otherRoot = false;
    double start = 0, span = 0, c0 = 0, c1 = 0, c2 = 0;
    EXPECT_TRUE(
        CYombaUtil::GetICRCalib(points, method, mode, otherRoot, start, span, c0, c1, c2, map, 3));
    EXPECT_EQ(points, 64);
    EXPECT_EQ(method, 4);
    EXPECT_EQ(mode, 2); // "DM" stands in for a missing "MODE"
    // With no "TILT" in the map the other root is chosen; the "no" set further down switches it
    // off.
    EXPECT_TRUE(otherRoot);
    EXPECT_EQ(std::vector<double>({start, span, c0, c1, c2}),
              std::vector<double>({10, 90, 0.1, 0.2, 0.3}));
    // "DM" is still in the map with the value 2, so a result of 1 shows that "MODE" takes
    // precedence.
    map["MODE"] = " 1 ";
    map["TILT"] = " no ";
    EXPECT_TRUE(
        CYombaUtil::GetICRCalib(points, method, mode, otherRoot, start, span, c0, c1, c2, map, 3));
    EXPECT_EQ(mode, 1);
    EXPECT_FALSE(otherRoot);
    // With neither "MODE" nor "DM" left there is no mode to use and the whole call fails.
    map.erase("MODE");
    map.erase("DM");
    EXPECT_FALSE(
        CYombaUtil::GetICRCalib(points, method, mode, otherRoot, start, span, c0, c1, c2, map, 3));
}

TEST(CalibParametersTest, OrdersFromAFileAreBounded) {
    // An array value is an index range in parentheses followed by its elements, and the elements
    // may start on a new line. Three coefficients are given for order 4, which needs five, so two
    // zeros are appended.
    Map wqh{{"WQHal", " (0..2) \n1 2 3 "}, {"WQHlOrd", " 4 "},   {"Wqhgc2", " 0.5 "},
            {"Wqhgc0", " 0.25 "},          {"WQHlBLo", " 100 "}, {"WQHlBHi", " 4000 "},
            {"WQHlUse", " yes "}};
    boost::shared_ptr<CWQHData> data;
    ASSERT_TRUE(CYombaUtil::GetWQHData(data, wqh));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->vCoeff, (std::vector<double>{1, 2, 3, 0, 0})); // padded to the order
    EXPECT_EQ(data->Order, 4u);
    EXPECT_EQ(data->minMass, 100);
    EXPECT_TRUE(data->bUse);

    // The coefficient vector is filled up to order + 1 entries, so an order of 2000000000 taken
    // straight from a file would ask for about 16 GB of doubles. Zero and negative orders are
    // refused too, and the pointer stays empty in each case.
    for (const char* order : {" 0 ", " -1 ", " 2000000000 "}) {
        SCOPED_TRACE(order);
        wqh["WQHlOrd"] = order;
        boost::shared_ptr<CWQHData> none;
        EXPECT_FALSE(CYombaUtil::GetWQHData(none, wqh));
        EXPECT_FALSE(none);
    }

    // The coefficient lists and OCPOrd are kept plausible so that SPCOrd alone makes the call
    // fail, first as far too large and then as zero.
    Map zolt{{"PSDSPC", " (0..1) 1 2 "},
             {"PSDOCP", " (0..1) 3 4 "},
             {"SPCOrd", " 2000000000 "},
             {"OCPOrd", " 1 "},
             {"CalPrnt", " 1000 "}};
    boost::shared_ptr<VEXA::QUOR::CCalibrationConstants> constants;
    EXPECT_FALSE(CYombaUtil::GetZOLTCalib(constants, 20, 10, 1000, 0, 100, zolt));
    zolt["SPCOrd"] = " 0 ";
    EXPECT_FALSE(CYombaUtil::GetZOLTCalib(constants, 20, 10, 1000, 0, 100, zolt));
    EXPECT_FALSE(constants);
}

// ---- storing into a writer ----

TEST(ParameterStoreTest, InsertStringTakesOnlyTheListHeaderForAList) {
    TestWriter writer;
    // The text contains "..", but it is a string in angle brackets and not an index range, so it
    // must be stored whole as one value.
    EXPECT_EQ(CYombaUtil::InsertString(writer, "ACQMETH", " <..\\methods\\x.m> "), 0);
    EXPECT_EQ(writer.Value("ACQMETH"), "<..\\methods\\x.m>");
    // Even a complete index range is plain text when it stands inside a bracketed string.
    EXPECT_EQ(CYombaUtil::InsertString(writer, "CMT1", " <a (0..2) b> "), 0);
    EXPECT_EQ(writer.Value("CMT1"), "<a (0..2) b>");
    // The suffix k multiplies by 1024, so 16k is stored as 16 * 1024 = 16384.
    EXPECT_EQ(CYombaUtil::InsertString(writer, "TD", " 16k "), 0);
    EXPECT_EQ(writer.Value("TD"), "16384");
    EXPECT_EQ(CYombaUtil::InsertString(writer, "WQHal", " (0..2) \n1.5 2.5 3.5 "), 0);
    EXPECT_EQ(writer.Value("WQHal", 2), "3.5");
    // A failing store is reported: the element past the array's end, a name not there.
    EXPECT_LT(CYombaUtil::InsertString(writer, "Aoffs", " (0..6) 1 2 3 4 5 6 7 "), 0);
    // Aoffs holds six elements and seven were offered. The sixth was stored before the seventh
    // failed, so a failing list leaves its earlier elements changed in the table.
    EXPECT_EQ(writer.Value("Aoffs", 5), "6");
    EXPECT_EQ(CYombaUtil::InsertString(writer, "NOSUCH", " 1 "), -1);

    // The header must be the entire text with a number on both sides of the dots; an open upper
    // bound or one trailing character disqualifies it.
    EXPECT_TRUE(CYombaUtil::IsArrayHeader("(0..15)"));
    EXPECT_FALSE(CYombaUtil::IsArrayHeader("(0..)"));
    EXPECT_FALSE(CYombaUtil::IsArrayHeader("<..\\x>"));
    EXPECT_FALSE(CYombaUtil::IsArrayHeader("(0..1)x"));
}

TEST(ParameterStoreTest, TypedValues) {
    TestWriter writer;
    // Each call below gives a different C++ type, and the type held by the CAny decides how the
    // value is stored: a bool becomes yes or no, for instance.
    CYombaUtil::ConvertToYMParameter(writer, "ZOLTON", CAny(true));
    EXPECT_EQ(writer.Value("ZOLTON"), "yes");
    CYombaUtil::ConvertToYMParameter(writer, "TD", CAny(2048));
    EXPECT_EQ(writer.Value("TD"), "2048");
    // 0.25 is exact in single precision, so widening it to double adds no stray digits to the
    // text.
    CAny single;
    single.SetValue(0.25f);
    CYombaUtil::ConvertToYMParameter(writer, "DW", single);
    EXPECT_EQ(writer.Value("DW"), "0.25");
    // An enum value is stored by its number, and the label is dropped. The vector of pairs below
    // works the same way, so its second element is stored as 4.
    CYombaUtil::ConvertToYMParameter(writer, "SPType", CAny(EnumValue(3, "zolt")));
    EXPECT_EQ(writer.Value("SPType"), "3");
    CYombaUtil::ConvertToYMParameter(writer, "CMT1", CAny("a comment"));
    EXPECT_EQ(writer.Value("CMT1"), "<a comment>");
    CYombaUtil::ConvertToYMParameter(writer, "WQHal", CAny(std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(writer.Value("WQHal", 1), "2.5");
    CAny pairs;
    pairs.SetValue(std::vector<EnumValue>{{1, "a"}, {4, "b"}});
    CYombaUtil::ConvertToYMParameter(writer, "Aoffs", pairs);
    EXPECT_EQ(writer.Value("Aoffs", 1), "4");

    // Turns the outcome into a number: the ID of the exception, or 0 if the call succeeded. A
    // missing exception therefore shows up as a plain mismatch.
    auto fault = [&writer](const std::string& name, const CAny& value) {
        try {
            CYombaUtil::ConvertToYMParameter(writer, name, value);
        } catch (const CFileWriteException& e) {
            return static_cast<int>(e.GetID());
        } catch (const CSORVBaseException& e) {
            return static_cast<int>(e.GetID());
        }
        return 0;
    };
    // This value has a type but is marked invalid, which gives 18. An empty CAny and a vector of
    // bools have no storable type and give 3.
    CAny notSet;
    notSet.SetValue(5);
    notSet.Invalidate();
    EXPECT_EQ(fault("TD", notSet), 18);
    CAny bools;
    bools.SetValue(std::vector<bool>{true});
    EXPECT_EQ(fault("TD", bools), 3);
    EXPECT_EQ(fault("TD", CAny()), 3);
    // 113 reports that the writer refused the value: here because the name is unknown, and below
    // because the seventh element doesn't fit the six of Aoffs.
    EXPECT_EQ(fault("NOSUCH", CAny(1)), 113);
    EXPECT_EQ(fault("Aoffs", CAny(std::vector<int>(7, 1))), 113);
}

TEST(ParameterStoreTest, TOFConstantsAndHighPrecisionDataReadBack) {
    suite::test::TempDir dir;
    TestWriter writer;
    CTOFCalibrationConstants tof;
    tof.m_delay = 12000;
    tof.m_timebase = 0.5;
    tof.c0 = 0.001;
    tof.c1 = 1234.5;
    tof.c2 = -0.25;
    EXPECT_TRUE(CYombaUtil::SetTOFConstants(writer, tof));

    // A calibrator given one coefficient keeps two after SetWQHData while its order still
    // says 0; the parameters written must still read back.
    VEXA::QUOR::CLinearCalibrationConstants linear;
    linear.c0 = 100;
    linear.c1 = 0.5;
    CCalibrator calibrator(linear);
    calibrator.SetWQHData(CWQHData({0.002}, 0.5, 0.25, 100, 4000, true));
    // The calibrator hands out a plain pointer that the caller must delete, so it is put into a
    // unique_ptr at once.
    std::unique_ptr<CWQHData> held(calibrator.GetWQHData());
    ASSERT_TRUE(held);
    ASSERT_EQ(held->vCoeff.size(), 2u);
    ASSERT_EQ(held->Order, 0u);
    EXPECT_TRUE(CYombaUtil::SetWQHParameters(writer, *held));

    // Saving with true as the last argument also leaves a file whose name has an "s" appended, and
    // that is the one read back.
    const std::string path = dir / "acqu";
    ASSERT_GT(writer.par.Savepar(path, "$ACQU", true), 0);
    Map map;
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, path + "s"));
    double d = 0, tb = 0, c0 = 0, c1 = 0, c2 = 0;
    ASSERT_TRUE(CYombaUtil::GetTOFCalib(d, tb, c0, c1, c2, map, 3));
    EXPECT_EQ(std::vector<double>({d, tb, c0, c1, c2}),
              std::vector<double>({12000, 0.5, 0.001, 1234.5, -0.25}));
    boost::shared_ptr<CWQHData> back;
    ASSERT_TRUE(CYombaUtil::GetWQHData(back, map));
    EXPECT_EQ(back->vCoeff, held->vCoeff);
    // Two coefficients must come back with order 1, not the 0 held in memory. Otherwise GetWQHData
    // would reject its own writer's output, since it refuses order 0.
    EXPECT_EQ(back->Order + 1, back->vCoeff.size());
    EXPECT_EQ(std::vector<double>({back->c2, back->c0, back->minMass, back->maxMass}),
              std::vector<double>({0.5, 0.25, 100, 4000}));
    EXPECT_TRUE(back->bUse);

    // The PSD table has no high-precision records.
    TestWriter psd(PsdParTable());
    EXPECT_FALSE(CYombaUtil::SetWQHParameters(psd, *held));
}

TEST(ParameterStoreTest, AFileReadAndStoredAgainIsWrittenTheSame) {
    suite::test::TempDir dir;
    TestWriter first;
    // These values are easy to damage in a round trip: a path with a blank, two adjacent blanks, a
    // negative number, and 1/3, which needs its full precision.
    ASSERT_EQ(first.StoreParA(1, 0, "ACQMETH", "..\\methods\\run 1.m"), 0);
    ASSERT_EQ(first.StoreParA(1, 0, "CMT1", "two  blanks"), 0);
    ASSERT_EQ(first.StoreParD(1, 0, "DELAY", -17), 0);
    ASSERT_EQ(first.StoreParD(1, 3, "WQHal", 1.0 / 3.0), 0);
    ASSERT_EQ(first.StoreParD(1, 0, "Flatlin", 1), 0);
    // Savepar writes the records of one group per call, so both groups are saved and then gathered
    // into a single map before being stored again.
    ASSERT_GT(first.par.Savepar(dir / "acqu", "$ACQU", false), 0);
    ASSERT_GT(first.par.Savepar(dir / "proc", "$PROC", false), 0);

    Map map;
    // The files were saved in lower case and are asked for in capitals, so finding them must not
    // depend on case.
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, dir / "ACQU"));
    ASSERT_TRUE(CYombaUtil::ReadParameter(map, dir / "PROC"));
    TestWriter second;
    for (const auto& [name, value] : map)
        ASSERT_EQ(CYombaUtil::InsertString(second, name, value), 0) << name;
    ASSERT_GT(second.par.Savepar(dir / "acqu2", "$ACQU", false), 0);
    ASSERT_GT(second.par.Savepar(dir / "proc2", "$PROC", false), 0);
    // The comparison is on the whole file text, so a change in order, spacing or number format
    // fails as well as a changed value.
    for (const char* name : {"acqu", "proc"}) {
        std::string a, b;
        ASSERT_TRUE(fs::ReadFile(dir / name, a));
        ASSERT_TRUE(fs::ReadFile(dir / (std::string(name) + "2"), b));
        EXPECT_EQ(a, b) << name;
    }
}

TEST(CalibParametersTest, CalibratorsAreStoredAsTextAndSingleParameters) {
    using VEXA::QUOR::CCalibrator;
    using VEXA::QUOR::CLinearCalibrationConstants;
    TestWriter writer;
    EXPECT_FALSE(CYombaUtil::PersistCalibrator(writer, nullptr));

    CCalibrator tof(1);
    CTOFCalibrationConstants constants;
    constants.m_delay = 100;
    constants.m_timebase = 0.5;
    constants.c0 = 1.25;
    constants.c1 = 2e6;
    constants.c2 = -3e-6;
    tof.SetCalibConstants(constants);
    ASSERT_TRUE(CYombaUtil::SetTOFCalib(writer, &tof));
    EXPECT_EQ("100", writer.Value("DELAY"));
    std::string text = writer.Value("QUORCal");
    // The stored string is enclosed in angle brackets that are cut off before parsing. The length
    // check comes first because size() - 2 would wrap around on a shorter text.
    ASSERT_GE(text.size(), 2u);
    // The stored text reads back as an equal calibrator.
    std::istringstream in(text.substr(1, text.size() - 2));
    // Built with a different argument from tof, so equality can come only from what is read out of
    // the text.
    CCalibrator back(4);
    in >> back;
    EXPECT_TRUE(back == tof);
    // A TOF writer refuses other constants.
    CCalibrator linear(4);
    CLinearCalibrationConstants line;
    line.c0 = 1000;
    line.c1 = 0.5;
    linear.SetCalibConstants(line);
    // The calibrator's constants are linear, and each of these three functions accepts only its
    // own kind, reporting the mismatch with false.
    EXPECT_FALSE(CYombaUtil::SetTOFCalib(writer, &linear));
    EXPECT_FALSE(CYombaUtil::SetZOLTCalib(writer, &linear));
    EXPECT_FALSE(CYombaUtil::SetVrekCalib(writer, &linear));

    TestWriter lin;
    // ML1 is the mass at the first point and ML2 the one at the last: 1000 + 0.5 * (11 - 1) =
    // 1005.
    ASSERT_TRUE(CYombaUtil::SetLinearCalib(lin, &linear, 11));
    EXPECT_EQ("1000", lin.Value("ML1"));
    EXPECT_EQ("1005", lin.Value("ML2"));                       // the mass of the last of 11 points
    EXPECT_TRUE(CYombaUtil::SetLinearCalib(lin, &linear, -1)); // logs a warning, stores the text
}

} // namespace
