// Number-to-text formatting through platform::crt::Format in the common forms of files,
// logs and messages ("%d", "%ld", "%u", "%x", "%X", "%s", "%.Nf", "%.Ne", "%g", "%#.16g",
// "%.16g", "%12.4f", and fields: "%-8s", "%8s", "%08X", "%10x") and in whole
// parameter-file lines. Throughput is in values;
// the counter ratio = Format / a plain reference loop that writes the same numbers with
// std::to_chars into a fixed buffer and hands each text back as a std::string, as
// Format does (without that the reference of "%s" is a five-byte copy, which no call
// returning a text can come within 2x of); a field is filled as printf fills it. The
// directive loop (what every format but the single integer and text directives takes) and
// its general form (every directive parsed in full) are measured the same way; so is the
// snprintf path the tests hold them against, for comparison (not a target: the C
// library's conversions alone take several times the reference).
#include "platform/crt/Format.h"
#include "platform/crt/FormatGeneral.h"

#include "bench/ReferenceRatio.h"

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using platform::crt::FmtArg;
using suite::bench::RunAgainstReference;

constexpr int kValues = 1000;

struct Form {
    // A view, as a literal at a call site is: its length is known without a scan.
    std::string_view spec;
    enum { Int, Hex, Text, Double } kind;
    std::chars_format format;
    int precision;
    // The field of the integer and text forms: its width, '-' (left) or '0' (zeros), and
    // capital hex digits.
    int width = 0;
    char flag = 0;
    bool upper = false;
};

const Form kForms[] = {
    {"%d", Form::Int, {}, 0},
    {"%ld", Form::Int, {}, 0},
    {"%u", Form::Int, {}, 0},
    {"%x", Form::Hex, {}, 0},
    {"%s", Form::Text, {}, 0},
    {"%-8s", Form::Text, {}, 0, 8, '-'},
    {"%.4f", Form::Double, std::chars_format::fixed, 4},
    {"%12.4f", Form::Double, std::chars_format::fixed, 4},
    {"%.6e", Form::Double, std::chars_format::scientific, 6},
    {"%g", Form::Double, std::chars_format::general, 6},
    {"%.16g", Form::Double, std::chars_format::general, 16},
    {"%#.16g", Form::Double, std::chars_format::scientific, 15},
    {"%X", Form::Hex, {}, 0, 0, 0, true},
    {"%08X", Form::Hex, {}, 0, 8, '0', true},
    {"%08x", Form::Hex, {}, 0, 8, '0'},
    {"%10x", Form::Hex, {}, 0, 10},
    {"%-10X", Form::Hex, {}, 0, 10, '-', true},
    {"%8s", Form::Text, {}, 0, 8},
    {"%-12s", Form::Text, {}, 0, 12, '-'},
};

struct Data {
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::vector<std::string> names;
};

Data MakeData() {
    Data d;
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> mass(100.0, 5000.0);
    for (int i = 0; i < kValues; ++i) {
        d.doubles.push_back(i % 3 == 0 ? mass(rng) : (i % 3 == 1 ? mass(rng) * 1e-9 : 0.25 * i));
        d.ints.push_back(static_cast<int32_t>(rng() % 2000000) - 1000000);
        d.names.push_back("P" + std::to_string(i));
    }
    return d;
}

template <class Formatter> size_t FormatAll(const Data& d, Formatter&& format, int only = -1) {
    size_t bytes = 0;
    for (const Form& f : kForms) {
        if (only >= 0 && &f != &kForms[only])
            continue;
        for (int i = 0; i < kValues; ++i) {
            // Made in place, as the reference makes its text.
            const std::string text = [&] {
                switch (f.kind) {
                case Form::Int:
                case Form::Hex:
                    return format(f.spec, FmtArg(d.ints[i]));
                case Form::Text:
                    return format(f.spec, FmtArg(d.names[i]));
                case Form::Double:
                    break;
                }
                return format(f.spec, FmtArg(d.doubles[i]));
            }();
            bytes += text.size();
        }
    }
    return bytes;
}

// Lays the text [buf, end) out in a field of the form's width, as printf does: blanks in
// front, blanks behind ('-'), or zeros in front ('0'; the values here have no sign in hex).
char* Field(const Form& f, char* buf, char* end) {
    const size_t size = static_cast<size_t>(end - buf), width = static_cast<size_t>(f.width);
    if (size >= width)
        return end;
    const size_t fill = width - size;
    if (f.flag == '-') {
        std::memset(end, ' ', fill);
    } else {
        std::memmove(buf + fill, buf, size);
        std::memset(buf, f.flag == '0' ? '0' : ' ', fill);
    }
    return buf + width;
}

size_t ReferenceAll(const Data& d, int only = -1) {
    char buf[128];
    size_t bytes = 0;
    for (const Form& f : kForms) {
        if (only >= 0 && &f != &kForms[only])
            continue;
        for (int i = 0; i < kValues; ++i) {
            char* end = buf;
            switch (f.kind) {
            case Form::Int:
                end = std::to_chars(buf, buf + sizeof buf, d.ints[i]).ptr;
                break;
            case Form::Hex:
                if (f.upper) {
                    // Capital digits from a table, one per four bits (to_chars has lower case
                    // only, and changing its letters afterwards is more than the work needs).
                    uint32_t v = static_cast<uint32_t>(d.ints[i]);
                    end = buf + (v == 0 ? 1 : (std::bit_width(v) + 3) / 4);
                    for (char* c = end; c != buf; v >>= 4)
                        *--c = "0123456789ABCDEF"[v & 0xf];
                } else {
                    end = std::to_chars(buf, buf + sizeof buf, static_cast<uint32_t>(d.ints[i]), 16)
                              .ptr;
                }
                end = Field(f, buf, end);
                break;
            case Form::Text: {
                const size_t size = d.names[i].size();
                std::memcpy(buf, d.names[i].data(), size);
                end = Field(f, buf, buf + size);
                break;
            }
            case Form::Double:
                end = std::to_chars(buf, buf + sizeof buf, d.doubles[i], f.format, f.precision).ptr;
                break;
            }
            const std::string text(buf, end);
            bytes += text.size();
            benchmark::DoNotOptimize(text.data());
        }
    }
    return bytes;
}

void BM_FormatCommonForms(benchmark::State& state) {
    const Data d = MakeData();
    RunAgainstReference(
        state, kValues * static_cast<int64_t>(std::size(kForms)),
        [&] {
            benchmark::DoNotOptimize(FormatAll(d, [](std::string_view spec, const FmtArg& a) {
                return platform::crt::VFormat(spec, {&a, 1});
            }));
        },
        [&] { benchmark::DoNotOptimize(ReferenceAll(d)); });
}
BENCHMARK(BM_FormatCommonForms)->UseManualTime();

// One form at a time (the argument indexes the table above) through the given path
// (Format, or one of its inner paths), to show where time goes.
template <class Path> void RunOneForm(benchmark::State& state, Path path) {
    const Data d = MakeData();
    const int only = static_cast<int>(state.range(0));
    state.SetLabel(std::string(kForms[only].spec));
    RunAgainstReference(
        state, kValues,
        [&] {
            benchmark::DoNotOptimize(FormatAll(
                d,
                [&](std::string_view spec, const FmtArg& a) {
                    return path(spec, {&a, 1});
                },
                only));
        },
        [&] { benchmark::DoNotOptimize(ReferenceAll(d, only)); });
}

void BM_FormatOneForm(benchmark::State& state) {
    RunOneForm(state, [](std::string_view spec, std::span<const FmtArg> args) {
        return platform::crt::VFormat(spec, args);
    });
}
BENCHMARK(BM_FormatOneForm)
    ->DenseRange(0, static_cast<int>(std::size(kForms)) - 1)
    ->UseManualTime();

// The same forms through the directive loop, the way they went before the single
// directives were answered on their own.
void BM_DirectiveLoopOneForm(benchmark::State& state) {
    RunOneForm(state, [](std::string_view spec, std::span<const FmtArg> args) {
        return platform::crt::detail::VFormatDirectives(spec, args);
    });
}
BENCHMARK(BM_DirectiveLoopOneForm)
    ->DenseRange(0, static_cast<int>(std::size(kForms)) - 1)
    ->UseManualTime();

void BM_GeneralPathCommonForms(benchmark::State& state) {
    const Data d = MakeData();
    RunAgainstReference(
        state, kValues * static_cast<int64_t>(std::size(kForms)),
        [&] {
            benchmark::DoNotOptimize(FormatAll(d, [](std::string_view spec, const FmtArg& a) {
                return platform::crt::detail::VFormatGeneral(spec, {&a, 1});
            }));
        },
        [&] { benchmark::DoNotOptimize(ReferenceAll(d)); });
}
BENCHMARK(BM_GeneralPathCommonForms)->UseManualTime();

void BM_SnprintfPathCommonForms(benchmark::State& state) {
    const Data d = MakeData();
    RunAgainstReference(
        state, kValues * static_cast<int64_t>(std::size(kForms)),
        [&] {
            benchmark::DoNotOptimize(FormatAll(d, [](std::string_view spec, const FmtArg& a) {
                return platform::crt::detail::VFormatSnprintf(spec, {&a, 1});
            }));
        },
        [&] { benchmark::DoNotOptimize(ReferenceAll(d)); });
}
BENCHMARK(BM_SnprintfPathCommonForms)->UseManualTime();

// A parameter-file record: name, value in the file's "%#.16g" form, CR LF; and a peak
// line of a list: index, mass, intensity, width. Each line is handed back as a
// std::string by the reference too, as by Format.
void BM_FormatFileLines(benchmark::State& state) {
    const Data d = MakeData();
    RunAgainstReference(
        state, kValues,
        [&] {
            size_t bytes = 0;
            for (int i = 0; i < kValues; ++i) {
                bytes +=
                    platform::crt::Format("##$%s= %#.16g\r\n", d.names[i], d.doubles[i]).size();
                bytes += platform::crt::Format("%5d %12.4f %.6e %g\n", i, d.doubles[i],
                                               d.doubles[i] * 3.0, d.doubles[i] * 0.01)
                             .size();
            }
            benchmark::DoNotOptimize(bytes);
        },
        [&] {
            char buf[256];
            size_t bytes = 0;
            for (int i = 0; i < kValues; ++i) {
                char* p = buf;
                std::memcpy(p, "##$", 3);
                p += 3;
                std::memcpy(p, d.names[i].data(), d.names[i].size());
                p += d.names[i].size();
                *p++ = '=';
                *p++ = ' ';
                p = std::to_chars(p, buf + sizeof buf, d.doubles[i], std::chars_format::scientific,
                                  15)
                        .ptr;
                *p++ = '\r';
                *p++ = '\n';
                const std::string record(buf, p);
                bytes += record.size();
                benchmark::DoNotOptimize(record.data());
                p = std::to_chars(buf, buf + sizeof buf, i).ptr;
                *p++ = ' ';
                p = std::to_chars(p, buf + sizeof buf, d.doubles[i], std::chars_format::fixed, 4)
                        .ptr;
                *p++ = ' ';
                p = std::to_chars(p, buf + sizeof buf, d.doubles[i] * 3.0,
                                  std::chars_format::scientific, 6)
                        .ptr;
                *p++ = ' ';
                p = std::to_chars(p, buf + sizeof buf, d.doubles[i] * 0.01,
                                  std::chars_format::general, 6)
                        .ptr;
                *p++ = '\n';
                const std::string line(buf, p);
                bytes += line.size();
                benchmark::DoNotOptimize(line.data());
            }
            benchmark::DoNotOptimize(bytes);
        });
}
BENCHMARK(BM_FormatFileLines)->UseManualTime();

} // namespace
