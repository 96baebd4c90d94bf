// What the road program does for its memory: the raw intensities let go after the
// smoothing must change no value the road computes and no byte it saves, and free heap
// room must go back to the system when asked.
#include "tools/RoadMemory.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/objects/Peak.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tools/RoadSteps.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleRegistration.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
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

    EXPECT_EQ(suite::tools::CalibrateOnReferencePeaks(analysis, work, references).outcome,
              suite::tools::ReferenceCalibration::Outcome::Calibrated);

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

// Freed blocks under a block still in use stay resident in the heap until given back:
// the whole pages inside them, resident before (they were written), are not after.
TEST(RoadAllocator, FreeHeapRoomGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks itself";
#endif
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    constexpr size_t kBlock = 64 * 1024; // kept in the heap, under the mmap threshold
    std::vector<char*> blocks;
    for (int i = 0; i < 256; ++i) {
        blocks.push_back(static_cast<char*>(std::malloc(kBlock)));
        ASSERT_NE(blocks.back(), nullptr);
        std::memset(blocks.back(), 1, kBlock);
    }
    // A block of the same size after them keeps the heap's top in use (a small one could
    // come from a list of freed ones anywhere), so freeing them does not shrink the heap.
    char* top = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(top, nullptr);
    top[0] = 1;
    // The whole pages inside each block, away from the allocator's own words at the ends.
    auto residentShare = [&] {
        size_t resident = 0, pages = 0;
        for (char* b : blocks) {
            const uintptr_t first = (reinterpret_cast<uintptr_t>(b) + 2 * page - 1) / page * page;
            const uintptr_t end = (reinterpret_cast<uintptr_t>(b) + kBlock - page) / page * page;
            for (uintptr_t at = first; at < end; at += page) {
                unsigned char state = 0; // a page no longer mapped counts as given back
                resident += mincore(reinterpret_cast<void*>(at), page, &state) == 0 && (state & 1);
                ++pages;
            }
        }
        return static_cast<double>(resident) / static_cast<double>(pages);
    };
    for (char* b : blocks)
        std::free(b);
    EXPECT_GT(residentShare(), 0.9);
    // Bounded: less free room than the bound is kept; more is given back.
    const size_t freed = blocks.size() * kBlock;
    EXPECT_FALSE(suite::tools::ReturnFreeHeapOver(64 * freed));
    EXPECT_GT(residentShare(), 0.9);
    suite::tools::ReturnFreeHeap();
    EXPECT_LT(residentShare(), 0.1);
    for (char*& b : blocks) {
        b = static_cast<char*>(std::malloc(kBlock));
        ASSERT_NE(b, nullptr);
        std::memset(b, 1, kBlock);
    }
    for (char* b : blocks)
        std::free(b);
    EXPECT_TRUE(suite::tools::ReturnFreeHeapOver(freed / 2));
    EXPECT_LT(residentShare(), 0.1);
    std::free(top);
}

// Under the road's policy a series let go is taken again by the next one of its size
// without a page of it zero-filled anew; the allocator's own way maps a block of this size
// apart (above any threshold it moves to by itself) and gives it back at the free.
TEST(RoadAllocator, AFreedSeriesIsTakenAgainByTheNextWithoutNewPages) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator keeps its own policy";
#endif
    ASSERT_TRUE(suite::tools::KeepFreedSeriesForReuse());
    constexpr size_t kPoints = 5000000; // 40 MB
    const size_t pages = kPoints * sizeof(double) / static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    for (int round = 0; round < 2; ++round) {
        const long before = faults();
        std::vector<double> series(kPoints, 1.0 + round);
        const long touched = faults() - before;
        EXPECT_GE(series.back(), 1.0);
        if (round == 0)
            EXPECT_GT(touched, static_cast<long>(pages / 2))
                << "a first series is new to the process";
        else
            EXPECT_LT(touched, static_cast<long>(pages / 50))
                << "pages of the freed series made anew";
    }
}

} // namespace
