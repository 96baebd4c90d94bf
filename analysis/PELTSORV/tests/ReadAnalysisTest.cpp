/*
 * Checks how acquisition folders on disk become an analysis of spectrum objects. A test writes
 * small folders through the fixture's Folder, runs the read filter over them and compares the
 * resulting spectra, parameters, peaks and metadata with what was written. The order of the
 * spectra matters throughout: a processed spectrum follows its raw one and names it as parent.
 * Failures are checked by error code, and the last test drives the parameter-table filter directly
 * on a table that an earlier read has filled.
 */
#include "analysis/PELTSORV/ReadFilters.h"
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/SORVFactory.h"
#include "analysis/PELTSORV/YombaVarTab.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/SpectrumKinds.h"
#include "dataaccess/SORVGeneric/Factory.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace SORV = VEXA::SORV;

namespace {

// Builds the attributes of one stored peak. With indices set to false, "lind" and "rind" are left
// out, so the reader has to work out the start and end index itself. The fixed "reso" of 1000
// enters the index window expected further down.
SORV::CAttribMap<double> PeakAttributes(double mass, double method, double background,
                                        bool indices = true) {
    SORV::CAttribMap<double> peak;
    peak.SetAttrib("meth", method);
    peak.SetAttrib("mass", mass);
    peak.SetAttrib("reso", 1000.0);
    peak.SetAttrib("absi", 50.0);
    peak.SetAttrib("background", background);
    if (indices) {
        peak.SetAttrib("lind", 1.0);
        peak.SetAttrib("rind", 2.0);
    }
    return peak;
}

// GoogleTest constructs a new fixture object for each test, so no test sees folders registered
// through another test's folder member.
class ReadAnalysisTest : public ::testing::Test {
protected:
    // Takes a path relative to the fixture root and runs the complete read filter. The input is
    // null by default; passing an object lets a test check whether the filter fills that object or
    // makes a new analysis.
    CPELTPtr<IAnalysis> Read(const std::string& relative,
                             const CPELTPtr<IObject>& input = nullptr) {
        CPELTPtr<IFilter> filter = CReadYombaAnalysisFilter::Create(
            folder.Root() + "\\" + relative, folder.Definition(),
            CYombaSpectrumFactory::Create(folder.Definition()), "");
        return CPELTPtr<IAnalysis>(filter->Filter(input));
    }
    // Returns a copy, so the values can be compared with a temporary vector without regard to the
    // spectrum's lifetime.
    static std::vector<double> Y(const CPELTPtr<ISpectrum>& s) {
        return s->GetData()->GetYData()->Vector();
    }
    Folder folder;
};

TEST_F(ReadAnalysisTest, SpectraWithoutProcessingAreRootsCarryingTheirPeakLists) {
    for (const char* name : {"1", "2", "3"}) {
        folder.Experiment(std::string("run\\") + name, {10, 20, 30, 40});
        // The peaks are written with mass 1200 before 1100, so the ascending order expected later
        // must come from the reader. The third entry has a mass but no "meth".
        folder.PeakList(std::string("run\\") + name, {PeakAttributes(1200.0, 5.0, 0.5),
                                                      PeakAttributes(1100.0, 0.0, 0.0, false), [] {
                                                          SORV::CAttribMap<double> noMethod;
                                                          noMethod.SetAttrib("mass", 900.0);
                                                          return noMethod;
                                                      }()});
    }
    CPELTPtr<IAnalysis> analysis = Read("run");
    // One spectrum per folder: without differing processed data no child is added.
    ASSERT_EQ(analysis->GetSize(), 3u);
    EXPECT_FALSE(CPELTPtr<IModified>(analysis)->IsModified());
    for (uint32_t i = 0; i < 3; ++i) {
        CPELTPtr<ISpectrum> s = analysis->GetItem(i);
        EXPECT_FALSE(s->GetParentSpectrum());
        EXPECT_EQ(s->GetSpectrumType(), eMSSpectrum);
        EXPECT_EQ(Y(s), (std::vector<double>{10, 20, 30, 40}));
        // The mass axis comes from the calibration of the folder's constants.
        const CPELTPtr<ICalibration>& calibration =
            CPELTPtr<ICalibrationObject>(s)->GetCalibration();
        ASSERT_TRUE(calibration);
        // Index 2 is the third point; its axis value must agree with what the calibration computes
        // for that same index.
        EXPECT_DOUBLE_EQ(s->GetData()->GetXData()->GetItem(2), calibration->IndexToMass(2));
        EXPECT_EQ(s->GetData()->GetXData()->GetPhysicalUnit()->GetQuantity(), "m/z");
        EXPECT_EQ(s->GetData()->GetYData()->GetPhysicalUnit()->GetUnit(), "a.u.");

        // Peaks: sorted by mass, the one without "meth" skipped, the flag read as a flag,
        // indices from the calibration where the folder has none.
        const CPELTPtr<IPeakList>& peaks = s->GetPeakList();
        ASSERT_EQ(peaks->GetSize(), 2u);
        double mass = 0, start = 0, end = 0;
        peaks->GetItem(0)->GetMass(mass);
        EXPECT_EQ(mass, 1100.0);
        EXPECT_TRUE(peaks->GetItem(0)->GetStartIndex(start));
        EXPECT_TRUE(peaks->GetItem(0)->GetEndIndex(end));
        // The expected window is the peak mass plus and minus mass divided by "reso": 1100 / 1000
        // = 1.1 on either side. This peak was written without indices, so both ends go through
        // MassToIndex.
        EXPECT_EQ(start, calibration->MassToIndex(1100.0 - 1.1));
        EXPECT_EQ(end, calibration->MassToIndex(1100.0 + 1.1));
        // The stored value is 0.5, which must read as true, so a fraction may not be truncated to
        // zero on the way to the flag.
        bool background = false;
        EXPECT_TRUE(peaks->GetItem(1)->GetBackgroundFlag(background));
        EXPECT_TRUE(background);
        // The "meth" value 5.0 written for the 1200 peak comes back as kSumFinder.
        _EPeakFinderAlgorithm method = 0;
        peaks->GetItem(1)->GetPeakFinderAlgorithm(method);
        EXPECT_EQ(method, kSumFinder);
        std::string creator;
        EXPECT_TRUE(peaks->GetMetaData()->GetCreatorName(creator));
        EXPECT_EQ(creator, "finder");
        EXPECT_EQ(peaks->GetMetaData()->GetDateTime()->GetMinute(), 30);

        std::string name;
        s->GetMetaData()->GetName(name);
        // A spectrum is named after its folder; item 0 is folder "1", hence the i + 1.
        EXPECT_EQ(name, std::to_string(i + 1));
        EXPECT_EQ(s->GetMetaData()->GetDateTime()->GetYear(), 2004);
        unsigned long shots = 0;
        EXPECT_TRUE(s->GetVarTab()->GetCountOfAveragedSpectra(shots));
        EXPECT_EQ(shots, 250ul);
    }
    std::string path;
    analysis->GetMetaData()->GetPathName(path);
    // The analysis names the parent of the folder that was opened, here the root and not "run".
    EXPECT_EQ(path, folder.Root());
}

TEST_F(ReadAnalysisTest, ProcessedDataThatDifferBecomeChildrenAfterTheirRaw) {
    // A single differing intensity, 21 against 20, is enough to make the processed data a spectrum
    // of their own.
    folder.Experiment("run\\1", {10, 20, 30, 40}, {10, 21, 30, 40});
    folder.Experiment("run\\2", {10, 20, 30, 40});
    // Another number of points is processing too (resampled data): it is kept, so that a
    // save never writes the raw data over it.
    folder.Experiment("run\\3", {10, 20, 30, 40}, {15, 35});
    CPELTPtr<IAnalysis> analysis = Read("run");
    // Folder 1 gives items 0 and 1, folder 2 only item 2, and folder 3 items 3 and 4.
    ASSERT_EQ(analysis->GetSize(), 5u);
    EXPECT_EQ(analysis->GetItem(1)->GetParentSpectrum(), analysis->GetItem(0));
    EXPECT_EQ(Y(analysis->GetItem(1)), (std::vector<double>{10, 21, 30, 40}));
    EXPECT_FALSE(analysis->GetItem(2)->GetParentSpectrum());
    EXPECT_EQ(analysis->GetItem(4)->GetParentSpectrum(), analysis->GetItem(3));
    EXPECT_EQ(Y(analysis->GetItem(4)), (std::vector<double>{15, 35}));
}

TEST_F(ReadAnalysisTest, ProcessingRecordedInTheRawParametersIsForgotten) {
    // The raw parameters claim three smoothing cycles and a subtracted baseline, although raw data
    // have no processing behind them.
    folder.Experiment("run\\1", {1, 2}, {},
                      {{"SMONUM", "3"}, {"BASLSUB", "yes"}, {"TI", "<title>"}, {"InstTyp", "1"}});
    CPELTPtr<IAnalysis> analysis = Read("run");
    ASSERT_EQ(analysis->GetSize(), 1u);
    CPELTPtr<IVarTab> table = analysis->GetItem(0)->GetVarTab();
    EXPECT_TRUE(dynamic_cast<CYombaMSSpectrumVarTab*>(table.Get()));
    // BASLSUB was "yes" in the file, yet the table must report an unprocessed spectrum.
    EXPECT_FALSE(table->IsBaseLineSubtracted());
    // The instrument type by number and by its name in the definition.
    int type = 0;
    EXPECT_TRUE(table->GetInstrumentType(type));
    EXPECT_EQ(type, 1);
    std::string typeName;
    EXPECT_TRUE(table->GetInstrumentTypeString(typeName));
    EXPECT_EQ(typeName, "reflector");
    std::string title;
    EXPECT_TRUE(table->GetTitle(title));
    // The file holds the text in angle brackets, and the reader strips them.
    EXPECT_EQ(title, "title");
    analysis->GetMetaData()->GetTitle(title);
    EXPECT_EQ(title, "title");
}

TEST_F(ReadAnalysisTest, FailuresOfTheFolder) {
    folder.Experiment("run\\1", {1, 2});
    std::string insert;
    // A zolt acquisition without its segment folders holds no spectrum.
    folder.Experiment("zolt\\0", {1, 2}, {}, {{"SPType", "3"}});
    // CodeOf returns the error code of the failed read, and its optional second argument receives
    // the text that goes with it, here the folder that held no spectrum.
    EXPECT_EQ(CodeOf([&] { Read("zolt\\0"); }, &insert), kNoSpectrumInCollection);
    EXPECT_EQ(insert, folder.Root() + "\\zolt\\0");
    // The layer's own failure (no processed file) arrives as the read error.
    folder.Write("bare\\1\\fid", Ints({1, 2}));
    // This folder is put together file by file, with raw data and both parameter files but no
    // processed intensities.
    folder.Write("bare\\1\\sptype", "tof\n");
    folder.Write("bare\\1\\acqus", ParameterFile({{"TD", "2"}, {"SPType", "0"}}));
    folder.Write("bare\\1\\pdata\\1\\procs", ParameterFile({{"SI", "2"}}));
    EXPECT_EQ(CodeOf([&] { Read("bare"); }), kReadFailed);

    // Create accepts the null factory; the error is expected only once Filter runs, which is why
    // Create stands outside CodeOf.
    CPELTPtr<IFilter> noFactory =
        CReadYombaAnalysisFilter::Create(folder.Root() + "\\run", folder.Definition(), nullptr, "");
    EXPECT_EQ(CodeOf([&] { noFactory->Filter(nullptr); }), kMissingObject);
}

TEST_F(ReadAnalysisTest, IntoTheGivenAnalysisOrANewOne) {
    folder.Experiment("run\\1", {1, 2});
    CPELTPtr<IAnalysis> given = CAnalysis::Create();
    // The filter returns the very analysis it was given, now holding one spectrum.
    EXPECT_EQ(Read("run", CPELTPtr<IObject>(given)), given);
    // A second read appends to the same analysis instead of replacing its contents, so the size
    // grows from 1 to 2.
    EXPECT_EQ(Read("run", CPELTPtr<IObject>(given))->GetSize(), 2u);
    // An input that is not an analysis is no error: the spectrum is passed over and a new analysis
    // comes back.
    CPELTPtr<IAnalysis> fresh = Read("run", CPELTPtr<IObject>(CSpectrum::Create()));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->GetSize(), 1u);
    EXPECT_EQ(CSORVFactory::GetSpectrumTypeFromFile(folder.Root() + "\\run", folder.Definition()),
              eMSSpectrum);
}

TEST_F(ReadAnalysisTest, VarTabReadTwiceHoldsTheSecondReadOnly) {
    folder.Experiment("run\\1", {1, 2}, {}, {{"CMT1", "<first>"}});
    CPELTPtr<IAnalysis> analysis = Read("run");
    CPELTPtr<IVarTab> table = analysis->GetItem(0)->GetVarTab();
    // CMT3 is not in the folder. It is put into the table by hand so that the second read has a
    // leftover entry to remove.
    table->SetItem("CMT3", CSORVFactory::CreateVarTabEntryByName(
                               "CMT3", CPELTPtr<CYombaVarTab>(table)->GetDefinition()));

    // Walks the data access layer by hand, from analysis to collection 0, spectrum 0 and its
    // parameters, because the table filter takes the layer's parameter object and not a path.
    boost::shared_ptr<const SORV::READ::IAnalysis> raw;
    SORV::CFactory::GetAnalysis(raw, folder.Root() + "\\run", folder.Definition());
    boost::shared_ptr<const SORV::READ::ISpecCollection> collection;
    raw->GetSpecCollection(collection, 0);
    boost::shared_ptr<const SORV::READ::ISpectrum> spectrum;
    collection->GetSpectrum(spectrum, 0);
    boost::shared_ptr<const SORV::READ::IVarTab> parameters;
    spectrum->GetVarTab(parameters);
    // The table is refilled in place and returned, so existing pointers to it see the new entries.
    EXPECT_EQ(CReadSORVVarTabFilter::Create(parameters)->Filter(CPELTPtr<IObject>(table)),
              CPELTPtr<IObject>(table));
    CPELTPtr<IVarTabEntry> entry;
    EXPECT_FALSE(table->GetItem("CMT3", entry));
    std::string comment;
    EXPECT_TRUE(table->GetComment1(comment));
    EXPECT_EQ(comment, "first");
    // The entry set by hand came before the read, and a table that has just been read counts as
    // unmodified.
    EXPECT_FALSE(CPELTPtr<IModified>(table)->IsModified());
    EXPECT_EQ(CodeOf([] { CReadSORVVarTabFilter::Create(nullptr)->Filter(nullptr); }),
              kMissingObject);
}

} // namespace
