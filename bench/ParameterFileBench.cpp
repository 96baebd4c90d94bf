// Reading a parameter file of 2000 records (scalars and 32-element arrays, CR LF line
// ends) into a name -> value map. Reports records per second and the ratio to a plain
// reference loop over the same bytes that does the same work: drop the CRs, find each
// record start and its "=", and put the name and the value text into a map.

#include "bench/ReferenceRatio.h"
#include "dataaccess/SORVYomba/YombaUtil.h"

#include <benchmark/benchmark.h>

#include <map>
#include <sstream>
#include <string>

using namespace VEXA::SORV::YOMBA;

namespace {

constexpr int kRecords = 2000;

std::string FileText() {
    std::string text = "##TITLE=  YOMBA Parameter file\r\n##JCAMPDX=  5.0\r\n";
    for (int i = 0; i < kRecords; ++i) {
        text += "##$P" + std::to_string(i) + "= ";
        if (i % 4 == 0) {
            text += "(0..31) \r\n";
            for (int k = 0; k < 32; ++k)
                text += std::to_string(k * 0.25) + (k % 8 == 7 ? " \r\n" : " ");
        } else {
            text += std::to_string(i * 1.5) + " \r\n";
        }
    }
    return text + "##END=\r\n\r\n";
}

void Reference(const std::string& bytes, std::map<std::string, std::string>& map) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            text += bytes[i];
    const size_t stop = text.rfind("END") - 2;
    size_t pos = text.find("##$");
    while (pos < stop) {
        size_t next = text.find("##$", pos + 3);
        if (next > stop)
            next = stop;
        const size_t eq = text.find('=', pos + 3);
        map[text.substr(pos + 3, eq - pos - 3)] = text.substr(eq + 1, next - 1 - eq - 1);
        pos = next;
    }
}

void BM_ReadParameterFile(benchmark::State& state) {
    const std::string bytes = FileText();
    suite::bench::RunAgainstReference(
        state, kRecords,
        [&] {
            std::istringstream in(bytes);
            CYombaUtil::ParameterMap map;
            CYombaUtil::ReadParameter(map, in);
            benchmark::DoNotOptimize(map);
        },
        [&] {
            std::map<std::string, std::string> map;
            Reference(bytes, map);
            benchmark::DoNotOptimize(map);
        });
}
BENCHMARK(BM_ReadParameterFile)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
