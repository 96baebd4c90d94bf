// The intensity reader ("fid", "1r"): the point count and byte order come from the
// first five bytes, the file's bytes are the rest. The count is checked against the
// bytes before anything is allocated; a short file is its read fault.
#include "dataaccess/SORVGeneric/SORVException.h"
#include "dataaccess/SORVYomba/YombaUtil.h"
#include "fuzz/FuzzSupport.h"

#include <cstring>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5)
        return 0;
    int32_t points = 0;
    std::memcpy(&points, data, 4);
    const bool storedOrder = (data[4] & 1) == 0;
    std::istringstream in(suite::fuzz::Text(data + 5, size - 5));
    std::vector<int32_t> values;
    try {
        VEXA::SORV::YOMBA::CYombaUtil::ReadRawYData(values, in, points, storedOrder, "fid");
        suite::fuzz::Require(points < 1 || values.size() == static_cast<size_t>(points),
                             "all points read");
    } catch (const VEXA::SORV::CSORVBaseException&) {
        suite::fuzz::Require(values.size() <= (size - 5) / 4 + 1,
                             "no more memory than the file holds");
    }
    return 0;
}
