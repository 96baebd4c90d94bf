// The analysis road of the domain model, stage by stage, on the sample analysis of 1e5 and
// 1e6 points (the same 30 peptide patterns and m/z range, so every width in Da covers ten
// times the points at 1e6): open the folder, smooth, subtract the baseline, find the peaks
// with the standard finder, calibrate against the folder's reference peaks, annotate the
// isotope patterns, save, and open it again, as the road program runs it, under its
// allocator policy (unlike the program, it keeps the raw intensities and gives no free heap
// back before the reopen). Each iteration starts from a fresh copy of the sample. After the
// road, the stages' own reference loops (RoadReference.h) run on the same sample.
// Counters: ratio = road / the sum of the stages' references (ratio_without_save leaves the
// save and its reference out: their disk flushes wait on a disk others share); per stage <stage>_ms
// (the stage's mean), <stage>_ref_ms (its reference's), <stage>_ratio, and on the one-core 1e6 row
// <stage>_growth, the stage's time at 1e6 points over its time at 1e5; first_ms is the road's first
// run in the process (which also plans the transforms), not in the timing. Arguments: points,
// workers (0 = all cores).
#include "bench/ReferenceRatio.h"
#include "bench/RoadReference.h"

#include "analysis/AnalysisCore/AnalysisFile.h"
#include "analysis/AnalysisCore/PKAnalysis.h"
#include "analysis/QVMethodParams/QVMethodParamRecords.h"
#include "app/support/RegistryIO.h"
#include "foundation/KivWinGeneric/Registry.h"
#include "platform/fs/FileSystem.h"
#include "tests/support/PeptideSpectrum.h"
#include "tests/support/TempDir.h"
#include "toolbox/numerics/Parallel.h"
#include "tools/RoadMemory.h"
#include "tools/RoadSteps.h"
#include "tools/SampleAnalysis.h"
#include "tools/SampleDefinition.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace VEXA::PEAKORA;
using namespace VEXA::PELT;
using suite::bench::RoadReference;
constexpr int kStages = RoadReference::StageCount;

// One sample analysis per size, made once, in a private registry; the road works on a copy.
struct Sample {
    explicit Sample(int32_t points) {
        options.points = points;
        spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "sample", spectrum, error);
        suite::tools::WriteSampleParameterDefinition(dir / "definition.xml");
        reference =
            std::make_unique<RoadReference>(spectrum, options, dir / "sample", dir / "reference");
    }
    std::string Fresh() const {
        std::filesystem::remove_all(dir / "work");
        std::filesystem::copy(dir / "sample", dir / "work",
                              std::filesystem::copy_options::recursive);
        return platform::fs::ToSystem(dir / "work/1/fid");
    }
    suite::test::PeptideSpectrumOptions options;
    suite::test::PeptideSpectrum spectrum;
    suite::test::TempDir dir;
    std::unique_ptr<RoadReference> reference;
};

Sample& SampleOf(int32_t points) {
    static suite::test::TempDir registry;
    static bool configured = [] {
        setenv("KORVANE_REGISTRY_DIR", (registry / "registry").c_str(), 1);
        // The road program's allocator policy, before the first series is made.
        suite::tools::KeepFreedSeriesForReuse();
        return true;
    }();
    (void)configured;
    static std::map<int32_t, std::unique_ptr<Sample>> samples;
    auto& slot = samples[points];
    if (!slot)
        slot = std::make_unique<Sample>(points);
    VEXA::KIV::WINGENERIC::CRegistryHelper::SetStringValue(
        VEXA::KIV::WINGENERIC::CRegistryHelper::eLocalMachine, SUBKEY_VARTABDEFFILES,
        ENTRY_YOMBAVARTABDEFFILE, platform::fs::ToSystem(slot->dir / "definition.xml"));
    return *slot;
}

// The method's settings the references assume; an empty text when they hold.
std::string SettingsDiffer(const CPELTPtr<IPKAnalysis>& analysis) {
    auto params = analysis->GetMethod()->GetParams();
    const auto& proc = params->GetProcParams();
    const auto& find = params->GetMassListFindParams();
    if (proc.m_eSmoothingAlgorithm != VEXA::PKMETHODPARAMS::eSmoothSavitzkyGolay ||
        proc.m_dSmoothingWidth != suite::bench::kMethodSmoothingWidthDa ||
        proc.m_iSmoothingCycles != suite::bench::kMethodSmoothingCycles ||
        proc.m_dBaselineFlatness != suite::bench::kMethodBaselineFlatness ||
        find.m_iPeakFinderAlgorithm != VEXA::PKMETHODPARAMS::ePeakFinderApex ||
        find.GetPeakWidth() != suite::bench::kMethodPeakWidthDa)
        return "the sample method's settings are not the ones the references assume";
    return {};
}

// The road program's steps on the analysis at `fid`, each stage's seconds added to
// `seconds`; an empty text on success.
std::string Road(const std::string& fid, double (&seconds)[kStages]) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    const auto lap = [&](int stage) {
        const auto now = Clock::now();
        seconds[stage] += std::chrono::duration<double>(now - start).count();
        start = now;
    };
    CPELTPtr<IPKAnalysis> analysis(CReadAnalysis::FromFile(fid));
    if (!analysis || analysis->GetSize() < 2)
        return "the sample does not open";
    CPELTPtr<ISpectrum> reference = analysis->GetItem(1);
    lap(RoadReference::Open);
    if (std::string differ = SettingsDiffer(analysis); !differ.empty())
        return differ;
    auto params = analysis->GetMethod()->GetParams();
    CPELTPtr<ISpectrum> work = analysis->SmoothSpectrum(analysis->GetItem(0));
    lap(RoadReference::Smooth);
    work = analysis->SubtractBaselineFromSpectrum(work);
    lap(RoadReference::Baseline);
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
    benchmark::DoNotOptimize(work->GetPeakList()->GetSize());
    lap(RoadReference::Find);
    switch (suite::tools::CalibrateOnReferencePeaks(analysis, work,
                                                    PeakMasses(reference->GetPeakList()))
                .outcome) {
    case suite::tools::ReferenceCalibration::Outcome::NoReferencePeak:
        return "no reference peak found";
    case suite::tools::ReferenceCalibration::Outcome::Refused:
        return "the calibration was refused";
    case suite::tools::ReferenceCalibration::Outcome::Calibrated:
        break;
    }
    analysis->RemoveSpectrum(reference);
    lap(RoadReference::Calibrate);
    params->GetMassListFindParams().m_iPeakFinderAlgorithm = VEXA::PKMETHODPARAMS::ePeakFinderQuil;
    work = analysis->MassListFind(work, 0.0, 0.0, 0.0, 0.0);
    if (work->GetPeakList()->GetSize() == 0)
        return "no pattern annotated";
    lap(RoadReference::Annotate);
    CWriteAnalysis::ToFile(CPELTPtr<IAnalysis>(analysis));
    lap(RoadReference::Save);
    work = CPELTPtr<ISpectrum>();
    reference = CPELTPtr<ISpectrum>();
    analysis = CPELTPtr<IPKAnalysis>();
    start = Clock::now();
    CPELTPtr<IPKAnalysis> again(CReadAnalysis::FromFile(fid));
    if (!again || again->GetSize() < 2)
        return "the saved analysis does not open";
    lap(RoadReference::Reopen);
    return {};
}

// Mean stage seconds of the one-core runs, per size, for the growth counters.
std::map<int32_t, std::vector<double>>& OneCoreStages() {
    static std::map<int32_t, std::vector<double>> stages;
    return stages;
}

void BM_AnalysisRoad(benchmark::State& state) {
    const auto points = static_cast<int32_t>(state.range(0));
    const int workers = static_cast<int>(state.range(1));
    VEXA::QUOR::SetWorkerCount(workers);
    const int used = VEXA::QUOR::WorkerCount();
    state.counters["workers"] = used;
    Sample& sample = SampleOf(points);
    double road[kStages] = {}, reference[kStages] = {}, first[kStages] = {};
    // The first road of the process (and of the size), apart.
    std::string failure = Road(sample.Fresh(), first);
    (*sample.reference)(reference);
    std::fill(std::begin(reference), std::end(reference), 0.0);
    for (auto _ : state) {
        if (!failure.empty())
            break;
        state.PauseTiming();
        const std::string fid = sample.Fresh();
        state.ResumeTiming();
        double before = 0.0;
        for (double s : road)
            before += s;
        failure = Road(fid, road);
        double after = 0.0;
        for (double s : road)
            after += s;
        state.SetIterationTime(after - before);
        (*sample.reference)(reference);
    }
    VEXA::QUOR::SetWorkerCount(0);
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    const double runs = static_cast<double>(state.iterations());
    double roadTotal = 0.0, referenceTotal = 0.0, firstTotal = 0.0;
    std::vector<double> means(kStages);
    std::fprintf(stderr, "\n%d points, %d worker(s): stage, ms, reference ms, ratio%s\n", points,
                 used, workers == 1 ? ", growth from 1e5" : "");
    for (int k = 0; k < kStages; ++k) {
        const std::string name = RoadReference::kStageNames[k];
        means[k] = road[k] / runs;
        const double ref = reference[k] / runs;
        roadTotal += means[k];
        referenceTotal += ref;
        firstTotal += first[k];
        state.counters[name + "_ms"] = 1e3 * means[k];
        state.counters[name + "_ref_ms"] = 1e3 * ref;
        state.counters[name + "_ratio"] = ref > 0.0 ? means[k] / ref : 0.0;
        double growth = 0.0;
        if (workers == 1 && points == 1000000 && OneCoreStages().count(100000))
            growth = means[k] / OneCoreStages()[100000][k];
        if (growth > 0.0)
            state.counters[name + "_growth"] = growth;
        std::fprintf(stderr, "  %-10s %9.1f %9.1f %6.2f", name.c_str(), 1e3 * means[k], 1e3 * ref,
                     ref > 0.0 ? means[k] / ref : 0.0);
        if (growth > 0.0)
            std::fprintf(stderr, " %6.1fx", growth);
        std::fprintf(stderr, "\n");
    }
    std::fprintf(stderr, "  %-10s %9.1f %9.1f %6.2f\n", "road", 1e3 * roadTotal,
                 1e3 * referenceTotal, roadTotal / referenceTotal);
    const double save = means[RoadReference::Save],
                 saveReference = reference[RoadReference::Save] / runs;
    std::fprintf(stderr, "  %-10s %9.1f %9.1f %6.2f\n", "but save", 1e3 * (roadTotal - save),
                 1e3 * (referenceTotal - saveReference),
                 (roadTotal - save) / (referenceTotal - saveReference));
    if (workers == 1)
        OneCoreStages()[points] = means;
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["ratio"] = roadTotal / referenceTotal;
    // The save's flushes wait on a disk that others share: the rest of the road apart.
    state.counters["ratio_without_save"] = (roadTotal - save) / (referenceTotal - saveReference);
    state.counters["ref_ms"] = 1e3 * referenceTotal;
    state.counters["first_ms"] = 1e3 * firstTotal;
}

} // namespace

BENCHMARK(BM_AnalysisRoad)
    ->Args({100000, 1})
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->ArgNames({"points", "workers"})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
