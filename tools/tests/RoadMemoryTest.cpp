// What the road program does for its memory: the raw intensities let go after the
// smoothing must change no value the road computes and no byte it saves, and the
// allocator settings must give spectrum-long series back to the system when freed.
#include "tools/RoadMemory.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/objects/Peak.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "toolbox/calibration/Calibrator.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fs = platform::fs;
using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;

namespace {

struct RoadOutcome {
    uint32_t rawPoints = 0; // of the raw spectrum after the smoothing
    std::vector<double> processed;
    std::vector<double> masses;
    std::vector<double> peakMasses;
    std::string calibrator;
};

std::vector<double> PeakMasses(const CPELTPtr<IPeakList>& list) {
    std::vector<double> out;
    for (uint32_t i = 0; list && i < list->GetSize(); ++i) {
        double m = 0.0;
        list->GetItem(i)->GetMass(m);
        out.push_back(m);
    }
    return out;
}

// The road as the program runs it: smooth, baseline, standard finder, calibration on the
// peaks of the folder's former result, annotation, save.
RoadOutcome Road(const std::string& folder, bool release) {
    const std::string fid = fs::ToSystem(folder) + "\\1\\fid";
    CPELTPtr<IPKAnalysis> analysis(CReadAnalysis::FromFile(fid));
    EXPECT_TRUE(analysis);
    RoadOutcome out;
    if (!analysis)
        return out;
    // The folder's former result gives its peaks as calibration references and leaves.
    const std::vector<double> references = PeakMasses(analysis->GetItem(1)->GetPeakList());
    analysis->RemoveSpectrum(analysis->GetItem(1));
    const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    CPELTPtr<ISpectrum> work = analysis->SmoothSpectrum(raw);
    if (release) {
        EXPECT_TRUE(suite::tools::ReleaseRawIntensities(analysis, raw, fid));
    }
    out.rawPoints = raw->GetData()->GetYData()->GetSize();
    work = analysis->SubtractBaselineFromSpectrum(work);
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);

    std::vector<double> found(references.size(), 0.0), rawPositions(references.size(), 0.0);
    EXPECT_TRUE(work->GetPeakList()->GetPeaksInRange(found, rawPositions, references, 100.0));
    std::vector<double> x, y;
    for (size_t i = 0; i < found.size(); ++i)
        if (found[i] > 0.0) {
            x.push_back(rawPositions[i]);
            y.push_back(references[i]);
        }
    CPELTPtr<ICalibration> calibration = analysis->GetCalibration().Clone();
    EXPECT_TRUE(calibration->Calibrate(VEXA::QUOR::CCalibrator::CALIB_FULL, x, y));
    analysis->Calibrate(calibration);

    analysis->GetMethod()->GetParams()->GetMassListFindParams().m_iPeakFinderAlgorithm =
        VEXA::PKMETHODPARAMS::ePeakFinderQuil;
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));

    out.processed = ReadValues(work->GetData()->GetYData());
    out.masses = ReadValues(work->GetData()->GetXData());
    out.peakMasses = PeakMasses(work->GetPeakList());
    out.calibrator = CPELTPtr<ICalibrationObject>(work)->GetCalibration()->GetCalibratorAsString();
    return out;
}

std::string Bytes(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(fs::ReadFile(path, bytes)) << path;
    return bytes;
}

class RoadMemory : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVANE_REGISTRY_DIR", (dir.path() + "/registry").c_str(), 1);
        ASSERT_TRUE(suite::tools::UseSampleParameterDefinition(dir.path() + "/definition.xml"));
        suite::test::PeptideSpectrumOptions options;
        options.points = 20000;
        const suite::test::PeptideSpectrum spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        for (const char* name : {"kept", "released", "untouched"})
            ASSERT_TRUE(suite::tools::WriteSampleAnalysis(dir.path() + "/" + name, spectrum, error))
                << error;
    }
    void TearDown() override { unsetenv("KORVANE_REGISTRY_DIR"); }
    suite::test::TempDir dir;
};

TEST_F(RoadMemory, RawIntensitiesLetGoChangeNoResultAndNoSavedByte) {
    const RoadOutcome kept = Road(dir.path() + "/kept", false);
    const RoadOutcome released = Road(dir.path() + "/released", true);
    EXPECT_EQ(kept.rawPoints, 20000u);
    EXPECT_EQ(released.rawPoints, 0u);

    ASSERT_EQ(kept.processed.size(), released.processed.size());
    EXPECT_EQ(0, std::memcmp(kept.processed.data(), released.processed.data(),
                             kept.processed.size() * sizeof(double)));
    ASSERT_EQ(kept.masses.size(), released.masses.size());
    EXPECT_EQ(0, std::memcmp(kept.masses.data(), released.masses.data(),
                             kept.masses.size() * sizeof(double)));
    EXPECT_FALSE(kept.peakMasses.empty());
    EXPECT_EQ(kept.peakMasses, released.peakMasses);
    EXPECT_EQ(kept.calibrator, released.calibrator);

    // The saved data files: the processed intensities byte for byte as without the
    // release, and the raw data file as the sample was made.
    const std::string processed = "/1/pdata/1/1r", rawFile = "/1/fid";
    EXPECT_EQ(Bytes(dir.path() + "/kept" + processed), Bytes(dir.path() + "/released" + processed));
    EXPECT_EQ(Bytes(dir.path() + "/untouched" + rawFile),
              Bytes(dir.path() + "/released" + rawFile));
    EXPECT_EQ(Bytes(dir.path() + "/kept" + rawFile), Bytes(dir.path() + "/released" + rawFile));
}

TEST_F(RoadMemory, RawIntensitiesStayWhereTheSaveWouldWriteThemAgain) {
    const std::string folder = dir.path() + "/kept";
    const std::string fid = fs::ToSystem(folder) + "\\1\\fid";
    CPELTPtr<IPKAnalysis> analysis(CReadAnalysis::FromFile(fid));
    ASSERT_TRUE(analysis);
    const CPELTPtr<ISpectrum> raw = analysis->GetItem(0);
    // A folder without its raw data file: the save would write the intensities.
    EXPECT_FALSE(
        suite::tools::ReleaseRawIntensities(analysis, raw, fs::ToSystem(folder) + "\\1\\no-fid"));
    EXPECT_FALSE(suite::tools::ReleaseRawIntensities(analysis, CPELTPtr<ISpectrum>(), fid));
    EXPECT_FALSE(suite::tools::ReleaseRawIntensities(CPELTPtr<IPKAnalysis>(), raw, fid));
    EXPECT_EQ(raw->GetData()->GetYData()->GetSize(), 20000u);
}

TEST(RoadAllocator, SpectrumLongSeriesGoBackToTheSystemWhenFreed) {
    ASSERT_TRUE(suite::tools::UseRoadAllocator());
    // Without a fixed threshold the allocator would take the freed 8 MB as its new
    // threshold and serve the next 1 MB series from its heap, resident after its end.
    char* volatile freed = new char[8u << 20]; // volatile: the pair must not be elided
    freed[0] = 1;
    delete[] freed;
    const struct mallinfo2 before = mallinfo2();
    std::vector<double> series(128 * 1024, 1.0);
    const struct mallinfo2 during = mallinfo2();
    EXPECT_EQ(during.hblks, before.hblks + 1);
    EXPECT_GE(during.hblkhd, before.hblkhd + series.size() * sizeof(double));
    std::vector<double>().swap(series);
    EXPECT_EQ(mallinfo2().hblkhd, before.hblkhd);
}

// Freed blocks under a block still in use stay resident in the heap until given back.
TEST(RoadAllocator, FreeHeapRoomGoesBackToTheSystem) {
    ASSERT_TRUE(suite::tools::UseRoadAllocator());
    auto residentKiB = [] {
        FILE* status = std::fopen("/proc/self/status", "r");
        long value = -1;
        char line[256];
        while (status && std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmRSS:", 6) == 0) value = std::atol(line + 6);
        if (status) std::fclose(status);
        return value;
    };
    std::vector<char*> blocks;
    for (int i = 0; i < 256; ++i) { // 16 MiB in blocks under the mmap threshold
        blocks.push_back(static_cast<char*>(std::malloc(64 * 1024)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, 64 * 1024);
    }
    char* top = static_cast<char*>(std::malloc(64)); // keeps the heap's top in use
    ASSERT_NE(top, nullptr);
    top[0] = 1;
    for (char* b : blocks) std::free(b);
    const long before = residentKiB();
    suite::tools::ReturnFreeHeap();
    const long after = residentKiB();
    std::free(top);
    EXPECT_GT(before - after, 8 * 1024) << before << " -> " << after << " KiB";
}

} // namespace
