/*
 * Drives the write side of the spectrum library on a temporary folder, then checks the result
 * through the read interfaces or by looking at the files themselves. The fixture adds a spectrum
 * by name, and the tests fill it with intensities, parameters, a calibrator, processed spectra and
 * peak lists. Output lands in its final files on Flush or when the last proxy is released, so
 * writers live in inner scopes or are reset before anything is read back. Failures come back as
 * return codes whose fault number is compared, except where a test switches throw mode on.
 */
#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaAnalysis.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;
namespace QUOR = VEXA::QUOR;

namespace {

// Turns a native path into drive-letter form, so "/tmp/a" becomes "C:\tmp\a". The library gets
// this form while the file checks use dir.path() directly, and both have to name the same folder.
std::string Win(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// Gives 0 both for a code without an error and for an error that is not a CSORVBaseException, so a
// match with a nonzero fault also proves the type of the error.
int FaultId(const CRetCode& code) {
    auto* fault = dynamic_cast<const CSORVBaseException*>(code.GetError().get());
    return fault ? fault->GetID() : 0;
}

// Reads the file as 32-bit integers in the byte order of the host. The division drops an
// incomplete last value, so 14 bytes give 3 values. The bytes are copied because a string buffer
// need not be aligned for int32_t.
std::vector<int32_t> Ints(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs::ReadFile(path, bytes)) << path;
    std::vector<int32_t> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}

// Calibrators are compared by their streamed text, so two of them count as equal when operator<<
// prints the same for both.
std::string TextOf(const QUOR::CCalibrator& calibrator) {
    std::ostringstream text;
    text << calibrator;
    return text.str();
}

// Builds a new calibrator from the same constants on each call, so a test can hand one to the
// writer and compare another with what is read back.
boost::shared_ptr<QUOR::CCalibrator> Tof() {
    auto constants = boost::make_shared<QUOR::CTOFCalibrationConstants>();
    constants->m_delay = 22000.0;
    constants->m_timebase = 2.0;
    constants->c0 = -12.25;
    constants->c1 = 1108033.24;
    constants->c2 = 0.0375;
    return CFactory::Default_GetCalibrator(constants, 1);
}

boost::shared_ptr<QUOR::CCalibrator> Linear(double c0, double c1) {
    auto constants = boost::make_shared<QUOR::CLinearCalibrationConstants>();
    constants->c0 = c0;
    constants->c1 = c1;
    return CFactory::Default_GetCalibrator(constants, 4);
}

// The tests compare peaks as whole attribute maps, so an attribute that is lost or added on the
// way through the file fails them, not just a changed number.
CAttribMap<double> Peak(double mass, double intensity, double s2n) {
    CAttribMap<double> peak;
    peak.SetAttrib("mass", mass);
    peak.SetAttrib("absi", intensity);
    peak.SetAttrib("s2n", s2n);
    return peak;
}

// Every file below a native folder, as paths relative to it.
std::set<std::string> Files(const std::string& root) {
    // The set makes the comparison independent of the order in which the directory is walked.
    // Folders are skipped, so an empty one does not show up here.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files.insert(std::filesystem::relative(entry.path(), root).string());
    return files;
}

class SpectrumWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The error settings are reached through static calls and outlive a single test. Throw
        // mode must be off, since most checks look at the returned code and an exception would end
        // the test before them.
        RegisterBackend();
        CSORVErrorHandler::SetErrorThrow(false);
        CSORVErrorHandler::ClearReturnCode();
    }
    // A failed assertion can leave a test while throw mode is still on, so it is switched off here
    // and not at the end of the test that uses it.
    void TearDown() override { CSORVErrorHandler::SetErrorThrow(false); }
    std::string Root() const { return Win(dir.path()); }

    // The analysis handle ends with this function, so the returned spectrum has to work without
    // it. A second call with the same name opens the spectrum already on disk, which the rewrite
    // test depends on.
    boost::shared_ptr<WRITE::ISpectrum> Add(const std::string& name,
                                            eSPECTRUM_COLLECTION kind = eSC_TOF) {
        auto analysis = CYombaFactory::GetHandle().CreateAnalysis(Root(), "");
        boost::shared_ptr<WRITE::ISpectrum> spectrum;
        EXPECT_FALSE(analysis->AddSpectrum(spectrum, kind, CAny(name)).GetError());
        return spectrum;
    }
    // ASSERT macros return only from this helper, so a failure here is recorded but the calling
    // test goes on. The helpers that return a value use EXPECT because ASSERT needs a void
    // function.
    static void SetY(WRITE::ISpectrum& spectrum, const std::vector<double>& y) {
        boost::shared_ptr<WRITE::ISpecData> data;
        ASSERT_FALSE(spectrum.AddSpecData(data).GetError());
        ASSERT_FALSE(data->SetYValues(y).GetError());
    }
    // Opens the analysis again on each call, so a test that has rewritten a spectrum calls this
    // once more to see the new files. The index counts from 0 within the first collection.
    boost::shared_ptr<const READ::ISpectrum> ReadSpectrum(int index = 0) {
        boost::shared_ptr<const READ::IAnalysis> analysis;
        EXPECT_FALSE(CFactory::GetAnalysis(analysis, Root(), "").GetError());
        boost::shared_ptr<const READ::ISpecCollection> collection;
        EXPECT_FALSE(analysis->GetSpecCollection(collection, 0).GetError());
        boost::shared_ptr<const READ::ISpectrum> spectrum;
        EXPECT_FALSE(collection->GetSpectrum(spectrum, index).GetError());
        return spectrum;
    }
    static std::vector<double> Y(const READ::ISpectrum& spectrum) {
        boost::shared_ptr<const READ::ISpecData> data;
        EXPECT_FALSE(spectrum.GetSpecData(data).GetError());
        std::vector<double> y;
        EXPECT_FALSE(data->GetYValues(y).GetError());
        return y;
    }
    // A parameter that cannot be found gives "<missing>", while one that is present but blank
    // gives an empty string. The test of Clear needs this difference.
    static std::string Text(const READ::ISpectrum& spectrum, const std::string& name) {
        boost::shared_ptr<const READ::IVarTab> table;
        spectrum.GetVarTab(table);
        CParameter parameter;
        if (table->GetParameter(parameter, name).GetError())
            return "<missing>";
        std::string value;
        parameter.GetValue(value);
        return value;
    }
    // Google Test constructs a new fixture for each test, so no test sees the spectra of another.
    suite::test::TempDir dir;
};

TEST_F(SpectrumWriteTest, RawProcessedParametersCalibrationAndPeaksRoundTrip) {
    // The raw values are whole numbers because the raw file keeps truncated integers. The
    // processed ones are fractions that binary floating point holds exactly, so both can be
    // compared for equality after reading.
    const std::vector<double> raw{10, -3, 250000, 7, 0, 123456};
    const std::vector<double> processed{0.5, 12.25, -1.75, 1000.0, 3.0, 0.0};
    const std::vector<CAttribMap<double>> peaks{Peak(1046.5418, 1200.5, 35.25),
                                                Peak(2465.1989, 800.0, 12.5)};
    {
        // Leaving this block releases the proxies in reverse order of declaration: the peak list,
        // the smoothed spectrum, the results, the table and last the raw spectrum. The checks
        // below need all of them gone.
        auto spectrum = Add("1");
        SetY(*spectrum, raw);
        boost::shared_ptr<WRITE::IVarTab> table;
        ASSERT_FALSE(spectrum->AddVarTab(table).GetError());
        EXPECT_FALSE(table->SetParameter(CAny(321), "NoSHOTS").GetError());
        EXPECT_FALSE(table->SetParameter(CAny(std::string("first run")), "CMT1").GetError());
        EXPECT_FALSE(
            table->SetParameter(CAny(std::vector<double>{1.5, 2.5, 3.5}), "CALME").GetError());
        // Parameters and calibrator are set before AddProcessed, because that call flushes the raw
        // spectrum.
        ASSERT_FALSE(spectrum->SetCalibrator(Tof()).GetError());

        boost::shared_ptr<WRITE::IProcessed> results;
        ASSERT_FALSE(spectrum->AddProcessed(results).GetError());
        boost::shared_ptr<WRITE::ISpectrum> smoothed;
        ASSERT_FALSE(results->AddSpectrum(smoothed, 0).GetError());
        SetY(*smoothed, processed);
        ASSERT_FALSE(smoothed->SetCalibrator(Tof()).GetError());
        ASSERT_FALSE(smoothed->Flush().GetError());

        boost::shared_ptr<WRITE::IPeakList> list;
        // The list takes the same index 0 as the smoothed spectrum, so both end up in folder
        // pdata/1, as peaklist.xml and 1r.
        ASSERT_FALSE(results->AddPeakList(list, 0).GetError());
        EXPECT_FALSE(list->SetCreator("writer test").GetError());
        EXPECT_FALSE(list->SetNumberOfSummedSpectra(250).GetError());
        EXPECT_FALSE(list->SetDateTime(WRITE::CDateTime(2004, 3, 17, 10, 25, 2, 0)).GetError());
        EXPECT_FALSE(list->SetAllPeaks(peaks).GetError());
        // Released without Flush: the last holder writes it.
    }

    // The names the writer creates are lower case, nested as the readers expect.
    EXPECT_EQ(
        Files(dir.path()),
        (std::set<std::string>{"1/fid", "1/acqu", "1/acqus", "1/sptype", "1/pdata/1/1r",
                               "1/pdata/1/proc", "1/pdata/1/procs", "1/pdata/1/peaklist.xml"}));

    auto spectrum = ReadSpectrum();
    EXPECT_EQ(Y(*spectrum), raw);
    EXPECT_EQ(Text(*spectrum, "NoSHOTS"), "321");
    EXPECT_EQ(Text(*spectrum, "CMT1"), "first run");
    // No call above sets this parameter; the writer supplies it.
    EXPECT_EQ(Text(*spectrum, "Acquver"), "SORV2_1_25_0");
    boost::shared_ptr<const READ::ICalibration> calibration;
    ASSERT_FALSE(spectrum->GetCalibration(calibration).GetError());
    boost::shared_ptr<QUOR::CCalibrator> calibrator;
    ASSERT_FALSE(calibration->GetCalibrator(calibrator).GetError());
    EXPECT_EQ(TextOf(*calibrator), TextOf(*Tof()));

    boost::shared_ptr<const READ::IProcessed> results;
    ASSERT_FALSE(spectrum->GetProcessed(results).GetError());
    boost::shared_ptr<const READ::ISpectrum> smoothed;
    ASSERT_FALSE(results->GetSpectrum(smoothed, 0).GetError());
    EXPECT_EQ(Y(*smoothed), processed);

    boost::shared_ptr<const READ::IPeakList> list;
    ASSERT_FALSE(results->GetPeakList(list, 0).GetError());
    std::vector<CAttribMap<double>> read;
    ASSERT_FALSE(list->GetAllPeaks(read).GetError());
    ASSERT_EQ(read.size(), peaks.size());
    for (size_t i = 0; i < peaks.size(); ++i)
        EXPECT_EQ(read[i].GetMap(), peaks[i].GetMap()) << i;
    std::string creator;
    list->GetCreator(creator);
    EXPECT_EQ(creator, "writer test");
    int summed = 0;
    list->GetNumberOfSummedSpectra(summed);
    EXPECT_EQ(summed, 250);
    READ::CDateTime date;
    ASSERT_FALSE(list->GetDateTime(date).GetError());
    EXPECT_TRUE(date.IsEqualTo(READ::CDateTime(2004, 3, 17, 10, 25, 2, 0)));
    // The start value -5 would remain if GetID did not store anything. No ID was set on the list,
    // yet it reads back as 1.
    int id = -5;
    list->GetID(id);
    EXPECT_EQ(id, 1);
}

TEST_F(SpectrumWriteTest, RewriteKeepsTheParametersThatWereRead) {
    {
        auto spectrum = Add("1");
        SetY(*spectrum, {1, 2, 3});
        boost::shared_ptr<WRITE::IVarTab> table;
        spectrum->AddVarTab(table);
        table->SetParameter(CAny(77), "NoSHOTS");
        table->SetParameter(CAny(std::string("kept")), "CMT2");
        spectrum->SetCalibrator(Tof());
    }
    {
        // This pass sets only intensities and NoSHOTS. CMT2 and the calibrator must therefore
        // survive from the files of the first pass.
        auto spectrum = Add("1");
        SetY(*spectrum, {4, 5, 6, 7});
        boost::shared_ptr<WRITE::IVarTab> table;
        spectrum->AddVarTab(table);
        table->SetParameter(CAny(78), "NoSHOTS");
    }
    auto spectrum = ReadSpectrum();
    EXPECT_EQ(Y(*spectrum), (std::vector<double>{4, 5, 6, 7}));
    EXPECT_EQ(Text(*spectrum, "NoSHOTS"), "78");
    EXPECT_EQ(Text(*spectrum, "CMT2"), "kept");
    // TD follows the new intensities: it was never set by hand, and the second pass wrote four
    // points where the first wrote three.
    EXPECT_EQ(Text(*spectrum, "TD"), "4");
    boost::shared_ptr<const READ::ICalibration> calibration;
    spectrum->GetCalibration(calibration);
    boost::shared_ptr<QUOR::CCalibrator> calibrator;
    ASSERT_FALSE(calibration->GetCalibrator(calibrator).GetError());
    EXPECT_EQ(TextOf(*calibrator), TextOf(*Tof()));

    // Clear blanks what was read: the calibrator text is gone, so is the comment.
    {
        auto again = Add("1");
        SetY(*again, {1});
        boost::shared_ptr<WRITE::IVarTab> table;
        again->AddVarTab(table);
        ASSERT_FALSE(table->Clear().GetError());
    }
    auto cleared = ReadSpectrum();
    // An empty string, not "<missing>", means that the parameter is still in the table and only
    // its value is gone.
    EXPECT_EQ(Text(*cleared, "CMT2"), "");
    EXPECT_EQ(Text(*cleared, "QUORCal"), "");
}

TEST_F(SpectrumWriteTest, RawIntegersTruncateAndFlushWritesOnce) {
    auto spectrum = Add("1");
    // The values separate truncation from rounding and from flooring: 1.9 becomes 1 and not 2, and
    // -1.9 becomes -1 and not -2.
    SetY(*spectrum, {1.9, -1.9, 3.0});
    // The data wait beside their file until the flush puts them and the parameter files
    // in place: a spectrum is never on disk half written.
    EXPECT_FALSE(fs::Exists(dir.path() + "/1/fid"));
    EXPECT_FALSE(fs::Exists(dir.path() + "/1/acqu"));
    ASSERT_FALSE(spectrum->Flush().GetError());
    EXPECT_EQ(Ints(dir.path() + "/1/fid"), (std::vector<int32_t>{1, -1, 3}));
    std::string acqu;
    ASSERT_TRUE(fs::ReadTextFile(dir.path() + "/1/acqu", acqu));
    // The range describes the stored integers, so the minimum is -1 and not -1.9. The closing
    // blank and line break belong to the match, otherwise a longer number with the same start
    // would pass too.
    EXPECT_NE(acqu.find("##$YMIN_a= -1 \n"), std::string::npos);
    EXPECT_NE(acqu.find("##$YMAX_a= 3 \n"), std::string::npos);
    // The deleted file serves as a probe: if the second Flush or the release wrote again, it would
    // be back at the last check.
    ASSERT_TRUE(fs::RemoveFile(dir.path() + "/1/acqu"));
    EXPECT_FALSE(spectrum->Flush().GetError());
    spectrum.reset();
    EXPECT_FALSE(fs::Exists(dir.path() + "/1/acqu"));
}

TEST_F(SpectrumWriteTest, LastProxyWritesAndReadOnlySpectraWriteNothing) {
    {
        auto spectrum = Add("2");
        SetY(*spectrum, {5, 6});
        spectrum->SetCalibrator(Tof());
    }
    EXPECT_TRUE(fs::IsFile(dir.path() + "/2/acqus"));
    // The raw spectrum brings its own files in pdata/1, even though no processed spectrum was
    // added.
    EXPECT_TRUE(fs::IsFile(dir.path() + "/2/pdata/1/procs"));
    // Names are compared, not contents, so this catches files that reading creates or removes.
    const std::set<std::string> before = Files(dir.path());
    {
        auto spectrum = ReadSpectrum();
        Y(*spectrum);
        Text(*spectrum, "TD");
    }
    EXPECT_EQ(Files(dir.path()), before);
}

TEST_F(SpectrumWriteTest, ProcessedSpectraAndPeakListsTakeTheNextFolder) {
    auto spectrum = Add("1");
    SetY(*spectrum, {1, 2});
    boost::shared_ptr<WRITE::IProcessed> results;
    ASSERT_FALSE(spectrum->AddProcessed(results).GetError());
    // The raw spectrum was flushed by AddProcessed.
    EXPECT_TRUE(fs::IsFile(dir.path() + "/1/acqu"));

    boost::shared_ptr<WRITE::ISpectrum> second;
    // The folder number is the index plus one: index 1 goes to pdata/2, although nothing was added
    // at index 0. The list below follows the same rule, from index 2 to pdata/3.
    ASSERT_FALSE(results->AddSpectrum(second, 1).GetError());
    SetY(*second, {0.5, 0.25});
    // A processed spectrum has no processed spectra of its own.
    boost::shared_ptr<WRITE::IProcessed> nested;
    EXPECT_EQ(FaultId(second->AddProcessed(nested)), eFAULT_PROCESSED_OF_PROCESSED);
    // A refused call must leave the caller's pointer empty.
    EXPECT_FALSE(nested);
    second.reset();
    EXPECT_TRUE(fs::IsFile(dir.path() + "/1/pdata/2/1r"));
    EXPECT_TRUE(fs::IsFile(dir.path() + "/1/pdata/2/proc"));

    boost::shared_ptr<WRITE::IPeakList> list;
    // The folder exists as soon as the list is added, while the file appears only after the
    // release.
    ASSERT_FALSE(results->AddPeakList(list, 2).GetError());
    // The list is written whole when its last proxy goes.
    EXPECT_TRUE(fs::IsDirectory(dir.path() + "/1/pdata/3"));
    list.reset();
    EXPECT_TRUE(fs::IsFile(dir.path() + "/1/pdata/3/peaklist.xml"));
    boost::shared_ptr<WRITE::IPeakList> refused;
    EXPECT_EQ(FaultId(results->AddPeakList(refused, -1)), eFAULT_INVALID_PROCESSED_INDEX);
}

TEST_F(SpectrumWriteTest, LinearCalibratorMarksThePsdTypeAndNeedsThePoints) {
    auto spectrum = Add("1", eSC_PSD);
    // The number of points matters here, because ML2 is computed from the last one. The
    // intensities must be known by the time the parameter files are written.
    SetY(*spectrum, {1, 2, 3, 4, 5});
    ASSERT_FALSE(spectrum->SetCalibrator(Linear(100.0, 0.5)).GetError());
    ASSERT_FALSE(spectrum->Flush().GetError());
    std::string type;
    fs::ReadFile(dir.path() + "/1/sptype", type);
    EXPECT_EQ(type, "psd");
    std::string acqu;
    fs::ReadTextFile(dir.path() + "/1/acqu", acqu);
    EXPECT_NE(acqu.find("##$ML1= 100 \n"), std::string::npos);
    // The mass at index i is c0 + c1 * i, so index 0 gives 100 and index 4 gives 100 + 0.5 * 4 =
    // 102.
    EXPECT_NE(acqu.find("##$ML2= 102 \n"), std::string::npos); // mass of the fifth point
}

TEST_F(SpectrumWriteTest, RefusalsOfTheWritePath) {
    // Kinds the format cannot write are refused before any folder is made.
    for (eSPECTRUM_COLLECTION kind : {eSC_ICR, eSC_IONTRAP}) {
        // Adding a spectrum of such a kind still succeeds. The refusal comes with the first
        // request for data or parameters, and the pointers stay empty.
        auto spectrum = Add("k" + std::to_string(static_cast<int>(kind)), kind);
        boost::shared_ptr<WRITE::ISpecData> data;
        EXPECT_EQ(FaultId(spectrum->AddSpecData(data)), eFAULT_WRITE_ICR);
        boost::shared_ptr<WRITE::IVarTab> table;
        EXPECT_EQ(FaultId(spectrum->AddVarTab(table)), eFAULT_WRITE_ICR);
        EXPECT_FALSE(data || table);
    }
    EXPECT_TRUE(Files(dir.path()).empty());

    auto spectrum = Add("1");
    const int level = 2;
    EXPECT_EQ(FaultId(spectrum->SetMSMSLevel(level)), eFAULT_NOT_IMPLEMENTED);
    EXPECT_EQ(FaultId(spectrum->SetRetentionTime(1.5)), eFAULT_NOT_IMPLEMENTED);
    boost::shared_ptr<WRITE::ISpecData> data;
    EXPECT_EQ(FaultId(spectrum->AddSpecData(data, eST_RAW)), eFAULT_NOT_IMPLEMENTED);
    // A missing calibrator has a fault of its own, different from the one below for a calibrator
    // whose strategy cannot be stored.
    EXPECT_EQ(FaultId(spectrum->SetCalibrator({})), eFAULT_CALIB_WRONG_CLASS);
    ASSERT_FALSE(spectrum->AddSpecData(data, eST_ONE_DIMENSIONAL).GetError());
    // An empty list of intensities is refused with the same fault as a write that fails on disk.
    EXPECT_EQ(FaultId(data->SetYValues({})), eFAULT_WRITE_INTENSITIES);

    // Calibrators the format cannot store are refused when they are handed over, before
    // any intensity is written.
    for (int strategy : {QUOR::CCalibrator::STRATEGY_TRAPLIN, QUOR::CCalibrator::STRATEGY_ICR,
                         QUOR::CCalibrator::STRATEGY_NONE, QUOR::CCalibrator::STRATEGY_ZENTOQ}) {
        SCOPED_TRACE(strategy);
        EXPECT_EQ(FaultId(spectrum->SetCalibrator(boost::make_shared<QUOR::CCalibrator>(strategy))),
                  eFAULT_CALIB_UNKNOWN_TYPE);
    }
    EXPECT_FALSE(spectrum->Flush().GetError()) << "nothing of the refused calibrators is kept";
}

TEST_F(SpectrumWriteTest, IntensitiesThatDoNotReachTheDiskAreAFailure) {
    // "fid" leads to a device that takes no data: the count store works, the write not.
    ASSERT_TRUE(fs::CreateDirectories(dir.path() + "/1"));
    // On Linux /dev/full can be opened, but writes to it fail as if the disk had no space left.
    std::filesystem::create_symlink("/dev/full", dir.path() + "/1/fid");
    auto spectrum = Add("1");
    boost::shared_ptr<WRITE::ISpecData> data;
    ASSERT_FALSE(spectrum->AddSpecData(data).GetError());
    // At 4 bytes for each raw value this is 800000 bytes, far more than a usual stream buffer
    // would hold back.
    EXPECT_EQ(FaultId(data->SetYValues(std::vector<double>(200000, 1.0))),
              eFAULT_WRITE_INTENSITIES);

    // Thrown out of the operation in throw mode; the release after it ends quietly.
    CSORVErrorHandler::SetErrorThrow(true);
    EXPECT_THROW(data->SetYValues(std::vector<double>(200000, 2.0)), CFileWriteException);
    // The data proxy goes first, so that resetting the spectrum drops the last proxy held here
    // while throw mode is still on. Destructors are noexcept by default, so an exception leaving
    // one would end the program.
    data.reset();
    EXPECT_NO_THROW(spectrum.reset());
}

TEST_F(SpectrumWriteTest, PeakListWithoutDateIsWritten) {
    {
        auto spectrum = Add("1");
        SetY(*spectrum, {1, 2});
        boost::shared_ptr<WRITE::IProcessed> results;
        spectrum->AddProcessed(results);
        boost::shared_ptr<WRITE::IPeakList> list;
        ASSERT_FALSE(results->AddPeakList(list, 0).GetError());
        // A default-constructed date stands for no date: setting it succeeds, and reading it back
        // later reports that nothing was found.
        EXPECT_FALSE(list->SetDateTime(WRITE::CDateTime()).GetError());
        EXPECT_FALSE(list->AddPeak(Peak(900.5, 10.0, 3.0)).GetError());
        EXPECT_FALSE(list->Flush().GetError());
    }
    auto spectrum = ReadSpectrum();
    boost::shared_ptr<const READ::IProcessed> results;
    ASSERT_FALSE(spectrum->GetProcessed(results).GetError());
    boost::shared_ptr<const READ::IPeakList> list;
    ASSERT_FALSE(results->GetPeakList(list, 0).GetError());
    std::vector<CAttribMap<double>> read;
    list->GetAllPeaks(read);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].GetMap(), Peak(900.5, 10.0, 3.0).GetMap());
    // The year 2001 is a marker: it is still there after the failed call, which shows that
    // GetDateTime leaves its output alone when there is no date.
    READ::CDateTime date(2001, 1, 1, 0, 0, 0, 0);
    EXPECT_EQ(FaultId(list->GetDateTime(date)), eFAULT_NOT_FOUND);
    EXPECT_EQ(date.GetYear(), 2001);
}

} // namespace
