/*
 * Checks how calibration constants are turned into fixed decimal texts and saved as an XML file.
 * The main test loads a seed file, replaces its two groups of constants, saves, compares the bytes
 * with Expected and loads the result again, so writer and reader are held to the same form.
 * Further cases cover unset values, exponent notation and saves that must be refused. Numbers can
 * lose digits on writing, so the constants read back are compared with the texts and not with the
 * originals.
 */
#include "dataaccess/SORVHelper/DataHelper.h"
#include "dataaccess/SORVHelper/XMLZOLTCalib.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace VEXA::SORV;
namespace fs = platform::fs;

namespace {

TEST(DataHelperConvert, FixedTextsWithTheGivenDecimals) {
    // 123456789.125 lies exactly halfway and goes to the even digit, giving 123456789.12. A count
    // of -1 gives six decimals, as a negative precision does in printf.
    struct Case {
        std::vector<double> values;
        int decimals;
        std::vector<std::string> texts;
    } cases[] = {
        {{1.5, -0.25}, 3, {"1.500", "-0.250"}},
        {{2.0, 0.5}, 0, {"2", "0"}}, // round half to even, as printf does
        {{1e-7}, 15, {"0.000000100000000"}},
        {{123456789.125}, 2, {"123456789.12"}},
        {{1.5}, -1, {"1.500000"}},
        {{}, 4, {}},
    };
    for (const Case& c : cases) {
        // The stale entry must be gone afterwards, even when there are no values to convert.
        std::vector<std::string> texts{"old"};
        CDataHelper::Convert(texts, c.values, c.decimals);
        EXPECT_EQ(texts, c.texts) << c.decimals;
    }
}

class ZOLTCalibWriterTest : public ::testing::Test {
protected:
    std::string Read(const std::string& path) {
        std::string bytes;
        EXPECT_TRUE(fs::ReadFile(path, bytes)) << path;
        return bytes;
    }
    // The file's form: one element or tag a line, CR LF, no declaration, no indentation.
    static std::string Expected(const std::string& voltage, const std::string& mass,
                                const std::vector<std::string>& spc,
                                const std::vector<std::string>& ocp) {
        const std::string e = "\r\n";
        auto leaf = [&](const std::string& tag, const std::string& text) {
            return "<" + tag + ">" + text + "</" + tag + ">" + e;
        };
        std::string out = "<ZOLTCalib>" + e + leaf("URefFull", voltage) +
                          leaf("ZOLTCalibrationParentMass", mass) + "<ZOLTCalibrationConstants>" +
                          e + "<SPCCalibrationConstants>" + e;
        for (size_t i = 0; i < spc.size(); ++i)
            out += leaf("SPCCalibrationConstant" + std::to_string(i), spc[i]);
        out += "</SPCCalibrationConstants>" + e + "<OCPCalibrationConstants>" + e;
        for (size_t i = 0; i < ocp.size(); ++i)
            out += leaf("OCPCalibrationConstant" + std::to_string(i), ocp[i]);
        out += "</OCPCalibrationConstants>" + e + "</ZOLTCalibrationConstants>" + e +
               "</ZOLTCalib>" + e;
        return out;
    }
    suite::test::TempDir dir;
};

TEST_F(ZOLTCalibWriterTest, WrittenFileReadsBackAsItsTexts) {
    // Load a calibration with voltage and parent mass, then write it with new constants.
    const std::vector<double> spc = {1.0 / 3.0, -2.5e-5, 123.375, 0.0, -7.0};
    // Fifteen decimals are written, however small the number: 5e-16 becomes 0.000000000000001,
    // twice its value, while 98765.4375 comes out exactly.
    const std::vector<double> ocp = {1e-12, 2.0 / 3.0, -1.25, 98765.4375, 5e-16};
    const std::string seed = dir / "seed.xml";
    // The seed supplies the voltage and parent mass, which the setters below do not touch. Its
    // 20000.123456 shrinks to 20000.1 in the saved file, as six significant digits are written.
    ASSERT_TRUE(fs::WriteFile(seed, Expected("20000.123456", "1500.5", {"1", "2", "3", "4", "5"},
                                             {"1", "2", "3", "4", "5"})));
    CXMLZOLTCalib calib;
    ASSERT_TRUE(calib.LoadZOLTCalibFile(seed));
    calib.SetSPCCalibConstants(spc);
    calib.SetOCPCalibConstants(ocp);
    const std::string path = dir / "calib.xml";
    ASSERT_TRUE(calib.Save(path));

    const std::vector<std::string> spcTexts = {"0.333333333333333", "-0.000025000000000",
                                               "123.375000000000000", "0.000000000000000",
                                               "-7.000000000000000"};
    const std::vector<std::string> ocpTexts = {"0.000000000001000", "0.666666666666667",
                                               "-1.250000000000000", "98765.437500000000000",
                                               "0.000000000000001"};
    // Six significant digits for voltage and parent mass.
    EXPECT_EQ(Read(path), Expected("20000.1", "1500.5", spcTexts, ocpTexts));

    CXMLZOLTCalib loaded;
    ASSERT_TRUE(loaded.LoadZOLTCalibFile(path));
    double voltage = 0, mass = 0;
    ASSERT_TRUE(loaded.GetFullReflectorVoltage(voltage));
    ASSERT_TRUE(loaded.GetCalibParentMass(mass));
    EXPECT_EQ(voltage, 20000.1);
    EXPECT_EQ(mass, 1500.5);
    std::vector<double> spcRead, ocpRead;
    ASSERT_TRUE(loaded.GetSPCCalibConstants(spcRead));
    ASSERT_TRUE(loaded.GetOCPCalibConstants(ocpRead));
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(spcRead[i], std::strtod(spcTexts[i].c_str(), nullptr)) << i;
        EXPECT_EQ(ocpRead[i], std::strtod(ocpTexts[i].c_str(), nullptr)) << i;
    }
    // Saving leaves the object as it was.
    std::vector<double> kept;
    ASSERT_TRUE(calib.GetSPCCalibConstants(kept));
    // The object still holds the full 1.0 / 3.0, not the 0.333333333333333 that went to the file.
    EXPECT_EQ(kept, spc);
}

TEST_F(ZOLTCalibWriterTest, UnsetValuesLargeValuesAndCountsOtherThanFive) {
    const std::vector<double> five = {0, 1, 2, 3, 4};
    const std::vector<std::string> fiveTexts = {"0.000000000000000", "1.000000000000000",
                                                "2.000000000000000", "3.000000000000000",
                                                "4.000000000000000"};
    // Nothing is loaded into this object, so its voltage and parent mass are still -1 and are
    // written as such.
    CXMLZOLTCalib unset;
    unset.SetSPCCalibConstants(five);
    unset.SetOCPCalibConstants(five);
    const std::string path = dir / "unset.xml";
    ASSERT_TRUE(unset.Save(path));
    EXPECT_EQ(Read(path), Expected("-1", "-1", fiveTexts, fiveTexts));
    CXMLZOLTCalib loaded;
    // The load succeeds because the elements are present, although -1 makes the voltage getter
    // answer false.
    EXPECT_TRUE(loaded.LoadZOLTCalibFile(path));
    // -1 reads back as "not set".
    double value = 0;
    EXPECT_FALSE(loaded.GetFullReflectorVoltage(value));
    std::vector<double> read;
    EXPECT_TRUE(loaded.GetOCPCalibConstants(read));

    // Exponent form from 1000000 on, with the run time's three exponent digits.
    const std::string big = dir / "big.xml";
    // The notation follows printf's %g with six digits: 2500000 has seven digits before the point,
    // and 0.00005 has the exponent -5, below the limit of -4, so both switch to exponent form.
    ASSERT_TRUE(fs::WriteFile(big, Expected("2500000", "0.00005", fiveTexts, fiveTexts)));
    CXMLZOLTCalib large;
    ASSERT_TRUE(large.LoadZOLTCalibFile(big));
    // This writes over the very file that was loaded, so the object must not depend on it any
    // more.
    ASSERT_TRUE(large.Save(big));
    EXPECT_EQ(Read(big), Expected("2.5e+006", "5e-005", fiveTexts, fiveTexts));

    struct Counts {
        std::vector<double> spc, ocp;
    } refused[] = {
        {{0, 1, 2, 3}, five},
        {five, {0, 1, 2, 3, 4, 5}},
        {{}, {}},
        {five, {}},
    };
    // Both groups must have five constants. The target must not even exist afterwards, so the
    // counts have to be checked before the file is created. One name serves the whole loop because
    // no round may leave a file behind.
    for (const Counts& c : refused) {
        CXMLZOLTCalib calib;
        calib.SetSPCCalibConstants(c.spc);
        calib.SetOCPCalibConstants(c.ocp);
        const std::string target = dir / "refused.xml";
        EXPECT_FALSE(calib.Save(target)) << c.spc.size() << " " << c.ocp.size();
        EXPECT_FALSE(fs::Exists(target));
    }
    // A refused save leaves an existing file as it was; a file that cannot be written fails.
    CXMLZOLTCalib four;
    four.SetSPCCalibConstants({0, 1, 2, 3});
    four.SetOCPCalibConstants(five);
    EXPECT_FALSE(four.Save(path));
    EXPECT_EQ(Read(path), Expected("-1", "-1", fiveTexts, fiveTexts));
    // The same object was saved without trouble above, so the absent folder is what makes this
    // fail; Save does not create it.
    EXPECT_FALSE(unset.Save(dir / "no-such-folder/calib.xml"));
}

} // namespace
