// Analyses written by the backend's own writer: the sample MALDI-TOF analysis read into
// objects, changed in memory, saved and read back; the saves that must not lose or
// misplace data.
#include "tools/SampleAnalysis.h"
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/WriteFilters.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/CalibrationObjects.h"
#include "analysis/objects/SpectrumKinds.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"
#include "toolbox/numerics/FilterBase.h"
#include "toolbox/numerics/FilterParameter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace QUOR = VEXA::QUOR;
namespace fs = platform::fs;

namespace {

// Reads a whole file for byte comparison. A failed read is recorded with its path but does not
// stop the test, so the comparison that follows will usually fail as well.
std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs::ReadFile(path, bytes)) << path;
    return bytes;
}

// Returns a reference to the spectrum's own intensities, not a copy. Later changes to the spectrum
// show through it, and the spectrum must outlive its use.
const std::vector<double>& Y(const CPELTPtr<ISpectrum>& s) {
    return s->GetData()->GetYData()->Vector();
}
const std::vector<double>& X(const CPELTPtr<ISpectrum>& s) {
    return s->GetData()->GetXData()->Vector();
}
// The cast is needed because the calibration is reached through ICalibrationObject, which spectra
// and peaks both offer.
const CPELTPtr<ICalibration>& CalibrationOf(const CPELTPtr<ISpectrum>& s) {
    return CPELTPtr<ICalibrationObject>(s)->GetCalibration();
}
bool IsModified(const CPELTPtr<IObject>& o) {
    return CPELTPtr<IModified>(o)->IsModified();
}

// Processed intensities are stored as 32-bit integers under a common power of two, so
// they come back to within a few parts in 10^9 of the largest magnitude.
void ExpectStoredEqual(const std::vector<double>& read, const std::vector<double>& written) {
    // The sizes must agree before the loop indexes both vectors. A fatal assertion leaves only
    // this helper, so the calling test carries on after it.
    ASSERT_EQ(read.size(), written.size());
    // The tolerance depends on the largest magnitude, not on each value: with a largest value of
    // 50, every point may be off by 2e-7. If all written values are zero, the tolerance is zero
    // too.
    double largest = 0.0;
    for (double v : written)
        largest = std::max(largest, std::fabs(v));
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_NEAR(read[i], written[i], largest * 4e-9) << i;
}

// Every test begins with a freshly written sample analysis, and the in-memory sample it was
// written from serves as the expected result.
class SampleAnalysisTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
    // half-written folder.
    void SetUp() override {
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        options.peptides = 12;
        sample = suite::test::MakePeptideSpectrum(options);
        std::string error;
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(Folder(), sample, error)) << error;
    }
    // The sample's spectrum lies in the subfolder "1" of this path. Tests open that subfolder,
    // while the analysis takes this parent as its path name.
    std::string Folder() const { return folder.Root() + "\\sample"; }
    // Opening an analysis names the folder of its raw-data file.
    CPELTPtr<IAnalysis> Read(const std::string& spectrumFolder) {
        // Takes a full path and passes no input object, so each call yields a new analysis that
        // shares nothing with one already in memory. That is what makes reading back after a save
        // a real check of the disk contents.
        CPELTPtr<IFilter> filter = CReadYombaAnalysisFilter::Create(
            spectrumFolder, folder.Definition(), CYombaSpectrumFactory::Create(folder.Definition()),
            "");
        return CPELTPtr<IAnalysis>(filter->Filter(nullptr));
    }
    // Writes to the path held in the analysis metadata, so an analysis built in memory needs
    // SetPathName first. Without a path the assertion returns before anything is written.
    void Save(const CPELTPtr<IAnalysis>& analysis, bool rewrite = false) {
        std::string path;
        ASSERT_TRUE(analysis->GetMetaData()->GetPathName(path));
        CWriteYombaAnalysisFilter::Create(path, folder.Definition(), rewrite)
            ->Filter(CPELTPtr<IObject>(analysis));
    }

    // The type needs its namespace here because inside this class the plain name Folder means the
    // method above.
    peltsorv::test::Folder folder;
    suite::test::PeptideSpectrum sample;
};

TEST_F(SampleAnalysisTest, ReadsWithSpectraParametersCalibrationAndPeaks) {
    CPELTPtr<IAnalysis> analysis = Read(Folder() + "\\1");
    EXPECT_FALSE(IsModified(CPELTPtr<IObject>(analysis)));
    // The raw file holds whole numbers, the processed one the intensities themselves:
    // the processed spectrum differs and is the raw one's child.
    ASSERT_EQ(analysis->GetSize(), 2u);
    const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    const CPELTPtr<ISpectrum> processed = analysis->GetItem(1);
    EXPECT_FALSE(raw->GetParentSpectrum());
    EXPECT_EQ(processed->GetParentSpectrum(), raw);
    EXPECT_EQ(raw->GetSpectrumType(), eMSSpectrum);
    EXPECT_TRUE(dynamic_cast<CYombaMSSpectrumVarTab*>(raw->GetVarTab().Get()));

    ASSERT_EQ(Y(raw).size(), sample.intensities.size());
    // The raw file drops the fraction and does not round: an intensity of 12.7 would be expected
    // as 12.
    for (size_t i = 0; i < Y(raw).size(); ++i)
        ASSERT_EQ(Y(raw)[i], std::trunc(sample.intensities[i])) << i;
    ExpectStoredEqual(Y(processed), sample.intensities);

    // The mass axis is the sample's TOF law, from the calibrator the folder keeps.
    for (const CPELTPtr<ISpectrum>& s : {raw, processed}) {
        EXPECT_EQ(CalibrationOf(s)->GetCalibrator().GetStrategyID(), 1);
        ASSERT_EQ(X(s).size(), sample.masses.size());
        // Samples the axis in steps of 997 instead of checking all points; for 20000 points that
        // makes 21 checks, from index 0 to 19940. The tolerance is relative, 1e-6 at mass 1000.
        for (size_t i = 0; i < X(s).size(); i += 997)
            EXPECT_NEAR(X(s)[i], sample.masses[i], 1e-9 * sample.masses[i]);
    }

    unsigned long shots = 0, points = 0;
    EXPECT_TRUE(raw->GetVarTab()->GetCountOfAveragedSpectra(shots));
    EXPECT_EQ(shots, 500ul);
    EXPECT_TRUE(raw->GetVarTab()->GetNoOfRawDataPoints(points));
    EXPECT_EQ(points, sample.intensities.size());
    std::string comment;
    EXPECT_TRUE(raw->GetVarTab()->GetComment1(comment));
    EXPECT_EQ(comment, "synthetic peptide spectrum");
    EXPECT_FALSE(raw->GetVarTab()->IsBaseLineSubtracted());

    // The true peaks, ascending in mass, under the spectrum's calibration.
    const CPELTPtr<IPeakList>& peaks = processed->GetPeakList();
    ASSERT_EQ(peaks->GetSize(), sample.peaks.size());
    for (uint32_t i = 0; i < peaks->GetSize(); ++i) {
        double mass = 0.0, intensity = 0.0;
        EXPECT_TRUE(peaks->GetItem(i)->GetMass(mass));
        EXPECT_TRUE(peaks->GetItem(i)->GetIntensity(intensity));
        // Peaks are compared position by position, so the reader's order must match the ascending
        // order of the sample's own list.
        EXPECT_DOUBLE_EQ(mass, sample.peaks[i].monoisotopicMass);
        EXPECT_DOUBLE_EQ(intensity, sample.peaks[i].height);
        // The peaks refer to the calibration of the processed spectrum that owns the list.
        EXPECT_EQ(CPELTPtr<ICalibrationObject>(peaks->GetItem(i))->GetCalibration(),
                  CalibrationOf(processed));
    }
    std::string creator;
    EXPECT_TRUE(peaks->GetMetaData()->GetCreatorName(creator));
    EXPECT_EQ(creator, "make-sample-analysis");

    std::string path, name;
    analysis->GetMetaData()->GetPathName(path);
    // The folder "1" was opened, but the analysis is named by its parent.
    EXPECT_EQ(path, Folder());
    analysis->GetMetaData()->GetComment1(comment);
    EXPECT_EQ(comment, "synthetic peptide spectrum");
    raw->GetMetaData()->GetName(name);
    EXPECT_EQ(name, "1");
}

// Changes three things on the processed spectrum in memory, namely intensities, calibration and
// peak list, then saves, reads the folder anew and compares. The raw spectrum must come through
// with its data untouched.
TEST_F(SampleAnalysisTest, SmoothedDataNewPeaksAndANewCalibrationReadBackEqual) {
    CPELTPtr<IAnalysis> analysis = Read(Folder() + "\\1");
    ASSERT_EQ(analysis->GetSize(), 2u);
    const CPELTPtr<ISpectrum> processed = analysis->GetItem(1);

    // Width 5 and two cycles are the values looked for later in the stored smoothing history.
    QUOR::CSavitskyGolayParameter sg;
    sg.Set_SmoothingWidth(5);
    sg.Set_Cycles(2);
    int error = 0;
    QUOR::CFilterBase smooth(QUOR::CFilterBase::SAVITSKY_GOLAY_SMOOTH, sg, error);
    // The filter reports through this argument, and 1 is the value for success.
    ASSERT_EQ(error, 1);
    // Filtering through the spectrum, rather than changing its vector directly, also records the
    // smoothing in its parameter table.
    CPELTPtr<IFilterable>(processed)->ApplyFilter(smooth, sg);

    QUOR::CTOFCalibrationConstants constants;
    sample.calibrator.GetCalibConstants(&constants);
    // Starts from the sample's own constants and scales one by 0.02 percent, so the result stays
    // close to the old calibration but can be told apart from it.
    constants.c1 *= 1.0002;
    QUOR::CCalibrator recalibrated(1);
    recalibrated.SetCalibConstants(constants);
    CPELTPtr<ICalibration> calibration = CCalibration::Create(recalibrated);
    calibration->SetCountOfCalibrationPeaks(4);
    calibration->SetReferenceListName("peptides");
    // Must come before the peaks are created below, because they take their calibration from the
    // processed spectrum at that moment.
    CPELTPtr<ICalibratable>(processed)->Calibrate(calibration);

    CPELTPtr<IPeakList> peaks = CPeakList::Create();
    // The masses are deliberately not ascending, 2465 before 1296. The final comparison goes index
    // by index, so the list in memory and the one read back must agree on the order.
    for (double mass : {1046.5418, 2465.1989, 1296.6853}) {
        CPELTPtr<IPeak> peak = CPeak::Create(kSumFinder, CalibrationOf(processed));
        peak->SetMass(mass);
        // Ties each intensity to its mass, for example 523.2709 to 1046.5418, so a mix-up between
        // peaks would show after reading.
        peak->SetIntensity(mass / 2.0);
        peak->SetSignalToNoiseRatio(12.5);
        peaks->Add(peak);
    }
    peaks->GetMetaData()->SetCreatorName("sum finder");
    peaks->GetMetaData()->SetDateTime(CDateTime::Create(2004, 3, 17, 11, 0, 5));
    processed->SetPeakList(peaks);
    // Establishes that there are unsaved changes; otherwise the cleared flag after the save would
    // prove nothing.
    ASSERT_TRUE(IsModified(CPELTPtr<IObject>(analysis)));

    const std::string fid = Folder() + "\\1\\fid";
    // Taken before the save, as the reference for the untouched raw file.
    const std::string rawBytes = Bytes(fid);
    Save(analysis);
    EXPECT_FALSE(IsModified(CPELTPtr<IObject>(analysis)));
    EXPECT_EQ(Bytes(fid), rawBytes); // the raw data on disk stay as acquired

    CPELTPtr<IAnalysis> again = Read(Folder() + "\\1");
    ASSERT_EQ(again->GetSize(), 2u);
    const CPELTPtr<ISpectrum> raw = again->GetItem(0);
    const CPELTPtr<ISpectrum> back = again->GetItem(1);
    // Raw intensities are whole numbers and must match exactly, whereas the processed ones below
    // are allowed the storage tolerance.
    EXPECT_EQ(Y(raw), Y(analysis->GetItem(0)));
    // The folder keeps one calibration, written with its current result: the raw
    // spectrum reads it too.
    EXPECT_EQ(CalibrationOf(raw)->GetCalibratorAsString(),
              CalibrationOf(processed)->GetCalibratorAsString());

    ExpectStoredEqual(Y(back), Y(processed));
    EXPECT_EQ(CalibrationOf(back)->GetCalibratorAsString(),
              CalibrationOf(processed)->GetCalibratorAsString());
    EXPECT_EQ(CalibrationOf(back)->GetCountOfCalibrationPeaks(), 4);
    EXPECT_EQ(CalibrationOf(back)->GetReferenceListName(), "peptides");
    ASSERT_EQ(X(back).size(), X(processed).size());
    for (size_t i = 0; i < X(back).size(); i += 997)
        EXPECT_DOUBLE_EQ(X(back)[i], X(processed)[i]);

    // The smoothing history travels with the processed spectrum; the raw one has none.
    std::vector<int> widths;
    CPELTPtr<IVarTabEntry> entry;
    ASSERT_TRUE(back->GetVarTab()->GetItem("SMOPTS", entry));
    ASSERT_TRUE(entry->GetValue()->GetIntegerVectorValue(widths));
    // Two cycles of width 5 fill the first two places and the third stays 0. Only these three
    // places are compared.
    EXPECT_EQ(std::vector<int>(widths.begin(), widths.begin() + 3), (std::vector<int>{5, 5, 0}));
    // Starts at a value the table would not hold, so the 2 must come from the call.
    int cycles = -1;
    ASSERT_TRUE(back->GetVarTab()->GetItem("SMONUM", entry));
    EXPECT_TRUE(entry->GetValue()->GetIntegerValue(cycles));
    EXPECT_EQ(cycles, 2);
    ASSERT_TRUE(raw->GetVarTab()->GetItem("SMONUM", entry));
    EXPECT_TRUE(entry->GetValue()->GetIntegerValue(cycles));
    // The variable still held 2 from the processed spectrum, so 0 shows that the raw table has its
    // own entry.
    EXPECT_EQ(cycles, 0);

    const CPELTPtr<IPeakList>& list = back->GetPeakList();
    ASSERT_EQ(list->GetSize(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        double a = 0, b = 0, s2n = 0;
        list->GetItem(i)->GetMass(a);
        peaks->GetItem(i)->GetMass(b);
        EXPECT_EQ(a, b);
        list->GetItem(i)->GetIntensity(a);
        // Here a has been overwritten with the intensity while b is still the mass. Both
        // comparisons are exact, so the peak list file has to carry the numbers without losing
        // digits.
        EXPECT_EQ(a, b / 2.0);
        EXPECT_TRUE(list->GetItem(i)->GetSignalToNoiseRatio(s2n));
        EXPECT_EQ(s2n, 12.5);
        _EPeakFinderAlgorithm method = 0;
        list->GetItem(i)->GetPeakFinderAlgorithm(method);
        EXPECT_EQ(method, kSumFinder);
    }
    std::string creator;
    list->GetMetaData()->GetCreatorName(creator);
    EXPECT_EQ(creator, "sum finder");
    EXPECT_EQ(list->GetMetaData()->GetDateTime()->GetSecond(), 5);
}

// Every failure of the layer while a part is stored reaches the caller, and the analysis
// keeps its unsaved changes.
TEST_F(SampleAnalysisTest, AFailedStoreOfAnyPartIsReported) {
    // Pairs the file to be blocked with the save mode used for it. The raw parameter file "acqus"
    // is tested with rewrite on, the processed files with it off.
    struct Case {
        const char* blocked; // a folder stands where the save must write this file
        bool rewrite;
    };
    for (const Case& c : {Case{"acqus", true}, Case{"pdata\\1\\1r", false},
                          Case{"pdata\\1\\procs", false}, Case{"pdata\\1\\peaklist.xml", false}}) {
        SCOPED_TRACE(c.blocked);
        std::string error;
        // Each round writes the sample again, since the round before has removed one of its files.
        ASSERT_TRUE(suite::tools::WriteSampleAnalysis(Folder(), sample, error)) << error;
        CPELTPtr<IAnalysis> analysis = Read(Folder() + "\\1");
        // Gives the analysis an unsaved change, which must still be marked after the failed save.
        analysis->GetItem(1)->GetVarTab()->SetTitle("changed");
        const std::string blocked = Folder() + "\\1\\" + c.blocked;
        // The file has to go first because a folder of the same name takes its place. The folder
        // inside keeps it from being empty, so it cannot be removed as an empty one.
        ASSERT_TRUE(fs::RemoveFile(blocked));
        ASSERT_TRUE(fs::CreateDirectories(blocked + "\\in the way"));
        std::string path;
        analysis->GetMetaData()->GetPathName(path);
        CPELTPtr<IFilter> writer =
            CWriteYombaAnalysisFilter::Create(path, folder.Definition(), c.rewrite);
        EXPECT_EQ(CodeOf([&] { writer->Filter(CPELTPtr<IObject>(analysis)); }), kWriteFailed);
        EXPECT_TRUE(IsModified(CPELTPtr<IObject>(analysis)));
        // Clears the obstacle so that the next round can write the sample file there again.
        ASSERT_TRUE(fs::RemoveTree(blocked));
    }
}

// A processed part of another length than the raw data is kept and saved as it was read,
// never replaced by the raw intensities.
TEST_F(SampleAnalysisTest, AResampledProcessedPartSurvivesASave) {
    // Four raw points against two processed ones, so the two parts cannot be compared value by
    // value.
    folder.Experiment("run\\1", {10, 20, 30, 40}, {15, 35});
    CPELTPtr<IAnalysis> analysis = Read(folder.Root() + "\\run\\1");
    ASSERT_EQ(analysis->GetSize(), 2u);
    // Touches only a parameter of the raw spectrum; both sets of intensities have to come back
    // unchanged.
    analysis->GetItem(0)->GetVarTab()->SetTitle("saved again");
    Save(analysis);
    CPELTPtr<IAnalysis> again = Read(folder.Root() + "\\run\\1");
    ASSERT_EQ(again->GetSize(), 2u);
    EXPECT_EQ(Y(again->GetItem(0)), (std::vector<double>{10, 20, 30, 40}));
    EXPECT_EQ(Y(again->GetItem(1)), (std::vector<double>{15, 35}));
}

// A peak list whose date was never set saves without a date.
TEST_F(SampleAnalysisTest, APeakListWithTheZeroDateSaves) {
    CPELTPtr<IAnalysis> analysis = Read(Folder() + "\\1");
    const CPELTPtr<ISpectrum> processed = analysis->GetItem(1);
    // All fields zero stands for a date that was never set and does not form a valid calendar
    // date.
    processed->GetPeakList()->GetMetaData()->SetDateTime(CDateTime::Create(0, 0, 0, 0, 0, 0));
    // The new creator name is what shows, after reading back, that this list was really written
    // and not left over from the sample.
    processed->GetPeakList()->GetMetaData()->SetCreatorName("undated");
    Save(analysis);
    EXPECT_FALSE(IsModified(CPELTPtr<IObject>(analysis)));
    CPELTPtr<IAnalysis> again = Read(Folder() + "\\1");
    const CPELTPtr<IPeakList>& list = again->GetItem(1)->GetPeakList();
    // The missing date must not cost any peaks.
    EXPECT_EQ(list->GetSize(), sample.peaks.size());
    std::string creator;
    list->GetMetaData()->GetCreatorName(creator);
    EXPECT_EQ(creator, "undated");
}

} // namespace

namespace {

// Pasted fragment spectra: every one is called "zolt", each may carry processing. The
// save keeps all of them, each in a folder of its own, and never puts processed data
// into a "fid".
TEST_F(SampleAnalysisTest, PastedFragmentSpectraSaveSideBySideWithTheirOwnRawData) {
    // Builds the spectra without any folder behind them, so everything the save writes comes from
    // memory.
    CPELTPtr<ISpectrumFactory> factory = CYombaSpectrumFactory::Create(folder.Definition());
    // The linear law gives mass = 100 + 0.5 * index, so the third point, index 2, lies at 101.0.
    // That is the value checked after reading back.
    QUOR::CLinearCalibrationConstants law;
    law.c0 = 100.0;
    law.c1 = 0.5;
    QUOR::CCalibrator linear(4);
    linear.SetCalibConstants(law);
    // Each call gives its spectrum a calibration object of its own, built from the shared linear
    // law, and the same name "zolt", which sets up the clash the save must resolve.
    auto pasted = [&](const std::vector<double>& y) {
        CPELTPtr<ISpectrum> s = factory->CreateSpectrum(eZoltSpectrum);
        s->GetData()->GetYData()->Vector() = y;
        CPELTPtr<ICalibratable>(s)->Calibrate(CCalibration::Create(linear));
        s->GetMetaData()->SetName("zolt");
        return s;
    };
    const CPELTPtr<ISpectrum> first = pasted({10, 20, 30, 40, 50});
    const CPELTPtr<ISpectrum> second = pasted({7, 8, 9});
    // The clone starts with the first spectrum's data and name. Its intensities are then replaced,
    // two of them by fractions, which would show if they ended up in the integer raw file.
    CPELTPtr<ISpectrum> smoothed(first->Clone());
    smoothed->GetData()->GetYData()->Vector() = {12.5, 20, 30, 40, 47.5};
    // The parent link marks this spectrum as processed data of the first, so both share one
    // folder.
    smoothed->SetParentSpectrum(first);
    CPELTPtr<IAnalysis> analysis = CAnalysis::Create();
    analysis->Add(first);
    analysis->Add(smoothed);
    analysis->Add(second);
    const std::string zolt = Folder() + ".ZOLT";
    analysis->GetMetaData()->SetPathName(zolt);

    Save(analysis, true);
    std::string name;
    second->GetMetaData()->GetName(name);
    // The save resolves the clash by renaming the spectrum in memory too, not just its folder.
    EXPECT_EQ(name, "zolt_2");
    // The folder holds the parent's whole numbers, not the smoothed 12.5 and 47.5.
    EXPECT_EQ(Bytes(zolt + "\\zolt\\fid"), Ints({10, 20, 30, 40, 50}));
    EXPECT_EQ(Bytes(zolt + "\\zolt_2\\fid"), Ints({7, 8, 9}));

    CPELTPtr<IAnalysis> again = Read(zolt);
    ASSERT_EQ(again->GetSize(), 3u);
    EXPECT_EQ(again->GetItem(0)->GetSpectrumType(), eZoltSpectrum);
    EXPECT_EQ(Y(again->GetItem(0)), (std::vector<double>{10, 20, 30, 40, 50}));
    ExpectStoredEqual(Y(again->GetItem(1)), Y(smoothed));
    // The parent link is restored from the folder layout, and the child again follows its raw
    // spectrum.
    EXPECT_EQ(again->GetItem(1)->GetParentSpectrum(), again->GetItem(0));
    EXPECT_EQ(Y(again->GetItem(2)), (std::vector<double>{7, 8, 9}));
    EXPECT_DOUBLE_EQ(X(again->GetItem(2))[2], 101.0);
    again->GetItem(2)->GetMetaData()->GetName(name);
    EXPECT_EQ(name, "zolt_2");

    // A second save writes into the same folders.
    analysis->GetItem(2)->GetVarTab()->SetTitle("again");
    // The second spectrum already carries the name "zolt_2" from the first save, so there is no
    // new clash and it keeps its folder.
    Save(analysis, true);
    // A third numbered folder would mean that the save had renamed a spectrum again.
    EXPECT_FALSE(fs::Exists(zolt + "\\zolt_3"));
}

TEST(SpectrumKeys, RepeatedKeysTakeTheFirstFreeNumberedName) {
    CPELTPtr<ISpectrumCollection> spectra = CSpectrumCollection::Create();
    // The null entry stands for a spectrum without metadata, which has no name to build a key
    // from.
    for (const char* name : std::vector<const char*>{"zolt", "ZOLT", "zolt_2", "zolt", nullptr}) {
        CPELTPtr<ISpectrum> s = CSpectrum::Create();
        if (name)
            s->GetMetaData()->SetName(name);
        else
            s->SetMetaData(nullptr);
        spectra->Add(s);
    }
    // Keys clash regardless of case, and names asked for later in the list are reserved. "ZOLT"
    // clashes with "zolt" and skips "zolt_2", which the third spectrum owns, so it becomes
    // "ZOLT_3" in its own spelling. The fourth finds 2 and 3 taken and gets "zolt_4". The spectrum
    // without metadata receives "1SRef".
    EXPECT_EQ(CWriteYombaAnalysisFilter::UniqueKeys(spectra),
              (std::vector<std::string>{"zolt", "ZOLT_3", "zolt_2", "zolt_4", "1SRef"}));
}

} // namespace
