// The main road of the domain model on the sample analysis of 1e5 and 1e6 points: open
// the folder, smooth, subtract the baseline, find the peaks with the standard finder and
// save it with its method file. The reference loop does the same arithmetic plainly
// (OpenProcessSaveReference in RoadReference.h).
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;


// One sample analysis per size, made once, in a private registry.
struct Sample {
    explicit Sample(int32_t points) {
        suite::test::PeptideSpectrumOptions options;
        options.points = points;
        const suite::test::PeptideSpectrum spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "sample", spectrum, error);
        suite::tools::WriteSampleParameterDefinition(dir / "definition.xml");
        fid = platform::fs::ToSystem(dir / "sample/1/fid");
        width = suite::bench::SmoothingPoints(spectrum);
    }
    int width = 5;
    suite::test::TempDir dir;
    std::string fid;
};

Sample& SampleOf(int32_t points) {
    static suite::test::TempDir registry;
    static bool configured = [] {
        setenv("KORVANE_REGISTRY_DIR", (registry / "registry").c_str(), 1);
        return true;
    }();
    (void)configured;
    static std::map<int32_t, std::unique_ptr<Sample>> samples;
    auto& slot = samples[points];
    if (!slot) slot = std::make_unique<Sample>(points);
    VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine,
                                                           SUBKEY_VARTABDEFFILES, ENTRY_YOMBAVARTABDEFFILE,
                                                           platform::fs::ToSystem(slot->dir / "definition.xml"));
    return *slot;
}

void Road(const Sample& sample) {
    CPELTPtr<IPKAnalysis> analysis(CReadAnalysis::FromFile(sample.fid));
    CPELTPtr<ISpectrum> work = analysis->SmoothSpectrum(analysis->GetItem(0));
    work = analysis->SubtractBaselineFromSpectrum(work);
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
    benchmark::DoNotOptimize(work->GetPeakList()->GetSize());
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
}

void BM_OpenProcessSave(benchmark::State& state) {
    const auto points = static_cast<int32_t>(state.range(0));
    Sample& sample = SampleOf(points);
    suite::bench::RoadReferenceScratch scratch;
    suite::bench::RunAgainstReference(
        state, points, [&] { Road(sample); },
        [&] {
            suite::bench::OpenProcessSaveReference(
                sample.dir / "sample/1/fid", sample.dir / "reference.bin", sample.width, scratch);
        });
}

} // namespace

BENCHMARK(BM_OpenProcessSave)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
