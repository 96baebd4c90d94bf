/*
 * Checks how peaks and spectra are turned into the form that is written, and what remains after a
 * save fails. The conversion helpers are static and run on objects in memory. The save test reads
 * an experiment from a temporary folder, changes it and blocks one of its files before it writes
 * back.
 */
#include "analysis/PELTSORV/ReadYombaAnalysisFilter.h"
#include "analysis/PELTSORV/WriteFilters.h"
#include "analysis/PELTSORV/tests/Fixture.h"
#include "analysis/objects/SpectrumKinds.h"
#include "platform/fs/FileSystem.h"

#include <gtest/gtest.h>

using namespace VEXA::PELT;
using namespace peltsorv::test;
namespace SORV = VEXA::SORV;

namespace {

class WriteAnalysisTest : public ::testing::Test {
protected:
    // Reads an analysis below the test folder. The filter is a source that finds its data by path,
    // so its input is null.
    CPELTPtr<IAnalysis> Read(const std::string& relative) {
        CPELTPtr<IFilter> filter = CReadYombaAnalysisFilter::Create(
            folder.Root() + "\\" + relative, folder.Definition(),
            CYombaSpectrumFactory::Create(folder.Definition()), "");
        return CPELTPtr<IAnalysis>(filter->Filter(nullptr));
    }
    Folder folder;
};

TEST_F(WriteAnalysisTest, PeaksBecomeRealAttributes) {
    CPELTPtr<IPeak> peak = CPeak::Create(kSumFinder, nullptr);
    peak->SetMass(1000.5);
    peak->SetBackgroundFlag(true);
    CPELTPtr<IValueMap>(peak)->SetStringValue("note", "text values are not written");
    SORV::CAttribMap<double> attributes;
    // Existing attributes are not cleared, but one of the same name takes the peak's value.
    attributes.SetAttrib("mass", -1.0); // overwritten
    CWriteSORVPeakListFilter::ConvertPeakToSORVPeak(peak, attributes);
    // The whole map is compared, which also proves that the text "note" was left out. The flag
    // true becomes 1.0, and the finder kind becomes a number under "meth".
    EXPECT_EQ(attributes.GetMap(), (std::map<std::string, double>{
                                       {"background", 1.0}, {"mass", 1000.5}, {"meth", 5.0}}));
}

TEST_F(WriteAnalysisTest, KeysAndCollectionTypes) {
    CPELTPtr<ISpectrum> spectrum = CSpectrum::Create();
    // A spectrum without a name still needs a key, so it gets the default one.
    EXPECT_EQ(CWriteYombaAnalysisFilter::GetSpectrumKeyName(spectrum), "1SRef");
    spectrum->GetMetaData()->SetName("0_A1");
    EXPECT_EQ(CWriteYombaAnalysisFilter::GetSpectrumKeyName(spectrum), "0_A1");
    EXPECT_EQ(CWriteYombaAnalysisFilter::GetSORVCollectionType(CVREKSpectrum::Create()),
              SORV::eSC_VREK);
    EXPECT_EQ(CWriteYombaAnalysisFilter::GetSORVCollectionType(spectrum), SORV::eSC_NONE);
    EXPECT_EQ(CWriteYombaAnalysisFilter::GetSORVCollectionType(nullptr), SORV::eSC_NONE);
}

// A save that the data-access layer cannot carry out is reported, and the analysis keeps
// its unsaved changes.
TEST_F(WriteAnalysisTest, AFailedSaveIsReportedAndLeavesTheAnalysisModified) {
    folder.Experiment("run\\1", {10, 20, 30, 40});
    CPELTPtr<IAnalysis> analysis = Read("run");
    // Changing the table of one spectrum is enough to mark the whole analysis as modified.
    analysis->GetItem(0)->GetVarTab()->SetTitle("changed");
    ASSERT_TRUE(CPELTPtr<IModified>(analysis)->IsModified());
    const std::string fid = folder.Root() + "\\run\\1\\fid";
    const std::string before = [&] {
        std::string bytes;
        platform::fs::ReadFile(fid, bytes);
        return bytes;
    }();
    // A parameter file that cannot be replaced (a folder stands in its place): the save
    // must fail, not pass silently.
    const std::string acqus = folder.Root() + "\\run\\1\\acqus";
    ASSERT_TRUE(platform::fs::RemoveFile(acqus));
    // The inner folder keeps acqus from being empty, so a plain removal cannot clear the way for
    // the new file.
    ASSERT_TRUE(platform::fs::CreateDirectories(acqus + "\\locked"));
    CPELTPtr<IFilter> writer =
        CWriteYombaAnalysisFilter::Create(folder.Root() + "\\run", folder.Definition(), true);
    std::string text;
    EXPECT_EQ(CodeOf([&] { writer->Filter(CPELTPtr<IObject>(analysis)); }, &text), kWriteFailed);
    EXPECT_FALSE(text.empty());
    // The flag may be cleared only after a complete save, or the user's change would count as
    // stored.
    EXPECT_TRUE(CPELTPtr<IModified>(analysis)->IsModified());
    std::string after;
    platform::fs::ReadFile(fid, after);
    EXPECT_EQ(after, before); // the raw data are rewritten from the raw spectrum itself
    // A single spectrum is not accepted as input in place of an analysis.
    EXPECT_EQ(CodeOf([&] { writer->Filter(CPELTPtr<IObject>(CSpectrum::Create())); }),
              kMissingObject);
}

} // namespace
