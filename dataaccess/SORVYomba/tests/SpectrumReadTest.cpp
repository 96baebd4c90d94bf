/*
 * Exercises reading of Yomba spectra end to end: small experiment folders are written to a
 * temporary directory, opened through the read proxies, and the returned values or faults are
 * compared with numbers worked out by hand. The fixture supplies the path from disk to data, and
 * two derived fixtures add folders for the TOF and ICR calibrations. Parameter and data files have
 * to be in place before a value is read, because the answers depend on what the folder then holds.
 * Failures are checked by fault number and text, and often by the state in which the output
 * arguments are left.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;
namespace QUOR = VEXA::QUOR;

namespace {

// Gives a native path the Windows form used by the rest of the tests: "/tmp/a" becomes "C:\tmp\a".
// The input has to be absolute, since the drive is put in front without adding a separator.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// Zero stands for two outcomes: no error at all, or an error that is not a CSORVBaseException. A
// null error pointer is fine here because dynamic_cast of null yields null.
int FaultId(const CRetCode& code) {
    auto* fault = dynamic_cast<const CSORVBaseException*>(code.GetError().get());
    return fault ? fault->GetID() : 0;
}
std::string FaultText(const CRetCode& code) {
    auto* fault = dynamic_cast<const CSORVBaseException*>(code.GetError().get());
    return fault ? fault->what() : std::string();
}

// Writes each value as four bytes, lowest byte first, whatever the byte order of the host. Going
// through uint32_t keeps the shifts well defined for negative values: -1 becomes ff ff ff ff, and
// 3 becomes 03 00 00 00.
std::string Ints(const std::vector<int32_t>& values) {
    std::string bytes;
    for (int32_t v : values) {
        const auto u = static_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b)
            bytes += static_cast<char>((u >> (8 * b)) & 0xff);
    }
    return bytes;
}

// Seventeen significant digits are enough for a double to survive the trip through text unchanged,
// so constants read back from a parameter file can equal the ones written.
std::string Real(double value) {
    return platform::crt::Format("%.17g", value);
}

// A parameter file in the labelled-data form: one "##$NAME= value" record per entry.
std::string Parameters(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Values are inserted exactly as given, so a caller that wants a string value has to supply
    // the angle brackets itself, as in "<acquired>".
    std::string text = "##TITLE= test\n";
    for (const auto& [name, value] : entries)
        text += "##$" + name + "= " + value + "\n";
    return text + "##END=\n";
}

// The TOF calibrator the writer would store: delay, time base and three coefficients.
boost::shared_ptr<QUOR::CCalibrator> TofCalibrator() {
    // Serves twice: as the source of the constants stored in a test folder and as the reference
    // that the axis read back is compared with. The second argument, 1, is the strategy number
    // that the axis test later expects from GetStrategyID.
    auto constants = boost::make_shared<QUOR::CTOFCalibrationConstants>();
    constants->m_delay = 5000.0;
    constants->m_timebase = 0.5;
    constants->c0 = 12.5;
    constants->c1 = 1108033.24;
    constants->c2 = 0.3;
    return CFactory::Default_GetCalibrator(constants, 1);
}

class SpectrumReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With throwing switched off, a failed call reports through the CRetCode it returns, which
        // is what the tests inspect. Both settings are static, so they are put in a known state
        // before each test.
        CSORVErrorHandler::SetErrorThrow(false);
        CSORVErrorHandler::ClearReturnCode();
    }
    // Each case of a table gets its own folder below the test's folder.
    std::string Root() const { return Win(dir.path()) + (sub.empty() ? "" : "\\" + sub); }
    // Counts up before use, so the first case is "case1". Until the first call sub is empty and
    // Root() is the temporary directory itself.
    void NextCase() { sub = "case" + std::to_string(++cases); }
    void Write(const std::string& relative, const std::string& bytes) {
        const std::string full = Root() + "\\" + relative;
        // Everything before the last backslash is the folder to create. A failed ASSERT leaves
        // this helper but not the calling test, which then goes on without the file.
        ASSERT_TRUE(fs::CreateDirectories(full.substr(0, full.rfind('\\'))));
        ASSERT_TRUE(fs::WriteFile(full, bytes)) << relative;
    }
    // The spectrum of experiment folder "1", seen through its read proxy.
    boost::shared_ptr<const READ::ISpectrum> Open(eSPECTRUM_COLLECTION kind, eSPECTRUM_TYPE type,
                                                  const std::string& processing = "1",
                                                  const std::string& experiment = "1") {
        // The factory handle is cast to one interface to obtain the spectrum and to another to
        // wrap it in a proxy. No file has to exist at this point: several tests open an empty
        // folder and meet the fault at the first read.
        CYombaSpectrum* spectrum =
            static_cast<const IPrivatSpecYM&>(CYombaFactory::GetHandle())
                .GetYMSpectrum(Root(), experiment, processing, kind, type, 1, DefinitionPtr());
        return static_cast<const IPrivatProxiesYM&>(CYombaFactory::GetHandle())
            .GetYMReadSpectrumProxy(spectrum);
    }
    static boost::shared_ptr<const READ::ISpecData> Data(const READ::ISpectrum& spectrum) {
        boost::shared_ptr<const READ::ISpecData> data;
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns one. Callers dereference the result directly.
        EXPECT_FALSE(spectrum.GetSpecData(data).GetError());
        return data;
    }
    static std::string Text(const READ::ISpectrum& spectrum, const std::string& name) {
        boost::shared_ptr<const READ::IVarTab> table;
        spectrum.GetVarTab(table);
        CParameter parameter;
        // A failed lookup is turned into a marker text, so a test can compare absent and present
        // parameters in the same way.
        if (table->GetParameter(parameter, name).GetError())
            return "<missing>";
        std::string value;
        parameter.GetValue(value);
        return value;
    }
    suite::test::TempDir dir;
    // Folder of the current table case, relative to the temporary directory; empty means the
    // directory itself. Googletest builds a new fixture for each test, so neither this nor the
    // case counter carries over.
    std::string sub;
    int cases = 0;
};

// ---- intensities and parameters ----

TEST_F(SpectrumReadTest, RawIntensitiesAreScaledByTwoToTheNC) {
    Write("1\\fid", Ints({1, -1, 0, 3}));
    // NC is an exponent of two: with NC 2 the stored 1, -1, 0, 3 are multiplied by 4 and read as
    // 4, -4, 0, 12. The minimum and maximum below are taken from the scaled values.
    Write("1\\acqus", Parameters({{"TD", "4"}, {"BYTORDA", "0"}, {"NC", "2"}}));
    auto spectrum = Open(eSC_TOF, eST_RAW);
    std::vector<double> y;
    EXPECT_FALSE(Data(*spectrum)->GetYValues(y).GetError());
    EXPECT_EQ(y, (std::vector<double>{4.0, -4.0, 0.0, 12.0}));
    double min = 0, max = 0;
    EXPECT_FALSE(Data(*spectrum)->GetYMinMax(min, max).GetError());
    EXPECT_EQ(min, -4.0);
    EXPECT_EQ(max, 12.0);
}

TEST_F(SpectrumReadTest, ByteOrderOtherThanZeroReversesEachPoint) {
    // Ints stores 0x01000000 as 00 00 00 01, which reads as 1 with the highest byte first. NC_proc
    // -1 then halves it to 0.5, and the second point goes from 2 to 1.0. Processed data take SI,
    // BYTORDP and NC_proc where raw data take TD, BYTORDA and NC.
    Write("1\\pdata\\1\\1r", Ints({0x01000000, 0x02000000}));
    Write("1\\pdata\\1\\procs", Parameters({{"SI", "2"}, {"BYTORDP", "1"}, {"NC_proc", "-1"}}));
    std::vector<double> y;
    EXPECT_FALSE(Data(*Open(eSC_TOF, eST_PROCESSED))->GetYValues(y).GetError());
    EXPECT_EQ(y, (std::vector<double>{0.5, 1.0}));
}

TEST_F(SpectrumReadTest, MissingKeysAndFilesAreFaults) {
    // A null file means the folder gets no parameter file. For fault 17 the text is the name of
    // the missing key, so the first two rows also show which key is asked for first: TD for raw
    // data, SI for processed data.
    struct Case {
        eSPECTRUM_TYPE type;
        const char* file;
        const char* parameters;
        int fault;
        const char* text;
    } cases[] = {
        {eST_RAW, nullptr, nullptr, 17, "TD"},
        {eST_PROCESSED, nullptr, nullptr, 17, "SI"},
        {eST_RAW, "1\\acqus", "##$TD= 4\n##$NC= 0\n", 17, "BYTORDA"},
        {eST_RAW, "1\\acqus", "##$TD= 4\n##$BYTORDA= 0\n", 17, "NC"},
        {eST_RAW, "1\\acqus", "##$TD= 0\n##$BYTORDA= 0\n##$NC= 0\n", 18, "CVecDouble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NextCase();
        if (c.file)
            Write(c.file, std::string("##TITLE= t\n") + c.parameters + "##END=\n");
        // The zero-length row has all its keys, so a data file is supplied for it and the fault
        // comes from TD being 0. The other rows fail on a missing key without any data file.
        if (c.fault == 18)
            Write("1\\fid", Ints({1}));
        auto spectrum = Open(eSC_TOF, c.type);
        std::vector<double> y;
        CRetCode code = Data(*spectrum)->GetYValues(y);
        EXPECT_EQ(FaultId(code), c.fault);
        EXPECT_EQ(FaultText(code), c.text);
        // Starting from 0 shows that a failed call overwrites both outputs with the lowest double
        // instead of leaving them alone.
        double min = 0, max = 0;
        Data(*spectrum)->GetYMinMax(min, max);
        EXPECT_EQ(min, std::numeric_limits<double>::lowest());
        EXPECT_EQ(max, std::numeric_limits<double>::lowest());
    }
    // A short data file names the data file as it stands on disk.
    Write("1\\fid", Ints({1}));
    // TD 4 asks for 16 bytes while the fid holds 4. The folder is still that of the last table
    // row, whose two files are overwritten here.
    Write("1\\acqus", Parameters({{"TD", "4"}, {"BYTORDA", "0"}, {"NC", "0"}}));
    std::vector<double> y;
    CRetCode code = Data(*Open(eSC_TOF, eST_RAW))->GetYValues(y);
    ASSERT_TRUE(code.GetError());
    EXPECT_EQ(FaultId(code), 100);
    auto* fault = dynamic_cast<const CFileReadException*>(code.GetError().get());
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->GetFileName(), Root() + "\\1\\fid");
}

TEST_F(SpectrumReadTest, RawTakesAcqusOverProcsAndProcessedTheOtherWayButForML) {
    Write(
        "1\\acqus",
        Parameters(
            {{"TD", "8"}, {"ML1", "1.5"}, {"ML2", "2.5"}, {"ML3", "3.5"}, {"NAME", "<acquired>"}}));
    Write("1\\pdata\\1\\procs",
          Parameters({{"TD", "9"}, {"ML1", "7"}, {"ML2", "8"}, {"ML3", "9"}, {"SI", "4"}}));
    // The same key is given different values in the two files, so each answer shows its source: TD
    // is 8 from acqus and 9 from procs. A key present in one file is still found, as SI is for the
    // raw spectrum.
    auto raw = Open(eSC_TOF, eST_RAW);
    EXPECT_EQ(Text(*raw, "TD"), "8");
    EXPECT_EQ(Text(*raw, "SI"), "4");
    EXPECT_EQ(Text(*raw, "NAME"), "acquired");
    auto processed = Open(eSC_TOF, eST_PROCESSED);
    EXPECT_EQ(Text(*processed, "TD"), "9");
    // ML1 to ML3 are the exception for processed spectra: the values in acqus win over the 7, 8
    // and 9 in procs.
    EXPECT_EQ(Text(*processed, "ML1"), "1.5");
    EXPECT_EQ(Text(*processed, "ML2"), "2.5");
    EXPECT_EQ(Text(*processed, "ML3"), "3.5");
    EXPECT_EQ(Text(*processed, "NOPE"), "<missing>");

    boost::shared_ptr<const READ::IVarTab> table;
    raw->GetVarTab(table);
    int count = 0;
    table->GetNumberOfParameters(count);
    // Both files together hold six distinct names: TD, ML1, ML2, ML3, NAME and SI. Names that
    // occur in both count once.
    EXPECT_EQ(count, 6);
    CParameter first;
    EXPECT_FALSE(table->GetParameter(first, 0).GetError());
    std::string name;
    first.GetAttrib("name", name);
    // ML1 comes first although TD heads both files, so the index does not follow file order; it
    // agrees with sorting by name. Valid indexes run from 0 to 5, and both 6 and -1 give fault 37.
    EXPECT_EQ(name, "ML1");
    EXPECT_EQ(FaultId(table->GetParameter(first, 6)), 37);
    EXPECT_EQ(FaultId(table->GetParameter(first, -1)), 37);
}

TEST_F(SpectrumReadTest, ReadingCreatesNoFolder) {
    const std::string sample = Root() + "\\sample";
    CYombaSpectrum* spectrum =
        static_cast<const IPrivatSpecYM&>(CYombaFactory::GetHandle())
            .GetYMSpectrum(sample, "1", "1", eSC_TOF, eST_RAW, 1, DefinitionPtr());
    auto proxy = static_cast<const IPrivatProxiesYM&>(CYombaFactory::GetHandle())
                     .GetYMReadSpectrumProxy(spectrum);
    std::vector<double> y;
    // The read has to be attempted before the folder is checked, so that the check covers opening
    // as well as the failed access to the parameters.
    EXPECT_EQ(FaultId(Data(*proxy)->GetYValues(y)), 17);
    EXPECT_FALSE(fs::Exists(sample));
}

TEST_F(SpectrumReadTest, AcquisitionDateWithAndWithoutZone) {
    // The trailing Z gives the time a zone, so the UTC query succeeds, while the local query
    // answers with fault 18 and leaves its output invalid. An absent AQ_DATE is the separate fault
    // 17 further down.
    Write("1\\acqus", Parameters({{"AQ_DATE", "<2004-03-17 10:25:02Z>"}}));
    auto spectrum = Open(eSC_TOF, eST_RAW);
    READ::CDateTimeTZI utc;
    EXPECT_FALSE(spectrum->GetUTCDateTime(utc).GetError());
    EXPECT_TRUE(utc.IsValid());
    READ::CDateTime local;
    CRetCode code = spectrum->GetLocalDateTime(local);
    EXPECT_EQ(FaultId(code), 18);
    EXPECT_FALSE(local.IsValid());
    NextCase();
    Write("1\\acqus", Parameters({{"TD", "1"}}));
    EXPECT_EQ(FaultId(Open(eSC_TOF, eST_RAW)->GetUTCDateTime(utc)), 17);
}

TEST_F(SpectrumReadTest, UnsupportedReadsAnswerNotImplemented) {
    auto spectrum = Open(eSC_TOF, eST_RAW);
    // The vector starts non-empty so that the later check proves the call cleared it. The fault
    // text names the class and method that were asked.
    std::vector<double> values{1.0};
    EXPECT_EQ(FaultText(spectrum->GetMSMSParents(values)), "CYombaSpectrum::GetMSMSParents");
    EXPECT_TRUE(values.empty());
    double time = 0;
    EXPECT_EQ(FaultId(spectrum->GetRetentionTime(time)), 16);
    EXPECT_EQ(time, std::numeric_limits<double>::lowest());
    values = {1.0};
    EXPECT_EQ(FaultText(Data(*spectrum)->GetYInterval(values, 0, 1, eXV_MASS)),
              "CYombaSpecData::GetYInterval");
    EXPECT_TRUE(values.empty());
}

// ---- processed spectra ----

TEST_F(SpectrumReadTest, ProcessedSpectraOfThePdataFolders) {
    Write("1\\acqus", Parameters({{"TD", "2"}}));
    for (const char* folder : {"1", "2"}) {
        Write(std::string("1\\pdata\\") + folder + "\\1r", Ints({5, 6}));
        // The folder name doubles as the exponent, so the two folders scale differently: 5 and 6
        // read as 20 and 24 in folder 2, against 10 and 12 in folder 1. That tells the spectra
        // apart although their data files are identical.
        Write(std::string("1\\pdata\\") + folder + "\\procs",
              Parameters({{"SI", "2"}, {"BYTORDP", "0"}, {"NC_proc", folder}}));
    }
    boost::shared_ptr<const READ::IProcessed> processed;
    EXPECT_FALSE(Open(eSC_TOF, eST_RAW)->GetProcessed(processed).GetError());
    ASSERT_TRUE(processed);
    int count = 0;
    processed->GetNumberOfSpec(count);
    EXPECT_EQ(count, 2);
    boost::shared_ptr<const READ::ISpectrum> second;
    // The index counts from zero, so 1 selects the second folder, whereas the ID is the folder
    // number 2. Index 2 is already past the end and gives fault 35.
    EXPECT_FALSE(processed->GetSpectrum(second, 1).GetError());
    ASSERT_TRUE(second);
    std::string name;
    second->GetName(name);
    EXPECT_EQ(name, Root() + "\\1\\pdata\\2\\1r");
    int id = 0;
    second->GetID(id);
    EXPECT_EQ(id, 2);
    std::vector<double> y;
    EXPECT_FALSE(Data(*second)->GetYValues(y).GetError());
    EXPECT_EQ(y, (std::vector<double>{20.0, 24.0}));
    EXPECT_EQ(FaultId(processed->GetSpectrum(second, 2)), 35);
}

TEST_F(SpectrumReadTest, FirstProcessingFolderMustBeFolderOne) {
    // "11" and "21" end with the text 1 but are not the folder 1.
    for (const char* folder : {"2", "11", "21"}) {
        SCOPED_TRACE(folder);
        NextCase();
        Write(std::string("1\\pdata\\") + folder + "\\1r", Ints({1}));
        boost::shared_ptr<const READ::IProcessed> processed;
        CRetCode code = Open(eSC_TOF, eST_RAW)->GetProcessed(processed);
        EXPECT_EQ(FaultId(code), 96);
        // A 1r file exists here but not in folder 1, which has a text of its own; the fault
        // further down, with no 1r file at all, reads differently.
        EXPECT_EQ(FaultText(code), "no pdata\\1\\1r file found");
    }
    // Returns to the temporary directory, which holds the case folders but no experiment folder
    // "1".
    sub.clear();
    boost::shared_ptr<const READ::IProcessed> processed;
    CRetCode code = Open(eSC_TOF, eST_RAW)->GetProcessed(processed);
    EXPECT_EQ(FaultText(code), "no 1r file found");
}

// ---- mass axis ----

class SpectrumAxisTest : public SpectrumReadTest {
protected:
    static constexpr int kPoints = 1000;
    // Writes a TOF folder whose calibration is stored as calibrator text, as single parameters, or
    // as both, so that each source can be tested alone and together.
    void TofFolder(bool withText, bool withParameters) {
        auto calibrator = TofCalibrator();
        auto* tof = dynamic_cast<QUOR::CTOFCalibrationConstants*>(calibrator->GetCalibConstants());
        ASSERT_TRUE(tof);
        std::vector<std::pair<std::string, std::string>> entries{
            {"TD", std::to_string(kPoints)}, {"BYTORDA", "0"}, {"NC", "0"}};
        if (withParameters) {
            entries.push_back({"DELAY", Real(tof->m_delay)});
            entries.push_back({"DW", Real(tof->m_timebase)});
            // The numbering is crossed: c0 is stored as ML2 and c1 as ML1, while c2 goes to ML3.
            // Swapping the first two would give a different mass axis.
            entries.push_back({"ML2", Real(tof->c0)});
            entries.push_back({"ML1", Real(tof->c1)});
            entries.push_back({"ML3", Real(tof->c2)});
        }
        // The constants handed out belong to the caller and are separate from the calibrator,
        // which is still streamed to text after this delete.
        delete tof;
        if (withText) {
            std::ostringstream text;
            text << *calibrator;
            entries.push_back({"QUORCal", "<" + text.str() + ">"});
        }
        Write("1\\fid", Ints(std::vector<int32_t>(kPoints, 1)));
        Write("1\\acqus", Parameters(entries));
    }
    static void ExpectWriterAxis(const std::vector<double>& x) {
        std::vector<double> expected;
        ASSERT_EQ(TofCalibrator()->IndexToMass(0, kPoints - 1, expected), 1);
        ASSERT_EQ(x.size(), expected.size());
        // The tolerance is relative, one part in 10^9: at mass 1000 a difference of 0.000001 is
        // accepted. The size check before the loop keeps the indexing of expected within range.
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_NEAR(x[i], expected[i], 1e-9 * std::fabs(expected[i])) << i;
    }
};

TEST_F(SpectrumAxisTest, MassAxisFromTheStoredCalibratorOrTheParameters) {
    for (auto [text, parameters] : {std::pair{true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << text << parameters);
        NextCase();
        TofFolder(text, parameters);
        auto spectrum = Open(eSC_TOF, eST_RAW);
        std::vector<double> x;
        CRetCode code = Data(*spectrum)->GetXValues(x, eXV_MASS);
        EXPECT_FALSE(code.GetError()) << FaultText(code);
        ExpectWriterAxis(x);
        double min = 0, max = 0;
        Data(*spectrum)->GetXMinMax(min, max, eXV_MASS);
        // The extremes are searched for instead of taken from the two ends, so the check does not
        // depend on the direction of the axis.
        EXPECT_EQ(min, *std::min_element(x.begin(), x.end()));
        EXPECT_EQ(max, *std::max_element(x.begin(), x.end()));
        boost::shared_ptr<const READ::ICalibration> calibration;
        spectrum->GetCalibration(calibration, "");
        boost::shared_ptr<QUOR::CCalibrator> calibrator;
        EXPECT_FALSE(calibration->GetCalibrator(calibrator).GetError());
        ASSERT_TRUE(calibrator);
        EXPECT_EQ(calibrator->GetStrategyID(), 1);
    }
}

TEST_F(SpectrumAxisTest, CalibratorFaults) {
    struct Case {
        const char* label;
        eSPECTRUM_COLLECTION kind;
        std::string acqus;
        int fault;
        std::string text;
    };
    std::ostringstream linear;
    {
        // A valid linear calibrator, strategy 4, turned into text. Stored in a TOF folder it reads
        // without trouble but is then refused for its strategy, unlike the damaged text, which
        // fails at reading.
        auto constants = boost::make_shared<QUOR::CLinearCalibrationConstants>();
        constants->c0 = 100.0;
        constants->c1 = 0.5;
        linear << *CFactory::Default_GetCalibrator(constants, 4);
    }
    const Case cases[] = {
        {"no TOF values", eSC_TOF, Parameters({{"TD", "4"}}), 19,
         "calibration constants not found: TOF linear/reflector"},
        {"linear text for TOF", eSC_TOF,
         Parameters({{"TD", "4"}, {"QUORCal", "<" + linear.str() + ">"}}), 68,
         "calibrator strategy is: 4"},
        // A damaged text is a fault, not a calibrator without a law.
        {"damaged text", eSC_NONE, Parameters({{"TD", "4"}, {"QUORCal", "<garbage 1 2>"}}), 18,
         "calibrator text in QUORCal does not read"},
        {"no linear values", eSC_PSD, Parameters({{"TD", "4"}}), 21,
         "calibration constants not found: TOF zolt pasted"},
        {"no ICR values", eSC_ICR, Parameters({{"TD", "4"}}), 23,
         "calibration constants not found: ICR"},
        // No fragment calibration without "RefFull": the TOF calibrator, which serves
        // TOF spectra only.
        {"fragment segment without RefFull", eSC_ZOLT_SEGMENT,
         Parameters({{"TD", "4"},
                     {"DELAY", "5000"},
                     {"DW", "0.5"},
                     {"ML1", "1108033.24"},
                     {"ML2", "12.5"},
                     {"ML3", "0.3"},
                     {"Urefl", "20"},
                     {"Parent", "1000"}}),
         68, "calibrator strategy is: 1"},
        {"unknown kind", eSC_IONTRAP, Parameters({{"TD", "4"}}), 4, "unknown spectrum type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NextCase();
        Write("1\\acqus", c.acqus);
        auto spectrum = Open(c.kind, eST_RAW);
        boost::shared_ptr<const READ::ICalibration> calibration;
        spectrum->GetCalibration(calibration, "");
        boost::shared_ptr<QUOR::CCalibrator> calibrator;
        CRetCode code = calibration->GetCalibrator(calibrator);
        EXPECT_EQ(FaultId(code), c.fault);
        EXPECT_EQ(FaultText(code), c.text);
        EXPECT_FALSE(calibrator);
        std::vector<double> x{1.0};
        // The mass axis needs the calibrator, so the same fault number has to come out of
        // GetXValues as from the direct query.
        EXPECT_EQ(FaultId(Data(*spectrum)->GetXValues(x, eXV_MASS)), c.fault);
    }
}

TEST_F(SpectrumAxisTest, LinearizedSpectrumUsesTheLinearParameters) {
    Write("1\\sptype", "psd\n");
    // In the linear case ML1 and ML2 are the masses of the first and last point. Five points span
    // four steps, so the step is (102 - 100) / 4 = 0.5.
    Write("1\\acqus", Parameters({{"TD", "5"}, {"ML1", "100"}, {"ML2", "102"}}));
    auto spectrum = Open(eSC_PSD, eST_RAW);
    std::vector<double> x;
    CRetCode code = Data(*spectrum)->GetXValues(x, eXV_MASS);
    EXPECT_FALSE(code.GetError()) << FaultText(code);
    EXPECT_EQ(x, (std::vector<double>{100.0, 100.5, 101.0, 101.5, 102.0}));
    // The same spectrum in a TOF collection is calibrated linearly and then refused.
    boost::shared_ptr<const READ::ICalibration> calibration;
    Open(eSC_TOF, eST_RAW)->GetCalibration(calibration, "");
    boost::shared_ptr<QUOR::CCalibrator> calibrator;
    EXPECT_EQ(FaultText(calibration->GetCalibrator(calibrator)), "calibrator strategy is: 4");
}

// ---- ICR ----

class SpectrumIcrTest : public SpectrumReadTest {
protected:
    // Fills the fid with the value 2 at exponent 0, so a point taken from the file reads as 2.0.
    // FR_low and SW_h are left to the tests because they decide the usable length.
    void IcrFolder(int points, const std::string& start, const std::string& span) {
        Write("1\\fid", Ints(std::vector<int32_t>(points, 2)));
        Write("1\\acqus", Parameters({{"TD", std::to_string(points)},
                                      {"BYTORDA", "0"},
                                      {"NC", "0"},
                                      {"MODE", "1"},
                                      {"Calmet", "5"},
                                      {"FR_low", start},
                                      {"SW_h", span},
                                      {"ML1", "1"},
                                      {"ML2", "2"},
                                      {"ML3", "3"}}));
    }
};

TEST_F(SpectrumIcrTest, IntensitiesAreCutOrPaddedToTheUsableLength) {
    // Three quarters of 999, truncated: 749, so 750 points.
    IcrFolder(1000, "100000", "400000");
    // For these values (400000 - 100000) / 400000 is the three quarters mentioned above, and 0.75
    // * 999 = 749.25. The final 2.0 checked below shows that the last point comes from the file
    // and is not padding.
    std::vector<double> y;
    EXPECT_FALSE(Data(*Open(eSC_ICR, eST_RAW))->GetYValues(y).GetError());
    ASSERT_EQ(y.size(), 750u);
    EXPECT_EQ(y.back(), 2.0);
}

TEST_F(SpectrumIcrTest, ZeroOrInconsistentSpanIsAFault) {
    // One span is zero and the other is smaller than the start of 100000. The fault already
    // appears when intensities are read, because their number depends on the ICR calibration.
    for (const char* span : {"0", "50000"}) {
        SCOPED_TRACE(span);
        NextCase();
        IcrFolder(1000, "100000", span);
        std::vector<double> y;
        EXPECT_EQ(FaultId(Data(*Open(eSC_ICR, eST_RAW))->GetYValues(y)), 68);
    }
}

TEST_F(SpectrumIcrTest, CalibrationMethodIsKeptInTheConstants) {
    const IPrivatCalibration& calibration = CYombaFactory::GetHandle();
    // Method and mode get different values, 5 and 0, so the check on m_calibMode shows which of
    // the two arguments ends up there.
    int points = 10, method = 5, mode = 0;
    bool other = false;
    double start = 0, span = 1, c0 = 1, c1 = 2, c2 = 3;
    auto icr = boost::dynamic_pointer_cast<QUOR::CICRCalibrationConstants>(
        calibration.GetICRCalibConstants(points, method, mode, other, start, span, c0, c1, c2));
    ASSERT_TRUE(icr);
    EXPECT_EQ(icr->m_calibMode, 5);
}

} // namespace

namespace {

TEST_F(SpectrumReadTest, PeakListsOfTheProcessingFolders) {
    // The 1r file is needed even though the test is about peak lists: without one in folder 1,
    // GetProcessed itself returns a fault.
    Write("1\\pdata\\1\\1r", Ints({1}));
    Write("1\\pdata\\1\\peaklist.xml",
          "<?xml version=\"1.0\"?>\n<pklist version=\"1.0\" date=\"2004-03-17 10:25:02\" "
          "creator=\"test\" shots=\"50\">\n<pk><absi>12.5</absi><mass>1000.25</mass></pk>\n"
          "<pk><mass>2000.5</mass><s2n>4</s2n></pk>\n</pklist>\n");
    boost::shared_ptr<const READ::IProcessed> processed;
    EXPECT_FALSE(Open(eSC_TOF, eST_RAW)->GetProcessed(processed).GetError());
    ASSERT_TRUE(processed);
    int count = 0;
    processed->GetNumberOfPeakList(count);
    EXPECT_EQ(count, 1);
    boost::shared_ptr<const READ::IPeakList> list;
    EXPECT_FALSE(processed->GetPeakList(list, 0).GetError());
    ASSERT_TRUE(list);
    int id = 0, peaks = 0, shots = 0;
    list->GetID(id);
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(list->GetNumberOfPeaks(peaks).GetError());
    EXPECT_EQ(peaks, 2);
    EXPECT_FALSE(list->GetNumberOfSummedSpectra(shots).GetError());
    EXPECT_EQ(shots, 50);
    std::string creator;
    list->GetCreator(creator);
    EXPECT_EQ(creator, "test");
    READ::CDateTime date;
    EXPECT_FALSE(list->GetDateTime(date).GetError());
    EXPECT_TRUE(date.IsValid());
    std::vector<CAttribMap<double>> all;
    EXPECT_FALSE(list->GetAllPeaks(all).GetError());
    // Stops the test before all[1] is accessed if fewer peaks were read.
    ASSERT_EQ(all.size(), 2u);
    double mass = 0;
    EXPECT_TRUE(all[1].GetAttrib("mass", mass));
    EXPECT_EQ(mass, 2000.5);
    std::set<std::string> names;
    list->GetPeakAttributes(names);
    // The names are the union over the peaks: the first has absi and mass, the second mass and
    // s2n, so no single peak carries all three.
    EXPECT_EQ(names, (std::set<std::string>{"absi", "mass", "s2n"}));
    EXPECT_EQ(FaultId(processed->GetPeakList(list, 1)), 35);
}

} // namespace
