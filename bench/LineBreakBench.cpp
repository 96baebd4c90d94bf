// Print kit line breaking: one word of 1e3 to 1e6 characters broken into lines of a 6 cm
// column, against a plain loop that adds up the same characters' widths from a table and
// cuts a line where the sum passes the column. The time must grow with the length, not
// with its square: "per_char_ns" stays flat across the sizes, and the growth case reports
// the time of each size over the size ten times smaller ("x10_growth_*", at most 11).
#include "bench/ReferenceRatio.h"

#include "platform/printkit/Internal.h"
#include "platform/ui/Application.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

using namespace platform::printkit;

namespace {

constexpr int kColumn = 6000; // 0.01 mm

std::string Word(int64_t length) {
    std::string word;
    word.reserve(static_cast<size_t>(length));
    for (int64_t i = 0; i < length; ++i)
        word += static_cast<char>('a' + i % 26);
    return word;
}

size_t KitLines(detail::Measurer& measurer, const std::string& word) {
    int widest = 0;
    return measurer.Lines(detail::FontSpec{}, word, kColumn, widest).size();
}

// The same cut by summed widths of a table of the letters.
size_t PlainLines(const std::vector<int>& widths, const std::string& word) {
    size_t lines = 0;
    int sum = 0;
    std::string line;
    for (char c : word) {
        const int w = widths[static_cast<unsigned char>(c)];
        if (sum + w > kColumn && !line.empty()) {
            ++lines;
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
    detail::Measurer measurer;
    const std::vector<int> widths = LetterWidths(measurer);
    suite::bench::RunAgainstReference(
        state, length, [&] { benchmark::DoNotOptimize(KitLines(measurer, word)); },
        [&] { benchmark::DoNotOptimize(PlainLines(widths, word)); });
    state.counters["per_char_ns"] =
        benchmark::Counter(static_cast<double>(length) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_BreakGrowthPerTenfold(benchmark::State& state) {
    detail::Measurer measurer;
    const std::vector<int> widths = LetterWidths(measurer);
    std::vector<double> seconds;
    for (auto _ : state) {
        seconds.clear();
        for (int64_t length = 1000; length <= 1000000; length *= 10) {
            const std::string word = Word(length);
            const auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(KitLines(measurer, word));
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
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
BENCHMARK(BM_BreakGrowthPerTenfold)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::ui::InitUi(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
