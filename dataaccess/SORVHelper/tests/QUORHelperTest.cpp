/*
 * Checks how CQUORHelper turns TOF calibration constants into PSD or VREK constants, with the data
 * taken from a text file, an XML file or the arguments. Most tests start from the constants made
 * by TOF(), hand the shared pointer to a builder and look at two things: the result, and whether
 * the pointer now refers to a new object. On refusal the caller's pointer must stay as it was. The
 * calibration files are built as strings and written to a temporary directory.
 */
#include "dataaccess/SORVHelper/QUORHelper.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVHelper/XMLZOLTCalib.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::QUOR;
namespace fs = platform::fs;

namespace {

using Ptr = CQUORHelper::ConstantsPtr;

// The values are easy to recognise, so a later check for c1 == 1234.0 shows that these very
// constants were carried into the PSD or VREK object.
Ptr TOF() {
    auto* tof = new CTOFCalibrationConstants();
    tof->m_delay = 12.5;
    tof->m_timebase = 2.0;
    tof->c0 = 0.25;
    tof->c1 = 1234.0;
    tof->c2 = 0.5;
    return Ptr(tof);
}

// The mode-1 data of PSD constants.
struct Mode1 {
    CTOFCalibrationConstants tof;
    std::vector<double> coefficients;
    double uReference = 0, uSegment = 0, mParent = 0;
    int first = 0, last = 0;
};

// A gtest ASSERT cannot stand in a function that returns a value, so a wrong type is recorded with
// EXPECT and the if then skips the call. The caller gets zeros and empty coefficients in that
// case.
Mode1 DataOf(const Ptr& constants) {
    Mode1 d;
    const auto* psd = dynamic_cast<const CPSDCalibrationConstants*>(constants.get());
    EXPECT_NE(nullptr, psd);
    if (psd)
        psd->Get_Data(d.tof, d.coefficients, d.uReference, d.uSegment, d.mParent, d.first, d.last);
    return d;
}

// The tests rely on this layout: a word and the full voltage, then records made of a count, that
// many coefficients, two further numbers and the segment voltage. In the second record 3 announces
// 1.1 1.2 1.3, then come 1.5 and 7, and 15000.0 is the segment voltage. The third record has the
// same voltage, so a search for 15000.0 shows which one wins.
const char* const kThreeSegments = "PSDCAL 20000.0\n"
                                   "3 0.1 0.2 0.3 1.5 7 18000.0\n"
                                   "3 1.1 1.2 1.3 1.5 7 15000.0\n"
                                   "2 2.1 2.2 1.5 7 15000.0\n";

// An empty voltage drops the URefFull element altogether. The default has blanks around its
// number, and the element Other stands between the known ones, so loading must cope with both.
std::string ZoltXml(const std::string& spc, const std::string& ocp,
                    const std::string& voltage = "<URefFull> 20000.0 </URefFull>") {
    return "<?xml version=\"1.0\"?>\r\n<ZOLTCalib>\r\n" + voltage +
           "<ZOLTCalibrationParentMass>1500.5</ZOLTCalibrationParentMass>\r\n"
           "<Other>ignored</Other>"
           "<ZOLTCalibrationConstants>\r\n<SPCCalibrationConstants>" +
           spc + "</SPCCalibrationConstants>\r\n<OCPCalibrationConstants>" + ocp +
           "</OCPCalibrationConstants>\r\n</ZOLTCalibrationConstants>\r\n</ZOLTCalib>\r\n";
}

std::string Group(const std::string& prefix, const std::vector<int>& order,
                  const std::string& first = "") {
    std::string text;
    // Elements come out in the sequence of order, while name and value follow the index: {1, 0}
    // gives constant 1 with 2.5 before constant 0 with 1.5. The text in first goes to index 0,
    // wherever that stands.
    for (int i : order) {
        const std::string name = prefix + "CalibrationConstant" + std::to_string(i);
        const std::string value = i == 0 && !first.empty() ? first : std::to_string(i + 1) + ".5";
        text += "<" + name + ">" + value + "</" + name + ">";
    }
    return text;
}

class QUORHelperTest : public ::testing::Test {
protected:
    // Loops write to the same name again, so they depend on WriteFile replacing the earlier
    // content.
    std::string File(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        EXPECT_TRUE(fs::WriteFile(path, bytes));
        return path;
    }

    suite::test::TempDir dir;
};

TEST_F(QUORHelperTest, PSDFileFullVoltageMustMatchWithinTheThreshold) {
    // A gap of 0.009 to the file's 20000.0 is accepted on either side and a gap of 0.01 is already
    // refused. The segment voltage matches exactly throughout, so the full voltage alone decides.
    const struct {
        double wanted;
        bool accepted;
    } cases[] = {{20000.0, true},   {20000.009, true}, {19999.991, true},
                 {20000.01, false}, {19999.99, false}, {20100.0, false}};
    const std::string path = File("calib.psd", kThreeSegments);
    for (const auto& c : cases) {
        Ptr constants = TOF();
        // A second owner of the same object. It keeps the old constants alive, so a new object
        // cannot turn up at the same address and look unchanged in the comparison.
        const Ptr before = constants;
        EXPECT_EQ(c.accepted,
                  CQUORHelper::GetZOLTCalib(constants, path, c.wanted, 15000.0, 1500.0, 0, 4095))
            << c.wanted;
        EXPECT_EQ(c.accepted, constants != before) << "replaced only on success";
    }
}

TEST_F(QUORHelperTest, PSDFileUsesTheFirstMatchingSegment) {
    const std::string path = File("CALIB.Psd", kThreeSegments);
    Ptr constants = TOF();
    // 15000.005 is 0.005 away from the second record and within the tolerance, while the first
    // record's 18000.0 is passed over. The mixed case of the extension must not matter.
    ASSERT_TRUE(CQUORHelper::GetZOLTCalib(constants, path, 20000.0, 15000.005, 1500.0, 3, 4000));
    ASSERT_EQ(CCalibrationConstants::PSD, constants->GetClassID());
    const Mode1 d = DataOf(constants);
    EXPECT_EQ((std::vector<double>{1.1, 1.2, 1.3}), d.coefficients)
        << "the second record matched; the third, also matching, is not read";
    EXPECT_EQ(20000.0, d.uReference) << "the wanted voltages are kept, not the file's";
    EXPECT_EQ(15000.005, d.uSegment);
    EXPECT_EQ(1500.0, d.mParent);
    EXPECT_EQ(3, d.first);
    EXPECT_EQ(4000, d.last);
    EXPECT_EQ(1234.0, d.tof.c1);
    EXPECT_EQ(12.5, d.tof.m_delay);
    EXPECT_EQ(CPSDCalibrationConstants::PSD_MODE_PSD,
              dynamic_cast<CPSDCalibrationConstants&>(*constants).Get_PSDMode());

    // A last record that ends the file without a line end still counts.
    Ptr last = TOF();
    // Read as word x, full voltage 20000, count 1, coefficient 9.5, two zeros and segment voltage
    // 12000. With everything on one line it also shows that line breaks are plain white space
    // here.
    ASSERT_TRUE(CQUORHelper::GetZOLTCalib(last, File("end.PSD", "x 20000 1 9.5 0 0 12000"), 20000.0,
                                          12000.0, 1500.0, 0, 1));
    EXPECT_EQ(std::vector<double>{9.5}, DataOf(last).coefficients);
}

TEST_F(QUORHelperTest, PSDFileWithoutAMatchingSegmentAnswersFalse) {
    // In the third text a record for 15000.0 does exist, but the word end comes before it and
    // stops the reading. These texts give false and not an exception, unlike the impossible counts
    // in the next test.
    const std::string files[] = {
        "PSDCAL 20000.0\n3 0.1 0.2 0.3 1.5 7 18000.0\n",  // no record of that voltage
        "PSDCAL 20000.0\n3 0.1 word 0.3 1.5 7 15000.0\n", // a word ends the record loop
        "PSDCAL 20000.0\n3 0.1 0.2 0.3 1.5 7 18000.0\nend 3 0 0 0 0 0 15000.0\n",
        "PSDCAL 20000.0\n3 0.1 0.2\n", // cut off inside a record
        "PSDCAL 20000.0",              // nothing after the voltage
        "",
    };
    for (const std::string& bytes : files) {
        Ptr constants = TOF();
        const Ptr before = constants;
        EXPECT_FALSE(CQUORHelper::GetZOLTCalib(constants, File("c.PSD", bytes), 20000.0, 15000.0,
                                               1500.0, 0, 10))
            << bytes;
        EXPECT_EQ(before, constants);
    }
}

TEST_F(QUORHelperTest, PSDFileWithAnImpossibleRecordCountIsARefusedRead) {
    // The first record is valid but for 18000.0, so the reader goes on and meets the bad count in
    // the second. Forty numbers with a separator each would need about 80 characters, while the
    // whole file has fewer than 60, so even this modest count cannot be true.
    for (const char* count : {"-1", "2000000000", "40"}) {
        const std::string path =
            File("c.PSD", std::string("PSDCAL 20000.0\n1 0.5 1.5 7 18000.0\n") + count +
                              " 1 2 3 1.5 7 15000.0\n");
        Ptr constants = TOF();
        const Ptr before = constants;
        try {
            CQUORHelper::GetZOLTCalib(constants, path, 20000.0, 15000.0, 1500.0, 0, 10);
            ADD_FAILURE() << count << ": nothing raised";
        } catch (const CFileReadException& e) {
            EXPECT_EQ(eFAULT_FILE_READ, e.GetID()) << count;
            EXPECT_EQ(path, e.GetFileName());
            EXPECT_EQ("SORV/SORVHelper/QUORHelper", e.GetExcepSourceFileName());
        }
        EXPECT_EQ(before, constants);
    }
    // A count the file can hold is read as usual.
    Ptr constants = TOF();
    EXPECT_FALSE(CQUORHelper::GetZOLTCalib(
        constants, File("ok.PSD", "PSDCAL 20000.0\n6 1 2 3 1.5 7 15000.0\n"), 20000.0, 15000.0,
        1500.0, 0, 10))
        << "the six coefficients run into the voltage fields, which then cannot be read";
}

// The file and voltages used here succeed with TOF constants, so the content of the pointer is
// what causes the refusal. The built objects carry the TOF constants inside them, and neither an
// empty pointer nor linear constants can supply those.
TEST_F(QUORHelperTest, BuildersNeedTOFConstants) {
    const std::string path = File("calib.psd", kThreeSegments);
    Ptr empty;
    EXPECT_FALSE(CQUORHelper::GetZOLTCalib(empty, path, 20000.0, 15000.0, 1500.0, 0, 1));
    EXPECT_FALSE(empty);
    Ptr linear(new CLinearCalibrationConstants());
    const Ptr before = linear;
    EXPECT_FALSE(CQUORHelper::GetZOLTCalib(linear, path, 20000.0, 15000.0, 1500.0, 0, 1));
    EXPECT_FALSE(CQUORHelper::InitPSDCalibConst(linear, 20000.0, 15000.0, 1500.0, 0, 1));
    EXPECT_FALSE(CQUORHelper::GetVrekCalib(linear, 1500.0, 0.1, {1, 2}, 1400.0, 0, 2000, 0, 1));
    EXPECT_EQ(before, linear);
    // The file must be a regular file whatever its name says.
    Ptr constants = TOF();
    EXPECT_FALSE(
        CQUORHelper::GetZOLTCalib(constants, dir / "missing.psd", 20000.0, 15000.0, 1500.0, 0, 1));
    EXPECT_FALSE(CQUORHelper::GetZOLTCalib(constants, dir.path(), 20000.0, 15000.0, 1500.0, 0, 1));
}

TEST_F(QUORHelperTest, ModeThreeAndVrekConstantsCarryTheirValues) {
    Ptr psd = TOF();
    // No file is involved: the values come straight from the arguments, and the mode is
    // PSD_MODE_SCALING, not the PSD_MODE_PSD that a text file yields.
    ASSERT_TRUE(CQUORHelper::InitPSDCalibConst(psd, 20000.0, 15000.0, 1500.0, 2, 99));
    auto& p = dynamic_cast<CPSDCalibrationConstants&>(*psd);
    EXPECT_EQ(CPSDCalibrationConstants::PSD_MODE_SCALING, p.Get_PSDMode());
    EXPECT_EQ(15000.0, p.m_uSegment);
    EXPECT_EQ(1234.0, p.m_tofConstants.c1);

    Ptr vrek = TOF();
    // The arguments have distinct values, so two that were swapped inside the builder would show
    // up, such as the parent mass 1500.0 and the calibration's parent mass 1400.0.
    ASSERT_TRUE(
        CQUORHelper::GetVrekCalib(vrek, 1500.0, 0.25, {1.0, 2.0, 3.0}, 1400.0, 10.0, 1600.0, 5, 6));
    auto& v = dynamic_cast<CVREKCalibrationConstants&>(*vrek);
    EXPECT_EQ(1500.0, v.m_mParent);
    EXPECT_EQ(0.25, v.m_measTimeCorr);
    EXPECT_EQ((std::vector<double>{1.0, 2.0, 3.0}), v.m_calibCoefficients);
    EXPECT_EQ(1400.0, v.m_mCalParent);
    EXPECT_EQ(10.0, v.m_boundLo);
    EXPECT_EQ(1600.0, v.m_boundHi);
    EXPECT_EQ(5, v.m_rangeFirst);
    EXPECT_EQ(6, v.m_rangeLast);
    EXPECT_EQ(1234.0, v.m_tofConstants.c1);
}

TEST_F(QUORHelperTest, ZoltXmlReadsAllFourParts) {
    // The first OCP constant has an exponent of three digits, which must still be read as -7e-5.
    const std::string path = File("calib.xml", ZoltXml(Group("SPC", {0, 1, 2, 3, 4}),
                                                       Group("OCP", {0, 1, 2, 3, 4}, "-7e-005")));
    CXMLZOLTCalib calib;
    ASSERT_TRUE(calib.LoadZOLTCalibFile(path));
    double value = 0;
    EXPECT_TRUE(calib.GetFullReflectorVoltage(value));
    EXPECT_EQ(20000.0, value);
    EXPECT_TRUE(calib.GetCalibParentMass(value));
    EXPECT_EQ(1500.5, value);
    std::vector<double> spc, ocp;
    EXPECT_TRUE(calib.GetSPCCalibConstants(spc));
    EXPECT_EQ((std::vector<double>{1.5, 2.5, 3.5, 4.5, 5.5}), spc);
    EXPECT_TRUE(calib.GetOCPCalibConstants(ocp));
    EXPECT_EQ((std::vector<double>{-7e-5, 2.5, 3.5, 4.5, 5.5}), ocp);

    Ptr constants = TOF();
    // The wanted 20000.005 lies within the tolerance of the file's 20000.0 and is what the
    // constants keep. The wanted parent mass 1700.0 and the file's 1500.5 go to separate members
    // and must not be mixed up.
    ASSERT_TRUE(CQUORHelper::GetZOLTCalib(constants, path, 20000.005, 15000.0, 1700.0, 0, 4095));
    auto& psd = dynamic_cast<CPSDCalibrationConstants&>(*constants);
    EXPECT_EQ(CPSDCalibrationConstants::PSD_MODE_SPCOCP, psd.Get_PSDMode());
    EXPECT_EQ(spc, psd.m_spcCoefficients);
    EXPECT_EQ(ocp, psd.m_ocpCoefficients);
    EXPECT_EQ(1500.5, psd.m_mCalParent);
    EXPECT_EQ(1700.0, psd.m_mParent);
    EXPECT_EQ(20000.005, psd.m_uReference);

    Ptr far = TOF();
    EXPECT_FALSE(CQUORHelper::GetZOLTCalib(far, path, 20000.01, 15000.0, 1700.0, 0, 4095));
}

TEST_F(QUORHelperTest, ZoltXmlWithAGroupOutOfOrderOrShortDoesNotLoad) {
    // The order {1, 0, 2, 3, 4} still holds five constants, so it is the sequence that is refused.
    // The text 1.5x begins with a number, so a value must be numeric to its end.
    const struct {
        const char* what;
        std::string xml;
    } cases[] = {
        {"four SPC constants", ZoltXml(Group("SPC", {0, 1, 2, 3}), Group("OCP", {0, 1, 2, 3, 4}))},
        {"1 before 0", ZoltXml(Group("SPC", {1, 0, 2, 3, 4}), Group("OCP", {0, 1, 2, 3, 4}))},
        {"not a number",
         ZoltXml(Group("SPC", {0, 1, 2, 3, 4}), Group("OCP", {0, 1, 2, 3, 4}, "1.5x"))},
        {"no voltage", ZoltXml(Group("SPC", {0, 1, 2, 3, 4}), Group("OCP", {0, 1, 2, 3, 4}), "")},
        {"not well formed", ZoltXml(Group("SPC", {0, 1, 2, 3, 4}), "<OCPCalibrationConstant0>")},
    };
    for (const auto& c : cases) {
        const std::string path = File("calib.xml", c.xml);
        CXMLZOLTCalib calib;
        EXPECT_FALSE(calib.LoadZOLTCalibFile(path)) << c.what;
        Ptr constants = TOF();
        const Ptr before = constants;
        EXPECT_FALSE(CQUORHelper::GetZOLTCalib(constants, path, 20000.0, 15000.0, 1500.0, 0, 1))
            << c.what;
        EXPECT_EQ(before, constants) << c.what;
    }

    CXMLZOLTCalib calib;
    // The result is ignored, since this file lacks both the voltage and the OCP constants; what
    // matters is which getters still deliver afterwards.
    calib.LoadZOLTCalibFile(File("v.xml", ZoltXml(Group("SPC", {0, 1, 2, 3, 4}), "", "")));
    double voltage = 5.0;
    EXPECT_FALSE(calib.GetFullReflectorVoltage(voltage)) << "stays -1 without URefFull";
    EXPECT_EQ(5.0, voltage);
    std::vector<double> spc;
    EXPECT_TRUE(calib.GetSPCCalibConstants(spc)) << "the parts that were there are read";
    EXPECT_FALSE(calib.GetOCPCalibConstants(spc));
}

TEST_F(QUORHelperTest, ResetRebuildsPSDConstantsFromTheNewFile) {
    Ptr tof = TOF();
    const Ptr before = tof;
    // The path does not exist, yet nothing is raised: a pointer without PSD constants is passed
    // over before the file could matter.
    EXPECT_NO_THROW(CQUORHelper::ResetCalibConstants(tof, dir / "missing.psd"));
    EXPECT_EQ(before, tof) << "only PSD constants are reset";
    Ptr empty;
    EXPECT_NO_THROW(CQUORHelper::ResetCalibConstants(empty, dir / "missing.psd"));

    Ptr constants = TOF();
    ASSERT_TRUE(CQUORHelper::GetZOLTCalib(constants, File("a.psd", kThreeSegments), 20000.0,
                                          18000.0, 1500.0, 1, 2));
    ASSERT_EQ((std::vector<double>{0.1, 0.2, 0.3}), DataOf(constants).coefficients);

    const std::string other = File("b.psd", "NEW 20000\n2 5 6 0 0 18000\n");
    // Reset gets no voltages as arguments, so the lookup in the new file uses those stored in the
    // constants. For 20000 and 18000 the file gives count 2 and the coefficients 5 and 6, while
    // parent mass and range stay as they were.
    CQUORHelper::ResetCalibConstants(constants, other);
    const Mode1 d = DataOf(constants);
    EXPECT_EQ((std::vector<double>{5, 6}), d.coefficients);
    EXPECT_EQ(18000.0, d.uSegment);
    EXPECT_EQ(1500.0, d.mParent);
    EXPECT_EQ(1, d.first);
    EXPECT_EQ(2, d.last);
    EXPECT_EQ(1234.0, d.tof.c1) << "the TOF constants go along";

    const Ptr kept = constants;
    try {
        // The stored full voltage 20000.0 does not match 19000. GetZOLTCalib answers false to such
        // a file, whereas the reset raises an exception and must leave the old constants in use.
        CQUORHelper::ResetCalibConstants(constants, File("c.psd", "NEW 19000\n2 5 6 0 0 18000\n"));
        ADD_FAILURE() << "nothing raised";
    } catch (const CCalibrationException& e) {
        EXPECT_EQ(eFAULT_CALIB_NULL_POINTER, e.GetID());
        EXPECT_STREQ("no recalibration with psd constants", e.what());
        EXPECT_EQ(75, e.GetExcepSourceLine());
        EXPECT_EQ(-1, e.GetStrategyID());
        EXPECT_EQ(-1, e.GetQUORError());
    }
    EXPECT_EQ(kept, constants);
}

TEST(QUORHelperCheckTest, StrategiesSuitTheirCollectionKinds) {
    const eSPECTRUM_COLLECTION kinds[] = {eSC_NONE, eSC_TOF, eSC_ZOLT_SEGMENT, eSC_PSD,
                                          eSC_VREK, eSC_ICR, eSC_IONTRAP};
    // The loops also try the kinds that a row does not list, 10 strategies by 7 kinds, so a
    // strategy that accepts too much fails as well. Strategy 4 takes two kinds, and eSC_VREK is
    // accepted by both 4 and 7.
    const struct {
        int strategy;
        std::vector<eSPECTRUM_COLLECTION> accepted;
    } table[] = {
        {0, {}},
        {1, {eSC_TOF}},
        {2, {eSC_IONTRAP}},
        {3, {eSC_ICR}},
        {4, {eSC_PSD, eSC_VREK}},
        {5, {eSC_NONE}},
        {6, {eSC_ZOLT_SEGMENT}},
        {7, {eSC_VREK}},
        {8, {}},
        {9, {}},
    };
    for (const auto& row : table) {
        for (eSPECTRUM_COLLECTION kind : kinds) {
            const bool expected =
                std::find(row.accepted.begin(), row.accepted.end(), kind) != row.accepted.end();
            EXPECT_EQ(expected, CQUORHelper::CheckCalibratorType(row.strategy, kind))
                << row.strategy << " / " << kind;
        }
    }
}

} // namespace
