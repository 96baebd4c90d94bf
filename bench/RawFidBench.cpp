// Reading and writing a raw intensity file ("fid") of 1e6 points, reading it as the
// reals of a spectrum, the scaling of 1e6 real intensities to the integers of a "1r"
// file and the writing of such a file. Writing has its own reference (see BM_WriteFid
// and BM_Write1r). Reports points per second and
// the ratio to a plain reference loop over the same data in memory: memcpy for the
// stored order and for writing, a byte-swap loop for the reversed order, a
// multiply-and-truncate loop for the scaling. The file stays in the page cache, so that
// ratio shows what the system calls add to moving the bytes; a second ratio compares
// with the plainest file access there is, one whole-file read or write of the same
// bytes, which is the cost the reader and writer cannot go below.

#include "dataaccess/SORVYomba/RawIntensity.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "platform/fs/FileSystem.h"

#include "bench/RoadReference.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace VEXA::SORV::YOMBA;
namespace fs = platform::fs;

namespace {

constexpr int32_t kPoints = 1000000;

// Seconds per call: best of five batches of at least 50 ms each, the same rule for
// the measured code and its reference.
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

std::vector<int32_t> Intensities() {
    std::vector<int32_t> v(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        v[static_cast<size_t>(i)] =
            static_cast<int32_t>(1000.0 * std::exp(-std::pow((i - 400000) / 5000.0, 2))) + (i % 17);
    return v;
}

std::string FidPath() {
    return fs::TempDirectory() + "suite-bench-fid-" + std::to_string(getpid());
}

bool WriteFid(const std::string& path, const std::vector<int32_t>& values) {
    auto out = fs::OpenOutput(path, true);
    if (!out)
        return false;
    bool ok = writeRawInts(*out, values.data(), values.size());
    return fs::CloseStream(out) && ok;
}

// The test file every reading or rewriting case starts from; a case that cannot write it is
// skipped with the reason.
bool WriteFidOrSkip(benchmark::State& state, const std::string& path,
                    const std::vector<int32_t>& values) {
    if (WriteFid(path, values))
        return true;
    state.SkipWithError("cannot write the test file");
    return false;
}

void Report(benchmark::State& state, double perCall, double referencePerCall,
            double wholeFilePerCall = 0.0) {
    state.SetItemsProcessed(state.iterations() * kPoints);
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(kPoints) / perCall);
    state.counters["ratio_to_reference"] = perCall / referencePerCall;
    if (wholeFilePerCall > 0.0)
        state.counters["ratio_to_whole_file_io"] = perCall / wholeFilePerCall;
}

void BM_ReadFid(benchmark::State& state) {
    const bool stored = state.range(0) != 0;
    const std::vector<int32_t> values = Intensities();
    const std::string path = FidPath();
    if (!WriteFidOrSkip(state, path, values))
        return;
    std::vector<int32_t> data;
    std::vector<int32_t> reference(values.size());
    auto read = [&] {
        CYombaUtil::ReadRawYData(data, path, kPoints, stored);
        benchmark::DoNotOptimize(data.data());
    };
    auto copy = [&] {
        if (stored) {
            std::memcpy(reference.data(), values.data(), values.size() * sizeof(int32_t));
        } else {
            for (size_t i = 0; i < values.size(); ++i)
                reference[i] =
                    static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(values[i])));
        }
        benchmark::DoNotOptimize(reference.data());
    };
    std::string bytes;
    auto whole = [&] {
        fs::ReadFile(path, bytes);
        benchmark::DoNotOptimize(bytes.data());
    };
    const double referencePerCall = BestPerCall(copy);
    const double wholePerCall = BestPerCall(whole);
    const double perCall = BestPerCall(read);
    for (auto _ : state)
        read();
    Report(state, perCall, referencePerCall, wholePerCall);
    fs::RemoveFile(path);
}

// Reading the file as reals, as a spectrum takes it (each integer times 2^NC), straight
// into the spectrum's array, against the plainest way to the same reals: one
// whole-file read and a loop widening each integer times the power of two.
void BM_ReadFidReals(benchmark::State& state) {
    const bool stored = state.range(0) != 0;
    const std::vector<int32_t> values = Intensities();
    const std::string path = FidPath();
    if (!WriteFidOrSkip(state, path, values))
        return;
    constexpr int32_t kScale = 3;
    std::vector<double> y, reference;
    auto read = [&] {
        CYombaUtil::ReadRawYValues(y, path, kPoints, stored, kScale);
        benchmark::DoNotOptimize(y.data());
    };
    std::string bytes;
    auto plain = [&] {
        fs::ReadFile(path, bytes);
        const size_t n = bytes.size() / sizeof(int32_t);
        reference.resize(n);
        const double factor = std::ldexp(1.0, kScale);
        for (size_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, bytes.data() + i * sizeof(int32_t), sizeof v);
            if (!stored)
                v = __builtin_bswap32(v);
            reference[i] = static_cast<double>(static_cast<int32_t>(v)) * factor;
        }
        benchmark::DoNotOptimize(reference.data());
    };
    const double referencePerCall = BestPerCall(plain);
    const double perCall = BestPerCall(read);
    for (auto _ : state)
        read();
    if (y.size() != values.size())
        state.SkipWithError("the file did not read");
    Report(state, perCall, referencePerCall);
    fs::RemoveFile(path);
}

// Writing processed reals as a "1r" file: the scale, then the integers converted and
// written a block at a time into a replacement stream, against the plain way: the
// extremes, one integer array, one write into a temporary file, fsync and rename.
void BM_Write1r(benchmark::State& state) {
    std::vector<double> values(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        values[static_cast<size_t>(i)] =
            0.5 + 999.5 * std::exp(-std::pow((i - 400000) / 5000.0, 2));
    const std::string path = FidPath() + "-1r";
    auto write = [&] {
        int32_t hi = 0, lo = 0;
        const int32_t e = calcAbsMax(values.data(), kPoints, hi, lo);
        auto out = fs::OpenReplacement(path, true);
        const bool ok = out && writeReal2I(*out, values.data(), kPoints, e);
        if (!fs::CloseStream(out) || !ok)
            state.SkipWithError("cannot write the test file");
    };
    std::string bytes(values.size() * sizeof(int32_t), '\0');
    auto plain = [&] {
        double lo = values[0], hi = values[0];
        for (double v : values) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        benchmark::DoNotOptimize(lo);
        const double factor = std::ldexp(1.0, 20);
        int32_t* out = reinterpret_cast<int32_t*>(bytes.data());
        for (size_t i = 0; i < values.size(); ++i)
            out[i] = static_cast<int32_t>(values[i] * factor);
        fs::ReplaceFile(path, bytes);
    };
    const double referencePerCall = BestPerCall(plain);
    const double perCall = BestPerCall(write);
    for (auto _ : state)
        write();
    Report(state, perCall, referencePerCall);
    fs::RemoveFile(path);
}

// Writing: the writer's way, a replacement stream (a temporary file beside "fid",
// flushed to the disk and renamed over it when closed), against the plainest way to
// replace a file with the same bytes: one write into a temporary file, fsync, rename
// (fs::ReplaceFile). A memory copy is no reference for writing a file: the file's pages
// must be found and filled by the kernel, and its data and name must reach the disk; it
// is reported as ratio_to_memcpy only to show that cost. The in-place stream of earlier
// versions is measured against one whole-file write for comparison.
void BM_WriteFid(benchmark::State& state) {
    const bool replacing = state.range(0) != 0;
    const std::vector<int32_t> values = Intensities();
    const std::string path = FidPath();
    std::vector<int32_t> reference(values.size());
    if (!WriteFidOrSkip(state, path, values))
        return;
    auto replace = [&] {
        auto out = fs::OpenReplacement(path, true);
        const bool ok = out && writeRawInts(*out, values.data(), values.size());
        if (!fs::CloseStream(out) || !ok)
            state.SkipWithError("cannot replace the test file");
    };
    auto inPlace = [&] { WriteFid(path, values); };
    auto copy = [&] {
        std::memcpy(reference.data(), values.data(), values.size() * sizeof(int32_t));
        benchmark::DoNotOptimize(reference.data());
    };
    const std::string bytes(reinterpret_cast<const char*>(values.data()),
                            values.size() * sizeof(int32_t));
    auto plainReplace = [&] { fs::ReplaceFile(path, bytes); };
    auto plainWrite = [&] { fs::WriteFile(path, bytes); };
    const double memcpyPerCall = BestPerCall(copy);
    const double referencePerCall = replacing ? BestPerCall(plainReplace) : BestPerCall(plainWrite);
    const double perCall = replacing ? BestPerCall(replace) : BestPerCall(inPlace);
    for (auto _ : state)
        replacing ? replace() : inPlace();
    Report(state, perCall, referencePerCall);
    state.counters["ratio_to_memcpy"] = perCall / memcpyPerCall;
    fs::RemoveFile(path);
}

void BM_Scale1r(benchmark::State& state) {
    std::vector<double> values(kPoints);
    for (int32_t i = 0; i < kPoints; ++i)
        values[static_cast<size_t>(i)] =
            0.5 + 999.5 * std::exp(-std::pow((i - 400000) / 5000.0, 2));
    std::vector<int32_t> ints;
    std::vector<int32_t> reference(values.size());
    auto scale = [&] {
        int32_t hi = 0, lo = 0;
        int32_t e = calcAbsMax(values.data(), kPoints, hi, lo);
        convReal2I(values.data(), ints, kPoints, e);
        benchmark::DoNotOptimize(ints.data());
    };
    // The same two passes: extremes, then multiply and truncate (the road's reference of the
    // processed file's integers).
    auto plain = [&] {
        suite::bench::ScaleToIntegersReference(values, reference);
        benchmark::DoNotOptimize(reference.data());
    };
    const double referencePerCall = BestPerCall(plain);
    const double perCall = BestPerCall(scale);
    for (auto _ : state)
        scale();
    Report(state, perCall, referencePerCall);
}

} // namespace

BENCHMARK(BM_ReadFid)->Arg(1)->Arg(0)->ArgName("stored")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteFid)->Arg(1)->Arg(0)->ArgName("replacing")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFidReals)->Arg(1)->Arg(0)->ArgName("stored")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Write1r)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scale1r)->Unit(benchmark::kMicrosecond);
