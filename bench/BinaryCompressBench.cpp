// Compressing and decompressing 64 MB with CBinary (zlib in 100000-byte output chunks,
// appended to a growing buffer) against zlib's own one-call loop into an output buffer
// sized in advance. The ratio shows what the chunks and the appends cost.
#include "bench/ReferenceRatio.h"
#include "foundation/KivGeneric/Binary.h"
#include "platform/crt/Format.h"

#include <zlib.h>

#include <string>
#include <vector>

using suite::bench::RunAgainstReference;
using VEXA::KIV::GENERIC::CBinary;

namespace {

constexpr size_t kBytes = 64u << 20;

// Text of a peak list with noise in the last digits: compresses about as a spectrum
// export does (neither all runs nor all noise).
const CBinary& Input() {
    static const CBinary input = [] {
        std::string text;
        text.reserve(kBytes + 64);
        uint32_t x = 7;
        char line[64];
        for (int i = 0; text.size() < kBytes; ++i) {
            x = x * 1664525u + 1013904223u;
            const int n = std::snprintf(line, sizeof line, "%d\t%u.%04u\t%u\n", i, 400 + (x >> 22),
                                        (x >> 8) % 10000, x % 100000);
            text.append(line, static_cast<size_t>(n));
        }
        text.resize(kBytes);
        return CBinary(text);
    }();
    return input;
}

void BM_Compress(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const CBinary& input = Input();
    CBinary out;
    std::vector<Bytef> reference(compressBound(kBytes));
    input.Compress(out, level); // the output's storage is ready, as the reference's is
    RunAgainstReference(
        state, kBytes, [&] { benchmark::DoNotOptimize(input.Compress(out, level)); },
        [&] {
            uLongf size = reference.size();
            benchmark::DoNotOptimize(
                compress2(reference.data(), &size, input.GetData(), kBytes, level));
        });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
    state.counters["compressed_MB"] = out.GetSize() / 1048576.0;
}
BENCHMARK(BM_Compress)->Arg(1)->Arg(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Decompress(benchmark::State& state) {
    const CBinary& input = Input();
    CBinary compressed, out;
    input.Compress(compressed, 6);
    std::vector<Bytef> reference(kBytes);
    compressed.Decompress(out); // the output's storage is ready, as the reference's is
    RunAgainstReference(
        state, kBytes, [&] { benchmark::DoNotOptimize(compressed.Decompress(out)); },
        [&] {
            uLongf size = reference.size();
            benchmark::DoNotOptimize(
                uncompress(reference.data(), &size, compressed.GetData(), compressed.GetSize()));
        });
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
}
BENCHMARK(BM_Decompress)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
