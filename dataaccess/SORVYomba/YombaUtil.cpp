#include "dataaccess/SORVYomba/YombaUtil.h"

#include <istream>
#include <memory>

#include "dataaccess/SORVGeneric/SORVException.h"
#include "platform/crt/Format.h"
#include "platform/fs/FileSystem.h"

namespace VEXA::SORV::YOMBA {

namespace {

const char* const kSource = "SORV/SORVYomba/YombaUtil";

// Reversing the bytes of every point in place; the compiler turns this loop into
// vector byte shuffles.
void SwapAll(int32_t* values, size_t count) {
    for (size_t i = 0; i < count; ++i)
        values[i] = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(values[i])));
}

} // namespace

void CYombaUtil::ReadRawYData(std::vector<int32_t>& data, const std::string& path, int32_t points,
                              bool storedOrder) {
    std::unique_ptr<std::istream> in = platform::fs::OpenInput(path, true);
    if (!in)
        throw CFileReadException(eFAULT_FILE_OPEN, kSource, __LINE__, path, true,
                                 ErrorConstants::s_sStreamBuf_Default);
    ReadRawYData(data, *in, points, storedOrder, path);
}

void CYombaUtil::ReadRawYData(std::vector<int32_t>& data, std::istream& in, int32_t points,
                              bool storedOrder, const std::string& fileName) {
    if (points < 1) {
        data.clear();
        return;
    }
    const size_t count = static_cast<size_t>(points);
    data.assign(count, 0);
    const std::streamsize expected = static_cast<std::streamsize>(count * sizeof(int32_t));
    // One read into the vector's memory whatever the byte order; the other order is
    // then reversed in place, so no point costs a call of its own.
    in.read(reinterpret_cast<char*>(data.data()), expected);
    const std::streamsize got = in.gcount();
    // Stored order is the platform's order, in which the writer stores its integers.
    if (!storedOrder)
        SwapAll(data.data(), count);
    if (got != expected)
        throw CFileReadException(eFAULT_FILE_TOO_SHORT, kSource, __LINE__, fileName, true,
                                 "expected " + platform::crt::Format("%lld", static_cast<long long>(expected)) +
                                     " | " + "read " +
                                     platform::crt::Format("%lld", static_cast<long long>(got)));
}

} // namespace VEXA::SORV::YOMBA
