// The proteomics database's reply read into its result object, for replies near the
// reply limit of the settings (16 MiB) of three shapes: many rows, one long error
// message, and rows deep inside nested elements. Time is compared with a plain
// reference pass over the same bytes (counting the tags' '<' and summing the bytes);
// memory is the peak the reading adds to the reply's own text, in multiples of the
// reply's size ("peak_x", aim at most 4), measured in a child process, beside the peak
// and the time of reading the same reply through a document tree ("tree_peak_x",
// "tree_ms").
#include <benchmark/benchmark.h>

#include "analysis/AnalysisCore/CarrowholdResult.h"
#include "app/support/XMLDocument.h"
#include "bench/ReferenceRatio.h"
#include "platform/crt/Format.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

using namespace VEXA::PEAKORA;

namespace {

constexpr size_t kLimit = 16u << 20;

std::string Reply(int shape) {
    std::string reply = "<?xml version=\"1.0\" encoding=\"ISO8859-1\"?>\r\n";
    if (shape == 0) {
        reply += "<result>";
        for (int i = 0; reply.size() < kLimit - 200; ++i)
            reply += platform::crt::Format(
                "\r\n <dbe tblname=\"Spot\" id=\"%d\" action=\"insert\"/>", i);
        reply += "<dbe tblname=\"MSData\" id=\"77\" action=\"update\"/></result>";
    } else if (shape == 1) {
        reply += "<error><error code=\"5\">";
        reply.append(kLimit - 200, 'm');
        reply += "</error></error>";
    } else {
        const size_t levels = (kLimit - 200) / 8;
        reply.reserve(kLimit);
        for (size_t i = 0; i < levels; ++i)
            reply += "<g>";
        reply += "<result><dbe tblname=\"MSData\" id=\"7\"/></result>";
        for (size_t i = 0; i < levels; ++i)
            reply += "</g>";
    }
    return reply;
}

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

// The peak resident memory the work adds, in bytes, measured in a child process whose
// peak is first set back to what it holds at the start.
double PeakBytes(const std::function<void()>& work) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start = StatusKiB("VmRSS:");
        work();
        const double added = 1024.0 * static_cast<double>(StatusKiB("VmHWM:") - start);
        (void)!write(pipeEnds[1], &added, sizeof added);
        _exit(0);
    }
    close(pipeEnds[1]);
    double added = -1;
    (void)!read(pipeEnds[0], &added, sizeof added);
    close(pipeEnds[0]);
    waitpid(child, nullptr, 0);
    return added;
}

// The reply read through a document tree, as the result object once did.
void ReadThroughTree(const std::string& reply) {
    CXMLDocument document;
    (void)document.SetXMLString(reply);
    CXMLElement found;
    if (document.GetElement("error", found, 0))
        benchmark::DoNotOptimize(found.GetText());
    else if (document.GetElement("result", found, 0))
        benchmark::DoNotOptimize(found.GetCountOfElements("dbe"));
}

void BM_ReadReply(benchmark::State& state) {
    const std::string reply = Reply(static_cast<int>(state.range(0)));
    int id = 0;
    uint64_t sum = 0;
    suite::bench::RunAgainstReference(
        state, static_cast<int64_t>(reply.size()),
        [&] {
            const CPELTPtr<ICarrowholdResult> result = CCarrowholdResult::Create(reply);
            result->GetMSDataID(id);
            benchmark::DoNotOptimize(id);
        },
        [&] {
            uint64_t tags = 0, bytes = 0;
            for (char c : reply) {
                tags += c == '<';
                bytes += static_cast<unsigned char>(c);
            }
            sum += tags + bytes;
            benchmark::DoNotOptimize(sum);
        });
    const double size = static_cast<double>(reply.size());
    state.counters["MiB"] = size / (1 << 20);
    state.counters["peak_x"] =
        PeakBytes([&] { benchmark::DoNotOptimize(CCarrowholdResult::Create(reply)); }) / size;
    state.counters["tree_peak_x"] = PeakBytes([&] { ReadThroughTree(reply); }) / size;
    const auto start = std::chrono::steady_clock::now();
    ReadThroughTree(reply);
    state.counters["tree_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

BENCHMARK(BM_ReadReply)
    ->ArgName("shape") // 0 rows, 1 long message, 2 nested
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
