// XML peak list: writing and reading lists of 1,000 to 10,000 peaks of 16 attributes
// (peaks per second), each against a plain reference loop over the same peaks: writing is
// compared with appending the same formatted lines to one string and saving it, reading
// with splitting that text into lines and converting every value. The growth from 1,000
// to 10,000 peaks shows that the document edits do not grow with the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "dataaccess/SORVXML/TextNumber.h"
#include "dataaccess/SORVXML/XMLPeakList.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

using namespace VEXA::SORV;

namespace {

const char* const kKeys[] = {"absi", "area",  "chisq", "goodn", "ind",  "lind", "ly",  "mass",
                             "meth", "noise", "reli",  "reso",  "rind", "ry",   "s2n", "type"};

std::vector<CAttribMap<double>> Peaks(int count) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<CAttribMap<double>> peaks(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        for (const char* key : kKeys)
            peaks[static_cast<size_t>(i)].SetAttrib(key, 1000.0 * unit(rng));
        peaks[static_cast<size_t>(i)].SetAttrib("meth", i % 7);
        peaks[static_cast<size_t>(i)].SetAttrib("type", i % 3);
    }
    return peaks;
}

std::string File() {
    return platform::fs::TempDirectory() + "xml_peaklist_bench.xml";
}

void WriteList(const std::vector<CAttribMap<double>>& peaks) {
    CXMLPeakList list(eXML_WRITE);
    list.SetFileName(File());
    list.SetDateTime("2024-01-02 03:04:05");
    list.SetAllPeaks(peaks);
    list.Flush();
}

size_t ReadList() {
    CXMLPeakList list(eXML_READ);
    list.SetFileName(File());
    std::vector<CAttribMap<double>> peaks;
    list.GetAllPeaks(peaks);
    return peaks.size();
}

// The same bytes built by appending to a string, then saved.
void ReferenceWrite(const std::vector<CAttribMap<double>>& peaks) {
    std::string text =
        "<?xml version=\"1.0\"?>\r\n<pklist version=\"1.0\" date=\"2024-01-02 03:04:05\">\r\n";
    for (const CAttribMap<double>& peak : peaks) {
        text += "<pk>\r\n";
        for (const auto& [key, value] : peak.GetMap()) {
            text += "<" + key + ">";
            text += key == "meth" || key == "type"
                        ? platform::crt::Format("%d", static_cast<int32_t>(value))
                        : platform::crt::Format("%#.16g", value);
            text += "</" + key + ">\r\n";
        }
        text += "</pk>\r\n";
    }
    text += "</pklist>\r\n";
    platform::fs::WriteFile(File(), text);
}

// Reads the file back line by line: every "<key>value</key>" line becomes a map entry.
size_t ReferenceRead() {
    std::string text;
    platform::fs::ReadFile(File(), text);
    std::vector<CAttribMap<double>> peaks;
    CAttribMap<double> peak;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + at, end - at);
        if (line == "</pk>") {
            peaks.push_back(peak);
            peak = CAttribMap<double>();
        } else if (line.size() > 2 && line[0] == '<' && line[1] != '/' && line.back() == '>') {
            const size_t close = line.find('>');
            const size_t open = line.find('<', close);
            double value = 0.0;
            if (open != std::string_view::npos &&
                TextToDouble(line.substr(close + 1, open - close - 1), value))
                peak.SetAttrib(std::string(line.substr(1, close - 1)), value);
        }
        at = end + 2;
    }
    return peaks.size();
}

template <class F> double SecondsOf(F&& action, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < repeats; ++r)
        action();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / repeats;
}

void BM_WritePeakList(benchmark::State& state) {
    const std::vector<CAttribMap<double>> peaks = Peaks(static_cast<int>(state.range(0)));
    for (auto _ : state)
        WriteList(peaks);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ratio_to_reference"] =
        SecondsOf([&] { WriteList(peaks); }, 3) / SecondsOf([&] { ReferenceWrite(peaks); }, 3);
}

void BM_ReadPeakList(benchmark::State& state) {
    WriteList(Peaks(static_cast<int>(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadList());
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["ratio_to_reference"] =
        SecondsOf([&] { benchmark::DoNotOptimize(ReadList()); }, 3) /
        SecondsOf([&] { benchmark::DoNotOptimize(ReferenceRead()); }, 3);
}

} // namespace

BENCHMARK(BM_WritePeakList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPeakList)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
