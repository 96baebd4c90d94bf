// Print kit line breaking: one word of 1e3 to 1e6 characters broken into lines of a 6 cm
// column, against a plain loop that adds up the same characters' widths from a table,
// cuts a line where the sum passes the column and measures each line once, as the kit
// does (each run with nothing measured before). The time must grow with the length, not
// with its square: "per_char_ns" stays flat across the sizes, and the growth case reports
// the time of each size over the size ten times smaller ("x10_growth_*", at most 11).
#include "bench/ReferenceRatio.h"
#include "bench/UiBenchmarkMain.h"

#include "platform/printkit/Internal.h"
#include "platform/ui/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using namespace platform::printkit;

namespace {

constexpr int kColumn = 6000; // 0.01 mm

// Letters in no repeating order: no two lines alike, so each line is measured.
std::string Word(int64_t length) {
    std::string word(static_cast<size_t>(length), 'a');
    uint32_t seed = 7;
    for (char& c : word) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>('a' + (seed >> 24) % 26);
    }
    return word;
}

size_t KitLines(detail::Measurer& measurer, const std::string& word) {
    int widest = 0;
    return measurer.Lines(detail::FontSpec{}, word, kColumn, widest).size();
}

// The same cut by summed widths of a table of the letters, each line measured once.
size_t PlainLines(detail::Measurer& measurer, const std::vector<int>& widths,
                  const std::string& word) {
    size_t lines = 0;
    int sum = 0;
    std::string line;
    for (char c : word) {
        const int w = widths[static_cast<unsigned char>(c)];
        if (sum + w > kColumn && !line.empty()) {
            lines += measurer.Width(detail::FontSpec{}, line) > 0;
            line.clear();
            sum = 0;
        }
        line += c;
        sum += w;
    }
    return lines + 1;
}

std::vector<int> LetterWidths(detail::Measurer& measurer) {
    std::vector<int> widths(256, 0);
    for (char c = 'a'; c <= 'z'; ++c)
        widths[static_cast<unsigned char>(c)] =
            measurer.Width(detail::FontSpec{}, std::string(1, c));
    return widths;
}

void BM_BreakLongWord(benchmark::State& state) {
    const int64_t length = state.range(0);
    const std::string word = Word(length);
    std::vector<int> widths;
    {
        detail::Measurer measurer;
        widths = LetterWidths(measurer);
    }
    suite::bench::RunAgainstReference(
        state, length,
        [&] {
            detail::Measurer measurer;
            benchmark::DoNotOptimize(KitLines(measurer, word));
        },
        [&] {
            detail::Measurer measurer;
            benchmark::DoNotOptimize(PlainLines(measurer, widths, word));
        });
    state.counters["per_char_ns"] =
        benchmark::Counter(static_cast<double>(length) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// This thread's processor time: a loaded machine's waiting does not count.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_BreakGrowthPerTenfold(benchmark::State& state) {
    // The best of the runs of each size, each with a fresh measurer (nothing cached), in
    // processor time.
    std::vector<double> seconds(4, 1e9);
    for (auto _ : state) {
        size_t k = 0;
        for (int64_t length = 1000; length <= 1000000; length *= 10, ++k) {
            const std::string word = Word(length);
            detail::Measurer measurer;
            (void)measurer.Width(detail::FontSpec{}, "x"); // the font made before the clock
            const double start = ThreadSeconds();
            benchmark::DoNotOptimize(KitLines(measurer, word));
            seconds[k] = std::min(seconds[k], ThreadSeconds() - start);
        }
    }
    for (size_t i = 1; i < seconds.size(); ++i)
        state.counters["x10_growth_1e" + std::to_string(i + 3)] = seconds[i] / seconds[i - 1];
}

} // namespace

BENCHMARK(BM_BreakLongWord)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BreakGrowthPerTenfold)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return suite::bench::RunUiBenchmarks(argc, argv);
}
