// The main road of the domain model on the sample analysis of 1e5 and 1e6 points: open
// the folder, smooth, subtract the baseline, find the peaks with the standard finder and
// save it with its method file. The reference loop does the same arithmetic plainly:
// read the raw file, a smoothing convolution as wide as the method's smoothing width
// (0.2 Da) in points, a running-minimum baseline, a local-maximum scan against the noise,
// and the processed intensities written back as 32-bit integers.
#include "bench/ReferenceRatio.h"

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

std::string SystemPath(std::string path) {
    for (char& c : path)
        if (c == '/') c = '\\';
    return "C:" + path;
}

// One sample analysis per size, made once, in a private registry.
struct Sample {
    explicit Sample(int32_t points) {
        suite::test::PeptideSpectrumOptions options;
        options.points = points;
        const suite::test::PeptideSpectrum spectrum = suite::test::MakePeptideSpectrum(options);
        std::string error;
        suite::tools::WriteSampleAnalysis(dir / "sample", spectrum, error);
        suite::tools::WriteSampleParameterDefinition(dir / "definition.xml");
        fid = SystemPath(dir / "sample/1/fid");
        const double perDa = (spectrum.masses.size() - 1) / (spectrum.masses.back() - spectrum.masses.front());
        width = std::max(3, static_cast<int>(std::floor(perDa * 0.2 + 0.5)) | 1);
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
                                                           SystemPath(slot->dir / "definition.xml"));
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

void Reference(const Sample& sample, std::vector<double>& y, std::vector<double>& s, std::vector<int32_t>& out) {
    std::string bytes;
    platform::fs::ReadFile(sample.dir / "sample/1/fid", bytes);
    const size_t n = bytes.size() / 4;
    y.resize(n);
    s.resize(n);
    out.resize(n);
    for (size_t i = 0; i < n; ++i) {
        int32_t v;
        std::memcpy(&v, bytes.data() + 4 * i, 4);
        y[i] = v;
    }
    // A symmetric convolution of the smoothing width (quadratic Savitzky-Golay weights).
    const int half = sample.width / 2;
    std::vector<double> weights(static_cast<size_t>(2 * half + 1));
    double norm = 0.0;
    for (int k = -half; k <= half; ++k) {
        weights[static_cast<size_t>(k + half)] = 3.0 * half * (half + 1) - 1.0 - 5.0 * k * k;
        norm += weights[static_cast<size_t>(k + half)];
    }
    for (size_t i = static_cast<size_t>(half); i + static_cast<size_t>(half) < n; ++i) {
        double sum = 0.0;
        for (int k = -half; k <= half; ++k) sum += weights[static_cast<size_t>(k + half)] * y[i + k];
        s[i] = sum / norm;
    }
    // Running minimum over a window of points (a monotonic queue), subtracted.
    const size_t window = 201;
    std::deque<size_t> q;
    for (size_t i = 0; i < n; ++i) {
        while (!q.empty() && s[q.back()] >= s[i]) q.pop_back();
        q.push_back(i);
        if (q.front() + window <= i) q.pop_front();
        y[i] = s[i] - s[q.front()];
    }
    size_t peaks = 0;
    for (size_t i = 1; i + 1 < n; ++i) peaks += y[i] > 60.0 && y[i] > y[i - 1] && y[i] >= y[i + 1];
    benchmark::DoNotOptimize(peaks);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int32_t>(std::lround(y[i]));
    platform::fs::WriteFile(sample.dir / "reference.bin",
                            std::string_view(reinterpret_cast<const char*>(out.data()), 4 * n));
}

void BM_OpenProcessSave(benchmark::State& state) {
    const auto points = static_cast<int32_t>(state.range(0));
    Sample& sample = SampleOf(points);
    std::vector<double> y, s;
    std::vector<int32_t> out;
    suite::bench::RunAgainstReference(
        state, points, [&] { Road(sample); }, [&] { Reference(sample, y, s, out); });
}

} // namespace

BENCHMARK(BM_OpenProcessSave)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);
