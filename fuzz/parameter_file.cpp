// The parameter-file reader ("acqus", "procs"): records, single values and arrays.
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "fuzz/FuzzSupport.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using VEXA::SORV::YOMBA::CYombaUtil;
    const std::string text = suite::fuzz::Text(data, size);
    try {
        std::istringstream in(text);
        CYombaUtil::ParameterMap map;
        // Fills the map that the next two steps work on; if it throws, both are skipped.
        CYombaUtil::ReadParameter(map, in, "acqus");
        for (const auto& [name, value] : map)
            CYombaUtil::IsArrayHeader(value);
        boost::shared_ptr<VEXA::QUOR::CWQHData> wqh;
        CYombaUtil::GetWQHData(wqh, map);
    } catch (const VEXA::SORV::CSORVBaseException&) {
    }
    try {
        // A new stream over the same text, so these reads start at the first byte and run even
        // when the block above threw.
        std::istringstream in(text);
        int points = 0;
        double delay = 0.0;
        bool flag = false;
        // The three reads share the stream, each starting where the one before left it.
        CYombaUtil::ReadSingleParameter(points, "TD", in);
        CYombaUtil::ReadSingleParameter(delay, "DELAY", in);
        CYombaUtil::ReadSingleParameter(flag, "AQ_mod", in);
        std::string line;
        // Works on the stream's buffer directly, so an end or fail flag set earlier on the stream
        // does not stop it.
        CYombaUtil::ReadLine(line, in.rdbuf());
    } catch (const VEXA::SORV::CSORVBaseException&) {
    }
    return 0;
}
