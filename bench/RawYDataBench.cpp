// Reading 4e6 raw intensities from a stream buffer in memory, in both byte orders. Each
// iteration runs ReadRawYData and then a plain reference loop doing the same work: a
// copy of the bytes into the values for the stored order, a byte-reversing loop for the
// other; items are values, and ratio = reader time / reference time of the same run.
#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dataaccess/SORVYomba/YombaUtil.h"

using namespace VEXA::SORV::YOMBA;

namespace {

constexpr int kValues = 4000000;

void BM_ReadRawYData(benchmark::State& state) {
    const bool littleEndian = state.range(0) != 0;
    std::string bytes(static_cast<size_t>(kValues) * 4, '\0');
    for (int i = 0; i < kValues; ++i) {
        const uint32_t v = static_cast<uint32_t>(i * 2654435761u);
        std::memcpy(bytes.data() + static_cast<size_t>(i) * 4, &v, 4);
    }
    std::stringbuf source(bytes);
    std::vector<int32_t> values, reference(kValues);
    suite::bench::RunAgainstReference(
        state, kValues,
        [&] {
            CYombaUtil::ReadRawYData(values, &source, kValues, littleEndian);
            benchmark::DoNotOptimize(values.data());
        },
        [&] {
            const char* p = bytes.data();
            if (littleEndian) {
                std::memcpy(reference.data(), p, bytes.size());
            } else {
                for (size_t i = 0; i < reference.size(); ++i) {
                    uint32_t v;
                    std::memcpy(&v, p + i * 4, 4);
                    reference[i] = static_cast<int32_t>(__builtin_bswap32(v));
                }
            }
            benchmark::DoNotOptimize(reference.data());
        });
}

} // namespace

BENCHMARK(BM_ReadRawYData)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);
