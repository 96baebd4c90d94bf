// Opening a raw spectrum of 1e6 points in an acquisition folder: the spectrum object
// with its parameter files, the intensities read and scaled by 2^NC, and the mass axis
// from the TOF parameters. Reports points per second and the ratio to a plain
// reference doing the same work without the backend: one whole-file read of the same
// "fid", the scaling loop over its integers, and the mass axis of the same calibrator.

#include "dataaccess/SORVGeneric/ErrorHandler.h"
#include "dataaccess/SORVGeneric/Factory.h"
#include "dataaccess/SORVYomba/RawIntensity.h"
#include "dataaccess/SORVYomba/YombaFactory.h"
#include "dataaccess/SORVYomba/YombaSpectrum.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"
#include "toolbox/calibration/CalibrationConstants.h"
#include "toolbox/calibration/Calibrator.h"

#include <benchmark/benchmark.h>

#include <boost/make_shared.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace VEXA::SORV;
using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

constexpr int32_t kPoints = 1000000;
// Written to acqus as NC and applied by the plain loop as a power of two, here a factor of 8. Both
// sides must use this one constant to do the same work.
constexpr int kScale = 3;

// Returns the lowest mean seconds per call over five batches, which discards batches slowed by
// other activity. A batch makes at least one call and stops once 0.05 s have passed: a 20 ms call
// runs three times, and 0.06 / 3 is its result. Work is copied, but the lambdas capture by
// reference, so their results still reach the caller.
template <class Work> double BestPerCall(Work work) {
    double best = 1e300;
    for (int batch = 0; batch < 5; ++batch) {
        int rounds = 0;
        double elapsed = 0;
        const auto t0 = std::chrono::steady_clock::now();
        do {
            work();
            ++rounds;
            elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        } while (elapsed < 0.05);
        best = std::min(best, elapsed / rounds);
    }
    return best;
}

// Both the acqus text and the reference calibrator take their values from here, which keeps the
// two mass axes comparable.
boost::shared_ptr<VEXA::QUOR::CTOFCalibrationConstants> Constants() {
    auto k = boost::make_shared<VEXA::QUOR::CTOFCalibrationConstants>();
    k->m_delay = 5000.0;
    k->m_timebase = 0.5;
    k->c0 = 12.5;
    k->c1 = 1108033.24;
    k->c2 = 0.3;
    return k;
}

// Turns an absolute native path into a drive path: "/tmp/a" becomes "C:\tmp\a".
std::string Windows(const std::string& native) {
    std::string out = "C:";
    for (char c : native)
        out += c == '/' ? '\\' : c;
    return out;
}

// A sample folder with experiment "1": fid and acqus.
bool WriteFolder(const std::string& sample) {
    std::vector<int32_t> values(kPoints);
    // A bell of height 1000 centred on index 400000, plus a ripple of 0 to 16. At the centre the
    // value is 1000 + 7 = 1007, which scaling turns into 8056.
    for (int32_t i = 0; i < kPoints; ++i)
        values[static_cast<size_t>(i)] =
            static_cast<int32_t>(1000.0 * std::exp(-std::pow((i - 400000) / 5000.0, 2))) + (i % 17);
    if (!fs::CreateDirectories(sample + "\\1"))
        return false;
    auto out = fs::OpenOutput(sample + "\\1\\fid", true);
    // Closing is part of the test because buffered data may fail to reach the file only then.
    if (!out || !writeRawInts(*out, values.data(), values.size()) || !fs::CloseStream(out))
        return false;
    auto k = Constants();
    // Seventeen significant digits bring a double back exactly, so the calibration survives the
    // trip through text; std::to_string would keep just six decimals.
    auto real = [](double v) { return platform::crt::Format("%.17g", v); };
    // TD has to equal the number of integers in fid. Note the crossed order: c0 goes to ML2 and c1
    // to ML1.
    const std::string acqus =
        "##TITLE= bench\n##$TD= " + std::to_string(kPoints) +
        "\n##$BYTORDA= 0\n##$NC= " + std::to_string(kScale) + "\n##$DELAY= " + real(k->m_delay) +
        "\n##$DW= " + real(k->m_timebase) + "\n##$ML2= " + real(k->c0) +
        "\n##$ML1= " + real(k->c1) + "\n##$ML3= " + real(k->c2) + "\n##END=\n";
    return fs::WriteFile(sample + "\\1\\acqus", acqus);
}

void BM_OpenSpectrum(benchmark::State& state) {
    // The open lambda catches nothing and looks for failures through GetError, so this is set
    // before the backend is used.
    CSORVErrorHandler::SetErrorThrow(false);
    // The process id keeps benchmarks running at the same time out of each other's folder.
    const std::string sample =
        Windows(fs::TempDirectory() + "suite-bench-spectrum-" + std::to_string(getpid()));
    if (!WriteFolder(sample)) {
        state.SkipWithError("cannot write the test folder");
        return;
    }
    std::vector<double> y, x;
    bool failed = false;
    auto open = [&] {
        CYombaSpectrum* spectrum =
            static_cast<const IPrivatSpecYM&>(CYombaFactory::GetHandle())
                .GetYMSpectrum(sample, "1", "1", eSC_TOF, eST_RAW, 1, DefinitionPtr());
        auto proxy = static_cast<const IPrivatProxiesYM&>(CYombaFactory::GetHandle())
                         .GetYMReadSpectrumProxy(spectrum);
        boost::shared_ptr<const READ::ISpecData> data;
        proxy->GetSpecData(data);
        // Failures accumulate across all calls and are examined once after the loop, so a single
        // bad read is not hidden by later good ones.
        failed |= data->GetYValues(y).GetError() != nullptr;
        failed |= data->GetXValues(x, eXV_MASS).GetError() != nullptr;
        benchmark::DoNotOptimize(y.data());
        benchmark::DoNotOptimize(x.data());
    };
    const std::string fid = sample + "\\1\\fid";
    // Created once outside the lambda, so the reference time covers computing the axis but not
    // building the calibrator.
    auto calibrator = CFactory::Default_GetCalibrator(Constants(), 1);
    std::string bytes;
    std::vector<double> ry, rx;
    auto plain = [&] {
        fs::ReadFile(fid, bytes);
        const size_t n = bytes.size() / sizeof(int32_t);
        ry.resize(n);
        for (size_t i = 0; i < n; ++i) {
            int32_t v;
            // Copying the bytes avoids reading a char buffer through an int32_t pointer, which
            // would break the aliasing rules.
            std::memcpy(&v, bytes.data() + i * sizeof(int32_t), sizeof v);
            ry[i] = std::ldexp(static_cast<double>(v), kScale);
        }
        calibrator->IndexToMass(0, static_cast<int>(n) - 1, rx);
        benchmark::DoNotOptimize(ry.data());
        benchmark::DoNotOptimize(rx.data());
    };
    // Both sides are measured by the same helper ahead of the library's loop. The counters use
    // these figures, while the reported time comes from the loop below.
    const double referencePerCall = BestPerCall(plain);
    const double perCall = BestPerCall(open);
    for (auto _ : state)
        open();
    // Checks the size as well as the error flag, because a short read would look fast while doing
    // less work.
    if (failed || y.size() != static_cast<size_t>(kPoints) || x.size() != y.size())
        state.SkipWithError("the spectrum did not read");
    state.SetItemsProcessed(state.iterations() * kPoints);
    // A plain value, not a rate counter, as it is already divided by seconds: 0.02 s per call
    // gives 50 million points per second.
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(kPoints) / perCall);
    // Above 1 means the backend is slower than the plain loop; 0.06 s against 0.02 s gives 3.
    state.counters["ratio_to_reference"] = perCall / referencePerCall;
    // Comes last because both lambdas read the files on each call.
    fs::RemoveTree(sample);
}

} // namespace

BENCHMARK(BM_OpenSpectrum)->Unit(benchmark::kMillisecond);
